// What happens to the shown folder behind the program, through the program's own frame and views:
// another program saves the same image's shapes (its file is kept aside, never lost), or only turns
// the image as ours does (nothing is kept aside, the shapes stay untouched); another camera's file
// is copied over the image on screen, also right before its first change (the cell, Properties and
// new spots use the new file; unsaved changes of the old one are not written beside it); a turn is
// written beside an image; an image is copied in; files kept aside beside an image are never taken
// for images. And what the program itself does to it: Delete moves the cell on and drops the
// changes it asked about; a name too long for the analysis files is told at once, and leaving its
// folder through the tree while folders appear marks the folder shown and takes the notice along.

#include "OlvexTestSupport.h"

#include "afx/WndImpl.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/tests/support/FlirFixtures.h"
#include "olvex/AnaFolderView.h"
#include "olvex/AnaPropertyInspector.h"
#include "olvex/AnaTrendWnd.h"
#include "olvex/AnalyzerView.h"
#include "olvex/ExplorerView.h"
#include "olvex/OvAnalysisFrame.h"
#include "ovlogic/MeasurementFiles.h"
#include "ovlogic/OvShape.h"
#include "ovlogic/OvShapeFile.h"
#include "ovlogic/OvTrendShapes.h"
#include "ovlogic_desk/OlvexSettings.h"
#include "ovlogic_desk/OvShell.h"
#include "ovlogic_desk/OvTrend.h"
#include "testsupport/ModalScript.h"

#include <QtTest/QTest>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QTreeWidgetItemIterator>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace olvextest;

