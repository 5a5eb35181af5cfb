// Photos and notations in the organiser: the photo a camera JPEG carries shows as its visual image
// (read when drawn, kept only for the images on screen); a right click on the notations or the
// visual part opens their menu; the Notations tab shows saved notations; Edit Notations takes the
// first key typed; Shared Notations edits the briefcase's own notations, kept by OK only.

#include "OlvexTestSupport.h"

#include "afx/WndImpl.h"
#include "basalt/DIBWrapper.h"
#include "basalt/RolloutContainer.h"
#include "olvex/AnalyzerView.h"
#include "olvex/CaptionedExploreFolderView.h"
#include "olvex/ExploreFolderView.h"
#include "olvex/ExplorerView.h"
#include "olvex/OvAnalysisFrame.h"
#include "ovlogic/CarriedPhotoCache.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic_desk/LegacyNotationsEditor.h"
#include "ovlogic_desk/NotationsBriefcase.h"
#include "ovlogic_desk/OvAnalysisView.h"
#include "ovlogic_desk/OvFrameAnnoEditor.h"
#include "ovlogic_desk/OvInfoView.h"
#include "ovlogic_desk/OvItemGroup.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace olvextest;

namespace
{
constexpr UINT kEditNotations = 33013, kSharedNotations = 33034, kPictureInPicture = 33123;
constexpr UINT kCopyNotations = 33043, kCopyVisual = 33044, kChangeVisual = 33015, kDeleteVisual = 33032;

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class VisualAndNotations : public ::testing::Test
{
protected:
    test::ScopedQuarnetRoot m_root;
    HivesBack m_hives;
    std::string m_samples, m_folder;

    VisualAndNotations()
    {
        SetViewFactories({&CExplorerView::GetFactoryInstance(), &CAnalyzerView::GetFactoryInstance()});
        m_samples = m_root.Path() + "/samples";
        m_folder = MakeFolder(m_root.Path() + "/Documents/Site");
    }
    ~VisualAndNotations() override { SetViewFactories({}); }

    // Copies of the samples' camera JPEG (an infrared image whose file carries a 640 x 480 photo
    // of one grey-blue, over a main picture of plain grey).
    void CameraImages(int count)
    {
        ASSERT_TRUE(WriteSampleFiles(m_samples));
        for (int i = 1; i <= count; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof name, "/IR_%04d.jpg", i);
            std::filesystem::copy_file(m_samples + "/flir_camera.jpg", m_folder + name);
        }
    }

    CAnalyzerView* Analyser(ProgramRun& run)
    {
        CMainFrame* frame = run.Frame();
        if (!frame)
            return nullptr;
        frame->ShowWindow(SW_SHOWNORMAL);
        frame->MoveWindow(0, 0, 1400, 900);
        frame->ShowItem(frame->GetShell()->BindToSystemPath(m_folder.c_str()), kAnalysisViewTag);
        afx::PumpPending();
        return dynamic_cast<CAnalyzerView*>(frame->GetCurrentView());
    }

    static void Command(CWnd* target, UINT id)
    {
        target->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
        afx::PumpPending();
    }
    static bool Enabled(CWnd* target, UINT id)
    {
        CCmdUI probe;
        probe.m_nID = id;
        target->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &probe, nullptr);
        return probe.m_bEnabled;
    }
    static QImage Picture(CWnd& window)
    {
        QWidget* widget = afx::detail::WidgetOf(window.GetSafeHwnd());
        return widget ? widget->grab().toImage() : QImage();
    }
    // A window point of the view on the part of the image, found through the view's hit test.
    static std::optional<CPoint> PointOn(COvAnalysisView& view, PersistMeasurement* image, int part)
    {
        const CRect cell = view.GetCellRect(image);
        for (int y = cell.top; y < cell.bottom; y += 4)
            for (int x = cell.left; x < cell.right; x += 4)
            {
                OvAnalysisHitInfo hit;
                if (view.HitTestEx(CPoint(x, y), hit) == image && hit.part == part)
                {
                    // Well inside the part, away from its edge.
                    OvAnalysisHitInfo further;
                    if (view.HitTestEx(CPoint(x + 20, y + 20), further) == image && further.part == part)
                        return CPoint(x + 20, y + 20);
                }
            }
        return std::nullopt;
    }
    // How many of the view's images have their cell on screen.
    static size_t OnScreen(COvAnalysisView& view)
    {
        CRect client;
        view.GetClientRect(&client);
        size_t count = 0;
        for (PersistMeasurement* image : view.GetShownImages())
        {
            CRect touched;
            if (touched.IntersectRect(&client, view.GetCellRect(image)))
                ++count;
        }
        return count;
    }
};

