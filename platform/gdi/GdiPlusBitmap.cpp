// GDI+ bitmaps: creation from DIBs, files and streams, pixels, locking, saving.
#include "gdi/detail/GdiPlusImpl.h"

#include "gdi/Metafile.h"
#include "gdi/Picture.h"
#include "gdi/detail/Objects.h"
#include "gdi/detail/Pixels.h"
#include "win/CodePage.h"
#include "win/Error.h"
#include "win/FileSystem.h"
#include "win/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <unistd.h>

using quarnet::gdi::Picture;
using quarnet::gdi::PictureFormat;
using quarnet::gdi::PixelBuffer;
namespace detail = quarnet::gdi::detail;

namespace Gdiplus
{

namespace
{

// ---- pixels ----

void AdoptPicture(BitmapImpl& b, Picture&& picture)
{
    // The move has to come first: Buffer() is asked of the bitmap's own picture, so the view
    // describes storage that b now holds rather than the caller's moved-from object. From here on
    // the view is what the pixel functions work through, and b.picture must not be replaced
    // without taking the view again.
    b.picture = std::move(picture);
    b.view = b.picture.Buffer();
    // Picks the format constant the storage corresponds to. NewBitmap and
    // GdipCreateBitmapFromHBITMAP overwrite it afterwards, because several GDI+ formats share the
    // Bgra32 layout and the picture alone cannot tell them apart.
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
    // A resolution is taken over only if both axes are positive; otherwise the bitmap keeps the
    // values it was constructed with, so the two axes never come from different sources.
    if (b.picture.dpiX > 0 && b.picture.dpiY > 0)
    {
        b.dpiX = static_cast<REAL>(b.picture.dpiX);
        b.dpiY = static_cast<REAL>(b.picture.dpiY);
    }
}

// Gives one pixel as 0xAARRGGBB whatever the storage depth. In a view without alpha the top byte
// carries no meaning and is forced to 255, so a stored 0x00112233 reads as 0xFF112233. Coordinates
// are not checked here; callers keep them inside the view.
ARGB ReadArgb(const PixelBuffer& v, int x, int y)
{
    const detail::PixelCodec codec(v);
    const uint32_t c = codec.Read(v.Row(y), x);
    return v.alpha ? c : (c | 0xFF000000u);
}

// The counterpart of ReadArgb, with the same unchecked coordinates. A 32-bit view with alpha takes
// the four bytes unchanged, alpha included; any other view goes through the codec with the alpha
// byte cut off, so 0x80112233 is handed on as 0x00112233.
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

// Makes a bitmap that owns its pixels. The format is judged before the size, so an unsupported
// format gives NotImplemented even when width or height is zero. On failure out is left untouched.
Status NewBitmap(INT width, INT height, PixelFormat format, std::unique_ptr<BitmapImpl>& out)
{
    PictureFormat pf;
    switch (format)
    {
    case PixelFormat24bppRGB:
        pf = PictureFormat::Bgr24;
        break;
    // Three formats share one 32-bit layout; the requested one is put back after AdoptPicture,
    // which would otherwise report each of them as ARGB.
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
    // A new indexed bitmap starts with a grey ramp in which index i is the colour (i, i, i), so
    // index 128 shows as mid grey until GdipSetImagePalette replaces the table. It is filled
    // before AdoptPicture, which takes the view of the finished picture.
    if (pf == PictureFormat::Indexed8)
        for (int i = 0; i < 256; ++i)
            p.palette.push_back(RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0});
    auto b = std::make_unique<BitmapImpl>();
    AdoptPicture(*b, std::move(p));
    b->format = format;
    // With alpha off, ReadArgb reports the pixels as opaque and WriteArgb drops the alpha it is
    // given.
    if (format == PixelFormat32bppRGB)
        b->view.alpha = false;
    out = std::move(b);
    return Ok;
}

// ---- files and streams ----

std::string Utf8Path(const WCHAR* name)
{
    // An empty string is the one failure signal of this function, for a null name as well as for a
    // failed conversion; ReadFile and GdipSaveImageToFile turn it into InvalidParameter.
    if (!name)
        return {};
    // Passing -1 as the length makes the count include the terminating zero: "a.bmp" gives n = 6,
    // and the resize below cuts the string back to 5 characters.
    const int n = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, -1, s.data(), n, nullptr, nullptr);
    s.resize(static_cast<size_t>(n - 1));
    return quarnet::win::ToNativePath(CString(s)).str();
}

// Upper bound of 1 GiB on the encoded bytes gathered in memory. ReadFile and ReadStream test it
// before each append, so the vector never grows past it, even when the source has no end.
constexpr size_t kMaxPictureFileBytes = size_t{1} << 30;

// Appends the whole file to bytes and closes the descriptor on every way out. A missing file is
// told apart from other failures, which come back as Win32Error with the last error set from
// errno.
Status ReadFile(const WCHAR* name, std::vector<uint8_t>& bytes)
{
    std::string path = Utf8Path(name);
    if (path.empty())
        return InvalidParameter;
    // Only a regular file is read, and the open never waits (a FIFO named like a picture).
    int error = 0;
    int fd = quarnet::win::OpenRegularFileForReading(CString(path), error);
    // Only a missing name leads to the search without case; a refusal for another reason is
    // reported as it is. If the search finds nothing, error still holds ENOENT and the result is
    // FileNotFound; if it finds a name, the second open sets the error anew.
    if (fd < 0 && error == ENOENT)
    {
        // Windows finds files without regard to case.
        const CString found = quarnet::win::FindPathNoCase(CString(path));
        if (!found.IsEmpty())
            fd = quarnet::win::OpenRegularFileForReading(found, error);
    }
    if (fd < 0)
    {
        if (error == ENOENT || error == ENOTDIR)
            return FileNotFound;
        quarnet::win::SetLastErrorFromErrno(error);
        return Win32Error;
    }
    // Declared only once fd is valid, so close is never called on a negative descriptor. The
    // returns in the loop below rely on it.
    std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* d) { ::close(*d); });
    uint8_t chunk[65536];
    for (;;)
    {
        const ssize_t n = ::read(fd, chunk, sizeof(chunk));
        // A signal can interrupt the read before any data has arrived; that is no failure, and the
        // same read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            quarnet::win::SetLastErrorFromErrno(errno);
            return Win32Error;
        }
        if (n == 0)
            return Ok;
        // The test stands before the insert, so the limit holds at any moment: a file of exactly 1
        // GiB passes, one byte more gives OutOfMemory.
        if (bytes.size() + static_cast<size_t>(n) > kMaxPictureFileBytes)
            return OutOfMemory;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

