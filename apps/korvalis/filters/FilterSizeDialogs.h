#pragma once
// The small dialogs of the averaging and median filters: one group of radio buttons choosing the
// window side, OK and Cancel. Both translate their texts and centre themselves over their parent.

#include "afx/Dialog.h"

namespace quarnet
{
class CDialogFilterAverage : public CDialog
{
public:
    enum
    {
        IDD = 151,
        kRadio3x3 = 33459,
        kRadio5x5 = 33460
    };

    explicit CDialogFilterAverage(CWnd* parent = nullptr);

    // The chosen button: 0 "3x3", 1 "5x5", -1 none.
    int m_choice = -1;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
};

class CDialogMedianFilter : public CDialog
{
public:
    enum
    {
        IDD = 152,
        kRadio3x3 = 33459,
        kRadio5x5 = 33460,
        kRadio7x7 = 33461
    };

    explicit CDialogMedianFilter(CWnd* parent = nullptr);

    // The chosen button: 0 "3x3", 1 "5x5", 2 "7x7".
    int m_choice = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
};
} // namespace quarnet
