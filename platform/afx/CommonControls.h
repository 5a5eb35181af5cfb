#pragma once
// The list, tree, slider, progress, tab, rich edit, date-time and tooltip controls over Qt widgets, and image
// lists. Each control keeps its own model (items, states, data) and sends its parent the Windows notifications
// (WM_COMMAND codes, WM_NOTIFY, WM_HSCROLL / WM_VSCROLL) for changes the user makes and, where Windows does,
// for changes the program makes.

#include "afx/Controls.h"
#include "afx/Cursor.h"

#include <cstdint>
#include <vector>

// ---- list box
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_OWNERDRAWFIXED 0x0010L
#define LBS_OWNERDRAWVARIABLE 0x0020L
#define LBS_HASSTRINGS 0x0040L
#define LBS_EXTENDEDSEL 0x0800L
#define LB_ERR (-1)
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_GETTOPINDEX 0x018E
#define LB_GETSELCOUNT 0x0190
#define LB_GETSELITEMS 0x0191
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_FINDSTRINGEXACT 0x01A2
#define WC_LISTBOX "ListBox"

// ---- list view
#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_EDITLABELS 0x0200
#define LVS_NOSORTHEADER 0x8000
#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_CHECKBOXES 0x00000004
#define LVS_EX_FULLROWSELECT 0x00000020
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVIS_STATEIMAGEMASK 0xF000
#define LVIF_TEXT 0x0001
#define LVIF_IMAGE 0x0002
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define WC_LISTVIEW "SysListView32"
#define LVM_FIRST 0x1000
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_EDITLABEL (LVM_FIRST + 23)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
// SetColumnWidth: the column fits its widest cell as the list draws it (picture, text and margins).
#define LVSCW_AUTOSIZE (-1)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXT (LVM_FIRST + 45)
#define LVM_SETITEMTEXT (LVM_FIRST + 46)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_APPROXIMATEVIEWRECT (LVM_FIRST + 64)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)

struct LVITEM
{
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPTSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};
typedef LVITEM* LPLVITEM;

// Label editing: begin (answer TRUE to refuse) and end, whose pszText is the new label or null when the
// user cancelled; answer TRUE to end to keep the new label.
struct NMLVDISPINFO
{
    NMHDR hdr;
    LVITEM item;
};
typedef NMLVDISPINFO LV_DISPINFO;

// A key pressed in a list (LVN_KEYDOWN); the state of Shift and Ctrl comes from GetKeyState. A parent
// that answers non-zero has handled the key: the list does nothing more with it.
struct NMLVKEYDOWN
{
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};

// ---- tree view
struct TREEITEM__;
typedef TREEITEM__* HTREEITEM;
#define TVI_ROOT ((HTREEITEM)(ULONG_PTR)-0x10000)
#define TVI_FIRST ((HTREEITEM)(ULONG_PTR)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(ULONG_PTR)-0x0FFFE)
#define TVS_HASBUTTONS 0x0001
#define TVS_HASLINES 0x0002
#define TVS_LINESATROOT 0x0004
#define TVS_EDITLABELS 0x0008
#define TVS_SHOWSELALWAYS 0x0020
#define TVS_CHECKBOXES 0x0100
#define TVE_COLLAPSE 0x0001
#define TVE_EXPAND 0x0002
#define TVE_TOGGLE 0x0003
#define TVC_UNKNOWN 0x0000
#define TVC_BYMOUSE 0x0001
#define TVC_BYKEYBOARD 0x0002
#define TVIF_TEXT 0x0001
#define TVIF_PARAM 0x0004
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIS_EXPANDED 0x0020
#define WC_TREEVIEW "SysTreeView32"
#define TVM_FIRST 0x1100
#define TVM_DELETEITEM (TVM_FIRST + 1)
#define TVM_EXPAND (TVM_FIRST + 2)
#define TVM_GETCOUNT (TVM_FIRST + 5)
#define TVM_GETNEXTITEM (TVM_FIRST + 10)
#define TVM_SELECTITEM (TVM_FIRST + 11)
#define TVM_EDITLABEL (TVM_FIRST + 14)
#define TVM_ENDEDITLABELNOW (TVM_FIRST + 22)
#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PREVIOUS 0x0002
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
#define TVGN_CARET 0x0009

struct TVITEM
{
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPTSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
};

struct NMTREEVIEW
{
    NMHDR hdr;
    UINT action; // TVC_ codes
    TVITEM itemOld;
    TVITEM itemNew;
    POINT ptDrag;
};
typedef NMTREEVIEW* LPNMTREEVIEW;

struct NMTVDISPINFO
{
    NMHDR hdr;
    TVITEM item;
};
typedef NMTVDISPINFO TV_DISPINFO;

