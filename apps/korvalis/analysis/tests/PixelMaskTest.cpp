#include "korvalis/analysis/PixelMask.h"

#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/StreamMemory.h"
#include "korvalis/analysis/ImageRangeOI.h"
#include "korvalis/analysis/tests/MaskTestImages.h"
#include "korvalis/analysis/tests/TestClasses.h"
#include "testsupport/Seeds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace quarnet;
using quarnet::test::MaskImage;

namespace
{
// The text form of the mask's record.
CString RecordText(const PixelMask& mask)
{
    COStreamText out;
    mask.Save(&out);
    return out.GetString();
}

// The mask read back from a composite holding the text of records.
CRefcountPtr<PixelMask> ReadMask(const CString& records)
{
    CIStreamText in;
    in.OpenFromString("mask\n{\n" + records + "}\n", "t");
    CString name;
    in.BeginRecordIn(name);
    return PixelMask::ReadFromComposite(&in);
}

// Which pixels of the image the mask selects, as rows of '#' and '.'.
std::string Picture(const PixelMask& mask, const CThermo* thermo)
{
    CRect rect(0, 0, thermo->m_width, thermo->m_height);
    std::vector<uint8_t> selected;
    SelectPixels(mask, thermo, rect, selected);
    std::string text;
    for (int y = 0; y < rect.Height(); ++y)
    {
        for (int x = 0; x < rect.Width(); ++x)
            text += selected[static_cast<size_t>(y * rect.Width() + x)] ? '#' : '.';
        text += '\n';
    }
    return text;
}

struct ChangeCounter : PixelMaskEventSink
{
    std::vector<int> flags;
    void OnPixelMaskChanged(int flag) override { flags.push_back(flag); }
};
} // namespace

TEST(PixelMaskEdges, StrengthSetsTheThresholdAndTheSobelGradientSelectsAtIt)
{
    // A vertical step from 0 to 10 between columns 1 and 2: the x gradient there is (1 + 2 + 1) * 10
    // = 40, also on the top and bottom rows, where the missing neighbours repeat the edge rows.
    MaskImage step(5, 3, [](int x, int) { return x < 2 ? 0.0 : 10.0; });
    CRefcountPtr<PixelMaskEdges> edges(new PixelMaskEdges);
    EXPECT_EQ(".....\n.....\n.....\n", Picture(*edges, step.thermo)) << "strength 0 selects nothing";
    edges->SetStrength(200, 1);
    EXPECT_DOUBLE_EQ(5.0, edges->GetThreshold());
    edges->SetStrength(25, 1); // threshold 40: reached exactly
    EXPECT_EQ(".##..\n.##..\n.##..\n", Picture(*edges, step.thermo));
    edges->SetStrength(24, 1); // threshold 41.7
    EXPECT_EQ(".....\n.....\n.....\n", Picture(*edges, step.thermo));

    // The same step along y, and a flat image that has no edge at its border either.
    MaskImage rows(3, 4, [](int, int y) { return y < 1 ? 0.0 : 10.0; });
    edges->SetStrength(25, 1);
    EXPECT_EQ("###\n###\n...\n...\n", Picture(*edges, rows.thermo));
    MaskImage flat(3, 3, [](int, int) { return 300.0; });
    edges->SetStrength(200, 1);
    EXPECT_EQ("...\n...\n...\n", Picture(*edges, flat.thermo));

    CString text;
    edges->Describe(text, flat.thermo);
    EXPECT_EQ(CString("E"), text);
    edges->SetStrength(0, 1);
    edges->Describe(text, flat.thermo);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_FALSE(edges->SelectsAll());
}

