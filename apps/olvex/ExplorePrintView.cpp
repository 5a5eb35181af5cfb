/*
 * Prints prepared images page by page as thumbnails with captions. Prepare takes the folder and
 * images before the job; OnBeginPrinting then measures the page, computes the grid and announces
 * the page count. OnPrepareDC ends the job when no cell fits, and OnPrint draws the current page's
 * share through DrawEntry. OnEndPrinting lets the images go, so each job needs its own Prepare.
 */
#include "olvex/ExplorePrintView.h"

#include "afx/PrintInfo.h"
#include "basalt/GdiStyler.h"
#include "basalt/SystemFontManager.h"
#include "basalt_desk/ShellFolderView.h"
#include "gdi/DC.h"
#include "ovlogic_desk/MeasurementPicture.h"

#include <algorithm>

namespace quarnet
{
namespace
{
// The thumbnail is made at about the cell's size, within what the extractor makes.
constexpr int kMaxPictureSide = 1024;
} // namespace

CExplorePrintView::CExplorePrintView() = default;
CExplorePrintView::~CExplorePrintView() = default;

// Everything kept from an earlier job is dropped before the arguments are checked, so a call that
// returns FALSE leaves nothing old to print. Null entries are taken out here because OnPrint
// dereferences each one without a test.
BOOL CExplorePrintView::Prepare(const COvShellItemRef& folder, std::vector<COvShellItemRef> entries)
{
    m_entries.clear();
    m_folder.reset();
    m_grid = ExplorePrintGrid();
    m_pageSize = CSize(0, 0);
    entries.erase(std::remove(entries.begin(), entries.end(), nullptr), entries.end());
    if (!folder || entries.empty())
        return FALSE;
    m_folder = folder;
    m_entries = std::move(entries);
    SetPrintFolder(folder->GetPath());
    return TRUE;
}

void CExplorePrintView::OnBeginPrinting(CDC* dc, CPrintInfo* info)
{
    COvPrintView::OnBeginPrinting(dc, info);
    CRect page(0, 0, dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES));
    dc->DPtoLP(&page);
    // OnPrint cuts the same margins and footer from its drawing rectangle; the grid matches the
    // page only while both do so.
    CutMargins(dc, page);
    CutFooter(dc, page);
    m_pageSize = CSize(page.Width(), page.Height());
    m_grid = ExplorePrintGrid::Compute(page.Width(), page.Height(), dc->GetDeviceCaps(LOGPIXELSX),
                                       dc->GetDeviceCaps(LOGPIXELSY));
    if (m_grid.cellsPerPage > 0 && info)
        info->SetMaxPage(static_cast<UINT>(m_grid.PageCount(static_cast<int>(m_entries.size()))));
}

void CExplorePrintView::OnPrepareDC(CDC* dc, CPrintInfo* info)
{
    COvPrintView::OnPrepareDC(dc, info);
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetStretchBltMode(COLORONCOLOR);
    // A page too small for one cell, or a device without a resolution: nothing to print.
    if (info && m_grid.cellsPerPage <= 0)
        info->m_bContinuePrinting = FALSE;
}

