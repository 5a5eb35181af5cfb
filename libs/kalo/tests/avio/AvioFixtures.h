#pragma once
// Synthesized Avio files for the tests, written field by field from the layouts: IRI files (short
// and long identification text), TVS8500 files and TVS sequences. Every field left alone is zero.

#include <cstdint>
#include <string>
#include <vector>

namespace quarnet::test
{

// The 640-byte camera information block of IRI files and TVS sequences. Texts go in as given
// (with their NUL when shorter than the field).
struct IriInfo
{
    std::string serial = "AB12";
    std::string year = "2026", month = "5", day = "13", hour = "9", minute = "30", second = "15";
    std::string message = "boiler";
    uint16_t upper = 3000, lower = 2500;
    float A[5] = {0, 10, 0, 0, 0};
    float B[5] = {0, 0, 0, 0, 0.1f};
    std::string emissivity = "1";
    std::string ambient = "20";
    std::string fullMax = "150";
    std::string fullMin = "-50";
    std::string model; // model text at 624 + modelAt
    size_t modelAt = 0;
};
std::vector<uint8_t> IriInfoBlock(const IriInfo& info);

struct IriSpec
{
    bool longText = false;
    std::string mark = "II";
    std::string text; // identification text; empty: the variant's own
    int width = 8;
    int height = 4;
    uint32_t heightEntry = 0;     // written for tag 257 when non-zero, else height + 1
    std::vector<uint16_t> pixels; // stride x height; empty: (x + 10 * y) * 10 + 2000
    IriInfo info;
};
int Stride(int width);
std::vector<uint8_t> BuildIri(const IriSpec& spec);
// Where the information block of the file starts.
size_t IriInfoOffset(const IriSpec& spec);

// TVS8500: the information block as words, then the file.
struct Tvs8500Spec
{
    int width = 6;
    int height = 4;
    std::vector<uint16_t> pixels; // stride x height; empty: 3000 + x + 100 * y
    std::string text = "AvioInfraredImage2.0";
    uint32_t heightEntry = 0; // tag 257 when non-zero, else height + 2
    uint32_t pixelOffset = 1832;
    bool shuffledDirectory = false; // the pixel-offset entry first, the size entries last
    std::string serial = "SN42";
    std::string emissivity = "0.95";
    std::string ambient = "22";
    std::string fullMax = "100";
    std::string fullMin = "-20";
    uint16_t upper = 3500, lower = 3000;
    float A[5] = {0, 12, 0, 0, 0};
    float B[5] = {0, 0, 0, 0, 1.0f / 12};
};
std::vector<uint8_t> BuildTvs8500(const Tvs8500Spec& spec);

// TVS sequences.
struct TvsFrame
{
    uint16_t year = 2026;
    uint8_t month = 5, day = 13, hour = 10, minute = 0, second = 0;
    std::vector<uint16_t> words; // the stored big-endian words of the image; empty: 0x1000 each
};
struct TvsSpec
{
    std::string model = "TVS-700";
    uint16_t frameWidth = 320;
    uint16_t frameHeight = 240;
    std::vector<TvsFrame> frames;
    IriInfo info;
};
std::vector<uint8_t> BuildTvs(const TvsSpec& spec);

} // namespace quarnet::test
