/*
 * Implements a GDI+ style interface in two layers: flat Gdip functions that check arguments and do
 * the work, and thin classes that own a native pointer and record the status of their calls. Image
 * drawing ends in Draw, which carries the destination through the world transform and the page
 * unit, then either plays a metafile or blits pixels to the device context. A graphics may wrap a
 * caller's context, a bitmap's pixels or a metafile being recorded, and deleting the last kind is
 * what ends the recording. Codec queries take two steps, first the size and then the filling of
 * one block whose layout both steps must agree on.
 */
#include "gdi/detail/GdiPlusImpl.h"

#include "gdi/Metafile.h"
#include "gdi/Picture.h"
#include "gdi/detail/Objects.h"
#include "gdi/detail/Pixels.h"
#include "win/CodePage.h"
#include "win/FileSystem.h"

#include <algorithm>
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

namespace
{

// ---- codec lists ----

std::u16string Utf16(const char* s)
{
    // Widens byte by byte, so it suits plain ASCII names. The cast through unsigned char stops a
    // byte such as 0xE9 from being sign-extended to 0xFFE9.
    std::u16string out;
    for (; *s; ++s)
        out += static_cast<char16_t>(static_cast<unsigned char>(*s));
    return out;
}

struct CodecSignature
{
    // Patterns of one codec must have equal lengths, because FillCodecs reports only the first
    // one's length as SigSize.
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
        // A type without a signature here is still listed, with SigCount and SigSize 0.
        return {};
    }
}

std::vector<const quarnet::gdi::CodecInfo*> CodecsWhere(bool decoders)
{
    // The list holds pointers into PictureCodecs, in its order, and the size and fill steps both
    // build it here so that their counts match.
    std::vector<const quarnet::gdi::CodecInfo*> list;
    for (const auto& c : quarnet::gdi::PictureCodecs())
        if (decoders ? c.decoder : c.encoder)
            list.push_back(&c);
    return list;
}

size_t CodecBlockSize(const std::vector<const quarnet::gdi::CodecInfo*>& list)
{
    // Must mirror what FillCodecs writes: the array of structures, then for each codec five
    // terminated strings, its patterns and its masks.
    size_t size = list.size() * sizeof(ImageCodecInfo);
    for (const auto* c : list)
    {
        // The empty string stands for DllName, which still takes one terminator in the block.
        for (const char* s : {c->codecName, "", c->formatDescription, c->filenameExtension, c->mimeType})
            size += (std::strlen(s) + 1) * sizeof(WCHAR);
        // Counted twice, once for the pattern and once for its mask. GIF needs 2 * (6 + 6) = 24
        // bytes.
        for (const auto& p : SignatureOf(c->type).patterns)
            size += 2 * p.size();
    }
    return size;
}

Status CodecsSize(bool decoders, UINT* count, UINT* size)
{
    // Both outputs are required and stay untouched on failure.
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
    // The count must match exactly, since the strings start right behind that many structures; a
    // larger size is accepted.
    if (!out || count != list.size() || size < CodecBlockSize(list))
        return InvalidParameter;
    // Variable data follows the array. Each codec's patterns and masks together take an even
    // number of bytes, so the next codec's strings stay aligned for WCHAR.
    auto* cursor = reinterpret_cast<uint8_t*>(out + list.size());
    // Copies one string with its terminator, moves the shared cursor past it and returns where it
    // begins. The pointers in the structures therefore live only as long as the caller's block.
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
        // The patterns lie one after another without separators; a reader steps through them by
        // SigSize.
        info.SigPattern = cursor;
        for (const auto& p : sig.patterns)
        {
            std::memcpy(cursor, p.data(), p.size());
            cursor += p.size();
        }
        info.SigMask = cursor;
        for (const auto& p : sig.patterns)
        {
            // A mask of 0xFF makes every bit of the pattern count in a comparison.
            std::memset(cursor, 0xFF, p.size());
            cursor += p.size();
        }
    }
    return Ok;
}

// ---- drawing ----