void CExplorePrintView::OnPrint(CDC* dc, CPrintInfo* info)
{
    if (!info || m_grid.cellsPerPage <= 0)
        return;
    CGdiStyler* styler = CGdiStyler::Instance();
    // The styler is one shared instance, so its former mode is kept and put back at the end of the
    // method; a return added in between would leave the mode changed.
    const int previousMode = styler->SetMode(info->m_bPreview ? CGdiStyler::mode_screen : CGdiStyler::mode_print);
    CRect drawing = info->m_rectDraw;
    CutMargins(dc, drawing);
    DrawFooter(dc, drawing, m_folder ? m_folder->GetPath() : CString());
    CutFooter(dc, drawing);
    // A preview draws its pages at a resolution of its own: the grid keeps its proportions.
    ExplorePrintGrid grid = m_grid;
    if (m_pageSize.cx > 0 && m_pageSize.cy > 0 &&
        (drawing.Width() != m_pageSize.cx || drawing.Height() != m_pageSize.cy))
    {
        // With a grid made for a width of 4800 and a drawing 1200 wide, sx is 0.25 and a cell of
        // 1100 becomes 275. Rounding down keeps a row inside the drawing; a cell past the right
        // edge would make CellRect wrap too early.
        const double sx = static_cast<double>(drawing.Width()) / m_pageSize.cx;
        const double sy = static_cast<double>(drawing.Height()) / m_pageSize.cy;
        grid.horizontalGap = static_cast<int>(grid.horizontalGap * sx);
        grid.cellWidth = static_cast<int>(grid.cellWidth * sx);
        grid.verticalGap = static_cast<int>(grid.verticalGap * sy);
        grid.captionHeight = static_cast<int>(grid.captionHeight * sy);
        grid.imageHeight = static_cast<int>(grid.imageHeight * sy);
    }
    CFont* font = CSystemFontManager::Instance().GetGUIFontTT(1.0, 0);
    CFont* oldFont = font ? dc->SelectObject(font) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    int first = 0, end = 0;
    // The range comes from the unscaled grid, whose cells per page hold at every resolution. Cell
    // positions start again on each page, hence the index i - first below.
    m_grid.PageEntries(static_cast<int>(info->m_nCurPage), static_cast<int>(m_entries.size()), first, end);
    for (int i = first; i < end; ++i)
    {
        const CRect cell = grid.CellRect(drawing, i - first);
        DrawEntry(dc, *m_entries[static_cast<size_t>(i)], cell, grid.captionHeight);
    }
    if (oldFont)
        dc->SelectObject(oldFont);
    styler->SetMode(previousMode);
}

void CExplorePrintView::DrawEntry(CDC* dc, const COvShellItem& item, const CRect& cell, int captionHeight) const
{
    // The picture (turned and in its palette, as the organiser shows the image), as large as fits
    // the cell at its own aspect, centred; an image that cannot be read leaves its cell empty.
    const int side = std::min(kMaxPictureSide, std::max(cell.Width(), cell.Height()));
    const CMeasurementPtr measurement = item.GetMeasurement();
    if (HBITMAP bitmap =
            measurement ? MakeMeasurementThumbnail(*measurement, side) : ExtractThermogramThumbnail(item, side))
    {
        BITMAP info{};
        if (GetObject(bitmap, sizeof info, &info) != 0 && info.bmWidth > 0 && info.bmHeight > 0 && !cell.IsRectEmpty())
        {
            // The smaller factor wins, so neither side passes the cell: a 320 x 240 bitmap in a
            // 160 x 160 cell takes min(0.5, 0.67) = 0.5 and is drawn 160 x 120, 20 below the
            // cell's top.
            const double scale = std::min(static_cast<double>(cell.Width()) / info.bmWidth,
                                          static_cast<double>(cell.Height()) / info.bmHeight);
            const int w = std::max(1, static_cast<int>(info.bmWidth * scale));
            const int h = std::max(1, static_cast<int>(info.bmHeight * scale));
            CDC memory;
            memory.CreateCompatibleDC(dc);
            HGDIOBJ old = memory.SelectObject(static_cast<HGDIOBJ>(bitmap));
            dc->StretchBlt(cell.left + (cell.Width() - w) / 2, cell.top + (cell.Height() - h) / 2, w, h, &memory, 0, 0,
                           info.bmWidth, info.bmHeight, SRCCOPY);
            // A bitmap still selected into a device context cannot be deleted, so the old object
            // goes back before DeleteObject.
            memory.SelectObject(old);
        }
        DeleteObject(bitmap);
    }
    // The name in the caption band below the cell.
    CRect caption(cell.left, cell.bottom + captionHeight / 10, cell.right, cell.bottom + captionHeight);
    // DT_NOPREFIX prints an '&' in a name as it is instead of underlining the next letter.
    dc->DrawText(item.GetDisplayName(), &caption, DT_CENTER | DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX);
}

void CExplorePrintView::OnEndPrinting(CDC* dc, CPrintInfo* info)
{
    COvPrintView::OnEndPrinting(dc, info);
    m_entries.clear();
    m_folder.reset();
}
} // namespace quarnet
