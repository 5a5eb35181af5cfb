#pragma once
// Colour arithmetic of the programs' window themes: lighter and darker shades of a colour, and the
// extended system colours that the classic system colours lack.

#include "win/Types.h"

namespace quarnet
{
// The colour with `delta` added to each of red, green and blue, each kept within 0..255
// (negative: darker).
COLORREF Brightness(COLORREF colour, int delta);

// The colour with each of red, green and blue changed by `percent` per cent of itself, kept within
// 0..255 (-50 halves every channel, 100 doubles it).
COLORREF ChangeBrightness(COLORREF colour, int percent);

// Extended system colours: 0 is the edge line of panel captions, halfway between the button face
// and the button shadow. Any other index: 0.
COLORREF GetExSysColor(int index);
} // namespace quarnet
