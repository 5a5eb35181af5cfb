// Command bars on a site window: the menu bar from a menu resource, tool bars with ids and the controls
// the site makes on request, the status bar, the layout of all of them, command routing and command UI,
// FindControl, popup bars and saved bar state.
#include "XtpTestSite.h"

#include "afx/ModalHook.h"
#include "testsupport/ModalScript.h"
#include "xtp/ImageManager.h"

#include <gtest/gtest.h>

using namespace xtptest;

namespace
{
// A 0 makes no control; it marks the next id as the start of a group. The nine entries therefore
// give seven controls: label at 0, TID_EXPLORE at 1, TID_FILE_OPEN at 2, the edit at 3, the combo
// at 4, TID_CONNECT at 5 and TID_NO_HANDLER at 6. The tests use these positions, so a change of
// order here must be followed there.
const UINT kMainButtons[] = {TID_TITLE_LABEL, 0,        TID_EXPLORE, TID_FILE_OPEN, 0,
                             TID_FRAME_NAME,  TID_ZOOM, TID_CONNECT, TID_NO_HANDLER};

// Builds a fresh site for each test with a menu bar, one tool bar, a three-pane status bar and a
// view. The members are destroyed in reverse order, so the view goes before the site and the
// application object outlives both.
struct CommandBarsFixture : ::testing::Test
{
    CWinApp app{"xtpbars"};
    TestSite site;
    // A plain pointer to a bar made by the site's command bars; the test that removes the bar sets
    // it to null.
    CXTPToolBar* main = nullptr;
    CWnd view;

    void SetUp() override
    {
        RegisterTestResources();
        // Must be in place before SetMenu and SetButtons below, as those calls create the controls
        // it is asked about.
        site.onCreateControl = [](XTP_CREATECONTROL& cc)
        {
            // Menu items are put to the same callback. Ids such as TID_FILE_OPEN occur in the menu
            // as well as on the tool bar, so without this test the menu's item would get the tool
            // bar's style too.
            if (!cc.bToolBar)
                return FALSE;
            switch (cc.nID)
            {
            case TID_TITLE_LABEL:
                cc.controlType = xtpControlLabel;
                return TRUE;
            case TID_ZOOM:
                cc.controlType = xtpControlComboBox;
                return TRUE;
            case TID_FRAME_NAME:
            {
                // The site can hand over a finished control instead of naming a type. State and
                // width are set before the handover, and the pointer then leaves with the request;
                // nothing here deletes it.
                auto* edit = new CXTPControlEdit;
                edit->SetEnabled(FALSE);
                edit->SetWidth(150);
                cc.pControl = edit;
                return TRUE;
            }
            case TID_FILE_OPEN:
                // A style written into the request counts even though the answer is FALSE: the
                // control at index 2 is later found with this style.
                cc.buttonStyle = xtpButtonIconAndCaption;
                return FALSE; // the type stays the toolkit's own
            default:
                return FALSE;
            }
        };
        ASSERT_TRUE(site.Open());
        CXTPCommandBars* bars = site.GetCommandBars();
        ASSERT_NE(bars->SetMenu("Menu Bar", IDR_MAIN), nullptr);
        main = bars->Add("Main", xtpBarTop);
        // The id is how GetToolBar(6) finds the bar and how the saved bar state names it.
        main->SetBarID(6);
        ASSERT_TRUE(main->SetButtons(kMainButtons, static_cast<int>(std::size(kMainButtons))));
        ASSERT_TRUE(site.statusBar.Create(&site));
        const UINT indicators[] = {ID_SEPARATOR, IDS_INDICATOR_KIND, IDS_INDICATOR_MODE};
        ASSERT_TRUE(site.statusBar.SetIndicators(indicators, 3));
        // The first pane has no width of its own; the stretch style gives it the room that the two
        // indicator panes leave.
        site.statusBar.SetPaneInfo(0, ID_SEPARATOR, SBPS_STRETCH, 0);
        // The 10 x 10 rectangle is only a start value. AFX_IDW_PANE_FIRST marks the window as the
        // one that the layout fits into the area left by the bars.
        ASSERT_TRUE(
            view.Create("AfxWnd", "view", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, &site, AFX_IDW_PANE_FIRST));
        // Comes last, when every child window exists: the rectangles the tests read are the result
        // of this layout.
        site.RepositionSite();
    }
};

// Gives the child's window rectangle in the parent's client coordinates. GetWindowRect answers in
// screen coordinates, so without the conversion the result would depend on where the site stands
// on the screen.
CRect RectIn(CWnd& parent, CWnd& child)
{
    CRect r;
    child.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return r;
}
} // namespace

