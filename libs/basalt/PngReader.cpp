/*
 * Feeds libpng from a file whose picture bytes are interrupted by ranges to jump over. Open
 * creates the libpng structures and reads the header; ReadRows needs a successful Open and decodes
 * into the caller's buffer. Both make libpng call PngReaderSource::Read, which reaches the file
 * through ReadSource and SplitBySparseBlocks; the file's own position carries the progress from
 * one call to the next. libpng reports errors by longjmp, so both methods set a landing point.
 */
#include "basalt/PngReader.h"

#include "win/Exception.h"
#include "win/File.h"

#include <png.h>

#include <limits>

namespace quarnet
{

// With position 10, length 20 and one range (15, 5), the spans are (10, 5) and (20, 15): length
// counts the bytes delivered, not those skipped.
void SplitBySparseBlocks(uint64_t position, uint64_t length, const std::vector<ByteRange>& skipped,
                         std::vector<ByteRange>* spans)
{
    spans->clear();
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    for (const ByteRange& range : skipped)
    {
        if (length == 0)
            break;
        if (range.first < position)
            continue;
        // The check above keeps this subtraction from wrapping. A range starting exactly at
        // position gives a span of 0 and is simply jumped over.
        const uint64_t span = std::min(range.first - position, length);
        if (span > 0)
            spans->emplace_back(position, span);
        length -= span;
        // Saturate rather than wrap: a range reaching the end of the address space ends the file.
        position = span > kMax - position ? kMax : position + span;
        position = range.second > kMax - position ? kMax : position + range.second;
    }
    if (length > 0)
        spans->emplace_back(position, length);
}

PngReader::PngReader(CFile* source, const std::vector<ByteRange>& skipped) : m_file(source), m_skipped(skipped) {}

PngReader::~PngReader()
{
    Close();
}

bool PngReader::ReadSource(unsigned char* data, size_t length)
{
    // Exceptions end here as a false result, because they must not travel through libpng's C
    // frames.
    try
    {
        std::vector<ByteRange> spans;
        SplitBySparseBlocks(m_file->GetPosition(), length, m_skipped, &spans);
        for (const ByteRange& span : spans)
        {
            if (span.first > uint64_t(std::numeric_limits<LONGLONG>::max()))
                return false;
            m_file->Seek(static_cast<LONGLONG>(span.first), CFile::begin);
            // A short read would leave libpng decoding bytes nobody read.
            if (m_file->Read(data, static_cast<UINT>(span.second)) != span.second)
                return false;
            data += span.second;
        }
        return true;
    }
    catch (CException* e)
    {
        e->Delete();
        return false;
    }
}

struct PngReaderSource
{
    static void Read(png_structp png, png_bytep data, size_t length)
    {
        auto* self = static_cast<PngReader*>(png_get_io_ptr(png));
        // Every object of the read is gone before libpng's error unwinds this frame.
        if (!self->ReadSource(data, length))
            png_error(png, "");
    }
};

bool PngReader::Open()
{
    DestroyPng();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_read_fn(png, this, &PngReaderSource::Read);
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // The members are set before the landing point, since DestroyPng frees through them when
    // libpng jumps back.
    m_png = png;
    m_info = info;
    if (setjmp(png_jmpbuf(png)))
    {
        DestroyPng();
        return false;
    }
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);
    m_bitDepth = bitDepth;
    m_colorType = colorType;
    return true;
}

int PngReader::ReadRows(unsigned short* pixels, size_t rowBytes)
{
    if (m_png == nullptr || pixels == nullptr)
        return 0;
    auto png = static_cast<png_structp>(m_png);
    auto info = static_cast<png_infop>(m_info);
    // libpng writes whole rows: a row longer than the caller's would run into the next one and,
    // for the last row, past the caller's buffer.
    if (png_get_rowbytes(png, info) > rowBytes)
        return 0;
    std::vector<png_bytep> rows(static_cast<size_t>(m_height));
    auto* base = reinterpret_cast<unsigned char*>(pixels);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = base + i * rowBytes;
    // Open's landing point ended with its frame, so a new one is needed here. The row table is
    // built before it, so that its destructor still runs when a jump back leads to the return.
    if (setjmp(png_jmpbuf(png)))
        return 0;
    png_read_image(png, rows.data());
    return 1;
}

// The skip list goes too, so an Open after Close would read without any jumps.
void PngReader::Close()
{
    DestroyPng();
    m_skipped.clear();
    m_skipped.shrink_to_fit();
}

void PngReader::DestroyPng()
{
    if (m_png != nullptr)
    {
        auto png = static_cast<png_structp>(m_png);
        auto info = static_cast<png_infop>(m_info);
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    // libpng gets only local copies of the pointers, so the members are cleared by hand; a second
    // call then does nothing.
    m_png = nullptr;
    m_info = nullptr;
}

} // namespace quarnet
