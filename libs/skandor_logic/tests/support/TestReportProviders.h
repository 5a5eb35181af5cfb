// Test doubles of report data providers as their programs serve them (a provider object behind a
// COM class object), and the removal of registry trees the tests enter.
#pragma once

#include "com/ClassFactory.h"
#include "skandor_logic/ComReportDataProvider.h"
#include "win/Error.h"
#include "win/Registry.h"

#include <string>
#include <vector>

namespace quarnet::test
{
// A provider answering its id and nothing else. With a run counter it stops answering (as a
// provider whose program ended) once the counter moved past the value it was made with.
class FakeReportProvider : public IReportDataProvider, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit FakeReportProvider(const char* id, const int* programRun = nullptr)
        : m_id(id), m_programRun(programRun), m_run(programRun ? *programRun : 0)
    {
    }
    CString GetId() override
    {
        if (m_programRun && *m_programRun != m_run)
            _com_issue_error(RPC_E_DISCONNECTED);
        return m_id;
    }
    CString GetDisplayName() override { return m_id; }
    CString GetHomePage() override { return CString(); }
    int ShowSettings(CWnd*) override { return 0; }
    int ShowAbout(CWnd*) override { return 0; }
    void GetPolicyScheme(CRefcountPtr<CReportPolicyScheme>&) override {}
    void GetClipartScheme(CRefcountPtr<CReportClipartScheme>&) override {}
    void GetGlobalFieldScheme(CRefcountPtr<CReportFieldScheme>&) override {}
    int GetNotationFieldScheme(const CString&, CRefcountPtr<CReportFieldScheme>&) override { return 0; }
    int SelectNotationFieldScheme(CWnd*, CRefcountPtr<CReportFieldScheme>&) override { return 0; }
    void StartFrameEditor(const CReportFrameEditorStartupInfo&, IReportFrameEditorFeedback*,
                          CRefcountPtr<IReportFrameEditor>&) override
    {
    }
    int GetFrameData(const CString&, CRefcountPtr<IReportFrameData>&) override { return 0; }

private:
    CString m_id;
    const int* m_programRun;
    int m_run;
};

// The class object of a provider's program: each instance serves a new provider of the id, made
// by Make (a FakeReportProvider or a type derived from it).
template <class Provider = FakeReportProvider> class FakeProviderFactory final : public IClassFactory
{
public:
    explicit FakeProviderFactory(const char* id, const int* programRun = nullptr) : m_id(id), m_programRun(programRun)
    {
    }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory))
        {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** ppv) override
    {
        ++made;
        CComObject<IComReportDataProviderImpl>* object = nullptr;
        CComObject<IComReportDataProviderImpl>::CreateInstance(&object);
        object->Init(new Provider(m_id, m_programRun));
        object->AddRef();
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
    int made = 0;

private:
    const char* m_id;
    const int* m_programRun;
};

// Removes a registry key with everything below it.
inline void DeleteRegistryTree(HKEY root, const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    std::vector<std::string> children;
    char name[256] = {};
    DWORD size = sizeof name;
    for (DWORD i = 0; RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i)
    {
        children.emplace_back(name);
        size = sizeof name;
    }
    RegCloseKey(key);
    for (const std::string& child : children)
        DeleteRegistryTree(root, path + "\\" + child);
    RegDeleteKey(root, path.c_str());
}
} // namespace quarnet::test
