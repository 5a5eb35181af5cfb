// Stands for the analysis program's automation server: the application and its sequence answer
// as the program does and write every call into a log that tests read back (member "Log").
#include "korvalis_interop/KorvalisAutomation.h"

#include "com/AtlDispatch.h"
#include "com/AtlModule.h"
#include "com/ComBSTR.h"
#include "com/Remote.h"

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace quarnet::Korvalis;

namespace
{
// {3F1C8E60-6B2D-4E4B-9C07-5A8D2E1F0A01}
constexpr CLSID CLSID_TestApplication = {0x3F1C8E60, 0x6B2D, 0x4E4B, {0x9C, 0x07, 0x5A, 0x8D, 0x2E, 0x1F, 0x0A, 0x01}};

// The application and all its sequences write into this one log, so a test sees the order of calls
// across objects.
std::string g_log;
bool g_visible = false;
// Cleared by a suitable ShowWindow request and not set again while the process runs.
bool g_iconic = true;

void Log(const std::string& entry)
{
    g_log += entry + ";";
}

// Reached through the handler that main installs, not through the COM object. Handle number 7 must
// stay the same here and in get_MainWnd, or a client's window requests end in E_HANDLE.
HRESULT OnWindow(HWND hwnd, quarnet::com::WindowAction action, int argument, LONG* answer)
{
    if (hwnd != quarnet::com::MakeProcessWindowHandle(7))
        return E_HANDLE;
    switch (action)
    {
    case quarnet::com::WindowAction::IsIconic:
        *answer = g_iconic;
        return S_OK;
    case quarnet::com::WindowAction::ShowWindow:
        // Argument 9 restores the window; with another value the flag keeps its state, though the
        // request is logged just the same.
        g_iconic = argument == 9 ? false : g_iconic;
        Log("Show " + std::to_string(argument));
        return S_OK;
    case quarnet::com::WindowAction::SetForeground:
        Log("Foreground");
        return S_OK;
    }
    return E_INVALIDARG;
}
} // namespace

