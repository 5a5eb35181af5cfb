// The windows of grouped items: the members of an item's connection group, where single members
// are disconnected, and the images of a measurement stack; the folder's groups as stored, also
// when damaged or when members are gone.

#include "OlvexTestSupport.h"

#include "basalt_desk/ShellMenu.h"
#include "olvex/AttachmentsFrame.h"
#include "olvex/CaptionedExploreFolderView.h"
#include "olvex/ExplorePrintView.h"
#include "olvex/ExplorerView.h"
#include "olvex/StackFrame.h"
#include "ovlogic_desk/OvItemGroup.h"
#include "shell/ShellExecute.h"
#include "testsupport/Gallery.h"

using namespace olvextest;

namespace
{
// Opens the group and stack windows from a file pane and reads back their titles, lists, menus and
// selections. The constructor sets the view factory and creates the files; a test then starts its
// own program, gets the pane from Open and, where it needs a group, calls Connect before asking
// for the group's window. The program is a local of the test, so it ends before the fixture clears
// the factories and removes its folder. Names and MenuHas turn a list or a menu into values that
// can be compared.
class GroupFrames : public ::testing::Test
{
protected:
    test::ScopedQuarnetRoot m_root;
    HivesBack m_hives;
    std::string m_folder;

    GroupFrames()
    {
        SetViewFactories({&CExplorerView::GetFactoryInstance()});
        m_folder = MakeFolder(m_root.Path() + "/Documents/Plant A");
        for (const char* name : {"IR_0001.irsu", "IR_0001.jpg", "IR_0001.txt", "IR_0002.irsu", "IR_0002.jpg"})
            MakeFile(m_folder + "/" + name);
        MakeFolder(m_folder + "/Stack 1");
        // The .ovstack file lies beside the images but is not one of them: the lists expected for
        // this stack hold only the two S_ files.
        for (const char* name : {".ovstack", "S_0001.irsu", "S_0002.irsu"})
            MakeFile(m_folder + "/Stack 1/" + name);
    }
    ~GroupFrames() override { SetViewFactories({}); }

    // Gives null when the view shown is not a CExplorerView, so callers assert on the result
    // before using it.
    CExploreFolderView* Open(ProgramRun& run)
    {
        auto* view = dynamic_cast<CExplorerView*>(ShowFolder(run, m_folder));
        return view ? &view->GetFilePane(0).GetFolderView() : nullptr;
    }
    COvShellItemRef Item(ProgramRun& run, const std::string& name)
    {
        return run.Frame()->GetShell()->BindToSystemPath((m_folder + "/" + name).c_str());
    }
    // The master IR_0001.irsu with its visual image and its note.
    void Connect(ProgramRun& run)
    {
        // A failing ASSERT returns from this helper only; the calling test goes on and fails again
        // in its later checks.
        ASSERT_TRUE(
            COvItemGroup::Connect(*Item(run, "IR_0001.irsu"), {Item(run, "IR_0001.jpg"), Item(run, "IR_0001.txt")}));
    }
    static std::vector<CString> Names(CShellFolderView& list)
    {
        std::vector<CString> names;
        for (int i = 0; i < list.GetItemCount(); ++i)
            names.push_back(list.GetItemPtr(i)->GetSystemName());
        // Sorted, so that comparisons do not depend on the order in which the list shows its rows.
        std::sort(names.begin(), names.end());
        return names;
    }
    static bool MenuHas(CExploreFolderView& view, const CShellItemPtr& item, const char* verb)
    {
        CShellItemMenuHandler handler;
        handler.SetItems({item});
        CShellMenu menu;
        view.QueryMenu(handler, menu, 0);
        return menu.HasVerb(verb);
    }
};
} // namespace

TEST_F(GroupFrames, GroupedItemsAreOfferedForOneGroupedItemOrAStack)
{
    ProgramRun run({"/KillSplash"});
    CExploreFolderView* pane = Open(run);
    ASSERT_TRUE(pane);
    Connect(run);
    // Either the master or a member is enough to offer the entry, and so is a stack. Two selected
    // items are refused even though they belong to the same group.
    const struct
    {
        std::vector<std::string> names;
        bool offered;
    } cases[] = {
        {{"IR_0001.irsu"}, true},
        {{"IR_0001.jpg"}, true},
        {{"Stack 1"}, true},
        {{"IR_0002.irsu"}, false},
        {{"IR_0001.irsu", "IR_0001.jpg"}, false},
    };
    for (const auto& c : cases)
    {
        std::vector<CShellItemPtr> items;
        for (const std::string& name : c.names)
            items.push_back(Item(run, name));
        CShellItemMenuHandler handler;
        handler.SetItems(items);
        CShellMenu menu;
        pane->QueryMenu(handler, menu, 0);
        EXPECT_EQ(menu.HasVerb("group_members"), c.offered) << c.names.front() << " of " << c.names.size();
    }
    // An item in no group opens nothing.
    const size_t windows = afx::LiveWindowCount();
    CShellItemMenuHandler handler;
    handler.SetItems({Item(run, "IR_0002.irsu")});
    EXPECT_TRUE(pane->InvokeVerb(handler, "group_members"));
    afx::PumpPending();
    EXPECT_EQ(afx::LiveWindowCount(), windows);
}

