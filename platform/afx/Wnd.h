/*
 * Declares a Win32-style windowing interface: plain structures and constants, a CWnd object that
 * wraps a window handle, functions that work on bare handles, and macros that turn window messages
 * into calls of typed handlers. A message reaches a window either directly through SendMessage or
 * through the owning thread's queue, which GetMessage, TranslateMessage and DispatchMessage serve
 * in that order. In the object it is matched against a message map, whose ON_WM entries unpack
 * wParam and lParam, call the On... member and, for some messages, store an answer in c.result.
 * Drawing contexts are borrowed: BeginPaint is paired with EndPaint, and GetDC or GetWindowDC with
 * ReleaseDC.
 */
#pragma once
// CWnd and the Win32 window functions over our own window records, each window shown through a Qt widget.
//
// A window handle is a small number looked up in the layer's table, so a handle kept after its window was
// destroyed is simply no longer a window (IsWindow answers FALSE) instead of pointing at freed memory.
// Windows belong to the thread that created them; messages are sent directly on that thread and posted through
// that thread's queue, which the pump (GetMessage, PeekMessage) empties together with Qt's own events.

#include "afx/CmdTarget.h"
#include "afx/Cursor.h"
#include "afx/Messages.h"
#include "gdi/DC.h"
#include "win/Geometry.h"
#include "win/String.h"

// ---- owner-drawn controls: what the parent receives with WM_MEASUREITEM and WM_DRAWITEM
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
// The ODA values are bits of itemAction (why drawing is asked for) and the ODS values bits of
// itemState (how the item should look). Both sets start at 0x0001, so testing a bit against the
// wrong field compiles and gives a wrong answer.
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
// States combine, so test them with & and not with ==. A selected item that also has the focus
// carries 0x0001 | 0x0010 = 0x0011.
#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010
#define ODS_COMBOBOXEDIT 0x1000

// Travels by pointer in the lParam of WM_MEASUREITEM. It is both input and output: the control's
// type, ids and itemData describe the item, and the handler answers by writing itemWidth and
// itemHeight into the same structure.
struct MEASUREITEMSTRUCT
{
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
};
typedef MEASUREITEMSTRUCT* LPMEASUREITEMSTRUCT;

// Travels by pointer in the lParam of WM_DRAWITEM, one structure for one item to draw. By the
// Win32 convention itemID is (UINT)-1 for an empty list or combo box, so check it before using it
// as an index.
struct DRAWITEMSTRUCT
{
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem; // in the control's client coordinates, which hDC maps
    ULONG_PTR itemData;
};
typedef DRAWITEMSTRUCT* LPDRAWITEMSTRUCT;

// Each handle type points to its own structure, which is only declared here. The compiler
// therefore refuses an HMENU where an HDC is expected, which a shared void* would let through.
struct HMENU__;
typedef HMENU__* HMENU;
struct HDC__;
typedef HDC__* HDC;
struct HFONT__;
typedef HFONT__* HFONT;

// Declarations are enough for these types because the class below uses them through pointers; a
// source file that looks inside one needs its full header.
class CWnd;
class CDataExchange;
class CMenu;
struct CCreateContext;

// The shape of a window procedure as a plain function pointer. It has no object argument, so a
// procedure has to find its CWnd from the HWND it receives.
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase);
// The region is an untyped pointer in this handle version, while CWnd::RedrawWindow takes a CRgn*.
BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, void* hrgnUpdate, UINT flags);

// Painting through the window's backing image.
struct PAINTSTRUCT
{
    HDC hdc = nullptr;
    BOOL fErase = FALSE; // the background is still to be erased (WM_ERASEBKGND answered FALSE)
    RECT rcPaint{};
    // This and the next two members have a place in the Win32 layout but are reserved there. The
    // initialisers make a freshly declared PAINTSTRUCT all zero, so no stale bytes are read before
    // BeginPaint fills it.
    BOOL fRestore = FALSE;
    BOOL fIncUpdate = FALSE;
    BYTE rgbReserved[32] = {};
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;
// The client area's context, clipped to the part waiting to be painted, which it validates (erasing it
// first when asked); null for a window that is not there.
HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
// Closes what BeginPaint opened and needs the same PAINTSTRUCT, so keep that structure alive and
// unchanged for the whole of the painting.
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
// The client area's context (the screen's for a null window) and the whole window's; ReleaseDC shows what
// was drawn.
HDC GetDC(HWND hWnd);
HDC GetWindowDC(HWND hWnd);
// Takes the window as well as the context, so pass the same handle that was given to GetDC or
// GetWindowDC, including null for the screen.
int ReleaseDC(HWND hWnd, HDC hDC);

// Bits for RedrawWindow that come partly in opposing pairs: invalidate and validate, erase and no
// erase, frame and no frame, all children and no children. Use one side of a pair at a time;
// leaving out both child bits leaves the choice to the window's own style under Win32.
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800
typedef int* LPINT;

// The object side of a window. The object and the window have separate lifetimes: a CWnd can exist
// with a null m_hWnd before creation or after Detach, and a window can exist before a CWnd is
// attached to it.
class CWnd : public CCmdTarget
{
    // Lets the framework create the class from its runtime information, which needs the
    // constructor without arguments declared below.
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd = nullptr;
    operator HWND() const { return this ? m_hWnd : nullptr; }
    HWND GetSafeHwnd() const { return this ? m_hWnd : nullptr; }

