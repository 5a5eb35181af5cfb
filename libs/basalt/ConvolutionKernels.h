#pragma once
// Convolution kernels: a 5 x 5 integer matrix with a divisor, and the predefined kernels the
// programs offer for edge detection, sharpening and smoothing. A kernel whose sixteen border
// entries are all zero is a 3 x 3 kernel.

#include <cstddef>
#include <cstdint>

namespace quarnet
{
struct convolution_kernel
{
    double divisor;
    // Row-major, rows top to bottom; entry (i, j) weights the pixel at offset (i - 2, j - 2).
    int32_t matrix[25];
};

// Equal divisors and equal entries.
bool operator==(const convolution_kernel& a, const convolution_kernel& b);
inline bool operator!=(const convolution_kernel& a, const convolution_kernel& b)
{
    return !(a == b);
}

// The sum of the 25 entries.
long long KernelSum(const convolution_kernel& kernel);
// True when every border entry (rows 0 and 4, columns 0 and 4) is zero.
bool IsKernel3x3(const convolution_kernel& kernel);
// 1 at the centre, divisor 1: leaves every value as it is.
convolution_kernel IdentityKernel();

// The stored form: divisor (IEEE double), 25 int32 and 4 reserved bytes, little-endian.
constexpr size_t kKernelRecordSize = 112;
void KernelToBytes(const convolution_kernel& kernel, uint8_t (&bytes)[kKernelRecordSize]);
// Reads the first 108 bytes of a stored record; the reserved bytes are ignored.
convolution_kernel KernelFromBytes(const uint8_t* bytes);

extern const convolution_kernel ckPrewittV, ckPrewittH, ckSobelV, ckSobelH, ckLaplacian3x3, ckLaplacian5x5,
    ckGaussian3x3, ckGaussian5x5, ckSmooth3x3, ckSmooth5x5, ckSharpen, ckDetailEnhance, ckFocusEnhance;
} // namespace quarnet
