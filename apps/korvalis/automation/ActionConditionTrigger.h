#pragma once
// Condition triggers: start and stop triggers of the unattended recorders that fire whenever a
// named condition of the running automation session triggers. A trigger is stored by its
// identifier, "Condition:" followed by the condition name, and made again from it when the recorder
// starts. The factory offers one trigger per visible condition of a session to the setup pages.

#include "basalt/RefCount.h"
#include "feedcore/ActionTrigger.h"
#include "korvalis/automation/ActionFunctionMonitor.h"
#include "win/String.h"

namespace quarnet
{
class ProcessControlSession;

class ActionConditionTrigger : public ActionTriggerImpl, public ActionFunctionMonitorEventSink
{
public:
    // The name is not checked against any condition set: a trigger of a condition that does not
    // exist never fires. start: 1 for a start trigger, 0 for a stop trigger.
    ActionConditionTrigger(const CString& conditionName, int start);

    CString GetName() override;
    CString GetId() override { return MakeTriggerId(m_conditionName); }
    const CString& GetConditionName() const { return m_conditionName; }

    // ActionFunctionMonitorEventSink: only triggered events of the own condition count, and only
    // while the trigger is active; state changes are ignored.
    void OnConditionTriggered(ActionCondition& condition) override;

    static CString MakeTriggerId(const CString& conditionName);
    // 1 with the name set when the identifier begins with "Condition:" (case-sensitive), else 0 and
    // the name unchanged.
    static int ParseTriggerId(const CString& id, CString& conditionName);
    // Whether the trigger is the one of the condition (null: false).
    static bool IsTriggerOfCondition(ActionTrigger* trigger, const CString& conditionName);

protected:
    ~ActionConditionTrigger() override;

private:
    CString m_conditionName;
};

// One trigger per condition of the session whose name is not hidden, in the set's order.
class ActionConditionTriggerFactory : public ActionTriggerFactory
{
public:
    explicit ActionConditionTriggerFactory(ProcessControlSession* session);
    ~ActionConditionTriggerFactory() override;
    ActionConditionTriggerFactory(const ActionConditionTriggerFactory&) = delete;
    ActionConditionTriggerFactory& operator=(const ActionConditionTriggerFactory&) = delete;

    CString GetTypeName() override { return "Condition"; }
    uint64_t GetTriggerCount() override;
    CRefcountPtr<ActionTrigger> CreateTrigger(uint64_t index, int start, const void* parameter) override;
    CString GetTriggerName(uint64_t index, int start) override;
    CString GetTriggerId(uint64_t index) override;
    int IsTriggerExcluded(uint64_t, int) override { return 0; }

    // The name of the index-th visible condition; empty past the end.
    CString GetConditionName(uint64_t index) const;

private:
    CRefcountPtr<ProcessControlSession> m_session;
};
} // namespace quarnet