    // Creation and destruction
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr);
    // The two CreateEx overloads share a name, so a derived class that overrides this one hides
    // the other unless it adds a using declaration.
    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                          const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    // Takes a position and size where the other overload takes a rectangle: RECT {10, 20, 110, 70}
    // becomes x 10, y 20, width 100, height 50. By the Win32 convention nIDorHMenu holds the
    // control id for a child window and a menu for the other kinds, so an id has to be cast to
    // HMENU.
    BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                  int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = nullptr);
    virtual BOOL DestroyWindow();
    // The structure comes by non-const reference, so an override can change style, class or size
    // before the window exists. In MFC an override calls its base first and returns FALSE to stop
    // the creation.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // In MFC this is the last virtual call after the window is gone, and the place where a
    // heap-allocated window object may delete itself. After such a delete no member may be
    // touched.
    virtual void PostNcDestroy();
    BOOL Attach(HWND hWndNew);
    // Returns the handle to the caller, who becomes responsible for the window; by the MFC
    // contract the window itself lives on.
    HWND Detach();
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    // Takes over a window that already exists, as opposed to Create, which makes one. In MFC the
    // earlier procedure is kept so that unhandled messages still reach the control's own
    // behaviour, and UnsubclassWindow puts it back.
    BOOL SubclassWindow(HWND hWnd);
    HWND UnsubclassWindow();

    static CWnd* FromHandle(HWND hWnd);
    // By the MFC contract FromHandle may answer with a temporary wrapper, which must not be stored
    // beyond the current message, while this one answers null unless a lasting CWnd is attached to
    // the handle. Use this one before casting to a derived class.
    static CWnd* FromHandlePermanent(HWND hWnd);

    // Messages
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // The message is handled after this call has returned, so wParam and lParam must not point to
    // the caller's locals. SendMessage has no such limit, because it waits for the answer.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE,
                                  BOOL bOnlyPerm = FALSE);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // In MFC, WindowProc calls this first and goes on to DefWindowProc when it answers FALSE. The
    // BOOL therefore says whether the message was handled, and the message's own answer goes
    // separately through pResult.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Takes no arguments because it repeats the current message as it arrived. A handler that
    // changed its own copies of the parameters still passes on the original values; to pass
    // changed ones, call DefWindowProc with them.
    LRESULT Default();
    // The message being handled on this thread (what Default repeats).
    static const MSG* GetCurrentMessage();
    // Runs before the message is translated and dispatched. By the MFC rule TRUE means it was used
    // up here, so the target window does not receive it.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // The route by which a parent offers a child's own notification back to the child, so that a
    // control can handle it without code in each parent. TRUE means the child took it and the
    // parent need do nothing more.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Hand an owner-drawn child's items back to it (what the parent does when it leaves them alone).
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    // nIDCtl comes from wParam and names the child to ask. For a menu item Win32 passes 0 there,
    // and CtlType is ODT_MENU.
    void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    // The frame or view that command-UI updates of this window's bar or children go to.
    void UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    // Relations
    CWnd* GetParent() const;
    CWnd* SetParent(CWnd* pWndNewParent);
    CWnd* GetOwner() const;
    // By the MFC convention the owner is who a window reports to, and it is the parent unless
    // another window is set here. A toolbar can thus sit in one window and send its commands to
    // another.
    void SetOwner(CWnd* pOwnerWnd);
    CWnd* GetTopLevelParent() const;
    CWnd* GetParentOwner() const;
    CWnd* GetWindow(UINT nCmd) const;
    CWnd* GetDlgItem(int nID) const;
    // Writes the bare handle through phWnd, for callers that need no CWnd object; the result must
    // be received through the pointer because the function returns nothing.
    void GetDlgItem(int nID, HWND* phWnd) const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int nID);
    BOOL IsChild(const CWnd* pWnd) const;
    CWnd* GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious = FALSE) const;
    CWnd* GetNextDlgGroupItem(CWnd* pWndCtl, BOOL bPrevious = FALSE) const;

    // Styles
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    // By the MFC rule the bits of dwRemove are cleared before those of dwAdd are set, so a bit
    // named in both ends up set: style 0x5 with remove 0x4 and add 0x2 gives 0x3. A nonzero nFlags
    // is passed on to SetWindowPos, which is how a change of the frame is made visible.
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);

    // State
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    // As in Win32 the answer is about the earlier state, not about success: nonzero means the
    // window was disabled before the call. Don't test it as an error code.
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();
    CWnd* SetActiveWindow();
    static CWnd* GetActiveWindow();
    BOOL SetForegroundWindow();
    static CWnd* GetForegroundWindow();
    void BringWindowToTop();

    // Text
    void SetWindowText(LPCTSTR lpszString);
    // By the Win32 rule nMaxCount includes the terminating null, so "hello" read with nMaxCount 4
    // gives "hel". The CString overload needs no buffer size.
    int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString& rString) const;
    // The length does not count the terminating null, so a buffer for the text needs one character
    // more.
    int GetWindowTextLength() const;
    void SetDlgItemText(int nID, LPCTSTR lpszString);
    int GetDlgItemText(int nID, CString& rString) const;
    int GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const;
    // nValue is unsigned in the signature even for signed numbers. Passing -1 arrives as
    // 0xFFFFFFFF and is shown as -1 when bSigned is TRUE and as 4294967295 when it is FALSE.
    void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE);
    // By the Win32 rule 0 is returned both for the text "0" and for text that is no number. Pass
    // lpTrans when the difference matters; it receives whether the conversion worked.
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const;
    void CheckDlgButton(int nIDButton, UINT nCheck);
    UINT IsDlgButtonChecked(int nIDButton) const;
    // Works on an id range that includes both ends, so the buttons of one group need consecutive
    // ids with no foreign control between them.
    void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
    int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const;
    // The class keyword before CFont declares the type on the spot, so this header does not depend
    // on its definition.
    void SetFont(class CFont* pFont, BOOL bRedraw = TRUE);
    class CFont* GetFont() const;

    // Geometry: window rectangles are in screen coordinates, client rectangles start at (0, 0).
    void GetWindowRect(LPRECT lpRect) const;
    void GetClientRect(LPRECT lpRect) const;
    // For a child window Win32 takes the position in the parent's client coordinates, while
    // GetWindowRect answers in screen coordinates, so convert in between. With the parent's client
    // area at screen (100, 50), a child found at (120, 80) is moved to (20, 30) to stay where it
    // is.
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    // nFlags decides which arguments count: with SWP_NOMOVE x and y are ignored, with SWP_NOSIZE
    // cx and cy, and with SWP_NOZORDER pWndInsertAfter.
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;
    void MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const;
    // Converts nCount points in place from this window's client coordinates to those of pwndTo; by
    // the Win32 convention a null target stands for the screen.
    void MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const;
    BOOL GetWindowPlacement(WINDOWPLACEMENT* lpwndpl) const;
    BOOL SetWindowPlacement(const WINDOWPLACEMENT* lpwndpl);
    CWnd* ChildWindowFromPoint(POINT point) const;
    // Static because it searches the whole screen and takes screen coordinates, unlike
    // ChildWindowFromPoint, whose point is in this window's client coordinates.
    static CWnd* WindowFromPoint(POINT point);
    void CenterWindow(CWnd* pAlternateOwner = nullptr);

    // Painting
    void Invalidate(BOOL bErase = TRUE);
    // A null rectangle means the whole client area. Invalidating only marks the area, and the
    // painting follows with a later WM_PAINT; UpdateWindow asks for it at once.
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void ValidateRect(LPCRECT lpRect);
    void UpdateWindow();
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, CRgn* prgnUpdate = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    BOOL GetUpdateRect(LPRECT lpRect, BOOL bErase = FALSE);
    BOOL LockWindowUpdate();
    void UnlockWindowUpdate();
    // Calls come in pairs around a bulk change. In the Win32 scheme turning redraw back on does
    // not itself repaint, so follow it with Invalidate.
    void SetRedraw(BOOL bRedraw = TRUE);

    // Timers
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr);
    // Expects the id that SetTimer used. The same id arrives in wParam of WM_TIMER and so in
    // OnTimer, which is how a window with several timers tells them apart.
    BOOL KillTimer(UINT_PTR nIDEvent);

    // Menus
    CMenu* GetMenu() const;
    BOOL SetMenu(CMenu* pMenu);
    void DrawMenuBar();
    CMenu* GetSystemMenu(BOOL bRevert) const;
    CDC* GetDC();
    CDC* GetWindowDC();
    // Accepts the object handed out by GetDC or GetWindowDC; this is also the step that makes the
    // drawing appear.
    int ReleaseDC(CDC* pDC);
    // The leading :: is needed because inside the class the plain name finds this member, which
    // takes one argument, and the call would not compile.
    HDC BeginPaint(LPPAINTSTRUCT lpPaint) { return ::BeginPaint(m_hWnd, lpPaint); }
    void EndPaint(const PAINTSTRUCT* lpPaint) { ::EndPaint(m_hWnd, lpPaint); }

    // Data exchange (dialogs and form views)
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    // In MFC one body serves both directions: UpdateData calls it, and pDX says whether values go
    // from the controls to the members or back. Call UpdateData rather than this function, since
    // it prepares pDX.
    virtual void DoDataExchange(CDataExchange* pDX);

    // Scroll bars: ranges and positions kept for the window's own scrolling code.
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
    int GetScrollPos(int nBar) const;
    void SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    void GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const;
    // The one function of this group for which SB_BOTH makes sense, because a position or range
    // belongs to a single bar.
    void ShowScrollBar(UINT nBar, BOOL bShow = TRUE);

    int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = MB_OK);

    // Frames: the nearest ancestor that is a frame window, and the outermost one (null when none).
    class CFrameWnd* GetParentFrame() const;
    class CFrameWnd* GetTopLevelFrame() const;
    // The base answer for ordinary windows. A frame class has to override it with TRUE, or code
    // that asks whether a window is a frame will pass it by.
    virtual BOOL IsFrameWnd() const { return FALSE; }
    // Lays out the child control bars with ids nIDFirst..nIDLast (each answers WM_SIZEPARENT by taking its
    // part of the remaining rectangle) and gives what is left to the child nIDLeftOver. With reposQuery
    // nothing moves and *lpRectParam receives the rectangle left over.
    enum RepositionFlags : UINT
    {
        reposDefault = 0,
        reposQuery = 1,
        // By the MFC meaning *lpRectParam is an input here: extra borders taken off the remaining
        // area before the left-over child is placed.
        reposExtra = 2,
        // A separate high bit that can be added to one of the values above, for example 0x8000 |
        // reposQuery = 0x8001. In MFC it leaves the left-over child where it is.
        reposNoPosLeftOver = 0x8000
    };
    // The bars share one shrinking rectangle, so their order matters. In a client area of 400 by
    // 300, a toolbar taking 30 at the top and a status bar taking 20 at the bottom leave {0, 30,
    // 400, 280} for nIDLeftOver. In MFC a null lpRectClient means the window's own client area.
    void RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, UINT nFlag = reposDefault,
                        LPRECT lpRectParam = nullptr, LPCRECT lpRectClient = nullptr, BOOL bStretch = TRUE);

    // Reflected to the window's own class procedure (a control's behaviour), then the generic default.
    WNDPROC m_pfnSuper = nullptr;

    DECLARE_MESSAGE_MAP()

