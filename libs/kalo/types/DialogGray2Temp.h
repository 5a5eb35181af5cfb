#pragma once
// The prompt for the temperatures of the darkest and the brightest pixel of a grey-scale picture
// opened as a thermogram. OK is possible only for two numbers at least one degree apart.

#include "afx/Dialog.h"

namespace quarnet
{

class CDialogGray2Temp : public CDialog
{
public:
    enum
    {
        IDD = 11006,
        IDC_LOW = 7007,
        IDC_HIGH = 7008,
        IDC_PICTURE = 7011
    };

    explicit CDialogGray2Temp(CWnd* parent = nullptr);

    // The entered range when both texts are numbers (the user's or the classic decimal separator)
    // and high - low > 1; low and high receive what was parsed either way.
    static bool IsValidInput(const CString& lowText, const CString& highText, double* low, double* high);

    BOOL OnInitDialog() override;
    void OnOK() override;

    double m_low = 0;
    double m_high = 0;

protected:
    afx_msg void OnChangeLimit();
    // Parses both edits into m_low and m_high; whether they are valid.
    bool ReadInput();

    DECLARE_MESSAGE_MAP()
};

} // namespace quarnet
