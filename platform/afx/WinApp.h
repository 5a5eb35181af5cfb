#pragma once
// CWinThread and CWinApp: the message loop with idle processing, the command line, shell open and DDE,
// the profile and the recent-file list.

#include "afx/Wnd.h"

#include <vector>

class CRecentFileList;
class CDocument;
class CDocManager;
class CDocTemplate;
class CPrintDialog;
struct PRINTDLG;
struct __POSITION;
typedef __POSITION* POSITION;

// The framework's command ids that the application's own map uses.
#define ID_FILE_NEW 0xE100
#define ID_FILE_OPEN 0xE101
#define ID_FILE_CLOSE 0xE102
#define ID_FILE_SAVE 0xE103
#define ID_FILE_SAVE_AS 0xE104
#define ID_FILE_PAGE_SETUP 0xE105
#define ID_FILE_PRINT_SETUP 0xE106
#define ID_FILE_PRINT 0xE107
#define ID_FILE_PRINT_DIRECT 0xE108
#define ID_FILE_PRINT_PREVIEW 0xE109
#define ID_FILE_MRU_FIRST 0xE110
#define ID_FILE_MRU_FILE1 0xE110
#define ID_FILE_MRU_FILE16 0xE11F
#define ID_FILE_MRU_LAST 0xE11F
#define ID_APP_ABOUT 0xE140
#define ID_APP_EXIT 0xE141
#define ID_HELP_INDEX 0xE142
#define ID_HELP_FINDER 0xE143
#define ID_HELP_USING 0xE144
#define ID_CONTEXT_HELP 0xE145
#define ID_HELP 0xE146
#define ID_DEFAULT_HELP 0xE147
#define AFX_IDS_APP_TITLE 0xE000

class CWinThread : public CCmdTarget
{
public:
    CWinThread();
    ~CWinThread() override;

    CWnd* m_pMainWnd = nullptr;
    CWnd* m_pActiveWnd = nullptr;
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = FALSE;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The message loop: idle processing while the queue is empty, PumpMessage otherwise, until WM_QUIT.
    virtual int Run();
    virtual BOOL PumpMessage();
    virtual BOOL OnIdle(LONG lCount);
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL IsIdleMessage(MSG* pMsg);
    virtual CWnd* GetMainWnd();
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // The message of the current pump step.
    MSG m_msgCur{};

    DECLARE_MESSAGE_MAP()

protected:
    // Thread messages (hwnd null) through ON_THREAD_MESSAGE / ON_REGISTERED_THREAD_MESSAGE entries.
    BOOL DispatchThreadMessageEx(MSG* pMsg);
    POINT m_ptCursorLast{-1, -1};
    UINT m_nMsgLast = 0;
    int m_nExitCode = 0;
};

class CCommandLineInfo
{
public:
    enum
    {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppRegister,
        AppUnregister,
        RestartByRestartManager,
        FileNothing = -1
    } m_nShellCommand = FileNew;

    CCommandLineInfo() = default;
    virtual ~CCommandLineInfo() = default;
    // One argument: a flag when bFlag (the leading '/' or '-' removed), else a parameter.
    virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    BOOL m_bRegisterPerUser = FALSE;
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;
    // The DDE command text of a start in the DDE form ("/dde" followed by the command).
    CString m_strDDECommand;

protected:
    void ParseParamFlag(const char* pszParam);
    void ParseParamNotFlag(const char* pszParam);
    void ParseLast(BOOL bLast);
};

