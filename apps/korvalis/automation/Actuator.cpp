/*
 * Persists ordered sets of actuators as one text value of a project section and rebuilds them from
 * it. Saving nests an actuator's own composite under a record named by its kind; loading takes
 * that record name to the kind registry, which makes the actuator that then reads its own records.
 * A kind must therefore be registered before a project that uses it is loaded. The registry is
 * shared by the whole process and guarded by a mutex, while the sets and actuators take no lock
 * here.
 */
#include "korvalis/automation/Actuator.h"

#include "basalt/CustomException.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/SettingsProfile.h"
#include "feedcore/ActionFunction.h"
#include "feedcore/ThermoProbeNames.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/CompositeThermo.h"
#include "korvalis/automation/ProcessControlSetupDialog.h"
#include "win/Exception.h"

#include <mutex>
#include <utility>

namespace quarnet
{
namespace
{
constexpr const char* kActuatorListKey = "ActuatorsList";
constexpr const char* kGeneralConditionKey = "AlterOutputsCondition";
constexpr const char* kOutputPortKey = "OutputPort";
constexpr const char* kUpdateConditionKey = "UpdateCondition";
constexpr const char* kPanelIndexKey = "PanelIndex";

struct ActuatorTypeRegistry
{
    std::mutex lock;
    std::map<CString, ActuatorMaker> makers;
};

ActuatorTypeRegistry& ActuatorTypes()
{
    // Created on the first call, so a kind that registers from a static object in another source
    // file finds the registry ready whatever the initialisation order.
    static ActuatorTypeRegistry registry;
    return registry;
}
} // namespace

// ---- Actuator

bool Actuator::IsUpdateCondition(const CString& name) const
{
    // Empty names are ruled out first, so an actuator without a personal condition does not count
    // as a user of one.
    return !name.IsEmpty() && !m_updateCondition.IsEmpty() && IsSameActionFunction(m_updateCondition, name);
}

void Actuator::SetUpdateCondition(const CString& name)
{
    m_updateCondition = CheckFunctionNameSyntax(name, nullptr) ? name : CString();
}

void Actuator::Reset()
{
    m_outputPort.Empty();
    m_updateCondition.Empty();
    m_panelIndex = -1;
}

void Actuator::Save(IOStream& stream) const
{
    stream.BeginCompositeOut();
    SaveRecords(stream);
    stream.EndCompositeOut();
}

void Actuator::Load(IIStream& stream)
{
    stream.BeginCompositeIn();
    CString name;
    // Fields without a record keep the value they had, because nothing is reset here. LoadRecord
    // must either consume the value and return true or leave it unread and return false, since a
    // refused record is skipped next.
    while (stream.BeginRecordIn(name))
        if (!LoadRecord(stream, name))
            stream.SkipRecord();
}

void Actuator::SaveRecords(IOStream& stream) const
{
    stream.BeginRecordOut(kOutputPortKey);
    stream.WriteStr(m_outputPort);
    stream.BeginRecordOut(kUpdateConditionKey);
    stream.WriteStr(m_updateCondition);
    // Kept as a 32-bit number in files; an index beyond that range is no panel a layout has.
    stream.BeginRecordOut(kPanelIndexKey);
    // For instance 2 is written as 2, while 3000000000 exceeds 2147483647 and is written as -1,
    // which loads as no panel restriction.
    stream.WriteInt(m_panelIndex >= INT32_MIN && m_panelIndex <= INT32_MAX ? static_cast<int>(m_panelIndex) : -1);
}

bool Actuator::LoadRecord(IIStream& stream, const CString& name)
{
    if (name == kOutputPortKey)
        m_outputPort = stream.ReadStr();
    else if (name == kUpdateConditionKey)
        SetUpdateCondition(stream.ReadStr());
    else if (name == kPanelIndexKey)
        m_panelIndex = stream.ReadInt();
    else
        return false;
    return true;
}

// ---- ActuatorSet

ActuatorSet::ActuatorSet() : m_updateCondition(ActionCondition::ConstTrueConditionName()) {}

void ActuatorSet::Clear()
{
    m_actuators.clear();
    m_updateCondition = ActionCondition::ConstTrueConditionName();
}

void ActuatorSet::Add(Actuator* actuator)
{
    if (actuator)
        m_actuators.emplace_back(actuator);
}

void ActuatorSet::Erase(size_t index)
{
    if (index < m_actuators.size())
        m_actuators.erase(m_actuators.begin() + static_cast<std::ptrdiff_t>(index));
}

void ActuatorSet::Replace(size_t index, Actuator* actuator)
{
    if (index < m_actuators.size() && actuator)
        m_actuators[index] = actuator;
}

void ActuatorSet::Swap(size_t first, size_t second)
{
    if (first < m_actuators.size() && second < m_actuators.size())
        std::swap(m_actuators[first], m_actuators[second]);
}

bool ActuatorSet::HasOutputPorts() const
{
    for (const CRefcountPtr<Actuator>& actuator : m_actuators)
        if (!actuator->GetOutputPort().IsEmpty())
            return true;
    return false;
}

bool ActuatorSet::IsUpdateConditionMet(const std::vector<KaloConditionState>& states) const
{
    // The constant-true condition holds without being among the frame's states.
    return m_updateCondition.IsEmpty() || FindConditionState(states, m_updateCondition) == 1;
}

void ActuatorSet::Save(IOStream& stream) const
{
    stream.BeginCompositeOut();
    for (const CRefcountPtr<Actuator>& actuator : m_actuators)
    {
        // The type name is the key that CreateActuatorByType gets on loading, so changing it makes
        // the records in existing projects unknown. Several records may share a name; their order
        // is the order of the set.
        stream.BeginRecordOut(actuator->GetTypeName());
        actuator->Save(stream);
    }
    stream.BeginRecordOut(kGeneralConditionKey);
    stream.WriteStr(m_updateCondition);
    stream.EndCompositeOut();
}

void ActuatorSet::Load(IIStream& stream)
{
    Clear();
    stream.BeginCompositeIn();
    CString name;
    while (stream.BeginRecordIn(name))
    {
        // Tested before the registry is asked, so this name cannot serve as the type name of a
        // kind.
        if (name == kGeneralConditionKey)
        {
            m_updateCondition = stream.ReadStr();
            continue;
        }
        CRefcountPtr<Actuator> actuator = CreateActuatorByType(name);
        if (!actuator)
        {
            stream.SkipRecord();
            continue;
        }
        actuator->Load(stream);
        // Added after its records are read, so an actuator whose reading throws does not enter the
        // set.
        m_actuators.push_back(actuator);
    }
}

// ---- kinds

void RegisterActuatorType(const CString& typeName, ActuatorMaker maker)
{
    ActuatorTypeRegistry& registry = ActuatorTypes();
    std::lock_guard<std::mutex> guard(registry.lock);
    // A second registration under the same name replaces the earlier maker.
    registry.makers[typeName] = std::move(maker);
}

void UnregisterActuatorType(const CString& typeName)
{
    ActuatorTypeRegistry& registry = ActuatorTypes();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.makers.erase(typeName);
}

CRefcountPtr<Actuator> CreateActuatorByType(const CString& typeName)
{
    ActuatorMaker maker;
    {
        ActuatorTypeRegistry& registry = ActuatorTypes();
        std::lock_guard<std::mutex> guard(registry.lock);
        const auto found = registry.makers.find(typeName);
        if (found == registry.makers.end())
            return nullptr;
        // The maker is copied here and called after the lock is released: std::mutex is not
        // recursive, so a maker that used the registry itself would otherwise lock it twice.
        maker = found->second;
    }
    return maker ? maker() : nullptr;
}

// ---- the project

void LoadActuatorSet(SettingsProfile& section, ActuatorSet& set)
{
    const CString text = section.GetProfileString(kActuatorListKey, CString());
    if (text.IsEmpty())
    {
        set.Clear();
        return;
    }
    CString source;
    // The source name joins section and key, as in DAQActuators\ActuatorsList; for a section of
    // another class the part before the backslash stays empty.
    if (auto* named = dynamic_cast<SettingsProfileSection*>(&section))
        source = named->GetName();
    source += "\\";
    source += kActuatorListKey;
    CIStreamText stream;
    stream.OpenFromString(text, source);
    set.Load(stream);
}

CString FormatActuatorSet(const ActuatorSet& set)
{
    COStreamText stream;
    set.Save(stream);
    return stream.GetString();
}

bool SaveActuatorSet(ProcessControlSetupPage* page, const ActuatorSet& set, SettingsProfile& section)
{
    try
    {
        section.WriteProfileString(kActuatorListKey, FormatActuatorSet(set));
        return true;
    }
    catch (CException* e)
    {
        // Selected before the report, so the page concerned is in front while the message is
        // shown.
        if (page && page->GetOwnerDialog())
            page->GetOwnerDialog()->SelectPage(page);
        e->ReportError();
        e->Delete();
        return false;
    }
}
} // namespace quarnet
