// The shared styler table, DPI sizes, the visual-style state, the menu display register and access keys
// of menu captions.
#include "basalt/DisplayMenu.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/SharedControlStylers.h"
#include "basalt/UXThemeLibrary.h"
#include "basalt/UnderlineMenuItem.h"

#include <gtest/gtest.h>

#include <cstddef>

using namespace quarnet;

namespace
{
// Counts the stylers that exist, which makes a leak or an early release visible in the tests.
int g_alive = 0;

class CountedControlStyler : public IControlStyler, public virtual IRefCounterT<CRefCountMultiThreadModel>
{
public:
    CountedControlStyler() { ++g_alive; }
    ~CountedControlStyler() override { --g_alive; }
    COLORREF GetControlBorderColor() override { return RGB(1, 2, 3); }
    int DrawControlBorder(CWnd*) override { return 0; }
};
} // namespace

TEST(SharedControlStylers, SlotsTakeOnlyTheirInterfaceAndReleaseWhatTheyReplace)
{
    CSharedControlStylers& table = CSharedControlStylers::Instance();
    // The test keeps no pointer to the new styler: the table owns it from here, whether it accepts
    // it or not.
    ASSERT_TRUE(table.SetStyler(CSharedControlStylers::kControlStyler, new CountedControlStyler));
    EXPECT_EQ(g_alive, 1);
    EXPECT_EQ(table.GetControlStyler()->GetControlBorderColor(), RGB(1, 2, 3));

    // A control styler does not fit the splitter slot (and is not leaked), nor does any styler fit slot 1.
    EXPECT_FALSE(table.SetStyler(CSharedControlStylers::kSplitterStyler, new CountedControlStyler));
    // Each refused styler was created in the call itself, so the count staying at 1 shows that
    // SetStyler released it.
    EXPECT_FALSE(table.SetStyler(1, new CountedControlStyler));
    // The slot number is checked even for null; in a valid slot null is accepted and empties it,
    // as at the end of this test.
    EXPECT_FALSE(table.SetStyler(7, nullptr));
    EXPECT_EQ(g_alive, 1);

    ASSERT_TRUE(table.SetStyler(CSharedControlStylers::kSplitterStyler, new CSplitterStylerNoborder(1)));
    EXPECT_NE(table.GetSplitterStyler(), nullptr);
    EXPECT_FALSE(table.SetStyler(CSharedControlStylers::kControlStyler, new CSplitterStylerFlat));
    EXPECT_EQ(g_alive, 1) << "the refused splitter styler left the control styler in place";

    // The new styler raises the count to 2 for a moment, and releasing the old one brings it back
    // to 1.
    ASSERT_TRUE(table.SetStyler(CSharedControlStylers::kControlStyler, new CountedControlStyler));
    EXPECT_EQ(g_alive, 1) << "the replaced styler was released";
    ASSERT_TRUE(table.SetStyler(CSharedControlStylers::kControlStyler, nullptr));
    EXPECT_EQ(g_alive, 0);
    EXPECT_EQ(table.GetControlStyler(), nullptr);
}

TEST(ScreenDPIInfo, ScalesSizesFromNinetySixDpi)
{
    // The instance is shared by the whole process, so the test puts 96 DPI back at its end.
    CScreenDPIInfo& dpi = CScreenDPIInfo::Instance();
    ASSERT_TRUE(dpi.SetDPI(96, 96));
    EXPECT_EQ(dpi.ToScreenDPI(250), 250);
    EXPECT_EQ(dpi.ToolbarIconSize(CSize(16, 16), true), CSize(16, 16));
    ASSERT_TRUE(dpi.SetDPI(144, 144));
    // 250 * 144 / 96 = 375.
    EXPECT_EQ(dpi.ToScreenDPI(250), 375);
    EXPECT_EQ(dpi.ToScreenDPI(CSize(250, 500)), CSize(375, 750));
    EXPECT_EQ(dpi.ToolbarIconSize(CSize(16, 16), true), CSize(24, 24));
    // With false as the second argument the size is not scaled.
    EXPECT_EQ(dpi.ToolbarIconSize(CSize(16, 16), false), CSize(16, 16));
    ASSERT_TRUE(dpi.SetDPI(120, 120));
    // 16 * 120 / 96 = 20 is already a multiple of 4, unlike the 30 of the next check.
    EXPECT_EQ(dpi.ToolbarIconSize(CSize(16, 16), true), CSize(20, 20));
    EXPECT_EQ(dpi.ToolbarIconSize(CSize(24, 24), true), CSize(28, 28)) << "30 rounded down to a multiple of 4";
    // A zero in one direction refuses the whole call, so the 120 DPI set before stay in force.
    EXPECT_FALSE(dpi.SetDPI(0, 96));
    EXPECT_EQ(dpi.GetDPIX(), 120);
    dpi.SetDPI(96, 96);
}

