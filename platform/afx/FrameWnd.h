#pragma once
// CFrameWnd: a top-level window that holds control bars and one view (or the MDI client), loads its menu,
// accelerators and title from resources, routes commands through its active view and document before itself
// and the application, shows command prompts in its message bar and hosts the print preview.

#include "afx/Menu.h"
#include "afx/Wnd.h"

class CDocument;
class CDocTemplate;
class CView;
class CFrameWnd;
class CControlBar;

// Frame styles (the frame keeps them in its window style).
#define FWS_ADDTOTITLE 0x00008000L
#define FWS_PREFIXTITLE 0x00040000L
#define FWS_SNAPTOBARS 0x00020000L

// Child ids the framework gives the parts of a frame.
#define AFX_IDW_CONTROLBAR_FIRST 0xE800
#define AFX_IDW_CONTROLBAR_LAST 0xE8FF
#define AFX_IDW_TOOLBAR 0xE800
#define AFX_IDW_STATUS_BAR 0xE801
#define AFX_IDW_PREVIEW_BAR 0xE802
#define AFX_IDW_RESIZE_BAR 0xE803
#define AFX_IDW_DOCKBAR_TOP 0xE81B
#define AFX_IDW_DOCKBAR_LEFT 0xE81C
#define AFX_IDW_DOCKBAR_RIGHT 0xE81D
#define AFX_IDW_DOCKBAR_BOTTOM 0xE81E
#define AFX_IDW_PANE_FIRST 0xE900
#define AFX_IDW_PANE_LAST 0xE9FF

// Framework strings: the idle prompt of the message bar.
#define AFX_IDS_IDLEMESSAGE 0xE001
#define AFX_IDS_UNTITLED 0xF000

// Framework-private messages, numbered as the framework numbers them.
#define WM_QUERYAFXWNDPROC 0x0360
#define WM_SIZEPARENT 0x0361
#define WM_SETMESSAGESTRING 0x0362
#define WM_INITIALUPDATE 0x0364
#define WM_RECALCPARENT 0x0368
#define WM_POPMESSAGESTRING 0x0375

// The preview's own commands.
#define AFX_ID_PREVIEW_CLOSE 0xE300
#define AFX_ID_PREVIEW_NUMPAGE 0xE301
#define AFX_ID_PREVIEW_NEXT 0xE302
#define AFX_ID_PREVIEW_PREV 0xE303
#define AFX_ID_PREVIEW_PRINT 0xE304
#define AFX_ID_PREVIEW_ZOOMIN 0xE305
#define AFX_ID_PREVIEW_ZOOMOUT 0xE306

#define AFX_WS_DEFAULT_VIEW (WS_CHILD | WS_VISIBLE | WS_BORDER)

#ifndef CW_USEDEFAULT
#define CW_USEDEFAULT ((int)0x80000000)
#endif

// What WM_SIZEPARENT carries: the rectangle still free (bars take their part from it) and, for a query,
// the size the bars want.
struct AFX_SIZEPARENTPARAMS
{
    void* hDWP;
    RECT rect;
    SIZE sizeTotal;
    BOOL bStretch;
};

// What a frame's creation passes to the view it makes (and a document template to the frame).
struct CCreateContext
{
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

// What a frame saves while it shows the print preview, so that leaving it puts everything back.
struct CPrintPreviewState
{
    UINT nIDMainPane = AFX_IDW_PANE_FIRST;
    HMENU hMenu = nullptr;
    DWORD dwStates = 0;
    HWND hWndFocus = nullptr;
    HACCEL hAccelTable = nullptr;
    // The frame's own record: the pane the preview replaces and the children it hid.
    HWND hWndMainPane = nullptr;
    HWND hWndHidden[64] = {};
    int nHidden = 0;
};

class CFrameWnd : public CWnd
{
    DECLARE_DYNCREATE(CFrameWnd)
public:
    // The framework's default placement (every coordinate CW_USEDEFAULT).
    static const CRect rectDefault;

