#pragma once
// The palette and temperature range every newly opened thermogram starts with, kept in the profile
// section "CONFIG\Scale". The custom limits are stored in degrees Celsius, so a change of the
// display unit does not move them; ApplyTo hands them to a scale in the display unit.

#include "kalo/core/PaletteDefinition.h"

#include <cstdint>

namespace quarnet
{
class PalScale;

struct PaletteDefaults
{
    static constexpr const char* kSection = "CONFIG\\Scale";

    PaletteDefaults();
    PaletteDefaults(const PaletteDefaults& other);
    PaletteDefaults& operator=(const PaletteDefaults& other);

    // 0 preset, 1 automatic, 2 full, 3 custom.
    int32_t range_type = 1;
    // Degrees Celsius.
    double custom_min = 0;
    double custom_max = 100.0;
    KaloPaletteDefinition definition;

    // The scale's palette definition becomes this one, its range type this one, and for the custom
    // type its custom limits these (in the display unit).
    void ApplyTo(PalScale& scale) const;

    // Read from and write to the application's profile; without an application the defaults stay.
    void LoadFromRegistry();
    // Writes the five values above and the two remember flags.
    void SaveToRegistry(int rememberPalette, int rememberRange) const;
    // The two remember flags as stored (defaults 1 and 0).
    static void LoadRememberFlags(int& rememberPalette, int& rememberRange);
};

// A copy of the process-wide defaults, loaded from the profile on first use.
PaletteDefaults GetPaletteDefaults();
// Replaces the process-wide defaults and flags and writes them to the profile.
void SetPaletteDefaults(const PaletteDefaults& defaults, int rememberPalette, int rememberRange);
// Copies the scale's palette (when palette is set and remembering palettes is on) and its range
// type with the shown range (when range is set and remembering ranges is on) into the in-memory
// defaults; nothing is written to the profile.
void RememberLastPaletteSettings(PalScale& scale, int palette, int range);
// Forgets the in-memory defaults so the next use loads them again (tests, settings reset).
void ResetPaletteDefaults();
} // namespace quarnet
