/*
 * Turns a thermogram document into picture files, tables, dumps, stream contents and clipboard
 * data. Pictures need a drawer, which is rendered to a bitmap or an enhanced metafile and then
 * encoded, saved or handed to the clipboard; tables and dumps read the CThermo or an analysis
 * object directly. ExportToFile picks the route by format: picture routes answer with success or
 * failure alone, the others can also pass back a reason as text. Whoever renders a GDI handle must
 * delete it unless the clipboard has accepted it. The table and dump writers catch a CException,
 * turn it into text and remove the file they had begun.
 */
#include "korvalis/reports/ImageExporter.h"

#include "afx/Clipboard.h"
#include "afx/MessageBox.h"
#include "afx/PaintDC.h"
#include "afx/View.h"
#include "basalt/CSV.h"
#include "basalt/DecimalByLocale.h"
#include "basalt/DrawingHelpers.h"
#include "basalt/ExportFormat.h"
#include "basalt/GdiStyler.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/WideText.h"
#include "com/Bstr.h"
#include "com/Stream.h"
#include "gdi/DC.h"
#include "gdi/GdiPlus.h"
#include "gdi/GdiPlusMetafile.h"
#include "gdi/Metafile.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ThermoExport.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/DocumentPicture.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDrawer.h"
#include "korvalis/document/ViewTransform.h"
#include "korvalis/reports/ReportPictureSettings.h"
#include "matfile_export/MatlabExporter.h"
#include "win/CodePage.h"
#include "win/Exception.h"
#include "win/File.h"
#include "win/FileSystem.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

namespace quarnet
{
namespace
{
// Runs at the start of an export, so that text found afterwards belongs to this call. Null is
// allowed, because ExportThermoData asks for no reason.
void ClearError(CString* errorText)
{
    if (errorText)
        errorText->Empty();
}

// Consumes the exception: a CException caught by pointer must be deleted by its catcher, so the
// text is taken first and e must not be used after this call.
void TakeError(CException* e, CString* errorText)
{
    if (errorText)
        *errorText = GetErrorString(e);
    e->Delete();
}

// A table or dump that could not be written whole (a full disk) is removed once the export had
// made it, so no cut-off file is left as if it were complete.
void RemoveUnfinished(bool created, const CString& path)
{
    // The flag stays false while opening the file fails, so a file that was already there and
    // could not be opened is left alone.
    if (!created)
        return;
    // The overloads with an error code are used because this runs inside catch handlers, where a
    // throwing file system call would replace the failure being handled.
    std::error_code error;
    const std::filesystem::path file(win::ToNativePath(path).GetString());
    if (std::filesystem::is_regular_file(file, error))
        std::filesystem::remove(file, error);
}

// The table writer of an export: one space between cells for text, the user's list separator for
// CSV.
CString Separator(bool isText)
{
    return isText ? CString(" ") : GetSList();
}

// "%g" keeps six significant digits: 23.456789 becomes 23.4568 and 1234567 becomes 1.23457e+06.
// snprintf takes the decimal sign from the C locale in force, and the exports construct their
// CDecimalByLocale before they format any value.
CString FormatValue(double value)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

CString FormatInt(long value)
{
    // Enough for a 64-bit long: at most 20 characters with the sign, plus the terminator.
    char text[24];
    std::snprintf(text, sizeof(text), "%ld", value);
    return text;
}

// The caller owns the drawer. A null result also covers a null document, so callers that test the
// drawer may use m_document afterwards.
std::unique_ptr<ThermoDrawerWithScale> CreateDrawer(ThermoDoc* document, int placement)
{
    if (!document)
        return nullptr;
    return std::unique_ptr<ThermoDrawerWithScale>(document->GetDisplay().CreateDrawer(placement));
}

// GDI+ takes file names as UTF-16, while CString paths are read here as UTF-8. SaveBitmap treats
// an empty result as a failure.
std::u16string WidePath(const CString& path)
{
    std::u16string wide;
    Utf8ToWide(std::string(path.GetString()), wide);
    return wide;
}

// Saves a bitmap with the encoder into a file or a stream.
bool SaveBitmap(HBITMAP bitmap, const CLSID& encoder, const CString* path, ::IStream* stream)
{
    // The caller keeps ownership of the HBITMAP and must delete it after this returns; by then the
    // GDI+ object made from it is gone, as GDI+ requires. FromHBITMAP can also return an object in
    // a failed state, hence the status test.
    std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromHBITMAP(bitmap, nullptr));
    if (!picture || picture->GetLastStatus() != Gdiplus::Ok)
        return false;
    // The path wins when given; with a null path the stream must be valid, which the callers check
    // beforehand.
    if (path)
    {
        const std::u16string wide = WidePath(*path);
        return !wide.empty() && picture->Save(wide.c_str(), &encoder, nullptr) == Gdiplus::Ok;
    }
    return picture->Save(stream, &encoder, nullptr) == Gdiplus::Ok;
}
} // namespace