TEST(PixelMaskRangeOI, LimitsSelectDescribeAndFollowTheTemperatureSupport)
{
    MaskImage image(4, 1, [](int x, int) { return 10.0 * x; }); // 0 10 20 30
    struct Case
    {
        int limits;
        double min, max;
        const char* picture;
        const char* text;
    };
    const Case cases[] = {
        {0, 10, 20, "####\n", ""},
        {1, 10, 20, ".###\n", ">10.0 K"},
        {2, 10, 20, "###.\n", "<20.0 K"},
        {3, 10, 20, ".##.\n", "10.0-20.0 K"},
        {3, 25, 15, "####\n", "25.0-15.0 K"}, // an empty interval leaves the mask inactive
    };
    for (const Case& c : cases)
    {
        CRefcountPtr<PixelMaskRangeOI> range(new PixelMaskRangeOI);
        range->SetLimits(image.thermo, c.limits, c.min, c.max, 1);
        EXPECT_EQ(c.picture, Picture(*range, image.thermo)) << c.limits << " " << c.min;
        CString text;
        range->Describe(text, image.thermo);
        EXPECT_EQ(CString(c.text), text) << c.limits;
        EXPECT_EQ(c.limits == 0, range->SelectsAll());
    }

    // Limits taken from a thermogram with temperatures mean nothing for one without: all pass.
    MaskImage plain(
        4, 1, [](int x, int) { return 10.0 * x; }, false);
    CRefcountPtr<PixelMaskRangeOI> range(new PixelMaskRangeOI);
    range->SetLimits(image.thermo, 3, 10, 20, 1);
    double min = 0, max = 0;
    EXPECT_EQ(0, range->GetLimits(plain.thermo, min, max));
    EXPECT_EQ(0, min);
    EXPECT_EQ(-1, max);
    EXPECT_EQ("####\n", Picture(*range, plain.thermo));
    // A pixel outside the image is never inside an active range.
    CRefcountPtr<PixelMaskData> data;
    range->CreatePixelData(image.thermo, data);
    ASSERT_NE(nullptr, static_cast<PixelMaskData*>(data));
    EXPECT_TRUE(range->IsPixelIn(data, 1, 0));
    EXPECT_FALSE(range->IsPixelIn(data, 4, 0));
    EXPECT_FALSE(range->IsPixelIn(data, 1, -1));
}

// A run read as bytes and as words of bits answers as its pixels one by one; the bits past the
// run's end in its last word stay clear.
namespace
{
void ExpectRunAsItsPixels(const PixelMask& mask, const PixelMaskData* data, const int (&run)[3])
{
    const size_t count = static_cast<size_t>(run[1] - run[0] + 1);
    std::vector<uint8_t> out(count, 7);
    mask.SelectRun(data, run[0], run[1], run[2], out.data());
    std::vector<uint64_t> words((count + 63) / 64, ~uint64_t(0));
    mask.SelectRunBits(data, run[0], run[1], run[2], words.data());
    for (int x = run[0]; x <= run[1]; ++x)
    {
        const size_t i = static_cast<size_t>(x - run[0]);
        const int expected = mask.IsPixelIn(data, x, run[2]) ? 1 : 0;
        EXPECT_EQ(expected, out[i]) << x << "," << run[2];
        EXPECT_EQ(expected, static_cast<int>((words[i / 64] >> (i % 64)) & 1)) << x << "," << run[2];
    }
    if (count % 64)
    {
        EXPECT_EQ(0u, words.back() >> (count % 64)) << run[0] << ".." << run[1] << "," << run[2];
    }
}
} // namespace

// A whole run answers as its pixels one by one, also where it reaches beyond the image: for the
// range's own run reading and for the pixel-by-pixel reading other kinds inherit.
TEST(PixelMaskRangeOI, RunsAnswerAsTheirPixels)
{
    MaskImage image(6, 2, [](int x, int y) { return 10.0 * x + (y ? 5.0 : 0.0); });
    CRefcountPtr<PixelMaskRangeOI> range(new PixelMaskRangeOI);
    range->SetLimits(image.thermo, 3, 15, 40, 1);
    CRefcountPtr<PixelMaskEdges> edges(new PixelMaskEdges);
    edges->SetStrength(100, 1);
    CRefcountPtr<PixelMaskRangeOI> inactive(new PixelMaskRangeOI);
    const PixelMask* masks[] = {range, edges, inactive};
    const int runs[][3] = {{0, 5, 0}, {0, 5, 1}, {-3, 8, 1}, {2, 2, 0}, {4, 9, 0}, {0, 5, -1}, {0, 5, 2}};
    for (const PixelMask* mask : masks)
    {
        CRefcountPtr<PixelMaskData> data;
        mask->CreatePixelData(image.thermo, data);
        for (const auto& run : runs)
            ExpectRunAsItsPixels(*mask, data, run);
    }
}

