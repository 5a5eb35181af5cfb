// The MDI child frame's own caption, buttons, hit testing and mouse handling, driven through Qt's
// input events; the workspace behind the children; and the choice and colours of the visual themes.
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/AppMessageSender.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "korvalis/shell/DIB.h"
#include "korvalis/shell/MdiChildFrame.h"
#include "korvalis/shell/VisualTheme.h"
#include "korvalis/shell/WorkspaceWindow.h"

#include "afx/FrameControl.h"
#include "afx/Menu.h"
#include "afx/SysParams.h"
#include "afx/UxTheme.h"
#include "basalt/ColorUtils.h"
#include "basalt/SpecialInterfaceRegistry.h"

#include "MdiTestFixture.h"

#include <QtGui/QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace quarnet;
namespace fs = std::filesystem;

namespace
{
// Records the system commands the frame's buttons post instead of carrying them out; moving and
// sizing go on as usual.
class RecordingChild : public MdiChildFrame
{
public:
    std::vector<UINT> commands;
    void OnSysCommand(UINT nID, LPARAM lParam)
    {
        if ((nID & 0xFFF0) == SC_MOVE || (nID & 0xFFF0) == SC_SIZE)
            MdiChildFrame::OnSysCommand(nID, lParam);
        else
            commands.push_back(nID & 0xFFF0);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(RecordingChild, MdiChildFrame)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

RecordingChild* OpenChild(test::MdiTestFrame& f, const char* title, const RECT& r)
{
    auto* child = new RecordingChild;
    EXPECT_TRUE(child->Create(nullptr, title, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, r, f.main));
    quarnet::afx::PumpPending();
    return child;
}

QWidget* WidgetOf(CWnd* w)
{
    return quarnet::afx::detail::WidgetOf(w->GetSafeHwnd());
}

// A point given relative to the window's top left (negative: from its right or bottom edge) in
// screen coordinates and in the window's widget.
struct Spot
{
    POINT screen;
    QPoint local;
};
Spot At(CWnd* w, int dx, int dy)
{
    RECT r{};
    w->GetWindowRect(&r);
    const int x = dx >= 0 ? dx : (r.right - r.left) + dx;
    const int y = dy >= 0 ? dy : (r.bottom - r.top) + dy;
    return Spot{POINT{r.left + x, r.top + y}, QPoint(x, y)};
}

class ThemeInfo : public IApplicationInfo, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit ThemeInfo(int theme) : m_theme(theme) {}
    CString GetProductName() const override { return "Korvalis"; }
    CString GetCompanyName() const override { return "Vantrel"; }
    void GetProductRecord(ProductRecord&) const override {}
    CString GetProfileName() const override { return "Profile"; }
    CString GetHelpName() const override { return "Help"; }
    CString GetDocumentsFolderName() const override { return "Documents"; }
    int GetThemeId() const override { return m_theme; }
    CString GetPictureText() const override { return CString(); }

private:
    int m_theme;
};
} // namespace

TEST(MdiChildFrame, HitTestsItsOwnZonesCaptionAndButtons)
{
    test::MdiTestFrame f;
    RecordingChild* child = OpenChild(f, "Thermogram", RECT{16, 16, 336, 256});
    EXPECT_FALSE(child->GetStyle() & WS_DLGFRAME) << "the caption is the frame's own";
    EXPECT_TRUE(quarnet::afx::IsWindowThemeOff(child->GetSafeHwnd()));

    // Window metrics: outer border 3, caption 20, zones 3, grip 10, buttons 20 wide with a gap of 3.
    struct Case
    {
        const char* what;
        int dx, dy;
        int thick;   // with WS_THICKFRAME
        int noThick; // without
    };
    const Case cases[] = {
        {"top-left zone", 1, 1, HTTOPLEFT, HTBORDER},
        {"top-right zone", -2, 1, HTTOPRIGHT, HTBORDER},
        {"bottom-left zone", 1, -2, HTBOTTOMLEFT, HTBORDER},
        {"left zone", 1, 100, HTLEFT, HTBORDER},
        {"bottom zone", 100, -2, HTBOTTOM, HTBORDER},
        {"top zone reaches into the caption", 100, 4, HTTOP, HTBORDER},
        {"size grip", -11, -11, HTBOTTOMRIGHT, HTCLIENT},
        {"caption", 40, 12, HTCAPTION, HTCAPTION},
        {"close button", -13, 12, HTCLOSE, HTCLOSE},
        {"maximise button", -36, 12, HTMAXBUTTON, HTMAXBUTTON},
        {"minimise button", -59, 12, HTMINBUTTON, HTMINBUTTON},
        {"gap between buttons", -24, 12, HTCAPTION, HTCAPTION},
        {"client", 100, 100, HTCLIENT, HTCLIENT},
    };
    for (int thick = 1; thick >= 0; --thick)
    {
        if (!thick)
            child->ModifyStyle(WS_THICKFRAME, 0);
        for (const Case& c : cases)
        {
            const Spot s = At(child, c.dx, c.dy);
            const LRESULT hit = child->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(s.screen.x, s.screen.y));
            EXPECT_EQ(hit, thick ? c.thick : c.noThick) << c.what << (thick ? " with" : " without") << " WS_THICKFRAME";
        }
    }
    const Spot outside = At(child, -1, -1);
    EXPECT_EQ(child->HitTest(POINT{outside.screen.x + 5, outside.screen.y + 5}), HTNOWHERE);

