// A second client of the test server: attaches to the running server and prints its process id
// and the number of calls it has served. "--vanish" ends the program while it still holds the
// object, "--lock" while it holds a lock on the server taken through the class object.
#include "TestInterfaces.h"

#include "com/Activation.h"
#include "com/ComPtr.h"
#include "com/DispatchProxy.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

class ServerProxy : public quarnet::com::DualProxy<ITestServer>
{
public:
    using DualProxy::DualProxy;
    STDMETHODIMP get_ProcessId(int* pid) override { return PropGet(1, pid); }
    STDMETHODIMP CreateChild(BSTR, ITestChild**) override { return E_NOTIMPL; }
    STDMETHODIMP Echo(VARIANT, VARIANT*) override { return E_NOTIMPL; }
    STDMETHODIMP get_Calls(int* count) override { return PropGet(4, count); }
    STDMETHODIMP FillStorage(IStorage*, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP ReadStorage(IStorage*, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP CallBack(IDispatch*, int*) override { return E_NOTIMPL; }
    STDMETHODIMP get_MainWnd(LONG_PTR*) override { return E_NOTIMPL; }
    STDMETHODIMP get_WindowState(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP Fail(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP Wait(int milliseconds) override { return Method(11, milliseconds); }
    STDMETHODIMP CallBackFromThread(IDispatch* target, int* answer) override { return MethodRet(12, target, answer); }
    STDMETHODIMP Throw() override { return Method(13); }
};
QUARNET_DUAL_PROXY(ITestServer, ServerProxy)

int main(int argc, char** argv)
{
    const bool vanish = argc > 1 && std::strcmp(argv[1], "--vanish") == 0;
    const bool lock = argc > 1 && std::strcmp(argv[1], "--lock") == 0;
    CoInitialize(nullptr);
    if (lock)
    {
        CComPtr<IClassFactory> factory;
        HRESULT hr = CoGetClassObject(CLSID_TestServer, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                      reinterpret_cast<void**>(&factory));
        if (SUCCEEDED(hr))
            hr = factory->LockServer(TRUE);
        std::printf("0 0\n");
        std::fflush(stdout);
        _exit(SUCCEEDED(hr) ? 0 : 1); // without unlocking
    }
    CComPtr<ITestServer> server;
    HRESULT hr = server.CoCreateInstance(CLSID_TestServer, nullptr, CLSCTX_LOCAL_SERVER);
    int pid = 0;
    int calls = 0;
    if (SUCCEEDED(hr))
        hr = server->get_ProcessId(&pid);
    if (SUCCEEDED(hr))
        hr = server->get_Calls(&calls);
    std::printf("%d %d\n", pid, calls);
    std::fflush(stdout);
    if (vanish)
        _exit(SUCCEEDED(hr) ? 0 : 1); // without letting go of the object
    server.Release();
    CoUninitialize();
    return SUCCEEDED(hr) ? 0 : 1;
}
