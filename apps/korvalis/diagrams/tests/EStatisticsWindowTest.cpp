// The sequence statistics window: its grid over frames and objects, how it follows the document,
// clicks on cells, its stored form and bad input, its copies and exports, its context menu.
#include "TrendTestSupport.h"

#include "afx/SysParams.h"
#include "afx/WndImpl.h"
#include "basalt/EntryGrid.h"
#include "basalt/OStreamText.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/diagrams/EStatisticsWindow.h"
#include "korvalis/diagrams/EStatsDataSource.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/ImageSequence.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

using namespace quarnet;
using namespace quarnet::trendtest;

namespace
{
// The window the command "Sequence Statistics" opens, its dialog confirmed as the defaults stand
// (every object checked; "value" for spots, "max", "min", "avr" for areas).
CEStatisticsWindow* OpenByCommand(TrendFrameWindow& w)
{
    // The answer is scripted before the command is sent, because SendMessage does not return until
    // the command's modal dialog has ended.
    test::ModalScript script;
    script.Dialog(IDOK);
    auto* view = dynamic_cast<ThermoView*>(w.doc->GetView());
    // Without a thermo view the helper gives null, which the callers' ASSERT_NE turns into a
    // failed test instead of a crash.
    if (!view)
        return nullptr;
    view->SendMessage(WM_COMMAND, 33432, 0);
    // Pending messages run before the active MDI child is asked for. If another kind of window is
    // active, the cast gives null as well.
    TrendFrameWindow::Pump();
    return dynamic_cast<CEStatisticsWindow*>(w.main->MDIGetActive());
}

std::vector<std::string> Titles(CEntryGrid& grid)
{
    std::vector<std::string> titles;
    for (int c = 0; c < grid.GetColumnCount(); ++c)
        titles.push_back(grid.GetColumnTitle(c).GetString());
    return titles;
}

// Row 0, the caption row, is included, so the expected lists start with an entry that belongs to
// no frame, such as the "" before "1".
std::vector<std::string> Column(CEntryGrid& grid, int column)
{
    std::vector<std::string> texts;
    for (int row = 0; row < grid.GetItemCount(); ++row)
        texts.push_back(grid.GetCellText(row, column).GetString());
    return texts;
}

void ExpectKelvin(double kelvin, const CString& text)
{
    const std::string shown = text.GetString();
    // std::stod throws on an empty string, so an empty cell has to stop here. The assertion leaves
    // only this helper; the calling test goes on.
    ASSERT_FALSE(shown.empty());
    EXPECT_NEAR(kelvin - 273.15, std::stod(shown), 0.051) << shown;
}

std::string Caption(AnaObject* object)
{
    return GetObjectCaption(object, true).GetString();
}

// Replaces the first record named `key` of the window's record (up to its closing brace).
std::string ReplaceRecord(std::string text, const std::string& key, const std::string& replacement)
{
    // The search starts at the window's own record name, so an equal key in an earlier record
    // stays untouched. If that name is absent, the search starts at npos, finds nothing, and the
    // text comes back unchanged.
    const size_t at = text.find(key, text.find("enhanced_statistics_window"));
    if (at == std::string::npos)
        return text;
    size_t open = text.find('{', at);
    // Braces are counted from the first one after the key. In "column_widths { 3 int {140} }" the
    // depth goes 1, 2, 1, 0, and the loop stops on the outer closing brace; end + 1 - at takes
    // that brace into the replaced range.
    int depth = 0;
    size_t end = open;
    for (; end < text.size(); ++end)
    {
        if (text[end] == '{')
            ++depth;
        else if (text[end] == '}' && --depth == 0)
            break;
    }
    return text.replace(at, end + 1 - at, replacement);
}
} // namespace

