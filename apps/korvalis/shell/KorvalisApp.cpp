#include "korvalis/shell/KorvalisApp.h"

#include "afx/MultiDocTemplate.h"
#include "afx/Ole.h"
#include "afx/SingleDocTemplate.h"
#include "basalt/CallTrace.h"
#include "basalt/DisplayMenu.h"
#include "basalt/Installation.h"
#include "basalt/LanguageManager.h"
#include "basalt/LanguageManagerSettings.h"
#include "basalt/ProgramSettings.h"
#include "basalt/RedirectIOToFile.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/Utils.h"
#include "basalt_desk/KillDDEFrameWnd.h"
#include "basalt_desk/ModuleReloader.h"
#include "basalt_desk/SplashWindow.h"
#include "feedcore/ActionConditionFactory.h"
#include "feedcore/PythonConditionBindings.h"
#include "feedcore/RealtimeFactory.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/facade/ShellExtensionRegister.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/formats/tcr/KaloTypeTCR.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloSq.h"
#include "kalo/types/KaloTypeVEGray.h"
#include "kalop/KalopInit.h"
#include "korvalis/acquisition/GPSTracker.h"
#include "korvalis/automation/ApplicationConfiguration.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/RealtimeAutoStart.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/automation/TelnetCommandInterpreter.h"
#include "korvalis/document/ThermoDocTemplate.h"
#include "korvalis/document/ThermoFrame.h"
#include "korvalis/filters/ComposeDoc.h"
#include "korvalis/filters/ComposeView.h"
#include "korvalis/filters/SubtractDoc.h"
#include "korvalis/filters/SubtractView.h"
#include "korvalis/probes/ThermoProbeTrendDialog.h"
#include "korvalis/reports/ReportTemplateStorage.h"
#include "korvalis/reports/WordConnection.h"
#include "korvalis/shell/AppCommandTarget.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "korvalis/shell/KorvalisCommandLineInfo.h"
#include "korvalis/shell/KorvalisModule.h"
#include "korvalis/shell/KorvalisProgramInfo.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/RecentFileList.h"
#include "korvalis/shell/StaticRegistrations.h"
#include "korvalis/shell/WindowLayer.h"
#include "omnikit/OmnikitInit.h"
#include "ovlogic_desk/NotationsBriefcase.h"
#include "shell/ShellExecute.h"
#include "skandor_logic/SkandorLogic.h"
#include "skandor_logic/WordReportServer.h"
#include "win/Admin.h"
#include "win/Error.h"
#include "win/Folders.h"
#include "win/Guid.h"
#include "win/Registry.h"
#include "win/Time.h"
#include "xtp/ImageManager.h"
#include "xtp_addons/XTPMenuDisplayImpl.h"

#include <cstdio>

namespace quarnet
{
namespace
{
// The program's version: 1.0, build 0.
constexpr DWORD kProgramVersion = 0x01000000;

FILETIME UtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

int ProfileIntOfApp(LPCTSTR section, LPCTSTR entry, int defaultValue)
{
    CWinApp* app = AfxGetApp();
    return app ? static_cast<int>(app->GetProfileInt(section, entry, defaultValue)) : defaultValue;
}
} // namespace

KorvalisApp::KorvalisApp() : CWinApp(nullptr)
{
    KeepStaticRegistrations();
    RegisterKorvalisProgramInfo();
    // Conditions that the automation's Python scripts decide.
    RealtimeFactory::Instance().GetActionConditionFactory().RegisterType(&PythonConditionBindings::GetConditionType());
    m_telnet = new TelnetCommandInterpreter;
}

KorvalisApp::~KorvalisApp()
{
    delete m_telnet;
    delete m_redirect;
    delete m_wordConnection;
    // A start that ended before its last step leaves no splash behind.
    CSplashWindow::CloseAll();
}

CAboutWindow::ProductInfo KorvalisApp::GetProductInformation() const
{
    CAboutWindow::ProductInfo product;
    CRefcountPtr<IApplicationInfo> info = CreateApplicationInfo();
    if (!info)
        return product;
    ProductRecord record;
    info->GetProductRecord(record);
    product.name = record.displayName.IsEmpty() ? info->GetProductName() : record.displayName;
    product.company = record.companyName;
    product.homePage = record.homePage;
    product.versionLine = FormatVersionLine(info->GetProductName(), GetProgramVersion());
    return product;
}

DWORD KorvalisApp::GetProgramVersion() const
{
    return kProgramVersion;
}

CString KorvalisApp::FormatVersionLine(const CString& product, DWORD version)
{
    CString number;
    number.Format("%u.%u.%u", static_cast<unsigned>(version >> 24), static_cast<unsigned>((version >> 16) & 0xFF),
                  static_cast<unsigned>(version & 0xFFFF));
    return FormatString("%s build %s", product.GetString(), number.GetString());
}

BOOL KorvalisApp::IsClassRegistryWritable()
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
            writable = RegDeleteKey(classes, name) == ERROR_SUCCESS;
        }
    }
    RegCloseKey(classes);
    return writable;
}

