#pragma once
// The alarm range dialog of a measurement: when the alarm goes off (never, above the upper limit,
// below the lower limit, or outside the band between the two) and the limits in the current unit,
// each beside the colour its alarm is shown in. It edits the range it is given: only OK writes
// it, with limits typed out of order swapped.

#include "afx/Dialog.h"
#include "kalo/core/AlarmRange.h"

namespace quarnet
{
class CThermo;
class IDialogPosition;

class CDialogKaloAlarmRange : public CDialog
{
public:
    enum : UINT
    {
        IDD = 11042,
        kCaptionText = 1201,
        kModeOff = 1202,
        kModeAbove = 1203,
        kModeBelow = 1204,
        kModeOutside = 1205,
        kUpperEdit = 1206,
        kUpperUnit = 1207,
        kUpperSwatch = 1208,
        kLowerEdit = 1209,
        kLowerUnit = 1210,
        kLowerSwatch = 1211
    };

    // thermo gives the unit (may be null); position places the dialog (may be null).
    CDialogKaloAlarmRange(CWnd* parent, const CThermo* thermo, CAlarmRange& range, const CString& caption,
                          IDialogPosition* position);
    ~CDialogKaloAlarmRange() override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnModeClicked();
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void EnableLimits();
    bool ReadLimit(UINT id, double& value);

    const CThermo* m_thermo;
    CAlarmRange& m_range;
    CString m_caption;
    IDialogPosition* m_position;
};
} // namespace quarnet
