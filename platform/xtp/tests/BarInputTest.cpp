// Command bars driven as a user drives them, through Qt's own mouse and key events on the real
// widgets: hot and pressed looks, the status-bar prompt and tooltip of the control under the mouse,
// a press released elsewhere, typing into a combo box; a gallery picture of a hot button with its tip.
#include "XtpTestSite.h"

#include "afx/ModalHook.h"
#include "afx/WndImpl.h"
#include "testsupport/SettableClock.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

using namespace xtptest;

namespace
{
const UINT kButtons[] = {TID_EXPLORE, TID_FILE_OPEN, 0, TID_ZOOM, TID_REPORT};

class RecordingSite : public TestSite
{
public:
    std::vector<CString> zoomTexts; // the combo's text each time its command arrived
    void OnZoom()
    {
        auto* combo = dynamic_cast<CXTPControlComboBox*>(
            GetCommandBars()->FindControl(xtpControlComboBox, TID_ZOOM, FALSE, FALSE));
        zoomTexts.push_back(combo ? combo->GetEditText() : CString("?"));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(RecordingSite, TestSite)
ON_COMMAND(TID_ZOOM, OnZoom)
END_MESSAGE_MAP()

struct BarInput : ::testing::Test
{
    quarnet::test::SettableClock clock;
    CWinApp app{"xtpinput"};
    RecordingSite site;
    CXTPToolBar* bar = nullptr;

    void SetUp() override
    {
        RegisterTestResources();
        quarnet::afx::RegisterStrings(nullptr, {{TID_EXPLORE, "Opens the image explorer\nImage Explorer"},
                                                {TID_REPORT, "Creates a report\nReport"}});
        site.onCreateControl = [](XTP_CREATECONTROL& cc)
        {
            if (cc.nID != TID_ZOOM)
                return FALSE;
            cc.controlType = xtpControlComboBox;
            return TRUE;
        };
        ASSERT_TRUE(site.Open(600, 300));
        bar = site.GetCommandBars()->Add("Main", xtpBarTop);
        ASSERT_TRUE(bar->SetButtons(kButtons, static_cast<int>(std::size(kButtons))));
        ASSERT_TRUE(site.statusBar.Create(&site));
        const UINT indicators[] = {ID_SEPARATOR};
        ASSERT_TRUE(site.statusBar.SetIndicators(indicators, 1));
        site.statusBar.SetPaneInfo(0, ID_SEPARATOR, SBPS_STRETCH, 0);
        site.statusBar.SetPaneText(0, "Ready");
        site.RepositionSite();
        Pump();
    }

    static void Pump() { quarnet::afx::PumpPending(); }
    QWidget* Widget(CWnd& w) const { return quarnet::afx::detail::WidgetOf(w.GetSafeHwnd()); }
    QWindow* Window() const { return quarnet::afx::detail::WidgetOf(site.GetSafeHwnd())->windowHandle(); }
    // A bar point in the top-level window's coordinates, where Qt's window events are given.
    QPoint InWindow(CPoint barPoint) const
    {
        CPoint p = barPoint;
        bar->ClientToScreen(&p);
        site.ScreenToClient(&p);
        return QPoint(p.x, p.y);
    }
    QPoint At(UINT id) const { return InWindow(bar->GetControls()->FindControl(static_cast<int>(id))->GetRect().CenterPoint()); }
    void MoveTo(QPoint p)
    {
        QTest::mouseMove(Window(), p);
        Pump();
    }
    CXTPControl* Control(UINT id) const { return bar->GetControls()->FindControl(static_cast<int>(id)); }
};
} // namespace

TEST_F(BarInput, HoverPaintsHotShowsThePromptAndLeavingClearsIt)
{
    ASSERT_NE(Window(), nullptr);
    const CRect r = Control(TID_EXPLORE)->GetRect();
    QImage before = Widget(*bar)->grab().toImage();
    MoveTo(At(TID_EXPLORE));
    EXPECT_EQ(bar->GetHotControl(), Control(TID_EXPLORE));
    EXPECT_EQ(site.statusBar.GetPaneText(0), "Opens the image explorer");
    QImage hot = Widget(*bar)->grab().toImage();
    EXPECT_NE(hot.pixel(r.left + 2, r.top + 2), before.pixel(r.left + 2, r.top + 2)) << "a hot button looks hot";

    // Resting on the button brings its tooltip: the text after the line break.
    clock.Advance(500);
    Pump();
    EXPECT_EQ(bar->GetShownToolTip(), "Image Explorer");

    // Another button takes over; leaving the bar clears the look, the tip and the prompt.
    MoveTo(At(TID_REPORT));
    EXPECT_EQ(bar->GetHotControl(), Control(TID_REPORT));
    EXPECT_EQ(bar->GetShownToolTip(), "");
    EXPECT_EQ(site.statusBar.GetPaneText(0), "Creates a report");
    MoveTo(QPoint(300, 200)); // the site below the bar
    EXPECT_EQ(bar->GetHotControl(), nullptr);
    EXPECT_EQ(site.statusBar.GetPaneText(0), "Ready");
    EXPECT_EQ(Widget(*bar)->grab().toImage().pixel(r.left + 2, r.top + 2), before.pixel(r.left + 2, r.top + 2));
}

TEST_F(BarInput, ClickRunsTheCommandAndAPressReleasedElsewhereDoesNot)
{
    const QPoint explore = At(TID_EXPLORE);
    MoveTo(explore);
    QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, explore);
    Pump();
    EXPECT_EQ(bar->GetPressedControl(), Control(TID_EXPLORE));
    QTest::mouseRelease(Window(), Qt::LeftButton, Qt::NoModifier, explore);
    Pump();
    ASSERT_EQ(site.commands, std::vector<UINT>{TID_EXPLORE});

