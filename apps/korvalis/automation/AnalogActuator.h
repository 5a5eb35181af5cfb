#pragma once
// Measurement outputs: each drives one analog output port of the DAQ device with one measurement
// of the live image (the maximum of an area, say), scaled from a measurement range onto the port's
// signal range. The set of them is kept in the project's section "DAQAnalogActuators"; the running
// controller writes the ports and stores with every processing frame what it wrote, which the
// automation panel's list and e-mail notifications show.

#include "korvalis/automation/Actuator.h"
#include "korvalis/automation/KaloAutomationExtra.h"

#include <vector>

namespace quarnet
{
class ActionMeasurement;
class ActionMeasurementSet;
class DAQOutputPort;
class ProcessControlSession;
class ThermoProbeValueSource;

class AnalogActuator : public Actuator
{
public:
    AnalogActuator() = default;

    CString GetTypeName() const override { return "AnalogActuator"; }
    // The common fields, the measurement, its unit, time shift, ranges and default back to empty
    // and zero, the port released; the name stays.
    void Reset() override;
    CString GetKindName() const override;
    CString GetName() const override { return m_name; }
    int GetColumnCount() const override { return 3; }
    CString GetColumnText(int column, const ActuatorPortUseMap& ports) const override;
    std::shared_ptr<ActuatorProps> CreateProps(ThermoDoc* document, ActionConditionSet* conditions,
                                               DAQDevicePool* device, const ActuatorPortUseMap& ports) override;
    CRefcountPtr<Actuator> CreateFromProps(ActuatorProps& props, KorvalisActionSurrounding* surrounding,
                                           int& failingProp, CString& error) override;
    // The personal update condition is the output's use of a condition: a deleted condition takes
    // the output with it (after the delete question named it), a renamed one is followed.
    bool UsesCondition(const CString& name) const override;
    void RenameCondition(const CString& oldName, const CString& newName) override;
    // Reading resets the output first; a "measurement_unit" that names no unit fails the read.
    void Load(IIStream& stream) override;

    // The session measurement of the output (named as the output, its history reaching the time
    // shift back); null when the measurement text cannot be parsed.
    CRefcountPtr<ActionMeasurement> CreateMeasurement() const;
    // The measured value mapped onto the port's signal range; without a port range, the value in
    // display units; undefined values take the default value first.
    double MapValue(double value) const;
    // The output's measurement from the source; false when the source has none.
    bool GetValue(ThermoProbeValueSource& source, double& value, double& time) const;

    void SetName(const CString& name) { m_name = name; }
    const CString& GetMeasurement() const { return m_measurement; }
    void SetMeasurement(const CString& measurement) { m_measurement = measurement; }
    int GetMeasurementUnit() const { return m_unit; }
    void SetMeasurementUnit(int unit) { m_unit = unit; }
    double GetMeasurementTime() const { return m_measurementTime; }
    void SetMeasurementTime(double seconds) { m_measurementTime = seconds; }
    double GetRangeMin() const { return m_rangeMin; }
    double GetRangeMax() const { return m_rangeMax; }
    void SetRange(double minimum, double maximum)
    {
        m_rangeMin = minimum;
        m_rangeMax = maximum;
    }
    double GetDefaultValue() const { return m_defaultValue; }
    void SetDefaultValue(double value) { m_defaultValue = value; }

    // Run time: the opened port, its signal range and unit text. Without a port the range is
    // 0 to -1, which marks that there is none.
    DAQOutputPort* GetPort() const { return m_port; }
    void SetPort(DAQOutputPort* port, double outputMin, double outputMax, const CString& unit);
    void ReleasePort();
    double GetOutputMin() const { return m_outputMin; }
    double GetOutputMax() const { return m_outputMax; }
    const CString& GetUnitText() const { return m_unitText; }

protected:
    ~AnalogActuator() override;
    void SaveRecords(IOStream& stream) const override;
    bool LoadRecord(IIStream& stream, const CString& name) override;

private:
    CString m_name;
    CString m_measurement;
    int m_unit = 0;
    double m_measurementTime = 0;
    double m_rangeMin = 0;
    double m_rangeMax = 0;
    double m_defaultValue = 0;
    CRefcountPtr<DAQOutputPort> m_port;
    double m_outputMin = 0;
    double m_outputMax = -1;
    CString m_unitText;
};

class AnalogActuatorSet : public ActuatorSet
{
public:
    AnalogActuatorSet();

    CRefcountPtr<Actuator> CreateActuator() override;
    CString GetSectionName() const override { return "DAQAnalogActuators"; }
    int GetColumnCount() const override { return 3; }
    CString GetColumnTitle(int column) const override;
    int GetColumnWidth(int column) const override;

    // The analog outputs of the set, in list order (records of other kinds are left out).
    std::vector<AnalogActuator*> GetOutputs() const;
    // Adds the measurement of every output that has one to the set, in list order.
    void CreateMeasurements(ActionMeasurementSet& measurements) const;
    // One entry per output: its mapped value and port unit when the source has its measurement,
    // else undefined and no unit.
    void EvaluateRecords(ThermoProbeValueSource& source, std::vector<MeasurementOutputEntry>& records) const;
    // Releases every output's port.
    void ReleasePorts() const;
};

// Reads the project's measurement outputs into a new set and adds their measurements to the
// session. 0 after logging a load failure ("Loading measurement outputs settings failed. ...").
int LoadAnalogActuators(ProcessControlSession& session, CRefcountPtr<AnalogActuatorSet>& set);

// The frame record's outputs as text ("Outputs updating" with "Yes" or "No", then one line per
// output); false, with an empty text, when the record has no outputs.
bool FormatMeasurementOutputs(const KaloAutomationExtra& record, const CString& separator, const CString& lineEnd,
                              CString& text);
// A value as the list and the e-mail show it: the number and the unit, or "--" when undefined.
CString FormatMeasurementOutputValue(const MeasurementOutputEntry& entry);
} // namespace quarnet
