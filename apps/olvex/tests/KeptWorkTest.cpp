// What the user does in the organiser is kept, through the program's own views and frame: shapes
// and turns are saved and come back after leaving the view and after a restart; Save is for the
// focused changed image and writes only its files; a write that fails keeps the change and says
// so, also when the window is closed; Clean Folder removes the organiser's files and nothing
// else; the Scale panes show and change the selected image's palette; the visual counterpart is
// changed and deleted through the analysis frame; the "New" entries make what they name.

#include "OlvexTestSupport.h"

#include "afx/WndImpl.h"
#include "basalt/DIBWrapper.h"
#include "gdi/Picture.h"
#include "kalo/core/PalScale.h"
#include "kalo/formats/KaloRegistration.h"
#include "olvex/AnaFolderView.h"
#include "olvex/AnalyzerView.h"
#include "olvex/CaptionedExploreFolderView.h"
#include "olvex/ExploreFolderView.h"
#include "olvex/ExplorerView.h"
#include "olvex/FolderTree.h"
#include "olvex/OvAnalysisFrame.h"
#include "olvex/OvDialogTemperatureScale.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic/MeasurementFiles.h"
#include "ovlogic/OvShape.h"
#include "ovlogic/OvShapeFile.h"
#include "ovlogic_desk/NotationsBriefcaseDialog.h"
#include "ovlogic_desk/OlvexSettings.h"
#include "ovlogic_desk/OvInfoView.h"
#include "ovlogic_desk/OvItemGroup.h"
#include "ovlogic_desk/OvReportTemplateDialog.h"
#include "shell/ShellVerbs.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <functional>
#include <sstream>

using namespace olvextest;

namespace
{
namespace fs = std::filesystem;

class KeptWork : public ::testing::Test
{
protected:
    test::ScopedQuarnetRoot m_root;
    HivesBack m_hives;
    std::string m_folder;
    std::string m_first, m_second;

    KeptWork()
    {
        // Files are prepared before the program starts, through the imaging library's types.
        static const bool registered = []
        {
            RegisterBuiltinTypes();
            return true;
        }();
        (void)registered;
        SetViewFactories({&CExplorerView::GetFactoryInstance(), &CAnalyzerView::GetFactoryInstance()});
        const std::string samples = m_root.Path() + "/samples";
        EXPECT_TRUE(WriteSampleFiles(samples));
        m_folder = MakeFolder(m_root.Path() + "/Documents/Plant");
        m_first = m_folder + "/IR_0001.irsu";
        m_second = m_folder + "/IR_0002.irsu";
        fs::copy_file(samples + "/gradient.irsu", m_first);
        fs::copy_file(samples + "/gradient.irsu", m_second);
        MakeFile(m_folder + "/notes.txt");
    }
    ~KeptWork() override
    {
        SetViewFactories({});
        COlvexSettings::Reset();
    }

