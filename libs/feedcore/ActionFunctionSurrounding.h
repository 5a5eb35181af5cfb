#pragma once
// The naming context of automation functions: where a function finds the others by name, whether
// a new name is free, who uses a name, and the notices of additions, deletions, renames and order
// changes that editors and setup pages follow. The program implements it over its session's sets.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class ActionFunction;
class ActionFunctionSurrounding;
class ThermoProbeGlobalParameters;

// A question for the observers: who uses the name. Each observer appends one text per own use.
struct ActionFunctionUsersQuery
{
    CString name;
    std::vector<CString> users;
};

class ActionFunctionSurroundingEventSink
{
public:
    virtual ~ActionFunctionSurroundingEventSink() = default;
    // Slot 0.
    virtual void OnQueryFunctionUsers(ActionFunctionSurrounding& surrounding, ActionFunctionUsersQuery& query) = 0;
    // Slot 1.
    virtual void OnActionFunctionAdded(ActionFunctionSurrounding&, const CString& /*name*/) {}
    // Slot 2.
    virtual void OnActionFunctionDeleted(ActionFunctionSurrounding&, const CString& /*name*/) {}
    // Slot 3: names holds the old and then the new name.
    virtual void OnActionFunctionRenamed(ActionFunctionSurrounding& surrounding, const std::vector<CString>& names) = 0;
    // Slot 4.
    virtual void OnActionFunctionOrderChanged(ActionFunctionSurrounding&) {}
};

class ActionFunctionSurrounding : public virtual IRefCounterBase
{
public:
    virtual bool FindFunction(const CString& name, CRefcountPtr<ActionFunction>& function) = 0;
    virtual void GetAllFunctions(std::vector<CRefcountPtr<ActionFunction>>& functions) = 0;
    // True when the name is free; otherwise false with the reason in error (when given).
    virtual bool CheckNewName(const CString& name, CString* error) = 0;
    // Whether anything uses the name; the users' texts go to users (when given).
    virtual bool FindUsers(const CString& name, std::vector<CString>* users) = 0;
    virtual void NotifyFunctionAdded(const CString& name) = 0;
    virtual void NotifyFunctionDeleted(const CString& name) = 0;
    virtual void NotifyFunctionRenamed(const CString& oldName, const CString& newName) = 0;
    virtual void NotifyOrderChanged() = 0;
    virtual CRefcountPtr<ThermoProbeGlobalParameters> GetGlobalParameters() = 0;

protected:
    ~ActionFunctionSurrounding() override = default;
};
} // namespace quarnet
