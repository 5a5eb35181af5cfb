// The data organiser view: the remembered layout on a first and a later start, switching layouts
// and orientations, the dual layout's filtered panes, the preview and its pending item, and what
// damaged stored sizes give.

#include "OlvexTestSupport.h"

#include "afx/WndImpl.h"
#include "basalt/CaptionedChildWnd.h"
#include "basalt/FlatSplitterWnd.h"
#include "gdi/Picture.h"
#include "olvex/CaptionedExploreFolderView.h"
#include "olvex/ExplorePrintView.h"
#include "olvex/ExplorerView.h"
#include "olvex/OvDialogTemperatureScale.h"
#include "olvex/OverviewLayout.h"
#include "ovlogic_desk/OvItemGroup.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "win/Module.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"
#include "xtp/DockingPane.h"
#include "xtp/DockingPaneManager.h"

#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <cstdlib>
#include <map>

using namespace olvextest;

namespace
{
// The build's program folder (the tests run from its "tests" folder).
std::string OutFolder()
{
    // GetModuleFileName returns the number of characters it wrote, and only those go into the
    // path. The first parent_path drops the file name and the second drops the folder the test
    // program lies in, so /out/tests/suite gives /out.
    char path[4096] = {};
    const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    const std::filesystem::path program(std::string(path, n));
    return program.parent_path().parent_path().string();
}

// The fixture is built anew for each test, so each one starts with its own sample folder. Members
// are destroyed in reverse order after the destructor's body has run: m_hives goes before m_root.
// The program itself is not started here, so a test can still write settings or add files before
// its ProgramRun.
class Explorer : public ::testing::Test
{
protected:
    test::ScopedQuarnetRoot m_root;
    HivesBack m_hives;
    std::string m_folder;

    Explorer()
    {
        // Set before any ProgramRun exists, so that the program has this one view to show a folder
        // with. The destructor empties the list again, so later tests do not inherit it.
        SetViewFactories({&CExplorerView::GetFactoryInstance()});
        // The expected counts and names in the tests rest on this set: three .irsu files, two
        // other files, one dot file and the Archive folder, seven entries of which six are shown.
        m_folder = MakeFolder(m_root.Path() + "/Documents/Plant A");
        for (const char* name : {"IR_0001.irsu", "IR_0002.irsu", "IR_0003.irsu", "notes.txt", "site.doc", ".hidden"})
            MakeFile(m_folder + "/" + name);
        MakeFolder(m_folder + "/Archive");
    }
    ~Explorer() override { SetViewFactories({}); }

    // Stores a value as if an earlier run of the program had left it. The registry key and profile
    // name decide where the value lands, so they must be the ones the view's settings are read
    // from. Call it before the ProgramRun that is to find the value.
    static void WriteSetting(const char* section, const char* entry, int value)
    {
        CWinApp writer("writer");
        writer.SetRegistryKey("Vantrel");
        writer.m_pszProfileName = "Olvex 4.0";
        writer.WriteProfileInt(section, entry, value);
    }
    // Reads through the running application object, so a ProgramRun must be alive. Pass a default
    // the program would not store, such as -1, to tell a missing entry from a stored 0.
    static int ReadSetting(CString section, const char* entry, int defaultValue)
    {
        return static_cast<int>(AfxGetApp()->GetProfileInt(section, entry, defaultValue));
    }

    // The program with the view over the sample folder.
    CExplorerView* Open(ProgramRun& run) { return dynamic_cast<CExplorerView*>(ShowFolder(run, m_folder)); }

    // Hands the command straight to the view instead of going through the frame or a menu, then
    // handles the waiting messages, so that a caller can check the result at once.
    static void Command(CExplorerView* view, UINT id)
    {
        view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
        afx::PumpPending();
    }
    // Asks the view's update handler about a command without any menu being open. The handler
    // writes its answer into the probe, and callers read m_bEnabled and m_nCheck from the returned
    // copy.
    static CCmdUI State(CExplorerView* view, UINT id)
    {
        CCmdUI probe;
        probe.m_nID = id;
        view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &probe, nullptr);
        return probe;
    }
    // Sorts the names, so a comparison says which items a pane holds but nothing about their
    // order. Expected lists have to be written in sorted order. A test of the order itself must
    // read the pane row by row.
    static std::vector<CString> Names(CExploreFolderView& pane)
    {
        std::vector<CString> names;
        for (int i = 0; i < pane.GetItemCount(); ++i)
            names.push_back(pane.GetItemPtr(i)->GetDisplayName());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Selects and focuses one row, as a click would. The state and the mask carry the same two
    // bits, so both are set. Nothing here clears rows that were selected earlier.
    static void Focus(CExploreFolderView& pane, int index)
    {
        pane.GetListCtrl().SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        afx::PumpPending();
    }
};
} // namespace