double PageFactor(const GpGraphics& g)
{
    // Gives the number of pixels per page unit, using the horizontal resolution for both axes, or
    // 96 dpi when there is no context.
    const int dpi = g.hdc ? GetDeviceCaps(g.hdc, LOGPIXELSX) : 96;
    double f = 1;
    // At 96 dpi a point is 96 / 72 = 1.33 pixels and an inch is 96. Units not listed, such as
    // pixels, keep the factor 1.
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
    // The page scale multiplies the unit: inches at 96 dpi with a scale of 2 give 192.
    return f * g.pageScale;
}

// A metafile's picture: its frame (pixels) mapped onto the destination, which is the graphics'
// world rectangle turned into the device context's logical units; a part of the frame widens the
// destination in proportion and is cut to it.
Status DrawMetafile(GpGraphics* g, MetafileImpl& mf, double x, double y, double w, double h, double sx, double sy,
                    double sw, double sh)
{
    // While recordingDC is set the picture is unfinished; the recording graphics has to be deleted
    // before the metafile can be drawn.
    if (mf.recordingDC || !mf.emf)
        return WrongState;
    // An empty destination or source counts as drawn. A negative w or h passes, and mirrors the
    // picture.
    if (w == 0 || h == 0 || sw <= 0 || sh <= 0 || mf.frame.Width <= 0 || mf.frame.Height <= 0)
        return Ok;
    // Only scaling and translation are handled; the off-diagonal elements would mean rotation or
    // shear.
    if (g->m[1] != 0 || g->m[2] != 0)
        return NotImplemented;
    const double f = PageFactor(*g);
    // Both corners go through the world matrix first and the page factor second; swapping the two
    // would leave the translation unscaled.
    const double x0 = (x * g->m[0] + g->m[4]) * f, x1 = ((x + w) * g->m[0] + g->m[4]) * f;
    const double y0 = (y * g->m[3] + g->m[5]) * f, y1 = ((y + h) * g->m[3] + g->m[5]) * f;
    // Destination units per frame pixel. PlayEnhMetaFile always plays the whole frame, so its full
    // rectangle is worked out from the requested part. With a frame 200 wide, sx 50, sw 100 and a
    // destination from 0 to 200, kx is 2 and the frame spans -100 to 300.
    const double kx = (x1 - x0) / sw, ky = (y1 - y0) / sh;
    const double whole[4] = {x0 - sx * kx, y0 - sy * ky, x0 + (mf.frame.Width - sx) * kx,
                             y0 + (mf.frame.Height - sy) * ky};
    // Checked before rounding, because the values must fit in a 32-bit LONG; 1e8 leaves ample room
    // and NaN is caught too.
    for (double v : whole)
        if (!std::isfinite(v) || std::fabs(v) > 1e8)
            return ValueOverflow;
    const RECT rect{static_cast<LONG>(std::lround(whole[0])), static_cast<LONG>(std::lround(whole[1])),
                    static_cast<LONG>(std::lround(whole[2])), static_cast<LONG>(std::lround(whole[3]))};
    // Clipping, and the save and restore around it, is needed only when the frame reaches beyond
    // the requested destination.
    const bool part = sx != 0 || sy != 0 || sw != mf.frame.Width || sh != mf.frame.Height;
    const int saved = part ? SaveDC(g->hdc) : 0;
    // min and max put the edges in order for a mirrored destination, where x1 lies left of x0.
    if (part)
        IntersectClipRect(
            g->hdc, static_cast<int>(std::lround(std::min(x0, x1))), static_cast<int>(std::lround(std::min(y0, y1))),
            static_cast<int>(std::lround(std::max(x0, x1))), static_cast<int>(std::lround(std::max(y0, y1))));
    // The result is kept instead of returned at once so that the caller's clip region is restored
    // even when playing fails.
    const BOOL played = PlayEnhMetaFile(g->hdc, mf.emf, &rect);
    if (part)
        RestoreDC(g->hdc, saved);
    return played ? Ok : InvalidParameter;
}

// The size of an image's source in pixels: a bitmap's, a metafile's frame.
bool SourceSize(GpImage* image, double& width, double& height)
{
    // Anything that is neither a bitmap nor a metafile yields false, which the drawing functions
    // report as InvalidParameter.
    if (auto* b = AsBitmap(image))
    {
        width = b->view.width;
        height = b->view.height;
        return true;
    }
    if (auto* mf = dynamic_cast<MetafileImpl*>(image))
    {
        width = mf->frame.Width;
        height = mf->frame.Height;
        return true;
    }
    return false;
}

