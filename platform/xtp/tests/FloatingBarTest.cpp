// Floating command bars driven through Qt's own mouse and key events: a double click on the gripper
// floats a bar, its caption drags it (Escape puts it back), a double click on the caption docks it
// back where it was; a saved floating bar on a screen that is gone comes back on screen; a gallery
// picture of a floating bar.
#include "XtpTestSite.h"

#include "afx/Monitor.h"
#include "afx/WndImpl.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace xtptest;

namespace
{
const UINT kTools[] = {TID_EXPLORE, TID_FILE_OPEN, 0, TID_REPORT};

struct FloatingBars : ::testing::Test
{
    CWinApp app{"xtpfloat"};
    TestSite site;
    CXTPToolBar* first = nullptr;
    CXTPToolBar* tools = nullptr;
    CXTPToolBar* last = nullptr;
    CWnd view;

    void SetUp() override
    {
        RegisterTestResources();
        ASSERT_TRUE(site.Open(600, 400));
        CXTPCommandBars* bars = site.GetCommandBars();
        for (auto [bar, title, id] :
             {std::tuple{&first, "Image View", 10u}, {&tools, "Tools", 11u}, {&last, "Report", 12u}})
        {
            *bar = bars->Add(title, xtpBarTop);
            (*bar)->SetBarID(id);
            ASSERT_TRUE((*bar)->SetButtons(kTools, static_cast<int>(std::size(kTools))));
        }
        ASSERT_TRUE(view.Create("AfxWnd", "view", WS_CHILD | WS_VISIBLE, RECT{0, 0, 1, 1}, &site, AFX_IDW_PANE_FIRST));
        site.RepositionSite();
        Pump();
    }

    static void Pump() { quarnet::afx::PumpPending(); }
    static QWidget* Widget(CWnd& w) { return quarnet::afx::detail::WidgetOf(w.GetSafeHwnd()); }
    static QWindow* TopWindow(CWnd& w) { return Widget(w)->window()->windowHandle(); }
    CRect InSite(CWnd& w)
    {
        CRect r;
        w.GetWindowRect(&r);
        site.ScreenToClient(&r);
        return r;
    }
    // A double click on the docked bar's gripper, given to the site's window where the bar stands.
    void DoubleClickGripper(CXTPToolBar* bar)
    {
        const CRect r = InSite(*bar);
        QTest::mouseDClick(TopWindow(site), Qt::LeftButton, Qt::NoModifier, QPoint(r.left + 3, r.top + r.Height() / 2));
        Pump();
    }
    // A point of the floating frame's caption, in the frame's own coordinates.
    static QPoint Caption(CWnd& frame)
    {
        CRect r;
        frame.GetClientRect(&r);
        return QPoint(r.Width() / 2, 6);
    }
};
} // namespace

