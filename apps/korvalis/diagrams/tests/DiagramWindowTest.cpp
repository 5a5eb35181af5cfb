// The diagram windows shown offscreen: size classes and the saved record with its bad input, the
// factory's loading and retargeting, the context menu's object choice, value tables, printing
// geometry, the cursor commands and drags, the profile cross's companion, the envelope's scan
// commands, the document's commands, and gallery pictures.
#include "DiagramTestSupport.h"

#include "afx/ModalHook.h"
#include "afx/PrintDialog.h"
#include "basalt/AviManager.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt_desk/AviDialogs.h"
#include "com/HGlobal.h"
#include "com/Stream.h"
#include "gdi/DC.h"
#include "gdi/Metafile.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/CProfCrossObj.h"
#include "korvalis/diagrams/ThermoCommandTargetDiagrams.h"
#include "korvalis/diagrams/ZpDiagramWndEnvelope.h"
#include "korvalis/diagrams/ZpDiagramWndHistogram.h"
#include "korvalis/diagrams/ZpDiagramWndProfile.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/CollectionThermoFramePlace.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/reports/DiagramPictureRenderer.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

using namespace quarnet;
using namespace quarnet::diagramtest;
namespace fs = std::filesystem;

namespace
{
// Returns the window it was given, so a test can create, show and keep it in one expression. A
// failed creation is recorded as a test failure, but the pointer is returned all the same.
template <class Window> Window* Open(Window* window)
{
    EXPECT_TRUE(window->CreateAndShow(SWP_SHOWWINDOW));
    DiagramFrame::Pump();
    return window;
}

// The rectangle in the parent's client coordinates, which is how a child window's saved corner is
// expressed. A window without a parent keeps screen coordinates.
CRect WindowRect(CWnd* window)
{
    CRect r;
    window->GetWindowRect(&r);
    CWnd* parent = window->GetParent();
    if (parent)
        parent->ScreenToClient(&r);
    return r;
}

// Splits each line into cells and keeps empty ones, so that a test can address a table by row and
// column.
std::vector<std::vector<std::string>> ReadTable(const fs::path& path, char separator)
{
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line))
    {
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream s(line);
        while (std::getline(s, cell, separator))
            cells.push_back(cell);
        // getline reports no cell after a final separator. Adding it here makes "a;b;" three
        // cells, the last one empty, so the column count matches the file.
        if (!line.empty() && line.back() == separator)
            cells.push_back("");
        rows.push_back(cells);
    }
    return rows;
}

// Paints what is pending before the picture is taken, so tests also use it to bring a diagram's
// layout up to date. Without a widget behind the handle the image is null.
QImage Grab(CWnd* window)
{
    ::UpdateWindow(window->GetSafeHwnd());
    afx::PumpPending();
    QWidget* widget = afx::detail::WidgetOf(window->GetSafeHwnd());
    return widget ? widget->grab().toImage() : QImage();
}

bool SaveGallery(const QImage& image, const std::string& name)
{
    return test::SaveGalleryImage(image, name);
}

// Loads a record as the collection does, between the load's begin and end messages.
void LoadRecords(DiagramFrame& f, const std::vector<std::string>& records, int dpi = 96)
{
    CCollection collection(f.doc);
    // From here until the end message the factory is in its loading state, in which it ignores
    // changes of the current object.
    f.factory.OnAppMessage(AppMessage{AppMsg::CollectionReadBegin, 0, nullptr, &collection});
    for (const std::string& text : records)
    {
        CIStreamText in;
        in.OpenFromString(CString(text.c_str()), "test");
        // The resolution belongs to the stream and has to be set before the record is read, since
        // the coordinates are scaled by it.
        SetStreamDPI(&in, dpi);
        CString name;
        // A failed ASSERT leaves this helper but not the calling test, which is why the callers
        // check the number of windows before they index the list.
        ASSERT_TRUE(in.BeginRecordIn(name));
        IPersistentFactory* factory = IPersistentFactory::Find(name);
        ASSERT_NE(factory, nullptr) << name.GetString();
        IPersistentFactory::Create(factory, &in, nullptr);
    }
    f.factory.OnAppMessage(AppMessage{AppMsg::CollectionRead, 0, nullptr, &collection});
    DiagramFrame::Pump();
}

struct Diagrams : ::testing::Test
{
    // The resolution is shared by the whole process. Resetting it here also covers a test that
    // stops early at a failed ASSERT while 144 is set.
    void TearDown() override { CScreenDPIInfo::Instance().SetDPI(96, 96); }
};
} // namespace

