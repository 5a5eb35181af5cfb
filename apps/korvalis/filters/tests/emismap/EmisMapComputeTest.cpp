// Computing a map for the image on show: one reference (signals, or the search for types that ask
// for it), two references with and without a background map, the order of the values and the
// message about invalid pixels.
#include "korvalis/filters/EmisMap.h"
#include "korvalis/filters/EmisMapCreateDialog.h"
#include "korvalis/filters/EmissivityConversion.h"
#include "korvalis/filters/tests/emismap/MapDocument.h"

#include "testsupport/ModalScript.h"

#include <gtest/gtest.h>

using namespace quarnet;
using quarnet::test::MapDocument;
using quarnet::test::RadiometricFrame;

namespace
{
// Synthetic frames with a known emissivity and background at each pixel are given to ComputeMap,
// and the map it returns is compared with the law that made the frames. The creation dialog is
// never shown here: it only carries the choices and the reference temperatures into the
// computation. ModalScript answers the message about invalid pixels and records its text. Results
// are vectors of 1000 values, or empty ones where no map or no background was made.
constexpr int kWidth = 40;
constexpr int kHeight = 25; // 1000 pixels

// Emissivity rising along the row and the column, so a wrong walking order shows; the first
// `hot` pixels of the last row are far brighter than any emissivity explains.
test::PixelLaw Law(int hot)
{
    // The lambda copies hot, because the frame calls it after Law has returned. Without hot pixels
    // the emissivity peaks at 0.3 + 0.015 * 39 + 0.001 * 24 = 0.909, so a valid pixel stays below
    // 1.
    return [hot](int x, int y, double& e, double& background) {
        e = 0.3 + 0.015 * x + 0.001 * y;
        background = 290;
        if (y == kHeight - 1 && x < hot)
            e = 3.5;
    };
}

// Has to stay the same formula as in Law, without the hot pixels.
double ExpectedEmissivity(int x, int y)
{
    return 0.3 + 0.015 * x + 0.001 * y;
}

CRefcountPtr<CPreloadImage> Frame(const char* name, double kelvin, test::PixelLaw law, uint32_t valueFlags = 0)
{
    // The flags are set through the plain pointer first, since the returned pointer type knows
    // only the base class.
    auto* frame = new RadiometricFrame(name, kWidth, kHeight, kelvin, std::move(law));
    frame->valueFlags = valueFlags;
    return CRefcountPtr<CPreloadImage>(frame);
}
} // namespace

TEST(EmisMapCompute, OneReferenceGivesEveryPixelRowByRowAndReportsInvalidPixelsAboveOnePerThousand)
{
    struct Case
    {
        int hot;
        uint32_t valueFlags;
        const char* message; // null: none
    };
    const Case cases[] = {
        {0, 0, nullptr},
        {1, 0, nullptr}, // 0.1 %
        {2, 0, "The requested correction is invalid for 0.2% of pixels."},
        {2, kValueFlagSolveEmissivity, "The requested correction is invalid for 0.2% of pixels."},
    };
    for (const Case& c : cases)
    {
        MapDocument doc({Frame("a.irb", 350, Law(c.hot), c.valueFlags)});
        // The second name is empty, matching the null second image passed to ComputeMap.
        EmisMapCreateDialog dialog("a.irb", "", true, true);
        dialog.SetTemperatures(KelvinToCurrentUnit(350), 0);
        // A message box is queued only where one is expected; the recorded requests are then
        // checked for its text and icon.
        test::ModalScript script;
        if (c.message)
            script.MessageBox(IDOK);
        std::vector<double> emissivity, background;
        ASSERT_EQ(kWidth * kHeight, EmisMap(&doc).ComputeMap(nullptr, dialog, emissivity, background)) << c.hot;
        ASSERT_EQ(size_t{kWidth * kHeight}, emissivity.size());
        EXPECT_TRUE(background.empty());
        // The search, chosen by the value flag, is held to a wider tolerance than the computation
        // from signals.
        const double tolerance = c.valueFlags ? 0.01 : 2e-3;
        // The last row is left out because it holds the hot pixels. At x = 7, y = 6 the index is
        // 247 and the value 0.411; walked column by column, index 247 would be x = 9, y = 22 with
        // 0.457, far outside the tolerance.
        for (int y = 0; y < kHeight - 1; y += 6)
            for (int x = 0; x < kWidth; x += 7)
                EXPECT_NEAR(ExpectedEmissivity(x, y), emissivity[y * kWidth + x], tolerance) << x << "," << y;
        for (int x = 0; x < c.hot; ++x)
            EXPECT_NEAR(1.0, emissivity[(kHeight - 1) * kWidth + x], 1e-4) << "the maximum, or the search's last try";
        if (c.message)
        {
            ASSERT_EQ(1u, script.Requests().size());
            EXPECT_EQ(CString(c.message), script.Requests()[0].text);
            EXPECT_NE(0u, script.Requests()[0].type & MB_ICONEXCLAMATION);
        }
        EXPECT_DOUBLE_EQ(0.9, doc.GetThermo()->m_emissivity) << "the thermogram keeps its own values";
    }
}

