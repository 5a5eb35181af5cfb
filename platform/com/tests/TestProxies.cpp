// The proxies through which the tests call the test server's dual interfaces.
#include "servers/TestInterfaces.h"

#include "com/DispatchProxy.h"

namespace
{
// Forwards every interface member to a DualProxy helper together with its member number. PropGet
// serves the property reads, MethodRet the methods whose last argument receives the result, and
// Method those that return nothing but an HRESULT. The numbers have to equal those in the server's
// dispatch table, so renumbering a member means changing both sides. The macros at the end tie
// each proxy class to its interface.
class ServerProxy : public quarnet::com::DualProxy<ITestServer>
{
public:
    using DualProxy::DualProxy;
    STDMETHODIMP get_ProcessId(int* pid) override { return PropGet(1, pid); }
    STDMETHODIMP CreateChild(BSTR name, ITestChild** child) override { return MethodRet(2, name, child); }
    STDMETHODIMP Echo(VARIANT value, VARIANT* copy) override { return MethodRet(3, value, copy); }
    STDMETHODIMP get_Calls(int* count) override { return PropGet(4, count); }
    STDMETHODIMP FillStorage(IStorage* storage, BSTR text) override { return Method(5, storage, text); }
    STDMETHODIMP ReadStorage(IStorage* storage, BSTR* text) override { return MethodRet(6, storage, text); }
    STDMETHODIMP CallBack(IDispatch* target, int* answer) override { return MethodRet(7, target, answer); }
    STDMETHODIMP get_MainWnd(LONG_PTR* hwnd) override { return PropGet(8, hwnd); }
    STDMETHODIMP get_WindowState(BSTR* state) override { return PropGet(9, state); }
    STDMETHODIMP Fail(BSTR text) override { return Method(10, text); }
    STDMETHODIMP Wait(int milliseconds) override { return Method(11, milliseconds); }
    STDMETHODIMP CallBackFromThread(IDispatch* target, int* answer) override { return MethodRet(12, target, answer); }
    STDMETHODIMP Throw() override { return Method(13); }
};

// Numbers count per interface: 1 is Name here but ProcessId on ITestServer.
class ChildProxy : public quarnet::com::DualProxy<ITestChild>
{
public:
    using DualProxy::DualProxy;
    STDMETHODIMP get_Name(BSTR* name) override { return PropGet(1, name); }
};
} // namespace

QUARNET_DUAL_PROXY(ITestServer, ServerProxy)
QUARNET_DUAL_PROXY(ITestChild, ChildProxy)