TEST(EStatisticsWindow, GridHasFrameColumnsOneColumnPerObjectValueAndShadedObjects)
{
    TrendFrameWindow w;
    // Frame i is built at 300 + 10 * i kelvin, so the three rows are expected at 300, 310 and 320
    // K, for the spots as well as for the area's average.
    w.OpenFrames(3, 1.0, [](int i) { return 300.0 + 10 * i; });
    AnaPointObj* first = w.AddSpot(1, 1);
    AnaPointObj* second = w.AddSpot(3, 3);
    AnaHistObj* area = w.AddRect(CRect(0, 0, 8, 8));
    CEStatisticsWindow* window = OpenByCommand(w);
    ASSERT_NE(nullptr, window) << "command 33432 opens the window";
    ASSERT_TRUE(window->IsWindowVisible());
    CEntryGrid& grid = window->GetGrid();

    // Two leading columns, one for each spot and three for the area make 2 + 1 + 1 + 3 = 7. The
    // area's caption stands on its first column only; "<<<" marks the two further columns that
    // belong to it.
    EXPECT_EQ((std::vector<std::string>{"Frame", "Time", Caption(first), Caption(second), Caption(area), "<<<", "<<<"}),
              Titles(grid));
    ASSERT_EQ(4, grid.GetItemCount()) << "the caption row and one row per frame";
    EXPECT_EQ((std::vector<std::string>{"", "1", "2", "3"}), Column(grid, 0));
    const std::vector<std::string> times = Column(grid, 1);
    // The times are checked for being present and different, not for their exact text, so the test
    // does not fix a time format.
    EXPECT_EQ("", times[0]);
    EXPECT_NE(times[1], times[2]);
    EXPECT_FALSE(times[3].empty());
    // Row 0 names the value in each object column. Together with the titles it tells the columns
    // apart: 4 is the area's maximum, 5 its minimum and 6 its average.
    EXPECT_EQ((std::vector<std::string>{"Value", "Value", "Maximum", "Minimum", "Average"}),
              (std::vector<std::string>{grid.GetCellText(0, 2).GetString(), grid.GetCellText(0, 3).GetString(),
                                        grid.GetCellText(0, 4).GetString(), grid.GetCellText(0, 5).GetString(),
                                        grid.GetCellText(0, 6).GetString()}));
    for (int row = 1; row <= 3; ++row)
    {
        // Row r shows frame r - 1, because row 0 holds the captions. Row 3 is therefore 300 + 10 *
        // 2 = 320 K, about 46.85 in the cell.
        ExpectKelvin(300 + 10 * (row - 1), grid.GetCellText(row, 2));
        ExpectKelvin(300 + 10 * (row - 1), grid.GetCellText(row, 6));
    }
    // Objects counted from 0: the even ones are shaded.
    const COLORREF shade = ::GetSysColor(COLOR_INFOBK);
    // The shade goes by object and not by column: object 0 has column 2, object 1 has column 3,
    // and object 2 has columns 4 to 6, which share one colour. Frame and Time belong to no object.
    EXPECT_EQ(CLR_DEFAULT, grid.GetColumnColor(0));
    EXPECT_EQ(shade, grid.GetColumnColor(2));
    EXPECT_EQ(CLR_DEFAULT, grid.GetColumnColor(3));
    EXPECT_EQ(shade, grid.GetColumnColor(4));
    EXPECT_EQ(shade, grid.GetColumnColor(6));
    EXPECT_EQ(1, grid.GetCurrentRow()) << "the frame on show";
    window->MoveWindow(0, 0, 700, 160);
    EXPECT_TRUE(test::SaveGalleryWindow(*window, "estats_window.png"));

    // Renumbering retitles the columns in place.
    first->SetIndex(5);
    // The index is set directly on the object, so the test sends the renumbering message itself.
    // The title is read without pumping, so it has to change while the message is being handled.
    w.doc->SendAppMessage(AppMsg::ObjectsRenumbered, 0, first);
    EXPECT_EQ(Caption(first), grid.GetColumnTitle(2).GetString());
}

