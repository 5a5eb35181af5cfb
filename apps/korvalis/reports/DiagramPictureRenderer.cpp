#include "korvalis/reports/DiagramPictureRenderer.h"

#include "afx/Clipboard.h"
#include "afx/Wnd.h"
#include "gdi/DC.h"
#include "gdi/Metafile.h"
#include "korvalis/diagrams/ZpDiagram.h"

namespace quarnet
{
DiagramPictureRenderer::DiagramPictureRenderer(AnaObject* object, CZpDiagram* diagram, CSize size)
    : m_object(object), m_diagram(diagram), m_size(size)
{
    if (m_size.cx <= 0 || m_size.cy <= 0)
        m_size = CSize(kDefaultWidth, kDefaultHeight);
}

void DiagramPictureRenderer::Draw(CDC* dc, const CRect& rect)
{
    if (!dc || !m_diagram || rect.IsRectEmpty())
        return;
    CDiagramTable table(m_diagram->GetColorer());
    CDiagramStyler styler(m_diagram, &table);
    const CZpChart::ChartData* data = GetChartData(m_object, false);
    styler.SetShowTable(data && data->show_details, dc);
    styler.SetClientRect(rect, 0);
    styler.OnPaint(dc, rect);
}

namespace
{
HENHMETAFILE MakeMetafile(DiagramPictureRenderer& renderer, const char* path)
{
    HDC hdc = ::CreateEnhMetaFile(nullptr, path, nullptr, "diagram");
    if (!hdc)
        return nullptr;
    CDC dc;
    dc.Attach(hdc);
    const CSize size = renderer.GetDrawingSize();
    dc.FillSolidRect(0, 0, size.cx, size.cy, RGB(255, 255, 255));
    renderer.Draw(&dc, CRect(0, 0, size.cx, size.cy));
    dc.Detach();
    return ::CloseEnhMetaFile(hdc);
}
} // namespace

bool DiagramPictureRenderer::CopyToClipboard(CWnd* window, int format)
{
    if (format != 1)
        return CDrawingExporter(this).CopyBitmapToClipboard(window ? window->GetSafeHwnd() : nullptr, m_size);
    HENHMETAFILE metafile = MakeMetafile(*this, nullptr);
    if (!metafile)
        return false;
    if (!::OpenClipboard(window ? window->GetSafeHwnd() : nullptr))
    {
        ::DeleteEnhMetaFile(metafile);
        return false;
    }
    ::EmptyClipboard();
    const bool placed = ::SetClipboardData(CF_ENHMETAFILE, metafile) != nullptr;
    ::CloseClipboard();
    if (!placed)
        ::DeleteEnhMetaFile(metafile);
    return placed;
}

bool DiagramPictureRenderer::ExportToFile(const CString& path, int format)
{
    switch (format)
    {
    case 1:
    case 2:
        return CDrawingExporter(this).SaveBitmap(path, format, m_size);
    case 64:
    {
        HENHMETAFILE metafile = MakeMetafile(*this, path.GetString());
        if (!metafile)
            return false;
        ::DeleteEnhMetaFile(metafile);
        return true;
    }
    default:
        return false;
    }
}

bool AviExporterDrawerDiagram::DrawFrame(ThermoDoc*, int width, int height, std::vector<uint32_t>& pixels)
{
    // A video frame larger than this is a wrong setting, not a picture worth the memory.
    constexpr int kMaxSide = 8192;
    if (!m_diagram || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    m_diagram->UpdateLazyDataNow();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // rows top-down, as the video wants them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits)
    {
        if (bitmap)
            ::DeleteObject(bitmap);
        return false;
    }
    CDC dc;
    bool drawn = false;
    if (dc.CreateCompatibleDC(nullptr))
    {
        HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), bitmap);
        dc.FillSolidRect(0, 0, width, height, RGB(255, 255, 255));
        DiagramPictureRenderer(m_object, m_diagram, CSize(width, height)).Draw(&dc, CRect(0, 0, width, height));
        ::GdiFlush();
        const auto* source = static_cast<const uint32_t*>(bits);
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        pixels.resize(count);
        for (size_t i = 0; i < count; ++i)
            pixels[i] = source[i] & 0x00FFFFFFu;
        ::SelectObject(dc.GetSafeHdc(), old);
        drawn = true;
    }
    ::DeleteObject(bitmap);
    return drawn;
}
} // namespace quarnet
