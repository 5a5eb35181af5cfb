// The analyser's tools: the twelve tools and four groups with their menus and icons, the selection
// tool's double click and context menus, the shape commands, and a shape that goes away while its
// menu is open.
#include "OlvexTestSupport.h"

#include "afx/Menu.h"
#include "afx/Messages.h"
#include "basalt/DisplayMenu.h"
#include "kalo/core/Thermo.h"
#include "olvex/AnaToolManager.h"
#include "olvex/AnalysisMenus.h"
#include "ovlogic_desk/OvAnalysisView.h"
#include "ovlogic_desk/OvAnalysisViewUI.h"
#include "testsupport/Gallery.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"
#include "xtp/Defines.h"

#include <QtGui/QAction>
#include <QtGui/QFont>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>

#include <functional>

using namespace quarnet;

namespace
{
// The menus the tool shows, as the registered display gets them.
struct MenuRecorder : IDisplayMenuFacade
{
    // One menu entry copied out as plain values, so that a test can check it after TrackPopupMenu
    // has returned.
    struct Item
    {
        UINT id;
        CString text;
        bool separator;
        bool isDefault;
        bool checked;
    };
    // Takes the place of the real popup: it copies the menu's entries and returns 0 at once,
    // without waiting for a choice. A test that wants a command chosen sends the WM_COMMAND itself
    // afterwards.
    int TrackPopupMenu(CMenu& menu, UINT flags, int x, int y, CWnd* owner, const RECT*) override
    {
        ++shown;
        // Only the last menu shown is kept, while the count in shown runs on through the whole
        // test.
        items.clear();
        for (UINT i = 0; i < menu.GetMenuItemCount(); ++i)
        {
            CString text;
            menu.GetMenuString(i, text, MF_BYPOSITION);
            const UINT state = menu.GetMenuState(i, MF_BYPOSITION);
            items.push_back({menu.GetMenuItemID(static_cast<int>(i)), text, (state & MF_SEPARATOR) != 0,
                             (state & MF_DEFAULT) != 0, (state & MF_CHECKED) != 0});
        }
        at = CPoint(x, y);
        // The parameters hide the members of the same name, hence this->.
        this->flags = flags;
        this->owner = owner;
        // Called last, when items, at, flags and owner are already filled, so the callback may
        // read them, as the gallery test does with items.
        if (whileOpen)
            whileOpen(menu);
        return 0;
    }
    // Separators come out as 0, which lets one comparison check the entries, their order and where
    // the separator stands.
    std::vector<UINT> Ids() const
    {
        std::vector<UINT> ids;
        for (const Item& item : items)
            ids.push_back(item.separator ? 0 : item.id);
        return ids;
    }
    // The first entry marked as default; 0 when the menu has none.
    UINT DefaultId() const
    {
        for (const Item& item : items)
            if (item.isDefault)
                return item.id;
        return 0;
    }
    int shown = 0;
    std::vector<Item> items;
    CPoint at;
    UINT flags = 0;
    CWnd* owner = nullptr;
    std::function<void(CMenu&)> whileOpen;
};

// A window that counts the commands it receives.
class CommandTarget : public CWnd
{
public:
    // The low word of wParam is the command's id. TRUE reports the command as handled, and the
    // base class is not asked.
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        commands.push_back(LOWORD(wParam));
        return TRUE;
    }
    std::vector<UINT> commands;
};

// A thermogram built in memory, its values running 20.0 to 26.0 and starting over every seven
// pixels in row order. With a width of 160 the second row starts at index 160, and 160 % 7 = 6
// gives 26.0. The allocator is set first because the buffer is taken from it.
CRefcountPtr<CThermo> PlaneThermo(int width, int height)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_width = width;
    thermo->m_height = height;
    thermo->m_allocator = &CThermo::DefaultAllocator();
    thermo->m_temperatures = thermo->m_allocator->AllocDoubles(size_t(width) * size_t(height));
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
        thermo->m_temperatures[i] = 20.0 + double(i % 7);
    return thermo;
}

