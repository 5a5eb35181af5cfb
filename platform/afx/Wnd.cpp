// CWnd: the window object over a window handle.
#include "afx/Wnd.h"

#include "afx/WndCore.h"

#include <QtWidgets/QWidget>

#include <algorithm>

using namespace quarnet::afx::detail;

// ---------------------------------------------------------------------------------------------------------------
// CWnd

CWnd::CWnd() = default;

// Destroys the window only if its record still names this object and the object is no temporary
// wrapper. By the time this runs the derived parts are gone, so a virtual call from the dying
// window would reach CWnd's own versions.
CWnd::~CWnd()
{
    if (m_hWnd && IsWindow(m_hWnd))
    {
        if (WindowRecord* rec = Lookup(m_hWnd); rec && rec->wnd == this && !m_bTemporary)
        {
            // The object goes first: its window is destroyed without calling back into the object.
            rec->wnd = nullptr;
            // The handle is kept in a local because the member is cleared before the window is
            // destroyed.
            HWND h = m_hWnd;
            m_hWnd = nullptr;
            ::DestroyWindow(h);
        }
    }
}

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    // The single entry has message 0 and no handler, so CWnd maps nothing itself; the map's first
    // member leads the search on to CCmdTarget.
    static const AFX_MSGMAP_ENTRY entries[] = {{AfxEntryMessage, 0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const
{
    return GetThisMessageMap();
}

// CreateEx passes its structure by reference, so an override can change the class, style, position
// or parent before the window is made. Returning FALSE cancels the creation.
BOOL CWnd::PreCreateWindow(CREATESTRUCT&)
{
    return TRUE;
}

// The hook for an object that frees itself with its window: an override may delete this, so
// callers must not touch the object afterwards. CreateEx also calls it when PreCreateWindow
// refuses.
void CWnd::PostNcDestroy() {}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, CCreateContext* pContext)
{
    // The context reaches OnCreate as the creation parameter (views join their document there).
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, pContext);
}

// Turns the rectangle into position and size: (10, 20, 110, 70) becomes x 10, y 20, width 100,
// height 50. The id travels in the menu argument, which the other overload reads back as an id for
// child windows.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam)
{
    // An object holds one window at a time; a second creation would lose the first handle.
    if (m_hWnd)
        return FALSE;
    CREATESTRUCT cs{};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.lpCreateParams = lpParam;
    // From here on the values are read from cs and not from the parameters, because the override
    // may have replaced them.
    if (!PreCreateWindow(cs))
    {
        // A refusal ends like a destroyed window, so an object that deletes itself in
        // PostNcDestroy is not leaked. It may be gone after this call, hence the immediate return.
        PostNcDestroy();
        return FALSE;
    }
    // The hMenu field holds an id for a child and a menu handle for other windows, so the final
    // style decides how it is read; a window without WS_CHILD gets id 0.
    const UINT id = (cs.style & WS_CHILD) ? static_cast<UINT>(reinterpret_cast<UINT_PTR>(cs.hMenu)) : 0;
    HWND h = CreateWindowRecord(this, cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                cs.cx, cs.cy, cs.hwndParent, id, cs.lpCreateParams);
    // A creation that failed after the record was made has destroyed the window, which cleared m_hWnd and ran
    // PostNcDestroy: a frame has deleted itself by then, so this object is not touched again.
    if (!h)
        return FALSE;
    if (!(cs.style & WS_CHILD) && cs.hMenu)
        ::SetWindowLongPtr(h, GWLP_USERDATA, ::GetWindowLongPtr(h, GWLP_USERDATA)); // menus are attached by SetMenu
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

// Binds this object to an existing window. It fails for an unknown handle, when this object
// already has a window, or when another permanent object holds the handle.
BOOL CWnd::Attach(HWND hWndNew)
{
    WindowRecord* rec = Lookup(hWndNew);
    if (!rec || m_hWnd)
        return FALSE;
    // A temporary wrapper gives way to the real object. Its handle is cleared first so that its
    // destructor leaves the window alone; pointers to the wrapper obtained earlier from FromHandle
    // are invalid after the delete.
    if (rec->wnd && rec->temporaryWnd)
    {
        rec->wnd->m_hWnd = nullptr;
        delete rec->wnd;
    }
    else if (rec->wnd)
        return FALSE; // already attached to another object
    rec->wnd = this;
    rec->temporaryWnd = false;
    m_hWnd = hWndNew;
    return TRUE;
}

// Separates the object from the window without destroying it, and returns the handle, which the
// caller must now look after. The record is changed only if it names this object.
HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (WindowRecord* rec = Lookup(h); rec && rec->wnd == this)
        rec->wnd = nullptr;
    m_hWnd = nullptr;
    return h;
}

// Subclassing here is just attaching: no window procedure is exchanged and m_pfnSuper is left as
// it was. It therefore fails in the same cases as Attach.
BOOL CWnd::SubclassWindow(HWND hWnd)
{
    return Attach(hWnd);
}

