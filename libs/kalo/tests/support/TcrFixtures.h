#pragma once
// Synthesized TC2 files for the tests: segment payloads laid out field by field in either byte
// order, native version-1 and version-2 containers, and JPEG pictures that carry the segments in
// APP3 markers. Every field left alone is zero.

#include "testsupport/ByteBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quarnet::test
{

struct TcrSegment
{
    uint32_t type;
    std::vector<uint8_t> payload;
};

// A native file: byte-order mark 00 01 (big) or 00 02 (little), the version's header and
// directory, the payloads in order.
std::vector<uint8_t> BuildTcrNative(const std::vector<TcrSegment>& segments, Endian endian, int version = 1,
                                    uint32_t platform = 0);
// FF D8, an APP0 marker (skipped by readers), then one APP3 marker per segment.
std::vector<uint8_t> BuildTcrJpeg(const std::vector<TcrSegment>& segments);
// One APP3 marker with the given two-character type text.
std::vector<uint8_t> TcrAppMarker(const std::string& typeText, const std::vector<uint8_t>& payload);

// Payloads.
std::vector<uint8_t> CameraInfoPayload(Endian endian, int32_t time, const std::vector<std::u16string>& texts);
std::vector<uint8_t> PixelPayloadPlain(Endian endian, int rows, int columns, const std::vector<uint16_t>& raw);
std::vector<uint8_t> PixelPayloadEncoded(Endian endian, int rows, int columns, const std::vector<uint16_t>& raw,
                                         bool lowSizeZero = false);
std::vector<uint8_t> PalettePayload(Endian endian, float min, float max, size_t size = 22);
// An image info with the given nested segments {type, payload}.
std::vector<uint8_t> ImageInfoPayload(Endian endian, float ambient, float emissivity, float min, float max,
                                      const std::vector<TcrSegment>& nested);
std::vector<uint8_t> CoefficientsPayload(Endian endian, uint32_t kind, const std::vector<float>& values);
std::vector<uint8_t> TextPayload(Endian endian, const std::u16string& name, const std::u16string& value);
std::vector<uint8_t> ExtensionPayload(Endian endian, uint32_t noEnlargement, float ambient, float emissivity,
                                      double date, double min, double max, double transmission);
// A control image (the photo) of 16-bit pixels 0x1000, 0x1001, ... in file order, blend steps 40 and
// offsets (-3, 4); with a canvas descriptor when one is given.
std::vector<uint8_t> ControlImage(uint16_t width, uint16_t height, uint16_t compression, uint16_t canvasType,
                                  const std::vector<uint8_t>& descriptor = {}, Endian endian = Endian::Big);
std::vector<uint8_t> ColorAlarmPayload(Endian endian, bool on, bool flag1, bool flag2, bool flag3, float lower,
                                       float upper);

// A calibration of kind 3 with two sections: S = 0.02 T^2 + 3 T + 1000 on [-20, 100] and
// S = 7 T + 800 on [100, 500]; gain 0.2 and offset 500 (raw = (S - 500) / 0.2 + 32768).
std::vector<float> SampleCoefficients();

// The raw values of a small test picture: (row * columns + column) * 7 + 36000.
std::vector<uint16_t> SampleRaw(int rows, int columns);

// A complete IR-Brisavo file: camera info (model text), pixel data, image info with palette,
// coefficients, and an extension when noEnlargement >= 0.
std::vector<uint8_t> BuildBrisavoFile(Endian endian, int rows, int columns, const std::u16string& model = u"BRV-A",
                                      int noEnlargement = -1);
std::vector<TcrSegment> BrisavoSegments(Endian endian, int rows, int columns, const std::u16string& model,
                                        int noEnlargement);

} // namespace quarnet::test
