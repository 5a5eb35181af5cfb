/*
 * Paints caption buttons out of filled rectangles and, for the close cross, pen lines.
 * DrawFrameControl fills the face, picks the border from the state bits, works out a centred
 * square for the glyph and draws the glyph into it through the helpers. Colours are read from the
 * system at each call, and the helpers delete the brushes and pens they create, so nothing is kept
 * between calls.
 */
#include "afx/FrameControl.h"

#include "afx/SysParams.h"

#include <algorithm>

namespace
{
// Right and bottom are exclusive. An empty or inverted rectangle draws nothing, which lets glyph
// parts vanish on very small buttons.
void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour)
{
    if (right <= left || bottom <= top)
        return;
    const RECT r{left, top, right, bottom};
    const HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// An outline one pixel wide inside the rectangle.
void Outline(HDC dc, const RECT& r, COLORREF colour, int topWidth = 1)
{
    // Only the top edge can be thicker; a width of 2 gives the window glyphs their title bar.
    Fill(dc, r.left, r.top, r.right, r.top + topWidth, colour);
    Fill(dc, r.left, r.bottom - 1, r.right, r.bottom, colour);
    Fill(dc, r.left, r.top, r.left + 1, r.bottom, colour);
    Fill(dc, r.right - 1, r.top, r.right, r.bottom, colour);
}

void Edges(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight)
{
    Fill(dc, r.left, r.top, r.right, r.top + 1, topLeft);
    Fill(dc, r.left, r.top, r.left + 1, r.bottom, topLeft);
    // Drawn after the light edges, so the top right and bottom left corners take this colour.
    Fill(dc, r.left, r.bottom - 1, r.right, r.bottom, bottomRight);
    Fill(dc, r.right - 1, r.top, r.right, r.bottom, bottomRight);
}

void Cross(HDC dc, const RECT& g, COLORREF colour)
{
    const HPEN pen = CreatePen(PS_SOLID, 1, colour);
    const HGDIOBJ old = SelectObject(dc, pen);
    const int n = std::min(g.right - g.left, g.bottom - g.top);
    for (int shift = 0; shift < 2; ++shift)
    {
        // Two pixels thick: the diagonals and their neighbours one to the right.
        MoveToEx(dc, g.left + shift, g.top, nullptr);
        // LineTo leaves out its end point: with n = 8 the line covers columns 0 to 7, the whole
        // box.
        LineTo(dc, g.left + shift + n, g.top + n);
        MoveToEx(dc, g.left + shift, g.top + n - 1, nullptr);
        // Ends one row above the box for the same reason, so the last pixel drawn lies on g.top.
        LineTo(dc, g.left + shift + n, g.top - 1);
    }
    // The pen has to leave the context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
}
} // namespace

BOOL DrawFrameControl(HDC hdc, LPRECT lprc, UINT uType, UINT uState)
{
    if (!hdc || !lprc || uType != DFC_CAPTION)
        return FALSE;
    const RECT r = *lprc;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return TRUE;
    const bool pushed = (uState & DFCS_PUSHED) != 0;
    Fill(hdc, r.left, r.top, r.right, r.bottom, GetSysColor(COLOR_BTNFACE));
    // Flat takes precedence over pushed for the border; the glyph still moves while pushed.
    if (uState & DFCS_FLAT)
        Outline(hdc, r, GetSysColor(COLOR_BTNSHADOW));
    else if (pushed)
        Edges(hdc, r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    else
        Edges(hdc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));

    // The glyph box: a square of half the button's smaller side, centred.
    const int side = std::max(std::min(w, h) / 2, 3);
    const int shift = pushed ? 1 : 0;
    // A 16 by 14 button at the origin has side 7 and the box (4, 3)-(11, 10), or (5, 4)-(12, 11)
    // while pushed.
    const RECT g{r.left + (w - side) / 2 + shift, r.top + (h - side) / 2 + shift,
                 r.left + (w - side) / 2 + side + shift, r.top + (h - side) / 2 + side + shift};
    const COLORREF ink = GetSysColor((uState & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    // The low byte holds the kind of button, the flags start at 0x0100. An unknown kind leaves the
    // face without a glyph and still returns TRUE.
    switch (uState & 0xFF)
    {
    case DFCS_CAPTIONCLOSE:
        Cross(hdc, g, ink);
        break;
    case DFCS_CAPTIONMIN:
        Fill(hdc, g.left, g.bottom - 2, g.right, g.bottom, ink);
        break;
    case DFCS_CAPTIONMAX:
        Outline(hdc, g, ink, 2);
        break;
    case DFCS_CAPTIONRESTORE:
    {
        // Two windows, the front one lower left.
        const int d = std::max(side / 3, 1);
        Outline(hdc, RECT{g.left + d, g.top, g.right, g.bottom - d}, ink, 2);
        const RECT front{g.left, g.top + d, g.right - d, g.bottom};
        // Blanks the part of the back window that the front one covers. With side 9, d is 3: back
        // (3, 0)-(9, 6), front (0, 3)-(6, 9).
        Fill(hdc, front.left, front.top, front.right, front.bottom, GetSysColor(COLOR_BTNFACE));
        Outline(hdc, front, ink, 2);
        break;
    }
    case DFCS_CAPTIONHELP:
    {
        // A question mark: an open hook above a dot.
        const int cx = (g.left + g.right) / 2;
        Fill(hdc, g.left + 1, g.top, g.right - 1, g.top + 2, ink);
        Fill(hdc, g.right - 2, g.top, g.right, g.top + side / 2, ink);
        Fill(hdc, cx - 1, g.top + side / 2 - 1, g.right - 1, g.top + side / 2 + 1, ink);
        // The stem ends above row bottom - 3, which stays blank to set off the two-row dot.
        Fill(hdc, cx - 1, g.top + side / 2, cx + 1, g.bottom - 3, ink);
        Fill(hdc, cx - 1, g.bottom - 2, cx + 1, g.bottom, ink);
        break;
    }
    default:
        break;
    }
    return TRUE;
}
