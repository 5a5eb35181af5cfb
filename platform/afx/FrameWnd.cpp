/*
 * Runs frame windows: creation with menu and first view, layout of the bars around the main pane,
 * title, status messages, command routing and closing. LoadFrame leads through Create to OnCreate,
 * which makes the view and lays out; InitialUpdateFrame then activates the view and can show the
 * frame. Delayed layout and title requests only set bits in m_nIdleFlags, which OnIdleUpdateCmdUI
 * carries out. The active view decides which document supplies the title and which objects hear a
 * command first. A frame deletes itself after its window is destroyed.
 */
#include "afx/FrameWnd.h"

#include "afx/Document.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "afx/View.h"
#include "afx/WinApp.h"

#include <algorithm>
#include <iterator>
#include <vector>

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

namespace
{
// Frames whose routing is in progress on this thread, innermost last.
thread_local std::vector<CFrameWnd*> t_routingFrames;

// Keeps the frame on the stack for the length of one OnCmdMsg, whichever return or exception ends
// it. A copy would pop twice, hence the deleted copying.
struct RoutingFrameSentry
{
    explicit RoutingFrameSentry(CFrameWnd* frame) { t_routingFrames.push_back(frame); }
    ~RoutingFrameSentry() { t_routingFrames.pop_back(); }
    RoutingFrameSentry(const RoutingFrameSentry&) = delete;
    RoutingFrameSentry& operator=(const RoutingFrameSentry&) = delete;
};

bool IsKeyMessage(UINT message)
{
    return message >= WM_KEYFIRST && message <= WM_KEYLAST;
}
} // namespace

// The innermost frame now routing on the calling thread, null outside OnCmdMsg. While an outer
// frame's command passes through an inner frame, this is the inner one.
CFrameWnd* AfxGetRoutingFrame()
{
    return t_routingFrames.empty() ? nullptr : t_routingFrames.back();
}

// ---------------------------------------------------------------------------------------------------------------
// CWnd's frame helpers

CFrameWnd* CWnd::GetParentFrame() const
{
    if (!m_hWnd)
        return nullptr;
    // Starts at the parent, so a frame asked for its parent frame does not find itself.
    for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h))
    {
        // Looks up only windows that already have a lasting CWnd; others are passed over without
        // wrapping them.
        CWnd* w = CWnd::FromHandlePermanent(h);
        if (w && w->IsFrameWnd())
            return static_cast<CFrameWnd*>(w);
    }
    return nullptr;
}

// Climbs from frame to frame until one has no frame around it; a frame counts as its own starting
// point. Null when the window lies in no frame.
CFrameWnd* CWnd::GetTopLevelFrame() const
{
    if (!m_hWnd)
        return nullptr;
    CFrameWnd* frame = IsFrameWnd() ? static_cast<CFrameWnd*>(const_cast<CWnd*>(this)) : GetParentFrame();
    while (frame)
    {
        CFrameWnd* outer = frame->GetParentFrame();
        if (!outer)
            break;
        frame = outer;
    }
    return frame;
}