ImageExporter::ImageExporter(ThermoDoc* document, int option) : m_document(document), m_option(option) {}

int ImageExporter::ExportToFile(const CString& path, int format, int placement, int includeScale)
{
    CString error;
    switch (format)
    {
    case EXPORT_PNG:
    case EXPORT_JPEG:
        return SaveWithEncoder(path, format, placement, includeScale) ? 1 : 0;
    case EXPORT_METAFILE:
        return SaveMetafile(path, placement, includeScale) ? 1 : 0;
    case EXPORT_TEXT:
    case EXPORT_CSV:
        // The result is returned unchanged, so callers should test for non-zero and not for 1.
        // Zero leaves the switch and reaches the error box below.
        if (int result = ExportText(path, format == EXPORT_TEXT, &error))
            return result;
        break;
    case EXPORT_BINARY:
        if (int result = ExportBinary(path, &error))
            return result;
        break;
    case EXPORT_MATLAB:
        if (int result = ExportMatlab(path, &error))
            return result;
        break;
    default:
        break;
    }
    // A failure without a reason, such as a missing document or an empty area rectangle, returns 0
    // without a box.
    if (!error.IsEmpty())
        AfxMessageBox(error, MB_OK | MB_ICONERROR);
    return 0;
}

bool ImageExporter::SaveWithEncoder(const CString& path, int format, int placement, int includeScale)
{
    if (format == EXPORT_METAFILE)
        return SaveMetafile(path, placement, includeScale);
    return EncodePicture(format, placement, includeScale, &path, nullptr);
}

bool ImageExporter::SaveWithEncoder(::IStream* stream, int format, int placement, int includeScale)
{
    return stream && format != EXPORT_METAFILE && EncodePicture(format, placement, includeScale, nullptr, stream);
}

bool ImageExporter::EncodePicture(int format, int placement, int includeScale, const CString* path, ::IStream* stream)
{
    CLSID encoder;
    // The encoder is looked up before anything is rendered, so a format without one fails cheaply.
    if (!GetCodecClsid(format, &encoder))
        return false;
    std::unique_ptr<ThermoDrawerWithScale> drawer = CreateDrawer(m_document, placement);
    if (!drawer)
        return false;
    HBITMAP bitmap = m_document->GetDisplay().RenderToBitmap(*drawer, includeScale != 0);
    if (!bitmap)
        return false;
    // The bitmap is deleted whether or not saving worked, so the result has to be kept first.
    const bool saved = SaveBitmap(bitmap, encoder, path, stream);
    ::DeleteObject(bitmap);
    return saved;
}

bool ImageExporter::SaveMetafile(const CString& path, int placement, int includeScale)
{
    // The mode object is made before the drawer and lives until the method returns, so creating
    // the drawer and rendering both happen within it.
    RestoreGdiStylerMode mode(CGdiStyler::mode_print);
    std::unique_ptr<ThermoDrawerWithScale> drawer = CreateDrawer(m_document, placement);
    if (!drawer)
        return false;
    HENHMETAFILE metafile = m_document->GetDisplay().RenderToMetafile(*drawer, includeScale != 0, path.GetString());
    if (!metafile)
        return false;
    // For a metafile stored on disk this frees just the handle; the file stays.
    return ::DeleteEnhMetaFile(metafile) != FALSE;
}

bool ImageExporter::SaveToStream(ThermoDoc* document, ::IStream* stream, int format, CSize outputSize, int includeScale)
{
    if (!document || !stream)
        return false;
    ThermoDrawerStandard drawer(document, outputSize, GetReportBackgroundColor());
    if (format == EXPORT_METAFILE)
    {
        RestoreGdiStylerMode mode(CGdiStyler::mode_print);
        CRect rect;
        // The first Draw has no device context and serves to obtain the picture's rectangle. That
        // rectangle becomes the metafile's frame, and the second Draw paints into it.
        drawer.Draw(rect, nullptr, includeScale != 0);
        if (rect.Width() <= 0 || rect.Height() <= 0)
            return false;
        // The view's device context supplies the pixel size for the frame and must stay alive
        // until the recording has ended.
        CClientDC reference(document->GetView());
        return RecordMetafileToStream(stream, reference.GetSafeHdc(), rect,
                                      [&](CDC& dc) { drawer.Draw(rect, &dc, includeScale != 0); });
    }
    CLSID encoder;
    if (!GetCodecClsid(format, &encoder))
        return false;
    HBITMAP bitmap = document->GetDisplay().RenderToBitmap(drawer, includeScale != 0);
    if (!bitmap)
        return false;
    const bool saved = SaveBitmap(bitmap, encoder, nullptr, stream);
    ::DeleteObject(bitmap);
    return saved;
}