// Reads from the stream's current position, without rewinding it first, and appends to bytes.
// Errors of the stream are folded into Win32Error; the HRESULT itself is not passed on.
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
        // The count comes from the stream's implementation. A value larger than the buffer would
        // make the insert below read past the end of chunk.
        if (n > sizeof(chunk))
            return GenericError;
        if (bytes.size() + n > kMaxPictureFileBytes)
            return OutOfMemory;
        bytes.insert(bytes.end(), chunk, chunk + n);
        // A chunk that is not full ends the reading. With 65536 bytes in the stream the first read
        // fills the chunk, so a second one is needed, which returns 0 bytes and ends the loop.
        if (n < sizeof(chunk))
            return Ok;
    }
}

// Turns encoded bytes into a bitmap that owns its pixels. Detection runs before decoding so that
// the caller can tell a format nobody knows (UnknownImageFormat) from a known one whose data does
// not decode (GenericError).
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
    // Records the GUID of the format the bytes came in, which GdipGetImageRawFormat reports. If no
    // codec entry has this type, rawFormat keeps its initial value.
    for (const auto& codec : quarnet::gdi::PictureCodecs())
        if (codec.type == type)
            b->rawFormat = codec.formatId;
    out = std::move(b);
    return Ok;
}

// ---- saving ----

