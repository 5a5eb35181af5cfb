/*
 * Lays out real child windows and checks the rectangles and states that result, for a two-pane
 * splitter, a captioned child window and the saved state of a rollout container. The splitter
 * tests share one fixture, sized so that 400 pixels are left for the panes beside the bar; they
 * set ideals, the wished sizes, and read back extents, the sizes actually given. The rollout test
 * takes the pane states as text, changes the panes, then loads and applies the text to bring them
 * back.
 */
#include "basalt/CaptionedChildWnd.h"
#include "basalt/FlatSplitterWnd.h"
#include "basalt/RolloutContainer.h"
#include "basalt/RolloutState.h"

#include <gtest/gtest.h>

using namespace quarnet;

namespace
{
// A splitter 404 pixels wide (400 for the panes and 4 for the bar) over two child windows.
struct SplitterFixture : ::testing::Test
{
    CWnd host, first, second;
    CFlatSplitterWnd splitter;
    void SetUp() override
    {
        host.CreateEx(0, "SplitHost", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 404, 304), nullptr, 0);
        ASSERT_TRUE(splitter.CreateEx(0, WS_CHILD | WS_VISIBLE, CRect(0, 0, 404, 304), &host, 1));
        first.CreateEx(0, "Pane", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &splitter, 2);
        second.CreateEx(0, "Pane", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &splitter, 3);
        // Panes are numbered 1 and 2 here, which is unrelated to the child window ids 2 and 3
        // above.
        splitter.SetPane(1, &first);
        splitter.SetPane(2, &second);
    }
    // Gives the window's place in its parent's client coordinates, which is what the layout works
    // in.
    static CRect Rect(CWnd& wnd)
    {
        CRect rect;
        wnd.GetWindowRect(&rect);
        wnd.GetParent()->ScreenToClient(&rect);
        return rect;
    }
};
} // namespace

TEST_F(SplitterFixture, ProportionalModeSharesByIdealsAndFollowsResizing)
{
    // The width of 404 less 4 for the bar leaves 400. Shares of 100 to 300 give the first pane
    // 100, and the second starts after the bar at 104.
    splitter.SetIdeals(100, 300);
    EXPECT_EQ(splitter.CalcPanesSummWidth(), 400);
    EXPECT_EQ(splitter.GetPaneExtent(1), 100);
    EXPECT_EQ(Rect(second), CRect(104, 0, 404, 304));
    // Twice as wide: the ratio stays, the ideals are what was set.
    splitter.MoveWindow(0, 0, 804, 304);
    // 804 less 4 is 800, and 100 of 400 parts of it is 200.
    EXPECT_EQ(splitter.GetPaneExtent(1), 200);
    EXPECT_EQ(splitter.GetPaneIdeal(1), 100);
    // Stacked: the panes share the height.
    splitter.ModifySplitterStyle(0, CFlatSplitterWnd::kStyleStacked);
    // Stacked, the height counts: 304 less 4 is 300, and a quarter of it is the 75 checked next.
    EXPECT_EQ(splitter.CalcPanesSummWidth(), 300);
    EXPECT_EQ(Rect(first), CRect(0, 0, 804, 75));
}

TEST_F(SplitterFixture, KeepSecondModeGivesTheRestToTheFirstPane)
{
    splitter.SetSizingMode(CFlatSplitterWnd::kSizingKeepSecond);
    // In this mode the second pane gets its ideal of 120 and the first the remaining 280, whatever
    // its own ideal is.
    splitter.SetIdeals(0, 120);
    EXPECT_EQ(splitter.GetPaneExtent(1), 280);
    EXPECT_EQ(splitter.GetPaneExtent(2), 120);
    // An ideal past the splitter is cut to what there is; a negative one counts as 0.
    splitter.SetIdeals(-5, 5000);
    EXPECT_EQ(splitter.GetPaneExtent(1), 0);
    EXPECT_EQ(splitter.GetPaneExtent(2), 400);
    EXPECT_EQ(splitter.GetPaneIdeal(1), 0);
    // Back to shares: the panes are placed again at once.
    splitter.SetIdeals(100, 100);
    EXPECT_EQ(splitter.GetPaneExtent(1), 300);
    // The same ideals now give another result: 400 less 100 was 300, while equal shares make 200.
    splitter.SetSizingMode(CFlatSplitterWnd::kSizingProportional);
    EXPECT_EQ(splitter.GetPaneExtent(1), 200);
}

TEST_F(SplitterFixture, HiddenPaneLeavesAllToTheOtherAndKeepsItsIdeal)
{
    splitter.SetIdeals(100, 300);
    splitter.ShowPane(1, FALSE);
    EXPECT_FALSE(first.IsWindowVisible());
    // With one pane hidden there is no bar either, so the other gets the full 404 and not 400.
    EXPECT_EQ(Rect(second), CRect(0, 0, 404, 304));
    EXPECT_TRUE(splitter.GetBarRect().IsRectEmpty());
    splitter.ShowPane(1, TRUE);
    EXPECT_EQ(splitter.GetPaneExtent(1), 100);
    // Zero ideals share evenly.
    splitter.SetIdeals(0, 0);
    EXPECT_EQ(splitter.GetPaneExtent(1), 200);
}