    // Pressed, dragged off to the site and released there: nothing runs, nothing stays pressed.
    MoveTo(explore);
    QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, explore);
    Pump();
    QTest::mouseMove(Window(), QPoint(300, 200));
    Pump();
    EXPECT_EQ(bar->GetHotControl(), nullptr) << "the pressed look goes while the mouse is away";
    QTest::mouseRelease(Window(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    Pump();
    EXPECT_EQ(site.commands.size(), 1u);
    EXPECT_EQ(bar->GetPressedControl(), nullptr);

    // Pressed on one button, released on another: neither runs.
    QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, explore);
    Pump();
    QTest::mouseRelease(Window(), Qt::LeftButton, Qt::NoModifier, At(TID_REPORT));
    Pump();
    EXPECT_EQ(site.commands.size(), 1u);
}

TEST_F(BarInput, TypingIntoTheComboDeliversItsCommandWithTheText)
{
    auto* combo = static_cast<CXTPControlComboBox*>(Control(TID_ZOOM));
    combo->AddString("100%");
    combo->AddString("200%");
    combo->SetCurSel(0);
    const QPoint zoom = At(TID_ZOOM);
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, zoom);
    Pump();
    ASSERT_EQ(bar->GetEditingControl(), combo);
    QTest::keyClicks(Widget(*bar), "150");
    Pump();
    EXPECT_EQ(bar->GetEditingText(), "150") << "the first key replaces the text";
    EXPECT_TRUE(site.zoomTexts.empty()) << "nothing goes to the program before Enter";
    QTest::keyClick(Widget(*bar), Qt::Key_Return);
    Pump();
    ASSERT_EQ(site.zoomTexts, std::vector<CString>{"150"});
    EXPECT_EQ(bar->GetEditingControl(), nullptr);

    // Backspace, then Escape: the typed text is dropped and nothing is sent.
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, zoom);
    Pump();
    QTest::keyClick(Widget(*bar), Qt::Key_Backspace);
    QTest::keyClicks(Widget(*bar), "7");
    Pump();
    EXPECT_EQ(bar->GetEditingText(), "7");
    QTest::keyClick(Widget(*bar), Qt::Key_Escape);
    Pump();
    EXPECT_EQ(combo->GetEditText(), "150");
    EXPECT_EQ(site.zoomTexts.size(), 1u);

    // The arrow keys step through the list (from its top, as the typed text chose no item) and send
    // each choice; past the end nothing changes.
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, zoom);
    Pump();
    QTest::keyClick(Widget(*bar), Qt::Key_Down);
    QTest::keyClick(Widget(*bar), Qt::Key_Down);
    QTest::keyClick(Widget(*bar), Qt::Key_Down);
    Pump();
    EXPECT_EQ(site.zoomTexts, (std::vector<CString>{"150", "100%", "200%"}));
}

TEST_F(BarInput, AControlRemovedWhileHotOrTypedIntoIsForgotten)
{
    const QPoint zoom = At(TID_ZOOM);
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, zoom);
    Pump();
    QTest::keyClicks(Widget(*bar), "12");
    Pump();
    MoveTo(At(TID_REPORT));
    ASSERT_EQ(bar->GetHotControl(), Control(TID_REPORT));
    bar->GetControls()->Remove(Control(TID_ZOOM));
    bar->GetControls()->Remove(Control(TID_REPORT));
    EXPECT_EQ(bar->GetHotControl(), nullptr);
    EXPECT_EQ(bar->GetEditingControl(), nullptr);
    QTest::keyClick(Widget(*bar), Qt::Key_Return);
    clock.Advance(500);
    Pump();
    EXPECT_TRUE(site.zoomTexts.empty());
    EXPECT_EQ(site.statusBar.GetPaneText(0), "Ready");
}