    static CMainFrame* Show(ProgramRun& run, const std::string& folder, const char* tag)
    {
        CMainFrame* frame = run.Frame();
        if (!frame)
            return nullptr;
        frame->ShowWindow(SW_SHOWNORMAL);
        frame->MoveWindow(0, 0, 1200, 800);
        frame->ShowItem(frame->GetShell()->BindToSystemPath(folder.c_str()), tag);
        afx::PumpPending();
        return frame;
    }
    CAnalyzerView* Analyser(ProgramRun& run)
    {
        CMainFrame* frame = Show(run, m_folder, kAnalysisViewTag);
        return frame ? dynamic_cast<CAnalyzerView*>(frame->GetCurrentView()) : nullptr;
    }
    CExplorerView* Organiser(ProgramRun& run)
    {
        CMainFrame* frame = Show(run, m_folder, kExploreViewTag);
        return frame ? dynamic_cast<CExplorerView*>(frame->GetCurrentView()) : nullptr;
    }
    // Focuses the file pane's row of the image (the info view then shows it).
    static void FocusFile(CExplorerView* view, const std::string& path)
    {
        CExploreFolderView& pane = view->GetFilePane(0).GetFolderView();
        CListCtrl& list = pane.GetListCtrl();
        for (int i = 0; i < pane.GetItemCount(); ++i)
            list.SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
        for (int i = 0; i < pane.GetItemCount(); ++i)
            if (pane.GetItemPtr(i)->GetPath() == path.c_str())
                list.SetItemState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        afx::PumpPending();
    }
    // Selects the image's row of a file list (the analyser's Files pane, a file pane).
    static void SelectFile(CShellFolderView& files, const std::string& path)
    {
        for (int i = 0; i < files.GetItemCount(); ++i)
            files.GetListCtrl().SetItemState(i, files.GetItemPtr(i)->GetPath() == path.c_str() ? LVIS_SELECTED : 0,
                                             LVIS_SELECTED);
        afx::PumpPending();
    }
    static bool Exists(const std::string& path) { return fs::exists(path); }
    static QImage Picture(CWnd& window)
    {
        QWidget* widget = afx::detail::WidgetOf(window.GetSafeHwnd());
        return widget ? widget->grab().toImage() : QImage();
    }
};

// A small photo file.
void WriteKeptPhoto(const std::string& path, uint8_t shade)
{
    gdi::Picture picture;
    ASSERT_TRUE(picture.Allocate(40, 30, gdi::PictureFormat::Bgra32));
    std::fill(picture.pixels.begin(), picture.pixels.end(), shade);
    std::vector<uint8_t> png;
    ASSERT_TRUE(gdi::EncodePicture(picture, gdi::PictureType::Png, png));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

std::string ReadKept(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

TEST_F(KeptWork, ASpotAndATurnMadeInTheAnalyserAreSavedAndComeBackAfterLeavingAndRestarting)
{
    {
        ProgramRun run({"/KillSplash"});
        CAnalyzerView* view = Analyser(run);
        ASSERT_TRUE(view);
        COvAnalysisFrame& frame = view->GetFrame();
        COvAnalysisView& analysis = frame.GetAnalysisView();
        CMeasurement* image = analysis.GetFocusedMeasurement();
        ASSERT_TRUE(image);
        ASSERT_EQ(image->GetPath(), m_first.c_str());
        const CSize lying(image->GetWidth(), image->GetHeight());

        // The spot tool, then a click into the image.
        RunCommand(&frame, 32890);
        const CRect ir = analysis.GetImageRect(image);
        const CPoint at(ir.left + ir.Width() / 4, ir.top + ir.Height() / 3);
        analysis.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        analysis.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        ASSERT_EQ(image->ShapeCollection().GetCount(), 1);

        // A quarter turn of the image chosen in the Files pane: the view shows it standing.
        SelectFile(view->GetFileList(), m_first);
        RunCommand(run.Frame(), 53372);
        EXPECT_EQ(image->GetRotation(), 1);
        const CRect turned = analysis.GetImageRect(image);
        EXPECT_NEAR(double(turned.Width()) / turned.Height(), double(lying.cy) / lying.cx, 0.05);

        EXPECT_TRUE(CommandEnabled(run.Frame(), 57603));
        RunCommand(run.Frame(), 57603);
        EXPECT_FALSE(image->IsModified());
        EXPECT_FALSE(CommandEnabled(run.Frame(), 57603));
        EXPECT_TRUE(Exists(m_first + ".ovshapes"));
        EXPECT_TRUE(Exists(m_first + ".ovrotation"));

        // Leaving the view and coming back.
        RunCommand(run.Frame(), 32798);
        ASSERT_TRUE(dynamic_cast<CExplorerView*>(run.Frame()->GetCurrentView()));
        RunCommand(run.Frame(), 32799);
        view = dynamic_cast<CAnalyzerView*>(run.Frame()->GetCurrentView());
        ASSERT_TRUE(view);
        CMeasurement* back = view->GetFrame().GetAnalysisView().GetFocusedMeasurement();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->ShapeCollection().GetCount(), 1);
        EXPECT_EQ(back->GetRotation(), 1);
    }
    // A new start reads them from the disk.
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyser(run);
    ASSERT_TRUE(view);
    CMeasurement* image = view->GetFrame().GetAnalysisView().GetFocusedMeasurement();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->ShapeCollection().GetCount(), 1);
    EXPECT_EQ(image->GetRotation(), 1);
    EXPECT_FALSE(image->IsModified());
}

TEST_F(KeptWork, SaveIsForTheFocusedChangedImageAndWritesOnlyItsFilesSaveAllForAnyChange)
{
    ProgramRun run({"/KillSplash"});
    CExplorerView* view = Organiser(run);
    ASSERT_TRUE(view);
    CMainFrame* frame = run.Frame();
    COvShellItemRef first = frame->GetShell()->GetItem(m_first.c_str());
    COvShellItemRef second = frame->GetShell()->GetItem(m_second.c_str());
    ASSERT_TRUE(first && second);
    FocusFile(view, m_first);
    ASSERT_TRUE(view->GetInfoView().GetItem());
    EXPECT_FALSE(CommandEnabled(frame, 57603));
    EXPECT_FALSE(CommandEnabled(frame, 32969));

    // The second image is turned; the first stays focused and unchanged.
    second->GetMeasurement()->Rotate(FALSE);
    EXPECT_FALSE(CommandEnabled(frame, 57603)) << "the focused image is unchanged";
    EXPECT_TRUE(CommandEnabled(frame, 32969)) << "an image of the folder is changed";
    RunCommand(frame, 57603);
    EXPECT_FALSE(Exists(m_second + ".ovrotation")) << "Save is not Save All";

    // The first is changed too; Save with the first focused writes the first alone.
    first->GetMeasurement()->Rotate(TRUE);
    EXPECT_TRUE(CommandEnabled(frame, 57603));
    RunCommand(frame, 57603);
    EXPECT_EQ(GetMeasurementFiles(m_first.c_str()).size(), 1u);
    EXPECT_TRUE(GetMeasurementFiles(m_second.c_str()).empty()) << "only the saved image's files";
    EXPECT_TRUE(second->GetMeasurement()->IsModified());

    RunCommand(frame, 32969);
    EXPECT_TRUE(Exists(m_second + ".ovrotation"));
    EXPECT_FALSE(CommandEnabled(frame, 32969));
}

TEST_F(KeptWork, AWriteThatFailsKeepsTheChangeAndSaysSoAlsoWhenTheWindowIsClosed)
{
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyser(run);
    ASSERT_TRUE(view);
    CMainFrame* frame = run.Frame();
    ASSERT_TRUE(view->GetFrame().GetAnalysisView().GetFocusedMeasurement());
    // Something of another program stands where the turn is kept (the image is read anew then).
    fs::create_directories(m_first + ".ovrotation/kept by someone");
    frame->GetShell()->Poll();
    afx::PumpPending();
    SelectFile(view->GetFileList(), m_first);
    RunCommand(frame, 53372);
    CMeasurement* image = view->GetFrame().GetAnalysisView().GetFocusedMeasurement();
    ASSERT_TRUE(image && image->GetPath() == m_first.c_str());
    ASSERT_TRUE(image->IsModified());
    {
        test::ModalScript script;
        script.MessageBox(IDOK);
        RunCommand(frame, 57603);
        ASSERT_EQ(script.Requests().size(), 1u) << "told once";
        EXPECT_NE(script.Requests()[0].text.Find("IR_0001.irsu.ovrotation"), -1)
            << script.Requests()[0].text.GetString();
    }
    EXPECT_TRUE(image->IsModified());
    EXPECT_TRUE(CommandEnabled(frame, 57603)) << "still to be saved";
    EXPECT_TRUE(Exists(m_first + ".ovrotation/kept by someone"));

    // Closing asks whether to go on without the change: No keeps the window open.
    {
        test::ModalScript script;
        script.MessageBox(IDNO);
        frame->SendMessage(WM_CLOSE);
        afx::PumpPending();
        ASSERT_EQ(script.Requests().size(), 1u);
        EXPECT_NE(script.Requests()[0].text.Find("IR_0001.irsu.ovrotation"), -1);
    }
    ASSERT_TRUE(frame->GetSafeHwnd()) << "the window stays";
    EXPECT_TRUE(image->IsModified());

    // Once the way is free, closing saves.
    fs::remove_all(m_first + ".ovrotation");
    frame->SendMessage(WM_CLOSE);
    afx::PumpPending();
    EXPECT_TRUE(Exists(m_first + ".ovrotation"));
}

TEST_F(KeptWork, CleanFolderRemovesTheOrganisersFilesEverywhereAndNothingElse)
{
    {
        CMeasurement image(m_first.c_str());
        ASSERT_TRUE(image.LoadImage());
        image.AddShape(std::make_shared<COvShapeSpot>(CPoint(2, 2)));
        image.Rotate(FALSE);
        image.GetPalScale().GetDefinition().SetPaletteName("Gray", nullptr);
        image.SetPaletteRecord(CMeasurement::FormatPaletteRecord(image.GetPalScale()), 2);
        image.GetNotations().SetFieldValue("Room", "A1");
        ASSERT_TRUE(image.Save());
    }
    ASSERT_EQ(GetMeasurementFiles(m_first.c_str()).size(), 4u);
    const std::string archive = MakeFolder(m_folder + "/Archive");
    fs::copy_file(m_second, archive + "/IR_0009.irsu");
    MakeFile(archive + "/IR_0009.irsu.ovshapes", "ovshapes 1\n");
    MakeFile(m_folder + "/Plant.ovnotations");
    MakeFile(m_folder + "/report.ovshapes.txt");
    WriteKeptPhoto(m_folder + "/IR_0001.png", 90);

    ProgramRun run({"/KillSplash"});
    CExplorerView* view = Organiser(run);
    ASSERT_TRUE(view);
    COvShellItemRef first = run.Frame()->GetShell()->GetItem(m_first.c_str());
    COvShellItemRef photo = run.Frame()->GetShell()->GetItem((m_folder + "/IR_0001.png").c_str());
    ASSERT_TRUE(COvItemGroup::Connect(*first, {photo}));
    {
        test::ModalScript script;
        script.MessageBox(IDOK);
        RunCommand(view, CExplorerView::kCleanFolderCommand);
    }
    EXPECT_TRUE(GetMeasurementFiles(m_first.c_str()).empty());
    EXPECT_FALSE(Exists(archive + "/IR_0009.irsu.ovshapes")) << "sub-folders too";
    EXPECT_FALSE(Exists(m_folder + "/Plant.ovnotations"));
    EXPECT_FALSE(Exists(m_folder + "/.ovgroups")) << "infrared and visual images disconnected";
    for (const std::string& kept : {m_first, m_second, m_folder + "/notes.txt", m_folder + "/report.ovshapes.txt",
                                    m_folder + "/IR_0001.png", archive + "/IR_0009.irsu"})
        EXPECT_TRUE(Exists(kept)) << kept;
    COvShellItemRef again = run.Frame()->GetShell()->GetItem(m_first.c_str());
    ASSERT_TRUE(again && again->GetMeasurement());
    EXPECT_EQ(again->GetMeasurement()->GetRotation(), 0) << "what was kept in memory went too";
}

TEST_F(KeptWork, TheScalePanesShowTheSelectedImagesPaletteAndAChangeReachesTheView)
{
    {
        CMeasurement image(m_second.c_str());
        ASSERT_TRUE(image.LoadImage());
        PalScale& scale = image.GetPalScale();
        scale.GetDefinition().SetPaletteName("Gray", nullptr);
        scale.SetCustomMinMax(20.0, 30.0);
        scale.SetRangeType(range_custom);
        image.SetPaletteRecord(CMeasurement::FormatPaletteRecord(scale), 3);
        ASSERT_TRUE(image.Save());
    }
    // Images never adjusted show the organiser's default palette.
    KaloPaletteDefinition rainbow;
    rainbow.DefaultInit(nullptr);
    rainbow.SetPaletteName("Rainbow", nullptr);
    COlvexSettings::Instance().SetDefaultPalette(rainbow);

    ProgramRun run({"/KillSplash"});
    {
        CExplorerView* view = Organiser(run);
        ASSERT_TRUE(view);
        PalScaleFrontEnd* frontEnd = view->GetScale().GetPalScaleFrontEnd();
        ASSERT_TRUE(frontEnd);
        FocusFile(view, m_second);
        EXPECT_EQ(frontEnd->GetPalScale()->GetDefinition().GetPaletteName(), "Gray");
        double low = 0, high = 0;
        frontEnd->GetPalScale()->GetRangeMinMax(low, high);
        EXPECT_NEAR(low, 20.0, 1e-6);
        EXPECT_NEAR(high, 30.0, 1e-6);
        FocusFile(view, m_first);
        EXPECT_EQ(frontEnd->GetPalScale()->GetDefinition().GetPaletteName(), "Rainbow");
        EXPECT_TRUE(view->GetInfoView().HasPreviewPicture());
        // A new default palette reaches the images never adjusted, not the adjusted one.
        KaloPaletteDefinition fire;
        fire.DefaultInit(nullptr);
        fire.SetPaletteName("Fire", nullptr);
        COlvexSettings::Instance().SetDefaultPalette(fire);
        EXPECT_EQ(frontEnd->GetPalScale()->GetDefinition().GetPaletteName(), "Fire");
        FocusFile(view, m_second);
        EXPECT_EQ(frontEnd->GetPalScale()->GetDefinition().GetPaletteName(), "Gray");
        COlvexSettings::Instance().SetDefaultPalette(rainbow);
        // The analyser starts on the image chosen here.
        FocusFile(view, m_first);
    }
    CAnalyzerView* view = Analyser(run);
    ASSERT_TRUE(view);
    COvAnalysisView& analysis = view->GetFrame().GetAnalysisView();
    CMeasurement* image = analysis.GetFocusedMeasurement();
    ASSERT_TRUE(image && image->GetPath() == m_first.c_str());
    PalScaleFrontEnd* frontEnd = view->GetScale().GetPalScaleFrontEnd();
    ASSERT_TRUE(frontEnd);
    EXPECT_EQ(frontEnd->GetPalScale()->GetDefinition().GetPaletteName(), "Rainbow");
    afx::PumpPending();
    const QImage before = Picture(analysis);

    // The user picks another palette in the pane: the image and its view take it at once.
    frontEnd->BeginUserChange();
    frontEnd->GetPalScale()->GetDefinition().SetPaletteName("Gray", nullptr);
    frontEnd->EndUserChange(PalScaleFrontEnd::kAspectPalette, 0);
    afx::PumpPending();
    EXPECT_TRUE(image->IsModified());
    EXPECT_EQ(image->GetPalScale().GetDefinition().GetPaletteName(), "Gray");
    EXPECT_NE(Picture(analysis), before) << "the view draws the new palette";

    // The next image: the pane shows its own palette and range.
    RunCommand(&view->GetFrame(), 32789);
    EXPECT_EQ(analysis.GetFocusedMeasurement()->GetPath(), m_second.c_str());
    EXPECT_EQ(frontEnd->GetPalScale()->GetRangeType(), range_custom);
    EXPECT_TRUE(test::SaveGalleryWindow(*run.Frame(), "olvex_analyser_scale.png"));
}

TEST_F(KeptWork, TheVisualCounterpartIsChangedAndDeletedThroughTheAnalysisFrame)
{
    const std::string other = MakeFolder(m_root.Path() + "/Photos");
    WriteKeptPhoto(other + "/site.png", 200);
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyser(run);
    ASSERT_TRUE(view);
    COvAnalysisFrame& frame = view->GetFrame();
    CMeasurement* image = frame.GetAnalysisView().GetFocusedMeasurement();
    ASSERT_TRUE(image);
    EXPECT_TRUE(CommandEnabled(&frame, 33015)) << "the image's folder can take a photo";
    EXPECT_FALSE(CommandEnabled(&frame, 33032)) << "no photo to delete";

    {
        test::ModalScript script;
        script.FileDialog({CString((other + "/site.png").c_str())});
        RunCommand(&frame, 33015);
        ASSERT_EQ(script.Requests().size(), 1u);
        CString filter = script.Requests()[0].filter;
        filter.MakeLower();
        EXPECT_NE(filter.Find(".png"), -1) << "the photo formats: " << filter.GetString();
        EXPECT_TRUE(script.Requests()[0].flags & OFN_HIDEREADONLY);
        EXPECT_EQ(script.Requests()[0].initialPath, m_folder.c_str()) << "the dialog opens in the folder shown";
    }
    EXPECT_TRUE(Exists(m_folder + "/site.png")) << "copied into the image's folder";
    EXPECT_EQ(image->GetVisualPhotoPath(), (m_folder + "/site.png").c_str());
    ASSERT_TRUE(image->GetVisualPhoto());
    EXPECT_EQ(image->GetVisualPhoto()->GetWidth(), 40);
    EXPECT_TRUE(CommandEnabled(&frame, 33032));

    // The view's request for another photo (a double click on the visual part) is Change Visual.
    {
        test::ModalScript script;
        script.FileDialog({});
        frame.GetAnalysisView().Request(OvAnalysisViewEventSink::requestVisual, image, 0);
        afx::PumpPending();
        EXPECT_EQ(script.Requests().size(), 1u);
    }

    {
        test::ModalScript script;
        script.MessageBox(IDYES); // the trash's question
        RunCommand(&frame, 33032);
        EXPECT_EQ(script.Requests().size(), 1u);
    }
    EXPECT_FALSE(Exists(m_folder + "/site.png"));
    EXPECT_TRUE(fs::exists(std::string(shell::GetTrashFolder().GetString()) + "/files/site.png"));
    EXPECT_TRUE(image->GetVisualPhotoPath().IsEmpty());
    EXPECT_FALSE(CommandEnabled(&frame, 33032));
    // The pair left the folder's groups: a later photo of that name is not the image's unasked.
    EXPECT_EQ(ReadKept(m_folder + "/" + kGroupsFileName).find("site.png"), std::string::npos);
    WriteKeptPhoto(m_folder + "/site.png", 90);
    image->VisualPhotoChanged();
    EXPECT_TRUE(image->GetVisualPhotoPath().IsEmpty());
    EXPECT_TRUE(GetConnectedFiles(m_first.c_str()).empty());
}

TEST_F(KeptWork, TheNewEntriesMakeTemplatesAndNotationSetsForTheFolder)
{
    ProgramRun run({"/KillSplash"});
    CExplorerView* view = Organiser(run);
    ASSERT_TRUE(view);
    CExploreFolderView& pane = view->GetFilePane(0).GetFolderView();
    CMenu menu;
    ASSERT_TRUE(CExploreFolderView::BuildNewMenu(std::dynamic_pointer_cast<COvFolderItem>(pane.GetFolder()), menu));
    std::vector<UINT> ids;
    for (int i = 0; i < static_cast<int>(menu.GetMenuItemCount()); ++i)
        ids.push_back(menu.GetMenuItemID(i));
    EXPECT_EQ(ids, (std::vector<UINT>{53358, 53359, 53360, 53361})) << "no report template outside a template folder";

    // The organiser's stored templates go into the folder's own template folder.
    fs::create_directories(GetOvReportTemplateStorageFolder().GetString());
    MakeFile(std::string(GetOvReportTemplateStorageFolder().GetString()) + "/Roof survey.dotx", "template");
    RunCommand(&pane, 53360);
    EXPECT_TRUE(Exists(m_folder + "/Notations.ovnotations"));
    RunCommand(&pane, 53359);
    ASSERT_TRUE(fs::is_directory(m_folder + "/Report Templates"));
    EXPECT_FALSE(FindReportTemplates((m_folder + "/Report Templates").c_str()).empty())
        << "the stored templates are copied";

    // A set from the briefcase.
    const CString briefcase = run.Frame()->GetShell()->GetNotationsFolder();
    fs::create_directories(briefcase.GetString());
    CLegacyNotations set;
    set.SetFieldValue("Inspector", "");
    ASSERT_TRUE(set.SaveFile(briefcase + "/Roof.ovnotations"));
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& dialog) { static_cast<CNotationsBriefcaseDialog&>(dialog).GetList().SetCurSel(0); });
        RunCommand(&pane, 53361);
    }
    EXPECT_TRUE(Exists(m_folder + "/Roof.ovnotations"));

    // Inside the template folder New offers a report template.
    COvShellItemRef templates = run.Frame()->GetShell()->GetItem((m_folder + "/Report Templates").c_str());
    ASSERT_TRUE(std::dynamic_pointer_cast<COvReportTemplateFolder>(templates));
    CMenu inside;
    ASSERT_TRUE(CExploreFolderView::BuildNewMenu(std::dynamic_pointer_cast<COvFolderItem>(templates), inside));
    bool offered = false;
    for (int i = 0; i < static_cast<int>(inside.GetMenuItemCount()); ++i)
        offered = offered || inside.GetMenuItemID(i) == 53369;
    EXPECT_TRUE(offered);
}