TEST(PixelMaskRangeOI, LongRunsAnswerAsTheirPixels)
{
    // Rows long enough for the pixels to be answered several at a time and over several words of
    // bits, with values on both limits, just beyond them and NaN, and runs reaching past either
    // edge of the image.
    MaskImage image(150, 2, [](int x, int y) { return x % 7 == 3 ? std::nan("") : 12.0 + (x % 37) * 0.5 + y; });
    CRefcountPtr<PixelMaskRangeOI> range(new PixelMaskRangeOI);
    range->SetLimits(image.thermo, 3, 15, 25, 1);
    CRefcountPtr<PixelMaskData> data;
    range->CreatePixelData(image.thermo, data);
    const int runs[][3] = {{0, 36, 0},    {0, 36, 1},  {-5, 40, 0}, {1, 34, 1},   {30, 45, 0},   {-9, -1, 0},
                           {150, 160, 1}, {0, 149, 0}, {3, 130, 1}, {63, 128, 0}, {-70, 149, 1}, {64, 64, 0}};
    for (const auto& run : runs)
        ExpectRunAsItsPixels(*range, data, run);
}

TEST(PixelMaskPair, CombinesDescribesAndPassesChangesOn)
{
    MaskImage step(4, 3, [](int x, int) { return x < 2 ? 0.0 : 10.0; });
    CRefcountPtr<PixelMaskRangeOI> range(new PixelMaskRangeOI);
    CRefcountPtr<PixelMaskEdges> edges(new PixelMaskEdges);
    CRefcountPtr<PixelMaskPair> pair(new PixelMaskPair(range, edges, true));
    ChangeCounter counter;
    pair->AddSink(counter);

    range->SetLimits(step.thermo, 1, 5, 0, 0);
    edges->SetStrength(100, 1);
    EXPECT_EQ((std::vector<int>{0, 1}), counter.flags) << "operand changes reach the pair's sinks with their flag";
    CString text;
    pair->Describe(text, step.thermo);
    EXPECT_EQ(CString(">5.0 K && !E"), text);
    // Above 5 and not on the edge (threshold 10, the step gives 40 at columns 1 and 2).
    EXPECT_EQ("...#\n...#\n...#\n", Picture(*pair, step.thermo));
    EXPECT_FALSE(pair->SelectsAll());

    // Without limits and strength the pair of the range dialog selects everything.
    range->SetLimits(step.thermo, 0, 0, -1, 1);
    edges->SetStrength(0, 1);
    EXPECT_TRUE(pair->SelectsAll());
    EXPECT_EQ("####\n####\n####\n", Picture(*pair, step.thermo));
    pair->Describe(text, step.thermo);
    EXPECT_TRUE(text.IsEmpty());

    // Only the right side has a text: it stands alone.
    edges->SetStrength(3, 1);
    pair->Describe(text, step.thermo);
    EXPECT_EQ(CString("!E"), text);
    pair->RemoveSink(counter);
}