// Custom draw of tree views: before an item is painted the parent hears NM_CUSTOMDRAW, first for
// the paint (CDDS_PREPAINT; answer CDRF_NOTIFYITEMDRAW to hear of items) and then for the item
// (CDDS_ITEMPREPAINT), where it may set clrText.
#define CDDS_PREPAINT 0x00000001
#define CDDS_ITEM 0x00010000
#define CDDS_ITEMPREPAINT (CDDS_ITEM | CDDS_PREPAINT)
#define CDRF_DODEFAULT 0x00000000
#define CDRF_NEWFONT 0x00000002
#define CDRF_NOTIFYITEMDRAW 0x00000020
#define CDIS_SELECTED 0x0001
#define CDIS_FOCUS 0x0010
#ifndef CLR_DEFAULT
#define CLR_DEFAULT 0xFF000000
#endif

struct NMCUSTOMDRAW
{
    NMHDR hdr;
    DWORD dwDrawStage;
    HDC hdc;
    RECT rc;
    DWORD_PTR dwItemSpec; // the item's HTREEITEM
    UINT uItemState;
    LPARAM lItemlParam;
};

struct NMTVCUSTOMDRAW
{
    NMCUSTOMDRAW nmcd;
    COLORREF clrText;
    COLORREF clrTextBk;
    int iLevel;
};

// ---- trackbar
#define TBS_HORZ 0x0000
#define TBS_VERT 0x0002
#define TBS_AUTOTICKS 0x0001
#define TBS_NOTICKS 0x0010
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8
#define TRACKBAR_CLASS "msctls_trackbar32"

// ---- progress
#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04
#define PROGRESS_CLASS "msctls_progress32"

// ---- tab control
#define TCS_BOTTOM 0x0002
#define TCS_MULTILINE 0x0200
#define WC_TABCONTROL "SysTabControl32"

// ---- rich edit
#define ENM_CHANGE 0x00000001
#define ENM_SELCHANGE 0x00080000
#define RICHEDIT_CLASS "RichEdit20A"

// ---- date and time picker
#define DTS_SHORTDATEFORMAT 0x0000
#define DTS_UPDOWN 0x0001
#define DTS_SHOWNONE 0x0002
#define DTS_LONGDATEFORMAT 0x0004
#define DTS_TIMEFORMAT 0x0009
#define GDT_ERROR (-1)
#define GDT_VALID 0
#define GDT_NONE 1
#define DATETIMEPICK_CLASS "SysDateTimePick32"

struct NMDATETIMECHANGE
{
    NMHDR hdr;
    DWORD dwFlags; // GDT_VALID or GDT_NONE
    SYSTEMTIME st;
};
typedef NMDATETIMECHANGE* LPNMDATETIMECHANGE;

// ---- tooltip
#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02
#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3
#define TOOLTIPS_CLASS "tooltips_class32"

