/*
 * A window that paints a caption strip at its top and keeps a client window filling the area
 * below. Each resize and each new client goes through PlaceClient, while OnPaint draws only the
 * strip. Drawing and hit testing share GetCaptionButtonRect, so the button is clicked where it is
 * shown. The client and the button's target are plain pointers, and both objects must outlive
 * their use here.
 */
#include "basalt/CaptionedChildWnd.h"

#include "afx/PaintDC.h"
#include "afx/SysParams.h"

#include <algorithm>

namespace quarnet
{
BEGIN_MESSAGE_MAP(CCaptionedChildWnd, CWnd)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CCaptionedChildWnd::CCaptionedChildWnd() = default;
CCaptionedChildWnd::~CCaptionedChildWnd() = default;

BOOL CCaptionedChildWnd::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::CreateEx(0, "BasaltCaptionedChild", "", style | WS_CHILD | WS_CLIPCHILDREN, rect, parent, id);
}

void CCaptionedChildWnd::SetClient(CWnd* client)
{
    m_client = client;
    PlaceClient();
}

// Before the window exists only the member is set, which is enough because OnPaint draws from it.
void CCaptionedChildWnd::SetCaption(const CString& text)
{
    if (m_caption == text)
        return;
    m_caption = text;
    if (m_hWnd)
    {
        SetWindowText(text);
        CRect caption;
        GetClientRect(&caption);
        caption.bottom = std::min(static_cast<int>(caption.bottom), kCaptionHeight);
        InvalidateRect(&caption, FALSE);
    }
}

void CCaptionedChildWnd::ShowCaptionButton(int button, BOOL show)
{
    if (button != 1)
        return;
    m_buttonVisible = show != FALSE;
    if (m_hWnd)
        Invalidate(FALSE);
}

BOOL CCaptionedChildWnd::IsCaptionButtonVisible(int button) const
{
    return button == 1 && m_buttonVisible;
}

void CCaptionedChildWnd::SetCaptionButtonCommand(int button, UINT command, CWnd* target)
{
    if (button != 1)
        return;
    m_buttonCommand = command;
    m_buttonTarget = target;
}

// The command is sent, not posted, so the target has handled it before this returns. No member is
// used after the send.
BOOL CCaptionedChildWnd::ClickCaptionButton(int button)
{
    if (button != 1 || !m_buttonVisible || !m_buttonCommand || !m_buttonTarget || !m_buttonTarget->GetSafeHwnd())
        return FALSE;
    m_buttonTarget->SendMessage(WM_COMMAND, m_buttonCommand, 0);
    return TRUE;
}

// In a client area 200 wide this gives 182, 1, 198, 17, a square of 16. A hidden button gives an
// empty rectangle, which no click can hit.
CRect CCaptionedChildWnd::GetCaptionButtonRect() const
{
    if (!m_buttonVisible || !m_hWnd)
        return CRect(0, 0, 0, 0);
    CRect client;
    GetClientRect(&client);
    return CRect(client.right - kCaptionHeight, 1, client.right - 2, kCaptionHeight - 1);
}

void CCaptionedChildWnd::PlaceClient()
{
    if (!m_hWnd || !m_client || !m_client->GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    // At a height of 100 the client gets rows 18 to 100; at a height of 10 its top is 10 and it
    // has no height.
    client.top = std::min(static_cast<int>(client.bottom), kCaptionHeight);
    m_client->MoveWindow(&client, TRUE);
}

void CCaptionedChildWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    PlaceClient();
}

void CCaptionedChildWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect caption;
    GetClientRect(&caption);
    caption.bottom = std::min(static_cast<int>(caption.bottom), kCaptionHeight);
    dc.FillSolidRect(&caption, GetSysColor(COLOR_BTNFACE));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    CRect text = caption;
    text.DeflateRect(4, 0);
    // Keeps a long text clear of the button: at a width of 200 it ends at 178, and the button
    // starts at 182.
    if (m_buttonVisible)
        text.right -= kCaptionHeight;
    dc.DrawText(m_caption, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    if (m_buttonVisible)
    {
        // A cross: the button closes what the caption heads.
        const CRect button = GetCaptionButtonRect();
        // Without DT_CALCRECT the call does not write to the rectangle, so casting away const is
        // harmless.
        dc.DrawText("x", const_cast<CRect*>(&button), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void CCaptionedChildWnd::OnLButtonUp(UINT, POINT point)
{
    if (GetCaptionButtonRect().PtInRect(point))
        ClickCaptionButton(1);
}
} // namespace quarnet
