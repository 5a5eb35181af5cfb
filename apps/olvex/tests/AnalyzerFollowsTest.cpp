// The analyser through the program's own frame and views: after another folder is chosen its
// image cell shows the image its panes show; the view switch carries the chosen image both ways and
// with no row chosen in its Files pane the commands work on the image on screen; undo and redo are
// drawn at once, Save follows the saved state and the Image View bar's buttons follow the menu;
// Print All previews the folder's images drawn on its pages; the zoom box says the drawn zoom.

#include "OlvexTestSupport.h"

#include "afx/PaintDC.h"
#include "afx/PreviewView.h"
#include "afx/WndImpl.h"
#include "gdi/DC.h"
#include "kalo/formats/KaloRegistration.h"
#include "olvex/AnaFolderView.h"
#include "olvex/AnaPropertyInspector.h"
#include "olvex/AnalyzerView.h"
#include "olvex/CaptionedExploreFolderView.h"
#include "olvex/ExploreFolderView.h"
#include "olvex/ExplorerView.h"
#include "olvex/OvAnalysisFrame.h"
#include "ovlogic_desk/OlvexSettings.h"
#include "ovlogic_desk/OvAnalysisPrintView.h"
#include "ovlogic_desk/OvInfoView.h"
#include "testsupport/Gallery.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"

#include <cmath>

using namespace olvextest;

namespace
{
namespace fs = std::filesystem;

// These are command ids given to RunCommand, which moves between the organiser and the analyser by
// way of the main frame.
constexpr UINT kOrganizerCommand = 32798, kAnalyzerCommand = 32799;
// The same two ids serve as menu commands in CommandEnabled and as control ids on the Image View
// bar, which lets a test compare both places.
constexpr UINT kUndo = 57643, kRedo = 57644;

// Shared ground for the tests: two image folders under a temporary root, and the two view
// factories registered before a test body starts its ProgramRun. The run is local to the test
// body, so it has ended before this fixture's destructor clears the factories.
class AnalyzerFollows : public ::testing::Test
{
protected:
    // Declared first and so destroyed last of the members; the paths below are built from it in
    // the constructor.
    test::ScopedQuarnetRoot m_root;
    HivesBack m_hives;
    std::string m_samples, m_plant, m_yard;

    AnalyzerFollows()
    {
        // A function-local static runs its initialiser once per process, so the types are
        // registered a single time however many tests construct the fixture.
        static const bool registered = []
        {
            RegisterBuiltinTypes();
            return true;
        }();
        (void)registered;
        SetViewFactories({&CExplorerView::GetFactoryInstance(), &CAnalyzerView::GetFactoryInstance()});
        m_samples = m_root.Path() + "/samples";
        EXPECT_TRUE(WriteSampleFiles(m_samples));
        // Two folders whose images look different: a gradient, and a camera frame.
        m_plant = MakeFolder(m_root.Path() + "/Documents/Plant");
        // The three files are copies of one picture, so they can be told apart by path but not by
        // pixels. The print test relies on there being exactly three.
        for (const char* name : {"IR_0001.irsu", "IR_0002.irsu", "IR_0003.irsu"})
            fs::copy_file(m_samples + "/gradient.irsu", m_plant + "/" + name);
        m_yard = MakeFolder(m_root.Path() + "/Documents/Yard");
        // A single file here leaves no doubt about which image must be shown after the change of
        // folder.
        fs::copy_file(m_samples + "/flir.fff", m_yard + "/yard.fff");
    }
    ~AnalyzerFollows() override
    {
        // Factories and settings are reached through calls that don't belong to the fixture
        // object, so they are put back here rather than left for the next test.
        SetViewFactories({});
        COlvexSettings::Reset();
    }

