#pragma once
// The caption box of an object measured with the fonts of the owner's view window (a screen DC
// when the view has no window yet), normalised.

#include "win/Geometry.h"

namespace quarnet
{
class AnaObject;

CRect GetCaptionBoxOnView(AnaObject& object);
} // namespace quarnet
