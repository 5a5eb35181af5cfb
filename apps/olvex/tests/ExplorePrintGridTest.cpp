// The thumbnail grid of a printed folder: how many cells fit a page, where each goes, and how
// many pages the images take; the print view's pages over it.
#include "olvex/ExplorePrintGrid.h"

#include "afx/PrintInfo.h"
#include "olvex/ExplorePrintView.h"
#include "testsupport/RecordingDC.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <climits>

using namespace quarnet;

// The expected numbers can be traced by hand. A column needs 175 pixels plus the 20 gap, so (800 +
// 20) / 195 gives 4; a row needs 100 plus 10 plus 33, so (1000 + 10) / 143 gives 7. The pixels
// left over are shared out to the cells: 1010 / 7 is 144, less gap and caption leaves an image
// height of 101. Page counts round up, so 29 images need a second page.
TEST(ExplorePrintGrid, AHundredPixelsPerInchOnEightHundredByAThousand)
{
    const ExplorePrintGrid grid = ExplorePrintGrid::Compute(800, 1000, 100, 100);
    EXPECT_EQ(grid.horizontalGap, 20);
    EXPECT_EQ(grid.verticalGap, 10);
    EXPECT_EQ(grid.captionHeight, 33);
    EXPECT_EQ(grid.columns, 4);     // 820 / 195
    EXPECT_EQ(grid.cellWidth, 185); // 820 / 4 - 20
    EXPECT_EQ(grid.rows, 7);        // 1010 / 143
    EXPECT_EQ(grid.imageHeight, 101);
    EXPECT_EQ(grid.cellsPerPage, 28);
    EXPECT_EQ(grid.PageCount(60), 3);
    EXPECT_EQ(grid.PageCount(28), 1);
    EXPECT_EQ(grid.PageCount(29), 2);
    EXPECT_EQ(grid.PageCount(0), 0);

    struct Case
    {
        int page, first, end;
    };
    // Pages count from 1 and the end is exclusive, so page 3 of 60 images is cut short at 60
    // instead of 84. Pages outside 1 to 3 give the empty range 0, 0. INT_MAX is there because
    // (page - 1) * 28 does not fit an int.
    for (const Case& c :
         {Case{1, 0, 28}, Case{2, 28, 56}, Case{3, 56, 60}, Case{4, 0, 0}, Case{0, 0, 0}, Case{INT_MAX, 0, 0}})
    {
        // Starting at -1 makes the 0, 0 cases prove that both outputs were written.
        int first = -1, end = -1;
        grid.PageEntries(c.page, 60, first, end);
        EXPECT_EQ(first, c.first) << "page " << c.page;
        EXPECT_EQ(end, c.end) << "page " << c.page;
    }
}

// The step to the next column is 185 + 20 = 205 and to the next row 101 + 33 + 10 = 144. CellRect
// covers the image alone; the caption lies below it, so the last one ends at 1025 + 33 = 1058,
// within the page's 1060.
TEST(ExplorePrintGrid, CellsRunAlongARowThenWrap)
{
    const ExplorePrintGrid grid = ExplorePrintGrid::Compute(800, 1000, 100, 100);
    const CRect drawing(50, 60, 850, 1060);
    EXPECT_EQ(grid.CellRect(drawing, 0), CRect(50, 60, 235, 161));
    EXPECT_EQ(grid.CellRect(drawing, 3), CRect(50 + 3 * 205, 60, 235 + 3 * 205, 161));
    EXPECT_EQ(grid.CellRect(drawing, 4), CRect(50, 60 + 144, 235, 161 + 144)) << "vertical gap, caption, image";
    const CRect last = grid.CellRect(drawing, 27);
    EXPECT_EQ(last, CRect(50 + 3 * 205, 60 + 6 * 144, 235 + 3 * 205, 161 + 6 * 144));
    EXPECT_LE(last.bottom + grid.captionHeight, drawing.bottom) << "the last caption still fits the page";
}

TEST(ExplorePrintGrid, APageTooSmallOrADeviceWithoutResolutionHoldsNoCell)
{
    struct Case
    {
        const char* what;
        int width, height, dpiX, dpiY;
    };
    // The first two cases fall just under one cell: (150 + 20) / 195 and (120 + 10) / 143 are both
    // 0. The rest feed zero or negative sizes and resolutions, which must give an empty grid.
    for (const Case& c :
         {Case{"narrower than a column", 150, 1000, 100, 100}, Case{"lower than a row", 800, 120, 100, 100},
          Case{"no horizontal resolution", 800, 1000, 0, 100}, Case{"no vertical resolution", 800, 1000, 100, 0},
          Case{"no resolution", 800, 1000, 0, 0}, Case{"negative resolution", 800, 1000, -96, -96},
          Case{"empty page", 0, 0, 100, 100}, Case{"negative page", -800, -1000, 100, 100}})
    {
        const ExplorePrintGrid grid = ExplorePrintGrid::Compute(c.width, c.height, c.dpiX, c.dpiY);
        EXPECT_EQ(grid.cellsPerPage, 0) << c.what;
        EXPECT_EQ(grid.PageCount(60), 0) << c.what;
        int first = -1, end = -1;
        grid.PageEntries(1, 60, first, end);
        EXPECT_EQ(first, end) << c.what;
    }
    // Exactly one cell: 175 + 20 gap fits 175 wide; 100 + 10 + 33 fits 133 high.
    const ExplorePrintGrid one = ExplorePrintGrid::Compute(175, 133, 100, 100);
    EXPECT_EQ(one.cellsPerPage, 1);
    EXPECT_EQ(one.cellWidth, 175);
    EXPECT_EQ(one.imageHeight, 100);
}

