#include "olvex/OlvexApp.h"

#include "afx/Ole.h"
#include "afx/OutermostLoop.h"
#include "basalt/CallTrace.h"
#include "basalt/Installation.h"
#include "basalt/KeyState.h"
#include "basalt/LanguageManager.h"
#include "basalt/LanguageManagerSettings.h"
#include "basalt/Utils.h"
#include "basalt_desk/AboutWindow.h"
#include "basalt_desk/KillDDEFrameWnd.h"
#include "basalt_desk/SplashWindow.h"
#include "kalo/core/WindowLayer.h"
#include "kalo/facade/ShellExtensionRegister.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/types/Kalo.h"
#include "kalop/KalopInit.h"
#include "olvex/DialogSettings.h"
#include "olvex/MainFrame.h"
#include "olvex/OlvexModule.h"
#include "olvex/OlvexReportDataProvider.h"
#include "olvex/OlvexResources.h"
#include "olvex/OvShellMenuIdMapper.h"
#include "ovlogic_desk/NotationsBriefcase.h"
#include "ovlogic_desk/OvLogicDesk.h"
#include "skandor_logic/SkandorLogic.h"
#include "win/Admin.h"
#include "win/Error.h"
#include "win/Guid.h"
#include "win/Registry.h"

#include <cstdio>
#include <vector>

namespace quarnet
{
const char* const COlvexApp::kProductName = "Olvex";

namespace
{
constexpr const char* kRegistryKey = "Vantrel";
constexpr const char* kProfileName = "Olvex 4.0";
constexpr const char* kCompany = "Vantrel";

// What the splash and About windows say of the program.
CAboutWindow::ProductInfo OlvexProductInformation()
{
    CAboutWindow::ProductInfo info;
    info.name = COlvexApp::kProductName;
    info.versionLine = "Olvex 4.0";
    info.company = kCompany;
    return info;
}

} // namespace

void RegisterOlvexImagingTypes()
{
    static const bool registered = []
    {
        RegisterBuiltinTypes();
        RegisterVendorTypes();
        RegisterVendorVisualTypes();
        return true;
    }();
    (void)registered;
}

BEGIN_MESSAGE_MAP(COlvexApp, CWinApp)
ON_COMMAND(57664, OnAppAbout)
ON_COMMAND(57606, OnFilePrintSetup)
ON_COMMAND(57667, OnHelpFinder)
ON_COMMAND(57665, OnAppExit)
END_MESSAGE_MAP()

COlvexApp::COlvexApp() : CWinApp(nullptr)
{
    RegisterOlvexResources();
    SetShellMenuIdMapper(&GetOvShellMenuIdMapper());
    // The report provider's settings are the report picture format.
    SetReportSettingsRunner(
        [](CWnd* parent)
        {
            CDialogReportSettings dialog(parent);
            return dialog.DoModal() == IDOK ? 1 : 0;
        });
}

COlvexApp::~COlvexApp()
{
    SetShellMenuIdMapper(nullptr);
    SetReportSettingsRunner(nullptr);
    // A start that ended before its last step, or a program that ends within the splash's delay,
    // leaves no splash behind.
    CSplashWindow::CloseAll();
}

CMainFrame* COlvexApp::GetMainFrame() const
{
    return dynamic_cast<CMainFrame*>(m_pMainWnd);
}

BOOL COlvexApp::IsClassesRootWritable()
{
    HKEY classes = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &classes) !=
        ERROR_SUCCESS)
        return FALSE;
    BOOL writable = FALSE;
    GUID probe{};
    if (SUCCEEDED(CoCreateGuid(&probe)))
    {
        const CString name = win::GuidToString(probe);
        HKEY key = nullptr;
        if (RegCreateKeyEx(classes, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr) ==
            ERROR_SUCCESS)
        {
            RegCloseKey(key);
            RegDeleteKey(classes, name);
            writable = TRUE;
        }
    }
    RegCloseKey(classes);
    return writable;
}

