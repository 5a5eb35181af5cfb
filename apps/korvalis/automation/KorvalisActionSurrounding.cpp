/*
 * Resolves, checks and announces function names across an automation session's conditions and
 * measurements. The lookups walk both sets with conditions first, and the check of a new name
 * rests on the same lookup. Deletions and renames go to the observers first and then to each
 * function that holds name references. Both sets are reached through a plain session pointer, so
 * the session must outlive every call.
 */
#include "korvalis/automation/KorvalisActionSurrounding.h"

#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionMeasurementSet.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "feedcore/ThermoProbeGlobalParameters.h"

#include <functional>

namespace quarnet
{
namespace
{
// The two sets the names live in, conditions first.
std::vector<ActionFunctionSet*> NamedSets(ProcessControlSession& session)
{
    return {&session.GetConditions(), &session.GetMeasurements()};
}
} // namespace

KorvalisActionSurrounding::KorvalisActionSurrounding(ProcessControlSession* session)
    : m_session(session), m_parameters(new ThermoProbeGlobalParameters())
{
    // References to the surrounding are counted on the session, so holding one keeps the session
    // alive. m_session stays a plain pointer because a counted one would have the session hold
    // itself.
    SetOuterRefCounter(session);
}

KorvalisActionSurrounding::~KorvalisActionSurrounding() = default;

bool KorvalisActionSurrounding::FindFunction(const CString& name, CRefcountPtr<ActionFunction>& function)
{
    for (ActionFunctionSet* set : NamedSets(*m_session))
        if (ActionFunction* found = set->Find(name))
        {
            function = found;
            return true;
        }
    return false;
}

void KorvalisActionSurrounding::GetAllFunctions(std::vector<CRefcountPtr<ActionFunction>>& functions)
{
    // Appends to the caller's list without clearing it: conditions first, then measurements, each
    // in the order of its set.
    for (ActionFunctionSet* set : NamedSets(*m_session))
        functions.insert(functions.end(), set->GetFunctions().begin(), set->GetFunctions().end());
}

bool KorvalisActionSurrounding::CheckNewName(const CString& name, CString* error)
{
    CRefcountPtr<ActionFunction> found;
    if (!FindFunction(name, found))
        return true;
    // The text is written only when the name is taken and the caller wants it. It shows the name
    // of the function found, not the argument.
    if (error)
        error->Format(TranslateText("QV001690", "Name is already used '%s'.").GetString(),
                      found->GetName().GetString());
    return false;
}

bool KorvalisActionSurrounding::FindUsers(const CString& name, std::vector<CString>* users)
{
    ActionFunctionUsersQuery query;
    query.name = name;
    // The query goes by reference, so the users the observers add land in this object, which is
    // read right after.
    m_observers.Fire(&ActionFunctionSurroundingEventSink::OnQueryFunctionUsers, std::ref(*this), std::ref(query));
    // Must be read before the swap, which replaces the caller's list and leaves its former content
    // in query.users.
    bool used = !query.users.empty();
    if (users)
        users->swap(query.users);
    for (ActionFunctionSet* set : NamedSets(*m_session))
        for (const auto& function : set->GetFunctions())
        {
            ActionFunctionNameReferences* references = function->GetNameReferences();
            if (!references || !references->UsesName(name))
                continue;
            used = true;
            // Without a list the walk still matters, since it decides the answer.
            if (users)
                users->push_back(function->GetKindText() + " '" + function->GetName() + "'");
        }
    return used;
}

void KorvalisActionSurrounding::NotifyFunctionAdded(const CString& name)
{
    m_observers.Fire(&ActionFunctionSurroundingEventSink::OnActionFunctionAdded, std::ref(*this), name);
}

void KorvalisActionSurrounding::NotifyFunctionDeleted(const CString& name)
{
    // The observers hear of the deletion before the functions are told to deal with their
    // references to the name.
    m_observers.Fire(&ActionFunctionSurroundingEventSink::OnActionFunctionDeleted, std::ref(*this), name);
    for (ActionFunctionSet* set : NamedSets(*m_session))
        for (const auto& function : set->GetFunctions())
            if (ActionFunctionNameReferences* references = function->GetNameReferences())
                references->OnNameDeleted(name);
}

void KorvalisActionSurrounding::NotifyFunctionRenamed(const CString& oldName, const CString& newName)
{
    // The event carries both names in one list, so observers must read them by position: 0 is the
    // old name, 1 the new one.
    const std::vector<CString> names{oldName, newName};
    m_observers.Fire(&ActionFunctionSurroundingEventSink::OnActionFunctionRenamed, std::ref(*this), names);
    for (ActionFunctionSet* set : NamedSets(*m_session))
        for (const auto& function : set->GetFunctions())
            if (ActionFunctionNameReferences* references = function->GetNameReferences())
                references->OnNameRenamed(oldName, newName);
}

void KorvalisActionSurrounding::NotifyOrderChanged()
{
    // No name changes here, so the functions' references need no update and only the observers are
    // told.
    m_observers.Fire(&ActionFunctionSurroundingEventSink::OnActionFunctionOrderChanged, std::ref(*this));
}

CRefcountPtr<ThermoProbeGlobalParameters> KorvalisActionSurrounding::GetGlobalParameters()
{
    return m_parameters;
}
} // namespace quarnet
