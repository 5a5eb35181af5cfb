#pragma once
// The organiser's application object: its members in the order they are built, its start-up
// (InitInstance, with every way out), DDE open requests, the About command and its exit.

#include "afx/WinApp.h"
#include "basalt/ProcessServices.h"
#include "basalt_desk/ModuleReloader.h"
#include "olvex/OlvexCommandLineInfo.h"
#include "win/String.h"

namespace quarnet
{
class CMainFrame;
class CSplashWindow;

// Registers the imaging library's types once (before the first look-up fixes the list).
void RegisterOlvexImagingTypes();

class COlvexApp : public CWinApp
{
public:
    COlvexApp();
    ~COlvexApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL OnDDECommand(LPTSTR lpszCommand) override;

    // Whether the user may write the COM class registry: a key made under HKEY_CLASSES_ROOT\CLSID
    // can be created (and is deleted again).
    static BOOL IsClassesRootWritable();

    const COlvexCommandLineInfo& GetCommandLineInfo() const { return m_cmdInfo; }
    CModuleReloader& GetReloader() { return m_reloader; }
    CMainFrame* GetMainFrame() const;

    // The product name (title, message boxes) and the About window's texts.
    static const char* const kProductName;

    afx_msg void OnAppAbout();
    // The desktop asks the program to end (SIGTERM, logout): as Exit, without a question; what
    // cannot be saved is named on standard error, and the program ends.
    void OnSessionEnd();
    DECLARE_MESSAGE_MAP()

private:
    CGdiPlusManager m_gdiPlus;
    COlvexCommandLineInfo m_cmdInfo;
    CModuleReloader m_reloader;
    CString m_appName;
    CString m_helpPath;
    // The splash window from step 18 until step 29 hands it its delay (it then goes by itself).
    CSplashWindow* m_splash = nullptr;
};
} // namespace quarnet
