// Docking panes on a site window: panes by id with sides and neighbours, windows attached when a pane is
// shown, tabs, closing that the site may refuse, and layouts saved and loaded by name.
#include "XtpTestSite.h"

#include "afx/WndImpl.h"

#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

using namespace xtptest;

namespace
{
struct PanesFixture : ::testing::Test
{
    CWinApp app{"xtppanes"};
    TestSite site;
    CWnd view;
    std::map<int, std::unique_ptr<CWnd>> windows; // the window of each pane id, made when the pane shows

    void SetUp() override
    {
        ASSERT_TRUE(site.Open(1000, 700));
        ASSERT_TRUE(view.Create("AfxWnd", "view", WS_CHILD | WS_VISIBLE, RECT{0, 0, 1, 1}, &site, AFX_IDW_PANE_FIRST));
        site.onPaneNotify = [this](WPARAM code, LPARAM lParam) -> LRESULT
        {
            if (code != XTP_DPN_SHOWWINDOW)
                return 0;
            auto* pane = reinterpret_cast<CXTPDockingPane*>(lParam);
            if (pane->GetChild())
                return 1;
            auto& w = windows[pane->GetID()];
            if (!w)
            {
                w = std::make_unique<CWnd>();
                w->Create("AfxWnd", "pane", WS_CHILD, RECT{0, 0, 1, 1}, &site, 1000 + pane->GetID());
            }
            pane->Attach(w.get());
            return 1;
        };
        ASSERT_TRUE(site.panes.InstallDockingPanes(&site));
    }

    // The fixed panes of the analysis program's main frame, as it builds them.
    void BuildPanes()
    {
        CXTPDockingPaneManager& m = site.panes;
        CXTPDockingPane* p1 = m.CreatePane(1, CRect(0, 0, 250, 500), xtpPaneDockLeft);
        CXTPDockingPane* p2 = m.CreatePane(2, CRect(0, 0, 250, 250), xtpPaneDockLeft);
        m.DockPane(p2, xtpPaneDockBottom, p1);
        CXTPDockingPane* p3 = m.CreatePane(3, CRect(0, 0, 150, 500), xtpPaneDockRight);
        CXTPDockingPane* p4 = m.CreatePane(4, CRect(0, 0, 250, 250), xtpPaneDockRight);
        m.DockPane(p4, xtpPaneDockBottom, p3);
        CXTPDockingPane* p5 = m.CreatePane(5, CRect(0, 0, 250, 200), xtpPaneDockBottom);
        const char* titles[] = {"", "Tools Panel", "Analysis Objects", "Scale", "View Finder", "Messages Window"};
        for (int id = 1; id <= 5; ++id)
        {
            m.FindPane(id)->SetTitle(titles[id]);
            m.FindPane(id)->SetOptions(id == 4 ? 1 : 5);
        }
        ASSERT_NE(p5, nullptr);
    }

    CRect WindowRect(int id)
    {
        CRect r;
        windows.at(id)->GetWindowRect(&r);
        site.ScreenToClient(&r);
        return r;
    }
};
} // namespace

TEST_F(PanesFixture, PanesDockAtTheirSidesAndBesideTheirNeighbours)
{
    BuildPanes();
    for (int id = 1; id <= 5; ++id)
    {
        ASSERT_TRUE(windows.count(id)) << "pane " << id << " asked for its window";
        EXPECT_TRUE(windows[id]->IsWindowVisible());
        EXPECT_EQ(WindowRect(id), site.panes.FindPane(id)->GetPaneWindowRect());
    }
    const CRect r1 = WindowRect(1), r2 = WindowRect(2), r3 = WindowRect(3), r4 = WindowRect(4), r5 = WindowRect(5);
    EXPECT_EQ(r1.left, 0);
    EXPECT_LE(r1.right, 250);
    EXPECT_GT(r2.top, r1.bottom) << "pane 2 below pane 1";
    EXPECT_EQ(r2.left, r1.left);
    EXPECT_EQ(r3.right, 1000);
    EXPECT_GT(r4.top, r3.bottom);
    EXPECT_EQ(r5.bottom, 700);
    EXPECT_GE(r5.left, r1.right) << "the bottom pane takes what the side panes left";
    CRect viewRect;
    view.GetWindowRect(&viewRect);
    site.ScreenToClient(&viewRect);
    EXPECT_GE(viewRect.left, r1.right);
    EXPECT_LE(viewRect.right, r3.left);
    EXPECT_LE(viewRect.bottom, r5.top);
}