TEST_F(CommandBarsFixture, BarsStatusBarAndViewShareTheClientArea)
{
    CXTPMenuBar* menu = site.GetCommandBars()->GetMenuBar();
    const CRect menuRect = RectIn(site, *menu), mainRect = RectIn(site, *main);
    const CRect statusRect = RectIn(site, site.statusBar), viewRect = RectIn(site, view);
    EXPECT_EQ(menuRect.top, 0);
    EXPECT_EQ(menuRect.Width(), 800);
    EXPECT_EQ(mainRect.top, menuRect.bottom) << "tool bars stack below the menu bar";
    EXPECT_EQ(statusRect.bottom, 600);
    // The view takes exactly what is left between the tool bar's lower edge and the status bar's
    // upper edge, over the full width of 800.
    EXPECT_EQ(viewRect, CRect(0, mainRect.bottom, 800, statusRect.top));

    // Hiding the tool bar gives its room to the view.
    main->SetVisible(FALSE);
    // No RepositionSite call stands before this check: SetVisible must bring about the new layout
    // itself.
    EXPECT_EQ(RectIn(site, view).top, menuRect.bottom);
    EXPECT_FALSE(main->IsWindowVisible());
}

TEST_F(CommandBarsFixture, MenuBarAndToolBarHoldTheControlsAsked)
{
    CXTPControls* menuControls = site.GetCommandBars()->GetMenuBar()->GetControls();
    ASSERT_EQ(menuControls->GetCount(), 2);
    EXPECT_EQ(menuControls->GetAt(0)->GetType(), xtpControlPopup);
    EXPECT_EQ(menuControls->GetAt(0)->GetCaption(), "&File");
    CXTPCommandBar* file = menuControls->GetAt(0)->GetCommandBar();
    ASSERT_NE(file, nullptr);
    // The menu's separator is not counted as a control; it survives only as the begin-group mark
    // on the item after it.
    ASSERT_EQ(file->GetControls()->GetCount(), 3);
    EXPECT_TRUE(file->GetControls()->GetAt(2)->GetBeginGroup()) << "the separator starts a group";

    CXTPControls* c = main->GetControls();
    ASSERT_EQ(c->GetCount(), 7);
    EXPECT_EQ(c->GetAt(0)->GetType(), xtpControlLabel);
    EXPECT_TRUE(c->GetAt(1)->GetBeginGroup());
    EXPECT_EQ(c->GetAt(2)->GetStyle(), xtpButtonIconAndCaption);
    auto* edit = dynamic_cast<CXTPControlEdit*>(c->GetAt(3));
    ASSERT_NE(edit, nullptr) << "the control the site made itself";
    EXPECT_FALSE(edit->GetEnabled());
    EXPECT_EQ(edit->GetWidth(), 150);
    EXPECT_EQ(c->GetAt(4)->GetType(), xtpControlComboBox);
    // Menu: File with its three items, Analysis, its Graphs popup with two items, Report; tool bar: seven.
    EXPECT_EQ(site.createdControls.size(), 9u + 7u) << "one after-create notification per control";
    EXPECT_EQ(main, site.GetCommandBars()->GetToolBar(6));
}

