// A program that serves the test server class to other processes. It keeps a pretend main
// window whose state other processes change through window requests.
#include "TestInterfaces.h"

#include "com/AtlDispatch.h"
#include "com/AtlModule.h"
#include "com/ComBSTR.h"
#include "com/ComPtr.h"
#include "com/Remote.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Runs a server program whose objects count the calls they serve and whose window is no more than
// a flag and a text log. main installs the window handler and then gives control to the module,
// which knows CTestServer through the object map. Calls arrive at CTestServer and at the children
// it creates, and both add to this one counter, which is atomic because calls may run on several
// threads. Window requests take a separate path through OnWindowAction, and clients read their
// trace back through WindowState. Reading the counter, the window handle or the log is not
// counted.
std::atomic<int> g_calls{0};
std::string g_windowLog;
bool g_iconic = true;

// Accepts just the handle that get_MainWnd gives out. Only IsIconic writes an answer; the other
// actions append to the log, so ShowWindow with 9 followed by SetForeground leaves "show
// 9;foreground;".
HRESULT OnWindowAction(HWND hwnd, quarnet::com::WindowAction action, int argument, LONG* answer)
{
    if (hwnd != quarnet::com::MakeProcessWindowHandle(1))
        return E_HANDLE;
    switch (action)
    {
    case quarnet::com::WindowAction::IsIconic:
        *answer = g_iconic ? 1 : 0;
        return S_OK;
    case quarnet::com::WindowAction::ShowWindow:
        // Nothing sets the flag again, so the window starts minimised and stays restored after the
        // first 9.
        if (argument == 9) // SW_RESTORE
            g_iconic = false;
        g_windowLog += "show " + std::to_string(argument) + ";";
        return S_OK;
    case quarnet::com::WindowAction::SetForeground:
        g_windowLog += "foreground;";
        return S_OK;
    }
    return E_INVALIDARG;
}
} // namespace

// Has no CLSID and no entry in the object map; clients get one from CreateChild.
class CTestChild : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<CTestChild, ITestChild>
{
public:
    BEGIN_COM_MAP(CTestChild)
    COM_INTERFACE_ENTRY(ITestChild)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CTestChild)
    DISP_TABLE_PROPGET(1, "Name", &CTestChild::get_Name)
    END_DISP_TABLE()

    STDMETHODIMP get_Name(BSTR* name) override
    {
        ++g_calls;
        return name ? m_name.CopyTo(name) : E_POINTER;
    }

    // Public because CreateInstance takes no arguments: CreateChild fills it in before handing the
    // object out.
    CComBSTR m_name;
};

