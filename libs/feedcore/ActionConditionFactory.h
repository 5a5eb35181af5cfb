#pragma once
// The condition types automation offers: each type has an identifier, a name for the editor and
// makes new conditions of its kind. The framework's factory (RealtimeFactory::
// GetActionConditionFactory) offers its own types ("temperature", "daq", "ptz", "time_pulse",
// "combo", "image_header", ActionConditionTypes.h) and those the program registers.

#include "basalt/RefCount.h"
#include "feedcore/ActionFunctionFactory.h"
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

class ActionConditionFactory : public ActionFunctionFactory
{
public:
    // Empty: the framework's factory registers its own types itself.
    ActionConditionFactory() = default;
    // Registers the framework's own condition types (in the order above).
    void RegisterBuiltInTypes();

    // Not owned; a type removes itself before it goes. A second type of one identifier is ignored.
    void RegisterType(ActionConditionType* type);
    void UnregisterType(ActionConditionType* type);
    std::vector<ActionConditionType*> GetTypes() const;
    ActionConditionType* FindType(const CString& typeId) const;
    // A new condition of the type; null for an unknown type.
    CRefcountPtr<ActionCondition> Create(const CString& typeId, const CString& name) const;

    CString GetName() const override;
    void GetTypeNames(std::vector<CString>& names) const override;
    CString GetTypeDisplayName(const CString& type) const override;
    bool Create(const CString& type, ActionFunctionSurrounding* surrounding,
                CRefcountPtr<ActionFunction>& function) const override;
    bool CreateNamed(const CString& type, const CString& name, ActionFunctionSurrounding* surrounding,
                     CRefcountPtr<ActionFunction>& function) const override;

private:
    mutable std::mutex m_lock;
    std::vector<ActionConditionType*> m_types;
};
} // namespace quarnet
