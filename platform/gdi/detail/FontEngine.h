#pragma once
// Fonts and text through Qt, behind plain declarations. Private to platform/gdi.
//
// Qt needs one application object, made on the main thread, before any font is used. When the
// process has none, the first text call made on the main thread creates a QApplication
// (offscreen when no display is available) and registers the fonts that stand in for the
// Windows ones. Text calls on other threads before that fail (nothing is drawn, measuring
// answers FALSE) rather than creating the application on the wrong thread.

#include "gdi/Backend.h"
#include "gdi/Gdi.h"
#include "gdi/detail/Pixels.h"

#include <string_view>

namespace quarnet::gdi::detail
{

// True when fonts can be used now.
bool TextReady();

// The family that stands in for a Windows face name (Arial: Liberation Sans, ...).
const char* FamilyForFace(const char* faceName, BYTE pitchAndFamily);

// True when the family that stands in for the face name is installed.
bool FamilyInstalled(const char* faceName);

// Metrics of a font whose sizes are in device pixels.
bool MeasureFont(const LOGFONTA& font, TEXTMETRICA& metrics);
// Advance width and cell height of a one-line text (UTF-8).
bool MeasureText(const LOGFONTA& font, std::string_view text, SIZE& size);

// Renders a one-line text as coverage into out (bounds in device units, cut to limit). The
// text starts at (x, baseline); escapement (tenths of a degree, counter-clockwise) turns it
// about (pivotX, pivotY).
bool RenderText(const LOGFONTA& font, std::string_view text, int x, int baseline, int pivotX, int pivotY,
                const RECT& limit, CoverageMask& out);

// DrawText in device units: lays the text out in rect (normalised) and, with a backend, draws
// it. Returns the height of the text, or for DT_VCENTER and DT_BOTTOM the distance from the
// rectangle's top to the bottom of the text; with DT_CALCRECT rect receives the text's extent.
// 0 when fonts cannot be used.
int DrawTextDevice(Backend* backend, const LOGFONTA& font, std::string_view text, RECT& rect, UINT format,
                   const DrawState& state);

} // namespace quarnet::gdi::detail
