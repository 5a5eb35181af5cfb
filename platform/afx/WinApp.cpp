/*
 * Runs the application from its command line to its exit. The command line is stored, parsed into
 * a shell command and carried out, either here or by a running instance that receives it as a DDE
 * command. The message loop then alternates between idle work and pumping, offering each message
 * to the windows around its target before dispatching it. One application object is shared by the
 * whole process, while each thread remembers its own thread object and falls back to the
 * application if it has none. The application must outlive the windows and threads that ask for
 * it, and its destructor takes back the process-wide handlers that its constructor installed.
 */
#include "afx/WinApp.h"

#include "afx/Dde.h"
#include "afx/RecentFileList.h"
#include "afx/WinAppImpl.h"
#include "afx/WndCore.h"
#include "afx/WndImpl.h"

#include "afx/MessageBox.h"
#include "win/Exception.h"
#include "win/Sync.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// The environment handed to the program that posix_spawnp starts.
extern char** environ;

using namespace quarnet::afx::detail;

namespace
{
// The one application, set by its constructor and cleared by its destructor. The thread object
// next to it is kept per thread, so code on a worker thread finds its own.
CWinApp* g_app = nullptr;
thread_local CWinThread* t_thread = nullptr;
HINSTANCE g_resourceHandle = nullptr;
// The handler that was installed before the application came, put back when it goes.
quarnet::win::ExceptionReportHandler g_previousReportHandler = nullptr;

// An exception a command reports (CException::ReportError) is shown to the user in the program's
// message box, as every other error; without it the text went to standard error only.
int ReportInMessageBox(const CString& text, UINT type)
{
    return AfxMessageBox(text, type);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// CWinThread

BEGIN_MESSAGE_MAP(CWinThread, CCmdTarget)
END_MESSAGE_MAP()

CWinThread::CWinThread()
{
    // The object belongs to the thread that constructs it, and PostThreadMessage posts to that
    // thread. The first object made on a thread becomes its current one; a later one does not
    // displace it, except for CWinApp, which sets itself.
    m_nThreadID = ::GetCurrentThreadId();
    if (!t_thread)
        t_thread = this;
}

CWinThread::~CWinThread()
{
    // Only the registered object clears the entry, so destroying a second one leaves the first in
    // place.
    if (t_thread == this)
        t_thread = nullptr;
}

BOOL CWinThread::InitInstance()
{
    // A derived class answers TRUE once it is set up and the message loop should run.
    return FALSE;
}

int CWinThread::ExitInstance()
{
    return m_nExitCode;
}

CWnd* CWinThread::GetMainWnd()
{
    // An active window, where one is set, stands in for the main window, also for AfxGetMainWnd
    // and the message routing in PreTranslateMessage.
    return m_pActiveWnd ? m_pActiveWnd : m_pMainWnd;
}

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostThreadMessage(m_nThreadID, message, wParam, lParam);
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg)
{
    // A mouse move that did not move, and the pseudo timers of the pump, do not end the idle phase.
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE)
    {
        // Windows can send a mouse move without any movement, for example when a window appears
        // under the pointer. Two moves in a row at (10, 20) count once: the first is remembered
        // and answers TRUE, the second answers FALSE, so it does not start another round of idle
        // updates.
        if (m_ptCursorLast.x == pMsg->pt.x && m_ptCursorLast.y == pMsg->pt.y && pMsg->message == m_nMsgLast)
            return FALSE;
        m_ptCursorLast = pMsg->pt;
        m_nMsgLast = pMsg->message;
        return TRUE;
    }
    return pMsg->message != WM_PAINT && pMsg->message != 0x0118;
}

BOOL CWinThread::DispatchThreadMessageEx(MSG* pMsg)
{
    AFX_MSGCALL call;
    call.message = pMsg->message;
    call.wParam = pMsg->wParam;
    call.lParam = pMsg->lParam;
    return DispatchFromMap(call);
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    // A message without a window was posted to the thread itself, so the thread's own message map
    // is its only receiver.
    if (!pMsg->hwnd)
        return DispatchThreadMessageEx(pMsg);
    // The target window and its parents up to the main window get their chance (accelerators, dialog keys).
    CWnd* main = GetMainWnd();
    // Without a main window the stop is null, and the walk goes on until a window has no parent.
    HWND stop = main ? main->m_hWnd : nullptr;
    for (HWND h = pMsg->hwnd; h && IsWindow(h); h = ::GetParent(h))
    {
        if (CWnd* w = CWnd::FromHandlePermanent(h); w && w->PreTranslateMessage(pMsg))
            return TRUE;
        // The main window has had its turn above, so the walk ends here and the message is
        // dispatched normally.
        if (h == stop)
            return FALSE;
    }
    // The target lies outside the main window, as with a separate top-level window. The walk did
    // not come past the main window, so it is asked last and its accelerators work there too.
    if (main && main->m_hWnd && IsWindow(main->m_hWnd) && !::IsChild(main->m_hWnd, pMsg->hwnd) &&
        main->m_hWnd != pMsg->hwnd)
        return main->PreTranslateMessage(pMsg);
    return FALSE;
}

