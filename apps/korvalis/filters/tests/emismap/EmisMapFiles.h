#pragma once
// Map files for the tests, built field by field: the current form ("EMIS_MAP_2") and the older
// one ("EMIS_MAP"), with an optional area record.

#include "testsupport/ByteBuilder.h"

#include <cstdint>
#include <vector>

namespace quarnet::test
{
struct MapFileV2
{
    int32_t type = 9107;
    int32_t width = 4;
    int32_t height = 3;
    std::vector<uint8_t> area; // empty: length -1
    std::vector<uint16_t> emissivity;
    std::vector<uint16_t> background;

    ByteBuilder Build() const
    {
        ByteBuilder b;
        b.U8(10).Chars("EMIS_MAP_2").I32(type).I32(width).I32(height);
        b.I32(area.empty() ? -1 : static_cast<int32_t>(area.size())).Raw(area);
        b.I32(static_cast<int32_t>(emissivity.size()));
        for (uint16_t e : emissivity)
            b.U16(e);
        b.I32(static_cast<int32_t>(background.size()));
        for (uint16_t t : background)
            b.U16(t);
        return b;
    }
};

struct MapFileV1
{
    int32_t type = 9107;
    std::vector<uint8_t> area;
    std::vector<double> emissivity;

    ByteBuilder Build() const
    {
        ByteBuilder b;
        b.U8(8).Chars("EMIS_MAP").I32(type);
        b.I32(area.empty() ? -1 : static_cast<int32_t>(area.size())).Raw(area);
        b.I32(static_cast<int32_t>(emissivity.size()));
        for (double e : emissivity)
            b.F64(e);
        return b;
    }
};

// The record of a rectangle area (shape 8) over (left, top, right, bottom).
inline std::vector<uint8_t> RectangleRecord(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    ByteBuilder b;
    b.I32(8).I32(left).I32(top).I32(right).I32(bottom).I32(0);
    return b.Bytes();
}
} // namespace quarnet::test
