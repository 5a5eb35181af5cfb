// The edit commands of the organiser's file panes, given from the main frame's menus, the file's
// own context menu and the list's keys: copy, cut, paste, rename and delete carry an image's
// organiser files; paste and connect, disconnect, the selection commands, refresh and up one level;
// the context menu's export and conversion verbs.

#include "OlvexTestSupport.h"

#include "afx/Clipboard.h"
#include "afx/WndImpl.h"
#include "basalt_desk/ShellMenu.h"
#include "olvex/CaptionedExploreFolderView.h"
#include "olvex/ExploreFolderView.h"
#include "olvex/ExplorerView.h"
#include "ovlogic/Measurement.h"
#include "ovlogic/OvShape.h"
#include "ovlogic_desk/OvItemGroup.h"
#include "ovlogic_desk/OvOrganiserFiles.h"
#include "shell/ShellVerbs.h"
#include "testsupport/EnvironmentScope.h"
#include "testsupport/ModalScript.h"

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>

#include <sstream>

using namespace olvextest;

namespace
{
constexpr UINT kCopy = 57634, kCut = 57635, kPaste = 57637, kDelete = 53355, kRename = 53356, kProperties = 53357,
               kPasteConnect = 53362, kDisconnect = 53363, kSelectAll = 57642, kInvert = 53364, kUpOneLevel = 53365,
               kRefresh = 53366;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class FileCommands : public ::testing::Test
{
protected:
    test::ScopedQuarnetRoot m_root;
    HivesBack m_hives;
    std::string m_folder, m_other;
    test::EnvironmentScope m_data{"XDG_DATA_HOME", m_root.Path() + "/data"};

    FileCommands()
    {
        SetViewFactories({&CExplorerView::GetFactoryInstance()});
        m_folder = MakeFolder(m_root.Path() + "/Documents/Plant A");
        m_other = MakeFolder(m_root.Path() + "/Documents/Plant B");
        // An image with its analysis, its turn and its palette settings, a photo and a second image.
        MakeFile(m_folder + "/IR_0001.irsu", "image one");
        MakeFile(m_folder + "/IR_0001.irsu.ovshapes", "shapes");
        MakeFile(m_folder + "/IR_0001.irsu.ovrotation", "1");
        MakeFile(m_folder + "/IR_0001.irsu.ovsettings", "palette");
        MakeFile(m_folder + "/IR_0001.jpg", "photo");
        MakeFile(m_folder + "/IR_0002.irsu", "image two");
        MakeFile(m_folder + "/notes.txt", "roof, east side");
    }
    ~FileCommands() override
    {
        SetViewFactories({});
        if (OpenClipboard(nullptr))
        {
            EmptyClipboard();
            CloseClipboard();
        }
    }

    CExploreFolderView* Open(ProgramRun& run, const std::string& folder)
    {
        auto* view = dynamic_cast<CExplorerView*>(ShowFolder(run, folder));
        return view ? &view->GetFilePane(0).GetFolderView() : nullptr;
    }
    static int Row(CExploreFolderView& pane, const char* name)
    {
        for (int i = 0; i < pane.GetItemCount(); ++i)
            if (pane.GetItemPtr(i)->GetSystemName() == name)
                return i;
        return -1;
    }
    // Only the named rows selected, the first focused.
    static void Select(CExploreFolderView& pane, std::initializer_list<const char*> names)
    {
        CListCtrl& list = pane.GetListCtrl();
        list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        bool first = true;
        for (const char* name : names)
        {
            ASSERT_GE(Row(pane, name), 0) << name;
            list.SetItemState(Row(pane, name), LVIS_SELECTED | (first ? LVIS_FOCUSED : 0u),
                              LVIS_SELECTED | (first ? LVIS_FOCUSED : 0u));
            first = false;
        }
        afx::PumpPending();
    }
    // A command of the main frame's menus, as the menu gives it.
    static void Command(ProgramRun& run, UINT id)
    {
        run.Frame()->SendMessage(WM_COMMAND, id, 0);
        afx::PumpPending();
    }
    static bool Enabled(ProgramRun& run, UINT id)
    {
        CCmdUI state;
        state.m_nID = id;
        state.DoUpdate(run.Frame(), TRUE);
        return state.m_bEnabled;
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }
    std::string Trash(const char* name) const { return m_root.Path() + "/data/Trash/files/" + name; }
};
} // namespace