namespace
{
// Places a spot a quarter into the focused image through the spot tool and a click.
void PlaceKeptSpot(COvAnalysisFrame& frame, CMeasurement* image, int quarter = 1)
{
    COvAnalysisView& analysis = frame.GetAnalysisView();
    frame.OnCmdMsg(32890, CN_COMMAND, nullptr, nullptr);
    afx::PumpPending();
    const CRect ir = analysis.GetImageRect(image);
    const CPoint at(ir.left + ir.Width() * quarter / 4, ir.top + ir.Height() / 3);
    analysis.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    analysis.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

// The analyser's focused image when it is the file at `path`, with a spot placed on it and not yet
// saved; null when another image, or none, is focused.
CMeasurement* SpotOnFocusedImage(CAnalyzerView& view, const std::string& path)
{
    CMeasurement* image = view.GetFrame().GetAnalysisView().GetFocusedMeasurement();
    if (!image || !(image->GetPath() == path.c_str()))
        return nullptr;
    PlaceKeptSpot(view.GetFrame(), image);
    return image;
}

// Leaving the folder for another one and then closing the main window ask nothing.
void ExpectLeavingAndClosingAskNothing(CMainFrame* frame, const std::string& otherFolder)
{
    {
        test::ModalScript script;
        frame->ShowItem(frame->GetShell()->BindToSystemPath(otherFolder.c_str()), kExploreViewTag);
        afx::PumpPending();
        EXPECT_TRUE(script.Requests().empty()) << "leaving the folder asks nothing";
    }
    {
        test::ModalScript script;
        frame->SendMessage(WM_CLOSE);
        afx::PumpPending();
        EXPECT_TRUE(script.Requests().empty()) << "closing asks nothing";
    }
}
} // namespace

// Turned and given another palette in the organiser without being opened, then saved: the spot
// saved earlier is still there when the image is opened.
TEST_F(KeptWork, ATurnAndAPaletteMadeInTheOrganiserKeepTheSavedSpot)
{
    {
        CMeasurement image(m_first.c_str());
        ASSERT_TRUE(image.LoadImage());
        image.AddShape(std::make_shared<COvShapeSpot>(CPoint(2, 2)));
        ASSERT_TRUE(image.Save());
    }
    const std::string shapes = ReadKept(m_first + ".ovshapes");
    ASSERT_FALSE(shapes.empty());

    ProgramRun run({"/KillSplash"});
    CExplorerView* view = Organiser(run);
    ASSERT_TRUE(view);
    CMainFrame* frame = run.Frame();
    FocusFile(view, m_first);
    RunCommand(frame, 53372);
    PalScaleFrontEnd* frontEnd = view->GetScale().GetPalScaleFrontEnd();
    ASSERT_TRUE(frontEnd);
    frontEnd->BeginUserChange();
    frontEnd->GetPalScale()->GetDefinition().SetPaletteName("Gray", nullptr);
    frontEnd->EndUserChange(PalScaleFrontEnd::kAspectPalette, 0);
    afx::PumpPending();
    ASSERT_TRUE(CommandEnabled(frame, 57603));
    RunCommand(frame, 57603);
    EXPECT_FALSE(CommandEnabled(frame, 32969));
    EXPECT_TRUE(Exists(m_first + ".ovrotation"));
    EXPECT_TRUE(Exists(m_first + ".ovsettings"));
    EXPECT_EQ(ReadKept(m_first + ".ovshapes"), shapes) << "left as it was";

    RunCommand(frame, 32799);
    auto* analyser = dynamic_cast<CAnalyzerView*>(frame->GetCurrentView());
    ASSERT_TRUE(analyser);
    CMeasurement* image = analyser->GetFrame().GetAnalysisView().GetFocusedMeasurement();
    ASSERT_TRUE(image && image->GetPath() == m_first.c_str());
    EXPECT_EQ(image->ShapeCollection().GetCount(), 1);
    EXPECT_EQ(image->GetRotation(), 1);
}

// Renamed by another program with a spot unsaved: Save All and closing say that the image is no
// longer there, No keeps the window and the spot, and once the name is back Save All writes it.
TEST_F(KeptWork, AnImageRenamedBehindTheProgramKeepsItsUnsavedSpotUntilItCanBeSaved)
{
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyser(run);
    ASSERT_TRUE(view);
    CMainFrame* frame = run.Frame();
    CMeasurement* image = SpotOnFocusedImage(*view, m_first);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->ShapeCollection().GetCount(), 1);
    ASSERT_TRUE(image->IsModified());

