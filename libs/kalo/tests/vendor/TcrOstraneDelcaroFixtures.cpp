/*
 * Builds complete TC2 files in memory, so that tests can vary one field at a time without binary
 * samples. Small writers put little-endian numbers and UTF-16 text at fixed offsets, payload
 * builders use them to fill zeroed buffers, and the segment functions pair each payload with its
 * type number before BuildTcrNative wraps the list in a container. Nothing is validated on the
 * way: sizes, dates and counts go in as given, since many tests need a record that contradicts
 * itself. A field written through the helpers beyond its buffer throws instead of corrupting
 * memory.
 */
#include "kalo/tests/vendor/TcrOstraneDelcaroFixtures.h"

#include "gdi/Picture.h"

#include <cstring>
#include <stdexcept>

namespace quarnet::test
{

// Shifting makes the result independent of the host's byte order: 372 (0x174) becomes 74 01 00 00.
// The at() call throws std::out_of_range when a field does not fit its payload.
void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

void PutF32(std::vector<uint8_t>& bytes, size_t offset, float value)
{
    // The float's bits are copied as they are, so NaN and infinity reach the payload unchanged, as
    // the calibration tests need.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutU32(bytes, offset, bits);
}

void PutU64(std::vector<uint8_t>& bytes, size_t offset, uint64_t value)
{
    PutU32(bytes, offset, static_cast<uint32_t>(value));
    PutU32(bytes, offset + 4, static_cast<uint32_t>(value >> 32));
}

uint64_t CaptureTime(int year, int month, int day, uint32_t milliseconds)
{
    // The parts are neither masked nor checked, so impossible dates such as month 13 can be built.
    // For 31 December 2024 at noon the upper half is 0x07E80C1F and the lower half 43200000. A
    // month or day above 255 would spill into its neighbour.
    return (static_cast<uint64_t>(year) << 48) | (static_cast<uint64_t>(month) << 40) |
           (static_cast<uint64_t>(day) << 32) | milliseconds;
}

namespace
{
void PutText(std::vector<uint8_t>& bytes, size_t offset, const std::u16string& text)
{
    // A text field has room for 32 UTF-16 units, 64 bytes, which is the distance between the
    // fields at 116, 180 and 244. Longer text is cut so that it cannot run into the next field,
    // and a text of exactly 32 units has no terminator.
    for (size_t i = 0; i < text.size() && i < 32; ++i)
    {
        bytes.at(offset + 2 * i) = static_cast<uint8_t>(text[i]);
        bytes.at(offset + 2 * i + 1) = static_cast<uint8_t>(text[i] >> 8);
    }
}
} // namespace

std::vector<uint8_t> OstraneCameraDescription(const std::u16string& model)
{
    std::vector<uint8_t> b(372, 0);
    PutU32(b, 0, 2);
    PutU32(b, 4, 372);
    PutText(b, 116, u"Halvo");
    PutText(b, 180, model);
    PutText(b, 244, u"SN 12345");
    return b;
}

std::vector<uint8_t> OstranePalettePayload(float min, float max)
{
    std::vector<uint8_t> b(76, 0);
    PutU32(b, 0, 3);
    PutU32(b, 4, 76);
    PutF32(b, 32, min);
    PutF32(b, 36, max);
    return b;
}

std::vector<uint8_t> OstranePixelPayload(uint32_t width, uint32_t height, const std::vector<uint16_t>& values,
                                         bool bigEndianValues)
{
    // The buffer follows the number of values, not width times height, so a caller can state
    // dimensions that the data does not match. The size field holds 24, the header alone.
    std::vector<uint8_t> b(24 + 2 * values.size(), 0);
    PutU32(b, 0, 2);
    PutU32(b, 4, 24);
    PutU32(b, 8, bigEndianValues ? 1 : 0);
    PutU32(b, 12, width);
    PutU32(b, 16, height);
    PutU32(b, 20, 1);
    for (size_t i = 0; i < values.size(); ++i)
    {
        const uint16_t v = values[i];
        // The flag at offset 8 and this order must agree. 0x1234 is stored as 12 34 when
        // big-endian and as 34 12 otherwise, while the header fields stay little-endian in both
        // cases.
        b[24 + 2 * i] = static_cast<uint8_t>(bigEndianValues ? v >> 8 : v);
        b[25 + 2 * i] = static_cast<uint8_t>(bigEndianValues ? v : v >> 8);
    }
    return b;
}

std::vector<uint8_t> OstraneImageInfoPayload(const OstraneImageInfo& info)
{
    // The stated size and the real length are separate, so a test can make them disagree. The
    // buffer needs at least 100 bytes, because the field at 96 is written in every case.
    std::vector<uint8_t> b(info.payloadLength ? info.payloadLength : info.size, 0);
    PutU32(b, 0, 1);
    PutU32(b, 4, info.size);
    PutU32(b, 8, info.indicator1);
    PutU32(b, 12, info.indicator2);
    PutU64(b, 16, info.captureTime);
    b.at(24) = info.blend;
    PutF32(b, 28, info.emissivity);
    PutF32(b, 32, info.transmission);
    PutF32(b, 36, info.reflected);
    PutU32(b, 96, info.overlayMode);
    // The tail gets a non-zero pattern, byte 300 holding 44 for instance, so its content can be
    // told from zero fill.
    for (size_t i = 100; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(i);
    return b;
}

std::vector<uint8_t> OstraneCalibrationPayload(const OstraneCalibration& c)
{
    std::vector<uint8_t> b(5364, 0);
    PutU32(b, 0, 1);
    PutU32(b, 4, 5364);
    PutU32(b, 12, 44);
    PutU32(b, 24, 20090601);
    PutF32(b, 28, c.objectLow);
    PutF32(b, 32, c.objectHigh);
    PutF32(b, 36, c.calibratedLow);
    PutF32(b, 40, c.calibratedHigh);
    PutF32(b, 56, c.fitLow);
    PutF32(b, 60, c.fitHigh);
    // The coefficient blocks follow each other without gaps: five p values at 64 to 83, four q
    // values at 84 to 99, then the section count at 100.
    for (size_t i = 0; i < 5; ++i)
        PutF32(b, 64 + 4 * i, c.p[i]);
    for (size_t i = 0; i < 4; ++i)
        PutF32(b, 84 + 4 * i, c.q[i]);
    PutU32(b, 100, c.sectionCount);
    // All three section slots are written whatever the count says, so a test can claim 0 or 4
    // sections without changing the layout. Value 2 of section 1 lands at 104 + 20 + 8 = 132.
    for (size_t s = 0; s < 3; ++s)
        for (size_t i = 0; i < 5; ++i)
            PutF32(b, 104 + 20 * s + 4 * i, c.sections[s][i]);
    PutU32(b, 196, c.rawLow);
    PutU32(b, 200, c.rawHigh);
    return b;
}

std::vector<uint8_t> OstranePhotoPayload(int32_t dx, int32_t dy, int32_t areaWidth, int32_t areaHeight)
{
    // 614456 is the 56-byte header plus 640 x 480 pixels of two bytes. The size field again covers
    // just the header. Negative offsets are stored in two's complement through the casts below.
    std::vector<uint8_t> b(614456, 0);
    PutU32(b, 0, 1);
    PutU32(b, 4, 56);
    PutU32(b, 12, 640);
    PutU32(b, 16, 480);
    PutU32(b, 20, 1);
    PutU32(b, 24, static_cast<uint32_t>(dx));
    PutU32(b, 28, static_cast<uint32_t>(dy));
    PutU32(b, 48, static_cast<uint32_t>(areaWidth));
    PutU32(b, 52, static_cast<uint32_t>(areaHeight));
    for (uint32_t i = 0; i < 640 * 480; ++i)
    {
        b[56 + 2 * i] = static_cast<uint8_t>(i);
        b[57 + 2 * i] = static_cast<uint8_t>(i >> 8);
    }
    return b;
}

std::vector<TcrSegment> OstraneSegments(const OstraneFileOptions& o)
{
    std::vector<uint16_t> values = o.values;
    // The default ramp reads 0, 1, 2 degrees Celsius and so on under the default calibration. It
    // wraps past 65535 from the 557th pixel on, so larger pictures should bring their own values.
    if (values.empty())
        for (uint32_t i = 0; i < o.width * o.height; ++i)
            values.push_back(static_cast<uint16_t>(10000 + 100 * i));
    // Type 700 carries arbitrary bytes, which lets a test check that a save carries such a segment
    // over.
    std::vector<TcrSegment> segments{{3, OstraneCameraDescription(o.model)},
                                     {700, {1, 2, 3, 4, 5}},
                                     {23, OstranePixelPayload(o.width, o.height, values)},
                                     {25, OstranePalettePayload(10, 40)},
                                     {66, OstraneImageInfoPayload(o.info)},
                                     {81, TextPayload(Endian::Little, u"Note", u"kept")},
                                     {85, OstraneCalibrationPayload(o.calibration)}};
    if (o.photo)
        segments.push_back({24, OstranePhotoPayload(10, -5, 400, 300)});
    // A value of 0 also writes the extension segment, with its flag clear; a negative one leaves
    // the segment out altogether.
    if (o.noEnlargement >= 0)
        segments.push_back({32511, ExtensionPayload(Endian::Little, static_cast<uint32_t>(o.noEnlargement), 25, 0.8f,
                                                    45000.5, 12, 30, 0.7)});
    return segments;
}

std::vector<uint8_t> BuildOstraneFile(const OstraneFileOptions& o)
{
    // Just the container changes its byte order here; the payloads were already built
    // little-endian. The final 2 is the platform number.
    return BuildTcrNative(OstraneSegments(o), o.bigEndianContainer ? Endian::Big : Endian::Little, 1, 2);
}

std::vector<uint8_t> DelcaroTemperaturePayload(const DelcaroTemperatures& t)
{
    std::vector<uint16_t> values = t.values;
    // The product is signed, so a negative width or height adds no values and leaves a bare
    // 60-byte header instead of a huge loop.
    if (values.empty())
        for (int32_t i = 0; i < t.width * t.height; ++i)
            values.push_back(static_cast<uint16_t>(2000 + 10 * i));
    std::vector<uint8_t> b(60 + 2 * values.size(), 0);
    PutU32(b, 0, 2);
    // Here the size field covers header and values together, unlike in the Ostrane pixel record.
    PutU32(b, 4, static_cast<uint32_t>(b.size()));
    PutU32(b, 12, static_cast<uint32_t>(t.width));
    PutU32(b, 16, static_cast<uint32_t>(t.height));
    PutU32(b, 20, 1);
    PutU32(b, 24, t.orientation);
    PutU32(b, 28, static_cast<uint32_t>(t.scale));
    PutF32(b, 32, 22.0f);
    PutF32(b, 36, t.emissivity);
    PutF32(b, 40, t.transmission);
    PutF32(b, 44, t.reflected);
    for (size_t i = 0; i < values.size(); ++i)
    {
        b[60 + 2 * i] = static_cast<uint8_t>(values[i]);
        b[61 + 2 * i] = static_cast<uint8_t>(values[i] >> 8);
    }
    // The resize comes after the size field was written, so a given length cuts or pads the
    // payload while the field keeps the old size.
    if (t.payloadLength)
        b.resize(t.payloadLength);
    return b;
}

std::vector<uint8_t> DelcaroImageInfoPayload(uint64_t captureTime, uint32_t length, uint32_t indicator1,
                                             uint32_t indicator2, uint8_t blend, uint32_t overlayMode)
{
    std::vector<uint8_t> b(length, 0);
    PutU32(b, 0, 2);
    PutU32(b, 4, length);
    PutU32(b, 8, indicator1);
    PutU32(b, 12, indicator2);
    PutU64(b, 16, captureTime);
    b.at(24) = blend;
    PutU32(b, 96, overlayMode);
    // The factor 3 makes this tail differ from the Ostrane one: byte 101 holds 47 here and 101
    // there.
    for (size_t i = 100; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(3 * i);
    return b;
}

std::vector<uint8_t> DelcaroCalibrationPayload(float min, float max, uint32_t length)
{
    std::vector<uint8_t> b(length, 0);
    PutU32(b, 0, 3);
    // The size field stays 568 for any length, which yields a truncated record. The range is
    // written just when the 64 bytes that hold it exist.
    PutU32(b, 4, 568);
    if (length >= 64)
    {
        PutF32(b, 56, min);
        PutF32(b, 60, max);
    }
    return b;
}

std::vector<uint8_t> DelcaroPhotoPayload(const DelcaroPhoto& p)
{
    gdi::Picture picture;
    if (!picture.Allocate(p.pictureWidth, p.pictureHeight, gdi::PictureFormat::Bgr24))
        throw std::runtime_error("picture");
    for (int y = 0; y < p.pictureHeight; ++y)
        for (int x = 0; x < p.pictureWidth; ++x)
        {
            uint8_t* px = picture.pixels.data() + static_cast<size_t>(y) * picture.stride + 3 * x;
            // The channels are blue, green, red. Blue encodes x and green y, so a shifted or
            // flipped photo shows up; at the default 64 x 48 neither wraps, 4 x 63 being 252.
            px[0] = static_cast<uint8_t>(4 * x), px[1] = static_cast<uint8_t>(4 * y), px[2] = 200;
        }
    std::vector<uint8_t> png;
    if (!gdi::EncodePicture(picture, gdi::PictureType::Png, png))
        throw std::runtime_error("png");
    // The stated width and height come from the header fields and not from the encoded picture, so
    // the two can differ. The size field counts the PNG as well as the 60-byte header.
    std::vector<uint8_t> b(60, 0);
    PutU32(b, 0, 3);
    PutU32(b, 4, static_cast<uint32_t>(60 + png.size()));
    PutU32(b, 12, p.width);
    PutU32(b, 16, p.height);
    PutU32(b, 20, 2);
    PutU32(b, 28, p.left);
    PutU32(b, 32, p.bottom);
    PutU32(b, 36, static_cast<uint32_t>(p.referenceWidth));
    PutU32(b, 40, static_cast<uint32_t>(p.referenceHeight));
    PutU32(b, 44, p.indicator1);
    PutU32(b, 48, p.indicator2);
    PutU32(b, 52, p.areaWidth);
    PutU32(b, 56, p.areaHeight);
    b.insert(b.end(), png.begin(), png.end());
    return b;
}

std::vector<TcrSegment> DelcaroSegments(const DelcaroFileOptions& o)
{
    // The temperatures travel in segment 48, where the Ostrane list has raw pixels in 23. Camera
    // description and palette come from the Ostrane builders.
    std::vector<TcrSegment> segments{{3, OstraneCameraDescription(o.model)},
                                     {700, {9, 8, 7}},
                                     {25, OstranePalettePayload(10, 40)},
                                     {48, DelcaroTemperaturePayload(o.temperatures)},
                                     {66, DelcaroImageInfoPayload(o.captureTime)},
                                     {81, TextPayload(Endian::Little, u"Note", u"kept")},
                                     {85, DelcaroCalibrationPayload(-20, 350)}};
    if (o.photo)
        segments.push_back({24, DelcaroPhotoPayload(o.photoFields)});
    if (o.noEnlargement >= 0)
        segments.push_back({32511, ExtensionPayload(Endian::Little, static_cast<uint32_t>(o.noEnlargement), 25, 0.8f,
                                                    45000.5, 12, 30, 0.7)});
    return segments;
}

std::vector<uint8_t> BuildDelcaroFile(const DelcaroFileOptions& o)
{
    // Platform 3 is what marks the file as Delcaro; the container is little-endian in every case.
    return BuildTcrNative(DelcaroSegments(o), Endian::Little, 1, 3);
}

} // namespace quarnet::test
