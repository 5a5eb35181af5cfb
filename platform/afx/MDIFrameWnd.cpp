/*
 * Plays the part of the MDI client that Windows would supply, and of the frame window that drives
 * it. ClientProc answers the WM_MDI messages for the class MDICLIENT and keeps the active child
 * and the menus on the client's window record. CMDIFrameWnd creates that client and then steers it
 * with messages, so the record of which child is active lives in the client and the frame asks for
 * it through MDIGetActive. Command routing, child accelerators and the frame title start from that
 * answer. MdiChildDestroyed picks a successor when the active child is torn down.
 */
#include "afx/MDIFrameWnd.h"

#include "afx/DocTemplate.h"
#include "afx/Document.h"
#include "afx/MDIChildWnd.h"
#include "afx/View.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"

#include <algorithm>
#include <vector>

using quarnet::afx::detail::WindowRecord;

namespace
{
// The MDI client's own state: the active child and the frame menu set through WM_MDISETMENU.
struct MdiClientData
{
    // This can outlive the window it names, so it is tested with IsWindow or searched for among
    // the live children before it is used.
    HWND active = nullptr;
    HMENU frameMenu = nullptr;
    HMENU windowMenu = nullptr;
};

MdiClientData& DataOf(WindowRecord& rec)
{
    // The state is made on first use, so callers never deal with a client that has none. The cast
    // below holds only while nothing else stores another type in the controlData of an MDI client.
    if (!rec.controlData)
        rec.controlData = std::make_shared<MdiClientData>();
    return *static_cast<MdiClientData*>(rec.controlData.get());
}

bool IsMdiChild(HWND h)
{
    // The extended style is what tells an MDI child from other windows that may sit inside the
    // client.
    return ::IsWindow(h) && (::GetWindowLong(h, GWL_EXSTYLE) & WS_EX_MDICHILD);
}

// The MDI children of a client in z order, top first.
std::vector<HWND> Children(HWND client)
{
    // Callers get a snapshot, because they move, restore, activate or reorder children while they
    // walk the list, and a live GW_HWNDNEXT walk would then skip or repeat windows.
    std::vector<HWND> out;
    for (HWND c = ::GetWindow(client, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
        if (IsMdiChild(c))
            out.push_back(c);
    return out;
}

bool IsMaximized(HWND h)
{
    return ::IsWindow(h) && (::GetWindowLong(h, GWL_STYLE) & WS_MAXIMIZE);
}

void Activate(HWND client, HWND child)
{
    WindowRecord* rec = quarnet::afx::detail::Lookup(client);
    if (!rec)
        return;
    MdiClientData& data = DataOf(*rec);
    // A null child is allowed and leaves the client with no active child. Any other handle must be
    // a live MDI child directly below this client, so a stale handle or a child of another client
    // changes nothing.
    if (child && (!IsMdiChild(child) || ::GetParent(child) != client))
        return;
    HWND old = ::IsWindow(data.active) ? data.active : nullptr;
    if (child == old)
        return;
    // Read before anything changes, because the messages below run handlers that may alter or
    // destroy the old child.
    const bool keepMaximized = old && IsMaximized(old);
    // The new child is recorded before any message goes out, so a handler that asks for the active
    // child already gets the new one. After this line data is not touched again, since a handler
    // could destroy the client together with its record.
    data.active = child;
    if (child)
        ::SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (old)
    {
        ::SendMessage(old, WM_NCACTIVATE, FALSE, 0);
        ::SendMessage(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    }
    // The deactivation handlers above may have destroyed the new child, hence this second test.
    if (child && ::IsWindow(child))
    {
        // A maximised child hands its state on to the child that takes its place, as Windows does.
        if (keepMaximized && !IsMaximized(child))
        {
            ::ShowWindow(child, SW_MAXIMIZE);
            // The new child is maximised before the old one is restored, so one of the two covers
            // the client throughout.
            if (::IsWindow(old))
                ::ShowWindow(old, SW_RESTORE);
        }
        ::SendMessage(child, WM_NCACTIVATE, TRUE, 0);
        ::SendMessage(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
        if (::IsWindow(child))
            ::SetFocus(child);
    }
}

void PlaceIcon(HWND client, HWND child, int slot)
{
    const RECT r = quarnet::afx::detail::IconSlot(client, slot);
    ::SetWindowPos(child, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // The slot is remembered so that WM_SIZE can put the icon back in the same place once the
    // client has a new size.
    if (WindowRecord* rec = quarnet::afx::detail::Lookup(child))
        rec->iconSlot = slot;
}

void Arrange(HWND client, bool cascade, bool horizontal)
{
    RECT area;
    ::GetClientRect(client, &area);
    // Hidden and minimised children take no part in the arrangement. The rest keep their z order,
    // top first.
    std::vector<HWND> kids;
    for (HWND c : Children(client))
        if (::IsWindowVisible(c) && !(::GetWindowLong(c, GWL_STYLE) & WS_MINIMIZE))
            kids.push_back(c);
    if (kids.empty())
        return;
    // Children are restored before they are placed: one that kept WS_MAXIMIZE would be stretched
    // over the whole client again at the next WM_SIZE.
    for (HWND c : kids)
        if (IsMaximized(c))
            ::ShowWindow(c, SW_RESTORE);
    const int n = static_cast<int>(kids.size());
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    if (cascade)
    {
        // In a client of 900 by 600 with a step of 20, three children become 600 by 400 each and
        // sit at 0,0, then 20,20, then 40,40. The minimums of 80 and 60 keep the windows from
        // collapsing in a very small client.
        const int step = std::max(GetSystemMetrics(SM_CYCAPTION), 8);
        const int cw = std::max(w * 2 / 3, 80);
        const int ch = std::max(h * 2 / 3, 60);
        // Bottom of the z order first, so the active child ends on top at the last offset.
        for (int i = 0; i < n; ++i)
        {
            HWND c = kids[static_cast<size_t>(n - 1 - i)];
            ::SetWindowPos(c, nullptr, i * step, i * step, cw, ch, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return;
    }
    // Tiles: as many columns (or rows) as the square root asks, the rest spread evenly.
    int major = 1;
    while (major * major < n)
        ++major;
    // Rounded up, so that a last, shorter line takes the remainder. Five children give major 3 and
    // (5 + 2) / 3 = 2 lines, the first with three tiles and the second with two. Four children
    // give two lines of two.
    const int lines = (n + major - 1) / major;
    int index = 0;
    for (int line = 0; line < lines; ++line)
    {
        const int inLine = std::min(major, n - index);
        for (int k = 0; k < inLine; ++k, ++index)
        {
            // Each edge is computed from the full extent instead of adding up a rounded tile size,
            // so neighbours share an edge and the last tile reaches the border. An extent of 100
            // split in three gives 0 to 33, 33 to 66 and 66 to 100.
            RECT r;
            if (horizontal)
                r = RECT{w * k / inLine, h * line / lines, w * (k + 1) / inLine, h * (line + 1) / lines};
            else
                r = RECT{w * line / lines, h * k / inLine, w * (line + 1) / lines, h * (k + 1) / inLine};
            ::SetWindowPos(kids[static_cast<size_t>(index)], nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
}

// Returns true for a message it has answered, with *pResult set, and false for the others. WM_SIZE
// does its work here and still returns false.
bool ClientProc(WindowRecord& rec, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    HWND client = rec.hwnd;
    MdiClientData& data = DataOf(rec);
    switch (msg)
    {
    case WM_MDIACTIVATE:
        Activate(client, reinterpret_cast<HWND>(wParam));
        *pResult = 0;
        return true;
    case WM_MDIGETACTIVE:
    {
        // A handle whose window is gone is reported as no active child, and IsMaximized answers
        // false for null.
        HWND active = ::IsWindow(data.active) ? data.active : nullptr;
        if (lParam)
            *reinterpret_cast<BOOL*>(lParam) = IsMaximized(active) ? TRUE : FALSE;
        *pResult = reinterpret_cast<LRESULT>(active);
        return true;
    }
    case WM_MDINEXT:
    {
        // With the order A, B, C and A active, next activates B and sends A to the bottom, giving
        // B, C, A. Previous takes the bottom child C, giving C, A, B. The two undo each other, and
        // repeated steps visit every child.
        std::vector<HWND> kids = Children(client);
        HWND from = wParam ? reinterpret_cast<HWND>(wParam) : data.active;
        *pResult = 0;
        // A lone child has nowhere to go, and without a starting child there is no neighbour to
        // find.
        if (kids.size() < 2 || !from)
            return true;
        auto it = std::find(kids.begin(), kids.end(), from);
        if (it == kids.end())
            return true;
        HWND target;
        if (lParam == 0)
        {
            // Next: the child below, while the one left goes to the bottom of the order.
            target = (it + 1 == kids.end()) ? kids.front() : *(it + 1);
            // Activation comes first, since it raises the target to the top. Only then is the
            // child that was left sent to the bottom, if its handlers kept it alive.
            Activate(client, target);
            if (::IsWindow(from))
                ::SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        else
        {
            target = kids.back();
            Activate(client, target);
        }
        return true;
    }
    case WM_MDIMAXIMIZE:
        if (IsMdiChild(reinterpret_cast<HWND>(wParam)))
            ::ShowWindow(reinterpret_cast<HWND>(wParam), SW_MAXIMIZE);
        *pResult = 0;
        return true;
    case WM_MDIRESTORE:
        if (IsMdiChild(reinterpret_cast<HWND>(wParam)))
            ::ShowWindow(reinterpret_cast<HWND>(wParam), SW_RESTORE);
        *pResult = 0;
        return true;
    case WM_MDIDESTROY:
        // The parent is checked as well, so a client never destroys a child that belongs to
        // another one.
        if (IsMdiChild(reinterpret_cast<HWND>(wParam)) && ::GetParent(reinterpret_cast<HWND>(wParam)) == client)
            ::DestroyWindow(reinterpret_cast<HWND>(wParam));
        *pResult = 0;
        return true;
    case WM_MDITILE:
        Arrange(client, false, (wParam & MDITILE_HORIZONTAL) != 0);
        *pResult = TRUE;
        return true;
    case WM_MDICASCADE:
        Arrange(client, true, false);
        *pResult = TRUE;
        return true;
    case WM_MDIICONARRANGE:
    {
        // Minimised children line up along the bottom of the client, one place after the other.
        int slot = 0;
        // Slots are handed out afresh from 0 in z order, which closes the gaps left by icons that
        // were restored or closed.
        for (HWND c : Children(client))
            if (::GetWindowLong(c, GWL_STYLE) & WS_MINIMIZE)
                PlaceIcon(client, c, slot++);
        *pResult = 0;
        return true;
    }
    case WM_MDISETMENU:
    {
        // A null handle leaves the stored menu as it was, so the frame menu and the window menu
        // can be set separately. The answer is the earlier frame menu in either case.
        HMENU previous = data.frameMenu;
        if (wParam)
            data.frameMenu = reinterpret_cast<HMENU>(wParam);
        if (lParam)
            data.windowMenu = reinterpret_cast<HMENU>(lParam);
        *pResult = reinterpret_cast<LRESULT>(previous);
        return true;
    }
    case WM_MDIREFRESHMENU:
        *pResult = reinterpret_cast<LRESULT>(data.frameMenu);
        return true;
    case WM_SIZE:
        // A maximised child keeps filling the client, and the minimised ones keep to its bottom.
        for (HWND c : Children(client))
            if (IsMaximized(c))
                ::SetWindowPos(c, nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam), SWP_NOZORDER | SWP_NOACTIVATE);
            else if (const WindowRecord* icon = quarnet::afx::detail::Lookup(c);
                     icon && (icon->style & WS_MINIMIZE) && icon->iconSlot >= 0)
                PlaceIcon(client, c, icon->iconSlot);
        return false;
    default:
        return false;
    }
}

bool RegisterClient()
{
    // The result exists only so that the call can initialise g_clientRegistered. The registration
    // therefore runs among the static initialisers, and RegisterWindowClass must not rely on other
    // files' initialisers having run before.
    quarnet::afx::detail::WindowClass cls;
    cls.proc = ClientProc;
    quarnet::afx::detail::RegisterWindowClass("MDICLIENT", std::move(cls));
    return true;
}
const bool g_clientRegistered = RegisterClient();
} // namespace

namespace quarnet::afx::detail
{
void MdiChildDestroyed(HWND client, HWND child)
{
    // Has to be called while the child's style can still be read, because IsMaximized answers
    // false for a window that is already gone. Closing a child that is not active changes nothing
    // here.
    WindowRecord* rec = Lookup(client);
    if (!rec)
        return;
    MdiClientData& data = DataOf(*rec);
    if (data.active != child)
        return;
    const bool wasMaximized = IsMaximized(child);
    // Cleared before a successor is activated, so Activate sees no old child and sends no
    // deactivation messages to the one being destroyed.
    data.active = nullptr;
    // The next child in the z order takes over, maximised when the closed one was, as on activation.
    for (HWND c : Children(client))
        if (c != child && ::IsWindowVisible(c))
        {
            Activate(client, c);
            // With no old child, Activate cannot hand on the maximised state itself, so it is done
            // here.
            if (wasMaximized && ::IsWindow(c) && !IsMaximized(c))
                ::ShowWindow(c, SW_MAXIMIZE);
            return;
        }
}
} // namespace quarnet::afx::detail

// ---------------------------------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
ON_WM_DESTROY()
ON_WM_SIZE()
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_COMMAND_EX_RANGE(ID_WINDOW_ARRANGE, ID_WINDOW_TILE_VERT, OnMDIWindowCmd)
ON_UPDATE_COMMAND_UI_RANGE(ID_WINDOW_ARRANGE, ID_WINDOW_TILE_VERT, OnUpdateMDIWindowCmd)
ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
END_MESSAGE_MAP()

CMDIFrameWnd::CMDIFrameWnd() = default;
CMDIFrameWnd::~CMDIFrameWnd() = default;

BOOL CMDIFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    return CFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext);
}

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext*)
{
    // Without a window popup in the default menu the client is still created, just with no window
    // menu set.
    CMenu* windowMenu = nullptr;
    if (HMENU popup = GetWindowMenuPopup(m_hMenuDefault))
        windowMenu = CMenu::FromHandle(popup);
    return CreateClient(lpcs, windowMenu);
}

BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCT, CMenu* pWindowMenu)
{
    // A second call keeps the existing client and its children.
    if (m_hWndMDIClient && ::IsWindow(m_hWndMDIClient))
        return TRUE;
    // A temporary CWnd does the creating and must let go of the handle through Detach before it
    // leaves scope, or its destructor would take the window with it. The empty rectangle is enough
    // at first, as the pane is sized by the frame's layout.
    CWnd maker;
    RECT none{0, 0, 0, 0};
    if (!maker.CreateEx(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VSCROLL | WS_HSCROLL, none, this,
                        AFX_IDW_PANE_FIRST))
        return FALSE;
    // The client is nobody's object: code that subclasses it attaches its own CWnd.
    m_hWndMDIClient = maker.Detach();
    // The null wParam leaves the client's frame menu untouched, so just the window menu is set.
    if (pWindowMenu)
        ::SendMessage(m_hWndMDIClient, WM_MDISETMENU, 0, reinterpret_cast<LPARAM>(pWindowMenu->m_hMenu));
    return TRUE;
}

void CMDIFrameWnd::OnDestroy()
{
    // Cleared before the base class runs, so MDI calls made during the rest of the teardown find
    // no client and do nothing.
    m_hWndMDIClient = nullptr;
    CFrameWnd::OnDestroy();
}

void CMDIFrameWnd::OnSize(UINT nType, int cx, int cy)
{
    CFrameWnd::OnSize(nType, cx, cy);
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* pbMaximized) const
{
    BOOL maximized = FALSE;
    HWND h = m_hWndMDIClient && ::IsWindow(m_hWndMDIClient)
                 ? reinterpret_cast<HWND>(
                       ::SendMessage(m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized)))
                 : nullptr;
    // Written also when there is no client or no active child, so the caller need not initialise
    // it.
    if (pbMaximized)
        *pbMaximized = h ? maximized : FALSE;
    // The permanent lookup makes no temporary wrapper. A child window without a CMDIChildWnd
    // object therefore gives null, even though the client regards it as active.
    return h ? dynamic_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(h)) : nullptr;
}

void CMDIFrameWnd::MDIActivate(CWnd* pWndActivate)
{
    if (m_hWndMDIClient)
        ::SendMessage(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(pWndActivate->GetSafeHwnd()), 0);
}

void CMDIFrameWnd::MDINext()
{
    // The null wParam makes the client start from its active child. The last argument chooses the
    // direction: 0 for next, and 1 in MDIPrev.
    if (m_hWndMDIClient)
        ::SendMessage(m_hWndMDIClient, WM_MDINEXT, 0, 0);
}

void CMDIFrameWnd::MDIPrev()
{
    if (m_hWndMDIClient)
        ::SendMessage(m_hWndMDIClient, WM_MDINEXT, 0, 1);
}

void CMDIFrameWnd::MDIMaximize(CWnd* pWnd)
{
    if (m_hWndMDIClient)
        ::SendMessage(m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(pWnd->GetSafeHwnd()), 0);
}

void CMDIFrameWnd::MDIRestore(CWnd* pWnd)
{
    if (m_hWndMDIClient)
        ::SendMessage(m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(pWnd->GetSafeHwnd()), 0);
}

void CMDIFrameWnd::MDITile()
{
    MDITile(MDITILE_VERTICAL);
}

void CMDIFrameWnd::MDITile(int nType)
{
    if (m_hWndMDIClient)
        ::SendMessage(m_hWndMDIClient, WM_MDITILE, static_cast<WPARAM>(nType), 0);
}

void CMDIFrameWnd::MDICascade()
{
    MDICascade(0);
}

void CMDIFrameWnd::MDICascade(int nType)
{
    // The client ignores nType and cascades the same way for each value.
    if (m_hWndMDIClient)
        ::SendMessage(m_hWndMDIClient, WM_MDICASCADE, static_cast<WPARAM>(nType), 0);
}

void CMDIFrameWnd::MDIIconArrange()
{
    if (m_hWndMDIClient)
        ::SendMessage(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0);
}

CMenu* CMDIFrameWnd::MDISetMenu(CMenu* pFrameMenu, CMenu* pWindowMenu)
{
    if (!m_hWndMDIClient)
        return nullptr;
    // A null CMenu stands for "leave that menu alone", both in the client and, below, on the frame
    // itself.
    auto previous = reinterpret_cast<HMENU>(::SendMessage(m_hWndMDIClient, WM_MDISETMENU,
                                                          reinterpret_cast<WPARAM>(pFrameMenu->GetSafeHmenu()),
                                                          reinterpret_cast<LPARAM>(pWindowMenu->GetSafeHmenu())));
    if (pFrameMenu)
        SetMenu(pFrameMenu);
    return previous ? CMenu::FromHandle(previous) : nullptr;
}

CMDIChildWnd* CMDIFrameWnd::CreateNewChild(CRuntimeClass* pClass, UINT nResource, HMENU hMenu, HACCEL hAccel)
{
    if (!pClass)
        return nullptr;
    CObject* made = pClass->CreateObject();
    auto* child = dynamic_cast<CMDIChildWnd*>(made);
    // Either the class could not make an object or it made one that is not a CMDIChildWnd. The
    // latter is deleted here because nobody else knows of it, and deleting null does nothing.
    if (!child)
    {
        delete made;
        return nullptr;
    }
    // The menu and accelerators are handed over before LoadFrame creates the window, so they are
    // in place when the creation handlers run.
    child->SetHandles(hMenu, hAccel);
    if (!child->LoadFrame(nResource, WS_CHILD | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, this, nullptr))
        return nullptr; // deleted by its PostNcDestroy when a window existed
    child->ActivateFrame();
    return child;
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    if (CMDIChildWnd* child = MDIGetActive())
        return child;
    // With no active child the frame stands for itself, so callers always get a frame.
    return this;
}

CDocument* CMDIFrameWnd::GetActiveDocument()
{
    if (CView* view = GetActiveView())
        return view->GetDocument(); // the print preview's view while it is shown
    if (CMDIChildWnd* child = MDIGetActive())
        return child->GetActiveDocument();
    return nullptr;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // While the print preview is shown the preview view (this frame's active view) comes first.
    if (!IsInPrintPreview())
        if (CMDIChildWnd* child = MDIGetActive(); child && child->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    // Reached when the child declined the command, when there is none, or during print preview.
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    // The active child's accelerators come before the frame's own.
    if (pMsg && pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && !IsInPrintPreview())
        if (CMDIChildWnd* child = MDIGetActive();
            child && child->m_hAccelTable && child->m_hAccelTable != m_hAccelTable)
            if (::TranslateAccelerator(m_hWnd, child->m_hAccelTable, pMsg))
                return TRUE;
    // The child's table was tried above only when it differs from the frame's, so the same table
    // is not searched twice. Its commands go to this frame's window, and OnCmdMsg then offers them
    // to the active child first.
    return CFrameWnd::PreTranslateMessage(pMsg);
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if ((GetStyle() & FWS_ADDTOTITLE) && bAddToTitle)
    {
        // A minimised child does not lend its document's name to the frame, and the plain title is
        // used instead.
        if (CMDIChildWnd* child = MDIGetActive(); child && !(child->GetStyle() & WS_MINIMIZE))
        {
            if (CDocument* doc = child->GetActiveDocument())
            {
                UpdateFrameTitleForDocument(doc->GetTitle());
                return;
            }
        }
    }
    UpdateFrameTitleForDocument(nullptr);
}

HMENU CMDIFrameWnd::GetWindowMenuPopup(HMENU hMenuBar)
{
    // The popup whose items include a window command is the window menu.
    if (!hMenuBar || !::IsMenu(hMenuBar))
        return nullptr;
    const int n = ::GetMenuItemCount(hMenuBar);
    // Searched from the right, so the rightmost popup wins when several hold a command in the
    // range. Submenus and separators inside a popup answer -1 and 0 as their id, and neither falls
    // within the range.
    for (int i = n - 1; i >= 0; --i)
    {
        HMENU popup = ::GetSubMenu(hMenuBar, i);
        if (!popup)
            continue;
        const int items = ::GetMenuItemCount(popup);
        for (int k = 0; k < items; ++k)
        {
            const UINT id = ::GetMenuItemID(popup, k);
            if (id >= AFX_IDM_WINDOW_FIRST && id <= AFX_IDM_WINDOW_LAST)
                return popup;
        }
    }
    return nullptr;
}

LRESULT CMDIFrameWnd::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam)
{
    // The title is brought up to date once per request: the flag is cleared here, before the base
    // class handles the other idle work.
    if (m_nIdleFlags & idleTitle)
    {
        OnUpdateFrameTitle(TRUE);
        m_nIdleFlags &= ~idleTitle;
    }
    return CFrameWnd::OnIdleUpdateCmdUI(wParam, lParam);
}

BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT nID)
{
    // An id that is not handled returns FALSE, which in an ON_COMMAND_EX entry lets the routing go
    // on to other handlers.
    switch (nID)
    {
    case ID_WINDOW_ARRANGE:
        MDIIconArrange();
        return TRUE;
    case ID_WINDOW_CASCADE:
        MDICascade();
        return TRUE;
    case ID_WINDOW_TILE_HORZ:
        MDITile(MDITILE_HORIZONTAL);
        return TRUE;
    case ID_WINDOW_TILE_VERT:
        MDITile(MDITILE_VERTICAL);
        return TRUE;
    default:
        return FALSE;
    }
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* pCmdUI)
{
    // Arranging needs an active child, so the four commands are greyed together when there is
    // none.
    pCmdUI->Enable(MDIGetActive() != nullptr);
}

void CMDIFrameWnd::OnWindowNew()
{
    // A second frame on the active document, made by the document's template.
    CMDIChildWnd* active = MDIGetActive();
    // Each step may come up empty: no child, a child without a document, or a document without a
    // template. In each case the command does nothing.
    CDocument* doc = active ? active->GetActiveDocument() : nullptr;
    CDocTemplate* tmpl = doc ? doc->GetDocTemplate() : nullptr;
    if (!tmpl)
        return;
    // The active child is passed along as the frame to model the new one on. The views get their
    // initial update only after the frame exists.
    CFrameWnd* frame = tmpl->CreateNewFrame(doc, active);
    if (frame)
        tmpl->InitialUpdateFrame(frame, doc);
}
