/*
 * Paints a palette as a strip of one-pixel columns. ShowDefinition stores the built palette and
 * OnPaint draws from that copy, so the definition isn't needed afterwards.
 */
#include "kalo/core/PalettePreviewWnd.h"

#include "afx/PaintDC.h"
#include "kalo/core/PaletteDefinition.h"

namespace quarnet
{
BEGIN_MESSAGE_MAP(PalettePreviewWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL PalettePreviewWnd::Create(const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, rect, parent, id, nullptr);
}

void PalettePreviewWnd::ShowDefinition(KaloPaletteDefinition& definition)
{
    definition.MakePalette(0, m_palette);
    // Before the window exists the palette is only stored; OnPaint picks it up later.
    if (m_hWnd)
        Invalidate();
}

void PalettePreviewWnd::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const size_t count = m_palette.GetCount();
    if (width <= 0 || height <= 0)
        return;
    if (count == 0)
    {
        dc.FillSolidRect(&client, 0xFFFFFF);
        return;
    }
    // Each column takes the colour of the palette entry under its middle.
    const COLORREF* colors = m_palette.GetColors();
    for (int x = 0; x < width; ++x)
    {
        // With 4 colours over 8 pixels, x = 3 gives 3.5 * 4 / 8 = 1.75, entry 1. The clamp below
        // keeps rounding from reaching past the last entry.
        size_t index = static_cast<size_t>((static_cast<double>(x) + 0.5) * static_cast<double>(count) / width);
        if (index >= count)
            index = count - 1;
        dc.FillSolidRect(client.left + x, client.top, 1, height, colors[index]);
    }
}
} // namespace quarnet
