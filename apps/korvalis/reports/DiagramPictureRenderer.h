#pragma once
// A diagram as a picture: drawn with a table and styler of its own, so the window's layout stays
// as it is, for the clipboard, picture files and the printed page.

#include "basalt/Drawing.h"
#include "korvalis/reports/AviExportSource.h"
#include "win/String.h"

class CDC;
class CWnd;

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

    // The details table is drawn when the object's diagram settings show it.
    DiagramPictureRenderer(AnaObject* object, CZpDiagram* diagram, CSize size);

    CSize GetDrawingSize() override { return m_size; }
    void DrawDrawing(CDC* dc, const CRect& rect) override { Draw(dc, rect); }
    void Draw(CDC* dc, const CRect& rect);
    // Format 1 an enhanced metafile, any other a bitmap; false when the clipboard cannot be had.
    bool CopyToClipboard(CWnd* window, int format);
    // 1 PNG and 2 JPEG pictures, 64 an enhanced metafile; false for other formats or a failure.
    bool ExportToFile(const CString& path, int format);

private:
    AnaObject* m_object;
    CZpDiagram* m_diagram;
    CSize m_size;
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
