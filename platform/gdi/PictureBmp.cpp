// BMP files: the core (12-byte) and the 40- to 124-byte headers; 1, 4, 8, 16, 24 and 32 bits;
// uncompressed, bit fields, RLE8 and RLE4.
#include "gdi/Picture.h"
#include "gdi/detail/Pixels.h"

#include <bit>
#include <cstring>

namespace quarnet::gdi::detail
{
namespace
{

// Reads byte by byte, low byte first, so neither the alignment of p nor the host's byte order
// matters. The caller must have checked that the bytes are there; the same goes for U32.
uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

const char* const kTruncated = "The picture file is truncated.";
const char* const kDamaged = "The picture file is damaged.";

// Extracts the bits under the mask and scales them to 0..255. The mask is taken to be one unbroken
// run of bits. With the 5-bit mask 0x7C00 a raw value of 31 gives 255 and 16 gives (16 * 255 + 15)
// / 31 = 132.
uint8_t Channel(uint32_t v, uint32_t mask)
{
    // A zero mask must leave here: its shift would be 32 and its maximum 0, which means an
    // undefined shift and a division by zero below.
    if (!mask)
        return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const uint32_t raw = (v & mask) >> shift;
    // Wider channels keep their top eight bits, so 10 bits of 1023 become 255. This also keeps the
    // shift by bits below 32 in the next step.
    if (bits >= 8)
        return static_cast<uint8_t>(raw >> (bits - 8));
    const uint32_t max = (1u << bits) - 1;
    return static_cast<uint8_t>((raw * 255 + max / 2) / max);
}

// Expands RLE8/RLE4 into one index byte per pixel (bottom-up rows as stored).
bool DecodeRle(const uint8_t* p, size_t size, int width, int height, bool four, std::vector<uint8_t>& out)
{
    // Pixels that the data skips by a delta, an early line end or a missing tail keep index 0. The
    // caller has already capped width x height.
    out.assign(static_cast<size_t>(width) * height, 0);
    int x = 0;
    int y = 0;
    size_t i = 0;
    // Pixels outside the picture are dropped, but x still advances and does not wrap; only an end
    // of line or a delta moves to another row.
    const auto put = [&](uint8_t v)
    {
        if (x < width && y < height)
            out[static_cast<size_t>(y) * width + x] = v;
        ++x;
    };
    while (i + 1 < size)
    {
        const uint8_t count = p[i];
        const uint8_t value = p[i + 1];
        i += 2;
        if (count > 0)
        {
            // In RLE4 the two halves of the value byte alternate, high half first: the bytes 05 12
            // give the indexes 1, 2, 1, 2, 1. In RLE8 03 07 gives index 7 three times.
            for (int k = 0; k < count; ++k)
                put(four ? ((k & 1) ? (value & 0x0F) : (value >> 4)) : value);
            continue;
        }
        if (value == 0) // end of line
        {
            x = 0;
            ++y;
        }
        else if (value == 1) // end of bitmap
            return true;
        else if (value == 2) // delta
        {
            if (i + 1 >= size)
                return false;
            // The offsets are unsigned, so a delta moves only right and up the stored rows. A y
            // past the last row ends the decoding below.
            x += p[i];
            y += p[i + 1];
            i += 2;
        }
        else // absolute run, padded to 16 bits
        {
            // RLE4 packs two pixels to a byte, rounded up: 5 pixels take 3 bytes, and the padding
            // makes i advance by 4.
            const size_t bytes = four ? (value + 1u) / 2 : value;
            if (i + bytes > size)
                return false;
            for (int k = 0; k < value; ++k)
                put(four ? ((k & 1) ? (p[i + k / 2] & 0x0F) : (p[i + k / 2] >> 4)) : p[i + k]);
            i += bytes + (bytes & 1);
        }
        if (y >= height)
            return true;
    }
    return true; // a missing end marker leaves the rest black
}

} // namespace

// Reads the headers, then the masks, the palette and the pixels, checking each part against size
// before touching it. The signature is not tested here because DecodePicture has matched it
// already. Pixels are converted to Indexed8, Bgr24 or Bgra32, and stored rows are turned top-down.
bool DecodeBmp(const uint8_t* data, size_t size, Picture& out, std::string& error)
{
    // The 14-byte file header and the smallest info header must be present before the pixel offset
    // and the header size can be read.
    if (size < 14 + 12)
    {
        error = kTruncated;
        return false;
    }
    const uint32_t offBits = U32(data + 10);
    const uint8_t* h = data + 14;
    const uint32_t headerSize = U32(h);
    if (headerSize < 12 || headerSize > 1024)
    {
        error = kDamaged;
        return false;
    }
    if (14 + static_cast<size_t>(headerSize) > size)
    {
        error = kTruncated;
        return false;
    }
    // 64 bits let a height of -2^31 be negated and keep width * height from overflowing before it
    // is compared with the limit.
    int64_t width, height;
    int bitCount;
    uint32_t compression = BI_RGB;
    uint32_t used = 0;
    const bool core = headerSize == 12;
    if (core)
    {
        width = U16(h + 4);
        height = static_cast<int16_t>(U16(h + 6));
        bitCount = U16(h + 10);
    }
    else
    {
        // Below 40 bytes only the 16-byte header is accepted besides the core one. It ends right
        // after the bit count, so compression stays BI_RGB and used stays 0.
        if (headerSize < 40 && headerSize != 16 && headerSize != 64)
        {
            error = kDamaged;
            return false;
        }
        width = static_cast<int32_t>(U32(h + 4));
        height = static_cast<int32_t>(U32(h + 8));
        bitCount = U16(h + 14);
        if (headerSize >= 20)
            compression = U32(h + 16);
        if (headerSize >= 36)
            used = U32(h + 32);
    }
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || width * height > kMaxPicturePixels)
    {
        error = width <= 0 || height <= 0 ? kDamaged : "The picture is too large.";
        return false;
    }
    // Each compression is accepted only with its own bit depths; BI_RLE8 with 4 bits, for example,
    // matches neither flag and is refused below.
    const bool bitfields = compression == BI_BITFIELDS && (bitCount == 16 || bitCount == 32);
    const bool rle = (compression == BI_RLE8 && bitCount == 8) || (compression == BI_RLE4 && bitCount == 4);
    if (!(compression == BI_RGB || bitfields || rle) ||
        !(bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32))
    {
        error = "This kind of BMP file is not supported.";
        return false;
    }

