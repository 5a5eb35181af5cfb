// The analysis-objects pane: its three value tables following the document, their rows, cell
// texts, selection, context menu, copies and exports.
#include "korvalis/document/AnalysisView.h"
#include "korvalis/document/CameraInfoWindow.h"

#include "afx/Clipboard.h"
#include "afx/Messages.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/CoordinateSystem.h"
#include "basalt/ScreenDPIInfo.h"
#include "com/HGlobal.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/document/DocumentPicture.h"
#include "korvalis/document/SelectionCommands.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/reports/DialogClipFormat.h"
#include "korvalis/reports/ExportFileFilter.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/KorvalisResources.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace quarnet;
using quarnet::testing::GradientImage;

namespace
{
// Drives the analysis pane offscreen against an in-memory document: objects are added and
// computed, an application message announces them, and the tests read back what the spots, lines
// and areas tables then show. The tables react to messages, so a test that changes links, values
// or image flags by hand sends the message that belongs to the change before it looks. Mouse
// clicks, menus and dialogs go the other way, from the Qt widgets to the document, the clipboard
// or a file. The clipboard, the application profile, the replaced clock and the installed picture
// tables reach beyond a single window, so the tests that use them set them up and give them back
// in a fixed order.
class PaneTestApp : public CWinApp
{
public:
    PaneTestApp() : CWinApp("AnalysisViewTest") {}
};

// A 32 x 24 gradient (280 K at the top left, 340 K at the bottom right) in a document, with the
// pane's view over it.
struct PaneFixture
{
    // Members are built in this order and destroyed in reverse: the root and the application exist
    // before any window or document, and outlive them.
    test::ScopedQuarnetRoot root;
    PaneTestApp app;
    CWnd host;
    ThermoDoc doc;
    // Owned by the fixture. A test that deletes the view itself must set this to null, or the
    // destructor would delete it a second time.
    CAnalysisView* view = nullptr;
    // Borrowed from the document, which is declared earlier and so outlives every use of it.
    AnalysisObjects* objects = nullptr;

    // The order matters: resources and the screen resolution are settled before a window is made,
    // and the image is in the document before the view is created. The view is handed no document;
    // it comes to the one that already exists.
    PaneFixture()
    {
        RegisterKorvalisResources();
        CScreenDPIInfo::Instance().SetDPI(96, 96);
        host.CreateEx(0, "PaneHost", "Analysis Objects", WS_POPUP | WS_VISIBLE, CRect(0, 0, 420, 260), nullptr, 0);
        // An EXPECT, because the fatal ASSERT macros return from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(doc.ShowLiveImage(GradientImage::Make(32, 24), 1));
        // Temperatures in the display unit, so value texts and titles carry it.
        doc.GetThermo()->m_valueFlags |= CThermo::vfTemperatureMetric;
        objects = doc.GetAnalysisObjects();
        view = MakeView(host);
    }
    // The view goes first, while its parent window still exists. Deleting null is harmless, which
    // covers the test that has already removed the pane.
    ~PaneFixture()
    {
        delete view;
        host.DestroyWindow();
    }
    // Creates the view through its runtime class, so the result is a base pointer and the cast
    // relies on the class named there. The caller owns the view and must delete it before
    // destroying the parent. Creation is checked with EXPECT, since ASSERT cannot be used in a
    // function that returns a value.
    static CAnalysisView* MakeView(CWnd& parent)
    {
        auto* made = static_cast<CAnalysisView*>(RUNTIME_CLASS(CAnalysisView)->CreateObject());
        EXPECT_TRUE(
            made->CreateEx(0, "KorvalisAnalysisView", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 420, 260), &parent, 2));
        return made;
    }
    // An object placed and computed as the tools leave it, then announced.
    template <class T> T* Add(T* object, int batch = 0)
    {
        // The announcement must come last: geometry needs the image rectangle, the calculation
        // needs the geometry, and the tables should find finished values when they hear of the
        // object. The pointer is returned for the test's use only; nothing in this fixture deletes
        // the object.
        objects->AddObject(object);
        object->UpdateGeometry(doc.GetImageRect());
        object->PrepareCalculation(doc.GetThermo());
        object->Calculate(doc.GetThermo());
        object->OnAdded();
        doc.SendAppMessage(AppMsg::ObjectAdded, batch, object);
        return object;
    }
    // With index -1 the spots come out as A, B, C in the order they are added; an index from
    // kFirstHotIndex on makes a sought spot such as "A!".
    AnaPointObj* Spot(CPoint at, int index = -1) { return Add(new AnaPointObj(doc.GetAnaObjectOwner(), index, at)); }
    // Links two objects and announces both ends, parameter 0 with the start and 1 with the end. If
    // the link is refused, ASSERT leaves only this function: no message is sent and the calling
    // test goes on.
    void Connect(AnaObject* from, AnaObject* to)
    {
        ASSERT_TRUE(from->Link(to, true));
        doc.SendAppMessage(AppMsg::ObjectsConnected, 0, from);
        doc.SendAppMessage(AppMsg::ObjectsConnected, 1, to);
    }
    CAnaSpotsView& Spots() { return view->GetSpotsView(); }
    // The texts of one column from top to bottom, asked of the grid rather than of the Qt widget;
    // an empty table gives an empty vector.
    static std::vector<CString> Column(const CEntryGrid& grid, int column)
    {
        std::vector<CString> texts;
        for (int row = 0; row < grid.GetItemCount(); ++row)
            texts.push_back(grid.GetItemText(row, column));
        return texts;
    }
    static std::vector<int> Images(const CEntryGrid& grid)
    {
        std::vector<int> images;
        for (int row = 0; row < grid.GetItemCount(); ++row)
            images.push_back(grid.GetItemImage(row));
        return images;
    }
    // Null if the window's widget is not a tree, so tests that go on to click check the result
    // first.
    static QTreeWidget* Tree(CWnd& grid) { return qobject_cast<QTreeWidget*>(afx::detail::WidgetOf(grid.m_hWnd)); }
    // The centre of a row in the coordinates of the tree's viewport, which is why clicks are sent
    // to the viewport and not to the tree. The row must exist.
    static QPoint RowPoint(CWnd& grid, int row)
    {
        QTreeWidget* tree = Tree(grid);
        return tree->visualItemRect(tree->topLevelItem(row)).center();
    }
    // Lets outstanding painting finish before the widget is grabbed, so the picture shows the
    // current state. Returns false when there is no widget or the file cannot be written.
    bool SaveGallery(const char* name)
    {
        view->UpdateWindow();
        afx::PumpPending();
        QWidget* widget = afx::detail::WidgetOf(view->m_hWnd);
        if (!widget)
            return false;
        std::filesystem::create_directories(QUARNET_GALLERY_DIR);
        return widget->grab().save(QString(QUARNET_GALLERY_DIR) + "/" + name, "PNG");
    }
};