Status Draw(GpGraphics* g, GpImage* image, double x, double y, double w, double h, double sx, double sy, double sw,
            double sh)
{
    if (!g)
        return InvalidParameter;
    // Tested before the metafile branch so that it guards both kinds of source: a bitmap whose
    // bits are locked must not be drawn into.
    if (g->target && g->target->locked)
        return WrongState;
    // A null image passes through here, since dynamic_cast of null gives null.
    if (auto* mf = dynamic_cast<MetafileImpl*>(image))
        return DrawMetafile(g, *mf, x, y, w, h, sx, sy, sw, sh);
    auto* b = AsBitmap(image);
    if (!b)
        return InvalidParameter;
    if (b->locked || (g->target && g->target->locked))
        return WrongState;
    // Nothing to draw is a success. It also keeps the divisions by sw and sh below away from zero.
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
    // The blit gets coordinates with the context's own scale and offset already applied, whereas
    // the metafile path leaves that mapping to PlayEnhMetaFile.
    const DcScaleOffset dcMap = DcMappingOf(g->hdc);
    spec.x0 = spec.x0 * dcMap.sx + dcMap.tx;
    spec.x1 = spec.x1 * dcMap.sx + dcMap.tx;
    spec.y0 = spec.y0 * dcMap.sy + dcMap.ty;
    spec.y1 = spec.y1 * dcMap.sy + dcMap.ty;
    // Cut the source part to the picture, moving the destination edges in proportion.
    const double kx = (spec.x1 - spec.x0) / sw;
    // Destination pixels per source pixel, negative when mirrored. They must be taken before the
    // trimming below changes the edges.
    const double ky = (spec.y1 - spec.y0) / sh;
    double sx1 = sx + sw, sy1 = sy + sh;
    if (sx < 0)
    {
        // With sx = -10 and kx = 2, x0 moves by 20: the part of the destination without source
        // pixels is left undrawn and the scale stays the same.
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
        // With sx1 = 120, a picture 100 wide and kx = 2, x1 moves back by 40.
        spec.x1 -= (sx1 - b->view.width) * kx;
        sx1 = b->view.width;
    }
    if (sy1 > b->view.height)
    {
        spec.y1 -= (sy1 - b->view.height) * ky;
        sy1 = b->view.height;
    }
    // The requested part lies wholly outside the picture, which is not an error.
    if (sx1 <= sx || sy1 <= sy)
        return Ok;
    // After the trimming sx is not negative, so the cast rounds down, and ceil rounds the far edge
    // up. Every touched pixel is covered: 2.5 to 7.2 becomes start 2, width 6.
    spec.srcX = static_cast<int>(sx);
    spec.srcY = static_cast<int>(sy);
    spec.srcWidth = static_cast<int>(std::ceil(sx1)) - spec.srcX;
    spec.srcHeight = static_cast<int>(std::ceil(sy1)) - spec.srcY;
    // The pixel offset mode matters only for nearest neighbour; all other interpolation modes end
    // up as the same smooth sampling.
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
    // Only interface version 1 is accepted, and the token is left unset otherwise.
    if (input->GdiplusVersion != 1)
        return UnsupportedGdiplusVersion;
    *token = 1;
    if (output)
        *output = GdiplusStartupOutput{};
    return Ok;
}

// Nothing to release, because startup sets a constant token and keeps no state.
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
// The functions without the prefix forward to the flat ones, so both spellings give the same block
// layout and checks.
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
    // The output has already been set to null, so a context without a backend leaves the caller
    // with no stale pointer.
    if (!quarnet::gdi::GetBackend(hdc))
        return InvalidParameter;
    // Held by a unique_ptr until it is handed over; from then on the caller must release it with
    // GdipDeleteGraphics.
    auto g = std::make_unique<GpGraphics>();
    g->hdc = hdc;
    *graphics = g.release();
    return Ok;
}

GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics)
{
    if (!graphics)
        return InvalidParameter;
    *graphics = nullptr;
    if (auto* mf = dynamic_cast<MetafileImpl*>(image))
    {
        // One graphics records; a picture already made takes no more drawing.
        if (!mf->recordingDC || mf->recorder)
            return WrongState;
        // Graphics and metafile point at each other from here on: recording tells the deletion
        // which metafile to finish, and recorder blocks a second graphics.
        auto g = std::make_unique<GpGraphics>();
        g->hdc = mf->recordingDC;
        g->recording = mf;
        mf->recorder = g.get();
        *graphics = g.release();
        return Ok;
    }
    auto* b = AsBitmap(image);
    if (!b)
        return InvalidParameter;
    // Locked bits are in the caller's hands, so no drawing context is opened on them.
    if (b->locked)
        return WrongState;
    if (b->view.bitCount < 16 || b->view.gray16)
        return InvalidParameter; // GDI+ draws into indexed and grey bitmaps neither
    // The backend is built on the bitmap's own view, so drawing reaches the bitmap's pixels
    // without a copy back.
    const HDC hdc = quarnet::gdi::CreateBackendDC(
        quarnet::gdi::CreatePixelBackend(b->view, static_cast<int>(std::lround(b->dpiX)), DT_RASDISPLAY));
    if (!hdc)
        return OutOfMemory;
    auto g = std::make_unique<GpGraphics>();
    g->hdc = hdc;
    // This context was made here, so GdipDeleteGraphics has to delete it; one supplied by a caller
    // or a metafile is left alone.
    g->ownsDC = true;
    // A plain pointer that Draw reads for the lock state, so the bitmap must outlive the graphics.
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
    Status status = Ok;
    // Deleting the graphics is what completes a metafile. The link back is cleared first, as the
    // graphics is about to go.
    if (MetafileImpl* mf = graphics->recording)
    {
        mf->recorder = nullptr;
        status = EndRecording(*mf) ? Ok : Win32Error;
    }
    // Freed even when finishing the recording failed; Win32Error then speaks of the metafile, and
    // the pointer must not be used again.
    delete graphics;
    return status;
}

GpStatus GdipSetPageUnit(GpGraphics* g, GpUnit unit)
{
    // Relies on the order of the enum: UnitDisplay to UnitMillimeter are the accepted page units.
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
    // Written as !(scale > 0) so that NaN is refused along with zero and negative values.
    if (!g || !(scale > 0) || !std::isfinite(scale))
        return InvalidParameter;
    g->pageScale = scale;
    return Ok;
}

GpStatus GdipTranslateWorldTransform(GpGraphics* g, REAL dx, REAL dy, GpMatrixOrder order)
{
    if (!g || !std::isfinite(dx) || !std::isfinite(dy))
        return InvalidParameter;
    // A point maps to x * m[0] + y * m[2] + m[4] and x * m[1] + y * m[3] + m[5]. Append moves the
    // finished result, while prepend sends the offset through the existing matrix. Under a scale
    // of 2, dx = 10 adds 10 to m[4] when appended and 20 when prepended.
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
    // Append scales the existing offset too, prepend leaves it. With m[4] = 10 and sx = 2, the
    // offset becomes 20 or stays 10.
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
    // Touches only the world matrix; the page unit and page scale stay as set.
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
    // The resolved mode is stored, so after setting the default the getter returns bilinear.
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
    // Stored as given, without mapping the default to another mode; Draw singles out only the half
    // and high quality values.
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
    double sw = 0, sh = 0;
    // Finds the whole source for Draw and rejects unsuitable images; a null graphics is caught by
    // Draw itself.
    if (!SourceSize(image, sw, sh))
        return InvalidParameter;
    return Draw(g, image, x, y, width, height, 0, 0, sw, sh);
}

GpStatus GdipDrawImageRect(GpGraphics* g, GpImage* image, REAL x, REAL y, REAL width, REAL height)
{
    double sw = 0, sh = 0;
    // The REAL variant must also refuse infinities and NaN, which integer arguments cannot carry.
    if (!SourceSize(image, sw, sh) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) ||
        !std::isfinite(height))
        return InvalidParameter;
    return Draw(g, image, x, y, width, height, 0, 0, sw, sh);
}

