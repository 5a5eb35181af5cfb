/*
 * Lays out and paints a vertical colour scale with value labels and an optional unit line.
 * SetPalScaleRect turns the caller's rectangle into a bar, a unit text and a list of labels, all
 * kept in members; Draw paints from these and asks the scale only for its palette. A changed
 * range, unit or resolution therefore needs another SetPalScaleRect before Draw. Sizes are
 * constants for 96 DPI, scaled by the context's vertical resolution.
 */
#include "kalo/core/PalScaleDrawer.h"

#include "basalt/ScreenDPIInfo.h"
#include "kalo/core/PalScale.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{

namespace
{
// Sizes at 96 DPI.
constexpr int kMargin = 4;
constexpr int kBarWidth = 16;
constexpr int kLabelGap = 4;
constexpr int kLabelWidth = 40;
constexpr int kFontHeight = 12;
constexpr int kShortest = 100;
constexpr int kLongest = 480;

// A null context, one without a handle or one that reports no resolution falls back to the
// screen's value and then to 96, so the result is positive.
int DpiOf(CDC* dc)
{
    int dpi = dc && dc->GetSafeHdc() ? dc->GetDeviceCaps(LOGPIXELSY) : 0;
    if (dpi <= 0)
        dpi = CScreenDPIInfo::Instance().GetDPIY();
    return dpi > 0 ? dpi : 96;
}

int Scaled(int value, int dpi)
{
    return MulDiv(value, dpi, 96);
}

// The span picks the precision: 100 or more gives whole numbers, less gives one decimal. A value
// of -0.04 formats as -0.0 and then loses its sign.
CString ValueText(double value, double span)
{
    CString text;
    if (std::fabs(span) >= 100)
        text.Format("%.0f", value);
    else
        text.Format("%.1f", value);
    if (text == "-0" || text == "-0.0")
        text.Delete(0, 1);
    return text;
}
} // namespace

PalScaleDrawer::PalScaleDrawer(PalScale& scale, int options) : m_scale(scale), m_options(options) {}

int PalScaleDrawer::GetGoodWidth(int /*options*/, CDC* dc)
{
    return Scaled(kMargin + kBarWidth + kLabelGap + kLabelWidth, DpiOf(dc));
}

CSize PalScaleDrawer::GetNormalLength(int /*options*/, CDC* dc)
{
    const int dpi = DpiOf(dc);
    return CSize(Scaled(kShortest, dpi), Scaled(kLongest, dpi));
}

void PalScaleDrawer::SetPalScaleRect(CDC* dc, const RECT& rect)
{
    m_rect = CRect(rect);
    m_rect.NormalizeRect();
    // Bar and labels are emptied first, so the early return below leaves a layout that Draw paints
    // as plain white.
    m_bar = CRect();
    m_labels.clear();
    const int dpi = DpiOf(dc);
    m_fontHeight = Scaled(kFontHeight, dpi);
    const int margin = Scaled(kMargin, dpi);
    // A picture of the scale says what its numbers are: the unit takes a line above the bar.
    m_unit = (m_options & kWithoutUnit) ? CString() : m_scale.GetHost().GetUnitText();
    const int unitLine = m_unit.IsEmpty() ? 0 : m_fontHeight + margin;
    // The end labels are centred on the bar's ends, so the bar keeps half a line free above and below.
    CRect bar(m_rect.left + margin, m_rect.top + unitLine + m_fontHeight / 2 + margin,
              m_rect.left + margin + Scaled(kBarWidth, dpi), m_rect.bottom - m_fontHeight / 2 - margin);
    if (bar.right > m_rect.right || bar.Height() < 2)
        return;
    m_bar = bar;

    double lo = 0, hi = 0;
    m_scale.GetRangeMinMax(lo, hi);
    const int rows = m_bar.Height();
    // One label per two font heights, between 2 and 11: at 96 DPI a bar of 164 rows gets 164 / 24
    // + 1 = 7. The minimum of two keeps n - 1 above zero in the divisions below.
    const int n = std::clamp(rows / std::max(1, 2 * m_fontHeight) + 1, 2, 11);
    for (int i = 0; i < n; ++i)
    {
        Label label;
        label.value = hi - (hi - lo) * i / (n - 1);
        label.y = m_bar.top + static_cast<int>(std::lround(static_cast<double>(rows - 1) * i / (n - 1)));
        label.text = ValueText(label.value, hi - lo);
        m_labels.push_back(label);
    }
}

void PalScaleDrawer::Draw(CDC* dc)
{
    if (!dc || !dc->GetSafeHdc() || m_rect.IsRectEmpty())
        return;
    dc->FillSolidRect(&m_rect, RGB(255, 255, 255));
    if (m_bar.IsRectEmpty())
        return;
    KaloPalette palette;
    m_scale.GetPalette(palette);
    const int rows = m_bar.Height();
    for (int y = 0; y < rows; ++y)
    {
        // The top row shows the highest value.
        const double x = 1.0 - (y + 0.5) / rows;
        dc->FillSolidRect(m_bar.left, m_bar.top + y, m_bar.Width(), 1, palette.GetColor(x));
    }
    CBrush frame(RGB(0, 0, 0));
    CRect outline = m_bar;
    outline.InflateRect(1, 1);
    dc->FrameRect(&outline, &frame);

    CFont font;
    font.CreateFont(-m_fontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Sans");
    CFont* oldFont = dc->SelectObject(&font);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc->SetTextColor(RGB(0, 0, 0));
    const int x = m_bar.right + 1 + MulDiv(kLabelGap, DpiOf(dc), 96);
    for (const Label& label : m_labels)
        dc->TextOut(x, label.y - m_fontHeight / 2, label.text);
    if (!m_unit.IsEmpty())
        dc->TextOut(m_bar.left, m_rect.top + MulDiv(kMargin, DpiOf(dc), 96), m_unit);
    dc->SetTextColor(oldColour);
    dc->SetBkMode(oldMode);
    // The font has to leave the context before the CFont goes out of scope, since GDI does not
    // delete a selected font.
    dc->SelectObject(oldFont);
}

} // namespace quarnet
