// Menus from resources and their editing, popup menus through the modal hook with the owner's command UI,
// accelerator tables, and cursor and icon resources.
#include "afx/Menu.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"

#include "testsupport/ModalScript.h"

#include <gtest/gtest.h>

namespace
{
// Menus and accelerator tables are registered under these ids and later loaded by them.
constexpr UINT IDR_MAIN = 400;
constexpr UINT IDR_ACCEL = 401;
enum : UINT
{
    IDM_OPEN = 32100,
    IDM_SAVE,
    IDM_ZOOM,
    IDM_GRID,
    IDM_PALETTE_A,
    IDM_PALETTE_B,
    // In none of the registered menus, so it serves as the unknown command until a test inserts an
    // item with it.
    IDM_NOBODY,
};

// Registers a bar with two popups, File with three items and View with three, the last of which is
// a popup itself. The tests address items by position, so changing the order here changes what
// they check.
void RegisterMainMenu()
{
    using quarnet::afx::MenuItemTemplate;
    // An entry gives text, command, flags and children. Popups have command 0 and MF_POPUP, since
    // choosing them only opens their children.
    quarnet::afx::RegisterMenu(nullptr, IDR_MAIN,
                               {
                                   {"&File",
                                    0,
                                    MF_POPUP,
                                    {
                                        {"&Open...\tCtrl+O", IDM_OPEN},
                                        {nullptr, 0, MF_SEPARATOR},
                                        {"&Save", IDM_SAVE, MF_GRAYED},
                                    }},
                                   {"&View",
                                    0,
                                    MF_POPUP,
                                    {
                                        {"&Zoom", IDM_ZOOM},
                                        {"&Grid", IDM_GRID, MF_CHECKED},
                                        {"Palette", 0, MF_POPUP, {{"A", IDM_PALETTE_A}, {"B", IDM_PALETTE_B}}},
                                    }},
                               });
}

// Works on one loaded menu from top to bottom, each step starting from what the one before left.
// Positions such as 1 for View hold only because earlier insertions are undone again.
TEST(Menu, LoadsFromResourceAndEditsItems)
{
    CWinApp app("afxmenu");
    RegisterMainMenu();
    // Compared with the count after the block, so menus that were alive before this test do not
    // matter.
    const size_t before = quarnet::afx::LiveMenuCount();
    {
        // The inner block ends the CMenu's life before the live menus are counted again.
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(IDR_MAIN));
        EXPECT_FALSE(menu.LoadMenu(IDR_MAIN)) << "a CMenu holds one menu";
        ASSERT_EQ(menu.GetMenuItemCount(), 2u);
        EXPECT_EQ(menu.GetMenuItemID(0), static_cast<UINT>(-1)) << "a popup has no command";
        CMenu* file = menu.GetSubMenu(0);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetMenuItemID(1), 0u) << "a separator";
        CString text;
        menu.GetMenuString(IDM_OPEN, text, MF_BYCOMMAND);
        EXPECT_STREQ(text.GetString(), "&Open...\tCtrl+O") << "commands are found through the popups";

        // Enable, check, radio: each answers the previous state; unknown items answer -1.
        EXPECT_EQ(menu.EnableMenuItem(IDM_SAVE, MF_ENABLED), static_cast<UINT>(MF_GRAYED));
        EXPECT_EQ(menu.GetMenuState(IDM_SAVE, MF_BYCOMMAND) & MF_GRAYED, 0u);
        EXPECT_EQ(menu.CheckMenuItem(IDM_GRID, MF_UNCHECKED), static_cast<UINT>(MF_CHECKED));
        EXPECT_EQ(menu.EnableMenuItem(IDM_NOBODY, MF_GRAYED), static_cast<UINT>(-1));
        EXPECT_EQ(menu.CheckMenuItem(IDM_NOBODY, MF_CHECKED), static_cast<UINT>(-1));
        // The palette is the third item of View, hence position 2.
        CMenu* palette = menu.GetSubMenu(1)->GetSubMenu(2);
        ASSERT_NE(palette, nullptr);
        // Checks the third argument and unchecks the rest of the range, so B is on and A is off
        // afterwards.
        EXPECT_TRUE(palette->CheckMenuRadioItem(IDM_PALETTE_A, IDM_PALETTE_B, IDM_PALETTE_B, MF_BYCOMMAND));
        EXPECT_EQ(menu.GetMenuState(IDM_PALETTE_A, MF_BYCOMMAND) & MF_CHECKED, 0u);
        EXPECT_NE(menu.GetMenuState(IDM_PALETTE_B, MF_BYCOMMAND) & MF_CHECKED, 0u);
        // For a popup the high byte is the number of items and the low byte the flags. Shifting by
        // 8 leaves 3 for View: Zoom, Grid and Palette.
        EXPECT_EQ(menu.GetMenuState(1, MF_BYPOSITION) >> 8, 3u) << "a popup's state holds its item count";

