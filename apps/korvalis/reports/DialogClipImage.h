#pragma once
// The copy options of a thermogram picture: placement, palette scale and clipboard format, kept in
// the profile section "Clipboard". Mode bit 0 shows the format area, bit 1 the "only with Shift"
// area, and only with bit 1 may the stored choice skip the dialog (answering OK with the stored
// values unless Shift is held). The export commands use mode 0: placement and scale, always shown.

#include "afx/Dialog.h"

namespace quarnet
{
class CDialogClipImage : public CDialog
{
public:
    static constexpr UINT IDD = 303;
    enum : int
    {
        kBitmap = 231,
        kMetafile = 232,
        kShowOnlyWithShift = 233,
        kOriginalSize = 235,     // placement 2
        kStandardSize = 236,     // placement 1
        kEnlargedStandard = 237, // placement 3
        kAsOnScreen = 238,       // placement 0
        kIncludeScale = 407,
        kFormatGroup = 656
    };

    explicit CDialogClipImage(int mode, CWnd* parent = nullptr);

    INT_PTR DoModal() override;

    // 0 a bitmap, 1 a metafile picture.
    int GetClipFormat() const { return m_clipFormat; }
    int GetPlacement() const { return m_placement; }
    int GetIncludeScale() const { return m_includeScale; }
    int GetMode() const { return m_mode; }

    // The radio button of a placement (235 for any but 0, 1, 3) and the placement of a button
    // (2 for any other).
    static int ButtonOfPlacement(int placement);
    static int PlacementOfButton(int button);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    int m_clipFormat = 0;
    int m_placement = 2;
    int m_includeScale = 1;
    int m_mode;
    int m_showDialog = 1;
};
} // namespace quarnet
