// The analyser view: the Files pane's filter, the pane toggles and their check marks, the stored pane
// layout (also one of another version), the scale's sides, the trend list kept while the Trend pane is
// hidden, routing of printing while the file list has the focus; the analysis frame's context menus,
// View Adjustments, Measurement Details and the docking of its two bars.

#include "OlvexTestSupport.h"

#include "afx/WndImpl.h"
#include "basalt/DialogPropertyInspector.h"
#include "olvex/AnaDiagramWnd.h"
#include "olvex/AnaFolderView.h"
#include "olvex/AnaPropertyInspector.h"
#include "olvex/AnaTrendWnd.h"
#include "olvex/AnalyzerView.h"
#include "olvex/DialogAdjustAnaView.h"
#include "olvex/ExplorePrintView.h"
#include "olvex/ExplorerView.h"
#include "olvex/OvAnalysisFrame.h"
#include "olvex/OvDialogTemperatureScale.h"
#include "ovlogic/OvKaloImageInfo.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "win/Module.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/DockingPane.h"
#include "xtp/DockingPaneManager.h"
#include "xtp/ImageManager.h"

#include <QtTest/QTest>

#include <algorithm>
#include <optional>

using namespace olvextest;

namespace
{
// Fixture for the analyser tests: a root folder for each test, both view factories registered, and
// a folder with two images among other things. The program is not started here, so a test can
// first write settings or replace image files and only then create its ProgramRun.
class Analyser : public ::testing::Test
{
protected:
    test::ScopedQuarnetRoot m_root;
    HivesBack m_hives;
    std::string m_folder;

    Analyser()
    {
        // The explorer's factory is registered as well because one test leaves the analyser for
        // the organiser and checks that the main menu goes back to its own.
        SetViewFactories({&CExplorerView::GetFactoryInstance(), &CAnalyzerView::GetFactoryInstance()});
        m_folder = MakeFolder(m_root.Path() + "/Documents/Plant A");
        // Two images and two files of other kinds: the Files pane has to pick the first two out.
        // Tests that load an image replace these with generated samples before the program starts.
        for (const char* name : {"IR_0001.irsu", "IR_0002.irsu", "notes.txt", "site.doc"})
            MakeFile(m_folder + "/" + name);
        // Archive and the image inside it are there for the filter: neither the folder nor IR_0009
        // may show up in the Files pane.
        MakeFolder(m_folder + "/Archive");
        MakeFile(m_folder + "/Archive/IR_0009.irsu");
    }
    // Empties the list that the constructor filled, so these views are not left registered for the
    // next test. A ProgramRun is local to the test body and is gone by the time this runs.
    ~Analyser() override { SetViewFactories({}); }

    // Stores a text in the program's profile through a short-lived application object with the key
    // and profile name set below. Call it before creating the ProgramRun that should find the
    // value; the writer is gone again when this returns.
    static void WriteSetting(const char* section, const char* entry, const char* value)
    {
        CWinApp writer("writer");
        writer.SetRegistryKey("Vantrel");
        writer.m_pszProfileName = "Olvex 4.0";
        writer.WriteProfileString(section, entry, value);
    }

    // The program with the analyser over the folder.
    CAnalyzerView* Open(ProgramRun& run)
    {
        CMainFrame* frame = run.Frame();
        if (!frame)
            return nullptr;
        // The tests compare pane rectangles and ask whether windows are visible, so the frame has
        // to be shown and to have a fixed size, 1200 by 800, before the view is opened.
        frame->ShowWindow(SW_SHOWNORMAL);
        frame->MoveWindow(0, 0, 1200, 800);
        frame->ShowItem(frame->GetShell()->BindToSystemPath(m_folder.c_str()), kAnalysisViewTag);
        afx::PumpPending();
        // The result is null when the frame has no current view or one of another class, which is
        // why the tests assert it before going on.
        return dynamic_cast<CAnalyzerView*>(frame->GetCurrentView());
    }

    // Hands the command straight to the target's routing, past menus and accelerators, then pumps
    // so that whatever it posted is done when this returns.
    static void Command(CWnd* target, UINT id)
    {
        target->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
        afx::PumpPending();
    }
    // Asks the target for a command's state as a menu would before showing it: the update handler
    // writes the enabled flag and the check mark into the probe. If nothing handles the id, the
    // probe comes back as it was constructed.
    static CCmdUI State(CWnd* target, UINT id)
    {
        CCmdUI probe;
        probe.m_nID = id;
        target->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &probe, nullptr);
        return probe;
    }
    // The messages waiting, each offered to the program's pre-translation (accelerators) first, as
    // its message loop does.
    static void PumpTranslated()
    {
        MSG msg;
        // The limit of 1000 messages ends the loop even if a window keeps posting new ones, so a
        // test fails on its checks instead of hanging.
        for (int n = 0; n < 1000 && ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++n)
            if (!AfxGetApp()->PreTranslateMessage(&msg))
            {
                ::TranslateMessage(&msg);
                ::DispatchMessage(&msg);
            }
    }
    // A key with modifiers typed into a window.
    static void Key(CWnd& window, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        // The focus goes to the window first and its messages are pumped, so the key finds the
        // focus settled. The key itself must go through PumpTranslated: shortcuts are recognised
        // in PreTranslateMessage, and a message taken there is not dispatched any further.
        window.SetFocus();
        afx::PumpPending();
        QTest::keyClick(afx::detail::WidgetOf(window.GetSafeHwnd()), key, modifiers);
        PumpTranslated();
    }
};