bool Near(QRgb pixel, int r, int g, int b)
{
    return std::abs(qRed(pixel) - r) <= 8 && std::abs(qGreen(pixel) - g) <= 8 && std::abs(qBlue(pixel) - b) <= 8;
}
} // namespace

TEST_F(VisualAndNotations, ACameraJpegShowsThePhotoItCarriesAndOnlyThePhotosOnScreenAreKept)
{
    CameraImages(4);
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyser(run);
    ASSERT_TRUE(view);
    COvAnalysisFrame& frame = view->GetFrame();
    COvAnalysisView& analysis = frame.GetAnalysisView();
    CMeasurement* image = analysis.GetFocusedMeasurement();
    ASSERT_TRUE(image && image->LoadImage());
    ASSERT_TRUE(analysis.GetImageDetails() & COvAnalysisView::detailVisual) << "the visual part is shown";

    // Enabling Picture In Picture asks whether there is a photo, without reading it.
    CCarriedPhotoCache& cache = CCarriedPhotoCache::Instance();
    cache.KeepOnly({});
    EXPECT_TRUE(Enabled(&frame, kPictureInPicture));
    EXPECT_EQ(cache.GetKeptCount(), 0u);

    // Drawn: the visual part shows the carried photo, not the file's main picture.
    const QImage picture = Picture(analysis);
    const std::optional<CPoint> onVisual = PointOn(analysis, image, OvAnalysisHitInfo::partVisual);
    ASSERT_TRUE(onVisual);
    const QRgb shown = picture.pixel(onVisual->x, onVisual->y);
    EXPECT_TRUE(Near(shown, 120, 130, 140)) << std::hex << shown;
    ASSERT_TRUE(image->GetVisualPhoto());
    EXPECT_EQ(image->GetVisualPhoto()->GetWidth(), 640);
    EXPECT_TRUE(image->GetVisualPhotoPath().IsEmpty()) << "the photo is the file's own";
    EXPECT_EQ(cache.GetKeptCount(), 1u);

    // All four on screen (once their images are read) keep four photos; back to one image, one is kept.
    analysis.SetMultiView(TRUE);
    analysis.SetAutoZoom(TRUE, 2);
    analysis.FillCellsNow();
    afx::PumpPending();
    Picture(analysis);
    const size_t onScreen = OnScreen(analysis);
    EXPECT_GE(onScreen, 2u);
    EXPECT_EQ(cache.GetKeptCount(), onScreen);
    analysis.SetMultiView(FALSE);
    afx::PumpPending();
    Picture(analysis);
    EXPECT_EQ(cache.GetKeptCount(), 1u);
    EXPECT_TRUE(test::SaveGalleryWindow(*run.Frame(), "olvex_carried_photo.png"));
}

