/*
 * Draws a diagram off screen and delivers it as a bitmap, an enhanced metafile, an encoded picture
 * or raw video pixels. The output paths meet in Draw, which paints into whatever device context it
 * is given; its callers here create that context and fill the background first. Format 64 takes
 * the metafile path when saving, while other formats are rendered to a bitmap and passed to an
 * encoder. Draw changes the colorer that belongs to the diagram itself and puts it back before
 * returning, so nothing may leave it halfway.
 */
#include "korvalis/reports/DiagramPictureRenderer.h"

#include "afx/Clipboard.h"
#include "afx/Wnd.h"
#include "basalt/DrawingHelpers.h"
#include "basalt/ExportFormat.h"
#include "basalt/GdiStyler.h"
#include "basalt/WideText.h"
#include "com/Stream.h"
#include "gdi/DC.h"
#include "gdi/GdiPlus.h"
#include "gdi/Metafile.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/diagrams/ZpDiagram.h"
#include "korvalis/reports/ImageExporter.h"

#include <memory>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
// A picture larger than this on a side is a wrong setting, not a picture worth the memory.
constexpr int kMaxSide = 8192;

// A top-down 32-bit bitmap with its pixels reachable.
HBITMAP MakeBitmap(int width, int height, void** bits)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // Negative for top-down rows, so that the pixel memory starts with the top row and
    // AviExporterDrawerDiagram can copy it straight through.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
    // Callers get a bitmap with reachable pixels or null, and need not check the two separately.
    if (bitmap && !*bits)
    {
        ::DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

bool SaveWithEncoder(HBITMAP bitmap, int format, const CString* path, ::IStream* stream)
{
    // A format without an encoder fails here, before anything is written.
    CLSID encoder;
    if (!GetCodecClsid(format, &encoder))
        return false;
    // GDI+ reports a failed conversion through the object's status, so a non-null pointer alone
    // proves nothing.
    std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromHBITMAP(bitmap, nullptr));
    if (!picture || picture->GetLastStatus() != Gdiplus::Ok)
        return false;
    // A path takes precedence; the stream is used only when path is null. GDI+ wants wide file
    // names, and a name that converts to nothing counts as a failure.
    if (path)
    {
        std::u16string wide;
        Utf8ToWide(std::string(path->GetString()), wide);
        return !wide.empty() && picture->Save(wide.c_str(), &encoder, nullptr) == Gdiplus::Ok;
    }
    return picture->Save(stream, &encoder, nullptr) == Gdiplus::Ok;
}
} // namespace

DiagramPictureRenderer::DiagramPictureRenderer(AnaObject* object, CZpDiagram* diagram, CSize size)
    : m_object(object), m_diagram(diagram), m_size(size)
{
    // One bad side replaces both: 600 by 0 becomes 474 by 180.
    if (m_size.cx <= 0 || m_size.cy <= 0)
        m_size = CSize(kDefaultWidth, kDefaultHeight);
    // Read once, so a renderer keeps the same settings for its whole life.
    m_settings.Load();
}