// Has no class id and no registry entry: clients get it only from the application's Sequence
// property. ISupportErrorInfo tells them that a failed call may come with a description.
class CTestSequence : public CComObjectRootEx<CComMultiThreadModel>,
                      public IDispatchImpl<CTestSequence, ISequence>,
                      public ISupportErrorInfoImpl<&IID_ISequence>
{
public:
    BEGIN_COM_MAP(CTestSequence)
    COM_INTERFACE_ENTRY(ISequence)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CTestSequence)
    DISP_TABLE_METHOD(1, "OpenSequence", &CTestSequence::OpenSequence)
    DISP_TABLE_METHOD(2, "OpenFrames", &CTestSequence::OpenFrames)
    DISP_TABLE_METHOD(3, "Clear", &CTestSequence::Clear)
    DISP_TABLE_PROPGET(4, "Length", &CTestSequence::get_Length)
    END_DISP_TABLE()

    STDMETHODIMP OpenSequence(BSTR path) override
    {
        const CString text = quarnet::com::StringFromBstr(path);
        // The path "fail" is the agreed trigger for an error with a text, so tests can check that
        // the description crosses the process boundary. This call leaves no log entry.
        if (text.Compare("fail") == 0)
            return AtlReportError(CLSID_TestApplication, "The sequence cannot be opened.", IID_ISequence, E_FAIL);
        Log("OpenSequence " + text.str());
        return S_OK;
    }
    // Records the shape of the argument as it arrives after marshalling. Two paths in a zero-based
    // array give "OpenFrames vt=2008 dims=1 lb=0 n=2 /a|/b;".
    STDMETHODIMP OpenFrames(VARIANT frames) override
    {
        char head[64];
        std::snprintf(head, sizeof head, "OpenFrames vt=%04X", unsigned(frames.vt));
        std::string entry = head;
        // The type must be exactly an array of strings. A single string arrives as vt=0008, is
        // logged with that and refused.
        if (frames.vt != (VT_ARRAY | VT_BSTR) || frames.parray == nullptr)
        {
            Log(entry);
            return E_INVALIDARG;
        }
        LONG lower = 0;
        // Starting at -1 against a lower bound of 0 describes an empty array, so n would be 0 if
        // no bound were delivered.
        LONG upper = -1;
        SafeArrayGetLBound(frames.parray, 1, &lower);
        SafeArrayGetUBound(frames.parray, 1, &upper);
        // The number of dimensions is logged because the loop below passes a single index, which
        // addresses an element only in a one-dimensional array.
        entry += " dims=" + std::to_string(SafeArrayGetDim(frames.parray)) + " lb=" + std::to_string(lower) +
                 " n=" + std::to_string(upper - lower + 1);
        for (LONG i = lower; i <= upper; ++i)
        {
            BSTR path = nullptr;
            SafeArrayGetElement(frames.parray, &i, &path);
            // A blank sets the first path off from the counts and a bar separates the others, so
            // paths with blanks remain readable in the log.
            entry += (i == lower ? " " : "|") + quarnet::com::StringFromBstr(path).str();
            // The element was copied out for this caller, who has to free it.
            SysFreeString(path);
        }
        Log(entry);
        return S_OK;
    }
    STDMETHODIMP Clear() override
    {
        Log("Clear");
        return S_OK;
    }
    // No frames are kept, so the length stays 0 whatever OpenFrames received.
    STDMETHODIMP get_Length(int* pVal) override
    {
        *pVal = 0;
        return S_OK;
    }
    // This member and those after it have no entry in the dispatch table; they are there because
    // the interface demands them, and report that they are not implemented.
    STDMETHODIMP get_ActiveFrame(int*) override { return E_NOTIMPL; }
    STDMETHODIMP LoadFrameByIndex(int) override { return E_NOTIMPL; }
    STDMETHODIMP LoadFrameByPath(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP SupportFrameStorage(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP SaveFrameToStorage(IStorage*) override { return E_NOTIMPL; }
    STDMETHODIMP LoadFrameFromStorage(IStorage*) override { return E_NOTIMPL; }
};

// The class clients activate. Its state is in the globals above, so a second activation in the
// same process sees the same visibility and log.
class CTestApplication : public CComObjectRootEx<CComMultiThreadModel>,
                         public CComCoClass<CTestApplication, &CLSID_TestApplication>,
                         public IDispatchImpl<CTestApplication, IApplication>
{
public:
    // Has to equal the number of the registry script further down.
    DECLARE_REGISTRY_RESOURCEID(357)

    BEGIN_COM_MAP(CTestApplication)
    COM_INTERFACE_ENTRY(IApplication)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CTestApplication)
    DISP_TABLE_PROPGET_BOOL(1, "Visible", &CTestApplication::get_Visible)
    DISP_TABLE_PROPPUT_BOOL(1, "Visible", &CTestApplication::put_Visible)
    DISP_TABLE_PROPGET(2, "MainWnd", &CTestApplication::get_MainWnd)
    DISP_TABLE_PROPGET(3, "DisplayName", &CTestApplication::get_DisplayName)
    DISP_TABLE_METHOD(4, "GetVersion", &CTestApplication::GetVersion)
    DISP_TABLE_PROPGET(5, "ApplicationDirectory", &CTestApplication::get_ApplicationDirectory)
    DISP_TABLE_PROPGET(6, "Sequence", &CTestApplication::get_Sequence)
    DISP_TABLE_PROPGET(7, "ActiveFrameWork", &CTestApplication::get_ActiveFrameWork)
    DISP_TABLE_PROPGET(100, "Log", &CTestApplication::get_Log)
    DISP_TABLE_PROPGET(101, "ProcessId", &CTestApplication::get_ProcessId)
    END_DISP_TABLE()

    STDMETHODIMP get_Visible(VARIANT_BOOL* pVal) override
    {
        *pVal = g_visible ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    STDMETHODIMP put_Visible(VARIANT_BOOL newVal) override
    {
        // Anything but VARIANT_TRUE (-1) counts as hidden, while the log keeps the number as it
        // was sent.
        g_visible = newVal == VARIANT_TRUE;
        Log("Visible " + std::to_string(newVal));
        return S_OK;
    }
    STDMETHODIMP get_MainWnd(LONG_PTR* pVal) override
    {
        // Logged, unlike the reads of Visible, DisplayName and Log, so a test can tell whether the
        // client asked for the window.
        Log("MainWnd");
        *pVal = reinterpret_cast<LONG_PTR>(quarnet::com::MakeProcessWindowHandle(7));
        return S_OK;
    }
    // The bytes C3 84 are a capital A with diaeresis in UTF-8, so the name shows whether text
    // beyond ASCII survives the way to the client. The hex escape ends at the 'r', which is no hex
    // digit.
    STDMETHODIMP get_DisplayName(BSTR* pVal) override
    {
        *pVal = quarnet::com::BstrFromString("Korvalis \xC3\x84rztlich");
        return S_OK;
    }
    STDMETHODIMP GetVersion(int* pMajor, int* pMinor, int* pBuild) override
    {
        // All three are checked before the first is written, so a refused call changes none of
        // them.
        if (!pMajor || !pMinor || !pBuild)
            return E_POINTER;
        *pMajor = 7;
        *pMinor = 5;
        *pBuild = 237;
        return S_OK;
    }
    STDMETHODIMP get_ApplicationDirectory(BSTR* pVal) override
    {
        *pVal = SysAllocString(u"/opt/korvalis");
        return S_OK;
    }
    // Makes a new sequence on each call; two clients asking for it hold different objects that
    // share only the log.
    STDMETHODIMP get_Sequence(ISequence** pVal) override
    {
        CComObject<CTestSequence>* sequence = nullptr;
        HRESULT hr = CComObject<CTestSequence>::CreateInstance(&sequence);
        if (FAILED(hr))
            return hr;
        // A fresh CComObject has a count of 0. This reference keeps it alive through
        // QueryInterface; the Release after it leaves the client's reference alone, or deletes the
        // object if the interface was refused.
        sequence->AddRef();
        hr = sequence->QueryInterface(IID_ISequence, reinterpret_cast<void**>(pVal));
        sequence->Release();
        return hr;
    }
    STDMETHODIMP get_ActiveFrameWork(IFrameWork** pVal) override
    {
        *pVal = nullptr;
        // The out pointer was cleared first, so a client that looks at it despite the error finds
        // null.
        return E_NOTIMPL;
    }
    HRESULT get_ProcessId(int* pVal)
    {
        *pVal = static_cast<int>(::getpid());
        return S_OK;
    }
    // Found by name through the dispatch table only, as IApplication does not have it.
    HRESULT get_Log(BSTR* pVal)
    {
        *pVal = quarnet::com::BstrFromString(g_log);
        return S_OK;
    }
};

// Both the versioned and the plain ProgID lead to the same class id. "val" writes AppID as a named
// value of the class key instead of a subkey, and %APPID% stands for the id that the module
// declares below.
DECLARE_REGISTRY_SCRIPT_RESOURCE(357, R"(
HKCR
{
    Korvalis.Application.1 = s 'Korvalis Application Class'
    {
        CLSID = s '{3F1C8E60-6B2D-4E4B-9C07-5A8D2E1F0A01}'
    }
    Korvalis.Application = s 'Korvalis Application Class'
    {
        CLSID = s '{3F1C8E60-6B2D-4E4B-9C07-5A8D2E1F0A01}'
        CurVer = s 'Korvalis.Application.1'
    }
    NoRemove CLSID
    {
        ForceRemove {3F1C8E60-6B2D-4E4B-9C07-5A8D2E1F0A01} = s 'Korvalis Application Class'
        {
            ProgID = s 'Korvalis.Application.1'
            VersionIndependentProgID = s 'Korvalis.Application'
            LocalServer32 = s '%MODULE%'
            val AppID = s '%APPID%'
        }
    }
    NoRemove AppID
    {
        '%APPID%' = s 'Korvalis'
    }
}
)")

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_TestApplication, CTestApplication)
END_OBJECT_MAP()

class CKorvalisModule : public CAtlExeModuleT<CKorvalisModule>
{
public:
    DECLARE_OBJECT_MAP(ObjectMap)
    DECLARE_REGISTRY_APPID("{3F1C8E60-6B2D-4E4B-9C07-5A8D2E1F0A02}")
};

CKorvalisModule _AtlModule;

int main(int argc, char** argv)
{
    // The handler has to be in place before Run starts to serve clients.
    quarnet::com::SetWindowActionHandler(&OnWindow);
    return _AtlModule.Run(argc, argv);
}