    // The client area lies inside the frame and below the caption.
    RECT client{};
    child->GetClientRect(&client);
    EXPECT_EQ(client.right, 320 - 6);
    EXPECT_EQ(client.bottom, 240 - 6 - GetSystemMetrics(SM_CYCAPTION));

    // Maximised, the main frame's own handling applies: everything is client.
    child->MDIMaximize();
    quarnet::afx::PumpPending();
    for (const Case& c : cases)
    {
        const Spot s = At(child, c.dx, c.dy);
        EXPECT_EQ(child->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(s.screen.x, s.screen.y)), HTCLIENT) << c.what;
    }
}

TEST(MdiChildFrame, AReleaseOnACaptionButtonPostsItsCommandAndAReleaseElsewhereNothing)
{
    test::MdiTestFrame f;
    RecordingChild* child = OpenChild(f, "Thermogram", RECT{16, 16, 336, 256});
    QWidget* widget = WidgetOf(child);
    ASSERT_NE(widget, nullptr);
    const QPoint close = At(child, -13, 12).local, maximise = At(child, -36, 12).local,
                 minimise = At(child, -59, 12).local, caption = At(child, 40, 12).local,
                 inside = At(child, 100, 100).local;

    struct Case
    {
        const char* what;
        QPoint press, release;
        std::vector<UINT> posted;
    };
    const Case cases[] = {
        {"close", close, close, {SC_CLOSE}},
        {"maximise", maximise, maximise, {SC_MAXIMIZE}},
        {"minimise", minimise, minimise, {SC_MINIMIZE}},
        {"pressed on close, released on the caption", close, caption, {}},
        {"pressed in the client, released on close", inside, close, {SC_CLOSE}},
    };
    for (const Case& c : cases)
    {
        child->commands.clear();
        QTest::mouseMove(widget, c.press);
        QTest::mousePress(widget, Qt::LeftButton, {}, c.press);
        quarnet::afx::PumpPending();
        if (c.press != inside)
        {
            EXPECT_NE(child->GetPressedHit(), 0) << c.what << ": the button shows pressed";
        }
        QTest::mouseMove(widget, c.release);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, c.release);
        quarnet::afx::PumpPending();
        EXPECT_EQ(child->GetPressedHit(), 0) << c.what;
        EXPECT_EQ(child->commands, c.posted) << c.what;
    }
    // Hovering tracks the button under the mouse.
    QTest::mouseMove(widget, close);
    quarnet::afx::PumpPending();
    EXPECT_EQ(child->GetHotHit(), HTCLOSE);
}