TEST(EStatisticsWindow, FramesAndObjectsComeAndGoWithTheDocument)
{
    TrendFrameWindow w;
    // Names ascend while times descend: sorted by time the frames read 320, 310, 300 K.
    w.OpenFrames(3, -10.0, [](int i) { return 300.0 + 10 * i; });
    ImageSequence* sequence = w.doc->GetImageSequence();
    // Order 1 sorts by time; order 0, used further down, sorts by name. It is set before the
    // window opens, so the first grid is already built in time order.
    sequence->SetSortOrder(1);
    AnaPointObj* spot = w.AddSpot(1, 1);
    AnaHistObj* area = w.AddRect(CRect(0, 0, 8, 8));
    CEStatisticsWindow* window = OpenByCommand(w);
    ASSERT_NE(nullptr, window);
    CEntryGrid& grid = window->GetGrid();
    ASSERT_EQ(4, grid.GetItemCount());
    ExpectKelvin(320, grid.GetCellText(1, 2));

    // Two frames inserted at 1 (their times fall between the first two): rows 2 and 3.
    PreloadImageVector inserted{CRefcountPtr<CPreloadImage>(new TrendFrame(7, -17, 350)),
                                CRefcountPtr<CPreloadImage>(new TrendFrame(8, -14, 360))};
    // With a step of -10 the sorted times are -20, -10 and 0, so -17 and -14 belong at index 1 and
    // the insertion agrees with the sort. The 310 K frame moves from row 2 to row 4.
    ASSERT_TRUE(sequence->InsertFrames(1, inserted, 1));
    TrendFrameWindow::Pump();
    ASSERT_EQ(6, grid.GetItemCount());
    // Column 0 is a running number, so it has to be renewed below the insertion too: the row that
    // read 2 now reads 4.
    EXPECT_EQ((std::vector<std::string>{"", "1", "2", "3", "4", "5"}), Column(grid, 0));
    ExpectKelvin(350, grid.GetCellText(2, 2));
    ExpectKelvin(360, grid.GetCellText(3, 2));
    ExpectKelvin(310, grid.GetCellText(4, 2));

    // Removing them deletes their rows again.
    sequence->RemoveFrames(1, 2);
    TrendFrameWindow::Pump();
    ASSERT_EQ(4, grid.GetItemCount());
    EXPECT_EQ((std::vector<std::string>{"", "1", "2", "3"}), Column(grid, 0));
    // The 310 K frame is back in row 2, which shows that the inserted rows were deleted and not
    // simply the last two of the grid.
    ExpectKelvin(310, grid.GetCellText(2, 2));

    // Resorted by name, the time column and every cell follow the frames' new order.
    std::map<std::string, std::string> timeOf;
    // The time texts are kept by file name, because the name stays with its frame when the rows
    // move, while the row number does not.
    for (int row = 1; row <= 3; ++row)
        timeOf[sequence->GetFrame(row - 1)->GetFileName().GetString()] = grid.GetCellText(row, 1).GetString();
    sequence->SetSortOrder(0);
    TrendFrameWindow::Pump();
    for (int row = 1; row <= 3; ++row)
    {
        const std::string name = sequence->GetFrame(row - 1)->GetFileName().GetString();
        // The name order is the reverse of the time order, so row 1 now has to show the frame, and
        // the time text, that row 3 showed before.
        EXPECT_EQ("frame" + std::to_string(row - 1) + ".irsu", name);
        ExpectKelvin(300 + 10 * (row - 1), grid.GetCellText(row, 2));
        EXPECT_EQ(timeOf[name], grid.GetCellText(row, 1).GetString());
    }

    // Removing one of two objects deletes its column; the others keep their widths (the last
    // column fills the grid).
    grid.SetColumnWidth(3, 123);
    grid.SetColumnWidth(4, 124);
    w.doc->GetAnalysisObjects()->RemoveObject(spot);
    TrendFrameWindow::Pump();
    EXPECT_EQ((std::vector<std::string>{"Frame", "Time", Caption(area), "<<<", "<<<"}), Titles(grid));
    // Before the removal the area held columns 3 to 5. With the spot's column 2 gone, columns 3
    // and 4 become 2 and 3, so their widths 123 and 124 are expected one place further left.
    EXPECT_EQ(123, grid.GetColumnWidth(2));
    EXPECT_EQ(124, grid.GetColumnWidth(3));
    EXPECT_EQ(80, grid.GetColumnWidth(0));
    // Column 2 now holds the area's maximum, so the cells have to move along with the titles. Row
    // 2 is the 310 K frame in either sort order.
    ExpectKelvin(310, grid.GetCellText(2, 2));

    // Removing the only object left closes the window.
    const HWND hwnd = window->GetSafeHwnd();
    w.doc->GetAnalysisObjects()->RemoveObject(area);
    TrendFrameWindow::Pump();
    // The handle was taken before the removal, because the window object must not be used once it
    // has closed, whereas ::IsWindow may be asked about a destroyed handle.
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST(EStatisticsWindow, AClickShowsTheTitleAtOnceAndTheFrameLater)
{
    // The test moves the time itself with Advance, so the delay can be checked to the millisecond.
    // The clock is set up before the window, which then runs on it from the start.
    test::SettableClock clock;
    TrendFrameWindow w;
    w.OpenFrames(3);
    w.AddSpot(1, 1);
    AnaPointObj* second = w.AddSpot(3, 3);
    CEStatisticsWindow* window = OpenByCommand(w);
    ASSERT_NE(nullptr, window);
    window->MoveWindow(0, 0, 700, 200);
    TrendFrameWindow::Pump();
    // The mouse clicks need the Qt widget beneath the grid, since cell positions come from its
    // model and its visualRect.
    auto* tree = dynamic_cast<QTreeWidget*>(afx::detail::WidgetOf(window->GetGrid().GetSafeHwnd()));
    ASSERT_NE(nullptr, tree);
    auto click = [&](int row, int column)
    {
        const QRect cell = tree->visualRect(tree->model()->index(row, column));
        ASSERT_TRUE(cell.isValid());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    };
    CString title;

    // The frame number of the third frame.
    click(3, 0);
    EXPECT_NE(-1, w.doc->GetTitle().Find("frame2.irsu")) << "the document's title at once";
    EXPECT_EQ(0, w.doc->GetCurrentFrameIndex()) << "the frame only after the delay";
    window->GetWindowText(title);
    // Row 3 is frame index 2. Column 0 belongs to no object, so the caption between ": " and "
    // Frame Number" is empty, which leaves two spaces; for an object column the caption stands
    // between them.
    EXPECT_EQ("Sequence Statistics - [frame2.irsu :  Frame Number]", std::string(title.GetString()));

    // A second click before the delay is over takes its place: the second spot in the second frame.
    clock.Advance(150);
    // 150 ms is less than the delay, so the first click's frame is still waiting when the second
    // click comes.
    TrendFrameWindow::Pump();
    click(2, 3);
    // Row 2 stands for frame index 1 and column 3 for the second spot. The click makes that spot
    // active at once, like the title, while the frame has to wait.
    EXPECT_EQ(1, window->GetPendingFrame());
    EXPECT_EQ(second, w.doc->GetAnalysisObjects()->GetActiveObject());
    window->GetWindowText(title);
    EXPECT_EQ("Sequence Statistics - [frame1.irsu : " + Caption(second) + " Value]", std::string(title.GetString()));
    // The delay starts anew with the second click. The first click's delay would have ended about
    // 50 ms into this step, so frame 0 still on show proves that it was dropped. The two
    // milliseconds that follow make 201 and pass the limit.
    clock.Advance(199);
    TrendFrameWindow::Pump();
    EXPECT_EQ(0, w.doc->GetCurrentFrameIndex());
    clock.Advance(2);
    TrendFrameWindow::Pump();
    EXPECT_EQ(1, w.doc->GetCurrentFrameIndex());
    EXPECT_EQ(2, window->GetGrid().GetCurrentRow()) << "the frame's row stays current";
    // -1 means that no frame is waiting.
    EXPECT_EQ(-1, window->GetPendingFrame());
}

TEST(EStatisticsWindow, StoredWithTheCollectionAndBadWidthsOrPlacesAreSkipped)
{
    TrendFrameWindow w;
    w.OpenFrames(3);
    w.AddSpot(1, 1);
    w.AddSpot(3, 3);
    CEStatisticsWindow* window = OpenByCommand(w);
    ASSERT_NE(nullptr, window);
    // 140 differs from the width of 80 that columns otherwise have, so reading it after the load
    // proves that it came from the stored text.
    window->GetGrid().SetColumnWidth(2, 140);
    COStreamText out;
    ASSERT_TRUE(w.doc->GetCollection()->SaveToStream(&out));
    std::string text = out.GetString().GetString();
    ASSERT_NE(std::string::npos, text.find("enhanced_statistics_window")) << text;
    ASSERT_NE(std::string::npos, text.find("column_widths"));
    // The window is destroyed before the load, so the active window found afterwards can only be
    // the one made from the text.
    window->DestroyWindow();
    TrendFrameWindow::Pump();

    // As written, the widths come back by column.
    ASSERT_TRUE(w.doc->GetCollection()->LoadFromTextData(CString(text.c_str()), "collection"));
    TrendFrameWindow::Pump();
    auto* restored = dynamic_cast<CEStatisticsWindow*>(w.main->MDIGetActive());
    ASSERT_NE(nullptr, restored);
    EXPECT_TRUE(restored->IsWindowVisible());
    EXPECT_FALSE(restored->IsRestored());
    // Frame, Time and two spots make 4 columns; the caption row and three frames make 4 rows.
    EXPECT_EQ(4, restored->GetGrid().GetColumnCount());
    EXPECT_EQ(4, restored->GetGrid().GetItemCount());
    EXPECT_EQ(140, restored->GetGrid().GetColumnWidth(2));
    restored->DestroyWindow();
    TrendFrameWindow::Pump();

    // Keys that are no column number, a column beyond any grid, a damaged place: only column 1.
    text = ReplaceRecord(text, "column_widths",
                         "column_widths { 1 int {55} 0 int {66} 1200 int {77} abc int {88} 2 string {x} }");
    // The place is a record of its own, so damage to it must neither keep the window from opening
    // nor cost it the valid column width.
    text = ReplaceRecord(text, "wmm_place", "wmm_place int {3}");
    ASSERT_TRUE(w.doc->GetCollection()->LoadFromTextData(CString(text.c_str()), "collection"));
    TrendFrameWindow::Pump();
    restored = dynamic_cast<CEStatisticsWindow*>(w.main->MDIGetActive());
    ASSERT_NE(nullptr, restored);
    CEntryGrid& grid = restored->GetGrid();
    ASSERT_EQ(4, grid.GetColumnCount());
    // Stored keys count from 1 and grid columns from 0, so key 1 sets column 0 to 55. Key 2 would
    // set column 1, but it holds a string instead of an int, and the column stays at 80.
    EXPECT_EQ(55, grid.GetColumnWidth(0));
    EXPECT_EQ(80, grid.GetColumnWidth(1));
    EXPECT_EQ(80, grid.GetColumnWidth(2)); // the last column fills the grid
    EXPECT_TRUE(restored->GetLoadedWidths().empty()) << "used once";
}

TEST(EStatisticsWindow, PicturesHoldTheCaptionAndVisibleRowsTextHoldsEverything)
{
    TrendFrameWindow w;
    w.OpenFrames(40);
    w.AddSpot(1, 1);
    CEStatisticsWindow* window = OpenByCommand(w);
    ASSERT_NE(nullptr, window);
    window->MoveWindow(0, 0, 500, 220);
    TrendFrameWindow::Pump();
    CEntryGrid& grid = window->GetGrid();
    const int perPage = grid.GetCountPerPage();
    // The checks below need a grid that shows some but not all rows. With all 40 frames in view,
    // neither the evaluation count nor the picture's height would tell visible rows from the rest.
    ASSERT_GT(perPage, 0);
    ASSERT_LT(perPage, 40);
    // Only rows that were in view have been evaluated.
    window->UpdateWindow();
    // Values are worked out as rows come into view, so the window is painted before the count is
    // read; otherwise it could still be 0.
    afx::PumpPending();
    ASSERT_FALSE(afx::detail::WidgetOf(window->GetSafeHwnd())->grab().isNull());
    // The count is read before the exports, because the text export writes all 40 frames and so
    // needs their values.
    EXPECT_GT(window->GetDataSource().GetEvaluationCount(), 0);
    EXPECT_LT(window->GetDataSource().GetEvaluationCount(), 40) << "frames never shown are not evaluated";

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "estats_export_test";
    std::filesystem::create_directories(folder);
    const std::string png = (folder / "table.png").string();
    const std::string txt = (folder / "table.txt").string();
    {
        test::ModalScript script;
        // Both exports use the same command, and the scripted answers differ only in the file
        // name, so its ending has to decide between picture and text.
        script.FileDialog({CString(png.c_str())}, 1);
        window->SendMessage(WM_COMMAND, CEStatisticsWindow::kCmdExport, 0);
        script.FileDialog({CString(txt.c_str())}, 1);
        window->SendMessage(WM_COMMAND, CEStatisticsWindow::kCmdExport, 0);
    }
    const QImage picture(QString::fromStdString(png));
    ASSERT_FALSE(picture.isNull());
    // A top index of 0 means that the caption row itself is first in view. It is already counted
    // by the leading 1 in rows, so the maximum with 1 keeps it from counting twice. The minimum
    // matters near the end: from row 36 of 41 at most 5 rows are left.
    const int top = std::max(grid.GetTopIndex(), 1);
    const int rows = 1 + std::min(perPage, grid.GetItemCount() - top);
    // Each row takes 18 pixels, plus one for the whole picture. With 8 rows to a page and the grid
    // at its top, that is 9 rows and 9 * 18 + 1 = 163 pixels.
    EXPECT_EQ(rows * 18 + 1, picture.height()) << "the caption row and the rows in view";

    std::string text;
    {
        // Binary mode keeps the "\r\n" pairs as written; text mode on Windows would turn them into
        // "\n" and the count below would be 0.
        FILE* file = std::fopen(txt.c_str(), "rb");
        ASSERT_NE(nullptr, file);
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            text.append(buffer, n);
        std::fclose(file);
    }
    size_t lines = 0;
    // Line ends are counted, not lines, so the last row needs one as well: 1 caption row + 40
    // frames = 41. The step of 2 goes past the pair just found.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(41u, lines) << "the caption row and every frame";
    // The caption row is blank under Frame and Time, so two tabs come before the spot's "Value".
    EXPECT_EQ(0u, text.find("\t\tValue")) << "no column titles, the caption row first";
    std::filesystem::remove_all(folder);
}

TEST(EStatisticsWindow, ContextMenuListsItsCommandsInOrderAndCancelOpensNothing)
{
    TrendFrameWindow w;
    w.OpenFrames(2);
    w.AddSpot(1, 1);
    CEStatisticsWindow* window = OpenByCommand(w);
    ASSERT_NE(nullptr, window);
    {
        test::ModalScript script;
        script.PopupMenu(0);
        // The point (-1, -1) is what Windows passes when a context menu is called from the
        // keyboard and there is no mouse position.
        window->ShowContextMenu(POINT{-1, -1});
        ASSERT_EQ(1u, script.Requests().size());
        std::vector<UINT> ids;
        for (const afx::ModalMenuItem& item : script.Requests()[0].menuItems)
            ids.push_back(item.id);
        // Comparing the whole list catches an item added, lost or moved.
        EXPECT_EQ((std::vector<UINT>{57634, 33313, 32910, 33440}), ids);
    }
    // The first window has to go, or it could still be the active one and spoil the final check.
    window->DestroyWindow();
    TrendFrameWindow::Pump();

    // A cancelled dialog leaves no window behind.
    test::ModalScript script;
    script.Dialog(IDCANCEL);
    EXPECT_EQ(nullptr, OpenEnhancedStatistics(w.doc, w.main));
    TrendFrameWindow::Pump();
    EXPECT_EQ(nullptr, dynamic_cast<CEStatisticsWindow*>(w.main->MDIGetActive()));
}
