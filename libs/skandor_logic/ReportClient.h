#pragma once
// The report data providers registered on the computer: each program that serves report data
// enters its provider's ProgID as a key under "Software", "quarnet-one", "Skandor",
// "DataProviders" of HKEY_LOCAL_MACHINE. A client is one such entry; starting it makes the
// program's provider object and answers it as an IReportDataProvider whose calls cross to the
// program.

#include "basalt/RefCount.h"
#include "skandor_logic/ReportDataProvider.h"
#include "win/String.h"

#include <vector>

struct IUnknown;

namespace quarnet
{
class CReportClient : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // id: the provider's ProgID; name: what the user is shown (the class's description, or the id).
    CReportClient(const CString& id, const CString& name) : m_id(id), m_name(name) {}
    const CString& GetId() const { return m_id; }
    const CString& GetDisplayName() const { return m_name; }

    // Starts the provider's program when it does not run yet and answers its provider (flags: 1
    // lets the program start; callers pass 1). Raises a COM error when the class is not
    // registered, cannot be made or does not serve report data.
    void StartApplication(CRefcountPtr<IReportDataProvider>& provider, int flags);

private:
    CString m_id;
    CString m_name;
};

class CReportClientRegistry
{
public:
    static constexpr const char* kProvidersKey = "Software\\quarnet-one\\Skandor\\DataProviders";

    // Reads the registered providers, in the order of their names; none when the key is missing.
    void Load();
    size_t GetCount() const { return m_clients.size(); }
    CReportClient* GetClient(size_t index) const { return index < m_clients.size() ? m_clients[index] : nullptr; }
    // The client of that id (compared without regard to case), or null.
    CReportClient* FindClient(const CString& id) const;

private:
    std::vector<CRefcountPtr<CReportClient>> m_clients;
};

// The provider behind a provider object of another program (its IComReportDataProvider): every
// call crosses to the program, a failed one raises its COM error. Schemes and values come back
// from their text form, a frame's pictures as the bytes the program drew; frame editors do not
// cross (no editor object is handed out), but an editor's result comes back through the feedback
// given to StartFrameEditor. False for an object that serves no report data.
bool AttachReportDataProvider(IUnknown* object, CRefcountPtr<IReportDataProvider>& provider);
} // namespace quarnet
