/*
 * Builds the composed picture with one layout routine that runs twice: a measuring pass finds the
 * rectangle, then a drawing pass fills it and paints the same parts at the same places. The
 * bitmap, metafile and page outputs all go through that pair, and printing adds a header and
 * footer around a metafile recorded against the screen. Side tables come from a process-wide
 * source that may be unset, in which case only the image and the diagrams appear. Each pass
 * creates its diagrams one at a time and destroys them again, and it rewrites the stored part
 * rectangles.
 */
#include "korvalis/document/DocumentPicture.h"

#include "basalt/Diagram.h"
#include "basalt/DrawingHelpers.h"
#include "basalt/GdiStyler.h"
#include "basalt/OleDate.h"
#include "basalt/SystemFontManager.h"
#include "afx/Wnd.h"
#include "gdi/DC.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/diagrams/ZpDiagramHistogram.h"
#include "korvalis/diagrams/ZpDiagramProfile.h"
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
// Gives an empty string when the date is 0 or the split leaves the year at 0. PrintPage relies on
// that and still reserves a footer line for it.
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
// Answers a reference so that the setter can both read and replace the one shared pointer. The
// slot does not own its target, so whoever installs tables must keep them alive until they are
// replaced.
IDocumentPictureTables*& TablesSlot()
{
    static IDocumentPictureTables* tables = nullptr;
    return tables;
}
} // namespace

IDocumentPictureTables* SetDocumentPictureTables(IDocumentPictureTables* tables)
{
    IDocumentPictureTables* previous = TablesSlot();
    TablesSlot() = tables;
    return previous;
}

// Numbers only the diagrams that exist, so callers can count up from 0 until it fails. With a line
// and an area object, index 0 is the profile and index 1 the histogram; without a line object,
// index 0 is already the histogram.
bool DocumentPicture::CreateDiagram(int index, CZpDiagram*& diagram, AnaObject*& object)
{
    diagram = nullptr;
    object = nullptr;
    if (!m_document || index < 0)
        return false;
    AnalysisObjects* objects = m_document->GetAnalysisObjects();
    if (!objects)
        return false;
    // Made before it is known whether a diagram will use it, so the failing exit below has to
    // delete it.
    auto* colorer = new CDiagramColorer;
    if (AnaObject* line = objects->FindActiveOrFirst([](const AnaObject* o) { return IsLineObject(o); }))
    {
        if (index == 0)
        {
            object = line;
            diagram = new CZpDiagramProfile(colorer);
            diagram->SetObject(line, objects->GetObjects());
            return true;
        }
        // The profile takes one number, so index 1 becomes 0 here and selects the histogram, while
        // index 2 becomes 1 and ends in failure.
        --index;
    }
    if (index == 0)
        if (AnaObject* area = objects->FindActiveOrFirst([](const AnaObject* o) { return IsAreaObject(o); }))
        {
            object = area;
            diagram = new CZpDiagramHistogram(colorer);
            diagram->SetObject(area, objects->GetObjects());
            return true;
        }
    delete colorer;
    return false;
}

// The colorer was allocated separately in CreateDiagram and is reachable only through the diagram,
// so it is fetched and deleted while the diagram still exists.
void DocumentPicture::DestroyDiagram(CZpDiagram* diagram)
{
    if (!diagram)
        return;
    delete diagram->GetColorer();
    delete diagram;
}

