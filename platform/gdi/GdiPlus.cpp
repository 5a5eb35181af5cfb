#include "gdi/GdiPlus.h"

#include "gdi/Picture.h"
#include "gdi/detail/Objects.h"
#include "gdi/detail/Pixels.h"
#include "win/CodePage.h"
#include "win/FileSystem.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

using quarnet::gdi::Picture;
using quarnet::gdi::PictureFormat;
using quarnet::gdi::PixelBuffer;
namespace detail = quarnet::gdi::detail;

namespace Gdiplus
{

const GUID EncoderQuality = {0x1D5BE4B5, 0xFA4A, 0x452D, {0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB}};
static const GUID kImageFormatMemoryBMP = {
    0xB96B3CAA, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// Every GpBitmap of the layer is one of these.
struct BitmapImpl final : GpBitmap
{
    Picture picture;              // the pixels, when the bitmap owns them
    PixelBuffer view;             // the pixels in any case
    std::vector<RGBQUAD> colours; // colour table of pixels the bitmap does not own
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

struct GpGraphics
{
    HDC hdc = nullptr;
    bool ownsDC = false;
    BitmapImpl* target = nullptr;
    Unit pageUnit = UnitDisplay;
    REAL pageScale = 1;
    REAL m[6] = {1, 0, 0, 1, 0, 0}; // m11, m12, m21, m22, dx, dy
    InterpolationMode interpolation = InterpolationModeBilinear;
    PixelOffsetMode pixelOffset = PixelOffsetModeDefault;
};

namespace
{

// ---- pixels ----

void AdoptPicture(BitmapImpl& b, Picture&& picture)
{
    b.picture = std::move(picture);
    b.view = b.picture.Buffer();
    switch (b.picture.format)
    {
    case PictureFormat::Indexed8:
        b.format = PixelFormat8bppIndexed;
        break;
    case PictureFormat::Gray16:
        b.format = PixelFormat16bppGrayScale;
        break;
    case PictureFormat::Bgr24:
        b.format = PixelFormat24bppRGB;
        break;
    case PictureFormat::Bgra32:
        b.format = PixelFormat32bppARGB;
        break;
    }
    if (b.picture.dpiX > 0 && b.picture.dpiY > 0)
    {
        b.dpiX = static_cast<REAL>(b.picture.dpiX);
        b.dpiY = static_cast<REAL>(b.picture.dpiY);
    }
}

ARGB ReadArgb(const PixelBuffer& v, int x, int y)
{
    const detail::PixelCodec codec(v);
    const uint32_t c = codec.Read(v.Row(y), x);
    return v.alpha ? c : (c | 0xFF000000u);
}

void WriteArgb(const PixelBuffer& v, int x, int y, ARGB c)
{
    uint8_t* row = v.Row(y);
    if (v.alpha && v.bitCount == 32)
    {
        std::memcpy(row + static_cast<size_t>(x) * 4, &c, 4);
        return;
    }
    detail::PixelCodec(v).Write(row, x, c & 0xFFFFFF);
}

Status NewBitmap(INT width, INT height, PixelFormat format, std::unique_ptr<BitmapImpl>& out)
{
    PictureFormat pf;
    switch (format)
    {
    case PixelFormat24bppRGB:
        pf = PictureFormat::Bgr24;
        break;
    case PixelFormat32bppRGB:
    case PixelFormat32bppARGB:
    case PixelFormat32bppPARGB:
        pf = PictureFormat::Bgra32;
        break;
    case PixelFormat8bppIndexed:
        pf = PictureFormat::Indexed8;
        break;
    case PixelFormat16bppGrayScale:
        pf = PictureFormat::Gray16;
        break;
    default:
        return NotImplemented;
    }
    Picture p;
    if (width <= 0 || height <= 0)
        return InvalidParameter;
    if (!p.Allocate(width, height, pf))
        return OutOfMemory;
    if (pf == PictureFormat::Indexed8)
        for (int i = 0; i < 256; ++i)
            p.palette.push_back(RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0});
    auto b = std::make_unique<BitmapImpl>();
    AdoptPicture(*b, std::move(p));
    b->format = format;
    if (format == PixelFormat32bppRGB)
        b->view.alpha = false;
    out = std::move(b);
    return Ok;
}

// ---- files and streams ----

std::string Utf8Path(const WCHAR* name)
{
    if (!name)
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, -1, s.data(), n, nullptr, nullptr);
    s.resize(static_cast<size_t>(n - 1));
    return quarnet::win::ToNativePath(CString(s)).str();
}

constexpr size_t kMaxPictureFileBytes = size_t{1} << 30;

Status ReadFile(const WCHAR* name, std::vector<uint8_t>& bytes)
{
    std::string path = Utf8Path(name);
    if (path.empty())
        return InvalidParameter;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
    {
        // Windows finds files without regard to case.
        const CString found = quarnet::win::FindPathNoCase(CString(path));
        if (!found.IsEmpty())
            f = std::fopen(found.GetString(), "rb");
    }
    if (!f)
        return FileNotFound;
    std::unique_ptr<FILE, int (*)(FILE*)> closer(f, std::fclose);
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
    {
        if (bytes.size() + n > kMaxPictureFileBytes)
            return OutOfMemory;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return std::ferror(f) ? Win32Error : Ok;
}

Status ReadStream(IStream* stream, std::vector<uint8_t>& bytes)
{
    if (!stream)
        return InvalidParameter;
    uint8_t chunk[65536];
    for (;;)
    {
        ULONG n = 0;
        const HRESULT hr = stream->Read(chunk, sizeof(chunk), &n);
        if (FAILED(hr))
            return Win32Error;
        if (n > sizeof(chunk))
            return GenericError;
        if (bytes.size() + n > kMaxPictureFileBytes)
            return OutOfMemory;
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (n < sizeof(chunk))
            return Ok;
    }
}

Status Decode(const std::vector<uint8_t>& bytes, std::unique_ptr<BitmapImpl>& out)
{
    const quarnet::gdi::PictureType type = quarnet::gdi::DetectPicture(bytes.data(), bytes.size());
    if (type == quarnet::gdi::PictureType::Unknown)
        return UnknownImageFormat;
    Picture p;
    if (!quarnet::gdi::DecodePicture(bytes.data(), bytes.size(), p))
        return GenericError;
    auto b = std::make_unique<BitmapImpl>();
    AdoptPicture(*b, std::move(p));
    for (const auto& codec : quarnet::gdi::PictureCodecs())
        if (codec.type == type)
            b->rawFormat = codec.formatId;
    out = std::move(b);
    return Ok;
}

// ---- codec lists ----

std::u16string Utf16(const char* s)
{
    std::u16string out;
    for (; *s; ++s)
        out += static_cast<char16_t>(static_cast<unsigned char>(*s));
    return out;
}

struct CodecSignature
{
    std::vector<std::vector<uint8_t>> patterns;
};

CodecSignature SignatureOf(quarnet::gdi::PictureType type)
{
    using quarnet::gdi::PictureType;
    switch (type)
    {
    case PictureType::Bmp:
        return {{{'B', 'M'}}};
    case PictureType::Jpeg:
        return {{{0xFF, 0xD8}}};
    case PictureType::Gif:
        return {{{'G', 'I', 'F', '8', '9', 'a'}, {'G', 'I', 'F', '8', '7', 'a'}}};
    case PictureType::Tiff:
        return {{{'I', 'I', '*', 0}, {'M', 'M', 0, '*'}}};
    case PictureType::Png:
        return {{{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}}};
    default:
        return {};
    }
}

std::vector<const quarnet::gdi::CodecInfo*> CodecsWhere(bool decoders)
{
    std::vector<const quarnet::gdi::CodecInfo*> list;
    for (const auto& c : quarnet::gdi::PictureCodecs())
        if (decoders ? c.decoder : c.encoder)
            list.push_back(&c);
    return list;
}

size_t CodecBlockSize(const std::vector<const quarnet::gdi::CodecInfo*>& list)
{
    size_t size = list.size() * sizeof(ImageCodecInfo);
    for (const auto* c : list)
    {
        for (const char* s : {c->codecName, "", c->formatDescription, c->filenameExtension, c->mimeType})
            size += (std::strlen(s) + 1) * sizeof(WCHAR);
        for (const auto& p : SignatureOf(c->type).patterns)
            size += 2 * p.size();
    }
    return size;
}

Status CodecsSize(bool decoders, UINT* count, UINT* size)
{
    if (!count || !size)
        return InvalidParameter;
    const auto list = CodecsWhere(decoders);
    *count = static_cast<UINT>(list.size());
    *size = static_cast<UINT>(CodecBlockSize(list));
    return Ok;
}

Status FillCodecs(bool decoders, UINT count, UINT size, ImageCodecInfo* out)
{
    const auto list = CodecsWhere(decoders);
    if (!out || count != list.size() || size < CodecBlockSize(list))
        return InvalidParameter;
    auto* cursor = reinterpret_cast<uint8_t*>(out + list.size());
    const auto putString = [&cursor](const char* s)
    {
        const std::u16string w = Utf16(s);
        auto* start = reinterpret_cast<WCHAR*>(cursor);
        std::memcpy(cursor, w.c_str(), (w.size() + 1) * sizeof(WCHAR));
        cursor += (w.size() + 1) * sizeof(WCHAR);
        return start;
    };
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto* c = list[i];
        ImageCodecInfo& info = out[i];
        info.Clsid = c->clsid;
        info.FormatID = c->formatId;
        info.CodecName = putString(c->codecName);
        info.DllName = putString("");
        info.FormatDescription = putString(c->formatDescription);
        info.FilenameExtension = putString(c->filenameExtension);
        info.MimeType = putString(c->mimeType);
        info.Flags = (c->encoder ? ImageCodecFlagsEncoder : 0) | (c->decoder ? ImageCodecFlagsDecoder : 0) |
                     ImageCodecFlagsSupportBitmap | ImageCodecFlagsBuiltin;
        info.Version = 1;
        const CodecSignature sig = SignatureOf(c->type);
        info.SigCount = static_cast<DWORD>(sig.patterns.size());
        info.SigSize = sig.patterns.empty() ? 0 : static_cast<DWORD>(sig.patterns[0].size());
        info.SigPattern = cursor;
        for (const auto& p : sig.patterns)
        {
            std::memcpy(cursor, p.data(), p.size());
            cursor += p.size();
        }
        info.SigMask = cursor;
        for (const auto& p : sig.patterns)
        {
            std::memset(cursor, 0xFF, p.size());
            cursor += p.size();
        }
    }
    return Ok;
}

// ---- saving ----

Status Encode(GpImage* image, const CLSID* encoder, const EncoderParameters* parameters, std::vector<uint8_t>& bytes)
{
    auto* b = static_cast<BitmapImpl*>(image);
    if (!b || !encoder)
        return InvalidParameter;
    if (b->locked)
        return WrongState;
    const quarnet::gdi::CodecInfo* codec = nullptr;
    for (const auto& c : quarnet::gdi::PictureCodecs())
        if (c.encoder && IsEqualGUID(c.clsid, *encoder))
            codec = &c;
    if (!codec)
        return FileNotFound; // GDI+'s answer for an unknown encoder
    int quality = 90;
    if (parameters)
        for (UINT i = 0; i < parameters->Count; ++i)
        {
            const EncoderParameter& p = parameters->Parameter[i];
            if (IsEqualGUID(p.Guid, EncoderQuality) && p.NumberOfValues >= 1 && p.Value &&
                p.Type == EncoderParameterValueTypeLong)
                quality = static_cast<int>(*static_cast<const ULONG*>(p.Value));
        }
    const PixelBuffer& v = b->view;
    Picture p;
    PictureFormat f = PictureFormat::Bgr24;
    if (v.gray16)
        f = PictureFormat::Gray16;
    else if (v.alpha)
        f = PictureFormat::Bgra32;
    else if (v.bitCount == 8 && v.colours)
        f = PictureFormat::Indexed8;
    if (!p.Allocate(v.width, v.height, f))
        return OutOfMemory;
    p.dpiX = b->dpiX;
    p.dpiY = b->dpiY;
    if (f == PictureFormat::Indexed8)
        p.palette.assign(v.colours, v.colours + v.colourCount);
    for (int y = 0; y < v.height; ++y)
    {
        uint8_t* out = p.pixels.data() + static_cast<size_t>(y) * p.stride;
        const uint8_t* in = v.Row(y);
        if (f == PictureFormat::Gray16 || f == PictureFormat::Indexed8)
        {
            std::memcpy(out, in, static_cast<size_t>(v.width) * (f == PictureFormat::Gray16 ? 2 : 1));
            continue;
        }
        for (int x = 0; x < v.width; ++x)
        {
            const ARGB c = ReadArgb(v, x, y);
            uint8_t* o = out + static_cast<size_t>(x) * (f == PictureFormat::Bgra32 ? 4 : 3);
            o[0] = static_cast<uint8_t>(c);
            o[1] = static_cast<uint8_t>(c >> 8);
            o[2] = static_cast<uint8_t>(c >> 16);
            if (f == PictureFormat::Bgra32)
                o[3] = static_cast<uint8_t>(c >> 24);
        }
    }
    if (!quarnet::gdi::EncodePicture(p, codec->type, bytes, quality))
        return GenericError;
    return Ok;
}

// ---- drawing ----

double PageFactor(const GpGraphics& g)
{
    const int dpi = g.hdc ? GetDeviceCaps(g.hdc, LOGPIXELSX) : 96;
    double f = 1;
    switch (g.pageUnit)
    {
    case UnitPoint:
        f = dpi / 72.0;
        break;
    case UnitInch:
        f = dpi;
        break;
    case UnitDocument:
        f = dpi / 300.0;
        break;
    case UnitMillimeter:
        f = dpi / 25.4;
        break;
    default:
        break;
    }
    return f * g.pageScale;
}

Status Draw(GpGraphics* g, GpImage* image, double x, double y, double w, double h, double sx, double sy, double sw,
            double sh)
{
    auto* b = static_cast<BitmapImpl*>(image);
    if (!g || !b)
        return InvalidParameter;
    if (b->locked || (g->target && g->target->locked))
        return WrongState;
    if (w == 0 || h == 0 || sw <= 0 || sh <= 0)
        return Ok;
    if (g->m[1] != 0 || g->m[2] != 0)
        return NotImplemented;
    const double f = PageFactor(*g);
    quarnet::gdi::BlitSpec spec;
    spec.x0 = (x * g->m[0] + g->m[4]) * f;
    spec.y0 = (y * g->m[3] + g->m[5]) * f;
    spec.x1 = ((x + w) * g->m[0] + g->m[4]) * f;
    spec.y1 = ((y + h) * g->m[3] + g->m[5]) * f;
    // Cut the source part to the picture, moving the destination edges in proportion.
    const double kx = (spec.x1 - spec.x0) / sw;
    const double ky = (spec.y1 - spec.y0) / sh;
    double sx1 = sx + sw, sy1 = sy + sh;
    if (sx < 0)
    {
        spec.x0 -= sx * kx;
        sx = 0;
    }
    if (sy < 0)
    {
        spec.y0 -= sy * ky;
        sy = 0;
    }
    if (sx1 > b->view.width)
    {
        spec.x1 -= (sx1 - b->view.width) * kx;
        sx1 = b->view.width;
    }
    if (sy1 > b->view.height)
    {
        spec.y1 -= (sy1 - b->view.height) * ky;
        sy1 = b->view.height;
    }
    if (sx1 <= sx || sy1 <= sy)
        return Ok;
    spec.srcX = static_cast<int>(sx);
    spec.srcY = static_cast<int>(sy);
    spec.srcWidth = static_cast<int>(std::ceil(sx1)) - spec.srcX;
    spec.srcHeight = static_cast<int>(std::ceil(sy1)) - spec.srcY;
    if (g->interpolation == InterpolationModeNearestNeighbor)
        spec.sampling = (g->pixelOffset == PixelOffsetModeHalf || g->pixelOffset == PixelOffsetModeHighQuality)
                            ? quarnet::gdi::Sampling::NearestCentre
                            : quarnet::gdi::Sampling::NearestNoOffset;
    else
        spec.sampling = quarnet::gdi::Sampling::Smooth;
    spec.alphaBlend = b->view.alpha;
    spec.rop = SRCCOPY;
    return detail::BlitToDC(g->hdc, spec, b->view) ? Ok : InvalidParameter;
}

} // namespace

// ---- startup and codec lists ----

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output)
{
    if (!token || !input)
        return InvalidParameter;
    if (input->GdiplusVersion != 1)
        return UnsupportedGdiplusVersion;
    *token = 1;
    if (output)
        *output = GdiplusStartupOutput{};
    return Ok;
}

