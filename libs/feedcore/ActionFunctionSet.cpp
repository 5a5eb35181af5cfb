/*
 * Keeps functions in an ordered list, passes devices to them while the set is active, and
 * evaluates conditions frame by frame. Names are looked up by a linear search, which also guards
 * against duplicates when a condition is added or replaced. The devices given at activation are
 * remembered, so a condition that joins an active set is activated with them. Order matters in
 * Update: each condition is evaluated and its new state stored before the next one, and observers
 * are told in between.
 */
#include "feedcore/ActionFunctionSet.h"

#include "basalt/CustomException.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/ThermoProbeNames.h"

#include <algorithm>
#include <utility>

namespace quarnet
{
ActionFunction* ActionFunctionSet::Find(const CString& name) const
{
    const int index = IndexOf(name);
    return index < 0 ? nullptr : static_cast<ActionFunction*>(m_functions[static_cast<size_t>(index)]);
}

int ActionFunctionSet::IndexOf(const CString& name) const
{
    for (size_t i = 0; i < m_functions.size(); ++i)
        if (IsSameActionFunction(m_functions[i]->GetName(), name))
            return static_cast<int>(i);
    return -1;
}

// The except function may keep its own name, which lets Replace put in a condition named like the
// one it replaces.
void ActionFunctionSet::CheckFree(const CString& name, const ActionFunction* except) const
{
    const ActionFunction* found = Find(name);
    if (!found || found == except)
        return;
    CString text;
    text.Format(TranslateText("QV001690", "Name is already used '%s'.").GetString(), found->GetName().GetString());
    // Thrown by pointer, so a handler must catch CCustomException*.
    throw new CCustomException(text);
}

void ActionFunctionSet::Clear()
{
    m_functions.clear();
}

void ActionFunctionSet::Swap(ActionFunctionSet& other)
{
    // Only the functions change sides: each set keeps its own devices and active flag, and no
    // function is activated or deactivated.
    m_functions.swap(other.m_functions);
}

double ActionFunctionSet::GetMaxPastMeasurementTime() const
{
    double longest = 0;
    for (const auto& function : m_functions)
        longest = std::max(longest, function->GetMaxPastMeasurementTime());
    return longest;
}

bool ActionFunctionSet::CheckTraitPresent(int traits) const
{
    // One shared bit is enough: traits 6 (2 | 4) matches a function that needs DAQ inputs or a PTZ
    // device. With traits 0 the answer is false.
    return std::any_of(m_functions.begin(), m_functions.end(),
                       [traits](const CRefcountPtr<ActionFunction>& f) { return (f->GetTraits() & traits) != 0; });
}

void ActionFunctionSet::Activate(const ActionIO& io)
{
    // Kept for Add and Replace, which activate later arrivals with the same devices.
    m_io = io;
    for (auto& function : m_functions)
        function->Activate(io);
    m_active = true;
}

void ActionFunctionSet::ActivateDevices(const ActionIO& io, int traits)
{
    if (!m_active)
        return;
    m_io = io;
    // There is no Deactivate in between, so a function with such a trait must accept Activate
    // while already active.
    for (auto& function : m_functions)
        if (function->GetTraits() & traits)
            function->Activate(io);
}

void ActionFunctionSet::Deactivate()
{
    if (m_active)
        for (auto& function : m_functions)
            function->Deactivate();
    // The set does not own the devices, so it drops its pointers to them.
    m_io = ActionIO();
    m_active = false;
}

ActionConditionSet::ActionConditionSet()
{
    m_functions.push_back(CRefcountPtr<ActionFunction>(new ActionConstCondition(true)));
    m_functions.push_back(CRefcountPtr<ActionFunction>(new ActionConstCondition(false)));
}

void ActionConditionSet::Add(ActionCondition* condition)
{
    // Held from here on, so that a refused condition is released.
    const CRefcountPtr<ActionFunction> held(condition);
    if (!condition)
        return;
    // Checked before the list is touched, so a throw leaves the set unchanged.
    CheckFree(condition->GetName(), nullptr);
    m_functions.push_back(held);
    if (m_active)
        condition->Activate(m_io);
}

bool ActionConditionSet::Remove(const CString& name)
{
    if (IsConstCondition(name))
        return false;
    const int index = IndexOf(name);
    if (index < 0)
        return false;
    // Keeps the condition alive past the erase, which may drop the last other reference, so that
    // Deactivate can still be called.
    CRefcountPtr<ActionFunction> removed = m_functions[static_cast<size_t>(index)];
    m_functions.erase(m_functions.begin() + index);
    if (m_active)
        removed->Deactivate();
    return true;
}

bool ActionConditionSet::Replace(const CString& name, ActionCondition* condition)
{
    const CRefcountPtr<ActionFunction> held(condition);
    const int index = IndexOf(name);
    if (index < 0 || !condition || IsConstCondition(name))
        return false;
    CRefcountPtr<ActionFunction>& slot = m_functions[static_cast<size_t>(index)];
    // Must come before the deactivation below: if the new name belongs to another condition, the
    // throw leaves the old one in place and active.
    CheckFree(condition->GetName(), slot);
    if (m_active)
    {
        slot->Deactivate();
        condition->Activate(m_io);
    }
    // The new condition takes over the position, and with it the turn in Update. Functions that
    // refer to the old name are not told here.
    slot = condition;
    return true;
}

// Changes what combined conditions see: one at index 2 that reads the condition at index 3 gets
// its state from the previous update, and after the exchange the state of the current one.
bool ActionConditionSet::SwapOrder(const CString& first, const CString& second)
{
    const int a = IndexOf(first);
    const int b = IndexOf(second);
    if (a < 0 || b < 0 || IsConstCondition(first) || IsConstCondition(second))
        return false;
    std::swap(m_functions[static_cast<size_t>(a)], m_functions[static_cast<size_t>(b)]);
    return true;
}

ActionCondition* ActionConditionSet::FindCondition(const CString& name) const
{
    // The unchecked cast relies on this set holding only ActionCondition objects, as the
    // constructor, Add and Replace ensure.
    return static_cast<ActionCondition*>(Find(name));
}

void ActionConditionSet::Clear()
{
    // The remaining elements keep their order, so the constant conditions stay in front.
    std::erase_if(m_functions, [](const CRefcountPtr<ActionFunction>& f) { return !IsConstCondition(f->GetName()); });
}

bool ActionConditionSet::IsEmpty() const
{
    return std::all_of(m_functions.begin(), m_functions.end(),
                       [](const CRefcountPtr<ActionFunction>& f) { return IsConstCondition(f->GetName()); });
}

void ActionConditionSet::GetStates(std::vector<KaloConditionState>& states) const
{
    states.clear();
    states.reserve(m_functions.size());
    for (const auto& function : m_functions)
    {
        KaloConditionState state;
        state.name = function->GetName();
        state.state = static_cast<const ActionCondition*>(static_cast<ActionFunction*>(function))->GetState();
        states.push_back(std::move(state));
    }
}

void ActionConditionSet::CreateMeasurements(ActionMeasurementSet& measurements)
{
    for (auto& function : m_functions)
        static_cast<ActionCondition*>(static_cast<ActionFunction*>(function))->CreateMeasurements(measurements);
}

void ActionConditionSet::Update(const CThermo* frame, ThermoProbeValueSource& values, double interval,
                                std::vector<KaloConditionState>& states)
{
    // A condition removed by an observer during the update stays alive until the update ends.
    const std::vector<CRefcountPtr<ActionFunction>> functions = m_functions;
    for (const auto& function : functions)
    {
        auto* condition = static_cast<ActionCondition*>(static_cast<ActionFunction*>(function));
        const int state = condition->EvaluateInSet(*this, frame, values, interval);
        // The state is stored before the events fire, so observers that call GetState see the new
        // value.
        if (!condition->SetState(state))
            continue;
        // A change from 0 to 1 fires this event and then the state change, a change from 1 to 0
        // only the latter, and a state that stays 1 neither.
        if (state == 1)
            m_events.Fire(&ActionConditionEventSink::OnConditionTriggered, std::ref(*this), std::ref(*condition));
        m_events.Fire(&ActionConditionEventSink::OnConditionStateChanged, std::ref(*this), std::ref(*condition), state);
    }
    // Read from the live list, not the copy, so a condition removed by an observer during the loop
    // is no longer reported.
    GetStates(states);
}
} // namespace quarnet