// Sorted, so that a comparison tests which items are listed and not the order in which the list
// shows them.
std::vector<CString> Names(CShellFolderView& list)
{
    std::vector<CString> names;
    for (int i = 0; i < list.GetItemCount(); ++i)
        names.push_back(list.GetItemPtr(i)->GetDisplayName());
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

TEST_F(Analyser, TheFilesPaneListsOnlyImagesCarryingAMeasurement)
{
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Open(run);
    ASSERT_TRUE(view);
    EXPECT_EQ(Names(view->GetFileList()), (std::vector<CString>{"IR_0001.irsu", "IR_0002.irsu"}))
        << "no folder, no other file";
    CXTPDockingPane* files = view->GetPaneManager().FindPane(CAnalyzerView::kFilesPane);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->GetTitle(), "Plant A");
    // The five panes, none closable, none floating.
    for (int id = 1; id <= 5; ++id)
    {
        CXTPDockingPane* pane = view->GetPaneManager().FindPane(id);
        ASSERT_TRUE(pane) << id;
        // Compared for equality, not bit by bit: a pane with one more option than these two fails
        // as well.
        EXPECT_EQ(pane->GetOptions(), DWORD(xtpPaneNoCloseable | xtpPaneNoFloatable)) << id;
        // Closed is not the same as out of sight: the Trend pane starts behind the diagram's tab
        // and still counts as open here.
        EXPECT_FALSE(pane->IsClosed()) << id;
    }
    EXPECT_EQ(view->GetPaneManager().FindPane(1)->GetTitle(), "Scale");
    CRect scale;
    view->GetScale().GetWindowRect(&scale);
    EXPECT_GT(scale.Width(), 20) << "the scale's pane is as wide as the scale";
    EXPECT_TRUE(view->GetScale().IsWindowVisible());
    EXPECT_EQ(view->GetPaneManager().FindPane(5)->GetTitle(), "Trend");
}

