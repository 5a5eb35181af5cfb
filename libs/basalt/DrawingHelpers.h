#pragma once
// Geometry and small drawing helpers of the image display: fitting a picture into a rectangle,
// device pixels to 0.01 mm, rotated sizes, a hollow brush and the link line of analysis objects.

#include "gdi/DC.h"
#include "win/Geometry.h"

namespace quarnet
{

// The largest rectangle of aspect width : height inside rect, centred in it (integer division,
// so at most one pixel more margin on the right and bottom). rect itself when width or height
// is not positive or rect is empty.
CRect KeepRectAspectRatio(const RECT& rect, int width, int height);

// rect cut to bounds (the empty rectangle at rect's top-left when they do not meet).
CRect Bound(const RECT& rect, const RECT& bounds);

// Device pixels of a context to 0.01 mm at its resolution (LOGPIXELSX and LOGPIXELSY, 96 when the
// context is null or reports none), rounded.
CRect ConvertTo001mm(HDC hdc, const RECT& rect);

// The size of a picture after a rotate/flip code (0..7): codes 1, 3, 5 and 7 switch the axes.
CSize RotateFlipSize(int code, const SIZE& size);

// A brush that paints nothing (for outlines drawn with Rectangle or Ellipse).
BOOL CreateHollowBrush(CBrush& brush);

// A dotted line from one point to another that stays visible on any background (inverted pixels).
void DrawFocusLine(CDC* dc, const POINT& from, const POINT& to);

} // namespace quarnet