// Handles one message and answers FALSE only for WM_QUIT. It waits if the queue is empty, so a
// caller that must not block has to peek first, as Run does.
BOOL CWinThread::PumpMessage()
{
    if (!::GetMessage(&m_msgCur, nullptr, 0, 0))
        return FALSE;
    if (!PreTranslateMessage(&m_msgCur))
    {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessage(&m_msgCur);
    }
    // Done after the message has been handled, whether it was translated or dispatched; wParam
    // names the window that sent the command.
    if (m_msgCur.message == WM_DDE_EXECUTE)
        quarnet::afx::detail::FinishDdeExecute(reinterpret_cast<HWND>(m_msgCur.wParam));
    return TRUE;
}

// Run counts the calls of one idle phase from 0. Call 0 updates the command state and answers
// TRUE, call 1 does nothing and answers FALSE, which ends the phase. An override with more work to
// do answers TRUE for as long as it needs further calls.
BOOL CWinThread::OnIdle(LONG lCount)
{
    if (lCount <= 0)
    {
        // Command state of the main window's bars and children follows the application's state.
        CWnd* main = m_pMainWnd;
        if (main && main->m_hWnd && IsWindow(main->m_hWnd) && main->IsWindowVisible())
        {
            ::SendMessage(main->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
            // The bars and child windows need their own message, since the one above reaches the
            // main window alone.
            main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
        }
    }
    return lCount < 1;
}

int CWinThread::Run()
{
    // Starts as TRUE so that the command state is updated once before the first message arrives.
    BOOL bIdle = TRUE;
    LONG lIdleCount = 0;
    MSG msg;
    for (;;)
    {
        // Idle work goes on only while the queue is empty; a message that arrives interrupts it
        // between two calls. The peek leaves the message in the queue for PumpMessage.
        while (bIdle && !::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE))
        {
            if (!OnIdle(lIdleCount++))
                bIdle = FALSE;
        }
        // When idle work is finished and the queue is empty, PumpMessage blocks here until
        // something arrives, so the loop uses no processor time.
        do
        {
            // WM_QUIT ends the loop, and the result of ExitInstance becomes that of Run.
            if (!PumpMessage())
                return ExitInstance();
            if (IsIdleMessage(&m_msgCur))
            {
                // A message that may have changed something starts a new idle phase from call 0.
                // Paint messages do not, or an update that repaints could keep the loop busy for
                // ever.
                bIdle = TRUE;
                lIdleCount = 0;
            }
        } while (::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }
}

CWinThread* AfxGetThread()
{
    // A thread without a thread object of its own gets the application; null is possible only when
    // there is no application either.
    return t_thread ? t_thread : g_app;
}

// ---------------------------------------------------------------------------------------------------------------
// CCommandLineInfo

void CCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast)
{
    if (bFlag)
        ParseParamFlag(pszParam);
    else
        ParseParamNotFlag(pszParam);
    // Called for each parameter, since the decisions that need the whole command line wait for the
    // last one.
    ParseLast(bLast);
}

