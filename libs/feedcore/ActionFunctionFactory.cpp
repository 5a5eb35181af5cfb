/*
 * Narrows another factory's offer by a list of refused types, and finds free numbered names for
 * new functions. Listing, display names and both ways of creating consult the same list, so a type
 * that is filtered out disappears from them together. What passes the filter is handed unchanged
 * to the inner factory, and without an inner factory nothing is offered.
 */
#include "feedcore/ActionFunctionFactory.h"

#include "feedcore/ActionFunction.h"
#include "feedcore/ActionFunctionSurrounding.h"

#include <algorithm>

namespace quarnet
{
ActionFunctionFilteredFactory::ActionFunctionFilteredFactory(ActionFunctionFactory* inner, const CString& name)
    : m_inner(inner), m_name(name)
{
}

// A type is stored once, however often it is filtered out.
void ActionFunctionFilteredFactory::FilterOut(const CString& type)
{
    if (!IsFilteredOut(type))
        m_filteredOut.push_back(type);
}

bool ActionFunctionFilteredFactory::IsFilteredOut(const CString& type) const
{
    return std::find(m_filteredOut.begin(), m_filteredOut.end(), type) != m_filteredOut.end();
}

CString ActionFunctionFilteredFactory::GetName() const
{
    if (!m_name.IsEmpty() || !m_inner)
        return m_name;
    return m_inner->GetName();
}

void ActionFunctionFilteredFactory::GetTypeNames(std::vector<CString>& names) const
{
    if (!m_inner)
        return;
    // Collected in a list of its own, because names may already hold entries of the caller, which
    // must not be filtered.
    std::vector<CString> inner;
    m_inner->GetTypeNames(inner);
    for (const CString& type : inner)
        if (!IsFilteredOut(type))
            names.push_back(type);
}

CString ActionFunctionFilteredFactory::GetTypeDisplayName(const CString& type) const
{
    if (!m_inner || IsFilteredOut(type))
        return CString();
    return m_inner->GetTypeDisplayName(type);
}

bool ActionFunctionFilteredFactory::Create(const CString& type, ActionFunctionSurrounding* surrounding,
                                           CRefcountPtr<ActionFunction>& function) const
{
    // The refusal comes before the inner call, so function stays untouched.
    if (!m_inner || IsFilteredOut(type))
        return false;
    return m_inner->Create(type, surrounding, function);
}

bool ActionFunctionFilteredFactory::CreateNamed(const CString& type, const CString& name,
                                                ActionFunctionSurrounding* surrounding,
                                                CRefcountPtr<ActionFunction>& function) const
{
    if (!m_inner || IsFilteredOut(type))
        return false;
    return m_inner->CreateNamed(type, name, surrounding, function);
}

// Gaps are filled: with "Condition1" and "Condition3" taken, the result is "Condition2". The name
// is not reserved, so a second call before the function is added gives the same one.
CString MakeFreeActionFunctionName(ActionFunctionSurrounding* surrounding, const CString& base)
{
    if (!surrounding)
        return base;
    for (int number = 1;; ++number)
    {
        CString name;
        name.Format("%s%d", base.GetString(), number);
        if (surrounding->CheckNewName(name, nullptr))
            return name;
    }
}
} // namespace quarnet
