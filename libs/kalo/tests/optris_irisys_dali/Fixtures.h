#pragma once
// Files of the Optris, Irisys and Dali formats, synthesized from their documented layouts, and the
// types this program registers.

#include "kalo/formats/other/KaloSqOptris.h"
#include "kalo/formats/other/KaloTypeDali.h"
#include "kalo/formats/other/KaloTypeIrisys.h"
#include "kalo/formats/other/KaloTypeOptris.h"
#include "testsupport/ByteBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quarnet::test
{

CKaloTypeOptris& Optris();
CKaloTypeOptrisTIFF& OptrisTiff();
CKaloTypeIrisys& Irisys();
CKaloTypeDali& Dali();

// The folder of the stand-in Dali image library built with the tests.
std::string FakeDaliFolder();

// --- Optris ---

struct OptrisHeaderSpec
{
    uint16_t recordSize = 98;
    uint16_t version = 1007;
    uint32_t serial = 123456;
    uint16_t width = 4;
    uint16_t height = 3;
    int16_t reference = 0, chip = 0, internal = 0; // words at 16, 18, 20
    uint16_t emissivity = 1000;
    uint16_t reflected = 1200; // C10: 20 degrees Celsius
    uint16_t fullMin = 800, fullMax = 2500;
    int64_t ticks = 0;
    uint16_t a0 = 1000, a1 = 2000; // C10: 273.15 K and 373.15 K
    int16_t a2 = 0, a3 = 1000;
    uint32_t wavelength = 8000000;
    uint16_t transmission = 1000;
};

std::vector<uint8_t> OptrisHeader(const OptrisHeaderSpec& spec);

struct OptrisFileSpec
{
    OptrisHeaderSpec header;
    uint8_t version = 1;
    double atmosphere = 20, currentMin = 10, currentMax = 90; // degrees Celsius
    // stride x height raw words; empty: every pixel 32768 + 100 * (y * width + x).
    std::vector<uint16_t> pixels;
};

std::vector<uint8_t> OptrisFile(const OptrisFileSpec& spec);

// A little-endian TIFF: one or more pages of samples of the given bits (16 or 32; 8 with four
// samples), the first page carrying an EXIF directory with the maker note.
struct OptrisTiffPage
{
    uint32_t width = 4, height = 3;
    uint16_t bits = 32;
    uint16_t samples = 1;
    std::vector<uint32_t> values; // one per sample, width x height x samples
};

std::vector<uint8_t> OptrisTiffFile(const std::vector<uint8_t>& makerNote, const std::vector<OptrisTiffPage>& pages);

// --- AVI ---

struct AviStreamSpec
{
    uint32_t compression = 0;
    uint32_t rate = 30, scale = 1;
    int width = 4, height = 3;
    std::vector<std::vector<uint8_t>> frames;
};

// A RIFF AVI of video streams with an idx1 index.
std::vector<uint8_t> AviFile(const std::vector<AviStreamSpec>& streams);

// An info frame announcing that the last n + 1 frames are no images.
std::vector<uint8_t> InfoFrame(int32_t n);

// --- Irisys ---

struct IrisysSpec
{
    int kind = 1;
    bool sized = true; // write width and height into the header
    int width = 4, height = 3;
    uint8_t emissivity = 100;
    uint16_t reflected = 0; // raw: kind 1 signed file value, kind 2 raw value
    uint16_t currentMin = 0, currentMax = 0;
    uint8_t hour = 10, minute = 20, second = 30, day = 24, month = 12;
    uint16_t year = 2025;
    std::string comment = "  roof  ";
    // File values in file order (kind 1: signed, turned; kind 2: rows of width values); empty:
    // value i at position i.
    std::vector<uint16_t> values;
    int64_t totalSizeOverride = -1;
};

std::vector<uint8_t> IrisysFile(const IrisysSpec& spec);

// --- Dali ---

// The block the stand-in library decodes: "DL", width, height, emissivity x 1000 (negative:
// the library has none) and the pixels.
std::vector<uint8_t> DaliBlock(int width, int height, int16_t emissivityPermille, const std::vector<int16_t>& pixels);
// A JPEG-looking photo with the block behind its end marker.
std::vector<uint8_t> DaliCompanion(const std::vector<uint8_t>& block);

} // namespace quarnet::test
