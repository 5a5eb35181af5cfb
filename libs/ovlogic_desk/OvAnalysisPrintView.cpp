/*
 * Prints image cells one below another. Prepare must run first: it collects the images and copies
 * the view's details. OnBeginPrinting then measures the cell of one model image to settle the
 * cells per page and the page count, and OnPrint hands each page's images to DrawImage. m_perPage
 * links the steps: while it is 0, OnPrepareDC ends the job and OnPrint draws nothing.
 */
#include "ovlogic_desk/OvAnalysisPrintView.h"

#include "afx/PrintInfo.h"
#include "basalt/SystemFontManager.h"
#include "gdi/DC.h"
#include "ovlogic/ImageReadOnce.h"
#include "ovlogic_desk/OvAnalysisView.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
COvAnalysisPrintView::COvAnalysisPrintView(COvAnalysisView& view) : m_view(view) {}
COvAnalysisPrintView::~COvAnalysisPrintView() = default;

BOOL COvAnalysisPrintView::Prepare(const MeasurementOrderPtr& order, int which)
{
    // Everything is cleared before the first return, so a failed Prepare leaves nothing of the
    // previous job to print.
    m_images.clear();
    m_model.reset();
    m_footer.Empty();
    m_perPage = 0;
    if (!order)
        return FALSE;
    PersistMeasurement* focused = m_view.GetFocusedImage();
    for (int i = 0; i < order->GetCount(); ++i)
        if (which == 0 || order->GetAt(i) == focused)
            if (CMeasurementPtr image = order->GetPtrAt(i))
            {
                // The model takes its share before the next statement moves the pointer away.
                if (image.get() == focused)
                    m_model = image;
                m_images.push_back(std::move(image));
            }
    if (m_images.empty())
        return FALSE;
    if (!m_model)
        m_model = m_images.front();
    // The first image's list names the footer, even if the order spans several lists.
    if (MeasurementList* list = order->GetParent(m_images.front().get()))
        m_footer = list->GetDisplayName();
    m_details = m_view.GetImageDetails();
    return TRUE;
}

void COvAnalysisPrintView::OnBeginPrinting(CDC* dc, CPrintInfo* info)
{
    COvPrintView::OnBeginPrinting(dc, info);
    CRect page(0, 0, dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES));
    dc->DPtoLP(&page);
    // Margins and footer come off in the same order as in OnPrint, so the cells are counted for
    // the area they are later drawn in.
    CutMargins(dc, page);
    CutFooter(dc, page);
    m_pageSize = CSize(page.Width(), page.Height());
    m_perPage = 0;
    // At least 1, because both values serve as divisors in MulDiv.
    const int dpiX = std::max(1, dc->GetDeviceCaps(LOGPIXELSX)), dpiY = std::max(1, dc->GetDeviceCaps(LOGPIXELSY));
    if (m_images.empty() || !m_model || m_pageSize.cx <= 0 || m_pageSize.cy <= 0)
        return;
    // Cells as wide as the page; as many below each other as fit, at least one (then smaller).
    const CSize page96(MulDiv(m_pageSize.cx, kCellPixelsPerInch, dpiX),
                       MulDiv(m_pageSize.cy, kCellPixelsPerInch, dpiY));
    const CImageReadOnce read(m_model);
    PersistMeasurement* model = read.Get() ? read.Get() : m_model.get();
    // The height passed is far larger than a page, so that the page's width sets the zoom.
    const double zoom = COvAnalysisView::GetZoomToFit(model, CSize(page96.cx, 1 << 20), m_details);
    const CSize cell = COvAnalysisView::GetCellSize(model, zoom, m_details);
    // A page 1000 pixels high holds 3 cells of 300. A cell of 1200 gives 0, which is raised to 1,
    // and DrawImage shrinks that cell to its slot.
    m_perPage = std::max(1, static_cast<int>(page96.cy / std::max<LONG>(1, cell.cy)));
    if (info)
    {
        const int count = static_cast<int>(m_images.size());
        // Rounds up: 7 images at 3 per page make (7 + 2) / 3 = 3 pages.
        info->SetMaxPage(static_cast<UINT>((count + m_perPage - 1) / m_perPage));
    }
}