    const std::string renamed = m_folder + "/IR_0001_renamed.irsu";
    fs::rename(m_first, renamed);
    frame->GetShell()->Poll();
    afx::PumpPending();
    ASSERT_TRUE(CommandEnabled(frame, 32969)) << "the change is still to be saved";
    {
        test::ModalScript script;
        script.MessageBox(IDOK);
        RunCommand(frame, 32969);
        ASSERT_EQ(script.Requests().size(), 1u);
        EXPECT_NE(script.Requests()[0].text.Find("no longer there"), -1) << script.Requests()[0].text.GetString();
    }
    EXPECT_TRUE(image->IsModified());
    EXPECT_FALSE(Exists(m_first + ".ovshapes"));
    EXPECT_FALSE(Exists(renamed + ".ovshapes"));
    {
        test::ModalScript script;
        script.MessageBox(IDNO);
        frame->SendMessage(WM_CLOSE);
        afx::PumpPending();
        ASSERT_EQ(script.Requests().size(), 1u);
        EXPECT_NE(script.Requests()[0].text.Find("no longer there"), -1) << script.Requests()[0].text.GetString();
    }
    ASSERT_TRUE(frame->GetSafeHwnd()) << "the window stays";
    EXPECT_TRUE(image->IsModified());
    EXPECT_EQ(image->ShapeCollection().GetCount(), 1);