// The check mark needs both panes, yet the command turns each one over by itself. With one pane
// shown and the other hidden it therefore swaps them instead of showing both, and the mark stays
// off.
TEST_F(Analyser, AnalysisDetailsIsCheckedOnlyWithBothPanesShownAndTogglesEachOfThem)
{
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Open(run);
    ASSERT_TRUE(view);
    CXTPDockingPaneManager& m = view->GetPaneManager();
    EXPECT_EQ(State(view, CAnalyzerView::kDetailsCommand).m_nCheck, 1);
    m.HidePane(m.FindPane(CAnalyzerView::kDiagramPane));
    ASSERT_FALSE(m.IsPaneHidden(CAnalyzerView::kInspectorPane));
    EXPECT_EQ(State(view, CAnalyzerView::kDetailsCommand).m_nCheck, 0) << "the diagram is folded away";

    // Ctrl+Shift+I: each pane of the command turns over.
    Key(view->GetFrame(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    // Before the key the inspector was shown and the diagram hidden; after it the inspector is
    // hidden and the diagram shown. One of the two is still hidden, so the check below is 0 again.
    EXPECT_TRUE(m.IsPaneHidden(CAnalyzerView::kInspectorPane));
    EXPECT_FALSE(m.IsPaneHidden(CAnalyzerView::kDiagramPane));
    EXPECT_EQ(State(view, CAnalyzerView::kDetailsCommand).m_nCheck, 0);

    // The scale and the thumbnails the same way, each on its own.
    Key(view->GetFrame(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(m.IsPaneHidden(CAnalyzerView::kScalePane));
    EXPECT_EQ(State(view, CAnalyzerView::kScaleCommand).m_nCheck, 0);
    // The key hid the scale and the command sent directly brings it back, so both routes end in
    // the same toggle.
    Command(view, CAnalyzerView::kScaleCommand);
    EXPECT_FALSE(m.IsPaneHidden(CAnalyzerView::kScalePane));
    Command(view, CAnalyzerView::kThumbnailsCommand);
    EXPECT_TRUE(m.IsPaneHidden(CAnalyzerView::kFilesPane));
}

TEST_F(Analyser, AStoredLayoutWithoutDiagramAndTrendGetsBothTheTrendAsATabBesideTheDiagram)
{
    // What an earlier version stored: the scale, the files and the inspector only.
    WriteSetting(CAnalyzerView::kPanesLayoutName, "Layout",
                 "DockingPaneLayout 1\nP 1 5 0 0 32945 0 Scale\nP 2 5 0 0 0 1 Files\nP 3 5 0 0 0 2 Inspector\n"
                 "G 1 -1 250 250 1 1 1\nG 0 -1 220 200 2 1 2\nG 3 -1 200 180 3 1 3\n");
    // Started only now, after the layout is stored. That text names panes 1 to 3, so the diagram
    // and the trend found below were added by the view itself.
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Open(run);
    ASSERT_TRUE(view);
    CXTPDockingPaneManager& m = view->GetPaneManager();
    ASSERT_TRUE(m.FindPane(CAnalyzerView::kDiagramPane));
    ASSERT_TRUE(m.FindPane(CAnalyzerView::kTrendPane));
    // GetTabs gives the panes that share the diagram's place. Finding the trend among them shows
    // that it became a tab there and not a pane with a place of its own.
    const auto tabs = m.GetTabs(m.FindPane(CAnalyzerView::kDiagramPane));
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), m.FindPane(CAnalyzerView::kTrendPane)), tabs.end());
    EXPECT_TRUE(m.FindPane(CAnalyzerView::kDiagramPane)->IsSelected()) << "the diagram in front";
    EXPECT_EQ(m.FindPane(CAnalyzerView::kFilesPane)->GetPaneWindowRect().left, 0) << "the stored places hold";
}

TEST_F(Analyser, ALayoutOfAnotherVersionOrDamagedOpensTheFivePanes)
{
    // Three texts the view cannot use as they stand: one with a pane 9 beside a known pane, one
    // whose first line carries 7 where the others have 1, and one that keeps the 1 but is damaged
    // further on. Each has to end with panes 1 to 5 open.
    for (const char* stored :
         {"DockingPaneLayout 1\nP 1 5 0 0 0 0 Scale\nP 9 5 0 0 0 1 Gone\nG 1 -1 250 250 1 1 1\nG 0 -1 200 200 9 1 9\n",
          "DockingPaneLayout 7\nP 1 5 0 0 0 0 Scale\n", "DockingPaneLayout 1\nP 1 5 0 0 0 4 Scale\nG 1 5 0 0 1 1 1\n"})
    {
        // Each pass writes its own text before its own program starts, and that program ends with
        // the pass, so every text is tried on a fresh start.
        WriteSetting(CAnalyzerView::kPanesLayoutName, "Layout", stored);
        ProgramRun run({"/KillSplash"});
        CAnalyzerView* view = Open(run);
        ASSERT_TRUE(view) << stored;
        CXTPDockingPaneManager& m = view->GetPaneManager();
        EXPECT_EQ(m.FindPane(9), nullptr) << "a pane this program does not know is dropped";
        for (int id = 1; id <= 5; ++id)
            EXPECT_TRUE(m.FindPane(id) && !m.FindPane(id)->IsClosed()) << stored << " pane " << id;
    }
}

TEST_F(Analyser, TheScaleDraggedToTheTopOrBottomIsRefusedToTheSidesAccepted)
{
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Open(run);
    ASSERT_TRUE(view);
    CXTPDockingPaneManager& m = view->GetPaneManager();
    CRect client;
    view->GetClientRect(&client);
    // As the caption's window does with the mouse.
    const auto dragTo = [&](CPoint to) -> BOOL
    {
        // The caption's place is asked for at each drag because an accepted drop moves the pane.
        // The result is TRUE only if the drag is still running after the move and its end is
        // accepted; the drop at the left side further down proves that a drag does get going.
        m.BeginCaptionDrag(m.GetCaptionRect(CAnalyzerView::kScalePane).CenterPoint());
        m.MoveCaptionDrag(to);
        return m.IsCaptionDragging() && m.EndCaptionDrag(TRUE, to);
    };
    const CRect scale = m.FindPane(CAnalyzerView::kScalePane)->GetPaneWindowRect();
    ASSERT_FALSE(scale.IsRectEmpty());
    // Both points lie 3 pixels inside an edge at half the width, first the top and then the
    // bottom. A refused drop must also leave the pane exactly where it was, hence the comparison
    // with the rectangle taken before.
    EXPECT_FALSE(dragTo(CPoint(client.Width() / 2, 3)));
    EXPECT_FALSE(dragTo(CPoint(client.Width() / 2, client.bottom - 3)));
    EXPECT_EQ(m.FindPane(CAnalyzerView::kScalePane)->GetPaneWindowRect(), scale);
    EXPECT_TRUE(dragTo(CPoint(3, client.Height() / 2)));
    EXPECT_LT(m.FindPane(CAnalyzerView::kScalePane)->GetPaneWindowRect().right, client.Width() / 2)
        << "at the left, beside the files";
}

// The trend window keeps two list pointers. A folder opened while the window is hidden only sets
// the pending one; when the window shows, the pending list becomes the current one and the pending
// pointer is cleared.
TEST_F(Analyser, TrendDataOfAFolderOpenedWhileTheTrendIsHiddenApplyWhenItShows)
{
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Open(run);
    ASSERT_TRUE(view);
    CXTPDockingPaneManager& m = view->GetPaneManager();
    CAnaTrendWnd& trend = view->GetTrend();
    ASSERT_FALSE(trend.IsWindowVisible()) << "behind the diagram";
    COvFolderItemRef folder;
    ASSERT_TRUE(view->GetFolder(folder));
    // Compared by address below: the trend has to hold the folder's own list and not a copy of it.
    MeasurementList* list = &folder->GetMeasurementList();
    EXPECT_EQ(trend.GetPendingList(), list);
    EXPECT_EQ(trend.GetCurrentList(), nullptr);

    m.ShowPane(CAnalyzerView::kTrendPane);
    afx::PumpPending();
    EXPECT_EQ(trend.GetCurrentList(), list);
    EXPECT_EQ(trend.GetPendingList(), nullptr);
    // Shown again without a new list: the data stay.
    m.ShowPane(CAnalyzerView::kDiagramPane);
    // The second showing finds no pending list. It must leave the current one alone; applying the
    // empty pointer would clear the diagram.
    m.ShowPane(CAnalyzerView::kTrendPane);
    afx::PumpPending();
    EXPECT_EQ(trend.GetCurrentList(), list);
}

// The file list has a print preview of its own, CExplorePrintView. With the focus there the
// command could reach the list first, so the test checks that the active view is not of that
// class.
TEST_F(Analyser, WithTheFocusInTheFilesPrintingStillGoesToTheFrameFirst)
{
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Open(run);
    ASSERT_TRUE(view);
    view->GetFileList().GetListCtrl().SetFocus();
    afx::PumpPending();
    // Ctrl+P: the analysis frame prints its images; the file list's own grid preview does not open.
    QTest::keyClick(afx::detail::WidgetOf(view->GetFileList().GetListCtrl().GetSafeHwnd()), Qt::Key_P,
                    Qt::ControlModifier);
    PumpTranslated();
    EXPECT_FALSE(dynamic_cast<CExplorePrintView*>(run.Frame()->GetActiveView()));
    // The frame's own preview may be open now. It is closed by its command and the messages are
    // pumped, so that the program does not end in the middle of a preview.
    if (run.Frame()->IsInPrintPreview())
        if (CView* preview = run.Frame()->GetActiveView())
        {
            preview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE, 0);
            afx::PumpPending();
        }
}