// On the drawing pass r comes in as the measured size, and on both passes it goes out as the union
// of the placed parts. A null dc is accepted and draws nothing.
void DocumentPicture::Layout(CDC* dc, CRect& r, bool measureOnly)
{
    m_parts = Parts{};
    const CThermo* thermo = m_document ? m_document->GetThermo() : nullptr;
    if (!thermo || !thermo->IsValidImage())
    {
        r = CRect();
        return;
    }
    const int saved = dc ? dc->SaveDC() : 0;
    ReportPictureSettings settings;
    settings.Load();
    const bool background = settings.background != 0;
    const COLORREF backgroundColor = settings.background_color;
    const COLORREF* tableColors = background ? &backgroundColor : nullptr;
    const bool drawing = !measureOnly && dc;
    // Uses the incoming r, so it has to run before r is overwritten with the image's rectangle
    // below.
    if (drawing)
        dc->FillSolidRect(&r, background ? backgroundColor : RGB(255, 255, 255));

    // The image and its scale at the standard size.
    ThermoDrawerStandard drawer(m_document, 0, settings.GetBackgroundColor());
    CRect image;
    drawer.Draw(image, drawing ? dc : nullptr, true);
    r = image;
    if (image.IsRectEmpty())
    {
        r = CRect();
        if (dc)
            dc->RestoreDC(saved);
        return;
    }
    m_parts.image = image;
    // Tables share a column 4 pixels right of the image, and y is where the next one starts. With
    // the image at the origin and 400 wide, an information table of 150 by 200 takes x 404 to 554
    // and y 0 to 200, and the spot table then starts at (404, 204).
    const int x0 = image.right + 4;
    int y = 0;

    IDocumentPictureTables* tables = TablesSlot();
    // The image information, only while its window shows it.
    if (tables && tables->IsInformationVisible())
    {
        tables->FlushInformationUpdates();
        if (std::optional<DocumentPictureTable> table = tables->CreateInformationTable(dc, tableColors))
        {
            const CSize size = table->size;
            r.right += 4;
            const CRect place(r.right, r.top, r.right + size.cx, r.top + size.cy);
            if (drawing)
            {
                dc->FillSolidRect(&place, table->color);
                if (table->draw)
                    table->draw(dc, place);
            }
            m_parts.tables.push_back(place);
            r.right += size.cx;
            r.bottom = std::max<LONG>(r.bottom, size.cy);
            y = size.cy + 4;
        }
    }
    // The spot values, when the document has a spot.
    AnalysisObjects* objects = m_document->GetAnalysisObjects();
    if (tables && objects && objects->FindActiveOrFirst([](const AnaObject* o) { return IsPointObject(o); }))
        if (std::optional<DocumentPictureTable> table = tables->CreateSpotTable(dc, tableColors))
        {
            const CSize size = table->size;
            const CRect place(x0, y, x0 + size.cx, y + size.cy);
            if (drawing)
            {
                dc->FillSolidRect(&place, table->color);
                if (table->draw)
                    table->draw(dc, place);
            }
            m_parts.tables.push_back(place);
            y += size.cy;
            r.right = std::max<LONG>(r.right, x0 + size.cx);
            r.bottom = std::max<LONG>(r.bottom, y);
        }

    // The diagrams below the image; as wide as image and scale when the tables reach lower.
    CRect d(0, 0, kDiagramWidth, kDiagramHeight);
    // The tables reach below the image here, so a diagram wider than the image would run into
    // them. An image 320 wide shrinks the 474 by 180 diagram to about 320 by 121.
    if (image.bottom < y)
    {
        d = KeepRectAspectRatio(CRect(0, 0, image.right, kDiagramHeight), kDiagramWidth, kDiagramHeight);
        d.OffsetRect(-d.left, -d.top);
    }
    d.OffsetRect(0, image.bottom + 4);
    CZpDiagram* diagram = nullptr;
    AnaObject* object = nullptr;
    // The measuring pass creates the diagrams too, because their number decides the height of the
    // picture. With the image ending at 240 and the standard size, the first lies at 244 to 424
    // and the second at 428 to 608.
    for (int index = 0; CreateDiagram(index, diagram, object); ++index)
    {
        CDiagramColorer* colorer = diagram->GetColorer();
        CDiagramTable table(colorer);
        CDiagramStyler styler(diagram, &table);
        colorer->SetStyle(background ? 1 : 0, backgroundColor);
        colorer->SetSize(1);
        const CZpChart::ChartData* chart = GetChartData(object, false);
        // Without chart data for the object, the table is shown as soon as the diagram has a
        // source.
        const bool showTable = chart ? chart->show_details : !diagram->GetSourceList().GetSourcesList().empty();
        if (drawing)
        {
            styler.SetShowTable(showTable, dc);
            styler.SetClientRect(d, 0);
            styler.OnPaint(dc, d);
        }
        DestroyDiagram(diagram);
        m_parts.diagrams.push_back(d);
        r.right = std::max<LONG>(r.right, d.Width());
        r.bottom = std::max<LONG>(r.bottom, d.bottom);
        d.OffsetRect(0, d.Height() + 4);
    }
    if (dc)
        dc->RestoreDC(saved);
}

