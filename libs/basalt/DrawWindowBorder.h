#pragma once
// The one-pixel border that styled controls draw in place of the system's sunken edge.

#include "win/Types.h"

class CDC;

namespace quarnet
{
// Draws a frame of `width` pixels along the inside of `windowRect` (the whole window, in the
// coordinates of its window device context) in the colour. Nothing for a null context, a width
// below 1 or an empty rectangle.
void DrawWindowBorder(CDC* windowDC, const RECT& windowRect, COLORREF color, int width = 1);
} // namespace quarnet
