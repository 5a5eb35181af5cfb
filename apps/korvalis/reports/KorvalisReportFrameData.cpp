/*
 * Supplies the pictures, field values and notation rows of a report frame by putting its images on
 * show in the document and reading what the document, its analysis objects and the open windows
 * then hold. CKorvalisReportFrameData computes at each call. KorvalisReportFrameDataOptimized
 * takes a forecast of the requests, gathers the answers in one pass over the images when first
 * needed, and turns to the plain class for what the forecast missed. It also records the requests
 * it gets, in the same form as the forecast. Both share the one document, and nothing here puts
 * the former image back on show.
 */
#include "korvalis/reports/KorvalisReportFrameData.h"

#include "afx/WinApp.h"
#include "basalt/Diagram.h"
#include "basalt/Drawing.h"
#include "basalt/ExportFormat.h"
#include "basalt/GridExporter.h"
#include "basalt_desk/WaitBox.h"
#include "com/ComError.h"
#include "com/HGlobal.h"
#include "gdi/GdiPlus.h"
#include "kalo/core/PreloadImage.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/diagrams/ZpDiagram.h"
#include "korvalis/diagrams/ZpDiagramEnvelope.h"
#include "korvalis/diagrams/ZpDiagramFactory.h"
#include "korvalis/diagrams/ZpDiagramHistogram.h"
#include "korvalis/diagrams/ZpDiagramProfile.h"
#include "korvalis/diagrams/ZpDiagramWindow.h"
#include "korvalis/diagrams/ZpTrendMinMax.h"
#include "korvalis/diagrams/ZpTrendMixed.h"
#include "korvalis/diagrams/ZpTrendWndBoxLine.h"
#include "korvalis/document/AnalysisView.h"
#include "korvalis/document/CameraInfoWindow.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/reports/DiagramPictureRenderer.h"
#include "korvalis/reports/ImageExporter.h"
#include "korvalis/reports/ReportFieldValueFill.h"
#include "korvalis/reports/ReportPictureSettings.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/PreviewPictureWindow.h"
#include "korvalis/shell/ToolsPanel.h"

#include <algorithm>
#include <typeinfo>

