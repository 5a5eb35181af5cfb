/*
 * Converts colours between the objects' stored form and the dialogs' form, and provides the
 * controls that show them. The swatch and the clickable text both report a press to their parent
 * as WM_COMMAND, so a dialog can handle either like a static's click.
 */
#include "korvalis/analysis/ObjectColors.h"

#include "afx/CommonDialogs.h"
#include "afx/Messages.h"
#include "afx/PaintDC.h"
#include "gdi/GdiObject.h"

#include <cstdio>

namespace quarnet
{
COLORREF ArgbToColorRef(DWORD argb)
{
    // 0x80112233 has red 0x11, green 0x22 and blue 0x33, and becomes 0x00332211.
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

DWORD ColorRefToArgb(COLORREF color, BYTE alpha)
{
    return (static_cast<DWORD>(alpha) << 24) | (static_cast<DWORD>(GetRValue(color)) << 16) |
           (static_cast<DWORD>(GetGValue(color)) << 8) | static_cast<DWORD>(GetBValue(color));
}

CString ColorText(COLORREF color)
{
    char text[16];
    // The precision pads with zeros: pure red gives "0x0000FF".
    std::snprintf(text, sizeof text, "0x%.6X", static_cast<unsigned>(color & 0xFFFFFFu));
    return CString(text);
}

bool PickColor(CWnd* parent, COLORREF& color)
{
    CColorDialog dialog(color & 0xFFFFFFu, CC_FULLOPEN | CC_RGBINIT, parent);
    if (dialog.DoModal() != IDOK)
        return false;
    color = dialog.GetColor() & 0xFFFFFFu;
    return true;
}

BEGIN_MESSAGE_MAP(ColorSwatch, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

bool ColorSwatch::ReplaceItem(CWnd* dialog, UINT id)
{
    CWnd* item = dialog ? dialog->GetDlgItem(static_cast<int>(id)) : nullptr;
    if (!item)
        return false;
    CRect place;
    // The place must be read before the item is destroyed, and in client coordinates, which Create
    // expects for a child.
    item->GetWindowRect(&place);
    dialog->ScreenToClient(&place);
    item->DestroyWindow();
    return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, place, dialog, id, nullptr) != FALSE;
}

void ColorSwatch::SetColor(COLORREF color)
{
    // Before the window exists the colour is only kept; the first paint then uses it.
    m_color = color & 0xFFFFFFu;
    if (m_hWnd)
        Invalidate();
}

void ColorSwatch::OnPaint()
{
    // CPaintDC also validates the update region; without it WM_PAINT would keep coming.
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    CBrush brush(m_color);
    dc.FillRect(&client, &brush);
    ++m_fills;
}

void ColorSwatch::OnLButtonDown(UINT /*flags*/, CPoint /*point*/)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), STN_CLICKED),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

BEGIN_MESSAGE_MAP(ClickableText, CWnd)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void ClickableText::OnLButtonDown(UINT /*flags*/, CPoint /*point*/)
{
    // The base handler is not called, so the static's own processing cannot send a second click.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), STN_CLICKED),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
}
} // namespace quarnet
