// The predefined convolution kernels, their stored form, and file names made from kernel names.

#include "basalt/ConvolutionKernels.h"
#include "basalt/CorrectFileName.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quarnet;

TEST(ConvolutionKernels, ThePredefinedKernelsAreDistinctAndSized)
{
    struct Case
    {
        const convolution_kernel* kernel;
        long long sum;
        bool small;
    };
    const Case cases[] = {
        {&ckPrewittV, 0, true},        {&ckPrewittH, 0, true},       {&ckSobelV, 0, true},
        {&ckSobelH, 0, true},          {&ckLaplacian3x3, 0, true},   {&ckLaplacian5x5, 0, false},
        {&ckGaussian3x3, 16, true},    {&ckGaussian5x5, 256, false}, {&ckSmooth3x3, 9, true},
        {&ckSmooth5x5, 25, false},     {&ckSharpen, 1, true},        {&ckDetailEnhance, 6, true},
        {&ckFocusEnhance, 256, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].sum, KernelSum(*cases[i].kernel));
        EXPECT_EQ(cases[i].small, IsKernel3x3(*cases[i].kernel));
        // Compares every ordered pair, so a kernel must equal itself and differ from the other
        // twelve.
        for (size_t j = 0; j < std::size(cases); ++j)
            EXPECT_EQ(i == j, *cases[i].kernel == *cases[j].kernel) << j;
        EXPECT_NE(IdentityKernel(), *cases[i].kernel);
    }
    // Smoothing and sharpening kernels are normalised; edge kernels are not.
    EXPECT_EQ(ckGaussian5x5.divisor, 256.0);
    EXPECT_EQ(ckSmooth3x3.divisor, 9.0);

    convolution_kernel other = ckSobelV;
    other.divisor = 2;
    EXPECT_NE(ckSobelV, other) << "the divisor counts";
    EXPECT_TRUE(IsKernel3x3(IdentityKernel()));
    EXPECT_EQ(1, KernelSum(IdentityKernel()));
}

TEST(ConvolutionKernels, StoredRecordIsLittleEndianWithReservedZeros)
{
    convolution_kernel kernel = ckFocusEnhance;
    kernel.divisor = -2.5;
    // The last coefficient ends at byte 107, right before the reserved bytes, so a sign spilling
    // over would show there.
    kernel.matrix[24] = -7;
    uint8_t bytes[kKernelRecordSize];
    // Filled with a non-zero pattern first, so the zeros checked at the end must have been written
    // by KernelToBytes.
    std::memset(bytes, 0xAB, sizeof bytes);
    KernelToBytes(kernel, bytes);
    const uint8_t divisor[8] = {0, 0, 0, 0, 0, 0, 0x04, 0xC0}; // -2.5
    EXPECT_EQ(0, std::memcmp(bytes, divisor, 8));
    const uint8_t first[4] = {0xFF, 0xFF, 0xFF, 0xFF}; // -1
    EXPECT_EQ(0, std::memcmp(bytes + 8, first, 4));
    // 476 is 0x1DC, low byte first. Coefficient 12 is the middle of the 5x5 matrix and sits at 8 +
    // 48 = 56, after the 8-byte divisor.
    const uint8_t centre[4] = {0xDC, 0x01, 0, 0}; // 476
    EXPECT_EQ(0, std::memcmp(bytes + 8 + 4 * 12, centre, 4));
    const uint8_t reserved[4] = {0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bytes + 108, reserved, 4));

    bytes[108] = 0x55; // ignored when read
    EXPECT_EQ(kernel, KernelFromBytes(bytes));
}

TEST(CorrectFileName, MakesOneFileNameInsideTheFolder)
{
    // Dots and spaces at the ends are dropped, then unusable characters and the second dot of a
    // pair become underscores. For ../../etc/passwd the leading dots go, the slash gives _, the
    // next pair gives ._ and its slash another _, so the name starts with _.__etc. An empty result
    // becomes _, and an extension already there in capitals isn't added again.
    const std::pair<const char*, const char*> cases[] = {
        {"Edges", "Edges.cvk"},
        {"Edges.CVK", "Edges.CVK"},
        {"a/b\\c", "a_b_c.cvk"},
        {"..", "_.cvk"},
        {"../../etc/passwd", "_.__etc_passwd.cvk"},
        {"x..y", "x._y.cvk"},
        {"tab\there", "tab_here.cvk"},
        {"what?:*<>|\"", "what_______.cvk"},
        {"", "_.cvk"},
        {"  name. ", "name.cvk"},
        {"Gaussian 3x3", "Gaussian 3x3.cvk"},
    };
    for (auto [name, file] : cases)
        EXPECT_EQ(CString(file), MakeCorrectFileName(name, "cvk")) << name;
    // An empty extension adds no dot either.
    EXPECT_EQ(CString("plain"), MakeCorrectFileName("plain", ""));
}
