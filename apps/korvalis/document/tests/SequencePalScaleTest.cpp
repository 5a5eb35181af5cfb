/*
 * Checks how the colour scale of a document follows its frames: which range each range type gives,
 * when a range glides or jumps, and how edits reach the picture and the saved defaults. Frames are
 * synthetic ramps with known limits, so each expected range can be compared with the automatic
 * range of the thermogram on show. A frame has to be selected before a range or the picture is
 * asked for. Playback tests replace the time source with a clock they move themselves and take it
 * out again before it is destroyed.
 */
#include "korvalis/filters/tests/support/CorrectionFilter.h"
#include "korvalis/document/SequencePalScale.h"

#include "kalo/core/PreloadImage.h"
#include "kalo/tests/support/OwnFormatFiles.h"
#include "kalo/types/KaloIds.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/TestImages.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/shell/PaletteDefaults.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quarnet;
using quarnet::testing::TestImage;

namespace
{
// A frame whose thermogram rises along each row from low to high degrees; with typeId set, the
// temperatures are computed from signals of that type.
class RampImage : public TestImage
{
public:
    RampImage(const CString& name, const CString& classId, double low, double high)
        : TestImage(name, 0, classId), m_low(low), m_high(high)
    {
    }
    // The base class loads first, and its result is then given the test's own size and
    // temperatures. The hook comes last, so it sees a complete thermogram and can change any of
    // it.
    int LoadThermo(CThermo* thermo, unsigned flags) override
    {
        TestImage::LoadThermo(thermo, flags);
        thermo->m_width = 16;
        thermo->m_height = 8;
        thermo->m_temperatures = thermo->m_allocator->AllocDoubles(size_t(thermo->m_width) * size_t(thermo->m_height));
        // Dividing by width - 1 makes the first column exactly low and the last exactly high. With
        // 10 to 60 over 16 columns, column 3 is 10 + 50 * 3 / 15 = 20.
        for (int y = 0; y < thermo->m_height; ++y)
            for (int x = 0; x < thermo->m_width; ++x)
                thermo->m_temperatures[y * thermo->m_width + x] = m_low + (m_high - m_low) * x / (thermo->m_width - 1);
        if (onLoad)
            onLoad(*thermo);
        return 1;
    }
    // Must be set before the frame is selected, since it takes effect only when the thermogram is
    // loaded.
    std::function<void(CThermo&)> onLoad;

private:
    double m_low;
    double m_high;
};

// Time stands still unless a test moves it, so the expected position of a glide can be calculated
// exactly.
class ManualClock : public SmoothRangeTimeSource
{
public:
    int64_t GetTimeMs() override { return now; }
    int64_t now = 1000;
};

// Starts with max below min, so a range that was never filled in does not pass for a real one.
struct Range
{
    double min = 0;
    double max = -1;
};

// A failed query is reported but does not stop the test; the caller then works with whatever
// values are in the range.
Range HostRange(SequencePalScaleHost& host, int type)
{
    Range r;
    EXPECT_TRUE(host.GetRange(type, r.min, r.max)) << "type " << type;
    return r;
}

Range ThermoAutoRange(CThermo* thermo)
{
    Range r;
    EXPECT_TRUE(thermo->GetRange(predefined_range_auto, r.min, r.max));
    return r;
}

// Reads the limits from the picture's own scale, not the document's, which shows whether a change
// has been carried over. A frame must be on show.
Range PictureRange(ThermoDoc& doc)
{
    Range r;
    doc.GetPicture()->GetPalScale().GetRangeMinMax(r.min, r.max);
    return r;
}

class SequencePalScaleTest : public ::testing::Test
{
protected:
    // The defaults are shared by the whole process. Resetting them before and after keeps one
    // test's palette out of the next.
    void SetUp() override { ResetPaletteDefaults(); }
    void TearDown() override { ResetPaletteDefaults(); }

    // Frames whose ranges climb by step degrees from frame to frame; kind 1 a time sequence.
    void Fill(int count, int kind, double step = 20.0)
    {
        // With the usual step of 20, frame 0 runs from 10 to 60, frame 1 from 30 to 80 and frame 2
        // from 50 to 100. Neighbouring frames therefore always have different ranges.
        PreloadImageVector frames;
        const CString classId = kind == 1 ? CString("sequence") : CString(CPreSingleImage::PreImageClassId());
        for (int i = 0; i < count; ++i)
            frames.push_back(CRefcountPtr<CPreloadImage>(
                new RampImage(CString("f") + CString(std::to_string(i).c_str()), classId, 10 + step * i, 60 + step * i)));
        ASSERT_TRUE(doc.GetImageSequence()->AppendFrames(frames, kind));
    }
    SequencePalScaleFrontEnd& Sequence()
    {
        // The result is dropped: the call is there so that the front end exists when the next line
        // dereferences it.
        doc.GetPalScaleFrontEnd();
        return *doc.GetSequencePalScaleFrontEnd();
    }
    SequencePalScaleHost& Host() { return Sequence().GetHost(); }

