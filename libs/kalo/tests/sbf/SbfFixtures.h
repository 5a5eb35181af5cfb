#pragma once
// Synthesized SBF files: a header in either byte order, an optional metadata block after it,
// optional correction arrays, and frames of whole sensor images.

#include "basalt/RefCount.h"
#include "kalo/core/Thermo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quarnet
{
class CKaloTypeIRCamerasSBF;
}

namespace quarnet::test
{

struct SbfSpec
{
    int sensorWidth = 4;
    int sensorHeight = 3;
    int top = 0, left = 0;
    int bottom = -1, right = -1; // -1: the last row or column of the sensor
    uint32_t frames = 1;
    float frameRate = 50;
    bool bigEndian = false;
    uint64_t fileTime = 0; // UTC FILETIME
    // Whole sensor images, frame after frame (sensorWidth x sensorHeight each); filled with
    // 100 + index when empty.
    std::vector<uint16_t> pixels;
    std::vector<uint8_t> metadata; // 608 bytes in record order, stored after the header
    std::vector<float> gain;
    std::vector<uint16_t> offset;
    std::vector<uint32_t> replacement;
    bool embedded = false;
    uint32_t embeddedIndex = 0;
    // Bytes dropped from the end of the file.
    size_t cut = 0;
};

std::vector<uint8_t> SbfFile(SbfSpec spec);

// A metadata block in record order: radiometric (calibration state 3, output mode 'R') or not.
std::vector<uint8_t> SbfBlock(bool radiometric, float calibrationValue = 1.0f);
// The block in word order, as a camera embeds it.
std::vector<uint8_t> SbfWordBlock(const std::vector<uint8_t>& record);

CKaloTypeIRCamerasSBF& Sbf();

// Loads bytes written to path with the SBF type; null (with the error text reported) on failure.
CRefcountPtr<CThermo> LoadSbf(const std::string& path, const std::vector<uint8_t>& bytes,
                              unsigned flags = 1);

} // namespace quarnet::test
