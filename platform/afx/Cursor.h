#pragma once
// Cursors: the standard shapes, cursors from resources, SetCursor and the wait cursor.

#include "win/Types.h"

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

// A standard cursor (hInstance null) or a cursor resource of a module.
HCURSOR LoadCursor(HINSTANCE hInstance, LPCTSTR lpCursorName);
// Makes the cursor current and applies it to the window under the mouse (or the capture); answers the previous one.
HCURSOR SetCursor(HCURSOR hCursor);
HCURSOR GetCursor();
BOOL DestroyCursor(HCURSOR hCursor);
BOOL GetCursorPos(POINT* lpPoint);
BOOL SetCursorPos(int x, int y);

namespace quarnet::afx
{
// The wait cursor of CCmdTarget::BeginWaitCursor and CWaitCursor: nested, shown while the count is positive.
void PushWaitCursor();
void PopWaitCursor();
void RestoreWaitCursor();
int WaitCursorDepth();
// The standard cursor id (32512 ...) a cursor stands for, or 0 for one made from a resource image.
int StandardCursorId(HCURSOR hCursor);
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