void DiagramPictureRenderer::Draw(CDC* dc, const CRect& rect)
{
    if (!dc || !m_diagram || rect.IsRectEmpty())
        return;
    // The picture takes the report background; the window's own look comes back afterwards.
    CDiagramColorer* colorer = m_diagram->GetColorer();
    // A copy by value, because the colorer changed below is the diagram's own and not one made for
    // the picture.
    const CDiagramColorer saved = colorer ? *colorer : CDiagramColorer();
    if (colorer)
    {
        colorer->SetStyle(m_settings.background ? 1 : 0, m_settings.background_color);
        colorer->SetSize(1);
    }
    // Read after SetStyle, so these are the colours of the report style; without a colorer the
    // picture is black on white with grey lines.
    const COLORREF background = colorer ? colorer->GetBackground() : RGB(255, 255, 255);
    const COLORREF foreground = colorer ? colorer->GetForeground() : RGB(0, 0, 0);
    const COLORREF grid = colorer ? colorer->GetGridColor() : RGB(128, 128, 128);
    {
        // The inner block destroys the table and the styler, which work with the changed colorer,
        // before the saved look is put back.
        CDiagramTable table(colorer);
        CDiagramStyler styler(m_diagram, &table);
        const CZpChart::ChartData* data = GetChartData(m_object, false);
        const bool showTable = data && data->show_details;
        styler.SetShowTable(showTable, dc);

        // One line of the object's caption makes the strip above the diagram.
        CString caption = m_object ? GetObjectCaption(m_object, false) : CString();
        // The caption only provides the strip's height, as the text drawn is the diagram's title.
        // The X stands in so that an empty caption still measures a line.
        if (caption.IsEmpty())
            caption = "X";
        int strip = dc->GetTextExtent(caption.GetString(), caption.GetLength()).cy + 2;
        // Keeps at least half of a low picture for the diagram: with a height of 20 and a text
        // height of 13, the strip shrinks from 15 to 10.
        if (strip > rect.Height() / 2)
            strip = rect.Height() / 2;
        const CRect diagramRect(rect.left, rect.top + strip, rect.right, rect.bottom);
        styler.SetClientRect(diagramRect, 0);
        styler.OnPaint(dc, diagramRect);

        const CRect stripRect(rect.left, rect.top, rect.right, rect.top + strip);
        // Painted after the diagram, so the strip covers anything the styler may have drawn there.
        dc->FillSolidRect(&stripRect, background);
        if (showTable)
            dc->FillSolidRect(stripRect.left, stripRect.bottom - 1, stripRect.Width(), 1, grid);
        CRect textRect(stripRect.left + 2, stripRect.top, stripRect.right - 2, stripRect.bottom);
        // The device context belongs to the caller, so its text mode and colour are restored after
        // the title.
        const int oldMode = dc->SetBkMode(TRANSPARENT);
        const COLORREF oldColor = dc->SetTextColor(foreground);
        // A title too long for the strip ends in an ellipsis, and DT_NOPREFIX keeps an ampersand
        // as a character instead of an underline mark.
        dc->DrawText(m_diagram->GetTitle(), &textRect,
                     DT_SINGLELINE | DT_RIGHT | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        dc->SetTextColor(oldColor);
        dc->SetBkMode(oldMode);
    }
    if (colorer)
        *colorer = saved;
}

HBITMAP DiagramPictureRenderer::RenderBitmap(CWnd*, int widthStep, CRect* rect)
{
    const int width = AviFrameWidth(m_size.cx, widthStep);
    const int height = m_size.cy;
    // The limit applies to the widened width, which is the one that takes up memory.
    if (!m_diagram || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    void* bits = nullptr;
    HBITMAP bitmap = MakeBitmap(width, height, &bits);
    if (!bitmap)
        return nullptr;
    CDC dc;
    if (!dc.CreateCompatibleDC(nullptr))
    {
        ::DeleteObject(bitmap);
        return nullptr;
    }
    // The bitmap must be deselected again before it is returned: GDI will not delete a bitmap that
    // is selected into a device context, and the clipboard cannot take one either.
    HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), bitmap);
    const CRect outer(0, 0, width, height);
    dc.FillSolidRect(&outer, m_settings.GetBackgroundColor());
    // GDI may batch its drawing, so the flush afterwards completes the pixels before a caller
    // reads the bitmap's memory directly.
    Draw(&dc, outer);
    ::GdiFlush();
    ::SelectObject(dc.GetSafeHdc(), old);
    if (rect)
        *rect = outer;
    return bitmap;
}

HENHMETAFILE DiagramPictureRenderer::RenderMetafile(CDC* reference, int stylerMode, const char* path)
{
    if (!m_diagram)
        return nullptr;
    // The styler mode holds until this object goes out of scope, so each return restores it.
    RestoreGdiStylerMode mode(stylerMode);
    const CRect outer(0, 0, m_size.cx, m_size.cy);
    HDC referenceDc = reference ? reference->GetSafeHdc() : nullptr;
    // CreateEnhMetaFile expects its frame in hundredths of a millimetre, not in pixels.
    const CRect frame = ConvertTo001mm(referenceDc, outer);
    HDC recording = ::CreateEnhMetaFile(referenceDc, path, &frame, "diagram");
    if (!recording)
        return nullptr;
    CDC dc;
    dc.Attach(recording);
    dc.FillSolidRect(&outer, m_settings.GetBackgroundColor());
    Draw(&dc, outer);
    // CloseEnhMetaFile ends the recording's handle, so dc has to let go of it first or its
    // destructor would delete it a second time.
    dc.Detach();
    return ::CloseEnhMetaFile(recording);
}