TEST_F(PanesFixture, APaneDockedBelowAMiddlePaneLeavesItItsSize)
{
    BuildPanes();
    const CRect r1 = WindowRect(1), r2 = WindowRect(2);
    // A third pane below pane 2 (as Comments below Analysis Objects): pane 2 keeps its height and
    // the new pane takes its room from pane 1, which keeps at least two thirds of its own.
    CXTPDockingPaneManager& m = site.panes;
    CXTPDockingPane* p6 = m.CreatePane(6, CRect(0, 0, 250, 150), xtpPaneDockBottom, m.FindPane(2));
    ASSERT_NE(p6, nullptr);
    p6->SetTitle("Comments");
    p6->SetOptions(5);
    m.RecalcFrameLayout();
    const CRect n1 = WindowRect(1), n2 = WindowRect(2), n6 = WindowRect(6);
    EXPECT_EQ(r2.Height(), n2.Height());
    EXPECT_GT(n6.top, n2.bottom);
    EXPECT_GT(n2.top, n1.bottom);
    EXPECT_EQ(r1.top, n1.top);
    EXPECT_LT(n1.Height(), r1.Height());
    EXPECT_GE(n1.Height(), r1.Height() * 2 / 3 - 40);
    EXPECT_LE(n6.bottom, 700);
}

TEST_F(PanesFixture, ACrowdedColumnKeepsTheMinimumTrackSizesAndSharesTheRest)
{
    BuildPanes();
    CXTPDockingPaneManager& m = site.panes;
    // As at the program's start with a single picture: Comments (150) and then Notations (200)
    // below the analysis objects, in a column of 700 pixels that the four want 1100 of. The tools
    // panel keeps its first page (300) and the analysis objects their rows (160).
    m.FindPane(1)->SetMinTrackSize(CSize(0, 300));
    m.FindPane(2)->SetMinTrackSize(CSize(0, 160));
    for (auto [id, height] : {std::pair{6, 150}, std::pair{24, 200}})
    {
        CXTPDockingPane* p = m.CreatePane(id, CRect(0, 0, 250, height), xtpPaneDockBottom, m.FindPane(2));
        ASSERT_NE(p, nullptr);
        p->SetOptions(5);
    }
    m.RecalcFrameLayout();
    const CRect r1 = WindowRect(1), r2 = WindowRect(2), r6 = WindowRect(6), r24 = WindowRect(24);
    EXPECT_EQ(r1.Height(), 300);
    EXPECT_EQ(r2.Height(), 160);
    // The two newcomers share what is left, in proportion to what they want (a caption each on top).
    EXPECT_LT(r2.bottom, r24.top);
    EXPECT_LT(r24.bottom, r6.top);
    EXPECT_EQ(r6.bottom, 700);
    EXPECT_NEAR((r24.Height() + 18) * 150, (r6.Height() + 18) * 200, 150 * 10);
    // A column too short for the minimums leaves each newcomer its caption at least.
    m.FindPane(1)->SetMinTrackSize(CSize(0, 550));
    m.RecalcFrameLayout();
    EXPECT_EQ(WindowRect(1).Height(), 550);
    for (int id : {2, 24, 6})
        EXPECT_FALSE(m.GetCaptionRect(id).IsRectEmpty()) << id;
}

