#pragma once
// The up-down control of a field's object index: it keeps the index type and shows the index
// number in its buddy edit. An image-wide index has no number; the control then shows an empty
// buddy.

#include "afx/Controls.h"
#include "skandor_logic/ReportFieldNameBuilder.h"

namespace quarnet
{
class CReportFieldIndexSpinButton : public CSpinButtonCtrl
{
public:
    // The numbers an index may take.
    static constexpr int kMinValue = 0;
    static constexpr int kMaxValue = 9999;

    void SetIndex(const CReportFieldIndex& index);
    // The kept type with the number the control shows (which the user may have typed).
    CReportFieldIndex GetIndex() const;

private:
    e_ReportFieldIndexType m_type = e_ReportFieldIndexImage;
};
} // namespace quarnet