    ThermoDoc doc;
};
} // namespace

TEST_F(SequencePalScaleTest, RangesWithoutTheirOwnFollowTheAutomaticRange)
{
    Fill(1, 1);
    ASSERT_EQ(1, doc.SelectFrame(0));
    const Range autoRange = ThermoAutoRange(doc.GetThermo());
    // The limits are expressed in widths of the automatic range, so the table does not depend on
    // how that range is found.
    const double w = autoRange.max - autoRange.min;
    ASSERT_GT(w, 0);
    struct Case
    {
        int type;
        double minShift; // in widths of the automatic range
        double maxShift;
    };
    // If the automatic range were 10 to 60, preset would cut a tenth of the width at each end, 15
    // to 55, and full would add a fifth, 0 to 70. Type 7 has no rule of its own and gives the
    // automatic range.
    const Case cases[] = {
        {predefined_range_auto, 0, 0},
        {predefined_range_preset, 0.1, -0.1},
        {predefined_range_full, -0.2, 0.2},
        {7, 0, 0},
    };
    for (const Case& c : cases)
    {
        const Range r = HostRange(Host(), c.type);
        EXPECT_NEAR(r.min, autoRange.min + c.minShift * w, 1e-9) << "type " << c.type;
        EXPECT_NEAR(r.max, autoRange.max + c.maxShift * w, 1e-9) << "type " << c.type;
    }

    // A thermogram with a full range of its own answers with it.
    CThermo* thermo = doc.GetThermo();
    // The presence flag has to be set along with the values, since it marks them as given.
    thermo->m_presence |= CThermo::pfFullRange;
    thermo->m_fullMin = -20;
    thermo->m_fullMax = 120;
    const Range full = HostRange(Host(), predefined_range_full);
    EXPECT_DOUBLE_EQ(full.max, 120);
    EXPECT_LT(full.min, autoRange.min);
}

TEST_F(SequencePalScaleTest, PlayingATimeSequenceGlidesAndSteppingByHandJumps)
{
    Fill(4, 1);
    ManualClock clock;
    // Installed before the first range is asked for, so no part of the glide is measured with real
    // time.
    Sequence().SetSmoothingTimeSource(&clock);

    ASSERT_EQ(1, doc.SelectFrame(0));
    const Range first = ThermoAutoRange(doc.GetThermo());
    Range shown = HostRange(Host(), predefined_range_auto);
    EXPECT_DOUBLE_EQ(shown.min, first.min);
    // The first frame of playback follows a change by hand: it is taken as it is.
    clock.now += 10000;
    ASSERT_EQ(1, doc.SelectFramePlaying(1, 1));
    const Range second = ThermoAutoRange(doc.GetThermo());
    shown = HostRange(Host(), predefined_range_auto);
    EXPECT_DOUBLE_EQ(shown.min, second.min);
    EXPECT_DOUBLE_EQ(shown.max, second.max);

    // The next played frame, one half-life later, is reached half-way.
    clock.now += static_cast<int64_t>(SmoothRange::kHalfLifeMs);
    ASSERT_EQ(1, doc.SelectFramePlaying(2, 1));
    const Range third = ThermoAutoRange(doc.GetThermo());
    shown = HostRange(Host(), predefined_range_auto);
    EXPECT_NEAR(shown.min, (second.min + third.min) / 2, 1e-9);
    EXPECT_NEAR(shown.max, (second.max + third.max) / 2, 1e-9);
    // The picture on show is drawn with the scale's range.
    const Range picture = PictureRange(doc);
    EXPECT_NEAR(picture.min, shown.min, 1e-9);
    EXPECT_NEAR(picture.max, shown.max, 1e-9);

    // Asking again without a new frame leaves the range where it is.
    clock.now += 10000;
    // Ten seconds have passed, yet the range stays half-way: it moves when a new frame arrives,
    // not whenever it is read.
    const Range again = HostRange(Host(), predefined_range_auto);
    EXPECT_DOUBLE_EQ(again.min, shown.min);

    // A frame chosen by hand is shown with its own range at once.
    ASSERT_EQ(1, doc.SelectFrame(3));
    const Range fourth = ThermoAutoRange(doc.GetThermo());
    shown = HostRange(Host(), predefined_range_auto);
    EXPECT_DOUBLE_EQ(shown.min, fourth.min);
    EXPECT_DOUBLE_EQ(shown.max, fourth.max);
    // The document belongs to the fixture and outlives the local clock, so the pointer has to be
    // cleared here.
    Sequence().SetSmoothingTimeSource(nullptr);
}

