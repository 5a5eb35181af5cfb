/*
 * Lets the user choose a folder and turns the answer into an item-ID list that the caller owns.
 * The modal hook is asked first, and the picker dialog runs only when the hook does not take the
 * request. Either way the chosen path must name an existing directory before a list is built and
 * its display name copied out.
 */
#include "shell/BrowseForFolder.h"

#include "afx/CommonDialogs.h"
#include "afx/ModalHook.h"
#include "afx/Wnd.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO lpbi)
{
    if (!lpbi)
        return nullptr;
    // Cleared first, so a cancelled or failed call leaves an empty name.
    if (lpbi->pszDisplayName)
        lpbi->pszDisplayName[0] = 0;
    CString start;
    if (lpbi->pidlRoot)
        quarnet::shell::PathFromIdList(lpbi->pidlRoot, start);
    // Also reached when pidlRoot yields no path, as with the empty list of the desktop.
    if (start.IsEmpty())
    {
        LPITEMIDLIST documents = nullptr;
        if (SUCCEEDED(SHGetSpecialFolderLocation(lpbi->hwndOwner, CSIDL_PERSONAL, &documents)))
            quarnet::shell::PathFromIdList(documents, start);
        ILFree(documents);
    }
    CString chosen;
    quarnet::afx::ModalRequest request;
    request.kind = quarnet::afx::ModalKind::FolderDialog;
    request.text = lpbi->lpszTitle ? lpbi->lpszTitle : "";
    request.initialPath = start;
    request.flags = lpbi->ulFlags;
    quarnet::afx::ModalAnswer answer;
    answer.result = IDCANCEL;
    if (quarnet::afx::AskModalHook(request, answer))
    {
        if (answer.result != IDOK || answer.paths.empty())
            return nullptr;
        chosen = answer.paths.front();
    }
    else
    {
        CFolderPickerDialog picker(start, 0, lpbi->hwndOwner ? CWnd::FromHandle(lpbi->hwndOwner) : nullptr);
        if (picker.DoModal() != IDOK)
            return nullptr;
        chosen = picker.GetFolderPath();
    }
    struct stat info
    {
    };
    if (chosen.IsEmpty() || ::stat(chosen.GetString(), &info) != 0 || !S_ISDIR(info.st_mode))
        return nullptr;
    LPITEMIDLIST list = ILCreateFromPath(chosen);
    if (list && lpbi->pszDisplayName)
    {
        const CString name = quarnet::shell::GetDisplayName(list);
        // A longer name is cut to leave room for the terminating zero.
        const size_t n = std::min<size_t>(static_cast<size_t>(name.GetLength()), MAX_PATH - 1);
        std::memcpy(lpbi->pszDisplayName, name.GetString(), n);
        lpbi->pszDisplayName[n] = 0;
    }
    return list;
}
