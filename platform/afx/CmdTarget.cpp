/*
 * Finds the table entry that answers a message, command, command-UI query or notification and runs
 * its function. DispatchFromMap and OnCmdMsg both start at the virtual GetMessageMap and search
 * through FindEntry, from the object's own class towards its bases. CCmdUI::DoUpdate sends queries
 * into OnCmdMsg; the handler answers by calling back into the CCmdUI, which records the answer and
 * passes it on to a menu item if it has one.
 */
#include "afx/CmdTarget.h"

#include "afx/Cursor.h"
#include "afx/Menu.h"

namespace
{
bool EntryMatches(const AFX_MSGMAP_ENTRY& e, const AFX_MSGCALL& call, AfxEntryKind kind)
{
    if (e.kind != kind)
        return false;
    switch (kind)
    {
    case AfxEntryMessage:
        return e.nMessage == call.message;
    case AfxEntryRegistered:
        // The id is read through the pointer at match time, and an id that is still 0 matches
        // nothing.
        return e.pRegistered && *e.pRegistered != 0 && *e.pRegistered == call.message;
    case AfxEntryCommand:
    case AfxEntryUpdateUI:
        return e.nCode == call.nCode && call.nID >= e.nID && call.nID <= e.nLastID;
    case AfxEntryNotify:
        // Only the low words are compared: the caller's code carries WM_NOTIFY in its high word,
        // the entry's does not. Code -2 gives 0xFFFE on both sides.
        return LOWORD(e.nCode) == LOWORD(call.nCode) && call.nID >= e.nID && call.nID <= e.nLastID;
    }
    return false;
}
} // namespace

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{AfxEntryMessage, 0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(const AFX_MSGMAP* map, const AFX_MSGCALL& call, AfxEntryKind kind)
{
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
    {
        // The first match ends the search, so an entry in a derived class hides one in its base.
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e)
            if (EntryMatches(*e, call, kind))
                return e;
    }
    return nullptr;
}

BOOL CCmdTarget::DispatchFromMap(AFX_MSGCALL& call)
{
    const AFX_MSGMAP* map = GetMessageMap();
    if (const AFX_MSGMAP_ENTRY* e = FindEntry(map, call, AfxEntryMessage))
        return e->pfn(this, call);
    // Registered entries are tried only after the ordinary entries of the whole chain, base
    // classes included.
    if (call.message >= 0xC000)
        if (const AFX_MSGMAP_ENTRY* e = FindEntry(map, call, AfxEntryRegistered))
            return e->pfn(this, call);
    return FALSE;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    AFX_MSGCALL call;
    call.message = WM_COMMAND;
    call.nID = nID;
    call.nCode = nCode;
    call.pExtra = pExtra;
    AfxEntryKind kind = AfxEntryCommand;
    if (nCode == (int)CN_UPDATE_COMMAND_UI)
        kind = AfxEntryUpdateUI;
    else if (HIWORD(static_cast<UINT>(nCode)) == WM_NOTIFY)
        kind = AfxEntryNotify; // notifications arrive as MAKELONG(code, WM_NOTIFY)
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), call, kind);
    if (!e)
        return FALSE;
    if (pHandlerInfo) // only asking whether a handler exists
        return TRUE;
    if (kind == AfxEntryUpdateUI)
    {
        auto* ui = static_cast<CCmdUI*>(pExtra);
        ui->m_bEnableChanged = FALSE;
        // A handler that sets this flag makes the query count as unhandled, so the caller can go
        // on to another target.
        ui->m_bContinueRouting = FALSE;
        e->pfn(this, call);
        return !ui->m_bContinueRouting;
    }
    return e->pfn(this, call);
}

DWORD CCmdTarget::InternalAddRef()
{
    return static_cast<DWORD>(__atomic_add_fetch(&m_dwRef, 1, __ATOMIC_ACQ_REL));
}

DWORD CCmdTarget::InternalRelease()
{
    // The new count stays in a local because OnFinalRelease may delete the object before the
    // return.
    const long left = __atomic_sub_fetch(&m_dwRef, 1, __ATOMIC_ACQ_REL);
    if (left == 0)
        OnFinalRelease();
    return static_cast<DWORD>(left < 0 ? 0 : left);
}

void CCmdTarget::OnFinalRelease()
{
    // An object not made with new must override this or keep its count above 0.
    delete this;
}

void CCmdTarget::BeginWaitCursor()
{
    quarnet::afx::PushWaitCursor();
}

void CCmdTarget::EndWaitCursor()
{
    quarnet::afx::PopWaitCursor();
}

void CCmdTarget::RestoreWaitCursor()
{
    quarnet::afx::RestoreWaitCursor();
}

// ---------------------------------------------------------------------------------------------------------------

// For a menu item (m_pMenu set) each answer goes to the item at m_nIndex as well.
void CCmdUI::Enable(BOOL bOn)
{
    m_bEnabled = bOn;
    m_bEnableChanged = TRUE;
    if (m_pMenu && !m_pSubMenu)
        m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
}

void CCmdUI::SetCheck(int nCheck)
{
    m_nCheck = nCheck;
    if (m_pMenu && !m_pSubMenu)
        m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
}

void CCmdUI::SetRadio(BOOL bOn)
{
    m_bRadio = bOn;
    // m_nCheck follows the radio state, so code that reads m_nCheck alone still sees the item as
    // checked.
    m_nCheck = bOn ? 1 : 0;
    if (m_pMenu && !m_pSubMenu)
        m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_CHECKED : MF_UNCHECKED));
}

void CCmdUI::SetText(LPCTSTR lpszText)
{
    m_strText = lpszText;
    m_bTextSet = TRUE;
    if (m_pMenu && !m_pSubMenu)
    {
        // Keep the item's command and state, change its text only.
        const UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION);
        if (state != static_cast<UINT>(-1))
            m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | (state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)),
                                m_nID, lpszText);
    }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    if (m_nID == 0 || !pTarget)
        return TRUE; // separators and items without a command are left alone
    m_bEnableChanged = FALSE;
    BOOL handled = pTarget->OnCmdMsg(m_nID, (int)CN_UPDATE_COMMAND_UI, this, nullptr);
    // An answer given through Enable stands even if the handler asked for more routing and the
    // query came back FALSE. The second OnCmdMsg call passes a non-null pHandlerInfo, so the
    // command is looked up but not run.
    if (!handled && bDisableIfNoHndler && !m_bEnableChanged)
    {
        // No update handler: the item is enabled exactly when some target would take the command.
        BOOL hasHandler = pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, this);
        Enable(hasHandler);
    }
    return handled;
}