    CFrameWnd();
    ~CFrameWnd() override;

    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
                        const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr, LPCTSTR lpszMenuName = nullptr,
                        DWORD dwExStyle = 0, CCreateContext* pContext = nullptr);
    // Creates the frame with the title (the text up to the first '\n' of string nIDResource), the menu and
    // the accelerators of resource nIDResource; a resource that is not there is simply not used.
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);

    BOOL IsFrameWnd() const override { return TRUE; }

    // The active view and document; for an MDI frame those of the active child.
    CView* GetActiveView() const;
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    virtual CDocument* GetActiveDocument();
    // The frame that holds the active view: this frame, or for an MDI frame its active child.
    virtual CFrameWnd* GetActiveFrame();
    // Shows and activates the frame (nCmdShow -1: show normally, or restore a minimised frame).
    virtual void ActivateFrame(int nCmdShow = -1);
    // Sends WM_INITIALUPDATE to the views and activates the frame.
    virtual void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);

    // Layout: the control bars first, the rest to the view or client.
    virtual void RecalcLayout(BOOL bNotify = TRUE);
    void DelayRecalcLayout(BOOL bNotify = TRUE);
    // Title: the frame's title with the active document's name when FWS_ADDTOTITLE is set.
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    void UpdateFrameTitleForDocument(LPCTSTR lpszDocName);
    void DelayUpdateFrameTitle();
    void SetTitle(LPCTSTR lpszTitle) { m_strTitle = lpszTitle; }
    CString GetTitle() const { return m_strTitle; }

    // The message bar (the status bar, child AFX_IDW_STATUS_BAR unless a derived frame says otherwise)
    // and the prompts shown there.
    virtual CWnd* GetMessageBar();
    // The prompt of a command: string resource nID up to its first '\n'.
    virtual void GetMessageString(UINT nID, CString& rMessage) const;
    void SetMessageText(LPCTSTR lpszText);
    void SetMessageText(UINT nID);

    // Print preview: the frame hides its bars and views while the preview runs, then puts them back.
    virtual void OnSetPreviewMode(BOOL bPreview, CPrintPreviewState* pState);
    BOOL IsInPrintPreview() const { return m_lpfnCloseProc != nullptr; }
    void (*m_lpfnCloseProc)(CFrameWnd* pFrameWnd) = nullptr;

    // Routing: the active view (which passes on to its document and the template), the frame's own map,
    // then the application. A frame inside an MDI frame leaves the application to its parent frame.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // Frames are made with new and delete themselves when their window is gone.
    void PostNcDestroy() override;
    virtual HACCEL GetDefaultAccelerator();
    virtual HMENU GetWindowMenuPopup(HMENU hMenuBar);
    // Makes the frame's client: the view of pContext when it names one.
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);

    HMENU m_hMenuDefault = nullptr;
    HACCEL m_hAccelTable = nullptr;
    CString m_strTitle;
    UINT m_nIDHelp = 0;
    BOOL m_bAutoMenuEnable = TRUE;
    int m_nWindow = -1; // the window's number among several frames of one document; -1 when alone
    CPrintPreviewState* m_pPreviewState = nullptr;

    enum IdleFlags : int
    {
        idleMenu = 1,
        idleTitle = 2,
        idleNotify = 4,
        idleLayout = 8
    };
    int m_nIdleFlags = 0;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPopMessageString(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    afx_msg void OnUpdateKeyIndicator(CCmdUI* pCmdUI);
    afx_msg BOOL OnCommandHelp(UINT nID);

    // Creation of the frame's client (the view) when called by OnCreate.
    int OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    // Asks the active document of this frame whether it may close; the base asks every document shown here.
    virtual BOOL CanCloseFrame();

    CView* m_pViewActive = nullptr;
    UINT m_nIDTracking = 0;
    UINT m_nIDLastMessage = 0;
    BOOL m_bInRecalcLayout = FALSE;
    CString m_strMessage; // the last prompt shown when there is no message bar

    friend class CView;
    friend class CMDIFrameWnd;
    friend class CMDIChildWnd;
};

// The frame whose routing is in progress (for views that are routed through several frames).
CFrameWnd* AfxGetRoutingFrame();