TEST_F(PanesFixture, LayoutLoadedBackRestoresPlacesAndClosedPanes)
{
    BuildPanes();
    site.panes.ClosePane(5);
    const CRect before2 = site.panes.FindPane(2)->GetPaneWindowRect();
    {
        std::unique_ptr<CXTPDockingPaneLayout> layout(site.panes.CreateLayout());
        site.panes.GetLayout(layout.get());
        layout->Save("PanesA");
    }

    // The user moves pane 2 under pane 3, makes pane 4 a tab of pane 1, shows 5 and closes 1.
    CXTPDockingPaneManager& m = site.panes;
    m.DockPane(m.FindPane(2), xtpPaneDockBottom, m.FindPane(3));
    m.AttachPane(m.FindPane(4), m.FindPane(1));
    m.ShowPane(5);
    m.ClosePane(1);
    m.FindPane(3)->SetTitle("renamed");
    EXPECT_FALSE(m.IsPaneClosed(5));
    EXPECT_TRUE(m.IsPaneClosed(1));
    EXPECT_NE(m.FindPane(2)->GetPaneWindowRect(), before2);

    std::unique_ptr<CXTPDockingPaneLayout> loaded(m.CreateLayout());
    ASSERT_TRUE(loaded->Load("PanesA"));
    const size_t notesBefore = site.paneNotes.size();
    ASSERT_TRUE(m.SetLayout(loaded.get()));
    for (size_t i = notesBefore; i < site.paneNotes.size(); ++i)
        EXPECT_NE(site.paneNotes[i].first, static_cast<WPARAM>(XTP_DPN_CLOSEPANE)) << "loading asks nobody";
    EXPECT_EQ(site.layoutAppliedCount, 1);
    EXPECT_TRUE(m.IsPaneClosed(5));
    EXPECT_FALSE(windows[5]->IsWindowVisible());
    for (int id = 1; id <= 4; ++id)
    {
        EXPECT_FALSE(m.IsPaneClosed(id)) << id;
        EXPECT_TRUE(windows[id]->IsWindowVisible()) << id;
    }
    EXPECT_EQ(m.FindPane(2)->GetPaneWindowRect(), before2);
    EXPECT_EQ(m.GetTabs(m.FindPane(4)).size(), 1u) << "pane 4 has its own group again";
    EXPECT_EQ(m.FindPane(3)->GetTitle(), "Scale");
    EXPECT_EQ(m.FindPane(4)->GetOptions(), 1u);

    // A layout loads panes that do not exist yet.
    CXTPDockingPaneManager other;
    TestSite otherSite;
    ASSERT_TRUE(otherSite.Open());
    other.InstallDockingPanes(&otherSite);
    ASSERT_TRUE(other.SetLayout(loaded.get()));
    EXPECT_EQ(other.GetPaneCount(), 5);
    EXPECT_TRUE(other.IsPaneClosed(5));
}

TEST_F(PanesFixture, TheSiteMayRefuseAClose)
{
    BuildPanes();
    bool refuse = true;
    site.onPaneNotify = [&](WPARAM code, LPARAM lParam) -> LRESULT
    {
        if (code == XTP_DPN_CLOSEPANE && reinterpret_cast<CXTPDockingPane*>(lParam)->GetID() == 3 && refuse)
            return -1;
        return 0;
    };
    CXTPDockingPane* p3 = site.panes.FindPane(3);
    p3->Close();
    EXPECT_FALSE(p3->IsClosed());
    EXPECT_TRUE(windows[3]->IsWindowVisible());
    EXPECT_FALSE(site.panes.ClosePane(3));
    refuse = false;
    EXPECT_TRUE(site.panes.ClosePane(3));
    EXPECT_TRUE(p3->IsClosed());
    EXPECT_FALSE(windows[3]->IsWindowVisible());
    // The closed pane's neighbour takes its place.
    EXPECT_EQ(site.panes.FindPane(4)->GetPaneWindowRect().right, 1000);
    EXPECT_LT(site.panes.FindPane(4)->GetPaneWindowRect().top, 40);
    ASSERT_GE(site.paneNotes.size(), 2u);
    EXPECT_EQ(site.paneNotes.back(), std::make_pair(static_cast<WPARAM>(XTP_DPN_PANECLOSED), 3));
}