CRect DocumentPicture::Measure(CDC* dc)
{
    CRect r;
    Layout(dc, r, true);
    return r;
}

// Measures again for itself, since the drawing pass needs the full size for its background fill.
void DocumentPicture::Draw(CDC* dc)
{
    CRect r = Measure(dc);
    if (!r.IsRectEmpty())
        Layout(dc, r, false);
}

HBITMAP DocumentPicture::RenderToBitmap(CDC* dc)
{
    const CRect r = Measure(dc);
    if (r.IsRectEmpty())
        return nullptr;
    CDC memory;
    if (!memory.CreateCompatibleDC(dc))
        return nullptr;
    CBitmap bitmap;
    // Made compatible with dc where there is one, because a new memory DC holds a monochrome
    // bitmap and a bitmap compatible with it would be monochrome too.
    if (!bitmap.CreateCompatibleBitmap(dc ? dc : &memory, r.Width(), r.Height()))
        return nullptr;
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.FillSolidRect(&r, RGB(255, 255, 255));
    Draw(&memory);
    // The bitmap must be out of the memory DC before its handle goes to the caller, since a bitmap
    // can be selected into only one DC at a time.
    memory.SelectObject(old);
    return static_cast<HBITMAP>(bitmap.Detach());
}

HENHMETAFILE DocumentPicture::RenderToMetafile(CDC* dc, int stylerMode)
{
    const CRect r = Measure(dc);
    if (r.IsRectEmpty())
        return nullptr;
    RestoreGdiStylerMode mode(stylerMode);
    // CreateEnhMetaFile expects its frame in hundredths of a millimetre, not in pixels.
    const CRect frame = ConvertTo001mm(dc ? dc->GetSafeHdc() : nullptr, r);
    HDC recording = ::CreateEnhMetaFile(dc ? dc->GetSafeHdc() : nullptr, nullptr, &frame, nullptr);
    if (!recording)
        return nullptr;
    CDC target;
    target.Attach(recording);
    Draw(&target);
    // Gives the handle back before the recording is closed, so that the CDC's destructor does not
    // delete a DC that CloseEnhMetaFile has already consumed.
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
    // Only the proportion of width to height is used from these bounds; the size on paper comes
    // from the space left on the page.
    const CRect picture(info.rclBounds);

    // Margins follow the page width. At 4800 dots b is 400 and gap 40, so the left margin is 600
    // and the other three are 400.
    const int b = page.Width() / 12;
    const int gap = b / 10;
    CRect work(page.left + static_cast<int>(1.5 * b), page.top + b, page.right - b, page.bottom - b);
    if (work.Width() <= 0 || work.Height() <= 0)
    {
        ::DeleteEnhMetaFile(metafile);
        return;
    }

    const int saved = dc->SaveDC();
    // Scales by device dots per point, so a 600 dpi printer gives a factor of about 8.33.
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
    // Measures a "0" when there is no date, so the footer keeps its height and the line above it
    // stays in place.
    const CSize whenSize = dc->GetTextExtent(when.IsEmpty() ? CString("0") : when);
    work.bottom -= gap + whenSize.cy;
    dc->MoveTo(work.left, work.bottom);
    dc->LineTo(work.right, work.bottom);
    work.bottom -= gap;

    // The picture in the space left, keeping its aspect, clipped to it.
    const CRect place = KeepRectAspectRatio(work, picture.Width(), picture.Height());
    if (!place.IsRectEmpty() && work.Width() > 0 && work.Height() > 0)
    {
        // Stays in force until RestoreDC below, so it has to come after the header and footer are
        // drawn.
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