// The one place where the start-up installs the libraries' hooks into the window layer (window
// placement, translation, fonts, thread timers and the like), before any window exists.
void KorvalisApp::InstallLibraryWindowHooks()
{
    InstallKorvalisIntoWindowLayer();
}

// The imaging library's types are registered once, before anything looks a type up (the shell
// registration of step 14 is the first to): the type list is fixed at its first use.
void KorvalisApp::RegisterImagingTypes()
{
    static const bool registered = []
    {
        LoadTemperatureSettings(&ProfileIntOfApp);
        RegisterBuiltinTypes();
        RegisterVendorTypes();
        RegisterVendorVisualTypes();
        return true;
    }();
    (void)registered;
}

BOOL KorvalisApp::InitInstance()
{
    // 1. The framework's own start-up; crash dumps.
    CWinApp::InitInstance();
    ActivateCrashDumpCollection();
    InstallLibraryWindowHooks();

    // 2. OLE without the busy dialog; controls; the thread locale.
    if (!AfxOleInit())
    {
        std::fprintf(stderr, "Korvalis cannot start: the object linking layer could not be set up.\n");
        return FALSE;
    }
    AfxOleGetMessageFilter()->EnableBusyDialog(FALSE);
    SetStandardThreadLocale();

    // 3. The command line.
    CKorvalisCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    const bool startedByUser = !cmdInfo.m_bRunEmbedded && !cmdInfo.m_bRunAutomated;
    AfxOleSetUserCtrl(startedByUser ? TRUE : FALSE);

    CRefcountPtr<IApplicationInfo> info = GetApplicationInfo();
    const CString company = info->GetCompanyName();
    const CString product = info->GetProductName();

    // 4. Registration needs administrator rights.
    const BOOL finished = IsInstallationFinished(company, product);
    const BOOL admin = IsUserAnAdmin();
    const bool unregister = cmdInfo.m_nShellCommand == CCommandLineInfo::AppUnregister;
    const bool asked = cmdInfo.m_bInstall || cmdInfo.m_nShellCommand == CCommandLineInfo::AppRegister;
    const bool firstStart = !finished && startedByUser;
    if (!admin && (asked || unregister))
    {
        m_reloader.Activate();
        return FALSE;
    }
    // Without rights a first start cannot register, and no instance with rights will come after this
    // one: it runs unregistered, and a later start with rights finishes the installation.
    if (admin && (asked || firstStart))
        SetInstallationFinished(company, product, FALSE);

    // 5. The user-interface language: the one chosen in the settings, when it is there.
    CLanguageManager::Instance().SetActiveLanguage(CLanguageManagerSettings::instance().Load());

    // 6. The system log and the run-later queue.
    SystemLog::SetInstanceIndex(m_multiInstance.GetInstanceIndex());
    SystemLog& log = SystemLog::Instance();
    log.CreateLogWindow();
    CRunLaterQueue::Create();
    UseTrendDialogForFileTrends();

    // 7. Standard output and standard error into this instance's file in the log folder.
    delete m_redirect;
    m_redirect = new RedirectIOToFile(SystemLog::GetLogsFolder() + "/" + m_multiInstance.GetStdOutFileName());

    // 8. The version line.
    log.AddInfo(FormatVersionLine(product, GetProgramVersion()), UtcNow());

    // The program's settings file, before anything reads the settings.
    LoadApplicationConfiguration();

    // 9. Settings under Software\<company>\<profile of this instance>.
    m_registryKey = company;
    SetRegistryKey(m_registryKey);
    m_profileName = m_multiInstance.MakeInstanceName(info->GetProfileName());
    m_pszProfileName = m_profileName.GetString();
    SetConfigurationInstanceIndex(m_multiInstance.GetInstanceIndex());
    m_appName = m_multiInstance.MakeInstanceName(product);
    m_pszAppName = m_appName.GetString();

    // 10. Profile settings with the program's own recent-file list.
    LoadStdProfileSettings(0);
    delete m_pRecentFileList;
    m_pRecentFileList = new RecentFileList;
    m_pRecentFileList->ReadList();
    RegisterImagingTypes();

    // 11. Where file dialogs start.
    char documents[MAX_PATH] = {};
    const HRESULT folderResult = SHGetFolderPath(nullptr, CSIDL_PERSONAL, nullptr, 0, documents);
    if (SUCCEEDED(folderResult) && documents[0])
        SetFileDialogFirstFolder(CString(documents) + "\\" + info->GetDocumentsFolderName());

    CKorvalisModule& module = GetKorvalisModule();
    // 12. Unregistration ends the start.
    if (unregister)
    {
        HRESULT hr = UnregisterApplication(company, product) ? S_OK : E_FAIL;
        if (SUCCEEDED(hr))
            hr = module.UpdateRegistryFromResource(kKorvalisRegistryScript, FALSE);
        if (SUCCEEDED(hr))
            hr = module.UnregisterServer(FALSE);
        if (SUCCEEDED(hr) && module.GetTypeLib())
            hr = com::UnregisterTypeLibrary(*module.GetTypeLib(), cmdInfo.m_bRegisterPerUser != FALSE);
        if (FAILED(hr))
            log.AddError(FormatString("Unregistering the program failed (0x%08X).", static_cast<unsigned>(hr)),
                         UtcNow());
        TraceCall("UnregisterObjectFactories");
        RemoveSkandorFromWord();
        AfxOleSetUserCtrl(FALSE);
        return FALSE;
    }

    // 13. Registration as COM local server; the class objects are registered in any case.
    RegisterApplication(company, product);
    if (IsClassRegistryWritable())
    {
        HRESULT hr = module.UpdateRegistryFromResource(kKorvalisRegistryScript, TRUE);
        if (SUCCEEDED(hr))
            hr = module.RegisterServer(TRUE);
        if (FAILED(hr))
            log.AddError(FormatString("Registering the program failed (0x%08X).", static_cast<unsigned>(hr)), UtcNow());
    }
    else
        TraceCall("class registry not writable");
    TraceCall("RegisterClassObjects");
    m_classObjectsRegistered = true;
    module.RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE);

    // 14. The shell's file class and extensions.
    if (admin)
    {
        CShellExtensionRegister shell(2);
    }

    // 15. Popup menus as toolkit popup bars (never destroyed: the register points at it to the end).
    static CXTPMenuDisplayImpl* menuDisplay = new CXTPMenuDisplayImpl;
    CDisplayMenuRegister::Instance().SetImplementation(menuDisplay);

    // 16. Imaging switches.
    CKaloSqManager::Disable(false);
    CKaloTypeVEGray::m_bEnableFakeTemperature = 1;
    CKaloTypeTCR::SetLoadTPOMessage(1);

    // 17. The help file.
    m_helpPath = GetPathToExe() + "/Help/" + company + "/" + info->GetHelpName() + ".chm";
    m_pszHelpFilePath = m_helpPath.GetString();

    // 18. Document templates: thermogram, subtraction, composition.
    m_thermoTemplate = new ThermoDocTemplate(RUNTIME_CLASS(ThermoFrame));
    AddDocTemplate(m_thermoTemplate);
    m_subtractionTemplate = new CSingleDocTemplate(149, RUNTIME_CLASS(CSubtractDoc), RUNTIME_CLASS(CMainFrame),
                                                   RUNTIME_CLASS(CSubtractView));
    AddDocTemplate(m_subtractionTemplate);
    m_compositionTemplate =
        new CSingleDocTemplate(150, RUNTIME_CLASS(CComposeDoc), RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CComposeView));
    AddDocTemplate(m_compositionTemplate);

    // 19. A DDE start.
    if (cmdInfo.m_nShellCommand == CCommandLineInfo::FileDDE)
        CKillDDEFrameWnd::KillDDE();

    // 20. Firewall and the data-acquisition test panel (neither exists here: recorded).
    if (admin)
    {
        AddApplicationToFirewall(GetPathToExe());
        TraceCall("ShellExecute " + GetPathToExe() + "/Pellicor.exe /RegServer");
    }

    // 21. The start-up project.
    if (startedByUser)
    {
        int canContinue = 1;
        ProjectManager::Instance().ReportStartupProblem(canContinue);
        if (!canContinue)
            return FALSE;
    }

    // 22. The splash window.
    if (cmdInfo.m_bShowSplash)
        m_splash = CSplashWindow::Create(GetProductInformation(), TRUE);

    // 23-26. The main frame and the libraries that dock to it.
    CMainFrame* frame = new CMainFrame;
    CKalo::Initialize(frame->GetPaneSite());
    KaloProprietaryInit();
    RealtimeFactory& realtime = RealtimeFactory::Instance();
    realtime.SetAppNames(company, product);
    realtime.DisableModules({});
    if (admin)
        realtime.InstallRun();
    OmnikitInit(frame->GetPaneSite());

    // 27, 28. The main window.
    m_pMainWnd = frame;
    if (!frame->LoadFrame(101, 0x00FF0000))
    {
        m_pMainWnd = nullptr;
        delete frame;
        return FALSE;
    }
    TraceCall("LoadFrame 101");
    m_appCommands = std::make_unique<AppCommandTarget>(this, frame);
    frame->SetAppCommandTarget(m_appCommands.get());
    frame->SetTitle(m_appName);
    frame->SetWindowText(m_appName);

    // 29. Reports: the logic, the templates, the notations, the add-in.
    SkandorLogicInit(&GetKorvalisModule());
    // Finished reports and template copies open in the desktop's word processor.
    CWordReportServer::Instance().SetDocumentOpener(
        [](const CString& path) {
            return reinterpret_cast<intptr_t>(ShellExecute(nullptr, "open", path, nullptr, nullptr, SW_SHOWNORMAL)) >
                   32;
        });
    if (!SkandorInstalledFlags::IsInstalled(SkandorInstalledFlags::e_Templates) &&
        GetReportTemplateStorage().InstallTemplates())
        SkandorInstalledFlags::SetInstalled(SkandorInstalledFlags::e_Templates, true);
    if (!CNotationsBriefcase::AreNotationsInstalled())
        CNotationsBriefcase(GetNotationsBriefcaseFolder()).Install();
    AddSkandorToWord();

    // 30. GPS, the word processor connection, the telnet server.
    GPSTracker::Instance();
    delete m_wordConnection;
    m_wordConnection = new WordConnection;
    m_telnet->Start();

    // 31. The splash window goes a moment after the frame came.
    if (m_splash)
        m_splash->Destroy(3000);
    m_splash = nullptr;

    // 32. Shell open.
    EnableShellOpen();
    if (cmdInfo.m_nShellCommand == CCommandLineInfo::FileDDE)
        AfxOleSetUserCtrl(TRUE);

    // 33. Shown under user control; hidden when COM started the program.
    if (AfxOleGetUserCtrl())
    {
        frame->ActivateFrame(m_nCmdShow);
        frame->SetFocus();
    }

    // 34. What the command line asks for (a new file is the empty start).
    if (cmdInfo.m_nShellCommand != CCommandLineInfo::FileNew)
        ProcessShellCommand(cmdInfo);

    // 35. Live and automation start as configured.
    RealtimeAutoStart::Instance().Run();

    // 36. Started.
    m_initialized = 1;
    if (!finished)
        SetInstallationFinished(company, product, TRUE);
    return TRUE;
}