std::vector<CString> Texts(std::initializer_list<const char*> texts)
{
    return std::vector<CString>(texts.begin(), texts.end());
}

// Binary mode keeps the "\r\n" line ends that the export test looks for. A file that cannot be
// opened reads as an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Empty when the clipboard cannot be opened or holds no text. The text is copied while the memory
// is locked; the handle stays the clipboard's and is not freed.
std::string ClipboardText()
{
    if (!OpenClipboard(nullptr))
        return std::string();
    std::string text;
    if (HANDLE data = GetClipboardData(CF_TEXT))
    {
        text = static_cast<const char*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// Records, after the tables heard each added object, whether the spots table draws.
class RedrawWatch : public AppMessageSubscriber
{
public:
    explicit RedrawWatch(CWnd& table) : AppMessageSubscriber(2), m_table(table) {}
    void OnAppMessage(const AppMessage& message) override
    {
        if (message.code == AppMsg::ObjectAdded)
            drawing.push_back(afx::detail::WidgetOf(m_table.m_hWnd)->updatesEnabled());
    }
    // One entry for each ObjectAdded message, in order: true if the table's widget had updates
    // enabled at that moment.
    std::vector<bool> drawing;

private:
    // Only a reference, so the table must outlive the watch.
    CWnd& m_table;
};
} // namespace

// Follows the row order through adding, connecting, disconnecting, removing and restarting. The
// sought spot is added second, yet its row stands after the ordinary spots and before the
// connections.
TEST(AnalysisView, ConnectionRowsFollowTheObjectRowsAndSoughtSpotsComeLast)
{
    PaneFixture f;
    AnaPointObj* a = f.Spot(CPoint(0, 0));
    AnaPointObj* hot = f.Spot(CPoint(31, 23), AnaPointObj::kFirstHotIndex);
    // On the gradient this point lies 27 of 31 + 23 = 54 steps from the top left corner, halfway
    // from 280 K to 340 K, hence the 310 K used below.
    AnaPointObj* b = f.Spot(CPoint(27, 0));
    AnaPointObj* c = f.Spot(CPoint(5, 5));
    f.Connect(a, b);
    f.Connect(a, c);
    const std::vector<CString> names = Texts({"A", "B", "C", "A!", "A - B", "A - C"});
    EXPECT_EQ(names, PaneFixture::Column(f.Spots(), 0));
    // Ordinary spots have image 0, sought spots 1 and connections 2, in the same order as the
    // names.
    EXPECT_EQ((std::vector<int>{0, 0, 0, 1, 2, 2}), PaneFixture::Images(f.Spots()));
    EXPECT_EQ(hot->GetName(true), CString("A!"));
    // 280 K and 310 K: the connection shows the difference without unit.
    EXPECT_EQ(CString("-30.0"), f.Spots().GetItemText(4, 1));
    const CString value = f.Spots().GetItemText(0, 1);
    // atof stops at the unit behind the number. 280 K is 6.85 degrees Celsius; one decimal can be
    // off by 0.05, and the tolerance adds a little for floating point.
    EXPECT_NEAR(std::atof(value.GetString()), 280.0 - 273.15, 0.051) << value.GetString();
    // Needed for the next check: with an empty unit it would compare two empty strings and pass
    // whatever the cell shows.
    ASSERT_FALSE(ValueUnit(f.doc.GetThermo()).IsEmpty());
    EXPECT_EQ(value.Right(ValueUnit(f.doc.GetThermo()).GetLength()), ValueUnit(f.doc.GetThermo()))
        << "object rows carry the unit";

    // A pane made afterwards fills itself from the document in the same order.
    {
        CWnd other;
        other.CreateEx(0, "PaneHost", "", WS_POPUP, CRect(0, 0, 300, 200), nullptr, 0);
        std::unique_ptr<CAnalysisView> second(PaneFixture::MakeView(other));
        EXPECT_EQ(names, PaneFixture::Column(second->GetSpotsView(), 0));
        EXPECT_EQ(0, second->GetLinesView().GetItemCount());
        // Released by hand so that the view is gone before its parent window is destroyed, as in
        // the fixture's destructor.
        second.reset();
        other.DestroyWindow();
    }

    // Disconnecting drops the connection row; removing an object drops its rows and renames.
    UnlinkFromAll(b, f.objects->GetObjects());
    // Sent for both former partners, with the same 0 and 1 as in Connect. Only b lost its links,
    // so the row for A and C stays.
    f.doc.SendAppMessage(AppMsg::ObjectsDisconnected, 0, a);
    f.doc.SendAppMessage(AppMsg::ObjectsDisconnected, 1, b);
    EXPECT_EQ(Texts({"A", "B", "C", "A!", "A - C"}), PaneFixture::Column(f.Spots(), 0));
    // No message is sent by the test here: removing the object has to reach the table by itself.
    // The remaining connection reads "A - B" now because its second spot was renamed.
    f.objects->RemoveObject(b);
    EXPECT_EQ(Texts({"A", "B", "A!", "A - B"}), PaneFixture::Column(f.Spots(), 0))
        << "C became B: renumbering refreshes every row";
    // The names alone could be stale texts; the key proves that row 1 stands for c and not for the
    // removed b.
    EXPECT_EQ(c, f.Spots().GetRowKey(1)->a);

    // The image set restarts: no rows, no document.
    f.doc.SendAppMessage(AppMsg::ImageSetRestarted, 0, nullptr);
    EXPECT_EQ(0, f.Spots().GetItemCount());
    EXPECT_EQ(nullptr, f.Spots().GetDocument());
}

// Compares cell texts with and without the image's corrections, then with and without a length
// calibration.
TEST(AnalysisView, CellsShowValuesInTheDisplayUnitAndOnlyTheCorrectionsTheImageSupports)
{
    // Checked before anything is built, because "20.0" and the differences below would read
    // otherwise in another unit.
    ASSERT_EQ(1, CurrentTemperatureUnitIndex()) << "the texts below are Celsius ones";
    PaneFixture f;
    AnaPointObj* a = f.Spot(CPoint(0, 0));
    AnaPointObj* b = f.Spot(CPoint(27, 0));
    f.Connect(a, b);
    auto* line = f.Add(new AnaProfObj(f.doc.GetAnaObjectOwner(), -1, e_ProfLine, CRect(0, 0, 1, 1)));
    // Add has already computed the line from the small rectangle it was made with. After the new
    // end points its geometry and values must be worked out again, in this order.
    line->SetEndPoints(POINT{0, 0}, POINT{10, 0});
    line->UpdateGeometry(f.doc.GetImageRect());
    line->Calculate(f.doc.GetThermo());
    // Columns 2 to 5 and rows 2 to 4, that is 4 x 3 = 12 pixels. At 0.5 mm a side each pixel
    // covers 0.25 square millimetres, which gives the 3 expected after calibration.
    f.Add(new AnaHistObj(f.doc.GetAnaObjectOwner(), -1, e_HistRect, CRect(2, 2, 6, 5)));
    CAnaLinesView& lines = f.view->GetLinesView();
    CAnaAreasView& areas = f.view->GetAreasView();

    // Without emissivity or ambient support those cells stay empty.
    f.doc.SendAppMessage(AppMsg::CompositeOrMaskChanged, 0, nullptr);
    EXPECT_EQ(CString(), f.Spots().GetItemText(0, 2));
    EXPECT_EQ(CString(), f.Spots().GetItemText(0, 3));
    EXPECT_EQ(CString(), lines.GetItemText(0, 4));
    EXPECT_EQ(CString(), lines.GetItemText(0, 5));
    EXPECT_EQ(CString(), areas.GetItemText(0, 4));

    // With them: the emissivity with two decimals, the ambient temperature in the display unit in
    // every table (20 degrees Celsius, not a number of another unit or precision).
    CThermo* thermo = f.doc.GetThermo();
    // Or-ed in, so the image's other flags stay. Writing to these fields tells nobody, so the
    // tables hear of it through the message sent after the values.
    thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient;
    thermo->m_emissivity = 0.95;
    // Already a Celsius value: the cells show it without the 273.15 that is taken off the pixel
    // temperatures.
    thermo->m_ambient = 20.0;
    f.doc.SendAppMessage(AppMsg::CompositeOrMaskChanged, 0, nullptr);
    EXPECT_EQ(CString("0.95"), f.Spots().GetItemText(0, 2));
    EXPECT_EQ(CString("20.0"), f.Spots().GetItemText(0, 3));
    // Row 2 is the connection, after the two spots. Both ends use the image's own corrections, so
    // the differences are 0.95 - 0.95 and 20.0 - 20.0.
    EXPECT_EQ(CString("0.00"), f.Spots().GetItemText(2, 2)) << "a connection shows the difference";
    EXPECT_EQ(CString("0.0"), f.Spots().GetItemText(2, 3));
    EXPECT_EQ(CString("0.95"), lines.GetItemText(0, 4));
    EXPECT_EQ(CString("20.0"), lines.GetItemText(0, 5));
    EXPECT_EQ(CString("20.0"), areas.GetItemText(0, 5));

    // Line values: minimum, maximum and average with the unit.
    double minimum = 0, maximum = 0, average = 0;
    // The expected texts are made from the line's own figures, so the checks hold the table to the
    // object and not to fixed numbers.
    line->GetMinMaxAvg(minimum, maximum, average);
    EXPECT_EQ(T2SU(thermo, minimum, -1, 1), lines.GetItemText(0, 1));
    EXPECT_EQ(T2SU(thermo, maximum, -1, 1), lines.GetItemText(0, 2));
    // Makes the two checks above meaningful: with equal values, swapped columns would go
    // unnoticed.
    EXPECT_LT(minimum, maximum);

    // The area column: 12 pixels; calibrated at half a millimetre per pixel, 3 square millimetres.
    EXPECT_EQ(CString("12"), areas.GetItemText(0, 6));
    EXPECT_EQ(CString("Area Pixels"), areas.GetColumnTitle(6));
    ASSERT_TRUE(f.doc.GetCoordinateSystem()->SetCoordinateSystem(0.5, 0.5, CCoordinateSystem::unitMillimeter));
    EXPECT_EQ(CString("3"), areas.GetItemText(0, 6));
    EXPECT_EQ(CString("Area Millimeters"), areas.GetColumnTitle(6));
    EXPECT_EQ(QString("Area Millimeters"), PaneFixture::Tree(areas)->headerItem()->text(6)) << "the header shows it";

    // Column titles carry the value name and unit.
    const CString unit = ValueUnit(thermo);
    EXPECT_EQ(CString("Temp. ") + unit, f.Spots().GetColumnTitle(1));
    EXPECT_EQ(CString("Min ") + unit, lines.GetColumnTitle(1));
    EXPECT_EQ(7, areas.GetColumnCount());
    EXPECT_EQ(6, lines.GetColumnCount());
    EXPECT_EQ(4, f.Spots().GetColumnCount());
}

// Uses a clock that moves only when told to, so the refresh limit can be checked to the
// millisecond.
TEST(AnalysisView, PastedObjectsRedrawOnceAndFramesRefreshAtMostTenTimesASecond)
{
    // Declared before the fixture so that the pane takes its very first time from this clock, and
    // the clock outlives the pane.
    test::SettableClock clock;
    PaneFixture f;
    AnaPointObj* a = f.Spot(CPoint(0, 0));
    std::vector<AnaObject*> pasted;
    for (int i = 0; i < 3; ++i)
        pasted.push_back(new AnaPointObj(f.doc.GetAnaObjectOwner(), -1, CPoint(3 + i, 3)));
    // The objects are in the list but not yet announced; FinishPaste sends the messages that the
    // watch below records.
    f.objects->AddObjects(pasted);
    {
        RedrawWatch watch(f.Spots());
        FinishPaste(&f.doc, nullptr, pasted);
        // Drawing is off while the first two objects are announced and on again by the time the
        // watch hears of the third, so the table paints once for the whole paste.
        EXPECT_EQ((std::vector<bool>{false, false, true}), watch.drawing);
    }
    EXPECT_EQ(4, f.Spots().GetItemCount());
    EXPECT_TRUE(afx::detail::WidgetOf(f.Spots().m_hWnd)->updatesEnabled());

    // A sequence playing a frame every 30 ms for a second.
    clock.Advance(200);
    const int before = f.Spots().GetFullRefreshCount();
    // 34 frames of 30 ms make 1020 ms. The first frame comes over 200 ms after the last refresh
    // and shows at once; after it every fourth frame is the first to reach 100 ms. That makes
    // frames 1, 5, 9 and so on to 33, nine refreshes, with one to spare on either side of the
    // limits below.
    for (int frame = 0; frame < 34; ++frame)
    {
        clock.Advance(30);
        f.doc.SendAppMessage(AppMsg::FramePresented, 1, nullptr);
    }
    const int refreshes = f.Spots().GetFullRefreshCount() - before;
    EXPECT_LE(refreshes, 10);
    EXPECT_GE(refreshes, 8);

    // A changed value shows with the first frame 100 ms after the last refresh, not before.
    CThermo* thermo = f.doc.GetThermo();
    const CString old = f.Spots().GetItemText(0, 1);
    thermo->m_temperatures[0] += 5.0;
    // The spot keeps its computed value, so changing the pixel beneath it shows only after a new
    // calculation.
    a->Calculate(thermo);
    clock.Advance(10);
    f.doc.SendAppMessage(AppMsg::FramePresented, 1, nullptr);
    f.doc.SendAppMessage(AppMsg::FramePresented, 1, nullptr);
    // The baseline. With the last refresh at frame 33, these two frames come 40 ms after it and
    // change nothing. The next comes at 70 ms and must not refresh either; the one after that
    // comes at 170 ms and must.
    const int refreshed = f.Spots().GetFullRefreshCount();
    clock.Advance(30);
    f.doc.SendAppMessage(AppMsg::FramePresented, 1, nullptr);
    EXPECT_EQ(refreshed, f.Spots().GetFullRefreshCount());
    clock.Advance(100);
    f.doc.SendAppMessage(AppMsg::FramePresented, 1, nullptr);
    EXPECT_NE(old, f.Spots().GetItemText(0, 1));
}

// Covers the frame that no later frame follows: it has to appear through a timer, or earlier if a
// picture is made of the table.
TEST(AnalysisView, AFrameThatCameWithinTheIntervalIsShownWhenTheIntervalEnds)
{
    test::SettableClock clock;
    PaneFixture f;
    AnaPointObj* a = f.Spot(CPoint(0, 0));
    CameraInfoWindow info;
    ASSERT_TRUE(info.Create(&f.host));
    InstallDocumentPictureInformation(&info);
    // The setter hands back what was installed before, so passing null and then restoring the
    // result is how the test gets at the current tables.
    IDocumentPictureTables* tables = SetDocumentPictureTables(nullptr);
    SetDocumentPictureTables(tables);
    ASSERT_NE(tables, nullptr);
    CThermo* thermo = f.doc.GetThermo();
    // The next frame of a quickly stepped sequence: its values, then the announcement.
    auto step = [&](ULONGLONG after)
    {
        // Each step raises the spot by 5 K, so every frame has a text of its own and an outdated
        // cell can be told from a current one.
        thermo->m_temperatures[0] += 5.0;
        a->Calculate(thermo);
        clock.Advance(after);
        f.doc.SendAppMessage(AppMsg::FramePresented, 1, nullptr);
    };
    auto shown = [&] { return f.Spots().GetItemText(0, 1); };
    step(200);
    const CString first = shown();
    const int afterFirst = f.Spots().GetFullRefreshCount();
    step(30);
    EXPECT_EQ(first, shown()) << "not yet: within the interval";
    // Lets due timers run; at 30 ms the catch-up must not be due yet.
    afx::PumpPending();
    EXPECT_EQ(first, shown());
    // 30 + 70 ms reaches the 100 ms interval exactly. Moving the clock is not enough: the timer's
    // work is done while messages are pumped.
    clock.Advance(70);
    afx::PumpPending();
    EXPECT_NE(first, shown()) << "caught up once the interval is over";
    EXPECT_EQ(afterFirst + 1, f.Spots().GetFullRefreshCount());
    clock.Advance(500);
    afx::PumpPending();
    EXPECT_EQ(afterFirst + 1, f.Spots().GetFullRefreshCount()) << "the catch-up runs once";

    // A picture printed within the interval carries the frame on show.
    step(0); // shown at once: the interval is long over
    const CString third = shown();
    step(10);
    EXPECT_EQ(third, shown());
    const COLORREF white = RGB(255, 255, 255);
    // Making the picture has to bring the table up to date first, since the frame of 10 ms ago is
    // still waiting for its timer.
    ASSERT_TRUE(tables->CreateSpotTable(nullptr, &white).has_value());
    EXPECT_NE(third, shown());
    clock.Advance(500);
    afx::PumpPending();
    // The three refreshes are the timer's catch-up, the frame shown at once and the one made for
    // the picture. A timer left behind would add a fourth during this pump.
    EXPECT_EQ(afterFirst + 3, f.Spots().GetFullRefreshCount()) << "printing caught up; no timer is left";
    // Taken out before the window is destroyed, so that no installed pointer to it remains for
    // later tests.
    InstallDocumentPictureInformation(nullptr);
    info.DestroyWindow();
}

// Watches which tab is in front while objects arrive one by one, while a collection is read, and
// when the tabs are clicked.
TEST(AnalysisView, NewObjectsBringTheirTabForwardExceptWhileACollectionLoads)
{
    PaneFixture f;
    EXPECT_EQ(CAnalysisView::kSpots, f.view->GetCurrentFamily());
    EXPECT_TRUE(f.Spots().IsWindowVisible());
    auto* line = f.Add(new AnaProfObj(f.doc.GetAnaObjectOwner(), -1, e_ProfLine, CRect(4, 4, 20, 4)));
    EXPECT_EQ(CAnalysisView::kLines, f.view->GetCurrentFamily());
    EXPECT_TRUE(f.view->GetLinesView().IsWindowVisible());
    EXPECT_FALSE(f.Spots().IsWindowVisible());
    EXPECT_EQ(1, f.view->GetLinesView().GetItemCount());
    // The images go on from those of the spots table: 3 for a line and, further down, 4 for a
    // rectangular area.
    EXPECT_EQ(3, f.view->GetLinesView().GetItemImage(0));
    (void)line;

    // Loading a collection leaves the tabs alone.
    f.doc.SendAppMessage(AppMsg::CollectionReadBegin, 0, nullptr);
    f.Add(new AnaHistObj(f.doc.GetAnaObjectOwner(), -1, e_HistRect, CRect(2, 2, 6, 5)));
    f.Spot(CPoint(1, 1));
    EXPECT_EQ(CAnalysisView::kLines, f.view->GetCurrentFamily());
    // Ends the quiet time begun above; the next new object brings its tab forward again.
    f.doc.SendAppMessage(AppMsg::CollectionRead, 0, nullptr);
    f.Add(new AnaHistObj(f.doc.GetAnaObjectOwner(), -1, e_HistRect, CRect(8, 8, 12, 12)));
    EXPECT_EQ(CAnalysisView::kAreas, f.view->GetCurrentFamily());
    EXPECT_EQ(CString("Area Pixels"), f.view->GetAreasView().GetColumnTitle(6)) << "titled from the start";
    // One area came during loading and one after it: loading holds back only the change of tab,
    // not the rows.
    EXPECT_EQ(2, f.view->GetAreasView().GetItemCount());
    EXPECT_EQ(4, f.view->GetAreasView().GetItemImage(0));
    EXPECT_TRUE(f.SaveGallery("analysis-objects-areas.png"));

    // A click on a tab shows its table.
    auto* bar = qobject_cast<QTabBar*>(afx::detail::WidgetOf(f.view->GetTabCtrl().m_hWnd));
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
    afx::PumpPending();
    EXPECT_EQ(CAnalysisView::kSpots, f.view->GetCurrentFamily());
    EXPECT_TRUE(f.Spots().IsWindowVisible());
    EXPECT_FALSE(f.view->GetAreasView().IsWindowVisible());
    // The spot added during loading is here, although its table was hidden at the time.
    EXPECT_EQ(1, f.Spots().GetItemCount());
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    afx::PumpPending();
    EXPECT_TRUE(f.view->GetLinesView().IsWindowVisible());
    EXPECT_TRUE(f.SaveGallery("analysis-objects-lines.png"));
}

// Checks both directions between table and document, a click that sets the active object and an
// active object that selects its row.
TEST(AnalysisView, AClickedRowMakesItsObjectActiveAndTheActiveObjectsRowIsSelected)
{
    PaneFixture f;
    AnaPointObj* a = f.Spot(CPoint(0, 0));
    AnaPointObj* b = f.Spot(CPoint(10, 10));
    f.Spot(CPoint(20, 5));
    f.Connect(a, b);
    QTreeWidget* tree = PaneFixture::Tree(f.Spots());
    ASSERT_NE(tree, nullptr);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, PaneFixture::RowPoint(f.Spots(), 1));
    afx::PumpPending();
    EXPECT_EQ(b, f.objects->GetActiveObject());
    // The click replaces the selection; b is the only object left in it.
    EXPECT_EQ(std::vector<AnaObject*>{b}, f.objects->GetSelection());

    // The active object changes in the document: its row becomes the selected one.
    f.objects->SetActiveObject(a, true, true);
    EXPECT_EQ(LVIS_SELECTED, f.Spots().GetItemState(0, LVIS_SELECTED));
    EXPECT_EQ(0u, f.Spots().GetItemState(1, LVIS_SELECTED));
    // Selecting a row normally makes its object active, so a selection made by the table itself
    // must not be taken for a user's click.
    EXPECT_EQ(a, f.objects->GetActiveObject()) << "selecting the row did not start another change";
    EXPECT_TRUE(f.SaveGallery("analysis-objects-spots.png"));

    // A connection row's object is the one that becomes active.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, PaneFixture::RowPoint(f.Spots(), 3));
    afx::PumpPending();
    EXPECT_EQ(a, f.objects->GetActiveObject());
}