    fs::rename(renamed, m_first);
    frame->GetShell()->Poll();
    afx::PumpPending();
    {
        test::ModalScript script;
        RunCommand(frame, 32969);
        EXPECT_TRUE(script.Requests().empty());
    }
    EXPECT_FALSE(image->IsModified());
    std::vector<COvShapePtr> saved;
    ASSERT_TRUE(ReadShapeFile((m_first + ".ovshapes").c_str(), saved, 0, 0));
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_FALSE(CommandEnabled(frame, 32969));
}

// The image on screen renamed or removed by another program with a spot unsaved: the status line
// says so once, Save stays enabled and says what Save All says, the spot stays; once the file is
// back under its name, Save writes it.
TEST_F(KeptWork, SaveOfTheShownImageGoneBehindTheProgramSaysSoAndWritesOnceItIsBack)
{
    const std::string bytes = ReadKept(m_first);
    const std::string renamed = m_folder + "/IR_0001_renamed.irsu";
    struct Way
    {
        const char* name;
        std::function<void()> away, back;
    };
    const Way ways[] = {
        {"renamed", [&] { fs::rename(m_first, renamed); }, [&] { fs::rename(renamed, m_first); }},
        {"removed", [&] { fs::remove(m_first); }, [&] { std::ofstream(m_first, std::ios::binary) << bytes; }},
    };
    for (const Way& way : ways)
    {
        ProgramRun run({"/KillSplash"});
        CAnalyzerView* view = Analyser(run);
        ASSERT_TRUE(view) << way.name;
        CMainFrame* frame = run.Frame();
        CMeasurement* image = SpotOnFocusedImage(*view, m_first);
        ASSERT_TRUE(image) << way.name;
        ASSERT_TRUE(image->IsModified()) << way.name;

        const auto poll = [frame]
        {
            frame->GetShell()->Poll();
            afx::PumpPending();
        };
        way.away();
        poll();
        const CString gone = FormatImageGoneError(m_first.c_str());
        EXPECT_EQ(frame->GetStatusBar().GetStatusText(), gone) << way.name << ": the view says it";
        ASSERT_TRUE(CommandEnabled(frame, 57603)) << way.name << ": Save stays enabled";
        {
            test::ModalScript script;
            script.MessageBox(IDOK);
            RunCommand(frame, 57603);
            ASSERT_EQ(script.Requests().size(), 1u) << way.name;
            EXPECT_NE(script.Requests()[0].text.Find(gone), -1) << script.Requests()[0].text.GetString();
        }
        EXPECT_TRUE(image->IsModified()) << way.name;
        EXPECT_FALSE(Exists(m_first + ".ovshapes")) << way.name;
        EXPECT_FALSE(Exists(renamed + ".ovshapes")) << way.name;

        // Back: the status line no longer says it, the panes show the image again.
        way.back();
        poll();
        EXPECT_NE(frame->GetStatusBar().GetStatusText(), gone) << way.name;
        EXPECT_EQ(view->GetShownMeasurement(), image) << way.name;
        PalScaleFrontEnd* scale = view->GetScale().GetPalScaleFrontEnd();
        EXPECT_TRUE(scale && scale->GetTooltipText() == "IR_0001.irsu") << way.name << ": the Scale pane too";
        // Gone again: said again, but once: later changes of the folder and repaints leave the
        // status line alone.
        way.away();
        poll();
        EXPECT_EQ(frame->GetStatusBar().GetStatusText(), gone) << way.name;
        frame->SetStatusText("later");
        MakeFile(m_folder + "/notes2.txt");
        poll();
        view->GetFrame().GetAnalysisView().RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        afx::PumpPending();
        EXPECT_EQ(frame->GetStatusBar().GetStatusText(), "later") << way.name << ": said once";

        way.back();
        poll();
        ASSERT_TRUE(CommandEnabled(frame, 57603)) << way.name;
        {
            test::ModalScript script;
            RunCommand(frame, 57603);
            EXPECT_TRUE(script.Requests().empty()) << way.name;
        }
        EXPECT_FALSE(image->IsModified()) << way.name;
        std::vector<COvShapePtr> saved;
        ASSERT_TRUE(ReadShapeFile((m_first + ".ovshapes").c_str(), saved, 0, 0)) << way.name;
        EXPECT_EQ(saved.size(), 1u) << way.name;
        EXPECT_FALSE(CommandEnabled(frame, 57603)) << way.name;
        fs::remove(m_first + ".ovshapes");
        fs::remove(m_folder + "/notes2.txt");
    }
}

