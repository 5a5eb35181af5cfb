/*
 * Reads and writes IRB containers and converts their pixel codings. The reader walks the chain of
 * index blocks once, when it is made, and sorts what it finds into lists of images, visuals and
 * extra data. Later reads look a block up in those lists, seek to the container start plus the
 * block's offset and decode from there, so they can come in any order. Pixels need their image
 * header first, because it decides how they are decoded. The writer lays out one image in coding
 * 1, using the encoder that mirrors that coding's decoder.
 */
#include "kalo/formats/other/IrbFile.h"

#include "basalt/CheckedReader.h"
#include "basalt/DIBWrapper.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace quarnet
{

namespace
{

// The first two formats share the plain row copy in ReadVisualImage; the third is converted pixel
// by pixel through YuvToBgr.
constexpr uint32_t kVisualRgb565a = 2, kVisualRgb565b = 16, kVisualYuv422 = 34603039;
constexpr uint32_t kExtraDataLimit = 1000000;
// Index blocks followed before the walk gives up; far more than any camera writes.
constexpr size_t kMaxIndexBlocks = 65536;

uint8_t Clamp255(int v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

} // namespace

// The offset is not checked here: the caller must keep at + 2 within the 1728 header bytes, and
// the wider accessors need 4 or 8 bytes in the same way. The false passed to the load and store
// helpers selects little-endian order.
uint16_t VarioCamImageHeader::U16(size_t at) const
{
    return LoadU16(bytes.data() + at, false);
}
void VarioCamImageHeader::SetU16(size_t at, uint16_t value)
{
    StoreU16(bytes.data() + at, value, false);
}
float VarioCamImageHeader::F32(size_t at) const
{
    return LoadF32(bytes.data() + at, false);
}
void VarioCamImageHeader::SetF32(size_t at, float value)
{
    StoreF32(bytes.data() + at, value, false);
}
double VarioCamImageHeader::F64(size_t at) const
{
    return LoadF64(bytes.data() + at, false);
}
void VarioCamImageHeader::SetF64(size_t at, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    StoreU32(bytes.data() + at, static_cast<uint32_t>(bits), false);
    StoreU32(bytes.data() + at + 4, static_cast<uint32_t>(bits >> 32), false);
}
void VarioCamImageHeader::SetU32(size_t at, uint32_t value)
{
    StoreU32(bytes.data() + at, value, false);
}

// The result scales the expected length of a compressed image in ReadImagePixels, so a format that
// gives 0 makes that length zero.
int PixelFormatBytes(uint16_t format)
{
    switch (format)
    {
    case 1:
    case 0x8001:
        return 1;
    case 2:
    case 0x8002:
    case 0xFC42:
        return 2;
    case 3:
    case 0x8003:
    case 0xF083:
        return 3;
    case 4:
    case 0x8004:
    case 0xF084:
        return 4;
    default:
        return 0;
    }
}

// If this throws, the destructor does not run, and the file position stays where the walk stopped.
IrbFile::IrbFile(CFile& file) : m_file(file)
{
    m_base = file.GetPosition();
    if (file.Read(m_main, sizeof m_main) != sizeof m_main || m_main[0] != 0xFF || m_main[1] != 'I' ||
        m_main[2] != 'R' || m_main[3] != 'B')
        Fail();
    uint64_t offset = LoadU32(m_main + 25, false);
    uint64_t count = LoadU32(m_main + 29, false);
    // A chain that comes back to a block already read ends the walk with an error instead of
    // going round for ever.
    std::set<uint64_t> visited;
    const ULONGLONG length = file.GetLength();
    // Index blocks of a sound file do not overlap, so together they hold no more entries than
    // the file has room for; overlapping blocks would make the walk grow without bound.
    const uint64_t entryLimit = length / kIrbIndexEntrySize + 1;
    uint64_t walked = 0;
    while (count != 0)
    {
        if (!visited.insert(offset).second || visited.size() > kMaxIndexBlocks)
            Fail();
        // Entries beyond the end of the file read as empty ones; no need to walk them.
        const ULONGLONG at = m_base + offset;
        // Rounded up, so that a cut-off last entry still counts: with 1000 bytes in the file and a
        // block at 64, 936 bytes remain and give 30 entries, the last one partial.
        const uint64_t available = at < length ? (length - at + kIrbIndexEntrySize - 1) / kIrbIndexEntrySize : 0;
        count = std::min(count, available);
        walked += count;
        // The limit covers the sum over the whole chain. A file of 3200 bytes allows 101 entries,
        // so two blocks of 60 entries each are refused although either would fit alone.
        if (walked > entryLimit)
            Fail();
        file.Seek(static_cast<LONGLONG>(at), CFile::begin);
        uint64_t nextOffset = 0, nextCount = 0;
        for (uint64_t i = 0; i < count; ++i)
        {
            // Cleared for each entry, so that a short read at the end of the file leaves zeros and
            // not the bytes of the entry before.
            uint8_t entry[kIrbIndexEntrySize] = {};
            file.Read(entry, sizeof entry);
            const uint16_t kind = LoadU16(entry, false);
            const IrbBlock block{LoadU32(entry + 12, false), LoadU32(entry + 16, false)};
            if (kind == irbImage)
                m_images.push_back(block);
            else if (kind == irbVisual)
                m_visuals.push_back(block);
            else if (kind == irbExtraData)
                m_extras.push_back(block);
            else if (kind == irbContinuation)
            {
                // A continuation gives the next block's size in bytes: 320 means 10 entries. If a
                // block holds several, the last one wins; if it holds none, nextCount stays 0 and
                // the walk ends.
                nextOffset = block.offset;
                nextCount = block.size / kIrbIndexEntrySize;
            }
        }
        offset = nextOffset;
        count = nextCount;
    }
}

IrbFile::~IrbFile()
{
    // Puts the file back at the container start for whoever uses it next. The seek can throw, and
    // an exception leaving a destructor would end the program, so it is dropped here.
    try
    {
        m_file.Seek(static_cast<LONGLONG>(m_base), CFile::begin);
    }
    catch (CException* e)
    {
        e->Delete();
    }
}

void IrbFile::Fail() const
{
    ThrowBadFile(m_file);
}

void IrbFile::CheckIndex(size_t index) const
{
    if (index >= m_images.size())
        AfxThrowInvalidArgException();
}

// The file is left just behind the header, but ReadImagePixels seeks for itself and does not rely
// on that.
void IrbFile::ReadImageHeader(size_t index, VarioCamImageHeader& header)
{
    CheckIndex(index);
    m_file.Seek(static_cast<LONGLONG>(m_base + m_images[index].offset), CFile::begin);
    if (m_file.Read(header.bytes.data(), kVarioCamHeaderSize) != kVarioCamHeaderSize)
        Fail();
}

// The header must be the one read for the same index, since compression, pixel format and stored
// size are taken from it and not read again.
void IrbFile::ReadImagePixels(size_t index, const VarioCamImageHeader& header, const uint8_t** values, size_t* length)
{
    CheckIndex(index);
    const IrbBlock block = m_images[index];
    // Keeps the subtraction below from wrapping; a block that holds a header and no pixels is
    // refused too.
    if (block.size <= kVarioCamHeaderSize)
        Fail();
    const size_t bytes = block.size - kVarioCamHeaderSize;
    const ULONGLONG at = m_base + block.offset + kVarioCamHeaderSize;
    // The block must lie in the file before memory is taken for it.
    if (at > m_file.GetLength() || m_file.GetLength() - at < bytes)
        Fail();
    // Both buffers only grow and are reused between images, so their size says nothing about the
    // current image; only the returned length does.
    if (m_raw.size() < bytes)
        m_raw.resize(bytes);
    m_file.Seek(static_cast<LONGLONG>(at), CFile::begin);
    if (m_file.Read(m_raw.data(), static_cast<UINT>(bytes)) != bytes)
        Fail();
    const uint16_t compression = header.U16(vch::Compression);
    // Uncompressed pixels are handed out directly from the raw buffer. The length is then what the
    // block holds, not a product of the header's width and height.
    if (compression == 0)
    {
        *values = m_raw.data();
        *length = bytes;
        return;
    }
    // For 640 x 480 pixels of 2 bytes this becomes 614400. The limit of 16 times the compressed
    // bytes plus 64 admits that from 38396 compressed bytes upwards.
    uint64_t expected = 0;
    // Compressed data expands at most a few times; a header announcing more is damaged.
    if (!CheckedMul(static_cast<uint64_t>(PixelFormatBytes(header.PixelFormat())) * header.StoredHeight(),
                    header.StoredWidth(), static_cast<uint64_t>(bytes) * 16 + 64, &expected))
        Fail();
    if (m_decoded.size() < expected)
        m_decoded.resize(static_cast<size_t>(expected));
    // The decoders produce values in the host's byte order, so they need a word buffer of their
    // own before the bytes are laid out.
    std::vector<uint16_t> words(static_cast<size_t>(expected / 2));
    if (compression == 1)
        DecodeLowBytesAndRuns(m_raw.data(), bytes, static_cast<size_t>(expected), words.data());
    else if (compression == 2)
        DecodeDeltaCodes(m_raw.data(), bytes, static_cast<size_t>(expected), words.data());
    else
        Fail();
    // Stored back as little-endian bytes, so that callers find the same layout whether or not the
    // block was compressed.
    for (size_t i = 0; i < words.size(); ++i)
        StoreU16(m_decoded.data() + 2 * i, words[i], false);
    *values = m_decoded.data();
    *length = static_cast<size_t>(expected);
}

// Returns null when the container has no visual block; a damaged block or an unknown format throws
// instead.
CDIBWrapper* IrbFile::ReadVisualImage()
{
    if (m_visuals.empty())
        return nullptr;
    const IrbBlock block = m_visuals.front();
    m_file.Seek(static_cast<LONGLONG>(m_base + block.offset), CFile::begin);
    uint8_t h[kIrbVisualHeaderSize];
    if (m_file.Read(h, sizeof h) != sizeof h || h[0] != 0x73 || h[1] != 0x69 || h[2] != 0x76 || h[3] != 0xFF)
        Fail();
    const uint32_t format = LoadU32(h + 4, false), w = LoadU32(h + 8, false), ht = LoadU32(h + 12, false);
    if (w < 1 || w > 10000 || ht < 1 || ht > 10000)
        Fail();
    if (format != kVisualRgb565a && format != kVisualRgb565b && format != kVisualYuv422)
        AfxThrowNotSupportedException();
    // The limits on width and height keep this at 200000000 or less, which fits both size_t and
    // the UINT of the read.
    const size_t bytes = static_cast<size_t>(w) * ht * 2;
    // The header size is compared first because the unsigned subtraction would wrap for a smaller
    // block.
    if (block.size < kIrbVisualHeaderSize || block.size - kIrbVisualHeaderSize < bytes)
        Fail();
    std::vector<uint8_t> data(bytes);
    if (m_file.Read(data.data(), static_cast<UINT>(bytes)) != bytes)
        Fail();
    const int width = static_cast<int>(w), height = static_cast<int>(ht);
    if (format != kVisualYuv422)
    {
        // The file's rows are packed; the bitmap's are padded to 4 bytes, so each is placed on its
        // own row.
        auto* dib = new CDIBWrapper(width, height);
        for (int y = 0; y < height; ++y)
            std::memcpy(dib->GetBits() + static_cast<size_t>(y) * dib->m_stride, data.data() + 2 * size_t(w) * y,
                        2 * size_t(w));
        return dib;
    }
    auto* dib = new CDIBWrapper(width, height, 24, &CDIBWrapper::s_Allocator);
    const size_t pixels = static_cast<size_t>(w) * ht;
    // With a width of 4 and a height of 3, pixel 5 lies in file row 1, column 1, and goes to
    // stored row 3 - 1 - 1 = 1; pixel 0 goes to stored row 2.
    auto put = [&](size_t p, int yValue, int cb, int cr)
    {
        // Pixels run in file order; the bitmap's stored rows are the other way round.
        const size_t row = static_cast<size_t>(height) - 1 - p / w, column = p % w;
        YuvToBgr(yValue, cb, cr, dib->GetBits() + row * dib->m_stride + 3 * column);
    };
    // Four bytes describe two pixels: red difference, second luminance, blue difference, first
    // luminance. Groups ignore row ends, so with an odd width one can span two rows; a half group
    // remains only when width and height are both odd.
    for (size_t p = 0; p < pixels; p += 2)
    {
        const uint8_t* g = data.data() + 2 * p;
        if (p + 1 < pixels)
        {
            put(p, g[3], g[2], g[0]);
            put(p + 1, g[1], g[2], g[0]);
        }
        else // half a group: its luminance with its red difference, no blue difference
            put(p, g[1], 128, g[0]);
    }
    return dib;
}

// Absent or oversized data is no error here, and the size is tested before memory is taken for it.
std::vector<uint8_t> IrbFile::ReadExtraData()
{
    std::vector<uint8_t> bytes;
    if (m_extras.empty() || m_extras.front().size < 1 || m_extras.front().size > kExtraDataLimit)
        return bytes;
    bytes.assign(m_extras.front().size, 0);
    m_file.Seek(static_cast<LONGLONG>(m_base + m_extras.front().offset), CFile::begin);
    m_file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

// For three values the source 01 02 03, 02 10, 01 20 (hex) gives 0x1001, 0x1002 and 0x2003: the
// low bytes first, then high byte 10 for two values and 20 for one.
void DecodeLowBytesAndRuns(const uint8_t* source, size_t sourceBytes, size_t expectedBytes, uint16_t* values)
{
    if (expectedBytes % 2 != 0)
        CheckedReader::Fail();
    const size_t n = expectedBytes / 2;
    if (sourceBytes < n)
        CheckedReader::Fail();
    for (size_t i = 0; i < n; ++i)
        values[i] = source[i];
    const size_t rest = sourceBytes - n;
    if (rest % 2 != 0)
        CheckedReader::Fail();
    size_t total = 0;
    for (size_t p = n; p < sourceBytes; p += 2)
    {
        const size_t count = source[p];
        // A run that would pass the end is not applied. If the values are already complete, what
        // follows is ignored; otherwise the total falls short and the check below throws.
        if (total + count > n)
            break;
        const uint16_t high = static_cast<uint16_t>(source[p + 1] << 8);
        for (size_t i = total; i < total + count; ++i)
            values[i] |= high;
        total += count;
    }
    if (total != n)
        CheckedReader::Fail();
}

// Writes what DecodeLowBytesAndRuns reads; out is replaced, not appended to.
void EncodeLowBytesAndRuns(const uint16_t* values, size_t n, std::vector<uint8_t>& out)
{
    out.clear();
    out.reserve(n + n / 64 + 16);
    for (size_t i = 0; i < n; ++i)
        out.push_back(static_cast<uint8_t>(values[i]));
    for (size_t i = 0; i < n;)
    {
        const uint8_t high = static_cast<uint8_t>(values[i] >> 8);
        size_t run = 1;
        // The count is stored in one byte, so a run stops at 255: 300 values with the same high
        // byte become the pairs for 255 and 45.
        while (run < 255 && i + run < n && static_cast<uint8_t>(values[i + run] >> 8) == high)
            ++run;
        out.push_back(static_cast<uint8_t>(run));
        out.push_back(high);
        i += run;
    }
}

// Each value is the one before plus a signed delta, so one wrong code shifts everything after it.
// The loop stops at the expected count or when the source runs out, and the count is checked at
// the end.
void DecodeDeltaCodes(const uint8_t* source, size_t sourceBytes, size_t expectedBytes, uint16_t* values)
{
    const size_t words = sourceBytes / 2, n = expectedBytes / 2;
    size_t produced = 0, next = 0;
    if (n > 0 && words > 0)
    {
        values[0] = LoadU16(source, false);
        produced = 1;
        next = 1;
    }
    uint32_t buffer = 0; // unread bits at the top
    int bits = 0;
    // After success at least 16 bits are ready, enough for either take below. The new word goes
    // right under the unread bits, which number at most 15, so 32 bits always suffice.
    auto refill = [&]() -> bool
    {
        if (bits >= 16)
            return true;
        if (next >= words)
            return false;
        buffer |= static_cast<uint32_t>(LoadU16(source + 2 * next++, false)) << (16 - bits);
        bits += 16;
        return true;
    };
    // The count must lie between 1 and the number of unread bits; a count of 0 would shift by 32,
    // which is undefined.
    auto take = [&](int count) -> uint32_t
    {
        const uint32_t v = buffer >> (32 - count);
        buffer <<= count;
        bits -= count;
        return v;
    };
    while (produced > 0 && produced < n)
    {
        if (!refill())
            break;
        const uint32_t b = take(8);
        uint32_t z = b;
        if (b >= 192)
        {
            if (!refill())
                break;
            // Long codes continue where the short ones end: 192 followed by eleven zero bits gives
            // 393216 - 393024 = 192, one more than the largest short code, 191.
            z = b * 2048 + take(11) - 393024;
        }
        // Even codes are positive and odd ones negative: 2 gives 1, 3 gives -1, 192 gives 96. The
        // cast to 16 bits below lets the sum wrap.
        const int delta = (z % 2 == 0) ? static_cast<int>(z / 2) : -static_cast<int>(z / 2);
        values[produced] = static_cast<uint16_t>(values[produced - 1] + delta);
        ++produced;
    }
    if (produced != n)
        CheckedReader::Fail();
}

// The factors are scaled by 10000 to stay in integers. For y 100, cb 128 and cr 228, red is 100 +
// 137 = 237, green 100 - 69 = 31 and blue stays 100.
void YuvToBgr(int y, int cb, int cr, uint8_t bgr[3])
{
    bgr[2] = Clamp255(y + (13707 * (cr - 128)) / 10000);
    bgr[1] = Clamp255(y - (6980 * (cr - 128) + 3376 * (cb - 128)) / 10000);
    bgr[0] = Clamp255(y + (17324 * (cb - 128)) / 10000);
}

void IrbWriter::WriteSingleImage(const VarioCamImageHeader& header, const uint16_t* values,
                                 const std::vector<uint8_t>* extra)
{
    const size_t n = static_cast<size_t>(header.StoredWidth()) * header.StoredHeight();
    EncodeLowBytesAndRuns(values, n, m_compressed);
    const size_t c = m_compressed.size();
    const bool withExtra = extra && !extra->empty();
    // Five index entries are reserved and at most two filled; the rest stay zero, which is the
    // empty kind. Header and index take 224 bytes together.
    uint8_t head[kIrbMainHeaderSize + 5 * kIrbIndexEntrySize] = {};
    head[0] = 0xFF;
    std::memcpy(head + 1, "IRB", 3);
    std::memcpy(head + 5, "VIVEVAR", 8);
    StoreU32(head + 21, 100, false);
    StoreU32(head + 25, kIrbMainHeaderSize, false);
    StoreU32(head + 29, 5, false);
    StoreU32(head + 33, 1, false);
    auto entry = [&](int i, uint16_t kind, size_t offset, size_t size)
    {
        uint8_t* e = head + kIrbMainHeaderSize + i * kIrbIndexEntrySize;
        StoreU16(e, kind, false);
        StoreU32(e + 4, 101, false);
        StoreU32(e + 8, 1, false);
        StoreU32(e + 12, static_cast<uint32_t>(offset), false);
        StoreU32(e + 16, static_cast<uint32_t>(size), false);
        StoreU32(e + 24, 1, false);
    };
    const size_t imageAt = sizeof head;
    // Index fields hold 32 bits, so the sizes are checked before the first write and a refused
    // image leaves the file untouched.
    if (kVarioCamHeaderSize + c > UINT32_MAX || imageAt + kVarioCamHeaderSize + c > UINT32_MAX)
        AfxThrowInvalidArgException();
    // Offsets count from the container start. With 5000 compressed bytes the image block is at 224
    // with size 6728, and the extra data follows at 6952.
    entry(0, irbImage, imageAt, kVarioCamHeaderSize + c);
    if (withExtra)
        entry(1, irbExtraData, imageAt + kVarioCamHeaderSize + c, extra->size());
    m_file.Write(head, sizeof head);
    m_file.Write(header.bytes.data(), kVarioCamHeaderSize);
    m_file.Write(m_compressed.data(), static_cast<UINT>(c));
    if (withExtra)
        m_file.Write(extra->data(), static_cast<UINT>(extra->size()));
}

// Expects the file at the container start and leaves it at the image header, the first part of the
// block. Continuations are not followed.
void IrbWriter::SeekFirstImageBlock()
{
    const ULONGLONG start = m_file.GetPosition();
    uint8_t main[kIrbMainHeaderSize];
    if (m_file.Read(main, sizeof main) != sizeof main || main[0] != 0xFF || main[1] != 'I' || main[2] != 'R' ||
        main[3] != 'B')
        ThrowBadFile(m_file);
    const uint32_t offset = LoadU32(main + 25, false), count = LoadU32(main + 29, false);
    m_file.Seek(static_cast<LONGLONG>(start + offset), CFile::begin);
    // The count comes straight from the file; a short read ends the search when it is too large.
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t e[kIrbIndexEntrySize] = {};
        if (m_file.Read(e, sizeof e) != sizeof e)
            break;
        if (LoadU16(e, false) == irbImage)
        {
            m_file.Seek(static_cast<LONGLONG>(start + LoadU32(e + 12, false)), CFile::begin);
            return;
        }
    }
    ThrowBadFile(m_file);
}

} // namespace quarnet
