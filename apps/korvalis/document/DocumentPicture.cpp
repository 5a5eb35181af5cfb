#include "korvalis/document/DocumentPicture.h"

#include "basalt/OleDate.h"
#include "basalt/SystemFontManager.h"
#include "gdi/DC.h"
#include "kalo/core/KaloImage.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/reports/ReportPictureSettings.h"
#include "korvalis/shell/ApplicationInfo.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
// The image size at the standard zoom, halves away from zero; none for an absurd size.
CSize StandardImageSize(const CThermo* thermo)
{
    if (!thermo || thermo->m_width <= 0 || thermo->m_height <= 0)
        return CSize(0, 0);
    const double f = StandardZoomFor(thermo->m_width, thermo->m_height, 1.0);
    const double w = std::round(thermo->m_width * f);
    const double h = std::round(thermo->m_height * f);
    if (!(w >= 1 && h >= 1 && w < 1e6 && h < 1e6))
        return CSize(0, 0);
    return CSize(static_cast<int>(w), static_cast<int>(h));
}

CString DateTimeText(double date)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    SplitOleDate(&date, &y, &mo, &d, &h, &mi, &s, &ms);
    CString text;
    // A thermogram without a recorded time carries 0; printing 1899-12-30 would mislead.
    if (y != 0 && date != 0)
        text.Format("%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return text;
}
} // namespace

CRect DocumentPicture::KeepAspect(const CRect& r, int w, int h)
{
    if (w <= 0 || h <= 0 || r.Width() <= 0 || r.Height() <= 0)
        return CRect(r.left, r.top, r.left, r.top);
    const double s = std::min(static_cast<double>(r.Width()) / w, static_cast<double>(r.Height()) / h);
    const int fw = std::max(1, static_cast<int>(w * s));
    const int fh = std::max(1, static_cast<int>(h * s));
    const int left = r.left + (r.Width() - fw) / 2;
    const int top = r.top + (r.Height() - fh) / 2;
    return CRect(left, top, left + fw, top + fh);
}

CRect DocumentPicture::Layout(CDC* dc, bool measureOnly, const CRect& target)
{
    CThermo* thermo = m_document ? m_document->GetThermo() : nullptr;
    const CSize size = StandardImageSize(thermo);
    if (size.cx == 0)
        return CRect();
    const CRect r(0, 0, size.cx, size.cy);
    if (measureOnly)
        return r;
    const int saved = dc->SaveDC();
    ReportPictureSettings settings;
    settings.Load();
    const CRect place = target.IsRectEmpty() ? r : target;
    dc->FillSolidRect(&place, settings.GetBackgroundColor());
    CKaloImage image;
    image.SetThermo(CRefcountPtr<CThermo>(thermo));
    image.Draw(dc, place, SRCCOPY, 0, settings.GetBackgroundColor());
    dc->RestoreDC(saved);
    return r;
}

CRect DocumentPicture::Measure(CDC* dc)
{
    return Layout(dc, true, CRect());
}

void DocumentPicture::Draw(CDC* dc)
{
    Layout(dc, false, Measure(dc));
}

void DocumentPicture::PrintPage(CDC* dc, const CRect& page)
{
    if (!dc || !m_document || page.Width() <= 0 || page.Height() <= 0)
        return;
    const CRect picture = Measure(dc);
    if (picture.IsRectEmpty())
        return;

    const int b = page.Width() / 12;
    const int gap = b / 10;
    CRect work(page.left + static_cast<int>(1.5 * b), page.top + b, page.right - b, page.bottom - b);
    if (work.Width() <= 0 || work.Height() <= 0)
        return;

    const int saved = dc->SaveDC();
    CFont* font = CSystemFontManager::Instance().GetGUIFontTT(dc->GetDeviceCaps(LOGPIXELSY) / 72.0, 0);
    CFont* oldFont = font ? dc->SelectObject(font) : nullptr;
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&pen);
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkMode(TRANSPARENT);

    // Header: the image's path and a line under it.
    const ThermoPicture* shown = m_document->GetPicture();
    CString path = shown ? shown->GetPath() : CString();
    if (path.IsEmpty())
        path = m_document->GetImagePath();
    CRect header = work;
    const int headerHeight = dc->DrawText(path, -1, &header, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    work.top += headerHeight + gap;
    dc->MoveTo(work.left, work.top);
    dc->LineTo(work.right, work.top);
    work.top += gap;

    // Footer: the maker bottom left, the image's date and time bottom right, a line above them.
    CString company;
    if (CRefcountPtr<IApplicationInfo> info = CreateApplicationInfo())
        company = info->GetCompanyName();
    CRect footer = work;
    dc->DrawText(company, -1, &footer, DT_SINGLELINE | DT_BOTTOM | DT_NOPREFIX);
    const CThermo* thermo = m_document->GetThermo();
    const CString when = thermo ? DateTimeText(thermo->m_dateTime) : CString();
    footer = work;
    dc->DrawText(when, -1, &footer, DT_SINGLELINE | DT_BOTTOM | DT_RIGHT | DT_NOPREFIX);
    const CSize whenSize = dc->GetTextExtent(when.IsEmpty() ? CString("0") : when);
    work.bottom -= gap + whenSize.cy;
    dc->MoveTo(work.left, work.bottom);
    dc->LineTo(work.right, work.bottom);
    work.bottom -= gap;

    // The picture in the space left, keeping its aspect, clipped to it.
    const CRect place = KeepAspect(work, picture.Width(), picture.Height());
    if (!place.IsRectEmpty())
    {
        dc->IntersectClipRect(&work);
        Layout(dc, false, place);
    }

    dc->SelectObject(oldPen);
    if (oldFont)
        dc->SelectObject(oldFont);
    dc->RestoreDC(saved);
}
} // namespace quarnet