void GdiplusShutdown(ULONG_PTR) {}

GpStatus GdipGetImageDecodersSize(UINT* count, UINT* size)
{
    return CodecsSize(true, count, size);
}
GpStatus GdipGetImageDecoders(UINT count, UINT size, ImageCodecInfo* decoders)
{
    return FillCodecs(true, count, size, decoders);
}
GpStatus GdipGetImageEncodersSize(UINT* count, UINT* size)
{
    return CodecsSize(false, count, size);
}
GpStatus GdipGetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders)
{
    return FillCodecs(false, count, size, encoders);
}
Status GetImageDecodersSize(UINT* count, UINT* size)
{
    return GdipGetImageDecodersSize(count, size);
}
Status GetImageDecoders(UINT count, UINT size, ImageCodecInfo* decoders)
{
    return GdipGetImageDecoders(count, size, decoders);
}
Status GetImageEncodersSize(UINT* count, UINT* size)
{
    return GdipGetImageEncodersSize(count, size);
}
Status GetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders)
{
    return GdipGetImageEncoders(count, size, encoders);
}

// ---- graphics ----

GpStatus GdipCreateFromHDC(HDC hdc, GpGraphics** graphics)
{
    if (!graphics)
        return InvalidParameter;
    *graphics = nullptr;
    if (!quarnet::gdi::GetBackend(hdc))
        return InvalidParameter;
    auto g = std::make_unique<GpGraphics>();
    g->hdc = hdc;
    *graphics = g.release();
    return Ok;
}

GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics)
{
    auto* b = static_cast<BitmapImpl*>(image);
    if (!b || !graphics)
        return InvalidParameter;
    *graphics = nullptr;
    if (b->locked)
        return WrongState;
    if (b->view.bitCount < 16 || b->view.gray16)
        return InvalidParameter; // GDI+ draws into indexed and grey bitmaps neither
    const HDC hdc = quarnet::gdi::CreateBackendDC(
        quarnet::gdi::CreatePixelBackend(b->view, static_cast<int>(std::lround(b->dpiX)), DT_RASDISPLAY));
    if (!hdc)
        return OutOfMemory;
    auto g = std::make_unique<GpGraphics>();
    g->hdc = hdc;
    g->ownsDC = true;
    g->target = b;
    *graphics = g.release();
    return Ok;
}

GpStatus GdipDeleteGraphics(GpGraphics* graphics)
{
    if (!graphics)
        return InvalidParameter;
    if (graphics->ownsDC)
        DeleteDC(graphics->hdc);
    delete graphics;
    return Ok;
}

GpStatus GdipSetPageUnit(GpGraphics* g, GpUnit unit)
{
    if (!g || unit < UnitDisplay || unit > UnitMillimeter)
        return InvalidParameter;
    g->pageUnit = unit;
    return Ok;
}

GpStatus GdipGetPageUnit(GpGraphics* g, GpUnit* unit)
{
    if (!g || !unit)
        return InvalidParameter;
    *unit = g->pageUnit;
    return Ok;
}

GpStatus GdipSetPageScale(GpGraphics* g, REAL scale)
{
    if (!g || !(scale > 0) || !std::isfinite(scale))
        return InvalidParameter;
    g->pageScale = scale;
    return Ok;
}

GpStatus GdipTranslateWorldTransform(GpGraphics* g, REAL dx, REAL dy, GpMatrixOrder order)
{
    if (!g || !std::isfinite(dx) || !std::isfinite(dy))
        return InvalidParameter;
    if (order == MatrixOrderAppend)
    {
        g->m[4] += dx;
        g->m[5] += dy;
    }
    else
    {
        g->m[4] += dx * g->m[0] + dy * g->m[2];
        g->m[5] += dx * g->m[1] + dy * g->m[3];
    }
    return Ok;
}