bool DiagramPictureRenderer::CopyToClipboard(CWnd* window, int format)
{
    if (format != 0 && format != 1)
        return false;
    HBITMAP bitmap = nullptr;
    HENHMETAFILE metafile = nullptr;
    // Exactly one of the two handles is requested, and the code below tells the format by which
    // one is set.
    if (format == 0)
        bitmap = RenderBitmap(window, 1);
    else
        metafile = RenderMetafile(nullptr, CGdiStyler::mode_print, nullptr);
    if (!bitmap && !metafile)
        return false;
    bool placed = false;
    if (::OpenClipboard(window ? window->GetSafeHwnd() : nullptr))
    {
        ::EmptyClipboard();
        // After a successful SetClipboardData the system owns the handle, which is why the cleanup
        // below is skipped once placed is true.
        placed = bitmap ? ::SetClipboardData(CF_BITMAP, bitmap) != nullptr
                        : ::SetClipboardData(CF_ENHMETAFILE, metafile) != nullptr;
        placed = ::CloseClipboard() && placed;
    }
    if (!placed)
    {
        if (bitmap)
            ::DeleteObject(bitmap);
        if (metafile)
            ::DeleteEnhMetaFile(metafile);
    }
    return placed;
}

bool DiagramPictureRenderer::SaveToStream(int format, ::IStream* stream)
{
    if (!stream)
        return false;
    if (format == 64)
    {
        RestoreGdiStylerMode mode(CGdiStyler::mode_print);
        const CRect outer(0, 0, m_size.cx, m_size.cy);
        HDC screen = ::GetDC(nullptr);
        // The callback paints in the same order as RenderMetafile, background first and then the
        // picture, with the screen as the reference device.
        const bool recorded = RecordMetafileToStream(stream, screen, outer,
                                                     [&](CDC& dc)
                                                     {
                                                         dc.FillSolidRect(&outer, m_settings.GetBackgroundColor());
                                                         Draw(&dc, outer);
                                                     });
        ::ReleaseDC(nullptr, screen);
        return recorded;
    }
    HBITMAP bitmap = RenderBitmap(nullptr, 1);
    if (!bitmap)
        return false;
    const bool saved = SaveWithEncoder(bitmap, format, nullptr, stream);
    ::DeleteObject(bitmap);
    return saved;
}

bool DiagramPictureRenderer::SaveToFile(CWnd* window, int format, const CString& path)
{
    if (format == 64)
    {
        // Given a path, the recording goes to that file. Deleting the handle afterwards releases
        // only the handle; the file stays on disk.
        HENHMETAFILE metafile = RenderMetafile(nullptr, CGdiStyler::mode_print, path.GetString());
        if (!metafile)
            return false;
        ::DeleteEnhMetaFile(metafile);
        return true;
    }
    HBITMAP bitmap = RenderBitmap(window, 1);
    if (!bitmap)
        return false;
    const bool saved = SaveWithEncoder(bitmap, format, &path, nullptr);
    ::DeleteObject(bitmap);
    return saved;
}

bool AviExporterDrawerDiagram::DrawFrame(ThermoDoc*, int width, int height, std::vector<uint32_t>& pixels)
{
    // Empty sizes must be refused here, since the renderer would replace them with its default
    // size and the pixels would no longer match the requested frame.
    if (!m_diagram || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    // Has to come before the drawing, so that data still waiting for a lazy update is part of this
    // frame.
    m_diagram->UpdateLazyDataNow();
    // The video's size is already a multiple of its width step; the picture is drawn at it.
    DiagramPictureRenderer renderer(m_object, m_diagram, CSize(width, height));
    HBITMAP bitmap = renderer.RenderBitmap(nullptr, 1);
    if (!bitmap)
        return false;
    // GetObject fills a whole DIBSECTION only for a bitmap with its own pixel memory, so the
    // returned size proves that bmBits can be read.
    DIBSECTION section{};
    const bool read = ::GetObject(bitmap, sizeof(section), &section) == sizeof(section) && section.dsBm.bmBits;
    if (read)
    {
        const auto* source = static_cast<const uint32_t*>(section.dsBm.bmBits);
        // Rows of 32-bit pixels need no padding, so the picture is one run of width times height
        // values.
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        pixels.resize(count);
        // Clears the unused top byte: 0xFF102030 becomes 0x00102030. The copy has to finish before
        // the bitmap, which owns the source memory, is deleted.
        for (size_t i = 0; i < count; ++i)
            pixels[i] = source[i] & 0x00FFFFFFu;
    }
    ::DeleteObject(bitmap);
    return read;
}
} // namespace quarnet