int ImageExporter::ExportText(const CString& path, bool isText, CString* errorText)
{
    ClearError(errorText);
    if (!m_document)
        return 0;
    // With the option set, an active line or area replaces the whole picture. No active object, or
    // one of another kind, falls through to the full thermogram.
    if (m_option)
        if (AnalysisObjects* objects = m_document->GetAnalysisObjects())
            if (AnaObject* active = objects->GetActiveObject())
            {
                if (IsLineObject(active))
                    return ExportLineProfileCsv(active, path, isText, errorText);
                if (IsAreaObject(active))
                    return ExportAreaCsv(active, path, isText, errorText);
            }
    return ExportThermoText(m_document->GetThermo(), path, isText, errorText) ? 1 : 0;
}

int ImageExporter::ExportBinary(const CString& path, CString* errorText)
{
    // The condition groups as (document and export) ? 1 : 0, so a null document gives 0 before
    // GetThermo is called.
    return m_document && ExportThermoBinary(m_document->GetThermo(), path, errorText) ? 1 : 0;
}

int ImageExporter::ExportMatlab(const CString& path, CString* errorText)
{
    ClearError(errorText);
    if (IsMatlabExportAvailable())
    {
        CMatlabExporter exporter;
        return exporter.ExportThermoPicture(m_document ? m_document->GetThermo() : nullptr, path, e_MatFileOverwrite);
    }
    if (errorText)
        *errorText = TranslateText("QV001166", "This function needs MATLAB 6 or higher installed on this computer.");
    return 0;
}

bool ImageExporter::CopyToClipboard(int placement, int clipFormat, int includeScale)
{
    // Checked before the clipboard is opened, so an unknown format does not wipe its contents.
    if (clipFormat != 0 && clipFormat != 1)
        return false;
    std::unique_ptr<ThermoDrawerWithScale> drawer = CreateDrawer(m_document, placement);
    if (!drawer)
        return false;
    CView* view = m_document->GetView();
    if (!::OpenClipboard(view ? view->GetSafeHwnd() : nullptr))
        return false;
    ::EmptyClipboard();
    bool placed = false;
    if (clipFormat == 0)
    {
        if (HBITMAP bitmap = m_document->GetDisplay().RenderToBitmap(*drawer, includeScale != 0))
        {
            // On success the system owns the handle and it must not be deleted here; after a
            // refusal it is still ours. The same holds for the metafile below.
            placed = ::SetClipboardData(CF_BITMAP, bitmap) != nullptr;
            if (!placed)
                ::DeleteObject(bitmap);
        }
    }
    else if (HENHMETAFILE metafile = m_document->GetDisplay().RenderToMetafile(*drawer, includeScale != 0, nullptr))
    {
        placed = ::SetClipboardData(CF_ENHMETAFILE, metafile) != nullptr;
        if (!placed)
            ::DeleteEnhMetaFile(metafile);
    }
    // CloseClipboard stands first so that it runs even when nothing was placed; the other order
    // would leave the clipboard open for other programs.
    return ::CloseClipboard() && placed;
}

bool ExportThermoData(CThermo* thermo, const CString& path, int format)
{
    switch (format)
    {
    case EXPORT_TEXT:
    case EXPORT_CSV:
        return ExportThermoText(thermo, path, format == EXPORT_TEXT, nullptr);
    case EXPORT_BINARY:
        return ExportThermoBinary(thermo, path, nullptr);
    default:
        return false;
    }
}

bool ExportThermoText(CThermo* thermo, const CString& path, bool isText, CString* errorText)
{
    ClearError(errorText);
    if (!thermo)
        return false;
    CDecimalByLocale decimals(0);
    bool created = false;
    try
    {
        CCSV table(Separator(isText), 0);
        table.Open(path, CCSV::modeWrite);
        created = true;
        table.WriteLine({FormatInt(thermo->m_width), FormatInt(thermo->m_height)});
        Export(thermo, thermo->GetImageRect(), &table, 0);
        // Closing belongs inside the try block, so that an error thrown while closing is reported
        // and the file removed as after a failed write.
        table.Close();
    }
    catch (CException* e)
    {
        TakeError(e, errorText);
        RemoveUnfinished(created, path);
        return false;
    }
    return true;
}