GpStatus GdipScaleWorldTransform(GpGraphics* g, REAL sx, REAL sy, GpMatrixOrder order)
{
    if (!g || !std::isfinite(sx) || !std::isfinite(sy))
        return InvalidParameter;
    if (order == MatrixOrderAppend)
    {
        g->m[0] *= sx;
        g->m[2] *= sx;
        g->m[4] *= sx;
        g->m[1] *= sy;
        g->m[3] *= sy;
        g->m[5] *= sy;
    }
    else
    {
        g->m[0] *= sx;
        g->m[1] *= sx;
        g->m[2] *= sy;
        g->m[3] *= sy;
    }
    return Ok;
}

GpStatus GdipResetWorldTransform(GpGraphics* g)
{
    if (!g)
        return InvalidParameter;
    const REAL identity[6] = {1, 0, 0, 1, 0, 0};
    std::memcpy(g->m, identity, sizeof(identity));
    return Ok;
}

GpStatus GdipGetWorldTransformElements(GpGraphics* g, REAL elements[6])
{
    if (!g || !elements)
        return InvalidParameter;
    std::memcpy(elements, g->m, sizeof(g->m));
    return Ok;
}

GpStatus GdipSetInterpolationMode(GpGraphics* g, InterpolationMode mode)
{
    if (!g || mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic)
        return InvalidParameter;
    // Default and low quality are bilinear; high quality is bicubic.
    if (mode == InterpolationModeDefault || mode == InterpolationModeLowQuality)
        mode = InterpolationModeBilinear;
    else if (mode == InterpolationModeHighQuality)
        mode = InterpolationModeHighQualityBicubic;
    g->interpolation = mode;
    return Ok;
}

GpStatus GdipGetInterpolationMode(GpGraphics* g, InterpolationMode* mode)
{
    if (!g || !mode)
        return InvalidParameter;
    *mode = g->interpolation;
    return Ok;
}

GpStatus GdipSetPixelOffsetMode(GpGraphics* g, PixelOffsetMode mode)
{
    if (!g || mode < PixelOffsetModeDefault || mode > PixelOffsetModeHalf)
        return InvalidParameter;
    g->pixelOffset = mode;
    return Ok;
}

GpStatus GdipGetPixelOffsetMode(GpGraphics* g, PixelOffsetMode* mode)
{
    if (!g || !mode)
        return InvalidParameter;
    *mode = g->pixelOffset;
    return Ok;
}

GpStatus GdipDrawImageRectI(GpGraphics* g, GpImage* image, INT x, INT y, INT width, INT height)
{
    auto* b = static_cast<BitmapImpl*>(image);
    if (!b)
        return InvalidParameter;
    return Draw(g, image, x, y, width, height, 0, 0, b->view.width, b->view.height);
}

GpStatus GdipDrawImageRect(GpGraphics* g, GpImage* image, REAL x, REAL y, REAL width, REAL height)
{
    auto* b = static_cast<BitmapImpl*>(image);
    if (!b || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height))
        return InvalidParameter;
    return Draw(g, image, x, y, width, height, 0, 0, b->view.width, b->view.height);
}

GpStatus GdipDrawImageI(GpGraphics* g, GpImage* image, INT x, INT y)
{
    auto* b = static_cast<BitmapImpl*>(image);
    if (!b || !g)
        return InvalidParameter;
    // The picture keeps its physical size: pixels scaled by the device's and the picture's resolutions.
    const int dpi = GetDeviceCaps(g->hdc, LOGPIXELSX);
    const double w = b->view.width * (dpi > 0 ? dpi : 96) / static_cast<double>(b->dpiX > 0 ? b->dpiX : 96);
    const double h = b->view.height * (dpi > 0 ? dpi : 96) / static_cast<double>(b->dpiY > 0 ? b->dpiY : 96);
    return Draw(g, image, x, y, w, h, 0, 0, b->view.width, b->view.height);
}

GpStatus GdipDrawImageRectRectI(GpGraphics* g, GpImage* image, INT dstX, INT dstY, INT dstWidth, INT dstHeight,
                                INT srcX, INT srcY, INT srcWidth, INT srcHeight, GpUnit srcUnit, const void*,
                                DrawImageAbort, void*)
{
    if (srcUnit != UnitPixel)
        return NotImplemented;
    return Draw(g, image, dstX, dstY, dstWidth, dstHeight, srcX, srcY, srcWidth, srcHeight);
}

// ---- bitmaps ----

GpStatus GdipCreateBitmapFromGdiDib(const BITMAPINFO* info, void* bits, GpBitmap** bitmap)
{
    if (!bitmap)
        return InvalidParameter;
    *bitmap = nullptr;
    auto b = std::make_unique<BitmapImpl>();
    if (!bits || !detail::DescribePackedDib(info, bits, b->view, b->colours))
        return InvalidParameter;
    b->view.colours = b->colours.empty() ? nullptr : b->colours.data();
    switch (b->view.bitCount)
    {
    case 1:
        b->format = PixelFormat1bppIndexed;
        break;
    case 4:
        b->format = PixelFormat4bppIndexed;
        break;
    case 8:
        b->format = PixelFormat8bppIndexed;
        break;
    case 16:
        b->format = b->view.greenMask == 0x07E0 ? PixelFormat16bppRGB565 : PixelFormat16bppRGB555;
        break;
    case 24:
        b->format = PixelFormat24bppRGB;
        break;
    default:
        b->format = PixelFormat32bppRGB;
        break;
    }
    const LONG ppmX = info->bmiHeader.biXPelsPerMeter;
    const LONG ppmY = info->bmiHeader.biYPelsPerMeter;
    if (ppmX > 0 && ppmY > 0)
    {
        b->dpiX = static_cast<REAL>(ppmX * 0.0254);
        b->dpiY = static_cast<REAL>(ppmY * 0.0254);
    }
    *bitmap = b.release();
    return Ok;
}

GpStatus GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap)
{
    if (!bitmap)
        return InvalidParameter;
    *bitmap = nullptr;
    std::vector<uint8_t> bytes;
    Status s = ReadStream(stream, bytes);
    if (s != Ok)
        return s;
    std::unique_ptr<BitmapImpl> b;
    s = Decode(bytes, b);
    if (s == Ok)
        *bitmap = b.release();
    return s;
}

GpStatus GdipCreateBitmapFromFile(const WCHAR* fileName, GpBitmap** bitmap)
{
    if (!bitmap)
        return InvalidParameter;
    *bitmap = nullptr;
    std::vector<uint8_t> bytes;
    Status s = ReadFile(fileName, bytes);
    if (s != Ok)
        return s;
    std::unique_ptr<BitmapImpl> b;
    s = Decode(bytes, b);
    if (s == Ok)
        *bitmap = b.release();
    return s;
}