    // Brings the main frame to a fixed size and opens the folder in the view named by the tag.
    // Returns null when there is no frame, so callers test the pointer before asking for the
    // current view.
    static CMainFrame* Show(ProgramRun& run, const std::string& folder, const char* tag)
    {
        CMainFrame* frame = run.Frame();
        if (!frame)
            return nullptr;
        frame->ShowWindow(SW_SHOWNORMAL);
        frame->MoveWindow(0, 0, 1200, 800);
        frame->ShowItem(frame->GetShell()->BindToSystemPath(folder.c_str()), tag);
        // Lets messages still queued by the move and the folder change be handled before the
        // caller reads state or pixels.
        afx::PumpPending();
        return frame;
    }
    // What the window shows now, on a grid of points over its client area (every point of a part).
    static std::vector<COLORREF> OnScreen(CWnd& window, const CRect& part = CRect())
    {
        CRect area = part;
        // An empty part means the whole client area, sampled every 17 pixels from an offset of 17
        // / 3 = 5, so at 5, 22, 39 and so on. With a part given, the step is 1 and the offset 0.
        const int step = part.IsRectEmpty() ? 17 : 1;
        if (part.IsRectEmpty())
            window.GetClientRect(&area);
        // A client DC reads the pixels already there and starts no painting, so a picture the
        // program failed to refresh still shows up as the old one.
        CClientDC dc(&window);
        std::vector<COLORREF> pixels;
        // Points are taken row by row in a fixed order, so two results for the same area can be
        // compared as plain vectors.
        for (int y = area.top + step / 3; y < area.bottom; y += step)
            for (int x = area.left + step / 3; x < area.right; x += step)
                pixels.push_back(dc.GetPixel(x, y));
        return pixels;
    }
    // What the window draws when it paints itself whole now.
    static std::vector<COLORREF> Repainted(CWnd& window, const CRect& part = CRect())
    {
        // Invalidate only marks the client area; UpdateWindow then has WM_PAINT handled before it
        // returns, so the pixels read next are fresh. Compare with an OnScreen result kept from
        // earlier to learn whether the screen was already up to date.
        window.Invalidate(FALSE);
        window.UpdateWindow();
        return OnScreen(window, part);
    }
    // Where PlaceSpot puts its spot, with room around it.
    static CRect SpotArea(COvAnalysisView& analysis, CMeasurement* image)
    {
        // Must use the same point as PlaceSpot: a third across, halfway down. For an image at 0,0
        // measuring 300 by 240 the point is 100,120 and the area runs from 80,100 to 120,140,
        // which OnScreen reads as 1600 pixels.
        const CRect ir = analysis.GetImageRect(image);
        const CPoint at(ir.left + ir.Width() / 3, ir.top + ir.Height() / 2);
        return CRect(at.x - 20, at.y - 20, at.x + 20, at.y + 20);
    }
    // Finds a button on the Image View bar by command id, or gives null when the frame has no
    // command bars or lacks that bar.
    static CXTPControl* ImageViewButton(COvAnalysisFrame& frame, UINT id)
    {
        CXTPCommandBars* bars = frame.GetCommandBars();
        CXTPToolBar* bar = bars ? bars->GetToolBar(COvAnalysisFrame::kImageViewBar) : nullptr;
        if (!bar)
            return nullptr;
        // Refreshes the bar's command state first, so that a caller asking GetEnabled sees the
        // state after the latest command.
        bar->UpdateCommandUI();
        return bar->GetControls()->FindControl(static_cast<int>(id));
    }
    static void PlaceSpot(COvAnalysisFrame& frame, CMeasurement* image)
    {
        COvAnalysisView& analysis = frame.GetAnalysisView();
        // The tool has to be chosen before the click, since the click is what places the spot.
        RunCommand(&frame, kSpotTool);
        const CRect ir = analysis.GetImageRect(image);
        const CPoint at(ir.left + ir.Width() / 3, ir.top + ir.Height() / 2);
        // Mouse messages carry client coordinates, the same system GetImageRect is used in here.
        // The press reports the left button as held and the release reports none.
        analysis.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        analysis.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        afx::PumpPending();
    }
};
} // namespace