BOOL COlvexApp::InitInstance()
{
    // 1. The framework (the common controls need no start here); the thread locale; the window
    // services of the libraries (the translation of dialogs' texts, fonts, the imaging library's
    // timers and dew-point dialog), which no dialog may be shown without.
    CWinApp::InitInstance();
    SetStandardThreadLocale();
    InstallKaloIntoWindowLayer();
    // 2. Crash dumps.
    ActivateCrashDumpCollection();
    // 3. OLE without the not-responding dialog.
    if (!AfxOleInit())
    {
        std::fprintf(stderr, "Olvex cannot start: the object linking layer could not be set up.\n");
        return FALSE;
    }
    AfxOleGetMessageFilter()->EnableNotRespondingDialog(FALSE);
    // 4. Settings under HKEY_CURRENT_USER\Software\Vantrel\Olvex 4.0.
    SetRegistryKey(kRegistryKey);
    m_pszProfileName = kProfileName;
    // 5. Open requests of the shell.
    EnableShellOpen();
    // 6. The organiser's drawing styles.
    COvGdiStyler::instance().Initialize();
    // 7. Controls need no container here.
    // 8. The command line; the register switch asks for registration as "Install" does. A start by
    // COM is no start by the user.
    m_cmdInfo = COlvexCommandLineInfo();
    ParseCommandLine(m_cmdInfo);
    if (m_cmdInfo.m_nShellCommand == CCommandLineInfo::AppRegister)
        m_cmdInfo.m_bInstall = TRUE;
    if (m_cmdInfo.m_bRunEmbedded || m_cmdInfo.m_bRunAutomated)
        AfxOleSetUserCtrl(FALSE);
    else
        AfxOleSetUserCtrl(TRUE);
    const bool unregister = m_cmdInfo.m_nShellCommand == CCommandLineInfo::AppUnregister;

    // 9. Registration needs administrator rights: the program starts again with them.
    if (!IsUserAnAdmin() && (m_cmdInfo.m_bInstall || unregister))
    {
        m_reloader.Activate();
        return FALSE;
    }
    // 10. A DDE start.
    if (m_cmdInfo.m_nShellCommand == CCommandLineInfo::FileDDE)
        CKillDDEFrameWnd::KillDDE();

    COlvexModule& module = GetOlvexModule();
    // 11. Unregistration ends the program; the report add-in goes from the word processor whatever
    // happened before.
    if (unregister)
    {
        HRESULT hr = UnregisterApplication(kCompany, kProductName) ? S_OK : E_FAIL;
        if (SUCCEEDED(hr))
            hr = module.UpdateRegistryFromResource(kOlvexAppIdScript, FALSE);
        if (SUCCEEDED(hr))
            hr = module.UnregisterServer(TRUE);
        RemoveSkandorFromWord();
        return FALSE;
    }
    // 12-15. Registration as COM local server where the class registry can be written; the class
    // objects on every start.
    RegisterApplication(kCompany, kProductName);
    if (IsClassesRootWritable())
        module.UpdateRegistryFromResource(kOlvexAppIdScript, TRUE);
    if (IsClassesRootWritable())
        module.RegisterServer(TRUE);
    module.RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE);

    // 16. The user-interface language chosen in the settings.
    CLanguageManager::Instance().SetActiveLanguage(CLanguageManagerSettings::instance().Load());

    // 17. Title and help file.
    m_appName = kProductName;
    m_pszAppName = m_appName.GetString();
    m_helpPath = GetPathToExe() + "/Help/" + kProductName + "/Olvex.chm";
    m_pszHelpFilePath = m_helpPath.GetString();

    // 18. The splash window.
    if (m_cmdInfo.m_bShowSplash)
        m_splash = CSplashWindow::Create(OlvexProductInformation(), TRUE);

    // 19. The main frame.
    CMainFrame* frame = new CMainFrame;

    // 20-23. The libraries.
    RegisterOlvexImagingTypes();
    CKalo::Initialize(frame);
    KaloProprietaryInit();
    OvLogicDeskInit(frame, m_cmdInfo.m_bExtra || IsShiftDown());
    SkandorLogicInit(&module);
    AddSkandorToWord();
    {
        CShellExtensionRegister shellRegister(TRUE);
        shellRegister.RegisterExtensionClass("Infrared Image");
        shellRegister.RegisterExtensions();
    }

    // 24. The frame with its menu, accelerators, icon and title 128.
    m_pMainWnd = frame;
    if (!frame->LoadFrame(kOlvexMainResource, 0x00CF8000))
    {
        m_pMainWnd = nullptr;
        return FALSE;
    }
    frame->SetWindowText(m_appName);

    // 25. Placement, bars and panes.
    int showCmd = SW_SHOWMAXIMIZED;
    frame->RestoreLayout(showCmd);

    // 26. A start by the user shows the frame and the first folder.
    const BOOL user = AfxOleGetUserCtrl();
    if (user)
    {
        frame->ShowWindow(showCmd);
        // The frame just shown lies over the splash where no window manager keeps the splash on
        // top: it is raised again, above the frame until it closes.
        if (m_splash && m_splash->GetSafeHwnd())
            ::SetWindowPos(m_splash->GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        frame->UpdateWindow();
        // A logout or a kill ends the program as Exit does, also while a dialog is open.
        afx::SetSessionEndHandler([this] { OnSessionEnd(); });
        frame->OpenStartFolder();
        COvReportParser::Install(frame, frame->GetShell());
        if (COvShell* shell = frame->GetShell())
            CNotationsBriefcase(*shell).InstallNotations();
    }

    // 27. A file named on the command line opens in its folder; a DDE start carries its command.
    if ((m_cmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen ||
         m_cmdInfo.m_nShellCommand == CCommandLineInfo::FileDDE) &&
        !m_cmdInfo.m_strFileName.IsEmpty() && frame->GetShell())
    {
        if (COvShellItemRef item = frame->GetShell()->BindToSystemPath(m_cmdInfo.m_strFileName, TRUE))
            frame->OpenItemInParent(item, kAnalysisViewTag);
    }
    if (m_cmdInfo.m_nShellCommand == CCommandLineInfo::FileDDE && !m_cmdInfo.m_strDDECommand.IsEmpty())
    {
        std::string text = m_cmdInfo.m_strDDECommand.str();
        OnDDECommand(text.data());
    }

    // 28. Drawn at once.
    if (user)
        frame->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);

    // 29. The splash window goes a second later.
    if (m_splash)
        m_splash->Destroy(1000);
    m_splash = nullptr;
    return TRUE;
}