TEST_F(CommandBarsFixture, ClicksAndCommandUiGoThroughTheSite)
{
    CXTPControl* explore = main->GetControls()->FindControl(TID_EXPLORE);
    ASSERT_NE(explore, nullptr);
    // Control rectangles are in the bar's client coordinates, which is also what the mouse
    // messages carry, so the point needs no conversion.
    const CPoint inside = explore->GetRect().CenterPoint();
    main->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inside.x, inside.y));
    // The command belongs to the release, not the press, so both messages are needed. SendMessage
    // returns after the handling, and the result can be checked without pumping.
    main->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(inside.x, inside.y));
    ASSERT_EQ(site.commands.size(), 1u);
    EXPECT_EQ(site.commands[0], TID_EXPLORE);

    site.connected = true;
    // Sends the idle-time update directly instead of waiting for an idle loop. The TRUE in wParam
    // asks for controls without a handler to be disabled, which the check on TID_NO_HANDLER relies
    // on.
    site.SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_TRUE(main->GetControls()->FindControl(TID_CONNECT)->GetChecked());
    EXPECT_FALSE(main->GetControls()->FindControl(TID_NO_HANDLER)->GetEnabled()) << "nobody handles it";
    EXPECT_TRUE(explore->GetEnabled());

    // A disabled button sends nothing.
    CXTPControl* none = main->GetControls()->FindControl(TID_NO_HANDLER);
    // This click has to follow the command-UI update above, which is what disabled the button. The
    // count stays at the 1 left by the first click.
    const CPoint p = none->GetRect().CenterPoint();
    main->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    main->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(site.commands.size(), 1u);
}

TEST_F(CommandBarsFixture, FindControlSeesOnlyVisibleBarsWhenAsked)
{
    CXTPCommandBars* bars = site.GetCommandBars();
    CXTPToolBar* report = bars->Add("Report", xtpBarTop);
    report->SetBarID(9);
    const UINT ids[] = {TID_REPORT, 1035};
    report->SetButtons(ids, 2);
    report->SetVisible(FALSE);

    // 1035 is only on the hidden bar; TID_REPORT is also in a popup of the menu bar.
    EXPECT_EQ(bars->FindControl(xtpControlError, 1035, TRUE, TRUE), nullptr);
    // The third argument limits the search to what is visible, the fourth lets it descend into
    // popups. xtpControlError as the type matches a control of any type.
    EXPECT_NE(bars->FindControl(xtpControlError, 1035, FALSE, TRUE), nullptr);
    CXTPControl* found = bars->FindControl(xtpControlError, TID_REPORT, TRUE, TRUE);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetParent()->GetType(), xtpBarTypePopup) << "reached through the menu bar's popups";
    EXPECT_EQ(bars->FindControl(xtpControlError, TID_REPORT, TRUE, FALSE), nullptr) << "not without recursion";
    EXPECT_EQ(bars->FindControl(xtpControlEdit, TID_ZOOM, TRUE, TRUE), nullptr) << "the type must match";

    report->SetVisible(TRUE);
    EXPECT_NE(bars->FindControl(xtpControlButton, 1035, TRUE, TRUE), nullptr);
    // Visibility is checked on the control as well as on its bar: the bar is showing now, yet the
    // search for visible controls misses this one.
    report->GetControls()->FindControl(1035)->SetVisible(FALSE);
    EXPECT_EQ(bars->FindControl(xtpControlButton, 1035, TRUE, TRUE), nullptr) << "hidden control";
}

