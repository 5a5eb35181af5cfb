/*
 * Draws text with an optional one-unit outline by painting eight shifted copies in the outline
 * colour and then the text itself on top. The device context's text colour and background mode are
 * put back at the end.
 */
#include "basalt/OutlinedText.h"

#include "gdi/DC.h"

namespace quarnet
{
void DrawStringOutlined(CDC* dc, const CString& text, const CRect& rect, UINT format, COLORREF textColor,
                        COLORREF outlineColor, bool outline)
{
    if (!dc || text.IsEmpty())
        return;
    // In opaque mode the background of each copy would cover the copies drawn before it.
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColor = dc->GetTextColor();
    if (outline)
    {
        dc->SetTextColor(outlineColor);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                if (!dx && !dy)
                    continue;
                // DrawText can alter its rectangle, as with DT_CALCRECT, so each call gets a fresh
                // copy.
                CRect shifted = rect;
                shifted.OffsetRect(dx, dy);
                dc->DrawText(text, &shifted, format);
            }
    }
    dc->SetTextColor(textColor);
    CRect r = rect;
    dc->DrawText(text, &r, format);
    dc->SetTextColor(oldColor);
    dc->SetBkMode(oldMode);
}
} // namespace quarnet