void COvAnalysisPrintView::OnPrepareDC(CDC* dc, CPrintInfo* info)
{
    COvPrintView::OnPrepareDC(dc, info);
    dc->SetStretchBltMode(COLORONCOLOR);
    // Set after the base call, so that this decision stands.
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
    // The footer is drawn before CutFooter takes its strip off the rectangle; the other way round
    // it would land among the images.
    DrawFooter(dc, drawing, m_footer);
    CutFooter(dc, drawing);
    if (drawing.IsRectEmpty())
        return;
    // The page's slots: its width and a share of its height each.
    const int slotHeight = drawing.Height() / m_perPage;
    // Pages count from 1: with 3 per page, page 3 starts at index 6, and of 7 images it draws just
    // that one.
    const int first = (static_cast<int>(info->m_nCurPage) - 1) * m_perPage;
    const int count = static_cast<int>(m_images.size());
    for (int i = std::max(0, first); i < std::min(count, first + m_perPage); ++i)
    {
        const int slot = i - first;
        const CRect rect(CPoint(drawing.left, drawing.top + slot * slotHeight), CSize(drawing.Width(), slotHeight));
        DrawImage(dc, m_images[static_cast<size_t>(i)], rect);
    }
}

// Works in two scales, cell pixels for the layout and device units for the paper. At 600 dpi a
// slot of 4800 by 2400 units is 768 by 384 pixels.
void COvAnalysisPrintView::DrawImage(CDC* dc, const CMeasurementPtr& listed, const CRect& rect) const
{
    const int dpiX = std::max(1, dc->GetDeviceCaps(LOGPIXELSX)), dpiY = std::max(1, dc->GetDeviceCaps(LOGPIXELSY));
    const CSize slot(MulDiv(rect.Width(), kCellPixelsPerInch, dpiX), MulDiv(rect.Height(), kCellPixelsPerInch, dpiY));
    if (!listed || slot.cx <= 0 || slot.cy <= 0)
        return;
    // An image read only to be printed is let go again once it is on paper; one the program holds
    // (shown, changed) is printed as it holds it.
    const CImageReadOnce read(listed);
    PersistMeasurement* image = read.Get() ? read.Get() : listed.get();
    const double zoom = COvAnalysisView::GetZoomToFit(image, slot, m_details);
    CSize cell = COvAnalysisView::GetCellSize(image, zoom, m_details);
    // The zoom has a lower limit, so a cell can still exceed a small slot; it is cut to the slot
    // here.
    cell.cx = std::min(cell.cx, slot.cx);
    cell.cy = std::min(cell.cy, slot.cy);
    if (cell.cx <= 0 || cell.cy <= 0)
        return;
    BITMAPINFO bits{};
    // The negative height makes the bitmap top-down, with its first row at the top.
    bits.bmiHeader = {sizeof(BITMAPINFOHEADER), cell.cx, -cell.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bits, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!bitmap)
        return;
    {
        CDC memory;
        memory.Attach(CreateCompatibleDC(nullptr));
        HGDIOBJ old = memory.SelectObject(static_cast<HGDIOBJ>(bitmap));
        // DrawCell writes with the font it finds in the DC, so the interface font is selected
        // first.
        CFont* font = CSystemFontManager::Instance().GetGUIFontTT(1.0, 0);
        CFont* oldFont = font ? memory.SelectObject(font) : nullptr;
        COvAnalysisView::DrawCell(&memory, image, CRect(CPoint(0, 0), cell), zoom, m_details, FALSE);
        if (oldFont)
            memory.SelectObject(oldFont);
        // On paper at the cells' resolution, centred in the width of the slot.
        const int w = std::min(rect.Width(), MulDiv(cell.cx, dpiX, kCellPixelsPerInch));
        // At 600 dpi, 300 cell pixels become 300 * 600 / 96 = 1875 units; the limit keeps rounding
        // from running into the next slot.
        const int h = std::min(rect.Height(), MulDiv(cell.cy, dpiY, kCellPixelsPerInch));
        dc->StretchBlt(rect.left + (rect.Width() - w) / 2, rect.top, w, h, &memory, 0, 0, cell.cx, cell.cy, SRCCOPY);
        // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
        // before DeleteObject below.
        memory.SelectObject(old);
        memory.DeleteDC();
    }
    DeleteObject(bitmap);
}
} // namespace quarnet