TEST_F(CommandBarsFixture, BarStateRoundTripsAndIgnoresForeignEntries)
{
    CXTPCommandBars* bars = site.GetCommandBars();
    CXTPToolBar* offline = bars->Add("Offline", xtpBarTop);
    offline->SetBarID(7);
    // The state saved next has bar 6 shown and bar 7 hidden. Both are then flipped, so the load
    // has to change each of them, one in either direction.
    offline->SetVisible(FALSE);
    bars->SaveBarState("Settings\\CommandBars");

    main->SetVisible(FALSE);
    offline->SetVisible(TRUE);
    ASSERT_TRUE(bars->LoadBarState("Settings\\CommandBars", TRUE));
    EXPECT_TRUE(main->IsVisible());
    EXPECT_FALSE(offline->IsVisible());

    // Entries that are not bar states are skipped; a section without state loads nothing.
    app.WriteProfileString("Settings\\CommandBars", "Bar1", "6 zero 0");
    // The earlier load had shown the bar, so it is hidden again first. Had the entry still been
    // readable, loading would show it and the check below would fail.
    main->SetVisible(FALSE);
    bars->LoadBarState("Settings\\CommandBars", TRUE);
    EXPECT_FALSE(main->IsVisible()) << "the spoiled entry of bar 6 left it as it was";
    EXPECT_FALSE(bars->LoadBarState("Settings\\Nothing", TRUE));
    // The section claims 1 << 30, or 1073741824, bars and holds no entry for them; the load must
    // answer FALSE in spite of the count.
    app.WriteProfileInt("Settings\\Huge", "BarCount", 1 << 30);
    EXPECT_FALSE(bars->LoadBarState("Settings\\Huge", TRUE));
}

TEST_F(CommandBarsFixture, PopupBarsRunThroughTheModalHook)
{
    std::vector<quarnet::afx::ModalMenuItem> shown;
    UINT answer = TID_GRAPH_HISTOGRAM;
    // Answers in place of the user, as a real popup would wait for input. The lambda holds
    // references to shown and answer, so a later change of answer takes effect without a new hook,
    // and the previous hook has to be put back before these locals go.
    auto previous = quarnet::afx::SetModalHook(
        [&](const quarnet::afx::ModalRequest& r, quarnet::afx::ModalAnswer& a)
        {
            // Returning false leaves other kinds of modal request unanswered by this hook.
            if (r.kind != quarnet::afx::ModalKind::PopupMenu)
                return false;
            shown = r.menuItems;
            a.result = answer;
            return true;
        });
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_MAIN));
    // Submenu 1 is Analysis; File is 0.
    CMenu* analysis = menu.GetSubMenu(1);
    CXTPPopupBar* bar = CXTPPopupBar::CreatePopupBar(site.GetCommandBars());
    bar->LoadMenu(analysis);
    bar->GetControls()->FindControl(TID_REPORT)->SetVisible(FALSE);
    EXPECT_EQ(CXTPCommandBars::TrackPopupMenu(bar, TPM_RETURNCMD, 10, 10, &site),
              static_cast<int>(TID_GRAPH_HISTOGRAM));
    EXPECT_TRUE(site.commands.empty()) << "TPM_RETURNCMD only answers";
    // The nested popup's commands are offered; the hidden control is not.
    std::vector<UINT> ids;
    for (const auto& item : shown)
        ids.push_back(item.id);
    // The list handed to the hook is flat: the Graphs popup adds its two commands, in menu order,
    // and no entry of its own.
    EXPECT_EQ(ids, (std::vector<UINT>{TID_GRAPH_PROFILE, TID_GRAPH_HISTOGRAM}));

    // Without TPM_RETURNCMD the owner gets the command.
    EXPECT_TRUE(CXTPCommandBars::TrackPopupMenu(bar, 0, 10, 10, &site));
    // The command is looked for only after the pending messages have run, since a popup's choice
    // may reach its owner by way of the queue.
    quarnet::afx::PumpPending();
    ASSERT_EQ(site.commands.size(), 1u);
    EXPECT_EQ(site.commands[0], TID_GRAPH_HISTOGRAM);
    // A result of 0 stands for a menu closed without a choice, so command ids have to be nonzero.
    answer = 0;
    EXPECT_FALSE(CXTPCommandBars::TrackPopupMenu(bar, 0, 10, 10, &site)) << "nothing chosen";
    // Gives up the reference obtained from CreatePopupBar. It comes after the last TrackPopupMenu
    // call, as the bar must not be used from here on.
    bar->InternalRelease();
    quarnet::afx::SetModalHook(previous);
}

