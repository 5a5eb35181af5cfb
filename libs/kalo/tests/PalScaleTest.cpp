/*
 * Checks how a palette scale, its host and the thermogram on the host work together. The host
 * holds the thermogram and the custom range and tells its owner about changes; the scale asks it
 * for ranges and passes changes on to its sinks as events with flags. Recording owners and sinks
 * keep what they are told, so tests can compare the number and order of notices. Setup also raises
 * events, so tests empty the record just before the step they examine. The later tests copy one
 * scale to another and take a scale through its text record.
 */
#include "kalo/core/PalScale.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "kalo/core/PalScaleHost.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/tests/ThermoImageSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace quarnet;
using namespace quarnet::test;

namespace
{

class RecordingHostOwner : public PalScaleHostOwner
{
public:
    // Both kinds of notice go into one list, so their order relative to each other can be checked
    // as well as their number.
    void OnHostChanged(const void* sender) override { notices.push_back({'c', sender}); }
    void OnHostEnabledChanged(const void* sender) override { notices.push_back({'e', sender}); }
    struct Notice
    {
        char kind;
        // Compared by address only; it shows that the host hands on the sender it was given.
        const void* sender;
        bool operator==(const Notice&) const = default;
    };
    std::vector<Notice> notices;
};

class RecordingSink : public PalScaleEventSink
{
public:
    void OnPalScaleChanged(PalScale&, const PalScaleEventData& data) override { flags.push_back(data.flags); }
    void OnPalScaleEnabledChanged(PalScale&) override { ++enabled; }
    // One entry for each event. In the tests below 1 stands for changed colours, 2 for a changed
    // range and 3 for both in one event.
    std::vector<int> flags;
    int enabled = 0;
};

// A scale on its own host, listened to by a recording sink.
struct ScaleFixture
{
    ScaleFixture()
    {
        // Initialised before the sink is added, so that events of the setup do not reach it.
        scale.DefaultInit();
        scale.AddSink(sink);
    }
    // The sink is the last member and is therefore destroyed first. It has to be taken off the
    // scale here, while both still exist.
    ~ScaleFixture() { scale.RemoveSink(sink); }
    // Declared before the scale, which is constructed from it; members are built in the order of
    // their declaration.
    CRefcountPtr<PalScaleHostSingleThermo> host{new PalScaleHostSingleThermo};
    PalScale scale{*host};
    RecordingSink sink;
};

} // namespace

TEST(PalScaleHost, CustomRangeKeepsTemperaturesAcrossThermogramsAndRawValuesWithinOne)
{
    CRefcountPtr<PalScaleHostSingleThermo> host(new PalScaleHostSingleThermo);
    auto linear = RampThermo(4, 4, 2900, 10);
    host->SetThermo(linear, nullptr);
    // The linear type stores ten raw units for each kelvin, so these limits become 2931.5 and
    // 3031.5 inside the host.
    const double t20 = FromKelvin(293.15);
    const double t30 = FromKelvin(303.15);
    host->SetCustomRange(t20, t30);
    double min = 0;
    double max = 0;
    ASSERT_EQ(host->GetCustomRange(min, max), 1);
    EXPECT_NEAR(min, t20, 1e-9);
    EXPECT_NEAR(max, t30, 1e-9);

    // The same thermogram converting otherwise: the stored raw values now read differently.
    linear->m_typeId = 0;
    ASSERT_EQ(host->GetCustomRange(min, max), 1);
    EXPECT_NEAR(min, 2931.5, 1e-9);
    EXPECT_NEAR(max, 3031.5, 1e-9);
    // Put back before the thermogram is exchanged, so that the stored raw values read as the
    // original temperatures again.
    linear->m_typeId = kLinearTypeId;

    // Another thermogram, mapped by temperature (no image type): the temperatures stay.
    auto plain = CThermo::Create();
    host->SetThermo(plain, nullptr);
    ASSERT_EQ(host->GetCustomRange(min, max), 1);
    EXPECT_NEAR(min, t20, 1e-9);
    EXPECT_NEAR(max, t30, 1e-9);
    // Without an image type the host value is the temperature itself, so the comparison can be
    // exact.
    EXPECT_EQ(host->ToHostValue(t20), t20);
}