TEST_F(PanesFixture, TabsShowOneWindowAtATime)
{
    BuildPanes();
    CXTPDockingPaneManager& m = site.panes;
    ASSERT_TRUE(m.AttachPane(m.FindPane(5), m.FindPane(1)));
    EXPECT_EQ(m.GetTabs(m.FindPane(1)).size(), 2u);
    EXPECT_TRUE(windows[5]->IsWindowVisible()) << "the attached pane comes to the front";
    EXPECT_FALSE(windows[1]->IsWindowVisible());
    m.ShowPane(1);
    EXPECT_TRUE(windows[1]->IsWindowVisible());
    EXPECT_FALSE(windows[5]->IsWindowVisible());
    EXPECT_TRUE(m.FindPane(5)->GetPaneWindowRect().IsRectEmpty());

    // The site may cancel a docking action.
    site.onPaneNotify = [](WPARAM code, LPARAM lParam) -> LRESULT
    {
        if (code == XTP_DPN_ACTION)
            reinterpret_cast<XTP_DOCKINGPANE_ACTION*>(lParam)->bCancel = TRUE;
        return 0;
    };
    EXPECT_FALSE(m.DockPane(m.FindPane(5), xtpPaneDockTop));
    EXPECT_EQ(m.GetTabs(m.FindPane(5)).size(), 2u);
}

TEST(XtpPaneLayoutText, RefusesWhatIsNotALayout)
{
    CXTPDockingPaneLayout layout(nullptr);
    ASSERT_TRUE(layout.FromText("DockingPaneLayout 1\nP 1 5 0 0 0 0 Tools\nG 0 -1 250 500 1 1 1\n"));
    EXPECT_EQ(layout.GetPaneCount(), 1);
    const char* bad[] = {
        "",
        "DockingPaneLayout 2\nP 1 5 0 0 0 0 T\nG 0 -1 250 500 1 1 1\n",
        "DockingPaneLayout 1\n",                                                         // no pane
        "DockingPaneLayout 1\nP 1 5 0 0 0 1 T\nG 0 -1 250 500 1 1 1\n",                  // group out of range
        "DockingPaneLayout 1\nP 1 5 0 0 0 0 T\nG 7 -1 250 500 1 1 1\n",                  // no such side
        "DockingPaneLayout 1\nP 1 5 0 0 0 0 T\nG 0 0 250 500 1 1 1\n",                   // own neighbour
        "DockingPaneLayout 1\nP 1 5 0 0 0 0 T\nG 0 -1 250 500 1 9999 1\n",               // count beyond the line
        "DockingPaneLayout 1\nP 1 5 0 0 0 0 T\nG 0 -1 250 500 1 1 2\n",                  // unknown pane in a group
        "DockingPaneLayout 1\nP 1 5 0 0 0 0 T\nP 1 5 0 0 0 0 T\nG 0 -1 250 500 1 1 1\n", // the same id twice
        "DockingPaneLayout 1\nP 1 5 2 0 0 0 T\nG 0 -1 250 500 1 1 1\n",                  // closed is 0 or 1
        "DockingPaneLayout 1\nP 1 5 0 0 0 0 T\nG 0 -1 250 99999999 1 1 1\n",             // absurd size
        "DockingPaneLayout 1\nP x 5 0 0 0 0 T\nG 0 -1 250 500 1 1 1\n",
        "DockingPaneLayout 1\nQ 1\n",
    };
    for (const char* text : bad)
    {
        CXTPDockingPaneLayout l(nullptr);
        EXPECT_FALSE(l.FromText(text)) << text;
        EXPECT_FALSE(l.IsValid());
    }
    // A title keeps line breaks and backslashes through the text form.
    CXTPDockingPaneLayout titled(nullptr);
    ASSERT_TRUE(titled.FromText("DockingPaneLayout 1\nP 1 5 0 0 0 0 a\\nb\\\\c\nG 0 -1 250 500 1 1 1\n"));
    CXTPDockingPaneLayout again(nullptr);
    ASSERT_TRUE(again.FromText(titled.ToText()));
    EXPECT_EQ(again.ToText(), titled.ToText());
}

