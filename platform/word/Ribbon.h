#pragma once
// The ribbon host's side the application calls (see Ribbon.cpp; the public part is in Office.h).

#include "com/Dispatch.h"

namespace quarnet::word
{
// Reads the ribbon description of an add-in that offers IRibbonExtensibility.
void LoadRibbon(IDispatch* addIn);
// Forgets every add-in's controls (the application ends).
void ClearRibbon();
} // namespace quarnet::word
