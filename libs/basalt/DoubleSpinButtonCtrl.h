#pragma once
// A spin button that steps a floating-point value shown in its buddy edit control. The
// stepping, rounding and clamping live here; the window itself (the spin control, its buddy
// and its notifications) is reached through a host that the window layer provides.

#include "win/String.h"

#include <limits>

namespace quarnet
{

// The spin control's window side.
class IDoubleSpinButtonHost
{
public:
    virtual ~IDoubleSpinButtonHost() = default;
    // Whether the control has a buddy window (UDM_GETBUDDY).
    virtual bool HasBuddy() const = 0;
    virtual CString GetBuddyText() const = 0;
    virtual void SetBuddyText(const CString& text) = 0;
    // The control's own integer range (UDM_SETRANGE).
    virtual void SetIntegerRange(int lower, int upper) = 0;
};

class CDoubleSpinButtonCtrl
{
public:
    CDoubleSpinButtonCtrl() = default;
    virtual ~CDoubleSpinButtonCtrl() = default;

    // The window side; null until the control has a window (then nothing is shown or read).
    void SetHost(IDoubleSpinButtonHost* host) { m_host = host; }

    // Stores the range and sets the control's integer range to the floor of the minimum (at
    // least -32767) and the ceiling of the maximum (at most 32767).
    void SetRange(double minimum, double maximum);
    // Decimals of one step (a step is 10^-stepDecimals) and of the shown value.
    void SetDecimals(int stepDecimals, int displayDecimals);
    // The value a step shows when the buddy holds no number.
    void SetDefaultValue(double value);

    // Clamps the value into the range and shows it in the buddy with the user's decimal
    // separator; nothing without a buddy.
    void SetPosition(double value);
    // The buddy's number clamped into the range; 0 without a buddy.
    double GetPosition() const;

    // The control's UDN_DELTAPOS: steps the buddy's value by delta steps, rounded to the step
    // decimals and clamped, or shows the default when the buddy holds no number. The delta is
    // set to 0 so the control never moves its own integer position; returns 1.
    int OnDeltaPos(int* delta);

private:
    double Clamp(double value) const;

    IDoubleSpinButtonHost* m_host = nullptr;
    double m_minimum = std::numeric_limits<double>::lowest();
    double m_maximum = std::numeric_limits<double>::max();
    int m_stepDecimals = 0;
    int m_displayDecimals = 0;
    int m_hasDefault = 0;
    double m_default = 0;
};

} // namespace quarnet