protected:
    // Gives this structure access to the protected handlers and to the private members.
    friend struct AfxWindowAccess;

    // Default handlers that derived handlers call on their base, as framework code does.
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    // These handlers are not virtual. A derived class declares one with the same name, which hides
    // this one, and it is called because the derived message map has the matching ON_WM entry.
    // Without that entry it compiles but does not run.
    afx_msg void OnDestroy();
    afx_msg void OnNcDestroy();
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnMouseLeave();
    afx_msg void OnNcMouseLeave();
    afx_msg void OnPaint();
    // TRUE says that the background is done. FALSE leaves it to be erased, which BeginPaint then
    // reports in fErase.
    afx_msg BOOL OnEraseBkgnd(class CDC* pDC);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    // The limits are changed in place through the pointer; there is no return value to carry them.
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    afx_msg void OnEnterSizeMove();
    afx_msg void OnExitSizeMove();
    afx_msg void OnSizing(UINT fwSide, LPRECT pRect);
    afx_msg void OnMoving(UINT fwSide, LPRECT pRect);
    afx_msg void OnWindowPosChanging(WINDOWPOS* lpwndpos);
    // Under Win32 it is the default handling of this message that sends WM_SIZE and WM_MOVE. An
    // override that does not call its base therefore loses OnSize and OnMove.
    afx_msg void OnWindowPosChanged(WINDOWPOS* lpwndpos);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg BOOL OnNcActivate(BOOL bActive);
    afx_msg void OnNcPaint();
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    afx_msg LRESULT OnNcHitTest(POINT point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnMouseMove(UINT nFlags, POINT point);
    afx_msg void OnLButtonDown(UINT nFlags, POINT point);
    afx_msg void OnLButtonUp(UINT nFlags, POINT point);
    afx_msg void OnLButtonDblClk(UINT nFlags, POINT point);
    afx_msg void OnRButtonDown(UINT nFlags, POINT point);
    afx_msg void OnRButtonUp(UINT nFlags, POINT point);
    afx_msg void OnRButtonDblClk(UINT nFlags, POINT point);
    afx_msg void OnMButtonDown(UINT nFlags, POINT point);
    afx_msg void OnMButtonUp(UINT nFlags, POINT point);
    // By the Win32 convention pt is in screen coordinates, unlike the point of OnMouseMove and the
    // button handlers; use ScreenToClient before comparing it with client positions.
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, POINT pt);
    afx_msg void OnNcMouseMove(UINT nHitTest, POINT point);
    afx_msg void OnNcLButtonDown(UINT nHitTest, POINT point);
    afx_msg void OnNcLButtonUp(UINT nHitTest, POINT point);
    afx_msg void OnNcLButtonDblClk(UINT nHitTest, POINT point);
    afx_msg void OnContextMenu(CWnd* pWnd, POINT pos);