HWND CWnd::UnsubclassWindow()
{
    return Detach();
}

// Binds this object to a control of a dialog by its id; FALSE when the parent is null, no such
// control exists or the control already belongs to another permanent object.
BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    if (!pParent)
        return FALSE;
    HWND h = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
    return h ? SubclassWindow(h) : FALSE;
}

// Gives null for an unknown handle and for a window that is being destroyed. The result may be a
// temporary wrapper, which a later Attach deletes, so it should not be stored.
CWnd* CWnd::FromHandle(HWND hWnd)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec || rec->destroying)
        return nullptr;
    return WndOf(rec);
}

// Gives the object the program itself bound to the window, and null for a temporary wrapper.
// Reflection of notifications uses this, since a wrapper has no derived class that could answer.
// Unlike FromHandle, it does not turn away a window that is being destroyed.
CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    WindowRecord* rec = Lookup(hWnd);
    return rec && !rec->temporaryWnd ? rec->wnd : nullptr;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

// The handle is tested because on Windows a message posted to a null handle goes to the thread's
// queue instead of failing.
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return m_hWnd ? ::PostMessage(m_hWnd, message, wParam, lParam) : FALSE;
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm)
{
    WindowRecord* rec = Lookup(m_hWnd);
    if (!rec)
        return;
    // Works on a copy because a handler may create or destroy children, which would change the
    // record's list during the loop. Handles that died meanwhile are skipped by the IsWindow test.
    std::vector<HWND> kids = rec->children;
    for (HWND c : kids)
    {
        if (!IsWindow(c))
            continue;
        // bOnlyPerm limits who receives the message, not how deep the walk goes: the children of a
        // window without a permanent object are still visited.
        if (!bOnlyPerm || FromHandlePermanent(c))
            ::SendMessage(c, message, wParam, lParam);
        if (bDeep)
            if (CWnd* w = FromHandle(c))
                w->SendMessageToDescendants(message, wParam, lParam, bDeep, bOnlyPerm);
    }
}

// Offers the message to OnWndMsg first and falls back to the default procedure when that returns
// FALSE; the result comes from whichever of the two handled it.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