TEST_F(AnalyzerFollows, AfterAnotherFolderTheCellShowsTheImageThePanesShow)
{
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = Show(run, m_plant, kAnalysisViewTag);
    auto* view = frame ? dynamic_cast<CAnalyzerView*>(frame->GetCurrentView()) : nullptr;
    ASSERT_TRUE(view);
    COvAnalysisView& analysis = view->GetFrame().GetAnalysisView();
    ASSERT_TRUE(analysis.GetFocusedImage());
    // Kept before the folder changes, because the same window will show the other picture
    // afterwards.
    const std::vector<COLORREF> plant = OnScreen(analysis);

    // The address bar's way: the same view, another folder.
    frame->ShowItem(frame->GetShell()->BindToSystemPath(m_yard.c_str()), CString());
    afx::PumpPending();
    // The view must be the same object: the analysis reference taken above is used again from here
    // on.
    ASSERT_EQ(view, frame->GetCurrentView());
    CMeasurement* shown = analysis.GetFocusedMeasurement();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->GetPath(), (m_yard + "/yard.fff").c_str());
    EXPECT_EQ(view->GetShownMeasurement(), shown) << "the panes show the focused image";
    EXPECT_EQ(view->GetInspector().GetMeasurement(), shown);
    const std::vector<COLORREF> yard = OnScreen(analysis);
    EXPECT_NE(yard, plant) << "the picture changed with the folder";
    EXPECT_EQ(yard, Repainted(analysis)) << "what is on screen is what the view holds";
    EXPECT_TRUE(test::SaveGalleryWindow(*frame, "olvex_analyzer_after_folder_change.png"));

    // A spot placed now lands on the image on screen.
    const CRect spot = SpotArea(analysis, shown);
    const std::vector<COLORREF> before = OnScreen(analysis, spot);
    PlaceSpot(view->GetFrame(), shown);
    EXPECT_EQ(shown->ShapeCollection().GetCount(), 1);
    EXPECT_NE(OnScreen(analysis, spot), before);
    EXPECT_EQ(OnScreen(analysis, spot), Repainted(analysis, spot));
    // The spot is an unsaved change on the image; it is dropped before the run ends.
    shown->CancelChanges();
}

TEST_F(AnalyzerFollows, TheViewSwitchCarriesTheChosenImageAndCommandsTakeTheImageOnScreen)
{
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = Show(run, m_plant, kExploreViewTag);
    auto* organiser = frame ? dynamic_cast<CExplorerView*>(frame->GetCurrentView()) : nullptr;
    ASSERT_TRUE(organiser);
    // The last of the three is chosen, so a view that simply opened on the first file would not
    // pass.
    const std::string third = m_plant + "/IR_0003.irsu";
    {
        CExploreFolderView& pane = organiser->GetFilePane(0).GetFolderView();
        // Both state bits are in the mask for every row, so the wanted row gains selection and
        // focus while the others lose them.
        for (int i = 0; i < pane.GetItemCount(); ++i)
            pane.GetListCtrl().SetItemState(
                i, pane.GetItemPtr(i)->GetPath() == third.c_str() ? LVIS_SELECTED | LVIS_FOCUSED : 0,
                LVIS_SELECTED | LVIS_FOCUSED);
        afx::PumpPending();
    }

    RunCommand(frame, kAnalyzerCommand);
    // The switch puts a different view in the frame, so the current view is asked for again
    // instead of reusing the organiser pointer.
    auto* view = dynamic_cast<CAnalyzerView*>(frame->GetCurrentView());
    ASSERT_TRUE(view);
    COvAnalysisView& analysis = view->GetFrame().GetAnalysisView();
    ASSERT_TRUE(analysis.GetFocusedImage());
    EXPECT_EQ(analysis.GetFocusedImage()->GetPath(), third.c_str());
    EXPECT_EQ(view->GetShownMeasurement(), analysis.GetFocusedImage());

    // Nothing chosen in the Files pane: the commands for chosen images take the one on screen.
    CAnaFolderView& files = view->GetFileList();
    // Only the selected bit is in the mask, so the focus mark on a row is left as it was.
    for (int i = 0; i < files.GetItemCount(); ++i)
        files.GetListCtrl().SetItemState(i, 0, LVIS_SELECTED);
    afx::PumpPending();
    // Without an empty selection the next checks would say nothing about falling back to the image
    // on screen.
    ASSERT_TRUE(files.GetSelectedItems().empty());
    std::vector<COvShellItemRef> items;
    ASSERT_TRUE(view->GetItems(kItemsSelected, items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front()->GetPath(), third.c_str());
    for (UINT id : {53371u, 53372u, 32919u, 33077u, 33026u})
        EXPECT_TRUE(CommandEnabled(frame, id)) << id;

    // Back in the organiser the image is still the chosen one.
    RunCommand(frame, kOrganizerCommand);
    organiser = dynamic_cast<CExplorerView*>(frame->GetCurrentView());
    ASSERT_TRUE(organiser);
    const std::vector<CShellItemPtr> selected = organiser->GetFilePane(0).GetFolderView().GetSelectedItems();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front()->GetPath(), third.c_str());
}

