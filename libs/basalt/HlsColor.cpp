/*
 * Converts a colour to packed HLS bytes and back. RGBToHLS takes lightness and saturation from the
 * largest and smallest channel and hue from the channel that is largest. HLSToRGB rebuilds two
 * levels, m1 and m2, and asks Value for each channel with the hue shifted by a third of a turn.
 */
#include "basalt/HlsColor.h"

#include <algorithm>

namespace quarnet
{
namespace
{

// Every step in float, as the conversion is defined.
float Value(float m1, float m2, float angle)
{
    // One correction is enough: hue is 0 to 360 and the shift 120, so angles lie between -120 and
    // 480. Exactly 360 stays and falls through to m1, the same result as 0.
    if (angle > 360.0f)
        angle -= 360.0f;
    else if (angle < 0.0f)
        angle += 360.0f;
    if (angle < 60.0f)
        return m1 + (m2 - m1) * angle / 60.0f;
    if (angle < 180.0f)
        return m2;
    if (angle < 240.0f)
        return m1 + (m2 - m1) * (240.0f - angle) / 60.0f;
    return m1;
}

DWORD TruncatedByte(float v)
{
    return static_cast<DWORD>(static_cast<int>(v)) & 0xFF;
}

} // namespace

DWORD RGBToHLS(COLORREF color)
{
    const float r = static_cast<float>(GetRValue(color));
    const float g = static_cast<float>(GetGValue(color));
    const float b = static_cast<float>(GetBValue(color));
    const float max = std::max(r, std::max(g, b));
    const float min = std::min(r, std::min(g, b));
    const float sum = max + min;
    const float lightness = sum / 510.0f;
    float hue = 0.0f;
    float saturation = 0.0f;
    // Greys keep hue and saturation 0; the divisions below would otherwise be by zero.
    if (max != min)
    {
        const float delta = max - min;
        saturation = lightness <= 0.5f ? delta / sum : delta / (510.0f - sum);
        const float rc = (max - r) / delta;
        const float gc = (max - g) / delta;
        const float bc = (max - b) / delta;
        if (b == max)
            hue = (4.0f + gc - rc) * 60.0f;
        else if (g == max)
            hue = (2.0f + rc - bc) * 60.0f;
        else
            hue = (6.0f + bc - gc) * 60.0f;
        // Orange (255, 128, 0) gives about 390 here and wraps to about 30.
        if (hue > 360.0f)
            hue -= 360.0f;
    }
    return TruncatedByte(hue * 255.0f / 360.0f) | (TruncatedByte(lightness * 255.0f) << 8) |
           (TruncatedByte(saturation * 255.0f) << 16);
}

COLORREF HLSToRGB(DWORD hls)
{
    const BYTE lightnessByte = HLSLightness(hls);
    const float saturation = HLSSaturation(hls) / 255.0f;
    const float lightness = lightnessByte / 255.0f;
    const float hue = HLSHue(hls) * 360.0f / 255.0f;
    if (saturation == 0.0f)
        return RGB(lightnessByte, lightnessByte, lightnessByte);
    // m1 and m2 lie equally far from lightness, so their mean is the lightness.
    const float m2 =
        lightness <= 0.5f ? lightness * (1.0f + saturation) : lightness + saturation - lightness * saturation;
    const float m1 = 2.0f * lightness - m2;
    return RGB(TruncatedByte(Value(m1, m2, hue + 120.0f) * 255.0f), TruncatedByte(Value(m1, m2, hue) * 255.0f),
               TruncatedByte(Value(m1, m2, hue - 120.0f) * 255.0f));
}

} // namespace quarnet
