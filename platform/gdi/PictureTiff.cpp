// TIFF through libtiff, read from and written to memory. Grey pictures of 8 and 16 bits keep
// their exact samples (16-bit ones in host order, whatever the file's byte order); every other
// kind goes through libtiff's RGBA reader.
#include <tiffio.h>

#include "gdi/Picture.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace quarnet::gdi::detail
{
namespace
{

// The stream behind libtiff's callbacks. When out is set it is the backing store for reads and
// seeks as well as writes; otherwise data and size describe a fixed buffer. Nothing is owned, and
// the object must outlive the TIFF handle, because closing a written file still calls WriteProc.
struct Memory
{
    const uint8_t* data = nullptr;       // reading
    std::vector<uint8_t>* out = nullptr; // writing
    size_t size = 0;
    // May lie past the end after a seek: ReadProc then delivers nothing, and WriteProc grows the
    // vector to reach it.
    size_t position = 0;
};

// Delivers what is left when less than n remains: with size 100 and position 90, a request for 20
// bytes copies 10 and returns 10.
tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t n)
{
    auto* m = static_cast<Memory*>(h);
    if (n < 0)
        return -1;
    const size_t size = m->out ? m->out->size() : m->size;
    const uint8_t* data = m->out ? m->out->data() : m->data;
    // Compared before subtracting, because the unsigned difference would wrap to a huge count when
    // the position is past the end.
    const size_t available = m->position < size ? size - m->position : 0;
    const size_t count = std::min(static_cast<size_t>(n), available);
    if (count)
        std::memcpy(buffer, data + m->position, count);
    m->position += count;
    return static_cast<tmsize_t>(count);
}

// Overwrites in place or extends the vector, since libtiff goes back to patch offsets written
// earlier. A gap left by a seek is filled with zeros: size 8, position 12 and n 4 give size 16
// with bytes 8 to 11 zero.
tmsize_t WriteProc(thandle_t h, void* buffer, tmsize_t n)
{
    auto* m = static_cast<Memory*>(h);
    if (!m->out || n < 0)
        return -1;
    const size_t end = m->position + static_cast<size_t>(n);
    if (end > m->out->size())
        m->out->resize(end);
    // data() must be taken after the resize, which may have moved the storage.
    std::memcpy(m->out->data() + m->position, buffer, static_cast<size_t>(n));
    m->position = end;
    return n;
}

// offset is unsigned, so a backward seek arrives as a huge number and the sum wraps to the right
// place: base 100 plus (2^64 - 20) gives 80.
toff_t SeekProc(thandle_t h, toff_t offset, int whence)
{
    auto* m = static_cast<Memory*>(h);
    const size_t size = m->out ? m->out->size() : m->size;
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = m->position;
    else if (whence == SEEK_END)
        base = size;
    const uint64_t target = base + offset;
    // A seek to before the start wraps to a value far above 2^40 and is refused here, with the
    // position unchanged.
    if (target > (uint64_t{1} << 40))
        return static_cast<toff_t>(-1);
    m->position = static_cast<size_t>(target);
    return target;
}

// There is nothing to release: the bytes belong to the caller.
int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t h)
{
    auto* m = static_cast<Memory*>(h);
    return m->out ? m->out->size() : m->size;
}

// Zero reports that mapping is not available, so libtiff gets its data through ReadProc.
int MapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// Keeps the first message only, so that later errors caused by it do not replace it. Text beyond
// 255 characters is cut. The non-zero result stops libtiff from passing the message on to its
// global handler.
int OnError(TIFF*, void* user, const char*, const char* format, va_list args)
{
    auto* error = static_cast<std::string*>(user);
    if (error && error->empty())
    {
        char text[256];
        std::vsnprintf(text, sizeof(text), format, args);
        *error = std::string("The TIFF picture is damaged (") + text + ").";
    }
    return 1;
}

// Drops warnings; the non-zero result keeps them from the global handler too.
int OnWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// The handle keeps the addresses of memory and error, so both must live until TIFFClose. Null
// means failure, and error may still be empty then.
TIFF* Open(Memory& memory, const char* mode, std::string& error)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, nullptr);
    // No single allocation driven by the file beyond this.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t{1} << 30);
    TIFF* tiff = TIFFClientOpenExt("memory", mode, &memory, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                   UnmapProc, options);
    // The handle has its own copy of the settings by now, so the options can go whether or not the
    // opening succeeded.
    TIFFOpenOptionsFree(options);
    return tiff;
}

// Closes the handle on every early return. Declare it after the Memory it uses, so that it is
// destroyed first. A null handle is allowed.
struct TiffCloser
{
    TIFF* tiff;
    ~TiffCloser()
    {
        if (tiff)
            TIFFClose(tiff);
    }
};

