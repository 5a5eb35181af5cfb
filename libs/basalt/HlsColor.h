#pragma once
// Colours between RGB and hue, lightness and saturation (the hexcone model after Foley and van
// Dam), in single precision with truncation, so the results are the exact bytes the rest of the
// system compares. Packed HLS: hue in bits 0-7 (0..255 for 0..360 degrees), lightness in 8-15,
// saturation in 16-23. Round trips are not exact: red gives (255, 127, 255), which gives back
// (254, 0, 0).

#include "win/Types.h"

namespace quarnet
{

DWORD RGBToHLS(COLORREF color);
COLORREF HLSToRGB(DWORD hls);

inline BYTE HLSHue(DWORD hls)
{
    return static_cast<BYTE>(hls & 0xFF);
}
inline BYTE HLSLightness(DWORD hls)
{
    return static_cast<BYTE>((hls >> 8) & 0xFF);
}
inline BYTE HLSSaturation(DWORD hls)
{
    return static_cast<BYTE>((hls >> 16) & 0xFF);
}
inline DWORD MakeHLS(BYTE hue, BYTE lightness, BYTE saturation)
{
    return static_cast<DWORD>(hue) | (static_cast<DWORD>(lightness) << 8) | (static_cast<DWORD>(saturation) << 16);
}

} // namespace quarnet