namespace
{
// A folder with one image file, printed as many times as asked.
struct PrintFixture
{
    // Members are destroyed in reverse order, so the items go first, then the shell, and the root
    // last.
    test::ScopedQuarnetRoot root;
    COvShell shell;
    COvShellItemRef folder, image;
    PrintFixture()
    {
        const std::string path = root.Path() + "/Plant";
        std::filesystem::create_directories(path);
        // The temporary stream closes at the end of this statement, so the file is on disk before
        // the shell is asked for it.
        std::ofstream(path + "/IR_0001.irsu") << "x";
        folder = shell.GetItem(path.c_str());
        image = shell.GetItem((path + "/IR_0001.irsu").c_str());
    }
};

// Counts drawn texts that contain the given one; a text holding it twice still counts once.
int CountTexts(const test::RecordingDC& dc, const std::string& text)
{
    int n = 0;
    for (const gdi::Primitive& p : dc.Primitives())
        if (p.kind == gdi::Primitive::Kind::Text && p.text.find(text) != std::string::npos)
            ++n;
    return n;
}
} // namespace

TEST(ExplorePrintView, SixtyImagesGoOnThreePagesWithTheFolderInEveryFooter)
{
    PrintFixture f;
    ASSERT_TRUE(f.folder && f.image);
    CExplorePrintView view;
    EXPECT_FALSE(view.Prepare(f.folder, {}));
    EXPECT_FALSE(view.Prepare(nullptr, {f.image}));
    // The same item 60 times counts as 60 entries; duplicates are not merged.
    ASSERT_TRUE(view.Prepare(f.folder, std::vector<COvShellItemRef>(60, f.image)));

    // Half-inch margins and a third of an inch of footer leave 800 by 1000 pixels.
    test::RecordingDC dc(900, 1133, 100);
    CPrintInfo info;
    view.OnBeginPrinting(&dc.Dc(), &info);
    EXPECT_EQ(view.GetGrid().cellsPerPage, 28);
    EXPECT_EQ(info.GetMaxPage(), 3u);
    const struct
    {
        // Page 4 lies past the last page: it draws no image, yet keeps its footer and does not
        // stop the printing.
        UINT page;
        int images;
    } pages[] = {{1, 28}, {3, 4}, {4, 0}};
    for (const auto& page : pages)
    {
        // The recording accumulates, so without this page 3 would count 28 + 4 = 32 captions.
        dc.Clear();
        info.m_nCurPage = page.page;
        info.m_rectDraw = CRect(0, 0, 900, 1133);
        view.OnPrepareDC(&dc.Dc(), &info);
        EXPECT_TRUE(info.m_bContinuePrinting);
        view.OnPrint(&dc.Dc(), &info);
        EXPECT_EQ(CountTexts(dc, "IR_0001.irsu"), page.images) << page.page;
        EXPECT_EQ(CountTexts(dc, "Plant"), 1) << "the footer of page " << page.page;
    }
    // A preview draws the page at half the resolution: the same cells, all of them on the page.
    test::RecordingDC half(450, 566, 50);
    info.m_nCurPage = 1;
    info.m_rectDraw = CRect(0, 0, 450, 566);
    // OnBeginPrinting is not repeated for this device, so the layout must follow the DC given
    // here. With the 205 pixel step of the full-size page, the third column would start at 25 +
    // 410 = 435, beyond the limit of 425 checked below.
    view.OnPrepareDC(&half.Dc(), &info);
    view.OnPrint(&half.Dc(), &info);
    EXPECT_EQ(CountTexts(half, "IR_0001.irsu"), 28);
    for (const gdi::Primitive& p : half.Primitives())
        if (p.kind == gdi::Primitive::Kind::Text && p.text == "IR_0001.irsu")
        {
            EXPECT_LT(p.points.at(0).x, 450 - 25);
            EXPECT_LT(p.points.at(0).y, 566 - 25 - 16);
        }

    // Ending the job drops the entries that Prepare stored.
    view.OnEndPrinting(&dc.Dc(), &info);
    EXPECT_TRUE(view.GetEntries().empty());
}

TEST(ExplorePrintView, APageWithoutACellStopsPrintingAtOnce)
{
    PrintFixture f;
    ASSERT_TRUE(f.folder && f.image);
    const struct
    {
        // A width of 250 less two 50 pixel margins leaves 150, too narrow for a column; the second
        // device has the full width but no resolution.
        int width, dpi;
    } devices[] = {{250, 100}, {900, 0}};
    for (const auto& device : devices)
    {
        // The view and the print info are made anew for each device, so a stop on the first cannot
        // carry over to the second.
        CExplorePrintView view;
        ASSERT_TRUE(view.Prepare(f.folder, {f.image}));
        test::RecordingDC dc(device.width, 1133, device.dpi);
        CPrintInfo info;
        view.OnBeginPrinting(&dc.Dc(), &info);
        EXPECT_EQ(view.GetGrid().cellsPerPage, 0) << device.width;
        view.OnPrepareDC(&dc.Dc(), &info);
        EXPECT_FALSE(info.m_bContinuePrinting) << device.width;
        view.OnPrint(&dc.Dc(), &info);
        EXPECT_EQ(CountTexts(dc, "IR_0001.irsu"), 0) << device.width;
    }
}