// Deleted in the program with an unsaved turn: the change goes with the file, nothing asks about
// it, and the Scale pane lets the image go.
TEST_F(KeptWork, AnImageDeletedInTheProgramTakesItsUnsavedChangesAlong)
{
    ProgramRun run({"/KillSplash"});
    CExplorerView* view = Organiser(run);
    ASSERT_TRUE(view);
    CMainFrame* frame = run.Frame();
    FocusFile(view, m_first);
    RunCommand(frame, 53372);
    ASSERT_TRUE(CommandEnabled(frame, 32969));
    PalScaleFrontEnd* frontEnd = view->GetScale().GetPalScaleFrontEnd();
    ASSERT_TRUE(frontEnd);
    ASSERT_EQ(frontEnd->GetTooltipText(), "IR_0001.irsu");

    CExploreFolderView& pane = view->GetFilePane(0).GetFolderView();
    {
        test::ModalScript script;
        script.MessageBox(IDYES);
        RunCommand(&pane, OvShellFolderView::kDeleteCommand);
    }
    ASSERT_FALSE(Exists(m_first));
    EXPECT_FALSE(CommandEnabled(frame, 32969)) << "nothing left to save";
    EXPECT_NE(frontEnd->GetTooltipText(), "IR_0001.irsu") << "the Scale pane shows nothing of it";
    // A palette change in the pane now reaches no deleted image.
    frontEnd->BeginUserChange();
    frontEnd->GetPalScale()->GetDefinition().SetPaletteName("Gray", nullptr);
    frontEnd->EndUserChange(PalScaleFrontEnd::kAspectPalette, 0);
    afx::PumpPending();
    ExpectLeavingAndClosingAskNothing(frame, m_root.Path() + "/Documents");
    EXPECT_FALSE(Exists(m_first + ".ovrotation"));
}