// The analysis frame.
TEST(AnalysisFrame, MeasurementDetailsSwitchesTheImageDetailsBitByBit)
{
    // One row of the table: the detail bits before the command, the bits expected after it, and
    // the rule that the row shows.
    struct Case
    {
        DWORD before, after;
        const char* what;
    };
    // 0x7C3 is bits 0, 1 and 6 to 10. If all of them are set, the command clears 0 and 1 and
    // leaves 0x7C0; otherwise it sets them all. So 0x743, which lacks only bit 7 (0x80), counts as
    // not all shown and becomes 0x7C3. Bits 2 to 4 go off in both cases, and bit 5 and those above
    // 10 pass through.
    const Case cases[] = {
        {0x7C3, 0x7C0, "all shown: 0 and 1 go off together, 6 to 10 stay"},
        {0x000, 0x7C3, "nothing shown: 0, 1 and 6 to 10 come on"},
        {0x7C1, 0x7C3, "0 without 1: both on"},
        {0x003, 0x7C3, "0 and 1 without 6 to 10: on, with 6 to 10"},
        {0x01C | 0x7C3, 0x7C0, "2 to 4 are cleared"},
        {0x01C, 0x7C3, "2 to 4 cleared, the rest on"},
        {0x020 | 0x7C3, 0x020 | 0x7C0, "5 is kept"},
        {0xF800 | 0x003, 0xF800 | 0x7C3, "the bits above 10 are kept"},
        {0x743, 0x7C3, "bit 7 missing: not all shown, so on"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COvAnalysisFrame::ToggleMeasurementDetails(c.before), c.after) << c.what;
}

namespace
{
// An analysis view as the dialog sees it, recording what it is told.
struct FakeAdjustable : IAnaViewAdjustable
{
    BOOL multi = FALSE;
    DWORD details = 0x7C3;
    BOOL autoZoom = FALSE;
    int columns = 0;
    // Different from 1.0 on purpose: a zoom that comes back as 2.5 was remembered by the dialog,
    // while 1.0 is what it gives when it has nothing to remember.
    double zoom = 2.5;
    // These two lists keep every call in order, not just the last value, so a test also notices
    // calls that should not have been made.
    std::vector<int> autoZoomColumns;
    std::vector<double> zooms;
    BOOL IsMultiView() const override { return multi; }
    void SetMultiView(BOOL m) override { multi = m; }
    DWORD GetImageDetails() const override { return details; }
    // Only the bits in the mask take the new value. With details 0x7C3, mask 0x001 and value 0 the
    // result is 0x7C2.
    void SetImageDetails(DWORD mask, DWORD value) override { details = (details & ~mask) | (value & mask); }
    BOOL GetAutoZoom(int& c) const override
    {
        // The column count is handed out even while auto zoom is off, so the dialog gets the 0 of
        // a fresh fake and has to bring it into range itself.
        c = columns;
        return autoZoom;
    }
    void SetAutoZoom(BOOL on, int c) override
    {
        autoZoom = on;
        columns = c;
        autoZoomColumns.push_back(c);
    }
    double GetZoom() const override { return zoom; }
    // Setting a zoom also ends auto zoom. Switching auto zoom off in the dialog therefore leaves
    // its trace in zooms and adds nothing to autoZoomColumns.
    void SetZoom(double z) override
    {
        zoom = z;
        autoZoom = FALSE;
        zooms.push_back(z);
    }
};

// Does what a mouse click does, in the same order: the button changes its state first, then the
// dialog is notified and can read the new state. The notification is sent, not posted, so its
// effects are there when this returns.
void Click(CWnd& dialog, UINT id)
{
    CWnd* control = dialog.GetDlgItem(id);
    // A failed assertion leaves only this function, which is why it returns void; the calling test
    // goes on with its next step.
    ASSERT_TRUE(control);
    // Radio buttons are set as a group so that the other one loses its mark; a check box simply
    // turns over.
    if (id == CDialogAdjustAnaView::kMultiView || id == CDialogAdjustAnaView::kSingleView)
        dialog.CheckRadioButton(CDialogAdjustAnaView::kSingleView, CDialogAdjustAnaView::kMultiView, id);
    else
        dialog.CheckDlgButton(id, dialog.IsDlgButtonChecked(id) ? BST_UNCHECKED : BST_CHECKED);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control->GetSafeHwnd()));
}

// The edit tells its dialog about the change itself.
void Type(CWnd& dialog, const char* text)
{
    dialog.SetDlgItemText(CDialogAdjustAnaView::kColumns, text);
}
} // namespace

