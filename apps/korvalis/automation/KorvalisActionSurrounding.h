#pragma once
// The naming context of an automation session: conditions and measurements are found by name
// (a condition wins over a measurement of its name), new names are checked against both sets,
// users of a name are collected from the observers (setup pages) and from the functions that refer
// to it, and renames and deletions are passed on to both. It lives inside its session and counts
// its references there.

#include "basalt/EventSource.h"
#include "basalt/RefCount.h"
#include "feedcore/ActionFunctionSurrounding.h"

namespace quarnet
{
class ProcessControlSession;
class ThermoProbeGlobalParameters;

class KorvalisActionSurrounding : public ActionFunctionSurrounding, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The session counts the surrounding's references.
    explicit KorvalisActionSurrounding(ProcessControlSession* session);
    ~KorvalisActionSurrounding() override;

    bool FindFunction(const CString& name, CRefcountPtr<ActionFunction>& function) override;
    void GetAllFunctions(std::vector<CRefcountPtr<ActionFunction>>& functions) override;
    bool CheckNewName(const CString& name, CString* error) override;
    bool FindUsers(const CString& name, std::vector<CString>* users) override;
    void NotifyFunctionAdded(const CString& name) override;
    void NotifyFunctionDeleted(const CString& name) override;
    void NotifyFunctionRenamed(const CString& oldName, const CString& newName) override;
    void NotifyOrderChanged() override;
    CRefcountPtr<ThermoProbeGlobalParameters> GetGlobalParameters() override;

    // The observers (setup pages) add and remove themselves here.
    const EventSourceT<ActionFunctionSurroundingEventSink>& Observers() const { return m_observers; }

private:
    EventSourceT<ActionFunctionSurroundingEventSink> m_observers;
    ProcessControlSession* m_session;
    CRefcountPtr<ThermoProbeGlobalParameters> m_parameters;
};
} // namespace quarnet
