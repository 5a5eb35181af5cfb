#pragma once
// Synthesized NEC files for the tests: calibration tables, SIT files (big-endian, or little-endian
// as inside sequences) with their extra blocks, NEC JPEG pictures with APP10/APP11 segments, and
// svt/svx sequences. Every field left alone is zero.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quarnet::test
{

struct NecPoint
{
    int16_t temperature; // °C
    uint16_t signal;     // 1/65536
    uint32_t slope = 0;  // 0: left to the validation
};

// A 1040-byte table, little-endian.
std::vector<uint8_t> NecTable(const std::vector<NecPoint>& points, uint16_t ambientSignal = 0);
// The usual two-point table: 0 °C at signal 0, 100 °C at 50000/65536.
std::vector<uint8_t> NecTwoPointTable();

struct NecExtraBlock
{
    uint8_t type;              // 1 voice, 2 photo
    std::vector<uint8_t> data; // the block's data after its 8-byte header
    int64_t nextOverride = -1; // the next offset to write instead of the real one
};

struct SitSpec
{
    std::string model = "9100";
    uint16_t magic = 4422;
    int x0 = 0, y0 = 0, x1 = 3, y1 = 2;
    uint32_t base = 20u << 16;  // 16.16 as stored
    uint32_t resolution = 1024; // 1/64
    uint32_t fullMin = static_cast<uint32_t>(-20) << 16;
    uint32_t fullMax = 120u << 16;
    uint32_t level = 30u << 16;
    uint32_t sensitivity = 2u << 16;
    uint16_t emissivity100 = 100;
    uint16_t milliseconds = 0;
    std::string date = "130704"; // YYMMDD digits
    std::string time = "081530"; // HHMMSS digits
    uint16_t correctionFlag = 0, correctionMode = 0;
    int16_t atmosphere = 0;
    uint16_t humidity100 = 0, distance = 0, transmission100 = 100;
    std::string message;
    // File values of the pixel block, row by row over the block (rows of the block's length).
    std::vector<int16_t> block;
    std::vector<uint8_t> table = NecTwoPointTable(); // little-endian; empty: no table
    std::vector<NecExtraBlock> extras;
    uint8_t extrasFlag = 0;
    bool bigEndian = true;
};

// The row length and row count of the pixel block that the fixture's image window asks for.
std::pair<int, int> SitBlockSize(const SitSpec& spec);
std::vector<uint8_t> BuildSit(const SitSpec& spec);
// A voice block's data: the 42-byte sub-header and the samples (big-endian).
std::vector<uint8_t> NecVoiceData(uint32_t rate, const std::vector<uint16_t>& samples, bool bigEndian = true);

struct NecJpegSpec
{
    std::string model = "G100";
    char layout = '4'; // '4' or higher: rows; lower: tiles
    uint16_t frameWidth = 4, frameHeight = 3, imageWidth = 4, imageHeight = 3;
    uint32_t base = 20u << 16, resolution = 1024;
    uint32_t fullMax = 120u << 16, fullMin = static_cast<uint32_t>(-20) << 16;
    uint32_t currentMax = 40u << 16, currentMin = 10u << 16;
    uint16_t emissivity100 = 95;
    uint16_t correctionFlag = 0, correctionMode = 0;
    int16_t atmosphere = 0;
    uint16_t humidity100 = 0, distance = 0, transmission100 = 100;
    std::string date = "20130704", time = "081530", milliseconds = "250";
    std::string message;
    std::vector<uint8_t> table = NecTwoPointTable();
    // The pixel segments' values, one vector per APP11 segment.
    std::vector<std::vector<int16_t>> segments;
    bool segmentBeforePixels = false; // an unrelated APP12 segment before the pixel segments
};

std::vector<uint8_t> BuildNecJpeg(const NecJpegSpec& spec);

// An svt file: the 24-byte header, the table, frames from offset 1576 (each a little-endian SIT
// without table, padded or cut to frameSize).
std::vector<uint8_t> BuildSvt(const std::vector<SitSpec>& frames, uint32_t frameSize, uint16_t rate, uint16_t interval,
                              const std::vector<uint8_t>& table = NecTwoPointTable());
// An svx file: the 80-byte header, frames from offset 80 (each a little-endian SIT with table).
std::vector<uint8_t> BuildSvx(const std::vector<SitSpec>& frames, uint32_t frameSize, uint16_t rate, uint16_t interval);

} // namespace quarnet::test
