// Translation of toolkit controls, popup menus shown through the registered menu display, and the
// command-bar helpers: removing commands (and popups left empty), inserting menus, access keys, icons.
#include "xtp_addons/CommandBarUtils.h"
#include "xtp_addons/Translator.h"
#include "xtp_addons/XTPMenuDisplayImpl.h"

#include "afx/Menu.h"
#include "afx/ModalHook.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "basalt/ScreenDPIInfo.h"
#include "xtp/CommandBars.h"
#include "xtp/ImageManager.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quarnet;

namespace
{
enum : UINT
{
    IDM_TEST = 301,
    ID_OPEN = 57601,
    ID_SAVE = 57603,
    ID_EXPORT = 33100,
    ID_PROFILE = 33600,
    ID_HISTOGRAM = 33601,
    ID_ONLY = 33700,
    ID_APPLY = 1035,
};

// The menu that all the tests load: two top-level popups, one with plain commands and one with
// nested popups. Some captions carry a translation key and others do not. The separator makes no
// control of its own but sets the group flag on Save, so the first popup has three controls, at
// indexes 0 to 2.
void RegisterMenus()
{
    afx::RegisterMenu(nullptr, IDM_TEST,
                      {
                          {"M0001_File",
                           0,
                           MF_POPUP,
                           {
                               {"M0002_Open", ID_OPEN},
                               {"", 0, MF_SEPARATOR},
                               {"Save", ID_SAVE},
                               {"Export", ID_EXPORT},
                           }},
                          {"Analysis",
                           0,
                           MF_POPUP,
                           {
                               {"Graphs", 0, MF_POPUP, {{"Profile", ID_PROFILE}, {"Histogram", ID_HISTOGRAM}}},
                               {"Single", 0, MF_POPUP, {{"Only", ID_ONLY}}},
                           }},
                      });
}

// The owner of a popup menu: it handles Save and describes the commands with texts that carry keys.
class MenuOwner : public CWnd
{
public:
    // The controls in order of creation, not owned here. They belong to the popup bar, so they may
    // be read only while it is being shown.
    std::vector<CXTPControl*> made;
    void OnSave() {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The toolkit reports each new control to the bar's owner. The texts set here are in place
        // before the menu display translates them, which lets the test see the result of that
        // step.
        if (message == WM_XTP_AFTERCREATECONTROL)
        {
            auto* cc = reinterpret_cast<XTP_CREATECONTROL*>(lParam);
            cc->pControl->SetDescription("D0004_Apply");
            cc->pControl->SetTooltip("**(D0003_Close) it");
            made.push_back(cc->pControl);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MenuOwner, CWnd)
ON_COMMAND(ID_SAVE, OnSave)
END_MESSAGE_MAP()

struct BarsFixture : ::testing::Test
{
    // Declared before the bars so that the application object exists when they are created and is
    // still there when TearDown deletes them.
    CWinApp app{"xtpaddonsmenus"};
    CXTPCommandBars* bars = CXTPCommandBars::CreateCommandBars();
    CXTPMenuBar* menuBar = nullptr;
    void SetUp() override
    {
        RegisterMenus();
        menuBar = bars->SetMenu("QV000159_Menu Bar", IDM_TEST);
        ASSERT_NE(menuBar, nullptr);
    }
    void TearDown() override { delete bars; }
    // The bar opened by the control at the index, or null if that control opens none.
    CXTPCommandBar* PopupBar(CXTPCommandBar* bar, int index)
    {
        return bar->GetControls()->GetAt(index)->GetCommandBar();
    }
};
} // namespace

// Puts keyed texts at three depths, on the menu bar, inside a popup and on a separate tool bar,
// and translates them with one call. Both forms occur: a whole text that is a key with its
// default, and a marked part within other text.
TEST_F(BarsFixture, TranslatesCaptionsTooltipsAndDescriptionsThroughPopups)
{
    CXTPCommandBar* file = PopupBar(menuBar, 0);
    CXTPControl* open = file->GetControls()->GetAt(0);
    open->SetTooltip("**(D0004_Apply) now");
    open->SetDescription("S0017_Report");
    CXTPToolBar* report = bars->Add("Report");
    CXTPControl* label = report->GetControls()->Add(xtpControlLabel, 0);
    // Only the part in parentheses is replaced; the " :" after it has to survive.
    label->SetCaption("**(S0185_Switch to Report) :");
    CTranslator::instance().TranslateCommandBars(bars);
    EXPECT_EQ(menuBar->GetControls()->GetAt(0)->GetCaption(), "File");
    EXPECT_EQ(open->GetCaption(), "Open");
    EXPECT_EQ(open->GetTooltip(), "Apply now");
    EXPECT_EQ(open->GetDescription(), "Report");
    EXPECT_EQ(label->GetCaption(), "Switch to Report :");
    // Null arguments must simply return; there is nothing to compare afterwards.
    CTranslator::instance().TranslateControl(nullptr);
    CTranslator::instance().TranslateControls(nullptr);
    CTranslator::instance().TranslateCommandBars(nullptr);
}

// Removes commands one after another from the same menu, so each step builds on the state the last
// one left and the order matters.
TEST_F(BarsFixture, RemoveControlKeepsGroupsAndDropsPopupsLeftEmpty)
{
    CXTPCommandBar* file = PopupBar(menuBar, 0);
    CXTPCommandBar* analysis = PopupBar(menuBar, 1);
    ASSERT_TRUE(file->GetControls()->GetAt(1)->GetBeginGroup()); // Save starts a group
    RemoveControl(bars, ID_SAVE, 1);
    // Open and Export remain, and Export has moved up from index 2 to 1.
    ASSERT_EQ(file->GetControls()->GetCount(), 2);
    EXPECT_EQ(file->GetControls()->GetAt(1)->GetID(), static_cast<int>(ID_EXPORT));
    EXPECT_TRUE(file->GetControls()->GetAt(1)->GetBeginGroup()) << "the group separator moved to Export";

    // The only command of "Single": the popup goes with it.
    RemoveControl(bars, ID_ONLY, 1);
    ASSERT_EQ(analysis->GetControls()->GetCount(), 1);
    EXPECT_EQ(analysis->GetControls()->GetAt(0)->GetCaption(), "Graphs");

    // Without removeEmptyPopups an emptied popup stays.
    RemoveControl(bars, ID_PROFILE, 0);
    RemoveControl(bars, ID_HISTOGRAM, 0);
    ASSERT_EQ(analysis->GetControls()->GetCount(), 1);
    EXPECT_EQ(PopupBar(analysis, 0)->GetControls()->GetCount(), 0);

    // A command on several bars goes from all of them.
    CXTPToolBar* tools = bars->Add("Main");
    const UINT ids[] = {ID_OPEN, ID_EXPORT};
    tools->SetButtons(ids, 2);
    RemoveControl(bars, ID_OPEN, 1);
    // The visible-only argument is FALSE here, so a merely hidden control would be found as well.
    EXPECT_EQ(bars->FindControl(xtpControlError, ID_OPEN, FALSE, TRUE), nullptr);
    RemoveControl(nullptr, ID_OPEN, 1);
}

TEST_F(BarsFixture, FindPopupControlAndLoadMenuAt)
{
    CXTPCommandBar* analysis = PopupBar(menuBar, 1);
    CXTPCommandBar* graphs = PopupBar(analysis, 0);
    EXPECT_EQ(FindPopupControl(bars, graphs), analysis->GetControls()->GetAt(0));
    EXPECT_EQ(FindPopupControl(menuBar, analysis), menuBar->GetControls()->GetAt(1));
    // The search looks at what the bar's controls open, never at the starting bar itself, so a bar
    // is not found from itself.
    EXPECT_EQ(FindPopupControl(analysis, analysis), nullptr);
    // The cast picks the overload; a bare null pointer would fit both.
    EXPECT_EQ(FindPopupControl(static_cast<CXTPCommandBars*>(nullptr), graphs), nullptr);

    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDM_TEST));
    CXTPControls* controls = PopupBar(menuBar, 0)->GetControls();
    LoadMenuAt(menu.GetSubMenu(1), controls, 0);
    // Three commands were there and the two popups of the second submenu were added in front.
    ASSERT_EQ(controls->GetCount(), 5);
    EXPECT_EQ(controls->GetAt(0)->GetCaption(), "Graphs");
    EXPECT_EQ(controls->GetAt(1)->GetCaption(), "Single");
    EXPECT_EQ(controls->GetAt(2)->GetID(), static_cast<int>(ID_OPEN));
    // The list becomes Graphs, Single, Open, Graphs, Single, Save, Export, so Save is now at index
    // 5.
    LoadMenuAt(menu.GetSubMenu(1), controls, 3);
    EXPECT_EQ(controls->GetAt(3)->GetCaption(), "Graphs");
    EXPECT_EQ(controls->GetAt(5)->GetID(), static_cast<int>(ID_SAVE));
}