// TRUE means handled, with the answer in *pResult; FALSE makes WindowProc go on to the default.
// Commands and notifications take their own virtual routes and do not reach the map lookup below,
// so a message-map entry for WM_COMMAND itself would not be found here.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT dummy = 0;
    // A caller that does not want the answer may pass null; the local stands in so the code below
    // can write without testing.
    if (!pResult)
        pResult = &dummy;
    if (message == WM_COMMAND)
    {
        if (OnCommand(wParam, lParam))
        {
            *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY)
    {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // A notification without a header or a sender handle is left to the default procedure.
        if (hdr && hdr->hwndFrom && OnNotify(wParam, lParam, pResult))
            return TRUE;
        return FALSE;
    }
    AFX_MSGCALL call;
    call.message = message;
    call.wParam = wParam;
    call.lParam = lParam;
    if (DispatchFromMap(call))
    {
        *pResult = call.result;
        return TRUE;
    }
    // Owner drawing comes after the map, so a class's own map entry replaces this forwarding. The
    // message counts as handled even if no child drew anything.
    if (message == WM_DRAWITEM && lParam)
    {
        OnDrawItem(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *pResult = TRUE;
        return TRUE;
    }
    if (message == WM_MEASUREITEM && lParam)
    {
        OnMeasureItem(static_cast<int>(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        *pResult = TRUE;
        return TRUE;
    }
    return FALSE;
}

namespace
{
// A command UI that only records whether the command is enabled (used before executing a menu command).
class CTestCmdUI : public CCmdUI
{
public:
    // Update handlers call this on the probe; it stores the answer without touching a menu or
    // control. If none calls it, m_bEnabled keeps its initial value.
    void Enable(BOOL bOn) override
    {
        m_bEnabled = bOn;
        m_bEnableChanged = TRUE;
    }
    // Update handlers may also set a check mark, radio mark or text. The probe has no item to show
    // them on, so these calls are swallowed.
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(LPCTSTR) override {}
};
} // namespace

// The low word of wParam is the id, the high word the code, and lParam is the control, or null for
// a menu or accelerator. With wParam 0x0001E101 and no control, the id is 0xE101 and the high word
// 1 is replaced by CN_COMMAND before routing.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nID = LOWORD(wParam);
    HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
    int nCode = HIWORD(wParam);
    if (!hWndCtrl)
    {
        if (nID == 0)
            return FALSE;
        // A menu item or accelerator whose command has become disabled since the menu was shown does nothing.
        CTestCmdUI state;
        state.m_nID = nID;
        // Asks for the command's state along the same route that would execute it. A disabled
        // command returns TRUE, so it counts as handled and is passed no further.
        OnCmdMsg(nID, (int)CN_UPDATE_COMMAND_UI, &state, nullptr);
        if (!state.m_bEnabled)
            return TRUE;
        nCode = CN_COMMAND;
    }
    else
    {
        // The control's own object gets the first chance to handle its notification. If it
        // declines, the parent routes the code through OnCmdMsg, except for id 0, which names no
        // command.
        if (CWnd* child = FromHandlePermanent(hWndCtrl))
        {
            LRESULT r = 0;
            if (child->OnChildNotify(WM_COMMAND, wParam, lParam, &r))
                return TRUE;
        }
        if (nID == 0)
            return FALSE;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

// The sending control is asked first, then the parent's handlers. The id is taken from the header,
// not from wParam.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr)
        return FALSE;
    if (CWnd* child = FromHandlePermanent(hdr->hwndFrom))
        if (child->OnChildNotify(WM_NOTIFY, 0, lParam, pResult))
            return TRUE;
    // The notification code goes in the low word and WM_NOTIFY in the high word, which tells it
    // apart from a plain command code. The structure carries the result pointer so that a handler
    // can set the answer.
    AFX_NOTIFY notify{pResult, hdr};
    return OnCmdMsg(static_cast<UINT>(hdr->idFrom), MAKELONG(hdr->code, WM_NOTIFY), &notify, nullptr);
}

// A control class overrides this to answer its own notifications; FALSE leaves them to the parent.
BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

// An owner-drawn control draws and measures its own items unless its parent answers for them.
void CWnd::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    // The structure names the control by handle. The child's answer is discarded, because OnWndMsg
    // reports the message as handled either way.
    CWnd* child = lpDrawItemStruct ? FromHandlePermanent(lpDrawItemStruct->hwndItem) : nullptr;
    LRESULT r = 0;
    if (child && child != this)
        child->OnChildNotify(WM_DRAWITEM, static_cast<WPARAM>(nIDCtl), reinterpret_cast<LPARAM>(lpDrawItemStruct), &r);
}

void CWnd::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    // Menu items have no child control to ask. For the rest the control is looked up by id,
    // because this structure, unlike the one for drawing, carries no window handle.
    if (!lpMeasureItemStruct || lpMeasureItemStruct->CtlType == ODT_MENU)
        return;
    CWnd* child = FromHandlePermanent(::GetDlgItem(m_hWnd, nIDCtl));
    LRESULT r = 0;
    if (child && child != this)
        child->OnChildNotify(WM_MEASUREITEM, static_cast<WPARAM>(nIDCtl), reinterpret_cast<LPARAM>(lpMeasureItemStruct),
                             &r);
}

// Tries three levels in order: the window procedure saved in m_pfnSuper, the procedure of the
// window's class, and the system default. A class procedure that returns false passes the message
// down.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper)
        return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    if (WindowRecord* rec = Lookup(m_hWnd); rec && rec->cls && rec->cls->proc)
    {
        LRESULT r = 0;
        if (rec->cls->proc(*rec, message, wParam, lParam, &r))
            return r;
    }
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Points into the queue's own record, so the contents change with later messages; copy what must
// be kept.
const MSG* CWnd::GetCurrentMessage()
{
    return &MyQueue().current;
}

// Repeats the message as it arrived, not as a handler may have altered its arguments. It makes
// sense only while a message is being handled.
LRESULT CWnd::Default()
{
    const MSG m = MyQueue().current;
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

// FALSE means the message was not consumed and should be dispatched normally.
BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    WindowRecord* rec = Lookup(m_hWnd);
    if (!rec || !pTarget)
        return;
    // Copied because an update handler may add or destroy controls while the loop runs.
    std::vector<HWND> kids = rec->children;
    for (HWND c : kids)
    {
        WindowRecord* cr = Lookup(c);
        // Children with no id, with the shared static id or with an id from 0xF000 up have no
        // command state to ask for.
        if (!cr || cr->id == 0 || cr->id == static_cast<UINT>(IDC_STATIC) || cr->id >= 0xF000)
            continue;
        CCmdUI ui;
        ui.m_nID = cr->id;
        ui.m_pOther = FromHandle(c);
        ui.DoUpdate(pTarget, bDisableIfNoHndler);
        // Applied only when the update set an enabled state, and only if the control survived the
        // handlers.
        if (ui.m_bEnableChanged && IsWindow(c))
            ::EnableWindow(c, ui.m_bEnabled);
    }
}

CWnd* CWnd::GetParent() const
{
    return FromHandle(::GetParent(m_hWnd));
}

CWnd* CWnd::SetParent(CWnd* pWndNewParent)
{
    WindowRecord* rec = Lookup(m_hWnd);
    if (!rec)
        return nullptr;
    // Read before the links change, since afterwards GetParent would give the new parent.
    CWnd* old = GetParent();
    if (WindowRecord* p = Lookup(rec->parent))
        p->children.erase(std::remove(p->children.begin(), p->children.end(), m_hWnd), p->children.end());
    HWND np = pWndNewParent ? pWndNewParent->m_hWnd : nullptr;
    // A child with a new parent moves in the window tree; otherwise the given window is recorded
    // as the owner.
    if ((rec->style & WS_CHILD) && np)
    {
        rec->parent = np;
        Lookup(np)->children.push_back(m_hWnd);
        if (rec->widget)
        {
            // Qt hides a widget when its parent changes, so the visibility is read first and
            // restored afterwards.
            const bool vis = rec->widget->isVisible();
            rec->widget->setParent(WidgetOf(np));
            rec->widget->setVisible(vis);
        }
    }
    else
        rec->owner = np;
    SyncGeometry(*rec);
    return old;
}

// An owner set explicitly wins; without one, a child answers with its parent and a top-level
// window with null.
CWnd* CWnd::GetOwner() const
{
    WindowRecord* rec = Lookup(m_hWnd);
    if (!rec)
        return nullptr;
    return FromHandle(rec->owner ? rec->owner : ((rec->style & WS_CHILD) ? rec->parent : nullptr));
}

// Changes the owner alone; the parent stays. For a child, passing null brings back GetOwner's
// fallback to the parent.
void CWnd::SetOwner(CWnd* pOwnerWnd)
{
    if (WindowRecord* rec = Lookup(m_hWnd))
        rec->owner = pOwnerWnd ? pOwnerWnd->m_hWnd : nullptr;
}

CWnd* CWnd::GetTopLevelParent() const
{
    return FromHandle(TopLevelOf(m_hWnd));
}

// Climbs through the parents until it meets a window that is not a child. It does not continue
// from there to that window's owner.
CWnd* CWnd::GetParentOwner() const
{
    WindowRecord* rec = Lookup(m_hWnd);
    while (rec && (rec->style & WS_CHILD) && rec->parent)
        rec = Lookup(rec->parent);
    return rec ? FromHandle(rec->hwnd) : nullptr;
}

CWnd* CWnd::GetWindow(UINT nCmd) const
{
    return FromHandle(::GetWindow(m_hWnd, nCmd));
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}

void CWnd::GetDlgItem(int nID, HWND* phWnd) const
{
    if (phWnd)
        *phWnd = ::GetDlgItem(m_hWnd, nID);
}

int CWnd::GetDlgCtrlID() const
{
    return ::GetDlgCtrlID(m_hWnd);
}

// Returns the id the window had before, as SetWindowLongPtr does.
int CWnd::SetDlgCtrlID(int nID)
{
    return static_cast<int>(::SetWindowLongPtr(m_hWnd, GWL_ID, nID));
}

BOOL CWnd::IsChild(const CWnd* pWnd) const
{
    return pWnd ? ::IsChild(m_hWnd, pWnd->m_hWnd) : FALSE;
}

// Gathers the visible, enabled tab stops among the direct children, in child order, and steps
// through them as a ring. With stops A, B, C the next after C is A and the one before A is C.
CWnd* CWnd::GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious) const
{
    WindowRecord* rec = Lookup(m_hWnd);
    if (!rec || rec->children.empty())
        return nullptr;
    std::vector<HWND> tabs;
    for (HWND c : rec->children)
        if (WindowRecord* cr = Lookup(c);
            cr && (cr->style & WS_TABSTOP) && (cr->style & WS_VISIBLE) && !(cr->style & WS_DISABLED))
            tabs.push_back(c);
    if (tabs.empty())
        return nullptr;
    // A null control, or one that is not among the stops, is not found; the walk then begins at
    // the first stop, or at the last when going backwards.
    auto it = std::find(tabs.begin(), tabs.end(), pWndCtl ? pWndCtl->m_hWnd : nullptr);
    if (it == tabs.end())
        return FromHandle(bPrevious ? tabs.back() : tabs.front());
    if (bPrevious)
        return FromHandle(it == tabs.begin() ? tabs.back() : *(it - 1));
    return FromHandle((it + 1) == tabs.end() ? tabs.front() : *(it + 1));
}

