// The thermogram frame's status readouts and place geometry, and the document readouts they use.
#include "korvalis/filters/tests/support/CorrectionFilter.h"
#include "korvalis/document/ThermoFrame.h"

#include "kalo/core/CompositeThermo.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/TestImages.h"
#include "korvalis/filters/AnaFilterList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quarnet;
using quarnet::testing::TestImage;

namespace
{
// A 4 x 3 frame whose displayed temperature at (x, y) is 20 + x + 10 y, with the given presence bits.
class PixelImage : public TestImage
{
public:
    explicit PixelImage(uint32_t presence) : TestImage("pixels.irb"), m_presence(presence) {}
    // Loads through the base class, then overwrites the pixels with known values. It returns 0 as
    // soon as a buffer is missing, so a half-filled thermogram is not reported as loaded.
    int LoadThermo(CThermo* thermo, unsigned flags) override
    {
        if (!TestImage::LoadThermo(thermo, flags) || !thermo->AllocRawData())
            return 0;
        for (int i = 0; i < 12; ++i)
            thermo->m_raw[i] = static_cast<WORD>(i);
        if (!thermo->m_allocator)
            thermo->m_allocator = &CThermo::DefaultAllocator();
        // The buffer comes from the thermogram's own allocator, and one that already exists is
        // reused.
        if (!thermo->m_temperatures)
            thermo->m_temperatures = thermo->m_allocator->AllocDoubles(12);
        if (!thermo->m_temperatures)
            return 0;
        // Rows are stored one after another: (3, 2) is element 2 * 4 + 3 = 11 and holds 20 + 3 +
        // 20 = 43.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                thermo->m_temperatures[y * 4 + x] = 20.0 + x + 10.0 * y;
        // The bits are added to those already set, so a presence of 0 leaves the base image's bits
        // as they are.
        thermo->m_presence |= m_presence;
        // Emissivity 0.5 and ambient 30.0 differ from the 0.93 and 21.5 of the filters added in
        // the tests, so a readout reveals which source it used.
        thermo->m_emissivity = 0.5;
        thermo->m_ambient = 30.0;
        return 1;
    }

private:
    uint32_t m_presence;
};

class PixelDoc : public ThermoDoc
{
public:
    explicit PixelDoc(uint32_t presence = CThermo::pfEmissivity | CThermo::pfAmbient)
    {
        EXPECT_TRUE(GetImageSequence()->AppendFrame(CRefcountPtr<CPreloadImage>(new PixelImage(presence)), 1));
        // Selecting the frame is what loads it; without this the document would have no picture to
        // read from.
        SelectFrame(0);
    }
    // Does nothing, since there are no views to refresh.
    void UpdateViews(int) override {}
};
} // namespace

TEST(ThermoDocReadout, PixelValueAndCorrection)
{
    PixelDoc doc;
    ASSERT_NE(nullptr, doc.GetPicture());
    // The picture brought its own correction; without one the values are unknown.
    ASSERT_NE(nullptr, doc.GetFilterList()->GetEmissivityFilter());
    // Takes away the correction that came with the picture, so the next call finds none and must
    // return false.
    doc.GetFilterList()->RemoveAll();
    double e = -1, a = -1;
    EXPECT_FALSE(doc.GetEmissivityValues(&e, &a));
    EXPECT_EQ(-1, e) << "outputs untouched without a correction filter";

    double value = -1;
    CString text = "x";
    // Outputs that are not wanted may be null. The text starts as "x" to prove that it is emptied
    // and not merely left alone.
    ASSERT_TRUE(doc.GetPixelInfoAt(CPoint(3, 2), &value, nullptr, nullptr, &text));
    EXPECT_DOUBLE_EQ(43.0, value);
    EXPECT_TRUE(text.IsEmpty()) << "a plain thermogram has no part names";

    doc.GetFilterList()->Add(test::MakeCorrection(doc.GetThermo(), 0.93, 21.5));
    ASSERT_TRUE(doc.GetPixelInfoAt(CPoint(1, 1), nullptr, &e, &a, nullptr));
    EXPECT_DOUBLE_EQ(0.93, e);
    EXPECT_DOUBLE_EQ(21.5, a);
    // Reset so that the values of the previous call cannot pass for new ones; a null ambient
    // output is accepted.
    e = a = 0;
    EXPECT_TRUE(doc.GetEmissivityValues(&e, nullptr));
    EXPECT_DOUBLE_EQ(0.93, e);
}

TEST(ThermoDocReadout, PointsOutsideThePictureLeaveOutputsUntouched)
{
    PixelDoc doc;
    // Valid points have x from 0 to 3 and y from 0 to 2, so each of these lies one step beyond a
    // different edge.
    for (const CPoint p : {CPoint(-1, 0), CPoint(0, -1), CPoint(4, 0), CPoint(0, 3)})
    {
        double value = -7, e = -7, a = -7;
        CString text = "kept";
        EXPECT_FALSE(doc.GetPixelInfoAt(p, &value, &e, &a, &text));
        EXPECT_EQ(-7, value);
        EXPECT_EQ(-7, e);
        EXPECT_EQ(-7, a);
        EXPECT_EQ(CString("kept"), text);
    }
}