GpStatus GdipLoadImageFromFile(const WCHAR* fileName, GpImage** image)
{
    if (!image)
        return InvalidParameter;
    GpBitmap* b = nullptr;
    const Status s = GdipCreateBitmapFromFile(fileName, &b);
    *image = b;
    return s;
}

GpStatus GdipLoadImageFromStream(IStream* stream, GpImage** image)
{
    if (!image)
        return InvalidParameter;
    GpBitmap* b = nullptr;
    const Status s = GdipCreateBitmapFromStream(stream, &b);
    *image = b;
    return s;
}

GpStatus GdipCreateBitmapFromHBITMAP(HBITMAP hbm, HPALETTE, GpBitmap** bitmap)
{
    if (!bitmap)
        return InvalidParameter;
    *bitmap = nullptr;
    auto source = detail::LookupAs<detail::BitmapObject>(hbm, detail::Kind::Bitmap);
    if (!source || !source->pixels.IsValid())
        return InvalidParameter;
    const PixelBuffer& in = source->pixels;
    const bool indexed = in.bitCount == 8 && !source->colours.empty();
    Picture p;
    const PictureFormat f =
        indexed ? PictureFormat::Indexed8 : (in.bitCount == 32 ? PictureFormat::Bgra32 : PictureFormat::Bgr24);
    if (!p.Allocate(in.width, in.height, f))
        return OutOfMemory;
    if (indexed)
        p.palette = source->colours;
    const detail::PixelCodec codec(in);
    for (int y = 0; y < in.height; ++y)
    {
        uint8_t* out = p.pixels.data() + static_cast<size_t>(y) * p.stride;
        if (indexed)
        {
            std::memcpy(out, in.Row(y), static_cast<size_t>(in.width));
            continue;
        }
        const int bytes = f == PictureFormat::Bgra32 ? 4 : 3;
        for (int x = 0; x < in.width; ++x)
        {
            const uint32_t c = codec.Read(in.Row(y), x);
            uint8_t* o = out + static_cast<size_t>(x) * bytes;
            o[0] = static_cast<uint8_t>(c);
            o[1] = static_cast<uint8_t>(c >> 8);
            o[2] = static_cast<uint8_t>(c >> 16);
            if (bytes == 4)
                o[3] = 255;
        }
    }
    auto b = std::make_unique<BitmapImpl>();
    AdoptPicture(*b, std::move(p));
    if (f == PictureFormat::Bgra32)
    {
        // A GDI bitmap has no alpha.
        b->format = PixelFormat32bppRGB;
        b->view.alpha = false;
    }
    *bitmap = b.release();
    return Ok;
}

GpStatus GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                   GpBitmap** bitmap)
{
    if (!bitmap)
        return InvalidParameter;
    *bitmap = nullptr;
    std::unique_ptr<BitmapImpl> b;
    if (!scan0)
    {
        const Status s = NewBitmap(width, height, format, b);
        if (s == Ok)
            *bitmap = b.release();
        return s;
    }
    // Pixels the caller owns: a negative stride means rows from the bottom up.
    int bits = 0;
    switch (format)
    {
    case PixelFormat24bppRGB:
        bits = 24;
        break;
    case PixelFormat32bppRGB:
    case PixelFormat32bppARGB:
        bits = 32;
        break;
    case PixelFormat16bppGrayScale:
        bits = 16;
        break;
    default:
        return NotImplemented;
    }
    const int64_t minimum = static_cast<int64_t>(width) * bits / 8;
    if (width <= 0 || height <= 0 || std::abs(static_cast<int64_t>(stride)) < minimum || stride % 4 != 0)
        return InvalidParameter;
    b = std::make_unique<BitmapImpl>();
    PixelBuffer& v = b->view;
    v.width = width;
    v.height = height;
    v.bitCount = bits;
    v.alpha = format == PixelFormat32bppARGB;
    v.gray16 = format == PixelFormat16bppGrayScale;
    if (stride >= 0)
    {
        v.bits = scan0;
        v.stride = stride;
    }
    else
    {
        v.bits = scan0 + static_cast<ptrdiff_t>(stride) * (height - 1);
        v.stride = -stride;
        v.bottomUp = true;
    }
    b->format = format;
    *bitmap = b.release();
    return Ok;
}

GpStatus GdipCreateHBITMAPFromBitmap(GpBitmap* handle, HBITMAP* hbm, ARGB background)
{
    auto* bitmap = static_cast<BitmapImpl*>(handle);
    if (!bitmap || !hbm)
        return InvalidParameter;
    *hbm = nullptr;
    if (bitmap->locked)
        return WrongState;
    const PixelBuffer& v = bitmap->view;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = v.width;
    info.bmiHeader.biHeight = v.height; // bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP result = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!result)
        return OutOfMemory;
    const int stride = v.width * 4;
    const uint32_t bgA = background >> 24;
    for (int y = 0; y < v.height; ++y)
    {
        auto* row = static_cast<uint8_t*>(bits) + static_cast<size_t>(v.height - 1 - y) * stride;
        for (int x = 0; x < v.width; ++x)
        {
            const ARGB c = ReadArgb(v, x, y);
            const uint32_t a = c >> 24;
            uint8_t* o = row + static_cast<size_t>(x) * 4;
            for (int k = 0; k < 3; ++k)
            {
                const uint32_t s = (c >> (8 * k)) & 0xFF;
                const uint32_t d = (background >> (8 * k)) & 0xFF;
                o[k] = static_cast<uint8_t>((s * a + d * (255 - a) + 127) / 255);
            }
            o[3] = static_cast<uint8_t>(std::max(a, bgA));
        }
    }
    *hbm = result;
    return Ok;
}

GpStatus GdipBitmapGetPixel(GpBitmap* handle, INT x, INT y, ARGB* color)
{
    auto* bitmap = static_cast<BitmapImpl*>(handle);
    if (!bitmap || !color || x < 0 || y < 0 || x >= bitmap->view.width || y >= bitmap->view.height)
        return InvalidParameter;
    if (bitmap->locked)
        return WrongState;
    *color = ReadArgb(bitmap->view, x, y);
    return Ok;
}

GpStatus GdipBitmapSetPixel(GpBitmap* handle, INT x, INT y, ARGB color)
{
    auto* bitmap = static_cast<BitmapImpl*>(handle);
    if (!bitmap || x < 0 || y < 0 || x >= bitmap->view.width || y >= bitmap->view.height)
        return InvalidParameter;
    if (bitmap->locked)
        return WrongState;
    if (bitmap->view.bitCount <= 8 || bitmap->view.gray16)
        return InvalidParameter; // as GDI+: no SetPixel on indexed or grey pictures
    WriteArgb(bitmap->view, x, y, color);
    return Ok;
}

