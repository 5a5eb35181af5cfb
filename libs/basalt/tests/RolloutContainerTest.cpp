// The rollout container's held layout: pane states recorded while held, applied once let go.
#include "basalt/RolloutContainer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quarnet;

namespace
{
// A page that notes every time it is shown, hidden, enabled or disabled.
class Page : public CWnd
{
public:
    // Only the first page's list is cleared at the end of SetUp, so a test reads there just what
    // its own steps caused.
    std::vector<UINT> changes;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The message is noted before the base class handles it, and it is still passed on, so the
        // visible and enabled states stay real.
        if (message == WM_SHOWWINDOW || message == WM_ENABLE)
            changes.push_back(message);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// The host is declared before the container and the container before the pages, so they are
// destroyed in reverse: pages, container, host. Keep that order, as each is the parent of the
// next.
struct RolloutFixture : ::testing::Test
{
    CWnd host;
    CRolloutContainer container;
    Page first, second;
    void SetUp() override
    {
        host.CreateEx(0, "RolloutHost", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 400), nullptr, 0);
        ASSERT_TRUE(container.Create(WS_VISIBLE, CRect(0, 0, 200, 400), &host, 1));
        // The pages are created without WS_VISIBLE; that they are visible when a test starts is
        // the container's doing when it adds them as expanded panes.
        for (Page* page : {&first, &second})
            ASSERT_TRUE(page->CreateEx(0, "RolloutPage", "", WS_CHILD, CRect(0, 0, 200, 60), &container, 0));
        const DWORD open = CRolloutContainer::kPaneCaption | CRolloutContainer::kPaneExpanded;
        container.AddPane(&first, 1, "First", open);
        container.AddPane(&second, 2, "Second", open);
        container.UpdateWindow();
        first.changes.clear();
    }
    // The top is taken in the parent's client coordinates, so two readings can be compared
    // wherever the container stands on the screen.
    static int Top(CWnd& page)
    {
        CRect rect;
        page.GetWindowRect(&rect);
        page.GetParent()->ScreenToClient(&rect);
        return rect.top;
    }
};
} // namespace

TEST_F(RolloutFixture, WhatIsTakenBackWhileHeldNeverReachesThePage)
{
    ASSERT_TRUE(first.IsWindowVisible());
    const int secondTop = Top(second);
    container.HoldLayout();
    container.EnablePane(1, FALSE);
    EXPECT_FALSE(container.IsPaneEnabled(1)) << "the state is recorded at once";
    EXPECT_TRUE(first.IsWindowVisible()) << "the page waits";
    EXPECT_TRUE(first.IsWindowEnabled());
    container.EnablePane(1, TRUE);
    container.ReleaseLayout();
    EXPECT_TRUE(first.changes.empty()) << "disabled and enabled again while held: the page saw neither";
    EXPECT_EQ(Top(second), secondTop);

    // Held twice, a change waits for the outer release; then the page closes and the next moves up.
    container.HoldLayout();
    container.HoldLayout();
    container.EnablePane(1, FALSE);
    // Two holds less one release leave one, so the page must still be visible here.
    container.ReleaseLayout();
    EXPECT_TRUE(first.IsWindowVisible());
    container.ReleaseLayout();
    EXPECT_FALSE(first.IsWindowVisible());
    EXPECT_FALSE(first.IsWindowEnabled());
    EXPECT_LT(Top(second), secondTop);
    // A release without a hold does nothing (and does not spoil the next hold).
    container.ReleaseLayout();
    // If the spare release had taken a count from 0 to -1, this hold would only bring it back to 0
    // and the next change would reach the page at once.
    container.HoldLayout();
    container.EnablePane(1, TRUE);
    EXPECT_FALSE(first.IsWindowVisible());
    container.ReleaseLayout();
    EXPECT_TRUE(first.IsWindowVisible());
    EXPECT_EQ(Top(second), secondTop);
}

TEST_F(RolloutFixture, AnIdleHoldEndsAtItsReleaseOrWithTheWaitingMessages)
{
    container.HoldLayoutUntilIdle();
    container.HoldLayoutUntilIdle(); // taken once
    container.EnablePane(1, FALSE);
    EXPECT_TRUE(container.IsLayoutHeld());
    afx::PumpPending();
    EXPECT_FALSE(container.IsLayoutHeld());
    EXPECT_FALSE(first.IsWindowVisible()) << "applied by the message loop";

    container.HoldLayoutUntilIdle();
    container.EnablePane(1, TRUE);
    // This ends the hold before the message loop runs, so the release that was posted for it is
    // still waiting in the queue when the next hold is taken.
    container.ReleaseIdleHold();
    EXPECT_FALSE(container.IsLayoutHeld());
    EXPECT_TRUE(first.IsWindowVisible());
    container.HoldLayout();
    afx::PumpPending(); // the posted release finds its hold gone: the caller's own hold stays
    EXPECT_TRUE(container.IsLayoutHeld());
    container.ReleaseLayout();
    EXPECT_FALSE(container.IsLayoutHeld());
}

TEST_F(RolloutFixture, TheCaptionsRepaintOnlyWhenTheyChange)
{
    // Painting first empties the update region, so what GetUpdateRect reports afterwards comes
    // from the call just before it.
    container.UpdateWindow();
    CRect waiting;
    container.RecalcLayout();
    EXPECT_FALSE(container.GetUpdateRect(&waiting)) << "laid out again as it was";
    container.ExpandPane(2, FALSE);
    EXPECT_TRUE(container.GetUpdateRect(&waiting)) << "the second caption's mark changed";
    // The expand's repaint is cleared here; otherwise the check after EnablePane would pass
    // without it.
    container.UpdateWindow();
    container.EnablePane(1, FALSE);
    EXPECT_TRUE(container.GetUpdateRect(&waiting)) << "the first page closed: the second caption moved up";
}