TEST_F(PanesFixture, TrackSizesBoundAGroupsSize)
{
    BuildPanes();
    CXTPDockingPane* tools = site.panes.FindPane(1);
    tools->SetMinTrackSize(CSize(320, 0));
    site.panes.RecalcFrameLayout();
    EXPECT_EQ(tools->GetPaneWindowRect().Width(), 320);
    tools->SetMinTrackSize(CSize(0, 0));
    tools->SetMaxTrackSize(CSize(180, 32000));
    site.panes.RecalcFrameLayout();
    EXPECT_EQ(tools->GetPaneWindowRect().Width(), 180);
}

// The user drags the splitter beside a docked pane with the mouse (Qt's own events on the site's window).
TEST_F(PanesFixture, DraggingASplitterResizesThePaneAndTheLayoutKeepsTheSize)
{
    CXTPDockingPaneManager& m = site.panes;
    m.CreatePane(1, CRect(0, 0, 200, 400), xtpPaneDockLeft);
    m.CreatePane(3, CRect(0, 0, 150, 400), xtpPaneDockRight);
    site.RepositionSite();
    quarnet::afx::PumpPending();
    QWindow* window = quarnet::afx::detail::WidgetOf(site.GetSafeHwnd())->windowHandle();
    ASSERT_NE(window, nullptr);
    const auto drag = [&](int paneId, int dx, bool escape)
    {
        const CPoint from = m.GetSplitterRect(paneId).CenterPoint();
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(from.x, from.y));
        quarnet::afx::PumpPending();
        QTest::mouseMove(window, QPoint(from.x + dx / 2, from.y));
        quarnet::afx::PumpPending();
        QTest::mouseMove(window, QPoint(from.x + dx, from.y));
        quarnet::afx::PumpPending();
        if (escape)
        {
            QTest::keyClick(quarnet::afx::detail::WidgetOf(site.GetSafeHwnd()), Qt::Key_Escape);
            quarnet::afx::PumpPending();
        }
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(from.x + dx, from.y));
        quarnet::afx::PumpPending();
    };
    ASSERT_FALSE(m.GetSplitterRect(1).IsRectEmpty());
    const int width1 = m.FindPane(1)->GetPaneWindowRect().Width();
    const int width3 = m.FindPane(3)->GetPaneWindowRect().Width();
    drag(1, 40, false);
    EXPECT_EQ(m.FindPane(1)->GetPaneWindowRect().Width(), width1 + 40);
    // A pane on the right widens when its splitter goes left.
    drag(3, -25, false);
    EXPECT_EQ(m.FindPane(3)->GetPaneWindowRect().Width(), width3 + 25);

    std::unique_ptr<CXTPDockingPaneLayout> layout(m.CreateLayout());
    m.GetLayout(layout.get());
    layout->Save("Dragged");
    // Escape during a drag puts the size back.
    drag(1, -60, true);
    EXPECT_EQ(m.FindPane(1)->GetPaneWindowRect().Width(), width1 + 40);
    drag(1, -60, false);
    EXPECT_EQ(m.FindPane(1)->GetPaneWindowRect().Width(), width1 - 20);

    std::unique_ptr<CXTPDockingPaneLayout> loaded(m.CreateLayout());
    ASSERT_TRUE(loaded->Load("Dragged"));
    ASSERT_TRUE(m.SetLayout(loaded.get()));
    EXPECT_EQ(m.FindPane(1)->GetPaneWindowRect().Width(), width1 + 40) << "the dragged size came back";
    EXPECT_EQ(m.FindPane(3)->GetPaneWindowRect().Width(), width3 + 25);
}

namespace
{
QWindow* SiteWindow(TestSite& site)
{
    return quarnet::afx::detail::WidgetOf(site.GetSafeHwnd())->windowHandle();
}

void Click(TestSite& site, CPoint at)
{
    QTest::mouseClick(SiteWindow(site), Qt::LeftButton, Qt::NoModifier, QPoint(at.x, at.y));
    quarnet::afx::PumpPending();
}
} // namespace