GpStatus GdipBitmapLockBits(GpBitmap* handle, const GpRect* rect, UINT flags, PixelFormat format, BitmapData* data)
{
    auto* b = static_cast<BitmapImpl*>(handle);
    if (!b || !data || !(flags & (ImageLockModeRead | ImageLockModeWrite)))
        return InvalidParameter;
    if (b->locked)
        return WrongState;
    const PixelBuffer& v = b->view;
    const Rect r = rect ? *rect : Rect(0, 0, v.width, v.height);
    if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.Width > v.width - r.X || r.Height > v.height - r.Y)
        return InvalidParameter;
    int bytes = 0;
    switch (format)
    {
    case PixelFormat24bppRGB:
        bytes = 3;
        break;
    case PixelFormat32bppRGB:
    case PixelFormat32bppARGB:
    case PixelFormat32bppPARGB:
        bytes = 4;
        break;
    case PixelFormat16bppGrayScale:
        bytes = 2;
        break;
    case PixelFormat8bppIndexed:
        bytes = 1;
        break;
    default:
        if (format != b->format)
            return NotImplemented;
        break;
    }
    const bool direct = format == b->format && v.bitCount >= 8 && !(flags & ImageLockModeUserInputBuf);
    // 1- and 4-bit pictures in their own format: rows of packed pixels starting at a whole byte.
    const bool packed = format == b->format && v.bitCount < 8;
    if (packed && (static_cast<int64_t>(r.X) * v.bitCount) % 8 != 0)
        return NotImplemented;
    if (!direct && !packed &&
        ((format == PixelFormat8bppIndexed && b->format != PixelFormat8bppIndexed) ||
         (format == PixelFormat16bppGrayScale && !v.gray16) || bytes == 0))
        return NotImplemented;
    b->lockRect = r;
    b->lockFlags = flags;
    b->lockFormat = format;
    b->lockDirect = direct;
    if (direct)
    {
        const int pixelBytes = v.bitCount / 8;
        uint8_t* first = v.Row(r.Y) + static_cast<size_t>(r.X) * pixelBytes;
        b->lockScan0 = first;
        b->lockStride = v.bottomUp ? -v.stride : v.stride;
    }
    else if (flags & ImageLockModeUserInputBuf)
    {
        const int64_t rowBytes =
            packed ? (static_cast<int64_t>(r.Width) * v.bitCount + 7) / 8 : static_cast<int64_t>(r.Width) * bytes;
        if (!data->Scan0 || std::abs(static_cast<int64_t>(data->Stride)) < rowBytes)
            return InvalidParameter;
        b->lockScan0 = static_cast<BYTE*>(data->Scan0);
        b->lockStride = data->Stride;
    }
    else
    {
        const int stride = quarnet::gdi::DibStride(r.Width, packed ? v.bitCount : bytes * 8);
        b->lockBuffer.assign(static_cast<size_t>(stride) * r.Height, 0);
        b->lockScan0 = b->lockBuffer.data();
        b->lockStride = stride;
    }
    if (!direct && (flags & ImageLockModeRead))
        for (int y = 0; y < r.Height; ++y)
        {
            BYTE* row = b->lockScan0 + static_cast<ptrdiff_t>(y) * b->lockStride;
            if (packed)
            {
                std::memcpy(row, v.Row(r.Y + y) + static_cast<size_t>(r.X) * v.bitCount / 8,
                            (static_cast<size_t>(r.Width) * v.bitCount + 7) / 8);
                continue;
            }
            if (format == PixelFormat16bppGrayScale)
            {
                std::memcpy(row, v.Row(r.Y + y) + static_cast<size_t>(r.X) * 2, static_cast<size_t>(r.Width) * 2);
                continue;
            }
            if (format == PixelFormat8bppIndexed)
            {
                std::memcpy(row, v.Row(r.Y + y) + r.X, static_cast<size_t>(r.Width));
                continue;
            }
            for (int x = 0; x < r.Width; ++x)
            {
                ARGB c = ReadArgb(v, r.X + x, r.Y + y);
                if (format == PixelFormat32bppPARGB)
                {
                    const uint32_t a = c >> 24;
                    ARGB p = c & 0xFF000000u;
                    for (int k = 0; k < 3; ++k)
                        p |= ((((c >> (8 * k)) & 0xFF) * a + 127) / 255) << (8 * k);
                    c = p;
                }
                else if (format == PixelFormat32bppRGB)
                    c |= 0xFF000000u;
                std::memcpy(row + static_cast<size_t>(x) * bytes, &c, static_cast<size_t>(bytes));
            }
        }
    data->Width = static_cast<UINT>(r.Width);
    data->Height = static_cast<UINT>(r.Height);
    data->Stride = b->lockStride;
    data->PixelFormat = format;
    data->Scan0 = b->lockScan0;
    data->Reserved = 0;
    b->locked = true;
    return Ok;
}

GpStatus GdipBitmapUnlockBits(GpBitmap* handle, BitmapData* data)
{
    auto* b = static_cast<BitmapImpl*>(handle);
    if (!b || !data)
        return InvalidParameter;
    if (!b->locked)
        return WrongState;
    const PixelBuffer& v = b->view;
    const Rect r = b->lockRect;
    if (!b->lockDirect && (b->lockFlags & ImageLockModeWrite))
    {
        const PixelFormat format = b->lockFormat;
        if (format == b->format && v.bitCount < 8)
        {
            // Whole bytes as they are; the pixels of a last partial byte that lie beyond the
            // rectangle keep their bits.
            const size_t bits = static_cast<size_t>(r.Width) * v.bitCount;
            const size_t whole = bits / 8;
            const int rest = static_cast<int>(bits % 8);
            for (int y = 0; y < r.Height; ++y)
            {
                const BYTE* row = b->lockScan0 + static_cast<ptrdiff_t>(y) * b->lockStride;
                uint8_t* target = v.Row(r.Y + y) + static_cast<size_t>(r.X) * v.bitCount / 8;
                std::memcpy(target, row, whole);
                if (rest)
                {
                    const uint8_t mask = static_cast<uint8_t>(0xFF00 >> rest);
                    target[whole] = static_cast<uint8_t>((target[whole] & ~mask) | (row[whole] & mask));
                }
            }
            b->lockBuffer.clear();
            b->lockBuffer.shrink_to_fit();
            b->lockScan0 = nullptr;
            b->locked = false;
            return Ok;
        }
        const int bytes = format == PixelFormat24bppRGB         ? 3
                          : format == PixelFormat16bppGrayScale ? 2
                          : format == PixelFormat8bppIndexed    ? 1
                                                                : 4;
        for (int y = 0; y < r.Height; ++y)
        {
            const BYTE* row = b->lockScan0 + static_cast<ptrdiff_t>(y) * b->lockStride;
            if (bytes <= 2)
            {
                std::memcpy(v.Row(r.Y + y) + static_cast<size_t>(r.X) * bytes, row,
                            static_cast<size_t>(r.Width) * bytes);
                continue;
            }
            for (int x = 0; x < r.Width; ++x)
            {
                ARGB c = 0xFF000000u;
                std::memcpy(&c, row + static_cast<size_t>(x) * bytes, static_cast<size_t>(bytes));
                if (bytes == 3)
                    c |= 0xFF000000u;
                if (format == PixelFormat32bppPARGB && (c >> 24) != 0)
                {
                    const uint32_t a = c >> 24;
                    ARGB s = c & 0xFF000000u;
                    for (int k = 0; k < 3; ++k)
                        s |= std::min<uint32_t>(255, (((c >> (8 * k)) & 0xFF) * 255 + a / 2) / a) << (8 * k);
                    c = s;
                }
                WriteArgb(v, r.X + x, r.Y + y, c);
            }
        }
    }
    b->lockBuffer.clear();
    b->lockBuffer.shrink_to_fit();
    b->lockScan0 = nullptr;
    b->locked = false;
    return Ok;
}

