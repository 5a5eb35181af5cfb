// A second client of the test server: attaches to the running server, prints its process id
// and, unless told to hold on, the number of calls it has served; "--vanish" ends the program
// while it still holds the object.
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
};
QUARNET_DUAL_PROXY(ITestServer, ServerProxy)

int main(int argc, char** argv)
{
    const bool vanish = argc > 1 && std::strcmp(argv[1], "--vanish") == 0;
    CoInitialize(nullptr);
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