TEST_F(GroupFrames, TheAttachmentsFrameListsTheGroupAndDisconnectsMembers)
{
    ProgramRun run({"/KillSplash"});
    CExploreFolderView* pane = Open(run);
    ASSERT_TRUE(pane);
    Connect(run);
    // Opened from a member, not from the master: the title names the item asked for, while the
    // list holds the whole group including its master.
    auto* frame = dynamic_cast<COvAttachmentsFrame*>(pane->OpenGroupMembers(Item(run, "IR_0001.jpg")));
    ASSERT_TRUE(frame);
    afx::PumpPending();
    CString title;
    frame->GetWindowText(title);
    EXPECT_EQ(title, "Group: IR_0001.jpg");
    COvAttachFolderView& list = frame->GetList();
    EXPECT_EQ(Names(list), (std::vector<CString>{"IR_0001.irsu", "IR_0001.jpg", "IR_0001.txt"}));
    EXPECT_TRUE(test::SaveGalleryWindow(*frame, "olvex_group_frame.png"));

    // The master stays; members may leave.
    EXPECT_FALSE(MenuHas(list, Item(run, "IR_0001.irsu"), "disconnect"));
    EXPECT_TRUE(MenuHas(list, Item(run, "IR_0001.txt"), "disconnect"));
    EXPECT_FALSE(MenuHas(list, Item(run, "IR_0001.txt"), "group_members")) << "the frame lists no other groups";
    CShellItemMenuHandler handler;
    handler.SetItems({Item(run, "IR_0001.txt")});
    // The list is compared right after the verb without pumping messages, so the row has to be
    // gone by the time InvokeVerb returns.
    EXPECT_TRUE(list.InvokeVerb(handler, "disconnect"));
    EXPECT_EQ(Names(list), (std::vector<CString>{"IR_0001.irsu", "IR_0001.jpg"}));
    EXPECT_FALSE(Item(run, "IR_0001.txt")->GetCnnxGroup());
    // The handler still holds the note, which has just left its group, so this second call meets
    // an item without one.
    EXPECT_TRUE(list.InvokeVerb(handler, "disconnect")) << "handled also without a group";
    // The last member leaving ends the group.
    handler.SetItems({Item(run, "IR_0001.jpg")});
    EXPECT_TRUE(list.InvokeVerb(handler, "disconnect"));
    EXPECT_FALSE(Item(run, "IR_0001.irsu")->GetCnnxGroup());
    frame->SendMessage(WM_CLOSE);
    afx::PumpPending();
}

TEST_F(GroupFrames, ADoubleClickOpensTheMemberAndClosesTheFrameWhichReopensWhereItWas)
{
    ProgramRun run({"/KillSplash"});
    CExploreFolderView* pane = Open(run);
    ASSERT_TRUE(pane);
    Connect(run);
    auto* frame = dynamic_cast<COvAttachmentsFrame*>(pane->OpenGroupMembers(Item(run, "IR_0001.irsu")));
    ASSERT_TRUE(frame);
    frame->MoveWindow(120, 80, 420, 380);
    // The placement is read back from the window, so the later comparison uses the rectangle it
    // really got.
    CRect placed;
    frame->GetWindowRect(&placed);

    std::vector<std::string> opened;
    // The hook writes into the local vector by reference, so the previous hook must be put back
    // before this test returns.
    shell::OpenHook previous = shell::SetOpenHook(
        [&](const CString&, const CString& file)
        {
            opened.push_back(file.GetString());
            return true;
        });
    COvAttachFolderView& list = frame->GetList();
    const int visual = list.FindItem(*Item(run, "IR_0001.jpg"));
    ASSERT_GE(visual, 0);
    // Sending only the notification selects nothing, so the row is selected and focused first, as
    // a real click would have done.
    list.GetListCtrl().SetItemState(visual, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Built by hand as the list control would send it: the parent tells the sender by window and
    // id, and the action by the code.
    NMHDR hdr{};
    hdr.hwndFrom = list.GetListCtrl().GetSafeHwnd();
    hdr.idFrom = CShellFolderView::IDC_SHELL_LIST;
    hdr.code = NM_DBLCLK;
    // The handle is kept because the frame closes during the double click; afterwards only the
    // handle is tested and the frame pointer is left alone.
    const HWND window = frame->GetSafeHwnd();
    list.SendMessage(WM_NOTIFY, CShellFolderView::IDC_SHELL_LIST, reinterpret_cast<LPARAM>(&hdr));
    afx::PumpPending();
    shell::SetOpenHook(previous);
    EXPECT_EQ(opened, std::vector<std::string>{m_folder + "/IR_0001.jpg"});
    EXPECT_FALSE(IsWindow(window)) << "the frame closed";

    auto* again = pane->OpenGroupMembers(Item(run, "IR_0001.irsu"));
    ASSERT_TRUE(again);
    CRect back;
    again->GetWindowRect(&back);
    EXPECT_EQ(back, placed);
    again->SendMessage(WM_CLOSE);
    afx::PumpPending();
}

TEST_F(GroupFrames, TheStackFrameSelectsTheFirstImageAndHandsTheStackBack)
{
    ProgramRun run({"/KillSplash"});
    CExploreFolderView* pane = Open(run);
    ASSERT_TRUE(pane);
    const COvShellItemRef stack = Item(run, "Stack 1");
    auto* frame = dynamic_cast<OvStackFrame*>(pane->OpenGroupMembers(stack));
    ASSERT_TRUE(frame);
    afx::PumpPending();
    CString title;
    frame->GetWindowText(title);
    EXPECT_EQ(title, "Stack 1");
    OvStackFolderView& list = frame->GetList();
    EXPECT_EQ(Names(list), (std::vector<CString>{"S_0001.irsu", "S_0002.irsu"}));
    // The test has selected nothing itself, so this one row is the frame's own choice on opening.
    const std::vector<CShellItemPtr> selected = list.GetSelectedItems();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front()->GetSystemName(), "S_0001.irsu");
    // Its images' menu has no report or print entries.
    CShellItemMenuHandler handler;
    handler.SetItems(selected);
    CShellMenu menu;
    list.QueryMenu(handler, menu, 0);
    EXPECT_FALSE(menu.HasVerb("report"));
    EXPECT_FALSE(menu.HasVerb("print"));

    frame->SendMessage(WM_CLOSE);
    afx::PumpPending();
    // Nothing was selected in the pane by the test, so finding the stack selected here comes from
    // closing the frame.
    const std::vector<CShellItemPtr> back = pane->GetSelectedItems();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.front()->GetSystemName(), "Stack 1");
    // Only a folder is a stack.
    auto* notStack = new OvStackFrame(nullptr);
    EXPECT_FALSE(notStack->Open(pane, Item(run, "IR_0002.irsu")));
}