TEST_F(FileCommands, CopyRenameAndDeleteOfAnImageCarryItsOrganiserFiles)
{
    ProgramRun run({"/KillSplash"});
    CExploreFolderView* pane = Open(run, m_folder);
    ASSERT_TRUE(pane);
    EXPECT_EQ(GetImageOrganiserFiles((m_folder + "/IR_0001.irsu").c_str()).size(), 3u);
    // The image's organiser files are not listed beside it; one whose image is gone is.
    EXPECT_EQ(Row(*pane, "IR_0001.irsu.ovshapes"), -1);
    MakeFile(m_folder + "/Gone.irsu.ovshapes");
    Command(run, kRefresh);
    EXPECT_GE(Row(*pane, "Gone.irsu.ovshapes"), 0);

    // Copy from the Edit menu, paste into the other folder: the copy has its own organiser files.
    Select(*pane, {"IR_0001.irsu"});
    Command(run, kCopy);
    pane = Open(run, m_other);
    ASSERT_TRUE(pane);
    ASSERT_TRUE(Enabled(run, kPaste));
    Command(run, kPaste);
    EXPECT_GE(Row(*pane, "IR_0001.irsu"), 0) << "the pane shows the pasted image at once";
    EXPECT_EQ(ReadText(m_other + "/IR_0001.irsu.ovshapes"), "shapes");
    EXPECT_EQ(ReadText(m_other + "/IR_0001.irsu.ovrotation"), "1");
    EXPECT_EQ(ReadText(m_other + "/IR_0001.irsu.ovsettings"), "palette");
    EXPECT_TRUE(Exists(m_folder + "/IR_0001.irsu.ovshapes")) << "the original keeps its own";

    // Rename from the File menu: the name is typed into the list's label.
    pane = Open(run, m_folder);
    Select(*pane, {"IR_0001.irsu"});
    ASSERT_TRUE(Enabled(run, kRename));
    Command(run, kRename);
    QTreeWidget* list = qobject_cast<QTreeWidget*>(afx::detail::WidgetOf(pane->GetListCtrl().GetSafeHwnd()));
    ASSERT_TRUE(list);
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : list->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            editor = e;
    ASSERT_TRUE(editor) << "the label is being edited";
    editor->setText("Roof east.irsu");
    QTest::keyClick(editor, Qt::Key_Return);
    afx::PumpPending();
    for (const char* suffix : {"", ".ovshapes", ".ovrotation", ".ovsettings"})
    {
        EXPECT_TRUE(Exists(m_folder + "/Roof east.irsu" + suffix)) << suffix;
        EXPECT_FALSE(Exists(m_folder + "/IR_0001.irsu" + suffix)) << suffix;
    }
    // The preview shows the image under its new name as soon as the folder is read anew.
    run.Frame()->GetShell()->Poll();
    afx::PumpPending();
    auto* explorer = dynamic_cast<CExplorerView*>(run.Frame()->GetCurrentView());
    ASSERT_TRUE(explorer && explorer->GetInfoView().GetItem());
    EXPECT_EQ(explorer->GetInfoView().GetItem()->GetSystemName(), "Roof east.irsu");

    // Delete from the File menu, answering the question: into the trash with its organiser files;
    // the info view lets the deleted image go.
    Select(*pane, {"Roof east.irsu"});
    test::ModalScript script;
    script.MessageBox(IDYES);
    Command(run, kDelete);
    EXPECT_EQ(Row(*pane, "Roof east.irsu"), -1);
    EXPECT_FALSE(explorer->GetInfoView().GetItem());
    for (const char* suffix : {"", ".ovshapes", ".ovrotation", ".ovsettings"})
    {
        EXPECT_FALSE(Exists(m_folder + "/Roof east.irsu" + suffix)) << suffix;
        EXPECT_TRUE(Exists(Trash("Roof east.irsu") + suffix)) << suffix;
    }
    EXPECT_TRUE(Exists(m_folder + "/IR_0001.jpg"));
}

