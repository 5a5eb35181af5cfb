/*
 * Keeps the registered condition types in one list under m_lock and creates conditions by looking
 * up a type id in it. The general Create picks a free name and passes it to CreateNamed, which
 * makes the condition and ties it to its surrounding. The list holds plain pointers it never
 * deletes, and lookups hand them out after the lock is released, so a type must outlive any use of
 * it.
 */
#include "feedcore/ActionConditionFactory.h"

#include "feedcore/ActionFunction.h"

#include <algorithm>

namespace quarnet
{
void ActionConditionFactory::RegisterType(ActionConditionType* type)
{
    if (!type)
        return;
    std::lock_guard guard(m_lock);
    // The first type registered under an id stays; a later one with the same id is ignored without
    // notice.
    for (ActionConditionType* known : m_types)
        if (known == type || known->GetTypeId() == type->GetTypeId())
            return;
    m_types.push_back(type);
}

void ActionConditionFactory::UnregisterType(ActionConditionType* type)
{
    std::lock_guard guard(m_lock);
    std::erase(m_types, type);
}

std::vector<ActionConditionType*> ActionConditionFactory::GetTypes() const
{
    std::lock_guard guard(m_lock);
    return m_types;
}

ActionConditionType* ActionConditionFactory::FindType(const CString& typeId) const
{
    std::lock_guard guard(m_lock);
    for (ActionConditionType* type : m_types)
        if (type->GetTypeId() == typeId)
            return type;
    return nullptr;
}

CRefcountPtr<ActionCondition> ActionConditionFactory::Create(const CString& typeId, const CString& name) const
{
    // The type's own Create runs after FindType has released the lock. An unknown id gives an
    // empty pointer.
    ActionConditionType* type = FindType(typeId);
    return type ? type->Create(name) : CRefcountPtr<ActionCondition>();
}
} // namespace quarnet

namespace quarnet
{
CString ActionConditionFactory::GetName() const
{
    return "conditions";
}

void ActionConditionFactory::GetTypeNames(std::vector<CString>& names) const
{
    // Works on a copy of the list and appends to names without clearing it.
    for (ActionConditionType* type : GetTypes())
        names.push_back(type->GetTypeId());
}

CString ActionConditionFactory::GetTypeDisplayName(const CString& type) const
{
    ActionConditionType* found = FindType(type);
    return found ? found->GetTypeName() : CString();
}

bool ActionConditionFactory::Create(const CString& type, ActionFunctionSurrounding* surrounding,
                                    CRefcountPtr<ActionFunction>& function) const
{
    return CreateNamed(type, MakeFreeActionFunctionName(surrounding, "Condition"), surrounding, function);
}

bool ActionConditionFactory::CreateNamed(const CString& type, const CString& name,
                                         ActionFunctionSurrounding* surrounding,
                                         CRefcountPtr<ActionFunction>& function) const
{
    // On failure function keeps what it held before.
    CRefcountPtr<ActionCondition> made = Create(type, name);
    if (!made)
        return false;
    made->SetSurrounding(surrounding);
    function = static_cast<ActionCondition*>(made);
    return true;
}
} // namespace quarnet