namespace quarnet
{
namespace
{
// The grey of an empty visual image slot.
constexpr Gdiplus::ARGB kEmptyVisualColor = 0xFFD3D3D3;

CMainFrame* ReportFrameDataMainFrame()
{
    CWinApp* app = AfxGetApp();
    return app ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr;
}

// Writes the bytes at the stream's current position; false when it took fewer.
bool WriteReportPictureBytes(::IStream* stream, const std::vector<uint8_t>& bytes)
{
    // An empty buffer counts as a failure, so an encoder that produced nothing is not reported as
    // a saved picture.
    if (bytes.empty())
        return false;
    ULONG written = 0;
    return SUCCEEDED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) &&
           written == bytes.size();
}

// A drawing on a background into the stream: an enhanced metafile for format 64, else a picture of
// that format.
bool ExportReportDrawing(IDrawing* drawing, CSize size, COLORREF background, int format, ::IStream* stream)
{
    if (!drawing)
        return false;
    if (format == ReportPictureSettings::kFormatMetafile)
    {
        // A size with a zero or negative side means the drawing's own size, which is how
        // ExportReportGrid asks for it with (0, 0). The bitmap branch below passes the size on as
        // it is.
        if (size.cx <= 0 || size.cy <= 0)
            size = drawing->GetDrawingSize();
        const CRect frame(0, 0, size.cx, size.cy);
        return RecordMetafileToStream(stream, nullptr, frame,
                                      [&](CDC& dc)
                                      {
                                          // The fill covers the whole frame and has to come first,
                                          // or it would hide the drawing.
                                          dc.FillSolidRect(frame, background);
                                          drawing->DrawDrawing(&dc, frame);
                                      });
    }
    std::vector<uint8_t> bytes;
    return CDrawingExporter(drawing, background).SaveBitmap(bytes, format, size) &&
           WriteReportPictureBytes(stream, bytes);
}

// A table picture as a drawing of its own size.
class ReportTablePictureDrawing : public IDrawing
{
public:
    explicit ReportTablePictureDrawing(const CTableFilePicture& picture) : m_picture(picture) {}
    CSize GetDrawingSize() override
    {
        const SIZE size = m_picture.GetSize();
        return CSize(size.cx, size.cy);
    }
    void DrawDrawing(CDC* dc, const CRect& rect) override { m_picture.Draw(dc, rect); }

private:
    // Held by reference, so the picture has to outlive this object. ExportReportGrid declares the
    // picture first and so destroys it last.
    const CTableFilePicture& m_picture;
};

// Draws a table as a picture of its own size; the width and height of the request play no part. A
// missing grid gives 0 and nothing is written.
int ExportReportGrid(const CEntryGrid* grid, bool styled, int format, ::IStream* stream)
{
    if (!grid)
        return 0;
    CEntryGridExporter exporter(grid, ReportFrameDataMainFrame());
    if (styled)
        exporter.SetStyle(0, 1, 0, 0);
    std::unique_ptr<CTableFilePicture> picture = exporter.CreatePicture(1);
    if (!picture)
        return 0;
    ReportTablePictureDrawing drawing(*picture);
    return ExportReportDrawing(&drawing, CSize(0, 0), picture->GetColor(), format, stream) ? 1 : 0;
}

// The one-pixel picture of a visual slot with no window.
int SaveEmptyVisualPicture(::IStream* stream)
{
    CLSID png{};
    if (!GetCodecClsid(1, &png))
        return 0;
    Gdiplus::Bitmap bitmap(1, 1, PixelFormat24bppRGB);
    if (bitmap.SetPixel(0, 0, Gdiplus::Color(kEmptyVisualColor)) != Gdiplus::Ok)
        return 0;
    return bitmap.Save(stream, &png) == Gdiplus::Ok ? 1 : 0;
}

// Collects the factory's windows whose class is exactly Window; typeid, unlike dynamic_cast,
// leaves out windows of derived classes, so a window counts for one trend clipart at most. The
// objectIndex of a request counts in the factory's order. The null test has to stay ahead of
// typeid, which throws std::bad_typeid for a dereferenced null pointer.
template <class Window> std::vector<CZpDiagramWindow*> ReportTrendWindows()
{
    std::vector<CZpDiagramWindow*> windows;
    if (CZpDiagramFactory* factory = CZpDiagramFactory::Instance())
        for (CZpDiagramWindow* window : factory->GetWindows())
            if (window && typeid(*window) == typeid(Window))
                windows.push_back(window);
    return windows;
}

// Answers a probe with whether the window exists, but for a picture draws an empty diagram when it
// does not. With two windows, objectIndex 1 draws the second; objectIndex 2 gives 0 to a probe and
// an empty diagram to a picture request.
int RenderReportTrend(const std::vector<CZpDiagramWindow*>& windows, const ReportImageRequest& request, int probe,
                      CDiagramColorer* colorer, int format, ::IStream* stream)
{
    const bool present = request.objectIndex >= 0 && request.objectIndex < static_cast<int>(windows.size());
    if (probe)
        return present ? 1 : 0;
    const CSize size(request.width, request.height);
    if (present)
    {
        CZpDiagramWindow* window = windows[static_cast<size_t>(request.objectIndex)];
        DiagramPictureRenderer renderer(nullptr, window->GetDiagram(), size);
        const bool saved = renderer.SaveToStream(format, stream);
        // The window's own diagram was rendered, not a copy, so its styler's Recover runs before
        // the return whether or not the saving worked.
        if (CDiagramStyler* styler = window->GetStyler())
            styler->Recover();
        return saved ? 1 : 0;
    }
    CZpDiagram empty(colorer);
    DiagramPictureRenderer renderer(nullptr, &empty, size);
    return renderer.SaveToStream(format, stream) ? 1 : 0;
}

// The rows of the notations table of the image on show, as image number.
void AddReportNotationRows(ThermoDoc* document, int imageNumber, CNotationsTableData& table)
{
    FillNotationsTableData(imageNumber, document, table);
}
} // namespace

void PumpReportMessages(DWORD milliseconds)
{
    // Uses the wait box already up, if there is one; otherwise a box with an empty text exists for
    // the length of this wait.
    WaitBox* box = WaitBox::GetCurrent();
    if (box)
    {
        box->PumpWaitingMessages(milliseconds);
        return;
    }
    WaitBox quiet(CString{});
    quiet.PumpWaitingMessages(milliseconds);
}