// Cut and paste moves the image with its files; an image with unsaved analysis is saved first, so
// the analysis that moves is the one on screen.
TEST_F(FileCommands, CutSavesTheImagesChangesAndPasteMovesItWithItsFiles)
{
    ProgramRun run({"/KillSplash"});
    CExploreFolderView* pane = Open(run, m_folder);
    ASSERT_TRUE(pane);
    auto folder = std::dynamic_pointer_cast<COvFolderItem>(pane->GetFolder());
    ASSERT_TRUE(folder);
    const CString second = (m_folder + "/IR_0002.irsu").c_str();
    CMeasurementPtr measurement = folder->GetMeasurementList().Find(second);
    ASSERT_TRUE(measurement);
    measurement->AddShape(std::make_shared<COvShapeSpot>(CPoint(4, 3)));
    ASSERT_TRUE(measurement->IsModified());

    Select(*pane, {"IR_0002.irsu", "IR_0001.irsu"});
    Command(run, kCut);
    EXPECT_FALSE(measurement->IsModified());
    EXPECT_TRUE(Exists(m_folder + "/IR_0002.irsu.ovshapes"));
    pane = Open(run, m_other);
    Command(run, kPaste);
    EXPECT_TRUE(Exists(m_other + "/IR_0002.irsu.ovshapes"));
    EXPECT_EQ(ReadText(m_other + "/IR_0001.irsu.ovshapes"), "shapes");
    for (const char* name :
         {"IR_0001.irsu", "IR_0001.irsu.ovshapes", "IR_0001.irsu.ovrotation", "IR_0002.irsu", "IR_0002.irsu.ovshapes"})
        EXPECT_FALSE(Exists(m_folder + "/" + name)) << name;
    EXPECT_FALSE(shell::ClipboardHasItems()) << "what was moved is no longer on the clipboard";
}

TEST_F(FileCommands, TheEditMenuFollowsTheSelectionAndTheClipboard)
{
    ProgramRun run({"/KillSplash"});
    CExploreFolderView* pane = Open(run, m_folder);
    ASSERT_TRUE(pane);
    Select(*pane, {});
    const std::pair<UINT, bool> none[] = {{kCopy, false},         {kCut, false},        {kPaste, false},
                                          {kDelete, false},       {kRename, false},     {kProperties, true},
                                          {kPasteConnect, false}, {kDisconnect, false}, {kSelectAll, true},
                                          {kInvert, true},        {kRefresh, true},     {kUpOneLevel, true}};
    for (const auto& [id, enabled] : none)
        EXPECT_EQ(Enabled(run, id), enabled) << id << " with nothing selected";

    Select(*pane, {"IR_0001.irsu"});
    Command(run, kCopy);
    for (UINT id : {kCopy, kCut, kPaste, kDelete, kRename, kProperties, kPasteConnect})
        EXPECT_TRUE(Enabled(run, id)) << id << " with an image selected and items on the clipboard";
    EXPECT_FALSE(Enabled(run, kDisconnect)) << "the image is in no group";
    Select(*pane, {"IR_0001.irsu", "IR_0002.irsu"});
    EXPECT_FALSE(Enabled(run, kRename));
    EXPECT_FALSE(Enabled(run, kProperties));
    EXPECT_FALSE(Enabled(run, kPasteConnect)) << "one image is the group's master";

    // Select All and Invert Selection.
    Select(*pane, {"IR_0001.jpg"});
    Command(run, kInvert);
    EXPECT_EQ(pane->GetSelectedItems().size(), static_cast<size_t>(pane->GetItemCount() - 1));
    Command(run, kSelectAll);
    EXPECT_EQ(pane->GetSelectedItems().size(), static_cast<size_t>(pane->GetItemCount()));

    // Refresh lists what another program made; Up One Level shows the folder above.
    MakeFile(m_folder + "/IR_0003.irsu");
    Command(run, kRefresh);
    EXPECT_GE(Row(*pane, "IR_0003.irsu"), 0);
    Command(run, kUpOneLevel);
    ASSERT_TRUE(run.Frame()->GetHistory().GetCurrent());
    EXPECT_EQ(run.Frame()->GetHistory().GetCurrent()->GetSystemName(), "Documents");
}