// Sets up one image in a visible analysis view with the tool manager attached and the selection
// tool active. Commands meant for the program end in owner, and menus end in the recorder, so each
// test reads its results from these two or from the image itself.
class AnaTools : public testing::Test
{
protected:
    void SetUp() override
    {
        CDisplayMenuRegister::Instance().SetImplementation(&menus);
        // A failed ASSERT here skips the test's body, but TearDown still runs; that is why it
        // checks each window before destroying it.
        ASSERT_TRUE(owner.CreateEx(0, "AfxWnd", "owner", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
        // The popup is 640 by 480 (740 - 100 and 530 - 50), as large as the view it holds. Its
        // place away from the screen's origin makes client and screen coordinates differ, so a
        // mix-up of the two shows in the tests.
        ASSERT_TRUE(host.CreateEx(0, "AfxWnd", "host", WS_POPUP | WS_VISIBLE, RECT{100, 50, 740, 530}, nullptr, 0));
        ASSERT_TRUE(view.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 640, 480}, &host, 0xE900));
        // The list keeps the measurement; image is only a plain pointer into it. The next line
        // gives it its thermogram directly.
        image = list.Add("/generated/IR_0001.irsu").get();
        image->SetThermo(PlaneThermo(160, 120));
        view.SetMeasurements(std::make_shared<MeasurementOrder>(&list, 1), 1);
        view.SetZoom(2.0);
        tools = std::make_unique<CAnaToolManager>(&owner, kImagePopup);
        tools->AttachView(&view);
        ASSERT_TRUE(tools->SetActiveTool(ID_TOOL_SELECT));
    }
    void TearDown() override
    {
        // The tools go first, while the view and the owner window they were given still exist. The
        // recorder is a member of the fixture, so it must be unregistered before the fixture is
        // gone.
        tools.reset();
        if (::IsWindow(host.GetSafeHwnd()))
            host.DestroyWindow();
        if (::IsWindow(owner.GetSafeHwnd()))
            owner.DestroyWindow();
        CDisplayMenuRegister::Instance().SetImplementation(nullptr);
    }
    // Client position of the middle of an image pixel: {40, 30} is asked for as 40.5, 30.5, half a
    // pixel from its edges. It is worked out anew on each call because it depends on how the view
    // shows the image at that moment.
    CPoint PointOf(CPoint pixel)
    {
        COvShapeViewInfoImpl info;
        EXPECT_TRUE(view.GetViewInfo(image, info));
        return info.ImageToClient(pixel.x + 0.5, pixel.y + 0.5);
    }
    // Adding a shape is itself an undoable step, which the test of the deleted shape relies on.
    COvShapePtr Add(COvShapePtr shape, std::vector<CPoint> points)
    {
        shape->SetPoints(std::move(points));
        return image->AddShape(shape);
    }
    // WM_CONTEXTMENU carries screen coordinates, so the client point is converted before it is
    // packed.
    void RightClick(CPoint client)
    {
        view.ClientToScreen(&client);
        view.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view.GetSafeHwnd()), MAKELPARAM(client.x, client.y));
    }
    // The position -1, -1 is how Windows marks a context menu asked for from the keyboard; the
    // tool then has to find the place itself.
    void KeyboardMenu()
    {
        view.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view.GetSafeHwnd()), MAKELPARAM(-1, -1));
    }

    // Declared first, so the application object is built before the windows below and destroyed
    // after them.
    CWinApp app{"anatools"};
    MenuRecorder menus;
    CommandTarget owner;
    CWnd host;
    COvAnalysisView view;
    MeasurementList list;
    PersistMeasurement* image = nullptr;
    std::unique_ptr<CAnaToolManager> tools;
};
} // namespace

