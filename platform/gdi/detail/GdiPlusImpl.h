#pragma once
// The GDI+ layer's own objects behind its handles, shared by its implementation files.
// Private to platform/gdi.

#include "gdi/GdiPlus.h"
#include "gdi/GdiPlusMetafile.h"

#include "gdi/Picture.h"
#include "gdi/detail/Pixels.h"

#include <memory>
#include <string>
#include <vector>

namespace Gdiplus
{
inline constexpr GUID kImageFormatMemoryBMP = {
    0xB96B3CAA, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr GUID kImageFormatEMF = {0xB96B3CAC, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// Every GpBitmap of the layer is one of these.
struct BitmapImpl final : GpBitmap
{
    quarnet::gdi::Picture picture;  // the pixels, when the bitmap owns them
    quarnet::gdi::PixelBuffer view; // the pixels in any case
    std::vector<RGBQUAD> colours;   // colour table of pixels the bitmap does not own
    PixelFormat format = PixelFormat32bppARGB;
    GUID rawFormat = kImageFormatMemoryBMP;
    REAL dpiX = 96;
    REAL dpiY = 96;
    // LockBits
    bool locked = false;
    bool lockDirect = false;
    UINT lockFlags = 0;
    PixelFormat lockFormat = 0;
    Rect lockRect;
    std::vector<uint8_t> lockBuffer;
    BYTE* lockScan0 = nullptr;
    INT lockStride = 0;
};

// The bitmap behind an image handle; null for a metafile or no image.
inline BitmapImpl* AsBitmap(GpImage* image)
{
    return dynamic_cast<BitmapImpl*>(image);
}

struct MetafileImpl;

struct GpGraphics
{
    HDC hdc = nullptr;
    bool ownsDC = false;
    BitmapImpl* target = nullptr;
    MetafileImpl* recording = nullptr; // the metafile whose recording ends with this graphics
    bool dcTaken = false;
    Unit pageUnit = UnitDisplay;
    REAL pageScale = 1;
    REAL m[6] = {1, 0, 0, 1, 0, 0}; // m11, m12, m21, m22, dx, dy
    InterpolationMode interpolation = InterpolationModeBilinear;
    PixelOffsetMode pixelOffset = PixelOffsetModeDefault;
    SmoothingMode smoothing = SmoothingModeNone;
};

// Every GpMetafile of the layer is one of these: a recording in progress, or a picture.
struct MetafileImpl final : GpMetafile
{
    ~MetafileImpl() override;
    // Recording: the context, where the bytes go when it ends, the graphics drawing into it.
    HDC recordingDC = nullptr;
    IStream* stream = nullptr; // held (AddRef) while recording
    GpGraphics* recorder = nullptr;
    // The picture, once recorded or read; null when the recording could not be written.
    HENHMETAFILE emf = nullptr;
    bool ownsEmf = true;
    // Frame in the recording's pixels, and its resolution.
    Rect frame;
    REAL dpi = 96;
};
// Ends the recording: the picture is made and its bytes written; false when they were not.
bool EndRecording(MetafileImpl& metafile);

// The device context's own mapping as a scale and offset per axis: a graphics draws in the
// context's logical units, as GDI does (identity for an unknown handle).
struct DcScaleOffset
{
    double sx = 1, tx = 0, sy = 1, ty = 0;
};
DcScaleOffset DcMappingOf(HDC hdc);

// Vector objects. A path keeps its figures as points with the kinds of the system's GDI+:
// 0 start, 1 line, 3 Bezier, with 0x80 on the last point of a closed figure.
enum PathPointType : BYTE
{
    PathPointTypeStart = 0,
    PathPointTypeLine = 1,
    PathPointTypeBezier = 3,
    PathPointTypeCloseSubpath = 0x80
};

struct GpPath
{
    FillMode fillMode = FillModeAlternate;
    std::vector<PointF> points;
    std::vector<BYTE> types;
    bool newFigure = true; // the next point starts a figure
};

struct GpMatrix
{
    double m[6] = {1, 0, 0, 1, 0, 0}; // m11, m12, m21, m22, dx, dy
};

struct GpCustomLineCap
{
    GpPath fill;
    GpPath stroke;
    bool hasFill = false;
    bool hasStroke = false;
    LineCap baseCap = LineCapFlat;
    REAL baseInset = 0;
    REAL widthScale = 1;
};

struct GpPen
{
    ARGB color = 0xFF000000;
    REAL width = 1;
    LineJoin join = LineJoinMiter;
    LineCap startCap = LineCapFlat;
    LineCap endCap = LineCapFlat;
    std::vector<GpCustomLineCap> customStart; // none or one
    std::vector<GpCustomLineCap> customEnd;
};

// The shade of a path-gradient brush, in the world units of the path.
struct PathGradientShade
{
    std::vector<PointF> outline; // one closed polygon
    PointF centre;
    ARGB centreColor = 0xFFFFFFFF;
    std::vector<ARGB> surround{0xFFFFFFFF}; // one, or one per outline point
    std::vector<REAL> factors;              // empty: linear
    std::vector<REAL> positions;
};

struct GpBrush
{
    ARGB color = 0xFF000000;
    std::shared_ptr<PathGradientShade> shade; // path gradients only
};
struct GpSolidFill : GpBrush
{
};

struct GpPathGradient : GpBrush
{
};

struct GpFontFamily
{
    std::string face; // the name the family was asked by
};

struct GpFont
{
    LOGFONTA lf{}; // height in device pixels
};

struct GpStringFormat
{
    INT flags = 0;
    StringAlignment align = StringAlignmentNear;
    StringAlignment lineAlign = StringAlignmentNear;
};
} // namespace Gdiplus