// The folder shown deleted through the folder tree with a spot unsaved in it: the change goes with
// the folder, Save All is disabled and nothing asks about it on leaving or closing.
TEST_F(KeptWork, AFolderDeletedInTheTreeTakesTheUnsavedChangesOfItsImagesAlong)
{
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyser(run);
    ASSERT_TRUE(view);
    CMainFrame* frame = run.Frame();
    CMeasurement* image = SpotOnFocusedImage(*view, m_first);
    ASSERT_TRUE(image);
    ASSERT_TRUE(CommandEnabled(frame, 32969));

    CFolderTree& tree = frame->GetFolderTree();
    const CShellItemPtr selected = tree.GetSelectedItemPtr();
    ASSERT_TRUE(selected && selected->GetPath() == m_folder.c_str());
    {
        test::ModalScript script;
        script.MessageBox(IDYES);
        tree.OnCmdMsg(53355, CN_COMMAND, nullptr, nullptr);
        afx::PumpPending();
        frame->GetShell()->Poll();
        afx::PumpPending();
        EXPECT_EQ(script.Requests().size(), 1u) << "only the delete question";
    }
    ASSERT_FALSE(Exists(m_folder));
    EXPECT_FALSE(CommandEnabled(frame, 32969)) << "nothing left to save";
    ExpectLeavingAndClosingAskNothing(frame, m_root.Path() + "/Documents");
}