TEST(PalScaleHost, NoticesOnThermogramChanges)
{
    CRefcountPtr<PalScaleHostSingleThermo> host(new PalScaleHostSingleThermo);
    RecordingHostOwner owner;
    host->SetOwner(&owner);
    auto thermo = RampThermo(2, 2, 3000, 1);
    // Only the address matters; the value is not read.
    const int sender = 0;
    using N = RecordingHostOwner::Notice;
    struct Step
    {
        CThermo* thermo;
        std::vector<N> expected;
    } steps[] = {
        {thermo, {{'c', &sender}, {'e', &sender}}},  // none to one
        {thermo, {{'c', &sender}}},                  // the same again
        {nullptr, {{'c', &sender}, {'e', &sender}}}, // one to none
        {nullptr, {{'c', &sender}}},
    };
    // The steps build on each other: each starts with the thermogram the one before has left. The
    // enabled notice is expected only when the host goes from having none to having one, or back.
    for (const Step& step : steps)
    {
        owner.notices.clear();
        host->SetThermo(step.thermo, &sender);
        EXPECT_EQ(owner.notices, step.expected);
    }
    EXPECT_EQ(host->HasThermo(), 0);
    EXPECT_EQ(host->ToHostValue(FromKelvin(300)), FromKelvin(300));
    double min = 0;
    double max = 0;
    EXPECT_EQ(host->GetRange(predefined_range_auto, min, max), 0);
    // The owner was declared after the host and is destroyed before it, so the host must let go of
    // it first.
    host->SetOwner(nullptr);
}

TEST(PalScaleHost, HistogramIsOfTheWholeImageInTemperatures)
{
    // A uniform image whose hottest row and coldest pixel lie at the border, outside the centre.
    const int n = 32;
    // Raw 2950 is 295 K for nearly all pixels; the first row becomes 350 K and the last pixel 280
    // K. A histogram of the centre alone would miss both extremes.
    std::vector<WORD> raw(static_cast<size_t>(n) * n, 2950);
    std::fill_n(raw.begin(), n, WORD(3500));
    raw.back() = 2800;
    auto thermo = LinearThermo(n, n, raw);
    CRefcountPtr<PalScaleHostSingleThermo> host(new PalScaleHostSingleThermo);
    CHistogram histogram(64);
    EXPECT_EQ(host->GetHistogram(histogram), 0);

    host->SetThermo(thermo, nullptr);
    // The host works in raw values here, which is why the limits checked below show that they have
    // been converted.
    ASSERT_EQ(host->IsRawMode(), 1);
    ASSERT_EQ(host->GetHistogram(histogram), 1);
    EXPECT_EQ(histogram.m_bins, 64) << "the caller's bin count";
    EXPECT_EQ(histogram.m_count, n * n) << "every pixel";
    // Edges in display temperatures, not raw values, reaching both extremes.
    EXPECT_LE(histogram.m_min, FromKelvin(280) + 1e-9);
    EXPECT_GT(histogram.m_min, FromKelvin(270));
    EXPECT_GE(histogram.m_max, FromKelvin(350) - 1e-9);
    EXPECT_LT(histogram.m_max, FromKelvin(360));
    // The hottest row is 32 of 1024 pixels, a share of 1/32, and the coldest pixel is 1/1024. The
    // inner limits of 340 K and 285 K lie in gaps without pixels, so the place where a bin edge
    // falls there does not change the shares.
    EXPECT_NEAR(histogram.GetDensityForValueRange(FromKelvin(340), histogram.m_max), 1.0 / n, 1e-9);
    EXPECT_NEAR(histogram.GetDensityForValueRange(histogram.m_min, FromKelvin(285)), 1.0 / (n * n), 1e-9);
}

TEST(PalScale, RangeFallbackAndMinimumWidth)
{
    ScaleFixture f;
    // The plain numbers in this test are degrees Celsius and would mean something else in another
    // unit.
    ASSERT_EQ(CurrentTemperatureUnitIndex(), 1);
    double min = 0;
    double max = 0;
    // No thermogram: 0 to 100 degrees Celsius, whatever the range type.
    for (e_RangeType type : {range_preset, range_auto, range_full, range_custom})
    {
        f.scale.SetRangeType(type);
        f.scale.GetRangeMinMax(min, max);
        EXPECT_EQ(min, 0) << type;
        EXPECT_EQ(max, 100) << type;
    }
    // Without a thermogram the host maps by temperature: a custom range of no width grows by one.
    f.scale.SetCustomMinMax(20, 20);
    f.scale.GetRangeMinMax(min, max);
    EXPECT_EQ(min, 0); // no custom range exists while high <= low
    f.scale.SetCustomMinMax(30, 20);
    f.scale.GetRangeMinMax(min, max);
    EXPECT_EQ(max, 100);

    f.host->SetThermo(RampThermo(4, 4, 2900, 10), nullptr);
    // The upper limit is above the lower by a hair, so this range is accepted, unlike the two
    // before. It is then widened to one degree, giving 20 to 21.
    f.scale.SetCustomMinMax(20, 20 + 1e-9);
    f.scale.GetRangeMinMax(min, max);
    EXPECT_NEAR(min, 20, 1e-6);
    EXPECT_NEAR(max, 21, 1e-6);
}