TEST(AnalysisFrame, ViewAdjustmentsApplyAtOnceAndKeepColumnsWithinTheSpinsRange)
{
    CWinApp app("adjust");
    FakeAdjustable view;
    {
        // Unchecking auto zoom in a fresh dialog gives the zoom 1.0.
        view.autoZoom = TRUE;
        view.columns = 3;
        test::ModalScript script;
        // The callback runs while DoModal is open, and the dialog is then closed with Cancel. What
        // the view has received by then must stay, because the dialog applies each change at once.
        script.Dialog(IDCANCEL,
                      [&](CWnd& dialog)
                      {
                          EXPECT_EQ(dialog.IsDlgButtonChecked(CDialogAdjustAnaView::kAutoZoom), BST_CHECKED);
                          CString text;
                          dialog.GetDlgItemText(CDialogAdjustAnaView::kColumns, text);
                          EXPECT_EQ(text, "3");
                          EXPECT_TRUE(dialog.GetDlgItem(CDialogAdjustAnaView::kColumns)->IsWindowEnabled());
                          Click(dialog, CDialogAdjustAnaView::kAutoZoom);
                          EXPECT_FALSE(dialog.GetDlgItem(CDialogAdjustAnaView::kColumns)->IsWindowEnabled());
                      });
        CDialogAdjustAnaView(view).DoModal();
    }
    // This dialog opened with auto zoom already on, so it saw no earlier zoom to return to and
    // falls back to 1.0, although the fake holds 2.5.
    EXPECT_EQ(view.zooms, std::vector<double>{1.0});
    // Filling the columns edit with "3" raises the same change notification as typing does. If the
    // dialog passed that on, a call would be recorded here.
    EXPECT_TRUE(view.autoZoomColumns.empty()) << "opening the dialog changes nothing";

    // Switched on, the zoom in force is remembered and comes back when it goes off; what is typed
    // reaches auto zoom only as 1 to 100 columns.
    view = FakeAdjustable();
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL,
                      [&](CWnd& dialog)
                      {
                          EXPECT_FALSE(dialog.GetDlgItem(CDialogAdjustAnaView::kColumns)->IsWindowEnabled());
                          Click(dialog, CDialogAdjustAnaView::kAutoZoom);
                          for (const char* typed : {"4", "0", "abc", "", "250", "12x", "-3"})
                              Type(dialog, typed);
                          Click(dialog, CDialogAdjustAnaView::kAutoZoom);
                          Click(dialog, CDialogAdjustAnaView::kMultiView);
                          Click(dialog, CDialogAdjustAnaView::kVisuals);
                      });
        CDialogAdjustAnaView(view).DoModal();
    }
    // The first 1 comes from switching auto zoom on with 0 columns. The seven typed texts follow:
    // 4 stays, 0, abc and the empty text give 1, 250 gives 100, 12x is read up to the letter as
    // 12, and -3 gives 1. Switching off adds no entry.
    EXPECT_EQ(view.autoZoomColumns, (std::vector<int>{1, 4, 1, 1, 1, 100, 12, 1}));
    EXPECT_EQ(view.zooms, std::vector<double>{2.5}) << "the zoom before auto zoom";
    EXPECT_TRUE(view.multi);
    // The one click on the visuals box clears bit 0, so 0x7C3 becomes 0x7C2 and bit 1 stays set.
    EXPECT_EQ(view.details, DWORD(0x7C2)) << "visual counterparts off, annotations kept";
}

TEST(AnalysisFrame, ColumnsTypedAreReadAsTheSpinAllows)
{
    // Leading blanks are skipped, text without a number counts as 1, and the result is held
    // between 1 and 100. The last text is too large even for a 64-bit integer and must still end
    // at 100, not at a wrapped value.
    const std::pair<const char*, int> cases[] = {
        {"7", 7},    {"0", 1},     {"abc", 1},   {"", 1},
        {" 42", 42}, {"100", 100}, {"101", 100}, {"99999999999999999999", 100}};
    for (const auto& [text, columns] : cases)
        EXPECT_EQ(CDialogAdjustAnaView::ParseColumns(text), columns) << text;
}

TEST_F(Analyser, TheFramesKeyboardMenuIsAlwaysTheViewPopup)
{
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Open(run);
    ASSERT_TRUE(view);
    COvAnalysisFrame& frame = view->GetFrame();
    test::ModalScript script;
    // One answer for each of the two menus opened below, both with 0, so no command runs. The
    // point (-1, -1) is what Windows passes when a context menu is asked for from the keyboard.
    script.PopupMenu(0).PopupMenu(0);
    frame.ShowContextMenu(CPoint(-1, -1));
    // A right click far outside every image gives the same popup.
    CPoint outside(5000, 5000);
    frame.ShowContextMenu(outside);
    ASSERT_EQ(script.Requests().size(), 2u);
    for (const afx::ModalRequest& request : script.Requests())
    {
        std::vector<UINT> ids;
        for (const afx::ModalMenuItem& item : request.menuItems)
            ids.push_back(item.id);
        EXPECT_NE(std::find(ids.begin(), ids.end(), 33023u), ids.end()) << "Adjust View";
        EXPECT_NE(std::find(ids.begin(), ids.end(), 33024u), ids.end()) << "Measurement Details";
    }
}