TEST(ThermoDocReadout, CompositePartNamesThePixelsSource)
{
    PixelDoc doc;
    CThermo* thermo = doc.GetThermo();
    ASSERT_NE(nullptr, thermo);
    // The parts cover columns 0 to 1 and 2 to 3. Point (3, 0) falls in the second, and part names
    // count from 1, hence "Image 2".
    doc.SetCompositeImage(std::make_unique<CompositeThermo>(
        thermo, std::vector<ThermoLayout>{{true, CRect(0, 0, 2, 3)}, {true, CRect(2, 0, 4, 3)}}));
    CString text;
    ASSERT_TRUE(doc.GetPixelInfoAt(CPoint(3, 0), nullptr, nullptr, nullptr, &text));
    EXPECT_EQ(CString("Image 2"), text);
}

TEST(ThermoFrameStatus, PanesFollowThePresenceBits)
{
    struct Case
    {
        uint32_t presence;
        bool inside;
        bool filter;
        const char* correction; // prefix of pane 2; null: pane 2 empty
    } cases[] = {
        {CThermo::pfEmissivity | CThermo::pfAmbient, true, true, "E=0.93 A=21"},
        {CThermo::pfEmissivity, true, true, "E=0.93"},
        {CThermo::pfAmbient, true, true, " A=21"},
        {0, true, true, nullptr},
        // Outside the image: the image filter's values, else the starting 1.0 and 20.0.
        {CThermo::pfEmissivity | CThermo::pfAmbient, false, true, "E=0.93 A=21"},
        {CThermo::pfEmissivity | CThermo::pfAmbient, false, false, "E=1.00 A=20"},
    };
    for (const Case& c : cases)
    {
        PixelDoc doc(c.presence);
        // The correction loaded with the picture has to go first, or the cases without a filter
        // would still find one.
        doc.GetFilterList()->RemoveAll();
        if (c.filter)
            doc.GetFilterList()->Add(test::MakeCorrection(doc.GetThermo(), 0.93, 21.5));
        // Point (2, 1) has the temperature 20 + 2 + 10 = 32, which the value pane must contain
        // along with the coordinates.
        const ThermoFrameStatus s = ThermoFrame::ComputePixelStatus(&doc, CPoint(2, 1), c.inside);
        const CString label = CString("presence ") + CString(std::to_string(c.presence).c_str());
        // Find returning 0 means the text begins with the expected prefix; what follows it is left
        // open.
        if (c.correction)
            EXPECT_EQ(0, s.correctionText.Find(c.correction)) << label << ": " << s.correctionText.GetString();
        else
            EXPECT_TRUE(s.correctionText.IsEmpty()) << s.correctionText.GetString();
        if (c.inside)
        {
            EXPECT_NE(-1, s.valueText.Find("32")) << s.valueText.GetString();
            EXPECT_NE(-1, s.valueText.Find(" - (2; 1)")) << s.valueText.GetString();
        }
        else
        {
            EXPECT_TRUE(s.valueText.IsEmpty());
            // Outside the image there is no pixel colour to show, and -1 stands for that.
            EXPECT_EQ(static_cast<COLORREF>(-1), s.swatch);
        }
    }
}

TEST(ThermoFramePlace, FirstPlaceGrowsTheStandardClientByFrameBarsAndATenth)
{
    // 320 x 240 at standard zoom 2.0 gives a 640 x 480 client area; border 4, caption 26, bars 30.
    const CRect r = ThermoFrame::InitialPlaceRect(CSize(320, 240), CRect(4, 26, 4, 34));
    // The borders add 4 + 4 = 8 to the width and 26 + 34 = 60 to the height, giving 648 x 540. A
    // tenth in whole pixels, 64 and 54, is then added twice, so the result is 776 x 648.
    const int frameW = 640 + 8, frameH = 480 + 60;
    EXPECT_EQ(CRect(0, 0, frameW + 2 * (frameW / 10), frameH + 2 * (frameH / 10)), r);
    EXPECT_EQ(200, ThermoFrame::StandardZoomPercent(CSize(320, 240)));
}

TEST(ThermoFramePlace, StoredZoomRatiosAreLimited)
{
    const struct
    {
        // A factor on the standard zoom, which is 200 percent for this size: 0.5 gives 100, and
        // 1.0025 gives 200.5, rounded up to 201. Results stop at 5000, while zero, negative and
        // NaN ratios give 0.
        double ratio;
        int percent;
    } cases[] = {{1.0, 200},    {0.5, 100}, {1.0025, 201}, {25.0, 5000},
                 {1e300, 5000}, {-1.0, 0},  {0.0, 0},      {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.percent, ThermoFrame::ZoomPercentFromRatio(CSize(320, 240), c.ratio)) << c.ratio;
}
