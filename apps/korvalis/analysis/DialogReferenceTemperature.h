#pragma once
// The reference-temperature dialog: switches the reference temperature on or off and edits its
// value in the current temperature unit. It changes only the copy it is given; the caller applies
// the copy on OK.

#include "afx/Dialog.h"
#include "basalt/DialogItemSpinHost.h"
#include "basalt/DoubleSpinButtonCtrl.h"

namespace quarnet
{
class CReferenceTemperature;
class IDialogPosition;

class CDialogReferenceTemperature : public CDialog
{
public:
    static constexpr UINT IDD = 393;
    enum : UINT
    {
        kEnableCheck = 7039,
        kValueEdit = 7040,
        kValueSpin = 7041
    };
    // The values the spin offers, in Kelvin (shown in the current unit).
    static constexpr double kLowestKelvin = 0.0;
    static constexpr double kHighestKelvin = 100000.0;

    CDialogReferenceTemperature(CWnd* parent, CReferenceTemperature* reference);
    ~CDialogReferenceTemperature() override;

    // Where the dialog appears when it opens (none: where the window layer puts it).
    void SetDialogPosition(IDialogPosition* position) { m_position = position; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnClickEnable();
    afx_msg void OnDeltaPosValue(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    // The box's state and the spin's value go into the edited reference temperature.
    void UpdateReference();
    // Edit and spin follow the enabled flag; with focus, the edit gets it with its text selected.
    void EnableValue(bool focus);

    IDialogPosition* m_position = nullptr;
    int m_enabled = 0;
    double m_value = 0;
    CReferenceTemperature* m_reference;
    CDialogItemSpinHost m_spinHost{*this, kValueEdit, kValueSpin};
    CDoubleSpinButtonCtrl m_spin;
};
} // namespace quarnet
