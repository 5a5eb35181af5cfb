#pragma once
// The application object of the analysis program: its members in the order they are built, its
// start-up (InitInstance) and its exit (ExitInstance).

#include "afx/WinApp.h"
#include "basalt/ProcessServices.h"
#include "basalt/ProgramMultiInstance.h"
#include "basalt/RefCount.h"
#include "basalt_desk/AboutWindow.h"
#include "basalt_desk/ModuleReloader.h"
#include "korvalis/shell/AppMessageSender.h"
#include "korvalis/shell/ApplicationMode.h"
#include "win/String.h"

#include <memory>
#include <vector>

class CDocTemplate;
class CDocument;
struct IStorage;

namespace quarnet
{
class AppCommandTarget;
class CMainFrame;
class CSplashWindow;
class RedirectIOToFile;
class TelnetCommandInterpreter;
class WordConnection;
class CKorvalisCommandLineInfo;
class CPreloadImage;
class ThermoDoc;

// The main thread's message of the deferred open requests: wParam 1 the pending path, 2 the list.
inline constexpr UINT kOpenLaterMessage = 3027;
// Application message sent on every idle pass, with the pass count as parameter.
inline constexpr int kIdleAppMessage = 21;
// The largest DDE command text carried out; longer ones are not acknowledged.
inline constexpr size_t kMaxDdeCommand = 519;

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

    using ImageList = std::vector<CRefcountPtr<CPreloadImage>>;
    // Opening files into the one thermogram document. The results are 1 on success, else 0.
    // Open requests are carried out only in the analysis mode without a running automation.
    bool CanOpenImages() const;
    // The File Open command: the file dialog with preview, then the image set or the preview.
    void OnFileOpen();
    // Opens chosen files as the image set; a sequence first in the list takes over alone.
    void OpenChosenFiles(const std::vector<CString>& paths);
    int OpenSequenceFile(const CString& path);
    // Replaces the document's image set (closing the current document with its prompts).
    int OpenImageFiles(const ImageList& images);
    // OpenImageFiles, then the paths joined by ";" become one recent-file entry.
    int OpenImageList(const ImageList& images);
    int OpenFolderAsSequence(const CString& folder, const std::vector<CString>& names);
    // Loads the document from the storage or saves it there (the automation interface), making
    // the document and its frame first when there is none; a failure passes on as an exception
    // and leaves no new document behind.
    void TransferStorage(IStorage* storage, BOOL save);
    // Store the request and post thread message 3027, so a calling automation client returns first.
    void OpenPathLater(const CString& path);
    void OpenFilesLater(const std::vector<CString>& paths);
    void OnOpenLater(WPARAM what, LPARAM);
    // Recent-file commands 57616 to 57631.
    BOOL OnOpenRecentEntry(UINT id);
    void OnUpdateRecentEntry(CCmdUI* pCmdUI);
    // Commands 180 and 33111: a new subtraction or composition document, titled "Picture
    // Subtraction" or "Compose Picture"; null when the template cannot make one.
    CDocument* NewSubtraction();
    CDocument* NewComposition();
    // Help, Contents: the help file in the desktop's viewer; where none is installed, the README
    // beside the program. A file that is missing or that the desktop cannot open is reported.
    void OnHelpContents();
    // The file that Help, Contents opens.
    CString GetHelpContentsPath() const;
    void OnNewSubtraction() { NewSubtraction(); }
    void OnNewComposition() { NewComposition(); }
    // The thermogram document when one exists, else null.
    ThermoDoc* GetThermoDoc() const;
    // The program's word processor connection (null before start-up and after exit).
    WordConnection* GetWordConnection() const { return m_wordConnection; }

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL PumpMessage() override;
    BOOL OnIdle(LONG lCount) override;

    // Whether the user may write the COM class registry: a key made under HKEY_CLASSES_ROOT\CLSID
    // can be created and deleted again.
    static BOOL IsClassRegistryWritable();

    // The program's version: major in bits 24 to 31, minor in 16 to 23, build in 0 to 15.
    virtual DWORD GetProgramVersion() const;
    // "<product> build <major>.<minor>.<build>".
    static CString FormatVersionLine(const CString& product, DWORD version);
    // What the About and splash windows say of the program: its name, version line, maker and
    // home page.
    CAboutWindow::ProductInfo GetProductInformation() const;

    CApplicationMode& GetApplicationMode() { return m_applicationMode; }
    const ProgramMultiInstance& GetMultiInstance() const { return m_multiInstance; }
    int IsInitialized() const { return m_initialized; }
    CDocTemplate* GetThermoTemplate() const { return m_thermoTemplate; }
    CDocTemplate* GetSubtractionTemplate() const { return m_subtractionTemplate; }
    CDocTemplate* GetCompositionTemplate() const { return m_compositionTemplate; }
    TelnetCommandInterpreter* GetTelnet() const { return m_telnet; }
    const CModuleReloader& GetReloader() const { return m_reloader; }

    DECLARE_MESSAGE_MAP()

private:
    void InstallLibraryWindowHooks();
    // The progress of the open operations in the main frame ("Buffering").
    void BeginOpenProgress();
    void StepOpenProgress(double percent);
    void EndOpenProgress();
    void RegisterImagingTypes();

    CApplicationMode m_applicationMode;
    CModuleReloader m_reloader;
    // The application-wide commands, offered every command last by the main frame.
    std::unique_ptr<AppCommandTarget> m_appCommands;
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
    WordConnection* m_wordConnection = nullptr;
    int m_initialized = 0;

    // Storage of the names the framework points at, and the splash window while it shows.
    CString m_registryKey;
    CString m_profileName;
    CString m_appName;
    CString m_helpPath;
    // Shown from the start until its delay after the frame came; it deletes itself when it goes.
    CSplashWindow* m_splash = nullptr;
    bool m_classObjectsRegistered = false;
};

// Where the notation sets of the briefcase lie: the program's common application data.
CString GetNotationsBriefcaseFolder();
} // namespace quarnet
