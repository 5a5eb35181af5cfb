// A stand-in for the VarioCAM resolution-enhancement library, built by the tests and never
// shipped. The memory entry point interleaves the four partial images into a picture of twice
// their width and height; the file entry point reads the first image header from the file and
// fills the doubled picture with 7777. Both write the capacity they were given into header
// offset 1632 and fail (return 1) when the first partial image's comment starts with "fail".
#include "kalo/formats/other/VarioCamEnhancement.h"

#include <cstdio>
#include <cstring>

using quarnet::EnhancementInput;
using quarnet::EnhancementOutput;

namespace
{

uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void SetU16(uint8_t* p, unsigned v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void SetU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool Fails(const uint8_t* header)
{
    return std::memcmp(header + 1638, "fail", 4) == 0;
}

// The doubled header of a partial image, with the capacity noted.
bool Doubled(const uint8_t* source, EnhancementOutput* output, uint32_t capacity)
{
    std::memcpy(output->header, source, 1728);
    const unsigned w = 2u * U16(source + 4), h = 2u * U16(source + 6);
    if (w * h > capacity)
        return false;
    SetU16(output->header + 2, 0);
    SetU16(output->header + 4, w);
    SetU16(output->header + 6, h);
    SetU16(output->header + 12, 0);
    SetU16(output->header + 14, w - 1);
    SetU16(output->header + 16, 0);
    SetU16(output->header + 18, h - 1);
    SetU32(output->header + 1632, capacity);
    return true;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int
vc3_resolution_enhance_calculate_re_memory(EnhancementInput* input, EnhancementOutput* output, uint32_t capacity, int)
{
    if (input->count != 4 || Fails(input->images[0]) || !Doubled(input->images[0], output, capacity))
        return 1;
    const unsigned w = U16(output->header + 4), h = U16(output->header + 6);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
        {
            const uint8_t* image = input->images[(x % 2) + 2 * (y % 2)];
            const unsigned stored = U16(image + 4);
            const unsigned sx = x / 2, sy = y / 2;
            output->values[y * w + x] =
                sx < stored && sy < U16(image + 6) ? U16(image + 1728 + 2 * (sy * stored + sx)) : 0;
        }
    return 0;
}

extern "C" __attribute__((visibility("default"))) int
vc3_resolution_enhance_calculate_dre_from_file(const char* path, EnhancementOutput* output, int, uint32_t capacity, int)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return 2;
    uint8_t main[64] = {}, entry[32] = {}, header[1728] = {};
    bool ok = std::fread(main, 1, 64, file) == 64;
    const long index = static_cast<long>(main[25] | main[26] << 8 | main[27] << 16 | uint32_t(main[28]) << 24);
    ok = ok && std::fseek(file, index, SEEK_SET) == 0 && std::fread(entry, 1, 32, file) == 32;
    const long at = static_cast<long>(entry[12] | entry[13] << 8 | entry[14] << 16 | uint32_t(entry[15]) << 24);
    ok = ok && std::fseek(file, at, SEEK_SET) == 0 && std::fread(header, 1, 1728, file) == 1728;
    std::fclose(file);
    if (!ok || Fails(header) || !Doubled(header, output, capacity))
        return 1;
    const unsigned n = U16(output->header + 4) * U16(output->header + 6);
    for (unsigned i = 0; i < n; ++i)
        output->values[i] = 7777;
    return 0;
}
