#pragma once
// The DIAS types as the programs register them, with a calibration folder of this test program
// and helpers that write the folder's files and DIAS image pairs.

#include <cstdint>
#include <string>
#include <vector>

namespace quarnet::test
{
// The calibration folder ("Kali_Dat" inside a temporary folder of this program).
const std::string& DiasCalibrationFolder();
// The temporary folder that holds the calibration folder.
const std::string& DiasRootFolder();

// Writes a text file (lines joined with "\r\n").
void WriteText(const std::string& path, const std::vector<std::string>& lines);
std::string ReadText(const std::string& path);

// A calibration file whose TKL section maps Celsius temperature to raw value.
struct DiasTkl
{
    int celsius;
    int raw;
};
void WriteDiasCalibration(const std::string& device, const std::string& range, const std::vector<DiasTkl>& points,
                          const std::string& index = "", double tempMin = 0, double tempMax = 200, int radMin = 1000,
                          int radMax = 3000, int offset = 0);

// An image file of frames (each width x height little-endian words) and its header.
void WriteDiasImage(const std::string& path, int width, int height, const std::vector<std::vector<uint16_t>>& frames,
                    size_t extraBytes = 0);
void WriteDiasHeader(const std::string& imagePath, const std::vector<std::string>& lines);
std::vector<uint8_t> ReadBytes(const std::string& path);

// Selects the display unit ("C", "F", "K") as the program does at start-up.
void UseUnit(const char* unit);
} // namespace quarnet::test
