#pragma once
// The clipboard over Qt's. Text and registered formats (bytes in global memory) travel through Qt's clipboard,
// so other programs and instances see them; bitmaps and metafiles (handles) are kept for this process.

#include "win/String.h"
#include "win/Types.h"

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_DIB 8
#define CF_UNICODETEXT 13
#define CF_ENHMETAFILE 14

BOOL OpenClipboard(HWND hWndNewOwner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// The clipboard takes the handle: global memory for text and registered formats, HBITMAP / HENHMETAFILE for
// CF_BITMAP / CF_ENHMETAFILE. Null when the clipboard is not open or the data cannot be read.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
// The clipboard's handle (it stays the clipboard's: the caller copies what it needs before CloseClipboard).
HANDLE GetClipboardData(UINT uFormat);
BOOL IsClipboardFormatAvailable(UINT format);
// The same number for the same name (case-insensitive), from 0xC000 on; 0 for an empty name.
UINT RegisterClipboardFormat(LPCTSTR lpszFormat);
int GetClipboardFormatName(UINT format, LPTSTR lpszFormatName, int cchMaxCount);
HWND GetClipboardOwner();