// Offers one shared layout record to the child bars in turn, each cutting its strip from
// layout.rect, then gives the rest to the nIDLeftOver child. In an 800 by 600 client area, a top
// bar of 30 and a bottom bar of 20 leave (0, 30)-(800, 580).
void CWnd::RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, UINT nFlags, LPRECT lpRectParam,
                          LPCRECT lpRectClient, BOOL bStretch)
{
    if (!m_hWnd)
        return;
    // The no-leftover flag is masked out first, so a query is recognised with or without it.
    const bool query = (nFlags & ~reposNoPosLeftOver) == reposQuery;
    AFX_SIZEPARENTPARAMS layout{};
    layout.bStretch = bStretch;
    // Null tells the bars to measure only. The 1 is a mere mark for a real layout, not a handle to
    // pass to window functions.
    layout.hDWP = query ? nullptr : reinterpret_cast<void*>(1);
    if (lpRectClient)
        layout.rect = *lpRectClient;
    else
        GetClientRect(&layout.rect);

    // The children are asked in window order, so an earlier bar takes the outer strip and later
    // ones share what it leaves.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    {
        const UINT id = static_cast<UINT>(::GetDlgCtrlID(child));
        if (id >= nIDFirst && id <= nIDLast && id != nIDLeftOver)
            ::SendMessage(child, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
    }

    // A query moves nothing: it reports the remaining rectangle when stretching, otherwise the
    // total size the bars added up, placed at the origin.
    if (query)
    {
        if (lpRectParam)
        {
            if (bStretch)
                *lpRectParam = layout.rect;
            else
                *lpRectParam = RECT{0, 0, layout.sizeTotal.cx, layout.sizeTotal.cy};
        }
        return;
    }
    if (nIDLeftOver == 0 || (nFlags & reposNoPosLeftOver))
        return;
    RECT r = layout.rect;
    // Here lpRectParam is read as four margins, not as a rectangle: a left of 5 moves the left
    // edge in by 5, a right of 5 the right edge.
    if ((nFlags & reposExtra) && lpRectParam)
    {
        r.left += lpRectParam->left;
        r.top += lpRectParam->top;
        r.right -= lpRectParam->right;
        r.bottom -= lpRectParam->bottom;
    }
    // Bars larger than the client area can cross the edges over; top 30 and bottom 20 become an
    // empty height at 30 instead of a negative one.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    if (CWnd* leftOver = GetDlgItem(static_cast<int>(nIDLeftOver)))
        leftOver->MoveWindow(&r);
}

// ---------------------------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_WM_ACTIVATE()
ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
ON_MESSAGE(WM_POPMESSAGESTRING, OnPopMessageString)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;

// Destroying a window also destroys the menu set on it, so the handle is tested before it is freed
// here.
CFrameWnd::~CFrameWnd()
{
    if (m_hMenuDefault && ::IsMenu(m_hMenuDefault))
        ::DestroyMenu(m_hMenuDefault);
    if (m_hAccelTable)
        ::DestroyAcceleratorTable(m_hAccelTable);
}

// A caller may leave the class name null, as LoadFrame does; it has to be filled in before the
// window is created.
BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (cs.lpszClass == nullptr)
        cs.lpszClass = "AfxFrameOrView";
    // A top-level frame that shows the document's name gets it in its title.
    return CWnd::PreCreateWindow(cs);
}

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                       LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext)
{
    m_strTitle = lpszWindowName ? lpszWindowName : "";
    if (lpszMenuName)
    {
        // A missing menu is no error: the frame is created without one, or with the menu it
        // already held.
        HMENU menu = ::LoadMenu(AfxGetResourceHandle(), lpszMenuName);
        if (menu)
        {
            if (m_hMenuDefault && m_hMenuDefault != menu && ::IsMenu(m_hMenuDefault))
                ::DestroyMenu(m_hMenuDefault);
            m_hMenuDefault = menu;
        }
    }
    RECT r = rect;
    // Only the left edge is tested for the default mark. On a 1920 by 1080 screen the result is
    // 1440 by 810, at (40, 40)-(1480, 850).
    if (r.left == CW_USEDEFAULT)
    {
        // The framework's default placement: a window of a comfortable size near the top left of the screen.
        const int cx = std::max(320, GetSystemMetrics(SM_CXSCREEN) * 3 / 4);
        const int cy = std::max(240, GetSystemMetrics(SM_CYSCREEN) * 3 / 4);
        r = RECT{40, 40, 40 + cx, 40 + cy};
    }
    // The context travels as the creation parameter and comes out again in OnCreate, which hands
    // it to the client creation.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, r, pParentWnd, 0, pContext);
}

