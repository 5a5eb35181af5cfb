#include "basalt/Diagram.h"

#include "basalt/SystemFontManager.h"
#include "gdi/DC.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
bool IsDark(COLORREF color)
{
    return GetRValue(color) * 299 + GetGValue(color) * 587 + GetBValue(color) * 114 < 128000;
}

CString AxisText(double value)
{
    CString text;
    text.Format("%.1f", value);
    return text;
}

// Selects the picture font for the lifetime of the object.
class FontScope
{
public:
    explicit FontScope(CDC* dc) : m_dc(dc)
    {
        if (CFont* font = CSystemFontManager::Instance().GetGUIFontTT(1.0, 0))
            m_old = dc->SelectObject(font);
    }
    ~FontScope()
    {
        if (m_old)
            m_dc->SelectObject(m_old);
    }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    CDC* m_dc;
    CFont* m_old = nullptr;
};
} // namespace

COLORREF CDiagramColorer::GetForeground() const
{
    return IsDark(GetBackground()) ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

COLORREF CDiagramColorer::GetGridColor() const
{
    return IsDark(GetBackground()) ? RGB(110, 110, 110) : RGB(200, 200, 200);
}

int CDiagramTable::GetHeight(CDC* dc, const IDiagramData& data) const
{
    const auto rows = data.GetTableRows();
    if (rows.empty() || !dc)
        return 0;
    FontScope font(dc);
    const int line = std::max(1, static_cast<int>(dc->GetTextExtent(CString("Xg")).cy)) + 2;
    return line * static_cast<int>(rows.size()) + 4;
}

void CDiagramTable::Draw(CDC* dc, const CRect& rect, const IDiagramData& data) const
{
    const auto rows = data.GetTableRows();
    if (rows.empty() || !dc || rect.IsRectEmpty())
        return;
    FontScope font(dc);
    const int line = std::max(1, static_cast<int>(dc->GetTextExtent(CString("Xg")).cy)) + 2;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(m_colorer ? m_colorer->GetForeground() : RGB(0, 0, 0));
    int y = rect.top + 2;
    for (const auto& [name, value] : rows)
    {
        CRect left(rect.left + 4, y, rect.left + rect.Width() / 2, y + line);
        CRect right(rect.left + rect.Width() / 2, y, rect.right - 4, y + line);
        dc->DrawText(name, -1, &left, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
        dc->DrawText(value, -1, &right, DT_SINGLELINE | DT_RIGHT | DT_NOPREFIX);
        y += line;
    }
}

void CDiagramStyler::OnPaint(CDC* dc, const CRect& rect) const
{
    if (!dc || rect.IsRectEmpty())
        return;
    CDiagramColorer fallback;
    const CDiagramColorer& colors = m_colorer ? *m_colorer : fallback;
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&rect);
    dc->FillSolidRect(&rect, colors.GetBackground());
    FontScope font(dc);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(colors.GetForeground());

    const int line = std::max(1, static_cast<int>(dc->GetTextExtent(CString("Xg")).cy)) + 2;
    CRect chart = rect;
    chart.DeflateRect(4, 2);
    if (m_data)
    {
        CRect title(chart.left, chart.top, chart.right, chart.top + line);
        dc->DrawText(m_data->GetTitle(), -1, &title, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    chart.top += line;
    if (m_showTable && m_table && m_data)
    {
        const int height = std::min(m_table->GetHeight(dc, *m_data), chart.Height() / 2);
        m_table->Draw(dc, CRect(chart.left, chart.bottom - height, chart.right, chart.bottom), *m_data);
        chart.bottom -= height;
    }
    // Room for the value labels left and the axis labels below.
    const int labelWidth = dc->GetTextExtent(CString("-000.0")).cx + 4;
    CRect plot(chart.left + labelWidth, chart.top + line / 2, chart.right - 6, chart.bottom - line);
    if (plot.Width() < 4 || plot.Height() < 4)
    {
        dc->RestoreDC(saved);
        return;
    }
    CPen grid(PS_SOLID, 1, colors.GetGridColor());
    CPen axis(PS_SOLID, 1, colors.GetForeground());
    CPen* oldPen = dc->SelectObject(&grid);
    for (int i = 1; i < 4; ++i)
    {
        const int y = plot.top + plot.Height() * i / 4;
        dc->MoveTo(plot.left, y);
        dc->LineTo(plot.right, y);
    }
    dc->SelectObject(&axis);
    dc->MoveTo(plot.left, plot.top);
    dc->LineTo(plot.left, plot.bottom);
    dc->LineTo(plot.right, plot.bottom);

    const bool withData = m_data && m_data->HasData() && !m_data->GetValues().empty();
    if (withData)
    {
        const std::vector<double>& values = m_data->GetValues();
        double lo = *std::min_element(values.begin(), values.end());
        double hi = *std::max_element(values.begin(), values.end());
        if (m_data->GetKind() == IDiagramData::e_Bars)
            lo = std::min(lo, 0.0);
        if (!(hi > lo))
            hi = lo + 1.0;
        const double span = hi - lo;
        auto toY = [&](double v)
        { return plot.bottom - static_cast<int>(std::lround((v - lo) / span * (plot.Height() - 1))); };
        CRect label(chart.left, plot.top - line / 2, plot.left - 3, plot.top + line / 2);
        dc->DrawText(AxisText(hi), -1, &label, DT_SINGLELINE | DT_RIGHT | DT_NOPREFIX);
        label = CRect(chart.left, plot.bottom - line / 2, plot.left - 3, plot.bottom + line / 2);
        dc->DrawText(AxisText(lo), -1, &label, DT_SINGLELINE | DT_RIGHT | DT_NOPREFIX);
        CRect axisLabel(plot.left, plot.bottom + 1, plot.right, plot.bottom + line);
        dc->DrawText(AxisText(m_data->GetAxisStart()), -1, &axisLabel, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX);
        dc->DrawText(AxisText(m_data->GetAxisEnd()), -1, &axisLabel, DT_SINGLELINE | DT_RIGHT | DT_NOPREFIX);

        const size_t n = values.size();
        if (m_data->GetKind() == IDiagramData::e_Bars)
        {
            for (size_t i = 0; i < n; ++i)
            {
                const int x0 = plot.left + 1 + static_cast<int>((plot.Width() - 1) * i / n);
                const int x1 = plot.left + 1 + static_cast<int>((plot.Width() - 1) * (i + 1) / n);
                CRect bar(x0, toY(values[i]), std::max(x0 + 1, x1 - 1), plot.bottom);
                if (bar.Height() > 0)
                    dc->FillSolidRect(&bar, colors.GetBarColor());
            }
        }
        else
        {
            std::vector<POINT> points(n);
            for (size_t i = 0; i < n; ++i)
                points[i] = POINT{plot.left + (n > 1 ? static_cast<int>((plot.Width() - 1) * i / (n - 1)) : 0),
                                  toY(values[i])};
            CPen curve(PS_SOLID, colors.GetSize() == 1 ? 1 : 2, colors.GetCurveColor());
            dc->SelectObject(&curve);
            dc->Polyline(points.data(), static_cast<int>(points.size()));
            dc->SelectObject(&axis);
        }
    }
    dc->SelectObject(oldPen);
    dc->RestoreDC(saved);
}
} // namespace quarnet