TEST_F(Explorer, FirstStartOnALandscapeScreenOpensTheStandardLayoutSideBySide)
{
    ProgramRun run({"/KillSplash"});
    CExplorerView* view = Open(run);
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->GetCurrentLayout());
    EXPECT_EQ(view->GetCurrentLayout()->GetId(), "standard_v");
    EXPECT_FALSE(view->GetShellSplitter().IsPaneVisible(2));
    // The shares of the splitter's width when the layout was applied, kept as the window grew.
    CFlatSplitterWnd& main = view->GetMainSplitter();
    // The two ideals together give back the width the layout was applied to, which is no longer
    // the splitter's present width. With a sum of 400, the checks below expect 140 and 260.
    const int applied = main.GetPaneIdeal(1) + main.GetPaneIdeal(2);
    ASSERT_GT(applied, 0);
    EXPECT_EQ(main.GetPaneIdeal(1), static_cast<int>(std::lround(applied * 0.35)));
    EXPECT_EQ(main.GetPaneIdeal(2), static_cast<int>(std::lround(applied * 0.65)));
    // The real extent is compared with the present width, and whole pixels cannot hit 35 percent
    // exactly, hence the tolerance of one.
    EXPECT_NEAR(main.GetPaneExtent(1), main.CalcPanesSummWidth() * 0.35, 1.0);
    // Side by side is expressed by the absence of the stacked bit; there is no separate style to
    // test for.
    EXPECT_FALSE(main.GetSplitterStyle() & CFlatSplitterWnd::kStyleStacked);
    // The first pane shows the folder's items but for the hidden dot file; the caption names it.
    EXPECT_EQ(view->GetFilePane(0).GetCaption(), "Plant A");
    // Three thermograms, two other files and the Archive folder make six.
    EXPECT_EQ(view->GetFilePane(0).GetFolderView().GetItemCount(), 6);
    EXPECT_EQ(view->GetFilePane(1).GetFolderView().GetItemCount(), 0) << "the hide-all filter of the second pane";
    // The Layouts popup of the main menu lists the three pairs with their keys.
    CXTPControls* top = run.Frame()->GetCommandBars()->GetMenuBar()->GetControls();
    // The popup is taken by its position, index 3, so the count is checked first.
    ASSERT_GT(top->GetCount(), 3);
    CXTPControls* layouts = top->GetAt(3)->GetCommandBar()->GetControls();
    ASSERT_GE(layouts->GetCount(), 3);
    EXPECT_EQ(layouts->GetAt(0)->GetID(), 32924);
    // A menu caption carries its key after a tab character, and Find gives -1 when the text is not
    // there. The third pair must therefore show F9 as its key.
    EXPECT_NE(layouts->GetAt(2)->GetCaption().Find("\tF9"), -1);
}

TEST_F(Explorer, AStoredLayoutOutOfRangeOpensTheLastPair)
{
    // One value above the range and one below it. Both must end at the last pair, not at the
    // nearest one: -1 does not become pair 0. The value is written before the program starts, and
    // each round has a program of its own.
    for (int stored : {7, -1})
    {
        WriteSetting(CExplorerView::kLayoutsSection, "last_layout", stored);
        ProgramRun run({"/KillSplash"});
        CExplorerView* view = Open(run);
        ASSERT_TRUE(view);
        // Pairs are counted from 0, so 2 is the last of the three.
        EXPECT_EQ(view->GetCurrentPair(), 2) << stored;
        EXPECT_EQ(view->GetCurrentLayout()->GetGroupId(), "connection") << stored;
    }
}

TEST_F(Explorer, TheDualLayoutSplitsInfraredImagesFromTheRest)
{
    ProgramRun run({"/KillSplash"});
    CExplorerView* view = Open(run);
    ASSERT_TRUE(view);
    // Command 32926 selects pair 2, as the next check confirms; 32924 below belongs to the
    // standard pair.
    Command(view, 32926);
    ASSERT_EQ(view->GetCurrentPair(), 2);
    EXPECT_TRUE(view->GetShellSplitter().IsPaneVisible(2));
    // The two filters divide the six shown items without overlap or loss: three images here, and
    // two files and the folder in the other pane. The dot file appears in neither.
    EXPECT_EQ(Names(view->GetFilePane(0).GetFolderView()),
              (std::vector<CString>{"IR_0001.irsu", "IR_0002.irsu", "IR_0003.irsu"}));
    EXPECT_EQ(Names(view->GetFilePane(1).GetFolderView()), (std::vector<CString>{"Archive", "notes.txt", "site.doc"}));
    EXPECT_EQ(view->GetFilePane(0).GetCaption(), "Plant A (infrared images)");
    EXPECT_EQ(view->GetFilePane(1).GetCaption(), "Plant A (other files)");
    // The layout commands behave like radio buttons: the chosen one is checked and the standard
    // one is not.
    EXPECT_EQ(State(view, 32926).m_nCheck, 1);
    EXPECT_EQ(State(view, 32924).m_nCheck, 0);
}

TEST_F(Explorer, SwitchingToTheFilmstripAndBackRestoresTheSizes)
{
    ProgramRun run({"/KillSplash"});
    CExplorerView* view = Open(run);
    ASSERT_TRUE(view);
    CFlatSplitterWnd& main = view->GetMainSplitter();
    // A quarter is chosen because it differs from the layout's own 35 percent, so the checks after
    // the return can tell restored sizes from default ones. Taking the second size as the
    // remainder keeps the sum exact: a total of 401 gives 100 and 301.
    const int total = main.CalcPanesSummWidth();
    main.SetIdeals(total / 4, total - total / 4); // as a drag of the bar leaves them
    view->GetInfoView().SetIdeals(100, 300);

    Command(view, 32925);
    ASSERT_TRUE(view->GetCurrentLayout()->IsFilmstrip());
    // A filmstrip keeps its second pane at a fixed size and its bar cannot be dragged, so the
    // sizes set above must not be carried over into it.
    EXPECT_EQ(main.GetSizingMode(), CFlatSplitterWnd::kSizingKeepSecond);
    EXPECT_TRUE(main.GetSplitterStyle() & CFlatSplitterWnd::kStyleFixedBar);
    const CSize best = view->GetFilePane(0).GetFolderView().GetBestSize();
    // The second ideal is a height here: what the file list asks for plus the caption above it.
    EXPECT_EQ(main.GetPaneIdeal(2), best.cy + CCaptionedChildWnd::kCaptionHeight);
    // Button 1 of the preview's caption follows the preview command: both are off in a filmstrip
    // and both are back after the return to the standard layout.
    EXPECT_FALSE(view->GetInfoView().GetCaption().IsCaptionButtonVisible(1));
    EXPECT_FALSE(State(view, CExplorerView::kPreviewCommand).m_bEnabled) << "no preview switch in a filmstrip";

    // Leaving the standard layout has to store its sizes, and coming back has to read them.
    // Without either step the ideals would be those of the filmstrip or the 35 and 65 percent
    // shares.
    Command(view, 32924);
    EXPECT_EQ(view->GetCurrentLayout()->GetId(), "standard_v");
    EXPECT_EQ(main.GetPaneIdeal(1), total / 4);
    EXPECT_EQ(main.GetPaneIdeal(2), total - total / 4);
    EXPECT_EQ(view->GetInfoView().GetPaneIdeal(1), 100);
    EXPECT_EQ(main.GetSizingMode(), CFlatSplitterWnd::kSizingProportional);
    EXPECT_TRUE(State(view, CExplorerView::kPreviewCommand).m_bEnabled);
    EXPECT_TRUE(view->GetInfoView().GetCaption().IsCaptionButtonVisible(1));
}