TEST_F(Analyser, ImageViewDockedLeftPutsToolsBelowIt)
{
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Open(run);
    ASSERT_TRUE(view);
    COvAnalysisFrame& frame = view->GetFrame();
    CXTPCommandBars* bars = frame.GetCommandBars();
    CXTPToolBar* imageView = bars->GetToolBar(COvAnalysisFrame::kImageViewBar);
    CXTPToolBar* tools = bars->GetToolBar(COvAnalysisFrame::kToolsBar);
    ASSERT_TRUE(imageView && tools);
    EXPECT_EQ(imageView->GetTitle(), "Image View");
    EXPECT_EQ(tools->GetTitle(), "Tools");
    // Gives a bar's rectangle in the frame's client coordinates, so that the edges of the two bars
    // can be compared directly.
    const auto rectOf = [&](CWnd& bar)
    {
        CRect r;
        bar.GetWindowRect(&r);
        frame.ScreenToClient(&r);
        return r;
    };
    EXPECT_EQ(rectOf(*tools).top, rectOf(*imageView).top) << "at the top: beside it";
    EXPECT_EQ(rectOf(*tools).left, rectOf(*imageView).right);

    // The order matters: Image View gets its new side first, DockToolsBar then places Tools
    // according to it, and RepositionSite lays the bars out. Only after that do the rectangles
    // measured below hold.
    bars->DockCommandBar(imageView, xtpBarLeft);
    frame.DockToolsBar();
    frame.RepositionSite();
    EXPECT_EQ(tools->GetPosition(), xtpBarLeft);
    EXPECT_EQ(rectOf(*tools).left, rectOf(*imageView).left) << "at the left: below it";
    EXPECT_EQ(rectOf(*tools).top, rectOf(*imageView).bottom);

    // The bars' state is kept; the next start puts "Tools" below "Image View" again.
    run.Finish();
    // The first run was finished explicitly because its object lives to the end of the test, and
    // the second start has to find the state that the first one left.
    ProgramRun again({"/KillSplash"});
    CAnalyzerView* next = Open(again);
    ASSERT_TRUE(next);
    CXTPCommandBars* nextBars = next->GetFrame().GetCommandBars();
    EXPECT_EQ(nextBars->GetToolBar(COvAnalysisFrame::kImageViewBar)->GetPosition(), xtpBarLeft);
    EXPECT_EQ(nextBars->GetDockedBeside(nextBars->GetToolBar(COvAnalysisFrame::kToolsBar)),
              nextBars->GetToolBar(COvAnalysisFrame::kImageViewBar));
}

TEST(AnalysisFrame, GalleryViewAdjustments)
{
    CWinApp app("adjust");
    FakeAdjustable view;
    // Auto zoom is on so that the columns edit is enabled in the picture; with it off the edit
    // would be greyed.
    view.autoZoom = TRUE;
    view.columns = 2;
    view.multi = TRUE;
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd& dialog) { EXPECT_TRUE(test::SaveGalleryWindow(dialog, "olvex_view_adjustments.png")); });
    CDialogAdjustAnaView(view).DoModal();
}

namespace
{
// The build's program folder (the tests run from its "tests" folder).
std::string OutFolder()
{
    char path[4096] = {};
    const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    const std::filesystem::path program(std::string(path, n));
    // Two steps up: the first drops the program's name, the second its folder, so /out/tests/prog
    // gives /out.
    return program.parent_path().parent_path().string();
}
} // namespace

TEST_F(Analyser, GalleryTheAnalyserWithASpotALineAnAreaAndItsPanes)
{
    const std::string samples = MakeFolder(m_root.Path() + "/samples");
    // The folder is quoted because the shell would split a path with blanks. Only the tool's
    // normal output is discarded; its error messages still reach the test log.
    const std::string tool = OutFolder() + "/quarnet-samples '" + samples + "' >/dev/null";
    ASSERT_EQ(std::system(tool.c_str()), 0) << tool;
    // copy_file without options fails when the target exists, so the placeholder has to go first.
    // Both steps come before the program starts and reads the folder.
    std::filesystem::remove(m_folder + "/IR_0001.irsu");
    std::filesystem::copy_file(samples + "/gradient.irsu", m_folder + "/IR_0001.irsu");
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Open(run);
    ASSERT_TRUE(view);
    COvAnalysisView& analysis = view->GetFrame().GetAnalysisView();
    CMeasurement* measurement = analysis.GetFocusedMeasurement();
    ASSERT_TRUE(measurement);
    ASSERT_TRUE(measurement->LoadImage()) << measurement->GetLoadError().GetString();
    // The shapes are placed by fractions of the image's size and so fit any sample. At 320 by 240
    // the spot is at (80, 80), the line runs at y 160 from x 40 to 280, and the area spans (160,
    // 30) to (280, 120). Multiplying before dividing matters, since 2 / 3 alone is 0 in integers.
    const int w = measurement->GetWidth(), h = measurement->GetHeight();
    measurement->AddShape(std::make_shared<COvShapeSpot>(CPoint(w / 4, h / 3)));
    auto line = std::make_shared<COvShapeLine>(COvShapeLine::lineHorizontal);
    line->SetPoints({CPoint(w / 8, h * 2 / 3), CPoint(w * 7 / 8, h * 2 / 3)});
    measurement->AddShape(line);
    auto area = std::make_shared<COvShapeArea>(COvShapeArea::areaRectangle);
    area->SetPoints({CPoint(w / 2, h / 8), CPoint(w * 7 / 8, h / 2)});
    measurement->AddShape(area);
    // The shapes went straight into the measurement and not through the view's tools, so the view
    // is told to redraw, and the messages are pumped before the picture is taken.
    analysis.InvalidateImage(nullptr);
    afx::PumpPending();
    EXPECT_TRUE(test::SaveGalleryWindow(*run.Frame(), "olvex_analyser_view.png"));
}

