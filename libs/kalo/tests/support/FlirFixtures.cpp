/*
 * Builds complete FFF, AFF, JPEG and PNG files in memory, with specs that let a test change one
 * field at a time. BuildFff makes each record as a separate byte vector first, because the
 * directory in front of them needs their sizes, then joins header, directory and records.
 * WrapFffInJpeg can cut that result into APP1 segments, with a segment from ExifGpsSegment before
 * them and a picture after. No state is shared, and a refused size or a failed encoding raises
 * std::logic_error.
 */
#include "kalo/tests/support/FlirFixtures.h"

#include "gdi/Picture.h"
#include "testsupport/ByteBuilder.h"

#include <cstring>
#include <stdexcept>
#include <zlib.h>

namespace quarnet::test
{

namespace
{

Endian Order(bool big)
{
    return big ? Endian::Big : Endian::Little;
}

// Positions given to PadTo count from the start of the record, and fields between two pads follow
// without gaps. The six floats after the 32 zero bytes end at 56, where transmission goes. A field
// inserted here shifts the ones after it up to the next PadTo.
std::vector<uint8_t> CameraRecord(const FffSpec& s)
{
    ByteBuilder b(Order(s.bigEndianData));
    b.Repeat(32, 0);
    b.F32(s.emissivity).F32(s.distance).F32(s.reflectedK).F32(s.atmosphereK).F32(s.windowK).F32(s.windowTransmission);
    b.F32(s.transmission);
    b.F32(s.humidity).PadTo(88).F32(s.r1).F32(s.b).F32(s.f).PadTo(112);
    for (float k : s.k)
        b.F32(k);
    b.PadTo(144).F32(s.rangeMaxK).F32(s.rangeMinK).PadTo(212).Str(s.model, 32).PadTo(260).Str(s.serial, 16);
    b.PadTo(776).I32(s.o).F32(s.r2).PadTo(824).I32(s.centre).I32(s.span).PadTo(900).U32(s.time).U32(s.milliseconds);
    b.I16(s.timeZoneMinutes).PadTo(s.cameraRecordLength);
    return b.Bytes();
}

std::vector<uint8_t> RawRecord(const FffSpec& s)
{
    ByteBuilder b(Order(s.bigEndianData));
    const bool big = s.bigEndianData;
    b.U16(2).U16(s.width).U16(s.height).U16(0).U16(0);
    // Edges are inclusive: a full 4 x 3 image is written as 0, 3, 0, 2.
    if (s.crop)
        b.U16(s.x0).U16(s.x1).U16(s.y0).U16(s.y1);
    else
        b.U16(0).U16(static_cast<uint16_t>(s.width - 1)).U16(0).U16(static_cast<uint16_t>(s.height - 1));
    b.U16(0).U16(0).U16(s.alwaysCrop).PadTo(32);
    std::vector<uint8_t> pixelBytes;
    ByteBuilder p(Order(big));
    const size_t count = static_cast<size_t>(s.width) * s.height;
    // Without given pixels a 4 x 3 image holds 1000 to 1011. A given list shorter than width x
    // height makes at() throw.
    for (size_t i = 0; i < count; ++i)
        p.U16(s.pixels.empty() ? static_cast<uint16_t>(1000 + i) : s.pixels.at(i));
    pixelBytes = p.Bytes();
    // The PNG keeps the record's byte order, although PNG samples are big-endian by standard. In
    // little-endian data 1000 is stored as E8 03, which a PNG decoder returns as 59395 until the
    // bytes are swapped. Other subtypes leave the pixels plain.
    if (s.rawSubtype == 3)
        pixelBytes = s.pngLevel >= 0 ? PngWithStoredBytesAtLevel(s.width, s.height, pixelBytes, s.pngLevel)
                                     : PngWithStoredBytes(s.width, s.height, pixelBytes);
    b.Raw(pixelBytes);
    return b.Bytes();
}

} // namespace

std::vector<uint8_t> BuildFff(const FffSpec& s)
{
    struct Record
    {
        uint16_t type, subtype;
        std::vector<uint8_t> bytes;
        uint32_t extra;
    };
    std::vector<Record> records;
    records.push_back({1, static_cast<uint16_t>(s.rawSubtype), RawRecord(s), 0});
    records.push_back({32, 1, CameraRecord(s), 0});
    if (!s.photo.empty())
    {
        ByteBuilder v;
        v.U16(0).U16(s.photoWidth).U16(s.photoHeight).PadTo(32).Raw(s.photo);
        records.push_back({14, static_cast<uint16_t>(s.photoSubtype), v.Bytes(), 0});
    }
    if (!s.annotations.empty())
    {
        ByteBuilder t;
        t.Repeat(12, 0).Chars(s.annotations);
        records.push_back({35, 0, t.Bytes(), 0});
    }
    if (!s.pip.empty())
        records.push_back({42, 0, s.pip, 0});
    if (!s.audio.empty())
        records.push_back({36, 1, s.audio, 0});
    // The flag decides, not the item count, so a record without items can be written. Its header
    // is little-endian whatever the spec selects; two items give 8 + 200 bytes.
    if (s.parameterRecord)
    {
        ByteBuilder l;
        l.U16LE(1).U16LE(static_cast<uint16_t>(s.parameters.size())).U32LE(0);
        for (const auto& item : s.parameters)
            l.Raw(item.data(), item.size());
        l.Repeat(s.parameterExtraBytes, 0);
        records.push_back({44, 0, l.Bytes(), 0});
    }

    ByteBuilder b(Order(s.bigEndianHeader));
    // 100 at 20: the value cameras write there (the reader keeps it uninterpreted).
    b.Chars("FFF")
        .U8(0)
        .Str("CAMERA", 16)
        .U32(100)
        .U32(64)
        .U32(static_cast<uint32_t>(records.size()))
        .U32(s.headerAt32);
    b.U16(0).Repeat(22, 0).U32(0);
    // Data follows the 64-byte header and one 32-byte entry per record, in directory order without
    // gaps. By default the raw record sits at 64 + 2 * 32 = 128 and takes 32 + 24 bytes, so the
    // camera record starts at 184.
    uint32_t offset = 64 + 32 * static_cast<uint32_t>(records.size());
    for (const Record& r : records)
    {
        b.U16(r.type).U16(r.subtype).U32(100).U32(1).U32(offset).U32(static_cast<uint32_t>(r.bytes.size()));
        b.U32(0).U32(0).U32(0);
        offset += static_cast<uint32_t>(r.bytes.size());
    }
    for (const Record& r : records)
        b.Raw(r.bytes);
    return b.Bytes();
}

std::vector<uint8_t> WrapFffInJpeg(const std::vector<uint8_t>& fff, size_t chunk, const std::vector<uint8_t>& exif,
                                   const std::vector<uint8_t>& picture)
{
    // The upper bound keeps the 16-bit segment length in range: 65000 bytes plus 10 of overhead
    // give 65010.
    if (chunk < 990 || chunk > 65000)
        throw std::logic_error("a FLIR segment carries 990 to 65000 bytes here");
    ByteBuilder b(Endian::Big);
    b.U8(0xFF).U8(0xD8).Raw(exif);
    // Rounds up: 2500 bytes in chunks of 990 make segments of 990, 990 and 520. Empty data makes
    // none.
    const size_t count = (fff.size() + chunk - 1) / chunk;
    for (size_t i = 0; i < count; ++i)
    {
        const size_t n = std::min(chunk, fff.size() - i * chunk);
        b.U8(0xFF).U8(0xE1).U16(static_cast<uint16_t>(2 + 8 + n)).Chars("FLIR").U8(0).U8(1);
        // The second byte is the number of the last segment, not the count: three segments carry 2
        // there.
        b.U8(static_cast<uint8_t>(i)).U8(static_cast<uint8_t>(count - 1));
        b.Raw(fff.data() + i * chunk, n);
    }
    // SOI is already written, so the picture's own is dropped; its remaining bytes bring the EOI.
    if (picture.size() > 2)
        b.Raw(picture.data() + 2, picture.size() - 2);
    else
        b.U8(0xFF).U8(0xD9);
    return b.Bytes();
}

std::vector<uint8_t> ExifGpsSegment(double latitude, double longitude)
{
    // TIFF header, IFD0 with the GPS pointer, the GPS directory and its rationals (little-endian).
    ByteBuilder t(Endian::Little);
    t.Chars("II").U16(42).U32(8);
    t.U16(1).U16(0x8825).U16(4).U32(1).U32(26).U32(0); // IFD0: one entry, next 0 -> ends at 26
    t.U16(4);                                          // GPS IFD at 26: four entries
    // Offsets count from the TIFF header: 26 + 54 = 80 for the latitude, whose three rationals
    // take 24 bytes, so the longitude starts at 104.
    const uint32_t data = 26 + 2 + 4 * 12 + 4;
    // Letter and NUL fit in the entry's four-byte value field, so no offset is needed. The
    // hemisphere is kept only here, as the rationals are unsigned.
    t.U16(1).U16(2).U32(2).Chars(latitude < 0 ? "S" : "N").U8(0).U16(0);
    t.U16(2).U16(5).U32(3).U32(data);
    t.U16(3).U16(2).U32(2).Chars(longitude < 0 ? "W" : "E").U8(0).U16(0);
    t.U16(4).U16(5).U32(3).U32(data + 24);
    t.U32(0);
    for (double v : {latitude < 0 ? -latitude : latitude, longitude < 0 ? -longitude : longitude})
    {
        // For -10.5125 the sign is dropped, 0.5125 * 60 gives 30.75 minutes and 0.75 * 60 gives 45
        // seconds, written as 10/1, 30/1 and 45000/1000.
        const double degrees = static_cast<int>(v);
        const double minutes = static_cast<int>((v - degrees) * 60);
        const double seconds = ((v - degrees) * 60 - minutes) * 60;
        t.U32(static_cast<uint32_t>(degrees)).U32(1).U32(static_cast<uint32_t>(minutes)).U32(1);
        t.U32(static_cast<uint32_t>(seconds * 1000 + 0.5)).U32(1000);
    }
    ByteBuilder b(Endian::Big);
    b.U8(0xFF).U8(0xE1).U16(static_cast<uint16_t>(2 + 6 + t.Size())).Chars("Exif").U8(0).U8(0).Raw(t.Bytes());
    return b.Bytes();
}

std::vector<uint8_t> PngWithStoredBytes(int width, int height, const std::vector<uint8_t>& bytes)
{
    gdi::Picture picture;
    if (!picture.Allocate(width, height, gdi::PictureFormat::Gray16))
        throw std::logic_error("picture size");
    // The encoder writes host values most significant byte first; the stored bytes are given.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const size_t i = (static_cast<size_t>(y) * width + x) * 2;
            // Joined high byte first, a given E8 03 becomes the value 0xE803, which the encoder
            // writes as E8 03 on any host.
            const uint16_t value = static_cast<uint16_t>(bytes.at(i) << 8 | bytes.at(i + 1));
            std::memcpy(picture.pixels.data() + static_cast<size_t>(y) * picture.stride + 2 * x, &value, 2);
        }
    std::vector<uint8_t> out;
    if (!gdi::EncodePicture(picture, gdi::PictureType::Png, out))
        throw std::logic_error("PNG encoding");
    return out;
}