// ---- requests and snapshots

ReportImageRequest ReportImageRequest::FromParams(const CReportFrameDataImageParams& params)
{
    const CReportFrameDataImageParams::Traits& traits = params.GetTraits();
    ReportImageRequest request;
    request.clipartId = traits.clipartId;
    request.imageNumber = traits.infraredImageIndex;
    request.objectIndex = params.GetObjectIndex();
    request.width = params.GetPictureSize().cx;
    request.height = params.GetPictureSize().cy;
    // Options outside the allowed mask are dropped: options 20 with allowedOptions 15 leaves 4,
    // while with 31 it stays 20.
    request.options = traits.options & traits.allowedOptions;
    return request;
}

// Decides whether a cached answer fits, so all six fields have to agree: a picture prepared at 474
// x 180 does not serve a request for 475 x 180. A field added to the request belongs here too.
bool ReportImageRequest::operator==(const ReportImageRequest& other) const
{
    return clipartId == other.clipartId && imageNumber == other.imageNumber && objectIndex == other.objectIndex &&
           width == other.width && height == other.height && options == other.options;
}

void ReportFrameSnapshot::Clear()
{
    pictures.clear();
    probes.clear();
    valuesWanted = 0;
    notationsWanted = 0;
}

// ---- frame data computed on demand

CKorvalisReportFrameData::CKorvalisReportFrameData(ThermoDoc* document, int firstImage, int imageCount)
    : CKorvalisReportFrameData(document, firstImage, imageCount, GetReportFrameImages(document, firstImage, imageCount))
{
}

// Takes a finished image list, so that KorvalisReportFrameDataOptimized can pass its own and both
// number the images alike.
CKorvalisReportFrameData::CKorvalisReportFrameData(ThermoDoc* document, int firstImage, int imageCount,
                                                   ReportFrameImages images)
    : m_document(document), m_first(firstImage), m_count(imageCount), m_images(std::move(images)),
      m_colorer(std::make_unique<CDiagramColorer>())
{
}

CKorvalisReportFrameData::~CKorvalisReportFrameData() = default;

int CKorvalisReportFrameData::GetImage(const CReportFrameDataImageParams& params, ::IStream* stream)
{
    // A null stream turns the call into a probe, which asks whether the picture exists without
    // drawing it.
    return GetImage(ReportImageRequest::FromParams(params), stream ? 0 : 1, stream);
}

int CKorvalisReportFrameData::GetImage(const ReportImageRequest& request, int probe, ::IStream* stream)
{
    if (!probe && !stream)
        _com_issue_error(E_INVALIDARG);
    // The imageNumber counts from 0 within this frame data, not within the document: with m_first
    // 4, image 2 is shown as 4 + 2 = 6. The list's size is tested beside m_count because the
    // number indexes the list.
    if (!m_document || request.imageNumber < 0 || request.imageNumber >= m_count ||
        request.imageNumber >= static_cast<int>(m_images.size()))
        return 0;
    CPreloadImage* image = m_images[static_cast<size_t>(request.imageNumber)];
    // Compared by pointer. An image already on show is not shown again, so a run of requests for
    // the same image costs one switch; BuildCache relies on this.
    const bool shown = m_document->GetFramePreloadImage() == image;
    // An image that cannot be shown has no pictures: another image's would stand in its place.
    if (!shown && !ShowReportFrameImage(m_document, image, m_first + request.imageNumber))
        return 0;
    // After a switch, queued messages get time to be handled before GetPicture reads the windows
    // and tables.
    if (!shown)
        PumpReportMessages(50);
    return GetPicture(request, probe, stream);
}