// Steps in a ring inside the control's group. With children A (WS_GROUP), B, C, D (WS_GROUP), the
// group of B is A to C: the next after C is A, and the one before A is C.
CWnd* CWnd::GetNextDlgGroupItem(CWnd* pWndCtl, BOOL bPrevious) const
{
    WindowRecord* rec = Lookup(m_hWnd);
    if (!rec || !pWndCtl)
        return nullptr;
    auto& kids = rec->children;
    auto it = std::find(kids.begin(), kids.end(), pWndCtl->m_hWnd);
    if (it == kids.end())
        return nullptr;
    // The group runs from the control with WS_GROUP up to (not including) the next one with WS_GROUP.
    auto start = it;
    // Without any WS_GROUP before the control, the group begins at the first child.
    while (start != kids.begin() && !(Lookup(*start)->style & WS_GROUP))
        --start;
    // The search starts one past the control, so that its own WS_GROUP does not end the group at
    // once.
    auto end = it + 1;
    while (end != kids.end() && !(Lookup(*end)->style & WS_GROUP))
        ++end;
    if (bPrevious)
        return FromHandle(it == start ? *(end - 1) : *(it - 1));
    return FromHandle((it + 1) == end ? *start : *(it + 1));
}

DWORD CWnd::GetStyle() const
{
    return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE));
}