bool ExportThermoBinary(CThermo* thermo, const CString& path, CString* errorText)
{
    ClearError(errorText);
    if (!thermo)
        return false;
    bool created = false;
    try
    {
        // modeCreate empties an existing file, so from here on its former contents are gone and a
        // failure removes the file.
        CFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
        created = true;
        ExportBinary(thermo, thermo->GetImageRect(), &file, kExportBinaryWithSize);
        file.Close();
    }
    catch (CException* e)
    {
        TakeError(e, errorText);
        // The CFile was destroyed, and its handle closed, when the exception left the try block.
        // Windows would otherwise refuse to remove the file.
        RemoveUnfinished(created, path);
        return false;
    }
    return true;
}

// An object that is not an AnaProfObj, or null, counts as a profile without points: the file then
// holds the "Length" line with 0, and the result is still 1.
int ExportLineProfileCsv(AnaObject* line, const CString& path, bool isText, CString* errorText)
{
    ClearError(errorText);
    auto* profile = dynamic_cast<AnaProfObj*>(line);
    const std::vector<POINT> none;
    const std::vector<double> noValues;
    const std::vector<POINT>& points = profile ? profile->GetProfilePixels() : none;
    const std::vector<double>& values = profile ? profile->GetValues() : noValues;
    // Points and values are paired by index, so the shorter list decides: 120 points with 118
    // values give a length of 118 and 118 rows.
    const size_t count = std::min(points.size(), values.size());
    CDecimalByLocale decimals(0);
    bool created = false;
    try
    {
        CCSV table(Separator(isText), 0);
        table.Open(path, CCSV::modeWrite);
        created = true;
        table.WriteLine({TranslateText("S0056", "Length"), FormatInt(static_cast<long>(count))});
        for (size_t i = 0; i < count; ++i)
        {
            // The pair is one cell with a fixed semicolon in both modes: x 12, y 34 and value 40
            // give the cells "12;34" and "40".
            char point[48];
            std::snprintf(point, sizeof(point), "%d;%d", static_cast<int>(points[i].x), static_cast<int>(points[i].y));
            table.WriteLine({CString(point), FormatValue(values[i])});
        }
        table.Close();
    }
    catch (CException* e)
    {
        TakeError(e, errorText);
        RemoveUnfinished(created, path);
        return 0;
    }
    return 1;
}