TEST_F(Diagrams, SizeClassesFollowTheWindowAndSavedRecordsRestoreOrDrop)
{
    DiagramFrame f;
    TestLine* line = f.Add(f.classes.line);
    auto* window = Open(new CZpDiagramWndProfile(f.doc, line));
    EXPECT_EQ(window->CurrentSizeClass(), 1) << "a new window has the size of class 1";
    const CSize one = window->ClassWindowSize(1);
    window->SetWindowPos(nullptr, 0, 0, one.cx, one.cy, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(window->CurrentSizeClass(), 1);
    const CSize two = window->ClassWindowSize(2);
    // A class is reached when both width and height are large enough. Here the width would do for
    // class 2, but the height misses class 1 by one pixel, so class 0 is left.
    window->SetWindowPos(nullptr, 0, 0, two.cx + 40, one.cy - 1, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(window->CurrentSizeClass(), 0) << "one pixel lower than class 1, though wider than class 2";

    // The record: place, size class and object.
    window->SetWindowPos(nullptr, 30, 40, one.cx, one.cy, SWP_NOZORDER);
    COStreamText out;
    window->Save(&out);
    const std::string text = out.GetString().GetString();
    for (const char* key : {"left", "right", "top", "bottom", "size", "object_shape", "object_index"})
        EXPECT_NE(text.find(key), std::string::npos) << key;
    // The record's order is left, right, top, unlike the left, top, right of a CRect.
    EXPECT_LT(text.find("left"), text.find("right"));
    EXPECT_LT(text.find("right"), text.find("top"));
    // "line" is the name under which TestClasses registers the class; the record finds its object
    // again by this name and the index.
    EXPECT_NE(text.find("line"), std::string::npos) << text;
    // Closed before loading, so that the factory's list holds just the loaded windows and can be
    // indexed from 0.
    window->DestroyWindow();
    DiagramFrame::Pump();

    // Right and bottom 0: at the saved corner with the class size; "SIZE" 5 reads 2, -1 reads 0;
    // unknown keys are skipped; a record of no object is dropped.
    const std::string index = std::to_string(line->GetIndex());
    // The upper case "SIZE" shows that keys match in either case. The unknown "colour" stands
    // before the object keys, so skipping it has to consume its value too, or the object behind it
    // would be lost.
    LoadRecords(f, {"profile_window { left int {10} right int {0} top int {20} bottom int {0} SIZE int {5} "
                    "colour int {3} object_shape string {line} object_index int {" +
                        index + "} }",
                    "profile_window { left int {300} right int {0} top int {200} bottom int {0} size int {-1} "
                    "object_shape string {line} object_index int {" +
                        index + "} }",
                    "profile_window { left int {5} right int {0} top int {5} bottom int {0} size int {1} "
                    "object_shape string {nothing} object_index int {1} }"});
    ASSERT_EQ(f.factory.GetWindows().size(), 2u) << "the window without object is dropped";
    // The list keeps the order of the records, so the first window is the one saved with size 5.
    CZpDiagramWindow* big = f.factory.GetWindows()[0];
    CZpDiagramWindow* small = f.factory.GetWindows()[1];
    EXPECT_EQ(big->GetSavedSizeClass(), 2);
    EXPECT_EQ(small->GetSavedSizeClass(), 0);
    EXPECT_EQ(big->GetDiagram()->GetObject(), line);
    // Placed through the workspace grid, so within a grid step of the saved corner and class size.
    const CRect r = WindowRect(big);
    // The tolerance of 8 pixels allows for that grid; the unrounded numbers are checked through
    // GetSavedRect further down.
    EXPECT_NEAR(r.left, 10, 8);
    EXPECT_NEAR(r.top, 20, 8);
    EXPECT_NEAR(r.Width(), big->ClassWindowSize(2).cx, 8);
    EXPECT_NEAR(r.Height(), big->ClassWindowSize(2).cy, 8);
    EXPECT_NEAR(WindowRect(small).Width(), small->ClassWindowSize(0).cx, 8);
    EXPECT_NEAR(WindowRect(small).Height(), small->ClassWindowSize(0).cy, 8);
    big->DestroyWindow();
    small->DestroyWindow();
    DiagramFrame::Pump();

    // Written at 96 dots per inch, read at 144: coordinates times 1.5; a stream DPI of 0 reads as 96.
    CScreenDPIInfo::Instance().SetDPI(144, 144);
    // Right and bottom are not 0 this time, so the saved rectangle itself counts and not the class
    // size.
    LoadRecords(f, {"profile_window { left int {100} right int {500} top int {40} bottom int {300} size int {1} "
                    "object_shape string {line} object_index int {" +
                    index + "} }"});
    ASSERT_EQ(f.factory.GetWindows().size(), 1u);
    // 100 * 144 / 96 = 150 and 500 becomes 750; top and bottom go from 40 and 300 to 60 and 450.
    // CRect takes left, top, right, bottom.
    EXPECT_EQ(f.factory.GetWindows()[0]->GetSavedRect(), CRect(150, 60, 750, 450));
    f.factory.GetWindows()[0]->DestroyWindow();
    DiagramFrame::Pump();
    // Neither 0 nor a negative resolution can be divided by. Both fall back to 96 and give the
    // same factor of 1.5. These records also leave out the size key, which is therefore optional.
    for (const int dpi : {0, -20})
    {
        LoadRecords(f,
                    {"profile_window { left int {100} right int {500} top int {40} bottom int {300} "
                     "object_shape string {line} object_index int {" +
                     index + "} }"},
                    dpi);
        ASSERT_EQ(f.factory.GetWindows().size(), 1u);
        EXPECT_EQ(f.factory.GetWindows()[0]->GetSavedRect(), CRect(150, 60, 750, 450)) << dpi;
        f.factory.GetWindows()[0]->DestroyWindow();
        DiagramFrame::Pump();
    }
}

TEST_F(Diagrams, TheFactoryRetargetsOrRaisesOnlyOutsideALoad)
{
    DiagramFrame f;
    TestLine* first = f.Add(f.classes.line);
    TestLine* second = f.Add(f.classes.line);
    auto* window = Open(new CZpDiagramWndProfile(f.doc, first));
    // The search goes by window class, so an open profile window does not answer for a histogram.
    EXPECT_EQ(f.factory.FindWindowOfClass<CZpDiagramWndProfile>(), window);
    EXPECT_EQ(f.factory.FindWindowOfClass<CZpDiagramWndHistogram>(), nullptr);
    CCollection collection(f.doc);
    f.factory.OnAppMessage(AppMessage{AppMsg::CollectionReadBegin, 0, nullptr, &collection});
    // Both messages would concern the open window or its object outside a load. They go straight
    // to the factory, so nothing else can have caused a change.
    f.factory.OnAppMessage(AppMessage{AppMsg::CurrentObjectChanged, 0, second, nullptr});
    f.factory.OnAppMessage(AppMessage{AppMsg::ObjectAdded, 0, second, nullptr});
    EXPECT_EQ(window->GetDiagram()->GetObject(), first) << "nothing happens while a collection loads";
    EXPECT_EQ(f.factory.GetWindows().size(), 1u);
    f.factory.OnAppMessage(AppMessage{AppMsg::CollectionRead, 0, nullptr, &collection});
    // The same message that was ignored above now takes effect, which shows that the end message
    // has closed the loading state.
    f.factory.OnAppMessage(AppMessage{AppMsg::CurrentObjectChanged, 0, second, nullptr});
    EXPECT_EQ(window->GetDiagram()->GetObject(), second) << "retargeted after the load";
    // The search by object follows the retargeting: the existing window was reused and now answers
    // for the second line.
    EXPECT_EQ(f.factory.FindWindowForObject(second), window);
}

TEST_F(Diagrams, TheCaptionNamesLinkedLinesAndRemovalFallsBackOrCloses)
{
    DiagramFrame f;
    TestLine* line = f.Add(f.classes.line);
    TestLine* linked = f.Add(f.classes.line);
    // The link is made before the window opens, so the diagram starts with two curves.
    line->SetLinked(linked, true);
    auto* window = Open(new CZpDiagramWndProfile(f.doc, line));
    CString caption;
    window->GetWindowText(caption);
    // The expected text is built from the same title function, so it does not depend on how
    // objects are named. The next check pins the literal start, whose ten characters are "Profile
    // - ".
    EXPECT_EQ(caption, FormatObjectTitle("Profile", line) + " (" + linked->GetName(false) + ")");
    EXPECT_EQ(caption.Left(10), "Profile - ");
    // Temperature colours are only for a single curve.
    bool enabled = true, checked = true;
    // Both flags start as true, so the false expected below must come from QueryCommand.
    ASSERT_TRUE(window->QueryCommand(CZpDiagramWndProfile::kCmdTemperatureColors, enabled, checked));
    EXPECT_FALSE(enabled);
    auto* profile = dynamic_cast<CZpDiagramProfile*>(window->GetDiagram());
    ASSERT_EQ(profile->GetProfileSources().size(), 2u);
    // The linked line's source comes first and the shown line's is the main one. Colours are
    // stored as 0xBBGGRR, so 0x5050C0 is a muted red with red 0xC0, and 0x808080 is a mid grey.
    EXPECT_EQ(profile->GetProfileSources()[0]->GetCurveColor(), 0x808080u);
    EXPECT_EQ(profile->GetMainProfileSource()->GetCurveColor(), 0x5050C0u);

    // The linked line goes: its source leaves and the caption loses its name.
    window->OnAppMessage(AppMessage{AppMsg::ObjectRemoving, 0, linked, nullptr});
    window->GetWindowText(caption);
    EXPECT_EQ(caption, FormatObjectTitle("Profile", line));
    // The shown line goes with no other line: the window closes.
    const HWND hwnd = window->GetSafeHwnd();
    // The message above told the window about the removal but took nothing out of the document.
    // The state bit marks the linked line as gone, or the window could fall back to it instead of
    // closing.
    linked->SetStateBit(AnaObject::e_StateRemoved, true);
    window->OnAppMessage(AppMessage{AppMsg::ObjectRemoving, 0, line, nullptr});
    DiagramFrame::Pump();
    // The handle is compared, not the window pointer, because the window object may no longer
    // exist after closing.
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST_F(Diagrams, TheObjectChoiceListsTheFirstNineAcceptedObjects)
{
    DiagramFrame f;
    std::vector<TestArea*> areas;
    for (int i = 0; i < 12; ++i)
        areas.push_back(f.Add(f.classes.area));
    f.Add(f.classes.line);
    // The sixth of twelve areas: inside the nine that can be listed, and not the first, so that a
    // check on it cannot come from a default.
    auto* window = Open(new CZpDiagramWndHistogram(f.doc, areas[5]));
    const std::vector<AnaObject*> choices = window->SelectableObjects();
    ASSERT_EQ(choices.size(), 9u);
    for (size_t i = 0; i < choices.size(); ++i)
        EXPECT_EQ(choices[i], areas[i]);
    bool enabled = false, checked = false;
    // The choices have consecutive command ids from 1006 to 1014. The shown object, areas[5], is
    // therefore 1011, and 1014 is the ninth and last.
    window->QueryCommand(1006 + 5, enabled, checked);
    EXPECT_TRUE(enabled && checked) << "the window's object carries the check";
    window->QueryCommand(1014, enabled, checked);
    EXPECT_TRUE(enabled);

    // The menu is tracked with its choices; picking the third shows it and makes it active.
    // The menu belongs to the main window, which routes its items to the active child: a right
    // click activates the window first.
    f.main->MDIActivate(window);
    {
        test::ModalScript script;
        // 1008 is 1006 + 2 and so stands for areas[2]. The answer has to be in place before the
        // message is sent, as the menu runs inside SendMessage.
        script.PopupMenu(1008);
        // The position (-1, -1) is what Windows sends for a menu opened from the keyboard, so no
        // mouse position is involved.
        window->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window->GetSafeHwnd()), MAKELPARAM(-1, -1));
        DiagramFrame::Pump();
    }
    EXPECT_EQ(window->GetDiagram()->GetObject(), areas[2]);
    EXPECT_EQ(f.doc->GetAnalysisObjects()->GetActiveObject(), areas[2]);
}

TEST_F(Diagrams, ValueTablesHoldHeadingsAndColumnsPerSource)
{
    DiagramFrame f(16, 12);
    test::TempDir dir;
    TestArea* area = f.Add(f.classes.area);
    // Five evenly spaced values, each falling into a bin of its own, so the table has five value
    // lines.
    area->values = {20, 22, 24, 26, 28};
    auto* histogram = Open(new CZpDiagramWndHistogram(f.doc, area));
    const fs::path hist = fs::path(dir.Path()) / "h.txt";
    ASSERT_TRUE(histogram->ExportToFile(CString(hist.string().c_str()), 4));
    auto rows = ReadTable(hist, '\t');
    // Four heading lines come before the values, and row 3 holds the column headings. Checking the
    // count first keeps the indexing below within the table.
    ASSERT_GE(rows.size(), 9u);
    EXPECT_EQ(rows[0][0], "Histogram");
    // The heading line ends in a separator, hence a third cell that is empty.
    ASSERT_EQ(rows[3].size(), 3u);
    EXPECT_EQ(rows[3][1], "Density %");
    EXPECT_EQ(rows[3][2], "");
    EXPECT_EQ(rows.size(), 4u + 5u) << "one line per non-empty bin";

    AnaHistObj* rect = f.Add(f.classes.rect);
    // Columns 2 to 5 and rows 3 to 5: right and bottom are exclusive, so the area is 4 wide and 3
    // high.
    rect->SetRect(CRect(2, 3, 6, 6));
    auto* envelope = Open(new CZpDiagramWndEnvelope(f.doc, rect));
    const fs::path env = fs::path(dir.Path()) / "e.csv";
    ASSERT_TRUE(envelope->ExportData(CString(env.string().c_str()), true));
    // The columns are separated by tabs even though the file is called .csv.
    rows = ReadTable(env, '\t');
    ASSERT_GE(rows.size(), 5u);
    ASSERT_EQ(rows[3].size(), 4u);
    // rfind with start position 0 can match at the beginning only, so this tests for a prefix.
    EXPECT_EQ(rows[3][1].rfind("L: ", 0), 0u);
    EXPECT_EQ(rows[3][2].rfind("U: ", 0), 0u);
    EXPECT_FALSE(envelope->ExportToFile("x", 16)) << "a format not in the table";

    // Two profiles of 3 and 5 samples: the shorter one's columns are empty at the end.
    TestLine* line = f.Add(f.classes.line);
    TestLine* linked = f.Add(f.classes.line);
    line->SetLinked(linked, true);
    linked->samples = {1, 2, 3};
    auto* profile = Open(new CZpDiagramWndProfile(f.doc, line));
    const fs::path prof = fs::path(dir.Path()) / "p.txt";
    ASSERT_TRUE(profile->ExportData(CString(prof.string().c_str()), true));
    rows = ReadTable(prof, '\t');
    // The longer profile sets the number of lines: four headings and five samples.
    ASSERT_EQ(rows.size(), 4u + 5u);
    // Row 8 is the fifth sample, as 8 - 4 = 4 counted from 0. The linked line's columns come first
    // and are empty there; column 3 holds the shown line's position, counted from 1. Row 6 is the
    // third sample, the linked line's last.
    EXPECT_EQ(rows[8][0], "") << "the linked line has three samples";
    EXPECT_EQ(rows[8][3], "5");
    EXPECT_EQ(rows[6][0], "3");

    // A file that cannot be written answers false.
    EXPECT_FALSE(profile->ExportData(CString((fs::path(dir.Path()) / "no" / "t.txt").string().c_str()), true));
}

TEST_F(Diagrams, APrintedPageKeepsItsMarginsAndGap)
{
    int gap = 0;
    // An A4 page at 600 dots per inch. The margin m is half an inch, 300 pixels; the left one is
    // 1.5 m = 450 and the gap is m / 10 = 30.
    const CRect page = CZpDiagramWindow::PrintableRect(4960, 7016, 600, gap);
    EXPECT_EQ(page.left, 450);
    EXPECT_EQ(page.top, 300);
    EXPECT_EQ(page.right, 4960 - 300);
    EXPECT_EQ(page.bottom, 7016 - 300);
    EXPECT_EQ(gap, 30);

    DiagramFrame f;
    TestLine* line = f.Add(f.classes.line);
    // A marker gives the page a cursor to print as well.
    line->AddMarker(2);
    auto* window = Open(new CZpDiagramWndProfile(f.doc, line));
    // Drawn into a page of 75 dots per inch: the diagram keeps its box and its aspect.
    const CSize size(620, 877);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size.cx;
    // A negative height makes the first row in memory the top one.
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc.GetSafeHdc(), bitmap);
    dc.FillSolidRect(0, 0, size.cx, size.cy, RGB(255, 255, 255));
    const CRect box = window->DrawPrintPage(&dc, size, 75, 75);
    // Half of 75 is cut to m = 37, and 1.5 * 37 = 55.5 is cut to 55.
    EXPECT_EQ(box.left, 55) << "1.5 m with m = 37";
    // 694 to 230 is about 3.02; the tolerance takes up the rounding of the box to whole pixels.
    EXPECT_NEAR(double(box.Width()) / box.Height(), 694.0 / 230, 0.02);
    // Looks at every second pixel in both directions, which is enough to tell a drawn diagram from
    // an empty box. The mask leaves the three colour bytes.
    int drawn = 0;
    for (int y = box.top; y < box.bottom; y += 2)
        for (int x = box.left; x < box.right; x += 2)
            drawn += (dc.GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFFu;
    EXPECT_GT(drawn, 100) << "the diagram is drawn into the box";
    // The bitmap must be out of the device context before it can be deleted.
    SelectObject(dc.GetSafeHdc(), old);
    DeleteObject(bitmap);
}

namespace
{
bool HavePdfTools()
{
    // Asks for the version and looks at the exit status alone; the output is thrown away.
    return std::system("pdftoppm -v >/dev/null 2>&1") == 0;
}

// A strip of a PDF page rendered at 600 dots per inch, in grey.
QImage PdfStrip(const std::string& pdf, const std::string& png, int top, int height)
{
    // With -singlefile the tool appends ".png" to the name itself, so the four characters of the
    // extension are cut off first.
    const std::string prefix = png.substr(0, png.size() - 4);
    // The crop is given in pixels at 600 dots per inch. One image pixel is thus one printer pixel,
    // and row n of the strip is row top + n of the page.
    const std::string cmd = "pdftoppm -r 600 -gray -png -singlefile -x 0 -y " + std::to_string(top) + " -W 4960 -H " +
                            std::to_string(height) + " '" + pdf + "' '" + prefix + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
        return QImage();
    return QImage(QString::fromStdString(png));
}

bool Ink(const QImage& image, int x, int y)
{
    // The limit lies above mid grey, so that the smoothed edge of a thin line still counts as ink.
    return qGray(image.pixel(x, y)) < 160;
}

// The rows of a rule across the printable width (dark at a quarter, the middle and three quarters).
std::vector<int> RuleRows(const QImage& strip)
{
    // Asking for ink at three distant columns in the same row keeps letters from being taken for a
    // rule. The strip has to be wider than 3500 pixels.
    std::vector<int> rows;
    for (int y = 0; y < strip.height(); ++y)
        if (Ink(strip, 1500, y) && Ink(strip, 2500, y) && Ink(strip, 3500, y))
            rows.push_back(y);
    return rows;
}
} // namespace

TEST_F(Diagrams, APageAt600DpiPrintsToPdfWithItsMarginsAndGap)
{
    // The test reads the PDF back as pixels, which needs the external tool, so it is skipped
    // rather than failed without it.
    if (!HavePdfTools())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    DiagramFrame f;
    TestLine* line = f.Add(f.classes.line);
    line->samples = {20, 24, 31, 35, 33, 29, 27, 30, 34, 38, 36, 31, 28, 26, 25};
    line->AddMarker(4);
    auto* window = Open(new CZpDiagramWndProfile(f.doc, line));
    // The application's printer prints A4 at 600 dots per inch.
    gdi::PrinterSettings settings;
    settings.dpi = 600;
    // Printer name and page settings are given to the application in advance, so the print dialog
    // only has to be confirmed.
    f.app.SelectPrinter(afx::MakeDevNamesBlock("", gdi::kPdfPrinterName, ""), afx::MakeDevModeBlock(settings));
    test::TempDir dir;
    const std::string pdf = dir.File("diagram.pdf");
    {
        test::ModalScript script;
        // The script confirms the dialog and supplies the output path, so printing ends in a file
        // of the temporary directory.
        script.PrintDialog(IDOK, pdf.c_str());
        window->RunCommand(CZpDiagramWindow::kCmdPrint);
        ASSERT_EQ(script.Requests().size(), 1u);
    }
    ASSERT_TRUE(fs::exists(pdf));

    // The header strip: the picture's path from the top margin on, the rule g below it, both from
    // the left margin at 1.5 m to m before the right edge.
    const QImage head = PdfStrip(pdf, dir.File("head.png"), 0, 700);
    ASSERT_FALSE(head.isNull());
    const std::vector<int> headRule = RuleRows(head);
    // The list must have entries before front and back are used.
    ASSERT_FALSE(headRule.empty());
    EXPECT_LE(headRule.back() - headRule.front(), 2) << "a pen of 2 printer pixels";
    const int rule = headRule.front();
    int left = 0;
    // Walks inwards from both page edges along the rule's row; the first ink met on each side is
    // an end of the rule.
    while (left < head.width() && !Ink(head, left, rule))
        ++left;
    int right = head.width() - 1;
    while (right > 0 && !Ink(head, right, rule))
        --right;
    EXPECT_NEAR(left, 450, 2);
    EXPECT_NEAR(right, 4960 - 300, 2);
    // Any ink above the rule belongs to the header text. The search stops a row early, so that a
    // smoothed upper edge of the rule is not taken for text.
    int textTop = -1, textBottom = -1, textLeft = head.width();
    for (int y = 0; y < rule - 1; ++y)
        for (int x = 0; x < head.width(); ++x)
            if (Ink(head, x, y))
            {
                if (textTop < 0)
                    textTop = y;
                textBottom = y;
                textLeft = std::min(textLeft, x);
            }
    ASSERT_GE(textTop, 0) << "the header is printed";
    EXPECT_GE(textTop, 300);
    // Allows for the blank space a glyph has on its left side.
    EXPECT_NEAR(textLeft, 450, 12);
    // The rule lies a gap of 30 below the text line (the descenders end just above the line's foot).
    EXPECT_GE(rule - textBottom, 30);
    EXPECT_LE(rule - textBottom, 30 + 12);

    // The footer's rule lies as far above the bottom margin as the header's below the top one.
    const int footTop = 7016 - 700;
    const QImage foot = PdfStrip(pdf, dir.File("foot.png"), footTop, 700);
    ASSERT_FALSE(foot.isNull());
    const std::vector<int> footRule = RuleRows(foot);
    ASSERT_FALSE(footRule.empty());
    // Both sides are distances from a margin to the outer edge of a rule. If the header's rule
    // began at row 420, 120 below its margin, the footer's would have to end at page row 6716 -
    // 120 = 6596, which is row 280 of a strip starting at 6316.
    EXPECT_NEAR((7016 - 300) - (footTop + footRule.back()), rule - 300, 2);

    // The printed page for the gallery.
    fs::create_directories(QUARNET_GALLERY_DIR);
    const std::string gallery = std::string(QUARNET_GALLERY_DIR) + "/diagram_printed_page";
    // At 75 dots per inch the page shrinks by 8 to about 620 by 877 pixels, the size used for the
    // page drawn in memory above.
    EXPECT_EQ(std::system(("pdftoppm -r 75 -png -singlefile '" + pdf + "' '" + gallery + "' 2>/dev/null").c_str()), 0);
}

TEST_F(Diagrams, VideoExportDrawsTheDiagramForEachFrameThroughTheVideoExport)
{
    DiagramFrame f;
    TestLine* line = f.Add(f.classes.line);
    auto* window = Open(new CZpDiagramWndProfile(f.doc, line));

    // A frame of the video: the diagram at the frame's size, rows top-down, no alpha.
    AviExporterDrawerDiagram drawer(line, window->GetDiagram());
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(drawer.DrawFrame(f.doc, 320, 120, pixels));
    ASSERT_EQ(pixels.size(), 320u * 120u);
    // The top byte of a pixel is the alpha and stays 0, so the comparison with 0xFFFFFF below can
    // be exact.
    EXPECT_EQ(pixels[0] & 0xFF000000u, 0u);
    const size_t white = static_cast<size_t>(std::count(pixels.begin(), pixels.end(), 0xFFFFFFu));
    EXPECT_GT(white, pixels.size() / 4) << "the background";
    EXPECT_LT(white, pixels.size()) << "the diagram is drawn";
    // Refused are a zero width, a negative height and a very long side. The last has just a
    // million pixels, so it is not an unusual picture by its area.
    for (const auto& [w, h] : std::initializer_list<std::pair<int, int>>{{0, 120}, {320, -1}, {100000, 10}})
        EXPECT_FALSE(drawer.DrawFrame(f.doc, w, h, pixels)) << w << " x " << h;

    // The export command offers the video beside the pictures and tables; choosing it asks for the
    // frame rate and writes one frame of the diagram per image of the set, its width taken to a
    // step of 4.
    ASSERT_TRUE(f.doc->GetImageSequence()->AppendFrames({CRefcountPtr<CPreloadImage>(new GradientImage(64, 48)),
                                                         CRefcountPtr<CPreloadImage>(new GradientImage(64, 48))},
                                                        1));
    test::TempDir dir;
    f.main->MDIActivate(window);
    test::ModalScript script;
    // The answers are used up in the order in which the export asks: the file with the fifth
    // filter, the frame rate, then a closing message.
    script.FileDialog({CString(dir.File("d.avi").c_str())}, 5).Dialog(IDOK).MessageBox(IDOK);
    window->RunCommand(CZpDiagramWindow::kCmdExport);
    ASSERT_EQ(script.Requests().size(), 3u);
    // A filter is a pair of description and pattern, each ended by a bar.
    EXPECT_NE(std::string(script.Requests()[0].filter.GetString()).find("Avi Files (*.avi)|*.avi|"), std::string::npos);
    EXPECT_EQ(CDialogFrameRate::IDD, script.Requests()[1].templateId);
    AviManager video(dir.File("d.avi").c_str());
    // Two images were appended to the set, so the video has two frames.
    EXPECT_EQ(2u, video.GetFileInfo().length);
    EXPECT_EQ(0u, video.GetFileInfo().width % 4);
}

TEST_F(Diagrams, PicturesComeFromTheRendererOnTheReportBackground)
{
    DiagramFrame f;
    TestLine* line = f.Add(f.classes.line);
    auto* window = Open(new CZpDiagramWndProfile(f.doc, line));
    CZpDiagram* diagram = window->GetDiagram();
    // Red, green and blue all differ, so a swapped channel would show in the comparison below.
    const COLORREF report = RGB(250, 240, 10);
    f.app.WriteProfileInt("Report", "background", 1);
    f.app.WriteProfileInt("Report", "background_color", static_cast<int>(report));
    // Gives the window's colorer a known style. Rendering uses the report's background instead and
    // must leave this style in place, which is checked after the loop.
    diagram->GetColorer()->SetStyle(0, RGB(1, 2, 3));

    // Videos widen the picture by its width modulo 4; other outputs keep the size.
    for (const auto& [width, step, expected] :
         std::initializer_list<std::tuple<int, int, int>>{{102, 4, 104}, {101, 4, 102}, {100, 4, 100}, {101, 1, 101}})
    {
        // The remainder is added to the width: 102 % 4 = 2 gives 104 and 101 % 4 = 1 gives 102.
        // With step 1 the remainder is always 0, so 101 stays.
        DiagramPictureRenderer renderer(line, diagram, CSize(width, 60));
        CRect outer;
        HBITMAP bitmap = renderer.RenderBitmap(window, step, &outer);
        ASSERT_NE(nullptr, bitmap) << width;
        // GetObject fills a DIBSECTION, with the address of the pixels, for a DIB section; a plain
        // bitmap would return a smaller size and fail the check.
        DIBSECTION section{};
        ASSERT_EQ(static_cast<int>(sizeof(section)), ::GetObject(bitmap, sizeof(section), &section));
        EXPECT_EQ(expected, section.dsBm.bmWidth) << width << " step " << step;
        EXPECT_EQ(60, section.dsBm.bmHeight);
        EXPECT_EQ(CRect(0, 0, expected, 60), outer);
        // Rows of 32-bit pixels need no padding, so index expected + 1 is the second pixel of the
        // second row, one pixel in from both edges.
        const auto* pixels = static_cast<const uint32_t*>(section.dsBm.bmBits);
        // The caption strip's corner shows the report background (the pixels are BGR).
        const uint32_t corner = pixels[static_cast<size_t>(expected) + 1] & 0xFFFFFFu;
        // A COLORREF holds red in its lowest byte and a pixel holds blue there, so red and blue
        // change places: RGB(250, 240, 10) is looked for as 0xFAF00A.
        EXPECT_EQ(RGB(GetBValue(report), GetGValue(report), GetRValue(report)), corner);
        ::DeleteObject(bitmap);
    }
    EXPECT_EQ(0, diagram->GetColorer()->GetStyle()) << "the window keeps its own look";
    EXPECT_EQ(RGB(255, 255, 255), diagram->GetColorer()->GetBackground());

    // Picture files of the window's export decode at the diagram's size; the metafile holds the
    // picture at its size in 0.01 mm.
    test::TempDir dir;
    const CSize client = window->GetStyler()->GetClientRect().Size();
    for (const auto& [format, name] : std::initializer_list<std::pair<int, const char*>>{{1, "d.png"}, {2, "d.jpg"}})
    {
        ASSERT_TRUE(window->ExportToFile(CString(dir.File(name).c_str()), format)) << name;
        const QImage decoded(QString::fromStdString(dir.File(name)));
        EXPECT_EQ(QSize(client.cx, client.cy), decoded.size()) << name;
    }
    ASSERT_TRUE(window->ExportToFile(CString(dir.File("d.emf").c_str()), 64));
    HENHMETAFILE metafile = ::GetEnhMetaFile(dir.File("d.emf").c_str());
    ASSERT_NE(nullptr, metafile);
    ENHMETAHEADER header{};
    ASSERT_GT(::GetEnhMetaFileHeader(metafile, sizeof(header), &header), 0u);
    // An inch is 2540 hundredths of a millimetre, so at 96 dots per inch a picture 480 pixels wide
    // is 12700 units, or 127 mm.
    EXPECT_EQ(MulDiv(client.cx, 2540, 96), header.rclFrame.right - header.rclFrame.left);
    ::DeleteEnhMetaFile(metafile);

    // Into a stream: a PNG, or the metafile's bytes whole.
    for (const int format : {1, 64})
    {
        ::IStream* stream = nullptr;
        // TRUE lets the stream free its memory on the last Release, so nothing else has to be
        // freed.
        ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
        EXPECT_TRUE(DiagramPictureRenderer(line, diagram, CSize(80, 50)).SaveToStream(format, stream)) << format;
        // Seeking to the end tells the number of bytes written. The position then has to go back
        // to the start, or Read would return nothing.
        ULARGE_INTEGER size{};
        LARGE_INTEGER zero{};
        stream->Seek(zero, STREAM_SEEK_END, &size);
        std::vector<BYTE> bytes(static_cast<size_t>(size.QuadPart));
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        ULONG read = 0;
        stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
        stream->Release();
        if (format == 1)
            EXPECT_EQ(QSize(80, 50), QImage::fromData(bytes.data(), static_cast<int>(bytes.size())).size());
        else
        {
            // Makes a metafile of its own from the bytes, which succeeds only if they form a whole
            // one; the handle is deleted separately.
            HENHMETAFILE copy = ::SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
            EXPECT_NE(nullptr, copy);
            ::DeleteEnhMetaFile(copy);
        }
    }
    // An unknown format is refused even without a stream, so the format has to be checked before
    // anything is written.
    EXPECT_FALSE(DiagramPictureRenderer(line, diagram, CSize(80, 50)).SaveToStream(16, nullptr));
}

TEST_F(Diagrams, TheContextMenuListsItsCommandsWithStatesAndThePicture)
{
    DiagramFrame f;
    f.Add(f.classes.area);
    // The second area is the one shown, so the check mark must be on the second choice. The line
    // added next does not appear in the menu, as a histogram takes no lines.
    TestArea* other = f.Add(f.classes.area);
    f.Add(f.classes.line);
    auto* window = Open(new CZpDiagramWndHistogram(f.doc, other));
    // The command switches the table over, so it may run only while the table is hidden; otherwise
    // it would hide it.
    if (!window->GetShowTable())
        window->RunCommand(CZpDiagramWindow::kCmdShowDetails);
    f.main->MDIActivate(window);
    afx::ModalRequest shown;
    {
        test::ModalScript script;
        // 0 closes the menu without a choice; the script still records what was offered.
        script.PopupMenu(0);
        window->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window->GetSafeHwnd()), MAKELPARAM(-1, -1));
        DiagramFrame::Pump();
        ASSERT_EQ(script.Requests().size(), 1u);
        // Copied out, because the script ends with this block while the items are needed until the
        // end of the test.
        shown = script.Requests()[0];
    }
    std::vector<UINT> ids;
    for (const auto& item : shown.menuItems)
        ids.push_back(item.id);
    // The histogram's own item sits in a group of its own after the scale items.
    EXPECT_EQ(ids, (std::vector<UINT>{32929, 33298, 33299, 1021, 57634, 33471, 32910, 33304, 1006, 1007}));
    // The id has to be in the menu, as the result of the search is dereferenced directly.
    const auto item = [&](UINT id) {
        return *std::find_if(shown.menuItems.begin(), shown.menuItems.end(),
                             [id](const auto& m) { return m.id == id; });
    };
    EXPECT_TRUE(item(33304).checked) << "the table is shown";
    EXPECT_FALSE(item(1006).checked);
    EXPECT_TRUE(item(1007).checked) << "the window's object";

    // The picture: the menu as shown, with the object choice opened beside it.
    QMenu menu;
    QMenu* choices = nullptr;
    QAction* choiceAction = nullptr;
    for (const auto& entry : shown.menuItems)
    {
        const bool object =
            entry.id >= CZpDiagramWindow::kCmdSelectFirst && entry.id <= CZpDiagramWindow::kCmdSelectLast;
        // The recorded items carry no separators, so each group is opened again before the item
        // that starts it. The object choices get a single one, before their submenu is made.
        if (entry.id == 33298 || entry.id == 1021 || entry.id == 57634 || entry.id == 33304 || (object && !choices))
            menu.addSeparator();
        if (object && !choices)
        {
            choices = new QMenu("Select Object", &menu);
            choiceAction = menu.addMenu(choices);
        }
        QAction* action = (object ? choices : &menu)->addAction(QString::fromUtf8(entry.text.GetString()));
        action->setEnabled(entry.enabled);
        // Items without a check mark are not made checkable, so they show no empty box.
        action->setCheckable(entry.checked);
        action->setChecked(entry.checked);
    }
    ASSERT_NE(choices, nullptr);
    // The menus are never shown on screen, so their layout has to be computed before they can be
    // grabbed.
    menu.adjustSize();
    choices->adjustSize();
    const QImage main = menu.grab().toImage();
    const QImage sub = choices->grab().toImage();
    const int subTop = menu.actionGeometry(choiceAction).top();
    // The submenu overlaps the menu by 4 pixels and starts level with its entry. Widths of 200 and
    // 120 give a picture 316 wide with the submenu at 196; the height reaches to the lower of the
    // two ends.
    QImage picture(main.width() + sub.width() - 4, std::max(main.height(), subTop + sub.height()),
                   QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and the corners beside the menus are not painted
    // afterwards.
    picture.fill(Qt::transparent);
    {
        // The painter has to be finished before the picture is saved, hence the block.
        QPainter painter(&picture);
        painter.drawImage(0, 0, main);
        painter.drawImage(main.width() - 4, subTop, sub);
    }
    fs::create_directories(QUARNET_GALLERY_DIR);
    EXPECT_TRUE(picture.save(QString(QUARNET_GALLERY_DIR) + "/diagram_context_menu.png", "PNG"));
}