void CCommandLineInfo::ParseParamFlag(const char* pszParam)
{
    // The flag arrives without its leading sign, and upper and lower case are the same. An unknown
    // flag changes nothing, so an application can override this, look for its own flags and leave
    // the rest to the base.
    const CString p(pszParam);
    if (p.CompareNoCase("pt") == 0)
        m_nShellCommand = FilePrintTo;
    else if (p.CompareNoCase("p") == 0)
        m_nShellCommand = FilePrint;
    else if (p.CompareNoCase("Register") == 0 || p.CompareNoCase("Regserver") == 0)
        m_nShellCommand = AppRegister;
    else if (p.CompareNoCase("RegisterPerUser") == 0 || p.CompareNoCase("RegserverPerUser") == 0)
    {
        m_nShellCommand = AppRegister;
        m_bRegisterPerUser = TRUE;
    }
    else if (p.CompareNoCase("Unregister") == 0 || p.CompareNoCase("Unregserver") == 0)
        m_nShellCommand = AppUnregister;
    else if (p.CompareNoCase("dde") == 0)
        m_nShellCommand = FileDDE;
    else if (p.CompareNoCase("Embedding") == 0)
    {
        m_bRunEmbedded = TRUE;
        m_bShowSplash = FALSE;
    }
    else if (p.CompareNoCase("Automation") == 0)
    {
        m_bRunAutomated = TRUE;
        m_bShowSplash = FALSE;
    }
}

void CCommandLineInfo::ParseParamNotFlag(const char* pszParam)
{
    // The DDE flag must come before its command. The words "[open(a" and "b)]" arrive as two
    // parameters and become "[open(a b)]" again, with a single space whatever separated them
    // before.
    if (m_nShellCommand == FileDDE)
    {
        // The command that a DDE-form start carries; several words are joined again.
        if (!m_strDDECommand.IsEmpty())
            m_strDDECommand += ' ';
        m_strDDECommand += pszParam;
        return;
    }
    // The first plain parameter is the file. After the print-to flag the next three fill printer,
    // driver and port in that order, so "/pt a.txt P D O" gives file a.txt, printer P, driver D
    // and port O. Further ones are dropped, and without that flag so is everything after the file.
    if (m_strFileName.IsEmpty())
        m_strFileName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strPrinterName.IsEmpty())
        m_strPrinterName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strDriverName.IsEmpty())
        m_strDriverName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strPortName.IsEmpty())
        m_strPortName = pszParam;
}

void CCommandLineInfo::ParseLast(BOOL bLast)
{
    // A name alone turns the default command into opening it. This waits for the last parameter
    // because a flag may follow the name: "a.txt /p" has to stay a print command.
    if (bLast && m_nShellCommand == FileNew && !m_strFileName.IsEmpty())
        m_nShellCommand = FileOpen;
    if (bLast)
        m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
}

// ---------------------------------------------------------------------------------------------------------------
// CWinApp

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnOpenRecentFile)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName) : m_impl(new Impl)
{
    // The application replaces whatever thread object this thread had, which the base constructor
    // would have left in place.
    g_app = this;
    t_thread = this;
    m_impl->appName = lpszAppName ? lpszAppName : "";
    // Points into the string held by the implementation object, so it has to be set again whenever
    // that string changes, and it ends with that object.
    m_pszAppName = m_impl->appName.IsEmpty() ? nullptr : m_impl->appName.GetString();
    EnsureApplication();
    // Other programs of the user may ask to see our windows (a second instance handing over to this
    // one, an interop client showing the program); without the private socket folder they cannot,
    // and the program runs on regardless.
    quarnet::com::SetWindowActionHandler(&quarnet::afx::detail::ActOnOwnWindow);
    g_previousReportHandler = quarnet::win::SetExceptionReportHandler(&ReportInMessageBox);
}