    // Masks: inside the larger headers, or after a 40-byte one.
    size_t tableStart = 14 + headerSize;
    // The order is red, green, blue, alpha. A mask left at zero makes Channel answer 0.
    uint32_t masks[4] = {0, 0, 0, 0};
    if (bitfields)
    {
        const uint8_t* m;
        if (headerSize >= 52)
            m = h + 40;
        else
        {
            if (tableStart + 12 > size)
            {
                error = kTruncated;
                return false;
            }
            m = data + tableStart;
            // The three masks sit between the header and the colour table, so the table starts 12
            // bytes later.
            tableStart += 12;
        }
        masks[0] = U32(m);
        masks[1] = U32(m + 4);
        masks[2] = U32(m + 8);
    }
    else if (bitCount == 16)
    {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    else if (bitCount == 32)
    {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
    }
    // The alpha mask is the fourth one and lies inside the header, at h + 52 to h + 55, so a
    // shorter header has none.
    if (bitCount == 32 && headerSize >= 56)
        masks[3] = U32(h + 52);

    std::vector<RGBQUAD> palette;
    if (bitCount <= 8)
    {
        const uint32_t full = 1u << bitCount;
        // Zero or too large a count means the full table: for 4 bits, 0 or 20 gives 16 entries,
        // while 5 reads just 5.
        const uint32_t count = used == 0 || used > full ? full : used;
        const size_t entry = core ? 3 : 4;
        if (tableStart + count * entry > size)
        {
            error = kTruncated;
            return false;
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint8_t* e = data + tableStart + i * entry;
            palette.push_back(RGBQUAD{e[0], e[1], e[2], 0});
        }
        // Filling up with black gives an entry to every index that the bit depth can express.
        palette.resize(full, RGBQUAD{0, 0, 0, 0});
    }
    if (offBits >= size)
    {
        error = kTruncated;
        return false;
    }
    const uint8_t* bits = data + offBits;
    const size_t available = size - offBits;
    const int w = static_cast<int>(width);
    const int hgt = static_cast<int>(height);

    if (rle)
    {
        std::vector<uint8_t> indexes;
        if (!DecodeRle(bits, available, w, hgt, bitCount == 4, indexes))
        {
            error = kTruncated;
            return false;
        }
        if (!out.Allocate(w, hgt, PictureFormat::Indexed8))
        {
            error = "The picture is too large.";
            return false;
        }
        out.palette = palette;
        for (int y = 0; y < hgt; ++y)
        {
            // Only the order of rows changes: with a height of 3, output row 0 comes from stored
            // row 2 unless the file is top-down.
            const int stored = topDown ? y : hgt - 1 - y;
            std::memcpy(out.pixels.data() + static_cast<size_t>(y) * out.stride,
                        indexes.data() + static_cast<size_t>(stored) * w, static_cast<size_t>(w));
        }
        return true;
    }

    const int stride = DibStride(w, bitCount);
    // Checking the full image size here keeps every row access below inside the data, and refuses
    // a short file before the picture is allocated.
    if (stride == 0 || static_cast<uint64_t>(stride) * static_cast<uint64_t>(hgt) > available)
    {
        error = kTruncated;
        return false;
    }
    // An alpha channel that is zero throughout would make the whole picture transparent, so alpha
    // is kept only if some pixel has a bit set under its mask. Otherwise the picture becomes
    // opaque Bgr24.
    bool alpha = false;
    if (bitCount == 32 && masks[3] != 0)
        for (int y = 0; y < hgt && !alpha; ++y)
            for (int x = 0; x < w; ++x)
                if (U32(bits + static_cast<size_t>(y) * stride + x * 4) & masks[3])
                {
                    alpha = true;
                    break;
                }
    const PictureFormat format =
        bitCount <= 8 ? PictureFormat::Indexed8 : (alpha ? PictureFormat::Bgra32 : PictureFormat::Bgr24);
    if (!out.Allocate(w, hgt, format))
    {
        error = "The picture is too large.";
        return false;
    }
    out.palette = palette;
    for (int y = 0; y < hgt; ++y)
    {
        const uint8_t* row = bits + static_cast<size_t>(topDown ? y : hgt - 1 - y) * stride;
        uint8_t* o = out.pixels.data() + static_cast<size_t>(y) * out.stride;
        for (int x = 0; x < w; ++x)
        {
            switch (bitCount)
            {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
                o[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
                break;
            case 4:
                // Even pixels take the high half of the byte and odd ones the low half, so x = 3
                // reads the low half of byte 1.
                o[x] = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
                break;
            case 8:
                o[x] = row[x];
                break;
            case 24:
                std::memcpy(o + x * 3, row + x * 3, 3);
                break;
            default:
            {
                // 16- and 32-bit pixels go through the masks, and the masks' red-first order is
                // reversed here to give BGR bytes.
                const uint32_t v = bitCount == 16 ? U16(row + x * 2) : U32(row + x * 4);
                uint8_t* p = o + x * (alpha ? 4 : 3);
                p[0] = Channel(v, masks[2]);
                p[1] = Channel(v, masks[1]);
                p[2] = Channel(v, masks[0]);
                if (alpha)
                    p[3] = Channel(v, masks[3]);
                break;
            }
            }
        }
    }
    if (!core && headerSize >= 40)
    {
        const auto xppm = static_cast<int32_t>(U32(h + 24));
        const auto yppm = static_cast<int32_t>(U32(h + 28));
        if (xppm > 0 && yppm > 0)
        {
            // The file counts pixels per metre and an inch is 0.0254 m, so 11811 gives about 300
            // dpi. Unless both values are positive, both stay 0 for unknown.
            out.dpiX = xppm * 0.0254;
            out.dpiY = yppm * 0.0254;
        }
    }
    return true;
}

// Writes an uncompressed file with a 40-byte header: 8 bits with a palette for Indexed8, 32 bits
// for Bgra32 and 24 bits for the rest, so Gray16 keeps just its high byte. A 10 x 4 Bgr24 picture
// has rows of 32 bytes and makes a file of 54 + 128 = 182 bytes.
bool EncodeBmp(const Picture& picture, std::vector<uint8_t>& out, std::string& error)
{
    (void)error;
    const bool indexed = picture.format == PictureFormat::Indexed8;
    const bool alpha = picture.format == PictureFormat::Bgra32;
    const int bitCount = indexed ? 8 : (alpha ? 32 : 24);
    const int stride = DibStride(picture.width, bitCount);
    const uint32_t tableBytes = indexed ? 256 * 4 : 0;
    const uint32_t offBits = 14 + 40 + tableBytes;
    const uint64_t imageBytes = static_cast<uint64_t>(stride) * picture.height;
    // The header stores the file size in 32 bits, so a larger total could not be written down.
    if (offBits + imageBytes > UINT32_MAX)
    {
        error = "The picture is too large for a BMP file.";
        return false;
    }
    // Everything not written later stays zero: the reserved fields, the row padding and the colour
    // count, where zero means that all 256 entries are present.
    out.assign(offBits + imageBytes, 0);
    const auto put16 = [&out](size_t at, uint16_t v)
    {
        out[at] = static_cast<uint8_t>(v);
        out[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    const auto put32 = [&out](size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<uint32_t>(out.size()));
    put32(10, offBits);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(picture.width));
    // A positive height declares bottom-up rows, which the row order in the loop below must match.
    put32(22, static_cast<uint32_t>(picture.height));
    put16(26, 1);
    put16(28, static_cast<uint16_t>(bitCount));
    put32(30, BI_RGB);
    put32(34, static_cast<uint32_t>(imageBytes));
    // Adding 0.5 rounds to the nearest whole number. An unknown resolution is written as 3780
    // pixels per metre.
    const auto ppm = [](double dpi) { return dpi > 0 ? static_cast<uint32_t>(dpi / 0.0254 + 0.5) : 3780u; };
    put32(38, ppm(picture.dpiX));
    put32(42, ppm(picture.dpiY));
    if (indexed)
        for (size_t i = 0; i < 256; ++i)
        {
            // The table has 256 entries whatever the palette's length, because offBits counts on
            // all 1024 bytes; missing ones are black.
            const RGBQUAD q = i < picture.palette.size() ? picture.palette[i] : RGBQUAD{0, 0, 0, 0};
            out[54 + i * 4] = q.rgbBlue;
            out[54 + i * 4 + 1] = q.rgbGreen;
            out[54 + i * 4 + 2] = q.rgbRed;
        }
    std::vector<uint8_t> bgra(static_cast<size_t>(picture.width) * 4);
    for (int y = 0; y < picture.height; ++y)
    {
        uint8_t* row = out.data() + offBits + static_cast<size_t>(picture.height - 1 - y) * stride;
        if (indexed)
        {
            // Indexes are copied as they are, since PictureRowBgra would replace them with
            // colours.
            std::memcpy(row, picture.pixels.data() + static_cast<size_t>(y) * picture.stride,
                        static_cast<size_t>(picture.width));
            continue;
        }
        PictureRowBgra(picture, y, bgra.data());
        for (int x = 0; x < picture.width; ++x)
            std::memcpy(row + x * (alpha ? 4 : 3), bgra.data() + x * 4, alpha ? 4 : 3);
    }
    return true;
}

} // namespace quarnet::gdi::detail
