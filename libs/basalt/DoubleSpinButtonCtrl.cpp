/*
 * Steps a decimal number that lives as text in a buddy edit. The text is the only store of the
 * current value: a step reads it, computes, and writes it back through SetPosition, which clamps
 * and formats.
 */
#include "basalt/DoubleSpinButtonCtrl.h"

#include "basalt/PropImpl.h"
#include "basalt/Utils.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{

void CDoubleSpinButtonCtrl::SetRange(double minimum, double maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    // The integer range reaches the control only if the host is already set, so SetHost belongs
    // before SetRange.
    if (m_host)
    {
        // A range of -0.5 to 10.2 becomes -1 to 11. The second pair of limits below catches ranges
        // wholly outside, such as a minimum of 50000, and keeps the casts within int.
        const double lower = std::max(std::floor(minimum), -32767.0);
        const double upper = std::min(std::ceil(maximum), 32767.0);
        m_host->SetIntegerRange(static_cast<int>(std::min(lower, 32767.0)),
                                static_cast<int>(std::max(upper, -32767.0)));
    }
}

void CDoubleSpinButtonCtrl::SetDecimals(int stepDecimals, int displayDecimals)
{
    // Beyond 15 decimals a double has no digits left to step or show.
    m_stepDecimals = std::clamp(stepDecimals, 0, 15);
    m_displayDecimals = std::clamp(displayDecimals, 0, 15);
}

void CDoubleSpinButtonCtrl::SetDefaultValue(double value)
{
    m_hasDefault = 1;
    m_default = value;
}

double CDoubleSpinButtonCtrl::Clamp(double value) const
{
    // std::clamp requires ordered bounds, so a range given the wrong way round is sorted first.
    const double low = std::min(m_minimum, m_maximum);
    const double high = std::max(m_minimum, m_maximum);
    return std::clamp(value, low, high);
}

void CDoubleSpinButtonCtrl::SetPosition(double value)
{
    if (m_host == nullptr || !m_host->HasBuddy())
        return;
    m_host->SetBuddyText(CPropImplBase::FormatUserNumber(Clamp(value), m_displayDecimals));
}

double CDoubleSpinButtonCtrl::GetPosition() const
{
    if (m_host == nullptr || !m_host->HasBuddy())
        return 0;
    double value = 0;
    StringToDouble(m_host->GetBuddyText().GetString(), &value);
    return Clamp(value);
}

int CDoubleSpinButtonCtrl::OnDeltaPos(int* delta)
{
    const int steps = delta ? *delta : 0;
    if (m_host && m_host->HasBuddy())
    {
        const CString text = m_host->GetBuddyText();
        double value = 0;
        char* end = nullptr;
        StringToDouble(text.GetString(), &value, &end);
        // An end still at the start of the text means that no number was read.
        if (end != nullptr && end != text.GetString())
        {
            // With 2 step decimals, "1.234" and one step up give 123.4 + 1 = 124.4, rounded to
            // 124, thus 1.24.
            const double scale = std::pow(10.0, m_stepDecimals);
            // std::round rounds halves away from zero.
            SetPosition(Clamp(std::round(value * scale + steps) / scale));
        }
        else if (m_hasDefault)
        {
            SetPosition(m_default);
        }
    }
    if (delta)
        *delta = 0;
    return 1;
}

} // namespace quarnet
