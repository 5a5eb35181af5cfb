// The analyser through the program's own frame on folders as users have them: Multi-Image Analysis
// of a folder of many images shows at once and gives the images back, its columns give the pictures
// the width and keep the focused image in sight; so do the trend of a folder and the Connection Tool
// over all its images, which work between the user's input and name one place alike on every image,
// and the other commands over the folder, which let the program answer while they work; the
// properties of an unreadable image name its folder; printed labels keep one size whatever the
// images' pixel size; the Inspector reads its values with the digits the settings give as soon as
// they are changed; the buttons of the Image View and Tools bars name their commands.

#include "OlvexTestSupport.h"

#include "afx/CommonControls.h"
#include "afx/Cursor.h"
#include "afx/PreviewView.h"
#include "afx/WndImpl.h"
#include "gdi/DC.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "olvex/AnaFolderView.h"
#include "olvex/AnaPropertyInspector.h"
#include "olvex/AnaTrendWnd.h"
#include "olvex/AnalyzerView.h"
#include "olvex/DialogSettings.h"
#include "olvex/ExplorerView.h"
#include "olvex/OvAnalysisFrame.h"
#include "ovlogic/OvShape.h"
#include "ovlogic/OvShapeFile.h"
#include "ovlogic/OvTrendShapes.h"
#include "ovlogic_desk/OlvexSettings.h"
#include "ovlogic_desk/OvAnalysisPrintView.h"
#include "ovlogic_desk/OvAnalysisViewUI.h"
#include "ovlogic_desk/OvKaloImageInfoMenuHandler.h"
#include "ovlogic_desk/OvShellFolderView.h"
#include "ovlogic_desk/OvTrend.h"
#include "testsupport/ModalScript.h"
#include "testsupport/ResidentSize.h"
#include "testsupport/SettableClock.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"
#include "xtp/DockingPaneManager.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

using namespace olvextest;

namespace
{
namespace fs = std::filesystem;

constexpr UINT kMultiImage = 32828, kSettings = 32970, kConnectionTool = 32834, kExport = 32919, kConvert = 33077,
               kImageInfoForFolder = 33109, kAdjustView = 33023;

// A universal thermogram of the size with a warm spot that moves with the number.
bool WriteThermogram(const std::string& path, int width, int height, int number)
{
    CRefcountPtr<CThermo> t = CThermo::Create();
    t->m_typeId = kTypeUniversal;
    t->m_cameraId = kCameraAny;
    t->m_width = width;
    t->m_height = height;
    t->m_valueFlags = CThermo::vfTemperatureMetric;
    t->m_emissivity = 0.95;
    // Taken one minute apart, the later numbers first.
    t->m_dateTime = 45000.0 - number / 1440.0;
    t->m_presence |= CThermo::pfDateTime;
    const double ambient = 293.15;
    t->m_ambient = CurrentTemperatureUnit().FromKelvin(&ambient);
    t->m_atmosphere = t->m_ambient;
    std::vector<double> values(static_cast<size_t>(width) * height);
    const double spotX = width * ((number * 37) % 80 + 10) / 100.0, spotY = height * ((number * 23) % 80 + 10) / 100.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const double d2 = (x - spotX) * (x - spotX) + (y - spotY) * (y - spotY);
            const double kelvin = 293.15 + 5.0 * x / width + 40.0 * std::exp(-d2 / (width * 2.0));
            values[static_cast<size_t>(y) * width + x] = CurrentTemperatureUnit().FromKelvin(&kelvin);
        }
    return GetKaloTypeDrastic().Save(t, CString(path.c_str()), values.data()) != FALSE;
}

class AnalyzerAtWork : public ::testing::Test
{
protected:
    test::ScopedQuarnetRoot m_root;
    HivesBack m_hives;

    AnalyzerAtWork()
    {
        // The program's types, registered as the program does before anything is read or written.
        RegisterOlvexImagingTypes();
        SetViewFactories({&CExplorerView::GetFactoryInstance(), &CAnalyzerView::GetFactoryInstance()});
    }
    ~AnalyzerAtWork() override
    {
        SetViewFactories({});
        COlvexSettings::Reset();
    }
    // The name of a folder's image by its index.
    static std::string ImageFile(int index)
    {
        char file[32];
        std::snprintf(file, sizeof file, "/IR_%04d.irsu", index + 1);
        return file;
    }
    // A folder of generated images of one size.
    std::string Folder(const char* name, int count, int width, int height)
    {
        const std::string folder = MakeFolder(m_root.Path() + "/Documents/" + name);
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(WriteThermogram(folder + ImageFile(i), width, height, i));
        return folder;
    }
    // The same with a spot "Sp1" saved beside each image, at the image's centre.
    std::string SpottedFolder(const char* name, int count, int width, int height)
    {
        const std::string folder = Folder(name, count, width, height);
        for (int i = 0; i < count; ++i)
        {
            auto spot = std::make_shared<COvShapeSpot>(CPoint(width / 2, height / 2));
            spot->SetId(COvShapeId(1));
            spot->SetName("Sp1");
            EXPECT_TRUE(WriteShapeFile((folder + ImageFile(i) + kShapeFileSuffix).c_str(), {spot}));
        }
        return folder;
    }
    static CAnalyzerView* Analyse(ProgramRun& run, const std::string& folder)
    {
        CMainFrame* frame = run.Frame();
        if (!frame)
            return nullptr;
        frame->ShowWindow(SW_SHOWNORMAL);
        frame->MoveWindow(0, 0, 1200, 800);
        frame->ShowItem(frame->GetShell()->BindToSystemPath(folder.c_str()), kAnalysisViewTag);
        afx::PumpPending();
        return dynamic_cast<CAnalyzerView*>(frame->GetCurrentView());
    }
    static int LoadedCount(const COvAnalysisView& analysis)
    {
        int loaded = 0;
        const MeasurementOrderPtr& order = analysis.GetMeasurements();
        for (int i = 0; order && i < order->GetCount(); ++i)
            loaded += order->GetAt(i)->IsLoaded() ? 1 : 0;
        return loaded;
    }
    // The most images the view may hold read: those on screen and its cache.
    static int ReadAtMost(const COvAnalysisView& analysis)
    {
        return static_cast<int>(analysis.GetVisibleImages().size()) + COvAnalysisView::kCachedImages;
    }
    // The values of the trend object of the name that are there.
    static int ValueCount(const COvTrendShapes* data, const char* name)
    {
        const int object = data ? data->FindObject(name) : -1;
        if (object < 0)
            return 0;
        const std::vector<double>& values = data->GetObjects()[static_cast<size_t>(object)].values;
        return static_cast<int>(std::count_if(values.begin(), values.end(), [](double v) { return std::isfinite(v); }));
    }
    // A message posted to a window now, then the program left to run until the work is done and the
    // message handled: whether the work still went on when the message was handled (what else was
    // so then, atMessage notes), and the most images the view held read meanwhile.
    struct WorkSeen
    {
        bool busyAtMessage = false;
        int mostRead = 0;
    };
    static WorkSeen PostAndLetItWork(const COvAnalysisView& analysis, const std::function<bool()>& busy,
                                     const std::function<void()>& atMessage = {});
};

