#pragma once
// List views whose cells take their texts and colours from the parent when they are painted:
// a cell whose text is LPSTR_TEXTCALLBACK asks for it with LVN_GETDISPINFO (the answer goes into
// the given buffer, or pszText points at the parent's own text); before each cell is painted the
// parent hears NM_CUSTOMDRAW (CDDS_PREPAINT, then, when it answered CDRF_NOTIFYITEMDRAW,
// CDDS_ITEMPREPAINT | CDDS_SUBITEM with the row in dwItemSpec and the column in iSubItem), where it
// may set the text and background colours. The first visible row and the rows that fit the view
// answer LVM_GETTOPINDEX and LVM_GETCOUNTPERPAGE.

#include "afx/CommonControls.h"
#include "afx/Messages.h"

#define LPSTR_TEXTCALLBACK (reinterpret_cast<LPTSTR>(static_cast<INT_PTR>(-1)))
#define LVN_GETDISPINFO (LVN_FIRST - 50)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define CDDS_SUBITEM 0x00020000

struct NMLVCUSTOMDRAW
{
    NMCUSTOMDRAW nmcd;
    COLORREF clrText;
    COLORREF clrTextBk;
    int iSubItem;
};
