/*
 * Assembles NEC files in memory by writing fields at fixed offsets into zeroed headers and
 * appending pixels, tables and extra blocks. BuildSit is the core: a single SIT file comes
 * straight from it, and the svt and svx builders pass their specs through Frames, which calls it
 * once per frame. Byte order is passed to Put16 and Put32 field by field, because some fields keep
 * one order whatever the file uses. Tables are made little-endian by NecTable and converted only
 * when they go into a big-endian SIT file.
 */
#include "kalo/tests/support/NecFixtures.h"

#include <algorithm>
#include <cstring>

namespace quarnet::test
{

namespace
{
// The high byte goes first when big is set: 0x1146 becomes 11 46, otherwise 46 11.
void Put16(uint8_t* p, uint16_t v, bool big)
{
    p[big ? 0 : 1] = static_cast<uint8_t>(v >> 8);
    p[big ? 1 : 0] = static_cast<uint8_t>(v);
}

void Put32(uint8_t* p, uint32_t v, bool big)
{
    for (int i = 0; i < 4; ++i)
        p[big ? 3 - i : i] = static_cast<uint8_t>(v >> (8 * i));
}

// The table in a file's byte order.
std::vector<uint8_t> TableInOrder(const std::vector<uint8_t>& table, bool big)
{
    // A table that gets converted must have its full 1040 bytes, as the swaps below reach up to
    // byte 1039. An empty one means no table and passes through.
    if (!big || table.empty())
        return table;
    std::vector<uint8_t> out = table;
    auto swap16 = [&](size_t at) { std::swap(out[at], out[at + 1]); };
    swap16(0);
    swap16(4);
    // An entry is two 16-bit values followed by one 32-bit value, so the two halves need different
    // swaps.
    for (size_t i = 0; i < 129; ++i)
    {
        const size_t p = 8 + 8 * i;
        swap16(p);
        swap16(p + 2);
        std::swap(out[p + 4], out[p + 7]);
        std::swap(out[p + 5], out[p + 6]);
    }
    return out;
}
} // namespace

std::vector<uint8_t> NecTable(const std::vector<NecPoint>& points, uint16_t ambientSignal)
{
    // An 8-byte head and 129 entries of 8 bytes make 1040.
    std::vector<uint8_t> table(1040, 0);
    Put16(&table[0], ambientSignal, false);
    // The count is the number of points given, even above 129, while the entries stop at what the
    // table can hold.
    Put16(&table[4], static_cast<uint16_t>(points.size()), false);
    for (size_t i = 0; i < points.size() && i < 129; ++i)
    {
        uint8_t* p = &table[8 + 8 * i];
        Put16(p, static_cast<uint16_t>(points[i].temperature), false);
        Put16(p + 2, points[i].signal, false);
        Put32(p + 4, points[i].slope, false);
    }
    return table;
}

std::vector<uint8_t> NecTwoPointTable()
{
    return NecTable({{0, 0}, {100, 50000}});
}

// x1 and y1 are the last column and row, inclusive, so the sizes are one more. The block is never
// smaller than 320 by 240: the default window (x1 = 3, y1 = 2) still gives {320, 240}.
std::pair<int, int> SitBlockSize(const SitSpec& spec)
{
    int x1 = spec.x1, y1 = spec.y1;
    // This model's window counts in double steps: x1 = 159 stands for 160 columns, becomes 319 and
    // so covers 320.
    if (spec.model == "7716")
        x1 = 2 * x1 + 1, y1 = 2 * y1 + 1;
    // An odd row length is rounded up to even: x1 = 320 needs 321 columns and gets 322.
    const int rowLength = (std::max(320, x1 + 1) + 1) & ~1;
    return {rowLength, std::max(240, y1 + 1)};
}

std::vector<uint8_t> BuildSit(const SitSpec& spec)
{
    const bool big = spec.bigEndian;
    std::vector<uint8_t> file(1024, 0);
    uint8_t* h = file.data();
    // Texts are cut to their field's width and get no terminator of their own; shorter ones are
    // followed by the header's zeros.
    std::memcpy(h, spec.model.data(), std::min<size_t>(spec.model.size(), 10));
    Put16(h + 14, spec.magic, big);
    Put16(h + 16, static_cast<uint16_t>(spec.x0), big);
    Put16(h + 18, static_cast<uint16_t>(spec.y0), big);
    Put16(h + 20, static_cast<uint16_t>(spec.x1), big);
    Put16(h + 22, static_cast<uint16_t>(spec.y1), big);
    Put32(h + 26, spec.fullMin, big);
    Put32(h + 30, spec.fullMax, big);
    Put32(h + 48, spec.base, big);
    Put32(h + 52, spec.resolution, big);
    Put16(h + 60, spec.milliseconds, big);
    Put32(h + 68, spec.level, big);
    Put32(h + 72, spec.sensitivity, big);
    Put16(h + 76, spec.emissivity100, big);
    std::memcpy(h + 92, spec.date.data(), std::min<size_t>(spec.date.size(), 6));
    std::memcpy(h + 98, spec.time.data(), std::min<size_t>(spec.time.size(), 6));
    h[118] = spec.extrasFlag;
    // These two fields are little-endian in big-endian files too, unlike their neighbours.
    Put16(h + 194, spec.correctionFlag, false);
    Put16(h + 196, spec.correctionMode, false);
    Put16(h + 198, static_cast<uint16_t>(spec.atmosphere), big);
    Put16(h + 200, spec.humidity100, big);
    Put16(h + 202, spec.distance, big);
    Put16(h + 206, spec.transmission100, big);
    std::memcpy(h + 214, spec.message.data(), std::min<size_t>(spec.message.size(), 637));

    const auto [rowLength, rows] = SitBlockSize(spec);
    std::vector<uint8_t> block(static_cast<size_t>(rowLength) * rows * 2, 0);
    // Pixels are big-endian even when the file is little-endian. Missing values stay zero and
    // surplus ones are dropped, so a test may give just the first few.
    for (size_t i = 0; i < spec.block.size() && 2 * i < block.size(); ++i)
        Put16(&block[2 * i], static_cast<uint16_t>(spec.block[i]), true);
    file.insert(file.end(), block.begin(), block.end());
    const std::vector<uint8_t> table = TableInOrder(spec.table, big);
    file.insert(file.end(), table.begin(), table.end());

    if (!spec.extras.empty())
    {
        // The first extra block starts right behind the pixels and the table. With default
        // settings that is 1024 + 153600 + 1040 = 155664, stored as 8 bytes in the file's order.
        // The bytes are reached through file, as the inserts above may have moved the buffer h
        // pointed into.
        const uint64_t first = file.size();
        for (int i = 0; i < 8; ++i)
            file[108 + (big ? 7 - i : i)] = static_cast<uint8_t>(first >> (8 * i));
        for (size_t k = 0; k < spec.extras.size(); ++k)
        {
            const NecExtraBlock& extra = spec.extras[k];
            const size_t at = file.size();
            // The blocks form a list by absolute file offsets, and 0 ends it. A block at 155664
            // with 10 data bytes names 155682 as the next.
            const uint64_t next = k + 1 < spec.extras.size() ? at + 8 + extra.data.size() : 0;
            std::vector<uint8_t> head(8, 0);
            // The link is big-endian regardless of the file's order. An override of 0 or more
            // replaces it, which lets a test end the list early or make it point anywhere.
            Put32(head.data(), static_cast<uint32_t>(extra.nextOverride >= 0 ? extra.nextOverride : next), true);
            head[4] = extra.type;
            file.insert(file.end(), head.begin(), head.end());
            file.insert(file.end(), extra.data.begin(), extra.data.end());
        }
    }
    return file;
}

// bigEndian governs the sub-header's numbers only; the samples stay big-endian in both cases.
std::vector<uint8_t> NecVoiceData(uint32_t rate, const std::vector<uint16_t>& samples, bool bigEndian)
{
    std::vector<uint8_t> data(42, 0);
    Put32(&data[4], 26, bigEndian);
    Put32(&data[8], rate, bigEndian);
    Put32(&data[38], static_cast<uint32_t>(samples.size()), bigEndian);
    for (uint16_t s : samples)
    {
        data.push_back(static_cast<uint8_t>(s >> 8));
        data.push_back(static_cast<uint8_t>(s));
    }
    return data;
}

std::vector<uint8_t> BuildNecJpeg(const NecJpegSpec& spec)
{
    std::vector<uint8_t> out = {0xFF, 0xD8};
    auto segment = [&](uint8_t marker, const std::vector<uint8_t>& payload)
    {
        out.push_back(0xFF);
        out.push_back(marker);
        // A JPEG segment's length counts its own two bytes but not the marker, and is big-endian.
        // It has 16 bits, so a payload may have at most 65533 bytes.
        const size_t length = payload.size() + 2;
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.push_back(static_cast<uint8_t>(length));
        out.insert(out.end(), payload.begin(), payload.end());
    };
    segment(0xE0, {'J', 'F', 'I', 'F', 0});
    std::vector<uint8_t> header(2118, 0);
    uint8_t* h = header.data();
    std::memcpy(h + 70, spec.model.data(), std::min<size_t>(spec.model.size(), 16));
    h[103] = static_cast<uint8_t>(spec.layout);
    Put16(h + 182, spec.frameWidth, false);
    Put16(h + 184, spec.frameHeight, false);
    // The maximum precedes the minimum here, the reverse of the SIT header.
    Put32(h + 188, spec.fullMax, false);
    Put32(h + 192, spec.fullMin, false);
    Put32(h + 204, spec.base, false);
    Put32(h + 208, spec.resolution, false);
    Put32(h + 316, spec.currentMax, false);
    Put32(h + 324, spec.currentMin, false);
    Put16(h + 336, spec.emissivity100, false);
    Put16(h + 342, spec.correctionFlag, false);
    Put16(h + 344, spec.correctionMode, false);
    Put16(h + 346, static_cast<uint16_t>(spec.atmosphere), false);
    Put16(h + 348, spec.humidity100, false);
    Put16(h + 350, spec.distance, false);
    Put16(h + 352, spec.transmission100, false);
    std::memcpy(h + 354, spec.date.data(), std::min<size_t>(spec.date.size(), 8));
    std::memcpy(h + 366, spec.time.data(), std::min<size_t>(spec.time.size(), 6));
    std::memcpy(h + 374, spec.milliseconds.data(), std::min<size_t>(spec.milliseconds.size(), 3));
    Put16(h + 384, spec.imageWidth, false);
    Put16(h + 386, spec.imageHeight, false);
    std::memcpy(h + 822, spec.message.data(), std::min<size_t>(spec.message.size(), 127));
    // The table fills the header's last 1040 bytes (1078 + 1040 = 2118), so a longer one must not
    // be passed. An empty table leaves zeros there.
    std::copy(spec.table.begin(), spec.table.end(), header.begin() + 1078);
    segment(0xEA, header);
    if (spec.segmentBeforePixels)
        segment(0xEC, {1, 2, 3, 4});
    for (const auto& values : spec.segments)
    {
        std::vector<uint8_t> payload(54, 0);
        // The size field counts the pixel bytes alone, without the 54-byte head. The values are
        // little-endian here, unlike those of a SIT block.
        Put16(&payload[42], static_cast<uint16_t>(values.size() * 2), false);
        for (int16_t v : values)
        {
            payload.push_back(static_cast<uint8_t>(v));
            payload.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        }
        segment(0xEB, payload);
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

namespace
{
// Byte order and table come from each spec as given, so callers building a sequence set bigEndian
// to false, and for svt also clear the table. Every frame ends up exactly frameSize long, which
// puts frame k at the first frame's offset plus k * frameSize.
std::vector<uint8_t> Frames(std::vector<uint8_t> file, const std::vector<SitSpec>& frames, uint32_t frameSize)
{
    for (const SitSpec& spec : frames)
    {
        std::vector<uint8_t> frame = BuildSit(spec);
        frame.resize(frameSize, 0);
        file.insert(file.end(), frame.begin(), frame.end());
    }
    return file;
}
} // namespace

std::vector<uint8_t> BuildSvt(const std::vector<SitSpec>& frames, uint32_t frameSize, uint16_t rate, uint16_t interval,
                              const std::vector<uint8_t>& table)
{
    // The table lies at 24 to 1063 and the gap up to the first frame at 1576 stays zero. No frame
    // count is stored; it follows from the file's length.
    std::vector<uint8_t> file(1576, 0);
    Put32(&file[8], frameSize, false);
    Put16(&file[12], rate, false);
    Put16(&file[14], interval, false);
    std::copy(table.begin(), table.end(), file.begin() + 24);
    return Frames(std::move(file), frames, frameSize);
}

std::vector<uint8_t> BuildSvx(const std::vector<SitSpec>& frames, uint32_t frameSize, uint16_t rate, uint16_t interval)
{
    std::vector<uint8_t> file(80, 0);
    // The size is fixed and does not follow the frames' own windows.
    Put16(&file[2], 320, false);
    Put16(&file[4], 240, false);
    Put32(&file[8], frameSize, false);
    Put16(&file[12], rate, false);
    Put16(&file[14], interval, false);
    Put32(&file[16], static_cast<uint32_t>(frames.size()), false);
    return Frames(std::move(file), frames, frameSize);
}

} // namespace quarnet::test