TEST(XtpImageManager, CutsIconsFromAStripAndPicksTheNearestSize)
{
    // A strip of three 16 x 16 cells side by side. Pixels are stored row by row, so pixel (x, y)
    // is at y * 48 + x; the second cell covers x from 16 to 31.
    quarnet::afx::ImageResource strip;
    strip.width = 48;
    strip.height = 16;
    strip.argb.assign(48 * 16, 0xFF000000u);
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            strip.argb[y * 48 + x] = 0xFFFF0000u; // the second cell is red
    ASSERT_TRUE(quarnet::afx::RegisterBitmap(nullptr, 1153, strip));
    CXTPImageManager images;
    // Ids are matched to cells by position, and 0 uses up its cell without registering a picture:
    // 100 gets the black first cell, the red one is passed over, and 102 gets the third.
    const UINT ids[] = {100, 0, 102};
    ASSERT_TRUE(images.SetIcons(1153, ids, 3, CSize(16, 16)));
    EXPECT_TRUE(images.Lookup(100, 16));
    EXPECT_FALSE(images.Lookup(101)) << "id 0 skipped its cell";
    // Size 24 is asked for while only 16 exists, so the lookup falls back to the 16-pixel picture
    // instead of returning null.
    ASSERT_NE(images.GetImage(102, 24), nullptr);
    EXPECT_EQ(images.GetImage(102, 24)->width, 16) << "the largest there is";
    EXPECT_EQ(images.GetImage(100, 16)->argb[0], 0xFF000000u);
    const UINT four[] = {1, 2, 3, 4};
    // Four cells would need 4 * 16 = 64 pixels of width, and the strip has 48.
    EXPECT_FALSE(images.SetIcons(1153, four, 4, CSize(16, 16))) << "the strip holds only three cells";
    // No bitmap was registered under 9999, so the call fails.
    EXPECT_FALSE(images.SetIcons(9999, ids, 3, CSize(16, 16)));
}

