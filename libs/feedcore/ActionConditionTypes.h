#pragma once
// The framework's own condition types, made by the condition factory under their class ids:
//   "temperature"  a measurement (optionally the value it had a time before) against a threshold
//   "daq"          a DAQ input against a level
//   "ptz"          the P&T device standing at a preset
//   "time_pulse"   a timer: true on one frame every period ("trigger only")
//   "combo"        all or any of other conditions, each optionally negated
//   "image_header" whether the frame carries the image marker of its header
// A condition whose value cannot be had (no device, no measured value, a missing condition) is
// undefined (-1) rather than false, so that outputs and lists tell "not known" from "false".

#include "feedcore/ActionFunction.h"
#include "feedcore/ThermoProbeNames.h"

#include <vector>

namespace quarnet
{
class ActionConditionSet;

// State values conditions answer.
enum e_ActionConditionState : int
{
    e_ActionConditionUndefined = -1,
    e_ActionConditionFalse = 0,
    e_ActionConditionTrue = 1
};

class ActionConditionTemperature : public ActionCondition
{
public:
    enum e_Compare : int
    {
        e_Above = 0, // true while the value is above the threshold
        e_Below = 1  // true while the value is below the threshold
    };

    static CString StaticClassId() { return "temperature"; }
    explicit ActionConditionTemperature(const CString& name);

    const ThermoProbeMeasurementId& GetSource() const { return m_source; }
    void SetSource(const ThermoProbeMeasurementId& source) { m_source = source; }
    // Seconds before the current frame the compared value is taken (0: the current value).
    double GetTimeShift() const { return m_timeShift; }
    void SetTimeShift(double seconds);
    int GetCompare() const { return m_compare; }
    void SetCompare(int compare) { m_compare = compare == e_Below ? e_Below : e_Above; }
    // In the measurement's stored unit (Kelvin for temperatures).
    double GetThreshold() const { return m_threshold; }
    void SetThreshold(double threshold) { m_threshold = threshold; }
    // A true state ends only once the value is back beyond the threshold by this much.
    double GetHysteresis() const { return m_hysteresis; }
    void SetHysteresis(double hysteresis);

    CString GetClassId() const override { return StaticClassId(); }
    int GetTraits() const override;
    double GetMaxPastMeasurementTime() const override { return m_timeShift; }
    int Evaluate(const CThermo* frame, ThermoProbeValueSource& values, double interval) override;
    void CreateMeasurements(ActionMeasurementSet& measurements) override;
    CString GetDescription(const ThermoProbeNameConverter* converter) const override;
    int EditUI(CWnd* parent, ThermoProbeSourceCatalog* image, const ActionConstIO& io, bool selfSet) override;
    void SaveParams(IOStream& stream) const override;
    bool LoadParam(IIStream& stream, const CString& key) override;

private:
    ThermoProbeMeasurementId m_source;
    double m_timeShift = 0;
    int m_compare = e_Above;
    double m_threshold = 0;
    double m_hysteresis = 0;
};

class ActionConditionDAQ : public ActionCondition
{
public:
    static CString StaticClassId() { return "daq"; }
    explicit ActionConditionDAQ(const CString& name);

    const CString& GetPort() const { return m_port; }
    void SetPort(const CString& port) { m_port = port; }
    // True while the input is above the level (digital inputs read 0 or 1).
    double GetLevel() const { return m_level; }
    void SetLevel(double level) { m_level = level; }
    bool IsInverted() const { return m_invert; }
    void SetInverted(bool invert) { m_invert = invert; }

    CString GetClassId() const override { return StaticClassId(); }
    int GetTraits() const override { return e_ActionTraitDAQInputs; }
    void Activate(const ActionIO& io) override;
    void Deactivate() override;
    int Evaluate(const CThermo* frame, ThermoProbeValueSource& values, double interval) override;
    CString GetDescription(const ThermoProbeNameConverter* converter) const override;
    int EditUI(CWnd* parent, ThermoProbeSourceCatalog* image, const ActionConstIO& io, bool selfSet) override;
    void SaveParams(IOStream& stream) const override;
    bool LoadParam(IIStream& stream, const CString& key) override;

private:
    CString m_port;
    double m_level = 0.5;
    bool m_invert = false;
    CRefcountPtr<DAQDevicePool> m_device;
};

class ActionConditionPTZ : public ActionCondition
{
public:
    static CString StaticClassId() { return "ptz"; }
    explicit ActionConditionPTZ(const CString& name);

    // True while the ready device stands at this preset.
    const CString& GetPreset() const { return m_preset; }
    void SetPreset(const CString& preset) { m_preset = preset; }