CWinApp::~CWinApp()
{
    // An application that is no longer the current one must not take down the handlers of the one
    // that replaced it.
    if (g_app == this)
    {
        // The DDE server goes first, so no further command is handed to an application that is
        // being taken apart.
        quarnet::afx::StopDdeServer();
        quarnet::com::SetWindowActionHandler(nullptr);
        quarnet::win::SetExceptionReportHandler(g_previousReportHandler);
        g_previousReportHandler = nullptr;
        quarnet::afx::detail::RemoveComLoop();
        g_app = nullptr;
        // The quit that destroying the main window asked of this application's loop ends with the
        // application: a later application on this thread (the next test) would otherwise find it
        // pending, and every pump would stop at it before any timer.
        MSG pending;
        ::PeekMessage(&pending, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    }
    delete m_pRecentFileList;
    ReleaseDocumentsAndPrinter();
    // Deleted last, because the name pointer refers into it and the releases above may still need
    // it.
    delete m_impl;
}

void CWinApp::SetCommandLine(int argc, const char* const* argv)
{
    m_impl->args.clear();
    // A null argument is stored as an empty string, so the positions stay the same.
    for (int i = 0; i < argc; ++i)
        m_impl->args.emplace_back(argv[i] ? argv[i] : "");
    // The program name is used only when the constructor was given none: "/usr/bin/tool" gives
    // "tool", and a name without a slash is taken whole.
    if (!m_impl->args.empty() && m_impl->appName.IsEmpty())
    {
        std::string exe = m_impl->args[0];
        const size_t slash = exe.find_last_of('/');
        m_impl->appName = slash == std::string::npos ? exe : exe.substr(slash + 1);
        m_pszAppName = m_impl->appName.GetString();
    }
    m_pszExeName = m_pszAppName;
}

std::vector<CString> CWinApp::GetCommandLine() const
{
    std::vector<CString> args;
    for (const std::string& arg : m_impl->args)
        args.emplace_back(arg);
    return args;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    const size_t n = m_impl->args.size();
    // Starts at 1, since the first argument is the program itself.
    for (size_t i = 1; i < n; ++i)
    {
        const std::string& a = m_impl->args[i];
        // "/x" and "-x" are flags; a path starting with "/" is a flag only when it names no existing thing and
        // has no further "/" (Linux paths start with "/" too).
        bool flag = false;
        if (!a.empty() && a[0] == '-')
            flag = true;
        else if (a.size() > 1 && a[0] == '/' && a.find('/', 1) == std::string::npos && a.find('.') == std::string::npos)
            flag = true;
        // The last argument is marked, so that ParseLast can settle the command.
        rCmdInfo.ParseParam(flag ? a.c_str() + 1 : a.c_str(), flag, i + 1 == n);
    }
    // Without arguments the loop above never runs, so one empty last parameter is sent through to
    // let ParseLast and any override do their part. The name and the command are then set back to
    // a plain start.
    if (n <= 1)
        rCmdInfo.ParseParam("", FALSE, TRUE), rCmdInfo.m_strFileName.Empty(),
            rCmdInfo.m_nShellCommand = CCommandLineInfo::FileNew;
}

// TRUE tells the caller to go on and run the message loop, FALSE that this start is over, because
// its work was handed on, was only a registration or could not be done.
BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo)
{
    switch (rCmdInfo.m_nShellCommand)
    {
    case CCommandLineInfo::FileNew:
    case CCommandLineInfo::FileNothing:
        return TRUE;
    case CCommandLineInfo::FileOpen:
        // A plain start with a path opens in this instance: several instances may run.
        return OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr || TRUE;
    case CCommandLineInfo::FileDDE:
    {
        if (rCmdInfo.m_strDDECommand.IsEmpty())
            return TRUE;
        // Must be the same name, with the same fallback, as EnableShellOpen gives the server, or
        // the running instance would not be found.
        const CString name = m_pszAppName ? m_pszAppName : "app";
        // If the server runs in this process already, sending would only reach this program
        // itself, so the command is carried out directly.
        if (!quarnet::afx::IsDdeServerRunning())
        {
            const int sent = quarnet::afx::SendDdeCommand(name, rCmdInfo.m_strDDECommand);
            if (sent >= 0)
                return FALSE; // the running instance has it; this one ends
        }
        // No instance runs: this one carries the command out itself.
        std::string text = rCmdInfo.m_strDDECommand.str();
        // OnDDECommand takes writable text, hence the copy in a local string.
        return OnDDECommand(text.data());
    }
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo:
        return OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr;
    case CCommandLineInfo::AppRegister:
    case CCommandLineInfo::AppUnregister:
        // ExitInstance reads this mark and leaves the stored profile settings alone.
        m_impl->registrationOnly = true;
        return FALSE;
    case CCommandLineInfo::RestartByRestartManager:
        return FALSE;
    }
    return TRUE;
}

void CWinApp::EnableShellOpen()
{
    // The thread id tells the server where the application's messages are to go.
    quarnet::afx::StartDdeServer(m_pszAppName ? m_pszAppName : "app", m_nThreadID);
}

void CWinApp::RegisterShellFileTypes(BOOL) {}

