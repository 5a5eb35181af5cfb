#pragma once
// The recording backend: a device context that keeps the primitives drawn into it, in device
// units, with the pen, brush, colours and raster operations each was drawn with, so tests can
// compare what a piece of drawing code does without comparing pixels.

#include "gdi/Backend.h"

#include <string>
#include <vector>

namespace quarnet::gdi
{

struct Primitive
{
    enum class Kind
    {
        Polyline,
        Polygon,
        Rectangle,
        Ellipse,
        Arc,
        FillRect,
        FillRegion,
        Pixel,
        Text,
        Blit
    };
    Kind kind = Kind::Polyline;
    std::vector<POINT> points; // polylines, polygons; an arc's start and end
    RECT rect{0, 0, 0, 0};     // rectangles, ellipses, arcs, fills, a blit's destination (rounded)
    std::vector<RECT> rects;   // filled regions
    DevicePen pen;
    DeviceBrush brush;
    DWORD rop = 0;         // fills and blits: ternary code
    int rop2 = R2_COPYPEN; // lines and shapes
    int polyFillMode = ALTERNATE;
    COLORREF color = 0; // pixels; text colour
    COLORREF bkColor = 0;
    int bkMode = OPAQUE;
    std::string text;
    LOGFONTA font{};
    UINT align = 0;
    BlitSpec blit;
    int sourceWidth = 0; // blits: the source picture (0 when it has no pixels)
    int sourceHeight = 0;
    int sourceBitCount = 0;
    bool clipped = false; // drawn under a clip region
    RECT clipBox{0, 0, 0, 0};

    // One line, e.g. "rectangle (1,1,9,9) pen=solid/1/#000000 brush=solid/#ff0000".
    std::string ToString() const;
};

class RecordingBackend final : public Backend
{
public:
    explicit RecordingBackend(int width = 640, int height = 480, int dpi = 96, int technology = DT_RASDISPLAY);

    const std::vector<Primitive>& Primitives() const { return m_primitives; }
    std::vector<std::string> Lines() const;
    void Clear() { m_primitives.clear(); }

    DeviceCaps Caps() const override { return m_caps; }
    void Polyline(const std::vector<POINT>& points, const DrawState& state) override;
    void Polygon(const std::vector<POINT>& points, const DrawState& state) override;
    void Rectangle(const RECT& rect, const DrawState& state) override;
    void Ellipse(const RECT& rect, const DrawState& state) override;
    void Arc(const RECT& box, POINT start, POINT end, const DrawState& state) override;
    void FillRect(const RECT& rect, const DeviceBrush& brush, DWORD rop, const DrawState& state) override;
    void FillRegion(const Region& region, const DeviceBrush& brush, DWORD rop, const DrawState& state) override;
    void SetPixel(int x, int y, COLORREF color, const DrawState& state) override;
    void Text(const TextRun& run, const DrawState& state) override;
    void Blit(const BlitSpec& spec, const PixelBuffer* source, const DrawState& state) override;

private:
    Primitive& Add(Primitive::Kind kind, const DrawState& state);

    DeviceCaps m_caps;
    std::vector<Primitive> m_primitives;
};

// A device context over a new recording backend (DeleteDC frees both).
HDC CreateRecordingDC(int width = 640, int height = 480, int dpi = 96);
// The recording behind a device context, or null.
RecordingBackend* RecordingOf(HDC hdc);

} // namespace quarnet::gdi
