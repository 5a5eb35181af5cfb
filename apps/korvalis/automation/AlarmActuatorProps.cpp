/*
 * Loads one alarm actuator into dialog properties and writes the edited values back. The
 * constructor fills the properties, GetSubProp hands them out by enum index, OnSubPropEvent keeps
 * the name in step with the condition during editing, and ApplyTo validates the values and stores
 * them. The constructor and ApplyTo mirror each other, so a setting added to one needs its
 * counterpart in the other. The document may be null; the stored object id is then carried through
 * unchanged.
 */
#include "korvalis/automation/AlarmActuatorProps.h"

#include "basalt/EventData.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionFunction.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/automation/AlarmActuator.h"
#include "korvalis/document/ThermoDoc.h"

#include <algorithm>
#include <utility>

namespace quarnet
{
AlarmActuatorProps::AlarmActuatorProps(ThermoDoc* document, ActionConditionSet* conditions, DAQDevicePool* device,
                                       const ActuatorPortUseMap& ports, const AlarmActuator& actuator)
    : ActuatorProps("AlarmActuator", actuator.GetKindName()),
      m_signalType("SignalType", this, TranslateText("QV001829", "Signal type"),
                   TranslateText("QV001830", "Alarm, Signal or Invisible. Signals are same as alarms but not "
                                             "displayed as something abnormal.")),
      m_name("Name", this, TranslateText("V0005", "Name"), TranslateText("QV001836", "Identification name.")),
      m_condition("Condition", this, TranslateText("RU036", "Condition"),
                  TranslateText("QV001820", "Condition used to drive output port signal.")),
      m_defaultOutput("DefaultOutput", this, TranslateText("QV001821", "Default output"),
                      TranslateText("QV001822", "Output value when condition state is undefined."), 3),
      m_invertOutput("InvertOutput", this, TranslateText("QV001823", "Invert output"),
                     TranslateText("QV001824", "Invert output so it is 0 when condition is met and 1 otherwise."), 1),
      m_prolongation(
          "ProlongAlarm", this, TranslateText("QV001825", "Prolong alarm"),
          TranslateText("QV001826", "Time in seconds to prolong alarm signal so it does not turn off too quickly.")),
      m_alarmObject("AlarmObject", this, TranslateText("QV001827", "Alarm object"),
                    TranslateText("QV001828", "Analysis object to mark in red when condition is met.")),
      m_ignoreUpdateCondition("IgnoreUpdateCondition", this,
                              TranslateText("QV002202", "Ignore general update condition"),
                              TranslateText("QV002203", "The general update alarms condition will be ignored for this "
                                                        "alarm/signal."),
                              0),
      m_document(document), m_alarmObjectId(actuator.GetAlarmObjectId())
{
    // The position in this list doubles as the actuator type: the constructor selects by type and
    // ApplyTo stores the index as the type. The order must therefore match the enum values.
    m_signalType.SetItemList({AlarmActuatorTypeShownText(e_AlarmActuatorAlarm),
                              AlarmActuatorTypeShownText(e_AlarmActuatorSignal),
                              AlarmActuatorTypeShownText(e_AlarmActuatorInvisible)});
    const int type = actuator.GetActuatorType();
    m_signalType.SelectIndex(type >= 0 && type <= e_AlarmActuatorInvisible ? type : 0, nullptr);

    // The name shows the condition until the user gives it one of its own.
    m_name.SetEditValue(actuator.GetOwnName().IsEmpty() ? actuator.GetCondition() : actuator.GetOwnName(), nullptr);
    FillConditionList(m_condition, conditions, ActionFunctionDisplayName(actuator.GetCondition()), false);
    m_conditionTaken = m_condition.GetSelectedText();
    FillCommon(actuator, document, conditions, device, 0, ports);
    m_defaultOutput.SetBool(actuator.GetValueWhenUndefined() ? 1 : 0, nullptr);
    // The property is the opposite of the stored flag: an alarm value of true shows as not
    // inverted. ApplyTo turns it round again.
    m_invertOutput.SetBool(actuator.GetAlarmValue() ? 0 : 1, nullptr);
    // The limits equal those of AlarmProlongationProp, so a stored 90000 becomes 86400 and -5
    // becomes 0.
    m_prolongation.SetDouble(std::clamp(actuator.GetProlongation(), 0.0, 86400.0), nullptr);
    FillAlarmObjects(actuator);
    m_ignoreUpdateCondition.SetBool(actuator.IgnoresUpdateCondition() ? 1 : 0, nullptr);
    SetDirty(0);
}

IProp* AlarmActuatorProps::GetSubProp(int index) const
{
    // The method is const but hands out properties that can be changed, hence the cast. Each
    // enumerator below propCount needs a case here, because GetSubPropCount returns propCount and
    // an index without a case yields null.
    auto* self = const_cast<AlarmActuatorProps*>(this);
    switch (index)
    {
    case propSignalType:
        return &self->m_signalType;
    case propName:
        return &self->m_name;
    case propCondition:
        return &self->m_condition;
    case propOutputPort:
        return &self->m_outputPort;
    case propDefaultOutput:
        return &self->m_defaultOutput;
    case propInvertOutput:
        return &self->m_invertOutput;
    case propImagePanel:
        return &self->m_imagePanel;
    case propUpdateCondition:
        return &self->m_updateCondition;
    case propProlongation:
        return &self->m_prolongation;
    case propAlarmObject:
        return &self->m_alarmObject;
    case propIgnoreUpdateCondition:
        return &self->m_ignoreUpdateCondition;
    default:
        return nullptr;
    }
}

// Builds the choice list of analysis objects, with an empty first item for no object, and selects
// the stored one. A stored type of 0 stands for no object.
void AlarmActuatorProps::FillAlarmObjects(const AlarmActuator& actuator)
{
    const AnaObjectId stored = actuator.GetAlarmObjectId();
    std::vector<CString> items{CString()};
    int64_t selected = 0;
    if (!m_document)
    {
        // The objects are not known here: the stored name stands alone.
        m_alarmObject.SetItemList({actuator.GetAlarmObjectName()});
        m_alarmObject.SelectIndex(0, nullptr);
        m_alarmObject.SetState(1);
        return;
    }
    std::vector<AnaObject*> objects = m_document->GetAnalysisObjects()->GetObjects();
    std::stable_sort(objects.begin(), objects.end(),
                     [](const AnaObject* a, const AnaObject* b)
                     {
                         if (a->GetType() != b->GetType())
                             return a->GetType() < b->GetType();
                         return a->GetIndex() < b->GetIndex();
                     });
    for (AnaObject* object : objects)
    {
        if (!object || !object->CanBeLabeled())
            continue;
        // The size before the push is the index this object is about to get: with the empty item
        // and two objects in the list, it is 3.
        if (object->GetType() == stored.type && object->GetIndex() == stored.index && stored.type != 0)
            selected = static_cast<int64_t>(items.size());
        items.push_back(GetObjectCaption(object, false));
    }
    // Index 0 is the empty item, so a selection still at 0 means that the loop found no match for
    // the stored object.
    if (selected == 0 && stored.type != 0)
    {
        // An object the document no longer has stays visible by its stored name.
        items.insert(items.begin() + 1, actuator.GetAlarmObjectName());
        selected = 1;
    }
    m_alarmObject.SetItemList(std::move(items));
    m_alarmObject.SelectIndex(selected, nullptr);
}

void AlarmActuatorProps::OnSubPropEvent(const IProp* child, CPropEventData* childEvent)
{
    // With A as the condition last taken, choosing B turns an empty name or the name A into B,
    // while a typed name such as Oven stays. In that case m_conditionTaken keeps A, so clearing
    // the name lets it follow again at the next change.
    if (child == &m_condition && childEvent && childEvent->m_kind == CPropEventData::kindValueChanged)
    {
        CString name = m_name.GetEditValue();
        name.Trim();
        if (name.IsEmpty() || name == m_conditionTaken)
        {
            m_conditionTaken = m_condition.GetSelectedText();
            m_name.SetEditValue(m_conditionTaken, nullptr);
        }
    }
    ActuatorProps::OnSubPropEvent(child, childEvent);
}

// Checks the condition, the name and the image panel in that order and stops at the first failure,
// with failingProp set to an index for GetSubProp. The actuator is reset first and filled along
// the way, so after false it holds just the settings stored before the failing one.
bool AlarmActuatorProps::ApplyTo(AlarmActuator& actuator, int& failingProp, CString& error) const
{
    actuator.Reset();
    const CString condition = ReadCondition(m_condition);
    if (condition.IsEmpty())
    {
        failingProp = propCondition;
        error = TranslateText("Select a condition.");
        return false;
    }
    actuator.SetCondition(condition);

    CString name = m_name.GetEditValue();
    name.Trim();
    CString nameError;
    if (!CheckFunctionNameSyntax(name, &nameError))
    {
        failingProp = propName;
        error = nameError;
        return false;
    }
    actuator.SetName(name);

    actuator.SetUpdateCondition(ReadCondition(m_updateCondition));
    int64_t panel = -1;
    if (!ReadImagePanel(panel))
    {
        failingProp = propImagePanel;
        error = TranslateText("The selected image panel does not exist.");
        return false;
    }
    actuator.SetPanelIndex(panel);

    actuator.SetAlarmValue(m_invertOutput.GetBool() == 0);
    actuator.SetValueWhenUndefined(m_defaultOutput.GetBool() != 0);
    actuator.SetProlongation(m_prolongation.GetDouble());
    actuator.SetOutputPort(ReadOutputPort());
    const int64_t type = m_signalType.GetSelectedIndex();
    actuator.SetActuatorType(type >= 0 && type <= e_AlarmActuatorInvisible ? static_cast<int>(type)
                                                                           : e_AlarmActuatorAlarm);

    const CString objectName = m_alarmObject.GetSelectedText();
    // Without a document the selected text cannot be resolved to an object, so the id kept by the
    // constructor is written back. With one, the id is looked up anew and the first object with
    // the selected caption wins.
    AnaObjectId id = m_alarmObjectId;
    if (m_document)
    {
        id = AnaObjectId{};
        for (AnaObject* object : m_document->GetAnalysisObjects()->GetObjects())
            if (object && GetObjectCaption(object, false) == objectName)
            {
                id = AnaObjectId{object->GetType(), object->GetIndex()};
                break;
            }
    }
    actuator.SetAlarmObjectId(id);
    // An id of type 0 means no object and clears the name too, so the two stay consistent.
    actuator.SetAlarmObjectName(id.type != 0 ? objectName : CString());

    actuator.SetIgnoreUpdateCondition(m_ignoreUpdateCondition.GetBool() != 0);
    return true;
}
} // namespace quarnet
