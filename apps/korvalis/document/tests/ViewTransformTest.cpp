// The zoom services of the document: levels and their fit test, limits, the standard zoom, the
// zoom box texts, and the guard that announces transform changes.
#include "korvalis/document/ViewTransform.h"

#include "afx/View.h"
#include "basalt/ImageTransform.h"
#include "basalt/ScreenDPIInfo.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace quarnet;
using quarnet::testing::GradientImage;

namespace
{
// Keeps the hint of each update in order, so a test can check both how often the view was told and
// with what.
class HintView : public CView
{
public:
    void OnDraw(CDC*) override {}
    void OnUpdate(CView*, LPARAM hint, CObject*) override { hints.push_back(static_cast<int>(hint)); }
    std::vector<int> hints;
};

class TransformMessages : public AppMessageSubscriber
{
public:
    explicit TransformMessages(ThermoDoc& doc) : AppMessageSubscriber(2), m_doc(doc) {}
    void OnAppMessage(const AppMessage& m) override
    {
        // The source is compared as well, so messages from other documents are not counted.
        if (m.source == &m_doc && m.code == AppMsg::ViewTransformChanged)
            ++count;
    }
    int count = 0;

private:
    ThermoDoc& m_doc;
};

// A document showing a gradient thermogram of the size.
struct ShownDoc
{
    // The screen DPI is a shared instance and affects the standard zoom. Setting it to 96 here
    // keeps a test independent of the machine and of the tests before it.
    ShownDoc(int w, int h)
    {
        CScreenDPIInfo::Instance().SetDPI(96, 96);
        EXPECT_TRUE(doc.ShowLiveImage(GradientImage::Make(w, h), 1));
    }
    ThermoDoc doc;
};

TEST(Zoom, MinimumZoomIsTheFirstLevelAtWhichTheImageIsAtLeast32By16)
{
    const struct
    {
        int w, h, minimum;
    } cases[] = {
        {640, 480, 10},  // 64 × 48 at 10 %
        {160, 120, 25},  // 16 × 12 at 10 %, 40 × 30 at 25 %
        {320, 16, 100},  // the height decides: 12 pixels at 75 %, 16 at 100 %
        {1, 1, 10},      // 20 × 20 even at 2000 %: no level fits, so the first
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
        ShownDoc s(c.w, c.h);
        EXPECT_EQ(s.doc.GetDisplay().GetMinZoomPercent(), c.minimum);
    }
}

TEST(Zoom, LimitsAndLevelSteps)
{
    ShownDoc s(160, 120);
    ThermoDocDisplay display = s.doc.GetDisplay();
    display.SetZoomPercent(5000);
    EXPECT_EQ(display.GetZoomPercent(), 2000);
    EXPECT_FALSE(display.CanZoomIn());
    // The step down from 2000 is 1000, with no level between them. A percent such as 1500 can be
    // set but is not a level, so stepping from it leads to one of these two.
    EXPECT_EQ(display.GetPreviousZoomLevel(), 1000);

    display.SetZoomPercent(1);
    EXPECT_EQ(display.GetZoomPercent(), 25); // the minimum fitting level
    EXPECT_FALSE(display.CanZoomOut());      // 10 % does not fit

    display.SetZoomPercent(1500);
    EXPECT_EQ(display.GetNextZoomLevel(), 2000);
    display.ZoomOut();
    EXPECT_EQ(display.GetZoomPercent(), 1000);
    display.ZoomIn();
    // The first step reaches 2000 and this second one must stay there.
    display.ZoomIn();
    EXPECT_EQ(display.GetZoomPercent(), 2000);

    // The factor goes through percent, truncated; nonsense goes to the limits.
    display.SetZoomFactor(1.337);
    EXPECT_EQ(display.GetZoomPercent(), 133);
    // Neither NaN nor 1e300 has an int value, and C++ leaves such a conversion undefined, so the
    // limits have to apply before it. NaN ends at the minimum and the huge factor at the maximum.
    display.SetZoomFactor(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(display.GetZoomPercent(), 25);
    display.SetZoomFactor(1e300);
    EXPECT_EQ(display.GetZoomPercent(), 2000);
}

TEST(Zoom, TwelveLevelsPreviousLevelNeedsTheFitAndNextDoesNot)
{
    ShownDoc big(640, 480);
    ThermoDocDisplay display = big.doc.GetDisplay();
    EXPECT_EQ(ThermoDocDisplay::GetZoomLevelCount(), 12);
    EXPECT_EQ(ThermoDocDisplay::GetZoomLevel(0), 10);
    EXPECT_EQ(ThermoDocDisplay::GetZoomLevel(11), 2000);
    // The valid indices are 0 to 11, and one past the end gives 0 instead of a level.
    EXPECT_EQ(ThermoDocDisplay::GetZoomLevel(12), 0);
    display.SetZoomPercent(12);
    EXPECT_EQ(display.GetPreviousZoomLevel(), 10); // 10 % fits a 640 × 480 image

    ShownDoc small(160, 120);
    ThermoDocDisplay smallDisplay = small.doc.GetDisplay();
    smallDisplay.SetZoomPercent(26);
    EXPECT_EQ(smallDisplay.GetPreviousZoomLevel(), 25);
    smallDisplay.SetZoomPercent(25);
    EXPECT_EQ(smallDisplay.GetPreviousZoomLevel(), 0); // 10 % would not fit
}

TEST(Zoom, StandardZoomFollowsTheImageSizeAndTheScreen)
{
    {
        ShownDoc s(320, 240);
        // Both sides agree: 640 / 320 and 480 / 240 are 2.
        EXPECT_EQ(s.doc.GetDisplay().GetStandardZoomPercent(), 200);
        s.doc.GetDisplay().ZoomStandard();
        EXPECT_EQ(s.doc.GetDisplay().GetZoomPercent(), 200);
    }
    {
        ShownDoc s(640, 512); // the height decides: 480 / 512
        // 480 / 512 is 0.9375, truncated to 93 percent.
        EXPECT_EQ(s.doc.GetDisplay().GetStandardZoomPercent(), 93);
        CScreenDPIInfo::Instance().SetDPI(144, 144);
        // The DPI factor 144 / 96 = 1.5 is applied before truncation: 0.9375 * 1.5 = 1.40625 gives
        // 140, whereas 93 * 1.5 would give 139.
        EXPECT_EQ(s.doc.GetDisplay().GetStandardZoomPercent(), 140);
        // The shared DPI is put back for whatever runs next.
        CScreenDPIInfo::Instance().SetDPI(96, 96);
    }
}

TEST(Zoom, TheZoomBoxOffersStandardAndOnlyTheFittingLevels)
{
    ShownDoc s(160, 120);
    ThermoDocDisplay display = s.doc.GetDisplay();
    CString text;
    ASSERT_TRUE(display.GetZoomComboText(0, text));
    EXPECT_EQ(text, "Standard");
    // Entry n stands for level n - 1, as entry 0 is the standard zoom. At 10 % this image is only
    // 16 x 12, so its entry is refused but keeps its index.
    EXPECT_FALSE(display.GetZoomComboText(1, text)); // 10 %
    ASSERT_TRUE(display.GetZoomComboText(2, text));
    EXPECT_EQ(text, "25%");
    ASSERT_TRUE(display.GetZoomComboText(12, text));
    EXPECT_EQ(text, "2000%");
    EXPECT_FALSE(display.GetZoomComboText(13, text));
    EXPECT_TRUE(ThermoDocDisplay::IsZoomComboIndex(12));
    EXPECT_FALSE(ThermoDocDisplay::IsZoomComboIndex(-1));
}

TEST(TransformChange, ASilentFinishAnnouncesNothingUntilTheGuardGoes)
{
    ShownDoc s(160, 120);
    HintView view;
    // With auto delete on, an MFC document deletes itself when its last view is removed, which
    // happens at the end of this test.
    s.doc.m_bAutoDelete = FALSE; // the document lives on the stack
    s.doc.AddView(&view);
    TransformMessages messages(s.doc);
    {
        TransformChange change(&s.doc);
        change.GetTransform()->SetScale(3, 1);
        // The argument 1 makes the finish silent and leaves the announcement to the guard's
        // destructor.
        change.Finish(1);
        EXPECT_EQ(messages.count, 0);
        EXPECT_TRUE(view.hints.empty());
    }
    EXPECT_EQ(messages.count, 1);
    // The view gets one update with hint 5, matching the single message.
    EXPECT_EQ(view.hints, (std::vector<int>{5}));
    {
        // Finished aloud once: the guard's end adds nothing.
        TransformChange change(&s.doc);
        // The argument 0 announces at once and ends the guard's hold on the transform, so
        // GetTransform then returns null.
        change.Finish(0);
        EXPECT_EQ(change.GetTransform(), nullptr);
    }
    EXPECT_EQ(messages.count, 2);
    EXPECT_EQ(view.hints.size(), 2u);
    // A zoom change is announced exactly once.
    s.doc.GetDisplay().SetZoomPercent(400);
    EXPECT_EQ(messages.count, 3);
    s.doc.RemoveView(&view);
}
} // namespace