int ExportAreaCsv(AnaObject* area, const CString& path, bool isText, CString* errorText)
{
    ClearError(errorText);
    if (!area)
        return 0;
    CRect rect = area->GetRect();
    // Swapped edges must be put in order first, since IsRectEmpty takes a negative width for
    // empty: left 30 and right 10 become 10 and 30, a width of 20.
    rect.NormalizeRect();
    if (rect.IsRectEmpty())
        return 0;
    // The pixels are copied in image coordinates into a plane of the image's size, marked
    // "outside" everywhere first; the rectangle is read from it, so an area reaching past the
    // image gives "outside" cells there.
    CThermo* thermo = area->GetThermo();
    // Without a thermogram or temperatures the size is 0 and the plane empty. The table is still
    // written, with each cell marked as outside.
    const int width = thermo && thermo->m_temperatures ? thermo->m_width : 0;
    const int height = thermo && thermo->m_temperatures ? thermo->m_height : 0;
    const double outside = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> plane(static_cast<size_t>(width) * static_cast<size_t>(height), outside);
    // A plane with cells implies a thermogram with temperatures, so the pointer needs no further
    // test here.
    if (!plane.empty())
        area->CopyPixels(plane.data(), thermo->m_temperatures, width, width, CRect(0, 0, width, height));
    const auto valueAt = [&](int x, int y)
    {
        // Without this test an x equal to the width would read the first pixel of the next row.
        // Inside, the index runs row by row: at width 320, x 5 and y 2 give 645.
        if (x < 0 || y < 0 || x >= width || y >= height)
            return outside;
        return plane[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    };
    CDecimalByLocale decimals(0);
    bool created = false;
    try
    {
        CCSV table(Separator(isText), 0);
        table.Open(path, CCSV::modeWrite);
        created = true;
        // These are image coordinates and may be negative for an area that reaches past the left
        // or top edge. Right and bottom are exclusive: left 10 and right 14 give four cells per
        // row.
        table.WriteLine({FormatInt(rect.left), FormatInt(rect.top), FormatInt(rect.Width()), FormatInt(rect.Height())});
        std::vector<CString> cells;
        for (int y = rect.top; y < rect.bottom; ++y)
        {
            // The vector is reused for each row; without clearing, a row would repeat the cells of
            // those before it.
            cells.clear();
            for (int x = rect.left; x < rect.right; ++x)
            {
                const double value = valueAt(x, y);
                // NaN is the mark for "outside", so a NaN temperature within the area is written
                // the same way.
                cells.push_back(std::isnan(value) ? CString(isText ? "x" : "") : FormatValue(value));
            }
            table.WriteLine(cells);
        }
        table.Close();
    }
    catch (CException* e)
    {
        TakeError(e, errorText);
        RemoveUnfinished(created, path);
        return 0;
    }
    return 1;
}

bool CopyDocumentPicture(ThermoDoc* document, CDC* dc, int clipFormat)
{
    if (!document || (clipFormat != 0 && clipFormat != 1))
        return false;
    // The picture is rendered before the clipboard is opened, so a failed rendering leaves the
    // clipboard as it was.
    DocumentPicture picture(document);
    HANDLE data = nullptr;
    if (clipFormat == 0)
        data = picture.RenderToBitmap(dc);
    else
        data = picture.RenderToMetafile(dc, CGdiStyler::mode_metafile);
    if (!data)
        return false;
    const UINT format = clipFormat == 0 ? CF_BITMAP : CF_ENHMETAFILE;
    bool placed = false;
    if (::OpenClipboard(nullptr))
    {
        ::EmptyClipboard();
        placed = ::SetClipboardData(format, data) != nullptr;
        ::CloseClipboard();
    }
    // Reached with the handle still ours, either because the clipboard did not open or because it
    // refused the data. Bitmaps and metafiles need different delete calls.
    if (!placed)
    {
        if (clipFormat == 0)
            ::DeleteObject(data);
        else
            ::DeleteEnhMetaFile(static_cast<HENHMETAFILE>(data));
    }
    return placed;
}

bool RecordMetafileToStream(::IStream* stream, HDC reference, const CRect& frame,
                            const std::function<void(CDC&)>& paint)
{
    if (!stream || frame.Width() <= 0 || frame.Height() <= 0)
        return false;
    // Moving by zero from the current position just reports that position. The stream may already
    // hold data, so success is judged by growth from here and not by its total size.
    LARGE_INTEGER zero{};
    ULARGE_INTEGER start{}, end{};
    if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &start)))
        return false;
    {
        // The inner block matters: at its end the device context, the graphics and the metafile
        // are destroyed in that order, which finishes the recording. Measuring the stream inside
        // the block would come too early.
        Gdiplus::Metafile metafile(stream, reference,
                                   Gdiplus::Rect(frame.left, frame.top, frame.Width(), frame.Height()),
                                   Gdiplus::MetafileFrameUnitPixel, Gdiplus::EmfTypeEmfPlusDual);
        if (metafile.GetLastStatus() != Gdiplus::Ok)
            return false;
        Gdiplus::Graphics graphics(&metafile);
        if (graphics.GetLastStatus() != Gdiplus::Ok)
            return false;
        Gdiplus::GraphicsDC hdc(graphics);
        if (!hdc.Get())
            return false;
        CDC dc;
        dc.Attach(hdc.Get());
        paint(dc);
        // The handle belongs to the GraphicsDC object. Without Detach the CDC destructor would
        // delete it as its own.
        dc.Detach();
    }
    // The recording ends with its graphics; a stream that refused its bytes stays where it was.
    return SUCCEEDED(stream->Seek(zero, STREAM_SEEK_CUR, &end)) && end.QuadPart > start.QuadPart;
}

// The caller owns the result and frees it with SysFreeString.
BSTR AnsiToBstr(const char* text)
{
    if (!text)
        return nullptr;
    const int length = static_cast<int>(std::strlen(text));
    // Handled apart because MultiByteToWideChar fails for a length of 0; empty text thus gives an
    // empty BSTR and not null.
    if (length == 0)
        return ::SysAllocString(u"");
    // The first call only measures. The length leaves out the terminator, which SysAllocStringLen
    // adds itself.
    const int needed = ::MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    if (needed <= 0)
        return nullptr;
    BSTR result = ::SysAllocStringLen(nullptr, static_cast<UINT>(needed));
    if (!result)
        return nullptr;
    // A count other than the measured one means the buffer was not filled as planned, so it is
    // freed and not handed out.
    if (::MultiByteToWideChar(CP_ACP, 0, text, length, result, needed) != needed)
    {
        ::SysFreeString(result);
        return nullptr;
    }
    return result;
}
} // namespace quarnet
