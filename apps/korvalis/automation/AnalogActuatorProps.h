#pragma once
// The properties of one measurement output in its property dialog: name, analysis object and its
// measurement, time shift, output port, the measurement range (only while the chosen port has a
// signal range), default value, image panel and personal update condition. The analysis objects
// and their measurements are those of the current document's image; the range and default values
// are shown in display units and kept in storage units.

#include "korvalis/automation/ActuatorProps.h"

#include <memory>
#include <vector>

namespace quarnet
{
class AnalogActuator;
class ProbedThermoDoc;
class ThermoDocProbedData;

// A choice that may have nothing selected.
class AnalogChoiceProp : public ActuatorListProp
{
public:
    using ActuatorListProp::ActuatorListProp;
    void ClearSelection() { m_selected = -1; }
};

// A number shown with a unit text after it (the time shift's "s").
class AnalogUnitDoubleProp : public CPropDoubleImpl<IPropString>
{
public:
    AnalogUnitDoubleProp(const CString& tag, IPropComposite* parent, const CString& name, const CString& description,
                         const CString& unit);
    void SetLimits(double minimum, double maximum);
    void SetDecimals(int decimals) { m_precision = decimals; }
    CString GetDisplayValue() const override;

private:
    CString m_unit;
};

// A measurement value: kept in storage units of its unit, edited and shown in display units, shown with
// the unit's text after it.
class AnalogMeasurementProp : public CPropDoubleImpl<IPropString>
{
public:
    using CPropDoubleImpl<IPropString>::CPropDoubleImpl;
    CString GetDisplayValue() const override;
    int GetUnit() const { return m_unit; }
    // The unit and the decimals it is shown with; a change shows at once where the value is shown.
    void SetUnit(int unit);
    double GetStorageValue() const;
    void SetStorageValue(double value, void* param);

private:
    int m_unit = 0;
};

class AnalogActuatorProps : public ActuatorProps
{
public:
    AnalogActuatorProps(ThermoDoc* document, ActionConditionSet* conditions, DAQDevicePool* device,
                        const ActuatorPortUseMap& ports, const AnalogActuator& output);
    ~AnalogActuatorProps() override;

    int GetSubPropCount() const override;
    IProp* GetSubProp(int index) const override;
    void OnSubPropEvent(const IProp* child, CPropEventData* childEvent) override;

    // Fills the output from the properties; false with the failing property's index and the
    // reason when one is not acceptable.
    bool ToActuator(AnalogActuator& output, int* failingProp, CString& error) const;

    void FillAnalysisObjects(const CString& measurementText);
    void FillMeasurements(int kindToSelect);
    void UpdateUnit();
    void UpdateRangeProps();
    bool HasRangeProps() const { return m_hasRange; }

    ActuatorNameProp& NameProp() { return m_name; }
    AnalogChoiceProp& AnalysisObjectProp() { return m_object; }
    AnalogChoiceProp& MeasurementProp() { return m_measurement; }
    AnalogUnitDoubleProp& TimeShiftProp() { return m_timeShift; }
    AnalogMeasurementProp& RangeMaxProp() { return m_rangeMax; }
    AnalogMeasurementProp& RangeMinProp() { return m_rangeMin; }
    AnalogMeasurementProp& DefaultValueProp() { return m_default; }

private:
    // The sub-properties in their order of the moment.
    std::vector<IProp*> CurrentProps() const;
    // The source name of the chosen analysis object (empty when none).
    CString SelectedSource() const;
    // The measurement kind of the current choice, -1 for none.
    int SelectedKind() const;

    ActuatorNameProp m_name;
    AnalogChoiceProp m_object;
    AnalogChoiceProp m_measurement;
    AnalogUnitDoubleProp m_timeShift;
    AnalogMeasurementProp m_rangeMax;
    AnalogMeasurementProp m_rangeMin;
    AnalogMeasurementProp m_default;
    bool m_hasRange = false;
    bool m_filling = false;
    ThermoDoc* m_document = nullptr;
    CRefcountPtr<DAQDevicePool> m_device;
    CRefcountPtr<ThermoDocProbedData> m_probedData;
    CRefcountPtr<ProbedThermoDoc> m_probed;
    std::vector<int> m_kinds;
    CString m_measurementText;
};
} // namespace quarnet