TEST_F(Explorer, AnOrientationIsSharedByBothMembersOfAPairAndStoredOnExit)
{
    {
        // The inner block ends the first program completely before the second one starts, so what
        // the second knows can only come from the stored settings.
        ProgramRun run({"/KillSplash"});
        CExplorerView* view = Open(run);
        ASSERT_TRUE(view);
        Command(view, CExplorerView::kHorizontalCommand);
        EXPECT_EQ(view->GetCurrentLayout()->GetId(), "standard_h");
        EXPECT_EQ(State(view, CExplorerView::kHorizontalCommand).m_nCheck, 1);
        // A round trip through the other pair. Returning by the pair's command must give the
        // horizontal member, although a first start gives standard_v.
        Command(view, 32925);
        Command(view, 32924);
        EXPECT_EQ(view->GetCurrentLayout()->GetId(), "standard_h") << "the pair remembers its orientation";
        // Read while the program still runs, so the orientation is already stored by then and not
        // first on exit. The default of -1 would show that the entry is missing.
        EXPECT_EQ(ReadSetting(CString(CExplorerView::kLayoutsSection) + "\\standard", "horizontal", -1), 1);
        // The program is left in the filmstrip because a first start opens the standard pair;
        // finding the filmstrip again proves that the last layout was stored.
        Command(view, 32925);
        run.Finish();
    }
    ProgramRun again({"/KillSplash"});
    CExplorerView* view = Open(again);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetCurrentLayout()->GetGroupId(), "filmstrip") << "the last layout comes back";
}

TEST_F(Explorer, DamagedStoredSizesTakeTheLayoutsShares)
{
    // Settings of a single layout lie below its pair: first the group's name, then the layout's
    // own. The four values are damaged in different ways: two negative sizes, one size far beyond
    // any screen and a tab number the view has to reject.
    const CString section = CString(CExplorerView::kLayoutsSection) + "\\standard\\standard_v";
    WriteSetting(section, "infoview_size", -40);
    WriteSetting(section, "shell_msize", 2000000000);
    WriteSetting(section, "1st_shell_size", -7);
    WriteSetting(section, "info_view_tab", 9);
    ProgramRun run({"/KillSplash"});
    CExplorerView* view = Open(run);
    ASSERT_TRUE(view);
    CFlatSplitterWnd& main = view->GetMainSplitter();
    // As on a first start, the expected shares are taken from the sum of the ideals and not from
    // the present width. The damaged sizes must leave no mark on them.
    const int applied = main.GetPaneIdeal(1) + main.GetPaneIdeal(2);
    EXPECT_EQ(main.GetPaneIdeal(1), static_cast<int>(std::lround(applied * 0.35)));
    EXPECT_EQ(main.GetPaneIdeal(2), static_cast<int>(std::lround(applied * 0.65)));
    // Only the lower bound is checked: the stored -7 must not survive as a negative size.
    EXPECT_GE(view->GetShellSplitter().GetPaneIdeal(1), 0);
    // The stored tab 9 is replaced by the image information tab.
    EXPECT_EQ(view->GetInfoView().GetVisibleTab(), COvInfoView::kTabImageInfo);
}

TEST_F(Explorer, AFocusedItemWaitsWhileThePreviewIsHiddenAndNavigationSteps)
{
    ProgramRun run({"/KillSplash"});
    CExplorerView* view = Open(run);
    ASSERT_TRUE(view);
    CExploreFolderView& pane = view->GetFilePane(0).GetFolderView();
    // Row 1 is used so that there is a row before it to step back to.
    Focus(pane, 1);
    ASSERT_TRUE(view->GetInfoView().GetItem());
    EXPECT_EQ(view->GetInfoView().GetItem()->GetDisplayName(), pane.GetItemPtr(1)->GetDisplayName());
    std::vector<COvShellItemRef> focused;
    EXPECT_EQ(view->GetItems(kItemsFocused, focused), 1);

    // The neighbours: the preview steps through the pane.
    BOOL enabled = FALSE, second = TRUE;
    view->CanNavigate(IPreviewNavigator::kPrevious, enabled, second);
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(second);
    // Steps from row 1 to row 0. The waiting messages are handled before the preview is asked for
    // its new item.
    view->Navigate(IPreviewNavigator::kPrevious);
    afx::PumpPending();
    EXPECT_EQ(view->GetInfoView().GetItem()->GetDisplayName(), pane.GetItemPtr(0)->GetDisplayName());
    view->CanNavigate(IPreviewNavigator::kPrevious, enabled, second);
    EXPECT_FALSE(enabled) << "the first item has no previous one";

    // The same command hides and shows the preview. Hiding it also empties the information view
    // and disables the command for its information part.
    Command(view, CExplorerView::kPreviewCommand);
    EXPECT_FALSE(view->GetMainSplitter().IsPaneVisible(1));
    EXPECT_FALSE(view->GetInfoView().GetItem());
    EXPECT_EQ(State(view, CExplorerView::kPreviewCommand).m_nCheck, 0);
    EXPECT_FALSE(State(view, CExplorerView::kInfoPartCommand).m_bEnabled);
    // With the preview hidden, the newly focused item is kept as the pending item instead of being
    // loaded.
    Focus(pane, 2);
    EXPECT_FALSE(view->GetInfoView().GetItem()) << "held while the preview is hidden";
    ASSERT_TRUE(view->GetPendingItem());

    // Showing the preview hands the pending item over and clears it. The item must be row 2,
    // focused while hidden, and not row 0, which was shown last.
    Command(view, CExplorerView::kPreviewCommand);
    ASSERT_TRUE(view->GetInfoView().GetItem());
    EXPECT_EQ(view->GetInfoView().GetItem()->GetDisplayName(), pane.GetItemPtr(2)->GetDisplayName());
    EXPECT_FALSE(view->GetPendingItem());
}

