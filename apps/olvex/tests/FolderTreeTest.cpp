// The folder tree of the "Folders" pane: its rename entry and commands by the folder's shell
// attributes, Paste only while the clipboard holds shell items, Up One Level below the root, and
// its selection changes going to the frame.

#include "OlvexTestSupport.h"

#include "afx/Clipboard.h"
#include "basalt_desk/ShellMenu.h"

using namespace olvextest;

namespace
{
// Runs the program on a small folder tree and checks how its tree pane answers to the selected
// item: which menu entries and command ids it offers, and where the selection and the frame's
// history end up. The fixture makes Documents/Site under the root before the program starts, so
// both folders exist when the tests bind to them by path. Tests select an item first, since the
// command state is read for the current selection, and then query or send commands.
class FolderTree : public ::testing::Test
{
protected:
    FolderTree()
    {
        m_sub = MakeFolder(m_root.Path() + "/Documents/Site");
        m_run = std::make_unique<ProgramRun>(std::vector<std::string>{"/KillSplash"});
        m_frame = m_run->Frame();
    }
    // The clipboard can outlive a test, so what the Paste test copied is dropped here. This body
    // runs before the members are destroyed, while the program is still up.
    ~FolderTree() override
    {
        if (::OpenClipboard(nullptr))
        {
            ::EmptyClipboard();
            ::CloseClipboard();
        }
    }
    CFolderTree& Tree() { return m_frame->GetFolderTree(); }
    COvShellItemRef Item(const std::string& path) { return m_frame->GetShell()->BindToSystemPath(path.c_str()); }
    bool HasRenameEntry(const CShellItemPtr& item)
    {
        CShellItemMenuHandler handler;
        handler.SetItems({item});
        CShellMenu menu;
        Tree().QueryMenu(handler, menu, 0);
        return menu.HasVerb("rename");
    }

    // Members are destroyed in reverse order, so the program in m_run ends before the factories
    // and the root folder go.
    test::ScopedQuarnetRoot m_root;
    TestFactories m_factories;
    std::string m_sub;
    std::unique_ptr<ProgramRun> m_run;
    CMainFrame* m_frame = nullptr;
};
} // namespace

TEST_F(FolderTree, RenameOnlyForFoldersThatCanBeRenamed)
{
    // The desktop's own folders stay where they are.
    const COvShellItemRef documents = Item(m_root.Path() + "/Documents");
    const COvShellItemRef site = Item(m_sub);
    // Checks the shell attributes first, so that a wrong menu below points at the tree and not at
    // the folders.
    ASSERT_FALSE(documents->CheckSysAttributes(SFGAO_CANRENAME));
    ASSERT_TRUE(site->CheckSysAttributes(SFGAO_CANRENAME));
    EXPECT_FALSE(HasRenameEntry(documents));
    EXPECT_TRUE(HasRenameEntry(site));

    ASSERT_TRUE(Tree().SelectItemPtr(documents));
    EXPECT_FALSE(Tree().IsCommandEnabled(53356));
    EXPECT_FALSE(Tree().IsCommandEnabled(53355)) << "nor deleted";
    EXPECT_TRUE(Tree().IsCommandEnabled(53357)) << "properties";
    ASSERT_TRUE(Tree().SelectItemPtr(site));
    EXPECT_TRUE(Tree().IsCommandEnabled(53356));
    EXPECT_TRUE(Tree().IsCommandEnabled(53355));
}

TEST_F(FolderTree, PasteNeedsShellItemsOnTheClipboard)
{
    const COvShellItemRef site = Item(m_sub);
    ASSERT_TRUE(Tree().SelectItemPtr(site));
    if (::OpenClipboard(nullptr))
    {
        ::EmptyClipboard();
        ::CloseClipboard();
    }
    EXPECT_FALSE(Tree().IsCommandEnabled(57637)) << "a writable folder, an empty clipboard";
    // The selection stays on Site; only the clipboard changes between the two Paste checks.
    ASSERT_EQ(Item(m_root.Path() + "/Documents")->InvokeContextMenu("copy"), S_OK);
    EXPECT_TRUE(Tree().IsCommandEnabled(57637));
    EXPECT_TRUE(Tree().IsCommandEnabled(57634));
}

TEST_F(FolderTree, UpOneLevelBelowTheRootOnly)
{
    ASSERT_TRUE(Tree().SelectItemPtr(Item(m_sub)));
    EXPECT_TRUE(Tree().IsCommandEnabled(53365));
    Tree().SendMessage(WM_COMMAND, 53365);
    EXPECT_EQ(Tree().GetSelectedItemPtr()->GetSystemName(), "Documents");
    EXPECT_EQ(m_frame->GetHistory().GetCurrent()->GetSystemName(), "Documents") << "the frame follows the tree";
    ASSERT_TRUE(Tree().SelectItemPtr(m_frame->GetRootItem()));
    EXPECT_FALSE(Tree().IsCommandEnabled(53365));
}

TEST_F(FolderTree, ASelectionTheViewRefusesStaysWhereItWas)
{
    ASSERT_TRUE(Tree().SelectItemPtr(Item(m_sub)));
    const CString current = m_frame->GetHistory().GetCurrent()->GetPath();
    // With this off the view refuses to be left, and the tree has to return from Documents to
    // Site.
    m_factories.explore.saves = false;
    Tree().SelectItemPtr(Item(m_root.Path() + "/Documents"));
    EXPECT_EQ(Tree().GetSelectedItemPtr()->GetSystemName(), "Site");
    EXPECT_EQ(m_frame->GetHistory().GetCurrent()->GetPath(), current);
    m_factories.explore.saves = true;
}