DWORD CWnd::GetExStyle() const
{
    return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_EXSTYLE));
}

// Bits are removed before others are added, so a bit in both masks ends up set: 0x5 with 0x4
// removed and 0x2 added gives 0x3. FALSE means nothing changed.
BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    const DWORD old = GetStyle();
    const DWORD now = (old & ~dwRemove) | dwAdd;
    if (now == old)
        return FALSE;
    ::SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG>(now));
    // The position call moves and resizes nothing; it exists to carry the caller's extra flags,
    // such as SWP_FRAMECHANGED.
    if (nFlags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    const DWORD old = GetExStyle();
    const DWORD now = (old & ~dwRemove) | dwAdd;
    if (now == old)
        return FALSE;
    ::SetWindowLongPtr(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(now));
    if (nFlags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    return ::ShowWindow(m_hWnd, nCmdShow);
}
BOOL CWnd::IsWindowVisible() const
{
    return ::IsWindowVisible(m_hWnd);
}
BOOL CWnd::EnableWindow(BOOL bEnable)
{
    return ::EnableWindow(m_hWnd, bEnable);
}
BOOL CWnd::IsWindowEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}
// Reads the style bit, so the answer depends on WS_MINIMIZE being kept up to date in the style;
// IsZoomed does the same with WS_MAXIMIZE.
BOOL CWnd::IsIconic() const
{
    return (GetStyle() & WS_MINIMIZE) ? TRUE : FALSE;
}
BOOL CWnd::IsZoomed() const
{
    return (GetStyle() & WS_MAXIMIZE) ? TRUE : FALSE;
}
// Returns the window that had the focus before, or null if there was none or it is being
// destroyed.
CWnd* CWnd::SetFocus()
{
    return FromHandle(::SetFocus(m_hWnd));
}
CWnd* CWnd::GetFocus()
{
    return FromHandle(::GetFocus());
}
CWnd* CWnd::SetCapture()
{
    return FromHandle(::SetCapture(m_hWnd));
}
CWnd* CWnd::GetCapture()
{
    return FromHandle(::GetCapture());
}
CWnd* CWnd::SetActiveWindow()
{
    return FromHandle(::SetActiveWindow(m_hWnd));
}
CWnd* CWnd::GetActiveWindow()
{
    return FromHandle(::GetActiveWindow());
}
BOOL CWnd::SetForegroundWindow()
{
    return ::SetForegroundWindow(m_hWnd);
}
CWnd* CWnd::GetForegroundWindow()
{
    return FromHandle(::GetForegroundWindow());
}
void CWnd::BringWindowToTop()
{
    // Raises the window (and keeps topmost windows above a top-level one).
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CWnd::SetWindowText(LPCTSTR lpszString)
{
    ::SetWindowText(m_hWnd, lpszString);
}
int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const
{
    return ::GetWindowText(m_hWnd, lpszStringBuf, nMaxCount);
}
void CWnd::GetWindowText(CString& rString) const
{
    const int n = GetWindowTextLength();
    // One extra byte leaves room for the terminator: for "abc" the buffer has 4 bytes and is cut
    // back to the 3 actually copied.
    std::string buf(static_cast<size_t>(n) + 1, '\0');
    const int got = ::GetWindowText(m_hWnd, buf.data(), n + 1);
    buf.resize(static_cast<size_t>(std::max(got, 0)));
    rString = buf;
}
int CWnd::GetWindowTextLength() const
{
    return ::GetWindowTextLength(m_hWnd);
}
void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString)
{
    ::SetWindowText(::GetDlgItem(m_hWnd, nID), lpszString);
}
int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    // Emptied first, so a missing control yields an empty string and length 0 instead of the
    // caller's old text.
    rString.Empty();
    if (CWnd* w = GetDlgItem(nID))
        w->GetWindowText(rString);
    return rString.GetLength();
}
int CWnd::GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const
{
    return ::GetWindowText(::GetDlgItem(m_hWnd, nID), lpStr, nMaxCount);
}
void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned)
{
    CString s;
    // The same bits read differently: 0xFFFFFFFF is shown as -1 when signed and as 4294967295 when
    // not.
    if (bSigned)
        s.Format("%d", static_cast<int>(nValue));
    else
        s.Format("%u", nValue);
    SetDlgItemText(nID, s);
}
UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const
{
    CString s;
    GetDlgItemText(nID, s);
    s.Trim();
    // Stays FALSE until the whole text has been accepted, which lets the caller tell a real 0 from
    // the 0 returned on failure.
    if (lpTrans)
        *lpTrans = FALSE;
    const char* p = s.GetString();
    bool neg = false;
    // A minus sign is taken only for signed values; in unsigned mode it reaches the digit test
    // below and fails the translation.
    if (*p == '-' && bSigned)
    {
        neg = true;
        ++p;
    }
    if (!*p)
        return 0;
    unsigned long long v = 0;
    for (; *p; ++p)
    {
        if (*p < '0' || *p > '9')
            return 0;
        v = v * 10 + static_cast<unsigned>(*p - '0');
        // Tested after each digit, so v cannot overflow its 64 bits however long the text is. The
        // signed limit is one above the largest positive value, to admit -2147483648.
        if (v > (bSigned ? 0x80000000ULL : 0xFFFFFFFFULL))
            return 0; // out of range: not translated, as Windows answers
    }
    // Without a minus sign 2147483648 does not fit a signed int, though the loop let it through.
    if (bSigned && !neg && v > 0x7FFFFFFFULL)
        return 0;
    if (lpTrans)
        *lpTrans = TRUE;
    // Negating in 64 bits avoids overflow at 0x80000000; -5 is returned as 0xFFFFFFFB, which the
    // caller casts back to int.
    return neg ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}