// Draws from whatever the document shows now, so GetImage has to check m_document and put the
// right image on show beforehand. In each branch a probe is answered before anything is drawn.
int CKorvalisReportFrameData::GetPicture(const ReportImageRequest& request, int probe, ::IStream* stream)
{
    ReportPictureSettings settings;
    settings.Load();
    const CString& id = request.clipartId;
    const CSize size(request.width, request.height);
    AnalysisObjects* objects = m_document->GetAnalysisObjects();

    if (id == "Infrared")
    {
        if (probe)
            return 1;
        ImageExporter exporter(m_document, 1);
        return ImageExporter::SaveToStream(exporter.GetDocument(), stream, settings.format, size,
                                           (request.options & kClipartNoScale) ? 0 : 1)
                   ? 1
                   : 0;
    }
    if (id == "Visual")
    {
        const std::vector<PreviewPictureWindow*> windows = FindPreviewPictureWindows(PreviewPictureWindow::KindAll);
        const bool present = request.objectIndex >= 0 && request.objectIndex < static_cast<int>(windows.size());
        if (probe)
            return present ? 1 : 0;
        if (present)
            return ExportReportDrawing(windows[static_cast<size_t>(request.objectIndex)], size,
                                       settings.GetBackgroundColor(), settings.format, stream)
                       ? 1
                       : 0;
        // With no window at that index a picture request can still succeed, with a one-pixel
        // image, while a probe has already answered 0.
        return SaveEmptyVisualPicture(stream);
    }
    if (id == "ImageInfo")
    {
        if (probe)
            return 1;
        CameraInfoWindow* info = FindImageInfoWindow();
        return ExportReportGrid(info ? info->FlushUpdates() : nullptr, true, settings.format, stream);
    }
    if (id == "ImagePoints")
    {
        // The probe looks for a point object; the picture is the pane's whole table and does not
        // depend on this result.
        const bool hasPoint =
            objects && objects->FindActiveOrFirst([](const AnaObject* o) { return IsPointObject(o); }) != nullptr;
        if (probe)
            return hasPoint ? 1 : 0;
        return ExportReportGrid(CAnalysisView::GetPaneSpotsTable(), false, settings.format, stream);
    }
    if (id == "Profile" || id == "Histogram" || id == "EnvelopeProfile")
    {
        std::vector<AnaObject*> family;
        if (objects)
            for (AnaObject* object : objects->GetObjects())
            {
                // The clipart id picks the kind of object: lines for a profile, areas for a
                // histogram, objects of type 8 for an envelope profile.
                const bool wanted = id == "Profile"     ? IsLineObject(object)
                                    : id == "Histogram" ? IsAreaObject(object)
                                                        : object && object->GetType() == 8;
                if (wanted)
                    family.push_back(object);
            }
        const bool present = request.objectIndex >= 0 && request.objectIndex < static_cast<int>(family.size());
        if (probe)
            return present ? 1 : 0;
        // The objectIndex follows GetIndex order, not the order of the list: with indexes 3, 1, 2
        // in the list, objectIndex 0 draws the object with index 1. Equal indexes keep their list
        // order. A probe needs just the count and has returned before this.
        std::stable_sort(family.begin(), family.end(),
                         [](const AnaObject* a, const AnaObject* b) { return a->GetIndex() < b->GetIndex(); });
        // Null when the index is out of range; the diagram is then rendered without an object.
        AnaObject* object = present ? family[static_cast<size_t>(request.objectIndex)] : nullptr;
        std::unique_ptr<CZpDiagram> diagram;
        if (id == "Profile")
            diagram = std::make_unique<CZpDiagramProfile>(m_colorer.get());
        else if (id == "Histogram")
            diagram = std::make_unique<CZpDiagramHistogram>(m_colorer.get());
        else
            diagram = std::make_unique<CZpDiagramEnvelope>(m_colorer.get());
        diagram->SetObject(object, {});
        DiagramPictureRenderer renderer(object, diagram.get(), size);
        return renderer.SaveToStream(settings.format, stream) ? 1 : 0;
    }
    // For the trends, objectIndex counts within the windows of one class. The colorer passed along
    // serves the empty diagram; an open window brings its own diagram.
    if (id == "MixedTrend")
        return RenderReportTrend(ReportTrendWindows<CZpTrendWndMixed>(), request, probe, m_colorer.get(),
                                 settings.format, stream);
    if (id == "PointTrend")
        return RenderReportTrend(ReportTrendWindows<CZpTrendWndPoints>(), request, probe, m_colorer.get(),
                                 settings.format, stream);
    if (id == "AreaTrend")
        return RenderReportTrend(ReportTrendWindows<CZpTrendWndMinMax>(), request, probe, m_colorer.get(),
                                 settings.format, stream);
    if (id == "BoxlineTrend")
        return RenderReportTrend(ReportTrendWindows<CZpTrendWndBoxLine>(), request, probe, m_colorer.get(),
                                 settings.format, stream);
    return 0;
}

