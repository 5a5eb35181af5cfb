#pragma once
// The application object of the analysis program: its members in the order they are built, its
// start-up (InitInstance) and its exit (ExitInstance).

#include "afx/WinApp.h"
#include "basalt/ProcessServices.h"
#include "basalt/ProgramMultiInstance.h"
#include "basalt_desk/ModuleReloader.h"
#include "korvalis/shell/AppMessageSender.h"
#include "korvalis/shell/ApplicationMode.h"
#include "win/String.h"

#include <vector>

class CDocTemplate;

namespace quarnet
{
class CMainFrame;
class CSplashWnd;
class RedirectIOToFile;
class TelnetCommandInterpreter;
class WordAutomationHolder;
class CKorvalisCommandLineInfo;

class KorvalisApp : public CWinApp, public AppMessageSender
{
public:
    // The number of program copies that keep settings of their own.
    static constexpr int kMaxInstances = 10;

    KorvalisApp();
    ~KorvalisApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    // Opening a file named on the command line or by the shell; the document work takes it over.
    CDocument* OpenDocumentFile(LPCTSTR lpszFileName) override;
    using CWinApp::OpenDocumentFile;

    // Whether the user may write the COM class registry: a key made under HKEY_CLASSES_ROOT\CLSID
    // can be created and deleted again.
    static BOOL IsClassRegistryWritable();

    // The program's version: major in bits 24 to 31, minor in 16 to 23, build in 0 to 15.
    virtual DWORD GetProgramVersion() const;
    // "<product> build <major>.<minor>.<build>".
    static CString FormatVersionLine(const CString& product, DWORD version);

    CApplicationMode& GetApplicationMode() { return m_applicationMode; }
    const ProgramMultiInstance& GetMultiInstance() const { return m_multiInstance; }
    int IsInitialized() const { return m_initialized; }
    CSplashWnd* GetSplash() const { return m_splash; }
    CDocTemplate* GetThermoTemplate() const { return m_thermoTemplate; }
    CDocTemplate* GetSubtractionTemplate() const { return m_subtractionTemplate; }
    CDocTemplate* GetCompositionTemplate() const { return m_compositionTemplate; }
    TelnetCommandInterpreter* GetTelnet() const { return m_telnet; }
    const CModuleReloader& GetReloader() const { return m_reloader; }

private:
    void InstallLibraryWindowHooks();
    void RegisterImagingTypes();
    CString ApplyInstanceNames();

    CApplicationMode m_applicationMode;
    CModuleReloader m_reloader;
    ProgramMultiInstance m_multiInstance{kMaxInstances};
    CGdiPlusManager m_gdiPlus;
    CurlInitializer m_curl;
    InvalidParameterHandler m_invalidParameterHandler;
    // The deferred open requests of the automation interface.
    CString m_pendingPath;
    std::vector<CString> m_pendingFiles;
    TelnetCommandInterpreter* m_telnet = nullptr;
    RedirectIOToFile* m_redirect = nullptr;
    CDocTemplate* m_thermoTemplate = nullptr;
    CDocTemplate* m_subtractionTemplate = nullptr;
    CDocTemplate* m_compositionTemplate = nullptr;
    WordAutomationHolder* m_wordHolder = nullptr;
    int m_initialized = 0;

    // Storage of the names the framework points at, and the splash window while it shows.
    CString m_registryKey;
    CString m_profileName;
    CString m_appName;
    CString m_helpPath;
    CSplashWnd* m_splash = nullptr;
    bool m_classObjectsRegistered = false;
};
} // namespace quarnet