// Pictures are drawn over what the bar painted before: transparent pixels keep it, others are
// blended over the bar's background colour (greyed when disabled), scaled to the cell.
TEST(XtpImageManager, DrawsAPictureOverWhatLiesUnderItsTransparentPixels)
{
    quarnet::afx::ImageResource icon;
    icon.width = 2;
    icon.height = 2;
    // Transparent, opaque red, half-transparent blue, opaque white.
    icon.argb = {0x00123456u, 0xFFFF0000u, 0x800000FFu, 0xFFFFFFFFu};
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(8, 8, 1, 32, nullptr));
    // The earlier bitmap is kept so that it can be selected back at the end. The local bitmap is
    // destroyed before the DC, and a GDI bitmap should not be deleted while it is still selected.
    CBitmap* old = dc.SelectObject(&bitmap);
    // The two colours differ on purpose of the checks: blending with what lies underneath would
    // give a green of 200 * 127 / 255 = 99, blending with the background gives 119.
    const COLORREF under = RGB(10, 200, 30), background = RGB(240, 240, 240);
    dc.FillSolidRect(0, 0, 8, 8, under);
    // A 2 x 2 cell for a 2 x 2 picture means no scaling: source pixel (0, 0) lands on (1, 1) and
    // source pixel (1, 1) on (2, 2).
    CXTPImageManager::DrawImage(&dc, icon, 1, 1, 2, 2, background, false);
    // Half-transparent blue over the background: each channel (value * 128 + back * 127) / 255.
    const COLORREF half = RGB(240 * 127 / 255, 240 * 127 / 255, (255 * 128 + 240 * 127) / 255);
    // With whole-number division the blended colour is RGB(119, 119, 247): 240 * 127 / 255 = 119
    // and (32640 + 30480) / 255 = 247. The last two rows check that nothing is drawn beyond the
    // cell's corners.
    const struct
    {
        int x, y;
        COLORREF expected;
        const char* what;
    } normal[] = {{1, 1, under, "transparent keeps what lies under it"},
                  {2, 1, RGB(255, 0, 0), "opaque"},
                  {1, 2, half, "blended over the background"},
                  {2, 2, RGB(255, 255, 255), "opaque white"},
                  {0, 0, under, "outside the cell"},
                  {3, 3, under, "outside the cell"}};
    for (const auto& c : normal)
        EXPECT_EQ(dc.GetPixel(c.x, c.y), c.expected) << c.what << " at " << c.x << "," << c.y;

    // Disabled and scaled to 4 x 4: each source pixel covers 2 x 2, greyed.
    dc.FillSolidRect(0, 0, 8, 8, under);
    // The cell now covers 4 to 7 in both directions. The transparent pixel fills (4..5, 4..5), red
    // (6..7, 4..5), blue (4..5, 6..7) and white (6..7, 6..7).
    CXTPImageManager::DrawImage(&dc, icon, 4, 4, 4, 4, background, true);
    // The divisions must truncate in this order to match. Red: 7650 / 100 = 76, half is 38, plus
    // 100 gives 138. Blue: 2805 / 100 = 28, half is 14, plus 100 gives 114, which then blends to
    // (14592 + 30480) / 255 = 176.
    const int redGrey = (255 * 30) / 100 / 2 + 100;
    const int blueGrey = (255 * 11) / 100 / 2 + 100;
    const int blueBlend = (blueGrey * 128 + 240 * 127) / 255;
    EXPECT_EQ(dc.GetPixel(4, 4), under);
    EXPECT_EQ(dc.GetPixel(5, 5), under);
    EXPECT_EQ(dc.GetPixel(7, 4), RGB(redGrey, redGrey, redGrey));
    EXPECT_EQ(dc.GetPixel(4, 7), RGB(blueBlend, blueBlend, blueBlend));
    EXPECT_EQ(dc.GetPixel(3, 3), under);

    // A picture without a transparent pixel covers its cell; one with nothing to show leaves it.
    dc.FillSolidRect(0, 0, 8, 8, under);
    quarnet::afx::ImageResource solid{1, 1, {0xFF0000FFu}};
    CXTPImageManager::DrawImage(&dc, solid, 0, 0, 2, 2, background, false);
    EXPECT_EQ(dc.GetPixel(1, 1), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(2, 2), under);
    // The colour bits are white but the alpha is 0, and alpha alone decides. The canvas is not
    // refilled before this, so the blue of the previous picture must still be there.
    quarnet::afx::ImageResource clear{1, 1, {0x00FFFFFFu}};
    CXTPImageManager::DrawImage(&dc, clear, 0, 0, 2, 2, background, false);
    EXPECT_EQ(dc.GetPixel(1, 1), RGB(0, 0, 255));
    dc.SelectObject(old);
}

TEST(XtpCustomControl, HostsAWindowInsideTheBar)
{
    CWinApp app("xtpcustom");
    TestSite site;
    CWnd hosted;
    // The hosted window does not exist yet at this point; the callback only runs for this id from
    // SetButtons, by which time the window has been created.
    site.onCreateControl = [&](XTP_CREATECONTROL& cc)
    {
        if (cc.nID != 33900)
            return FALSE;
        cc.pControl = CXTPControlCustom::CreateControlCustom(&hosted);
        return TRUE;
    };
    ASSERT_TRUE(site.Open());
    // Created as a child of the site at 60 x 18. The control takes its size from the window, and
    // the window later becomes a child of the bar.
    ASSERT_TRUE(hosted.Create("AfxWnd", "hosted", WS_CHILD | WS_VISIBLE, RECT{0, 0, 60, 18}, &site, 77));
    CXTPToolBar* bar = site.GetCommandBars()->Add("Tools");
    const UINT ids[] = {TID_EXPLORE, 33900};
    bar->SetButtons(ids, 2);
    site.RepositionSite();
    auto* custom = dynamic_cast<CXTPControlCustom*>(bar->GetControls()->GetAt(1));
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->GetSize(), CSize(60, 18));
    EXPECT_EQ(hosted.GetParent(), bar);
    CRect r;
    hosted.GetWindowRect(&r);
    bar->ScreenToClient(&r);
    // The layout moves the real window onto the control's rectangle; both are compared in the
    // bar's client coordinates.
    EXPECT_EQ(r, custom->GetRect());
    EXPECT_EQ(r.Width(), 60);
    custom->SetVisible(FALSE);
    EXPECT_FALSE(hosted.IsWindowVisible());
}

