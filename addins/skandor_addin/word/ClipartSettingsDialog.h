#pragma once
// The settings of one clipart in the document: the infrared image it shows (1-based on screen,
// 0-based in its traits) and the two drawing options its kind may support, temperature scale and
// picture in picture. OK hands the changed traits to the clipart, which redraws.

#include "afx/Controls.h"
#include "afx/Dialog.h"

namespace quarnet
{
class IComNativeReportClipart;

class ClipartSettingsDialog : public CDialog
{
public:
    enum : UINT
    {
        IDD = 130,
        IDC_IR_IMAGE = 142,
        IDC_IR_SPIN = 143,
        IDC_SCALE = 18070,
        IDC_PICTURE_IN_PICTURE = 18071
    };
    // Option bits of a clipart's traits.
    static constexpr unsigned long kOptionNoScale = 0x10;
    static constexpr unsigned long kOptionPictureInPicture = 0x20;

    // The clipart is borrowed: the word processor's control lives while the dialog runs. Its count
    // is not taken, since the control may be deleted right after a cancelled dialog.
    ClipartSettingsDialog(IComNativeReportClipart* clipart, CWnd* parent = nullptr);
    ~ClipartSettingsDialog() override;
    ClipartSettingsDialog(const ClipartSettingsDialog&) = delete;
    ClipartSettingsDialog& operator=(const ClipartSettingsDialog&) = delete;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    IComNativeReportClipart* m_clipart;
    CSpinButtonCtrl m_spin;
};
} // namespace quarnet