TEST_F(PanesFixture, AFoldedPaneSlidesOutFromItsStripAndPinnedAgainKeepsItsPlace)
{
    BuildPanes();
    CXTPDockingPaneManager& m = site.panes;
    const CRect scale = WindowRect(3), finder = WindowRect(4);

    // The pin in its caption folds the Scale pane away to a tab at the right edge; View Finder takes its place.
    const CRect pin = m.GetPinButtonRect(3);
    ASSERT_FALSE(pin.IsRectEmpty());
    Click(site, pin.CenterPoint());
    ASSERT_TRUE(m.IsPaneHidden(3));
    EXPECT_FALSE(windows[3]->IsWindowVisible());
    const CRect tab = m.GetAutoHideTabRect(3);
    ASSERT_FALSE(tab.IsRectEmpty());
    EXPECT_EQ(tab.right, 999) << "the strip stands at the right edge";
    EXPECT_LT(WindowRect(4).top, finder.top);
    EXPECT_LE(WindowRect(4).right, tab.left);

    // Its tab slides it out over the site, as wide as it was docked; a second click folds it back.
    Click(site, tab.CenterPoint());
    ASSERT_EQ(m.GetSlidingPane(), m.FindPane(3));
    EXPECT_TRUE(windows[3]->IsWindowVisible());
    EXPECT_EQ(WindowRect(3).right, tab.left - 1);
    EXPECT_EQ(WindowRect(3).Width(), scale.Width());
    EXPECT_TRUE(m.IsPaneHidden(3)) << "sliding out does not pin it";
    Click(site, m.GetAutoHideTabRect(3).CenterPoint());
    EXPECT_EQ(m.GetSlidingPane(), nullptr);
    EXPECT_FALSE(windows[3]->IsWindowVisible());

    // A click on the site beside it folds it back as well.
    Click(site, m.GetAutoHideTabRect(3).CenterPoint());
    ASSERT_EQ(m.GetSlidingPane(), m.FindPane(3));
    ASSERT_TRUE(m.OnSiteMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(500, 5)) == FALSE);
    EXPECT_EQ(m.GetSlidingPane(), nullptr);

    // Slid out and pinned with its caption's pin, it is back where it was, above View Finder.
    Click(site, m.GetAutoHideTabRect(3).CenterPoint());
    const CRect slidPin = m.GetPinButtonRect(3);
    ASSERT_FALSE(slidPin.IsRectEmpty());
    Click(site, slidPin.CenterPoint());
    EXPECT_FALSE(m.IsPaneHidden(3));
    EXPECT_EQ(m.GetSlidingPane(), nullptr);
    EXPECT_TRUE(m.GetAutoHideTabRect(3).IsRectEmpty());
    EXPECT_EQ(WindowRect(3), scale);
    EXPECT_EQ(WindowRect(4), finder);
}

