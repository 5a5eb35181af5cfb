/*
 * Chooses the pens and the output mode for overlay lines, through one styler shared by the
 * process. Callers reach it by Instance, which falls back to a static default built on first use.
 */
#include "basalt/GdiStyler.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{

namespace
{
CGdiStyler* g_styler = nullptr;

CGdiStyler& DefaultStyler()
{
    static CGdiStyler styler;
    return styler;
}
} // namespace

CGdiStyler* CGdiStyler::Instance()
{
    return g_styler ? g_styler : &DefaultStyler();
}

void CGdiStyler::SetInstance(CGdiStyler* styler)
{
    // Just the pointer is kept, so the styler must outlive its installation.
    g_styler = styler;
}

CGdiStyler* CGdiStyler::GetInstalled()
{
    return g_styler;
}

int CGdiStyler::SetMode(int mode)
{
    const int previous = m_mode;
    m_mode = mode >= mode_screen && mode <= mode_metafile ? mode : mode_screen;
    return previous;
}

bool CGdiStyler::IsBitmapInMetafile() const
{
    return m_mode == mode_metafile;
}

int CGdiStyler::GetContourPenWidth(double scale) const
{
    if (!std::isfinite(scale) || scale <= 1.5)
        return 1;
    // A scale of 2.4 gives 2, 2.5 gives 3, and 20 is capped to 8.
    return static_cast<int>(std::lround(std::min(scale, 8.0)));
}

BOOL CGdiStyler::CreateHatchedPen(CPen& pen, int width, COLORREF color) const
{
    pen.DeleteObject();
    const LOGBRUSH brush{BS_SOLID, color, 0};
    // Cosmetic pens are limited to a width of 1, so wider ones have to be geometric.
    if (width <= 1)
        return pen.CreatePen(PS_COSMETIC | PS_DOT, 1, &brush);
    return pen.CreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT | PS_JOIN_MITER, width, &brush);
}

BOOL CGdiStyler::CreateSolidPen(CPen& pen, int width, COLORREF color) const
{
    pen.DeleteObject();
    return pen.CreatePen(PS_SOLID, std::max(width, 0), color);
}

} // namespace quarnet