class CWinApp : public CWinThread
{
public:
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    // The program's arguments; ParseCommandLine reads them (set by the program's main or by tests).
    void SetCommandLine(int argc, const char* const* argv);
    // The arguments as set, the program's own name first.
    std::vector<CString> GetCommandLine() const;
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    // Carries out what the command line asked; FALSE ends the program (for example when a DDE-form start
    // handed its command to the instance that was already running).
    BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);
    // Makes this instance the one that DDE-form starts hand their commands to.
    void EnableShellOpen();
    void RegisterShellFileTypes(BOOL bCompat = FALSE);
    // Executes a DDE command text: [open("path")] opens through OpenDocumentFile, [print("path")] as well.
    virtual BOOL OnDDECommand(LPTSTR lpszCommand);
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName, BOOL bAddToMRU);
    virtual void AddToRecentFileList(LPCTSTR lpszPathName);

    // The profile: under HKEY_CURRENT_USER\Software\<registry key>\<application name> after SetRegistryKey.
    void SetRegistryKey(LPCTSTR lpszRegistryKey);
    void SetRegistryKey(UINT nIDRegistryKey);
    UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault);
    BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue);
    CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr);
    BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);
    // *ppData is allocated with new[] and owned by the caller.
    BOOL GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE* ppData, UINT* pBytes);
    BOOL WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE pData, UINT nBytes);
    HKEY GetAppRegistryKey();
    HKEY GetSectionKey(LPCTSTR lpszSection);
    // Reads the recent-file list (nMaxMRU entries) from the profile.
    void LoadStdProfileSettings(UINT nMaxMRU = 4);

    HCURSOR LoadStandardCursor(LPCTSTR lpszCursorName) const;
    HCURSOR LoadCursor(UINT nIDResource) const;
    HICON LoadIcon(UINT nIDResource) const;
    HICON LoadStandardIcon(LPCTSTR lpszIconName) const;
    virtual int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt);
    virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = 0);
    // Opens the help file (m_pszHelpFilePath) with the desktop's viewer; when the file is missing or
    // no viewer takes it, the standard message naming the file.
    virtual void HtmlHelp(DWORD_PTR dwData, UINT nCmd = 0);

    BOOL OnIdle(LONG lCount) override;
    int Run() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Sends WM_IDLEUPDATECMDUI through the main window, so bars and dialogs update their command state.
    void UpdateIdleCommandUI();
    // Updates the command state of a window's children and its menu through the application's routing.
    void SaveStdProfileSettings();

    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszRegistryKey = nullptr;
    LPCTSTR m_pszProfileName = nullptr;
    LPCTSTR m_pszExeName = nullptr;
    LPCTSTR m_pszHelpFilePath = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPTSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    CRecentFileList* m_pRecentFileList = nullptr;
    UINT m_nNumPreviewPages = 0;

    // Documents: the templates (the application's document manager owns them once added).
    void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    // Asks every modified document whether it is saved; FALSE when one of them is to stay open.
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    int GetOpenDocumentCount();
    CDocManager* m_pDocManager = nullptr;
    afx_msg void OnFileNew();
    afx_msg void OnFileOpen();

    // The printer: the application's printer settings (made from the default printer on first use) as
    // movable blocks, the print dialog over them, and print setup (command 57606).
    BOOL GetPrinterDeviceDefaults(PRINTDLG* pPrintDlg);
    virtual INT_PTR DoPrintDialog(CPrintDialog* pPD);
    void SelectPrinter(HANDLE hDevNames, HANDLE hDevMode, BOOL bFreeOld = TRUE);
    BOOL CreatePrinterDC(CDC& dc);
    afx_msg void OnFilePrintSetup();
    // Help's contents: HtmlHelp on the application's help file.
    afx_msg void OnHelpFinder();
    HANDLE m_hDevMode = nullptr;
    HANDLE m_hDevNames = nullptr;

    afx_msg void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
    afx_msg BOOL OnOpenRecentFile(UINT nID);
    afx_msg void OnAppExit();

    DECLARE_MESSAGE_MAP()

private:
    // The document manager and printer blocks go with the application (done where they are made).
    void ReleaseDocumentsAndPrinter();
    CDocument* OpenDocumentThroughTemplates(LPCTSTR lpszFileName);
    struct Impl;
    Impl* m_impl;
};

CWinApp* AfxGetApp();
CWinThread* AfxGetThread();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstResource);
LPCTSTR AfxGetAppName();

#define ON_REGISTERED_THREAD_MESSAGE(nMessageVariable, memberFxn)                                                      \
    {AfxEntryRegistered,                                                                                               \
     0,                                                                                                                \
     0,                                                                                                                \
     0,                                                                                                                \
     0,                                                                                                                \
     &(nMessageVariable),                                                                                              \
     [](CCmdTarget* t, AFX_MSGCALL& c) -> BOOL                                                                         \
     {                                                                                                                 \
         AFX_THIS(t)->memberFxn(c.wParam, c.lParam);                                                                   \
         return TRUE;                                                                                                  \
     }},