namespace
{
// Splits "[open(\"a\")][print(\"b\")]" into commands with their quoted arguments. Malformed text answers false.
bool ParseDdeCommand(const std::string& text, size_t& pos, std::string& verb, std::vector<std::string>& args)
{
    // Reads one command from pos and leaves pos behind its closing bracket, so the caller can call
    // again for the next. For [open("a.txt")][print("b")] the first call gives the verb open with
    // the argument a.txt and pos 15; the second starts there. On a failure pos stays where reading
    // stopped.
    auto skip = [&]
    {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
    };
    skip();
    if (pos >= text.size() || text[pos] != '[')
        return false;
    ++pos;
    skip();
    verb.clear();
    args.clear();
    while (pos < text.size() && text[pos] != '(' && text[pos] != ']' && text[pos] != ' ')
        verb += text[pos++];
    skip();
    if (pos < text.size() && text[pos] == '(')
    {
        ++pos;
        for (;;)
        {
            skip();
            // The text ended inside the parentheses, so the command is incomplete.
            if (pos >= text.size())
                return false;
            if (text[pos] == ')')
            {
                ++pos;
                break;
            }
            std::string arg;
            if (text[pos] == '"')
            {
                // Inside quotes commas, brackets and spaces are plain text, and there is no way to
                // escape a quote. An unquoted argument ends at a comma or a closing parenthesis.
                ++pos;
                while (pos < text.size() && text[pos] != '"')
                    arg += text[pos++];
                if (pos >= text.size())
                    return false;
                ++pos;
            }
            else
                while (pos < text.size() && text[pos] != ',' && text[pos] != ')')
                    arg += text[pos++];
            args.push_back(arg);
            skip();
            // The comma is skipped if there is one, so ("a" "b") gives two arguments just as ("a",
            // "b") does, and a comma before the closing parenthesis adds no empty one.
            if (pos < text.size() && text[pos] == ',')
                ++pos;
        }
    }
    skip();
    if (pos >= text.size() || text[pos] != ']')
        return false;
    ++pos;
    // Brackets without a verb, such as [], count as malformed.
    return !verb.empty();
}
} // namespace

// Commands are carried out one after another as they are read, and earlier ones stay done if a
// later one fails. After [open("a")] an unknown verb answers FALSE although a was opened, while
// unreadable text just ends the loop and answers TRUE. Empty text answers FALSE.
BOOL CWinApp::OnDDECommand(LPTSTR lpszCommand)
{
    if (!lpszCommand)
        return FALSE;
    const std::string text(lpszCommand);
    size_t pos = 0;
    std::string verb;
    std::vector<std::string> args;
    BOOL done = FALSE;
    while (pos < text.size() && ParseDdeCommand(text, pos, verb, args))
    {
        // The verb may be in upper or lower case, and exactly one argument is required.
        if ((CString(verb.c_str()).CompareNoCase("open") == 0 || CString(verb.c_str()).CompareNoCase("print") == 0) &&
            args.size() == 1)
        {
            OpenDocumentFile(args[0].c_str());
            done = TRUE;
        }
        else
            return FALSE;
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
    }
    return done;
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName)
{
    // The form with the second parameter calls this one, so overriding this one changes both.
    return OpenDocumentThroughTemplates(lpszFileName);
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName, BOOL)
{
    return OpenDocumentFile(lpszFileName);
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_DDE_EXECUTE)
    {
        // The framework's own handling: read the command, acknowledge it, carry it out.
        UINT_PTR unused = 0, hData = 0;
        // A message that cannot be unpacked is still counted as handled, so it is not dispatched
        // to a window.
        if (!UnpackDDElParam(WM_DDE_EXECUTE, pMsg->lParam, &unused, &hData))
            return TRUE;
        HGLOBAL mem = reinterpret_cast<HGLOBAL>(hData);
        std::string command;
        if (const char* p = static_cast<const char*>(GlobalLock(mem)))
        {
            // The length is limited by the size of the memory block, so text without a terminating
            // zero is not read past its end.
            command.assign(p, strnlen(p, GlobalSize(mem)));
            GlobalUnlock(mem);
        }
        // The command is copied by now, because the acknowledgement gives the memory handle back
        // to the sender. It is posted before the command is carried out, so the sender need not
        // wait while a document opens or a message box is up.
        HWND self = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
        ::PostMessage(reinterpret_cast<HWND>(pMsg->wParam), WM_DDE_ACK, reinterpret_cast<WPARAM>(self),
                      ReuseDDElParam(pMsg->lParam, WM_DDE_EXECUTE, WM_DDE_ACK, 0x8000, hData));
        OnDDECommand(command.data());
        return TRUE;
    }
    return CWinThread::PreTranslateMessage(pMsg);
}

BOOL CWinApp::OnIdle(LONG lCount)
{
    return CWinThread::OnIdle(lCount);
}

int CWinApp::Run()
{
    return CWinThread::Run();
}