private:
    // Tells a wrapper made on the fly from an object that program code owns; the friend
    // declaration below lets CWinApp reach it.
    bool m_bTemporary = false;
    friend class CWinApp;
};

// Bar ids of the scroll functions.
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3

// ---- Win32 functions over handles
LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Addresses a thread and not a window, so the message carries a null window handle and
// DispatchMessage has no procedure to call. The thread's own loop has to recognise it.
BOOL PostThreadMessage(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
// Only asks for the end of the loop: GetMessage answers 0 when it takes out the resulting WM_QUIT,
// whose wParam holds nExitCode.
void PostQuitMessage(int nExitCode);
BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
// Returns at once whether or not a message is there. wRemoveMsg decides if the message leaves the
// queue, so a loop that peeks without removing sees the same one again.
BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
// Call it before DispatchMessage: it makes the WM_CHAR messages from key messages, and without it
// OnChar gets no typed text. The message passed in is not changed.
BOOL TranslateMessage(const MSG* lpMsg);
LRESULT DispatchMessage(const MSG* lpMsg);
// A millisecond count that wraps around, so compare times by unsigned subtraction: 0x00000010 -
// 0xFFFFFFF0 gives 0x20, which is 32 ms, while a comparison with < would fail.
DWORD GetMessageTime();
DWORD GetMessagePos();
// The same string gives the same number, so separate parts can agree on a message by name. The
// number is known only at run time and cannot be a case label.
UINT RegisterWindowMessage(LPCTSTR lpString);
LRESULT DefWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

BOOL IsWindow(HWND hWnd);
BOOL DestroyWindow(HWND hWnd);
HWND GetParent(HWND hWnd);
HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
int GetDlgCtrlID(HWND hWnd);
HWND GetWindow(HWND hWnd, UINT uCmd);
BOOL IsChild(HWND hWndParent, HWND hWnd);
LONG GetWindowLong(HWND hWnd, int nIndex);
LONG SetWindowLong(HWND hWnd, int nIndex, LONG dwNewLong);
// LONG_PTR is wide enough for a pointer. Use this pair for anything that holds an address, because
// a LONG may cut it off in a 64-bit build.
LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex);
LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL IsWindowVisible(HWND hWnd);
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
BOOL IsWindowEnabled(HWND hWnd);
BOOL SetWindowText(HWND hWnd, LPCTSTR lpString);
int GetWindowText(HWND hWnd, LPTSTR lpString, int nMaxCount);
int GetWindowTextLength(HWND hWnd);
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint);
BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint);
// Win32 code often passes a RECT as two points with cPoints 2. The answer packs the applied shift,
// horizontal in the low word and vertical in the high word, so 0 may simply mean that nothing had
// to be shifted.
int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl);
BOOL SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* lpwndpl);
BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
BOOL ValidateRect(HWND hWnd, const RECT* lpRect);
BOOL UpdateWindow(HWND hWnd);
HWND WindowFromPoint(POINT Point);

