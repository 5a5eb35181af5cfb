#pragma once
// What the drawn arrows and boxes share for drawing with GDI+: the image transform as a world
// matrix and the conversion of texts.

#include "gdi/GdiPlus.h"
#include "win/String.h"

#include <string>

namespace quarnet
{
class AnaObjectOwner;

// The owner's image transform with every step (turn and flip, offset, scale) as a matrix from
// image to view coordinates; the identity without an owner or transform.
void SetImageMatrix(AnaObjectOwner* owner, Gdiplus::Matrix& matrix);
// View pixels per image pixel (1 without an owner or transform).
double ImageScaleRatio(AnaObjectOwner* owner);
// The text (in the program's code page) as UTF-16.
std::u16string ToUtf16(const CString& text);
} // namespace quarnet