        // Insert before a command, append, delete by position and by command.
        EXPECT_TRUE(menu.InsertMenu(IDM_SAVE, MF_BYCOMMAND | MF_STRING, IDM_NOBODY, "New"));
        EXPECT_EQ(file->GetMenuItemID(2), static_cast<UINT>(IDM_NOBODY));
        EXPECT_TRUE(file->DeleteMenu(IDM_NOBODY, MF_BYCOMMAND));
        EXPECT_FALSE(file->DeleteMenu(IDM_NOBODY, MF_BYCOMMAND));
        EXPECT_FALSE(file->DeleteMenu(7, MF_BYPOSITION));
        EXPECT_EQ(file->GetMenuItemCount(), 3u);

        // Removing a popup keeps it alive, deleting destroys it.
        HMENU view = ::GetSubMenu(menu, 1);
        HMENU paletteHandle = palette->m_hMenu;
        EXPECT_TRUE(menu.RemoveMenu(1, MF_BYPOSITION));
        EXPECT_TRUE(IsMenu(view));
        EXPECT_TRUE(menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(view), "&View"));
        EXPECT_FALSE(menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(menu.m_hMenu), "self"))
            << "a menu cannot hold itself";
        // View went back on at the end of the bar, so it is at position 1 again.
        EXPECT_TRUE(menu.DeleteMenu(1, MF_BYPOSITION));
        EXPECT_FALSE(IsMenu(view));
        EXPECT_FALSE(IsMenu(paletteHandle)) << "nested popups go with their parent";
        EXPECT_EQ(::GetMenuItemCount(paletteHandle), -1) << "a stale handle is simply not a menu";
    }
    EXPECT_EQ(quarnet::afx::LiveMenuCount(), before) << "the CMenu destroyed what it held";
    CMenu missing;
    EXPECT_FALSE(missing.LoadMenu(9999));
}

// Window that owns the popups. It records the commands that reach it, and its update handlers
// decide how items are shown. Grid has an update handler but no command handler, and the palette's
// items have neither.
class MenuOwner : public CWnd
{
public:
    std::vector<UINT> commands;
    void OnOpen() { commands.push_back(IDM_OPEN); }
    void OnZoom() { commands.push_back(IDM_ZOOM); }
    void OnUpdateZoom(CCmdUI* ui) { ui->Enable(zoomEnabled); }
    void OnUpdateGrid(CCmdUI* ui) { ui->SetCheck(1); }
    // Starts disabled, so the first attempt to choose Zoom is refused.
    BOOL zoomEnabled = FALSE;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MenuOwner, CWnd)
ON_COMMAND(IDM_OPEN, OnOpen)
ON_COMMAND(IDM_ZOOM, OnZoom)
ON_UPDATE_COMMAND_UI(IDM_ZOOM, OnUpdateZoom)
ON_UPDATE_COMMAND_UI(IDM_GRID, OnUpdateGrid)
END_MESSAGE_MAP()

