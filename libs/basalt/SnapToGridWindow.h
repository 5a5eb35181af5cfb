#pragma once
// Grid snapping of child windows: while the user moves or sizes a window, the edges that move jump
// to the lines of a grid laid over the parent's client area (every 8 pixels at 96 DPI). The window
// passes its move and size messages on; placements made by code are snapped with RoundToGrid.

#include "win/Geometry.h"
#include "win/Types.h"

class CWnd;

namespace quarnet
{
class SnapToGridWindowImpl
{
public:
    // The window is not owned; it must outlive this object.
    explicit SnapToGridWindowImpl(CWnd* window);

    // The grid step in pixels at the screen's DPI (8 at 96 DPI).
    static int GetGridStep();
    // Each coordinate to the nearest grid line (halves away from zero).
    static POINT RoundToGrid(POINT point);
    static int RoundToGrid(int value);

    // Handlers of WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE, WM_SIZING (side WMSZ_..., rectangle in screen
    // coordinates, changed in place) and WM_MOVING (rectangle in screen coordinates: its size stays,
    // its top-left corner snaps).
    void OnEnterSizeMove();
    void OnExitSizeMove();
    void OnSizing(UINT side, RECT* rect);
    void OnMoving(UINT side, RECT* rect);

    // Whether a move or size loop of the window is running.
    bool IsInSizeMove() const { return m_inSizeMove; }

private:
    // The grid's origin in screen coordinates: the parent's client origin for a child window.
    POINT GridOrigin() const;
    int Snap(int screenValue, int origin) const;

    CWnd* m_window;
    bool m_inSizeMove = false;
};
} // namespace quarnet
