#pragma once
// The window layer's own records behind window handles, shared by its implementation files.
// Not part of the layer's interface: code outside platform/afx uses CWnd and the Win32 functions.

#include "afx/Wnd.h"
#include "com/Remote.h"
#include "gdi/Region.h"
#include "gdi/ScreenSurface.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAbstractItemView;
class QKeyEvent;
class QWidget;

namespace quarnet::afx::detail
{
struct WindowRecord;

// A window class: how its widget is made and its own message procedure (the behaviour of a control).
struct WindowClass
{
    // Makes the widget for a new window; null means the layer's generic window widget.
    std::function<QWidget*(WindowRecord& rec, QWidget* parentWidget)> createWidget;
    // Called before the generic default for every message the window's CWnd leaves to DefWindowProc.
    // Answers true when it handled the message (result in *pResult).
    std::function<bool(WindowRecord& rec, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)> proc;
    // The C++ class of the temporary object FromHandle makes for the window (so that code may treat
    // GetDlgItem's answer as the control's class, as framework code does).
    std::function<CWnd*()> makeTemporary;
    bool dialogBackground = false;
};
void RegisterWindowClass(const char* name, WindowClass cls);
const WindowClass* FindWindowClass(const CString& name);

struct ScrollInfo
{
    int min = 0, max = 100, pos = 0;
    bool shown = false;
};

struct WindowRecord
{
    HWND hwnd = nullptr;
    DWORD thread = 0;
    CWnd* wnd = nullptr;       // the C++ object of the window (permanent or temporary)
    bool temporaryWnd = false; // made by FromHandle for a window nobody attached
    HWND parent = nullptr;
    HWND owner = nullptr;
    std::vector<HWND> children; // z order, top first
    DWORD style = 0;
    DWORD exStyle = 0;
    UINT id = 0;
    CString text;
    CString className;
    const WindowClass* cls = nullptr;
    RECT rect{};   // window rectangle in the parent's client coordinates (screen for top-level windows)
    RECT inset{};  // thickness of the non-client area on each side
    RECT normal{}; // restored rectangle while minimised or maximised
    // Minimised from maximised: restoring maximises again.
    bool restoreMaximized = false;
    // A minimised child's place along the bottom of its parent (IconSlot); -1 for none.
    int iconSlot = -1;
    int showState = SW_SHOWNORMAL;
    QWidget* widget = nullptr;
    bool destroying = false;
    LONG_PTR userData = 0;
    HMENU menu = nullptr;
    bool menuBar = false; // the menu is drawn as a strip at the top of the non-client area
    HFONT font = nullptr;
    bool trackLeave = false;
    bool trackNcLeave = false;
    bool redraw = true;
    ScrollInfo scroll[2];
    // Painting: the window's backing image, the part of the client area waiting for WM_PAINT (client
    // coordinates, empty when none; a region, so that two small changes far apart repaint only
    // themselves), whether that part is to be erased first, and whether the frame waits for WM_NCPAINT.
    std::shared_ptr<quarnet::gdi::ScreenSurface> surface;
    quarnet::gdi::Region update;
    bool updateErase = false;
    bool ncDirty = true;
    std::shared_ptr<void> controlData; // the window class's own state
};

WindowRecord* Lookup(HWND hWnd); // owning thread only
QWidget* WidgetOf(HWND hWnd);
HWND HandleOfWidget(const QWidget* widget);
void EnsureApplication();
bool IsGuiThread();

// Control helpers: notify the parent as the Windows controls do.
void NotifyCommand(HWND control, UINT code);
LRESULT NotifyParent(HWND control, NMHDR& hdr);

// Mouse and key input from widgets, resolved when the pump takes it (capture and focus apply then).
enum class MouseKind
{
    Move,
    Down,
    Up,
    DoubleClick,
    Wheel,
    Leave
};
// button: 1 left, 2 right, 3 middle; mk: the MK_ flags after the event; wheel: delta in WHEEL_DELTA units.
void QueueMouseInput(HWND source, MouseKind kind, POINT screen, int button, UINT mk, int wheel);
void QueueKeyInput(HWND source, bool down, UINT vk, const std::u16string& text, UINT mk, bool autoRepeat);
// The virtual-key code of a key event (0 for keys without one).
UINT VirtualKeyOf(const QKeyEvent* e);

// A window that clips its children (WS_CLIPCHILDREN) does not paint under them, so the part of it
// that a child leaves (hidden, destroyed, moved or made smaller; area in the parent's client
// coordinates) waits for the parent's next paint.
void ExposeUnderChild(const WindowRecord& child, const RECT& left);

// A list, tree or list box lays out its rows when the queue is next looked at, before Qt paints,
// whenever its rows change. Qt would otherwise lay them out inside the view's first paint or on a
// zero-time timer after it, and each of those asks for a second paint of the whole view.
void LayOutRowsBeforePaint(QAbstractItemView* view);
// Lays out the rows of the views whose rows changed since the last call (the pump calls it).
void LayOutChangedRows();

// Has Qt show the parts of a window that wait for painting (after its drawing was switched off).
void ShowPendingPaint(const WindowRecord& rec);
// Whether the widget shows a window's backing image (a window of ours, not a control of Qt's own).
bool ShowsBackingImage(const QWidget* widget);
// A dialog, box or popup is about to come during a wait cursor: what the user did before it was not
// aimed at it, so what Qt still holds of that input joins the queue as made during the wait.
void HoldInputMadeDuringWait();
// The windows were painted while a wait cursor is shown: what the user does from now on is aimed at
// what they show now.
void WindowsPaintedDuringWait();

// Brings a window's backing image up to date (WM_NCPAINT, WM_ERASEBKGND, WM_PAINT as needed);
// false when the window has nothing to show.
bool PaintWindow(HWND hWnd);
// Shows a window's text in a GDI font; false for a handle that is no font.
bool ApplyFont(QWidget* widget, HFONT font);

// Client origin of a window in screen coordinates.
POINT ClientOrigin(HWND hWnd);
// Does what another process asks of one of this process's windows (the COM layer's window actions):
// answers IsIconic at once, hands showing and raising to the window's own thread.
HRESULT ActOnOwnWindow(HWND hwnd, quarnet::com::WindowAction action, int argument, LONG* answer);
// Moves and sizes a window's widget after its record changed.
void SyncGeometry(WindowRecord& rec);
ULONGLONG Ticks();
// An MDI child is going: the client hands the activation to the next child when it was the active one.
void MdiChildDestroyed(HWND client, HWND child);
// The icon places of minimised children: a row along the bottom of the parent's client area, left to
// right, further rows stacked upwards. The slot's rectangle in the parent's client coordinates, and the
// first slot no other minimised child of the parent takes.
RECT IconSlot(HWND parent, int slot);
int FreeIconSlot(HWND parent, HWND child);
} // namespace quarnet::afx::detail