// Reads grey samples of 8 or 16 bits, stripped or tiled, one sample per pixel.
bool ReadGrey(TIFF* tiff, Picture& out, int bytes, bool invert)
{
    // x0 and count are in pixels and are scaled by the sample size; with 2 bytes, x0 = 256 starts
    // at byte 512 of the row.
    const auto copyRow = [&](const uint8_t* from, int y, int x0, int count)
    {
        uint8_t* to = out.pixels.data() + static_cast<size_t>(y) * out.stride + static_cast<size_t>(x0) * bytes;
        std::memcpy(to, from, static_cast<size_t>(count) * bytes);
    };
    if (TIFFIsTiled(tiff))
    {
        uint32_t tw = 0, th = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &th);
        const tmsize_t tileSize = TIFFTileSize(tiff);
        // A zero tile side would keep the loops from advancing, and a tile buffer smaller than its
        // pixels would be read past its end. The product is taken in 64 bits because two 32-bit
        // sides can overflow.
        if (tw == 0 || th == 0 || tileSize <= 0 ||
            static_cast<uint64_t>(tw) * th * bytes > static_cast<uint64_t>(tileSize))
            return false;
        std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
        for (uint32_t ty = 0; ty < static_cast<uint32_t>(out.height); ty += th)
            for (uint32_t tx = 0; tx < static_cast<uint32_t>(out.width); tx += tw)
            {
                if (TIFFReadTile(tiff, tile.data(), tx, ty, 0, 0) < 0)
                    return false;
                // Edge tiles are stored at full size, so only the part inside the picture is
                // copied: with width 300 and tiles of 256, the second tile gives 44 pixels.
                const int count = static_cast<int>(std::min<uint32_t>(tw, out.width - tx));
                for (uint32_t r = 0; r < th && ty + r < static_cast<uint32_t>(out.height); ++r)
                    copyRow(tile.data() + static_cast<size_t>(r) * tw * bytes, static_cast<int>(ty + r),
                            static_cast<int>(tx), count);
            }
    }
    else
    {
        const tmsize_t lineSize = TIFFScanlineSize(tiff);
        // copyRow takes out.width samples from the line, so a shorter scanline is refused before
        // anything is read.
        if (lineSize < static_cast<tmsize_t>(out.width) * bytes)
            return false;
        std::vector<uint8_t> line(static_cast<size_t>(lineSize));
        // Rows are read in ascending order, as compressed strips decode sequentially.
        for (int y = 0; y < out.height; ++y)
        {
            if (TIFFReadScanline(tiff, line.data(), static_cast<uint32_t>(y), 0) < 0)
                return false;
            copyRow(line.data(), y, 0, out.width);
        }
    }
    // In these files 0 means white. The samples themselves are flipped (0 becomes 255 or 65535),
    // so the result always has black at 0.
    if (invert)
        for (int y = 0; y < out.height; ++y)
        {
            uint8_t* row = out.pixels.data() + static_cast<size_t>(y) * out.stride;
            if (bytes == 1)
                for (int x = 0; x < out.width; ++x)
                    row[x] = static_cast<uint8_t>(255 - row[x]);
            else
                for (int x = 0; x < out.width; ++x)
                {
                    // Copied through a local so that the row needs no 16-bit alignment.
                    uint16_t v;
                    std::memcpy(&v, row + x * 2, 2);
                    v = static_cast<uint16_t>(65535 - v);
                    std::memcpy(row + x * 2, &v, 2);
                }
        }
    return true;
}

} // namespace