TEST(UXThemeLibrary, ReportsTheStateItWasGiven)
{
    CUXThemeLibrary& ux = CUXThemeLibrary::Instance();
    // These two checks rely on the state the shared instance starts with; the last line of the
    // test restores it.
    EXPECT_TRUE(ux.IsAppThemed());
    EXPECT_EQ(ux.GetThemeColorName(), "NormalColor");
    ux.SetState(FALSE, "NormalColor");
    EXPECT_EQ(ux.GetThemeColorName(), "") << "no colour while styles are off";
    CString file, color, size;
    EXPECT_FALSE(ux.GetCurrentThemeName(file, color, size));
    ux.SetState(TRUE, "Metallic");
    EXPECT_TRUE(ux.GetCurrentThemeName(file, color, size));
    EXPECT_EQ(color, "Metallic");
    ux.SetState(TRUE, "NormalColor");
}

TEST(DisplayMenuRegister, ShowsThroughTheInstalledDisplayOnly)
{
    struct Display : IDisplayMenuFacade
    {
        int calls = 0;
        // Returning x lets the test see that the coordinates arrive and that the result comes
        // back: 33 goes in and 33 comes out.
        int TrackPopupMenu(CMenu&, UINT, int x, int, CWnd*, const RECT*) override
        {
            ++calls;
            return x;
        }
    } display;
    CDisplayMenuRegister& reg = CDisplayMenuRegister::Instance();
    // The register only passes the menu on; any object stands for it here.
    alignas(std::max_align_t) static char storage[256] = {};
    CMenu& menu = *reinterpret_cast<CMenu*>(storage);
    reg.SetImplementation(nullptr);
    // With no display installed the call does nothing and gives 0.
    EXPECT_EQ(reg.TrackPopupMenu(menu, 0, 5, 6, nullptr), 0);
    reg.SetImplementation(&display);
    EXPECT_EQ(reg.GetImplementation(), &display);
    EXPECT_EQ(reg.TrackPopupMenu(menu, 0, 33, 6, nullptr), 33);
    EXPECT_EQ(display.calls, 1);
    // The display is a local object, so the shared register must let go of it before the test
    // returns.
    reg.SetImplementation(nullptr);
}

TEST(UnderlineMenuItem, ChoosesAFreeAccessKey)
{
    struct Case
    {
        const char* caption;
        std::vector<CString> siblings;
        const char* expected;
    };
    // Word starts are tried before other letters: in "Open Recent" the O is taken and R wins over
    // the nearer p. A double ampersand is a literal one and does not count as an access key, so
    // "Print && Export" still gets one. A caption without Latin letters has a free letter appended
    // in brackets, here B because A is taken.
    const Case cases[] = {
        {"Open", {}, "&Open"},
        {"Open", {"&Options"}, "O&pen"},               // O taken: the next free letter
        {"Open Recent", {"&Options"}, "Open &Recent"}, // word starts first
        {"Save &As", {"&Save"}, "Save &As"},           // already has one
        {"Print && Export", {"&Print"}, "Print && &Export"},
        {"Ab", {"&A", "&b"}, "Ab"},                                            // nothing free
        {"\xE9\x96\x8B\xE3\x81\x8F", {"&A"}, "\xE9\x96\x8B\xE3\x81\x8F (&B)"}, // another script
        {"", {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnderlineMenuItem(c.caption, c.siblings), c.expected) << c.caption;
    // The key comes back in lower case. A doubled ampersand, or one with no letter after it, gives
    // 0.
    EXPECT_EQ(MenuAccessKey("Save &As"), 'a');
    EXPECT_EQ(MenuAccessKey("A && B"), 0);
    EXPECT_EQ(MenuAccessKey("End&"), 0);
}
