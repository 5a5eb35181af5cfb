#pragma once
// Synthesized Testo files for the tests: a bitmap start, then blocks of 8-byte headers and bodies,
// every field little-endian. Bodies are built field by field from the block layouts.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quarnet::test
{

struct TestoBlockSpec
{
    int32_t kind = 0;
    std::vector<uint8_t> body;
    int64_t statedSize = -1; // the size written in the header; -1: the body's
};

struct TestoFileSpec
{
    char second = 'T'; // "BT" or "BM"
    int32_t width = 0, height = 0;
    uint16_t bitCount = 0;
    std::vector<uint8_t> pixels; // the pixel area as stored
    std::vector<TestoBlockSpec> blocks;
};

std::vector<uint8_t> BuildTesto(const TestoFileSpec& spec);

struct T880HeaderSpec
{
    float reflected = 20, humidity = 50, atmosphere = 22, fullMin = -20, fullMax = 120;
    float emissivity = 1.0f;
    uint16_t width = 4, height = 3;
    float currentMax = 40, currentMin = 10;
};
TestoBlockSpec T880Header(const T880HeaderSpec& spec);
TestoBlockSpec FloatBlock(int32_t kind, const std::vector<float>& values);
// Kind 28 or 41: width, height and the values.
TestoBlockSpec ImageBlock(int32_t kind, int32_t width, int32_t height, const std::vector<float>& values);
TestoBlockSpec RangeBlock(float maximum, float minimum);
TestoBlockSpec EnvironmentBlock(float humidity, float atmosphere, float reflected, float a0, float a1, float a2);
TestoBlockSpec ObjectPropertiesBlock(float emissivity, const std::string& text = "");
TestoBlockSpec DeviceBlock(uint32_t serial, const std::u16string& model);
TestoBlockSpec OpticsBlock(uint16_t flags);
struct ParameterSpec
{
    float currentMin = 10, currentMax = 40;
    double emissivity = 1, reflected = 20, humidity = 50, atmosphere = 20;
};
TestoBlockSpec ParameterBlock(const ParameterSpec& spec);
// The AppEx block with its prefix holding the byte count of the text.
TestoBlockSpec AppExBlock(const std::u16string& text, uint8_t a = 0, uint8_t b = 0);
struct FusionSpec
{
    uint8_t enabled = 1;
    std::vector<std::pair<float, float>> infrared, photo;
    float alpha = 0.5f;
    uint8_t flagA = 0, flagB = 0, flagC = 0, flagD = 0;
    float x = 30, y = 20, z = 40, w = 10;
};
TestoBlockSpec FusionBlock(const FusionSpec& spec);
TestoBlockSpec MatrixBlock(int32_t kind, const std::vector<int32_t>& dims, int32_t t0, int32_t t1, int32_t t2,
                           const std::vector<uint8_t>& data);
TestoBlockSpec FileTimeBlock(uint64_t fileTime);
TestoBlockSpec OleDateBlock(double date);
// A JPEG photo of the given size (solid colour) encoded by the drawing layer.
std::vector<uint8_t> JpegPhoto(int width, int height);

// A T880 file: header and temperatures (width x height values).
std::vector<uint8_t> BuildT880(const T880HeaderSpec& header, const std::vector<float>& temperatures,
                               std::vector<TestoBlockSpec> extra = {});
// A T890 file of a radiometric image and further blocks.
std::vector<uint8_t> BuildT890(int32_t width, int32_t height, const std::vector<float>& values,
                               std::vector<TestoBlockSpec> extra = {});

// width x height values from first, stepping by step.
std::vector<float> Ramp(int width, int height, float first, float step);

} // namespace quarnet::test