// A damaged shape file over the reading limit, then another damaged one, each followed by Save:
// both are still beside the image.
TEST_F(KeptWork, EveryDamagedShapeFileIsKeptBesideTheImage)
{
    std::string big = "ovshapes 1\n";
    big.resize(17u << 20, 'x');
    const std::string second = "ovshapes 1\nnot a shape\n";
    for (const std::string* damaged : {static_cast<const std::string*>(&big), &second})
    {
        std::ofstream(m_first + ".ovshapes", std::ios::binary) << *damaged;
        ProgramRun run({"/KillSplash"});
        CAnalyzerView* view = Analyser(run);
        ASSERT_TRUE(view);
        CMeasurement* image = SpotOnFocusedImage(*view, m_first);
        ASSERT_TRUE(image);
        {
            test::ModalScript script;
            RunCommand(run.Frame(), 57603);
            EXPECT_TRUE(script.Requests().empty());
        }
        EXPECT_FALSE(image->IsModified());
    }
    EXPECT_TRUE(ReadKept(m_first + ".ovshapes.damaged") == big) << "compared whole: megabytes";
    EXPECT_EQ(ReadKept(m_first + ".ovshapes.damaged.2"), second);
    std::vector<COvShapePtr> saved;
    ASSERT_TRUE(ReadShapeFile((m_first + ".ovshapes").c_str(), saved, 0, 0));
    EXPECT_EQ(saved.size(), 1u);
}
