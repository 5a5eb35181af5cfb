// The TC2 plane coder: the exact bits of both codes, the size of flat planes, round trips of
// random and smooth planes, and truncated streams.
#include "kalo/formats/tcr/TCRPlaneCodec.h"
#include "testsupport/Seeds.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quarnet::test
{
namespace
{
constexpr const char* kCodecCorpus = "libs/kalo/fuzz/corpus/tcr_plane_codec";

// The bits of an encoded stream after the first `skip` bits, as text, up to `count` bits.
std::string Bits(const std::vector<uint8_t>& bytes, size_t skip, size_t count)
{
    std::string text;
    for (size_t i = skip; i < skip + count && i / 8 < bytes.size(); ++i)
        text += (bytes[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
    return text;
}

std::vector<uint8_t> RoundTrip(const std::vector<uint8_t>& plane, int width, int height)
{
    const auto encoded = tcr::EncodePlane(plane.data(), width, height);
    std::vector<uint8_t> decoded(plane.size(), 0xAA);
    tcr::DecodePlane(encoded.data(), encoded.size(), width, height, decoded.data());
    return decoded;
}

// A row of three samples: the third is predicted from the first two (L, H), so its code follows
// the 16 plain bits.
TEST(TcrPlaneCodec, CodesOfOneSampleBetweenAndOutsideItsNeighbours)
{
    struct Case
    {
        uint8_t first, second, sample;
        const char* bits;
    } cases[] = {
        // Delta 4: five values, three of them with short codes.
        {10, 14, 11, "000"},
        {10, 14, 12, "001"},
        {10, 14, 13, "010"},
        {10, 14, 14, "0110"},
        {10, 14, 10, "0111"},
        // Delta 1 has no short codeword: L + 1 is 0, L is 1.
        {20, 21, 21, "00"},
        {20, 21, 20, "01"},
        // Delta 0: a single 0 bit.
        {30, 30, 30, "0"},
        // One below L and one above H with k = 0 (all counters start equal): 1, direction, then
        // the unary code of 0.
        {10, 14, 9, "101"},
        {10, 14, 15, "111"},
        // Three below L: v = 2 is 001 in unary.
        {10, 14, 7, "10001"},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> plane{c.first, c.second, c.sample};
        const auto encoded = tcr::EncodePlane(plane.data(), 3, 1);
        const std::string bits(c.bits);
        ASSERT_EQ(encoded.size(), 2 + (bits.size() + 7) / 8) << c.bits;
        EXPECT_EQ(encoded[0], c.first);
        EXPECT_EQ(encoded[1], c.second);
        EXPECT_EQ(Bits(encoded, 16, bits.size()), bits) << int(c.sample);
        // The unused low bits of the last byte stay 0.
        const size_t tail = encoded.size() * 8 - 16 - bits.size();
        EXPECT_EQ(Bits(encoded, 16 + bits.size(), tail), std::string(tail, '0'));
        EXPECT_EQ(RoundTrip(plane, 3, 1), plane) << c.bits;
    }
}

TEST(TcrPlaneCodec, FlatPlanesTakeOneBitPerSampleAfterTheFirstTwo)
{
    for (auto [width, height] : {std::pair{2, 1}, {3, 1}, {10, 1}, {4, 4}, {10, 3}, {17, 5}, {320, 240}})
    {
        const size_t n = static_cast<size_t>(width) * height;
        const std::vector<uint8_t> plane(n, 0x5C);
        const auto encoded = tcr::EncodePlane(plane.data(), width, height);
        EXPECT_EQ(encoded.size(), 2 + (n - 2 + 7) / 8) << width << "x" << height;
        EXPECT_EQ(tcr::MinimumEncodedSize(n), encoded.size());
        EXPECT_EQ(RoundTrip(plane, width, height), plane);
    }
}

TEST(TcrPlaneCodec, RandomAndSmoothPlanesRoundTrip)
{
    std::mt19937 random(1234);
    for (int seed = 0; seed < 4; ++seed)
    {
        std::vector<uint8_t> noise(320 * 240), smooth(320 * 240);
        for (size_t i = 0; i < noise.size(); ++i)
        {
            noise[i] = static_cast<uint8_t>(random());
            const int x = static_cast<int>(i % 320), y = static_cast<int>(i / 320);
            smooth[i] = static_cast<uint8_t>(x / 3 + y / 2 + static_cast<int>(random() % 5));
        }
        EXPECT_EQ(RoundTrip(noise, 320, 240), noise) << seed;
        EXPECT_EQ(RoundTrip(smooth, 320, 240), smooth) << seed;
        // A coder that adapts compresses the smooth plane well below its raw size.
        EXPECT_LT(tcr::EncodePlane(smooth.data(), 320, 240).size(), smooth.size() / 2);
        if (seed == 0)
        {
            const std::vector<uint8_t> head(smooth.begin(), smooth.begin() + 64 * 8);
            std::vector<uint8_t> seedBytes{64, 8};
            const auto encoded = tcr::EncodePlane(head.data(), 64, 8);
            seedBytes.insert(seedBytes.end(), encoded.begin(), encoded.end());
            SaveFuzzSeed(kCodecCorpus, "smooth_64x8", seedBytes);
        }
    }
    // The narrowest plane the coder takes, and extremes that wrap around.
    const std::vector<uint8_t> narrow{0, 255, 255, 0, 128, 1, 254, 0, 0, 255};
    EXPECT_EQ(RoundTrip(narrow, 2, 5), narrow);
}

TEST(TcrPlaneCodec, TruncatedStreamsLeaveTheRemainingSamplesZero)
{
    std::vector<uint8_t> plane(40);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = static_cast<uint8_t>(100 + (i * 37) % 50);
    const auto encoded = tcr::EncodePlane(plane.data(), 8, 5);
    ASSERT_GT(encoded.size(), 6u);
    std::vector<uint8_t> decoded(plane.size(), 0xAA);
    tcr::DecodePlane(encoded.data(), 3, 8, 5, decoded.data());
    EXPECT_EQ(decoded[0], plane[0]);
    EXPECT_EQ(decoded[1], plane[1]);
    EXPECT_EQ(decoded.back(), 0);
    // Nothing at all gives a plane of zeros; a single column decodes nothing.
    tcr::DecodePlane(nullptr, 0, 8, 5, decoded.data());
    EXPECT_EQ(decoded, std::vector<uint8_t>(40, 0));
    decoded.assign(5, 0xAA);
    tcr::DecodePlane(encoded.data(), encoded.size(), 1, 5, decoded.data());
    EXPECT_EQ(decoded, std::vector<uint8_t>(5, 0));
    EXPECT_TRUE(tcr::EncodePlane(plane.data(), 1, 5).empty());
}

} // namespace
} // namespace quarnet::test
