#pragma once
// The border of dialog controls in the colour of the toolkit's paint theme.

#include "basalt/ControlStyler.h"

namespace quarnet
{
class CControlStylerByPaintTheme : public IControlStyler, public virtual IRefCounterT<CRefCountMultiThreadModel>
{
public:
    CControlStylerByPaintTheme() = default;
    CControlStylerByPaintTheme(const CControlStylerByPaintTheme&) : CControlStylerByPaintTheme() {}
    CControlStylerByPaintTheme(CControlStylerByPaintTheme&&) noexcept : CControlStylerByPaintTheme() {}
    ~CControlStylerByPaintTheme() override = default;

    // The frame colour of the Office 2007 style images under that theme, else the theme's shadow colour.
    COLORREF GetControlBorderColor() override;
    // Draws the border of a window with WS_EX_STATICEDGE (1); other windows keep theirs (0).
    int DrawControlBorder(CWnd* window) override;
};
} // namespace quarnet