TEST_F(Explorer, GalleryStandardAndDualLayouts)
{
    ProgramRun run({"/KillSplash"});
    CExplorerView* view = Open(run);
    ASSERT_TRUE(view);
    // An item is focused first so that the preview has something to show in the picture. The test
    // checks only that the pictures could be saved, not what is in them.
    Focus(view->GetFilePane(0).GetFolderView(), 0);
    EXPECT_TRUE(test::SaveGalleryWindow(*run.Frame(), "olvex_explorer_standard.png"));
    Command(view, 32926);
    EXPECT_TRUE(test::SaveGalleryWindow(*run.Frame(), "olvex_explorer_dual.png"));
}

TEST_F(Explorer, TheReportEntryFollowsTheInfraredImagesOfTheItems)
{
    ProgramRun run({"/KillSplash"});
    CExplorerView* view = Open(run);
    ASSERT_TRUE(view);
    CExploreFolderView& pane = view->GetFilePane(0).GetFolderView();
    // The wording follows the number of items, not the number of images: notes.txt with one
    // thermogram is already a selection. Whether there is an entry at all depends on at least one
    // infrared image being among the items.
    const struct
    {
        std::vector<const char*> names;
        const char* report; // null: no entry
    } cases[] = {
        {{"IR_0001.irsu"}, "Create Report for Image ..."},
        {{"IR_0001.irsu", "IR_0002.irsu"}, "Create Report for Selection ..."},
        {{"notes.txt", "IR_0003.irsu"}, "Create Report for Selection ..."},
        {{"notes.txt"}, nullptr},
    };
    for (const auto& c : cases)
    {
        std::vector<CShellItemPtr> items;
        for (const char* name : c.names)
            items.push_back(run.Frame()->GetShell()->BindToSystemPath((m_folder + "/" + name).c_str()));
        CShellItemMenuHandler handler;
        handler.SetItems(items);
        CShellMenu menu;
        pane.QueryMenu(handler, menu, 0);
        // Stays empty when no entry has the verb, which is what a case with a null report expects.
        CString report;
        for (const CShellMenu::Entry& entry : menu.GetEntries())
            if (entry.verb == "report")
                report = entry.text;
        EXPECT_EQ(report, c.report ? c.report : "") << c.names.front();
        CShellMenu withFlags;
        pane.QueryMenu(handler, withFlags, 1);
        EXPECT_FALSE(withFlags.HasVerb("report")) << "a menu with flags gets the base's entries only";
    }
    CShellItemMenuHandler handler;
    handler.SetItems({run.Frame()->GetShell()->BindToSystemPath((m_folder + "/IR_0001.irsu").c_str())});
    // InvokeVerb tells by its result whether it knew the verb. The messages are handled afterwards
    // while the program still exists, so nothing started by the verb is left waiting when the run
    // ends.
    EXPECT_TRUE(pane.InvokeVerb(handler, "report"));
    EXPECT_FALSE(pane.InvokeVerb(handler, "no_such_verb"));
    afx::PumpPending();
}

TEST_F(Explorer, TheSelectedImagesPrintAndAFolderWithoutImagesCannot)
{
    ProgramRun run({"/KillSplash"});
    CExplorerView* view = Open(run);
    ASSERT_TRUE(view);
    CExploreFolderView& pane = view->GetFilePane(0).GetFolderView();
    // The preview covers all images of the folder and needs no selection, while CanPrint(TRUE)
    // asks about the selected items only.
    EXPECT_TRUE(State(view, CExploreFolderView::kPrintPreviewCommand).m_bEnabled);
    EXPECT_FALSE(pane.CanPrint(TRUE)) << "nothing selected";
    // The rows are found by name, so the test does not depend on the pane's order. A text file is
    // selected along with the image to show that a mixed selection can still be printed.
    for (int i = 0; i < pane.GetItemCount(); ++i)
        if (pane.GetItemPtr(i)->GetDisplayName() == "IR_0002.irsu" ||
            pane.GetItemPtr(i)->GetDisplayName() == "notes.txt")
            pane.GetListCtrl().SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    ASSERT_TRUE(pane.CanPrint(TRUE));
    CShellItemMenuHandler handler;
    handler.SetItems(pane.GetSelectedItems());
    CShellMenu menu;
    pane.QueryMenu(handler, menu, 0);
    EXPECT_TRUE(menu.HasVerb("print"));

    const std::string pdf = m_root.Path() + "/selection.pdf";
    {
        // The answer has to be in place before the command is sent, because the print dialog is
        // modal and Command does not return until it is closed.
        test::ModalScript script;
        script.PrintDialog(IDOK, pdf.c_str());
        Command(view, CExploreFolderView::kPrintSelectionCommand);
    }
    // file_size throws for a missing file, so existence is asked first; a missing file then counts
    // as 0 bytes and fails the check in the ordinary way.
    EXPECT_GT(std::filesystem::exists(pdf) ? std::filesystem::file_size(pdf) : 0u, 0u);
    // The print view outlives the print job; only its entries are dropped.
    ASSERT_TRUE(pane.GetPrintView());
    EXPECT_TRUE(pane.GetPrintView()->GetEntries().empty()) << "released after printing";

    // The preview of all images takes the frame's place until it is closed.
    Command(view, CExploreFolderView::kPrintPreviewCommand);
    ASSERT_TRUE(run.Frame()->IsInPrintPreview());
    EXPECT_TRUE(test::SaveGalleryWindow(*run.Frame(), "olvex_print_preview.png"));
    // While the preview is open it is the frame's active view, so the close command goes there and
    // not to the organiser view. The preview must be closed before the frame is sent to another
    // folder below.
    CView* preview = run.Frame()->GetActiveView();
    ASSERT_TRUE(preview);
    preview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE, 0);
    afx::PumpPending();
    EXPECT_FALSE(run.Frame()->IsInPrintPreview());

    // Another folder without images: nothing to print, no dialog.
    const std::string empty = MakeFolder(m_root.Path() + "/Documents/Empty");
    // The folder is given a text file so that it has an item but no image; the checks are about
    // missing images, not about an empty list.
    MakeFile(empty + "/readme.txt");
    run.Frame()->ShowItem(run.Frame()->GetShell()->BindToSystemPath(empty.c_str()), CString());
    afx::PumpPending();
    EXPECT_FALSE(State(view, CExploreFolderView::kPrintPreviewCommand).m_bEnabled);
    EXPECT_FALSE(pane.PreparePrintView(FALSE));
}