int COlvexApp::ExitInstance()
{
    CSplashWindow::CloseAll();
    GetOlvexModule().RevokeClassObjects();
    CKalo::Terminate();
    const int code = CWinApp::ExitInstance();
    // A restart the user agreed to starts now, last, in this copy's place. It comes back on the
    // folder and view this one stored when its frame went: the file of the command line (or of a
    // DDE start) is not opened again, the flags are kept.
    if (m_reloader.IsRestartPending())
    {
        std::vector<CString> arguments;
        if (m_cmdInfo.m_bKillSplash)
            arguments.emplace_back("/KillSplash");
        if (m_cmdInfo.m_bExtra)
            arguments.emplace_back("/Extra");
        m_reloader.SetRestartArguments(arguments);
        CString error;
        if (!m_reloader.StartPendingRestart(error))
            std::fprintf(stderr, "Olvex could not be started again: %s\n", error.GetString());
    }
    // Until here a logout or a kill asks nothing and starts nothing again.
    afx::SetSessionEndHandler(nullptr);
    return code;
}

void COlvexApp::OnSessionEnd()
{
    // Exit's own path: the frame closes, and closing saves every change without asking; nothing
    // asks while the session ends, and what could not be saved went to standard error. A frame
    // that still stays goes all the same: nobody is there to answer it.
    if (CWnd* main = m_pMainWnd; main && main->GetSafeHwnd())
    {
        const HWND frame = main->m_hWnd;
        OnAppExit();
        if (::IsWindow(frame))
            if (CWnd* left = CWnd::FromHandlePermanent(frame))
                left->DestroyWindow();
    }
    ::PostQuitMessage(0);
}

BOOL COlvexApp::OnDDECommand(LPTSTR lpszCommand)
{
    static constexpr char kHead[] = "[open(\"";
    static constexpr char kTail[] = "\")]";
    const CString command = lpszCommand ? CString(lpszCommand) : CString();
    const int headLength = static_cast<int>(sizeof(kHead) - 1), tailLength = static_cast<int>(sizeof(kTail) - 1);
    // Head and tail may not share the quote: the text between them is the path.
    if (command.GetLength() < headLength + tailLength || command.Left(headLength) != kHead ||
        command.Right(tailLength) != kTail)
        return CWinApp::OnDDECommand(lpszCommand);
    const CString path = command.Mid(headLength, command.GetLength() - headLength - tailLength);
    if (CMainFrame* frame = GetMainFrame())
    {
        // Only a path that names an existing item is opened; nothing in it is run.
        if (!path.IsEmpty() && frame->GetShell())
            if (COvShellItemRef item = frame->GetShell()->BindToSystemPath(path, TRUE))
                frame->OpenItemInParent(item, kAnalysisViewTag);
        if (frame->IsIconic())
            frame->ShowWindow(SW_RESTORE);
        frame->SetForegroundWindow();
    }
    return TRUE;
}

void COlvexApp::OnAppAbout()
{
    CAboutWindow::Create(OlvexProductInformation(), 0, nullptr);
}
} // namespace quarnet
