#pragma once
// Frame rates with a unit: unit 0 counts frames per second, units 1 to 4 the time per frame
// (seconds, minutes, hours, days), so there a larger value is a slower rate.

#include "win/String.h"

namespace quarnet
{
enum e_FrameRateUnit : int
{
    e_FrameRateUnit_FPS = 0,
    e_FrameRateUnit_SecondsPerFrame = 1,
    e_FrameRateUnit_MinutesPerFrame = 2,
    e_FrameRateUnit_HoursPerFrame = 3,
    e_FrameRateUnit_DaysPerFrame = 4,
    e_FrameRateUnit_Count = 5
};

// Frames per second; 0 for a value that is not a positive finite number or a unit outside 0..4,
// so no caller divides by it unawares.
double FrameRateWithUnitToFPS(double value, int unit);
// The rate in the unit; 0 as above.
double FPSToFrameRate(double fps, int unit);
// The value as shown ("%g", independent of the locale), with flag 1 followed by a space and the
// unit's display name.
void FrameRateWithUnitToString(double value, int unit, CString& text, int flag);
// "frames/s", "s/frame", "min/frame", "h/frame", "days/frame" (translated); empty outside 0..4.
CString FrameRateUnitToDisplayString(int unit);
// The stored names "fps", "spf", "mpf", "hpf", "dpf"; empty outside 0..4.
CString FrameRateUnitToString(int unit);
// The unit of a stored name (without regard to case); unit 0 for any other text.
e_FrameRateUnit StringToFrameRateUnit(const CString& name);
// How long `frames` frames last at `fps`: "12.5 s", "3 min 20 s", "2 h 5 min", "3 d 4 h"; "-" when
// the rate is not a positive finite number.
CString TimeLengthString(double frames, double fps);
} // namespace quarnet