// Picks the exact grey path or the RGBA path from the tags, then reads the resolution for both.
// Messages are mostly set only while error is empty, so the caller should pass an empty string.
bool DecodeTiff(const uint8_t* data, size_t size, Picture& out, std::string& error)
{
    Memory memory;
    memory.data = data;
    memory.size = size;
    TiffCloser closer{Open(memory, "rm", error)};
    TIFF* tiff = closer.tiff;
    if (!tiff)
    {
        if (error.empty())
            error = "The TIFF picture is damaged.";
        return false;
    }
    uint32_t width = 0, height = 0;
    uint16_t samples = 1, bits = 1, photometric = PHOTOMETRIC_MINISBLACK, sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // The defaulted getters supply the standard's value for an absent tag. Photometric has no such
    // default and is handled by hand below.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = PHOTOMETRIC_MINISBLACK;
    // Absent size tags leave 0 and count as damage. The limit of 2^24 per side keeps the casts to
    // int exact and the 64-bit product free of overflow.
    if (width == 0 || height == 0 || width > (1u << 24) || height > (1u << 24) ||
        static_cast<int64_t>(width) * height > kMaxPicturePixels)
    {
        error = width == 0 || height == 0 ? "The TIFF picture is damaged." : "The picture is too large.";
        return false;
    }
    const bool grey = samples == 1 &&
                      (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
                      sampleFormat == SAMPLEFORMAT_UINT && (bits == 8 || bits == 16);
    if (grey)
    {
        if (!out.Allocate(static_cast<int>(width), static_cast<int>(height),
                          bits == 16 ? PictureFormat::Gray16 : PictureFormat::Indexed8))
        {
            error = "The picture is too large.";
            return false;
        }
        // Entry i is grey level i, so a sample serves directly as its palette index.
        if (bits == 8)
            for (int i = 0; i < 256; ++i)
                out.palette.push_back(RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0});
        if (!ReadGrey(tiff, out, bits / 8, photometric == PHOTOMETRIC_MINISWHITE))
        {
            if (error.empty())
                error = "The TIFF picture is damaged.";
            // Some rows may be filled already; a half-read picture is not handed out.
            out = Picture{};
            return false;
        }
    }
    else
    {
        std::vector<uint32_t> rgba(static_cast<size_t>(width) * height);
        // Asks for the top row first, which matches the row order of the copy below. The last
        // argument, 0, lets libtiff go on after a decoding error where it can.
        if (!TIFFReadRGBAImageOriented(tiff, width, height, rgba.data(), ORIENTATION_TOPLEFT, 0))
        {
            if (error.empty())
                error = "This kind of TIFF picture is not supported.";
            return false;
        }
        uint16_t extraCount = 0;
        uint16_t* extra = nullptr;
        const bool alpha = TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0;
        if (!out.Allocate(static_cast<int>(width), static_cast<int>(height),
                          alpha ? PictureFormat::Bgra32 : PictureFormat::Bgr24))
        {
            error = "The picture is too large.";
            return false;
        }
        for (uint32_t y = 0; y < height; ++y)
        {
            uint8_t* row = out.pixels.data() + static_cast<size_t>(y) * out.stride;
            for (uint32_t x = 0; x < width; ++x)
            {
                // libtiff packs red in the lowest byte, while the picture stores blue first, hence
                // the accessors.
                const uint32_t v = rgba[static_cast<size_t>(y) * width + x];
                uint8_t* p = row + x * (alpha ? 4 : 3);
                p[0] = static_cast<uint8_t>(TIFFGetB(v));
                p[1] = static_cast<uint8_t>(TIFFGetG(v));
                p[2] = static_cast<uint8_t>(TIFFGetR(v));
                if (alpha)
                    p[3] = static_cast<uint8_t>(TIFFGetA(v));
            }
        }
    }
    float xRes = 0, yRes = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xRes) && TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yRes) && xRes > 0 &&
        yRes > 0)
    {
        // Dots per centimetre become dots per inch: 118.11 * 2.54 is about 300.
        const double factor = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        out.dpiX = xRes * factor;
        out.dpiY = yRes * factor;
    }
    return true;
}

// Gray16 keeps its samples, Bgra32 becomes RGB with alpha, and any other format is expanded to
// plain RGB. Writing starts at the front of out and does not shorten it, so out should come in
// empty.
bool EncodeTiff(const Picture& picture, std::vector<uint8_t>& out, std::string& error)
{
    Memory memory;
    memory.out = &out;
    TiffCloser closer{Open(memory, "w", error)};
    TIFF* tiff = closer.tiff;
    if (!tiff)
        return false;
    const bool grey16 = picture.format == PictureFormat::Gray16;
    const bool alpha = picture.format == PictureFormat::Bgra32;
    const int samples = grey16 ? 1 : (alpha ? 4 : 3);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(picture.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(picture.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(samples));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(grey16 ? 16 : 8));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, grey16 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The default strip size is worked out from the scanline size, so width, samples and bits must
    // be set before this.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    if (alpha)
    {
        // Tells readers that the fourth sample is alpha and that the colours are not multiplied by
        // it.
        const uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    if (picture.dpiX > 0 && picture.dpiY > 0)
    {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(picture.dpiX));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(picture.dpiY));
    }
    std::vector<uint8_t> bgra(static_cast<size_t>(picture.width) * 4);
    std::vector<uint8_t> row(static_cast<size_t>(picture.width) * samples * (grey16 ? 2 : 1));
    for (int y = 0; y < picture.height; ++y)
    {
        // Copies only the samples, without the stride's padding. The copy also protects the
        // picture, as libtiff may alter the buffer it is given.
        if (grey16)
            std::memcpy(row.data(), picture.pixels.data() + static_cast<size_t>(y) * picture.stride, row.size());
        else
        {
            PictureRowBgra(picture, y, bgra.data());
            for (int x = 0; x < picture.width; ++x)
            {
                uint8_t* p = row.data() + static_cast<size_t>(x) * samples;
                p[0] = bgra[x * 4 + 2];
                p[1] = bgra[x * 4 + 1];
                p[2] = bgra[x * 4];
                if (alpha)
                    p[3] = bgra[x * 4 + 3];
            }
        }
        if (TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) < 0)
        {
            if (error.empty())
                error = "The TIFF picture could not be written.";
            return false;
        }
    }
    // Closing flushes the last strip and writes the directory, so out is complete only after this.
    // The pointer is then cleared to keep the closer from closing twice.
    TIFFClose(tiff);
    closer.tiff = nullptr;
    return true;
}

} // namespace quarnet::gdi::detail