TEST_F(Analyser, AskingForTheImagesParametersOpensItsPropertiesOnTheEmissivityAndEditsThereAreUndoable)
{
    const std::string samples = MakeFolder(m_root.Path() + "/samples");
    const std::string tool = OutFolder() + "/quarnet-samples '" + samples + "' >/dev/null";
    ASSERT_EQ(std::system(tool.c_str()), 0) << tool;
    std::filesystem::remove(m_folder + "/IR_0001.irsu");
    std::filesystem::copy_file(samples + "/gradient.irsu", m_folder + "/IR_0001.irsu");
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Open(run);
    ASSERT_TRUE(view);
    COvAnalysisView& analysis = view->GetFrame().GetAnalysisView();
    CMeasurement* measurement = analysis.GetFocusedMeasurement();
    ASSERT_TRUE(measurement && measurement->LoadImage());
    COvKaloImageInfo* info = measurement->KaloImageInfo();
    ASSERT_TRUE(info);
    // The row is looked up by its tag, so the test does not depend on the order of the properties.
    const int emissivity = info->FindSubPropIndex(COvKaloImageInfo::kEmissivity);

    CString focused;
    test::ModalScript script;
    // The callback runs inside the Request call below, while the properties dialog is open. It
    // notes the row that has the focus and then makes the edit; the checks follow once the dialog
    // has closed.
    script.Dialog(IDOK,
                  [&](CWnd& window)
                  {
                      auto& dialog = static_cast<CDialogPropertyInspector&>(window);
                      CPropertyInspector& rows = dialog.GetInspector();
                      for (int row = 0; row < rows.GetItemCount(); ++row)
                          if (rows.GetItemState(row, LVIS_FOCUSED) && rows.GetRowProp(row))
                              focused = rows.GetRowProp(row)->Tag();
                      // What the inspector does with a typed value: its undo provider hears it.
                      auto* prop = dynamic_cast<IPropString*>(info->GetSubProp(emissivity));
                      ASSERT_TRUE(prop);
                      // Taken before the new value is set, because the undo provider is given the
                      // old text together with the new one.
                      const CString before = prop->GetDisplayValue();
                      ASSERT_EQ(prop->SetEditValue("0.5", nullptr), 1);
                      dialog.GetInspector().GetUndoProvider()->OnPropertyEdited(info, prop, before, "0.5");
                  });
    analysis.Request(OvAnalysisViewEventSink::requestProperties, measurement, emissivity);
    EXPECT_EQ(focused, COvKaloImageInfo::kEmissivity);
    EXPECT_DOUBLE_EQ(measurement->GetThermo()->m_emissivity, 0.5);
    // Asserted before Undo is called: with an empty undo list the value would stay at 0.5 and the
    // last check would fail without showing why.
    ASSERT_GT(measurement->GetUndoManager().GetUndoCount(), 0);
    measurement->GetUndoManager().Undo();
    EXPECT_DOUBLE_EQ(measurement->GetThermo()->m_emissivity, 1.0) << "the edit made in the dialog is undone";
}

TEST_F(Analyser, ItsMenusJoinTheMainMenuWhileItIsCurrent)
{
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Open(run);
    ASSERT_TRUE(view);
    CXTPControls* top = run.Frame()->GetCommandBars()->GetMenuBar()->GetControls();
    // The positions used below are 1 for Edit, 2 for View and 3 for Analysis. More than four
    // entries means that Analysis was put between the others and not added at the end.
    ASSERT_GT(top->GetCount(), 4);
    CString analysis = top->GetAt(3)->GetCaption();
    // The caption carries an & before its shortcut letter, which has to go before the texts are
    // compared.
    analysis.Remove('&');
    EXPECT_EQ(analysis, "Analysis");
    ASSERT_TRUE(top->GetAt(3)->GetCommandBar());
    EXPECT_TRUE(top->GetAt(3)->GetCommandBar()->GetControls()->FindControl(32833)) << "the selection tool";
    CXTPControls* edit = top->GetAt(1)->GetCommandBar()->GetControls();
    EXPECT_TRUE(edit->FindControl(33027)) << "Copy Infrared Image";
    EXPECT_FALSE(edit->FindControl(57635)) << "no Cut";
    EXPECT_FALSE(edit->FindControl(57637)) << "no Paste";
    CXTPControls* viewMenu = top->GetAt(2)->GetCommandBar()->GetControls();
    EXPECT_TRUE(viewMenu->FindControl(59411)) << "Analysis Details";

    // Back in the organiser, the main menu is its own again.
    run.Frame()->ShowItem(run.Frame()->GetShell()->BindToSystemPath(m_folder.c_str()), kExploreViewTag);
    afx::PumpPending();
    // Fetched again after the view has changed, since the menus of the analyser have been taken
    // out and the controls from before should not be relied on.
    top = run.Frame()->GetCommandBars()->GetMenuBar()->GetControls();
    for (int i = 0; i < top->GetCount(); ++i)
    {
        CString caption = top->GetAt(i)->GetCaption();
        caption.Remove('&');
        EXPECT_NE(caption, "Analysis");
    }
    EXPECT_TRUE(top->GetAt(1)->GetCommandBar()->GetControls()->FindControl(57637)) << "Paste is back";
}