TEST_F(FloatingBars, AFloatedBarDraggedAndDockedBackSitsWhereItWas)
{
    const CRect docked = InSite(*tools), lastDocked = InSite(*last), viewBefore = InSite(view);
    DoubleClickGripper(tools);
    ASSERT_EQ(tools->GetPosition(), xtpBarFloating);
    CWnd* frame = tools->GetFloatingFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_EQ(tools->GetParent(), frame);
    EXPECT_EQ(InSite(*last).top, docked.top) << "the bar below moves up into the free row";
    EXPECT_EQ(InSite(view).top, viewBefore.top - docked.Height());

    // Dragging the caption by (60, 30) moves the frame; a drag ended with Escape puts it back.
    CRect before;
    frame->GetWindowRect(&before);
    QWindow* fw = TopWindow(*frame);
    const QPoint grip = Caption(*frame);
    QTest::mousePress(fw, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(fw, grip + QPoint(30, 15));
    QTest::mouseMove(fw, grip + QPoint(60, 30));
    QTest::mouseRelease(fw, Qt::LeftButton, Qt::NoModifier, grip + QPoint(60, 30));
    Pump();
    CRect moved;
    frame->GetWindowRect(&moved);
    EXPECT_EQ(moved.TopLeft(), before.TopLeft() + CSize(60, 30));
    QTest::mousePress(fw, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(fw, grip + QPoint(-40, 10));
    QTest::keyClick(Widget(*frame), Qt::Key_Escape);
    QTest::mouseRelease(fw, Qt::LeftButton, Qt::NoModifier, grip + QPoint(-40, 10));
    Pump();
    CRect afterEscape;
    frame->GetWindowRect(&afterEscape);
    EXPECT_EQ(afterEscape, moved);

    // The floating bar's buttons still reach the site.
    const CRect explore = tools->GetControls()->FindControl(static_cast<int>(TID_EXPLORE))->GetRect();
    QTest::mouseClick(Widget(*tools), Qt::LeftButton, Qt::NoModifier,
                      QPoint(explore.CenterPoint().x, explore.CenterPoint().y));
    Pump();
    EXPECT_EQ(site.commands, std::vector<UINT>{TID_EXPLORE});

    // A double click on the caption docks it back in its row; floated again, it stands where it floated.
    QTest::mouseDClick(fw, Qt::LeftButton, Qt::NoModifier, Caption(*frame));
    Pump();
    EXPECT_EQ(tools->GetPosition(), xtpBarTop);
    EXPECT_FALSE(frame->IsWindowVisible());
    EXPECT_EQ(InSite(*tools), docked);
    EXPECT_EQ(InSite(*last), lastDocked);
    EXPECT_EQ(InSite(view), viewBefore);
    tools->SetPosition(xtpBarFloating);
    ASSERT_NE(tools->GetFloatingFrame(), nullptr);
    CRect again;
    tools->GetFloatingFrame()->GetWindowRect(&again);
    EXPECT_EQ(again, moved);
    tools->SetPosition(xtpBarBottom);
    EXPECT_EQ(InSite(*tools).bottom, 400) << "docked at another side when asked";
}

TEST_F(FloatingBars, AFloatingBarSavedOnAScreenThatIsGoneComesBackOnScreen)
{
    CXTPCommandBars* bars = site.GetCommandBars();
    RECT far{20000, -9000, 20100, -8950};
    ASSERT_TRUE(bars->FloatCommandBar(tools, &far));
    bars->SaveBarState("Settings\\Float");
    // The profile says where it floated, even off every screen now.
    const CString saved = app.GetProfileString("Settings\\Float", "Bar1", "");
    bars->DockCommandBar(tools);
    ASSERT_EQ(tools->GetPosition(), xtpBarTop);
    app.WriteProfileString("Settings\\Float", "Bar1", "11 1 4 20000 -9000 20200 -8950 0");

    ASSERT_TRUE(bars->LoadBarState("Settings\\Float", TRUE));
    ASSERT_EQ(tools->GetPosition(), xtpBarFloating);
    CRect r;
    tools->GetFloatingFrame()->GetWindowRect(&r);
    HMONITOR monitor = MonitorFromRect(&r, MONITOR_DEFAULTTONULL);
    ASSERT_NE(monitor, nullptr) << "on a screen";
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMonitorInfo(monitor, &info));
    CRect work(info.rcWork), inside;
    EXPECT_TRUE(inside.IntersectRect(&work, &r) && inside == r) << "wholly inside the work area";
    EXPECT_FALSE(saved.IsEmpty());

    // Docked back, it goes to the side it floated from; a spoiled floating entry is left out.
    bars->DockCommandBar(tools);
    EXPECT_EQ(tools->GetPosition(), xtpBarTop);
    for (const char* bad : {"11 1 4 5 5 1 1 0", "11 1 4 0 0 100 50 9", "11 1 4 0 0 100", "11 1 5"})
    {
        app.WriteProfileString("Settings\\Float", "Bar1", bad);
        bars->LoadBarState("Settings\\Float", TRUE);
        EXPECT_EQ(tools->GetPosition(), xtpBarTop) << bad;
    }
}

TEST_F(FloatingBars, GalleryFloatingBar)
{
    for (CXTPToolBar* bar : {first, tools, last})
        for (auto [id, caption] : {std::pair{TID_EXPLORE, "Explore"}, {TID_FILE_OPEN, "Open"}, {TID_REPORT, "Report"}})
        {
            CXTPControl* c = bar->GetControls()->FindControl(static_cast<int>(id));
            c->SetCaption(caption);
            c->SetStyle(xtpButtonCaption);
        }
    CRect siteRect;
    site.GetWindowRect(&siteRect);
    const RECT at{siteRect.left + 150, siteRect.top + 160, siteRect.left + 300, siteRect.top + 200};
    ASSERT_TRUE(site.GetCommandBars()->FloatCommandBar(tools, &at));
    Pump();
    QImage picture = Widget(site)->grab().toImage();
    CWnd* frame = tools->GetFloatingFrame();
    CRect fr;
    frame->GetWindowRect(&fr);
    site.ScreenToClient(&fr);
    {
        QPainter p(&picture);
        p.drawPixmap(fr.left, fr.top, Widget(*frame)->grab());
    }
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    const std::string file = std::string(QUARNET_GALLERY_DIR) + "/xtp-floating-bar.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(file), "PNG"));
    EXPECT_EQ(QColor(picture.pixel(fr.left + 2, fr.top + 4)), QColor(106, 129, 173)) << "the frame's caption";
}

TEST_F(FloatingBars, TheGripperDraggedOffTheBarFloatsItThere)
{
    const CRect r = InSite(*tools);
    const QPoint grip(r.left + 3, r.top + r.Height() / 2);
    // Released on the bar itself: nothing happens.
    QTest::mousePress(TopWindow(site), Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(TopWindow(site), grip + QPoint(2, 1));
    QTest::mouseRelease(TopWindow(site), Qt::LeftButton, Qt::NoModifier, grip + QPoint(2, 1));
    Pump();
    EXPECT_EQ(tools->GetPosition(), xtpBarTop);
    EXPECT_TRUE(site.commands.empty());

    QTest::mousePress(TopWindow(site), Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(TopWindow(site), QPoint(300, 250));
    QTest::mouseRelease(TopWindow(site), Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
    Pump();
    ASSERT_EQ(tools->GetPosition(), xtpBarFloating);
    CRect frame;
    tools->GetFloatingFrame()->GetWindowRect(&frame);
    site.ScreenToClient(&frame);
    EXPECT_EQ(frame.TopLeft(), CPoint(288, 242));
    EXPECT_TRUE(site.commands.empty());
}