class CTestServer : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<CTestServer, &CLSID_TestServer>,
                    public IDispatchImpl<CTestServer, ITestServer>,
                    public ISupportErrorInfoImpl<&IID_ITestServer>
{
public:
    // Selects the registry script with the same number below.
    DECLARE_REGISTRY_RESOURCEID(201)

    BEGIN_COM_MAP(CTestServer)
    COM_INTERFACE_ENTRY(ITestServer)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CTestServer)
    DISP_TABLE_PROPGET(1, "ProcessId", &CTestServer::get_ProcessId)
    DISP_TABLE_METHOD(2, "CreateChild", &CTestServer::CreateChild)
    DISP_TABLE_METHOD(3, "Echo", &CTestServer::Echo)
    DISP_TABLE_PROPGET(4, "Calls", &CTestServer::get_Calls)
    DISP_TABLE_METHOD(5, "FillStorage", &CTestServer::FillStorage)
    DISP_TABLE_METHOD(6, "ReadStorage", &CTestServer::ReadStorage)
    DISP_TABLE_METHOD(7, "CallBack", &CTestServer::CallBack)
    DISP_TABLE_PROPGET(8, "MainWnd", &CTestServer::get_MainWnd)
    DISP_TABLE_PROPGET(9, "WindowState", &CTestServer::get_WindowState)
    DISP_TABLE_METHOD(10, "Fail", &CTestServer::Fail)
    DISP_TABLE_METHOD(11, "Wait", &CTestServer::Wait)
    DISP_TABLE_METHOD(12, "CallBackFromThread", &CTestServer::CallBackFromThread)
    DISP_TABLE_METHOD(13, "Throw", &CTestServer::Throw)
    END_DISP_TABLE()

    STDMETHODIMP get_ProcessId(int* pid) override
    {
        ++g_calls;
        *pid = static_cast<int>(::getpid());
        return S_OK;
    }
    STDMETHODIMP CreateChild(BSTR name, ITestChild** child) override
    {
        ++g_calls;
        CComObject<CTestChild>* object = nullptr;
        HRESULT hr = CComObject<CTestChild>::CreateInstance(&object);
        if (FAILED(hr))
            return hr;
        object->m_name = static_cast<LPCOLESTR>(name);
        // CreateInstance returns an object with a count of 0. This reference keeps it alive
        // through QueryInterface: the count goes 1, 2 and back to 1, which the caller owns. If
        // QueryInterface fails, Release takes it from 1 to 0 and destroys the object.
        object->AddRef();
        hr = object->QueryInterface(IID_ITestChild, reinterpret_cast<void**>(child));
        object->Release();
        return hr;
    }
    STDMETHODIMP Echo(VARIANT value, VARIANT* copy) override
    {
        ++g_calls;
        // VariantCopy clears its destination first, so an uninitialised one could make it free a
        // stray pointer.
        VariantInit(copy);
        return VariantCopy(copy, &value);
    }
    // Does not count itself, so asking twice in a row gives the same number.
    STDMETHODIMP get_Calls(int* count) override
    {
        *count = g_calls.load();
        return S_OK;
    }
    STDMETHODIMP FillStorage(IStorage* storage, BSTR text) override
    {
        ++g_calls;
        if (storage == nullptr)
            return E_POINTER;
        CComPtr<IStream> stream;
        // STGM_CREATE replaces an existing "Data" stream, so a storage can be filled again.
        HRESULT hr = storage->CreateStream(u"Data", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
        if (FAILED(hr))
            return hr;
        // The length is in bytes and leaves out the terminator: "abc" writes 6 bytes, and a null
        // text writes none.
        hr = stream->Write(text, SysStringByteLen(text), nullptr);
        if (SUCCEEDED(hr))
            hr = storage->Commit(STGC_DEFAULT);
        return hr;
    }
    STDMETHODIMP ReadStorage(IStorage* storage, BSTR* text) override
    {
        ++g_calls;
        if (storage == nullptr || text == nullptr)
            return E_POINTER;
        CComPtr<IStream> stream;
        HRESULT hr = storage->OpenStream(u"Data", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
        if (FAILED(hr))
            return hr;
        STATSTG stat{};
        // STATFLAG_NONAME spares the stream's name, which would otherwise be allocated for this
        // caller to free.
        stream->Stat(&stat, STATFLAG_NONAME);
        // Turns bytes into characters, so 6 bytes make room for 3. The string returned is sized by
        // what Read reports in got.
        std::vector<OLECHAR> chars(stat.cbSize.QuadPart / sizeof(OLECHAR));
        ULONG got = 0;
        hr = stream->Read(chars.data(), static_cast<ULONG>(chars.size() * sizeof(OLECHAR)), &got);
        if (FAILED(hr))
            return hr;
        *text = SysAllocStringLen(chars.data(), got / sizeof(OLECHAR));
        return S_OK;
    }
    STDMETHODIMP CallBack(IDispatch* target, int* answer) override
    {
        ++g_calls;
        if (target == nullptr || answer == nullptr)
            return E_POINTER;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT result;
        VariantInit(&result);
        // Passing both flags lets member 1 of the target be either a method or a property.
        HRESULT hr =
            target->Invoke(1, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
        // Converts in place, so a target answering the string "42" yields 42. If the conversion
        // fails, answer is left untouched.
        if (SUCCEEDED(hr))
            hr = VariantChangeType(&result, &result, 0, VT_I4);
        if (SUCCEEDED(hr))
            *answer = result.lVal;
        // Runs on failure too, releasing a string or object the result may hold.
        VariantClear(&result);
        return hr;
    }
    STDMETHODIMP get_MainWnd(LONG_PTR* hwnd) override
    {
        *hwnd = reinterpret_cast<LONG_PTR>(quarnet::com::MakeProcessWindowHandle(1));
        return S_OK;
    }
    STDMETHODIMP get_WindowState(BSTR* state) override
    {
        *state = quarnet::com::BstrFromString(g_windowLog);
        return S_OK;
    }
    STDMETHODIMP Fail(BSTR text) override
    {
        ++g_calls;
        // Sends the caller's text back as the error description along with E_ACCESSDENIED.
        return Error(static_cast<LPCOLESTR>(text), IID_ITestServer, E_ACCESSDENIED);
    }
    STDMETHODIMP Wait(int milliseconds) override
    {
        ++g_calls;
        // Limits the wait to ten seconds: -5 becomes 0 and 60000 becomes 10000.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(milliseconds, 0, 10000)));
        return S_OK;
    }
    // The call back comes on another thread than the one serving this call, as a peer's worker
    // thread would make it while its main thread waits.
    STDMETHODIMP Throw() override
    {
        ++g_calls;
        // Leaves by a C++ exception instead of an HRESULT, after the call has been counted.
        throw std::runtime_error("a member that throws");
    }
    STDMETHODIMP CallBackFromThread(IDispatch* target, int* answer) override
    {
        ++g_calls;
        if (target == nullptr || answer == nullptr)
            return E_POINTER;
        HRESULT hr = E_FAIL;
        target->AddRef();
        // The thread uses this function's locals by reference, so it must be joined before they go
        // away. The join also makes hr ready to read here.
        std::thread([&] { hr = CallBack(target, answer); }).join();
        target->Release();
        // CallBack has counted the call as well. From 5 the counter goes to 6, then 7, and back to
        // 6, so the client's one call counts once.
        --g_calls;
        return hr;
    }
};

// The CLSID text must stay equal to CLSID_TestServer. %APPID% stands for the id that the module
// class declares below.
DECLARE_REGISTRY_SCRIPT_RESOURCE(201, R"(
HKCR
{
    QuarnetTest.Server.1 = s 'Test Server'
    {
        CLSID = s '{5E0B8C61-2F6A-4C33-9B1E-7A1D0C2E4F10}'
    }
    QuarnetTest.Server = s 'Test Server'
    {
        CLSID = s '{5E0B8C61-2F6A-4C33-9B1E-7A1D0C2E4F10}'
        CurVer = s 'QuarnetTest.Server.1'
    }
    NoRemove CLSID
    {
        ForceRemove {5E0B8C61-2F6A-4C33-9B1E-7A1D0C2E4F10} = s 'Test Server'
        {
            ProgID = s 'QuarnetTest.Server.1'
            VersionIndependentProgID = s 'QuarnetTest.Server'
            LocalServer32 = s '%MODULE%'
            val AppID = s '%APPID%'
        }
    }
    NoRemove AppID
    {
        '%APPID%' = s 'Test Server'
    }
}
)")

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_TestServer, CTestServer)
END_OBJECT_MAP()

class CServerModule : public CAtlExeModuleT<CServerModule>
{
public:
    // The AppID below repeats APPID_TestServer as text, so the two must change together.
    DECLARE_OBJECT_MAP(ObjectMap)
    DECLARE_REGISTRY_APPID("{5E0B8C61-2F6A-4C33-9B1E-7A1D0C2E4F13}")
};

CServerModule _AtlModule;

int main(int argc, char** argv)
{
    // Installed before Run, so that no window request can be served while the handler is still
    // unset.
    quarnet::com::SetWindowActionHandler(&OnWindowAction);
    return _AtlModule.Run(argc, argv);
}