TEST(XtpControls, APopupOfEightItemsLoadsAsAPopupNotASeparator)
{
    // A popup's menu state carries its item count in the high byte; 8 items set the separator bit.
    constexpr UINT IDR_EIGHT = 7390;
    // Eight items put 8 << 8 = 0x0800 into the menu state, which is the value of MF_SEPARATOR.
    // Another item count would not test this case.
    std::vector<quarnet::afx::MenuItemTemplate> eight;
    for (UINT id = 100; id < 108; ++id)
        eight.push_back({"Item", id});
    // The second popup shows the damage a wrong reading would do: with the first taken for a
    // separator there would be one control, marked as the start of a group.
    quarnet::afx::RegisterMenu(nullptr, IDR_EIGHT, {{"Eight", 0, MF_POPUP, eight}, {"Last", 0, MF_POPUP, {{"x", 99}}}});
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_EIGHT));
    CXTPPopupBar* bar = CXTPPopupBar::CreatePopupBar(nullptr);
    ASSERT_TRUE(bar->LoadMenu(&menu));
    CXTPControls* controls = bar->GetControls();
    ASSERT_EQ(controls->GetCount(), 2);
    EXPECT_EQ(controls->GetAt(0)->GetType(), xtpControlPopup);
    EXPECT_FALSE(controls->GetAt(1)->GetBeginGroup());
    ASSERT_NE(controls->GetAt(0)->GetCommandBar(), nullptr);
    EXPECT_EQ(controls->GetAt(0)->GetCommandBar()->GetControls()->GetCount(), 8);
    bar->InternalRelease();
}

// A bar docked beside another shares its row at the top and its column at a side.
TEST_F(CommandBarsFixture, ABarDockedBesideAnotherSharesItsRowOrColumn)
{
    CXTPCommandBars* bars = site.GetCommandBars();
    CXTPToolBar* tools = bars->Add("Tools", xtpBarTop);
    tools->SetBarID(11);
    const UINT ids[] = {TID_EXPLORE, TID_CONNECT};
    ASSERT_TRUE(tools->SetButtons(ids, 2));
    // Docking is relative to a neighbour: the first bar is placed directly after the second, and
    // GetDockedBeside reports that link.
    ASSERT_TRUE(bars->DockRightOf(tools, main));
    EXPECT_EQ(bars->GetDockedBeside(tools), main);
    site.RepositionSite();
    CRect mainRect = RectIn(site, *main), toolsRect = RectIn(site, *tools);
    EXPECT_EQ(toolsRect.top, mainRect.top) << "one row";
    EXPECT_EQ(toolsRect.left, mainRect.right);
    EXPECT_EQ(RectIn(site, view).top, mainRect.bottom);

    // The neighbour moved to the left edge: the bar docked beside it again stands below it there.
    ASSERT_TRUE(bars->DockCommandBar(main, xtpBarLeft));
    ASSERT_TRUE(bars->DockRightOf(tools, main));
    EXPECT_EQ(tools->GetPosition(), xtpBarLeft);
    site.RepositionSite();
    mainRect = RectIn(site, *main);
    toolsRect = RectIn(site, *tools);
    EXPECT_EQ(toolsRect.left, mainRect.left) << "one column";
    EXPECT_EQ(toolsRect.top, mainRect.bottom);
    EXPECT_GT(mainRect.Height(), mainRect.Width()) << "a bar at a side stands upright";
    EXPECT_GE(RectIn(site, view).left, std::max(mainRect.right, toolsRect.right));

    // Nothing is docked beside itself, directly or round a loop.
    EXPECT_FALSE(bars->DockRightOf(tools, tools));
    // The tools bar already stands beside main, so the reverse link would close a loop; the call
    // is refused.
    EXPECT_FALSE(bars->DockRightOf(main, tools));
    // Removing a bar also clears the link of the one docked beside it. The fixture's pointer is
    // set to null because the bar is no longer to be used.
    bars->Remove(main);
    main = nullptr;
    EXPECT_EQ(bars->GetDockedBeside(tools), nullptr);
}