TEST_F(VisualAndNotations, ARightClickOnTheNotationsOrTheVisualPartOpensItsMenu)
{
    CameraImages(1);
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyser(run);
    ASSERT_TRUE(view);
    COvAnalysisView& analysis = view->GetFrame().GetAnalysisView();
    PersistMeasurement* image = analysis.GetFocusedImage();
    ASSERT_TRUE(image);
    Picture(analysis);
    const std::optional<CPoint> onNotations = PointOn(analysis, image, OvAnalysisHitInfo::partNotations);
    const std::optional<CPoint> onVisual = PointOn(analysis, image, OvAnalysisHitInfo::partVisual);
    ASSERT_TRUE(onNotations && onVisual);

    const auto has = [](const afx::ModalRequest& request, UINT id)
    {
        return std::any_of(request.menuItems.begin(), request.menuItems.end(),
                           [id](const afx::ModalMenuItem& item) { return item.id == id; });
    };
    QWidget* widget = afx::detail::WidgetOf(analysis.GetSafeHwnd());
    ASSERT_TRUE(widget);
    test::ModalScript script;
    script.PopupMenu(0).PopupMenu(0);
    for (const CPoint& at : {*onNotations, *onVisual})
    {
        // The mouse's own press and release, as the window system delivers them.
        QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, QPoint(at.x, at.y));
        afx::PumpPending();
    }
    ASSERT_EQ(script.Requests().size(), 2u);
    const std::pair<UINT, const afx::ModalRequest*> menus[] = {{kCopyNotations, &script.Requests()[0]},
                                                               {kCopyVisual, &script.Requests()[1]}};
    for (const auto& [copy, request] : menus)
    {
        ASSERT_FALSE(request->menuItems.empty());
        EXPECT_EQ(request->menuItems[0].id, copy) << "Copy of the part first";
        for (UINT id : {kEditNotations, kChangeVisual, kDeleteVisual})
            EXPECT_TRUE(has(*request, id)) << copy << " " << id;
    }
}

// The notations part of the image shows an edit as soon as the editor closes, and its undo at once;
// undone, the edit leaves nothing to save.
TEST_F(VisualAndNotations, TheImageShowsEditedNotationsAtOnceAndTheirUndo)
{
    CameraImages(1);
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyser(run);
    ASSERT_TRUE(view);
    COvAnalysisView& analysis = view->GetFrame().GetAnalysisView();
    CMeasurement* image = analysis.GetFocusedMeasurement();
    ASSERT_TRUE(image);
    const std::optional<CPoint> onNotes = PointOn(analysis, image, OvAnalysisHitInfo::partNotations);
    ASSERT_TRUE(onNotes);
    // The notations part, as it stands on screen now.
    const auto part = [&analysis, &image]
    {
        afx::PumpPending();
        CRect cell = analysis.GetCellRect(image);
        const CRect picture = analysis.GetImageRect(image);
        cell.top = picture.top;
        cell.bottom = picture.bottom;
        return Picture(analysis).copy(cell.left, cell.top, cell.Width(), cell.Height());
    };
    const QImage before = part();
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& dialog)
                      {
                          afx::PumpPending();
                          auto& editor = static_cast<COvFrameAnnoEditor&>(dialog);
                          QWidget* tree = afx::detail::WidgetOf(editor.GetEditor()->GetSafeHwnd());
                          auto* edit = tree ? tree->findChild<QLineEdit*>() : nullptr;
                          ASSERT_TRUE(edit);
                          QTest::keyClicks(edit, "Roof east, seam above the gutter");
                          QTest::keyClick(edit, Qt::Key_Return);
                          afx::PumpPending();
                      });
        Command(&view->GetFrame(), kEditNotations);
        ASSERT_EQ(script.Requests().size(), 1u);
    }
    ASSERT_EQ(image->GetNotations().GetValue(), "Roof east, seam above the gutter");
    const QImage edited = part();
    EXPECT_NE(edited, before) << "the edit shows";
    EXPECT_TRUE(Enabled(run.Frame(), 57603) && Enabled(run.Frame(), 32969)) << "the edit is to be saved";
    Command(run.Frame(), 57643);
    ASSERT_EQ(image->GetNotations().GetValue(), "");
    EXPECT_EQ(part(), before) << "the undo shows";
    // Undone, nothing is left to write: Save and Save All are off.
    EXPECT_FALSE(Enabled(run.Frame(), 57603));
    EXPECT_FALSE(Enabled(run.Frame(), 32969));
    Command(run.Frame(), 57644);
    EXPECT_EQ(part(), edited) << "the redo shows";
    EXPECT_TRUE(Enabled(run.Frame(), 57603) && Enabled(run.Frame(), 32969)) << "redone, it is to be saved again";
}

