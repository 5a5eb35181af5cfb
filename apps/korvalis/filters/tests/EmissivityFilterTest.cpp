// The emissivity correction filter over the closed-form image type: fixed and per-pixel correction,
// what the thermogram holds afterwards, ranges and their texts, records, and short maps.
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ThermoMemberPoint.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/filters/AnaFilterAverage.h"
#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/DynamicEAByMap.h"
#include "korvalis/filters/ThermoCorrectionScope.h"
#include "korvalis/filters/tests/support/LogCapture.h"
#include "korvalis/filters/tests/support/ClosedFormType.h"
#include "korvalis/filters/tests/support/CorrectionFilter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace quarnet
{
namespace
{
using test::ClosedFormTemperature;
using test::MakeClosedFormThermo;
using test::MakeCorrection;

// Absolute tolerance for temperatures that the filter and ClosedFormTemperature compute
// separately. The averaging test allows 1e-6 instead, since its value also carries the rounding of
// a mean.
constexpr double kTolerance = 1e-9;

// Raw values of a w x h ramp around 300 K black-body signal.
std::vector<WORD> Ramp(int width, int height)
{
    // Steps of 150 give each pixel its own raw value, so a correction that lands on the wrong
    // pixel shows. A 4 x 3 ramp runs from 8000 to 9650. The cast to WORD holds up to 384 pixels;
    // beyond that the values would wrap.
    std::vector<WORD> raw;
    for (int i = 0; i < width * height; ++i)
        raw.push_back(WORD(8000 + 150 * i));
    return raw;
}

double RawAt(const CThermo& thermo, int i)
{
    // The index counts image pixels, while rows in the raw buffer are RawDataWidth() apart, so row
    // and column are split first. With a width of 4, index 5 is row 1, column 1.
    return thermo.m_raw[size_t(i / thermo.m_width) * size_t(thermo.RawDataWidth()) + size_t(i % thermo.m_width)];
}


// Returns void because a fatal gtest assertion needs it. Such a failure leaves only this helper,
// so the caller goes on with a chain that was not loaded and has to check what it gets back.
void LoadRecord(AnaFilterList& chain, const CString& text, const CThermo* thermo)
{
    CIStreamText in;
    in.OpenFromString(text, "test");
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    chain.Load(&in, thermo);
}

CString Record(const AnaFilterList& chain)
{
    // Writes the record name itself before Save, the counterpart of LoadRecord, which consumes the
    // name before Load.
    COStreamText out;
    out.BeginRecordOut("filters");
    chain.Save(&out);
    return out.GetString();
}
} // namespace

// The thermogram starts at 0.9 and 20 while the filter corrects with 0.5 and 30. The results must
// follow the filter's pair, and the thermogram must show its own pair again afterwards.
TEST(EmissivityFilter, AnImageEmissivityGivesTheClosedFormTemperaturesAndRestoresTheThermogram)
{
    CRefcountPtr<CThermo> thermo = MakeClosedFormThermo(4, 3, Ramp(4, 3), {0.9, 20.0});
    // The pixel info has to exist before the run, as the loop below reads from it the emissivity
    // and ambient used for each pixel.
    ASSERT_TRUE(thermo->AllocPixelInfo());
    // A value other than zero tells an offset that was put back from one that was merely reset.
    thermo->m_intensityOffset = 7;
    AnaFilterList chain;
    chain.Add(MakeCorrection(thermo, 0.5, 30.0));
    ASSERT_TRUE(chain.ApplyToImage(*thermo, nullptr));
    for (int i = 0; i < 12; ++i)
    {
        const double expected = ClosedFormTemperature(RawAt(*thermo, i), 0.5, 30.0);
        EXPECT_NEAR(expected, thermo->m_temperatures[i], kTolerance) << i;
        EXPECT_NEAR(expected, thermo->m_imageFiltered[i], kTolerance) << i;
        EXPECT_EQ(0.5, thermo->m_pixelInfo[i].emissivity);
        EXPECT_EQ(30.0, thermo->m_pixelInfo[i].ambient);
    }
    // Shows that the two parameter pairs really give different temperatures; otherwise the loop
    // above would also pass for a filter that did nothing.
    EXPECT_NE(ClosedFormTemperature(RawAt(*thermo, 0), 0.9, 20.0), thermo->m_temperatures[0]);
    // The chain holds no offset filter, so the run used none, and put back the one it found.
    EXPECT_EQ(0.9, thermo->m_emissivity);
    EXPECT_EQ(20.0, thermo->m_ambient);
    EXPECT_EQ(7.0, thermo->m_intensityOffset);
}

TEST(EmissivityFilter, ScopesPutEverythingBackAlsoWhenTheWorkThrows)
{
    CRefcountPtr<CThermo> thermo = MakeClosedFormThermo(2, 2, {9000}, {0.9, 20.0, 0.8});
    CRefcountPtr<AnaFilterEmissivity> filter = MakeCorrection(thermo, 0.4, 35.0);
    thermo->m_intensityOffset = 3;
    try
    {
        // The scope's destructor runs while the exception unwinds the stack, so the checks after
        // the handler already see the restored values.
        ThermoCorrectionScope scope(thermo, filter->GetCorrectParameters());
        EXPECT_EQ(0.4, thermo->m_emissivity);
        EXPECT_EQ(35.0, thermo->m_ambient);
        // Changed behind the scope's back: the 3 expected later shows that the scope saved the
        // offset on entry and writes it back whatever happened to it inside.
        thermo->m_intensityOffset = 99;
        throw std::runtime_error("failed inside");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(0.9, thermo->m_emissivity);
    EXPECT_EQ(20.0, thermo->m_ambient);
    EXPECT_EQ(0.8, thermo->m_transmission);
    EXPECT_EQ(3.0, thermo->m_intensityOffset);

    {
        // The same exchange for the other scope type, this time left in the normal way at the
        // closing brace.
        CompositeCorrectionScope scope(thermo, filter->GetCorrectParameters());
        EXPECT_EQ(0.4, thermo->m_emissivity);
    }
    EXPECT_EQ(0.9, thermo->m_emissivity);
    EXPECT_EQ(20.0, thermo->m_ambient);

    // A member point restores the member of whichever thermogram it is given.
    ThermoMemberPoint<double> point(&CThermo::m_intensityOffset, *thermo);
    CRefcountPtr<CThermo> other = MakeClosedFormThermo(1, 1, {9000});
    // The point took the offset 3 from the first thermogram. Its clone carries that value along
    // and writes it into the thermogram passed here.
    point.Clone()->Restore(*other);
    EXPECT_EQ(3.0, other->m_intensityOffset);
}

TEST(EmissivityFilter, WithAveragingAfterItASpotsMarginPixelsAreCorrectedToo)
{
    // One raw value everywhere: corrected neighbours average to the corrected value itself, any
    // uncorrected neighbour would pull the spot's value away from it.
    for (bool adaptiveLike : {false, true})
    {
        CRefcountPtr<CThermo> thermo = MakeClosedFormThermo(6, 5, {9000}, {1.0, 20.0});
        // The spot sits in the last column of the 6 x 5 image, row 2, so averaging needs
        // neighbours outside the spot itself. Its filtered value is at index 2 * 6 + 5 = 17.
        AnaPointObj spot(nullptr, 0, POINT{5, 2});
        AnaFilterList own;
        CRefcountPtr<AnaFilterEmissivity> correction = MakeCorrection(thermo, 0.6, 10.0);
        if (adaptiveLike)
        {
            // An empty map is position independent: the walk covers the margin as well and every
            // pixel keeps the set's values.
            correction->SetDynamicEA(new CDynamicEAByMap());
            ASSERT_TRUE(correction->IsDynamicEAUsable());
        }
        // Order matters: the correction comes first, so the average is taken over corrected
        // temperatures.
        own.Add(correction);
        own.Add(new AnaFilterAverage(5));
        own.ApplyToObject(spot, nullptr, *thermo, nullptr, false);
        EXPECT_NEAR(ClosedFormTemperature(9000, 0.6, 10.0), thermo->m_imageFiltered[2 * 6 + 5], 1e-6)
            << (adaptiveLike ? "dynamic" : "fixed");
        EXPECT_EQ(1.0, thermo->m_emissivity);
    }
}

TEST(EmissivityFilter, AMapOfOnlyBackgroundKeepsTheSetsEmissivity)
{
    CRefcountPtr<CThermo> thermo = MakeClosedFormThermo(3, 2, Ramp(3, 2), {0.95, 20.0});
    const std::vector<double> background{10, 12, 14, 16, 18, 40};
    // The set's ambient 25 and the thermogram's 20 are both missing from the map's backgrounds, so
    // a pixel that fell back to either would fail the comparison.
    CRefcountPtr<AnaFilterEmissivity> filter = MakeCorrection(thermo, 0.7, 25.0);
    filter->SetDynamicEA(new CDynamicEAByMap(6, {}, background, CString()));
    EXPECT_FALSE(filter->IsDynamicEAUsable()) << "a filled map depends on the visiting order";
    AnaFilterList chain;
    chain.Add(filter);
    chain.ApplyToImage(*thermo, nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(ClosedFormTemperature(RawAt(*thermo, i), 0.7, background[size_t(i)]), thermo->m_temperatures[i],
                    kTolerance)
            << i;
    // The two ranges come from different sources: emissivity has no map values and collapses to
    // the set's 0.7, while ambient spans the map's smallest and largest background, 10 to 40.
    double minimum = 0, maximum = 0;
    filter->GetEmissivityRange(minimum, maximum, thermo);
    EXPECT_EQ(0.7, minimum);
    EXPECT_EQ(0.7, maximum);
    filter->GetAmbientRange(minimum, maximum, thermo);
    EXPECT_EQ(10.0, minimum);
    EXPECT_EQ(40.0, maximum);
    EXPECT_EQ(0.95, thermo->m_emissivity);
}

TEST(EmissivityFilter, RangeTextsJoinMinimumAndMaximumOnlyFromAHundredthApart)
{
    // In the first case the values lie 0.005 apart, less than a hundredth, so a single number is
    // printed. In the second they lie 0.2 apart and both ends appear, joined by a bar.
    struct Case
    {
        std::vector<double> emissivity;
        const char* text;
    } cases[] = {
        {{0.5, 0.505, 0.5, 0.5}, "0.50"},
        {{0.5, 0.7, 0.6, 0.6}, "0.50|0.70"},
    };
    for (const Case& c : cases)
    {
        CRefcountPtr<CThermo> thermo = MakeClosedFormThermo(2, 2, {9000}, {0.9, 20.0});
        CRefcountPtr<AnaFilterEmissivity> filter = MakeCorrection(thermo, 0.9, 20.0);
        // The backgrounds also differ by only 0.005, so the ambient text must stay a single number
        // in both cases.
        filter->SetDynamicEA(new CDynamicEAByMap(4, c.emissivity, {20, 20, 20, 20.005}, CString()));
        AnaFilterList chain;
        chain.Add(filter);
        chain.ApplyToImage(*thermo, nullptr);
        EXPECT_EQ(CString(c.text), FormatEmissivityText(filter, thermo));
        EXPECT_EQ(-1, FormatAmbientText(filter, thermo).Find('|'));
    }
    // Without a dynamic emissivity the set's values stand, whatever ran before.
    CRefcountPtr<CThermo> thermo = MakeClosedFormThermo(2, 2, {9000});
    // No chain runs here; the text comes straight from the correction set.
    CRefcountPtr<AnaFilterEmissivity> fixed = MakeCorrection(thermo, 0.83, 21.0);
    EXPECT_EQ(CString("0.83"), FormatEmissivityText(fixed, thermo));
    // A null filter is accepted and gives an empty text.
    EXPECT_EQ(CString(), FormatEmissivityText(nullptr, thermo));
}

TEST(EmissivityFilter, AShortMapCorrectsTheRestWithTheSetsValuesAndSaysSo)
{
    // Set up before the chain runs, so that the message logged during the run can be read back at
    // the end.
    test::LogCapture log;
    CRefcountPtr<CThermo> thermo = MakeClosedFormThermo(4, 3, Ramp(4, 3), {0.9, 20.0});
    CRefcountPtr<AnaFilterEmissivity> filter = MakeCorrection(thermo, 0.5, 30.0);
    // Five values for twelve pixels: pixels 0 to 4 take 0.8 from the map, pixels 5 to 11 fall back
    // to the set's 0.5. The map has no backgrounds, so the ambient is 30 throughout.
    filter->SetDynamicEA(new CDynamicEAByMap(5, std::vector<double>(5, 0.8), {}, CString()));
    AnaFilterList chain;
    chain.Add(filter);
    // Filled with a marker value so that a pixel the run never wrote cannot pass by holding an
    // older temperature.
    std::fill(thermo->m_temperatures, thermo->m_temperatures + 12, -1.0);
    chain.ApplyToImage(*thermo, nullptr);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(ClosedFormTemperature(RawAt(*thermo, i), i < 5 ? 0.8 : 0.5, 30.0), thermo->m_temperatures[i],
                    kTolerance)
            << i;
    double minimum = 0, maximum = 0;
    // The range covers what the pixels were corrected with, not just the map: the minimum is the
    // fallback 0.5, the maximum the map's 0.8.
    filter->GetEmissivityRange(minimum, maximum, thermo);
    EXPECT_EQ(0.5, minimum);
    EXPECT_EQ(0.8, maximum);
    EXPECT_NE(std::string::npos, log.Read().find("fewer values than the pixels"));
}

TEST(EmissivityFilter, RecordsKeepTheSetAndTheMapAndEarlierRecordsStillRead)
{
    // The thermogram's 0.9 and 20 differ from both records read below, so values taken from the
    // thermogram instead of the record would be noticed.
    CRefcountPtr<CThermo> thermo = MakeClosedFormThermo(2, 1, {9000}, {0.9, 20.0});
    AnaFilterList chain;
    CRefcountPtr<AnaFilterEmissivity> filter = MakeCorrection(thermo, 0.6, 25.0);
    filter->SetDynamicEA(new CDynamicEAByMap(2, {0.4, 0.5}, {}, CString()));
    chain.Add(filter);
    AnaFilterList loaded;
    LoadRecord(loaded, Record(chain), thermo);
    AnaFilterEmissivity* back = loaded.GetEmissivityFilterEx();
    ASSERT_NE(nullptr, back);
    EXPECT_NEAR(0.6, back->GetCorrectParameters().GetEmissivity(thermo), 1e-9);
    EXPECT_NEAR(25.0, back->GetCorrectParameters().GetAmbient(thermo), 1e-9);
    CRefcountPtr<CDynamicEAByMap> map;
    // The map travels inside the filter's record and must come back as the same kind of object,
    // with its values equal bit for bit.
    ASSERT_TRUE(GetDynamicEAByMap(back, map));
    EXPECT_EQ((std::vector<double>{0.4, 0.5}), map->GetEmissivityValues());

    // The record of the earlier filter (emissivity, ambient in the unit of the time, per_pixel);
    // an unknown key is skipped.
    LoadRecord(loaded,
               "filters\n{\n filter_emissivity_cont\n {\n  emissivity double {0.45}\n  ambient double {12.5}\n"
               "  per_pixel bool {true}\n  unknown int {3}\n }\n}\n",
               thermo);
    // Fetched again because the second load went into the same chain; the pointer from the first
    // load must not be used any more. The expected 0.45 and 12.5 belong to the second record
    // alone.
    back = loaded.GetEmissivityFilterEx();
    ASSERT_NE(nullptr, back);
    EXPECT_NEAR(0.45, back->GetCorrectParameters().GetEmissivity(thermo), 1e-9);
    EXPECT_NEAR(12.5, back->GetCorrectParameters().GetAmbient(thermo), 1e-9);
    // The per_pixel key does not create a dynamic emissivity, and the map from the first load is
    // gone too.
    EXPECT_FALSE(back->HasDynamicEmissivity());
}

TEST(EmissivityFilter, AMapFeedsAnAreaAlongItsRunsRowByRow)
{
    CRefcountPtr<CThermo> thermo = MakeClosedFormThermo(5, 4, Ramp(5, 4), {0.9, 20.0});
    // The right and bottom edges are exclusive: columns 1 to 3 and rows 1 to 2, six pixels for the
    // six map values.
    AnaHistObj area(nullptr, 0, e_HistRect, CRect(1, 1, 4, 3));
    const std::vector<double> emissivity{0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
    AnaFilterList own;
    CRefcountPtr<AnaFilterEmissivity> filter = MakeCorrection(thermo, 0.9, 20.0);
    filter->SetDynamicEA(new CDynamicEAByMap(6, emissivity, {}, CString()));
    own.Add(filter);
    own.ApplyToObject(area, nullptr, *thermo, nullptr, false);
    // Counts map entries in visiting order, which is not the image index. The pixel at column 1,
    // row 1 has image index 6 and takes entry 0, 0.3; the one below it has index 11 and takes
    // entry 3, 0.6.
    size_t k = 0;
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 4; ++x, ++k)
        {
            const int i = y * 5 + x;
            EXPECT_NEAR(ClosedFormTemperature(RawAt(*thermo, i), emissivity[k], 20.0), thermo->m_imageFiltered[i],
                        kTolerance)
                << x << "," << y;
        }
    // Pixel 0 lies outside the rectangle, so none of the map's emissivities may reach it.
    EXPECT_NEAR(ClosedFormTemperature(RawAt(*thermo, 0), 0.9, 20.0), thermo->m_imageFiltered[0], kTolerance)
        << "outside the area the image stays";
}

TEST(EmissivityFilter, ClearingDropsTheDynamicEmissivityOnlyOnceItIsEmpty)
{
    CRefcountPtr<CThermo> thermo = MakeClosedFormThermo(2, 1, {9000});
    CRefcountPtr<AnaFilterEmissivity> filter = MakeCorrection(thermo, 0.6, 25.0);
    filter->SetDynamicEA(new CDynamicEAByMap(2, {0.4, 0.5}, {10, 11}, CString()));
    // Only the emissivities go. The backgrounds 10 and 11 remain, so the map is not empty and the
    // filter keeps it. HasDynamicEmissivity therefore tells whether the object is held, not
    // whether it has emissivity values.
    filter->ClearDynamicEA(true, false);
    EXPECT_TRUE(filter->HasDynamicEmissivity());
    filter->ClearDynamicEA(false, true);
    EXPECT_FALSE(filter->HasDynamicEmissivity());
    // With no dynamic emissivity left there is nothing that depends on the visiting order, unlike
    // the filled map in the background test, which is reported as not usable.
    EXPECT_TRUE(filter->IsDynamicEAUsable());
}
} // namespace quarnet