TEST_F(Explorer, ADoubleClickOnAFolderEntersItInTheSameView)
{
    ProgramRun run({"/KillSplash"});
    CExplorerView* view = Open(run);
    ASSERT_TRUE(view);
    CExploreFolderView& pane = view->GetFilePane(0).GetFolderView();
    // Stays -1 if the folder is not listed, and the check after the loop stops the test before
    // that could be used as a row.
    int archive = -1;
    for (int i = 0; i < pane.GetItemCount(); ++i)
        if (pane.GetItemPtr(i)->GetDisplayName() == "Archive")
            archive = i;
    ASSERT_GE(archive, 0);
    Focus(pane, archive);
    // Made before the folder is entered, so that the pane has something to list which the outer
    // folder does not have.
    MakeFile(m_folder + "/Archive/IR_0100.irsu");
    // The list tells its view of the double click as it does when the user double-clicks a row.
    NMHDR hdr{};
    hdr.hwndFrom = pane.GetListCtrl().GetSafeHwnd();
    hdr.idFrom = CShellFolderView::IDC_SHELL_LIST;
    hdr.code = NM_DBLCLK;
    pane.SendMessage(WM_NOTIFY, CShellFolderView::IDC_SHELL_LIST, reinterpret_cast<LPARAM>(&hdr));
    afx::PumpPending();
    // The pointers are compared: entering a folder must reuse the view, or the references to its
    // panes held here would no longer belong to what the frame shows.
    EXPECT_EQ(run.Frame()->GetCurrentView(), view) << "the organiser view stays";
    ASSERT_TRUE(pane.GetFolder());
    EXPECT_EQ(pane.GetFolder()->GetDisplayName(), "Archive");
    EXPECT_EQ(Names(pane), (std::vector<CString>{"IR_0100.irsu"}));
}

// A first start with an empty profile: the thumbnail module beside the program registers itself,
// so the file pane shows a thermogram and a picture file as thumbnails and the preview shows the
// focused one; files that are neither keep their icon and the preview names them.
TEST_F(Explorer, AFirstStartShowsThumbnailsAndPreviewsOfThermogramsAndPictures)
{
    // The samples are written beside the documents and not into the sample folder, so only the one
    // thermogram copied below appears in the pane. The quotes keep a path with blanks in one piece
    // for the shell.
    const std::string samples = MakeFolder(m_root.Path() + "/samples");
    const std::string tool = OutFolder() + "/quarnet-samples '" + samples + "' >/dev/null";
    ASSERT_EQ(std::system(tool.c_str()), 0) << tool;
    // This is a real thermogram, unlike IR_0001 to IR_0003, which the fixture makes only as names
    // and which must therefore get no thumbnail.
    std::filesystem::copy_file(samples + "/gradient.irsu", m_folder + "/IR_0004.irsu");
    gdi::Picture picture;
    ASSERT_TRUE(picture.Allocate(64, 48, gdi::PictureFormat::Bgr24));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // A row begins at y times the stride and not at y times 192, as rows may be padded.
            // The largest values, 63 * 4 = 252 and 47 * 5 = 235, still fit into a byte, so the
            // colours run without a jump.
            uint8_t* bgr = &picture.pixels[static_cast<size_t>(y * picture.stride + x * 3)];
            bgr[0] = static_cast<uint8_t>(x * 4);
            bgr[1] = static_cast<uint8_t>(y * 5);
            bgr[2] = 160;
        }
    std::vector<uint8_t> png;
    ASSERT_TRUE(gdi::EncodePicture(picture, gdi::PictureType::Png, png));
    // The stream is a temporary, so it is closed at the end of this statement and the file is
    // complete before the program starts.
    std::ofstream(m_folder + "/photo.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    const char* classKey = "CLSID\\{06D94B45-C4A5-46E2-AFFC-10F9279B5F84}\\InprocServer32";
    // Without this check the one after the start would prove nothing, since the key could have
    // been there already.
    ASSERT_FALSE(KeyExists(HKEY_CLASSES_ROOT, classKey));

    ProgramRun run({"/KillSplash"});
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, classKey));
    CExplorerView* view = Open(run);
    ASSERT_TRUE(view);
    CExploreFolderView& pane = view->GetFilePane(0).GetFolderView();
    // Must come before the HasThumbnail checks: a thumbnail that is not ready yet would look like
    // one that does not exist.
    pane.WaitForThumbnails();
    std::map<CString, int> rows;
    for (int i = 0; i < pane.GetItemCount(); ++i)
        rows[pane.GetItemPtr(i)->GetDisplayName()] = i;
    // Indexing the map with an unknown name would quietly insert row 0, and the checks below would
    // then look at the wrong item.
    ASSERT_TRUE(rows.count("IR_0004.irsu") && rows.count("photo.png") && rows.count("notes.txt"));
    EXPECT_TRUE(pane.HasThumbnail(rows["IR_0004.irsu"]));
    EXPECT_TRUE(pane.HasThumbnail(rows["photo.png"]));
    EXPECT_FALSE(pane.HasThumbnail(rows["IR_0001.irsu"])) << "not a readable thermogram";
    EXPECT_FALSE(pane.HasThumbnail(rows["notes.txt"]));
    // The item without a picture stands between the two that have one, so the preview must drop
    // the first picture as well as show a new one afterwards.
    const std::pair<const char*, bool> previews[] = {{"IR_0004.irsu", true}, {"notes.txt", false}, {"photo.png", true}};
    for (const auto& [name, shown] : previews)
    {
        Focus(pane, rows[name]);
        ASSERT_TRUE(view->GetInfoView().GetItem()) << name;
        EXPECT_EQ(view->GetInfoView().GetItem()->GetDisplayName(), name);
        EXPECT_EQ(view->GetInfoView().HasPreviewPicture(), shown) << name;
    }
    EXPECT_TRUE(test::SaveGalleryWindow(*run.Frame(), "olvex_first_start_thumbnails.png"));

    // A second start finds the module registered and leaves the registration alone.
    run.Finish();
    ClearCallTrace();
    ProgramRun again({"/KillSplash"});
    EXPECT_FALSE(Traced("CShellExtensionRegister thumbnails"));
}