// Every menu or dialog is answered by a script set up beforehand, because the command that opens
// it does not return until it is closed.
TEST(AnalysisView, ContextMenuCopiesAndExportsWhatTheTableShows)
{
    PaneFixture f;
    AnaPointObj* a = f.Spot(CPoint(0, 0));
    AnaPointObj* b = f.Spot(CPoint(27, 0));
    f.Connect(a, b);
    QTreeWidget* tree = PaneFixture::Tree(f.Spots());
    ASSERT_NE(tree, nullptr);

    // A right click offers the grid's commands; Copy puts the rows as text on the clipboard.
    {
        test::ModalScript script;
        script.PopupMenu(CAnaSpotsView::kCmdCopy);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, PaneFixture::RowPoint(f.Spots(), 0));
        const QPoint at = PaneFixture::RowPoint(f.Spots(), 0);
        // The context menu event is sent by hand, with the row's place both in the viewport and on
        // the screen.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &menu);
        afx::PumpPending();
        // Fatal, because the next lines index the first request.
        ASSERT_EQ(1u, script.Requests().size());
        std::vector<UINT> commands;
        for (const auto& item : script.Requests()[0].menuItems)
        {
            commands.push_back(item.id);
            EXPECT_TRUE(item.enabled) << item.id;
        }
        EXPECT_EQ((std::vector<UINT>{57634, 33313, 32910}), commands);
    }
    const std::string copied = ClipboardText();
    // Four columns, so three tabs. The last two cells are empty since this image supports neither
    // emissivity nor ambient temperature, and -30.0 is 280 K minus 310 K.
    const std::string row = std::string("A - B\t-30.0\t\t\r\n");
    EXPECT_NE(std::string::npos, copied.find(row)) << copied;

    // Copy Picture asks for the format and remembers the choice.
    {
        test::ModalScript script;
        script.Dialog(
            IDOK,
            [](CWnd& dialog)
            {
                EXPECT_EQ(BST_CHECKED, dialog.IsDlgButtonChecked(CDialogClipFormat::kBitmap));
                EXPECT_EQ(BST_UNCHECKED, dialog.IsDlgButtonChecked(CDialogClipFormat::kShowOnlyWithShift));
                QWidget* widget = afx::detail::WidgetOf(dialog.m_hWnd);
                ASSERT_NE(widget, nullptr);
                std::filesystem::create_directories(QUARNET_GALLERY_DIR);
                EXPECT_TRUE(widget->grab().save(QString(QUARNET_GALLERY_DIR) + "/clip-format-dialog.png"));
                QWidget* metafile = afx::detail::WidgetOf(dialog.GetDlgItem(CDialogClipFormat::kMetafile)->m_hWnd);
                // Near the left edge at mid height, where the button's mark is; the middle of a
                // wide control could lie beyond its text.
                QTest::mouseClick(metafile, Qt::LeftButton, Qt::NoModifier, QPoint(6, metafile->height() / 2));
                afx::PumpPending();
            });
        f.Spots().SendMessage(WM_COMMAND, CAnaSpotsView::kCmdCopyPicture, 0);
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ(CDialogClipFormat::IDD, script.Requests()[0].templateId);
    }
    // The metafile choice is stored as 1; the bitmap is 0, as the silent copy further down shows.
    EXPECT_EQ(1u, AfxGetApp()->GetProfileInt("Clipboard", "ClipFormat", 0));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
    CloseClipboard();
    // With the dialog switched off it copies at once, in the stored format.
    AfxGetApp()->WriteProfileInt("Clipboard", "ShowClipDialog", 0);
    // Set back from 1 to 0, so the bitmap found below can only come from the stored format and not
    // from the earlier choice.
    AfxGetApp()->WriteProfileInt("Clipboard", "ClipFormat", 0);
    {
        // A script without answers: this copy is expected to ask nothing.
        test::ModalScript script;
        f.Spots().SendMessage(WM_COMMAND, CAnaSpotsView::kCmdCopyPicture, 0);
    }
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    CloseClipboard();
    // Shift held brings the dialog back.
    QTest::keyPress(tree, Qt::Key_Shift);
    // Lets the key press be processed before the command looks at the keyboard. The release
    // further down is pumped too, so the export runs without Shift.
    afx::PumpPending();
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL);
        f.Spots().SendMessage(WM_COMMAND, CAnaSpotsView::kCmdCopyPicture, 0);
    }
    QTest::keyRelease(tree, Qt::Key_Shift);
    afx::PumpPending();

    // Export: the table formats, the shown texts written to the file chosen.
    test::TempDir dir;
    const std::string path = dir.File("spots.csv");
    {
        test::ModalScript script;
        // The 4 picks the fourth entry of the filter list, the CSV one.
        script.FileDialog({CString(path.c_str())}, 4);
        f.Spots().SendMessage(WM_COMMAND, CAnaSpotsView::kCmdExport, 0);
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ(CreateExportFileFilter(79).filter, script.Requests()[0].filter);
    }
    const std::string csv = ReadAll(path);
    // Builds each line from the cells as shown, with semicolons between them and none in front.
    // Empty cells keep their separators, so a dropped column would be noticed.
    for (int r = 0; r < f.Spots().GetItemCount(); ++r)
    {
        std::string line;
        for (int c = 0; c < f.Spots().GetColumnCount(); ++c)
            line += std::string(c ? ";" : "") + f.Spots().GetItemText(r, c).GetString();
        EXPECT_NE(std::string::npos, csv.find(line + "\r\n")) << line << "\n" << csv;
    }
    EXPECT_EQ(8u, AfxGetApp()->GetProfileInt("CONFIG", "LastFileFilter", 0)) << "the CSV entry is remembered";
    // The profile holds 8 and not the position; a newly made filter turns it back into entry 4.
    EXPECT_EQ(4, CreateExportFileFilter(79).index);

    // A path that cannot be written: a clear message, the table as it was.
    const std::string blocked = dir.File("missing-folder/spots.csv");
    {
        test::ModalScript script;
        // The folder is never created, so writing fails after the file dialog and the message box
        // needs an answer of its own.
        script.FileDialog({CString(blocked.c_str())}, 4).MessageBox(IDOK);
        f.Spots().SendMessage(WM_COMMAND, CAnaSpotsView::kCmdExport, 0);
        ASSERT_EQ(2u, script.Requests().size());
        // The second request is the message, and it has to name the path that failed; Find gives
        // -1 when the text is not there.
        EXPECT_NE(-1, script.Requests()[1].text.Find(blocked.c_str())) << script.Requests()[1].text.GetString();
    }
    EXPECT_FALSE(std::filesystem::exists(blocked));
    EXPECT_EQ(3, f.Spots().GetItemCount());
}