    CString GetClassId() const override { return StaticClassId(); }
    int GetTraits() const override { return e_ActionTraitPTZDevice; }
    void Activate(const ActionIO& io) override;
    void Deactivate() override;
    int Evaluate(const CThermo* frame, ThermoProbeValueSource& values, double interval) override;
    CString GetDescription(const ThermoProbeNameConverter* converter) const override;
    int EditUI(CWnd* parent, ThermoProbeSourceCatalog* image, const ActionConstIO& io, bool selfSet) override;
    void SaveParams(IOStream& stream) const override;
    bool LoadParam(IIStream& stream, const CString& key) override;

private:
    CString m_preset;
    CRefcountPtr<ThreadSafePTZDevice> m_device;
};

class ActionConditionTimePulse : public ActionCondition
{
public:
    static CString StaticClassId() { return "time_pulse"; }
    explicit ActionConditionTimePulse(const CString& name);

    // Seconds between pulses (at least 0.001); frame intervals add up towards it.
    double GetPeriod() const { return m_period; }
    void SetPeriod(double seconds);

    CString GetClassId() const override { return StaticClassId(); }
    bool HasLastingState() const override { return false; }
    void Activate(const ActionIO& io) override;
    int Evaluate(const CThermo* frame, ThermoProbeValueSource& values, double interval) override;
    CString GetDescription(const ThermoProbeNameConverter* converter) const override;
    int EditUI(CWnd* parent, ThermoProbeSourceCatalog* image, const ActionConstIO& io, bool selfSet) override;
    void SaveParams(IOStream& stream) const override;
    bool LoadParam(IIStream& stream, const CString& key) override;

private:
    double m_period = 60;
    double m_elapsed = 0;
};

class ActionConditionCombo : public ActionCondition, private ActionFunctionNameReferences
{
public:
    enum e_Operator : int
    {
        e_All = 0, // true when every operand is
        e_Any = 1  // true when one operand is
    };
    struct Operand
    {
        CString name;
        bool negate = false;
        bool operator==(const Operand& other) const { return negate == other.negate && name == other.name; }
    };

    static CString StaticClassId() { return "combo"; }
    explicit ActionConditionCombo(const CString& name);

    int GetOperator() const { return m_operator; }
    void SetOperator(int op) { m_operator = op == e_Any ? e_Any : e_All; }
    const std::vector<Operand>& GetOperands() const { return m_operands; }
    void SetOperands(std::vector<Operand> operands) { m_operands = std::move(operands); }

    // The state over the operands' states as found in the set (no set: through the surrounding).
    int Combine(const ActionConditionSet* set) const;

    CString GetClassId() const override { return StaticClassId(); }
    ActionFunctionNameReferences* GetNameReferences() override { return this; }
    int Evaluate(const CThermo* frame, ThermoProbeValueSource& values, double interval) override;
    int EvaluateInSet(ActionConditionSet& set, const CThermo* frame, ThermoProbeValueSource& values,
                      double interval) override;
    CString GetDescription(const ThermoProbeNameConverter* converter) const override;
    int EditUI(CWnd* parent, ThermoProbeSourceCatalog* image, const ActionConstIO& io, bool selfSet) override;
    void SaveParams(IOStream& stream) const override;
    bool LoadParam(IIStream& stream, const CString& key) override;

private:
    bool UsesName(const CString& name) const override;
    void OnNameDeleted(const CString& name) override;
    void OnNameRenamed(const CString& oldName, const CString& newName) override;

    int m_operator = e_All;
    std::vector<Operand> m_operands;
};

class ActionConditionImageHeader : public ActionCondition
{
public:
    static CString StaticClassId() { return "image_header"; }
    explicit ActionConditionImageHeader(const CString& name);

    // True while the frame's marker is set (with marked) or not set (without).
    bool GetMarked() const { return m_marked; }
    void SetMarked(bool marked) { m_marked = marked; }

    CString GetClassId() const override { return StaticClassId(); }
    int Evaluate(const CThermo* frame, ThermoProbeValueSource& values, double interval) override;
    CString GetDescription(const ThermoProbeNameConverter* converter) const override;
    int EditUI(CWnd* parent, ThermoProbeSourceCatalog* image, const ActionConstIO& io, bool selfSet) override;
    void SaveParams(IOStream& stream) const override;
    bool LoadParam(IIStream& stream, const CString& key) override;

private:
    bool m_marked = true;
};

// The translated name editors show for a condition type ("Measurement", "DAQ", "P&T", "Python",
// "Timer", "Combination", "Img Marker"); any other type shows as itself.
CString ActionConditionTypeDisplayName(const CString& type);
} // namespace quarnet