namespace
{
namespace fs = std::filesystem;

constexpr UINT kNextImage = 32789, kRotateRight = 53372;

// A FLIR camera's JPEG of width x height pixels; base sets how warm the scene is.
void WriteCameraFile(const std::string& path, int width, int height, int base, const char* model)
{
    test::FffSpec spec;
    spec.width = static_cast<uint16_t>(width);
    spec.height = static_cast<uint16_t>(height);
    spec.distance = 1.0f;
    spec.model = model;
    spec.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            spec.pixels[size_t(y) * size_t(width) + size_t(x)] =
                static_cast<uint16_t>(spec.o + base + (x * 640 / width) + (y * 480 / height) / 2);
    const std::vector<uint8_t> bytes = test::WrapFffInJpeg(test::BuildFff(spec), 65000);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBehind(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class BehindTheProgram : public ::testing::Test
{
protected:
    test::ScopedQuarnetRoot m_root;
    HivesBack m_hives;
    std::string m_folder;
    std::string m_first, m_second, m_third;
    // Another camera's file, kept outside the folder.
    std::string m_small;

    BehindTheProgram()
    {
        static const bool registered = []
        {
            RegisterBuiltinTypes();
            return true;
        }();
        (void)registered;
        SetViewFactories({&CExplorerView::GetFactoryInstance(), &CAnalyzerView::GetFactoryInstance()});
        m_folder = MakeFolder(m_root.Path() + "/Documents/Plant");
        m_first = m_folder + "/IR_0001.jpg";
        m_second = m_folder + "/IR_0002.jpg";
        m_third = m_folder + "/IR_0003.jpg";
        WriteCameraFile(m_first, 640, 480, 900, "FLIR SC660");
        WriteCameraFile(m_second, 640, 480, 700, "FLIR SC660");
        WriteCameraFile(m_third, 640, 480, 800, "FLIR SC660");
        m_small = MakeFolder(m_root.Path() + "/Elsewhere") + "/FLIR_E40.jpg";
        WriteCameraFile(m_small, 160, 120, 200, "FLIR E40");
    }
    ~BehindTheProgram() override
    {
        SetViewFactories({});
        COlvexSettings::Reset();
    }

    CAnalyzerView* Analyser(ProgramRun& run)
    {
        CMainFrame* frame = run.Frame();
        if (!frame)
            return nullptr;
        frame->ShowWindow(SW_SHOWNORMAL);
        frame->MoveWindow(0, 0, 1200, 800);
        frame->ShowItem(frame->GetShell()->BindToSystemPath(m_folder.c_str()), kAnalysisViewTag);
        afx::PumpPending();
        return dynamic_cast<CAnalyzerView*>(frame->GetCurrentView());
    }
    // The Analyzer on the folder (view) and its focused image, when that is the first image.
    CMeasurement* FirstInAnalyser(ProgramRun& run, CAnalyzerView*& view)
    {
        view = Analyser(run);
        CMeasurement* image = view ? view->GetFrame().GetAnalysisView().GetFocusedMeasurement() : nullptr;
        return image && image->GetPath() == m_first.c_str() ? image : nullptr;
    }
    // The changes of the disk reach the program.
    static void Poll(CMainFrame* frame)
    {
        frame->GetShell()->Poll();
        afx::PumpPending();
    }
    // Places a spot through the spot tool and a click at a fraction of the focused image; beforeClick
    // runs between the choice of the tool and the click, with nothing pumped from there to the click.
    static COvShapePtr PlaceSpot(COvAnalysisFrame& frame, double fx, double fy,
                                 const std::function<void()>& beforeClick = {})
    {
        COvAnalysisView& analysis = frame.GetAnalysisView();
        CMeasurement* image = analysis.GetFocusedMeasurement();
        if (!image)
            return nullptr;
        const int before = image->ShapeCollection().GetCount();
        RunCommand(&frame, kSpotTool);
        if (beforeClick)
            beforeClick();
        const CRect ir = analysis.GetImageRect(image);
        const CPoint at(ir.left + static_cast<int>(ir.Width() * fx), ir.top + static_cast<int>(ir.Height() * fy));
        analysis.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        analysis.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        afx::PumpPending();
        const std::vector<COvShapePtr>& shapes = image->ShapeCollection().GetShapes();
        return static_cast<int>(shapes.size()) > before ? shapes.back() : nullptr;
    }
    // Selects (and focuses) the image's row of the Files pane, as a click does.
    static bool ClickFile(CAnaFolderView& files, const std::string& path)
    {
        CListCtrl& list = files.GetListCtrl();
        list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        for (int i = 0; i < files.GetItemCount(); ++i)
            if (files.GetItemPtr(i)->GetPath() == path.c_str())
            {
                list.SetItemState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                afx::PumpPending();
                return true;
            }
        return false;
    }
    // Another program (another instance) opens the image, places spots at the points and saves.
    static bool SaveSpotsElsewhere(const std::string& image, const std::vector<CPoint>& points)
    {
        CMeasurement other(image.c_str());
        if (!other.LoadImage())
            return false;
        for (const CPoint& at : points)
        {
            auto spot = std::make_shared<COvShapeSpot>();
            spot->SetPoints({at});
            other.AddShape(spot);
        }
        return other.Save() != FALSE;
    }
    // Carries out the command (0: closes the window) and answers the one message box it brings; what
    // that box said.
    static CString AskedOnce(CMainFrame* frame, UINT command, int answer)
    {
        test::ModalScript script;
        script.MessageBox(answer);
        if (command)
            RunCommand(frame, command);
        else
        {
            frame->SendMessage(WM_CLOSE);
            afx::PumpPending();
        }
        EXPECT_EQ(script.Requests().size(), 1u);
        return script.Requests().empty() ? CString() : script.Requests()[0].text;
    }
    static std::vector<COvShapePtr> SavedShapes(const std::string& file)
    {
        std::vector<COvShapePtr> shapes;
        ReadShapeFile(file.c_str(), shapes, 0, 0);
        return shapes;
    }
};
} // namespace

// The same image in two places (two instances of the program on one folder): each places a spot
// and saves, the other first. Both spots stay on disk: ours in the shape file, the other's kept
// aside, and the status line says so. A damaged 17 MiB shape file written while the image is open
// goes the same way.
TEST_F(BehindTheProgram, ASaveKeepsTheShapeFileAnotherProgramWroteAside)
{
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = nullptr;
    CMeasurement* image = FirstInAnalyser(run, view);
    ASSERT_TRUE(image);
    CMainFrame* frame = run.Frame();
    const COvShapePtr ours = PlaceSpot(view->GetFrame(), 0.25, 0.25);
    ASSERT_TRUE(ours);

    // The other instance opens the image, places its spot and saves.
    ASSERT_TRUE(SaveSpotsElsewhere(m_first, {CPoint(500, 400)}));
    const std::string theirs = ReadBehind(m_first + ".ovshapes");
    Poll(frame);
    EXPECT_EQ(view->GetFrame().GetAnalysisView().GetFocusedMeasurement(), image) << "ours keeps its change";
    {
        test::ModalScript script;
        RunCommand(frame, kSave);
        EXPECT_TRUE(script.Requests().empty());
    }
    EXPECT_FALSE(image->IsModified());
    const std::vector<COvShapePtr> saved = SavedShapes(m_first + ".ovshapes");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->GetPoints(), ours->GetPoints());
    EXPECT_EQ(ReadBehind(m_first + ".ovshapes.conflict"), theirs);
    EXPECT_EQ(frame->GetStatusBar().GetStatusText(),
              FormatKeptAsideNotice((m_first + ".ovshapes").c_str(), (m_first + ".ovshapes.conflict").c_str()));

    // A damaged file over the reading limit, written while the image is open with a new spot.
    ASSERT_TRUE(PlaceSpot(view->GetFrame(), 0.5, 0.5));
    std::string big = "ovshapes 1\n";
    big.resize(17u << 20, 'x');
    std::ofstream(m_first + ".ovshapes", std::ios::binary | std::ios::trunc) << big;
    Poll(frame);
    {
        test::ModalScript script;
        RunCommand(frame, kSaveAll);
        EXPECT_TRUE(script.Requests().empty());
    }
    EXPECT_TRUE(ReadBehind(m_first + ".ovshapes.conflict.2") == big) << "kept whole: megabytes";
    EXPECT_EQ(SavedShapes(m_first + ".ovshapes").size(), 2u);
    EXPECT_NE(frame->GetStatusBar().GetStatusText().Find("IR_0001.jpg.ovshapes.conflict.2"), -1)
        << frame->GetStatusBar().GetStatusText().GetString();
    EXPECT_FALSE(fs::exists(m_first + ".ovshapes.damaged")) << "nothing read as damaged here";
}

// Another camera's file copied over the image on screen: the cell, Properties and a new spot use
// the new file, whose values are those of a fresh load; the shapes saved for the old image that lie
// outside the new one stay in its file. A file that cannot be read yet (a copy still running) is
// read once it is whole.
TEST_F(BehindTheProgram, AnImageReplacedByAnotherCamerasFileIsReadAnew)
{
    ASSERT_TRUE(SaveSpotsElsewhere(m_first, {CPoint(600, 400), CPoint(20, 20)}));
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyser(run);
    ASSERT_TRUE(view);
    CMainFrame* frame = run.Frame();
    COvAnalysisView& analysis = view->GetFrame().GetAnalysisView();
    ASSERT_TRUE(analysis.GetFocusedMeasurement());
    EXPECT_EQ(analysis.GetFocusedMeasurement()->GetWidth(), 640);

    fs::copy_file(m_small, m_first, fs::copy_options::overwrite_existing);
    Poll(frame);
    CMeasurement* image = analysis.GetFocusedMeasurement();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetPath(), m_first.c_str());
    EXPECT_EQ(image->GetWidth(), 160);
    EXPECT_EQ(image->GetHeight(), 120);
    EXPECT_EQ(view->GetInspector().GetMeasurement(), image) << "Properties show the new file";
    EXPECT_EQ(image->ShapeCollection().GetCount(), 1) << "the shape inside the new image";
    EXPECT_TRUE(image->GetDataWarning().IsEmpty()) << image->GetDataWarning().GetString();
    CMeasurement fresh(m_first.c_str());
    ASSERT_TRUE(fresh.LoadImage());
    for (int y = 0; y < 120; y += 7)
        for (int x = 0; x < 160; x += 9)
        {
            double shown = 0, loaded = 0;
            ASSERT_TRUE(image->GetTemperatureAt(x, y, shown) && fresh.GetTemperatureAt(x, y, loaded));
            ASSERT_EQ(shown, loaded) << x << ", " << y;
        }
    const COvShapePtr spot = PlaceSpot(view->GetFrame(), 0.75, 0.75);
    ASSERT_TRUE(spot);
    const CPoint at = spot->GetPoints().front();
    EXPECT_TRUE(at.x < 160 && at.y < 120) << at.x << ", " << at.y;
    double value = 0, expected = 0;
    ASSERT_TRUE(static_cast<COvShapeSpot&>(*spot).GetTemperature(image->GetThermo(), value));
    ASSERT_TRUE(fresh.GetTemperatureAt(at.x, at.y, expected));
    EXPECT_EQ(value, expected);
    RunCommand(frame, kSave);
    const std::string text = ReadBehind(m_first + ".ovshapes");
    EXPECT_NE(text.find(" 600 400"), std::string::npos) << "the old image's shape outside stays: " << text;
    EXPECT_EQ(SavedShapes(m_first + ".ovshapes").size(), 3u);

