#pragma once
// Ordered sets of automation functions: the conditions and the measurements of an automation
// session. Names are unique within a set (compared as IsSameActionFunction does). A set is built and
// changed on the main thread and evaluated on the acquisition thread under its owner's lock.

#include "basalt/EventSource.h"
#include "basalt/RefCount.h"
#include "feedcore/ActionFunction.h"
#include "kalo/core/AutomationState.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class ActionConditionSet;

class ActionFunctionSet : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The function of the name; null when the set has none.
    ActionFunction* Find(const CString& name) const;
    // Every function, in set order.
    const std::vector<CRefcountPtr<ActionFunction>>& GetFunctions() const { return m_functions; }
    size_t GetCount() const { return m_functions.size(); }
    // Removes every function (those the set always keeps stay).
    virtual void Clear();
    // Whether the set holds no function of its own.
    virtual bool IsEmpty() const { return m_functions.empty(); }
    // Exchanges the functions of two sets of the same kind.
    void Swap(ActionFunctionSet& other);
    // The longest time any function looks back, seconds.
    double GetMaxPastMeasurementTime() const;
    // Whether any function has one of the trait bits (e_ActionFunctionTrait).
    bool CheckTraitPresent(int traits) const;
    void Activate(const ActionIO& io);
    // An active set given a device it did not have when activated (one that came late): the
    // devices of io become the set's, and the functions with one of the trait bits are activated
    // again with them; the others keep their state.
    void ActivateDevices(const ActionIO& io, int traits);
    void Deactivate();
    bool IsActive() const { return m_active; }
    const ActionIO& GetIO() const { return m_io; }

protected:
    ActionFunctionSet() = default;
    ~ActionFunctionSet() override = default;
    int IndexOf(const CString& name) const;
    // Throws CCustomException "Name is already used '%s'." when the name is taken.
    void CheckFree(const CString& name, const ActionFunction* except) const;

    std::vector<CRefcountPtr<ActionFunction>> m_functions;
    ActionIO m_io;
    bool m_active = false;
};

// Told during ActionConditionSet::Update, on the evaluating thread.
class ActionConditionEventSink
{
public:
    virtual ~ActionConditionEventSink() = default;
    // Slot 0: the condition became true.
    virtual void OnConditionTriggered(ActionConditionSet&, ActionCondition&) {}
    // Slot 1: the condition's state changed (either way).
    virtual void OnConditionStateChanged(ActionConditionSet&, ActionCondition&, int /*state*/) {}
};

// The conditions of a session. The two constant conditions are always present (first, hidden);
// they are neither counted by IsEmpty nor removed by Clear.
class ActionConditionSet : public ActionFunctionSet
{
public:
    ActionConditionSet();

    // Appends; throws CCustomException when the name is taken.
    void Add(ActionCondition* condition);
    // False when the set has no condition of the name (the constant ones cannot be removed).
    bool Remove(const CString& name);
    // Puts the condition in place of the one of the name; false when there is none.
    bool Replace(const CString& name, ActionCondition* condition);
    // Exchanges the places of two conditions; false unless both are there.
    bool SwapOrder(const CString& first, const CString& second);
    ActionCondition* FindCondition(const CString& name) const;
    void Clear() override;
    bool IsEmpty() const override;

    // The state of every condition, in set order, with the constant conditions.
    void GetStates(std::vector<KaloConditionState>& states) const;
    // Every condition adds the measurements it needs.
    void CreateMeasurements(ActionMeasurementSet& measurements);
    // Evaluates every condition on the frame in set order, tells the observers about triggers and
    // changes, and leaves the states in states.
    void Update(const CThermo* frame, ThermoProbeValueSource& values, double interval,
                std::vector<KaloConditionState>& states);

    const EventSourceT<ActionConditionEventSink>& Events() const { return m_events; }

private:
    EventSourceT<ActionConditionEventSink> m_events;
};
} // namespace quarnet