TEST(MdiChildFrame, DisabledCloseIsGreyedAndTheCaptionFollowsActivation)
{
    test::MdiTestFrame f;
    RecordingChild* first = OpenChild(f, "Inactive", RECT{8, 8, 328, 248});
    RecordingChild* second = OpenChild(f, "Active", RECT{344, 8, 664, 248});
    EXPECT_FALSE(first->IsActiveCaption());
    EXPECT_TRUE(second->IsActiveCaption());

    RECT w{};
    second->GetWindowRect(&w);
    const RECT local{0, 0, w.right - w.left, w.bottom - w.top};
    const int captionMid = 3 + GetSystemMetrics(SM_CYCAPTION) / 2;
    const QImage active = test::Picture(second->GetSafeHwnd()), inactive = test::Picture(first->GetSafeHwnd());
    EXPECT_EQ(test::PixelAt(active, 60, captionMid), GetSysColor(COLOR_ACTIVECAPTION));
    EXPECT_EQ(test::PixelAt(inactive, 60, captionMid), GetSysColor(COLOR_INACTIVECAPTION));
    EXPECT_EQ(test::PixelAt(active, 1, 100), GetVisualTheme()->GetWorkspaceColor()) << "the outer border";
    EXPECT_TRUE(test::SaveGallery(active, "korvalis-mdi-child-active.png"));
    EXPECT_TRUE(test::SaveGallery(inactive, "korvalis-mdi-child-inactive.png"));

    second->EnableCloseButton(false);
    EXPECT_FALSE(second->IsCloseButtonEnabled());
    CMenu* menu = second->GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->GetMenuState(SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    const auto buttons = second->GetCaptionButtons(local);
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].hit, HTCLOSE);
    EXPECT_EQ(buttons[0].state, static_cast<UINT>(DFCS_CAPTIONCLOSE | DFCS_INACTIVE));
    const QImage disabled = test::Picture(second->GetSafeHwnd());
    EXPECT_TRUE(test::SaveGallery(disabled, "korvalis-mdi-child-close-disabled.png"));
    // The close glyph is drawn grey instead of black.
    bool grey = false, black = false;
    for (int y = buttons[0].rect.top; y < buttons[0].rect.bottom; ++y)
        for (int x = buttons[0].rect.left; x < buttons[0].rect.right; ++x)
        {
            grey = grey || test::PixelAt(disabled, x, y) == GetSysColor(COLOR_GRAYTEXT);
            black = black || test::PixelAt(disabled, x, y) == RGB(0, 0, 0);
        }
    EXPECT_TRUE(grey);
    EXPECT_FALSE(black);

    second->EnableCloseButton(true);
    EXPECT_FALSE(second->GetSystemMenu(FALSE)->GetMenuState(SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);

    // A maximised frame shows restore instead of maximise, and no minimise button beside it.
    second->MDIMaximize();
    const auto maximised = second->GetCaptionButtons(local);
    ASSERT_EQ(maximised.size(), 2u);
    EXPECT_EQ(maximised[1].state, static_cast<UINT>(DFCS_CAPTIONRESTORE));
}

