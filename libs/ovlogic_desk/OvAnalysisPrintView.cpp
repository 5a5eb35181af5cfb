#include "ovlogic_desk/OvAnalysisPrintView.h"

#include "afx/PrintInfo.h"
#include "gdi/DC.h"
#include "ovlogic_desk/OvAnalysisView.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
// A cell is drawn into a picture at most this wide before it is scaled onto the page.
constexpr int kMaxCellPicture = 2400;
} // namespace

COvAnalysisPrintView::COvAnalysisPrintView(COvAnalysisView& view) : m_view(view) {}
COvAnalysisPrintView::~COvAnalysisPrintView() = default;

BOOL COvAnalysisPrintView::Prepare(const MeasurementOrderPtr& order, int which)
{
    m_images.clear();
    m_footer.Empty();
    m_cell = CSize(0, 0);
    m_perPage = 0;
    if (!order)
        return FALSE;
    PersistMeasurement* focused = m_view.GetFocusedImage();
    for (int i = 0; i < order->GetCount(); ++i)
        if (which == 0 || order->GetAt(i) == focused)
            if (CMeasurementPtr image = order->GetPtrAt(i))
                m_images.push_back(std::move(image));
    if (m_images.empty())
        return FALSE;
    if (MeasurementList* list = order->GetParent(m_images.front().get()))
        m_footer = list->GetDisplayName();
    m_details = m_view.GetImageDetails();
    for (const CMeasurementPtr& image : m_images)
    {
        const CSize cell = COvAnalysisView::GetCellSize(image.get(), 1.0, m_details);
        m_cell.cx = std::max(m_cell.cx, cell.cx);
        m_cell.cy = std::max(m_cell.cy, cell.cy);
    }
    return m_cell.cx > 0 && m_cell.cy > 0;
}

void COvAnalysisPrintView::OnBeginPrinting(CDC* dc, CPrintInfo* info)
{
    COvPrintView::OnBeginPrinting(dc, info);
    CRect page(0, 0, dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES));
    dc->DPtoLP(&page);
    CutMargins(dc, page);
    CutFooter(dc, page);
    m_pageSize = CSize(page.Width(), page.Height());
    m_perPage = 0;
    if (m_images.empty() || m_cell.cx <= 0 || m_cell.cy <= 0 || m_pageSize.cx <= 0 || m_pageSize.cy <= 0)
        return;
    // Cells as wide as the page; as many below each other as fit, at least one (then smaller).
    const double height = static_cast<double>(m_cell.cy) * m_pageSize.cx / m_cell.cx;
    m_perPage = std::max(1, static_cast<int>(m_pageSize.cy / height));
    if (info)
    {
        const int count = static_cast<int>(m_images.size());
        info->SetMaxPage(static_cast<UINT>((count + m_perPage - 1) / m_perPage));
    }
}

void COvAnalysisPrintView::OnPrepareDC(CDC* dc, CPrintInfo* info)
{
    COvPrintView::OnPrepareDC(dc, info);
    dc->SetStretchBltMode(COLORONCOLOR);
    if (info && m_perPage <= 0)
        info->m_bContinuePrinting = FALSE;
}

void COvAnalysisPrintView::OnPrint(CDC* dc, CPrintInfo* info)
{
    if (!info || m_perPage <= 0)
        return;
    CRect drawing = info->m_rectDraw;
    CutMargins(dc, drawing);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    DrawFooter(dc, drawing, m_footer);
    CutFooter(dc, drawing);
    if (drawing.IsRectEmpty())
        return;
    // The page's slots: the cell's aspect within the drawing's width and a share of its height.
    const int slotHeight = drawing.Height() / m_perPage;
    const double scale =
        std::min(static_cast<double>(drawing.Width()) / m_cell.cx, static_cast<double>(slotHeight) / m_cell.cy);
    const int w = std::max(1, static_cast<int>(m_cell.cx * scale));
    const int h = std::max(1, static_cast<int>(m_cell.cy * scale));
    const int first = (static_cast<int>(info->m_nCurPage) - 1) * m_perPage;
    const int count = static_cast<int>(m_images.size());
    for (int i = std::max(0, first); i < std::min(count, first + m_perPage); ++i)
    {
        const int slot = i - first;
        const CRect rect(CPoint(drawing.left + (drawing.Width() - w) / 2, drawing.top + slot * slotHeight),
                         CSize(w, h));
        DrawImage(dc, m_images[static_cast<size_t>(i)].get(), rect);
    }
}

void COvAnalysisPrintView::DrawImage(CDC* dc, PersistMeasurement* image, const CRect& rect) const
{
    // The cell at zoom 1 (smaller for very large images), in the view's own drawing.
    double zoom = 1.0;
    CSize cell = COvAnalysisView::GetCellSize(image, zoom, m_details);
    if (cell.cx > kMaxCellPicture)
    {
        zoom = static_cast<double>(kMaxCellPicture) / cell.cx;
        cell = COvAnalysisView::GetCellSize(image, zoom, m_details);
    }
    if (cell.cx <= 0 || cell.cy <= 0 || cell.cx > kMaxCellPicture * 2 || cell.cy > kMaxCellPicture * 2)
        return;
    BITMAPINFO bits{};
    bits.bmiHeader = {sizeof(BITMAPINFOHEADER), cell.cx, -cell.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bits, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!bitmap)
        return;
    {
        CDC memory;
        memory.Attach(CreateCompatibleDC(nullptr));
        HGDIOBJ old = memory.SelectObject(static_cast<HGDIOBJ>(bitmap));
        COvAnalysisView::DrawCell(&memory, image, CRect(CPoint(0, 0), cell), zoom, m_details, FALSE);
        // The largest size of the cell's aspect that fits the slot.
        const double scale =
            std::min(static_cast<double>(rect.Width()) / cell.cx, static_cast<double>(rect.Height()) / cell.cy);
        const int w = std::max(1, static_cast<int>(std::lround(cell.cx * scale)));
        const int h = std::max(1, static_cast<int>(std::lround(cell.cy * scale)));
        dc->StretchBlt(rect.left + (rect.Width() - w) / 2, rect.top, w, h, &memory, 0, 0, cell.cx, cell.cy, SRCCOPY);
        memory.SelectObject(old);
        memory.DeleteDC();
    }
    DeleteObject(bitmap);
}
} // namespace quarnet