void CWnd::GetWindowRect(LPRECT lpRect) const
{
    ::GetWindowRect(m_hWnd, lpRect);
}
void CWnd::GetClientRect(LPRECT lpRect) const
{
    ::GetClientRect(m_hWnd, lpRect);
}
void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}
void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    if (lpRect)
        ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, Width(*lpRect), Height(*lpRect), bRepaint);
}
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    HWND after = pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr;
    // The special values (HWND_TOP ...) arrive as pseudo CWnd pointers, as in the framework.
    const uintptr_t raw = reinterpret_cast<uintptr_t>(pWndInsertAfter);
    if (raw <= 1 || raw >= static_cast<uintptr_t>(-2))
        after = reinterpret_cast<HWND>(raw);
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, nFlags);
}
void CWnd::ClientToScreen(LPPOINT lpPoint) const
{
    ::ClientToScreen(m_hWnd, lpPoint);
}
// Converts the rectangle as two points, relying on left and top, and right and bottom, lying next
// to each other in RECT.
void CWnd::ClientToScreen(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}
void CWnd::ScreenToClient(LPPOINT lpPoint) const
{
    ::ScreenToClient(m_hWnd, lpPoint);
}
void CWnd::ScreenToClient(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}
// The count of 2 treats the rectangle as its two corner points; a null target means the screen.
void CWnd::MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const
{
    ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, reinterpret_cast<LPPOINT>(lpRect), 2);
}
void CWnd::MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const
{
    ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, lpPoint, nCount);
}
BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* lpwndpl) const
{
    return ::GetWindowPlacement(m_hWnd, lpwndpl);
}
BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT* lpwndpl)
{
    return ::SetWindowPlacement(m_hWnd, lpwndpl);
}
// The point is in client coordinates. Outside the client area the answer is null, over no child it
// is this window, and where children overlap the first in the list wins. Only direct children are
// tested.
CWnd* CWnd::ChildWindowFromPoint(POINT point) const
{
    WindowRecord* rec = Lookup(m_hWnd);
    if (!rec)
        return nullptr;
    RECT c;
    GetClientRect(&c);
    if (!PtIn(c, point))
        return nullptr;
    for (HWND ch : rec->children)
        if (WindowRecord* cr = Lookup(ch); cr && PtIn(cr->rect, point))
            return FromHandle(ch);
    return const_cast<CWnd*>(this);
}
CWnd* CWnd::WindowFromPoint(POINT point)
{
    return FromHandle(::WindowFromPoint(point));
}
void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    RECT me, area;
    GetWindowRect(&me);
    CWnd* owner = pAlternateOwner ? pAlternateOwner : GetOwner();
    // With no owner to centre on, the whole screen serves as the area.
    if (owner && owner->m_hWnd)
        owner->GetWindowRect(&area);
    else
        area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // Half the spare width goes on the left: an area from 100 with width 400 and a window 200 wide
    // give 100 + 100 = 200. A window wider than its area gets a position left of it.
    int x = area.left + (Width(area) - Width(me)) / 2;
    int y = area.top + (Height(area) - Height(me)) / 2;
    if (WindowRecord* rec = Lookup(m_hWnd); rec && (rec->style & WS_CHILD) && rec->parent)
    {
        // The position so far is in screen coordinates, while a child is placed relative to its
        // parent's client area.
        POINT o = ClientOrigin(rec->parent);
        x -= o.x;
        y -= o.y;
    }
    else
    {
        // A top-level window stays on the screen, its caption first, over an owner partly off it.
        x = std::max(0, std::min(x, GetSystemMetrics(SM_CXSCREEN) - Width(me)));
        // The lower limit is applied last: with a screen 1080 high and a window 1200 high the
        // inner step gives -120 and the outer one 0, so the top edge stays visible.
        y = std::max(0, std::min(y, GetSystemMetrics(SM_CYSCREEN) - Height(me)));
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
void CWnd::Invalidate(BOOL bErase)
{
    ::InvalidateRect(m_hWnd, nullptr, bErase);
}
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase)
{
    ::InvalidateRect(m_hWnd, lpRect, bErase);
}
void CWnd::ValidateRect(LPCRECT lpRect)
{
    ::ValidateRect(m_hWnd, lpRect);
}
void CWnd::UpdateWindow()
{
    ::UpdateWindow(m_hWnd);
}
BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, CRgn* prgnUpdate, UINT flags)
{
    return ::RedrawWindow(m_hWnd, lpRectUpdate, prgnUpdate ? prgnUpdate->m_hObject : nullptr, flags);
}
BOOL CWnd::GetUpdateRect(LPRECT lpRect, BOOL bErase)
{
    return ::GetUpdateRect(m_hWnd, lpRect, bErase);
}
// Built on the redraw flag, which is not a counter: after several locks a single unlock resumes
// drawing.
BOOL CWnd::LockWindowUpdate()
{
    SetRedraw(FALSE);
    return TRUE;
}
void CWnd::UnlockWindowUpdate()
{
    SetRedraw(TRUE);
}
void CWnd::SetRedraw(BOOL bRedraw)
{
    if (WindowRecord* rec = Lookup(m_hWnd))
    {
        // The former state is needed because pending painting is shown only on the change from off
        // to on, not when redraw was already on.
        const bool was = rec->redraw;
        rec->redraw = bRedraw;
        // A control of Qt's own stops and resumes drawing itself. A window of ours, as on Windows,
        // shows again only what was invalidated meanwhile (the caller invalidates what it
        // changed): Qt's own switch would repaint every child of it.
        if (rec->widget && !ShowsBackingImage(rec->widget))
            rec->widget->setUpdatesEnabled(bRedraw);
        else if (bRedraw && !was)
            ShowPendingPaint(*rec);
    }
}
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}
BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    return ::KillTimer(m_hWnd, nIDEvent);
}
int CWnd::SetScrollPos(int nBar, int nPos, BOOL)
{
    WindowRecord* rec = Lookup(m_hWnd);
    // Only the window's own horizontal (0) and vertical (1) bars are stored; other values are
    // refused before they index the array.
    if (!rec || nBar < 0 || nBar > 1)
        return 0;
    ScrollInfo& s = rec->scroll[nBar];
    const int old = s.pos;
    // The limits are sorted first because std::clamp requires the lower one not to exceed the
    // upper, and a range may be set reversed. With a range of 0 to 100, a request for 150 stores
    // 100.
    s.pos = std::clamp(nPos, std::min(s.min, s.max), std::max(s.min, s.max));
    return old;
}
int CWnd::GetScrollPos(int nBar) const
{
    WindowRecord* rec = Lookup(m_hWnd);
    return rec && nBar >= 0 && nBar <= 1 ? rec->scroll[nBar].pos : 0;
}
void CWnd::SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL)
{
    WindowRecord* rec = Lookup(m_hWnd);
    if (!rec || nBar < 0 || nBar > 1)
        return;
    rec->scroll[nBar].min = nMinPos;
    rec->scroll[nBar].max = nMaxPos;
    // Sets the old position again so that it is clamped to the new range: 80 becomes 50 when the
    // range shrinks to 0 to 50.
    SetScrollPos(nBar, rec->scroll[nBar].pos, FALSE);
}
void CWnd::GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const
{
    WindowRecord* rec = Lookup(m_hWnd);
    // For an unknown window or bar both outputs are set to 0; either pointer may be null.
    const bool ok = rec && nBar >= 0 && nBar <= 1;
    if (lpMinPos)
        *lpMinPos = ok ? rec->scroll[nBar].min : 0;
    if (lpMaxPos)
        *lpMaxPos = ok ? rec->scroll[nBar].max : 0;
}
// Records the shown flag of one bar, or of both for SB_BOTH.
void CWnd::ShowScrollBar(UINT nBar, BOOL bShow)
{
    if (WindowRecord* rec = Lookup(m_hWnd))
        for (int i = 0; i < 2; ++i)
            if (nBar == SB_BOTH || static_cast<int>(nBar) == i)
                rec->scroll[i].shown = bShow;
}
void CWnd::DoDataExchange(CDataExchange*) {}

