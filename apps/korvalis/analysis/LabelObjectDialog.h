#pragma once
// The label's properties: its caption, the values it shows, its scale, colours, background
// transparency, whether it is shown and whether it has an arrow. Every change goes to the label at
// once so that the image previews it; Cancel puts the label back as it was, OK keeps the changes
// as one undo step. The label's appearance can also be stored as the default for new labels, or
// the label reset to that default.

#include "afx/Dialog.h"

#include <memory>

namespace quarnet
{
class AnaLabelObj;

class LabelObjectDialog : public CDialog
{
public:
    static constexpr UINT IDD = 348;
    enum : UINT
    {
        kCaptionEdit = 498,
        kValuesList = 351,
        kHideCheck = 838,
        kScaleEdit = 587,
        kScaleSpin = 588,
        kTextSwatch = 402,
        kTextField = 505,
        kTextButton = 497,
        kArrowSwatch = 403,
        kArrowField = 506,
        kArrowButton = 495,
        kFillSwatch = 401,
        kFillField = 504,
        kFillButton = 494,
        kTransparencySlider = 501,
        kArrowCheck = 591,
        kByDefaultButton = 525,
        kResetButton = 526
    };
    // The scale's range in percent.
    static constexpr int kMinScale = 20; // as the label keeps it
    static constexpr int kMaxScale = 500;

    // The label is not owned; it must outlive the dialog.
    LabelObjectDialog(AnaLabelObj* label, CWnd* parent);
    ~LabelObjectDialog() override;

    INT_PTR DoModal() override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnChangeCaption();
    afx_msg void OnCheckChange();
    afx_msg void OnChangeScale();
    afx_msg void OnTextColor();
    afx_msg void OnArrowColor();
    afx_msg void OnFillColor();
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnHide();
    afx_msg void OnShowArrow();
    afx_msg void OnByDefault();
    afx_msg void OnReset();
    DECLARE_MESSAGE_MAP()

private:
    struct State;

    // Steps of a live change: the label's old place is repainted, the change is made, then the new.
    template <class Change> void Apply(Change change);
    // The three colour swatches and fields, the slider and the scale as the label has them.
    void ShowAppearance();
    void EnableReset();
    // The colour dialog for one of the label's colours (0 text, 1 arrow, 2 fill).
    void PickColor(int which);

    AnaLabelObj* m_label;
    std::unique_ptr<State> m_state;
    bool m_ready = false;
};
} // namespace quarnet
