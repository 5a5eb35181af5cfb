#pragma once
// SHBrowseForFolder: the folder browser, over the folder picker of the window layer (and so its
// modal hook). The chosen folder comes back as an item-ID list; its name goes into the caller's
// buffer of MAX_PATH characters.

#include "shell/ItemIdList.h"

#define BIF_RETURNONLYFSDIRS 0x00000001u
#define BIF_EDITBOX 0x00000010u
#define BIF_NEWDIALOGSTYLE 0x00000040u
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)

struct BROWSEINFO
{
    HWND hwndOwner = nullptr;
    LPCITEMIDLIST pidlRoot = nullptr; // the folder the browser starts in (null: the documents folder)
    LPSTR pszDisplayName = nullptr;   // MAX_PATH characters: the chosen folder's display name
    LPCTSTR lpszTitle = nullptr;
    UINT ulFlags = 0;
    void* lpfn = nullptr; // callbacks are not made
    LPARAM lParam = 0;
    int iImage = 0;
};
typedef BROWSEINFO* LPBROWSEINFO;

// The chosen folder's list (freed with ILFree); null when cancelled or the answer is no folder.
LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO lpbi);