TEST_F(FileCommands, PasteAndConnectGroupsThePastedPhotoWithTheImageAndDisconnectUndoesIt)
{
    MakeFile(m_other + "/DC_0007.jpg", "visual");
    ProgramRun run({"/KillSplash"});
    CExploreFolderView* pane = Open(run, m_other);
    ASSERT_TRUE(pane);
    Select(*pane, {"DC_0007.jpg"});
    Command(run, kCopy);

    pane = Open(run, m_folder);
    Select(*pane, {"IR_0002.irsu"});
    ASSERT_TRUE(Enabled(run, kPasteConnect));
    Command(run, kPasteConnect);
    COvShellItemRef image = run.Frame()->GetShell()->BindToSystemPath((m_folder + "/IR_0002.irsu").c_str());
    COvShellItemRef photo = run.Frame()->GetShell()->BindToSystemPath((m_folder + "/DC_0007.jpg").c_str());
    ASSERT_TRUE(image && photo);
    EXPECT_TRUE(COvItemGroup::IsGrouped(*image, *photo));
    EXPECT_TRUE(image->IsCnnxGroupMaster());

    // The group follows the image's new name.
    Select(*pane, {"IR_0002.irsu"});
    pane->EditItemLabel(pane->GetItemPtr(Row(*pane, "IR_0002.irsu")));
    QTreeWidget* list = qobject_cast<QTreeWidget*>(afx::detail::WidgetOf(pane->GetListCtrl().GetSafeHwnd()));
    for (QLineEdit* e : list->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
        {
            e->setText("Gate.irsu");
            QTest::keyClick(e, Qt::Key_Return);
        }
    afx::PumpPending();
    COvShellItemRef gate = run.Frame()->GetShell()->BindToSystemPath((m_folder + "/Gate.irsu").c_str());
    ASSERT_TRUE(gate);
    EXPECT_TRUE(COvItemGroup::IsGrouped(*gate, *photo));

    Select(*pane, {"DC_0007.jpg"});
    ASSERT_TRUE(Enabled(run, kDisconnect));
    Command(run, kDisconnect);
    EXPECT_FALSE(COvItemGroup::IsGrouped(*gate, *photo));
    EXPECT_FALSE(Enabled(run, kDisconnect));
}

// The file's context menu: the shell's entries, the organiser's rename and conversions, and its
// edit entries run as the commands do (so they carry the organiser files too).
TEST_F(FileCommands, TheFilesContextMenuOffersConversionsAndRunsTheEditCommands)
{
    ProgramRun run({"/KillSplash"});
    CExploreFolderView* pane = Open(run, m_folder);
    ASSERT_TRUE(pane);
    Select(*pane, {"IR_0001.irsu"});
    CShellItemMenuHandler handler;
    handler.SetItems(pane->GetSelectedItems());
    CShellMenu menu;
    pane->CreateContextMenuFor(menu, handler, 0);
    for (const char* verb : {"copy", "cut", "delete", "rename", "properties", "export", "convert_zvki", "report"})
        EXPECT_TRUE(menu.HasVerb(verb)) << verb;

    // A note is no image: nothing to export or convert.
    Select(*pane, {"notes.txt"});
    CShellItemMenuHandler noteHandler;
    noteHandler.SetItems(pane->GetSelectedItems());
    CShellMenu noteMenu;
    pane->CreateContextMenuFor(noteMenu, noteHandler, 0);
    EXPECT_FALSE(noteMenu.HasVerb("export"));
    EXPECT_FALSE(noteMenu.HasVerb("convert_zvki"));

    // Chosen in the menu, "delete" deletes as the command does.
    Select(*pane, {"IR_0001.irsu"});
    test::ModalScript script;
    script.MessageBox(IDYES);
    EXPECT_TRUE(pane->InvokeVerb(handler, "delete"));
    afx::PumpPending();
    EXPECT_FALSE(Exists(m_folder + "/IR_0001.irsu"));
    EXPECT_TRUE(Exists(Trash("IR_0001.irsu.ovshapes")));
}

// The list's own keys: Ctrl+C copies the selected files (not their names as text), Delete deletes.
TEST_F(FileCommands, TheListsKeysRunTheEditCommands)
{
    ProgramRun run({"/KillSplash"});
    CExploreFolderView* pane = Open(run, m_folder);
    ASSERT_TRUE(pane);
    Select(*pane, {"IR_0002.irsu"});
    QWidget* list = afx::detail::WidgetOf(pane->GetListCtrl().GetSafeHwnd());
    ASSERT_TRUE(list);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    afx::PumpPending();
    bool cut = true;
    std::vector<LPITEMIDLIST> items = shell::ReadClipboardItems(&cut);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(shell::GetDisplayName(items[0]), "IR_0002.irsu");
    EXPECT_FALSE(cut);
    for (LPITEMIDLIST item : items)
        ILFree(item);

    test::ModalScript script;
    script.MessageBox(IDYES);
    QTest::keyClick(list, Qt::Key_Delete);
    afx::PumpPending();
    EXPECT_FALSE(Exists(m_folder + "/IR_0002.irsu"));
}