int CWinApp::ExitInstance()
{
    // The recent-file list goes back into the profile, unless the start only (un)registered.
    if (!m_impl->registrationOnly)
        SaveStdProfileSettings();
    return CWinThread::ExitInstance();
}

void CWinApp::UpdateIdleCommandUI()
{
    // Calls the base directly with count 0, which updates the command state at once and skips
    // whatever an application adds to its own OnIdle.
    CWinThread::OnIdle(0);
}

void CWinApp::OnAppExit()
{
    // The main window is asked to close, not destroyed, so it can offer to save documents or
    // refuse. Without one nobody would end the loop, so the quit is posted directly.
    if (m_pMainWnd && m_pMainWnd->m_hWnd)
        m_pMainWnd->SendMessage(WM_CLOSE);
    else
        ::PostQuitMessage(0);
}

HCURSOR CWinApp::LoadStandardCursor(LPCTSTR lpszCursorName) const
{
    return ::LoadCursor(nullptr, lpszCursorName);
}

HICON CWinApp::LoadStandardIcon(LPCTSTR lpszIconName) const
{
    return ::LoadIcon(nullptr, lpszIconName);
}

HCURSOR CWinApp::LoadCursor(UINT nIDResource) const
{
    return quarnet::afx::LoadResourceCursor(AfxGetResourceHandle(), nIDResource);
}

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return quarnet::afx::LoadResourceIcon(AfxGetResourceHandle(), nIDResource);
}

void CWinApp::WinHelp(DWORD_PTR, UINT) {}

namespace
{
// The desktop's opener on the file; whether it started and did not report a failure (it is
// waited for a few seconds, then left to end in the background).
bool WinAppOpenWithDesktop(const CString& file)
{
    // A name that starts with a dash would be read as an option by the opener, so "-a.html" is
    // passed as "./-a.html", which is the same file.
    std::string path = file.GetString();
    if (!path.empty() && path[0] == '-')
        path = "./" + path;
    std::vector<char*> argv{const_cast<char*>("xdg-open"), path.data(), nullptr};
    pid_t pid = 0;
    // The opener is looked for on the search path; a result other than 0 means that it could not
    // be started.
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The pause doubles from 1 ms through 2, 4, 8, 16 and 32 up to 50 ms, so a quick failure is
    // seen almost at once and a slow opener costs little.
    for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(50)))
    {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // The opener has ended in time: only a normal exit with status 0 counts as success, not an
        // end by a signal.
        if (done == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 || std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(pause);
    }
    // A child that has ended stays in the process table until it is waited for. The thread does
    // that without holding up the user, and it captures the process id by value because this
    // function returns first.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}
} // namespace

void CWinApp::HtmlHelp(DWORD_PTR, UINT)
{
    const CString file = m_pszHelpFilePath ? CString(m_pszHelpFilePath) : CString();
    struct stat info
    {
    };
    // The file is checked before the opener starts, so a missing help file or a folder goes
    // straight to the message. Both parameters are ignored: the help opens at its beginning.
    if (!file.IsEmpty() && ::stat(file.GetString(), &info) == 0 && S_ISREG(info.st_mode) && WinAppOpenWithDesktop(file))
        return;
    AfxMessageBox("Failed to launch help.\n\n" + file, MB_OK | MB_ICONEXCLAMATION);
}

void CWinApp::OnHelpFinder()
{
    HtmlHelp(0, 0);
}

CWinApp* AfxGetApp()
{
    return g_app;
}

CWnd* AfxGetMainWnd()
{
    // On a thread without its own thread object this gives the application's main window.
    CWinThread* t = AfxGetThread();
    return t ? t->GetMainWnd() : nullptr;
}

HINSTANCE AfxGetInstanceHandle()
{
    return g_app ? g_app->m_hInstance : nullptr;
}

HINSTANCE AfxGetResourceHandle()
{
    // A resource handle set by AfxSetResourceHandle takes precedence; setting it to null brings
    // back the application's own.
    return g_resourceHandle ? g_resourceHandle : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE hInstResource)
{
    g_resourceHandle = hInstResource;
}

LPCTSTR AfxGetAppName()
{
    return g_app ? g_app->m_pszAppName : nullptr;
}

namespace quarnet::afx::detail
{
HWND DdeTargetWindow()
{
    CWinApp* app = g_app;
    // Null while there is no application or no main window yet. It takes the main window itself,
    // not the active window that GetMainWnd would prefer.
    return app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
}
} // namespace quarnet::afx::detail
