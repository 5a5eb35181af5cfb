/*
 * Takes files and folders dropped on the folder that m_hitTest finds at the pointer. OnDragOver
 * only looks at the formats on offer and picks the effect; OnDrop reads the data, parses it into
 * item-ID lists and hands them to shell::DropItems.
 */
#include "basalt_desk/ShellDropTarget.h"

#include "afx/Clipboard.h"
#include "afx/MessageBox.h"
#include "afx/Messages.h"
#include "com/HGlobal.h"
#include "shell/ShellVerbs.h"

#include <vector>

namespace quarnet
{
namespace
{
bool DataBytes(COleDataObject& data, UINT format, std::vector<BYTE>& out)
{
    HGLOBAL h = data.GetGlobalData(format);
    if (!h)
        return false;
    const SIZE_T size = GlobalSize(h);
    if (const void* p = GlobalLock(h))
    {
        out.assign(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + size);
        GlobalUnlock(h);
    }
    GlobalFree(h);
    // True means the format was there, not that bytes were read: if the lock fails, out keeps its
    // former content.
    return true;
}

bool HoldsItems(COleDataObject& data)
{
    return data.IsDataAvailable(RegisterClipboardFormat(CFSTR_SHELLIDLIST)) ||
           data.IsDataAvailable(RegisterClipboardFormat(CFSTR_URILIST));
}
} // namespace

DROPEFFECT CShellDropTarget::OnDragOver(CWnd*, COleDataObject* pDataObject, DWORD dwKeyState, POINT point)
{
    if (!pDataObject || !HoldsItems(*pDataObject))
        return DROPEFFECT_NONE;
    const CShellItemPtr folder = m_hitTest ? m_hitTest(point) : nullptr;
    if (!folder || !folder->CheckSysAttributes(SFGAO_DROPTARGET))
        return DROPEFFECT_NONE;
    // Shift asks for a move; without it the drop is a copy, whatever other keys are held.
    return (dwKeyState & MK_SHIFT) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
}

BOOL CShellDropTarget::OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, POINT point)
{
    const CShellItemPtr folder = m_hitTest ? m_hitTest(point) : nullptr;
    if (!pDataObject || !folder)
        return FALSE;
    HWND owner = pWnd ? pWnd->GetSafeHwnd() : nullptr;
    std::vector<LPITEMIDLIST> lists;
    int refused = 0;
    std::vector<BYTE> bytes;
    // The URI list is tried only when this format is absent. An array that is present but does not
    // parse counts as refused, with no second attempt.
    if (DataBytes(*pDataObject, RegisterClipboardFormat(CFSTR_SHELLIDLIST), bytes))
    {
        if (!shell::ParseIdListArray(bytes.data(), bytes.size(), lists))
            ++refused;
    }
    else if (DataBytes(*pDataObject, RegisterClipboardFormat(CFSTR_URILIST), bytes))
        lists = shell::ParseUriList(bytes.data(), bytes.size(), &refused);
    // The refused count only chooses the message; one usable list is enough for the drop to go on.
    if (lists.empty())
    {
        ::MessageBox(owner,
                     refused ? "The dropped items are not files or folders that can be taken here."
                             : "Nothing was dropped.",
                     nullptr, MB_OK | MB_ICONERROR);
        return FALSE;
    }
    // This vector only borrows the pointers as const; lists still owns them and frees them after
    // the drop, whether or not it succeeded.
    const std::vector<LPCITEMIDLIST> items(lists.begin(), lists.end());
    const HRESULT hr = shell::DropItems(owner, items, folder->CreateFullPidl(), (dropEffect & DROPEFFECT_MOVE) != 0);
    for (LPITEMIDLIST list : lists)
        ILFree(list);
    return SUCCEEDED(hr);
}
} // namespace quarnet