TEST_F(BarsFixture, AccessKeysIconsAndIconSizes)
{
    CXTPControls* file = PopupBar(menuBar, 0)->GetControls();
    // This takes the letter O. Graphs can still have its G, but a second Open has to move on to p;
    // with no siblings it gets the O back.
    file->GetAt(0)->SetCaption("&Open");
    EXPECT_EQ(UnderlineMenuItem("QV000962", "Graphs", file), "&Graphs");
    EXPECT_EQ(UnderlineMenuItem("M0002", "Open", file), "O&pen");
    EXPECT_EQ(UnderlineMenuItem("M0002", "Open", nullptr), "&Open");

    afx::ImageResource strip;
    // Wide enough for three pictures of 16 x 16, one more than the two commands need.
    strip.width = 48;
    strip.height = 16;
    strip.argb.assign(48 * 16, 0xFF00FF00u);
    ASSERT_TRUE(afx::RegisterBitmap(nullptr, 1155, strip));
    CXTPToolBar* report = bars->Add("Report");
    // The label comes first so that the test shows it being passed over, with the button and the
    // split button still getting their icons.
    report->GetControls()->Add(xtpControlLabel, 7);
    report->GetControls()->Add(xtpControlButton, ID_APPLY);
    report->GetControls()->Add(xtpControlSplitButtonPopup, 1036);
    LoadIcons(*report, 1155, CSize(16, 16), xtpImageNormal);
    EXPECT_TRUE(XTPImageManager()->Lookup(ID_APPLY, 16));
    EXPECT_TRUE(XTPImageManager()->Lookup(1036, 16));
    EXPECT_FALSE(XTPImageManager()->Lookup(7)) << "labels get no icon";

    // 144 / 96 is 1.5, so 24 becomes 36 and the popup icons go from 16 to 24. Unscaled, 16 stays
    // 16 even at this DPI.
    CScreenDPIInfo::Instance().SetDPI(144, 144);
    SetIconSize(report, 24, 1);
    EXPECT_EQ(report->GetIconSize(), CSize(36, 36));
    EXPECT_EQ(bars->GetCommandBarsOptions()->szPopupIcons, CSize(24, 24));
    SetIconSize(report, 16, 0);
    EXPECT_EQ(report->GetIconSize(), CSize(16, 16));
    // The DPI object is shared by the whole process, so the usual value is put back for the tests
    // that follow.
    CScreenDPIInfo::Instance().SetDPI(96, 96);
    SetIconSize(nullptr, 16, 1);
}

