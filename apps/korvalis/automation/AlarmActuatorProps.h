#pragma once
// The properties of one alarm output in its property dialog: the kind (alarm, signal, invisible),
// the name, which follows the chosen condition until the user types another, the condition, the
// output port, the value for an undefined condition, inversion, the image panel, the personal
// update condition, the prolongation, the analysis object to mark and whether the general update
// condition applies.

#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/automation/ActuatorProps.h"

namespace quarnet
{
class AlarmActuator;

// A yes/no property with the look the base library gives its style number.
class AlarmActuatorBoolProp : public CPropBoolImpl<IPropBool>
{
public:
    AlarmActuatorBoolProp(const CString& tag, IPropComposite* parent, const CString& name, const CString& description,
                          int style)
        : CPropBoolImpl<IPropBool>(tag, parent, name, description), m_style(style)
    {
    }
    int GetStyle() const { return m_style; }

private:
    int m_style;
};

// The prolongation in seconds: three decimals, 0 to 86400.
class AlarmProlongationProp : public CPropDoubleImpl<IPropString>
{
public:
    AlarmProlongationProp(const CString& tag, IPropComposite* parent, const CString& name, const CString& description)
        : CPropDoubleImpl<IPropString>(tag, parent, name, description)
    {
        m_precision = 3;
        m_minimum = 0;
        m_maximum = 86400;
    }
};

// A list whose items are not to be chosen from (state 1: the analysis objects are not known).
class AlarmObjectListProp : public ActuatorListProp
{
public:
    using ActuatorListProp::ActuatorListProp;
    int GetState() const { return m_state; }
    void SetState(int state) { m_state = state; }

private:
    int m_state = 0;
};

class AlarmActuatorProps : public ActuatorProps
{
public:
    enum : int
    {
        propSignalType = 0,
        propName,
        propCondition,
        propOutputPort,
        propDefaultOutput,
        propInvertOutput,
        propImagePanel,
        propUpdateCondition,
        propProlongation,
        propAlarmObject,
        propIgnoreUpdateCondition,
        propCount
    };

    AlarmActuatorProps(ThermoDoc* document, ActionConditionSet* conditions, DAQDevicePool* device,
                       const ActuatorPortUseMap& ports, const AlarmActuator& actuator);

    int GetSubPropCount() const override { return propCount; }
    IProp* GetSubProp(int index) const override;
    // The name follows a newly chosen condition while it is empty or the condition it last took.
    void OnSubPropEvent(const IProp* child, CPropEventData* childEvent) override;

    // Fills the actuator from the properties; false with the failing sub-property and the reason.
    bool ApplyTo(AlarmActuator& actuator, int& failingProp, CString& error) const;

    ActuatorListProp& SignalTypeProp() { return m_signalType; }
    ActuatorNameProp& NameProp() { return m_name; }
    ActuatorListProp& ConditionProp() { return m_condition; }
    AlarmActuatorBoolProp& DefaultOutputProp() { return m_defaultOutput; }
    AlarmActuatorBoolProp& InvertOutputProp() { return m_invertOutput; }
    AlarmProlongationProp& ProlongationProp() { return m_prolongation; }
    AlarmObjectListProp& AlarmObjectProp() { return m_alarmObject; }
    AlarmActuatorBoolProp& IgnoreUpdateConditionProp() { return m_ignoreUpdateCondition; }

private:
    void FillAlarmObjects(const AlarmActuator& actuator);

    ActuatorListProp m_signalType;
    ActuatorNameProp m_name;
    ActuatorListProp m_condition;
    AlarmActuatorBoolProp m_defaultOutput;
    AlarmActuatorBoolProp m_invertOutput;
    AlarmProlongationProp m_prolongation;
    AlarmObjectListProp m_alarmObject;
    AlarmActuatorBoolProp m_ignoreUpdateCondition;
    ThermoDoc* m_document;
    CString m_conditionTaken;
    AnaObjectId m_alarmObjectId;
};
} // namespace quarnet