std::vector<uint8_t> PngWithStoredBytesAtLevel(int width, int height, const std::vector<uint8_t>& bytes, int level)
{
    const size_t rowBytes = static_cast<size_t>(width) * 2;
    if (width <= 0 || height <= 0 || bytes.size() != rowBytes * static_cast<size_t>(height))
        throw std::logic_error("picture size");
    std::vector<uint8_t> rows;
    // Each row gets one filter byte in front: a 4 x 3 image gives 3 * 9 = 27 bytes to compress.
    rows.reserve((rowBytes + 1) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
    {
        rows.push_back(0); // no filter
        rows.insert(rows.end(), bytes.begin() + static_cast<ptrdiff_t>(rowBytes * y),
                    bytes.begin() + static_cast<ptrdiff_t>(rowBytes * (y + 1)));
    }
    // packedSize goes in as the room available and comes out as the bytes used, hence the resize.
    // A level that zlib rejects ends in the exception.
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), level) != Z_OK)
        throw std::logic_error("zlib");
    packed.resize(packedSize);

    ByteBuilder png(Endian::Big);
    png.U8(0x89).Chars("PNG").U8(0x0D).U8(0x0A).U8(0x1A).U8(0x0A);
    auto chunk = [&png](const char* type, const std::vector<uint8_t>& data)
    {
        std::vector<uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        png.U32(static_cast<uint32_t>(data.size())).Raw(typed);
        // The CRC covers the chunk's type and data but not its length, so those two are joined
        // first.
        png.U32(static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    };
    ByteBuilder header(Endian::Big);
    header.U32(static_cast<uint32_t>(width)).U32(static_cast<uint32_t>(height)).U8(16).U8(0).U8(0).U8(0).U8(0);
    chunk("IHDR", header.Bytes());
    chunk("IDAT", packed);
    chunk("IEND", {});
    return png.Bytes();
}