// Default handlers: the window's default procedure with the current message.
int CWnd::OnCreate(LPCREATESTRUCT)
{
    // Zero lets the creation continue; an override returns -1 to stop it.
    return 0;
}
void CWnd::OnDestroy() {}
void CWnd::OnNcDestroy() {}
void CWnd::OnClose()
{
    Default();
}
// Empty handlers like this one do not call Default, so an override that calls the base class gets
// no default processing from it.
void CWnd::OnTimer(UINT_PTR) {}
void CWnd::OnSetFocus(CWnd*) {}
void CWnd::OnKillFocus(CWnd*) {}
void CWnd::OnKeyDown(UINT, UINT, UINT) {}
void CWnd::OnKeyUp(UINT, UINT, UINT) {}
void CWnd::OnChar(UINT, UINT, UINT) {}
void CWnd::OnCaptureChanged(CWnd*) {}
void CWnd::OnMouseLeave() {}
void CWnd::OnNcMouseLeave() {}
void CWnd::OnPaint()
{
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*)
{
    return static_cast<BOOL>(Default());
}
void CWnd::OnSize(UINT, int, int)
{
    // The window's class gets its say as well, as from Windows' own handler: a subclassed MDI client
    // keeps its maximised child filling it.
    const MSG& current = MyQueue().current;
    // Default repeats the current message, so it runs only if that is this window's WM_SIZE. A
    // direct call to OnSize during some other message would otherwise repeat that one.
    if (current.hwnd == m_hWnd && current.message == WM_SIZE)
        Default();
}
void CWnd::OnMove(int, int) {}
void CWnd::OnShowWindow(BOOL, UINT) {}
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) {}
void CWnd::OnEnterSizeMove() {}
void CWnd::OnExitSizeMove() {}
void CWnd::OnSizing(UINT, LPRECT) {}
void CWnd::OnMoving(UINT, LPRECT) {}
void CWnd::OnWindowPosChanging(WINDOWPOS*) {}
void CWnd::OnWindowPosChanged(WINDOWPOS*) {}
// Goes straight to the system default, passing over m_pfnSuper and the class procedure that the
// member DefWindowProc would try first.
void CWnd::OnSysCommand(UINT nID, LPARAM lParam)
{
    ::DefWindowProc(m_hWnd, WM_SYSCOMMAND, nID, lParam);
}
BOOL CWnd::OnNcActivate(BOOL bActive)
{
    return static_cast<BOOL>(::DefWindowProc(m_hWnd, WM_NCACTIVATE, bActive, 0));
}
// The 1 in place of a region handle asks for the whole frame to be painted.
void CWnd::OnNcPaint()
{
    ::DefWindowProc(m_hWnd, WM_NCPAINT, 1, 0);
}
void CWnd::OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp)
{
    ::DefWindowProc(m_hWnd, WM_NCCALCSIZE, bCalcValidRects, reinterpret_cast<LPARAM>(lpncsp));
}
LRESULT CWnd::OnNcHitTest(POINT point)
{
    return ::DefWindowProc(m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
}
// Rebuilds the message from the arguments, so values changed by an override take effect, unlike
// with Default.
BOOL CWnd::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    return static_cast<BOOL>(DefWindowProc(WM_SETCURSOR, reinterpret_cast<WPARAM>(pWnd ? pWnd->m_hWnd : nullptr),
                                           MAKELPARAM(nHitTest, message)));
}
void CWnd::OnMouseMove(UINT, POINT) {}
void CWnd::OnLButtonDown(UINT, POINT) {}
void CWnd::OnLButtonUp(UINT, POINT) {}
void CWnd::OnLButtonDblClk(UINT, POINT) {}
void CWnd::OnRButtonDown(UINT, POINT) {}
void CWnd::OnRButtonUp(UINT, POINT) {}
void CWnd::OnRButtonDblClk(UINT, POINT) {}
void CWnd::OnMButtonDown(UINT, POINT) {}
void CWnd::OnMButtonUp(UINT, POINT) {}
// The wheel distance goes in the high word and the key flags in the low word, as the message
// carries them; a delta of -120 keeps its sign when read back as a short.
BOOL CWnd::OnMouseWheel(UINT nFlags, short zDelta, POINT pt)
{
    return static_cast<BOOL>(DefWindowProc(WM_MOUSEWHEEL, MAKEWPARAM(nFlags, zDelta), MAKELPARAM(pt.x, pt.y)));
}
void CWnd::OnNcMouseMove(UINT, POINT) {}
// The hit-test code goes on as wParam, since the default handling depends on which part of the
// frame was pressed.
void CWnd::OnNcLButtonDown(UINT nHitTest, POINT point)
{
    DefWindowProc(WM_NCLBUTTONDOWN, nHitTest, MAKELPARAM(point.x, point.y));
}
void CWnd::OnNcLButtonUp(UINT nHitTest, POINT point)
{
    DefWindowProc(WM_NCLBUTTONUP, nHitTest, MAKELPARAM(point.x, point.y));
}
void CWnd::OnNcLButtonDblClk(UINT nHitTest, POINT point)
{
    DefWindowProc(WM_NCLBUTTONDBLCLK, nHitTest, MAKELPARAM(point.x, point.y));
}
// A position of (-1, -1), which Windows uses for a menu asked for by keyboard, packs to 0xFFFF in
// both halves and so remains recognisable.
void CWnd::OnContextMenu(CWnd* pWnd, POINT pos)
{
    DefWindowProc(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(pWnd ? pWnd->m_hWnd : nullptr), MAKELPARAM(pos.x, pos.y));
}