Status Encode(GpImage* image, const CLSID* encoder, const EncoderParameters* parameters, std::vector<uint8_t>& bytes)
{
    // Shared by both save functions: checks the image, finds the codec, copies the pixels into a
    // fresh Picture and has that encoded into bytes. Working on a copy brings borrowed, bottom-up
    // and low-depth views to one plain top-down layout for the encoder.
    auto* b = AsBitmap(image);
    if (!b || !encoder)
        return InvalidParameter;
    // While locked, a caller may be changing the pixels, or holding changes that reach the bitmap
    // only at unlock, so no consistent picture could be saved.
    if (b->locked)
        return WrongState;
    const quarnet::gdi::CodecInfo* codec = nullptr;
    for (const auto& c : quarnet::gdi::PictureCodecs())
        if (c.encoder && IsEqualGUID(c.clsid, *encoder))
            codec = &c;
    if (!codec)
        return FileNotFound; // GDI+'s answer for an unknown encoder
    // Used when the caller gives no quality. An entry counts only if it has the quality GUID, at
    // least one value, a value pointer and the long type; others are skipped in silence, and with
    // several matches the last one wins.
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
    // The default also covers what has no layout of its own here: 1-, 4- and 16-bit pictures and
    // 32-bit ones without alpha are widened or narrowed to 24 bits. 8-bit pictures keep their
    // indices only if they have a colour table to go with them.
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
        // Grey and indexed pixels are copied as raw values. Going through ReadArgb would turn
        // indices into colours and squeeze 16-bit grey into 8-bit channels.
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

} // namespace

// ---- bitmaps ----

GpStatus GdipCreateBitmapFromGdiDib(const BITMAPINFO* info, void* bits, GpBitmap** bitmap)
{
    if (!bitmap)
        return InvalidParameter;
    *bitmap = nullptr;
    // The pixels are not copied at this level: the bitmap is a view made from the caller's info
    // and bits, while the colour table is held in b->colours.
    auto b = std::make_unique<BitmapImpl>();
    if (!bits || !detail::DescribePackedDib(info, bits, b->view, b->colours))
        return InvalidParameter;
    // Set after DescribePackedDib has filled the vector, since growing it could move its storage.
    // The view's pointer lasts only as long as b->colours is not resized or reassigned.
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
        // A green mask of 0x07E0 is six bits wide and marks 5-6-5; any other mask is reported as
        // 5-5-5.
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
        // Converts pixels per metre to dots per inch, an inch being 0.0254 m: 3780 becomes about
        // 96.01. A zero or negative value on either axis leaves both at their defaults.
        b->dpiX = static_cast<REAL>(ppmX * 0.0254);
        b->dpiY = static_cast<REAL>(ppmY * 0.0254);
    }
    *bitmap = b.release();
    return Ok;
}

// Reads the stream to its end and decodes from memory, so the bitmap does not need the stream
// afterwards. The result is null on every failure.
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

// Same path as for a stream, with ReadFile as the source; the file is closed again before decoding
// starts.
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

// The local pointer serves the conversion from GpBitmap to GpImage. It is stored even on failure,
// when the call below has left it null, so the caller never sees an old pointer.
GpStatus GdipLoadImageFromFile(const WCHAR* fileName, GpImage** image)
{
    if (!image)
        return InvalidParameter;
    GpBitmap* b = nullptr;
    const Status s = GdipCreateBitmapFromFile(fileName, &b);
    *image = b;
    return s;
}

// Does not go through GdipCreateBitmapFromStream, because the bytes must be looked at before it is
// settled which kind of image they become, and the stream is read only once.
GpStatus GdipLoadImageFromStream(IStream* stream, GpImage** image)
{
    if (!image)
        return InvalidParameter;
    *image = nullptr;
    std::vector<uint8_t> bytes;
    Status s = ReadStream(stream, bytes);
    if (s != Ok)
        return s;
    // An enhanced metafile loads as a metafile picture; anything else as a bitmap.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "QEMF", 4) == 0)
    {
        HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
        if (!emf)
            return UnknownImageFormat;
        GpMetafile* metafile = nullptr;
        // TRUE hands the EMF handle over to the metafile on success. On failure it still belongs
        // to this function, hence the DeleteEnhMetaFile below.
        s = GdipCreateMetafileFromEmf(emf, TRUE, &metafile);
        if (s != Ok)
        {
            DeleteEnhMetaFile(emf);
            return s;
        }
        *image = metafile;
        return Ok;
    }
    std::unique_ptr<BitmapImpl> b;
    s = Decode(bytes, b);
    if (s == Ok)
        *image = b.release();
    return s;
}

