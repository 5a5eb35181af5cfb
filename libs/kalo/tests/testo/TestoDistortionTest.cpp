// Lens distortion: the model chosen from the model text and optics flags, bilinear sampling with
// its marker rule, and the remap tables of the Testo folder.
#include "kalo/formats/other/TestoDistortion.h"
#include "kalo/tests/testo/TestoTestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace quarnet;
using namespace quarnet::test;

namespace
{

// Tables whose value i is (column, row) of pixel i, moved by (dx, dy).
void WriteShiftTables(const std::string& name, int width, int height, float dx, float dy)
{
    std::vector<float> x, y;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
        {
            x.push_back(static_cast<float>(c) + dx);
            y.push_back(static_cast<float>(r) + dy);
        }
    WriteTable(name + "_x.txt", x, width);
    WriteTable(name + "_y.txt", y, width);
}

class TestoDistortion : public testing::Test
{
protected:
    void SetUp() override { TestoRadialDistorsion::ClearCacheForTests(); }
    void TearDown() override
    {
        for (const char* name : {"t880", "t881_t875", "t882"})
        {
            WriteTable(std::string(name) + "_x.txt", {});
            WriteTable(std::string(name) + "_y.txt", {});
        }
        TestoRadialDistorsion::ClearCacheForTests();
    }
};

} // namespace

TEST_F(TestoDistortion, ModelFollowsTextThenOpticsFlags)
{
    const struct
    {
        std::u16string text;
        unsigned flags;
        int model;
    } cases[] = {{u"testo 870-2", 0xC0, 3}, {u"T885", 0x40, 100}, {u"xx890yy", 0xC0, 101}, {u"T880", 0xC0, 1},
                 {u"T880", 0x80, 2},        {u"T880", 0, 0},      {u"", 0x100, 0},         {u"8 9 0", 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.model, SelectDistorsionModel(c.text, c.flags));
}

TEST_F(TestoDistortion, SamplesBilinearlyWithinTheImage)
{
    const TestoRadialDistorsion d(0, 2, 5);
    const float image[] = {0, 10, 20, 30, 40, 100, 110, 120, 130, 140};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ(25.0f, d.Sample(image, 2.5f, 0));
    EXPECT_FLOAT_EQ(0.0f, d.Sample(image, -3.0f, 0));
    EXPECT_FLOAT_EQ(140.0f, d.Sample(image, 10.0f, 7.0f));
    EXPECT_FLOAT_EQ(70.0f, d.Sample(image, 2.0f, 0.5f));
    EXPECT_FLOAT_EQ(0.25f * 10 + 0.25f * 20 + 0.25f * 110 + 0.25f * 120, d.Sample(image, 1.5f, 0.5f));
    // A marker among the four neighbours gives the nearest one, even when that is the marker.
    float marked[10];
    std::memcpy(marked, image, sizeof marked);
    marked[2] = nan;
    EXPECT_FLOAT_EQ(110.0f, d.Sample(marked, 1.2f, 0.8f));
    EXPECT_TRUE(std::isnan(d.Sample(marked, 1.8f, 0.2f)));
    uint32_t bits = 0x83;
    std::memcpy(&marked[2], &bits, 4);
    EXPECT_FLOAT_EQ(10.0f, d.Sample(marked, 1.2f, 0.2f));
}

TEST_F(TestoDistortion, IdentityTablesLeaveTheImageUnchanged)
{
    WriteShiftTables("t882", 4, 3, 0, 0);
    std::vector<float> image = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<float> original = image;
    TestoRadialDistorsion(2, 3, 4).Apply(image);
    EXPECT_EQ(original, image);
    // A shift by half a pixel is applied through the cached tables, which fit only this size.
    WriteShiftTables("t880", 4, 3, 0.5f, 0);
    TestoRadialDistorsion(0, 3, 4).Apply(image);
    EXPECT_FLOAT_EQ(1.5f, image[0]);
    EXPECT_FLOAT_EQ(4.0f, image[3]);
    std::vector<float> other(6, 1.0f);
    TestoRadialDistorsion(0, 2, 3).Apply(other);
    EXPECT_EQ(std::vector<float>(6, 1.0f), other);
}

TEST_F(TestoDistortion, BrokenTablesCorrectNothingAndAreReadAgain)
{
    std::vector<float> x = {1, 0, 0, 0}, y = {0, 0, 0, 0};
    x.push_back(0); // one value more than the y table
    WriteTable("t881_t875_x.txt", x);
    WriteTable("t881_t875_y.txt", y);
    std::vector<float> image = {1, 2, 3, 4};
    TestoRadialDistorsion d(1, 2, 2);
    d.Apply(image);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), image);
    // Nothing was cached: the corrected files are found on the next image.
    x.pop_back();
    WriteTable("t881_t875_x.txt", x);
    d.Apply(image);
    EXPECT_EQ((std::vector<float>{2, 1, 1, 1}), image);

    std::vector<float> table;
    const std::string bad = TestoFolder() + "/bad.txt";
    WriteTable("bad.txt", {1, 2});
    EXPECT_EQ(2u, ReadDistorsionTable(bad.c_str(), table));
    {
        FILE* f = std::fopen(bad.c_str(), "ab");
        std::fputs("3;4x;5\n", f);
        std::fclose(f);
    }
    EXPECT_EQ(0u, ReadDistorsionTable(bad.c_str(), table));
    EXPECT_EQ(0u, ReadDistorsionTable((TestoFolder() + "/missing.txt").c_str(), table));
    EXPECT_EQ(2u, table.size());
    WriteTable("bad.txt", {});
}

TEST_F(TestoDistortion, ModelsWithoutTablesAreNotCorrected)
{
    WriteShiftTables("t880", 2, 2, 1, 0);
    for (int model : {3, 100, 101})
    {
        std::vector<float> image = {1, 2, 3, 4};
        TestoRadialDistorsion(model, 2, 2).Apply(image);
        EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), image);
    }
}
