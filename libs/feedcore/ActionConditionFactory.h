#pragma once
// The condition types automation offers: each type has an identifier, a name for the editor and
// makes new conditions of its kind. Condition types register themselves with the framework's
// factory (RealtimeFactory::GetActionConditionFactory).

#include "basalt/RefCount.h"
#include "win/String.h"

#include <mutex>
#include <vector>

namespace quarnet
{
class ActionCondition;

class ActionConditionType
{
public:
    virtual ~ActionConditionType() = default;
    virtual CString GetTypeId() const = 0;
    virtual CString GetTypeName() const = 0;
    virtual CRefcountPtr<ActionCondition> Create(const CString& name) const = 0;
};

class ActionConditionFactory
{
public:
    // Not owned; a type removes itself before it goes. A second type of one identifier is ignored.
    void RegisterType(ActionConditionType* type);
    void UnregisterType(ActionConditionType* type);
    std::vector<ActionConditionType*> GetTypes() const;
    ActionConditionType* FindType(const CString& typeId) const;
    // A new condition of the type; null for an unknown type.
    CRefcountPtr<ActionCondition> Create(const CString& typeId, const CString& name) const;

private:
    mutable std::mutex m_lock;
    std::vector<ActionConditionType*> m_types;
};
} // namespace quarnet