TEST_F(SequencePalScaleTest, PlayingFramesThatAreNoTimeSequenceSetsEachRange)
{
    Fill(3, 0);
    ManualClock clock;
    Sequence().SetSmoothingTimeSource(&clock);
    for (int n = 0; n < 3; ++n)
    {
        // The short step matters: in a time sequence the range would still be on its way after 100
        // ms, so an exact match shows that no glide took place.
        clock.now += 100;
        ASSERT_EQ(1, doc.SelectFramePlaying(n, 1));
        const Range own = ThermoAutoRange(doc.GetThermo());
        const Range shown = HostRange(Host(), predefined_range_auto);
        EXPECT_DOUBLE_EQ(shown.min, own.min) << "frame " << n;
        EXPECT_DOUBLE_EQ(shown.max, own.max) << "frame " << n;
    }
    Sequence().SetSmoothingTimeSource(nullptr);
}

TEST_F(SequencePalScaleTest, CustomRangeKeepsItsRawPositionsWhenTheEmissivityChanges)
{
    // Makes the signal type used below known, so that T2I can convert between degrees and raw
    // signal.
    test::RegisterOwnFormatTypes();
    PreloadImageVector frames;
    // The plain pointer is needed to set the hook; the reference-counted pointer takes the frame
    // over afterwards.
    auto* image = new RampImage("c0", "sequence", 10, 60);
    image->onLoad = [](CThermo& thermo)
    {
        thermo.m_typeId = kTypeComposition;
        thermo.m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient;
        thermo.m_emissivity = 0.95;
        thermo.m_ambient = 0;
    };
    frames.push_back(CRefcountPtr<CPreloadImage>(image));
    ASSERT_TRUE(doc.GetImageSequence()->AppendFrames(frames, 1));
    ASSERT_EQ(1, doc.SelectFrame(0));
    CThermo* thermo = doc.GetThermo();
    ASSERT_EQ(thermo->m_typeId, kTypeComposition);

    SequencePalScaleHost& host = Host();
    host.StoreCustomRange(20, 40);
    // Raw positions under the emissivity of 0.95. They are the fixed points: later changes may
    // move the limits in degrees, but not these.
    const double rawMin = thermo->T2I(20);
    const double rawMax = thermo->T2I(40);

    // Without a change of corrections the range stays.
    Sequence().OnRangeSourceChanged(0, 0);
    Range stored;
    ASSERT_TRUE(host.GetStoredCustomRange(stored.min, stored.max));
    EXPECT_DOUBLE_EQ(stored.min, 20);
    EXPECT_DOUBLE_EQ(stored.max, 40);

    // The image's correction filter now says 0.8.
    doc.GetFilterList()->RemoveAll();
    // Only the filter list changes; the thermogram on show still says 0.95. The new correction
    // must therefore be read from the filter.
    doc.GetFilterList()->Add(test::MakeCorrection(thermo, 0.8, 0.0));
    Sequence().OnRangeSourceChanged(1, 0);
    ASSERT_TRUE(host.GetStoredCustomRange(stored.min, stored.max));
    EXPECT_GT(std::abs(stored.min - 20), 0.5) << "the limits in degrees move with the correction";
    EXPECT_GT(std::abs(stored.max - 40), 0.5);
    EXPECT_DOUBLE_EQ(thermo->m_emissivity, 0.95) << "the thermogram on show keeps its own values";
    // T2I uses the thermogram's own emissivity, so 0.8 is put in for a moment. The moved limits
    // must then lead back to the raw positions taken at 0.95. The old value is restored before the
    // next step.
    thermo->m_emissivity = 0.8;
    EXPECT_NEAR(thermo->T2I(stored.min), rawMin, 1e-6 * std::abs(rawMin));
    EXPECT_NEAR(thermo->T2I(stored.max), rawMax, 1e-6 * std::abs(rawMax));
    thermo->m_emissivity = 0.95;

    // A second carry-over starts from the new corrections: the same filter changes nothing more.
    const Range before = stored;
    // If the carry-over still started from 0.95, the same shift would be applied a second time.
    Sequence().OnRangeSourceChanged(1, 0);
    ASSERT_TRUE(host.GetStoredCustomRange(stored.min, stored.max));
    EXPECT_NEAR(stored.min, before.min, 1e-9);
    EXPECT_NEAR(stored.max, before.max, 1e-9);

    // While a picture change is under way the change is not heard.
    doc.GetFilterList()->RemoveAll();
    Sequence().SuspendEvents();
    Sequence().OnRangeSourceChanged(1, 0);
    ASSERT_TRUE(host.GetStoredCustomRange(stored.min, stored.max));
    EXPECT_NEAR(stored.min, before.min, 1e-9);
}

