#pragma once
// The properties of a drawn box: text, text colour and scale, frame colour and width, background
// colour and its transparency. Every change shows on the image at once; OK keeps the changes as one
// change of the object, Cancel gives back what the dialog found.

#include "afx/Dialog.h"
#include "korvalis/analysis/AnaObjectOwner.h"
#include "korvalis/analysis/ObjectColors.h"

namespace quarnet
{
class DrawBoxObj;

class CDialogBoxObj : public CDialog
{
public:
    static constexpr UINT IDD = 194;
    enum : UINT
    {
        kLineSwatch = 400,
        kFillSwatch = 401,
        kTextSwatch = 402,
        kWidthEdit = 491,
        kWidthSpin = 492,
        kLineButton = 493,
        kFillButton = 494,
        kScaleEdit = 495,
        kScaleSpin = 496,
        kTextButton = 497,
        kText = 498,
        kAlphaSlider = 501,
        kLineText = 503,
        kFillText = 504,
        kTextColorText = 505
    };
    static constexpr int kChangeFlags = 4;

    CDialogBoxObj(DrawBoxObj* box, CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnText();
    afx_msg void OnScale();
    afx_msg void OnWidth();
    afx_msg void OnPickTextColor();
    afx_msg void OnPickLineColor();
    afx_msg void OnPickFillColor();
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    DECLARE_MESSAGE_MAP()

private:
    struct Values
    {
        CString text;
        double textScale = 1;
        int lineWidth = 0;
        DWORD textColor = 0;
        DWORD lineColor = 0;
        DWORD fillColor = 0;
        // The text scale counts as equal within 1e-5.
        bool SameAs(const Values& other) const;
    };
    Values Current() const;
    void Apply(const Values& values);
    void ShowColors();
    // Opens the colour dialog for one colour; the chosen colour keeps the old alpha.
    void PickInto(DWORD Values::*member);

    DrawBoxObj* m_box;
    Values m_kept;
    AnaObjectChange m_change;
    bool m_initialising = false;
    ColorSwatch m_textSwatch;
    ColorSwatch m_lineSwatch;
    ColorSwatch m_fillSwatch;
    ClickableText m_textColorText;
    ClickableText m_lineText;
    ClickableText m_fillText;
};

// Runs the dialog for the box with its view window as parent; IDOK when the user confirmed.
INT_PTR RunBoxDialog(DrawBoxObj* box);
} // namespace quarnet