// Copies the pixels, so the new bitmap is independent of the HBITMAP, which may be changed or
// deleted afterwards. The palette argument is ignored; an 8-bit source uses its own colour table.
GpStatus GdipCreateBitmapFromHBITMAP(HBITMAP hbm, HPALETTE, GpBitmap** bitmap)
{
    if (!bitmap)
        return InvalidParameter;
    *bitmap = nullptr;
    auto source = detail::LookupAs<detail::BitmapObject>(hbm, detail::Kind::Bitmap);
    if (!source || !source->pixels.IsValid())
        return InvalidParameter;
    const PixelBuffer& in = source->pixels;
    // An 8-bit source without a colour table is not treated as indexed; it goes through the codec
    // into 24-bit pixels.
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
            // The fourth byte of a GDI pixel may hold anything, so the copy gets 255 there instead
            // of the source's value.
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

// Two modes: without scan0 the bitmap allocates its own pixels through NewBitmap and stride is
// ignored; with scan0 it works directly on the caller's memory, which must outlive the bitmap. The
// second mode accepts fewer formats.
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
    // Computed in 64 bits so that a huge width cannot overflow before it is checked. Example: 3
    // pixels of 24 bits need 9 bytes, and as the stride must also be a multiple of 4, the smallest
    // accepted one is 12.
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
        // With a negative stride scan0 is the top row and the highest in memory. The view wants
        // the lowest address and a positive stride: for stride -12 and height 3, bits becomes
        // scan0 - 24, stride 12, and bottomUp records the order.
        v.bits = scan0 + static_cast<ptrdiff_t>(stride) * (height - 1);
        v.stride = -stride;
        v.bottomUp = true;
    }
    b->format = format;
    *bitmap = b.release();
    return Ok;
}

// Blends the bitmap over the background colour into a new 32-bit DIB section, which then belongs
// to the caller. The bitmap itself is only read.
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
    // Rows of 32-bit pixels are multiples of 4 bytes by nature, so no padding has to be added.
    const int stride = v.width * 4;
    const uint32_t bgA = background >> 24;
    for (int y = 0; y < v.height; ++y)
    {
        // The positive height above makes the section bottom-up: source row 0 lands in the last
        // row in memory, at (height - 1) * stride.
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
                // Adding 127 rounds to the nearest value. A channel of 200 with alpha 128 over a
                // background of 0 gives (25600 + 127) / 255 = 100; alpha 255 returns the source
                // and alpha 0 the background exactly.
                o[k] = static_cast<uint8_t>((s * a + d * (255 - a) + 127) / 255);
            }
            // The larger of the two alphas is kept: over an opaque background the result is
            // opaque, over a fully transparent one the pixel keeps its own alpha.
            o[3] = static_cast<uint8_t>(std::max(a, bgA));
        }
    }
    *hbm = result;
    return Ok;
}

// Position is checked before the lock, so a point outside gives InvalidParameter even on a locked
// bitmap.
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