HWND SetFocus(HWND hWnd);
HWND GetFocus();
HWND SetCapture(HWND hWnd);
HWND GetCapture();
// Takes no window because the capture is a single shared state. Each path that ends a drag has to
// come here, or the capturing window goes on receiving the mouse.
BOOL ReleaseCapture();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hWnd);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hWnd);
HWND GetDesktopWindow();

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// By the Win32 rule a request is used up by the leave message it produces, so ask again on the
// next mouse move to be told of another departure.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack);
// The top bit says that the key is down, which makes the SHORT negative: 0x8000 reads as -32768.
// Test for < 0; the lowest bit is the toggle state of keys such as Caps Lock.
SHORT GetKeyState(int nVirtKey);
SHORT GetAsyncKeyState(int vKey);
BOOL MessageBeep(UINT uType);

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
// Two clicks make a double click when they fall within this width and height and within
// GetDoubleClickTime.
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXMINIMIZED 57
#define SM_CYMINIMIZED 58
#define SM_CXDRAG 68
#define SM_CYDRAG 69
// The size of the rectangle around all monitors, whereas SM_CXSCREEN and SM_CYSCREEN measure the
// primary one.
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
// A count of monitors, not a measure in pixels like the sizes above.
#define SM_CMONITORS 80
int GetSystemMetrics(int nIndex);
UINT GetDoubleClickTime();

namespace quarnet::afx
{
// The thread whose queue a window's messages go to.
DWORD WindowThreadId(HWND hWnd);
// Number of live windows (tests check that destroyed windows leave nothing behind).
size_t LiveWindowCount();
// Processes what is pending (Qt events, posted messages, due timers) without waiting, at most maxMessages
// messages; answers how many were dispatched. The bounded pump tests use between steps.
int PumpPending(int maxMessages = 1000);
// Handles what waits for the calling thread except the user's input: messages posted until now and
// those sent by other threads, timers that fall due, paints and the toolkit's other events. The
// clicks and keys stay queued for when the thread is free again (the wait cursor's rule decides
// then where they go). For work that must end before the user goes on, between its slices.
void PumpAllButInput();
// Has the windows show what changed in them while the thread stays busy (paints and the toolkit's
// other own events); input and the messages posted to the thread stay queued.
void PaintWhileBusy();
} // namespace quarnet::afx

// ---------------------------------------------------------------------------------------------------------------
// Window-message entries of message maps, with the framework's handler signatures.