TEST_F(BarInput, GalleryHotButtonWithItsTooltip)
{
    for (auto [id, caption] : {std::pair{TID_EXPLORE, "Explore"}, {TID_FILE_OPEN, "Open"}, {TID_REPORT, "Report"}})
    {
        Control(id)->SetCaption(caption);
        Control(id)->SetStyle(xtpButtonCaption);
    }
    static_cast<CXTPControlComboBox*>(Control(TID_ZOOM))->SetEditText("100%");
    Pump();
    MoveTo(At(TID_EXPLORE));
    clock.Advance(500);
    Pump();
    ASSERT_EQ(bar->GetShownToolTip(), "Image Explorer");
    QWidget* siteWidget = Widget(site);
    QImage picture = siteWidget->grab().toImage();
    // The tip is a window of its own; it is painted where it stands over the site.
    CWnd* tip = bar->GetToolTipWnd();
    ASSERT_NE(tip, nullptr);
    CRect tr;
    tip->GetWindowRect(&tr);
    site.ScreenToClient(&tr);
    {
        QPainter p(&picture);
        p.drawPixmap(tr.left, tr.top, Widget(*tip)->grab());
    }
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    const std::string file = std::string(QUARNET_GALLERY_DIR) + "/xtp-hot-button-tooltip.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(file), "PNG"));
    EXPECT_EQ(QColor(picture.pixel(tr.left + 1, tr.top + tr.Height() / 2)), QColor(255, 255, 225));
}

namespace
{
// Plays the open popup menu's part in headless tests: records the items of each popup that opens and
// chooses the item whose mnemonic is the key given (0: Escape, no choice).
struct PopupKeys
{
    std::vector<std::vector<UINT>> opened;
    char key = 0;
    quarnet::afx::ModalHook previous;
    PopupKeys()
    {
        previous = quarnet::afx::SetModalHook(
            [this](const quarnet::afx::ModalRequest& r, quarnet::afx::ModalAnswer& a)
            {
                if (r.kind != quarnet::afx::ModalKind::PopupMenu)
                    return false;
                std::vector<UINT> ids;
                a.result = 0;
                for (const auto& item : r.menuItems)
                {
                    ids.push_back(item.id);
                    const int amp = item.text.Find('&');
                    if (key && amp >= 0 && amp + 1 < item.text.GetLength() &&
                        std::tolower(static_cast<unsigned char>(item.text[amp + 1])) == key)
                        a.result = item.id;
                }
                opened.push_back(ids);
                return true;
            });
    }
    ~PopupKeys() { quarnet::afx::SetModalHook(previous); }
};
} // namespace

TEST_F(BarInput, AltThenMnemonicsRunAMenuCommandAndEscapeLeaves)
{
    ASSERT_NE(site.GetCommandBars()->SetMenu("Menu Bar", IDR_MAIN), nullptr);
    site.RepositionSite();
    CWnd view;
    ASSERT_TRUE(view.Create("AfxWnd", "view", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, &site, AFX_IDW_PANE_FIRST));
    site.RepositionSite();
    view.SetFocus();
    Pump();
    CXTPMenuBar* menuBar = site.GetCommandBars()->GetMenuBar();
    PopupKeys popup;

    // Alt alone: the menu bar takes the keyboard with its first item hot; Escape gives it back.
    QTest::keyClick(Widget(view), Qt::Key_Alt);
    Pump();
    ASSERT_TRUE(menuBar->IsKeyboardMode());
    EXPECT_EQ(menuBar->GetHotControl(), menuBar->GetControls()->GetAt(0));
    QTest::keyClick(Widget(*menuBar), Qt::Key_Right);
    Pump();
    EXPECT_EQ(menuBar->GetHotControl(), menuBar->GetControls()->GetAt(1)) << "the arrows move between the items";
    QTest::keyClick(Widget(*menuBar), Qt::Key_Escape);
    Pump();
    EXPECT_FALSE(menuBar->IsKeyboardMode());
    EXPECT_EQ(CWnd::GetFocus(), &view);

    // Alt, F (the File menu opens), X (its E&xplore item).
    QTest::keyClick(Widget(view), Qt::Key_Alt);
    Pump();
    popup.key = 'x';
    QTest::keyClick(Widget(*menuBar), Qt::Key_F);
    Pump();
    ASSERT_EQ(popup.opened.size(), 1u);
    EXPECT_EQ(popup.opened[0].front(), TID_FILE_OPEN) << "the File menu";
    EXPECT_EQ(site.commands, std::vector<UINT>{TID_EXPLORE});
    EXPECT_FALSE(menuBar->IsKeyboardMode());

    // Alt and A together open the Analysis menu; Escape in it chooses nothing.
    popup.key = 0;
    QTest::keyClick(Widget(view), Qt::Key_A, Qt::AltModifier);
    Pump();
    ASSERT_EQ(popup.opened.size(), 2u);
    EXPECT_NE(std::find(popup.opened[1].begin(), popup.opened[1].end(), TID_REPORT), popup.opened[1].end())
        << "the Analysis menu";
    EXPECT_EQ(site.commands.size(), 1u);

    // F10 as Alt; a letter no item has does nothing.
    QTest::keyClick(Widget(view), Qt::Key_F10);
    Pump();
    EXPECT_TRUE(menuBar->IsKeyboardMode());
    QTest::keyClick(Widget(*menuBar), Qt::Key_Q);
    Pump();
    EXPECT_TRUE(menuBar->IsKeyboardMode());
    QTest::keyClick(Widget(*menuBar), Qt::Key_F10);
    Pump();
    EXPECT_FALSE(menuBar->IsKeyboardMode());
    view.DestroyWindow();
}