    // Being copied: a cut file cannot be read; once whole, it is.
    const std::string bytes = ReadBehind(m_first);
    std::ofstream(m_second, std::ios::binary | std::ios::trunc) << bytes.substr(0, 200);
    Poll(frame);
    ASSERT_TRUE(ClickFile(view->GetFileList(), m_second));
    PersistMeasurement* second = analysis.GetFocusedImage();
    ASSERT_TRUE(second && second->GetPath() == m_second.c_str());
    EXPECT_FALSE(second->LoadImage());
    std::ofstream(m_second, std::ios::binary | std::ios::trunc) << bytes;
    Poll(frame);
    ASSERT_TRUE(analysis.GetFocusedMeasurement());
    EXPECT_EQ(analysis.GetFocusedMeasurement()->GetWidth(), 160);
}

// Replaced with a spot unsaved on the old image, placed before the copy or right after it (before
// the folder's watcher saw the copy: the first change finds another file under the name): the cell
// shows the new file, the status line, Save All and closing say that another file now has the
// image's name, and nothing of the old image is written beside the new file.
TEST_F(BehindTheProgram, UnsavedChangesOfAReplacedImageAreNotWrittenBesideTheNewFile)
{
    const CString replaced = FormatImageReplacedError(m_first.c_str());
    ASSERT_EQ(replaced.Find("no longer there"), -1) << replaced.GetString();
    for (const bool spotFirst : {true, false})
    {
        const char* way = spotFirst ? "spot, then copy" : "copy, then spot";
        WriteCameraFile(m_first, 640, 480, 900, "FLIR SC660");
        ProgramRun run({"/KillSplash"});
        CAnalyzerView* view = Analyser(run);
        ASSERT_TRUE(view) << way;
        CMainFrame* frame = run.Frame();
        COvAnalysisView& analysis = view->GetFrame().GetAnalysisView();
        CMeasurement* old = analysis.GetFocusedMeasurement();
        ASSERT_TRUE(old && old->GetWidth() == 640) << way;
        const auto copy = [this] { fs::copy_file(m_small, m_first, fs::copy_options::overwrite_existing); };
        if (spotFirst)
        {
            ASSERT_TRUE(PlaceSpot(view->GetFrame(), 0.9, 0.9));
            copy();
        }
        else
        {
            ASSERT_TRUE(PlaceSpot(view->GetFrame(), 0.9, 0.9, copy));
            EXPECT_TRUE(old->IsReplaced()) << way << ": at the first change";
            EXPECT_EQ(frame->GetStatusBar().GetStatusText(), replaced) << way;
        }
        Poll(frame);
        CMeasurement* image = analysis.GetFocusedMeasurement();
        ASSERT_TRUE(image) << way;
        EXPECT_EQ(image->GetWidth(), 160) << way;
        EXPECT_EQ(image->ShapeCollection().GetCount(), 0) << way;
        EXPECT_EQ(frame->GetStatusBar().GetStatusText(), replaced) << way;
        ASSERT_TRUE(CommandEnabled(frame, kSaveAll)) << way << ": the old image's change is still there";
        const CString saving = AskedOnce(frame, kSaveAll, IDOK);
        EXPECT_NE(saving.Find(replaced), -1) << saving.GetString();
        EXPECT_FALSE(fs::exists(m_first + ".ovshapes")) << way;
        const CString closing = AskedOnce(frame, 0, IDYES); // go on without it
        EXPECT_NE(closing.Find(replaced), -1) << closing.GetString();
        EXPECT_FALSE(fs::exists(m_first + ".ovshapes")) << way;
    }
}