int KorvalisApp::ExitInstance()
{
    // A program that ends within the splash's delay takes the splash with it.
    CSplashWindow::CloseAll();
    if (m_initialized)
    {
        SystemLog::Instance().AddInfo("Application normal exit.", UtcNow());
        ProcessControlMode::DestroyInstance();
        RealtimeFactory::Instance().FreeResources();
    }
    if (m_wordConnection)
    {
        // The scratch document goes unsaved, then the application quits without saving, so that
        // no hidden instance stays behind.
        m_wordConnection->CloseDocument();
        m_wordConnection->Quit();
        delete m_wordConnection;
        m_wordConnection = nullptr;
    }
    m_telnet->Stop();
    if (m_classObjectsRegistered)
    {
        TraceCall("RevokeClassObjects");
        GetKorvalisModule().RevokeClassObjects();
        m_classObjectsRegistered = false;
    }
    // A restart the program asked for starts now, in this copy's place.
    if (CModuleReloader::ForRestart().IsRestartPending())
    {
        m_multiInstance.Release();
        CString error;
        if (!CModuleReloader::ForRestart().StartPendingRestart(error))
            SystemLog::Instance().AddError("The program could not be started again: " + error, UtcNow());
    }
    CRunLaterQueue::Dispose();
    CKalo::Terminate();
    XTPImageManager()->RemoveAll();
    TraceCall("XTPImageManager disconnected");
    return CWinApp::ExitInstance();
}
CString GetNotationsBriefcaseFolder()
{
    CRefcountPtr<IApplicationInfo> info = CreateApplicationInfo();
    const CString company = info ? info->GetCompanyName() : CString();
    const CString product = info ? info->GetProductName() : CString();
    CString briefcase;
    GetCommonAppDataFolder(briefcase, company, product, "Notations", 0);
    if (briefcase.IsEmpty() && GetCommonAppDataFolder(briefcase, company, product, CString(), 1))
        briefcase += "/Notations";
    return briefcase;
}
} // namespace quarnet