TEST(MdiChildFrame, TheWorkspaceIsRepaintedWhenTheFrameMovesAndANewTitleShowsWithTheNextPaint)
{
    test::MdiTestFrame f;
    RecordingChild* child = OpenChild(f, "Placed", RECT{8, 8, 328, 248});
    CWnd* workspace = child->GetParent();
    ASSERT_NE(workspace, nullptr);
    workspace->UpdateWindow();
    ASSERT_FALSE(workspace->GetUpdateRect(nullptr));
    CRect at;
    child->GetWindowRect(&at);
    workspace->ScreenToClient(&at);
    child->SetWindowPos(nullptr, at.left, at.top, at.Width(), at.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(workspace->GetUpdateRect(nullptr)) << "placed where it is";
    child->SetWindowPos(nullptr, at.left + 16, at.top, at.Width(), at.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(workspace->GetUpdateRect(nullptr)) << "moved: what it left is painted again";

    quarnet::afx::PumpPending();
    const QImage before = test::Picture(child->GetSafeHwnd());
    child->SetWindowText("A much longer title of the frame");
    quarnet::afx::PumpPending();
    EXPECT_NE(test::Picture(child->GetSafeHwnd()), before) << "the caption shows the new title";
}

TEST(MdiChildFrame, SnapsToTheGridWhenPlacedAndWhenDragged)
{
    test::MdiTestFrame f;
    RecordingChild* child = OpenChild(f, "Snap", RECT{0, 0, 160, 160});
    struct Case
    {
        RECT asked;
        UINT flags;
        RECT got;
    };
    const Case cases[] = {
        {{13, 21, 13 + 150, 21 + 99}, 0, {16, 24, 160, 120}},                   // both corners snap
        {{13, 21, 13 + 150, 21 + 99}, SWP_NOSIZE, {16, 24, 16 + 144, 24 + 96}}, // the position only
        {{3, 3, 3 + 150, 3 + 99}, SWP_NOMOVE, {16, 24, 16 + 152, 24 + 96}},     // the size only
    };
    for (const Case& c : cases)
    {
        child->SetSnappedWindowPos(c.asked.left, c.asked.top, c.asked.right - c.asked.left,
                                   c.asked.bottom - c.asked.top, c.flags | SWP_NOZORDER);
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        child->GetWindowPlacement(&wp);
        const RECT& r = wp.rcNormalPosition;
        EXPECT_EQ(r.left, c.got.left) << c.flags;
        EXPECT_EQ(r.top, c.got.top) << c.flags;
        EXPECT_EQ(r.right, c.got.right) << c.flags;
        EXPECT_EQ(r.bottom, c.got.bottom) << c.flags;
    }
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    child->GetWindowPlacement(&wp);
    wp.rcNormalPosition = RECT{31, 45, 205, 173};
    child->SetSnappedWindowPlacement(&wp);
    child->SetSnappedWindowPlacement(nullptr);
    child->GetWindowPlacement(&wp);
    EXPECT_EQ(wp.rcNormalPosition.left, 32);
    EXPECT_EQ(wp.rcNormalPosition.top, 48);
    EXPECT_EQ(wp.rcNormalPosition.right, 208);
    EXPECT_EQ(wp.rcNormalPosition.bottom, 176);

    // Dragged by its caption, the frame lands on the grid of the workspace. Moves go to the top-level
    // window, as the pointer's do.
    QWidget* widget = WidgetOf(child);
    QWindow* top = widget->window()->windowHandle();
    ASSERT_NE(top, nullptr);
    const QPoint grip = widget->mapTo(widget->window(), QPoint(40, 12));
    QTest::mousePress(top, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(top, grip + QPoint(13, 7));
    QTest::mouseRelease(top, Qt::LeftButton, Qt::NoModifier, grip + QPoint(13, 7));
    quarnet::afx::PumpPending();
    child->GetWindowPlacement(&wp);
    EXPECT_EQ(wp.rcNormalPosition.left, 48);
    EXPECT_EQ(wp.rcNormalPosition.top, 56);
    EXPECT_EQ(wp.rcNormalPosition.right - wp.rcNormalPosition.left, 176) << "a move keeps the size";
}

TEST(WorkspaceWindow, PaintsThePlainThemeColourOrThePictureCentredAboveTheBottom)
{
    const fs::path folder = fs::temp_directory_path() / ("workspace_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string picture = (folder / "cmrcl.bmp").string(), broken = (folder / "broken.bmp").string();
    {
        CDIB dib; // 16 x 16, black
        ASSERT_TRUE(dib.Save(picture.c_str()));
        std::ofstream(broken, std::ios::binary) << "BM this is no bitmap";
    }
    const COLORREF b = GetVisualTheme()->GetWorkspaceColor(), d = ChangeBrightness(b, -50);
    const int fw = GetVisualTheme()->GetFrameWidth();

    for (const std::string& path : {std::string(), broken})
    {
        test::MdiTestFrame f;
        WorkspaceWindow workspace(path.c_str());
        EXPECT_FALSE(workspace.HasPicture()) << path;
        ASSERT_TRUE(workspace.SubclassWorkspace(f.Client()));
        EXPECT_FALSE(workspace.GetExStyle() & WS_EX_CLIENTEDGE);
        const QImage image = test::Picture(f.Client());
        ASSERT_FALSE(image.isNull());
        bool plain = true;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                plain = plain && test::PixelAt(image, x, y) == b;
        EXPECT_TRUE(plain) << "one colour, frame included: " << path;
        workspace.DestroyWindow();
    }

    test::MdiTestFrame f;
    WorkspaceWindow workspace(picture.c_str());
    ASSERT_TRUE(workspace.HasPicture());
    ASSERT_TRUE(workspace.SubclassWorkspace(f.Client()));
    for (int step = 0; step < 2; ++step)
    {
        if (step == 1)
        {
            f.main->MoveWindow(0, 0, 640, 500); // the picture follows the bottom centre
            quarnet::afx::PumpPending();
        }
        RECT client{};
        workspace.GetClientRect(&client);
        const CRect at = workspace.GetPictureRect(client);
        EXPECT_EQ(at.left, (client.right - 16) / 2);
        EXPECT_EQ(at.bottom, client.bottom - 8);
        const QImage image = test::Picture(f.Client());
        // Client coordinates lie inside the frame.
        const auto px = [&](int x, int y) { return test::PixelAt(image, x + fw, y + fw); };
        EXPECT_EQ(px(at.left + 8, at.top + 8), RGB(0, 0, 0)) << "the picture";
        EXPECT_EQ(px(at.left - 1, at.top + 8), d) << "its one-pixel frame, left";
        EXPECT_EQ(px(at.left + 8, at.bottom), d) << "bottom";
        EXPECT_EQ(px(at.right, at.top - 1), d) << "top right corner";
        EXPECT_EQ(px(at.left - 2, at.top + 8), b) << "the workspace beyond the frame";
        EXPECT_EQ(px(at.left + 8, at.bottom + 1), b);
        EXPECT_EQ(px(at.left + 8, client.bottom - 1), b);
        EXPECT_EQ(px(4, 4), b);
        EXPECT_EQ(test::PixelAt(image, 0, 0), b) << "the themed frame";
        if (step == 0)
        {
            EXPECT_TRUE(test::SaveGallery(image, "korvalis-workspace-picture.png"));
        }
    }

    // A highlighted rectangle is framed inside in the dark colour; clearing it leaves no trace.
    RECT highlight{40, 40, 120, 100};
    workspace.SendMessage(WorkspaceWindow::WM_SETHIGHLIGHTRECT, 0, reinterpret_cast<LPARAM>(&highlight));
    QImage image = test::Picture(f.Client());
    EXPECT_EQ(test::PixelAt(image, 40 + fw, 60 + fw), d);
    EXPECT_EQ(test::PixelAt(image, 40 + fw + fw - 1, 60 + fw), d);
    EXPECT_EQ(test::PixelAt(image, 40 + fw + fw, 60 + fw), b);
    workspace.SendMessage(WorkspaceWindow::WM_SETHIGHLIGHTRECT, 0, 0);
    EXPECT_TRUE(workspace.GetHighlightRect().IsRectEmpty());
    image = test::Picture(f.Client());
    EXPECT_EQ(test::PixelAt(image, 40 + fw, 60 + fw), b);

    // A cleared image set, a new mode and a new image set's first frame repaint the whole workspace.
    for (int code : {AppMsg::ImageSetCleared, AppMsg::ModeChanged, AppMsg::FirstFramePresented, AppMsg::Idle})
    {
        test::Picture(f.Client());
        ASSERT_FALSE(workspace.GetUpdateRect(nullptr));
        AppMessageSender sender;
        sender.SendAppMessage(code, 0, nullptr);
        RECT waiting{};
        EXPECT_EQ(workspace.GetUpdateRect(&waiting) != FALSE, code != AppMsg::Idle) << code;
        if (code != AppMsg::Idle)
        {
            RECT all{};
            workspace.GetClientRect(&all);
            EXPECT_EQ(waiting.right, all.right) << code;
            EXPECT_EQ(waiting.bottom, all.bottom) << code;
        }
    }

    // Questions about the workspace.
    EXPECT_FALSE(workspace.IsActiveChildMaximized());
    auto* child = new MdiChildFrame;
    ASSERT_TRUE(
        child->Create(nullptr, "Child", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 200), f.main));
    EXPECT_FALSE(workspace.IsActiveChildMaximized());
    child->MDIMaximize();
    EXPECT_TRUE(workspace.IsActiveChildMaximized());
    quarnet::afx::SetWorkAreaForTesting(RECT{0, 0, 1000, 800});
    SIZE free{};
    workspace.GetFreeWorkspaceRect(free);
    RECT client{}, main{};
    workspace.GetClientRect(&client);
    f.main->GetWindowRect(&main);
    EXPECT_EQ(free.cx, client.right + 1000 - (main.right - main.left));
    EXPECT_EQ(free.cy, client.bottom + 800 - (main.bottom - main.top));
    quarnet::afx::SetWorkAreaForTesting(RECT{}); // no work area: the full screen counts
    workspace.GetFreeWorkspaceRect(free);
    EXPECT_EQ(free.cx, client.right + GetSystemMetrics(SM_CXFULLSCREEN) - (main.right - main.left));
    quarnet::afx::ResetWorkArea();

    // The workspace narrows (a pane appears beside it): the maximised child narrows with it.
    f.main->MoveWindow(0, 0, 500, 400);
    quarnet::afx::PumpPending();
    RECT narrowed{};
    workspace.GetClientRect(&narrowed);
    ASSERT_LT(narrowed.right, client.right);
    CRect filled;
    child->GetWindowRect(&filled);
    workspace.ScreenToClient(&filled);
    EXPECT_EQ(CRect(narrowed), filled) << "the maximised child fills the narrowed workspace";
    fs::remove_all(folder);
}

TEST(VisualTheme, TheProgramInformationChoosesTheModernThemeWhichIsDarker)
{
    EXPECT_EQ(GetVisualTheme(), &CVisualThemeDefault::Instance()) << "without program information";
    auto& registry = CSpecialInterfaceRegistry::Instance();
    const GUID category = GetSpecialIID(ApplicationInfoCategory);
    registry.Register(category, IID_IApplicationInfo, CRefcountPtr<ThemeInfo>(new ThemeInfo(1)));
    IVisualTheme* modern = GetVisualTheme();
    registry.Register(category, IID_IApplicationInfo, CRefcountPtr<ThemeInfo>(new ThemeInfo(7)));
    IVisualTheme* other = GetVisualTheme();
    registry.Unregister(category, IID_IApplicationInfo);
    ASSERT_EQ(modern, &CVisualThemeModern::Instance());
    EXPECT_EQ(other, &CVisualThemeDefault::Instance());

    const IVisualTheme& plain = CVisualThemeDefault::Instance();
    EXPECT_EQ(plain.GetThemeId(), 0);
    EXPECT_EQ(modern->GetThemeId(), 1);
    EXPECT_EQ(plain.GetWorkspaceColor(), GetSysColor(COLOR_APPWORKSPACE));
    const COLORREF system = GetSysColor(COLOR_APPWORKSPACE), dark = modern->GetWorkspaceColor();
    EXPECT_LT(GetRValue(dark), GetRValue(system));
    EXPECT_LT(GetGValue(dark), GetGValue(system));
    EXPECT_LT(GetBValue(dark), GetBValue(system));
    for (const IVisualTheme* theme : {&plain, static_cast<const IVisualTheme*>(modern)})
    {
        EXPECT_EQ(theme->GetBackgroundColor(true), theme->GetWorkspaceColor());
        EXPECT_GT(GetRValue(theme->GetBackgroundColor(false)), GetRValue(theme->GetWorkspaceColor()));
        EXPECT_EQ(theme->GetFrameWidth(), 3);
        EXPECT_EQ(theme->GetInnerBorderWidth(), 0);
        EXPECT_NE(static_cast<ISplitterStyler*>(theme->GetSplitterStyler()), nullptr);
        EXPECT_NE(static_cast<IRolloutStyler*>(theme->GetRolloutStyler()), nullptr);
    }
    EXPECT_NE(dynamic_cast<CSplitterStylerRibbed*>(static_cast<ISplitterStyler*>(modern->GetSplitterStyler())),
              nullptr);
    EXPECT_NE(dynamic_cast<CRolloutStylerModern*>(static_cast<IRolloutStyler*>(modern->GetRolloutStyler())), nullptr);

    // The modern rollouts' table.
    CRolloutStylerModern rollout;
    const int metrics[][2] = {{0, GetSystemMetrics(SM_CYSMCAPTION)},
                              {1, 0},
                              {2, 1},
                              {3, 0},
                              {4, 5},
                              {5, 8},
                              {6, 10},
                              {7, 2},
                              {8, 0},
                              {-1, 0}};
    for (const auto& m : metrics)
        EXPECT_EQ(rollout.GetMetric(m[0]), m[1]) << m[0];
    EXPECT_EQ(rollout.GetColor(0), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(rollout.GetColor(1), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(rollout.GetColor(2), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(rollout.GetColor(3), GetExSysColor(0));
    EXPECT_EQ(rollout.GetColor(4), 0u);
}