// Delete Visual takes the connected photo away and its name out of the folder's connections, so a
// later file of that name is not the image's photo unasked.
TEST_F(VisualAndNotations, DeleteVisualTakesThePhotoOutOfTheFoldersConnections)
{
    ASSERT_TRUE(WriteSampleFiles(m_samples));
    const std::string image = m_folder + "/IR_0001.fff", photoPath = m_folder + "/photo_0001.jpg";
    std::filesystem::copy_file(m_samples + "/flir.fff", image);
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(qRgb(40, 90, 160));
    ASSERT_TRUE(photo.save(QString::fromStdString(photoPath), "JPG"));
    std::ofstream(m_folder + "/" + kGroupsFileName) << "IR_0001.fff\tphoto_0001.jpg\n";
    ASSERT_EQ(GetConnectedFiles(image.c_str()).size(), 1u);

    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyser(run);
    ASSERT_TRUE(view);
    COvAnalysisFrame& frame = view->GetFrame();
    ASSERT_TRUE(Enabled(&frame, kDeleteVisual));
    test::ModalScript script;
    script.MessageBox(IDYES); // the question before the photo goes to the trash
    Command(&frame, kDeleteVisual);
    EXPECT_FALSE(std::filesystem::exists(photoPath));
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/" + kGroupsFileName)) << "no connection is left";

    ASSERT_TRUE(photo.save(QString::fromStdString(photoPath), "JPG"));
    EXPECT_TRUE(GetConnectedFiles(image.c_str()).empty()) << "a later file of that name is not the photo";
}

TEST_F(VisualAndNotations, EditNotationsTakesTheFirstKeyTyped)
{
    CameraImages(1);
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyser(run);
    ASSERT_TRUE(view);
    CMeasurement* image = view->GetFrame().GetAnalysisView().GetFocusedMeasurement();
    ASSERT_TRUE(image);
    {
        test::ModalScript script;
        script.Dialog(
            IDOK,
            [](CWnd& dialog)
            {
                afx::PumpPending();
                auto& editor = static_cast<COvFrameAnnoEditor&>(dialog);
                QWidget* tree = afx::detail::WidgetOf(editor.GetEditor()->GetSafeHwnd());
                ASSERT_TRUE(tree);
                auto* edit = tree->findChild<QLineEdit*>();
                ASSERT_TRUE(edit) << "a row is being edited as the dialog opens";
                EXPECT_TRUE(edit->hasFocus() || !QApplication::focusWidget() || QApplication::focusWidget() == edit)
                    << "the keys go to the row";
                QTest::keyClicks(edit, "Roof east");
                QTest::keyClick(edit, Qt::Key_Return);
                afx::PumpPending();
            });
        Command(&view->GetFrame(), kEditNotations);
        EXPECT_EQ(script.Requests().size(), 1u);
    }
    EXPECT_EQ(image->GetNotations().GetValue(), "Roof east");
    EXPECT_TRUE(image->IsModified());
}