TEST_F(Analyser, ARightClickOnTheNotationsOfAnotherImageGivesTheViewPopup)
{
    const std::string samples = MakeFolder(m_root.Path() + "/samples");
    const std::string tool = OutFolder() + "/quarnet-samples '" + samples + "' >/dev/null";
    ASSERT_EQ(std::system(tool.c_str()), 0) << tool;
    for (const char* name : {"/IR_0001.irsu", "/IR_0002.irsu"})
    {
        std::filesystem::remove(m_folder + name);
        std::filesystem::copy_file(samples + "/gradient.irsu", m_folder + name);
    }
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Open(run);
    ASSERT_TRUE(view);
    COvAnalysisFrame& frame = view->GetFrame();
    COvAnalysisView& analysis = frame.GetAnalysisView();
    // Both images have to be on the screen at once, with their notations drawn, or there would be
    // nothing to hit on the one without the focus.
    analysis.SetMultiView(TRUE);
    analysis.SetImageDetails(COvAnalysisView::detailNotations, COvAnalysisView::detailNotations);
    afx::PumpPending();
    const std::vector<PersistMeasurement*> shown = analysis.GetShownImages();
    ASSERT_EQ(shown.size(), 2u);
    // A window point on the notations of each image.
    const auto notationsOf = [&](PersistMeasurement* image) -> std::optional<CPoint>
    {
        // Tries the points of the image's cell in steps of 3 pixels and takes the first where the
        // hit test reports both this image and its notations. A 300 by 240 cell costs at most 100
        // times 80 tries; without a hit the result is empty and the test stops at its assertion.
        const CRect cell = analysis.GetCellRect(image);
        for (int y = cell.top; y < cell.bottom; y += 3)
            for (int x = cell.left; x < cell.right; x += 3)
            {
                OvAnalysisHitInfo hit;
                if (analysis.HitTestEx(CPoint(x, y), hit) == image && hit.part == OvAnalysisHitInfo::partNotations)
                    return CPoint(x, y);
            }
        return std::nullopt;
    };
    PersistMeasurement* focused = analysis.GetFocusedImage();
    // Which of the two images has the focus is not assumed; the other one is whichever is not
    // focused.
    PersistMeasurement* other = shown[0] == focused ? shown[1] : shown[0];
    const std::optional<CPoint> onOther = notationsOf(other), onFocused = notationsOf(focused);
    ASSERT_TRUE(onOther && onFocused) << "both images show their notations";

    test::ModalScript script;
    script.PopupMenu(0).PopupMenu(0);
    // The points are copied because ClientToScreen changes them in place: the hit test works in
    // window coordinates, the menu call in screen coordinates. The other image comes first, so
    // request 0 belongs to it and request 1 to the focused one.
    for (CPoint at : {*onOther, *onFocused})
    {
        analysis.ClientToScreen(&at);
        frame.ShowContextMenu(at);
    }
    ASSERT_EQ(script.Requests().size(), 2u);
    // An empty menu gives 0 here, so the comparison fails cleanly instead of reading an entry that
    // does not exist.
    const auto first = [](const afx::ModalRequest& request)
    { return request.menuItems.empty() ? 0u : request.menuItems[0].id; };
    const auto has = [](const afx::ModalRequest& request, UINT id)
    {
        return std::any_of(request.menuItems.begin(), request.menuItems.end(),
                           [id](const afx::ModalMenuItem& item) { return item.id == id; });
    };
    EXPECT_TRUE(has(script.Requests()[0], 33023)) << "another image: the View popup";
    EXPECT_FALSE(has(script.Requests()[0], 33043));
    EXPECT_EQ(first(script.Requests()[1]), 33043u) << "the focused image's notations: Copy first";
    EXPECT_TRUE(has(script.Requests()[1], 33013)) << "the InfoPart popup";
}

TEST(AnalyserFactory, TagsItsViewAndRegistersTheIconsOfItsCommandsAndToolGroups)
{
    CAnalyzerView::CFactory& factory = CAnalyzerView::GetFactoryInstance();
    EXPECT_EQ(factory.GetTag(), kAnalysisViewTag);
    ModeInfo info;
    factory.GetModeInfo(info);
    EXPECT_EQ(info.iconIndex, 4);
    EXPECT_EQ(info.name, "Infrared Analyzer");
    EXPECT_EQ(info.description, "Opens infrared analysis mode.");
    factory.RegisterIcons(nullptr); // nothing to register into: nothing happens

    CXTPImageManager images;
    factory.RegisterIcons(&images);
    // The two general commands need all three sizes; the drawing tools in the next loop are asked
    // for only at 16 and 24.
    for (int size : {16, 24, 32})
        EXPECT_TRUE(images.Lookup(32790, size) && images.Lookup(33013, size)) << size;
    for (int size : {16, 24})
    {
        EXPECT_TRUE(images.Lookup(32851, size)) << "horizontal line, " << size;
        // The group buttons take strip places of their own: the spot's and the note's for their groups.
        const afx::ImageResource* spots = images.GetImage(32862, size);
        const afx::ImageResource* spot = images.GetImage(32890, size);
        const afx::ImageResource* notes = images.GetImage(33054, size);
        const afx::ImageResource* note = images.GetImage(33053, size);
        ASSERT_TRUE(spots && spot && notes && note);
        // Equal pixels under different ids: the group button shows the same picture as its first
        // tool, though each has an entry of its own.
        EXPECT_EQ(spots->argb, spot->argb);
        EXPECT_EQ(notes->argb, note->argb);
        EXPECT_TRUE(images.Lookup(32860, size) && images.Lookup(32861, size));
    }
}
