/*
 * Answers name lookups, name checks and usage queries from one function set, and passes changes in
 * that set on to whoever depends on the names. Everything goes through the virtual FunctionSet, so
 * the base class works with any set a derived class supplies, including none. The Notify methods
 * leave the set's membership alone: the caller changes the set and then reports it. For deletions
 * and renames the set's own functions update their references first and the event sinks hear of it
 * afterwards, so a sink that looks at the functions finds them already adjusted.
 */
#include "feedcore/ActionConditionSelfSet.h"

#include "basalt/TranslatorCSV.h"
#include "feedcore/ThermoProbeGlobalParameters.h"
#include "feedcore/ThermoProbeNames.h"

namespace quarnet
{
ActionFunctionSelfSet::ActionFunctionSelfSet(ThermoProbeGlobalParameters*) {}

ActionFunctionSelfSet::~ActionFunctionSelfSet() = default;

CRefcountPtr<ThermoProbeGlobalParameters> ActionFunctionSelfSet::GetGlobalParameters()
{
    // Self sets measure nothing of their own: they have no probe parameters.
    return {};
}

bool ActionFunctionSelfSet::FindFunction(const CString& name, CRefcountPtr<ActionFunction>& function)
{
    // The local pointer holds a reference to the set during the lookup. A null set counts as an
    // empty one, and the output argument is written only on success.
    const CRefcountPtr<ActionFunctionSet> set = FunctionSet();
    ActionFunction* found = set ? set->Find(name) : nullptr;
    if (!found)
        return false;
    function = found;
    return true;
}

// Appends to the caller's vector without clearing it.
void ActionFunctionSelfSet::GetAllFunctions(std::vector<CRefcountPtr<ActionFunction>>& functions)
{
    if (const CRefcountPtr<ActionFunctionSet> set = FunctionSet())
        functions.insert(functions.end(), set->GetFunctions().begin(), set->GetFunctions().end());
}

bool ActionFunctionSelfSet::CheckNewName(const CString& name, CString* error)
{
    // Syntax comes first, so a malformed name gets the syntax message even if it is also taken.
    // The lookup knows nothing of who asks: a function's own current name counts as used too.
    if (!CheckFunctionNameSyntax(name, error))
        return false;
    CRefcountPtr<ActionFunction> found;
    if (!FindFunction(name, found))
        return true;
    if (error)
        error->Format(TranslateText("QV001690", "Name is already used '%s'.").GetString(),
                      found->GetName().GetString());
    return false;
}

bool ActionFunctionSelfSet::FindUsers(const CString& name, std::vector<CString>* users)
{
    ActionFunctionUsersQuery query;
    query.name = name;
    std::vector<CRefcountPtr<ActionFunction>> functions;
    GetAllFunctions(functions);
    for (const auto& function : functions)
    {
        // A function that refers to itself, such as a combination with itself as operand, is no
        // user of its own name.
        if (IsSameActionFunction(function->GetName(), name))
            continue;
        if (ActionFunctionNameReferences* references = function->GetNameReferences())
            if (references->UsesName(name))
            {
                CString text;
                text.Format("%s '%s'", function->GetKindText().GetString(), function->GetName().GetString());
                query.users.push_back(text);
            }
    }
    // The query travels by reference so that texts added by the sinks come back in it. The result
    // therefore has to be computed after this call.
    m_events.Fire(&ActionFunctionSurroundingEventSink::OnQueryFunctionUsers, std::ref(*this), std::ref(query));
    const bool used = !query.users.empty();
    if (users)
        *users = std::move(query.users);
    return used;
}

void ActionFunctionSelfSet::NotifyFunctionAdded(const CString& name)
{
    m_events.Fire(&ActionFunctionSurroundingEventSink::OnActionFunctionAdded, std::ref(*this), name);
}

void ActionFunctionSelfSet::NotifyFunctionDeleted(const CString& name)
{
    // Iterates over a copy holding references, so the functions stay alive while their callbacks
    // run.
    std::vector<CRefcountPtr<ActionFunction>> functions;
    GetAllFunctions(functions);
    for (const auto& function : functions)
        if (ActionFunctionNameReferences* references = function->GetNameReferences())
            references->OnNameDeleted(name);
    m_events.Fire(&ActionFunctionSurroundingEventSink::OnActionFunctionDeleted, std::ref(*this), name);
}

void ActionFunctionSelfSet::NotifyFunctionRenamed(const CString& oldName, const CString& newName)
{
    std::vector<CRefcountPtr<ActionFunction>> functions;
    GetAllFunctions(functions);
    for (const auto& function : functions)
        if (ActionFunctionNameReferences* references = function->GetNameReferences())
            references->OnNameRenamed(oldName, newName);
    // Order matters to the sinks: the old name is first, the new one second.
    const std::vector<CString> names{oldName, newName};
    m_events.Fire(&ActionFunctionSurroundingEventSink::OnActionFunctionRenamed, std::ref(*this), names);
}

void ActionFunctionSelfSet::NotifyOrderChanged()
{
    m_events.Fire(&ActionFunctionSurroundingEventSink::OnActionFunctionOrderChanged, std::ref(*this));
}

ActionConditionSelfSet::ActionConditionSelfSet(ThermoProbeGlobalParameters* globalParameters)
    : ActionFunctionSelfSet(globalParameters), m_set(new ActionConditionSet)
{
}

CRefcountPtr<ActionFunctionSet> ActionConditionSelfSet::FunctionSet()
{
    // Shares ownership of the one set made in the constructor; it is not a copy.
    return CRefcountPtr<ActionFunctionSet>(static_cast<ActionConditionSet*>(m_set));
}
} // namespace quarnet