TEST(PixelMaskRecords, PairsRoundTripAndBrokenRecordsGiveNoMaskOrTheFormatError)
{
    MaskImage step(4, 3, [](int x, int) { return x < 2 ? 0.0 : 10.0; });
    CRefcountPtr<PixelMaskRangeOI> range(new PixelMaskRangeOI);
    CRefcountPtr<PixelMaskEdges> edges(new PixelMaskEdges);
    CRefcountPtr<PixelMaskPair> pair(new PixelMaskPair(range, edges, true));
    range->SetLimits(step.thermo, 3, 5, 12, 1);
    edges->SetStrength(100, 1);

    // The seeds of the mask reader's fuzz target: this pair in a mask record, as text and binary.
    COStreamText seedText;
    CStreamMemory seedBinary;
    for (IOStream* out : {static_cast<IOStream*>(&seedText), static_cast<IOStream*>(&seedBinary)})
    {
        out->BeginRecordOut("mask");
        PixelMask::WriteToComposite(out, pair);
    }
    const char* corpus = "apps/korvalis/analysis/fuzz/corpus/pixel_masks";
    test::SaveFuzzSeed(
        corpus, "pair.txt",
        std::string_view(seedText.GetString().GetString(), static_cast<size_t>(seedText.GetString().GetLength())));
    std::vector<uint8_t> bytes(static_cast<size_t>(seedBinary.GetSize()));
    HGLOBAL memory = seedBinary.GetHGlobal(FALSE);
    std::memcpy(bytes.data(), GlobalLock(memory), bytes.size());
    GlobalUnlock(memory);
    test::SaveFuzzSeed(corpus, "pair.bin", bytes);
    seedBinary.SeekBegin();
    CString seedName;
    ASSERT_TRUE(seedBinary.BeginRecordIn(seedName));
    CRefcountPtr<PixelMask> fromBinary = PixelMask::ReadFromComposite(&seedBinary);
    ASSERT_NE(nullptr, static_cast<PixelMask*>(fromBinary));
    EXPECT_EQ(Picture(*pair, step.thermo), Picture(*fromBinary, step.thermo));

    CRefcountPtr<PixelMask> read = ReadMask(RecordText(*pair));
    auto* again = dynamic_cast<PixelMaskPair*>(static_cast<PixelMask*>(read));
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(PixelMaskPair::e_And, again->GetOp());
    EXPECT_TRUE(again->GetNotRight());
    EXPECT_EQ(Picture(*pair, step.thermo), Picture(*again, step.thermo));
    auto* readRange = dynamic_cast<PixelMaskRangeOI*>(again->GetLeft());
    ASSERT_NE(nullptr, readRange);
    EXPECT_TRUE(*readRange == *range);
    ChangeCounter counter;
    again->AddSink(counter);
    static_cast<PixelMaskEdges*>(again->GetRight())->SetStrength(5, 0);
    EXPECT_EQ(std::vector<int>{0}, counter.flags) << "a loaded pair listens to its operands";
    again->RemoveSink(counter);

    const CString autoRecord = "pixel_mask_auto\n{\n}\n";
    const CString left = "left\n{\n" + autoRecord + "}\n";
    const CString right = "right\n{\n" + autoRecord + "}\n";
    struct OpCase
    {
        int stored;
        int loaded;
    };
    for (OpCase c : {OpCase{5, 1}, OpCase{-3, 0}, OpCase{1, 1}, OpCase{0, 0}})
    {
        CString text;
        text.Format("pixel_mask_pair\n{\n%s%sop int {%d}\n}\n", left.GetString(), right.GetString(), c.stored);
        CRefcountPtr<PixelMask> mask = ReadMask(text);
        auto* p = dynamic_cast<PixelMaskPair*>(static_cast<PixelMask*>(mask));
        ASSERT_NE(nullptr, p) << c.stored;
        EXPECT_EQ(c.loaded, p->GetOp()) << c.stored;
    }

    // A pair without one operand, or with an operand of an unknown kind only, fails the stream.
    for (const CString& body : {left, right, left + "right\n{\n\tpixel_mask_nothing\n\t{\n\t}\n}\n", CString()})
        EXPECT_TRUE(test::RaisesStreamError([&] { ReadMask("pixel_mask_pair\n{\n" + body + "}\n"); }))
            << body.GetString();

    // Unknown kinds and records of other classes are passed over; the first mask record counts.
    CRefcountPtr<PixelMask> first =
        ReadMask("pixel_mask_unknown\n{\n}\ngroup_id int {3}\npixel_mask_edges\n{\nstrength int {7}\n}\n" + autoRecord);
    auto* firstEdges = dynamic_cast<PixelMaskEdges*>(static_cast<PixelMask*>(first));
    ASSERT_NE(nullptr, firstEdges);
    EXPECT_EQ(7, firstEdges->GetStrength());
    EXPECT_EQ(nullptr, static_cast<PixelMask*>(ReadMask("pixel_mask_unknown\n{\n}\n")));

    // Pairs nested beyond the limit are a format error, not a deep recursion.
    CString nested = autoRecord;
    for (int depth = 0; depth < PixelMask::kMaxNesting + 2; ++depth)
        nested = "pixel_mask_pair\n{\nleft\n{\n" + nested + "}\nright\n{\n" + autoRecord + "}\n}\n";
    EXPECT_TRUE(test::RaisesStreamError([&] { ReadMask(nested); }));
}

