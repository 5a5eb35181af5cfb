#pragma once
// The isotherms dialog of the temperature scale: an upper isotherm (everything above a value, or a
// band between two values, in the palette's top isotherm colours), a lower one (below a value, or
// a band, in the bottom colours) and a range of interest (values outside it shown pale), each with
// its values in the current unit and a swatch of its colours. The dew-point isotherm belongs to the
// dew point and is only shown. OK applies the isotherms to the front end's scale as one user
// change; Cancel changes nothing.

#include "afx/Dialog.h"
#include "basalt/RefCount.h"

namespace quarnet
{
class PalScaleFrontEnd;

class CDialogKaloIsotherms : public CDialog
{
public:
    enum : UINT
    {
        IDD = 11041,
        kUpperOff = 1101,
        kUpperAbove = 1102,
        kUpperBand = 1103,
        kUpperFrom = 1104,
        kUpperTo = 1105,
        kUpperUnit = 1106,
        kUpperSwatch = 1107,
        kLowerOff = 1111,
        kLowerBelow = 1112,
        kLowerBand = 1113,
        kLowerFrom = 1114,
        kLowerTo = 1115,
        kLowerUnit = 1116,
        kLowerSwatch = 1117,
        kInterestCheck = 1121,
        kInterestFrom = 1122,
        kInterestTo = 1123,
        kInterestUnit = 1124,
        kDewPointText = 1131
    };

    CDialogKaloIsotherms(PalScaleFrontEnd& frontEnd, CWnd* parent);
    ~CDialogKaloIsotherms() override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnModeClicked();
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void EnableValues();
    // The number in an edit; false (with a message and the focus on the edit) when there is none.
    bool ReadValue(UINT id, double& value);
    // The two colours a group's swatch shows for its mode (none while off).
    bool SwatchColors(bool upper, COLORREF& from, COLORREF& to) const;

    CRefcountPtr<PalScaleFrontEnd> m_frontEnd;
};
} // namespace quarnet