TEST_F(AnalyzerFollows, UndoAndRedoAreDrawnAtOnceAndSaveFollowsTheSavedState)
{
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = Show(run, m_plant, kAnalysisViewTag);
    auto* view = frame ? dynamic_cast<CAnalyzerView*>(frame->GetCurrentView()) : nullptr;
    ASSERT_TRUE(view);
    COvAnalysisFrame& analysisFrame = view->GetFrame();
    COvAnalysisView& analysis = analysisFrame.GetAnalysisView();
    CMeasurement* image = analysis.GetFocusedMeasurement();
    ASSERT_TRUE(image);
    // Worked out once and reused, so that all later readings cover the same pixels as the bare
    // picture.
    const CRect spot = SpotArea(analysis, image);
    const std::vector<COLORREF> bare = OnScreen(analysis, spot);
    // A button that can't be found counts as not enabled.
    const auto barEnabled = [&](UINT id)
    {
        CXTPControl* button = ImageViewButton(analysisFrame, id);
        return button && button->GetEnabled();
    };

    // Placed, then undone: back to the saved state.
    PlaceSpot(analysisFrame, image);
    ASSERT_EQ(image->ShapeCollection().GetCount(), 1);
    ASSERT_NE(OnScreen(analysis, spot), bare) << "the spot is drawn where it was placed";
    EXPECT_TRUE(CommandEnabled(frame, kSave));
    EXPECT_TRUE(CommandEnabled(frame, kUndo));
    EXPECT_TRUE(barEnabled(kUndo)) << "the bar's Undo as Edit, Undo";
    EXPECT_FALSE(barEnabled(kRedo));
    RunCommand(frame, kUndo);
    EXPECT_EQ(image->ShapeCollection().GetCount(), 0);
    // OnScreen forces no paint, so this equality needs the undo itself to have led to a redraw.
    EXPECT_EQ(OnScreen(analysis, spot), bare) << "the spot is gone from the screen at once";
    EXPECT_FALSE(CommandEnabled(frame, kSave)) << "nothing left to save";
    EXPECT_FALSE(CommandEnabled(frame, kUndo));
    EXPECT_FALSE(barEnabled(kUndo));
    EXPECT_TRUE(CommandEnabled(frame, kRedo));
    EXPECT_TRUE(barEnabled(kRedo));

    // Redone through the bar's button: the spot is back, on screen, and to be saved.
    CXTPControl* redo = ImageViewButton(analysisFrame, kRedo);
    ASSERT_TRUE(redo);
    // Sent straight to the analysis frame as WM_COMMAND with the id, whereas the undo above went
    // through the main frame.
    analysisFrame.SendMessage(WM_COMMAND, kRedo);
    afx::PumpPending();
    EXPECT_EQ(image->ShapeCollection().GetCount(), 1);
    EXPECT_NE(OnScreen(analysis, spot), bare);
    EXPECT_EQ(OnScreen(analysis, spot), Repainted(analysis, spot));
    EXPECT_TRUE(CommandEnabled(frame, kSave));

    // Saved with the spot, then undone: the image differs from what was saved.
    RunCommand(frame, kSave);
    EXPECT_FALSE(CommandEnabled(frame, kSave));
    // The saved state now holds one spot. Undo leaves none, which differs, so Save is enabled;
    // redo brings back one, which matches, so Save is disabled again.
    RunCommand(frame, kUndo);
    EXPECT_EQ(image->ShapeCollection().GetCount(), 0);
    EXPECT_TRUE(CommandEnabled(frame, kSave));
    RunCommand(frame, kRedo);
    EXPECT_FALSE(CommandEnabled(frame, kSave)) << "redone to what was saved";
}

