// HLS colours: single precision with truncation, pinned to the values the conversion gives.
#include "basalt/HlsColor.h"

#include <gtest/gtest.h>

namespace
{

using quarnet::HLSToRGB;
using quarnet::MakeHLS;
using quarnet::RGBToHLS;

TEST(HlsColor, RgbToHlsTable)
{
    const struct
    {
        COLORREF rgb;
        BYTE h, l, s;
        COLORREF back; // HLSToRGB of the result: round trips are not exact
    } cases[] = {
        {RGB(255, 0, 0), 255, 127, 255, RGB(254, 0, 0)}, // the red branch gives 360, not above 360
        {RGB(0, 255, 0), 85, 127, 255, RGB(0, 254, 0)},        {RGB(0, 0, 255), 170, 127, 255, RGB(0, 0, 254)},
        {RGB(255, 255, 255), 0, 255, 0, RGB(255, 255, 255)},   {RGB(0, 0, 0), 0, 0, 0, RGB(0, 0, 0)},
        {RGB(128, 128, 128), 0, 128, 0, RGB(128, 128, 128)},   {RGB(255, 255, 0), 42, 127, 255, RGB(254, 251, 0)},
        {RGB(0, 255, 255), 127, 127, 255, RGB(0, 254, 251)},   {RGB(255, 0, 255), 212, 127, 255, RGB(251, 0, 254)},
        {RGB(200, 100, 50), 14, 125, 153, RGB(200, 99, 49)},   {RGB(10, 20, 30), 148, 20, 127, RGB(10, 20, 29)},
        {RGB(250, 128, 114), 4, 182, 237, RGB(249, 126, 114)}, {RGB(1, 2, 3), 148, 2, 127, RGB(1, 2, 2)},
    };
    for (const auto& c : cases)
    {
        const DWORD hls = RGBToHLS(c.rgb);
        EXPECT_EQ(hls, MakeHLS(c.h, c.l, c.s)) << std::hex << c.rgb;
        EXPECT_EQ(hls >> 24, 0u);
        EXPECT_EQ(HLSToRGB(hls), c.back) << std::hex << c.rgb;
    }
}

TEST(HlsColor, HlsToRgbTable)
{
    const struct
    {
        BYTE h, l, s;
        COLORREF rgb;
    } cases[] = {
        {0, 200, 0, RGB(200, 200, 200)}, // no saturation: grey of the lightness byte
        {85, 128, 255, RGB(1, 254, 1)},     {170, 64, 128, RGB(31, 31, 96)},
        {43, 200, 100, RGB(221, 221, 178)}, {128, 255, 255, RGB(255, 255, 255)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HLSToRGB(MakeHLS(c.h, c.l, c.s)), c.rgb) << int(c.h) << "," << int(c.l) << "," << int(c.s);
}

} // namespace