TEST(EmisMapCompute, TwoReferencesFindEmissivityAndBackground)
{
    // Background rising along the column; the images' own ambient (290 K) is wrong for it.
    const auto law = [](int x, int y, double& e, double& background) {
        e = 0.4 + 0.01 * x;
        background = 250 + 5 * y;
    };
    // Both frames share one law, so a pixel has the same two unknowns at 330 K and at 390 K, which
    // gives two signals to find them from.
    MapDocument doc({Frame("a.irb", 330, law), Frame("b.irb", 390, law)});
    CPreloadImage* second = doc.GetImageSequence()->GetFrame(1);
    for (bool withBackground : {false, true})
    {
        EmisMapCreateDialog dialog("a.irb", "b.irb", true, true);
        dialog.SetChoices(true, withBackground);
        dialog.SetTemperatures(KelvinToCurrentUnit(330), KelvinToCurrentUnit(390));
        std::vector<double> emissivity, background;
        ASSERT_EQ(kWidth * kHeight, EmisMap(&doc).ComputeMap(second, dialog, emissivity, background));
        // Without the background map its vector stays empty, yet the emissivities below must be
        // just as good, although the background runs from 250 K to 370 K.
        EXPECT_EQ(withBackground ? size_t{kWidth * kHeight} : 0u, background.size());
        for (int y = 0; y < kHeight; y += 6)
            for (int x = 0; x < kWidth; x += 7)
            {
                EXPECT_NEAR(0.4 + 0.01 * x, emissivity[y * kWidth + x], 3e-3) << x << "," << y;
                if (withBackground)
                {
                    // Backgrounds come back in the current unit, so they are converted before the
                    // comparison in kelvin.
                    EXPECT_NEAR(250 + 5 * y, CurrentUnitToKelvin(background[y * kWidth + x]), 1.5) << x << "," << y;
                }
            }
    }
}

TEST(EmisMapCompute, ASecondReferenceThatCannotBeUsedGivesNoMap)
{
    const auto law = [](int, int, double& e, double&) { e = 0.5; };
    // 100 pixels against the 1000 of the first image, so the pixels cannot be paired.
    auto small = CRefcountPtr<CPreloadImage>(new RadiometricFrame("small.irb", 10, 10, 390, law));
    auto broken = quarnet::testing::TestImage::Make("broken.irb", 0, "single", false);
    MapDocument doc({Frame("a.irb", 330, law), small, broken});
    EmisMapCreateDialog dialog("a.irb", "x", true, true);
    dialog.SetChoices(true, false);
    dialog.SetTemperatures(KelvinToCurrentUnit(330), KelvinToCurrentUnit(390));
    std::vector<double> emissivity, background;
    // Frame 0 is the first reference; 1 is the small image and 2 the broken one. Both share the
    // result vectors, which must be empty after each attempt.
    for (int n : {1, 2})
    {
        test::ModalScript script; // no message
        EXPECT_EQ(0, EmisMap(&doc).ComputeMap(doc.GetImageSequence()->GetFrame(n), dialog, emissivity, background));
        EXPECT_TRUE(emissivity.empty());
    }
}
