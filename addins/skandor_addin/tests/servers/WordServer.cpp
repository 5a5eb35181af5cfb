// The word processor with its report add-in as a program of its own: it serves the application
// object to other processes and ends when its last client has gone, quitting the word processor
// (which disconnects the add-in) when no client did.
#include "WordServer.h"

#include "afx/Ole.h"
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "com/Activation.h"
#include "com/AtlModule.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"
#include "com/DispatchProxy.h"
#include "win/Sync.h"
#include "word/Word.h"

#include <chrono>
#include <thread>

namespace
{
// The application's class: every instance is the one application of this process.
class ApplicationClass : public IClassFactory
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory)
            return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        if (!application)
        {
            const HRESULT hr = quarnet::word::GetApplication(&application);
            if (FAILED(hr))
                return hr;
        }
        return application->QueryInterface(riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

    CComPtr<IDispatch> application;
};

// The class object lives as long as the process: the threads that serve connections may still
// hold it while the program ends.
ApplicationClass* const g_classObject = new ApplicationClass;
} // namespace

int main()
{
    // A program with windows (the documents' ones), whose message loop serves the calls of other
    // processes.
    CWinApp program("Word");
    if (!AfxOleInit())
        return 1;
    ApplicationClass& classObject = *g_classObject;
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(quarnet::test::kWordServerClass, &classObject, CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE, &cookie)))
        return 2;
    const DWORD loopThread = GetCurrentThreadId();
    std::thread idle(
        [loopThread]
        {
            quarnet::com::WaitUntilServerIdle([](void*) -> LONG { return 0; }, nullptr, std::chrono::seconds(60));
            PostThreadMessage(loopThread, WM_QUIT, 0, 0);
        });
    MSG message{};
    while (GetMessage(&message, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&message);
        DispatchMessage(&message);
    }
    idle.join();
    CoRevokeClassObject(cookie);
    if (classObject.application)
        quarnet::com::InvokeByDispid(classObject.application, quarnet::word::dispid::AppQuit, DISPATCH_METHOD, nullptr,
                                     0, nullptr);
    classObject.application.Release();
    AfxOleTerm(FALSE);
    return 0;
}