TEST(Menu, ScriptedPopupMenuShowsCommandUIAndDeliversTheChoice)
{
    CWinApp app("afxmenu");
    RegisterMainMenu();
    MenuOwner owner;
    ASSERT_TRUE(owner.CreateEx(0, "AfxWnd", "owner", WS_POPUP, RECT{0, 0, 100, 80}, nullptr, 0));
    CMenu bar;
    ASSERT_TRUE(bar.LoadMenu(IDR_MAIN));
    CMenu* view = bar.GetSubMenu(1);

    quarnet::test::ModalScript script;
    // The answers are used in order, one for each popup shown: Zoom, then Open, then 0, which
    // closes the popup without a choice.
    script.PopupMenu(IDM_ZOOM).PopupMenu(IDM_OPEN).PopupMenu(0);
    // Zoom is disabled by its update handler: choosing it is no choice.
    EXPECT_EQ(view->TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner), 0);
    const auto& shown = script.Requests()[0].menuItems;
    // Zoom, Grid, A and B, in that order. The entry "Palette" is not listed itself; its commands
    // stand in its place.
    ASSERT_EQ(shown.size(), 4u) << "the submenu's commands are offered too";
    EXPECT_EQ(shown[0].id, static_cast<UINT>(IDM_ZOOM));
    EXPECT_FALSE(shown[0].enabled);
    EXPECT_TRUE(shown[1].checked) << "the grid's update handler checked it";
    EXPECT_FALSE(shown[2].enabled) << "no handler: disabled, as a frame's menus are";

    // Without TPM_RETURNCMD the command is posted to the owner and arrives through the pump.
    owner.zoomEnabled = TRUE;
    EXPECT_TRUE(bar.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 5, 5, &owner));
    // The command has only been posted at this point. A command sent directly would already be
    // here, and the pump below delivers it.
    EXPECT_TRUE(owner.commands.empty());
    quarnet::afx::PumpPending();
    EXPECT_EQ(owner.commands, std::vector<UINT>{IDM_OPEN});
    EXPECT_FALSE(view->TrackPopupMenu(0, 5, 5, &owner)) << "dismissed";
    EXPECT_FALSE(::TrackPopupMenu(nullptr, 0, 0, 0, 0, owner.m_hWnd, nullptr));
    owner.DestroyWindow();
}

// Follows a window's menu bar and its system menu through their lives, including what the window
// answers after a menu or the window itself is destroyed.
TEST(Menu, WindowMenuAndLoadedHandles)
{
    CWinApp app("afxmenu");
    RegisterMainMenu();
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, "AfxWnd", "menu", WS_POPUP, RECT{0, 0, 100, 80}, nullptr, 0));
    EXPECT_EQ(w.GetMenu(), nullptr);
    CMenu bar;
    ASSERT_TRUE(bar.LoadMenu(IDR_MAIN));
    EXPECT_TRUE(w.SetMenu(&bar));
    EXPECT_EQ(w.GetMenu(), &bar) << "the attached CMenu is the one answered";
    // Destroyed while still set on the window, so the window must notice that its menu is gone.
    bar.DestroyMenu();
    EXPECT_EQ(w.GetMenu(), nullptr) << "a destroyed menu is no longer the window's";

    // The system menu: made once per window with the standard commands; a revert answers none.
    CMenu* system = w.GetSystemMenu(FALSE);
    ASSERT_NE(system, nullptr);
    // Compared by handle, since it is the same menu that matters and not the same CMenu object.
    EXPECT_EQ(w.GetSystemMenu(FALSE)->GetSafeHmenu(), system->GetSafeHmenu());
    // Taken before the revert below, which destroys the menu.
    const HMENU h = system->GetSafeHmenu();
    EXPECT_EQ(GetMenuItemID(h, 0), static_cast<UINT>(SC_RESTORE));
    EXPECT_EQ(GetMenuItemID(h, GetMenuItemCount(h) - 1), static_cast<UINT>(SC_CLOSE));
    EXPECT_EQ(w.GetSystemMenu(TRUE), nullptr);
    EXPECT_FALSE(IsMenu(h));
    w.DestroyWindow();
    EXPECT_EQ(w.GetSystemMenu(FALSE), nullptr);
}