TEST_F(AnaTools, TwelveToolsInFourGroupsWithTheirMenusAndIcons)
{
    std::vector<UINT> ids;
    for (const auto& tool : tools->GetTools())
        ids.push_back(tool->GetCommandId());
    // The ids are written as numbers, so a changed constant fails here just as a changed order
    // does.
    EXPECT_EQ(ids,
              (std::vector<UINT>{32833, 32834, 32890, 32850, 32851, 32852, 32853, 33078, 33079, 33080, 33053, 33055}));
    struct Group
    {
        UINT id, defaultTool;
        int submenu;
        std::vector<std::pair<UINT, int>> icons; // tool, icon
    };
    // Each row gives the group's id, the tool it starts with, its submenu and its tools' icons.
    // The rows name ten of the twelve tools; 32833 and 32834 appear in none.
    const Group groups[] = {
        {32862, 32890, 0, {{32890, 3}}},
        {32860, 32850, 1, {{32850, 6}, {32851, 7}, {32852, 8}, {32853, 9}}},
        {32861, 33078, 3, {{33078, 17}, {33079, 18}, {33080, 19}}},
        {33054, 33053, 2, {{33053, 11}, {33055, 10}}},
    };
    ASSERT_EQ(tools->GetGroups().size(), 4u);
    for (const Group& g : groups)
    {
        COvToolGroup* group = tools->GetGroup(g.id);
        ASSERT_TRUE(group) << g.id;
        EXPECT_EQ(group->GetCommandId(), g.id);
        EXPECT_EQ(group->GetCurrentTool(), g.defaultTool) << g.id;
        UINT resource = 0;
        int submenu = -1;
        group->GetMenu(resource, submenu);
        EXPECT_EQ(resource, kToolGroupMenus);
        EXPECT_EQ(submenu, g.submenu) << g.id;
        for (const auto& [tool, icon] : g.icons)
        {
            // GetGroup takes a tool's id as well as a group's own and must lead to the same
            // object.
            EXPECT_EQ(tools->GetGroup(tool), group) << tool;
            EXPECT_EQ(group->GetIconIndex(tool), icon) << tool;
        }
        // Every tool of the group stands in its menu.
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(resource));
        CMenu* sub = menu.GetSubMenu(submenu);
        ASSERT_TRUE(sub);
        group->PrepareMenu(sub);
        // GetMenuState gives -1 for a command that the menu does not hold.
        for (const auto& [tool, icon] : g.icons)
            EXPECT_NE(sub->GetMenuState(tool, MF_BYCOMMAND), static_cast<UINT>(-1)) << tool;
    }
    EXPECT_EQ(tools->GetGroup(33053)->GetIconIndex(32890), -1) << "the notes group has no icon for other tools";
}

TEST_F(AnaTools, HorizontalLineFromItsGroupMakesTheButtonShowIcon7)
{
    CXTPCommandBars* bars = CXTPCommandBars::CreateCommandBars();
    bars->SetSite(&host);
    CXTPToolBar* bar = bars->Add("Tools");
    CXTPControl* lines = bar->GetControls()->Add(xtpControlSplitButtonPopup, ID_GROUP_LINES);
    ASSERT_TRUE(lines);
    COvAnalysisViewUI ui(view, *tools);
    ui.SelectSubTool(bars, ID_TOOL_HORIZONTAL_LINE);
    EXPECT_EQ(tools->GetActiveToolId(), static_cast<UINT>(ID_TOOL_HORIZONTAL_LINE));
    // The button's icon id is the tool's command id; the group turns that into the index of the
    // picture, here 7.
    EXPECT_EQ(lines->GetIconId(), static_cast<int>(ID_TOOL_HORIZONTAL_LINE));
    EXPECT_EQ(tools->GetGroup(ID_GROUP_LINES)->GetIconIndex(static_cast<UINT>(lines->GetIconId())), 7);
    // The group button runs its current tool from now on.
    ui.SelectTool(bars, ID_TOOL_SELECT);
    // The selection tool was made active in between, so the horizontal line can only come back
    // from what the group remembers.
    ui.SelectToolGroup(bars, ID_GROUP_LINES);
    EXPECT_EQ(tools->GetActiveToolId(), static_cast<UINT>(ID_TOOL_HORIZONTAL_LINE));
    delete bars;
}