// Gives the caller access to a rectangle in one of three ways: a pointer straight into the bitmap,
// a buffer supplied by the caller, or a temporary lockBuffer. The choice is stored in the lock
// fields, from which GdipBitmapUnlockBits works out what to write back. Only one lock can be held
// at a time.
GpStatus GdipBitmapLockBits(GpBitmap* handle, const GpRect* rect, UINT flags, PixelFormat format, BitmapData* data)
{
    auto* b = static_cast<BitmapImpl*>(handle);
    if (!b || !data || !(flags & (ImageLockModeRead | ImageLockModeWrite)))
        return InvalidParameter;
    if (b->locked)
        return WrongState;
    const PixelBuffer& v = b->view;
    const Rect r = rect ? *rect : Rect(0, 0, v.width, v.height);
    // Written as a subtraction because X + Width could overflow for large values. X is already
    // known not to be negative, so width - X is in range.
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
    // Any other format is allowed only if it is the bitmap's own. bytes then stays 0, which the
    // test further down refuses unless the access is direct or packed; a 16-bit RGB picture with a
    // caller's buffer ends there.
    default:
        if (format != b->format)
            return NotImplemented;
        break;
    }
    // Direct access needs the bitmap's own format and whole-byte pixels. A caller who brings a
    // buffer expects the data in it, so that flag always forces a copy.
    const bool direct = format == b->format && v.bitCount >= 8 && !(flags & ImageLockModeUserInputBuf);
    // 1- and 4-bit pictures in their own format: rows of packed pixels starting at a whole byte.
    const bool packed = format == b->format && v.bitCount < 8;
    // Example at 4 bits per pixel: X = 2 starts at bit 8 and is accepted, X = 3 starts at bit 12,
    // in the middle of a byte, and is refused.
    if (packed && (static_cast<int64_t>(r.X) * v.bitCount) % 8 != 0)
        return NotImplemented;
    // There is no conversion into indexed or 16-bit grey pixels; those formats are served only
    // from a bitmap that already holds them.
    if (!direct && !packed &&
        ((format == PixelFormat8bppIndexed && b->format != PixelFormat8bppIndexed) ||
         (format == PixelFormat16bppGrayScale && !v.gray16) || bytes == 0))
        return NotImplemented;
    // These fields mean nothing until locked is set at the very end, so the failure return still
    // to come below leaves the bitmap unlocked and usable.
    b->lockRect = r;
    b->lockFlags = flags;
    b->lockFormat = format;
    b->lockDirect = direct;
    if (direct)
    {
        const int pixelBytes = v.bitCount / 8;
        uint8_t* first = v.Row(r.Y) + static_cast<size_t>(r.X) * pixelBytes;
        b->lockScan0 = first;
        // The stride is negated for bottom-up storage, so that adding it to Scan0 leads to the
        // next lower row of the picture in both layouts.
        b->lockStride = v.bottomUp ? -v.stride : v.stride;
    }
    else if (flags & ImageLockModeUserInputBuf)
    {
        // Packed rows round up to whole bytes: 5 pixels of 1 bit need (5 + 7) / 8 = 1 byte. The
        // caller's stride may be negative; only its size is compared.
        const int64_t rowBytes =
            packed ? (static_cast<int64_t>(r.Width) * v.bitCount + 7) / 8 : static_cast<int64_t>(r.Width) * bytes;
        if (!data->Scan0 || std::abs(static_cast<int64_t>(data->Stride)) < rowBytes)
            return InvalidParameter;
        // Only the pointer is kept. The caller's buffer must stay alive until unlock, which reads
        // the pixels back from it.
        b->lockScan0 = static_cast<BYTE*>(data->Scan0);
        b->lockStride = data->Stride;
    }
    else
    {
        const int stride = quarnet::gdi::DibStride(r.Width, packed ? v.bitCount : bytes * 8);
        // Zero-filled, because a write-only lock skips the copy below: whatever the caller leaves
        // unwritten is written to the bitmap as zero at unlock.
        b->lockBuffer.assign(static_cast<size_t>(stride) * r.Height, 0);
        b->lockScan0 = b->lockBuffer.data();
        b->lockStride = stride;
    }
    // Fills the buffer from the bitmap. Direct access needs no copy, and without the read flag the
    // contents are the caller's business.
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
                    // Premultiplies each colour channel by alpha, rounding to nearest: 200 at
                    // alpha 128 is stored as (25600 + 127) / 255 = 100. Alpha itself stays as it
                    // is.
                    for (int k = 0; k < 3; ++k)
                        p |= ((((c >> (8 * k)) & 0xFF) * a + 127) / 255) << (8 * k);
                    c = p;
                }
                else if (format == PixelFormat32bppRGB)
                    c |= 0xFF000000u;
                // Relies on little-endian order: the low three bytes of c are blue, green and red,
                // so copying 3 bytes gives a 24-bit pixel and 4 bytes add the alpha.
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

