#pragma once
// The properties of a drawn arrow: line type, weight, arrowheads and colour. Every change shows on
// the image at once; OK keeps the changes as one change of the object, Cancel gives back what the
// dialog found.

#include "afx/Dialog.h"
#include "korvalis/analysis/AnaObjectOwner.h"
#include "korvalis/analysis/ObjectColors.h"

namespace quarnet
{
class DrawArrowObj;

class CDialogArrowObj : public CDialog
{
public:
    static constexpr UINT IDD = 113;
    enum : UINT
    {
        kArrowStyle = 196,
        kLineType = 197,
        kSwatch = 400,
        kWidthEdit = 491,
        kWidthSpin = 492,
        kColorButton = 493,
        kColorText = 503
    };
    // The change flags of a confirmed change.
    static constexpr int kChangeFlags = 4;

    CDialogArrowObj(DrawArrowObj* arrow, CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnLineType();
    afx_msg void OnArrowStyle();
    afx_msg void OnWidth();
    afx_msg void OnPickColor();
    DECLARE_MESSAGE_MAP()

private:
    struct Values
    {
        int lineStyle = 0;
        int width = 0;
        int arrowStyle = 0;
        DWORD color = 0;
        bool operator==(const Values&) const = default;
    };
    Values Current() const;
    // Writes the values into the arrow, redrawing it before and after.
    void Apply(const Values& values);
    void ShowColor();

    DrawArrowObj* m_arrow;
    Values m_kept;
    AnaObjectChange m_change;
    bool m_initialising = false;
    ColorSwatch m_swatch;
    ClickableText m_colorText;
};

// Runs the dialog for the arrow with its view window as parent; IDOK when the user confirmed.
INT_PTR RunArrowDialog(DrawArrowObj* arrow);
} // namespace quarnet