TEST_F(AnaTools, DoubleClickOnAnEmptyPartOpensTheParametersAndOutsideDoesNothing)
{
    const CRect ir = view.GetImageRect(image);
    view.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(ir.left + 5, ir.top + 5));
    EXPECT_EQ(owner.commands, std::vector<UINT>{ID_IMAGE_PARAMETERS});
    view.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(ir.left - 4, ir.top + 5));
    view.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(ir.left + 5, ir.bottom + 3));
    EXPECT_EQ(owner.commands.size(), 1u) << "beside the image and on its status line: nothing";

    // On a line: its default command (shown in the diagram or not), undoable.
    const COvShapePtr line = Add(std::make_shared<COvShapeLine>(), {{10, 60}, {150, 60}});
    // {80, 60} is the middle of the line, well away from its ends at 10 and 150.
    view.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(PointOf({80, 60}).x, PointOf({80, 60}).y));
    EXPECT_TRUE(line->IsExcluded());
    EXPECT_EQ(owner.commands.size(), 1u);
    // Takes back the latest step, the exclusion, and leaves the added line in place.
    EXPECT_TRUE(image->GetUndoManager().Undo());
    EXPECT_FALSE(line->IsExcluded());
}

TEST_F(AnaTools, KeyboardMenuGivesTheSelectedShapesMenuElseTheImageMenu)
{
    KeyboardMenu();
    ASSERT_EQ(menus.shown, 1);
    EXPECT_EQ(menus.DefaultId(), static_cast<UINT>(ID_IMAGE_PARAMETERS)) << "the image menu";
    EXPECT_EQ(menus.owner, &owner);
    EXPECT_TRUE(menus.flags & TPM_RIGHTBUTTON);
    CPoint origin = view.GetImageRect(image).TopLeft();
    view.ClientToScreen(&origin);
    // The expected place is the image's top left corner on the screen, with negative coordinates
    // raised to 0.
    EXPECT_EQ(menus.at, CPoint(std::max<LONG>(0, origin.x), std::max<LONG>(0, origin.y)));

    const COvShapePtr spot = Add(std::make_shared<COvShapeSpot>(), {{40, 30}});
    image->ShapeCollection().Select(spot->GetId());
    KeyboardMenu();
    EXPECT_EQ(menus.Ids(), std::vector<UINT>{ID_SHAPE_DELETE}) << "the spot's menu";
    CPoint centre = PointOf({40, 30});
    view.ClientToScreen(&centre);
    EXPECT_EQ(menus.at, centre);

    // Shift+F10 typed on the keyboard reaches the tool the same way.
    image->ShapeCollection().ClearSelection();
    // The key goes to the view's Qt widget rather than as a message, so the way from key press to
    // context menu is tested too. The count of 3 below follows from the two menus opened before.
    view.SetFocus();
    QWidget* widget = afx::detail::WidgetOf(view.GetSafeHwnd());
    ASSERT_TRUE(widget);
    QTest::keyClick(widget, Qt::Key_F10, Qt::ShiftModifier);
    afx::PumpPending();
    EXPECT_EQ(menus.shown, 3);
    EXPECT_EQ(menus.DefaultId(), static_cast<UINT>(ID_IMAGE_PARAMETERS));
}