// Ends the lock and, for a writable lock that went through a buffer, copies the pixels back. It
// works from the lock fields kept in the bitmap; data must not be null, but its contents are not
// read, so changing them after locking has no effect.
GpStatus GdipBitmapUnlockBits(GpBitmap* handle, BitmapData* data)
{
    auto* b = static_cast<BitmapImpl*>(handle);
    if (!b || !data)
        return InvalidParameter;
    if (!b->locked)
        return WrongState;
    const PixelBuffer& v = b->view;
    const Rect r = b->lockRect;
    // Writes through a direct lock are already in the bitmap, and a read-only lock discards
    // whatever was done to the buffer.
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
                    // Selects the leftmost rest pixels' bits, the first pixel being in the highest
                    // bit. For 5 pixels of 1 bit, 0xFF00 >> 5 is 0x7F8, whose low byte 0xF8 covers
                    // the top five bits.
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
        // The last case stands for the 32-bit formats; formats without a byte count here were
        // refused at locking or took the packed branch above.
        const int bytes = format == PixelFormat24bppRGB         ? 3
                          : format == PixelFormat16bppGrayScale ? 2
                          : format == PixelFormat8bppIndexed    ? 1
                                                                : 4;
        for (int y = 0; y < r.Height; ++y)
        {
            const BYTE* row = b->lockScan0 + static_cast<ptrdiff_t>(y) * b->lockStride;
            // Grey and indexed values go back as they are, since locking allowed these formats
            // only for a bitmap that stores them in the same form.
            if (bytes <= 2)
            {
                std::memcpy(v.Row(r.Y + y) + static_cast<size_t>(r.X) * bytes, row,
                            static_cast<size_t>(r.Width) * bytes);
                continue;
            }
            for (int x = 0; x < r.Width; ++x)
            {
                ARGB c = 0xFF000000u;
                // For 24-bit pixels only the low three bytes are overwritten, so the alpha of 255
                // set above remains.
                std::memcpy(&c, row + static_cast<size_t>(x) * bytes, static_cast<size_t>(bytes));
                if (bytes == 3)
                    c |= 0xFF000000u;
                // Undoes the premultiplication. Alpha 0 is left out because it would divide by
                // zero, and its colour cannot be recovered anyway.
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
    // shrink_to_fit asks for the memory to be given back, which clear alone does not do, so a
    // large lock does not weigh on the bitmap afterwards.
    b->lockBuffer.clear();
    b->lockBuffer.shrink_to_fit();
    b->lockScan0 = nullptr;
    b->locked = false;
    return Ok;
}

GpStatus GdipGetImageWidth(GpImage* image, UINT* width)
{
    // Metafiles are tried first because they have a frame instead of pixels. A negative extent is
    // reported as 0, as the cast to an unsigned type would make it huge.
    if (auto* mf = dynamic_cast<MetafileImpl*>(image); mf && width)
    {
        *width = static_cast<UINT>(std::max(0, mf->frame.Width));
        return Ok;
    }
    auto* b = AsBitmap(image);
    if (!b || !width)
        return InvalidParameter;
    *width = static_cast<UINT>(b->view.width);
    return Ok;
}

GpStatus GdipGetImageHeight(GpImage* image, UINT* height)
{
    if (auto* mf = dynamic_cast<MetafileImpl*>(image); mf && height)
    {
        *height = static_cast<UINT>(std::max(0, mf->frame.Height));
        return Ok;
    }
    auto* b = AsBitmap(image);
    if (!b || !height)
        return InvalidParameter;
    *height = static_cast<UINT>(b->view.height);
    return Ok;
}

GpStatus GdipGetImagePixelFormat(GpImage* image, PixelFormat* format)
{
    // A metafile has no stored pixels; it answers with a fixed format.
    if (dynamic_cast<MetafileImpl*>(image) && format)
    {
        *format = PixelFormat32bppRGB;
        return Ok;
    }
    auto* b = AsBitmap(image);
    if (!b || !format)
        return InvalidParameter;
    *format = b->format;
    return Ok;
}

GpStatus GdipGetImagePaletteSize(GpImage* image, INT* size)
{
    if (dynamic_cast<MetafileImpl*>(image) && size)
    {
        *size = static_cast<INT>(sizeof(ColorPalette) - sizeof(ARGB));
        return Ok;
    }
    auto* b = AsBitmap(image);
    if (!b || !size)
        return InvalidParameter;
    const int count = b->view.bitCount <= 8 ? b->view.colourCount : 0;
    *size = static_cast<INT>(sizeof(ColorPalette) + sizeof(ARGB) * (count > 0 ? count - 1 : 0));
    return Ok;
}

GpStatus GdipGetImagePalette(GpImage* image, ColorPalette* palette, INT size)
{
    auto* b = AsBitmap(image);
    INT needed = 0;
    // The size query also checks the image, so past this line a null b can only mean a metafile.
    // size must cover the whole table; a partial palette is never written.
    if (!palette || GdipGetImagePaletteSize(image, &needed) != Ok || size < needed)
        return InvalidParameter;
    const int count = b && b->view.bitCount <= 8 ? b->view.colourCount : 0; // metafiles have none
    palette->Flags = 0;
    palette->Count = static_cast<UINT>(count);
    // Stays true only while each entry has equal red, green and blue; an empty palette is not
    // called grey.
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
    auto* b = AsBitmap(image);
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
    // The table is stored with whichever member holds the pixels: in the picture if the view
    // points into its pixels, otherwise in b->colours. In both cases the view's pointer and count
    // are set after the move, since the old table is gone by then.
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
    if (auto* mf = dynamic_cast<MetafileImpl*>(image); mf && dpi)
    {
        *dpi = mf->dpi;
        return Ok;
    }
    auto* b = AsBitmap(image);
    if (!b || !dpi)
        return InvalidParameter;
    *dpi = b->dpiX;
    return Ok;
}

GpStatus GdipGetImageVerticalResolution(GpImage* image, REAL* dpi)
{
    if (auto* mf = dynamic_cast<MetafileImpl*>(image); mf && dpi)
    {
        *dpi = mf->dpi;
        return Ok;
    }
    auto* b = AsBitmap(image);
    if (!b || !dpi)
        return InvalidParameter;
    *dpi = b->dpiY;
    return Ok;
}

GpStatus GdipGetImageRawFormat(GpImage* image, GUID* format)
{
    if (dynamic_cast<MetafileImpl*>(image) && format)
    {
        *format = kImageFormatEMF;
        return Ok;
    }
    auto* b = AsBitmap(image);
    if (!b || !format)
        return InvalidParameter;
    *format = b->rawFormat;
    return Ok;
}

GpStatus GdipDisposeImage(GpImage* image)
{
    if (!image)
        return InvalidParameter;
    // Every successful create or load call above releases its object to the caller, who gives it
    // back here. The handle is invalid from now on.
    delete image;
    return Ok;
}

GpStatus GdipSaveImageToFile(GpImage* image, const WCHAR* fileName, const CLSID* encoder,
                             const EncoderParameters* parameters)
{
    std::vector<uint8_t> bytes;
    // Encoding is finished in memory before the file is opened, so an unknown encoder or a locked
    // bitmap does not cost the caller an existing file of that name.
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
    // fwrite may leave data in the stdio buffer; a full disk can show only when fclose flushes it,
    // so both results count.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed)
    {
        // Removes the incomplete file instead of leaving a truncated picture behind.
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
        // Hands over at most 1 MiB per call, which also keeps the length well inside a ULONG: 2.5
        // MiB go out in three calls if each is taken whole.
        const ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size() - done, 1u << 20));
        ULONG written = 0;
        // The stream may accept fewer bytes than offered, and the loop goes on from there. A
        // success with 0 bytes is treated as a failure, since the loop would otherwise never end.
        if (FAILED(stream->Write(bytes.data() + done, chunk, &written)) || written == 0)
            return Win32Error;
        done += written;
    }
    return Ok;
}

} // namespace Gdiplus