TEST_F(Diagrams, ProfileCursorsAddWhereADragWouldPutThemAndFollowDrags)
{
    DiagramFrame f;
    TestLine* line = f.Add(f.classes.line);
    line->samples.assign(100, 25.0);
    line->samples[40] = 35;
    auto* window = Open(new CZpDiagramWndProfile(f.doc, line));
    window->SetWindowPos(nullptr, 0, 0, 700, 300, SWP_NOMOVE | SWP_NOZORDER);
    // Painting once fits the axes to the new window size; the positions below are read from them.
    Grab(window);
    CZpDiagram* diagram = window->GetDiagram();
    const CDiagramAxis& axis = diagram->GetXAxis();
    // The client x where the axis reads about 37.4.
    int x = axis.ValueToPixel(37.4);
    // A value rarely falls on a whole pixel, so the position is moved pixel by pixel until the
    // axis reads between 37.3 and 37.49.
    while (axis.PixelToValue(x) < 37.3)
        ++x;
    while (axis.PixelToValue(x) > 37.49)
        --x;
    const double read = axis.PixelToValue(x);
    ASSERT_GT(read, 37.0);
    ASSERT_LT(read, 37.5);
    const int y = diagram->GetPlotRect().CenterPoint().y;
    // Takes the place of a right click: the cursor commands act at this point.
    window->SetContextPoint(CPoint(x, y));
    bool enabled = false, checked = false;
    ASSERT_TRUE(window->QueryCommand(CZpDiagramWndProfile::kCmdAddCursor, enabled, checked));
    EXPECT_TRUE(enabled);
    window->RunCommand(CZpDiagramWndProfile::kCmdAddCursor);
    DiagramFrame::Pump();
    ASSERT_EQ(line->GetMarkerCount(), 1);
    // The axis counts samples from 1 and markers count from 0, so 37.4 becomes 36.4 and rounds to
    // 36. Taking the axis value's integer would give 37.
    EXPECT_EQ(line->GetMarker(0)->GetPosition(), 36) << "the sample a drag there gives, not the axis value's integer";
    ASSERT_EQ(diagram->GetCursors().size(), 1u) << "message 33 made the cursor";
    EXPECT_TRUE(window->IsWindowVisible());
    window->QueryCommand(CZpDiagramWndProfile::kCmdRemoveCursor, enabled, checked);
    EXPECT_TRUE(enabled) << "the cursor lies under the point";

    // A drag to where the axis reads 37.6 puts the marker on sample 37.
    int to = axis.ValueToPixel(37.6);
    // Beyond 37.5 on purpose: less 1 and rounded, it yields the next sample, so the drag must move
    // the marker.
    while (axis.PixelToValue(to) < 37.55)
        ++to;
    // The marker on sample 36 is drawn at axis value 37, so the drag has to start there to catch
    // it.
    const int from = axis.ValueToPixel(37);
    window->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from, y));
    EXPECT_TRUE(window->IsDraggingCursor());
    window->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to, y));
    window->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to, y));
    EXPECT_FALSE(window->IsDraggingCursor());
    // Computed from the pixel really used: 37.6 - 1 = 36.6 rounds to 37.
    EXPECT_EQ(line->GetMarker(0)->GetPosition(), static_cast<int>(std::lround(axis.PixelToValue(to) - 1)));

    // A double click on the cursor removes it.
    const int at = axis.ValueToPixel(line->GetMarker(0)->GetPosition() + 1);
    // The click goes to the cursor's new place, again one more on the axis than the marker's
    // position.
    window->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(at, y));
    DiagramFrame::Pump();
    EXPECT_EQ(line->GetMarkerCount(), 0);
}

