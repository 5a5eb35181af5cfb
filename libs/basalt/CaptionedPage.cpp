/*
 * Paints a child window as its own window text, centred on one line and greyed while the window is
 * disabled.
 */
#include "basalt/CaptionedPage.h"

#include "afx/PaintDC.h"
#include "afx/SysParams.h"

namespace quarnet
{
BEGIN_MESSAGE_MAP(CCaptionedPage, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CCaptionedPage::Create(CWnd* parent, UINT id, const char* text, int height)
{
    // The width of 200 is only a starting value; a height of zero or less becomes 60.
    const RECT rect{0, 0, 200, height > 0 ? height : 60};
    return CWnd::CreateEx(0, "BasaltCaptionedPage", text ? text : "", WS_CHILD | WS_CLIPSIBLINGS, rect, parent, id);
}

BOOL CCaptionedPage::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole client area, so erasing first would only add flicker.
    return TRUE;
}

void CCaptionedPage::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
    CString text;
    GetWindowText(text);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(IsWindowEnabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    dc.DrawText(text, &client, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS);
}
} // namespace quarnet
