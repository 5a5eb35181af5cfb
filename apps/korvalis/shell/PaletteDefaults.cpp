/*
 * One mutex-guarded store holds the process-wide palette defaults and the two remember flags. The
 * free functions lock it and load it from the profile on first use, then copy values out, replace
 * them or update them from a scale. PaletteDefaults itself does the profile reading and writing
 * and converts its Celsius limits by way of kelvin. The mutex is not recursive, so code running
 * under the lock must not call these free functions again.
 */
#include "korvalis/shell/PaletteDefaults.h"

#include "afx/WinApp.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/TemperatureUnit.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <string>

namespace quarnet
{
namespace
{
constexpr double kZeroCelsius = 273.15;

// Doubles are stored in the classic form whatever the user's locale.
CString DoubleText(double value)
{
    char buffer[64];
    // to_chars ignores the locale and writes the shortest text that reads back as the same double,
    // which fits easily into 64 characters.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return CString(std::string(buffer, r.ptr).c_str());
}

double ReadDouble(CWinApp& app, const char* entry, double fallback)
{
    const CString text = app.GetProfileString(PaletteDefaults::kSection, entry, "");
    const std::string s(static_cast<const char*>(text));
    double value = fallback;
    const char* begin = s.c_str();
    // from_chars does not skip leading blanks itself. Text after the number is ignored, so " 12.5
    // C" reads as 12.5, while an empty entry fails and gives the fallback.
    while (*begin == ' ')
        ++begin;
    const auto r = std::from_chars(begin, s.c_str() + s.size(), value);
    // Not a number, or no finite one: no range can be drawn with it.
    if (r.ec != std::errc() || !std::isfinite(value))
        return fallback;
    return value;
}

struct Store
{
    std::mutex lock;
    bool loaded = false;
    PaletteDefaults defaults;
    int rememberPalette = 1;
    int rememberRange = 0;

    // The caller must hold the lock, since the flag and the values are changed together.
    void LoadIfNeeded()
    {
        if (loaded)
            return;
        defaults.LoadFromRegistry();
        PaletteDefaults::LoadRememberFlags(rememberPalette, rememberRange);
        loaded = true;
    }
};

Store& TheStore()
{
    // A function-local static is built on first use, and C++ makes that initialisation
    // thread-safe.
    static Store store;
    return store;
}
} // namespace

PaletteDefaults::PaletteDefaults() = default;

PaletteDefaults::PaletteDefaults(const PaletteDefaults& other)
    : range_type(other.range_type), custom_min(other.custom_min), custom_max(other.custom_max)
{
    definition.Assign(other.definition);
}

PaletteDefaults& PaletteDefaults::operator=(const PaletteDefaults& other)
{
    if (this != &other)
    {
        range_type = other.range_type;
        custom_min = other.custom_min;
        custom_max = other.custom_max;
        definition.Assign(other.definition);
    }
    return *this;
}

void PaletteDefaults::ApplyTo(PalScale& scale) const
{
    scale.GetDefinition().Assign(definition);
    scale.SetRangeType(static_cast<e_RangeType>(range_type));
    // For the other range types the scale's custom limits are left alone. A stored 20 is handed on
    // as 293.15 K and from there converted to the display unit.
    if (range_type == range_custom)
        scale.SetCustomMinMax(KelvinToCurrentUnit(custom_min + kZeroCelsius),
                              KelvinToCurrentUnit(custom_max + kZeroCelsius));
}

void PaletteDefaults::LoadFromRegistry()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    // Starting from the default definition means that a missing entry below simply leaves its
    // default in place.
    definition.DefaultInit(nullptr);
    const CString name = app->GetProfileString(kSection, "PaletteName", "");
    if (!name.IsEmpty())
        definition.SetPaletteName(name, nullptr);
    const int steps = static_cast<int>(app->GetProfileInt(kSection, "PaletteSteps", 0));
    if (steps > 0)
        definition.SetColorSteps(steps, nullptr);
    const CString method = app->GetProfileString(kSection, "ContrastEnhMethod", "");
    if (!method.IsEmpty())
    {
        // The method is stored by name, so the names are compared without regard to case until one
        // fits; an unknown name changes nothing. The 0.5 is not read from the profile, as
        // SaveToRegistry writes just the method.
        for (int m = e_ContrastNone; m <= e_PlateauEqualization; ++m)
        {
            const auto candidate = static_cast<e_ContrastEnhancementMethod>(m);
            if (ContrastEnhancement::ToString(candidate).CompareNoCase(method) == 0)
            {
                definition.SetContrastEnhancement(ContrastEnhancement{candidate, 0.5}, nullptr);
                break;
            }
        }
    }
    const int range = static_cast<int>(app->GetProfileInt(kSection, "Range", 1));
    // Stored values outside 0..3 are pulled to the nearest end: -1 becomes 0 and 7 becomes 3.
    range_type = range < 0 ? 0 : range > 3 ? 3 : range;
    custom_min = ReadDouble(*app, "CustomMin", 0);
    custom_max = ReadDouble(*app, "CustomMax", 100.0);
    // Equal or reversed limits are replaced as a pair, so 50 and 50 become 0 and 100.
    if (!(custom_min < custom_max))
    {
        custom_min = 0;
        custom_max = 100.0;
    }
}