TEST_F(SequencePalScaleTest, EditsOfTheScaleReachThePictureOnShow)
{
    Fill(2, 1);
    ASSERT_EQ(1, doc.SelectFrame(0));
    PalScale& scale = *doc.GetPalScale();
    scale.GetDefinition().SetPaletteName("Midgray", nullptr);
    EXPECT_EQ(doc.GetPicture()->GetPalScale().GetDefinition().GetPaletteName(), "Midgray");
    // The limits are stored before the range type is switched, so the custom range is complete
    // when it takes effect.
    scale.SetCustomMinMax(25, 35);
    scale.SetRangeType(range_custom);
    Range r = PictureRange(doc);
    EXPECT_DOUBLE_EQ(r.min, 25);
    EXPECT_DOUBLE_EQ(r.max, 35);

    // The next frame takes the scale over as well.
    ASSERT_EQ(1, doc.SelectFrame(1));
    EXPECT_EQ(doc.GetPicture()->GetPalScale().GetDefinition().GetPaletteName(), "Midgray");
    r = PictureRange(doc);
    EXPECT_DOUBLE_EQ(r.min, 25);
    EXPECT_DOUBLE_EQ(r.max, 35);

    // A change the front end makes itself is not copied again.
    int pictureEvents = 0;
    struct Counter : PalScaleEventSink
    {
        // A local class cannot use the local variables of the test, so it reaches the counter
        // through a pointer.
        int* count;
        void OnPalScaleChanged(PalScale&, const PalScaleEventData&) override { ++*count; }
        void OnPalScaleEnabledChanged(PalScale&) override {}
    } counter;
    counter.count = &pictureEvents;
    doc.GetPicture()->GetPalScale().AddSink(counter);
    // An event that carries the front end's own sender id is its own doing. Passing it on to the
    // picture would copy the scale a second time.
    scale.FireChanged(PalScaleEventData::kPalette, Sequence().GetSenderId());
    EXPECT_EQ(pictureEvents, 0);
    scale.FireChanged(PalScaleEventData::kPalette, nullptr);
    // The counter is a local object, so it must leave the picture's scale before the test ends.
    doc.GetPicture()->GetPalScale().RemoveSink(counter);
}

TEST_F(SequencePalScaleTest, EndOfAUserChangeMarksTheDocumentAndRemembersTheScale)
{
    Fill(1, 1);
    ASSERT_EQ(1, doc.SelectFrame(0));
    PaletteDefaults defaults = GetPaletteDefaults();
    SetPaletteDefaults(defaults, 1, 1);
    SequencePalScaleFrontEnd& frontEnd = Sequence();
    PalScale& scale = *frontEnd.GetPalScale();
    scale.GetDefinition().SetPaletteName("Midgray", nullptr);
    scale.SetCustomMinMax(25, 35);
    scale.SetRangeType(range_custom);
    // The edits above may have marked the document already; after this only EndUserChange can set
    // the flag.
    doc.SetModifiedFlag(FALSE);

    // The second argument marks a cancelled change: neither the document nor the defaults may
    // notice it, although the scale already holds the new values.
    frontEnd.EndUserChange(PalScaleFrontEnd::kAspectPalette | PalScaleFrontEnd::kAspectRange, 1);
    EXPECT_FALSE(doc.IsModified()) << "a cancelled change";
    EXPECT_NE(GetPaletteDefaults().definition.GetPaletteName(), "Midgray");

    // Only the aspects named in the call are saved. The scale also has a custom range by now, but
    // it reaches the defaults only with the range aspect further down.
    frontEnd.EndUserChange(PalScaleFrontEnd::kAspectPalette, 0);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(GetPaletteDefaults().definition.GetPaletteName(), "Midgray");
    EXPECT_NE(GetPaletteDefaults().range_type, range_custom) << "only the palette was changed";

    frontEnd.EndUserChange(PalScaleFrontEnd::kAspectRange, 0);
    EXPECT_EQ(GetPaletteDefaults().range_type, range_custom);
}
