#pragma once
// A diagram as a picture: drawn with a table and styler of its own, so the window's layout stays
// as it is, for the clipboard, picture files and the printed page.

#include "basalt/Drawing.h"
#include "korvalis/reports/AviExportSource.h"
#include "korvalis/reports/ReportPictureSettings.h"
#include "win/String.h"

class CDC;
class CWnd;
struct IStream;

namespace quarnet
{
class AnaObject;
class CZpDiagram;

class DiagramPictureRenderer : public IDrawing
{
public:
    // The picture size of an empty size: the window size of diagram size class 1.
    static constexpr int kDefaultWidth = 474;
    static constexpr int kDefaultHeight = 180;

    // The details table is drawn when the object's diagram settings show it. The picture takes the
    // report background of the stored report picture settings.
    DiagramPictureRenderer(AnaObject* object, CZpDiagram* diagram, CSize size);

    CSize GetDrawingSize() override { return m_size; }
    void DrawDrawing(CDC* dc, const CRect& rect) override { Draw(dc, rect); }
    // The picture into rect: a caption strip with the diagram's title above the diagram.
    void Draw(CDC* dc, const CRect& rect);
    // The picture in a new bitmap (the caller's), its width widened by (width mod widthStep); the
    // outer rectangle into rect when given. Null for an empty or oversized picture.
    HBITMAP RenderBitmap(CWnd* window, int widthStep, CRect* rect = nullptr);
    // The picture as an enhanced metafile (a file too with a path), drawn in the styler mode.
    HENHMETAFILE RenderMetafile(CDC* reference, int stylerMode, const char* path);
    // Format 1 an enhanced metafile, 0 a bitmap; false for other formats or when the clipboard
    // cannot be had.
    bool CopyToClipboard(CWnd* window, int format);
    // 1 PNG and 2 JPEG pictures, 64 an enhanced metafile; false for other formats or a failure.
    bool SaveToStream(int format, ::IStream* stream);
    bool SaveToFile(CWnd* window, int format, const CString& path);

private:
    AnaObject* m_object;
    CZpDiagram* m_diagram;
    CSize m_size;
    ReportPictureSettings m_settings;
};

// Draws the video frames of a diagram window: the diagram as it stands for the document's current
// frame (its sources follow the frames through the document's messages), at the video's size.
class AviExporterDrawerDiagram : public IAviExporterDrawer
{
public:
    AviExporterDrawerDiagram(AnaObject* object, CZpDiagram* diagram) : m_object(object), m_diagram(diagram) {}
    // False for an empty or oversized frame, or when no picture can be made.
    bool DrawFrame(ThermoDoc* document, int width, int height, std::vector<uint32_t>& pixels) override;

private:
    AnaObject* m_object;
    CZpDiagram* m_diagram;
};
} // namespace quarnet