void PaletteDefaults::LoadRememberFlags(int& rememberPalette, int& rememberRange)
{
    // The outputs are set first so that they are valid even without an application.
    rememberPalette = 1;
    rememberRange = 0;
    if (CWinApp* app = AfxGetApp())
    {
        rememberPalette = static_cast<int>(app->GetProfileInt(kSection, "RememberLastPalette", 1));
        rememberRange = static_cast<int>(app->GetProfileInt(kSection, "RememberLastRange", 0));
    }
}

void PaletteDefaults::SaveToRegistry(int rememberPalette, int rememberRange) const
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    app->WriteProfileString(kSection, "PaletteName", definition.GetPaletteName());
    // A step count of 0 or less is written as 0, which loading takes as "keep the default steps".
    app->WriteProfileInt(kSection, "PaletteSteps", definition.GetColorSteps() > 0 ? definition.GetColorSteps() : 0);
    app->WriteProfileString(kSection, "ContrastEnhMethod",
                            ContrastEnhancement::ToString(definition.GetContrastEnhancement().m_method));
    app->WriteProfileInt(kSection, "Range", range_type);
    app->WriteProfileString(kSection, "CustomMin", DoubleText(custom_min));
    app->WriteProfileString(kSection, "CustomMax", DoubleText(custom_max));
    app->WriteProfileInt(kSection, "RememberLastPalette", rememberPalette);
    app->WriteProfileInt(kSection, "RememberLastRange", rememberRange);
}

PaletteDefaults GetPaletteDefaults()
{
    Store& store = TheStore();
    std::lock_guard guard(store.lock);
    store.LoadIfNeeded();
    // The copy is made while the lock is still held, so the caller never sees a half-updated set.
    return store.defaults;
}

void SetPaletteDefaults(const PaletteDefaults& defaults, int rememberPalette, int rememberRange)
{
    Store& store = TheStore();
    std::lock_guard guard(store.lock);
    store.defaults = defaults;
    store.rememberPalette = rememberPalette;
    store.rememberRange = rememberRange;
    // Marking the store as loaded keeps a later first use from overwriting these values with a
    // profile read.
    store.loaded = true;
    defaults.SaveToRegistry(rememberPalette, rememberRange);
}

void RememberLastPaletteSettings(PalScale& scale, int palette, int range)
{
    Store& store = TheStore();
    std::lock_guard guard(store.lock);
    // Loading comes first: the flags tested below must be the stored ones, and a later load would
    // overwrite what is remembered here.
    store.LoadIfNeeded();
    if (palette && store.rememberPalette)
        store.defaults.definition.Assign(scale.GetDefinition());
    if (range && store.rememberRange)
    {
        double min = 0;
        double max = 0;
        // The shown limits are taken whatever the range type is, and are converted from the
        // display unit to Celsius: 300.15 K is kept as 27.
        scale.GetRangeMinMax(min, max);
        store.defaults.range_type = scale.GetRangeType();
        store.defaults.custom_min = CurrentUnitToKelvin(min) - kZeroCelsius;
        store.defaults.custom_max = CurrentUnitToKelvin(max) - kZeroCelsius;
    }
}

void ResetPaletteDefaults()
{
    Store& store = TheStore();
    std::lock_guard guard(store.lock);
    // Only memory is reset; the profile keeps its entries, and the next use reads them.
    store.loaded = false;
    store.defaults = PaletteDefaults();
    store.rememberPalette = 1;
    store.rememberRange = 0;
}
} // namespace quarnet
