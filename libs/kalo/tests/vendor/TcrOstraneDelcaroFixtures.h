#pragma once
// Synthesized Ostrane (platform 2) and Delcaro (platform 3) TC2 files for the tests: every
// payload laid out field by field, little-endian, fields left alone zero.

#include "kalo/tests/support/TcrFixtures.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnet::test
{

// Writes a little-endian field into a payload.
void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
void PutF32(std::vector<uint8_t>& bytes, size_t offset, float value);
void PutU64(std::vector<uint8_t>& bytes, size_t offset, uint64_t value);

// A capture time: milliseconds in bits 0-31, day 32-39, month 40-47, year 48-63.
uint64_t CaptureTime(int year, int month, int day, uint32_t milliseconds);

// Shared by both families.
std::vector<uint8_t> OstraneCameraDescription(const std::u16string& model);
std::vector<uint8_t> OstranePalettePayload(float min, float max);

// ---- Ostrane ----

std::vector<uint8_t> OstranePixelPayload(uint32_t width, uint32_t height, const std::vector<uint16_t>& values,
                                         bool bigEndianValues = false);

struct OstraneImageInfo
{
    float emissivity = 0.95f;
    float transmission = 0.9f;
    float reflected = 20.0f; // degrees Celsius
    uint64_t captureTime = 0;
    uint32_t indicator1 = 1, indicator2 = 1;
    uint8_t blend = 128;
    uint32_t overlayMode = 0;
    uint32_t size = 372;        // the record size field
    uint32_t payloadLength = 0; // 0: the record size
};
std::vector<uint8_t> OstraneImageInfoPayload(const OstraneImageInfo& info);

// A valid record: calibrated range -20..300 C, curve fit the same, one section S = 100 T + 10000,
// and R(x) = (173.15 + 0.01 x) / 1 - 273.15 = (x - 10000) / 100, raw 0..65535.
struct OstraneCalibration
{
    std::array<float, 5> p{173.15f, 0.01f, 0, 0, 0};
    std::array<float, 4> q{1, 0, 0, 0};
    float objectLow = -40, objectHigh = 500;
    float calibratedLow = -20, calibratedHigh = 300;
    float fitLow = -20, fitHigh = 300;
    uint32_t sectionCount = 1;
    std::array<std::array<float, 5>, 3> sections{{{-20, 300, 0, 100, 10000}, {}, {}}};
    uint32_t rawLow = 0, rawHigh = 65535;
};
std::vector<uint8_t> OstraneCalibrationPayload(const OstraneCalibration& c);

// A photo segment: 640 x 480 5-6-5 pixels (pixel (x, y) = x + 640 y modulo 65536) and the infrared
// area's offsets and size.
std::vector<uint8_t> OstranePhotoPayload(int32_t dx, int32_t dy, int32_t areaWidth, int32_t areaHeight);

struct OstraneFileOptions
{
    uint32_t width = 4, height = 3;
    std::vector<uint16_t> values; // empty: 10000 + 100 i
    OstraneImageInfo info;
    OstraneCalibration calibration;
    std::u16string model = u"OST-640";
    int noEnlargement = -1; // >= 0: an extension segment with this flag
    bool photo = false;
    bool bigEndianContainer = false;
};
std::vector<TcrSegment> OstraneSegments(const OstraneFileOptions& o);
std::vector<uint8_t> BuildOstraneFile(const OstraneFileOptions& o);

// ---- Delcaro ----

struct DelcaroTemperatures
{
    int32_t width = 3, height = 2;
    uint32_t orientation = 1;
    int32_t scale = 100;
    float emissivity = 0.9f, transmission = 0.8f;
    float reflected = 15.0f; // degrees Celsius
    std::vector<uint16_t> values; // in stored order; empty: 2000 + 10 i
    uint32_t payloadLength = 0;   // 0: 60 + 2 w h
};
std::vector<uint8_t> DelcaroTemperaturePayload(const DelcaroTemperatures& t);
std::vector<uint8_t> DelcaroImageInfoPayload(uint64_t captureTime, uint32_t length = 340, uint32_t indicator1 = 1,
                                             uint32_t indicator2 = 1, uint8_t blend = 100, uint32_t overlayMode = 0);
std::vector<uint8_t> DelcaroCalibrationPayload(float min, float max, uint32_t length = 568);

struct DelcaroPhoto
{
    uint32_t width = 64, height = 48; // header fields W, H
    uint32_t left = 0, bottom = 0;
    int32_t referenceWidth = 0, referenceHeight = 0;
    uint32_t indicator1 = 0, indicator2 = 0;
    uint32_t areaWidth = 0, areaHeight = 0;
    int pictureWidth = 64, pictureHeight = 48; // the encoded PNG
};
std::vector<uint8_t> DelcaroPhotoPayload(const DelcaroPhoto& p);

struct DelcaroFileOptions
{
    DelcaroTemperatures temperatures;
    uint64_t captureTime = 0;
    std::u16string model = u"DEL-320";
    bool photo = false;
    DelcaroPhoto photoFields;
    int noEnlargement = -1;
};
std::vector<TcrSegment> DelcaroSegments(const DelcaroFileOptions& o);
std::vector<uint8_t> BuildDelcaroFile(const DelcaroFileOptions& o);

} // namespace quarnet::test
