#pragma once
// The fusion settings of a thermogram shown over its visual photo: how the two are blended (over
// the whole image, or only where the temperature lies above, below, outside or inside a band, with
// the infrared picture or a solid alarm colour), the transparency and edge detail, and how the
// photo lines up (offsets and scale). Every change goes to the provider at once, so the picture
// follows while the dialog is open; Cancel gives the provider back what it had.

#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "afx/Dialog.h"
#include "basalt/RefCount.h"
#include "kalo/core/KaloFusion.h"
#include "kalo/core/KaloVisualLayerInfo.h"

namespace quarnet
{
class CDialogKaloVisualLayer : public CDialog
{
public:
    enum : UINT
    {
        IDD = 11030,
        IDC_MODE = 7301,
        IDC_ONE_COLOR = 7302,
        IDC_TRANSPARENCY = 7303,
        IDC_TRANSPARENCY_VALUE = 7304,
        IDC_EDGES = 7305,
        IDC_EDGES_VALUE = 7306,
        IDC_BAND_MIN = 7307,
        IDC_BAND_MAX = 7308,
        IDC_BAND_UNIT = 7309,
        IDC_OFFSET_X = 7310,
        IDC_OFFSET_Y = 7311,
        IDC_SCALE = 7312,
        IDC_MOVE_LEFT = 7313,
        IDC_MOVE_RIGHT = 7314,
        IDC_MOVE_UP = 7315,
        IDC_MOVE_DOWN = 7316,
        IDC_DEFAULT = 7317
    };

    // rotateFlip: how the view shows the image (0 as it is, 1-3 turned 90, 180, 270 degrees
    // clockwise, 4-7 the same mirrored); the move buttons move the photo as the view shows it.
    CDialogKaloVisualLayer(IKaloVisualLayerProvider* provider, int rotateFlip, CWnd* parent = nullptr);

    // The settings as the dialog has them.
    const CKaloVisualLayerInfo& GetInfo() const { return m_info; }

    // A move on the screen by (dx, dy) view pixels as a change of the photo's offset, for the
    // rotate/flip code of the view.
    static void ViewMoveToOffset(int rotateFlip, int dx, int dy, int& offsetX, int& offsetY);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnModeChange();
    afx_msg void OnOneColor();
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnFieldChange();
    afx_msg void OnMove(UINT id);
    afx_msg void OnDefault();
    DECLARE_MESSAGE_MAP()

private:
    // Shows the settings in the controls (without feeding their notifications back).
    void ShowInfo();
    void ShowSliderTexts();
    void EnableBand();
    // Hands the settings to the provider, which redraws the picture.
    void Apply();
    // Reads a number field; false (nothing changed) when it holds no number.
    bool ReadField(UINT id, double& value);

    CRefcountPtr<IKaloVisualLayerProvider> m_provider;
    int m_rotateFlip;
    CKaloVisualLayerInfo m_original;
    CKaloVisualLayerInfo m_info;
    CComboBox m_mode;
    CSliderCtrl m_transparency;
    CSliderCtrl m_edges;
    bool m_ready = false;
    bool m_applied = false; // the provider was given a change
};
} // namespace quarnet
