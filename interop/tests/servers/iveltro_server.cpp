// Stands for the outside stitching application's automation object: it answers the members its
// client relies on and writes every call into a log that tests read back (member "Log").
#include "iveltro_interop/IveltroAutomation.h"

#include "com/AtlDispatch.h"
#include "com/AtlModule.h"
#include "com/Remote.h"

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace quarnet::iVeltro;

namespace
{
// {3F1C8E60-6B2D-4E4B-9C07-5A8D2E1F0B01}
constexpr CLSID CLSID_TestIveltro = {0x3F1C8E60, 0x6B2D, 0x4E4B, {0x9C, 0x07, 0x5A, 0x8D, 0x2E, 0x1F, 0x0B, 0x01}};

// State of the whole process: every object this server creates shares the log, the visibility and
// the minimised flag.
std::string g_log;
bool g_visible = false;
// Starts minimised, so a client that brings the window to the front has something to restore.
bool g_iconic = true;

void Log(const std::string& entry)
{
    g_log += entry + ";";
}

// Answers window requests for the one handle that get_MainWnd gives out, number 3 of this process;
// another handle is refused.
HRESULT OnWindow(HWND hwnd, quarnet::com::WindowAction action, int argument, LONG* answer)
{
    if (hwnd != quarnet::com::MakeProcessWindowHandle(3))
        return E_HANDLE;
    switch (action)
    {
    case quarnet::com::WindowAction::IsIconic:
        *answer = g_iconic;
        return S_OK;
    case quarnet::com::WindowAction::ShowWindow:
        // Only argument 9 ends the minimised state; other values leave it as it is. Each request
        // is logged either way.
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

// The object holds no data of its own. Log and ProcessId are not part of IApplication and are
// reached by name through the dispatch table.
class CTestIveltro : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CTestIveltro, &CLSID_TestIveltro>,
                     public IDispatchImpl<CTestIveltro, IApplication>
{
public:
    DECLARE_REGISTRY_RESOURCEID(1)

    BEGIN_COM_MAP(CTestIveltro)
    COM_INTERFACE_ENTRY(IApplication)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CTestIveltro)
    DISP_TABLE_PROPGET_BOOL(1, "Visible", &CTestIveltro::get_Visible)
    DISP_TABLE_PROPPUT_BOOL(1, "Visible", &CTestIveltro::put_Visible)
    DISP_TABLE_METHOD(2, "Open", &CTestIveltro::Open)
    DISP_TABLE_PROPPUT(3, "ResultPath", &CTestIveltro::put_ResultPath)
    DISP_TABLE_PROPPUT(4, "ResultFolderPath", &CTestIveltro::put_ResultFolderPath)
    DISP_TABLE_PROPGET(5, "MainWnd", &CTestIveltro::get_MainWnd)
    DISP_TABLE_PROPGET(100, "Log", &CTestIveltro::get_Log)
    DISP_TABLE_PROPGET(101, "ProcessId", &CTestIveltro::get_ProcessId)
    END_DISP_TABLE()

    STDMETHODIMP get_Visible(VARIANT_BOOL* pVal) override
    {
        *pVal = g_visible ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    STDMETHODIMP put_Visible(VARIANT_BOOL newVal) override
    {
        // Only the exact VARIANT_TRUE, which is -1, counts as visible. The raw number is logged,
        // so a client that passes 1 shows up as "Visible 1" and the flag stays false.
        g_visible = newVal == VARIANT_TRUE;
        Log("Visible " + std::to_string(newVal));
        return S_OK;
    }
    // Two paths in a zero-based array are logged as "Open vt=2008 lb=0 n=2 /a|/b;", where 2008 is
    // VT_ARRAY (2000) plus VT_BSTR (8).
    STDMETHODIMP Open(VARIANT files) override
    {
        char head[32];
        std::snprintf(head, sizeof head, "Open vt=%04X", unsigned(files.vt));
        std::string entry = head;
        // An exact match, so an array passed by reference or one of variants is refused too. The
        // entry then ends after the type, which shows a test what arrived.
        if (files.vt != (VT_ARRAY | VT_BSTR) || files.parray == nullptr)
        {
            Log(entry);
            return E_INVALIDARG;
        }
        LONG lower = 0;
        // An upper bound one below the lower means no elements: n is 0 and the loop does not run.
        LONG upper = -1;
        SafeArrayGetLBound(files.parray, 1, &lower);
        SafeArrayGetUBound(files.parray, 1, &upper);
        entry += " lb=" + std::to_string(lower) + " n=" + std::to_string(upper - lower + 1);
        for (LONG i = lower; i <= upper; ++i)
        {
            BSTR path = nullptr;
            SafeArrayGetElement(files.parray, &i, &path);
            entry += (i == lower ? " " : "|") + quarnet::com::StringFromBstr(path).str();
            // SafeArrayGetElement hands out a copy of the string, which belongs to the caller.
            SysFreeString(path);
        }
        Log(entry);
        return S_OK;
    }
    STDMETHODIMP put_ResultPath(BSTR path) override
    {
        Log("ResultPath " + quarnet::com::StringFromBstr(path).str());
        return S_OK;
    }
    STDMETHODIMP put_ResultFolderPath(BSTR path) override
    {
        Log("ResultFolderPath " + quarnet::com::StringFromBstr(path).str());
        return S_OK;
    }
    STDMETHODIMP get_MainWnd(LONG_PTR* pVal) override
    {
        Log("MainWnd");
        *pVal = reinterpret_cast<LONG_PTR>(quarnet::com::MakeProcessWindowHandle(3));
        return S_OK;
    }
    HRESULT get_ProcessId(int* pVal)
    {
        *pVal = static_cast<int>(::getpid());
        return S_OK;
    }
    // Returns all entries since the start and does not clear them. Reading is not logged itself,
    // so it leaves the log unchanged.
    HRESULT get_Log(BSTR* pVal)
    {
        *pVal = quarnet::com::BstrFromString(g_log);
        return S_OK;
    }
};

// The id matches DECLARE_REGISTRY_RESOURCEID in the class. NoRemove keeps the shared CLSID key
// when the server is unregistered, and %MODULE% becomes the path of this executable.
DECLARE_REGISTRY_SCRIPT_RESOURCE(1, R"(
HKCR
{
    iVeltro.Application = s 'iVeltro Application'
    {
        CLSID = s '{3F1C8E60-6B2D-4E4B-9C07-5A8D2E1F0B01}'
    }
    NoRemove CLSID
    {
        ForceRemove {3F1C8E60-6B2D-4E4B-9C07-5A8D2E1F0B01} = s 'iVeltro Application'
        {
            ProgID = s 'iVeltro.Application'
            LocalServer32 = s '%MODULE%'
        }
    }
}
)")

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_TestIveltro, CTestIveltro)
END_OBJECT_MAP()

class CIveltroModule : public CAtlExeModuleT<CIveltroModule>
{
public:
    DECLARE_OBJECT_MAP(ObjectMap)
};

CIveltroModule _AtlModule;

int main(int argc, char** argv)
{
    // Installed before Run, which serves clients until the module ends; later would be too late
    // for their window requests.
    quarnet::com::SetWindowActionHandler(&OnWindow);
    return _AtlModule.Run(argc, argv);
}
