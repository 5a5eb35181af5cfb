/*
 * Makes TCR test files in two layers: the payload functions each encode the content of one
 * segment, and BuildTcrNative or BuildTcrJpeg wraps a list of such segments into a file.
 * BrisavoSegments joins the two with a complete set of sample segments. The byte order is given to
 * each payload separately and must match the one given to the container. Several fields ignore it
 * and keep a fixed order, which the comments below point out.
 */
#include "kalo/tests/support/TcrFixtures.h"

#include "kalo/formats/tcr/TCRPlaneCodec.h"

#include <stdexcept>

namespace quarnet::test
{

// The directory lists type and size of all segments before the first payload and stores no
// offsets, so payloads must follow in the same order without gaps. Version 2 has a 44-byte header
// and 8-byte entries; others have 10 and 6, so with two segments the first payload starts at 10 +
// 2 * 6 = 22.
std::vector<uint8_t> BuildTcrNative(const std::vector<TcrSegment>& segments, Endian endian, int version,
                                    uint32_t platform)
{
    ByteBuilder b(endian);
    b.U8(0).U8(endian == Endian::Big ? 1 : 2).U16(static_cast<uint16_t>(version)).U32(platform);
    if (version == 2)
        b.U32(static_cast<uint32_t>(segments.size())).Repeat(32, 0);
    else
        b.U16(static_cast<uint16_t>(segments.size()));
    for (const TcrSegment& s : segments)
    {
        if (version == 2)
            b.U32(s.type);
        else
            b.U16(static_cast<uint16_t>(s.type));
        b.U32(static_cast<uint32_t>(s.payload.size()));
    }
    for (const TcrSegment& s : segments)
        b.Raw(s.payload);
    return b.Bytes();
}

std::vector<uint8_t> TcrAppMarker(const std::string& typeText, const std::vector<uint8_t>& payload)
{
    if (typeText.size() != 2)
        throw std::logic_error("the type text has two characters");
    ByteBuilder b(Endian::Big);
    // The 24 covers the length field (2), the 17-letter name with its zero (18), the type text (2)
    // and the 16-bit zero (2). A payload can have at most 65511 bytes.
    b.U8(0xFF).U8(0xE3).U16(static_cast<uint16_t>(payload.size() + 24)).Chars("TCRAppDataSegment").U8(0);
    b.Chars(typeText).U16(0).Raw(payload);
    return b.Bytes();
}

std::vector<uint8_t> BuildTcrJpeg(const std::vector<TcrSegment>& segments)
{
    ByteBuilder b(Endian::Big);
    b.U8(0xFF).U8(0xD8).U8(0xFF).U8(0xE0).U16(16).Chars("JFIF").U8(0).Repeat(9, 0);
    for (const TcrSegment& s : segments)
    {
        // Type 1 becomes " 1" and 16 stays "16". Types above 99 throw, so a list with the 32511
        // extension segment cannot be written this way.
        std::string text = std::to_string(s.type);
        if (text.size() > 2)
            throw std::logic_error("APP3 type texts have two characters");
        if (text.size() < 2)
            text = " " + text;
        b.Raw(TcrAppMarker(text, s.payload));
    }
    return b.Bytes();
}

std::vector<uint8_t> CameraInfoPayload(Endian endian, int32_t time, const std::vector<std::u16string>& texts)
{
    ByteBuilder b(endian);
    b.U16(7).I32(time).U32(1).U32(2).U32(3);
    // The texts are little-endian whatever the order of the numbers before them, and each ends
    // with a 16-bit zero.
    b.SetEndian(Endian::Little);
    for (const std::u16string& text : texts)
        b.Utf16(text).U16(0);
    return b.Bytes();
}

std::vector<uint8_t> PixelPayloadPlain(Endian endian, int rows, int columns, const std::vector<uint16_t>& raw)
{
    ByteBuilder b(endian);
    b.U16(1).U16(static_cast<uint16_t>(rows)).U16(static_cast<uint16_t>(columns)).U16(16).U32(0);
    for (uint16_t value : raw)
        b.U16BE(static_cast<uint16_t>(value - 32768));
    b.U32(0);
    return b.Bytes();
}

// Splits each value, less 16384, into a high and a low byte and packs the two planes one after the
// other: raw 36000 becomes 19616, or 0x4CA0, giving 4C and A0. raw must hold rows * columns
// values. With lowSizeZero the low plane is still there, but its size reads 0 and it runs to the
// payload's end, as the closing 32-bit zero is left out.
std::vector<uint8_t> PixelPayloadEncoded(Endian endian, int rows, int columns, const std::vector<uint16_t>& raw,
                                         bool lowSizeZero)
{
    std::vector<uint8_t> high(raw.size()), low(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
    {
        const uint16_t a = static_cast<uint16_t>(raw[i] - 16384);
        high[i] = static_cast<uint8_t>(a >> 8);
        low[i] = static_cast<uint8_t>(a);
    }
    const auto h = tcr::EncodePlane(high.data(), columns, rows);
    const auto l = tcr::EncodePlane(low.data(), columns, rows);
    ByteBuilder b(endian);
    b.U16(2).U16(static_cast<uint16_t>(rows)).U16(static_cast<uint16_t>(columns)).U16(16).U32(0x12345678);
    b.U32(static_cast<uint32_t>(h.size())).U32(lowSizeZero ? 0 : static_cast<uint32_t>(l.size()));
    b.Raw(h).Raw(l);
    if (!lowSizeZero)
        b.U32(0);
    return b.Bytes();
}

// The complete payload is 22 bytes; size cuts it shorter to imitate an incomplete palette.
std::vector<uint8_t> PalettePayload(Endian endian, float min, float max, size_t size)
{
    ByteBuilder b(endian);
    b.U8(9).F32(min).F32(max).U16(3).U16(4).U8(5).U32(6).U32(7);
    return b.Truncated(size);
}

std::vector<uint8_t> ImageInfoPayload(Endian endian, float ambient, float emissivity, float min, float max,
                                      const std::vector<TcrSegment>& nested)
{
    ByteBuilder b(endian);
    b.F32(ambient).F32(emissivity).F32(min).F32(max).U32(11).Chars("ABCDEFGHIJK").U16(12).U16(13);
    // Nested segments differ from the file's directory: each has its 16-bit type and size directly
    // before its payload, so a nested payload must stay below 65536 bytes.
    b.U16(static_cast<uint16_t>(nested.size())).U32(14);
    for (const TcrSegment& s : nested)
        b.U16(static_cast<uint16_t>(s.type)).U16(static_cast<uint16_t>(s.payload.size())).Raw(s.payload);
    b.U16(15).U8(16);
    return b.Bytes();
}

std::vector<uint8_t> CoefficientsPayload(Endian endian, uint32_t kind, const std::vector<float>& values)
{
    ByteBuilder b(endian);
    b.U32(kind).I32(static_cast<int32_t>(values.size()));
    for (float v : values)
        b.F32(v);
    return b.Bytes();
}

// Both lengths count UTF-16 units, not bytes, and no terminator follows: the name "ab" is a 2 and
// four bytes.
std::vector<uint8_t> TextPayload(Endian endian, const std::u16string& name, const std::u16string& value)
{
    ByteBuilder b(endian);
    b.U16(static_cast<uint16_t>(name.size())).Utf16(name).U16(static_cast<uint16_t>(value.size())).Utf16(value);
    return b.Bytes();
}

std::vector<uint8_t> ExtensionPayload(Endian endian, uint32_t noEnlargement, float ambient, float emissivity,
                                      double date, double min, double max, double transmission)
{
    ByteBuilder b(endian);
    // min and max are little-endian in either file order, while the doubles around them follow
    // endian.
    b.U16(2).U32(noEnlargement).F32(ambient).F32(emissivity).F64(date).F64LE(min).F64LE(max).F64(transmission);
    return b.Bytes();
}

std::vector<uint8_t> ColorAlarmPayload(Endian endian, bool on, bool flag1, bool flag2, bool flag3, float lower,
                                       float upper)
{
    ByteBuilder b(endian);
    // The flags do not lie in parameter order: flag1 is at byte 2, flag3 at 5 and flag2 at 7.
    b.U8(0).U8(on).U8(flag1).U16(0).U8(flag3).U8(0).U8(flag2).U8(0).F32(lower).U32(0).F32(upper).U32(0);
    return b.Bytes();
}

std::vector<float> SampleCoefficients()
{
    std::vector<float> f(26, 0.0f);
    f[0] = 0.2f; // gain (f[12] = 0)
    f[1] = 500;  // offset factor
    f[4] = 1;    // ((f[12] + f[4]) / f[5]) ^ f[6] = 1
    f[5] = 1;
    f[6] = 1;
    f[13] = -20;
    f[14] = 500;
    f[15] = 2;
    // Two groups of five values, the first running from -20 to 100 and the second from 100 to 500;
    // f[13] and f[14] repeat the outer ends.
    const float sections[] = {-20, 100, 0.02f, 3, 1000, 100, 500, 0, 7, 800};
    for (int i = 0; i < 10; ++i)
        f[16 + i] = sections[i];
    return f;
}

// A ramp in steps of 7 that wraps at 16 bits: index 4219 holds 65533 and index 4220 holds 4.
// Larger images therefore contain values below 32768 as well.
std::vector<uint16_t> SampleRaw(int rows, int columns)
{
    std::vector<uint16_t> raw(static_cast<size_t>(rows) * columns);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<uint16_t>(i * 7 + 36000);
    return raw;
}

std::vector<TcrSegment> BrisavoSegments(Endian endian, int rows, int columns, const std::u16string& model,
                                        int noEnlargement)
{
    std::vector<TcrSegment> segments;
    segments.push_back({1, CameraInfoPayload(endian, 1700000000, {u"Tescarra BRV", model, u"123", u""})});
    const auto raw = SampleRaw(rows, columns);
    // Images up to 120 rows by 160 columns are stored plain, larger ones as encoded planes, so the
    // size chosen by a test also picks the pixel form.
    segments.push_back({16, rows <= 120 && columns <= 160 ? PixelPayloadPlain(endian, rows, columns, raw)
                                                          : PixelPayloadEncoded(endian, rows, columns, raw)});
    segments.push_back({64, ImageInfoPayload(endian, 21.5f, 0.95f, -20, 120, {{257, PalettePayload(endian, 10, 40)}})});
    segments.push_back({65, CoefficientsPayload(endian, 3, SampleCoefficients())});
    // A negative noEnlargement leaves the extension out. Its ambient value and emissivity (25 and
    // 0.9) differ from those of segment 64 (21.5 and 0.95), which shows a test where a reader took
    // them from.
    if (noEnlargement >= 0)
        segments.push_back(
            {32511, ExtensionPayload(endian, static_cast<uint32_t>(noEnlargement), 25, 0.9f, 45000.5, 12, 34, 0.8)});
    return segments;
}

std::vector<uint8_t> BuildBrisavoFile(Endian endian, int rows, int columns, const std::u16string& model,
                                      int noEnlargement)
{
    return BuildTcrNative(BrisavoSegments(endian, rows, columns, model, noEnlargement), endian);
}

std::vector<uint8_t> ControlImage(uint16_t width, uint16_t height, uint16_t compression, uint16_t canvasType,
                                  const std::vector<uint8_t>& descriptor, Endian endian)
{
    ByteBuilder b(endian);
    // The leading number is 2 when a descriptor follows and 1 when not. Height comes before width.
    b.U16(descriptor.empty() ? 1 : 2).U16(40).U16(0).I16(-3).I16(4).U16(canvasType).U16(height).U16(width).U16(16);
    b.U16(compression);
    if (!descriptor.empty())
        b.U32(static_cast<uint32_t>(descriptor.size())).Raw(descriptor);
    // The pixels are written as plain 16-bit values counting up from 0x1000, whatever compression
    // says; that argument only fills its field.
    for (uint32_t i = 0; i < static_cast<uint32_t>(width) * height; ++i)
        b.U16(static_cast<uint16_t>(0x1000 + i));
    return b.Bytes();
}

} // namespace quarnet::test
