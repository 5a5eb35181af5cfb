#pragma once
// The style a formula's field takes when a condition holds: bold, and a colour from a table of
// eight. A colour counts only while "Change color to" is checked; otherwise the style keeps the
// automatic colour.

#include "ReportFormula.h"

#include "afx/Controls.h"
#include "afx/Dialog.h"
#include "basalt/RefCount.h"

namespace quarnet
{
class CReportFieldScheme;

class FieldStyleConditionDialog : public CDialog
{
public:
    enum : UINT
    {
        IDD = 136,
        IDC_CONDITION = 167,
        IDC_EDIT = 168,
        IDC_BOLD = 165,
        IDC_CHANGE_COLOR = 166,
        IDC_COLOR = 150
    };
    struct ColorEntry
    {
        const char* key;
        const char* text;
        COLORREF color;
    };
    static constexpr int kColorCount = 8;
    // The colours in list order.
    static const ColorEntry kColors[kColorCount];

    FieldStyleConditionDialog(CReportFieldScheme* scheme, CWnd* parent = nullptr);
    ~FieldStyleConditionDialog() override;

    // Assigned before DoModal, read after IDOK.
    ConditionalFieldStyle m_style;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnChangeColor();
    afx_msg void OnEditCondition();
    DECLARE_MESSAGE_MAP()

private:
    CRefcountPtr<CReportFieldScheme> m_scheme;
    CComboBox m_colors;
};
} // namespace quarnet
