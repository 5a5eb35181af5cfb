/*
 * Draws captions and answers the size and colour questions of rollouts, with colours taken from
 * the system at each call, so a changed colour scheme shows at the next drawing. Lengths that
 * should grow with the screen go through CScreenDPIInfo. Both text drawing paths set the context's
 * background mode and text colour and put the old values back, because the context belongs to the
 * caller.
 */
#include "basalt/RolloutStyler.h"

#include "afx/SysParams.h"
#include "afx/Wnd.h"
#include "basalt/ScreenDPIInfo.h"
#include "gdi/DC.h"

namespace quarnet
{
void CCaptionStylerFlat::DrawBackground(CDC* dc, const RECT& rect, int state)
{
    if (!dc)
        return;
    // Bit 2 alone decides: state 3 has it and is active, state 1 does not. DrawText tests the same
    // bit, so text and background match.
    dc->FillSolidRect(&rect, GetSysColor((state & 2) ? COLOR_ACTIVECAPTION : COLOR_BTNFACE));
}

void CCaptionStylerFlat::DrawText(CDC* dc, const RECT& rect, const char* text, int state)
{
    if (!dc || !text)
        return;
    RECT r = rect;
    r.left += CScreenDPIInfo::Instance().ToScreenDPI(4);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc->SetTextColor(GetSysColor((state & 2) ? COLOR_CAPTIONTEXT : COLOR_BTNTEXT));
    dc->DrawText(text, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    dc->SetTextColor(oldColour);
    dc->SetBkMode(oldMode);
}

int CRolloutStylerNative::GetMetric(int index)
{
    const CScreenDPIInfo& dpi = CScreenDPIInfo::Instance();
    switch (index)
    {
    case 0:
        // The system's small caption height plus a scaled allowance: 4 becomes 6 at 144 DPI.
        return GetSystemMetrics(SM_CYSMCAPTION) + dpi.ToScreenDPI(4);
    case 2:
        return 1;
    case 4:
        return dpi.ToScreenDPI(2);
    case 5:
    case 6:
        return dpi.ToScreenDPI(6);
    case 7:
        return dpi.ToScreenDPI(2);
    default:
        return 0;
    }
}

COLORREF CRolloutStylerNative::GetColor(int index)
{
    switch (index)
    {
    case 0:
    case 1:
        return GetSysColor(COLOR_BTNFACE);
    case 2:
        return GetSysColor(COLOR_BTNSHADOW);
    case 3:
        return GetSysColor(COLOR_3DDKSHADOW);
    default:
        return 0;
    }
}

void CRolloutStylerNative::DrawCaption(CWnd* window, CDC* dc, const RECT& rect, int, int active)
{
    if (!dc)
        return;
    dc->FillSolidRect(&rect, GetSysColor(COLOR_BTNFACE));
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // Light top and left edges with dark bottom and right ones make the caption look raised. The
    // dark edges come second and so own the two corners they share with the light ones.
    dc->FillSolidRect(rect.left, rect.top, w, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    dc->FillSolidRect(rect.left, rect.top, 1, h, GetSysColor(COLOR_BTNHIGHLIGHT));
    dc->FillSolidRect(rect.left, rect.bottom - 1, w, 1, GetSysColor(COLOR_BTNSHADOW));
    dc->FillSolidRect(rect.right - 1, rect.top, 1, h, GetSysColor(COLOR_BTNSHADOW));
    // Without a window there is no text, but the raised face has been drawn already.
    if (!window)
        return;
    CString text;
    window->GetWindowText(text);
    RECT r = rect;
    r.left += CScreenDPIInfo::Instance().ToScreenDPI(4);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc->SetTextColor(GetSysColor(active ? COLOR_HIGHLIGHT : COLOR_BTNTEXT));
    dc->DrawText(text, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    dc->SetTextColor(oldColour);
    dc->SetBkMode(oldMode);
}
} // namespace quarnet
