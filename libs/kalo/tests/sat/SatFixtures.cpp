/*
 * Builds SAT1 files in memory from a spec: an optional 36-byte wrapper, the pixels, a stretch of
 * 65024 bytes with a marker in it, and a header of 4864 bytes that ends in two calibration tables.
 * The header offset is computed in one function, so that tests can patch header fields in the
 * finished file at the place where the builder wrote them.
 */
#include "kalo/tests/sat/SatFixtures.h"

#include "basalt/CheckedReader.h"

#include <cstring>

namespace quarnet::test
{

size_t Sat1HeaderOffset(const Sat1Spec& spec)
{
    return (spec.wrapper ? 36 : 0) + 2 * static_cast<size_t>(spec.width) * spec.height + 65024;
}

std::vector<uint8_t> Sat1File(const Sat1Spec& spec)
{
    const size_t w = static_cast<size_t>(spec.width), h = static_cast<size_t>(spec.height);
    std::vector<uint8_t> file(Sat1HeaderOffset(spec) + 4864, 0);
    size_t base = 0;
    if (spec.wrapper)
    {
        std::memcpy(file.data(), "V-KALO", 7);
        std::memcpy(file.data() + 7, "SAT1", 5);
        StoreU16(file.data() + 26, 22, false);
        StoreU32(file.data() + 28, static_cast<uint32_t>(spec.width), false);
        StoreU32(file.data() + 32, static_cast<uint32_t>(spec.height), false);
        base = 36;
    }
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x)
        {
            const uint16_t v = spec.pixels.empty() ? 33268 : spec.pixels[y * w + x];
            // Pixels go column by column, all high bytes first and then all low bytes. In a 3 x 2
            // frame, pixel (1, 0) has its high byte at 2 and its low byte at 6 + 2 = 8.
            file[base + x * h + y] = static_cast<uint8_t>(v >> 8);
            file[base + w * h + x * h + y] = static_cast<uint8_t>(v);
        }
    const uint8_t marker[4] = {0xFF, 0x5A, 0x00, 0x68};
    std::memcpy(file.data() + base + 2 * w * h + 8, marker, 4);

    uint8_t* header = file.data() + Sat1HeaderOffset(spec);
    StoreU16(header + 44, static_cast<uint16_t>(spec.a0), true);
    std::memcpy(header + 58, spec.date, 6);
    header[392] = spec.a1;
    header[401] = spec.emissivity;
    StoreU16(header + 402, spec.distance, true);
    StoreU16(header + 404, spec.ambient, true);
    header[406] = spec.humidity;
    StoreU16(header + 407, spec.span, true);
    StoreU16(header + 410, spec.centre, true);
    uint16_t lowest = 65535, highest = 0;
    // At most 62 points are written, which with the two leading words makes 64 words per table.
    for (size_t k = 0; k < spec.points.size() && k < 62; ++k)
    {
        StoreU16(header + 4352 + 2 * (k + 2), spec.points[k].first, true);
        StoreU16(header + 4608 + 2 * (k + 2), static_cast<uint16_t>(spec.points[k].second), true);
        lowest = std::min(lowest, spec.points[k].first);
        highest = std::max(highest, spec.points[k].first);
    }
    StoreU16(header + 4352, highest, true);
    if (!spec.points.empty())
        StoreU16(header + 4608, static_cast<uint16_t>(spec.points[std::min<size_t>(spec.points.size(), 62) - 1].second),
                 true);
    StoreU16(header + 4352 + 2, lowest, true);
    // -1000 means no override; any other number is stored as given, so a test can announce a count
    // that is negative or does not match the points.
    const int count = spec.countOverride != -1000 ? spec.countOverride : static_cast<int>(spec.points.size());
    StoreU16(header + 4608 + 2, static_cast<uint16_t>(static_cast<int16_t>(count)), true);
    return file;
}

} // namespace quarnet::test