TEST_F(CommandBarsFixture, ABarIsRepaintedWhenItsControlsChangeNotAtEveryLayout)
{
    CXTPMenuBar* menu = site.GetCommandBars()->GetMenuBar();
    // UpdateWindow paints whatever is waiting, so that GetUpdateRect afterwards reports only what
    // the next step invalidates. This is repeated before each new case below.
    main->UpdateWindow();
    menu->UpdateWindow();
    CRect waiting;
    site.RepositionSite();
    EXPECT_FALSE(main->GetUpdateRect(&waiting)) << "laid out again as it was";
    EXPECT_FALSE(menu->GetUpdateRect(&waiting));
    main->GetControls()->GetAt(0)->SetCaption("Another title");
    EXPECT_TRUE(main->GetUpdateRect(&waiting)) << "a control changed";
    EXPECT_FALSE(menu->GetUpdateRect(&waiting));

    // A change that moves no control repaints only that control.
    main->UpdateWindow();
    CXTPControl* button = main->GetControls()->GetAt(2);
    // The state is inverted, not set to a fixed value, so that the call is a real change whatever
    // the button showed before.
    button->SetChecked(!button->GetChecked());
    ASSERT_TRUE(main->GetUpdateRect(&waiting));
    EXPECT_EQ(waiting, button->GetRect());
    main->UpdateWindow();
    // One that changes its size repaints the bar.
    main->GetControls()->GetAt(0)->SetCaption("T");
    ASSERT_TRUE(main->GetUpdateRect(&waiting));
    CRect client;
    main->GetClientRect(&client);
    EXPECT_EQ(waiting, client);

    // Setters given what the control already has change nothing and repaint nothing.
    main->UpdateWindow();
    CXTPControl* first = main->GetControls()->GetAt(0);
    first->SetCaption("T");
    first->SetWidth(first->GetWidth());
    first->SetVisible(first->IsVisible());
    first->SetBeginGroup(first->GetBeginGroup());
    first->SetStyle(first->GetStyle());
    auto* name =
        dynamic_cast<CXTPControlEdit*>(site.GetCommandBars()->FindControl(xtpControlEdit, TID_FRAME_NAME, FALSE, TRUE));
    auto* zoom = dynamic_cast<CXTPControlComboBox*>(
        site.GetCommandBars()->FindControl(xtpControlComboBox, TID_ZOOM, FALSE, TRUE));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(zoom, nullptr);
    // These first calls bring both texts to a known value and may repaint; after the UpdateWindow
    // below, the same calls again must leave nothing waiting.
    name->SetEditText("frame 1");
    zoom->SetEditText("100 %");
    main->UpdateWindow();
    name->SetEditText("frame 1");
    zoom->SetEditText("100 %");
    EXPECT_FALSE(main->GetUpdateRect(&waiting)) << "set to what it was";
    zoom->SetEditText("50 %");
    EXPECT_TRUE(main->GetUpdateRect(&waiting)) << "a new text";

    // A status pane's new text repaints that pane alone; the same text nothing.
    site.statusBar.UpdateWindow();
    site.statusBar.SetPaneText(1, "Sequence");
    ASSERT_TRUE(site.statusBar.GetUpdateRect(&waiting));
    EXPECT_EQ(waiting, site.statusBar.GetItemRect(1));
    site.statusBar.UpdateWindow();
    site.statusBar.SetPaneText(1, "Sequence");
    EXPECT_FALSE(site.statusBar.GetUpdateRect(&waiting));
}
