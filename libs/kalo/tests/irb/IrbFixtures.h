#pragma once
// IRB files built from the container's layout: image headers with a linear calibration table
// (T[k] = 250 + 0.5 k kelvin), image blocks in each compression, visual and extra-data blocks,
// index chains over one or two index blocks.

#include "kalo/formats/other/IrbFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnet::test
{

struct IrbBlockSpec
{
    uint16_t kind = 0;
    std::vector<uint8_t> data;
};

// A header of the stored grid with the whole grid as window, pixel format 2, compression 0,
// emissivity 1, distance 0, reflected and atmosphere 293.15 K, no attenuation, wavelength 10,
// signal offset 0, full range 250..378 K, display level 300 K and span 20 K, dated 2020-06-01
// 12:00, serial "VC-0042", comment "roof".
VarioCamImageHeader IrbHeader(int storedWidth, int storedHeight);

// An image block: the header (compression set to the one given) and the values, encoded.
std::vector<uint8_t> IrbImageBlock(VarioCamImageHeader header, const std::vector<uint16_t>& values,
                                   int compression = 1);
// Values 25600 + index over a grid.
std::vector<uint16_t> IrbRamp(int width, int height);

// The container: main header with the enhancement byte, the first index block at 64 holding
// the first `firstIndex` entries (all when none is given) and, when more remain, a continuation
// entry to a second index block holding the rest; the data blocks follow.
std::vector<uint8_t> IrbContainer(const std::vector<IrbBlockSpec>& blocks, uint8_t enhancement = 0,
                                  size_t firstIndex = SIZE_MAX);

// A file of `images` images of the grid (values IrbRamp + 1000 x image index).
std::vector<uint8_t> IrbImages(int images, int width, int height, uint8_t enhancement);

// The block of the system's extra data holding a GPS position.
std::vector<uint8_t> IrbGpsBlock(double latitude, double longitude, const char* time);

void PutU16(std::vector<uint8_t>& bytes, size_t at, uint16_t value);
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);

} // namespace quarnet::test
