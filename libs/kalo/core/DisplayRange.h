#pragma once
// Names of the correction and range modes, and the round steps of a temperature scale. The
// ranges themselves are members of the thermogram (GetRange, GetAutoRange, CalculateMinMax).

#include "win/String.h"

namespace quarnet
{

// The range a palette scale shows.
enum e_RangeType
{
    range_preset = 0,
    range_auto = 1,
    range_full = 2,
    range_custom = 3
};

// The ranges a thermogram can offer itself (same numbers as e_RangeType).
enum e_PredefinedRangeType
{
    predefined_range_preset = 0,
    predefined_range_auto = 1,
    predefined_range_full = 2
};

// 0 "off", 1 "transmission", 2 "humdist"; any other value the empty text.
CString CorrectionModeToString(int mode);
// The mode of a name (compared case-sensitively); false, with mode untouched, for another name.
bool CorrectionModeFromString(const CString& name, int& mode);

// "range_preset", "range_auto", "range_full", "range_custom"; values outside 1..3 "range_preset".
CString RangeTypeToString(int type);
// The type of a name; range_preset for an unknown name.
e_RangeType RangeTypeFromString(const CString& name);

// A round step (1, 2 or 5 times a power of ten) giving about count divisions of span.
double NiceScaleStep(double span, int count);

} // namespace quarnet
