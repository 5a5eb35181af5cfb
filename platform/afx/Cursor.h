#pragma once
// Cursors: the standard shapes, cursors from resources, SetCursor and the wait cursor.

#include "win/Types.h"

#include <cstdint>

struct HICON__;
typedef HICON__* HICON;
typedef HICON HCURSOR;

#define MAKEINTRESOURCE(i) ((LPTSTR)((ULONG_PTR)((WORD)(i))))
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
#define IDC_HELP MAKEINTRESOURCE(32651)

#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WINLOGO MAKEINTRESOURCE(32517)
#define IDI_ERROR IDI_HAND
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_INFORMATION IDI_ASTERISK

// A standard cursor (hInstance null) or a cursor resource of a module (shared: every load gives the same handle).
HCURSOR LoadCursor(HINSTANCE hInstance, LPCTSTR lpCursorName);
// Makes the cursor current and applies it to the window under the mouse (or the capture); answers the previous one.
HCURSOR SetCursor(HCURSOR hCursor);
// A standard icon (hInstance null) or an icon resource of a module (shared as cursors are, so
// they live as long as the process; DestroyIcon of the drawing layer leaves them alone).
HICON LoadIcon(HINSTANCE hInstance, LPCTSTR lpIconName);
HCURSOR GetCursor();
BOOL DestroyCursor(HCURSOR hCursor);
BOOL GetCursorPos(POINT* lpPoint);
BOOL SetCursorPos(int x, int y);

namespace quarnet::afx
{
// The wait cursor of CCmdTarget::BeginWaitCursor and CWaitCursor: nested, shown while the count is positive.
// What the user clicks, turns and types while a long one is shown was aimed at what the screen showed
// when it began: each click and wheel turn is delivered only where it lands on a window shown there
// then (not on one that came or moved since, nor under a popup or dialog that came), and each key only
// while the focus is where it was, or where a click delivered since put it; the rest is dropped
// (releases pass). A dialog or popup that comes during the wait takes the input made after it as usual.
void PushWaitCursor();
void PopWaitCursor();
// How long a wait is long.
constexpr ULONGLONG kLongWaitMs = 300;
void RestoreWaitCursor();
int WaitCursorDepth();
// The standard cursor id (32512 ...) a cursor stands for, or 0 for one made from a resource image.
int StandardCursorId(HCURSOR hCursor);
// A cursor or icon resource of a module, searched from that module on (any module when it is null).
HCURSOR LoadResourceCursor(HINSTANCE module, UINT id);
HICON LoadResourceIcon(HINSTANCE module, UINT id);
// The pixels of an icon or cursor made from a resource image (false for standard shapes and null).
bool IconPixels(HICON hIcon, int& width, int& height, const uint32_t*& argb);
} // namespace quarnet::afx

class CWaitCursor
{
public:
    CWaitCursor() { quarnet::afx::PushWaitCursor(); }
    ~CWaitCursor() { quarnet::afx::PopWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore() { quarnet::afx::RestoreWaitCursor(); }
};