// A window the test posts a message to, which notes how things stood when the message was handled.
class AtWorkPostedProbe : public CWnd
{
public:
    static constexpr UINT kMessage = WM_APP + 0x51;
    std::function<void()> onHandled;
    int handled = 0;
    afx_msg LRESULT OnProbe(WPARAM, LPARAM)
    {
        ++handled;
        if (onHandled)
            onHandled();
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(AtWorkPostedProbe, CWnd)
ON_MESSAGE(AtWorkPostedProbe::kMessage, OnProbe)
END_MESSAGE_MAP()

// A window that appears while the program is busy and is clicked before the program looks again.
class AtWorkLateWindow : public CWnd
{
public:
    int presses = 0;
    afx_msg void OnLButtonDown(UINT, CPoint) { ++presses; }
    void AppearAndTakeAClick()
    {
        ASSERT_TRUE(CreateEx(0, "AfxWnd", "late", WS_POPUP | WS_VISIBLE, RECT{300, 300, 420, 380}, nullptr, 0));
        QWidget* widget = afx::detail::WidgetOf(m_hWnd);
        ASSERT_TRUE(widget);
        const QPointF at(20, 20);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        {
            QMouseEvent click(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &click);
        }
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(AtWorkLateWindow, CWnd)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

// A long wait inside the program's own work (the view laying its images out anew, or shapes added
// to an image): the clock the wait is timed by passes a long while, and a window appears and is
// clicked meanwhile, once.
class AtWorkLongWait : public OvAnalysisViewEventSink, public PersistMeasurementEventSink
{
public:
    // The clock counts from here on: the work runs in between.
    void Begin() { m_clock.emplace(); }
    void End() { m_clock.reset(); }
    bool HasHappened() const { return m_happened; }
    // The clicks the window took.
    int LateClicks() const { return m_late.presses; }

    void OnLayoutChanged(COvAnalysisView*) override { Happen(); }
    int OnMeasurementEvent(CMeasurement*, int) override { return 1; }
    int OnShapeEvent(CMeasurement*, const MeasurementShapeEvent& event) override
    {
        if (event.kind == MeasurementShapeEvent::kindAdded)
            Happen();
        return 1;
    }
    int OnPaletteEvent(CMeasurement*, int) override { return 1; }
    bool NeedsImage(const CMeasurement&) const override { return false; }

private:
    void Happen()
    {
        if (m_happened || !m_clock)
            return;
        m_happened = true;
        m_clock->Advance(afx::kLongWaitMs + 50);
        m_late.AppearAndTakeAClick();
    }
    std::optional<test::SettableClock> m_clock;
    AtWorkLateWindow m_late;
    bool m_happened = false;
};

AnalyzerAtWork::WorkSeen AnalyzerAtWork::PostAndLetItWork(const COvAnalysisView& analysis,
                                                          const std::function<bool()>& busy,
                                                          const std::function<void()>& atMessage)
{
    WorkSeen seen;
    AtWorkPostedProbe probe;
    EXPECT_TRUE(probe.CreateEx(0, "AfxWnd", "probe", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
    probe.onHandled = [&]
    {
        seen.busyAtMessage = busy();
        if (atMessage)
            atMessage();
    };
    probe.PostMessage(AtWorkPostedProbe::kMessage);
    seen.mostRead = LoadedCount(analysis);
    for (int round = 0; round < 20000 && (busy() || probe.handled == 0); ++round)
    {
        afx::PumpPending(20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        seen.mostRead = std::max(seen.mostRead, LoadedCount(analysis));
    }
    EXPECT_EQ(probe.handled, 1);
    return seen;
}

// A window of the program that notes how many of the folder's images are read each time a message
// posted to it is handled; armed, it posts itself the next one, so work that lets the program answer
// between its steps is looked at all along.
class CReadImagesProbe : public CWnd
{
public:
    static constexpr UINT kProbe = WM_APP + 0x71;
    std::function<int()> loaded;
    bool armed = false;
    int handled = 0, most = 0;
    void Arm()
    {
        armed = true;
        handled = most = 0;
        PostMessage(kProbe);
    }
    LRESULT OnProbe(WPARAM, LPARAM)
    {
        ++handled;
        most = std::max(most, loaded());
        if (armed)
            PostMessage(kProbe);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReadImagesProbe, CWnd)
ON_MESSAGE(CReadImagesProbe::kProbe, OnProbe)
END_MESSAGE_MAP()

// The height of the first text line (light on the cell's dark face) below the top of the first
// cell of a printed page, in the page's pixels; 0 when none is found.
int FirstTextLineHeight(CPreviewView& preview, int width)
{
    CBitmap page;
    if (!preview.RenderPage(1, width, page))
        return 0;
    BITMAP info{};
    if (page.GetObject(sizeof info, &info) == 0)
        return 0;
    CDC dc;
    dc.Attach(::CreateCompatibleDC(nullptr));
    CBitmap* old = dc.SelectObject(&page);
    const auto light = [&dc](int x, int y)
    {
        const COLORREF c = dc.GetPixel(x, y);
        return GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 200;
    };
    const auto dark = [&dc](int x, int y)
    {
        const COLORREF c = dc.GetPixel(x, y);
        return GetRValue(c) < 110 && GetGValue(c) < 110 && GetBValue(c) < 110;
    };
    // The first cell: the first row with a run of its dark face; then the rows with light text in
    // its left third, up to the first row without.
    int top = -1, left = 0, right = 0;
    for (int y = 0; y < info.bmHeight && top < 0; ++y)
        for (int x = 0; x + 20 < info.bmWidth; ++x)
            if (dark(x, y) && dark(x + 10, y) && dark(x + 20, y))
            {
                top = y;
                left = x;
                right = std::min(static_cast<int>(info.bmWidth), x + info.bmWidth / 3);
                break;
            }
    int first = -1, last = -1;
    for (int y = top; top >= 0 && y < info.bmHeight && (first < 0 || last == y - 1); ++y)
    {
        bool text = false;
        for (int x = left; x < right && !text; ++x)
            text = light(x, y);
        if (text)
        {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    dc.SelectObject(old);
    return first < 0 ? 0 : last - first + 1;
}
} // namespace

TEST_F(AnalyzerAtWork, MultiImageAnalysisOfAFolderShowsBeforeItsImagesAreReadAndGivesThemBack)
{
    const std::string folder = Folder("Survey", 48, 320, 240);
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyse(run, folder);
    ASSERT_TRUE(view);
    COvAnalysisFrame& frame = view->GetFrame();
    COvAnalysisView& analysis = frame.GetAnalysisView();
    ASSERT_TRUE(analysis.GetFocusedMeasurement());
    ASSERT_EQ(analysis.GetMeasurements()->GetCount(), 48);
    EXPECT_EQ(LoadedCount(analysis), 1) << "one image, the one on screen";
    analysis.SetAutoZoom(TRUE, 4);

    // The command returns with the grid laid out and nothing more read.
    frame.OnCmdMsg(kMultiImage, CN_COMMAND, nullptr, nullptr);
    ASSERT_TRUE(analysis.IsMultiView());
    const size_t onScreen = analysis.GetVisibleImages().size();
    ASSERT_GT(onScreen, 4u);
    EXPECT_EQ(LoadedCount(analysis), 1);
    EXPECT_TRUE(analysis.IsFillingCells());

    // Then the cells on screen fill as the program goes on.
    for (int round = 0; round < 4000 && analysis.IsFillingCells(); ++round)
    {
        afx::PumpPending(20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(analysis.IsFillingCells());
    for (PersistMeasurement* image : analysis.GetVisibleImages())
        EXPECT_TRUE(image->IsLoaded()) << image->GetDisplayName().GetString();
    afx::PumpPending();
    EXPECT_LE(LoadedCount(analysis), static_cast<int>(onScreen) + COvAnalysisView::kCachedImages);

    // Through the folder and back to one image: only the focused one stays read.
    analysis.SetScrollPosition(CPoint(0, 1 << 20));
    analysis.FillCellsNow();
    EXPECT_LE(LoadedCount(analysis),
              static_cast<int>(analysis.GetVisibleImages().size()) + COvAnalysisView::kCachedImages);
    RunCommand(&frame, kMultiImage);
    ASSERT_FALSE(analysis.IsMultiView());
    EXPECT_EQ(LoadedCount(analysis), 1);
    EXPECT_TRUE(analysis.GetFocusedImage()->IsLoaded());
}

// With the Trend tab shown, the trend of the folder the user goes to fills as its values come: the
// program hands on a message posted meanwhile, holds no more images read than the view shows and its
// cache, and a click made while it took the folder in does not land on a window that appeared
// meanwhile. A spot added afterwards is read on its image alone.
TEST_F(AnalyzerAtWork, TheTrendOfAFolderFillsBetweenTheUsersInputWithoutKeepingItsImages)
{
    const std::string start = Folder("Start", 1, 160, 120);
    constexpr int kImages = 60;
    const std::string survey = SpottedFolder("Survey", kImages, 160, 120);
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyse(run, start);
    ASSERT_TRUE(view);
    view->GetPaneManager().ShowPane(CAnalyzerView::kTrendPane);
    afx::PumpPending();
    CAnaTrendWnd& trend = view->GetTrend();
    ASSERT_TRUE(trend.IsTrendVisible());
    COvAnalysisView& analysis = view->GetFrame().GetAnalysisView();

    // Into the survey; a long while passes as the view takes it in, and a window appears and is
    // clicked meanwhile.
    AtWorkLongWait wait;
    analysis.AddEventSink(&wait);
    wait.Begin();
    run.Frame()->ShowItem(run.Frame()->GetShell()->BindToSystemPath(survey.c_str()), kAnalysisViewTag);
    wait.End();
    analysis.RemoveEventSink(&wait);
    ASSERT_TRUE(wait.HasHappened()) << "the view laid the survey out";
    ASSERT_EQ(analysis.GetMeasurements()->GetCount(), kImages);
    EXPECT_TRUE(trend.IsFilling()) << "the values come between the user's input";

    int valuesThen = -1;
    const WorkSeen seen = PostAndLetItWork(
        analysis, [&trend] { return trend.IsFilling(); },
        [&] { valuesThen = ValueCount(trend.GetTrend().GetTrendData(), "Sp1"); });
    EXPECT_TRUE(seen.busyAtMessage) << "the message was handled while the values came";
    EXPECT_GT(valuesThen, 0) << "the image in memory shows its value at once";
    EXPECT_LT(valuesThen, kImages);
    EXPECT_FALSE(trend.IsFilling());
    EXPECT_EQ(ValueCount(trend.GetTrend().GetTrendData(), "Sp1"), kImages);
    EXPECT_LE(seen.mostRead, ReadAtMost(analysis));
    EXPECT_LE(LoadedCount(analysis), ReadAtMost(analysis));
    EXPECT_EQ(wait.LateClicks(), 0) << "the click was made on a window the user had not seen";

    // A spot on the image on screen: its value is read there, no other image waits.
    CMeasurement* shown = analysis.GetFocusedMeasurement();
    ASSERT_TRUE(shown);
    const COvShapePtr added = shown->AddShape(std::make_shared<COvShapeSpot>(CPoint(20, 20)));
    trend.RefreshIfStale();
    EXPECT_FALSE(trend.IsFilling());
    EXPECT_EQ(ValueCount(trend.GetTrend().GetTrendData(), added->GetName().GetString()), 1);
    shown->CancelChanges();
}

// Trend data made straight from the images of a folder reads every value before it is there and
// keeps no image read: the heap grows by what the measurements and their values take, less than
// the view's cache of images.
TEST_F(AnalyzerAtWork, TrendDataMadeFromAFoldersImagesReadsEveryValueAndGivesTheImagesBack)
{
    constexpr int kImages = 300;
    const std::string folder = SpottedFolder("Values", kImages, 160, 120);
    MeasurementList list;
    for (int i = 0; i < kImages; ++i)
        list.Add((folder + ImageFile(i)).c_str());
    const CMeasurementPtr first = list.GetItems().front();
    const size_t unread = test::HeapInUseBytes();
    ASSERT_TRUE(first->LoadImage());
    const size_t oneImage = test::HeapInUseBytes() - unread;
    double expected = 0;
    ASSERT_TRUE(first->GetTemperatureAt(80, 60, expected));
    ASSERT_TRUE(first->ReleaseImage());

    const size_t before = test::HeapInUseBytes();
    const COvTrendShapes data(list.GetItems());
    const size_t after = test::HeapInUseBytes();
    EXPECT_EQ(data.GetWaitingCount(), 0);
    EXPECT_EQ(ValueCount(&data, "Sp1"), kImages);
    EXPECT_NEAR(data.GetObjects().at(0).values.at(0), expected, 1e-9);
    for (const CMeasurementPtr& image : list.GetItems())
        EXPECT_FALSE(image->IsLoaded()) << image->GetDisplayName().GetString();
    EXPECT_LT(after, before + COvAnalysisView::kCachedImages * oneImage)
        << test::HeapGrowthOver(before, after, COvAnalysisView::kCachedImages * oneImage);
}

// The spots one click of the Connection Tool places share one name on every image, the lowest
// that none of them carries: beside an image that holds Sp1 and Sp2 all are "Sp3", and the trend
// draws them as one line, apart from that image's own spots.
TEST_F(AnalyzerAtWork, TheConnectionToolGivesItsSpotsOneNameOnEveryImage)
{
    const std::string folder = Folder("Names", 4, 160, 120);
    std::vector<COvShapePtr> held;
    for (int i = 0; i < 2; ++i)
    {
        held.push_back(std::make_shared<COvShapeSpot>(CPoint(10 + 10 * i, 10)));
        held.back()->SetId(COvShapeId(i + 1));
        held.back()->SetName(COvShapeCollection::NumberedName(COvShape::kindSpot, i + 1));
    }
    ASSERT_TRUE(WriteShapeFile((folder + ImageFile(1) + kShapeFileSuffix).c_str(), held));
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyse(run, folder);
    ASSERT_TRUE(view);
    COvAnalysisFrame& frame = view->GetFrame();
    COvAnalysisView& analysis = frame.GetAnalysisView();
    RunCommand(&frame, kMultiImage);
    analysis.FillCellsNow();
    RunCommand(&frame, kConnectionTool);
    const MeasurementOrderPtr order = analysis.GetMeasurements();
    ASSERT_EQ(order->GetCount(), 4);
    const CPoint at = analysis.GetImageRect(order->GetAt(0)).CenterPoint();
    analysis.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    analysis.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    afx::PumpPending();
    analysis.FinishPendingWork();

    std::optional<CPoint> place;
    for (int i = 0; i < 4; ++i)
    {
        const COvShapeCollection& shapes = order->GetAt(i)->ShapeCollection();
        std::vector<COvShapePtr> named;
        for (const COvShapePtr& shape : shapes.GetShapes())
            if (shape->GetName() == "Sp3")
                named.push_back(shape);
        ASSERT_EQ(named.size(), 1u) << i;
        if (!place)
            place = named[0]->GetPoints().at(0);
        EXPECT_EQ(named[0]->GetPoints().at(0), *place) << i;
        EXPECT_EQ(shapes.GetCount(), i == 1 ? 3 : 1) << i;
    }
    view->GetPaneManager().ShowPane(CAnalyzerView::kTrendPane);
    afx::PumpPending();
    view->GetTrend().FillNow();
    const COvTrendShapes* data = view->GetTrend().GetTrend().GetTrendData();
    EXPECT_EQ(ValueCount(data, "Sp3"), 4);
    EXPECT_EQ(ValueCount(data, "Sp1"), 1);
    EXPECT_EQ(ValueCount(data, "Sp2"), 1);
    for (int i = 0; i < 4; ++i)
        order->GetAt(i)->CancelChanges();
}

// The Connection Tool over the multi view of a folder places the clicked image's spot at once and
// the others' between the user's input, reading none of their pixels: a message posted meanwhile is
// handled before it ends, no more images are read than those on screen and the cache, and a click
// made on a window that appeared while the program was busy lands nowhere. The changed images keep
// their spots without their pixels; Save All writes every spot, also while spots are still being
// placed.
TEST_F(AnalyzerAtWork, TheConnectionToolOverAFolderWorksBetweenTheUsersInputAndSavesEverySpot)
{
    constexpr int kImages = 200;
    const std::string folder = Folder("Connect", kImages, 32, 24);
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyse(run, folder);
    ASSERT_TRUE(view);
    COvAnalysisFrame& frame = view->GetFrame();
    COvAnalysisView& analysis = frame.GetAnalysisView();
    // The pictures alone, so that small images show large enough to be clicked.
    analysis.SetImageDetails(COvAnalysisView::detailVisual | COvAnalysisView::detailNotations, 0);
    analysis.SetAutoZoom(TRUE, 4);
    RunCommand(&frame, kMultiImage);
    analysis.FillCellsNow();
    RunCommand(&frame, kConnectionTool);
    const MeasurementOrderPtr order = analysis.GetMeasurements();
    ASSERT_EQ(order->GetCount(), kImages);

    // The click; a long while passes as the spots are placed, and a window appears and is clicked.
    const CMeasurementPtr clicked = order->GetPtrAt(1);
    AtWorkLongWait wait;
    clicked->AddSink(&wait);
    const auto click = [&analysis](PersistMeasurement* image, CSize offset)
    {
        const CPoint at = analysis.GetImageRect(image).TopLeft() + offset;
        analysis.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        analysis.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    };
    wait.Begin();
    click(clicked.get(), CSize(6, 6));
    wait.End();
    clicked->RemoveSink(&wait);
    ASSERT_TRUE(wait.HasHappened()) << "the clicked image got its spot at once";
    ASSERT_EQ(clicked->ShapeCollection().GetCount(), 1);
    const CString name = clicked->ShapeCollection().GetShapes()[0]->GetName();
    EXPECT_TRUE(analysis.HasPendingWork()) << "the other images get theirs between the user's input";

    const WorkSeen seen = PostAndLetItWork(analysis, [&analysis] { return analysis.HasPendingWork() != FALSE; });
    EXPECT_TRUE(seen.busyAtMessage) << "the message was handled while the spots were placed";
    EXPECT_FALSE(analysis.HasPendingWork());
    EXPECT_LE(seen.mostRead, ReadAtMost(analysis));
    EXPECT_EQ(wait.LateClicks(), 0) << "the click was made on a window the user had not seen";

    // Every image holds the spot, unsaved; no more of them are read than before.
    int spotted = 0, modified = 0;
    for (int i = 0; i < kImages; ++i)
    {
        const COvShapeCollection& shapes = order->GetAt(i)->ShapeCollection();
        spotted += shapes.GetCount() == 1 && shapes.GetShapes()[0]->GetName() == name ? 1 : 0;
        modified += order->GetAt(i)->IsModified() ? 1 : 0;
    }
    EXPECT_EQ(spotted, kImages);
    EXPECT_EQ(modified, kImages);
    EXPECT_LE(LoadedCount(analysis), ReadAtMost(analysis));

    // A second place, saved while its spots are still being placed: every file holds both.
    click(clicked.get(), CSize(12, 12));
    ASSERT_TRUE(analysis.HasPendingWork());
    const CString second = clicked->ShapeCollection().GetShapes().back()->GetName();
    EXPECT_NE(second, name);
    RunCommand(run.Frame(), kSaveAll);
    EXPECT_FALSE(analysis.HasPendingWork());
    int saved = 0;
    for (int i = 0; i < kImages; ++i)
    {
        std::vector<COvShapePtr> shapes;
        ASSERT_TRUE(ReadShapeFile((folder + ImageFile(i) + kShapeFileSuffix).c_str(), shapes, 32, 24)) << i;
        saved += shapes.size() == 2 && shapes[0]->GetName() == name && shapes[1]->GetName() == second ? 1 : 0;
    }
    EXPECT_EQ(saved, kImages);
    EXPECT_LE(LoadedCount(analysis), ReadAtMost(analysis));
}

TEST_F(AnalyzerAtWork, TheMultiViewsColumnsGiveThePicturesTheWidthAndKeepTheFocusedImageInSight)
{
    const std::string folder = Folder("Columns", 1, 640, 480);
    for (int i = 2; i <= 40; ++i)
    {
        char file[32];
        std::snprintf(file, sizeof file, "/IR_%04d.irsu", i);
        fs::copy_file(folder + "/IR_0001.irsu", folder + file);
    }
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyse(run, folder);
    ASSERT_TRUE(view);
    COvAnalysisFrame& frame = view->GetFrame();
    COvAnalysisView& analysis = frame.GetAnalysisView();
    analysis.MoveWindow(0, 0, 1200, 800);
    ASSERT_EQ(analysis.GetImageDetails(), COvAnalysisView::kDefaultDetails);
    RunCommand(&frame, kMultiImage);
    ASSERT_TRUE(analysis.IsMultiView());
    // One of the last images is the one the user works on.
    analysis.SetFocusedImage(analysis.GetMeasurements()->GetAt(37));
    for (const int columns : {4, 5, 6})
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL, [columns](CWnd& dialog)
                      { dialog.SetDlgItemText(CDialogAdjustAnaView::kColumns, std::to_string(columns).c_str()); });
        RunCommand(&frame, kAdjustView);
        ASSERT_EQ(analysis.GetAutoZoomColumns(), columns);
        const CRect area = analysis.GetViewRect();
        EXPECT_LE(area.right, 1200);
        for (int i = 0; i < analysis.GetMeasurements()->GetCount(); ++i)
        {
            PersistMeasurement* image = analysis.GetMeasurements()->GetAt(i);
            const CRect cell = analysis.GetCellRect(image), ir = analysis.GetImageRect(image);
            // The thermogram and, beside it, the counterpart's place of the same width.
            OvAnalysisHitInfo hit;
            analysis.HitTestEx(CPoint(ir.right + 6 + ir.Width() / 2, ir.CenterPoint().y), hit);
            EXPECT_EQ(hit.part, OvAnalysisHitInfo::partVisual) << columns << " columns, image " << i;
            EXPECT_GE(2 * ir.Width(), cell.Width() / 2) << columns << " columns, image " << i;
            EXPECT_GE(cell.left, area.left) << columns << " columns, image " << i;
            EXPECT_LE(cell.right, area.right) << columns << " columns, image " << i;
        }
        CRect seen;
        const CRect focused = analysis.GetCellRect(analysis.GetFocusedImage());
        EXPECT_TRUE(seen.IntersectRect(&area, &focused) && seen == focused) << columns << " columns";
    }
}

TEST_F(AnalyzerAtWork, PrintedLabelsHaveOneSizeWhateverThePixelSizeOfTheImages)
{
    const std::string small = Folder("Small", 2, 160, 120);
    const std::string large = Folder("Large", 2, 640, 480);
    std::vector<int> heights;
    for (const std::string& folder : {small, large})
    {
        ProgramRun run({"/KillSplash"});
        CAnalyzerView* view = Analyse(run, folder);
        ASSERT_TRUE(view);
        CMainFrame* frame = run.Frame();
        RunCommand(frame, kPrintAll);
        ASSERT_TRUE(frame->IsInPrintPreview());
        auto* preview = dynamic_cast<CPreviewView*>(frame->GetActiveView());
        ASSERT_TRUE(preview);
        heights.push_back(FirstTextLineHeight(*preview, 1200));
        preview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE, 0);
        afx::PumpPending();
    }
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_GT(heights[0], 3);
    EXPECT_NEAR(heights[0], heights[1], 1) << "the file names are printed at one size";
}

TEST_F(AnalyzerAtWork, TheInspectorShowsTheDigitsOfTheSettingsAtOnce)
{
    test::TemperatureSettingsScope temperature{"C", "1"};
    const std::string folder = Folder("Digits", 1, 160, 120);
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyse(run, folder);
    ASSERT_TRUE(view);
    COvAnalysisFrame& frame = view->GetFrame();
    CMeasurement* image = frame.GetAnalysisView().GetFocusedMeasurement();
    ASSERT_TRUE(image);
    RunCommand(&frame, kSpotTool);
    const CRect ir = frame.GetAnalysisView().GetImageRect(image);
    frame.GetAnalysisView().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(ir.CenterPoint().x, ir.CenterPoint().y));
    frame.GetAnalysisView().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(ir.CenterPoint().x, ir.CenterPoint().y));
    afx::PumpPending();
    ASSERT_EQ(image->ShapeCollection().GetCount(), 1);
    // The digits after the decimal separator of the first temperature the Inspector shows.
    const auto digits = [&view]
    {
        for (const auto& [name, value] : view->GetInspector().GetRows())
            if (const int degree = value.Find("\xC2\xB0"); degree > 0)
            {
                CString number = value.Left(degree);
                number.TrimRight();
                const int point = std::max(number.ReverseFind('.'), number.ReverseFind(','));
                return point < 0 ? 0 : number.GetLength() - point - 1;
            }
        return -1;
    };
    ASSERT_EQ(digits(), 1);

    // Two digits, and no restart now.
    test::ModalScript script;
    script.Dialog(IDOK, [](CWnd& dialog) { dialog.SetDlgItemText(CDialogSettings::IDC_PRECISION, "2"); });
    script.MessageBox(IDNO);
    run.Frame()->SendMessage(WM_COMMAND, kSettings);
    afx::PumpPending();
    EXPECT_EQ(digits(), 2) << "the spot's value reads as the settings say, without selecting it again";
    image->CancelChanges();
}

TEST_F(AnalyzerAtWork, TheImageViewAndToolsButtonsNameTheirCommandsAndPromptInTheStatusLine)
{
    const std::string folder = Folder("Bars", 1, 160, 120);
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyse(run, folder);
    ASSERT_TRUE(view);
    CXTPCommandBars* bars = view->GetFrame().GetCommandBars();
    ASSERT_TRUE(bars);
    CXTPToolBar* imageView = bars->GetToolBar(COvAnalysisFrame::kImageViewBar);
    CXTPToolBar* tools = bars->GetToolBar(COvAnalysisFrame::kToolsBar);
    ASSERT_TRUE(imageView && tools);
    const struct
    {
        CXTPToolBar* bar;
        UINT id;
        const char* tip;
        const char* prompt; // the status line's text while the pointer rests on the button
    } cases[] = {
        {imageView, 32790, "Previous Image", ""},
        {imageView, 32828, "Multi-Image Analysis", ""},
        {imageView, 33023, "Adjust View", ""},
        {imageView, 32784, "Increase", ""},
        {imageView, 32785, "Decrease", ""},
        {imageView, 57643, "Undo", "Undoes the last action."},
        {imageView, 57644, "Redo", "Redoes the previously undone action."},
        {imageView, 32969, "Save All", "Save changes made to all items in the folder."},
        {imageView, 57634, "Copy with Details", ""},
        {imageView, 53371, "Rotate Image 90\xC2\xB0 Left", "Rotates image for 90 degrees counterclockwise."},
        {imageView, 33013, "Edit Notations", ""},
        {tools, 32833, "Selection Tool", ""},
        {tools, 32834, "Connection Tool", ""},
        {tools, 32862, "Spot", ""},
        {tools, 32860, "Free Line", ""},
        {tools, 32883, "Delete", ""},
    };
    CProgressStatusBar& status = run.Frame()->GetStatusBar();
    for (const auto& c : cases)
    {
        CXTPControl* button = c.bar->GetControls()->FindControl(static_cast<int>(c.id));
        ASSERT_TRUE(button) << c.id;
        EXPECT_EQ(CXTPCommandBar::ToolTipOf(*button), c.tip) << c.id;
        const CPoint at = button->GetRect().CenterPoint();
        c.bar->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
        ASSERT_EQ(c.bar->GetHotControl(), button) << c.id;
        EXPECT_EQ(status.GetStatusText(), c.prompt) << c.id;
        c.bar->SendMessage(WM_MOUSELEAVE, 0, 0);
        afx::PumpPending();
    }
}

TEST_F(AnalyzerAtWork, PropertiesOfAnUnreadableImageNameItsFolder)
{
    const std::string folder = Folder("Roof 2024", 1, 160, 120);
    MakeFile(folder + "/IR_0002.irsu", "IRSU but nothing after it");
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyse(run, folder);
    ASSERT_TRUE(view);
    COvAnalysisView& analysis = view->GetFrame().GetAnalysisView();
    RunCommand(&view->GetFrame(), 32789); // the next image: the unreadable one
    ASSERT_EQ(analysis.GetFocusedImage()->GetPath(), (folder + "/IR_0002.irsu").c_str());
    ASSERT_FALSE(analysis.GetFocusedMeasurement());
    afx::PumpPending();
    EXPECT_EQ(view->GetInspector().GetCaption(), "Properties: Roof 2024");
    bool named = false;
    for (const auto& [name, value] : view->GetInspector().GetRows())
        if (name == "Folder")
            named = value == "Roof 2024";
    EXPECT_TRUE(named) << "the Folder row names the folder";
}

TEST_F(AnalyzerAtWork, TheFilesPaneShowsTheImagesNamesWhole)
{
    const std::string folder = MakeFolder(m_root.Path() + "/Documents/Substation");
    const std::string name = "Transformer bay 3 north IR_0001.irsu";
    ASSERT_TRUE(WriteThermogram(folder + "/" + name, 160, 120, 1));
    // More images than the pane holds: its scroll bar shows.
    for (int i = 2; i <= 30; ++i)
    {
        char file[32];
        std::snprintf(file, sizeof file, "/IR_%04d.irsu", i);
        ASSERT_TRUE(WriteThermogram(folder + file, 160, 120, i));
    }
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyse(run, folder);
    ASSERT_TRUE(view);
    CAnaFolderView& files = view->GetFileList();
    CListCtrl& list = files.GetListCtrl();
    // As the list draws them: each row's picture and name fit the column, and the whole column
    // fits beside the scroll bar.
    auto* tree = qobject_cast<QTreeWidget*>(afx::detail::WidgetOf(list.GetSafeHwnd()));
    ASSERT_TRUE(tree);
    afx::PumpPending();
    EXPECT_TRUE(tree->verticalScrollBar()->isVisible());
    for (int row = 0; row < tree->topLevelItemCount(); ++row)
        EXPECT_LE(tree->sizeHintForIndex(tree->model()->index(row, 0)).width(), tree->columnWidth(0))
            << tree->topLevelItem(row)->text(0).toStdString();
    EXPECT_GE(tree->viewport()->width(), tree->columnWidth(0)) << "the names beside the scroll bar";
    int text = 0;
    {
        CDC dc;
        dc.Attach(::CreateCompatibleDC(nullptr));
        CFont* font = list.GetFont();
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        text = dc.GetTextExtent(name.c_str()).cx;
        if (old)
            dc.SelectObject(old);
        dc.DeleteDC();
    }
    ASSERT_GT(text, 100);
    EXPECT_GE(list.GetColumnWidth(0), files.GetThumbnailSize() + text) << "the name column holds the name";
    CRect shown;
    files.GetClientRect(&shown);
    EXPECT_GE(shown.Width(), files.GetThumbnailSize() + text) << "the Files pane is as wide as the picture and name";
}

// Image Info for Folder, Sort by Date, Export, Convert and Print All over a folder shown in the
// multi view: each reads the images one after the other and gives each back, so that no more are
// read than the cells shown and the cache, while the command works and after it; and the program answers
// meanwhile: a message posted to it before the command is handled before the command ends.
TEST_F(AnalyzerAtWork, CommandsOverTheFolderReadItsImagesOneAtATimeAndAnswerMeanwhile)
{
    constexpr int kImages = 30;
    const std::string folder = Folder("Rounds", kImages, 160, 120);
    // A name far longer than the other values, which the list shows whole.
    fs::rename(folder + "/IR_0015.irsu",
               folder + "/IR_0015 transformer bay 3, north side, second visit of the round.irsu");
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyse(run, folder);
    ASSERT_TRUE(view);
    CMainFrame* main = run.Frame();
    COvAnalysisFrame& frame = view->GetFrame();
    COvAnalysisView& analysis = frame.GetAnalysisView();
    analysis.SetAutoZoom(TRUE, 1);
    RunCommand(&frame, kMultiImage);
    ASSERT_TRUE(analysis.IsMultiView());
    analysis.FillCellsNow();
    const int bound = static_cast<int>(analysis.GetVisibleImages().size()) + COvAnalysisView::kCachedImages;
    ASSERT_LT(bound, kImages);

    CReadImagesProbe probe;
    probe.loaded = [&analysis] { return LoadedCount(analysis); };
    ASSERT_TRUE(probe.CreateEx(0, "AfxWnd", "probe", WS_CHILD, RECT{0, 0, 1, 1}, main, 0x7171));
    const auto watch = [&](const char* command, const std::function<void()>& run)
    {
        probe.Arm();
        run();
        probe.armed = false;
        EXPECT_GE(probe.handled, 1) << command << ": a message posted meanwhile waited for its end";
        EXPECT_LE(probe.most, bound) << command;
        afx::PumpPending();
        EXPECT_LE(LoadedCount(analysis), bound) << command << ", after it";
    };

    // Image Info for Folder: the list fills while it is shown.
    {
        int rows = 0, columns = 0;
        CString caption;
        test::ModalScript script;
        script.Dialog(IDOK,
                      [&](CWnd& dialog)
                      {
                          auto* list =
                              static_cast<CListCtrl*>(dialog.GetDlgItem(COvKaloImageInfoMenuHandler::kTableControl));
                          // The dialog's own loop: the probe's message once, the rows as they come.
                          probe.armed = false;
                          for (int round = 0; round < 4000 && list && list->GetItemCount() < kImages; ++round)
                          {
                              afx::PumpPending(20);
                              probe.most = std::max(probe.most, LoadedCount(analysis));
                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                          }
                          rows = list ? list->GetItemCount() : 0;
                          columns = list ? list->GetColumnCount() : 0;
                          dialog.GetWindowText(caption);
                          // Each text whole: its column as wide as the text drawn and the margins
                          // the list's style leaves beside it.
                          const QWidget* drawn = list ? afx::detail::WidgetOf(list->GetSafeHwnd()) : nullptr;
                          ASSERT_TRUE(drawn);
                          const QFontMetrics metrics(drawn->font());
                          const int margins = 2 * (drawn->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
                          for (int column = 0; column < columns; ++column)
                              for (int row = 0; row < rows; ++row)
                              {
                                  const CString text = list->GetItemText(row, column);
                                  EXPECT_GE(list->GetColumnWidth(column),
                                            metrics.horizontalAdvance(QString::fromUtf8(text.GetString())) + margins)
                                      << text.GetString();
                              }
                      });
        watch("Image Info for Folder", [&] { main->SendMessage(WM_COMMAND, kImageInfoForFolder); });
        EXPECT_EQ(rows, kImages);
        EXPECT_GT(columns, 5);
        EXPECT_EQ(caption, CString("Image Info for Folder")) << "the program's dialogs show their own words";
    }

    // Sort by Date: the images taken first come first.
    watch("Sort by Date", [&] { frame.OnCmdMsg(COvAnalysisViewUI::ID_SORT_BY_DATE, CN_COMMAND, nullptr, nullptr); });
    ASSERT_EQ(analysis.GetMeasurements()->GetCount(), kImages);
    EXPECT_EQ(analysis.GetMeasurements()->GetAt(0)->GetDisplayName(), "IR_0030.irsu");
    EXPECT_EQ(analysis.GetMeasurements()->GetAt(kImages - 1)->GetDisplayName(), "IR_0001.irsu");

    // Export of every image.
    const std::string pictures = MakeFolder(m_root.Path() + "/Documents/Pictures");
    view->GetFileList().SendMessage(WM_COMMAND, OvShellFolderView::kSelectAllCommand);
    {
        test::ModalScript script;
        script.FileDialog({CString((pictures + "/IR_0001.png").c_str())}, 1);
        watch("Export", [&] { main->SendMessage(WM_COMMAND, kExport); });
    }
    int written = 0;
    for (const auto& entry : fs::directory_iterator(pictures))
        written += entry.path().extension() == ".png" ? 1 : 0;
    EXPECT_EQ(written, kImages);

    // Convert of every image, beside the originals.
    watch("Convert", [&] { main->SendMessage(WM_COMMAND, kConvert); });
    int converted = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        converted += entry.path().extension() == ".zvki" ? 1 : 0;
    EXPECT_EQ(converted, kImages);

    // Print All: the preview, then the job; its file is asked for in the folder shown.
    {
        const std::string pdf = m_root.Path() + "/Documents/Rounds.pdf";
        test::ModalScript script;
        script.PrintDialog(IDOK, pdf.c_str());
        RunCommand(&frame, kPrintAll);
        auto* preview = dynamic_cast<CPreviewView*>(main->GetActiveView());
        ASSERT_TRUE(preview);
        EXPECT_LE(LoadedCount(analysis), bound) << "the preview";
        watch("Print All", [&] { preview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_PRINT); });
        EXPECT_TRUE(fs::exists(pdf));
        ASSERT_FALSE(script.Requests().empty());
        EXPECT_EQ(script.Requests().back().initialPath, CString((folder + "/").c_str()));
    }
    probe.DestroyWindow();
}

// Keys typed while a command kept the program busy for a long moment reach the control that had the
// focus when it began: End pressed in the Files pane during Sort by Date takes it to the last image.
TEST_F(AnalyzerAtWork, KeysTypedDuringALongCommandReachTheControlThatHadTheFocus)
{
    test::SettableClock clock;
    const std::string folder = Folder("Typed", 6, 160, 120);
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyse(run, folder);
    ASSERT_TRUE(view);
    CListCtrl& list = view->GetFileList().GetListCtrl();
    ASSERT_EQ(list.GetItemCount(), 6);
    list.SetFocus();
    list.SetItemState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    afx::PumpPending();
    QWidget* widget = afx::detail::WidgetOf(list.GetSafeHwnd());
    ASSERT_TRUE(widget);

    // The first time the program answers during the sort, a long moment has passed and End waits.
    CReadImagesProbe probe;
    bool typed = false;
    probe.loaded = [&]
    {
        if (!typed)
        {
            clock.Advance(afx::kLongWaitMs + 100);
            QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier));
            QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, Qt::Key_End, Qt::NoModifier));
            typed = true;
        }
        return 0;
    };
    ASSERT_TRUE(probe.CreateEx(0, "AfxWnd", "probe", WS_CHILD, RECT{0, 0, 1, 1}, run.Frame(), 0x7172));
    probe.Arm();
    view->GetFrame().OnCmdMsg(COvAnalysisViewUI::ID_SORT_BY_DATE, CN_COMMAND, nullptr, nullptr);
    probe.armed = false;
    ASSERT_TRUE(typed);
    afx::PumpPending();
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 5) << "End reached the Files pane";
    probe.DestroyWindow();
}