TEST(PixelMaskRecords, TemperatureLimitsAreStoredInCelsius)
{
    for (const char* unit : {"K", "C", "F"})
    {
        test::UnitScope scope(unit);
        const double k300 = KelvinToCurrentUnit(300.0);
        const double k310 = KelvinToCurrentUnit(310.0);
        MaskImage image(3, 1, [&](int x, int) { return KelvinToCurrentUnit(295.0 + 10.0 * x); });
        CRefcountPtr<PixelMaskRangeOI> range(new PixelMaskRangeOI);
        range->SetLimits(image.thermo, 3, k300, k310, 1);
        const CString text = RecordText(*range);
        EXPECT_NE(-1, text.Find("temperature bool {true}")) << text.GetString();
        CIStreamText in;
        in.OpenFromString(text, "t");
        CString name;
        in.BeginRecordIn(name);
        in.BeginCompositeIn();
        double min = 0, max = 0;
        while (in.BeginRecordIn(name))
        {
            if (name == "min")
                min = in.ReadDbl();
            else if (name == "max")
                max = in.ReadDbl();
            else
                in.SkipRecord();
        }
        EXPECT_NEAR(26.85, min, 1e-9) << unit;
        EXPECT_NEAR(36.85, max, 1e-9) << unit;

        CRefcountPtr<PixelMask> read = ReadMask(text);
        auto* again = dynamic_cast<PixelMaskRangeOI*>(static_cast<PixelMask*>(read));
        ASSERT_NE(nullptr, again);
        double low = 0, high = 0;
        EXPECT_EQ(3, again->GetLimits(image.thermo, low, high));
        EXPECT_NEAR(k300, low, 1e-9) << unit;
        EXPECT_NEAR(k310, high, 1e-9) << unit;
        EXPECT_EQ(".#.\n", Picture(*again, image.thermo)) << unit;

        // The same record on a thermogram without temperature support selects every pixel.
        MaskImage plain(
            3, 1, [](int x, int) { return 30.0 * x; }, false);
        EXPECT_EQ("###\n", Picture(*again, plain.thermo)) << unit;
    }
}

TEST(PixelMaskRecords, RangeRecordsLoadWithTheirDefaultsAndEmptyIntervalsClearTheLimits)
{
    struct Case
    {
        const char* body;
        int limits;
    };
    const Case cases[] = {
        {"temperature bool {false}\nmin double {1}\nmax double {2}\n", 3}, // limits default to both
        {"limits int {1}\ntemperature bool {false}\nmin double {2}\nmax double {1}\n", 0},
        {"limits int {2}\n", 0}, // the default interval is empty
        {"limits int {2}\ntemperature bool {false}\nmin double {nan}\nmax double {1}\n", 0},
    };
    for (const Case& c : cases)
    {
        CRefcountPtr<PixelMask> mask = ReadMask(CString("pixel_mask_range_oi\n{\n") + c.body + "}\n");
        auto* range = dynamic_cast<PixelMaskRangeOI*>(static_cast<PixelMask*>(mask));
        ASSERT_NE(nullptr, range) << c.body;
        EXPECT_EQ(c.limits, range->GetStoredLimits()) << c.body;
    }
}