std::vector<uint8_t> PngRgbWithStoredBytes(int width, int height, const std::vector<uint8_t>& bytes)
{
    gdi::Picture picture;
    if (!picture.Allocate(width, height, gdi::PictureFormat::Bgr24))
        throw std::logic_error("picture size");
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const size_t i = (static_cast<size_t>(y) * width + x) * 3;
            uint8_t* p = picture.pixels.data() + static_cast<size_t>(y) * picture.stride + 3 * x;
            // Memory order is blue, green, red: the triple 10, 20, 30 is held as 30, 20, 10.
            p[0] = bytes.at(i + 2);
            p[1] = bytes.at(i + 1);
            p[2] = bytes.at(i);
        }
    std::vector<uint8_t> out;
    if (!gdi::EncodePicture(picture, gdi::PictureType::Png, out))
        throw std::logic_error("PNG encoding");
    return out;
}

std::vector<uint8_t> JpegOfColour(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    gdi::Picture picture;
    if (!picture.Allocate(width, height, gdi::PictureFormat::Bgr24))
        throw std::logic_error("picture size");
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = picture.pixels.data() + static_cast<size_t>(y) * picture.stride + 3 * x;
            p[0] = b, p[1] = g, p[2] = r;
        }
    std::vector<uint8_t> out;
    if (!gdi::EncodePicture(picture, gdi::PictureType::Jpeg, out, 95))
        throw std::logic_error("JPEG encoding");
    return out;
}