// One resource ID serves the title string, the accelerator table and the menu. None of the three
// has to exist for the frame to be created.
BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    m_nIDHelp = nIDResource;
    CString full;
    if (AfxLoadString(nIDResource, full))
    {
        // Only the first line of the string is the frame's title.
        const int nl = full.Find('\n');
        m_strTitle = nl >= 0 ? full.Left(nl) : full;
    }
    // A table loaded earlier is kept, as its handle would otherwise be lost without being freed.
    if (!m_hAccelTable)
        m_hAccelTable = ::LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(nIDResource));
    // A separate copy, because Create assigns m_strTitle from the pointer it is given, which must
    // not point into m_strTitle itself.
    const CString title = m_strTitle;
    return Create(nullptr, title, dwDefaultStyle, rectDefault, pParentWnd, MAKEINTRESOURCE(nIDResource), 0, pContext);
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    return OnCreateHelper(lpCreateStruct,
                          lpCreateStruct ? static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams) : nullptr);
}

// The order matters: the menu changes the client area and the view must exist before the layout
// can place it. A result of -1 makes the window creation fail.
int CFrameWnd::OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext* pContext)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    // A child window has no menu bar, so a child frame only keeps its menu in m_hMenuDefault.
    if (m_hMenuDefault && !(GetStyle() & WS_CHILD))
        SetMenu(CMenu::FromHandle(m_hMenuDefault));
    if (!OnCreateClient(lpcs, pContext))
        return -1;
    RecalcLayout();
    return 0;
}

// Without a view class in the context the frame succeeds with an empty client area.
BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    if (pContext && pContext->m_pNewViewClass)
        return CreateView(pContext, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID)
{
    if (!pContext || !pContext->m_pNewViewClass)
        return nullptr;
    CObject* made = pContext->m_pNewViewClass->CreateObject();
    auto* view = dynamic_cast<CWnd*>(made);
    // The runtime class may give null or an object that is no window; delete copes with both.
    if (!view)
    {
        delete made;
        return nullptr;
    }
    // An empty rectangle is enough, since the RecalcLayout at the end of OnCreateHelper sizes the
    // pane.
    RECT none{0, 0, 0, 0};
    // The view's OnCreate joins it to the document named by the context.
    if (!view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, none, this, nID, pContext))
        return nullptr; // a view whose creation failed has deleted itself (PostNcDestroy)
    // The view brings its own sunken edge, so the frame gives up its border to avoid two.
    if (view->GetExStyle() & WS_EX_CLIENTEDGE)
        ModifyStyle(WS_BORDER, 0);
    return view;
}

// The frame must therefore be allocated with new, and pointers to it end with its window.
void CFrameWnd::PostNcDestroy()
{
    delete this;
}

void CFrameWnd::OnDestroy()
{
    if (m_pViewActive)
    {
        CView* old = m_pViewActive;
        // Cleared before the call, so a view that asks for the active view while being deactivated
        // gets null.
        m_pViewActive = nullptr;
        old->OnActivateView(FALSE, nullptr, old);
    }
    CWinApp* app = AfxGetApp();
    // Losing the main window ends the message loop. The pointer is cleared because this object is
    // about to delete itself.
    if (app && app->m_pMainWnd == this)
    {
        app->m_pMainWnd = nullptr;
        ::PostQuitMessage(0);
    }
    CWnd::OnDestroy();
}

BOOL CFrameWnd::CanCloseFrame()
{
    CDocument* doc = GetActiveDocument();
    return doc ? doc->CanCloseFrame(this) : TRUE;
}