void CKorvalisReportFrameData::GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& out)
{
    out = new CReportFieldValueCollection;
    FillFrameFieldValues(m_document, m_images, m_first, *out);
}

void CKorvalisReportFrameData::GetNotationsTableData(CRefcountPtr<CNotationsTableData>& out)
{
    out = new CNotationsTableData;
    if (!m_document)
        return;
    // Noted once, before any switch, and used by both loops. The image on show goes first, which
    // saves switching back to it: with A, B, C and B on show the order is B, A, C, two switches
    // instead of three.
    CPreloadImage* shown = m_document->GetFramePreloadImage();
    for (size_t i = 0; i < m_images.size(); ++i)
        if (m_images[i] == shown)
            AddReportNotationRows(m_document, static_cast<int>(i), *out);
    // Rows keep the image's own number i whatever the order, and an image that cannot be shown
    // adds none.
    for (size_t i = 0; i < m_images.size(); ++i)
        if (m_images[i] != shown && ShowReportFrameImage(m_document, m_images[i], m_first + static_cast<int>(i)))
            AddReportNotationRows(m_document, static_cast<int>(i), *out);
}

// ---- frame data gathered in one pass

KorvalisReportFrameDataOptimized::KorvalisReportFrameDataOptimized(ThermoDoc* document, int firstImage, int imageCount,
                                                                   const ReportFrameSnapshot& forecast)
    : m_document(document), m_first(firstImage), m_count(imageCount),
      m_images(GetReportFrameImages(document, firstImage, imageCount)), m_input(forecast)
{
}

KorvalisReportFrameDataOptimized::~KorvalisReportFrameDataOptimized() = default;

int KorvalisReportFrameDataOptimized::GetImage(const CReportFrameDataImageParams& params, ::IStream* stream)
{
    return GetImage(ReportImageRequest::FromParams(params), stream ? 0 : 1, stream);
}

// Records the request in m_output, looks for it in the cache and last falls back on the plain
// class. A request outside the image range is turned down before it is recorded.
int KorvalisReportFrameDataOptimized::GetImage(const ReportImageRequest& request, int probe, ::IStream* stream)
{
    if (!m_document || request.imageNumber < 0 || request.imageNumber >= m_count ||
        request.imageNumber >= static_cast<int>(m_images.size()))
        return 0;
    (probe ? m_output.probes : m_output.pictures).push_back(request);
    // Answered without the cache, and so without putting any image on show.
    if (probe && request.clipartId == "Infrared")
        return 1;
    if (!m_cache)
        BuildCache();
    if (probe)
    {
        for (const auto& [asked, result] : m_cache->probes)
            if (asked == request)
                return result;
        // A probe that was not forecast may match a forecast picture; a stream there means yes.
        for (const ReportFrameCache::Picture& picture : m_cache->pictures)
            if (picture.request == request)
                return picture.stream ? 1 : 0;
    }
    else
    {
        if (!stream)
            _com_issue_error(E_INVALIDARG);
        for (const ReportFrameCache::Picture& picture : m_cache->pictures)
        {
            if (!(picture.request == request))
                continue;
            // A null stream records that the picture could not be made, so it is not tried again.
            if (!picture.stream)
                return 0;
            LARGE_INTEGER zero{};
            // The stream stands at its end after the picture was written or last copied, and a
            // read from there would give nothing.
            HRESULT hr = picture.stream->Seek(zero, STREAM_SEEK_SET, nullptr);
            if (FAILED(hr))
                _com_issue_error(hr);
            // Copied in blocks of up to 64 KB: 150000 bytes can go as 65536, 65536 and 18928, and
            // the next read of 0 bytes ends the loop.
            uint8_t buffer[65536];
            for (;;)
            {
                ULONG read = 0;
                hr = picture.stream->Read(buffer, sizeof buffer, &read);
                if (FAILED(hr))
                    _com_issue_error(hr);
                if (read == 0)
                    break;
                ULONG written = 0;
                hr = stream->Write(buffer, read, &written);
                if (FAILED(hr))
                    _com_issue_error(hr);
                if (written != read)
                    _com_issue_error(STG_E_MEDIUMFULL);
            }
            return 1;
        }
        for (const auto& [asked, result] : m_cache->probes)
            if (asked == request && result == 0)
                return 0;
    }
    // Not in the forecast: computed on demand from the same image list, which may switch the image
    // on show.
    CRefcountPtr<CKorvalisReportFrameData> plain = new CKorvalisReportFrameData(m_document, m_first, m_count, m_images);
    return plain->GetImage(request, probe, stream);
}