// What the organiser keeps beside an image, numbered or not, is never an image, although one image
// type takes any number for an extension (which a numbered file of a camera's is): neither the
// file name test, an item's measurement, the Analyzer's cells and Files pane nor the trend take it.
TEST_F(BehindTheProgram, FilesKeptBesideAnImageAreNeverTakenForImages)
{
    const std::string shapes = "ovshapes 1\n2 1 0 0 Sp1 1 3 3\n";
    const struct
    {
        std::string name;
        bool image;
    } names[] = {
        {"IR_0001.jpg.ovshapes.conflict", false},
        {"IR_0001.jpg.ovshapes.conflict.2", false},
        {"IR_0001.jpg.ovshapes.damaged.2", false},
        {"IR_0001.jpg.ovrotation.conflict.3", false},
        {"IR_0001.001", true},
        {"IR_0001.jpg", true},
    };
    fs::remove(m_second);
    fs::remove(m_third);
    for (const auto& entry : names)
        if (!entry.image)
            std::ofstream(m_folder + "/" + entry.name) << shapes;
        else if (!fs::exists(m_folder + "/" + entry.name))
            fs::copy_file(m_first, m_folder + "/" + entry.name);

    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyser(run);
    ASSERT_TRUE(view);
    CMainFrame* frame = run.Frame();
    view->GetTrend().ShowWindow(SW_SHOW);
    afx::PumpPending();
    const MeasurementOrderPtr& order = view->GetFrame().GetOrder();
    ASSERT_TRUE(order);
    const COvTrendShapes* trend = view->GetTrend().GetTrend().GetTrendData();
    ASSERT_TRUE(trend);
    CAnaFolderView& files = view->GetFileList();
    for (const auto& entry : names)
    {
        const std::string path = m_folder + "/" + entry.name;
        EXPECT_EQ(IsMeasurementFileName(entry.name.c_str()) != FALSE, entry.image) << entry.name;
        auto item = std::dynamic_pointer_cast<COvShellItem>(frame->GetShell()->BindToSystemPath(path.c_str()));
        ASSERT_TRUE(item) << entry.name;
        EXPECT_EQ(item->GetMeasurement() != nullptr, entry.image) << entry.name;
        bool cell = false, listed = false, trended = false;
        for (int i = 0; i < order->GetCount(); ++i)
            cell = cell || order->GetAt(i)->GetPath() == path.c_str();
        for (int i = 0; i < files.GetItemCount(); ++i)
            listed = listed || files.GetItemPtr(i)->GetPath() == path.c_str();
        for (int i = 0; i < trend->GetImageCount(); ++i)
            trended = trended || trend->GetImageName(i) == entry.name.c_str();
        EXPECT_EQ(cell, entry.image) << entry.name << ": the Analyzer's cells";
        EXPECT_EQ(listed, entry.image) << entry.name << ": the Files pane";
        EXPECT_EQ(trended, entry.image) << entry.name << ": the trend";
    }
    EXPECT_EQ(order->GetCount(), 2);
}

