#pragma once
// SAT1 files synthesized from their layout: two byte planes stored column by column, the marker
// block, zero padding and the big-endian 4864-byte header; optionally behind the wrapper header.

#include "kalo/formats/other/KaloTypeSAT.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace quarnet::test
{

CKaloTypeSAT_HY6800& Sat1();

struct Sat1Spec
{
    int width = 352;
    int height = 256;
    bool wrapper = false; // the 36-byte wrapper header in front (needed for another size)
    // Row-major raw values; empty: every pixel 33268.
    std::vector<uint16_t> pixels;
    // (raw, tenths of a degree Celsius).
    std::vector<std::pair<uint16_t, int16_t>> points = {{31768, -500}, {32768, 0}, {33768, 500}};
    int countOverride = -1000; // the stored point count when not -1000
    int16_t a0 = 0;            // A0 x 256
    uint8_t a1 = 100;          // A1 + 100
    uint8_t emissivity = 100;  // x 100
    uint16_t distance = 0;
    uint16_t ambient = 800;    // (degrees Celsius + 60) x 10
    uint8_t humidity = 50;     // x 100
    uint16_t span = 400;       // kelvin x 10
    uint16_t centre = 800;     // (degrees Celsius + 60) x 10
    uint8_t date[6] = {0x14, 0x03, 0x25, 0x13, 0x45, 0x09};
};

// Offset of the header in the file these fixture values describe.
size_t Sat1HeaderOffset(const Sat1Spec& spec);
std::vector<uint8_t> Sat1File(const Sat1Spec& spec);

} // namespace quarnet::test
