/*
 * Implements an MDI child frame whose parent window is the MDI client, with the MDI frame one
 * level above that. LoadFrame gathers title, menu and accelerators and hands over to Create, which
 * picks position and control id and makes the window. Activating, maximising, restoring and
 * destroying are requests sent to the client; WM_MDIACTIVATE then comes back to OnMDIActivate,
 * which switches the menu and tells the view. Title changes are passed up to the frame, and
 * GetMDIFrame may return null, so callers test it.
 */
#include "afx/MDIChildWnd.h"

#include "afx/Document.h"
#include "afx/Resource.h"
#include "afx/View.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
ON_WM_CREATE()
ON_WM_MDIACTIVATE()
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CMDIChildWnd::CMDIChildWnd() = default;

// A menu the child loaded itself (LoadFrame) is its m_hMenuDefault, freed by the base; a shared menu
// handed over by a template stays the template's.
CMDIChildWnd::~CMDIChildWnd() = default;

BOOL CMDIChildWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style |= WS_CHILD;
    cs.dwExStyle |= WS_EX_MDICHILD;
    return CFrameWnd::PreCreateWindow(cs);
}

// Fails before touching m_strTitle when neither the argument nor the main window is an MDI frame
// with a live client window.
BOOL CMDIChildWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                          CMDIFrameWnd* pParentWnd, CCreateContext* pContext)
{
    if (!pParentWnd)
        pParentWnd = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    if (!pParentWnd || !pParentWnd->m_hWndMDIClient || !::IsWindow(pParentWnd->m_hWndMDIClient))
        return FALSE;
    HWND client = pParentWnd->m_hWndMDIClient;
    m_strTitle = lpszWindowName ? lpszWindowName : "";
    RECT r = rect;
    if (r.left == CW_USEDEFAULT)
    {
        // New children cascade from the top left of the client, two thirds of its size.
        RECT area;
        ::GetClientRect(client, &area);
        int count = 0;
        for (HWND c = ::GetWindow(client, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
            if (::GetWindowLong(c, GWL_EXSTYLE) & WS_EX_MDICHILD)
                ++count;
        // With a 900 by 600 client, a caption height of 23 and nine children, the offset is (9 %
        // 8) * 23 = 23 and the size 600 by 400, giving {23, 23, 623, 423}. The modulo restarts the
        // cascade after eight children; the size never drops below 160 by 120.
        const int step = std::max(GetSystemMetrics(SM_CYCAPTION), 8);
        const int cx = std::max<int>((area.right - area.left) * 2 / 3, 160);
        const int cy = std::max<int>((area.bottom - area.top) * 2 / 3, 120);
        const int offset = (count % 8) * step;
        r = RECT{offset, offset, offset + cx, offset + cy};
    }
    // Created hidden; shown and activated below, so the client sees a complete child.
    const BOOL visible = (dwStyle & WS_VISIBLE) != 0;
    // Takes the lowest free id from AFX_IDM_FIRST_MDICHILD upwards, so the id of a destroyed child
    // is used again and no two children of the client share one.
    int id = AFX_IDM_FIRST_MDICHILD;
    while (::GetDlgItem(client, id))
        ++id;
    if (!CreateEx(WS_EX_MDICHILD, lpszClassName, lpszWindowName, (dwStyle & ~WS_VISIBLE) | WS_CHILD, r,
                  CWnd::FromHandle(client), static_cast<UINT>(id), pContext))
        return FALSE;
    if (visible)
    {
        ShowWindow(SW_SHOW);
        MDIActivate();
    }
    return TRUE;
}

// WS_VISIBLE is stripped from the style, so Create neither shows nor activates the child;
// ActivateFrame does that later. A parent that is not an MDI frame becomes null in the cast, and
// Create then falls back to the main window.
BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    m_nIDHelp = nIDResource;
    CString full;
    if (AfxLoadString(nIDResource, full))
    {
        // Only the part before the first newline is the title: "Chart\nSheet" gives "Chart". Text
        // without a newline is used whole.
        const int nl = full.Find('\n');
        m_strTitle = nl >= 0 ? full.Left(nl) : full;
    }
    // Handles already given through SetHandles win over the resource. Only a menu loaded here also
    // goes into m_hMenuDefault, which marks it as owned.
    if (!m_hMenuShared)
    {
        m_hMenuDefault = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(nIDResource));
        m_hMenuShared = m_hMenuDefault;
    }
    if (!m_hAccelTable)
        m_hAccelTable = ::LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(nIDResource));
    // Create assigns m_strTitle from its argument, so it is given a copy and not the member
    // itself.
    const CString title = m_strTitle;
    return Create(nullptr, title, dwDefaultStyle & ~WS_VISIBLE, rectDefault, dynamic_cast<CMDIFrameWnd*>(pParentWnd),
                  pContext);
}

int CMDIChildWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    return CFrameWnd::OnCreate(lpCreateStruct);
}

// Climbs two levels, child to client to frame. The permanent lookup yields null when the frame
// window has no lasting CWnd object.
CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const
{
    HWND client = ::GetParent(m_hWnd);
    return client ? dynamic_cast<CMDIFrameWnd*>(CWnd::FromHandlePermanent(::GetParent(client))) : nullptr;
}

void CMDIChildWnd::MDIDestroy()
{
    if (HWND client = ::GetParent(m_hWnd))
        ::SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIActivate()
{
    if (HWND client = ::GetParent(m_hWnd))
        ::SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIMaximize()
{
    if (HWND client = ::GetParent(m_hWnd))
        ::SendMessage(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIRestore()
{
    if (HWND client = ::GetParent(m_hWnd))
        ::SendMessage(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

// Call before LoadFrame to keep it from loading its own. A null menu replaces the current one,
// while a null accelerator table leaves the old one in place.
void CMDIChildWnd::SetHandles(HMENU hMenu, HACCEL hAccel)
{
    m_hMenuShared = hMenu;
    if (hAccel)
        m_hAccelTable = hAccel;
}

BOOL CMDIChildWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    MDIDestroy();
    return TRUE;
}

void CMDIChildWnd::OnDestroy()
{
    // Client and frame are looked up first, while the window is still in its parent chain; the
    // steps after the base handler rely on them.
    HWND client = ::GetParent(m_hWnd);
    CMDIFrameWnd* frame = GetMDIFrame();
    // The child's accelerator table may be the template's; the template owns it then.
    if (m_hAccelTable && frame && m_hAccelTable == frame->m_hAccelTable)
        m_hAccelTable = nullptr;
    CFrameWnd::OnDestroy();
    if (client)
        quarnet::afx::detail::MdiChildDestroyed(client, m_hWnd);
    if (frame && ::IsWindow(frame->m_hWnd))
        frame->OnUpdateFrameTitle(TRUE);
}

void CMDIChildWnd::ActivateFrame(int nCmdShow)
{
    CMDIFrameWnd* frame = GetMDIFrame();
    BOOL maximized = FALSE;
    CMDIChildWnd* active = frame ? frame->MDIGetActive(&maximized) : nullptr;
    // A visible child that is not minimised keeps -1, so ShowWindow is skipped and its size and
    // state stay as they are.
    if (nCmdShow == -1)
    {
        // A new child in a client whose active child is maximised is shown maximised as well.
        if (!IsWindowVisible())
            nCmdShow = (maximized && active != this) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
        else if (IsIconic())
            nCmdShow = SW_RESTORE;
    }
    if (nCmdShow == SW_SHOWMAXIMIZED)
        nCmdShow = SW_MAXIMIZE;
    if (nCmdShow != -1)
        ShowWindow(nCmdShow);
    MDIActivate();
    if (frame && !frame->IsWindowVisible())
        frame->ActivateFrame();
    if (frame)
        frame->OnUpdateFrameTitle(TRUE);
}

// Only the active child passes the update on to the frame.
void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    CFrameWnd::OnUpdateFrameTitle(bAddToTitle);
    if (CMDIFrameWnd* frame = GetMDIFrame(); frame && frame->MDIGetActive() == this)
        frame->OnUpdateFrameTitle(TRUE);
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG* pMsg)
{
    // The MDI frame translates the active child's accelerators; nothing more to do here.
    return CWnd::PreTranslateMessage(pMsg);
}

// The view is deactivated when the child loses activation; on gaining it, menu and title are set
// before the view is told. Without a shared menu the frame keeps the one it shows.
void CMDIChildWnd::OnMDIActivate(BOOL bActivate, CWnd*, CWnd*)
{
    CView* view = GetActiveView();
    if (!bActivate && view)
        view->OnActivateView(FALSE, view, view);
    if (bActivate)
    {
        if (CMDIFrameWnd* frame = GetMDIFrame())
        {
            // The frame shows the menu of the document type that is active.
            if (m_hMenuShared && frame->m_hWndMDIClient)
                ::SendMessage(frame->m_hWndMDIClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(m_hMenuShared), 0);
            frame->OnUpdateFrameTitle(TRUE);
        }
        if (view)
            view->OnActivateView(TRUE, view, view);
    }
}

// Maximising and restoring also arrive as size changes, and a maximised child's title appears in
// the frame's caption, so the frame's title is refreshed too.
void CMDIChildWnd::OnSize(UINT nType, int cx, int cy)
{
    CFrameWnd::OnSize(nType, cx, cy);
    if (CMDIFrameWnd* frame = GetMDIFrame())
        frame->DelayUpdateFrameTitle();
}