class CListBox : public CWnd
{
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int AddString(LPCTSTR lpszItem);
    int InsertString(int nIndex, LPCTSTR lpszItem);
    int DeleteString(UINT nIndex);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    int GetSel(int nIndex) const;
    int SetSel(int nIndex, BOOL bSelect = TRUE);
    int GetSelCount() const;
    int GetSelItems(int nMaxItems, LPINT rgIndex) const;
    int GetText(int nIndex, CString& rString) const;
    int GetTextLen(int nIndex) const;
    int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const;
    DWORD_PTR GetItemData(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    int GetTopIndex() const;
    int SetTopIndex(int nIndex);

    // Owner-drawn list boxes (LBS_OWNERDRAWFIXED / LBS_OWNERDRAWVARIABLE): the parent's WM_DRAWITEM and
    // WM_MEASUREITEM come back here unless the parent answers them itself.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// A list box with a check box before each item; the user's toggles arrive as CLBN_CHKCHANGE.
class CCheckListBox : public CListBox
{
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetCheckStyle(UINT nStyle);
    UINT GetCheckStyle() const { return m_nStyle; }
    void SetCheck(int nIndex, int nCheck);
    int GetCheck(int nIndex) const;
    void Enable(int nIndex, BOOL bEnabled = TRUE);
    BOOL IsEnabled(int nIndex) const;

private:
    UINT m_nStyle = BS_AUTOCHECKBOX;
};

class CListCtrl : public CWnd
{
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    DWORD GetExtendedStyle() const;
    DWORD SetExtendedStyle(DWORD dwNewStyle);
    int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    BOOL DeleteColumn(int nCol);
    int GetColumnWidth(int nCol) const;
    BOOL SetColumnWidth(int nCol, int cx);
    // The width of the text as the list draws it (its font), without the margins of a cell.
    int GetStringWidth(LPCTSTR lpsz) const;
    int GetColumnCount() const;
    int InsertItem(int nItem, LPCTSTR lpszItem);
    int InsertItem(int nItem, LPCTSTR lpszItem, int nImage);
    int GetItemImage(int nItem) const; // -1 for none or no such item
    // Changes what the mask names of an item (LVIF_TEXT, LVIF_IMAGE, LVIF_STATE, LVIF_PARAM); FALSE
    // when there is no such item.
    BOOL SetItem(int nItem, int nSubItem, UINT nMask, LPCTSTR lpszItem, int nImage, UINT nState, UINT nStateMask,
                 LPARAM lParam);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
    CString GetItemText(int nItem, int nSubItem) const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetItemState(int nItem, UINT nMask) const;
    int GetNextItem(int nItem, int nFlags) const;
    // The row under a point of the client area; -1 for none.
    int HitTest(POINT pt) const;
    UINT GetSelectedCount() const;
    int GetSelectionMark() const;
    BOOL SetCheck(int nItem, BOOL fCheck = TRUE);
    BOOL GetCheck(int nItem) const;
    BOOL EnsureVisible(int nItem, BOOL bPartialOK);
    // Opens the label editor on an item (LVS_EDITLABELS or not, as the framework allows); FALSE when the
    // item does not exist or the parent refused the edit. -1 cancels an edit in progress, as Escape does.
    BOOL EditLabel(int nItem);
    // Opens the same editor on the cell of a report column; the label-edit notifications carry the
    // column as iSubItem. FALSE for a cell that does not exist or when the parent refused the edit.
    BOOL EditSubItem(int nItem, int nSubItem);
    // The list keeps the pointer, as the framework does: the image list must outlive its use here.
    class CImageList* SetImageList(class CImageList* pImageList, int nImageListType);
    class CImageList* GetImageList(int nImageListType) const;
};

class CTreeCtrl : public CWnd
{
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    HTREEITEM InsertItem(LPCTSTR lpszItem, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
    HTREEITEM InsertItem(LPCTSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent = TVI_ROOT,
                         HTREEITEM hInsertAfter = TVI_LAST);
    BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage);
    BOOL GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;
    // The tree keeps the pointer: the image list must outlive its use here.
    class CImageList* SetImageList(class CImageList* pImageList, int nImageListType);
    class CImageList* GetImageList(int nImageListType) const;
    BOOL DeleteItem(HTREEITEM hItem);
    BOOL DeleteAllItems();
    UINT GetCount() const;
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM hItem) const;
    // The node under a point of the client area; null for none.
    HTREEITEM HitTest(POINT pt) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetParentItem(HTREEITEM hItem) const;
    BOOL ItemHasChildren(HTREEITEM hItem) const;
    CString GetItemText(HTREEITEM hItem) const;
    BOOL SetItemText(HTREEITEM hItem, LPCTSTR lpszItem);
    DWORD_PTR GetItemData(HTREEITEM hItem) const;
    BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
    HTREEITEM GetSelectedItem() const;
    BOOL SelectItem(HTREEITEM hItem);
    BOOL Expand(HTREEITEM hItem, UINT nCode);
    BOOL GetCheck(HTREEITEM hItem) const;
    BOOL SetCheck(HTREEITEM hItem, BOOL fCheck = TRUE);
    // Opens the label editor on an item; FALSE when there is no such item or the parent refused the edit.
    BOOL EditLabel(HTREEITEM hItem);
};

class CSliderCtrl : public CWnd
{
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
    void GetRange(int& nMin, int& nMax) const;
    int GetRangeMin() const;
    int GetRangeMax() const;
    int GetPos() const;
    void SetPos(int nPos);
    int SetPageSize(int nSize);
    int SetLineSize(int nSize);
    void SetTicFreq(int nFreq);
};

class CProgressCtrl : public CWnd
{
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetRange(short nLower, short nUpper) { SetRange32(nLower, nUpper); }
    void SetRange32(int nLower, int nUpper);
    void GetRange(int& nLower, int& nUpper) const;
    int GetPos() const;
    int SetPos(int nPos);
    int OffsetPos(int nPos);
    int SetStep(int nStep);
    int StepIt();
};

class CTabCtrl : public CWnd
{
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    LONG InsertItem(int nItem, LPCTSTR lpszItem);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    int GetCurSel() const;
    int SetCurSel(int nItem);
    CString GetItemText(int nItem) const;
    // Between the whole control's rectangle (bLarger) and its display area, in the parent's coordinates.
    void AdjustRect(BOOL bLarger, LPRECT lpRect);
};

class CRichEditCtrl : public CWnd
{
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetSel(long nStartChar, long nEndChar);
    void GetSel(long& nStartChar, long& nEndChar) const;
    void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
    CString GetSelText() const;
    long GetTextLength() const;
    int GetLineCount() const;
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    void LimitText(long nChars = 0);
    DWORD SetEventMask(DWORD dwEventMask);
    DWORD GetEventMask() const;
    COLORREF SetBackgroundColor(BOOL bSysColor, COLORREF cr);
};

class CDateTimeCtrl : public CWnd
{
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // GDT_VALID with the time, GDT_NONE when DTS_SHOWNONE is set and no time is chosen.
    DWORD GetTime(SYSTEMTIME* pTimeDest) const;
    // Null clears the time (DTS_SHOWNONE only); an invalid time is refused.
    BOOL SetTime(const SYSTEMTIME* pTimeNew);
    BOOL SetFormat(LPCTSTR pstrFormat);
    BOOL SetRange(const SYSTEMTIME* pMinRange, const SYSTEMTIME* pMaxRange);
};

// Tool flags: the id is the tool's window, the tip is shown only while tracked, at the tracking
// position itself.
#define TTF_IDISHWND 0x0001
#define TTF_TRACK 0x0020
#define TTF_ABSOLUTE 0x0080

typedef struct tagTOOLINFOA
{
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    UINT_PTR uId;
    RECT rect;
    HINSTANCE hinst;
    LPSTR lpszText;
    LPARAM lParam;
} TOOLINFO;

class CToolTipCtrl : public CWnd
{
public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
    BOOL AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
    // A tool described by its flags: with TTF_IDISHWND, uId is the tool's window (found again by that
    // window and id 0); with TTF_TRACK the tip shows only while tracked.
    BOOL AddTool(const TOOLINFO* info);
    BOOL AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
    void DelTool(CWnd* pWnd, UINT_PTR nIDTool = 0);
    void UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool = 0);
    void GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool = 0) const;
    int GetToolCount() const;
    void Activate(BOOL bActivate);
    void SetDelayTime(UINT nDelay);
    void SetDelayTime(DWORD dwDuration, int iTime);
    // The framework's way of showing tips for mouse messages of the tools: Qt shows them itself.
    void RelayEvent(LPMSG lpMsg);
    // Tracking tips: shown at a point the owner gives (screen coordinates), as long as the owner
    // keeps them active; a tip with empty text shows nothing.
    void TrackActivate(CWnd* pWnd, UINT_PTR nIDTool, BOOL bActivate);
    void TrackPosition(int x, int y);
    BOOL IsTracking() const;
    // Lines wider than this many pixels are broken (-1: no limit); the previous width.
    int SetMaxTipWidth(int iWidth);
    int GetMaxTipWidth() const;
};

