/*
 * Converts frame rates between frames per second and time-per-frame units, and formats rates, unit
 * names and durations as text. Both conversions take the reciprocal through seconds per frame,
 * with Usable checking the input and Guarded the result, so bad input ends as 0 and not as
 * infinity or NaN. The functions keep no state between calls.
 */
#include "feedcore/FrameRateUnit.h"

#include "basalt/TranslatorCSV.h"

#include <charconv>
#include <cmath>

namespace quarnet
{
namespace
{
// Seconds per frame of one value in a time-per-frame unit.
double SecondsOfUnit(int unit)
{
    switch (unit)
    {
    case e_FrameRateUnit_SecondsPerFrame:
        return 1.0;
    case e_FrameRateUnit_MinutesPerFrame:
        return 60.0;
    case e_FrameRateUnit_HoursPerFrame:
        return 3600.0;
    case e_FrameRateUnit_DaysPerFrame:
        return 86400.0;
    // 0 marks a unit without a frame time; both callers test for it before dividing.
    default:
        return 0;
    }
}

bool Usable(double value)
{
    return std::isfinite(value) && value > 0;
}

CString Number(double value)
{
    char buffer[64];
    // to_chars ignores the locale and writes no terminator, so the length is passed on explicitly.
    // Six significant digits turn 12.3456789 into "12.3457".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return CString(buffer, static_cast<int>(result.ptr - buffer));
}

double Guarded(double value)
{
    // A usable but tiny input can still overflow the reciprocal: 1 / 1e-320 is infinite and
    // becomes 0.
    return std::isfinite(value) ? value : 0;
}
} // namespace

double FrameRateWithUnitToFPS(double value, int unit)
{
    if (!Usable(value))
        return 0;
    if (unit == e_FrameRateUnit_FPS)
        return value;
    const double seconds = SecondsOfUnit(unit);
    // For 2 minutes per frame this gives 1 / (2 * 60), about 0.00833 frames per second.
    // FPSToFrameRate applies the same formula in the other direction.
    return seconds > 0 ? Guarded(1.0 / (value * seconds)) : 0;
}

double FPSToFrameRate(double fps, int unit)
{
    if (!Usable(fps))
        return 0;
    if (unit == e_FrameRateUnit_FPS)
        return fps;
    const double seconds = SecondsOfUnit(unit);
    return seconds > 0 ? Guarded(1.0 / (fps * seconds)) : 0;
}

void FrameRateWithUnitToString(double value, int unit, CString& text, int flag)
{
    text = Number(value);
    if (flag == 1)
        text += " " + FrameRateUnitToDisplayString(unit);
}

CString FrameRateUnitToDisplayString(int unit)
{
    CTranslatorCSV& t = CTranslatorCSV::Instance();
    switch (unit)
    {
    case e_FrameRateUnit_FPS:
        return t.Translate(CString("FRU000_frames/s"));
    case e_FrameRateUnit_SecondsPerFrame:
        return t.Translate(CString("FRU001_s/frame"));
    case e_FrameRateUnit_MinutesPerFrame:
        return t.Translate(CString("FRU002_min/frame"));
    case e_FrameRateUnit_HoursPerFrame:
        return t.Translate(CString("FRU003_h/frame"));
    case e_FrameRateUnit_DaysPerFrame:
        return t.Translate(CString("FRU004_days/frame"));
    default:
        return CString();
    }
}

CString FrameRateUnitToString(int unit)
{
    // Indexed by the enum value, so the order must match e_FrameRateUnit. StringToFrameRateUnit
    // searches the same names.
    static const char* const kNames[] = {"fps", "spf", "mpf", "hpf", "dpf"};
    if (unit < 0 || unit >= e_FrameRateUnit_Count)
        return CString();
    return kNames[unit];
}

e_FrameRateUnit StringToFrameRateUnit(const CString& name)
{
    CString trimmed = name;
    trimmed.Trim();
    for (int unit = 0; unit < e_FrameRateUnit_Count; ++unit)
        if (trimmed.CompareNoCase(FrameRateUnitToString(unit)) == 0)
            return static_cast<e_FrameRateUnit>(unit);
    return e_FrameRateUnit_FPS;
}

CString TimeLengthString(double frames, double fps)
{
    if (!Usable(fps) || !std::isfinite(frames) || frames < 0)
        return "-";
    const double seconds = frames / fps;
    // Finite frames divided by a very small rate can still overflow.
    if (!std::isfinite(seconds))
        return "-";
    // Rounds to tenths: 12.34 s gives 123.4, then 123, then "12.3 s".
    if (seconds < 60)
        return Number(std::round(seconds * 10) / 10) + " s";
    CString text;
    // The range is chosen by the rounded seconds, so 3599.7 s counts as 3600 and reads "1 h 0 min"
    // instead of "60 min 0 s".
    const double whole = std::round(seconds);
    if (whole < 3600)
    {
        const long long s = static_cast<long long>(whole);
        text.Format("%lld min %lld s", s / 60, s % 60);
    }
    else if (whole < 86400)
    {
        // Rounded to whole minutes before splitting: 7530 s is 125.5 min, rounds to 126 and reads
        // "2 h 6 min".
        const long long m = static_cast<long long>(std::round(seconds / 60));
        text.Format("%lld h %lld min", m / 60, m % 60);
    }
    else if (whole < 1e15)
    {
        // The 1e15 bound keeps the casts well inside long long; longer times are printed as days
        // without an integer conversion.
        const long long h = static_cast<long long>(std::round(seconds / 3600));
        text.Format("%lld d %lld h", h / 24, h % 24);
    }
    else
        text = Number(seconds / 86400) + " d";
    return text;
}
} // namespace quarnet