GpStatus GdipDrawImageI(GpGraphics* g, GpImage* image, INT x, INT y)
{
    double sw = 0, sh = 0;
    // The graphics is tested here as well, because its context is read before Draw gets to check
    // it.
    if (!SourceSize(image, sw, sh) || !g)
        return InvalidParameter;
    // 96 is the fallback when an image reports no positive resolution, so the statuses of the two
    // calls are not needed.
    REAL dpiX = 96, dpiY = 96;
    GdipGetImageHorizontalResolution(image, &dpiX);
    GdipGetImageVerticalResolution(image, &dpiY);
    // The picture keeps its physical size: pixels scaled by the device's and the picture's resolutions.
    const int dpi = GetDeviceCaps(g->hdc, LOGPIXELSX);
    // A picture 300 pixels wide at 300 dpi, drawn on a 96 dpi device, gets 300 * 96 / 300 = 96
    // units.
    const double w = sw * (dpi > 0 ? dpi : 96) / static_cast<double>(dpiX > 0 ? dpiX : 96);
    const double h = sh * (dpi > 0 ? dpi : 96) / static_cast<double>(dpiY > 0 ? dpiY : 96);
    return Draw(g, image, x, y, w, h, 0, 0, sw, sh);
}

GpStatus GdipDrawImageRectRectI(GpGraphics* g, GpImage* image, INT dstX, INT dstY, INT dstWidth, INT dstHeight,
                                INT srcX, INT srcY, INT srcWidth, INT srcHeight, GpUnit srcUnit, const void*,
                                DrawImageAbort, void*)
{
    // The source rectangle is understood only in pixels.
    if (srcUnit != UnitPixel)
        return NotImplemented;
    return Draw(g, image, dstX, dstY, dstWidth, dstHeight, srcX, srcY, srcWidth, srcHeight);
}

// ---- classes ----

Image::Image(const WCHAR* fileName, BOOL)
{
    GpImage* image = nullptr;
    // A constructor cannot return a status, so it is kept in lastResult; after a failed load
    // nativeImage is normally null and callers should check the status first.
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
    // The object owns its native image; it is null if nothing was created.
    if (nativeImage)
        GdipDisposeImage(nativeImage);
}

Image* Image::FromFile(const WCHAR* fileName, BOOL icm)
{
    // Returns an object even when loading failed, so check its status and not the pointer. The
    // caller deletes it.
    return new Image(fileName, icm);
}

Image* Image::FromStream(IStream* stream, BOOL icm)
{
    return new Image(stream, icm);
}

UINT Image::GetWidth()
{
    // The getters start from a neutral value, which is what the caller sees if the call writes
    // nothing; the status tells a real 0 from a failure.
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
    // The flat function needs a GpBitmap* to write to, while nativeImage is the general image
    // pointer, hence the local variable in each of these constructors.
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
    // Passes stride 0 and no pixel memory, as the caller has only a size and a format to give.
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
    // The colour is written only on success, so the caller's value survives a failure, and a null
    // pointer is tolerated.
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
    // The null test must come first, as the image is dereferenced. For a metafile this object is
    // its recorder, so it has to be destroyed before the picture can be drawn.
    lastResult = image ? GdipGetImageGraphicsContext(image->nativeImage, &nativeGraphics) : InvalidParameter;
}

Graphics::~Graphics()
{
    // Also ends a metafile recording. The status of that step is dropped here; call
    // GdipDeleteGraphics directly where it matters.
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
    // The invalid mode is what comes back if the query fails, so it cannot be mistaken for a
    // setting.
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
    // A null image is handed on as a null native pointer in all the DrawImage overloads, which
    // avoids dereferencing it here.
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
    // Splits the destination into plain integers for the flat call; the source rectangle may reach
    // beyond a bitmap, since Draw trims it.
    return SetStatus(GdipDrawImageRectRectI(nativeGraphics, image ? image->nativeImage : nullptr, dest.X, dest.Y,
                                            dest.Width, dest.Height, srcX, srcY, srcWidth, srcHeight, srcUnit,
                                            attributes, callback, callbackData));
}

} // namespace Gdiplus