TEST(XTPMenuDisplayImpl, ShowsMenusAsPopupBarsThroughTheRegister)
{
    CWinApp app("xtpaddonsdisplay");
    RegisterMenus();
    MenuOwner owner;
    ASSERT_TRUE(owner.CreateEx(0, "AfxWnd", "owner", WS_POPUP, RECT{0, 0, 100, 100}, nullptr, 0));

    CXTPMenuDisplayImpl display;
    // The register is given the address of a local object, so it has to be cleared before the test
    // returns.
    CDisplayMenuRegister::Instance().SetImplementation(&display);
    std::vector<CString> descriptions, tooltips;
    std::vector<afx::ModalMenuItem> items;
    // The hook stands in for the user: it answers the popup menu by choosing Save and declines any
    // other modal request. It runs inside TrackPopupMenu, after the texts were translated and
    // before the bar is released.
    auto previous = afx::SetModalHook(
        [&](const afx::ModalRequest& r, afx::ModalAnswer& a)
        {
            if (r.kind != afx::ModalKind::PopupMenu)
                return false;
            items = r.menuItems;
            // The texts are copied now because the controls may be gone once the call has
            // returned.
            for (CXTPControl* c : owner.made)
            {
                descriptions.push_back(c->GetDescription());
                tooltips.push_back(c->GetTooltip());
            }
            a.result = ID_SAVE;
            return true;
        });
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDM_TEST));
    EXPECT_EQ(CDisplayMenuRegister::Instance().TrackPopupMenu(*menu.GetSubMenu(0), TPM_RETURNCMD, 20, 30, &owner),
              static_cast<int>(ID_SAVE));
    // One entry for each command; the separator made no control.
    ASSERT_EQ(descriptions.size(), 3u);
    EXPECT_EQ(descriptions[0], "Apply");
    // "**(D0003_Close) it" with its marked part replaced, on the last of the three controls.
    EXPECT_EQ(tooltips[2], "Close it");
    ASSERT_EQ(items.size(), 3u) << "the three commands";
    // The menu display translates descriptions and tooltips only, so a caption still carrying its
    // key shows that it was left alone.
    EXPECT_EQ(items[0].text, "M0002_Open") << "captions are the caller's";

    // An empty menu handle cannot be loaded.
    CMenu empty;
    EXPECT_EQ(display.TrackPopupMenu(empty, TPM_RETURNCMD, 0, 0, &owner, nullptr), 0);
    // The hook captures locals by reference and must not outlive them.
    afx::SetModalHook(previous);
    CDisplayMenuRegister::Instance().SetImplementation(nullptr);
}