// Picks one of four ways: end the print preview, close the application, close the document with
// its last frame, or destroy just this window. A refusal from the document or from SaveAllModified
// leaves everything open.
void CFrameWnd::OnClose()
{
    if (m_lpfnCloseProc)
    {
        // Closing while the print preview is shown ends the preview only.
        m_lpfnCloseProc(this);
        return;
    }
    // The document of this frame's own view: none for an MDI frame, whose documents are all asked below.
    CView* ownView = GetActiveView();
    CDocument* doc = ownView ? ownView->GetDocument() : nullptr;
    if (doc && !doc->CanCloseFrame(this))
        return;
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this)
    {
        // The main window closes the whole application: every document is asked (unless this frame's own
        // was just asked), then closed.
        if (!doc && !app->SaveAllModified())
            return;
        // Closing the documents may destroy this frame (and this object with it) when it shows one.
        const HWND self = m_hWnd;
        app->CloseAllDocuments(FALSE);
        // The local handle is tested first, as members may no longer exist at this point.
        if (::IsWindow(self))
            DestroyWindow();
        return;
    }
    if (doc && doc->m_bAutoDelete)
    {
        // The last frame of a document closes the document, which destroys its frames.
        int frames = 0;
        // Counts views that sit in other frames. Two views split inside this frame give 0 and the
        // document closes; one view in a second frame gives 1 and only this window goes.
        for (POSITION pos = doc->GetFirstViewPosition(); pos;)
        {
            CView* v = doc->GetNextView(pos);
            if (v && v->GetParentFrame() != this)
                ++frames;
        }
        if (frames == 0)
        {
            doc->PreCloseFrame(this);
            // May delete this frame along with the document, so nothing of the object is used
            // afterwards.
            doc->OnCloseDocument();
            return;
        }
    }
    DestroyWindow();
}

// A minimised frame has no room to lay out; restoring it brings another size message.
void CFrameWnd::OnSize(UINT nType, int, int)
{
    if (nType != SIZE_MINIMIZED)
        RecalcLayout();
}

// Hands the focus on to the active view, so that keys typed after the frame is activated reach it.
void CFrameWnd::OnSetFocus(CWnd*)
{
    if (m_pViewActive && IsWindow(m_pViewActive->m_hWnd))
        m_pViewActive->SetFocus();
}

void CFrameWnd::OnActivate(UINT nState, CWnd*, BOOL)
{
    if (m_pViewActive && nState != WA_INACTIVE)
        m_pViewActive->OnActivateFrame(nState, this);
}

void CFrameWnd::RecalcLayout(BOOL)
{
    // Moving children can bring further layout requests back here; the flag stops them from
    // nesting.
    if (m_bInRecalcLayout || !m_hWnd)
        return;
    m_bInRecalcLayout = TRUE;
    // This run satisfies a pending delayed request, so the idle handler need not repeat it.
    m_nIdleFlags &= ~idleLayout;
    // Asks children with IDs from 0 to 0xFFFF for their strips; the main pane gets the rest.
    RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST);
    m_bInRecalcLayout = FALSE;
}

// Several requests before the next idle time end in a single layout.
void CFrameWnd::DelayRecalcLayout(BOOL)
{
    m_nIdleFlags |= idleLayout;
}

void CFrameWnd::DelayUpdateFrameTitle()
{
    m_nIdleFlags |= idleTitle;
}

CView* CFrameWnd::GetActiveView() const
{
    return m_pViewActive;
}

// The active view is null while the old one is told, and already the new one when that is told.
// Setting the same view again sends nothing, and bNotify FALSE switches silently.
void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* old = m_pViewActive;
    if (pViewNew == old)
        return;
    m_pViewActive = nullptr;
    if (bNotify && old)
        old->OnActivateView(FALSE, pViewNew, old);
    m_pViewActive = pViewNew;
    if (bNotify && pViewNew)
        pViewNew->OnActivateView(TRUE, pViewNew, old);
}

// Follows the active view alone: null without one, even if the frame contains views.
CDocument* CFrameWnd::GetActiveDocument()
{
    CView* v = GetActiveView();
    return v ? v->GetDocument() : nullptr;
}

CFrameWnd* CFrameWnd::GetActiveFrame()
{
    return this;
}

