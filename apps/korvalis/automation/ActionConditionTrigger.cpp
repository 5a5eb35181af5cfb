/*
 * Connects recorder triggers to the conditions of automation mode. A trigger joins the mode's
 * condition monitor when it is made and leaves it when it is destroyed; in between, a reported
 * condition with the trigger's name is passed on to OnTrigger. The factory numbers the visible
 * conditions of its session from 0, and its count, names, identifiers and triggers all use that
 * numbering, so an index is good only as long as the condition set stays the same.
 */
#include "korvalis/automation/ActionConditionTrigger.h"

#include "feedcore/ActionFunction.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ThermoProbeNames.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"

namespace quarnet
{
namespace
{
constexpr const char kConditionTriggerPrefix[] = "Condition:";
// Has to equal the length of the prefix without its terminating zero: "Condition:" has 10
// characters.
constexpr int kConditionTriggerPrefixLength = 10;
} // namespace

ActionConditionTrigger::ActionConditionTrigger(const CString& conditionName, int start)
    : ActionTriggerImpl(start), m_conditionName(conditionName)
{
    // The monitor gets this object by reference, which is why the destructor has to take it out
    // again.
    ProcessControlMode::Instance().GetConditionMonitor().AddSink(*this);
}

ActionConditionTrigger::~ActionConditionTrigger()
{
    // The mode may already be gone at program exit; then there is nothing to leave.
    if (ProcessControlMode::HasInstance())
        ProcessControlMode::Instance().GetConditionMonitor().RemoveSink(*this);
}

CString ActionConditionTrigger::GetName()
{
    return ConditionTriggerName(m_conditionName);
}

void ActionConditionTrigger::OnConditionTriggered(ActionCondition& condition)
{
    // The trigger stays registered while it is inactive, so events still arrive then and are
    // dropped here.
    if (!IsActive())
        return;
    if (IsSameActionFunction(condition.GetName(), m_conditionName))
        OnTrigger();
}

CString ActionConditionTrigger::MakeTriggerId(const CString& conditionName)
{
    return CString(kConditionTriggerPrefix) + conditionName;
}

int ActionConditionTrigger::ParseTriggerId(const CString& id, CString& conditionName)
{
    if (id.GetLength() < kConditionTriggerPrefixLength ||
        id.Left(kConditionTriggerPrefixLength) != kConditionTriggerPrefix)
        return 0;
    // "Condition:Hot" gives "Hot". The bare prefix is accepted too and gives an empty name with
    // result 1.
    conditionName = id.Mid(kConditionTriggerPrefixLength);
    return 1;
}

bool ActionConditionTrigger::IsTriggerOfCondition(ActionTrigger* trigger, const CString& conditionName)
{
    return trigger && trigger->GetId() == MakeTriggerId(conditionName);
}

ActionConditionTriggerFactory::ActionConditionTriggerFactory(ProcessControlSession* session) : m_session(session) {}

ActionConditionTriggerFactory::~ActionConditionTriggerFactory() = default;

CString ActionConditionTriggerFactory::GetConditionName(uint64_t index) const
{
    if (!m_session)
        return CString();
    uint64_t visible = 0;
    for (const CRefcountPtr<ActionFunction>& function : m_session->GetConditions().GetFunctions())
    {
        if (!function || IsHiddenActionFunction(function->GetName()))
            continue;
        // The counter advances for visible conditions only. With A, a hidden one and B, index 1
        // skips the hidden entry and returns B.
        if (visible++ == index)
            return function->GetName();
    }
    return CString();
}

uint64_t ActionConditionTriggerFactory::GetTriggerCount()
{
    if (!m_session)
        return 0;
    uint64_t count = 0;
    // The same filter as in GetConditionName; if the two differed, the count would promise indexes
    // that have no name.
    for (const CRefcountPtr<ActionFunction>& function : m_session->GetConditions().GetFunctions())
        if (function && !IsHiddenActionFunction(function->GetName()))
            ++count;
    return count;
}

CRefcountPtr<ActionTrigger> ActionConditionTriggerFactory::CreateTrigger(uint64_t index, int start, const void*)
{
    const CString name = GetConditionName(index);
    // An empty name is the sign for an index past the end or a missing session, and gives a null
    // trigger.
    if (name.IsEmpty())
        return {};
    return CRefcountPtr<ActionTrigger>(new ActionConditionTrigger(name, start));
}

CString ActionConditionTriggerFactory::GetTriggerName(uint64_t index, int)
{
    const CString name = GetConditionName(index);
    return name.IsEmpty() ? CString() : ConditionTriggerName(name);
}

CString ActionConditionTriggerFactory::GetTriggerId(uint64_t index)
{
    const CString name = GetConditionName(index);
    return name.IsEmpty() ? CString() : ActionConditionTrigger::MakeTriggerId(name);
}
} // namespace quarnet
