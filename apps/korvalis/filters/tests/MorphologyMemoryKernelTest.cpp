// The kernels of the morphology and memory filters over plain arrays: the stored element, the
// pixel rule at the image's borders, the rectangle kernels with 1 and 8 threads, and the memory's
// actions and its fit to the image size.

#include "korvalis/filters/MemoryKernel.h"
#include "korvalis/filters/StructuringElement.h"
#include "win/Parallel.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace quarnet
{
namespace
{
// A width x height image whose pixel (x, y) holds 10 * y + x.
std::vector<double> Ramp(int width, int height)
{
    std::vector<double> v(static_cast<size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            v[static_cast<size_t>(y * width + x)] = 10.0 * y + x;
    return v;
}

StructuringElement OnlyCells(std::initializer_list<std::pair<int, int>> set, int size = 3)
{
    StructuringElement e;
    e.cells.fill(0);
    for (auto [r, c] : set)
        e.cells[static_cast<size_t>(r * 5 + c)] = 1;
    e.size = size;
    return e;
}

std::vector<double> Morph(const std::vector<double>& in, int width, int height, const StructuringElement& e,
                          bool dilation)
{
    std::vector<double> out(in.size(), -1.0);
    MorphologyRect(in.data(), out.data(), width, height, RECT{0, 0, width, height}, e, dilation);
    return out;
}

struct ThreadScope
{
    explicit ThreadScope(int threads) { win::SetMaxParallelism(threads); }
    ~ThreadScope() { win::SetMaxParallelism(0); }
};
} // namespace

TEST(StructuringElement, StoresTwentyFiveCellsThenTheSizeAndReadsOnlyThatLength)
{
    const StructuringElement fresh;
    const auto bytes = fresh.ToBytes();
    ASSERT_EQ(104u, bytes.size());
    for (size_t i = 0; i < 25; ++i)
    {
        EXPECT_EQ(1, bytes[4 * i]) << i;
        EXPECT_EQ(0, bytes[4 * i + 1] | bytes[4 * i + 2] | bytes[4 * i + 3]) << i;
    }
    EXPECT_EQ(3, bytes[100]);

    StructuringElement e = OnlyCells({{4, 4}, {0, 2}}, 5);
    e.cells[7] = -2;
    StructuringElement back;
    ASSERT_TRUE(back.FromBytes(e.ToBytes().data(), 104));
    EXPECT_EQ(e, back);

    // Another length leaves the element as it was.
    std::vector<uint8_t> shortBytes(100, 0);
    StructuringElement kept;
    EXPECT_FALSE(kept.FromBytes(shortBytes.data(), shortBytes.size()));
    std::vector<uint8_t> longBytes(108, 0);
    EXPECT_FALSE(kept.FromBytes(longBytes.data(), longBytes.size()));
    EXPECT_EQ(StructuringElement(), kept);
}

TEST(StructuringElement, AStoredSizeOtherThanThreeCountsAsFive)
{
    for (int size : {5, 0, -1, 4, 6, 100, 1 << 30})
    {
        StructuringElement e;
        e.size = size;
        EXPECT_EQ(5, e.CountingSize()) << size;
        EXPECT_EQ(2, e.Reach()) << size;
    }
    // Size 100 reads no farther than the 5 x 5 grid: a hot pixel two away is reached, three not.
    std::vector<double> in(49, 0.0);
    in[3 * 7 + 6] = 9.0; // (6, 3)
    StructuringElement e;
    e.size = 100;
    const auto out = Morph(in, 7, 7, e, true);
    EXPECT_EQ(9.0, out[3 * 7 + 4]);
    EXPECT_EQ(0.0, out[3 * 7 + 3]);
}

TEST(Morphology, ElementsMoveGrowAndShrinkAsTheirCellsSay)
{
    const int w = 6, h = 5;
    const auto ramp = Ramp(w, h);

    // Only the centre: nothing changes.
    EXPECT_EQ(ramp, Morph(ramp, w, h, OnlyCells({{1, 1}}), true));
    EXPECT_EQ(ramp, Morph(ramp, w, h, OnlyCells({{2, 2}}, 5), false));

    // Only cell (0, 0): each output takes the input up and to the left; the top row and the left
    // column have none inside the image and keep their own.
    const auto shifted = Morph(ramp, w, h, OnlyCells({{0, 0}}), true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double expected = (x == 0 || y == 0) ? 10.0 * y + x : 10.0 * (y - 1) + (x - 1);
            EXPECT_EQ(expected, shifted[static_cast<size_t>(y * w + x)]) << x << "," << y;
        }

    // Without the centre cell the pixel itself does not count: a single hot pixel goes under a
    // ring, and the ring's pixels take it.
    std::vector<double> hot(static_cast<size_t>(w * h), 20.0);
    hot[2 * w + 3] = 80.0;
    StructuringElement ring;
    ring.cells[6] = 0; // (1, 1)
    const auto ringed = Morph(hot, w, h, ring, true);
    EXPECT_EQ(20.0, ringed[2 * w + 3]);
    EXPECT_EQ(80.0, ringed[1 * w + 2]);

    // The full 3 x 3: dilation makes a 3 x 3 hot square, erosion removes the pixel.
    const StructuringElement full;
    const auto grown = Morph(hot, w, h, full, true);
    const auto eroded = Morph(hot, w, h, full, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const bool inSquare = x >= 2 && x <= 4 && y >= 1 && y <= 3;
            EXPECT_EQ(inSquare ? 80.0 : 20.0, grown[static_cast<size_t>(y * w + x)]) << x << "," << y;
            EXPECT_EQ(20.0, eroded[static_cast<size_t>(y * w + x)]) << x << "," << y;
        }
    // And erosion widens a cold pixel the same way.
    std::vector<double> cold(static_cast<size_t>(w * h), 20.0);
    cold[0] = -5.0;
    const auto spread = Morph(cold, w, h, full, false);
    EXPECT_EQ(-5.0, spread[w + 1]);
    EXPECT_EQ(20.0, spread[2]);
}

TEST(Morphology, TheRectangleKernelWritesOnlyItsRectangleAndThreadsDoNotMatter)
{
    const int w = 37, h = 29;
    std::vector<double> in(static_cast<size_t>(w * h));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<double>((i * 7919) % 101) - 30.0;
    const StructuringElement e5 = OnlyCells({{0, 1}, {2, 2}, {4, 3}, {3, 0}, {1, 4}}, 5);
    const RECT r{-3, 4, 20, 40}; // reaches over the border: cut to the image
    for (bool dilation : {true, false})
    {
        std::vector<std::vector<double>> runs;
        for (int threads : {1, 8})
        {
            ThreadScope scope(threads);
            std::vector<double> out(in.size(), 1e9);
            MorphologyRect(in.data(), out.data(), w, h, r, e5, dilation);
            runs.push_back(out);
        }
        EXPECT_EQ(runs[0], runs[1]);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const size_t i = static_cast<size_t>(y * w + x);
                const double expected = (x < 20 && y >= 4) ? MorphologyAt(in.data(), w, h, x, y, e5, dilation) : 1e9;
                EXPECT_EQ(expected, runs[1][i]) << x << "," << y;
            }
    }
}

TEST(MemoryKernel, ActionsFollowTheTable)
{
    struct Case
    {
        int action;
        double memoryAfter;
        double output;
    };
    // Memory 5, input 2.
    const Case cases[] = {
        {e_MemoryLoad, 2.0, 2.0}, {e_MemoryPlus, 7.0, 2.0},  {e_MemoryMinus, 3.0, 2.0},
        {e_MemorySwap, 2.0, 5.0}, {e_MemoryReset, 0.0, 2.0}, {5, 5.0, 2.0},
        {-1, 5.0, 2.0},
    };
    for (const Case& c : cases)
    {
        double m = 5.0;
        EXPECT_EQ(c.output, MemoryAt(c.action, m, 2.0)) << c.action;
        EXPECT_EQ(c.memoryAfter, m) << c.action;
    }
}

TEST(MemoryKernel, AccumulatesAndSwapsFramesWithAnyThreadCount)
{
    const int w = 9, h = 7;
    for (int threads : {1, 8})
    {
        ThreadScope scope(threads);
        FilterMemoryImage memory;
        std::vector<double> frame(static_cast<size_t>(w * h), 20.0), out(frame.size());
        const RECT all{0, 0, w, h};
        MemoryKernel(e_MemoryReset, all, frame.data(), out.data(), memory.Fit(w, h), w, h);
        for (int i = 0; i < 3; ++i)
        {
            MemoryKernel(e_MemoryPlus, all, frame.data(), out.data(), memory.Fit(w, h), w, h);
            EXPECT_EQ(frame, out);
        }
        for (double m : memory.GetValues())
            EXPECT_EQ(60.0, m);

        // Swap: the first frame after a reset comes out as 0, the next as the previous frame.
        MemoryKernel(e_MemoryReset, all, frame.data(), out.data(), memory.Fit(w, h), w, h);
        const auto second = Ramp(w, h);
        MemoryKernel(e_MemorySwap, all, frame.data(), out.data(), memory.Fit(w, h), w, h);
        EXPECT_EQ(std::vector<double>(frame.size(), 0.0), out);
        std::vector<double> inPlace = second;
        MemoryKernel(e_MemorySwap, all, inPlace.data(), inPlace.data(), memory.Fit(w, h), w, h);
        EXPECT_EQ(frame, inPlace);
        EXPECT_EQ(second, memory.GetValues());
    }
}

TEST(MemoryKernel, AnImageOfAnotherSizeStartsAClearedMemory)
{
    FilterMemoryImage memory;
    EXPECT_EQ(nullptr, memory.Fit(0, 5));
    double* m = memory.Fit(4, 3);
    ASSERT_NE(nullptr, m);
    std::iota(m, m + 12, 1.0);
    EXPECT_EQ(m, memory.Fit(4, 3)) << "the same size keeps the memory";
    EXPECT_EQ(12.0, memory.GetValues()[11]);
    // 3 x 4 holds as many pixels but other rows: cleared, not reshaped.
    memory.Fit(3, 4);
    EXPECT_EQ(std::vector<double>(12, 0.0), memory.GetValues());
    EXPECT_EQ(3, memory.GetWidth());
    EXPECT_EQ(4, memory.GetHeight());
}
} // namespace quarnet