TEST_F(Diagrams, AProfileCrossGetsACompanionThatClosesWithIt)
{
    DiagramFrame f;
    // TestClasses has no cross, so this test registers the class for itself.
    AnaObjectClassInfoImpl<CProfCrossObj> crossInfo{"cross", e_ProfCross, nullptr};
    RegisterAnaObjectClass(&crossInfo);
    auto* cross = static_cast<CProfCrossObj*>(crossInfo.Create(f.doc->GetAnaObjectOwner(), -1));
    f.doc->GetAnalysisObjects()->AddObject(cross);
    auto* window = Open(new CZpDiagramWndProfile(f.doc, cross));
    Grab(window);
    CZpDiagramWndProfile* companion = window->GetCompanion();
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(companion->GetPart(), 1);
    // The window makes its companion by itself, so the companion is not meant to get a record of
    // its own.
    EXPECT_FALSE(companion->HasCapability(CZpDiagramWindow::CapSaved));
    const HWND second = companion->GetSafeHwnd();
    EXPECT_TRUE(::IsWindow(second));
    // Only the first window is destroyed; the companion's handle, read beforehand, shows whether
    // it went too.
    window->DestroyWindow();
    DiagramFrame::Pump();
    EXPECT_FALSE(::IsWindow(second));
    // The registry holds the address of a local variable, which must be taken out before the
    // function returns.
    UnregisterAnaObjectClass(&crossInfo);
}