void CFrameWnd::ActivateFrame(int nCmdShow)
{
    // With -1 the command is chosen here: a hidden frame is shown, a minimised one restored. A
    // frame already visible keeps -1 and is neither shown nor raised.
    if (nCmdShow == -1)
    {
        if (!IsWindowVisible())
            nCmdShow = SW_SHOWNORMAL;
        else if (IsIconic())
            nCmdShow = SW_RESTORE;
    }
    if (nCmdShow != -1)
    {
        ShowWindow(nCmdShow);
        BringWindowToTop();
    }
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    CView* view = GetActiveView();
    if (!view)
    {
        // The first view made inside the frame becomes the active one.
        if (CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST))
            if (auto* v = dynamic_cast<CView*>(pane))
            {
                // Silent for now, since the view is told below, after it has had its initial
                // update.
                SetActiveView(v, FALSE);
                view = v;
            }
    }
    // Views are filled before the frame is shown, so they do not first appear empty.
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    if (bMakeVisible)
    {
        if (view)
            view->OnActivateView(TRUE, view, view);
        ActivateFrame();
    }
    // The frames are numbered before the title is built, as the title carries the number.
    if (pDoc)
        pDoc->UpdateFrameCounts();
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if (GetStyle() & FWS_ADDTOTITLE)
    {
        CDocument* doc = GetActiveDocument();
        if (bAddToTitle && doc)
        {
            UpdateFrameTitleForDocument(doc->GetTitle());
            return;
        }
    }
    UpdateFrameTitleForDocument(nullptr);
}

// For frame title "Editor", document "Notes" and window number 2, the result is "Notes:2 - Editor"
// with FWS_PREFIXTITLE and "Editor - Notes:2" without. A null or empty name gives the frame's
// title alone.
void CFrameWnd::UpdateFrameTitleForDocument(LPCTSTR lpszDocName)
{
    m_nIdleFlags &= ~idleTitle;
    CString text;
    if (!(GetStyle() & FWS_ADDTOTITLE) || !lpszDocName || !*lpszDocName)
        text = m_strTitle;
    else
    {
        CString doc = lpszDocName;
        if (m_nWindow > 0)
        {
            CString n;
            n.Format(":%d", m_nWindow);
            doc += n;
        }
        if (GetStyle() & FWS_PREFIXTITLE)
            text = m_strTitle.IsEmpty() ? doc : doc + " - " + m_strTitle;
        else
            text = m_strTitle.IsEmpty() ? doc : m_strTitle + " - " + doc;
    }
    CString current;
    GetWindowText(current);
    // Setting an unchanged title would only repaint the caption.
    if (current != text)
        SetWindowText(text);
}

CWnd* CFrameWnd::GetMessageBar()
{
    return GetDlgItem(AFX_IDW_STATUS_BAR);
}

// Takes the part of the string before the line break. ID 0 or an unknown one leaves the message
// empty.
void CFrameWnd::GetMessageString(UINT nID, CString& rMessage) const
{
    CString text;
    rMessage.Empty();
    if (nID != 0 && AfxLoadString(nID, text))
    {
        const int nl = text.Find('\n');
        rMessage = nl >= 0 ? text.Left(nl) : text;
    }
}

void CFrameWnd::SetMessageText(LPCTSTR lpszText)
{
    // Sent, not posted: the handler copies the text before the call returns, so the caller's
    // buffer may go afterwards.
    SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(lpszText));
}

void CFrameWnd::SetMessageText(UINT nID)
{
    SendMessage(WM_SETMESSAGESTRING, static_cast<WPARAM>(nID), 0);
}

// Text in lParam wins over an ID in wParam. The result is the ID shown before, with which a caller
// can restore that message.
LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam)
{
    const UINT previous = m_nIDLastMessage;
    CString text;
    if (lParam)
        text = reinterpret_cast<LPCTSTR>(lParam);
    else if (wParam)
    {
        const UINT id = wParam == AFX_IDS_IDLEMESSAGE ? AFX_IDS_IDLEMESSAGE : static_cast<UINT>(wParam);
        GetMessageString(id, text);
    }
    m_nIDLastMessage = static_cast<UINT>(wParam);
    m_strMessage = text;
    if (CWnd* bar = GetMessageBar())
        bar->SetWindowText(text);
    return previous;
}

LRESULT CFrameWnd::OnPopMessageString(WPARAM wParam, LPARAM lParam)
{
    // Once the tracked message is the one on display there is nothing to replace, until another ID
    // has been shown.
    if (m_nIDTracking == m_nIDLastMessage)
        return 0;
    if (wParam)
        m_nIDTracking = static_cast<UINT>(wParam);
    return OnSetMessageString(wParam, lParam);
}