// Enter on a folder of a file pane enters it in the same view, as a double click does; a folder's
// path typed into the address box and ended with Enter shows that folder.
TEST_F(Explorer, EnterOnAFolderAndATypedFolderPathEnterTheFolder)
{
    ProgramRun run({"/KillSplash"});
    CExplorerView* view = Open(run);
    ASSERT_TRUE(view);
    CExploreFolderView& pane = view->GetFilePane(0).GetFolderView();
    int archive = -1;
    for (int i = 0; i < pane.GetItemCount(); ++i)
        if (pane.GetItemPtr(i)->GetDisplayName() == "Archive")
            archive = i;
    ASSERT_GE(archive, 0);
    MakeFile(m_folder + "/Archive/IR_0100.irsu");
    // Enter acts on the focused row, so Archive is focused before the key is sent.
    Focus(pane, archive);
    // The key is simulated with QTest, which needs the widget behind the list's window handle.
    QWidget* list = afx::detail::WidgetOf(pane.GetListCtrl().GetSafeHwnd());
    ASSERT_TRUE(list);
    QTest::keyClick(list, Qt::Key_Return);
    afx::PumpPending();
    EXPECT_EQ(run.Frame()->GetCurrentView(), view);
    ASSERT_TRUE(pane.GetFolder());
    EXPECT_EQ(pane.GetFolder()->GetDisplayName(), "Archive");

    const std::string typed = MakeFolder(m_root.Path() + "/Documents/Plant B");
    MakeFile(typed + "/IR_0200.irsu");
    auto* combo =
        qobject_cast<QComboBox*>(afx::detail::WidgetOf(run.Frame()->GetAddressCombo().GetComboBox().GetSafeHwnd()));
    // A combo box has a line edit only while it is editable, so this also checks that a path can
    // be typed.
    ASSERT_TRUE(combo && combo->lineEdit());
    // Otherwise the path would be added to whatever the box already shows.
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), QString::fromStdString(typed));
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    // The key goes through the program's message loop, where the owners of the box see it first.
    for (MSG msg; ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);)
        run.app->PumpMessage();
    ASSERT_TRUE(pane.GetFolder());
    EXPECT_EQ(pane.GetFolder()->GetDisplayName(), "Plant B");
    EXPECT_EQ(Names(pane), (std::vector<CString>{"IR_0200.irsu"}));
}

// Clean folder asks first, naming the folder: Cancel changes nothing; OK deletes the notation sets
// of the folder and its sub-folders, disconnects grouped images, keeps the images and empties the
// undo history.
TEST_F(Explorer, CleanFolderAsksThenDeletesTheOrganisersDataOnly)
{
    // One notation set lies in the folder and one below it, so the test shows that cleaning goes
    // down into sub-folders. The same holds for the two groups connected further down.
    const std::string notations = MakeFile(m_folder + "/site.ovnotations");
    const std::string nested = MakeFile(m_folder + "/Archive/older.ovnotations");
    MakeFile(m_folder + "/Archive/IR_0009.irsu");
    MakeFile(m_folder + "/Archive/IR_0009.jpg");
    ProgramRun run({"/KillSplash"});
    CExplorerView* view = Open(run);
    ASSERT_TRUE(view);
    // Binds the path anew on every call, so the group checks after the cleaning do not rely on
    // item objects obtained before it.
    const auto item = [&](const std::string& name)
    { return run.Frame()->GetShell()->BindToSystemPath((m_folder + "/" + name).c_str()); };
    ASSERT_TRUE(COvItemGroup::Connect(*item("IR_0001.irsu"), {item("notes.txt")}));
    ASSERT_TRUE(COvItemGroup::Connect(*item("Archive/IR_0009.irsu"), {item("Archive/IR_0009.jpg")}));
    COvFolderItemRef folder;
    ASSERT_TRUE(view->GetFolder(folder));
    // The two actions do nothing; the entry is there only to be counted, once after Cancel and no
    // longer after OK.
    folder->GetUndoManager().Add({"rename", [] {}, [] {}});
    EXPECT_TRUE(State(view, CExplorerView::kCleanFolderCommand).m_bEnabled);
    // Cancel has to come first: it must leave everything in place, so the same files, groups and
    // undo entry then serve for OK.
    for (const int answer : {IDCANCEL, IDOK})
    {
        test::ModalScript script;
        // The message box is modal, so its answer is prepared before the command is sent.
        script.MessageBox(answer);
        Command(view, CExplorerView::kCleanFolderCommand);
        ASSERT_EQ(script.Requests().size(), 1u);
        // The folder by its path, and the folders in it, which are cleaned too.
        const CString& text = script.Requests()[0].text;
        // Position 0 means that the text begins with the quoted folder path.
        EXPECT_EQ(text.Find(("\"" + m_folder + "\" folder will be cleaned:").c_str()), 0) << text.GetString();
        // The position of this sentence is the reference for the next two checks: the name of the
        // inner folder and the remark about disconnecting must both come after it.
        const int inner = text.Find("The folders in it are cleaned too, with every folder below them:");
        EXPECT_GT(inner, 0) << text.GetString();
        EXPECT_GT(text.Find("Archive"), inner);
        EXPECT_GT(text.Find("infrared and visual images will be disconnected"), inner);
        EXPECT_EQ(script.Requests()[0].type, static_cast<UINT>(MB_ICONWARNING | MB_OKCANCEL));
        const bool kept = answer == IDCANCEL;
        EXPECT_EQ(std::filesystem::exists(notations), kept) << answer;
        EXPECT_EQ(std::filesystem::exists(nested), kept) << answer;
        EXPECT_EQ(folder->GetUndoManager().GetUndoCount(), kept ? 1 : 0) << answer;
        // The connected partners are asked rather than the thermograms, so the link must be gone
        // from their side too.
        EXPECT_EQ(item("notes.txt")->GetCnnxGroup() != nullptr, kept) << answer;
        EXPECT_EQ(item("Archive/IR_0009.jpg")->GetCnnxGroup() != nullptr, kept) << answer;
    }
    EXPECT_TRUE(std::filesystem::exists(m_folder + "/IR_0001.irsu"));
    EXPECT_TRUE(std::filesystem::exists(m_folder + "/notes.txt"));
    // The files on disk were checked above; this checks that the pane does not list the deleted
    // notation set.
    const std::vector<CString> names = Names(view->GetFilePane(0).GetFolderView());
    EXPECT_EQ(std::count(names.begin(), names.end(), CString("site.ovnotations")), 0);
}