// Writes a single record at a fixed 512. Header and directory stay big-endian; SetEndian changes
// the order for the record alone.
std::vector<uint8_t> BuildAff(const AffSpec& s)
{
    ByteBuilder b(Endian::Big);
    b.Chars("AFF").U8(0).Str("CAMERA", 16).U32(0).U32(64).U32(1).U32(s.version).U16(0).Repeat(22, 0).U32(0);
    b.U16(1).U16(0).U32(100).U32(1).U32(512);
    b.U32(568 + static_cast<uint32_t>(s.width) * s.height * 2).U32(0).U32(0).U32(0);
    b.PadTo(512);
    b.SetEndian(s.bigEndian ? Endian::Big : Endian::Little);
    b.U16(s.bigEndian ? 0 : 2).U16(s.width).U16(s.height).U16(0).U16(0);
    // The crop is taken from the spec and not derived from the size, so changing width or height
    // leaves x1 and y1 as they were.
    b.U16(s.x0).U16(s.x1).U16(s.y0).U16(s.y1).PadTo(512 + 44);
    b.F32(s.emissivity).F32(s.distance).F32(s.reflectedK).F32(0).F32(s.atmosphereK).F32(s.humidity);
    b.F32(s.r1).F32(s.b).F32(s.f);
    for (float k : {0.006569f, 0.01262f, -0.002276f, -0.00667f, 1.9f})
        b.F32(k);
    b.F32(s.rangeMaxK).F32(s.rangeMinK).PadTo(512 + 112).Str(s.model, 21).PadTo(512 + 143).Str(s.serial, 9);
    b.PadTo(512 + 268).I32(s.signalOffset).F32(s.gain).PadTo(512 + 284).F32(s.nonLinearity).PadTo(512 + 294);
    b.U16(s.rawOffset).PadTo(512 + 348).I32(s.centre).I32(s.span).PadTo(512 + 392).I32(s.time).U32(s.milliseconds);
    b.PadTo(512 + 568);
    const size_t count = static_cast<size_t>(s.width) * s.height;
    // The default ramp restarts at 16384, so 320 x 256 pixels hold five full ramps.
    for (size_t i = 0; i < count; ++i)
        b.U16(s.pixels.empty() ? static_cast<uint16_t>(i & 0x3FFF) : s.pixels.at(i));
    return b.Bytes();
}

} // namespace quarnet::test