#define AFX_WM_ENTRY(msg, body)                                                                                        \
    {AfxEntryMessage,                                                                                                  \
     (UINT)(msg),                                                                                                      \
     0,                                                                                                                \
     0,                                                                                                                \
     0,                                                                                                                \
     nullptr,                                                                                                          \
     [](CCmdTarget* t, AFX_MSGCALL& c) -> BOOL                                                                         \
     {                                                                                                                 \
         (void)c;                                                                                                      \
         body;                                                                                                         \
         return TRUE;                                                                                                  \
     }},
// Expands to a braced POINT temporary. The GET_ macros extend the sign, so positions left of or
// above the origin survive: a low word of 0xFFF6 gives x = -10, where LOWORD would give 65526.
#define AFX_PT(lp)                                                                                                     \
    POINT                                                                                                              \
    {                                                                                                                  \
        GET_X_LPARAM(lp), GET_Y_LPARAM(lp)                                                                             \
    }

// The handler's int becomes the message's answer; by the Win32 rule -1 stops the creation and 0
// lets it go on.
#define ON_WM_CREATE()                                                                                                 \
    AFX_WM_ENTRY(WM_CREATE, c.result = AFX_THIS(t)->OnCreate(reinterpret_cast<LPCREATESTRUCT>(c.lParam)))
// The handler returns nothing, so c.result keeps the value it had before. The entry still answers
// TRUE, which marks the message as handled.
#define ON_WM_DESTROY() AFX_WM_ENTRY(WM_DESTROY, AFX_THIS(t)->OnDestroy())
#define ON_WM_NCDESTROY() AFX_WM_ENTRY(WM_NCDESTROY, AFX_THIS(t)->OnNcDestroy())
#define ON_WM_CLOSE() AFX_WM_ENTRY(WM_CLOSE, AFX_THIS(t)->OnClose())
#define ON_WM_TIMER() AFX_WM_ENTRY(WM_TIMER, AFX_THIS(t)->OnTimer((UINT_PTR)c.wParam))
#define ON_WM_PAINT() AFX_WM_ENTRY(WM_PAINT, AFX_THIS(t)->OnPaint())
// The outer parentheses keep the comma from splitting the body into two macro arguments. The comma
// operator then runs the handler first and sets the answer to TRUE after it.
#define ON_WM_DRAWITEM()                                                                                               \
    AFX_WM_ENTRY(WM_DRAWITEM, (AFX_THIS(t)->OnDrawItem((int)c.wParam, reinterpret_cast<LPDRAWITEMSTRUCT>(c.lParam)),   \
                               c.result = TRUE))
#define ON_WM_MEASUREITEM()                                                                                            \
    AFX_WM_ENTRY(                                                                                                      \
        WM_MEASUREITEM,                                                                                                \
        (AFX_THIS(t)->OnMeasureItem((int)c.wParam, reinterpret_cast<LPMEASUREITEMSTRUCT>(c.lParam)), c.result = TRUE))
#define ON_WM_NCPAINT() AFX_WM_ENTRY(WM_NCPAINT, AFX_THIS(t)->OnNcPaint())
#define ON_WM_ERASEBKGND()                                                                                             \
    AFX_WM_ENTRY(WM_ERASEBKGND, c.result = AFX_THIS(t)->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(c.wParam))))
// The size is unpacked unsigned, since a width cannot be negative: lParam 0x012C0190 gives cx 400
// and cy 300. WM_MOVE below uses the signed macros because a position can be negative.
#define ON_WM_SIZE() AFX_WM_ENTRY(WM_SIZE, AFX_THIS(t)->OnSize((UINT)c.wParam, LOWORD(c.lParam), HIWORD(c.lParam)))
#define ON_WM_MOVE() AFX_WM_ENTRY(WM_MOVE, AFX_THIS(t)->OnMove(GET_X_LPARAM(c.lParam), GET_Y_LPARAM(c.lParam)))
#define ON_WM_SHOWWINDOW() AFX_WM_ENTRY(WM_SHOWWINDOW, AFX_THIS(t)->OnShowWindow((BOOL)c.wParam, (UINT)c.lParam))
#define ON_WM_SETFOCUS()                                                                                               \
    AFX_WM_ENTRY(WM_SETFOCUS, AFX_THIS(t)->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(c.wParam))))
#define ON_WM_KILLFOCUS()                                                                                              \
    AFX_WM_ENTRY(WM_KILLFOCUS, AFX_THIS(t)->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(c.wParam))))
// The low word of lParam is the repeat count and the high word the flags: 0x001E0001 gives nRepCnt
// 1 and nFlags 0x001E.
#define ON_WM_KEYDOWN()                                                                                                \
    AFX_WM_ENTRY(WM_KEYDOWN, AFX_THIS(t)->OnKeyDown((UINT)c.wParam, LOWORD(c.lParam), HIWORD(c.lParam)))