void KorvalisReportFrameDataOptimized::GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& out)
{
    m_output.valuesWanted = 1;
    if (!m_cache)
        BuildCache();
    if (m_cache->values)
    {
        // The caller gets a collection of its own and not the cache's, which stays in place to
        // answer again.
        out = new CReportFieldValueCollection;
        out->AddFieldValues(*m_cache->values);
        return;
    }
    CRefcountPtr<CKorvalisReportFrameData> plain = new CKorvalisReportFrameData(m_document, m_first, m_count, m_images);
    plain->GetFieldValues(out);
}

void KorvalisReportFrameDataOptimized::GetNotationsTableData(CRefcountPtr<CNotationsTableData>& out)
{
    m_output.notationsWanted = 1;
    if (!m_cache)
        BuildCache();
    // Null when the forecast did not want notations or held no pictures; the plain class then does
    // the work.
    if (m_cache->notations)
    {
        out = new CNotationsTableData;
        for (const auto& [image, data] : m_cache->notations->GetAll())
            for (const auto& [name, value] : data.rows)
                out->Add(image, name, value);
        return;
    }
    CRefcountPtr<CKorvalisReportFrameData> plain = new CKorvalisReportFrameData(m_document, m_first, m_count, m_images);
    plain->GetNotationsTableData(out);
}

void KorvalisReportFrameDataOptimized::BuildCache()
{
    // Set before the early return, so that an empty cache counts as built and the callers do not
    // come here again.
    m_cache = std::make_unique<ReportFrameCache>();
    // Without any picture the template holds no clipart: every question is answered on demand.
    if (m_input.pictures.empty() || !m_document)
        return;
    if (m_input.valuesWanted)
        m_cache->values = new CReportFieldValueCollection;
    if (m_input.notationsWanted)
        m_cache->notations = new CNotationsTableData;
    CRefcountPtr<CKorvalisReportFrameData> plain = new CKorvalisReportFrameData(m_document, m_first, m_count, m_images);
    // The images form the outer loop so that one switch serves all the values, rows, pictures and
    // probes of an image: 3 images with 4 pictures each need up to 3 switches, where requests
    // sorted by clipart could need 12.
    for (int i = 0; i < static_cast<int>(m_images.size()); ++i)
    {
        CPreloadImage* image = m_images[static_cast<size_t>(i)];
        if (m_document->GetFramePreloadImage() != image)
        {
            // An image that cannot be shown gives its marked name and nothing else: what the
            // document shows instead is another image.
            if (!ShowReportFrameImage(m_document, image, m_first + i))
            {
                if (m_cache->values)
                    AddUnreadableImageValue(i, image, *m_cache->values);
                // These requests get entries as well; without them each would miss the cache and
                // try to show the image again.
                for (const ReportImageRequest& request : m_input.pictures)
                    if (request.imageNumber == i)
                        m_cache->pictures.push_back({request, nullptr});
                for (const ReportImageRequest& request : m_input.probes)
                    if (request.imageNumber == i)
                        m_cache->probes.emplace_back(request, 0);
                continue;
            }
            PumpReportMessages(50);
        }
        if (m_cache->values)
        {
            CReportFieldValueCollection values;
            FillImageFieldValues(i, m_document, values);
            m_cache->values->AddFieldValues(values);
        }
        if (m_cache->notations)
            AddReportNotationRows(m_document, i, *m_cache->notations);
        for (const ReportImageRequest& request : m_input.pictures)
        {
            if (request.imageNumber != i)
                continue;
            CComPtr<::IStream> stream;
            // TRUE ties the memory to the stream, so a cached picture is freed with the last
            // reference to its stream.
            if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream)
                stream = nullptr;
            else if (!plain->GetImage(request, 0, stream))
                stream = nullptr;
            m_cache->pictures.push_back({request, stream});
        }
        for (const ReportImageRequest& request : m_input.probes)
            if (request.imageNumber == i)
                m_cache->probes.emplace_back(request, plain->GetImage(request, 1, nullptr));
    }
}
} // namespace quarnet