GpStatus GdipGetImageWidth(GpImage* image, UINT* width)
{
    auto* b = static_cast<BitmapImpl*>(image);
    if (!b || !width)
        return InvalidParameter;
    *width = static_cast<UINT>(b->view.width);
    return Ok;
}

GpStatus GdipGetImageHeight(GpImage* image, UINT* height)
{
    auto* b = static_cast<BitmapImpl*>(image);
    if (!b || !height)
        return InvalidParameter;
    *height = static_cast<UINT>(b->view.height);
    return Ok;
}

GpStatus GdipGetImagePixelFormat(GpImage* image, PixelFormat* format)
{
    auto* b = static_cast<BitmapImpl*>(image);
    if (!b || !format)
        return InvalidParameter;
    *format = b->format;
    return Ok;
}

GpStatus GdipGetImagePaletteSize(GpImage* image, INT* size)
{
    auto* b = static_cast<BitmapImpl*>(image);
    if (!b || !size)
        return InvalidParameter;
    const int count = b->view.bitCount <= 8 ? b->view.colourCount : 0;
    *size = static_cast<INT>(sizeof(ColorPalette) + sizeof(ARGB) * (count > 0 ? count - 1 : 0));
    return Ok;
}

GpStatus GdipGetImagePalette(GpImage* image, ColorPalette* palette, INT size)
{
    auto* b = static_cast<BitmapImpl*>(image);
    INT needed = 0;
    if (!palette || GdipGetImagePaletteSize(image, &needed) != Ok || size < needed)
        return InvalidParameter;
    const int count = b->view.bitCount <= 8 ? b->view.colourCount : 0;
    palette->Flags = 0;
    palette->Count = static_cast<UINT>(count);
    bool grey = count > 0;
    for (int i = 0; i < count; ++i)
    {
        const RGBQUAD& q = b->view.colours[i];
        palette->Entries[i] = 0xFF000000u | (ARGB(q.rgbRed) << 16) | (ARGB(q.rgbGreen) << 8) | q.rgbBlue;
        grey = grey && q.rgbRed == q.rgbGreen && q.rgbGreen == q.rgbBlue;
    }
    if (grey)
        palette->Flags |= PaletteFlagsGrayScale;
    return Ok;
}

GpStatus GdipSetImagePalette(GpImage* image, const ColorPalette* palette)
{
    auto* b = static_cast<BitmapImpl*>(image);
    if (!b || !palette || b->view.bitCount > 8 || palette->Count == 0 || palette->Count > 256)
        return InvalidParameter;
    if (b->locked)
        return WrongState;
    std::vector<RGBQUAD> table(palette->Count);
    for (UINT i = 0; i < palette->Count; ++i)
    {
        const ARGB c = palette->Entries[i];
        table[i] = RGBQUAD{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16), 0};
    }
    // Pixels index into at least as many entries as their bits can reach.
    table.resize(std::max<size_t>(table.size(), size_t(1) << b->view.bitCount), RGBQUAD{0, 0, 0, 0});
    if (b->picture.format == PictureFormat::Indexed8 && b->view.bits == b->picture.pixels.data())
    {
        b->picture.palette = std::move(table);
        b->view.colours = b->picture.palette.data();
        b->view.colourCount = static_cast<int>(b->picture.palette.size());
    }
    else
    {
        b->colours = std::move(table);
        b->view.colours = b->colours.data();
        b->view.colourCount = static_cast<int>(b->colours.size());
    }
    return Ok;
}

GpStatus GdipGetImageHorizontalResolution(GpImage* image, REAL* dpi)
{
    auto* b = static_cast<BitmapImpl*>(image);
    if (!b || !dpi)
        return InvalidParameter;
    *dpi = b->dpiX;
    return Ok;
}

GpStatus GdipGetImageVerticalResolution(GpImage* image, REAL* dpi)
{
    auto* b = static_cast<BitmapImpl*>(image);
    if (!b || !dpi)
        return InvalidParameter;
    *dpi = b->dpiY;
    return Ok;
}

GpStatus GdipGetImageRawFormat(GpImage* image, GUID* format)
{
    auto* b = static_cast<BitmapImpl*>(image);
    if (!b || !format)
        return InvalidParameter;
    *format = b->rawFormat;
    return Ok;
}

GpStatus GdipDisposeImage(GpImage* image)
{
    if (!image)
        return InvalidParameter;
    delete image;
    return Ok;
}

GpStatus GdipSaveImageToFile(GpImage* image, const WCHAR* fileName, const CLSID* encoder,
                             const EncoderParameters* parameters)
{
    std::vector<uint8_t> bytes;
    const Status s = Encode(image, encoder, parameters, bytes);
    if (s != Ok)
        return s;
    const std::string path = Utf8Path(fileName);
    if (path.empty())
        return InvalidParameter;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return Win32Error;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed)
    {
        std::remove(path.c_str());
        return Win32Error;
    }
    return Ok;
}

GpStatus GdipSaveImageToStream(GpImage* image, IStream* stream, const CLSID* encoder,
                               const EncoderParameters* parameters)
{
    if (!stream)
        return InvalidParameter;
    std::vector<uint8_t> bytes;
    const Status s = Encode(image, encoder, parameters, bytes);
    if (s != Ok)
        return s;
    size_t done = 0;
    while (done < bytes.size())
    {
        const ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size() - done, 1u << 20));
        ULONG written = 0;
        if (FAILED(stream->Write(bytes.data() + done, chunk, &written)) || written == 0)
            return Win32Error;
        done += written;
    }
    return Ok;
}

// ---- classes ----

Image::Image(const WCHAR* fileName, BOOL)
{
    GpImage* image = nullptr;
    lastResult = GdipLoadImageFromFile(fileName, &image);
    nativeImage = image;
}

Image::Image(IStream* stream, BOOL)
{
    GpImage* image = nullptr;
    lastResult = GdipLoadImageFromStream(stream, &image);
    nativeImage = image;
}