// Two instances of the program on one folder that only turn the image, the other first: each save
// writes the turn alone, so the shape file both read stays as it was (the same file, untouched),
// and the turn the other wrote is the one ours would write: nothing is kept aside, nothing said.
TEST_F(BehindTheProgram, TwoInstancesThatOnlyTurnKeepNothingAsideAndLeaveTheShapesAlone)
{
    ASSERT_TRUE(SaveSpotsElsewhere(m_first, {CPoint(100, 100)}));
    const std::string shapeFile = m_first + ".ovshapes";
    const auto identity = [](const std::string& path)
    {
        struct stat info
        {
        };
        ::stat(path.c_str(), &info);
        return std::make_tuple(info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    };
    const auto before = identity(shapeFile);
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = nullptr;
    CMeasurement* image = FirstInAnalyser(run, view);
    ASSERT_TRUE(image);
    CMainFrame* frame = run.Frame();
    ASSERT_EQ(image->ShapeCollection().GetCount(), 1);

    // The other instance turns the image right and saves.
    {
        CMeasurement other(m_first.c_str());
        ASSERT_TRUE(other.LoadImage());
        other.Rotate(FALSE);
        ASSERT_TRUE(other.Save());
    }
    EXPECT_EQ(identity(shapeFile), before) << "a turn leaves the shape file alone";
    // Ours turns right too, and saves.
    RunCommand(frame, kRotateRight);
    ASSERT_TRUE(image->IsModified());
    frame->SetStatusText("before");
    {
        test::ModalScript script;
        RunCommand(frame, kSave);
        EXPECT_TRUE(script.Requests().empty());
    }
    EXPECT_FALSE(image->IsModified());
    EXPECT_EQ(identity(shapeFile), before);
    EXPECT_EQ(ReadBehind(m_first + ".ovrotation"), "1\n");
    for (const fs::directory_entry& file : fs::directory_iterator(m_folder))
        EXPECT_EQ(file.path().filename().string().find(".conflict"), std::string::npos) << file.path();
    EXPECT_EQ(frame->GetStatusBar().GetStatusText(), "before") << "nothing to tell";
    EXPECT_EQ(SavedShapes(shapeFile).size(), 1u);
}

// A turn written beside the image on screen by another program applies at once.
TEST_F(BehindTheProgram, ATurnWrittenBesideAnImageApplies)
{
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyser(run);
    ASSERT_TRUE(view);
    COvAnalysisView& analysis = view->GetFrame().GetAnalysisView();
    ASSERT_TRUE(analysis.GetFocusedMeasurement());
    EXPECT_EQ(analysis.GetFocusedMeasurement()->GetRotation(), 0);
    const CRect upright = analysis.GetImageRect(analysis.GetFocusedMeasurement());
    std::ofstream(m_first + ".ovrotation") << "1\n";
    Poll(run.Frame());
    CMeasurement* image = analysis.GetFocusedMeasurement();
    ASSERT_TRUE(image && image->GetPath() == m_first.c_str());
    EXPECT_EQ(image->GetRotation(), 1);
    const CRect turned = analysis.GetImageRect(image);
    EXPECT_GT(turned.Height(), turned.Width()) << "drawn turned";
    EXPECT_GT(upright.Width(), upright.Height());
}

// Delete in the Analyzer's Files pane of the image on screen with a spot unsaved: the question says
// the change is dropped; the cell moves to the next image, with nothing said of a file that could
// not be written; the last image deleted moves it to the one before, and none left empties it.
// An image copied in behind the program opens on a click.
TEST_F(BehindTheProgram, DeleteMovesTheCellOnAndAnImageCopiedInOpensOnAClick)
{
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyser(run);
    ASSERT_TRUE(view);
    CMainFrame* frame = run.Frame();
    COvAnalysisView& analysis = view->GetFrame().GetAnalysisView();
    CAnaFolderView& files = view->GetFileList();
    ASSERT_TRUE(analysis.GetFocusedMeasurement() && analysis.GetFocusedMeasurement()->GetPath() == m_first.c_str());
    ASSERT_TRUE(PlaceSpot(view->GetFrame(), 0.5, 0.5));
    frame->SetStatusText("before");

    // note: what the question is to say of unsaved changes (null: nothing).
    const auto remove = [&](const std::string& path, const char* note)
    {
        test::ModalScript script;
        script.MessageBox(IDYES);
        EXPECT_TRUE(ClickFile(files, path));
        RunCommand(&files, OvShellFolderView::kDeleteCommand);
        Poll(frame);
        EXPECT_FALSE(fs::exists(path));
        ASSERT_EQ(script.Requests().size(), 1u);
        const CString& question = script.Requests()[0].text;
        EXPECT_EQ(question.Find("unsaved changes") != -1, note != nullptr) << question.GetString();
    };
    remove(m_first, "the spot");
    ASSERT_TRUE(analysis.GetFocusedImage());
    EXPECT_EQ(analysis.GetFocusedImage()->GetPath(), m_second.c_str()) << "the next image";
    EXPECT_EQ(frame->GetStatusBar().GetStatusText().Find("could not be written"), -1)
        << frame->GetStatusBar().GetStatusText().GetString();
    EXPECT_FALSE(CommandEnabled(frame, kSaveAll));
    EXPECT_EQ(view->GetFrame().GetOrder()->GetCount(), 2);

    // An image copied in behind the program is the Analyzer's to show.
    const std::string added = m_folder + "/IR_0004.jpg";
    fs::copy_file(m_small, added);
    Poll(frame);
    RunCommand(&files, OvShellFolderView::kRefreshCommand);
    ASSERT_TRUE(ClickFile(files, added));
    ASSERT_TRUE(analysis.GetFocusedImage());
    EXPECT_EQ(analysis.GetFocusedImage()->GetPath(), added.c_str());
    ASSERT_TRUE(analysis.GetFocusedMeasurement());
    EXPECT_EQ(analysis.GetFocusedMeasurement()->GetWidth(), 160);
    EXPECT_EQ(view->GetInspector().GetMeasurement(), analysis.GetFocusedMeasurement());

    // The last one deleted: the one before; none left: the cell is empty.
    remove(added, nullptr);
    ASSERT_TRUE(analysis.GetFocusedImage());
    EXPECT_EQ(analysis.GetFocusedImage()->GetPath(), m_third.c_str());
    remove(m_third, nullptr);
    remove(m_second, nullptr);
    EXPECT_EQ(analysis.GetFocusedImage(), nullptr);
    EXPECT_FALSE(CommandEnabled(&view->GetFrame(), kNextImage));
}

// An image whose name leaves no room for its analysis files: the first change says so in the
// status line (not first the save), and closing still asks before the change is dropped.
TEST_F(BehindTheProgram, ANameTooLongForTheAnalysisFilesIsToldAtTheFirstChange)
{
    const std::string longName = m_folder + "/" + std::string(246, 'n') + ".jpg";
    ASSERT_EQ(fs::path(longName).filename().string().size(), 250u);
    fs::rename(m_first, longName);
    fs::remove(m_second);
    fs::remove(m_third);
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyser(run);
    ASSERT_TRUE(view);
    CMainFrame* frame = run.Frame();
    CMeasurement* image = view->GetFrame().GetAnalysisView().GetFocusedMeasurement();
    ASSERT_TRUE(image && image->GetPath() == longName.c_str());
    ASSERT_TRUE(PlaceSpot(view->GetFrame(), 0.5, 0.5));
    EXPECT_EQ(frame->GetStatusBar().GetStatusText(), FormatNameTooLongNotice(longName.c_str()));
    frame->SetStatusText("later");
    ASSERT_TRUE(PlaceSpot(view->GetFrame(), 0.25, 0.5));
    EXPECT_EQ(frame->GetStatusBar().GetStatusText(), "later") << "said once";
    AskedOnce(frame, 0, IDNO); // closing still asks
    ASSERT_TRUE(frame->GetSafeHwnd());
    EXPECT_TRUE(image->IsModified());
    image->CancelChanges();
}

// The same image with a spot, in a folder of the tree: the notice gives its reason first, with the
// name cut in the middle. A click on another folder of the tree asks whether to go on without the
// spot; folders made beside it while the question is open move the tree's rows, and Yes shows the
// folder clicked, marked in the tree as in the address bar; what was said of the name goes with the
// folder.
TEST_F(BehindTheProgram, LeavingTheFolderOfANameTooLongMarksTheFolderShownAndTakesTheNoticeAlong)
{
    const std::string tree = MakeFolder(m_root.Path() + "/Documents/tr");
    const std::string m1 = MakeFolder(tree + "/m1"), m5 = MakeFolder(tree + "/m5");
    MakeFolder(tree + "/m3");
    const std::string longName = m1 + "/" + std::string(246, 'n') + ".jpg";
    fs::copy_file(m_first, longName);
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = run.Frame();
    ASSERT_TRUE(frame);
    frame->ShowWindow(SW_SHOWNORMAL);
    frame->MoveWindow(0, 0, 1200, 800);
    frame->ShowItem(frame->GetShell()->BindToSystemPath(m1.c_str()), kAnalysisViewTag);
    afx::PumpPending();
    auto* view = dynamic_cast<CAnalyzerView*>(frame->GetCurrentView());
    ASSERT_TRUE(view);
    ASSERT_TRUE(PlaceSpot(view->GetFrame(), 0.5, 0.5));
    const CString notice = FormatNameTooLongNotice(longName.c_str());
    EXPECT_EQ(frame->GetStatusBar().GetStatusText(), notice);
    EXPECT_EQ(notice.Find("Changes cannot be saved: "), 0) << notice.GetString();
    EXPECT_NE(notice.Find("nnn\xE2\x80\xA6nnn"), -1) << notice.GetString();
    EXPECT_LT(notice.GetLength(), 180) << notice.GetString();

    QTreeWidget* widget =
        qobject_cast<QTreeWidget*>(afx::detail::WidgetOf(frame->GetFolderTree().GetTreeCtrl().GetSafeHwnd()));
    ASSERT_TRUE(widget);
    const auto node = [widget](const char* name) -> QTreeWidgetItem*
    {
        for (QTreeWidgetItemIterator it(widget); *it; ++it)
            if ((*it)->text(0) == name && (*it)->parent() && (*it)->parent()->text(0) == "tr")
                return *it;
        return nullptr;
    };
    ASSERT_TRUE(node("m5"));
    widget->scrollToItem(node("m5"));
    const QRect row = widget->visualItemRect(node("m5"));
    bool asked = false;
    afx::ModalHook previous = afx::SetModalHook(
        [&](const afx::ModalRequest& request, afx::ModalAnswer& answer)
        {
            if (request.kind != afx::ModalKind::MessageBox || asked)
                return false;
            asked = true;
            MakeFolder(tree + "/m0");
            MakeFolder(tree + "/m2");
            Poll(frame);
            answer.result = IDYES;
            return true;
        });
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.left() + 8, row.center().y()));
    afx::PumpPending();
    afx::SetModalHook(std::move(previous));
    ASSERT_TRUE(asked);
    ASSERT_TRUE(node("m0") && node("m2")) << "the tree shows the new folders";
    EXPECT_EQ(frame->GetHistory().GetCurrent()->GetPath(), CString(m5.c_str()));
    EXPECT_EQ(frame->GetFolderTree().GetSelectedItemPtr()->GetPath(), CString(m5.c_str()));
    const QList<QTreeWidgetItem*> marked = widget->selectedItems();
    ASSERT_EQ(marked.size(), 1);
    EXPECT_EQ(marked[0]->text(0).toStdString(), "m5");
    EXPECT_EQ(widget->currentItem(), node("m5"));
    EXPECT_NE(frame->GetStatusBar().GetStatusText(), notice) << "said of the folder left";
}

