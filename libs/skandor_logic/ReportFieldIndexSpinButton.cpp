/*
 * Carries a field index into an up-down control and back, holding the type in a member because the
 * control itself stores only a number.
 */
#include "skandor_logic/ReportFieldIndexSpinButton.h"

namespace quarnet
{
void CReportFieldIndexSpinButton::SetIndex(const CReportFieldIndex& index)
{
    m_type = index.GetType();
    SetRange32(kMinValue, kMaxValue);
    SetPos32(index.GetValue());
    // Blanked last, since SetPos32 may write the 0 into the buddy.
    if (m_type == e_ReportFieldIndexImage)
        if (CWnd* buddy = GetBuddy())
            buddy->SetWindowText("");
}

CReportFieldIndex CReportFieldIndexSpinButton::GetIndex() const
{
    if (m_type == e_ReportFieldIndexImage)
        return CReportFieldIndex();
    BOOL error = FALSE;
    const int value = GetPos32(&error);
    return CReportFieldIndex(m_type, value);
}
} // namespace quarnet