// ---- image lists
struct _IMAGELIST;
typedef _IMAGELIST* HIMAGELIST;
#define ILC_MASK 0x0001
#define ILD_NORMAL 0x0000
#define ILD_TRANSPARENT 0x0001
#ifndef CLR_NONE
#define CLR_NONE 0xFFFFFFFFL
#endif
#define ILC_COLOR 0x0000
#define ILC_COLOR24 0x0018
#define ILC_COLOR32 0x0020
#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2
#define TVSIL_NORMAL 0

// Images of one size, kept as pixels 0xAARRGGBB; a CImageList owns its list and destroys it.
class CImageList : public CObject
{
public:
    CImageList() = default;
    ~CImageList() override;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return this ? m_hImageList : nullptr; }
    HIMAGELIST GetSafeHandle() const { return this ? m_hImageList : nullptr; }

    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    // A list of the bitmap resource's images, each cx wide, pixels of crMask transparent.
    BOOL Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask);
    BOOL DeleteImageList();
    // Adds an icon (scaled to the list's size); -1 when it has no pixels.
    int Add(HICON hIcon);
    // Adds pixels of the list's size, top row first; -1 when the count is not cx * cy.
    int Add(const uint32_t* argb, size_t count);
    // Adds the bitmap's images (as many as the list's width fits in the bitmap's), pixels of crMask
    // transparent (CLR_NONE: none); the index of the first, -1 when none fits.
    int Add(CBitmap* pbmImage, COLORREF crMask);
    // Adds the bitmap's images with a mask bitmap of the same layout: pixels where the mask is set (white)
    // are transparent; a null mask draws every pixel. The index of the first, -1 when none fits.
    int Add(CBitmap* pbmImage, CBitmap* pbmMask);
    // Draws an image with its transparent pixels left as they were.
    BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle);
    BOOL Remove(int nImage); // -1 removes all
    BOOL Replace(int nImage, HICON hIcon);
    int GetImageCount() const;
    BOOL GetIconSize(int& cx, int& cy) const;
    // The pixels of an image (cx * cy); null when there is no such image.
    const uint32_t* GetPixels(int nImage) const;
};