TEST_F(VisualAndNotations, TheNotationsTabShowsTheNotationsSavedBesideTheImage)
{
    CameraImages(2);
    CLegacyNotations saved;
    saved.SetFieldValue("Building", "Hall 3");
    saved.SetValue("Leak at the north door");
    ASSERT_TRUE(saved.SaveFile((m_folder + "/IR_0002.jpg.ovnotes").c_str()));

    ProgramRun run({"/KillSplash"});
    auto* view = dynamic_cast<CExplorerView*>(ShowFolder(run, m_folder));
    ASSERT_TRUE(view);
    CExploreFolderView& pane = view->GetFilePane(0).GetFolderView();
    int index = -1;
    for (int i = 0; i < pane.GetItemCount(); ++i)
        if (pane.GetItemPtr(i)->GetDisplayName() == "IR_0002.jpg")
            index = i;
    ASSERT_GE(index, 0);
    pane.GetListCtrl().SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    afx::PumpPending();
    COvInfoView& info = view->GetInfoView();
    info.SetVisibleTab(COvInfoView::kTabNotations);
    afx::PumpPending();
    const std::vector<CString> lines = info.GetNotationLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), CString("Building: Hall 3")), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), CString("Text: Leak at the north door")), lines.end());
    CRolloutContainer* rollouts = info.GetNotationsRollouts();
    ASSERT_TRUE(rollouts);
    EXPECT_TRUE(rollouts->IsWindowVisible());
    EXPECT_TRUE(test::SaveGalleryWindow(*run.Frame(), "olvex_notations_tab.png"));

    // Another image has none of its own.
    pane.GetListCtrl().SetItemState(index, 0, LVIS_SELECTED | LVIS_FOCUSED);
    pane.GetListCtrl().SetItemState(index == 0 ? 1 : 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    afx::PumpPending();
    EXPECT_TRUE(info.GetNotationLines().empty());
}

TEST_F(VisualAndNotations, SharedNotationsAreEditedInTheBriefcaseAndKeptByOkOnly)
{
    std::string file;
    {
        ProgramRun run({"/KillSplash"});
        CMainFrame* frame = run.Frame();
        ASSERT_TRUE(frame);
        file = std::string(CNotationsBriefcase(*frame->GetShell()).GetFolderPath().GetString()) + "/" +
               COvFrameAnnoEditor::kFolderNotationsFileName;
        test::ModalScript script;
        script.Dialog(IDCANCEL, [](CWnd& dialog)
                      { static_cast<COvFrameAnnoEditor&>(dialog).GetEditor()->EditValue("Site", "Plant 2"); });
        script.Dialog(IDOK,
                      [&](CWnd& dialog)
                      {
                          auto& editor = static_cast<COvFrameAnnoEditor&>(dialog);
                          EXPECT_EQ(std::string(editor.GetFolderNotationsPath().GetString()), file);
                          EXPECT_TRUE(editor.GetEditor()->EditValue("Site", "Plant 3"));
                      });
        Command(frame, kSharedNotations);
        EXPECT_FALSE(std::filesystem::exists(file)) << "Cancel writes nothing";
        Command(frame, kSharedNotations);
        ASSERT_EQ(script.Requests().size(), 2u);
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::string written = ReadBytes(file);

    // After a restart the field is there; a cancelled edit leaves the file as it was.
    ProgramRun run({"/KillSplash"});
    ASSERT_TRUE(run.Frame());
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [](CWnd& dialog)
                  {
                      auto& editor = static_cast<COvFrameAnnoEditor&>(dialog);
                      EXPECT_EQ(editor.GetEdited().GetFieldValue("Site"), "Plant 3");
                      EXPECT_TRUE(editor.GetEditor()->FindRow("Site"));
                      EXPECT_TRUE(editor.GetEditor()->EditValue("Site", "Plant 4"));
                  });
    Command(run.Frame(), kSharedNotations);
    EXPECT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(ReadBytes(file), written);
}

TEST_F(VisualAndNotations, DamagedSharedNotationsAreNeitherEditedNorOverwritten)
{
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = run.Frame();
    ASSERT_TRUE(frame);
    const std::string file = std::string(CNotationsBriefcase(*frame->GetShell()).GetFolderPath().GetString()) + "/" +
                             COvFrameAnnoEditor::kFolderNotationsFileName;
    MakeFile(file, "not notations {");
    test::ModalScript script;
    script.MessageBox(IDOK);
    Command(frame, kSharedNotations);
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_NE(script.Requests()[0].text.Find("folder.ovnotes"), -1) << script.Requests()[0].text.GetString();
    EXPECT_EQ(ReadBytes(file), "not notations {");
}