// "Arrange Icons By" in the View menu and in the folder's own context menu: a sort orders the first
// pane's items (folders first) and shows as checked.
TEST_F(Explorer, ArrangeIconsBySortsTheFirstPane)
{
    // The sizes run against the order of the names, so an order by size cannot come about by
    // chance from one by name.
    const std::pair<const char*, size_t> sizes[] = {
        {"IR_0001.irsu", 300}, {"IR_0002.irsu", 100}, {"IR_0003.irsu", 200}, {"notes.txt", 50}, {"site.doc", 400}};
    for (const auto& [name, size] : sizes)
        MakeFile(m_folder + "/" + name, std::string(size, 'x'));
    ProgramRun run({"/KillSplash"});
    CExplorerView* view = Open(run);
    ASSERT_TRUE(view);
    CExploreFolderView& pane = view->GetFilePane(0).GetFolderView();
    // Reads the rows as they stand, unlike Names, which sorts them.
    const auto order = [&pane]
    {
        std::vector<CString> names;
        for (int i = 0; i < pane.GetItemCount(); ++i)
            names.push_back(pane.GetItemPtr(i)->GetDisplayName());
        return names;
    };
    CXTPControls* viewMenu =
        run.Frame()->GetCommandBars()->GetMenuBar()->GetControls()->GetAt(2)->GetCommandBar()->GetControls();
    // The sort entries sit in a submenu, so every popup of the View menu is searched. Plain
    // entries have no command bar and are passed over.
    bool offered = false;
    for (int i = 0; i < viewMenu->GetCount(); ++i)
        if (CXTPCommandBar* sub = viewMenu->GetAt(i)->GetCommandBar())
            offered = offered || sub->GetControls()->FindControl(OvShellFolderView::kFirstSortCommand + 3);
    EXPECT_TRUE(offered) << "the View menu arranges the icons";

    // A sort command is the first sort command plus the sort key, so the key can be added
    // directly.
    Command(view, OvShellFolderView::kFirstSortCommand + OvShellFolderView::kSortSize);
    EXPECT_EQ(order(), (std::vector<CString>{"Archive", "notes.txt", "IR_0002.irsu", "IR_0003.irsu", "IR_0001.irsu",
                                             "site.doc"}));
    EXPECT_EQ(State(view, OvShellFolderView::kFirstSortCommand + OvShellFolderView::kSortSize).m_nCheck, 1);
    EXPECT_EQ(State(view, OvShellFolderView::kFirstSortCommand).m_nCheck, 0);
    // The folder's measurements follow the pane's order.
    COvFolderItemRef folder;
    ASSERT_TRUE(view->GetFolder(folder));
    std::vector<std::string> measured;
    // The list holds measurements only, so the folder and the two other files are absent. The
    // images follow by size: 100, 200 and 300 bytes.
    for (const CMeasurementPtr& m : folder->GetMeasurementList().GetSortedList())
        measured.push_back(std::filesystem::path(m->GetPath().GetString()).filename().string());
    EXPECT_EQ(measured, (std::vector<std::string>{"IR_0002.irsu", "IR_0003.irsu", "IR_0001.irsu"}));
    Command(view, OvShellFolderView::kFirstSortCommand + OvShellFolderView::kSortType);
    // Items of the same type are ordered by name: the images come as 1, 2, 3 although the sort by
    // size had left them as 2, 3, 1.
    EXPECT_EQ(order(), (std::vector<CString>{"Archive", "site.doc", "IR_0001.irsu", "IR_0002.irsu", "IR_0003.irsu",
                                             "notes.txt"}));

    // With nothing selected, the right click shows the folder's menu, whose sorts reach the pane.
    {
        test::ModalScript script;
        // The script picks this entry when the menu opens. Sorting by name moves site.doc from
        // second place to the last, so the new order shows that the choice reached the pane.
        script.PopupMenu(OvShellFolderView::kFirstSortCommand + OvShellFolderView::kSortName);
        pane.ShowContextMenu(10, 10);
        afx::PumpPending();
        ASSERT_EQ(script.Requests().size(), 1u);
    }
    EXPECT_EQ(pane.GetSortKey(), OvShellFolderView::kSortName);
    EXPECT_EQ(order(), (std::vector<CString>{"Archive", "IR_0001.irsu", "IR_0002.irsu", "IR_0003.irsu", "notes.txt",
                                             "site.doc"}));
}