// Runs each case of a table against one accelerator table with three entries, then destroys the
// table and tries a key that worked before.
TEST(Accelerators, KeysBecomeCommandsWithExactlyTheirModifiers)
{
    CWinApp app("afxaccel");
    // The last entry has no FVIRTKEY, so it is a character and not a key: it matches a typed 'g'
    // in WM_CHAR, and case matters.
    quarnet::afx::RegisterAccelerators(nullptr, IDR_ACCEL,
                                       {
                                           {FVIRTKEY | FCONTROL, 'O', IDM_OPEN},
                                           {FVIRTKEY, VK_F5, IDM_ZOOM},
                                           {0, 'g', IDM_OPEN},
                                       });
    MenuOwner owner;
    ASSERT_TRUE(owner.CreateEx(0, "AfxWnd", "accel", WS_POPUP, RECT{0, 0, 100, 80}, nullptr, 0));
    HACCEL table = LoadAccelerators(nullptr, MAKEINTRESOURCE(IDR_ACCEL));
    ASSERT_NE(table, nullptr);
    // With no destination nothing is copied, and the answer is the number of entries.
    EXPECT_EQ(CopyAcceleratorTable(table, nullptr, 0), 3);
    EXPECT_EQ(LoadAccelerators(nullptr, MAKEINTRESOURCE(9999)), nullptr);

    struct Case
    {
        const char* what;
        bool control;
        UINT message;
        WPARAM key;
        // Used twice: as the expected answer and as the number of commands the owner must have
        // received, 0 or 1.
        int translated;
    };
    const Case cases[] = {
        {"F5", false, WM_KEYDOWN, VK_F5, 1},
        {"F5 released", false, WM_KEYUP, VK_F5, 0},
        {"O without Ctrl", false, WM_KEYDOWN, 'O', 0},
        {"Ctrl+O", true, WM_KEYDOWN, 'O', 1},
        {"Ctrl+F5 (extra modifier)", true, WM_KEYDOWN, VK_F5, 0},
        {"typed g", false, WM_CHAR, 'g', 1},
        {"typed G", false, WM_CHAR, 'G', 0},
    };
    for (const Case& c : cases)
    {
        // The key state comes from input the pump took, as GetKeyState's does.
        quarnet::afx::detail::QueueKeyInput(owner.m_hWnd, c.control, VK_CONTROL, u"", 0, false);
        quarnet::afx::PumpPending();
        owner.commands.clear();
        // Keeps Zoom's update handler from deciding the result; only the key and its modifiers
        // should.
        owner.zoomEnabled = TRUE;
        MSG msg{owner.m_hWnd, c.message, c.key, 1, 0, {}};
        EXPECT_EQ(TranslateAccelerator(owner.m_hWnd, table, &msg), c.translated) << c.what;
        // Checked without pumping, so a translated command must have arrived before the call
        // returned.
        EXPECT_EQ(owner.commands.size(), static_cast<size_t>(c.translated)) << c.what;
    }
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    MSG msg{owner.m_hWnd, WM_KEYDOWN, VK_F5, 1, 0, {}};
    EXPECT_EQ(TranslateAccelerator(owner.m_hWnd, table, &msg), 0) << "a destroyed table translates nothing";
    owner.DestroyWindow();
}

// Registers one small image as a cursor and as an icon, then checks that sizes which do not fit
// the pixels are refused and that handles are recognised for what they are.
TEST(Resources, CursorAndIconImagesAreSharedAndCheckedForSize)
{
    CWinApp app("afxres");
    quarnet::afx::ImageResource image;
    image.width = 2;
    image.height = 2;
    // Four pixels for 2 by 2, row by row, so the second value is the right pixel of the top row.
    image.argb = {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000};
    image.hotX = 1;
    EXPECT_TRUE(quarnet::afx::RegisterCursor(nullptr, 500, image));
    EXPECT_TRUE(quarnet::afx::RegisterIcon(nullptr, 501, image));
    quarnet::afx::ImageResource bad = image;
    bad.height = 3; // four pixels for a 2 x 3 image
    EXPECT_FALSE(quarnet::afx::RegisterBitmap(nullptr, 502, bad));
    // A negative size is refused as well, not only one that disagrees with the number of pixels.
    bad.height = -2;
    EXPECT_FALSE(quarnet::afx::RegisterBitmap(nullptr, 502, bad));

    HCURSOR c = app.LoadCursor(500);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(app.LoadCursor(500), c) << "resource cursors are shared";
    EXPECT_EQ(app.LoadCursor(501), nullptr) << "an icon id is not a cursor";
    HICON icon = app.LoadIcon(501);
    int w = 0, h = 0;
    const uint32_t* px = nullptr;
    ASSERT_TRUE(quarnet::afx::IconPixels(icon, w, h, px));
    EXPECT_EQ(w, 2);
    // The second pixel of the registered image, which shows that the icon gives back the
    // registered values.
    EXPECT_EQ(px[1], 0xFFFFFFFFu);
    EXPECT_NE(app.LoadStandardIcon(IDI_APPLICATION), nullptr);
    // A standard icon has a valid handle but no registered image, so there are no pixels to give.
    EXPECT_FALSE(quarnet::afx::IconPixels(app.LoadStandardIcon(IDI_APPLICATION), w, h, px));
    // A handle that is not one of this layer's icons is refused, never read as one.
    int notAnIcon = 0;
    EXPECT_FALSE(quarnet::afx::IconPixels(reinterpret_cast<HICON>(&notAnIcon), w, h, px));
    EXPECT_EQ(quarnet::afx::StandardCursorId(reinterpret_cast<HCURSOR>(&notAnIcon)), 0);
}
} // namespace
