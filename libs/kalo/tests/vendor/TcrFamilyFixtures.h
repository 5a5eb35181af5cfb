#pragma once
// Synthesized TC2 files of the Vomtar cameras: every segment laid out field by field in either
// byte order. Fields left alone are zero.

#include "kalo/tests/support/TcrFixtures.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quarnet::test
{

struct VomtarSection
{
    int16_t low;  // 1/32 degree Celsius
    int16_t high; // 1/32 degree Celsius
    float A, B, C;
};

// The sample calibration: S = 0.1 T^2 + 100 T on [-20, 150] degrees Celsius.
std::vector<VomtarSection> VomtarSampleSections();

// The stored (signed signal) values of a test picture: 2000 + 10 (row * columns + column).
std::vector<uint16_t> VomtarSampleStored(int rows, int columns);

// A packed capture time.
uint64_t PackCaptureTime(int year, int month, int day, uint32_t milliseconds);

struct VomtarFile
{
    Endian endian = Endian::Big;
    uint32_t platform = 1;
    int rows = 4;
    int columns = 6;
    std::vector<uint16_t> stored; // empty: the sample picture
    uint16_t pixelVersion = 1;
    std::u16string model = u"VT-640 Pro";
    float emissivity = 0.95f;
    float reflected = 20.0f;
    uint64_t time = PackCaptureTime(2026, 12, 31, 3600000);
    uint16_t blendSteps = 0;
    int16_t dx = 0;
    int16_t dy = 0;
    std::vector<uint32_t> trailing{0x01020304};
    float rangeMin = 10;
    float rangeMax = 40;
    uint32_t coefficientsVersion = 5;
    std::vector<VomtarSection> sections = VomtarSampleSections();
    bool photo = false;
    uint16_t photoGap = 0;
    int noEnlargement = -1; // an extension segment when >= 0
    bool annotations = false;

    std::vector<TcrSegment> Segments() const;
    std::vector<uint8_t> Build() const;
};

// Payloads of the Vomtar layout.
std::vector<uint8_t> VomtarCameraInfoPayload(Endian endian, const std::vector<std::u16string>& texts);
std::vector<uint8_t> VomtarPixelPayload(Endian endian, uint16_t version, int rows, int columns,
                                        const std::vector<uint16_t>& stored);
std::vector<uint8_t> VomtarImageInfoPayload(Endian endian, float reflected, float emissivity, uint64_t time,
                                            uint16_t blendSteps, int16_t dx, int16_t dy,
                                            const std::vector<uint32_t>& trailing);
std::vector<uint8_t> VomtarCoefficientsPayload(Endian endian, uint32_t version,
                                               const std::vector<VomtarSection>& sections);
std::vector<uint8_t> VomtarPalettePayload(Endian endian, float min, float max);
// A 640 x 480 photo whose pixel (x, y) is the 16-bit value x + 3 y (modulo 65536), after gap
// bytes; short by `missing` bytes.
std::vector<uint8_t> VomtarPhotoPayload(Endian endian, uint16_t gap, size_t missing = 0);

} // namespace quarnet::test