// Makes a picture table from the pane and then checks that the source ends with the pane.
TEST(AnalysisView, ThePaneSpotsTableFeedsTheDocumentPicture)
{
    PaneFixture f;
    f.Spot(CPoint(0, 0));
    CameraInfoWindow info;
    ASSERT_TRUE(info.Create(&f.host));
    InstallDocumentPictureInformation(&info);
    IDocumentPictureTables* tables = SetDocumentPictureTables(nullptr);
    SetDocumentPictureTables(tables);
    ASSERT_NE(tables, nullptr);
    const COLORREF white = RGB(255, 255, 255);
    // The colour is passed by address and comes back in the table. The result is optional, and
    // empty when no pane can supply rows.
    std::optional<DocumentPictureTable> table = tables->CreateSpotTable(nullptr, &white);
    ASSERT_TRUE(table.has_value());
    EXPECT_GT(table->size.cx, 0);
    EXPECT_GT(table->size.cy, 0);
    EXPECT_EQ(white, table->color);
    // Without the pane there is no spots table to picture.
    delete f.view;
    // Keeps the fixture's destructor from deleting the view again.
    f.view = nullptr;
    // The table is reached through a static function, so the pane must withdraw it when it goes,
    // or the picture code would be left with a dangling pointer.
    EXPECT_EQ(nullptr, CAnalysisView::GetPaneSpotsTable());
    EXPECT_FALSE(tables->CreateSpotTable(nullptr, &white).has_value());
    InstallDocumentPictureInformation(nullptr);
    info.DestroyWindow();
}