#define ON_WM_KEYUP() AFX_WM_ENTRY(WM_KEYUP, AFX_THIS(t)->OnKeyUp((UINT)c.wParam, LOWORD(c.lParam), HIWORD(c.lParam)))
#define ON_WM_CHAR() AFX_WM_ENTRY(WM_CHAR, AFX_THIS(t)->OnChar((UINT)c.wParam, LOWORD(c.lParam), HIWORD(c.lParam)))
// CWnd declares no OnSysKeyDown, so a class that uses this entry must declare the handler itself
// and cannot forward to a CWnd version.
#define ON_WM_SYSKEYDOWN()                                                                                             \
    AFX_WM_ENTRY(WM_SYSKEYDOWN, AFX_THIS(t)->OnSysKeyDown((UINT)c.wParam, LOWORD(c.lParam), HIWORD(c.lParam)))
// The other window comes in lParam here, but in wParam for the two focus messages.
#define ON_WM_CAPTURECHANGED()                                                                                         \
    AFX_WM_ENTRY(WM_CAPTURECHANGED, AFX_THIS(t)->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(c.lParam))))
#define ON_WM_MOUSEMOVE() AFX_WM_ENTRY(WM_MOUSEMOVE, AFX_THIS(t)->OnMouseMove((UINT)c.wParam, AFX_PT(c.lParam)))
#define ON_WM_LBUTTONDOWN() AFX_WM_ENTRY(WM_LBUTTONDOWN, AFX_THIS(t)->OnLButtonDown((UINT)c.wParam, AFX_PT(c.lParam)))
#define ON_WM_LBUTTONUP() AFX_WM_ENTRY(WM_LBUTTONUP, AFX_THIS(t)->OnLButtonUp((UINT)c.wParam, AFX_PT(c.lParam)))
#define ON_WM_LBUTTONDBLCLK()                                                                                          \
    AFX_WM_ENTRY(WM_LBUTTONDBLCLK, AFX_THIS(t)->OnLButtonDblClk((UINT)c.wParam, AFX_PT(c.lParam)))
#define ON_WM_RBUTTONDOWN() AFX_WM_ENTRY(WM_RBUTTONDOWN, AFX_THIS(t)->OnRButtonDown((UINT)c.wParam, AFX_PT(c.lParam)))
#define ON_WM_RBUTTONUP() AFX_WM_ENTRY(WM_RBUTTONUP, AFX_THIS(t)->OnRButtonUp((UINT)c.wParam, AFX_PT(c.lParam)))
#define ON_WM_RBUTTONDBLCLK()                                                                                          \
    AFX_WM_ENTRY(WM_RBUTTONDBLCLK, AFX_THIS(t)->OnRButtonDblClk((UINT)c.wParam, AFX_PT(c.lParam)))
#define ON_WM_MBUTTONDOWN() AFX_WM_ENTRY(WM_MBUTTONDOWN, AFX_THIS(t)->OnMButtonDown((UINT)c.wParam, AFX_PT(c.lParam)))
#define ON_WM_MBUTTONUP() AFX_WM_ENTRY(WM_MBUTTONUP, AFX_THIS(t)->OnMButtonUp((UINT)c.wParam, AFX_PT(c.lParam)))
// Both halves of wParam are used: 0xFF880004 gives key state 4 and a delta of -120, one notch
// towards the user. The delta must stay signed, or scrolling down would look like a large step up.
#define ON_WM_MOUSEWHEEL()                                                                                             \
    AFX_WM_ENTRY(WM_MOUSEWHEEL,                                                                                        \
                 c.result = AFX_THIS(t)->OnMouseWheel(GET_KEYSTATE_WPARAM(c.wParam), GET_WHEEL_DELTA_WPARAM(c.wParam), \
                                                      AFX_PT(c.lParam)))
#define ON_WM_MOUSELEAVE() AFX_WM_ENTRY(WM_MOUSELEAVE, AFX_THIS(t)->OnMouseLeave())
#define ON_WM_NCMOUSELEAVE() AFX_WM_ENTRY(WM_NCMOUSELEAVE, AFX_THIS(t)->OnNcMouseLeave())
#define ON_WM_NCHITTEST() AFX_WM_ENTRY(WM_NCHITTEST, c.result = AFX_THIS(t)->OnNcHitTest(AFX_PT(c.lParam)))
#define ON_WM_NCMOUSEMOVE() AFX_WM_ENTRY(WM_NCMOUSEMOVE, AFX_THIS(t)->OnNcMouseMove((UINT)c.wParam, AFX_PT(c.lParam)))
#define ON_WM_NCLBUTTONDOWN()                                                                                          \
    AFX_WM_ENTRY(WM_NCLBUTTONDOWN, AFX_THIS(t)->OnNcLButtonDown((UINT)c.wParam, AFX_PT(c.lParam)))
#define ON_WM_NCLBUTTONUP() AFX_WM_ENTRY(WM_NCLBUTTONUP, AFX_THIS(t)->OnNcLButtonUp((UINT)c.wParam, AFX_PT(c.lParam)))
#define ON_WM_NCLBUTTONDBLCLK()                                                                                        \
    AFX_WM_ENTRY(WM_NCLBUTTONDBLCLK, AFX_THIS(t)->OnNcLButtonDblClk((UINT)c.wParam, AFX_PT(c.lParam)))
