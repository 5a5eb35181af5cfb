/*
 * A TIFF held in memory is opened through libtiff callbacks, its EXIF maker note is copied out as
 * the frame header, and the pixels are then taken from the page whose size that header gives. The
 * header comes first because it decides which page to look for. Reading it leaves the EXIF
 * directory current, so a page must be selected before pixels are read. The callbacks share one
 * Memory cursor, which must outlive the TIFF handle.
 */
#include "kalo/formats/other/OptrisTiff.h"

#include "basalt/CheckedReader.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace quarnet
{

namespace
{

// The bytes are borrowed, not copied. The position may lie beyond size after a seek, in which case
// reads return 0 bytes.
struct Memory
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t n)
{
    auto* m = static_cast<Memory*>(h);
    if (n < 0)
        return -1;
    const size_t available = m->position < m->size ? m->size - m->position : 0;
    // A request reaching past the end is shortened: with 10 bytes left, asking for 16 returns 10.
    const size_t count = std::min(static_cast<size_t>(n), available);
    if (count)
        std::memcpy(buffer, m->data + m->position, count);
    m->position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t SeekProc(thandle_t h, toff_t offset, int whence)
{
    auto* m = static_cast<Memory*>(h);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = m->position;
    else if (whence == SEEK_END)
        base = m->size;
    // The offset is unsigned, so a negative one works by wrapping: position 100 with -20 gives 80.
    // From position 10 the same offset wraps to a huge number, which the limit below refuses.
    const uint64_t target = base + offset;
    if (target > (uint64_t{1} << 40))
        return static_cast<toff_t>(-1);
    m->position = static_cast<size_t>(target);
    return target;
}

int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t h)
{
    return static_cast<Memory*>(h)->size;
}

int MapProc(thandle_t, void**, toff_t*)
{
    // Zero tells libtiff that no mapping is available, so it goes through ReadProc.
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

int Quiet(TIFF*, void*, const char*, const char*, va_list)
{
    // A nonzero result marks the message as handled and keeps libtiff from passing it to the
    // global handler.
    return 1;
}

struct TiffCloser
{
    TIFF* tiff;
    ~TiffCloser()
    {
        if (tiff)
            TIFFClose(tiff);
    }
};

TIFF* Open(Memory& memory)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
    // Limits one libtiff allocation to 256 MiB, so sizes claimed by a damaged file cannot demand
    // more.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t{1} << 28);
    TIFF* tiff = TIFFClientOpenExt("optris", "rm", &memory, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                   UnmapProc, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

// The maker note of the first page's EXIF directory, copied into the header as far as it goes.
bool ReadHeader(TIFF* tiff, uint8_t* header)
{
    toff_t exif = 0;
    if (!TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exif) || exif == 0 || !TIFFReadEXIFDirectory(tiff, exif))
        return false;
    const TIFFField* field = TIFFFieldWithTag(tiff, EXIFTAG_MAKERNOTE);
    if (!field)
        return false;
    uint32_t count = 0;
    void* data = nullptr;
    int got = 0;
    // The field decides whether libtiff writes a 32-bit or a 16-bit count, and the variable passed
    // must match that width.
    if (TIFFFieldSetGetCountSize(field) == 4)
        got = TIFFGetField(tiff, EXIFTAG_MAKERNOTE, &count, &data);
    else
    {
        uint16_t count16 = 0;
        got = TIFFGetField(tiff, EXIFTAG_MAKERNOTE, &count16, &data);
        count = count16;
    }
    if (!got || !data || count < 2)
        return false;
    const auto* note = static_cast<const uint8_t*>(data);
    // The note's first word is used as the header's length.
    const uint16_t first = LoadU16(note, false);
    if (first < 66)
        return false;
    std::memset(header, 0, 98);
    // The shortest of the three lengths wins and the rest stays zero: a first word of 120 with an
    // 80-byte note copies 80 bytes and leaves 18 zeros.
    std::memcpy(header, note, std::min<size_t>({first, 98, count}));
    const uint16_t version = LoadU16(header + 2, false);
    const uint16_t width = LoadU16(header + 8, false);
    const uint16_t height = LoadU16(header + 10, false);
    return version >= 1000 && width >= 1 && width <= 1999 && height >= 1 && height <= 999;
}

// Makes the last page of the header's size the current one.
bool SelectPage(TIFF* tiff, uint32_t width, uint32_t height)
{
    const tdir_t pages = TIFFNumberOfDirectories(tiff);
    // The test comes before the decrement, so the unsigned counter handles zero pages and still
    // reaches page 0: three pages are tried as 2, 1, 0.
    for (tdir_t page = pages; page-- > 0;)
    {
        if (!TIFFSetDirectory(tiff, page))
            continue;
        // A missing size tag leaves 0, which cannot match because the header's sides are at least
        // 1.
        uint32_t w = 0, h = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
        if (w == width && h == height)
            return true;
    }
    return false;
}

// The low 16 bits of every pixel, as signed little-endian words. Only pages of one sample per
// pixel of 16 or 32 bits are taken; what a picture of other samples would yield is no raw value.
bool ReadPixels(TIFF* tiff, uint32_t width, uint32_t height, std::vector<uint8_t>& pixels)
{
    uint16_t bits = 0, samples = 1, planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    if (samples != 1 || (bits != 16 && bits != 32) || TIFFIsTiled(tiff))
        return false;
    const size_t bytes = bits / 8;
    const tmsize_t lineSize = TIFFScanlineSize(tiff);
    // Guarantees that the copies below stay within the line buffer for every x below width.
    if (lineSize < static_cast<tmsize_t>(width * bytes))
        return false;
    std::vector<uint8_t> line(static_cast<size_t>(lineSize));
    pixels.assign(static_cast<size_t>(width) * height * 2, 0);
    for (uint32_t y = 0; y < height; ++y)
    {
        if (TIFFReadScanline(tiff, line.data(), y, 0) < 0)
            return false;
        uint8_t* out = pixels.data() + static_cast<size_t>(y) * width * 2;
        for (uint32_t x = 0; x < width; ++x)
        {
            // libtiff hands the samples over in host order.
            uint32_t value = 0;
            if (bytes == 2)
            {
                uint16_t v;
                std::memcpy(&v, line.data() + 2 * x, 2);
                value = v;
            }
            else
                std::memcpy(&value, line.data() + 4 * x, 4);
            // A 32-bit sample of 0x00018005 is stored as the bytes 05 80, which read as signed is
            // -32763.
            StoreU16(out + 2 * x, static_cast<uint16_t>(value & 0xFFFF), false);
        }
    }
    return true;
}

} // namespace

bool ReadOptrisTiff(const uint8_t* data, size_t size, bool withPixels, OptrisTiffFrame& frame)
{
    // A classic TIFF header alone takes 8 bytes.
    if (!data || size < 8)
        return false;
    Memory memory{data, size, 0};
    // Declared after memory, so it is destroyed first and the handle is closed while its cursor
    // still exists. Every return below relies on this.
    TiffCloser closer{Open(memory)};
    TIFF* tiff = closer.tiff;
    if (!tiff || !ReadHeader(tiff, frame.header))
        return false;
    if (!withPixels)
        return true;
    const uint32_t width = LoadU16(frame.header + 8, false);
    const uint32_t height = LoadU16(frame.header + 10, false);
    return SelectPage(tiff, width, height) && ReadPixels(tiff, width, height, frame.pixels);
}

} // namespace quarnet
