#pragma once
// Synthesized FLIR files for the tests, the fuzz seeds and the benchmarks: FFF data (plain, PNG
// coded, in either byte order, inside JPEG APP1 segments) and AFF files, laid out field by field as
// the formats document them.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnet::test
{

struct FffSpec
{
    uint16_t width = 4;
    uint16_t height = 3;
    std::vector<uint16_t> pixels; // width x height; empty: 1000 + index
    bool bigEndianData = false;   // the raw-data mark and the records in big-endian order
    bool bigEndianHeader = false; // header and directory in big-endian order
    uint32_t headerAt32 = 4;      // the header's u32 at 32 (cameras write various small numbers)
    int rawSubtype = 2;           // 2 plain, 3 PNG (5 JPEG is not valid for raw data)
    int pngLevel = -1;            // zlib level of a PNG-coded raw record; -1: the picture encoder's
    bool crop = false;            // write the crop rectangle below (else the full image)
    uint16_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    uint16_t alwaysCrop = 0; // u16 22 of the raw-data header
    float r1 = 14000, b = 1400, f = 1, r2 = 0.01f;
    int32_t o = 7000;
    float emissivity = 1, distance = 0, reflectedK = 293.15f, atmosphereK = 293.15f, humidity = 0.5f;
    float transmission = 0; // the field at 56
    // The IR window (external optics) at 48 and 52; a transmission of 1 means no window.
    float windowK = 0, windowTransmission = 1;
    float rangeMaxK = 423.15f, rangeMinK = 253.15f;
    float k[5] = {0.006569f, 0.01262f, -0.002276f, -0.00667f, 1.9f};
    int32_t centre = 0, span = 0;
    uint32_t time = 0, milliseconds = 0;
    int16_t timeZoneMinutes = 0;
    std::string model = "ThermaCAM P65";
    std::string serial = "22501234";
    uint32_t cameraRecordLength = 1148;
    std::string annotations;    // text of a type-35 record; empty: none
    std::vector<uint8_t> photo; // pixel data of a type-14 record; empty: none
    int photoSubtype = 2;
    uint16_t photoWidth = 0, photoHeight = 0;
    std::vector<uint8_t> pip;                         // 64 bytes of a type-42 record; empty: none
    std::vector<uint8_t> audio;                       // contents of a type-36 record; empty: none
    std::vector<std::array<uint8_t, 100>> parameters; // items of a type-44 record
    bool parameterRecord = false;
    uint32_t parameterExtraBytes = 0; // bytes added to the record's length
};

std::vector<uint8_t> BuildFff(const FffSpec& spec);

// The FFF data spread over FLIR APP1 segments of chunk bytes each (at least 990), after an
// optional Exif APP1 segment; SOI first. The segments of a picture (a JPEG file, its SOI left out)
// follow, else EOI.
std::vector<uint8_t> WrapFffInJpeg(const std::vector<uint8_t>& fff, size_t chunk, const std::vector<uint8_t>& exif = {},
                                   const std::vector<uint8_t>& picture = {});

// An Exif APP1 segment (marker included) with a GPS directory at the position given.
std::vector<uint8_t> ExifGpsSegment(double latitude, double longitude);

// A 16-bit grey PNG whose stored sample bytes are exactly the given bytes (width x height x 2).
std::vector<uint8_t> PngWithStoredBytes(int width, int height, const std::vector<uint8_t>& bytes);
// The same written as cameras write it: rows without filter, compressed by zlib at the given
// level (1, the fastest, for a camera's raw image).
std::vector<uint8_t> PngWithStoredBytesAtLevel(int width, int height, const std::vector<uint8_t>& bytes, int level);
// An 8-bit RGB PNG whose stored bytes are the given triples.
std::vector<uint8_t> PngRgbWithStoredBytes(int width, int height, const std::vector<uint8_t>& bytes);
// A baseline JPEG of one colour.
std::vector<uint8_t> JpegOfColour(int width, int height, uint8_t r, uint8_t g, uint8_t b);

struct AffSpec
{
    uint16_t width = 320, height = 256;
    uint16_t x0 = 0, x1 = 319, y0 = 0, y1 = 255;
    bool bigEndian = false;
    uint32_t version = 3;
    float r1 = 14000, b = 1400, f = 1;
    int32_t signalOffset = 100; // A1
    float gain = 2;             // A2
    float nonLinearity = 0;     // A3
    uint16_t rawOffset = 0;     // A0
    float emissivity = 0.95f, distance = 1, reflectedK = 293.15f, atmosphereK = 293.15f, humidity = 0.5f;
    float rangeMaxK = 423.15f, rangeMinK = 253.15f;
    int32_t centre = 20001, span = 3;
    int32_t time = 0;
    uint32_t milliseconds = 0;
    std::string model = "ThermoVision A20";
    std::string serial = "A20-77";
    std::vector<uint16_t> pixels; // width x height; empty: index & 0x3FFF
};

std::vector<uint8_t> BuildAff(const AffSpec& spec);

} // namespace quarnet::test