TEST_F(Diagrams, TheScanCommandsRecomputeTheEnvelopeAndMarkTheDocument)
{
    DiagramFrame f(16, 12);
    AnaHistObj* rect = f.Add(f.classes.rect);
    // 4 columns by 3 rows, so the length of the envelope tells the direction of the scan: 4 values
    // for a horizontal one, 3 for a vertical one.
    rect->SetRect(CRect(2, 3, 6, 6));
    rect->SetVerticalScan(false);
    auto* window = Open(new CZpDiagramWndEnvelope(f.doc, rect));
    auto* envelope = dynamic_cast<CZpDiagramEnvelope*>(window->GetDiagram());
    EXPECT_EQ(envelope->GetMainEnvelopeSource()->GetEnvelope().size(), 4u);
    bool enabled = false, checked = false;
    window->QueryCommand(CZpDiagramWndEnvelope::kCmdHorizontalScan, enabled, checked);
    EXPECT_TRUE(checked);
    // Adding the object may have marked the document already; clearing the flag makes the later
    // check speak for the command alone.
    f.doc->SetModifiedFlag(FALSE);
    window->RunCommand(CZpDiagramWndEnvelope::kCmdVerticalScan);
    DiagramFrame::Pump();
    EXPECT_TRUE(rect->IsVerticalScan());
    EXPECT_TRUE(f.doc->IsModified());
    EXPECT_EQ(envelope->GetMainEnvelopeSource()->GetEnvelope().size(), 3u) << "recomputed by rows";
    window->QueryCommand(CZpDiagramWndEnvelope::kCmdVerticalScan, enabled, checked);
    EXPECT_TRUE(checked);
}

