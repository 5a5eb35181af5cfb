#pragma once
// The palette dialog of the temperature scale: the palettes of the palette folder with a preview,
// inverted colours, colour steps and the range (automatic, manual with its limits in the current
// unit, or full). OK applies what was chosen to the front end's scale as one user change, so that
// the owner of the scale passes it on; Cancel changes nothing.

#include "afx/Dialog.h"
#include "basalt/RefCount.h"
#include "kalo/core/PaletteComboBox.h"
#include "kalo/core/PaletteDefinition.h"
#include "kalo/core/PalettePreviewWnd.h"

namespace quarnet
{
class PalScaleFrontEnd;

class CDialogKaloPalette : public CDialog
{
public:
    enum : UINT
    {
        IDD = 11040,
        kPaletteCombo = 1001,
        kPreviewPlace = 1002,
        kInvertedCheck = 1003,
        kStepsCombo = 1004,
        kRangeAuto = 1005,
        kRangeManual = 1006,
        kRangeFull = 1007,
        kLowerEdit = 1008,
        kUpperEdit = 1009,
        kUnitText = 1010,
        kUnitText2 = 1011
    };

    CDialogKaloPalette(PalScaleFrontEnd& frontEnd, CWnd* parent);
    ~CDialogKaloPalette() override;

    // The preview as shown (for the look of the dialog and its tests).
    const PalettePreviewWnd& GetPreview() const { return m_preview; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnChangeDefinition();
    afx_msg void OnRangeClicked();
    DECLARE_MESSAGE_MAP()

private:
    // The definition as the controls have it.
    void ReadControls(KaloPaletteDefinition& definition) const;
    int SelectedSteps() const;
    void EnableLimits();
    // The number in an edit; false (with a message and the focus on the edit) when there is none.
    bool ReadLimit(UINT id, double& value);

    CRefcountPtr<PalScaleFrontEnd> m_frontEnd;
    PaletteComboBox m_palettes;
    PalettePreviewWnd m_preview;
    KaloPaletteDefinition m_shown;
};
} // namespace quarnet