TEST_F(PanesFixture, TheToggleCommandFoldsATabAndBringsItBackInFront)
{
    BuildPanes();
    CXTPDockingPaneManager& m = site.panes;
    ASSERT_TRUE(m.AttachPane(m.FindPane(5), m.FindPane(1)));
    m.ShowPane(1);
    const CRect tools = WindowRect(1);
    const auto tabs = m.GetTabs(m.FindPane(1));

    // As the programs' pane commands do: a pane in the auto-hide state is taken out of it, any other put in.
    m.ToggleAutoHide(m.FindPane(1));
    EXPECT_TRUE(m.IsPaneHidden(1));
    EXPECT_TRUE(windows[5]->IsWindowVisible()) << "the other tab comes to the front";
    EXPECT_FALSE(m.GetAutoHideTabRect(1).IsRectEmpty());
    m.ToggleAutoHide(m.FindPane(1));
    EXPECT_FALSE(m.IsPaneHidden(1));
    EXPECT_TRUE(windows[1]->IsWindowVisible());
    EXPECT_FALSE(windows[5]->IsWindowVisible());
    EXPECT_EQ(WindowRect(1), tools);
    EXPECT_EQ(m.GetTabs(m.FindPane(1)), tabs);

    // The folded state survives a layout save and load; a slid-out pane closed is no longer slid out.
    m.ToggleAutoHide(m.FindPane(2));
    std::unique_ptr<CXTPDockingPaneLayout> layout(m.CreateLayout());
    m.GetLayout(layout.get());
    m.ToggleAutoHide(m.FindPane(2));
    ASSERT_TRUE(m.SetLayout(layout.get()));
    EXPECT_TRUE(m.IsPaneHidden(2));
    m.SlideOut(m.FindPane(2));
    ASSERT_EQ(m.GetSlidingPane(), m.FindPane(2));
    EXPECT_TRUE(m.ClosePane(2));
    EXPECT_EQ(m.GetSlidingPane(), nullptr);
    EXPECT_TRUE(m.GetAutoHideTabRect(2).IsRectEmpty());
}

TEST_F(PanesFixture, GalleryAutoHiddenPaneSlidOut)
{
    BuildPanes();
    CXTPDockingPaneManager& m = site.panes;
    m.ToggleAutoHide(m.FindPane(1));
    m.ToggleAutoHide(m.FindPane(2));
    Click(site, m.GetAutoHideTabRect(1).CenterPoint());
    ASSERT_EQ(m.GetSlidingPane(), m.FindPane(1));
    QImage picture = quarnet::afx::detail::WidgetOf(site.GetSafeHwnd())->grab().toImage();
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    const std::string file = std::string(QUARNET_GALLERY_DIR) + "/xtp-pane-slid-out.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(file), "PNG"));
    const CRect caption = m.GetPinButtonRect(1);
    EXPECT_EQ(QColor(picture.pixel(caption.left - 40, caption.top + 2)), QColor(204, 213, 240))
        << "the slid-out pane's caption is drawn over the site";
}

// The user drags a pane by its caption to another side of the site; the site may refuse a side.
TEST_F(PanesFixture, APaneDraggedByItsCaptionDocksAtTheSideItIsDroppedAt)
{
    BuildPanes();
    CXTPDockingPaneManager& m = site.panes;
    // As a scale column does: pane 3 refuses the top and the bottom.
    const auto attach = site.onPaneNotify;
    std::vector<XTPDockingPaneDirection> asked;
    site.onPaneNotify = [&](WPARAM code, LPARAM lParam) -> LRESULT
    {
        if (code == XTP_DPN_ACTION)
        {
            auto* action = reinterpret_cast<XTP_DOCKINGPANE_ACTION*>(lParam);
            if (action->action == xtpPaneActionDocking && action->pPane->GetID() == 3)
            {
                asked.push_back(action->direction);
                action->bCancel = action->direction == xtpPaneDockTop || action->direction == xtpPaneDockBottom;
            }
            return 1;
        }
        return attach(code, lParam);
    };
    site.RepositionSite();
    quarnet::afx::PumpPending();
    CRect client;
    site.GetClientRect(&client);
    const auto drag = [&](int paneId, CPoint to, bool escape = false)
    {
        const CPoint from = m.GetCaptionRect(paneId).CenterPoint();
        QWindow* window = SiteWindow(site);
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(from.x, from.y));
        quarnet::afx::PumpPending();
        QTest::mouseMove(window, QPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
        quarnet::afx::PumpPending();
        QTest::mouseMove(window, QPoint(to.x, to.y));
        quarnet::afx::PumpPending();
        if (escape)
        {
            QTest::keyClick(quarnet::afx::detail::WidgetOf(site.GetSafeHwnd()), Qt::Key_Escape);
            quarnet::afx::PumpPending();
        }
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(to.x, to.y));
        quarnet::afx::PumpPending();
    };
    ASSERT_FALSE(m.GetCaptionRect(3).IsRectEmpty());
    const CRect scale = m.FindPane(3)->GetPaneWindowRect();
    ASSERT_EQ(scale.right, client.right);

    // Top and bottom are refused: the pane stays where it was.
    drag(3, CPoint(client.Width() / 2, 5));
    drag(3, CPoint(client.Width() / 2, client.bottom - 5));
    EXPECT_EQ(asked, (std::vector<XTPDockingPaneDirection>{xtpPaneDockTop, xtpPaneDockBottom}));
    EXPECT_EQ(m.FindPane(3)->GetPaneWindowRect(), scale);

    // Released outside the site, or with Escape pressed on the way: nothing is asked, nothing moves.
    drag(3, CPoint(client.right + 200, client.Height() / 2));
    drag(3, CPoint(5, client.Height() / 2), true);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(m.FindPane(3)->GetPaneWindowRect(), scale);

    // The left side is accepted: the pane leaves its neighbour and docks at the left.
    drag(3, CPoint(5, client.Height() / 2));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked.back(), xtpPaneDockLeft);
    const CRect moved = m.FindPane(3)->GetPaneWindowRect();
    EXPECT_LT(moved.right, client.Width() / 2) << "beside the panes already at the left";
    EXPECT_TRUE(windows[3]->IsWindowVisible());
    EXPECT_EQ(m.FindPane(4)->GetPaneWindowRect().right, client.right) << "its old neighbour keeps the right side";

    // A press and release without moving stays a click (the pane comes to the front, nothing docks).
    const CPoint at = m.GetCaptionRect(3).CenterPoint();
    Click(site, at);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(m.FindPane(3)->GetPaneWindowRect(), moved);
}