TEST_F(Diagrams, TheDocumentCommandsOpenTheWindowsAndGalleryPictures)
{
    DiagramFrame f(64, 48);
    ThermoCommandTargetDiagrams commands(f.doc);
    EXPECT_FALSE(commands.CanOpen(ThermoCommandTargetDiagrams::kCmdProfile)) << "no line yet";
    // The bar's "Graphs" button follows its menu: enabled while one of the diagrams can open.
    auto graphsEnabled = [&commands]
    {
        CCmdUI ui;
        ui.m_nID = ThermoCommandTargetDiagrams::kCmdGraphs;
        // A true answer proves that a handler was found. TRUE disables a command without one, so a
        // disabled button alone would not show that the rule was applied.
        EXPECT_TRUE(ui.DoUpdate(&commands, TRUE));
        return ui.m_bEnabled != FALSE;
    };
    EXPECT_FALSE(graphsEnabled());
    TestLine* line = f.Add(f.classes.line);
    line->samples = {20, 24, 31, 35, 33, 29, 27, 30, 34, 38, 36, 31, 28, 26, 25};
    line->SetThreshold(true, 33);
    line->AddMarker(3);
    line->AddMarker(9);
    TestArea* area = f.Add(f.classes.area);
    area->values.clear();
    // The product of the sines stays between -1 and 1, so the 400 values lie between 10 and 30 and
    // spread over many bins.
    for (int i = 0; i < 400; ++i)
        area->values.push_back(20 + 10 * std::sin(i * 0.05) * std::sin(i * 0.013));
    AnaHistObj* rect = f.Add(f.classes.rect);
    rect->SetRect(CRect(10, 8, 40, 30));
    rect->SetVerticalScan(true);
    rect->AddMarker(5);
    // The order counts: the rectangle is first fitted to the image, then the calculation is
    // prepared, and only then run on the thermogram's pixels.
    rect->UpdateGeometry(CRect(0, 0, 64, 48));
    rect->PrepareCalculation(f.doc->GetThermo());
    rect->Calculate(f.doc->GetThermo());
    // The profile command is tried with the line as the active object.
    f.doc->GetAnalysisObjects()->SetActiveObject(line);
    ASSERT_TRUE(commands.CanOpen(ThermoCommandTargetDiagrams::kCmdProfile));
    ASSERT_TRUE(commands.CanOpen(ThermoCommandTargetDiagrams::kCmdEnvelope));
    EXPECT_TRUE(graphsEnabled());

    // The histogram command needs a real area object; the windows are opened directly for the rest.
    EXPECT_TRUE(commands.Open(ThermoCommandTargetDiagrams::kCmdProfile));
    ASSERT_EQ(f.factory.GetWindows().size(), 1u);
    CZpDiagramWindow* profile = f.factory.GetWindows()[0];
    EXPECT_TRUE(commands.Open(ThermoCommandTargetDiagrams::kCmdProfile)) << "a further window of the open one";
    EXPECT_EQ(f.factory.GetWindows().size(), 2u);
    // The further window is closed again, so one profile is left for the pictures.
    f.factory.GetWindows()[1]->DestroyWindow();
    EXPECT_TRUE(commands.Open(ThermoCommandTargetDiagrams::kCmdEnvelope));
    // The envelope was opened last and so stands at the end of the factory's list.
    CZpDiagramWindow* envelope = f.factory.GetWindows().back();
    auto* histogram = Open(new CZpDiagramWndHistogram(f.doc, area));
    histogram->RunCommand(CZpDiagramWndHistogram::kCmdShowCursor);
    // The cast gives the three pointers one type, which the braced list needs.
    for (CZpDiagramWindow* window : {profile, envelope, static_cast<CZpDiagramWindow*>(histogram)})
    {
        if (!window->GetShowTable())
            window->RunCommand(CZpDiagramWindow::kCmdShowDetails);
        const CSize size = window->ClassWindowSize(2);
        // 60 pixels more than class 2 in height leave room for the value table switched on above.
        window->SetWindowPos(nullptr, 0, 0, size.cx, size.cy + 60, SWP_NOMOVE | SWP_NOZORDER);
    }
    const QImage p = Grab(profile), e = Grab(envelope), h = Grab(histogram);
    ASSERT_FALSE(p.isNull());
    EXPECT_TRUE(SaveGallery(p, "diagram_profile.png"));
    EXPECT_TRUE(SaveGallery(e, "diagram_envelope.png"));
    EXPECT_TRUE(SaveGallery(h, "diagram_histogram.png"));
    EXPECT_TRUE(f.doc->IsModified());
}
