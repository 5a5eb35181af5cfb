/*
 * Compares, sums and classifies 5 x 5 kernels, converts them to and from a fixed byte record, and
 * defines the predefined ones. KernelToBytes and KernelFromBytes mirror each other: the divisor's
 * bits fill bytes 0 to 7 and the entries follow row by row, four bytes each. Both go through PutLE
 * and GetLE, which shift values instead of copying memory, so the record does not depend on the
 * machine's byte order. The 3 x 3 constants sit in the middle of the matrix inside a zero border,
 * the shape IsKernel3x3 tests for. Nothing here applies a kernel to pixels.
 */
#include "basalt/ConvolutionKernels.h"

#include <cstring>

namespace quarnet
{
// Kernels are compared as written, not by effect: doubling every entry and the divisor gives an
// unequal kernel. A NaN divisor makes a kernel unequal even to itself.
bool operator==(const convolution_kernel& a, const convolution_kernel& b)
{
    if (a.divisor != b.divisor)
        return false;
    for (int i = 0; i < 25; ++i)
        if (a.matrix[i] != b.matrix[i])
            return false;
    return true;
}

long long KernelSum(const convolution_kernel& kernel)
{
    // The sum of 25 int32 entries can exceed 32 bits, hence the wider type.
    long long sum = 0;
    for (int32_t entry : kernel.matrix)
        sum += entry;
    return sum;
}

bool IsKernel3x3(const convolution_kernel& kernel)
{
    // An all-zero matrix also passes; ckGaussian5x5 fails at its first entry, the 1 in the corner.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            if ((i == 0 || i == 4 || j == 0 || j == 4) && kernel.matrix[i * 5 + j] != 0)
                return false;
    return true;
}

convolution_kernel IdentityKernel()
{
    convolution_kernel kernel{1.0, {}};
    // Index 12 is row 2, column 2 (2 * 5 + 2); the empty braces above set the other entries to
    // zero.
    kernel.matrix[12] = 1;
    return kernel;
}

namespace
{
void PutLE(uint8_t* out, uint64_t value, int bytes)
{
    // Lowest byte first: 0x0102 written in two bytes becomes 02 01.
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLE(const uint8_t* in, int bytes)
{
    uint64_t value = 0;
    // Each byte is widened before the shift, because shifting a promoted int by 32 or more, as
    // bytes 4 to 7 need, is undefined.
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(in[i]) << (8 * i);
    return value;
}
} // namespace

void KernelToBytes(const convolution_kernel& kernel, uint8_t (&bytes)[kKernelRecordSize])
{
    // Divisor and entries end at 8 + 25 * 4 = 108, so this is what gives the last four bytes a
    // defined value.
    std::memset(bytes, 0, sizeof bytes);
    uint64_t divisor = 0;
    // Copies the bit pattern instead of converting the number, so fractions, infinities and NaN
    // are kept.
    std::memcpy(&divisor, &kernel.divisor, sizeof divisor);
    PutLE(bytes, divisor, 8);
    // The cast to unsigned keeps the two's complement bits: -1 is stored as FF FF FF FF.
    for (int i = 0; i < 25; ++i)
        PutLE(bytes + 8 + 4 * i, static_cast<uint32_t>(kernel.matrix[i]), 4);
}

// The length is not checked, so the caller must supply at least 108 readable bytes. The divisor is
// returned as stored, zero included.
convolution_kernel KernelFromBytes(const uint8_t* bytes)
{
    convolution_kernel kernel{};
    const uint64_t divisor = GetLE(bytes, 8);
    std::memcpy(&kernel.divisor, &divisor, sizeof divisor);
    // Narrowing to 32 unsigned bits and then reading them as signed undoes the cast made when
    // storing: FF FF FF FF becomes -1 again.
    for (int i = 0; i < 25; ++i)
        kernel.matrix[i] = static_cast<int32_t>(static_cast<uint32_t>(GetLE(bytes + 8 + 4 * i, 4)));
    return kernel;
}

// clang-format off
// Textbook kernels. Edge kernels sum to zero; smoothing and sharpening kernels are normalised by
// their divisor so that they keep the temperature scale.
const convolution_kernel ckPrewittV = {1.0,
                                       {0, 0, 0, 0, 0,   //
                                        0, -1, 0, 1, 0,  //
                                        0, -1, 0, 1, 0,  //
                                        0, -1, 0, 1, 0,  //
                                        0, 0, 0, 0, 0}};
// The row below minus the row above: a step from 10 to 20 across the centre row gives 3 * 20 - 3 *
// 10 = 30.
const convolution_kernel ckPrewittH = {1.0,
                                       {0, 0, 0, 0, 0,    //
                                        0, -1, -1, -1, 0, //
                                        0, 0, 0, 0, 0,    //
                                        0, 1, 1, 1, 0,    //
                                        0, 0, 0, 0, 0}};
// The middle row counts twice, so a step from 10 to 20 across the centre column gives 4 * 10 = 40.
const convolution_kernel ckSobelV = {1.0,
                                     {0, 0, 0, 0, 0,   //
                                      0, -1, 0, 1, 0,  //
                                      0, -2, 0, 2, 0,  //
                                      0, -1, 0, 1, 0,  //
                                      0, 0, 0, 0, 0}};
// The transpose of ckSobelV, so it responds to changes from row to row.
const convolution_kernel ckSobelH = {1.0,
                                     {0, 0, 0, 0, 0,    //
                                      0, -1, -2, -1, 0, //
                                      0, 0, 0, 0, 0,    //
                                      0, 1, 2, 1, 0,    //
                                      0, 0, 0, 0, 0}};
// Four times the pixel minus its direct neighbours: 12 among 10s gives 48 - 40 = 8, and a flat
// area gives 0.
const convolution_kernel ckLaplacian3x3 = {1.0,
                                           {0, 0, 0, 0, 0,   //
                                            0, 0, -1, 0, 0,  //
                                            0, -1, 4, -1, 0, //
                                            0, 0, -1, 0, 0,  //
                                            0, 0, 0, 0, 0}};
// The centre 24 balances the 24 entries of -1 around it; 12 among 10s gives 288 - 240 = 48.
const convolution_kernel ckLaplacian5x5 = {1.0,
                                           {-1, -1, -1, -1, -1, //
                                            -1, -1, -1, -1, -1, //
                                            -1, -1, 24, -1, -1, //
                                            -1, -1, -1, -1, -1, //
                                            -1, -1, -1, -1, -1}};
// The products of 1 2 1 with itself, whose sum is 4 * 4 = 16, the divisor.
const convolution_kernel ckGaussian3x3 = {16.0,
                                          {0, 0, 0, 0, 0, //
                                           0, 1, 2, 1, 0, //
                                           0, 2, 4, 2, 0, //
                                           0, 1, 2, 1, 0, //
                                           0, 0, 0, 0, 0}};
// The products of 1 4 6 4 1 with itself: the centre is 6 * 6 = 36 and the sum 16 * 16 = 256.
// Changing an entry means changing the divisor too, or flat areas shift in value.
const convolution_kernel ckGaussian5x5 = {256.0,
                                          {1, 4, 6, 4, 1,     //
                                           4, 16, 24, 16, 4,  //
                                           6, 24, 36, 24, 6,  //
                                           4, 16, 24, 16, 4,  //
                                           1, 4, 6, 4, 1}};
// The plain mean of nine pixels: 19 among 10s gives 99 / 9 = 11.
const convolution_kernel ckSmooth3x3 = {9.0,
                                        {0, 0, 0, 0, 0, //
                                         0, 1, 1, 1, 0, //
                                         0, 1, 1, 1, 0, //
                                         0, 1, 1, 1, 0, //
                                         0, 0, 0, 0, 0}};
// The mean of 25 pixels, so a lone outlier keeps a 25th of its excess: 35 among 10s gives 275 / 25
// = 11.
const convolution_kernel ckSmooth5x5 = {25.0,
                                        {1, 1, 1, 1, 1, //
                                         1, 1, 1, 1, 1, //
                                         1, 1, 1, 1, 1, //
                                         1, 1, 1, 1, 1, //
                                         1, 1, 1, 1, 1}};
// The identity plus ckLaplacian3x3, which makes the centre 1 + 4 = 5 and the sum 1. A pixel of 12
// among 10s becomes 60 - 40 = 20, while flat areas stay unchanged.
const convolution_kernel ckSharpen = {1.0,
                                      {0, 0, 0, 0, 0,   //
                                       0, 0, -1, 0, 0,  //
                                       0, -1, 5, -1, 0, //
                                       0, 0, -1, 0, 0,  //
                                       0, 0, 0, 0, 0}};
// A milder sharpening: the centre outweighs its four neighbours more.
const convolution_kernel ckDetailEnhance = {6.0,
                                            {0, 0, 0, 0, 0,    //
                                             0, 0, -1, 0, 0,   //
                                             0, -1, 10, -1, 0, //
                                             0, 0, -1, 0, 0,   //
                                             0, 0, 0, 0, 0}};
// Unsharp masking with the 5 x 5 Gaussian: twice the pixel minus its blurred neighbourhood.
const convolution_kernel ckFocusEnhance = {256.0,
                                           {-1, -4, -6, -4, -1,     //
                                            -4, -16, -24, -16, -4,  //
                                            -6, -24, 476, -24, -6,  //
                                            -4, -16, -24, -16, -4,  //
                                            -1, -4, -6, -4, -1}};
// clang-format on
} // namespace quarnet