// A shape file that cannot be read is said so with the system's reason, not called damaged, and
// Save names it (no ".damaged" file is made).
TEST_F(BehindTheProgram, AnUnreadableShapeFileIsNotCalledDamaged)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for the superuser";
    const std::string shapes = m_first + ".ovshapes";
    std::ofstream(shapes) << "ovshapes 1\n2 1 0 0 Sp1 1 3 3\n";
    fs::permissions(shapes, fs::perms::none);
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyser(run);
    ASSERT_TRUE(view);
    CMeasurement* image = view->GetFrame().GetAnalysisView().GetFocusedMeasurement();
    ASSERT_TRUE(image);
    EXPECT_NE(image->GetDataWarning().Find("cannot be read: Permission denied"), -1)
        << image->GetDataWarning().GetString();
    EXPECT_EQ(image->GetDataWarning().Find("damaged"), -1) << image->GetDataWarning().GetString();
    ASSERT_TRUE(PlaceSpot(view->GetFrame(), 0.5, 0.5));
    const CString text = AskedOnce(run.Frame(), kSave, IDOK);
    EXPECT_NE(text.Find(shapes.c_str()), -1) << text.GetString();
    EXPECT_NE(text.Find("cannot be read"), -1) << text.GetString();
    EXPECT_EQ(text.Find(".damaged"), -1) << text.GetString();
    EXPECT_FALSE(fs::exists(m_first + ".ovshapes.damaged"));
    fs::permissions(shapes, fs::perms::owner_read | fs::perms::owner_write);
    image->CancelChanges();
}
