#pragma once
// Text that stays readable on any picture: drawn in its colour over a one-pixel outline in
// another colour.

#include "win/Geometry.h"
#include "win/String.h"
#include "win/Types.h"

class CDC;

namespace quarnet
{
// Draws the text in the rectangle with the DrawText format; with outline, the text is first drawn
// in the outline colour shifted by one pixel in each of the eight directions. The DC's text colour
// and background mode are put back afterwards.
void DrawStringOutlined(CDC* dc, const CString& text, const CRect& rect, UINT format, COLORREF textColor,
                        COLORREF outlineColor, bool outline);
} // namespace quarnet
