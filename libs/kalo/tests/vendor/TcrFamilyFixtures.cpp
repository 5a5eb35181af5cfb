/*
 * Builds the payload bytes of synthetic Vomtar segments and gathers them into a whole TC2 file.
 * Each payload function appends its fields to a ByteBuilder in layout order, so the order of the
 * calls is the format. VomtarFile::Segments passes the struct's fields to these functions and adds
 * the optional segments; Build wraps the result in the native container. Filler fields hold
 * distinct values, so a read at a wrong offset shows up as a wrong number.
 */
#include "kalo/tests/vendor/TcrFamilyFixtures.h"

namespace quarnet::test
{

std::vector<VomtarSection> VomtarSampleSections()
{
    return {{-20 * 32, 150 * 32, 0.1f, 100.0f, 0.0f}};
}

std::vector<uint16_t> VomtarSampleStored(int rows, int columns)
{
    std::vector<uint16_t> stored(static_cast<size_t>(rows) * columns);
    // Values wrap in 16 bits from index 6354 on: 2000 + 63540 = 65540 is stored as 4. A 4 x 6
    // picture runs from 2000 to 2230.
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<uint16_t>(2000 + 10 * i);
    return stored;
}

// Year takes bits 48 to 63, month 40 to 47, day 32 to 39 and milliseconds the low 32. Nothing is
// validated, so tests can pack month 13 or day 0.
uint64_t PackCaptureTime(int year, int month, int day, uint32_t milliseconds)
{
    return uint64_t(uint16_t(year)) << 48 | uint64_t(uint8_t(month)) << 40 | uint64_t(uint8_t(day)) << 32 |
           milliseconds;
}

std::vector<uint8_t> VomtarCameraInfoPayload(Endian endian, const std::vector<std::u16string>& texts)
{
    ByteBuilder b(endian);
    b.U16(7).U64(0x1122334455667788ull).U32(1).U32(2).U32(3);
    // The texts are big-endian UTF-16 in either file order; only the numbers before them follow
    // endian. An empty text leaves just its terminator.
    b.SetEndian(Endian::Big);
    for (const std::u16string& text : texts)
        b.Utf16(text).U16(0);
    return b.Bytes();
}

std::vector<uint8_t> VomtarPixelPayload(Endian endian, uint16_t version, int rows, int columns,
                                        const std::vector<uint16_t>& stored)
{
    ByteBuilder b(endian);
    b.U16(version).U16(static_cast<uint16_t>(rows)).U16(static_cast<uint16_t>(columns)).U16(0x0A0B).U32(0x0C0D0E0F);
    for (uint16_t v : stored)
        b.U16(v);
    return b.Bytes();
}

std::vector<uint8_t> VomtarImageInfoPayload(Endian endian, float reflected, float emissivity, uint64_t time,
                                            uint16_t blendSteps, int16_t dx, int16_t dy,
                                            const std::vector<uint32_t>& trailing)
{
    ByteBuilder b(endian);
    for (uint16_t i = 0; i < 7; ++i)
        b.U16(static_cast<uint16_t>(100 + i));
    b.U32(0xDEADBEEF).F32(reflected).F32(emissivity);
    for (uint32_t i = 0; i < 8; ++i)
        b.U32(1000 + i);
    // The time starts at byte 58, and the fillers 66, 70, 76, 78 and 80 equal their own byte
    // offsets.
    b.U64(time).U16(66).U16(blendSteps).U16(70).I16(dx).I16(dy).U16(76).U16(78).U16(80);
    b.U16(static_cast<uint16_t>(trailing.size())).U8(0xAB).U8(0xCD);
    // The trailing values are kept as they are: big-endian bytes here whatever the file's order.
    for (uint32_t v : trailing)
        b.U32BE(v);
    return b.Bytes();
}

std::vector<uint8_t> VomtarCoefficientsPayload(Endian endian, uint32_t version,
                                               const std::vector<VomtarSection>& sections)
{
    ByteBuilder b(endian);
    b.U32(version).U32(4).U32(8).U32(12);
    for (uint16_t i = 0; i < 8; ++i)
        b.U16(static_cast<uint16_t>(16 + i));
    b.U32(32).U32(36).U16(static_cast<uint16_t>(sections.size()));
    // Sections start at byte 42 and take 16 bytes each.
    for (const VomtarSection& s : sections)
        b.I16(s.low).I16(s.high).F32(s.A).F32(s.B).F32(s.C);
    return b.Bytes();
}

std::vector<uint8_t> VomtarPalettePayload(Endian endian, float min, float max)
{
    ByteBuilder b(endian);
    b.U16(1).U16(2).F32(min).F32(max).U16(3).U16(4).U16(5).U32(6).U32(7);
    return b.Bytes();
}

std::vector<uint8_t> VomtarPhotoPayload(Endian endian, uint16_t gap, size_t missing)
{
    ByteBuilder b(endian);
    b.U16(0).U16(480).U16(640).U16(16).U16(0).U16(gap).Repeat(gap, 0x55);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            b.U16(static_cast<uint16_t>(x + 3 * y));
    // The cut comes off the end, so header and gap survive small values; missing must not exceed
    // the size, as the unsigned difference would wrap.
    return b.Truncated(b.Size() - missing);
}

std::vector<TcrSegment> VomtarFile::Segments() const
{
    const std::vector<uint16_t> values = stored.empty() ? VomtarSampleStored(rows, columns) : stored;
    // The camera description stays first: a test erases the first element to get a file without
    // it.
    std::vector<TcrSegment> list{
        {3, VomtarCameraInfoPayload(endian, {u"Tescarra", model, u"SN 4711", u""})},
        {23, VomtarPixelPayload(endian, pixelVersion, rows, columns, values)},
        {66, VomtarImageInfoPayload(endian, reflected, emissivity, time, blendSteps, dx, dy, trailing)},
        {68, VomtarCoefficientsPayload(endian, coefficientsVersion, sections)},
        {264, VomtarPalettePayload(endian, rangeMin, rangeMax)},
        {900, {1, 2, 3, 4, 5}}};
    if (photo)
        list.push_back({22, VomtarPhotoPayload(endian, photoGap)});
    if (annotations)
    {
        list.push_back({81, TextPayload(endian, u"UserAnnotations",
                                        u"<annotations><anncat><name>Wall</name><select>1</select><it>North</it>"
                                        u"</anncat></annotations>")});
        list.push_back({81, TextPayload(endian, u"Comments", u"Damp corner")});
    }
    // Zero also adds the segment; only a negative value leaves it out.
    if (noEnlargement >= 0)
        list.push_back(
            {32511, ExtensionPayload(endian, static_cast<uint32_t>(noEnlargement), 25, 0.9f, 45000.5, 12, 34, 0.8)});
    return list;
}

std::vector<uint8_t> VomtarFile::Build() const
{
    return BuildTcrNative(Segments(), endian, 1, platform);
}

} // namespace quarnet::test
