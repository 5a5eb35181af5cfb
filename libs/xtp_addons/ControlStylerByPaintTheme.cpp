/*
 * Gives dialog controls with a static edge a border in a colour that follows the current paint
 * theme; the drawing asks the colour method anew each time.
 */
#include "xtp_addons/ControlStylerByPaintTheme.h"

#include "afx/PaintDC.h"
#include "afx/Wnd.h"
#include "basalt/DrawWindowBorder.h"
#include "xtp/PaintManager.h"

namespace quarnet
{
COLORREF CControlStylerByPaintTheme::GetControlBorderColor()
{
    // The colours below come from the paint theme, so the classic one is set if there is none yet.
    if (!CXTPPaintManager::Exists())
        CXTPPaintManager::SetTheme(xtpThemeClassic);
    const COLORREF shadow = XTPColorManager()->GetColor(16);
    if (XTPPaintManager()->GetCurrentTheme() == xtpThemeOffice2007)
        return XTPOffice2007Images()->GetImageColor("Window", "WindowFrame", shadow);
    return shadow;
}

int CControlStylerByPaintTheme::DrawControlBorder(CWnd* window)
{
    if (!window || !window->GetSafeHwnd() || !(window->GetExStyle() & WS_EX_STATICEDGE))
        return 0;
    CRect r;
    window->GetWindowRect(&r);
    // A window DC has its origin at the window's corner, so screen coordinates 100,50 to 300,80
    // become 0,0 to 200,30.
    r.OffsetRect(-r.left, -r.top);
    CWindowDC dc(window);
    DrawWindowBorder(&dc, r, GetControlBorderColor());
    return 1;
}
} // namespace quarnet
