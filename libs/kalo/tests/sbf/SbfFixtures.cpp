/*
 * Builds SBF files in memory and loads them through the shared type object. SbfFile lays out a
 * 512-byte header, then the optional metadata block, the correction arrays and the pixels, and
 * writes the file positions of the arrays and pixels into the header as it goes. SbfBlock makes a
 * block in record order, SbfWordBlock rearranges it for embedding among pixels, and LoadSbf writes
 * the bytes to disk before loading them.
 */
#include "kalo/tests/sbf/SbfFixtures.h"

#include "basalt/CheckedReader.h"
#include "kalo/formats/other/KaloTypeIRCamerasSBF.h"
#include "kalo/formats/other/SbfFormat.h"
#include "kalo/tests/support/FormatBattery.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quarnet::test
{

namespace
{
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v, bool big)
{
    StoreU16(b.data() + at, v, big);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v, bool big)
{
    StoreU32(b.data() + at, v, big);
}
void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v, bool big)
{
    if (big)
    {
        StoreU32(b.data() + at, static_cast<uint32_t>(v >> 32), true);
        StoreU32(b.data() + at + 4, static_cast<uint32_t>(v), true);
    }
    else
    {
        StoreU32(b.data() + at, static_cast<uint32_t>(v), false);
        StoreU32(b.data() + at + 4, static_cast<uint32_t>(v >> 32), false);
    }
}
// Elements are stored little-endian whatever the header's order, so a big-endian file differs from
// its twin in header fields only.
template <class T> void Append(std::vector<uint8_t>& b, const std::vector<T>& values)
{
    const size_t at = b.size();
    b.resize(at + values.size() * sizeof(T));
    for (size_t i = 0; i < values.size(); ++i)
    {
        if constexpr (sizeof(T) == 2)
            StoreU16(b.data() + at + 2 * i, static_cast<uint16_t>(values[i]), false);
        else if constexpr (std::is_same_v<T, float>)
            StoreF32(b.data() + at + 4 * i, values[i], false);
        else
            StoreU32(b.data() + at + 4 * i, static_cast<uint32_t>(values[i]), false);
    }
}
} // namespace

std::vector<uint8_t> SbfFile(SbfSpec s)
{
    const bool big = s.bigEndian;
    const size_t sensor = static_cast<size_t>(s.sensorWidth) * s.sensorHeight;
    // Numbering runs on across frames: with the default 4 x 3 sensor the second frame starts at
    // 112.
    if (s.pixels.empty())
        for (size_t i = 0; i < sensor * s.frames; ++i)
            s.pixels.push_back(static_cast<uint16_t>(100 + i));
    std::vector<uint8_t> b(512, 0);
    Put16(b, 0, big ? 0x0000 : 0xFFFF, big);
    Put16(b, 2, static_cast<uint16_t>(s.sensorWidth), big);
    Put16(b, 4, static_cast<uint16_t>(s.sensorHeight), big);
    Put16(b, 6, 2, big);
    Put32(b, 42, s.frames, big);
    Put16(b, 46, static_cast<uint16_t>(s.top), big);
    Put16(b, 48, static_cast<uint16_t>(s.left), big);
    Put16(b, 50, static_cast<uint16_t>(s.bottom < 0 ? s.sensorHeight - 1 : s.bottom), big);
    Put16(b, 52, static_cast<uint16_t>(s.right < 0 ? s.sensorWidth - 1 : s.right), big);
    // The copy has the host's byte order, taken to be little-endian, so only a big-endian file
    // needs the four bytes reversed.
    std::memcpy(b.data() + 56, &s.frameRate, 4);
    if (big)
        std::reverse(b.begin() + 56, b.begin() + 60);
    Put64(b, 352, s.fileTime, big);
    Put32(b, 392, s.embeddedIndex, big);
    Put16(b, 408, s.embedded ? 1 : 0, big);
    // Bytes that are never converted keep their order.
    b[134] = 0x12;
    b[135] = 0x34;
    if (!s.metadata.empty())
        b.insert(b.end(), s.metadata.begin(), s.metadata.end());
    // An empty array leaves its header field at zero. Otherwise the field must be set before
    // Append grows the vector, since the current size is where the array will start.
    auto array = [&](size_t field, auto& values)
    {
        if (values.empty())
            return;
        Put32(b, field, static_cast<uint32_t>(b.size()), big);
        Append(b, values);
    };
    array(306, s.gain);
    array(310, s.offset);
    array(314, s.replacement);
    Put64(b, 318, b.size(), big);
    Append(b, s.pixels);
    // Clamping the cut to the size keeps the subtraction from wrapping; an oversized cut yields an
    // empty file.
    b.resize(b.size() - std::min(s.cut, b.size()));
    return b;
}

std::vector<uint8_t> SbfBlock(bool radiometric, float calibrationValue)
{
    std::vector<uint8_t> r(kSbfMetadataSize, 0);
    r[0] = 2;
    r[1] = 0xAC;
    StoreU32(r.data() + 68, 17, false);
    StoreF32(r.data() + 72, 0.02f, false);
    StoreF32(r.data() + 76, 0.0005f, false);
    StoreF32(r.data() + 116, 77.5f, false);
    r[124] = radiometric ? 3 : 0;
    r[125] = 'R';
    StoreU16(r.data() + 126, 2, false);
    for (int i = 0; i < 24; ++i)
        StoreF32(r.data() + 352 + 4 * i, calibrationValue + i, false);
    // Offset 396 is entry 11 of the 24 floats just written (352 + 4 * 11), so this must follow the
    // loop, and that entry is 300 for any calibrationValue.
    StoreF32(r.data() + 396, 300.0f, false);
    StoreF32(r.data() + 452, 0.9f, false);
    StoreF32(r.data() + 456, 293.15f, false);
    StoreF32(r.data() + 460, 283.15f, false);
    StoreF32(r.data() + 464, 0.4f, false);
    StoreF32(r.data() + 468, 12.5f, false);
    return r;
}

std::vector<uint8_t> SbfWordBlock(const std::vector<uint8_t>& record)
{
    std::vector<uint8_t> words(kSbfMetadataSize);
    SbfRecordToWordOrder(record.data(), words.data());
    return words;
}

CRefcountPtr<CThermo> LoadSbf(const std::string& path, const std::vector<uint8_t>& bytes, unsigned flags)
{
    WriteBytes(path, bytes);
    auto thermo = CThermo::Create();
    if (!LoadWith(Sbf(), thermo, path, flags))
    {
        ADD_FAILURE() << "load failed: " << Sbf().GetLastError().GetString();
        return {};
    }
    return thermo;
}

} // namespace quarnet::test
