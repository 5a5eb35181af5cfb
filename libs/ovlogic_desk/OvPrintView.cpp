/*
 * Works out the page areas for printing in device pixels, from the resolution the device context
 * reports. CutMargins comes first; its result goes both to CutFooter, which leaves the room for
 * the body, and to DrawFooter, which draws in the strip left free. Both take the strip from
 * GetFooterHeight, so changing it there keeps body and footer apart.
 */
#include "ovlogic_desk/OvPrintView.h"

#include "afx/PrintDialog.h"
#include "afx/PrintInfo.h"
#include "afx/WinApp.h"
#include "gdi/DC.h"

#include <algorithm>

namespace quarnet
{
BEGIN_MESSAGE_MAP(COvPrintView, CView)
ON_COMMAND(ID_FILE_PRINT, CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, CView::OnFilePrintPreview)
END_MESSAGE_MAP()

COvPrintView::COvPrintView() = default;
COvPrintView::~COvPrintView() = default;

BOOL COvPrintView::CreateHidden(CWnd* parent, UINT id)
{
    return CWnd::CreateEx(0, "OvPrintView", "", WS_CHILD, CRect(0, 0, 0, 0), parent, id);
}

void COvPrintView::PostNcDestroy()
{
    // Owned by the window that made it, not deleted with its window.
}

void COvPrintView::CutMargins(CDC* dc, CRect& rect) const
{
    const int x = std::max(0, dc->GetDeviceCaps(LOGPIXELSX) / 2);
    const int y = std::max(0, dc->GetDeviceCaps(LOGPIXELSY) / 2);
    rect.DeflateRect(x, y);
    // A rectangle smaller than its two margins would turn inside out, so it collapses to zero
    // size: at 600 dpi a width of 400 from 0 gives left 300 and right 100, and right becomes 300.
    if (rect.right < rect.left)
        rect.right = rect.left;
    if (rect.bottom < rect.top)
        rect.bottom = rect.top;
}

int COvPrintView::GetFooterHeight(CDC* dc) const
{
    return std::max(0, dc->GetDeviceCaps(LOGPIXELSY) / 3);
}

void COvPrintView::CutFooter(CDC* dc, CRect& rect) const
{
    rect.bottom = std::max(static_cast<int>(rect.top), static_cast<int>(rect.bottom) - GetFooterHeight(dc));
}

void COvPrintView::DrawFooter(CDC* dc, const CRect& marginless, const CString& text) const
{
    CRect band = marginless;
    band.top = std::max(static_cast<int>(band.top), static_cast<int>(band.bottom) - GetFooterHeight(dc));
    if (band.IsRectEmpty())
        return;
    dc->MoveTo(band.left, band.top);
    dc->LineTo(band.right, band.top);
    dc->DrawText(text, &band, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

BOOL COvPrintView::OnPreparePrinting(CPrintInfo* info)
{
    if (info && info->m_pPD)
        info->m_pPD->SetOutputFolder(m_folder);
    return DoPreparePrinting(info);
}
} // namespace quarnet
