#pragma once
// The synthesized scenes of the sample files, shared by the sample-file tool and its test: a wall
// warming slowly from left to right (15 to 23 °C) with one warm spot on it.

#include <cmath>
#include <cstdint>

namespace quarnet::samples
{

constexpr int kSceneWidth = 320;
constexpr int kSceneHeight = 240;
// The FLIR sample shows the still scene at twice the size.
constexpr int kFlirWidth = 640;
constexpr int kFlirHeight = 480;
// The photo of the camera-like FLIR sample that carries one: a 5-megapixel photo camera's.
constexpr int kFlirPhotoWidth = 2592;
constexpr int kFlirPhotoHeight = 1944;
// The warm spot of the still scene: centre and height above the wall.
constexpr double kSpotX = 200;
constexpr double kSpotY = 110;
constexpr double kSpotPeak = 24;

// The second component of the composition: a smaller view of a hotter spot.
constexpr int kDetailWidth = 160;
constexpr int kDetailHeight = 120;
constexpr int kDetailLeft = 320;
constexpr int kDetailTop = 60;
constexpr double kDetailPeak = 40;

// The sequence: a spot crossing a smaller view, one frame every tenth of a second.
constexpr int kSequenceWidth = 160;
constexpr int kSequenceHeight = 120;
constexpr int kSequenceFrames = 6;
constexpr double kSequenceStart = 46000.5; // an OLE date, noon
constexpr double kSequenceStep = 0.1 / 86400.0;
inline double SequenceSpotX(int frame)
{
    return 30 + 20.0 * frame;
}

// Degrees Celsius at (x, y) of a view width pixels wide with its spot at (spotX, spotY).
inline double WarmSpotCelsius(int x, int y, int width, double spotX, double spotY, double peak)
{
    const double wall = 15 + 8.0 * x / (width - 1);
    const double dx = x - spotX, dy = y - spotY;
    return wall + peak * std::exp(-(dx * dx + dy * dy) / (2 * 24.0 * 24.0));
}

// The camera-like FLIR sample: the R2 of its calibration (about 100 counts a degree at room
// temperature) and its sensor noise in counts (a few hundredths of a degree): a fixed
// pseudo-random value in [-kSensorNoise, kSensorNoise] per pixel.
constexpr float kCameraR2 = 0.02f;
constexpr int kSensorNoise = 4;
inline int SensorNoiseCounts(int x, int y)
{
    uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return static_cast<int>(h % (2 * kSensorNoise + 1)) - kSensorNoise;
}

// The emissivity maps: a painted patch on a wall of 0.95 (version 1, the whole image), and a
// rectangular region whose values rise from left to right (version 2, in thousandths).
constexpr double kWallEmissivity = 0.95;
constexpr double kPatchEmissivity = 0.80;
constexpr int kPatchLeft = 100, kPatchTop = 80, kPatchRight = 180, kPatchBottom = 160;
constexpr int kRegionLeft = 40, kRegionTop = 30, kRegionRight = 280, kRegionBottom = 210;
inline int RegionThousandths(int x)
{
    return 800 + (x - kRegionLeft) * 180 / (kRegionRight - kRegionLeft - 1);
}

// The grey-scale picture: black on the left to white on the right.
constexpr int kGreyWidth = 160;
constexpr int kGreyHeight = 120;
inline int GreyLevel(int x)
{
    return x * 255 / (kGreyWidth - 1);
}

} // namespace quarnet::samples