TEST_F(GroupFrames, DamagedGroupsAndVanishedMembersGiveNoGroup)
{
    ProgramRun run({"/KillSplash"});
    ASSERT_TRUE(Open(run));
    const std::string groups = m_folder + "/" + kGroupsFileName;
    // A line of the file is one group: the master, then its members, separated by tabs. A missing
    // final newline does no harm and a master repeated among its members is passed over, but a
    // name alone, a master or member that is not on disk, or a name leading out of the folder
    // gives no group.
    const struct
    {
        const char* text;
        bool grouped; // IR_0001.irsu with IR_0001.jpg
    } cases[] = {
        {"IR_0001.irsu\tIR_0001.jpg\n", true},
        {"IR_0001.irsu\tIR_0001.jpg", true},
        {"IR_0001.irsu\r\n", false},
        {"\t\t\t\n\n", false},
        {"IR_0001.irsu\tgone.jpg\n", false},
        {"gone.irsu\tIR_0001.jpg\n", false},
        {"IR_0001.irsu\t../IR_0001.jpg\n", false},
        {"IR_0001.irsu\tIR_0001.irsu\tIR_0001.jpg\n", true},
        {"\xFF\xFE\x00garbage", false},
    };
    for (const auto& c : cases)
    {
        // The file is rewritten while the program runs and the expected answers switch between
        // cases, so each check relies on the new text being noticed.
        MakeFile(groups, c.text);
        EXPECT_EQ(!!COvItemGroup::IsGrouped(*Item(run, "IR_0001.irsu"), *Item(run, "IR_0001.jpg")), c.grouped)
            << c.text;
    }
    // A member that is gone leaves the group; the others stay.
    MakeFile(groups, "IR_0002.irsu\tIR_0002.jpg\tIR_0003.jpg\n");
    const COvItemGroupRef group = Item(run, "IR_0002.irsu")->GetCnnxGroup();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetMemberNames(), std::vector<CString>{"IR_0002.jpg"});
    std::filesystem::remove(m_folder + "/IR_0002.jpg");
    EXPECT_FALSE(Item(run, "IR_0002.irsu")->GetCnnxGroup());
}

TEST_F(GroupFrames, ASelectedStackPrintsAllItsImages)
{
    ProgramRun run({"/KillSplash"});
    CExploreFolderView* pane = Open(run);
    ASSERT_TRUE(pane);
    const int stack = pane->FindItem(*Item(run, "Stack 1"));
    ASSERT_GE(stack, 0);
    // Selects the stack's folder itself, a single row; the print view has to turn it into the
    // images inside.
    pane->GetListCtrl().SetItemState(stack, LVIS_SELECTED, LVIS_SELECTED);
    afx::PumpPending();
    EXPECT_TRUE(pane->CanPrint(TRUE));
    // Fills the print view from the selection, so it has to come before the entries are read.
    ASSERT_TRUE(pane->PreparePrintView(TRUE));
    std::vector<CString> printed;
    for (const COvShellItemRef& entry : pane->GetPrintView()->GetEntries())
        printed.push_back(entry->GetSystemName());
    // Compared unsorted, unlike the lists above, so the order in which the images print is checked
    // as well.
    EXPECT_EQ(printed, (std::vector<CString>{"S_0001.irsu", "S_0002.irsu"}));
}