// By the Win32 rule lParam points to a full NCCALCSIZE_PARAMS only when wParam is TRUE, otherwise
// to a single RECT. The cast is the same for both, so a handler that got FALSE may touch no more
// than rgrc[0].
#define ON_WM_NCCALCSIZE()                                                                                             \
    AFX_WM_ENTRY(WM_NCCALCSIZE,                                                                                        \
                 AFX_THIS(t)->OnNcCalcSize((BOOL)c.wParam, reinterpret_cast<NCCALCSIZE_PARAMS*>(c.lParam)))
#define ON_WM_NCACTIVATE() AFX_WM_ENTRY(WM_NCACTIVATE, c.result = AFX_THIS(t)->OnNcActivate((BOOL)c.wParam))
// The hit code is unpacked unsigned, so a negative code such as HTERROR (-2) reaches the handler
// as 65534.
#define ON_WM_SETCURSOR()                                                                                              \
    AFX_WM_ENTRY(WM_SETCURSOR, c.result = AFX_THIS(t)->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(c.wParam)), \
                                                                   LOWORD(c.lParam), HIWORD(c.lParam)))
#define ON_WM_GETMINMAXINFO()                                                                                          \
    AFX_WM_ENTRY(WM_GETMINMAXINFO, AFX_THIS(t)->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(c.lParam)))
#define ON_WM_ENTERSIZEMOVE() AFX_WM_ENTRY(WM_ENTERSIZEMOVE, AFX_THIS(t)->OnEnterSizeMove())
#define ON_WM_EXITSIZEMOVE() AFX_WM_ENTRY(WM_EXITSIZEMOVE, AFX_THIS(t)->OnExitSizeMove())
// A semicolon separates the two statements here, which needs no extra parentheses because it does
// not split macro arguments. The handler changes the rectangle in place, and TRUE reports the
// message as processed.
#define ON_WM_SIZING()                                                                                                 \
    AFX_WM_ENTRY(WM_SIZING, AFX_THIS(t)->OnSizing((UINT)c.wParam, reinterpret_cast<LPRECT>(c.lParam)); c.result = TRUE)
#define ON_WM_MOVING()                                                                                                 \
    AFX_WM_ENTRY(WM_MOVING, AFX_THIS(t)->OnMoving((UINT)c.wParam, reinterpret_cast<LPRECT>(c.lParam)); c.result = TRUE)
#define ON_WM_WINDOWPOSCHANGING()                                                                                      \
    AFX_WM_ENTRY(WM_WINDOWPOSCHANGING, AFX_THIS(t)->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(c.lParam)))
#define ON_WM_WINDOWPOSCHANGED()                                                                                       \
    AFX_WM_ENTRY(WM_WINDOWPOSCHANGED, AFX_THIS(t)->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(c.lParam)))
// Win32 uses the low four bits of the command internally, so a handler compares nID & 0xFFF0:
// 0xF012 becomes 0xF010, which is SC_MOVE.
#define ON_WM_SYSCOMMAND() AFX_WM_ENTRY(WM_SYSCOMMAND, AFX_THIS(t)->OnSysCommand((UINT)c.wParam, c.lParam))
// When the menu is asked for from the keyboard, Win32 sends lParam -1, which unpacks to the point
// (-1, -1). A handler has to choose a position itself in that case.
#define ON_WM_CONTEXTMENU()                                                                                            \
    AFX_WM_ENTRY(WM_CONTEXTMENU,                                                                                       \
                 AFX_THIS(t)->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(c.wParam)), AFX_PT(c.lParam)))
// The position is a signed 16-bit value, so 40000 arrives as -25536; longer ranges need the
// position from another source. CWnd declares neither OnHScroll nor OnVScroll, so the class using
// the entry supplies them.
#define ON_WM_HSCROLL()                                                                                                \
    AFX_WM_ENTRY(WM_HSCROLL, AFX_THIS(t)->OnHScroll(                                                                   \
                                 LOWORD(c.wParam), (short)HIWORD(c.wParam),                                            \
                                 reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(c.lParam)))))
#define ON_WM_VSCROLL()                                                                                                \
    AFX_WM_ENTRY(WM_VSCROLL, AFX_THIS(t)->OnVScroll(                                                                   \
                                 LOWORD(c.wParam), (short)HIWORD(c.wParam),                                            \
                                 reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(c.lParam)))))
// The low word is the activation state and the high word tells whether the window is minimised.
// OnActivate, too, has to be declared by the class that uses the entry.
#define ON_WM_ACTIVATE()                                                                                               \
    AFX_WM_ENTRY(WM_ACTIVATE,                                                                                          \
                 AFX_THIS(t)->OnActivate(LOWORD(c.wParam), CWnd::FromHandle(reinterpret_cast<HWND>(c.lParam)),         \
                                         (BOOL)HIWORD(c.wParam)))
// The scroll entries name this type in a cast. Declaring it after them is early enough, because a
// macro's text is looked up where it is used.
class CScrollBar;