// The main menu's first popup starts with "New" for the current folder (without the report template
// entry: no folder here is one of report templates), kept once over folder changes; its Folder entry
// makes "New Folder", then "New Folder (2)", in the folder shown and selects it.
TEST_F(Explorer, TheNewPopupMakesFoldersInTheFolderShown)
{
    ProgramRun run({"/KillSplash"});
    CExplorerView* view = Open(run);
    ASSERT_TRUE(view);
    // Collects every popup of the first menu that holds the new folder command, so a duplicate
    // would show up as a second one. It is called afresh for each check instead of keeping control
    // pointers over a change of folder.
    const auto newPopups = [&run]
    {
        std::vector<CXTPControl*> found;
        CXTPControls* file =
            run.Frame()->GetCommandBars()->GetMenuBar()->GetControls()->GetAt(0)->GetCommandBar()->GetControls();
        for (int i = 0; i < file->GetCount(); ++i)
            if (CXTPCommandBar* sub = file->GetAt(i)->GetCommandBar())
                if (sub->GetControls()->FindControl(OvShellFolderView::kNewFolderCommand))
                    found.push_back(file->GetAt(i));
        return found;
    };
    ASSERT_EQ(newPopups().size(), 1u);
    EXPECT_EQ(newPopups().front()->GetIndex(), 0);
    EXPECT_EQ(newPopups().front()->GetCaption(), "&New");
    EXPECT_FALSE(newPopups().front()->GetCommandBar()->GetControls()->FindControl(53369));

    // Archive is empty, so the first new folder gets the plain name and the second, finding it
    // taken, gets the number 2.
    run.Frame()->ShowItem(run.Frame()->GetShell()->BindToSystemPath((m_folder + "/Archive").c_str()), CString());
    afx::PumpPending();
    EXPECT_EQ(newPopups().size(), 1u);
    Command(view, OvShellFolderView::kNewFolderCommand);
    Command(view, OvShellFolderView::kNewFolderCommand);
    EXPECT_TRUE(std::filesystem::is_directory(m_folder + "/Archive/New Folder"));
    EXPECT_TRUE(std::filesystem::is_directory(m_folder + "/Archive/New Folder (2)"));
    // Just one item is selected, so making the second folder must also take the selection away
    // from the first.
    const std::vector<CShellItemPtr> selected = view->GetFilePane(0).GetFolderView().GetSelectedItems();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front()->GetDisplayName(), "New Folder (2)");
}

// The temperature scale in its docking pane: shown by the standard layout, hidden by the dual one,
// toggled by its command and remembered per layout; it stays at a side.
TEST_F(Explorer, TheScalePaneFollowsItsCommandAndTheLayouts)
{
    ProgramRun run({"/KillSplash"});
    CExplorerView* view = Open(run);
    ASSERT_TRUE(view);
    CXTPDockingPaneManager& panes = view->GetPaneManager();
    CXTPDockingPane* pane = panes.FindPane(CExplorerView::kScalePane);
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->GetTitle(), "Scale");
    EXPECT_EQ(pane->GetChild(), &view->GetScale()) << "the scale window is attached once the pane shows";
    EXPECT_EQ(view->GetScale().GetOptions(), 31);
    // The pane is as wide as the scale was made.
    EXPECT_EQ(pane->GetMinTrackSize().cx, DialogTemperatureScale::kDefaultWidth + 8);
    EXPECT_EQ(pane->GetMaxTrackSize().cx, DialogTemperatureScale::kDefaultWidth + 8);
    EXPECT_FALSE(panes.IsPaneHidden(CExplorerView::kScalePane));
    EXPECT_EQ(State(view, CExplorerView::kScaleCommand).m_nCheck, 1);

    Command(view, CExplorerView::kScaleCommand);
    EXPECT_TRUE(panes.IsPaneHidden(CExplorerView::kScalePane));
    EXPECT_EQ(State(view, CExplorerView::kScaleCommand).m_nCheck, 0);
    // The dual layout hides it by default; the standard layout brings back what it stored.
    Command(view, CExplorerView::kFirstLayoutCommand + 2);
    EXPECT_TRUE(panes.IsPaneHidden(CExplorerView::kScalePane));
    Command(view, CExplorerView::kScaleCommand);
    EXPECT_FALSE(panes.IsPaneHidden(CExplorerView::kScalePane));
    Command(view, CExplorerView::kFirstLayoutCommand);
    EXPECT_TRUE(panes.IsPaneHidden(CExplorerView::kScalePane));
    Command(view, CExplorerView::kFirstLayoutCommand + 2);
    EXPECT_FALSE(panes.IsPaneHidden(CExplorerView::kScalePane));

    // Docking at the top or bottom is refused; a side is fine.
    for (const auto& [direction, cancelled] :
         {std::pair{xtpPaneDockTop, true}, std::pair{xtpPaneDockBottom, true}, std::pair{xtpPaneDockLeft, false}})
    {
        // The request is sent to the view in the form of a docking notification. The view refuses
        // by setting bCancel, which is read back from the same structure, so nothing has to be
        // dragged.
        XTP_DOCKINGPANE_ACTION action;
        action.action = xtpPaneActionDocking;
        action.pPane = pane;
        action.direction = direction;
        view->SendMessage(WM_XTP_DOCKINGPANE_NOTIFY, XTP_DPN_ACTION, reinterpret_cast<LPARAM>(&action));
        // The double negation turns the flag into a bool, so that any value other than zero counts
        // as refused.
        EXPECT_EQ(!!action.bCancel, cancelled) << direction;
    }
}
