#include "korvalis/document/DocumentPicture.h"

#include "basalt/DrawingHelpers.h"
#include "basalt/GdiStyler.h"
#include "basalt/OleDate.h"
#include "basalt/SystemFontManager.h"
#include "afx/Wnd.h"
#include "gdi/DC.h"
#include "korvalis/document/ThermoDrawer.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/reports/ReportPictureSettings.h"
#include "korvalis/shell/ApplicationInfo.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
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

CRect DocumentPicture::Layout(CDC* dc, bool measureOnly)
{
    if (!m_document)
        return CRect();
    ReportPictureSettings settings;
    settings.Load();
    // The image and its scale at the standard size; the tables and diagrams beside and below it
    // join once their windows exist.
    ThermoDrawerStandard drawer(m_document, 0, settings.GetBackgroundColor());
    CRect r;
    drawer.Draw(r, nullptr, true);
    if (measureOnly || r.IsRectEmpty() || !dc)
        return r;
    const int saved = dc->SaveDC();
    dc->FillSolidRect(&r, settings.GetBackgroundColor());
    drawer.Draw(r, dc, true);
    dc->RestoreDC(saved);
    return r;
}

CRect DocumentPicture::Measure(CDC* dc)
{
    return Layout(dc, true);
}

void DocumentPicture::Draw(CDC* dc)
{
    Layout(dc, false);
}

HENHMETAFILE DocumentPicture::RenderToMetafile(CDC* dc, int stylerMode)
{
    const CRect r = Measure(dc);
    if (r.IsRectEmpty())
        return nullptr;
    RestoreGdiStylerMode mode(stylerMode);
    const CRect frame = ConvertTo001mm(dc ? dc->GetSafeHdc() : nullptr, r);
    HDC recording = ::CreateEnhMetaFile(dc ? dc->GetSafeHdc() : nullptr, nullptr, &frame, nullptr);
    if (!recording)
        return nullptr;
    CDC target;
    target.Attach(recording);
    Layout(&target, false);
    target.Detach();
    return ::CloseEnhMetaFile(recording);
}

void DocumentPicture::PrintPage(CDC* dc, const CRect& page)
{
    if (!dc || !m_document || page.Width() <= 0 || page.Height() <= 0)
        return;
    HDC screen = ::GetDC(nullptr);
    CDC screenDC;
    screenDC.Attach(screen);
    HENHMETAFILE metafile = RenderToMetafile(&screenDC, 1);
    screenDC.Detach();
    ::ReleaseDC(nullptr, screen);
    ENHMETAHEADER info{};
    if (!metafile || !::GetEnhMetaFileHeader(metafile, sizeof(info), &info))
    {
        if (metafile)
            ::DeleteEnhMetaFile(metafile);
        return;
    }
    const CRect picture(info.rclBounds);

    const int b = page.Width() / 12;
    const int gap = b / 10;
    CRect work(page.left + static_cast<int>(1.5 * b), page.top + b, page.right - b, page.bottom - b);
    if (work.Width() <= 0 || work.Height() <= 0)
    {
        ::DeleteEnhMetaFile(metafile);
        return;
    }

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
    const CRect place = KeepRectAspectRatio(work, picture.Width(), picture.Height());
    if (!place.IsRectEmpty() && work.Width() > 0 && work.Height() > 0)
    {
        dc->IntersectClipRect(&work);
        ::PlayEnhMetaFile(dc->GetSafeHdc(), metafile, &place);
    }

    dc->SelectObject(oldPen);
    if (oldFont)
        dc->SelectObject(oldFont);
    dc->RestoreDC(saved);
    ::DeleteEnhMetaFile(metafile);
}
} // namespace quarnet