// Carries out what the two Delay methods asked for, then clears the bits so that a request runs
// once.
LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    if (m_nIdleFlags & idleLayout)
        RecalcLayout(m_nIdleFlags & idleNotify);
    if (m_nIdleFlags & idleTitle)
        OnUpdateFrameTitle(TRUE);
    m_nIdleFlags = 0;
    return 0;
}

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
}

BOOL CFrameWnd::OnCommandHelp(UINT)
{
    return FALSE;
}

HACCEL CFrameWnd::GetDefaultAccelerator()
{
    return m_hAccelTable;
}

HMENU CFrameWnd::GetWindowMenuPopup(HMENU)
{
    return nullptr;
}

// Accelerators come before the base class, so a key bound to a command does not also reach the
// focused control as input.
BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg && IsKeyMessage(pMsg->message))
    {
        // Accelerators of this frame turn keys into commands; the print preview has none of its own.
        if (HACCEL accel = GetDefaultAccelerator())
            if (::TranslateAccelerator(m_hWnd, accel, pMsg))
                return TRUE;
    }
    return CWnd::PreTranslateMessage(pMsg);
}

// Tries the active view, the frame, then the application, and stops at the first that handles the
// command. Code called on the way can find this frame through AfxGetRoutingFrame.
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    RoutingFrameSentry routing(this);
    // The active view first (it passes the command on to its document and template).
    if (CView* view = GetActiveView(); view && view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // A frame inside another frame (an MDI child) leaves the application to the outer frame, which routes
    // there after itself.
    if (GetParentFrame())
        return FALSE;
    if (CWinApp* app = AfxGetApp(); app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return FALSE;
}

// Entering records in pState what leaving needs, so both calls must be given the same state.
void CFrameWnd::OnSetPreviewMode(BOOL bPreview, CPrintPreviewState* pState)
{
    if (!pState)
        return;
    if (bPreview)
    {
        // The preview takes the frame's client area: the bars and the main pane are put aside.
        pState->hMenu = m_hMenuDefault;
        pState->hAccelTable = m_hAccelTable;
        pState->hWndFocus = ::GetFocus();
        pState->nHidden = 0;
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        {
            // Children already hidden are not recorded, so a bar the user had switched off stays
            // off after the preview.
            if (static_cast<UINT>(::GetDlgCtrlID(child)) == AFX_IDW_PREVIEW_BAR || !::IsWindowVisible(child))
                continue;
            // With the array full, a further child is left visible, as nothing could show it again
            // later.
            if (pState->nHidden < static_cast<int>(std::size(pState->hWndHidden)))
            {
                pState->hWndHidden[pState->nHidden++] = child;
                ::ShowWindow(child, SW_HIDE);
            }
        }
        pState->hWndMainPane = nullptr;
        if (CWnd* pane = GetDlgItem(static_cast<int>(pState->nIDMainPane)))
        {
            // The preview window becomes the pane that fills the frame.
            pState->hWndMainPane = pane->m_hWnd;
            // Frees the pane's ID, so the layout no longer finds the old pane under it.
            pane->SetDlgCtrlID(0);
        }
    }
    else
    {
        // The ID returns before the layout below, which looks the pane up by it.
        if (pState->hWndMainPane && ::IsWindow(pState->hWndMainPane))
            CWnd::FromHandle(pState->hWndMainPane)->SetDlgCtrlID(static_cast<int>(pState->nIDMainPane));
        // Windows may have been destroyed during the preview, so each handle is tested. SW_SHOWNA
        // leaves the activation alone, and the focus is put back separately.
        for (int i = 0; i < pState->nHidden; ++i)
            if (::IsWindow(pState->hWndHidden[i]))
                ::ShowWindow(pState->hWndHidden[i], SW_SHOWNA);
        pState->nHidden = 0;
        m_hAccelTable = pState->hAccelTable;
        if (pState->hWndFocus && ::IsWindow(pState->hWndFocus))
            ::SetFocus(pState->hWndFocus);
    }
    // Needed both ways, as the visible bars and the window holding the pane's ID have changed.
    RecalcLayout();
}