Image::~Image()
{
    if (nativeImage)
        GdipDisposeImage(nativeImage);
}

Image* Image::FromFile(const WCHAR* fileName, BOOL icm)
{
    return new Image(fileName, icm);
}

Image* Image::FromStream(IStream* stream, BOOL icm)
{
    return new Image(stream, icm);
}

UINT Image::GetWidth()
{
    UINT w = 0;
    SetStatus(GdipGetImageWidth(nativeImage, &w));
    return w;
}

UINT Image::GetHeight()
{
    UINT h = 0;
    SetStatus(GdipGetImageHeight(nativeImage, &h));
    return h;
}

PixelFormat Image::GetPixelFormat()
{
    PixelFormat f = PixelFormatUndefined;
    SetStatus(GdipGetImagePixelFormat(nativeImage, &f));
    return f;
}

INT Image::GetPaletteSize()
{
    INT size = 0;
    SetStatus(GdipGetImagePaletteSize(nativeImage, &size));
    return size;
}

Status Image::GetPalette(ColorPalette* palette, INT size)
{
    return SetStatus(GdipGetImagePalette(nativeImage, palette, size));
}

Status Image::SetPalette(const ColorPalette* palette)
{
    return SetStatus(GdipSetImagePalette(nativeImage, palette));
}

REAL Image::GetHorizontalResolution()
{
    REAL d = 0;
    SetStatus(GdipGetImageHorizontalResolution(nativeImage, &d));
    return d;
}

REAL Image::GetVerticalResolution()
{
    REAL d = 0;
    SetStatus(GdipGetImageVerticalResolution(nativeImage, &d));
    return d;
}

Status Image::GetRawFormat(GUID* format)
{
    return SetStatus(GdipGetImageRawFormat(nativeImage, format));
}

Status Image::Save(const WCHAR* fileName, const CLSID* encoder, const EncoderParameters* parameters)
{
    return SetStatus(GdipSaveImageToFile(nativeImage, fileName, encoder, parameters));
}

Status Image::Save(IStream* stream, const CLSID* encoder, const EncoderParameters* parameters)
{
    return SetStatus(GdipSaveImageToStream(nativeImage, stream, encoder, parameters));
}

Bitmap::Bitmap(const BITMAPINFO* info, void* bits)
{
    GpBitmap* b = nullptr;
    lastResult = GdipCreateBitmapFromGdiDib(info, bits, &b);
    nativeImage = b;
}

Bitmap::Bitmap(IStream* stream, BOOL)
{
    GpBitmap* b = nullptr;
    lastResult = GdipCreateBitmapFromStream(stream, &b);
    nativeImage = b;
}

Bitmap::Bitmap(const WCHAR* fileName, BOOL)
{
    GpBitmap* b = nullptr;
    lastResult = GdipCreateBitmapFromFile(fileName, &b);
    nativeImage = b;
}

Bitmap::Bitmap(HBITMAP hbm, HPALETTE palette)
{
    GpBitmap* b = nullptr;
    lastResult = GdipCreateBitmapFromHBITMAP(hbm, palette, &b);
    nativeImage = b;
}

Bitmap::Bitmap(INT width, INT height, PixelFormat format)
{
    GpBitmap* b = nullptr;
    lastResult = GdipCreateBitmapFromScan0(width, height, 0, format, nullptr, &b);
    nativeImage = b;
}

Bitmap::Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0)
{
    GpBitmap* b = nullptr;
    lastResult = GdipCreateBitmapFromScan0(width, height, stride, format, scan0, &b);
    nativeImage = b;
}

Bitmap* Bitmap::FromFile(const WCHAR* fileName, BOOL icm)
{
    return new Bitmap(fileName, icm);
}

Bitmap* Bitmap::FromStream(IStream* stream, BOOL icm)
{
    return new Bitmap(stream, icm);
}

Bitmap* Bitmap::FromHBITMAP(HBITMAP hbm, HPALETTE palette)
{
    return new Bitmap(hbm, palette);
}

Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data)
{
    return SetStatus(GdipBitmapLockBits(Native(), rect, flags, format, data));
}

Status Bitmap::UnlockBits(BitmapData* data)
{
    return SetStatus(GdipBitmapUnlockBits(Native(), data));
}

Status Bitmap::GetPixel(INT x, INT y, Color* color)
{
    ARGB c = 0;
    const Status s = GdipBitmapGetPixel(Native(), x, y, &c);
    if (s == Ok && color)
        color->SetValue(c);
    return SetStatus(s);
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color)
{
    return SetStatus(GdipBitmapSetPixel(Native(), x, y, color.GetValue()));
}

Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* hbm)
{
    return SetStatus(GdipCreateHBITMAPFromBitmap(Native(), hbm, background.GetValue()));
}

Graphics::Graphics(HDC hdc)
{
    lastResult = GdipCreateFromHDC(hdc, &nativeGraphics);
}

Graphics::Graphics(Image* image)
{
    lastResult = image ? GdipGetImageGraphicsContext(image->nativeImage, &nativeGraphics) : InvalidParameter;
}

Graphics::~Graphics()
{
    if (nativeGraphics)
        GdipDeleteGraphics(nativeGraphics);
}

Unit Graphics::GetPageUnit()
{
    Unit u = UnitDisplay;
    SetStatus(GdipGetPageUnit(nativeGraphics, &u));
    return u;
}

InterpolationMode Graphics::GetInterpolationMode()
{
    InterpolationMode m = InterpolationModeInvalid;
    SetStatus(GdipGetInterpolationMode(nativeGraphics, &m));
    return m;
}

PixelOffsetMode Graphics::GetPixelOffsetMode()
{
    PixelOffsetMode m = PixelOffsetModeInvalid;
    SetStatus(GdipGetPixelOffsetMode(nativeGraphics, &m));
    return m;
}

Status Graphics::DrawImage(Image* image, INT x, INT y)
{
    return SetStatus(GdipDrawImageI(nativeGraphics, image ? image->nativeImage : nullptr, x, y));
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height)
{
    return SetStatus(GdipDrawImageRectI(nativeGraphics, image ? image->nativeImage : nullptr, x, y, width, height));
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height)
{
    return SetStatus(GdipDrawImageRect(nativeGraphics, image ? image->nativeImage : nullptr, x, y, width, height));
}

Status Graphics::DrawImage(Image* image, const Rect& dest, INT srcX, INT srcY, INT srcWidth, INT srcHeight,
                           Unit srcUnit, const void* attributes, DrawImageAbort callback, void* callbackData)
{
    return SetStatus(GdipDrawImageRectRectI(nativeGraphics, image ? image->nativeImage : nullptr, dest.X, dest.Y,
                                            dest.Width, dest.Height, srcX, srcY, srcWidth, srcHeight, srcUnit,
                                            attributes, callback, callbackData));
}

} // namespace Gdiplus
