#pragma once
// The editing dialogs of the condition types and of condition filters, opened by
// ActionCondition::EditUI and DecoratedActionCondition::EditDecoratedUI. Every condition dialog
// has the name edit; OK refuses, with a message, a name the surrounding refuses and settings out
// of range, and only then puts the edits into the condition. The ids are those tests and callers
// reach the controls by.

#include "win/Types.h"

namespace quarnet
{
struct ActionConditionDialogIds
{
    // Templates.
    static constexpr UINT kTemperature = 30401;
    static constexpr UINT kDAQ = 30402;
    static constexpr UINT kPTZ = 30403;
    static constexpr UINT kTimePulse = 30404;
    static constexpr UINT kCombo = 30405;
    static constexpr UINT kImageHeader = 30406;
    static constexpr UINT kDecoration = 30407;

    // Controls.
    static constexpr UINT kName = 1001;
    // Measurement (its stored form is the item text's data), DAQ input, preset.
    static constexpr UINT kSource = 1010;
    // Measurement: 0 above, 1 below; combination: 0 all, 1 any; marker: 0 marked, 1 not marked.
    static constexpr UINT kChoice = 1012;
    // Threshold (in the shown unit), DAQ level, timer period (seconds).
    static constexpr UINT kValue = 1013;
    static constexpr UINT kHysteresis = 1014;
    static constexpr UINT kTimeShift = 1015;
    // DAQ and filter: inverted.
    static constexpr UINT kInvert = 1016;
    // Combination: the conditions, each as "name" and as "not name" (multiple selection).
    static constexpr UINT kOperands = 1018;
    // Filter delays (seconds).
    static constexpr UINT kOnDelay = 1020;
    static constexpr UINT kOffDelay = 1021;
};
} // namespace quarnet