TEST(PalScale, EventsOfRangeAndDefinitionChanges)
{
    ScaleFixture f;
    f.host->SetThermo(RampThermo(4, 4, 2900, 10), nullptr);
    f.sink.flags.clear();

    // Custom range while auto: stored, no event.
    f.scale.SetRangeType(range_auto);
    // Changing the type is not what is examined, so its events are dropped before the custom range
    // is set.
    f.sink.flags.clear();
    f.scale.SetCustomMinMax(20, 30);
    EXPECT_TRUE(f.sink.flags.empty());

    // A range change without a range-dependent definition reports the range only...
    f.scale.SetRangeType(range_custom);
    EXPECT_EQ(f.sink.flags, std::vector<int>{2});
    // ...with an enabled isotherm the colours as well, and the palette is built anew.
    f.scale.GetDefinition().SetIsothermT(e_IsothermBottomMain, 25, nullptr);
    KaloPalette before;
    f.scale.GetPalette(before);
    f.sink.flags.clear();
    // The isotherm stays at 25 degrees while the range moves from 20-30 to 24-34. Its position
    // falls from 0.5 to 0.1, so the palette has to change along with the range.
    f.scale.SetCustomMinMax(24, 34);
    EXPECT_EQ(f.sink.flags, std::vector<int>{3});
    KaloPalette after;
    f.scale.GetPalette(after);
    EXPECT_FALSE(std::equal(before.GetColors(), before.GetColors() + 255, after.GetColors()));

    // Definition notices: from the scale itself nothing; a name change {1}; everything {3}.
    f.sink.flags.clear();
    // A notice whose sender is the scale itself is ignored, which keeps a change made by the scale
    // from being reported twice.
    f.scale.OnDefinitionChanged(KaloPaletteDefinition::kChangeAll, &f.scale);
    EXPECT_TRUE(f.sink.flags.empty());
    f.scale.GetDefinition().SetPaletteName("Gray", nullptr);
    f.scale.OnDefinitionChanged(KaloPaletteDefinition::kChangeAll, nullptr);
    EXPECT_EQ(f.sink.flags, (std::vector<int>{1, 3}));
    EXPECT_EQ(f.scale.IsPaletteUnchanged(), 0);
    EXPECT_EQ(f.scale.IsRangeUnchanged(), 0);

    // Losing the thermogram: a range event, then the enabled notice.
    f.sink.flags.clear();
    f.sink.enabled = 0;
    f.host->SetThermo(nullptr, nullptr);
    // The first event carries both flags because the isotherm is still enabled. The enabled
    // notices are counted apart, so their place among the events is not checked.
    EXPECT_EQ(f.sink.flags, (std::vector<int>{3, 1}));
    EXPECT_EQ(f.sink.enabled, 1);
}

TEST(PalScale, RangeMapIsLinearInRawValues)
{
    ScaleFixture f;
    CRefcountPtr<PaletteRangeMap> map;
    EXPECT_EQ(f.scale.GetRangeMap(map), 0);
    f.host->SetThermo(RampThermo(4, 4, 2900, 10), nullptr);
    f.scale.SetCustomMinMax(FromKelvin(300), FromKelvin(310));
    f.scale.SetRangeType(range_custom);
    ASSERT_EQ(f.scale.GetRangeMap(map), 1);
    double position = 0;
    // 302.5 K is a quarter of the way from 300 K to 310 K.
    ASSERT_EQ(map->ToPosition(FromKelvin(302.5), position), 1);
    EXPECT_NEAR(position, 0.25, 1e-9);
    double value = 0;
    ASSERT_EQ(map->FromPosition(1.0, value), 1);
    EXPECT_NEAR(value, FromKelvin(310), 1e-9);
}

