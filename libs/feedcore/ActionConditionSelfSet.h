#pragma once
// A function set that is its own naming context: setups that keep conditions apart from the
// session's (the image recomposer's panels, project loading) name, check and look up their
// conditions within the set alone. Additions, deletions, renames and order changes reach the set's
// own functions (a combination follows a renamed condition) and the observers of Events.

#include "basalt/EventSource.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionFunctionSurrounding.h"

namespace quarnet
{
class ActionFunctionSelfSet : public ActionFunctionSurrounding, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The set the functions are kept in.
    virtual CRefcountPtr<ActionFunctionSet> FunctionSet() = 0;

    bool FindFunction(const CString& name, CRefcountPtr<ActionFunction>& function) override;
    void GetAllFunctions(std::vector<CRefcountPtr<ActionFunction>>& functions) override;
    // Syntax (CheckFunctionNameSyntax) and "Name is already used '%s'.".
    bool CheckNewName(const CString& name, CString* error) override;
    // The set's functions that refer to the name ("Condition 'B'"), then the observers' texts.
    bool FindUsers(const CString& name, std::vector<CString>* users) override;
    void NotifyFunctionAdded(const CString& name) override;
    // The set's functions drop their references to the name, then the observers are told.
    void NotifyFunctionDeleted(const CString& name) override;
    // The set's functions follow the new name, then the observers are told.
    void NotifyFunctionRenamed(const CString& oldName, const CString& newName) override;
    void NotifyOrderChanged() override;
    // None: a self set measures nothing of its own (the parameters given when it was made are the
    // caller's to keep).
    CRefcountPtr<ThermoProbeGlobalParameters> GetGlobalParameters() override;

    EventSourceT<ActionFunctionSurroundingEventSink>& Events() { return m_events; }

protected:
    explicit ActionFunctionSelfSet(ThermoProbeGlobalParameters* globalParameters);
    ~ActionFunctionSelfSet() override;

private:
    EventSourceT<ActionFunctionSurroundingEventSink> m_events;
};

class ActionConditionSelfSet : public ActionFunctionSelfSet
{
public:
    // The parameters may be null.
    explicit ActionConditionSelfSet(ThermoProbeGlobalParameters* globalParameters = nullptr);

    CRefcountPtr<ActionFunctionSet> FunctionSet() override;
    const CRefcountPtr<ActionConditionSet>& ConditionSet() const { return m_set; }

private:
    CRefcountPtr<ActionConditionSet> m_set;
};
} // namespace quarnet
