#pragma once
// What settings pages need to offer the contrast-enhancement methods: a display text, whether the
// method is offered at all, and whether it needs its parameter (such methods are set elsewhere).

#include "kalo/core/ContrastEnhancement.h"

namespace quarnet
{
// The translated name of a method; empty for an unknown one.
CString GetContrastMethodDisplayText(e_ContrastEnhancementMethod method);
// Methods 0 to 4 are offered.
bool IsContrastMethodVisible(e_ContrastEnhancementMethod method);
// Only plateau equalization uses the parameter.
bool ContrastMethodTakesParameter(e_ContrastEnhancementMethod method);
} // namespace quarnet