TEST_F(PanesFixture, AStripIsRepaintedWhenWhatItShowsChangesNotAtEveryLayout)
{
    BuildPanes();
    CXTPDockingPaneManager& m = site.panes;
    ASSERT_TRUE(m.AttachPane(m.FindPane(5), m.FindPane(1)));
    std::vector<CWnd*> strips;
    // The strips: the site's shown children that are neither the view nor a pane's window, as
    // high as a caption or a row of tabs.
    for (CWnd* w = site.GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT))
    {
        CRect r;
        w->GetWindowRect(&r);
        bool paneWindow = w == &view;
        for (auto& [id, window] : windows)
            paneWindow = paneWindow || window.get() == w;
        if (!paneWindow && w->IsWindowVisible() && r.Height() > 0 && r.Height() <= 30)
            strips.push_back(w);
    }
    ASSERT_GE(strips.size(), 4u) << "captions of four groups and the tabs of the first";
    auto waiting = [&]
    {
        int count = 0;
        for (CWnd* w : strips)
        {
            CRect r;
            count += w->GetUpdateRect(&r) ? 1 : 0;
        }
        return count;
    };
    for (CWnd* w : strips)
        w->UpdateWindow();
    ASSERT_EQ(waiting(), 0);
    m.RecalcFrameLayout();
    EXPECT_EQ(waiting(), 0) << "laid out again as they were";
    m.ShowPane(1);
    EXPECT_EQ(waiting(), 2) << "the other pane in front: the group's caption and tabs";
}

TEST_F(PanesFixture, ShowingAPaneOnShowInFrontLaysNothingOutAgain)
{
    BuildPanes();
    CXTPDockingPaneManager& m = site.panes;
    m.ShowPane(1);
    m.ClosePane(5);
    const CRect laidOut = WindowRect(1);
    // A window moved aside stays where it is while nothing changes in the layout ...
    windows.at(1)->MoveWindow(3, 4, 50, 60);
    m.ShowPane(1);
    m.ShowPane(1, FALSE);
    EXPECT_EQ(WindowRect(1), CRect(3, 4, 53, 64));
    EXPECT_EQ(site.paneNotes.back(), (std::pair<WPARAM, int>(XTP_DPN_SHOWWINDOW, 1))) << "still told";
    // ... and a pane that comes back lays the frame out again.
    m.ShowPane(5);
    EXPECT_EQ(WindowRect(1), laidOut);
}