TEST(PalScaleAssigner, OneEventForTheWholeAssignment)
{
    ScaleFixture source;
    ScaleFixture target;
    auto thermo = RampThermo(4, 4, 2900, 10);
    source.host->SetThermo(thermo, nullptr);
    target.host->SetThermo(thermo, nullptr);
    source.scale.GetDefinition().SetPaletteName("Gray", nullptr);
    source.scale.SetCustomMinMax(20, 30);
    source.scale.SetRangeType(range_custom);

    // A copy of nothing returns 0 and raises no event. Palette and range together must arrive as a
    // single 3, not as a 1 followed by a 2.
    struct Case
    {
        PalScaleAssigner::e_RangeCopyMode mode;
        int copyPalette;
        int copyRange;
        int result;
        std::vector<int> events;
    } cases[] = {
        {PalScaleAssigner::copy_range_settings, 0, 0, 0, {}},
        {PalScaleAssigner::copy_range_settings, 1, 1, 1, {3}},
        {PalScaleAssigner::copy_range_values, 0, 1, 1, {2}},
    };
    for (const Case& c : cases)
    {
        // Takes back what the previous row copied; the events this causes are cleared before the
        // assignment.
        target.scale.DefaultInit();
        target.sink.flags.clear();
        PalScaleAssigner assigner(c.mode);
        EXPECT_EQ(assigner.Assign(target.scale, source.scale, c.copyPalette, c.copyRange), c.result);
        EXPECT_EQ(target.sink.flags, c.events) << c.mode << c.copyPalette << c.copyRange;
        if (c.copyPalette)
        {
            EXPECT_EQ(target.scale.GetDefinition().GetPaletteName(), "Gray");
        }
        if (c.copyRange)
        {
            double min = 0;
            double max = 0;
            target.scale.GetRangeMinMax(min, max);
            // Both copy modes end in the same custom range here, because the two hosts hold the
            // same thermogram.
            EXPECT_EQ(target.scale.GetRangeType(), range_custom);
            EXPECT_NEAR(min, 20, 1e-9);
            EXPECT_NEAR(max, 30, 1e-9);
        }
    }
}

TEST(PalScale, RecordRoundTripsWithCustomRangeInCelsius)
{
    ScaleFixture source;
    source.host->SetThermo(RampThermo(4, 4, 2900, 10), nullptr);
    source.scale.GetDefinition().SetPaletteName("Gray", nullptr);
    // 300.15 K is 27 degrees Celsius, which is why the text below is searched for a minimum
    // starting with 27. Only the start is compared, so trailing digits do not matter.
    source.scale.SetCustomMinMax(FromKelvin(300.15), FromKelvin(310.15));
    source.scale.SetRangeType(range_custom);
    COStreamText out;
    source.scale.Save(&out);
    const CString text = out.GetString();
    EXPECT_EQ(text.Find("palscale_info"), 0) << text.GetString();
    EXPECT_NE(text.Find("kalo_palette"), -1);
    EXPECT_NE(text.Find("range_custom"), -1);
    EXPECT_NE(text.Find("min double {27"), -1) << text.GetString();

    ScaleFixture target;
    target.host->SetThermo(RampThermo(4, 4, 2900, 10), nullptr);
    target.sink.flags.clear();
    CIStreamText in;
    in.OpenFromString(text, "test");
    target.scale.LoadKnown(&in);
    // Loading changes palette, range type and limits, yet the sink must see one event for all of
    // it.
    EXPECT_EQ(target.sink.flags, std::vector<int>{3});
    EXPECT_EQ(target.scale.GetDefinition().GetPaletteName(), "Gray");
    EXPECT_EQ(target.scale.GetRangeType(), range_custom);
    double min = 0;
    double max = 0;
    target.scale.GetRangeMinMax(min, max);
    EXPECT_NEAR(min, FromKelvin(300.15), 1e-6);
    EXPECT_NEAR(max, FromKelvin(310.15), 1e-6);

    // A reversed range restores no custom range.
    ScaleFixture reversed;
    reversed.host->SetThermo(RampThermo(4, 4, 2900, 10), nullptr);
    CIStreamText bad;
    bad.OpenFromString("palscale_info { range string {range_auto} min double {40} max double {20} }", "test");
    reversed.scale.LoadKnown(&bad);
    // A minimum of 40 above a maximum of 20 leaves the host without a custom range, while the
    // range type in the same record is still taken over.
    EXPECT_EQ(reversed.host->GetCustomRange(min, max), 0);
    EXPECT_EQ(reversed.scale.GetRangeType(), range_auto);
}
