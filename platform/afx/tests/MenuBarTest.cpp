// The menu bar the window layer draws for a top-level frame with a menu and no command bars: the strip takes
// its height from the client area, a click on a title opens that popup and its choice reaches the frame as a
// command, and removing the menu gives the client area back.
#include "afx/FrameWnd.h"
#include "afx/Menu.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "afx/WndCore.h"

#include "testsupport/ModalScript.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr UINT IDR_BARFRAME = 470;
enum : UINT
{
    IDM_BAR_OPEN = 32400,
    IDM_BAR_ZOOM,
};

class BarFrame : public CFrameWnd
{
public:
    std::vector<UINT> commands;
    std::vector<int> heights; // client heights told by WM_SIZE
    void OnOpen() { commands.push_back(IDM_BAR_OPEN); }
    void OnZoom() { commands.push_back(IDM_BAR_ZOOM); }
    void OnSize(UINT type, int cx, int cy)
    {
        CFrameWnd::OnSize(type, cx, cy);
        heights.push_back(cy);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BarFrame, CFrameWnd)
ON_COMMAND(IDM_BAR_OPEN, OnOpen)
ON_COMMAND(IDM_BAR_ZOOM, OnZoom)
ON_WM_SIZE()
END_MESSAGE_MAP()

RECT ClientOf(CWnd& w)
{
    RECT r{};
    w.GetClientRect(&r);
    return r;
}
} // namespace

TEST(MenuBar, FrameWithoutCommandBarsShowsItsMenuAndAClickedTitleDeliversTheCommand)
{
    CWinApp app("afxmenubar");
    quarnet::afx::RegisterMenu(nullptr, IDR_BARFRAME,
                               {
                                   {"&File", 0, MF_POPUP, {{"&Open...", IDM_BAR_OPEN}}},
                                   {"&View", 0, MF_POPUP, {{"&Zoom", IDM_BAR_ZOOM}}},
                               });
    const RECT place{30, 30, 430, 330};
    // Frames delete themselves when their window goes.
    auto* plainFrame = new BarFrame;
    BarFrame& plain = *plainFrame;
    ASSERT_TRUE(plain.Create(nullptr, "plain", WS_OVERLAPPEDWINDOW, place));
    auto* barFrame = new BarFrame;
    BarFrame& frame = *barFrame;
    ASSERT_TRUE(frame.Create(nullptr, "Thermograms", WS_OVERLAPPEDWINDOW | WS_VISIBLE, place, nullptr,
                             MAKEINTRESOURCE(IDR_BARFRAME)));
    ASSERT_NE(frame.GetMenu(), nullptr);
    quarnet::afx::PumpPending();

    // The strip comes out of the client area; the window keeps its size.
    const RECT without = ClientOf(plain), with = ClientOf(frame);
    EXPECT_EQ(with.right, without.right);
    EXPECT_EQ(with.bottom, without.bottom - quarnet::afx::detail::kMenuBarHeight);
    POINT origin{0, 0};
    frame.ClientToScreen(&origin);
    EXPECT_EQ(origin.y, place.top + quarnet::afx::detail::kMenuBarHeight) << "the client area starts below the strip";

    QWidget* widget = quarnet::afx::detail::WidgetOf(frame.GetSafeHwnd());
    ASSERT_NE(widget, nullptr);
    {
        std::filesystem::create_directories(QUARNET_GALLERY_DIR);
        const std::string file = std::string(QUARNET_GALLERY_DIR) + "/afx-frame-menu-bar.png";
        ASSERT_TRUE(widget->grab().save(QString::fromStdString(file), "PNG"));
    }

    // A click on "View" opens the View popup; the chosen command is posted to the frame.
    const std::vector<RECT> items = quarnet::afx::detail::MenuBarItems(*quarnet::afx::detail::Lookup(frame.m_hWnd));
    ASSERT_EQ(items.size(), 2u);
    {
        quarnet::test::ModalScript script;
        script.PopupMenu(IDM_BAR_ZOOM);
        const QPoint view((items[1].left + items[1].right) / 2, (items[1].top + items[1].bottom) / 2);
        QTest::mouseClick(widget, Qt::LeftButton, {}, view);
        quarnet::afx::PumpPending();
        ASSERT_EQ(script.Requests().size(), 1u);
        const auto& offered = script.Requests()[0].menuItems;
        ASSERT_EQ(offered.size(), 1u);
        EXPECT_EQ(offered[0].id, static_cast<UINT>(IDM_BAR_ZOOM));
        EXPECT_TRUE(offered[0].enabled) << "the frame handles it";
    }
    EXPECT_EQ(frame.commands, std::vector<UINT>{IDM_BAR_ZOOM});

    // "File" likewise; a click on the strip beside the titles opens nothing (the script would fail on it).
    {
        quarnet::test::ModalScript script;
        script.PopupMenu(IDM_BAR_OPEN);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(items[0].left + 4, 10));
        quarnet::afx::PumpPending();
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(items[1].right + 40, 10));
        quarnet::afx::PumpPending();
        EXPECT_EQ(script.Requests().size(), 1u);
    }
    EXPECT_EQ(frame.commands, (std::vector<UINT>{IDM_BAR_ZOOM, IDM_BAR_OPEN}));

    // Keyboard access: F10 opens the first popup, Alt+V the View popup.
    {
        quarnet::test::ModalScript script;
        script.PopupMenu(0).PopupMenu(0);
        frame.SendMessage(WM_SYSCOMMAND, SC_KEYMENU, 0);
        frame.SendMessage(WM_SYSCOMMAND, SC_KEYMENU, 'v');
        ASSERT_EQ(script.Requests().size(), 2u);
        EXPECT_EQ(script.Requests()[0].menuItems.at(0).id, static_cast<UINT>(IDM_BAR_OPEN));
        EXPECT_EQ(script.Requests()[1].menuItems.at(0).id, static_cast<UINT>(IDM_BAR_ZOOM));
    }

    // Without a menu the client area is whole again and the frame is told its new size.
    frame.DrawMenuBar();
    frame.SetMenu(nullptr);
    EXPECT_EQ(frame.GetMenu(), nullptr);
    EXPECT_EQ(ClientOf(frame).bottom, without.bottom);
    ASSERT_FALSE(frame.heights.empty());
    EXPECT_EQ(frame.heights.back(), without.bottom);
    {
        quarnet::test::ModalScript script; // no popup may open now
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(items[0].left + 4, 10));
        quarnet::afx::PumpPending();
    }
    EXPECT_EQ(frame.commands.size(), 2u);
    const HWND barWindow = frame.GetSafeHwnd();
    frame.DestroyWindow();
    EXPECT_FALSE(::IsWindow(barWindow));
    plain.DestroyWindow();
}