TEST_F(AnalyzerFollows, PrintAllPreviewsTheFolderImagesDrawnOnItsPages)
{
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = Show(run, m_plant, kAnalysisViewTag);
    auto* view = frame ? dynamic_cast<CAnalyzerView*>(frame->GetCurrentView()) : nullptr;
    ASSERT_TRUE(view);
    COvAnalysisFrame& analysisFrame = view->GetFrame();
    ASSERT_TRUE(CommandEnabled(&analysisFrame, kPrintAll));
    RunCommand(frame, kPrintAll);
    ASSERT_TRUE(frame->IsInPrintPreview());
    auto* preview = dynamic_cast<CPreviewView*>(frame->GetActiveView());
    ASSERT_TRUE(preview);
    COvAnalysisPrintView* print = analysisFrame.GetAnalysisView().GetPrintView();
    ASSERT_TRUE(print);
    EXPECT_EQ(print->GetImageCount(), 3);
    // Asserted rather than expected because the next line divides by it.
    ASSERT_GT(print->GetCellsPerPage(), 0);
    // Rounds up to whole pages: with 2 cells a page (3 + 2 - 1) / 2 gives 2, and with 4 cells 6 /
    // 4 gives 1.
    const int pages = (3 + print->GetCellsPerPage() - 1) / print->GetCellsPerPage();
    EXPECT_TRUE(test::SaveGalleryWindow(*frame, "olvex_analyzer_print_all.png"));

    // Every page carries its images: far from blank, and the last page has nothing past its cells.
    for (int page = 1; page <= pages; ++page)
    {
        CBitmap picture;
        ASSERT_TRUE(preview->RenderPage(static_cast<UINT>(page), 400, picture)) << page;
        BITMAP info{};
        ASSERT_NE(picture.GetObject(sizeof info, &info), 0);
        CDC dc;
        // Attach hands the memory DC to the wrapper, which deletes it at the end of the pass.
        // Being declared after the bitmap, it goes first.
        dc.Attach(::CreateCompatibleDC(nullptr));
        CBitmap* old = dc.SelectObject(&picture);
        // Samples every fourth pixel both ways. A bitmap of 400 by 560 gives 100 * 140 = 14000
        // samples, of which more than 1400 must be other than pure white.
        int inked = 0, total = 0;
        for (int y = 0; y < info.bmHeight; y += 4)
            for (int x = 0; x < info.bmWidth; x += 4, ++total)
                if (dc.GetPixel(x, y) != RGB(255, 255, 255))
                    ++inked;
        // The old bitmap goes back before the DC and the picture are destroyed, since GDI won't
        // delete a bitmap that is still selected into a DC.
        dc.SelectObject(old);
        EXPECT_GT(inked, total / 10) << "page " << page << " shows the images";
    }
    preview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE, 0);
    afx::PumpPending();
    EXPECT_FALSE(frame->IsInPrintPreview());
}

TEST_F(AnalyzerFollows, TheZoomBoxSaysTheZoomTheImageIsDrawnAt)
{
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = Show(run, m_plant, kAnalysisViewTag);
    auto* view = frame ? dynamic_cast<CAnalyzerView*>(frame->GetCurrentView()) : nullptr;
    ASSERT_TRUE(view);
    COvAnalysisFrame& analysisFrame = view->GetFrame();
    COvAnalysisView& analysis = analysisFrame.GetAnalysisView();
    CMeasurement* image = analysis.GetFocusedMeasurement();
    ASSERT_TRUE(image);
    // Two window sizes, so text that was right once but not refreshed after a resize would be
    // caught if the drawn zoom changes.
    for (CSize size : {CSize(1200, 800), CSize(900, 600)})
    {
        frame->MoveWindow(0, 0, size.cx, size.cy);
        afx::PumpPending();
        // Screen width over the image's own width: 320 pixels drawn 480 wide give 1.5, to be read
        // as 150 in the box.
        const double drawn = static_cast<double>(analysis.GetImageRect(image).Width()) / image->GetWidth();
        auto* combo = dynamic_cast<CXTPControlComboBox*>(
            analysisFrame.GetCommandBars()->FindControl(xtpControlComboBox, 32788, FALSE, FALSE));
        ASSERT_TRUE(combo);
        // atoi stops at the first character that isn't a digit, so a trailing percent sign does no
        // harm; text without a leading number gives 0 and fails the comparison.
        const int said = std::atoi(combo->GetEditText().GetString());
        // The margin allows for whole-number text and a drawn width rounded to pixels: 481 over
        // 320 is 150.3 percent, and 150 still passes.
        EXPECT_NEAR(said, drawn * 100, 1.5) << combo->GetEditText().GetString();
    }
}