TEST_F(SplitterFixture, DraggingTheBarSetsTheIdealsUnlessTheBarIsFixed)
{
    splitter.SetIdeals(200, 200);
    // The bar covers 200 to 204, so the press at 201 hits it one pixel in. The move of 100 to the
    // left is applied to the old size: 200 becomes 100, not the pointer's 101.
    splitter.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(201, 10));
    splitter.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(101, 10));
    splitter.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(101, 10));
    EXPECT_EQ(splitter.GetPaneIdeal(1), 100);
    EXPECT_EQ(splitter.GetPaneIdeal(2), 300);
    splitter.ModifySplitterStyle(0, CFlatSplitterWnd::kStyleFixedBar);
    // The bar now starts at 100, so this press would hit it again; the fixed style alone keeps the
    // drag from working.
    splitter.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(101, 10));
    splitter.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(301, 10));
    splitter.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(301, 10));
    EXPECT_EQ(splitter.GetPaneIdeal(1), 100);
}

TEST(CaptionedChildWnd, CaptionButtonSendsItsCommandOnlyWhenShown)
{
    struct Target : CWnd
    {
        UINT got = 0;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == WM_COMMAND)
                got = LOWORD(wParam);
            return CWnd::WindowProc(message, wParam, lParam);
        }
    } target;
    target.CreateEx(0, "Target", "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
    CWnd host, client;
    host.CreateEx(0, "Host", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0);
    CCaptionedChildWnd captioned;
    ASSERT_TRUE(captioned.Create(WS_VISIBLE, CRect(0, 0, 200, 100), &host, 1));
    client.CreateEx(0, "Client", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), &captioned, 2);
    captioned.SetClient(&client);
    CRect rect;
    client.GetWindowRect(&rect);
    captioned.ScreenToClient(&rect);
    // The client was created one pixel large; SetClient has stretched it over everything below the
    // caption.
    EXPECT_EQ(rect, CRect(0, CCaptionedChildWnd::kCaptionHeight, 200, 100));

    captioned.SetCaptionButtonCommand(1, 32831, &target);
    // The command is set but the button is still hidden, so the click is refused.
    EXPECT_FALSE(captioned.ClickCaptionButton(1));
    captioned.ShowCaptionButton(1, TRUE);
    const CPoint inButton = captioned.GetCaptionButtonRect().CenterPoint();
    // The release of the mouse button inside the rectangle is enough to send the command; no press
    // is sent before it.
    captioned.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(inButton.x, inButton.y));
    EXPECT_EQ(target.got, 32831u);
}

TEST(RolloutState, RoundTripAndDamagedTexts)
{
    CWnd host, a, b, c;
    host.CreateEx(0, "Host", "", WS_POPUP, CRect(0, 0, 200, 300), nullptr, 0);
    CRolloutContainer container;
    container.Create(WS_VISIBLE, CRect(0, 0, 200, 300), &host, 1);
    for (CWnd* w : {&a, &b, &c})
        w->CreateEx(0, "Page", "", WS_CHILD, CRect(0, 0, 200, 40), &container, 0);
    container.AddPane(&a, 7, "A", CRolloutContainer::kPaneCaption | CRolloutContainer::kPaneExpanded);
    container.AddPane(&b, 8, "B", CRolloutContainer::kPaneCaption);
    container.AddPane(&c, 9, "C", 0); // no caption: not part of the state

    const CString saved = CRolloutState("notations_state", container).Save();
    EXPECT_EQ(saved, "notations_state 7:1 8:0");

    // Both panes are put into the opposite state, so Apply has to change each of them to pass.
    container.ExpandPane(7, FALSE);
    container.ExpandPane(8, TRUE);
    CRolloutState state("notations_state");
    ASSERT_TRUE(state.Load(saved));
    state.Apply(container);
    EXPECT_TRUE(container.IsPaneExpanded(7));
    EXPECT_FALSE(container.IsPaneExpanded(8));

    // In turn: another state's name, a flag other than 0 or 1, an id that is no number, a doubled
    // space, a missing space, and an id too large for 32 bits.
    for (const char* damaged : {"image_info_state 7:1", "notations_state 7:2", "notations_state x:1",
                                "notations_state  7:1", "notations_state7:1", "notations_state 99999999999:1"})
    {
        CRolloutState other("notations_state");
        EXPECT_FALSE(other.Load(damaged)) << damaged;
        // A refused text leaves no panes behind, not even those read before the damage.
        EXPECT_TRUE(other.GetPanes().empty()) << damaged;
    }
    // Panes the container does not have are passed over.
    CRolloutState unknown("notations_state");
    // The unknown pane stands first, so pane 8, collapsed until now, opens only if Apply goes on
    // past it.
    ASSERT_TRUE(unknown.Load("notations_state 42:1 8:1"));
    unknown.Apply(container);
    EXPECT_TRUE(container.IsPaneExpanded(8));
}
