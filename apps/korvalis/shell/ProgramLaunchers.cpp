/*
 * Brings other programs of the suite to the front in two separate ways. The automation half turns
 * a ProgID into a running COM object, wraps it in a reference-counted holder and reaches the
 * program's window through that object's interface, with failed calls thrown as _com_error. The
 * launcher half needs no COM: it looks for a matching top-level window, remembers its handle, and
 * StartOrActivate starts a process only when that search finds nothing.
 */
#include "korvalis/shell/ProgramLaunchers.h"

#include "afx/Cursor.h"
#include "afx/TopLevelWindows.h"
#include "basalt/Utils.h"
#include "basalt/WideText.h"
#include "com/Activation.h"
#include "com/ComError.h"
#include "win/Process.h"

#include <string>

namespace quarnet
{
OutsideApplication::OutsideApplication(IOutsideApplication* application) : m_application(application)
{
    if (m_application)
        m_application->AddRef();
}

OutsideApplication::~OutsideApplication()
{
    if (m_application)
        m_application->Release();
}

// Goes from ProgID to class id to IUnknown to the wanted interface, and assigns out only after the
// last step, so a throw on the way leaves the caller's pointer as it was. COM must already be
// initialised on the calling thread.
void OutsideApplication::CreateFor(const char* progId, REFIID iid, CRefcountPtr<OutsideApplication>& out)
{
    std::u16string wide;
    if (!Utf8ToWide(progId, wide))
        _com_issue_error(E_INVALIDARG);
    CLSID clsid{};
    HRESULT hr = ::CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(wide.c_str()), &clsid);
    if (FAILED(hr))
        _com_issue_error(hr);
    IUnknown* unknown = nullptr;
    hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (FAILED(hr))
        _com_issue_error(hr);
    hr = ::OleRun(unknown);
    IOutsideApplication* application = nullptr;
    if (SUCCEEDED(hr))
        hr = unknown->QueryInterface(iid, reinterpret_cast<void**>(&application));
    // Released before the check, so this reference is given back whether or not the interface was
    // obtained.
    unknown->Release();
    if (FAILED(hr))
        _com_issue_error(hr);
    out = new OutsideApplication(application);
    // The holder took its own reference in its constructor, so the one from QueryInterface is
    // given back here.
    application->Release();
}

void OutsideApplication::SetVisible()
{
    const HRESULT hr = m_application->put_Visible(VARIANT_TRUE);
    if (FAILED(hr))
        _com_issue_errorex(hr, m_application, IID_IDispatch);
}

void OutsideApplication::Activate()
{
    HWND window = nullptr;
    const HRESULT hr = m_application->get_MainWnd(&window);
    if (FAILED(hr))
        _com_issue_errorex(hr, m_application, IID_IDispatch);
    if (afx::IsTopLevelIconic(window))
        afx::RestoreTopLevelWindow(window);
    afx::SetForegroundTopLevelWindow(window);
}

// ----------------------------------------------------------------------------------------------

OlvexLauncher& OlvexLauncher::Instance()
{
    static OlvexLauncher launcher;
    return launcher;
}

void OlvexLauncher::StartOrActivate()
{
    CWaitCursor wait;
    if (HWND window = FindMainWindow())
    {
        afx::SetForegroundTopLevelWindow(window);
        if (afx::IsTopLevelIconic(window))
            afx::RestoreTopLevelWindow(window);
        return;
    }
    Start();
}

HWND OlvexLauncher::FindMainWindow()
{
    // Windows can give a closed window's handle to a new window, so the remembered handle must
    // pass the full test again on each call.
    if (m_window && IsOlvexMainWindow(m_window))
        return m_window;
    for (const afx::TopLevelWindow& window : afx::EnumTopLevelWindows())
        if (IsOlvexMainWindow(window.hwnd))
        {
            m_window = window.hwnd;
            return m_window;
        }
    return nullptr;
}

bool OlvexLauncher::IsOlvexMainWindow(HWND hwnd)
{
    if (!afx::IsTopLevelWindow(hwnd))
        return false;
    // At most 100 characters of the text and the class name are read.
    const std::string text = afx::GetTopLevelWindowText(hwnd).GetString();
    const std::string className = afx::GetTopLevelClassName(hwnd).GetString();
    // rfind at position 0 can match only at the start, so this is a prefix test: "AfxFrame"
    // passes, "MyAfx" does not. These checks come before the process lookup, which then runs only
    // for likely windows.
    if (text.substr(0, 100).empty() || className.substr(0, 100).rfind("Afx", 0) != 0)
        return false;
    const CString program = win::GetProcessProgramFile(afx::GetTopLevelProcessId(hwnd));
    CString name;
    SplitPath2(program, nullptr, &name, 0);
    return !program.IsEmpty() && name.CompareNoCase(kProgramName) == 0;
}

CString OlvexLauncher::GetOlvexPath()
{
    CString path = GetPathToExe();
    path += "/";
    path += kProgramName;
    return path;
}

void OlvexLauncher::Start()
{
    // The program and its flag are separate arguments: no shell parses the path.
    const std::vector<CString> arguments{CString(kKillSplash)};
    if (m_starter)
        m_starter(GetOlvexPath(), arguments);
    else
        win::StartProgram(GetOlvexPath(), arguments);
}

void OlvexLauncher::SetStarter(Starter starter)
{
    m_starter = std::move(starter);
}
} // namespace quarnet