TEST_F(AnaTools, ShapeMenusCarryTheShapesCommandsAboveDelete)
{
    const COvShapePtr spot = Add(std::make_shared<COvShapeSpot>(), {{40, 30}});
    RightClick(PointOf({40, 30}));
    ASSERT_EQ(menus.shown, 1);
    EXPECT_EQ(menus.Ids(), std::vector<UINT>{ID_SHAPE_DELETE}) << "only Delete, no separator";
    EXPECT_TRUE(image->ShapeCollection().IsSelected(spot->GetId())) << "the clicked shape is the one the menu acts on";

    const COvShapePtr area = Add(std::make_shared<COvShapeArea>(), {{60, 60}, {100, 100}});
    // {60, 80} lies on the left edge of the area, halfway down between 60 and 100.
    RightClick(PointOf({60, 80}));
    EXPECT_EQ(menus.Ids(), (std::vector<UINT>{ID_SHAPE_COMMAND_FIRST, ID_SHAPE_COMMAND_FIRST + 1, 0, ID_SHAPE_DELETE}));
    EXPECT_EQ(menus.DefaultId(), static_cast<UINT>(ID_SHAPE_COMMAND_FIRST));

    // The second command marks the area's extremes; it goes through the view and can be undone.
    view.SendMessage(WM_COMMAND, MAKEWPARAM(ID_SHAPE_COMMAND_FIRST + 1, 0), 0);
    // The recorder chose nothing, so the flag can only come from the command sent above. The undo
    // then takes back the flag alone.
    EXPECT_TRUE(std::static_pointer_cast<COvShapeArea>(area)->GetShowExtremes());
    EXPECT_TRUE(image->GetUndoManager().Undo());
    EXPECT_FALSE(std::static_pointer_cast<COvShapeArea>(area)->GetShowExtremes());

    // Outside the image no menu; on the image away from shapes the image menu.
    const CRect ir = view.GetImageRect(image);
    RightClick(CPoint(ir.right + 10, ir.top + 10));
    EXPECT_EQ(menus.shown, 2);
    image->ShapeCollection().ClearSelection();
    RightClick(PointOf({140, 10}));
    EXPECT_EQ(menus.shown, 3);
    EXPECT_EQ(menus.DefaultId(), static_cast<UINT>(ID_IMAGE_PARAMETERS));
}

TEST_F(AnaTools, AShapeDeletedWhileItsMenuIsOpenLeavesNothingToDo)
{
    const COvShapePtr area = Add(std::make_shared<COvShapeArea>(), {{60, 60}, {100, 100}});
    // Adding the area was the last undoable step, so Undo removes it while the menu still counts
    // as open.
    menus.whileOpen = [&](CMenu&) { image->GetUndoManager().Undo(); };
    RightClick(PointOf({60, 80}));
    ASSERT_EQ(menus.shown, 1);
    EXPECT_EQ(image->ShapeCollection().GetCount(), 0);
    // The command chosen in the menu arrives after it closed.
    view.SendMessage(WM_COMMAND, MAKEWPARAM(ID_SHAPE_COMMAND_FIRST, 0), 0);
    // Both ends of the range of shape commands are tried. The test's own pointer keeps the area
    // alive, so its state can still be read, and CanUndo shows that no new step was recorded.
    view.SendMessage(WM_COMMAND, MAKEWPARAM(ID_SHAPE_COMMAND_LAST, 0), 0);
    EXPECT_FALSE(area->IsExcluded());
    EXPECT_FALSE(image->GetUndoManager().CanUndo());
}

TEST_F(AnaTools, GalleryShapeMenu)
{
    Add(std::make_shared<COvShapeLine>(), {{10, 60}, {150, 60}});
    QMenu picture;
    // The callback refers to the local picture, so it may run only while this test's body does. It
    // rebuilds the recorded entries as a Qt menu that can be drawn without being opened.
    menus.whileOpen = [&](CMenu&)
    {
        for (const MenuRecorder::Item& item : menus.items)
        {
            if (item.separator)
            {
                picture.addSeparator();
                continue;
            }
            CString text = item.text;
            // The tab parts the caption from its shortcut; spaces keep both in one drawn text.
            text.Replace("\t", "    ");
            QAction* action = picture.addAction(QString::fromUtf8(text.GetString()));
            // Qt ignores a check mark on an action that is not checkable, so this has to come
            // before setChecked.
            action->setCheckable(item.checked);
            action->setChecked(item.checked);
            if (item.isDefault)
            {
                QFont bold = action->font();
                bold.setBold(true);
                action->setFont(bold);
            }
        }
    };
    RightClick(PointOf({80, 60}));
    ASSERT_EQ(menus.shown, 1);
    // The menu is never shown, so it is given its size here before it is drawn into the image.
    picture.adjustSize();
    EXPECT_TRUE(test::SaveGalleryImage(picture.grab().toImage(), "olvex_analysis_shape_menu.png"));
}
