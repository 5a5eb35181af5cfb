// The analysis view: shapes placed by the mouse tools read the temperatures of the imaging library
// and go again with Undo; zoom steps, typed zooms and auto zoom with columns; images it must
// survive (damaged, one pixel, 8192 x 8192); the multi view and the Connection Tool over a folder,
// which read no more images than the screen shows.
#include "afx/Controls.h"
#include "afx/Messages.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/DIBWrapper.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/tests/support/GradientThermogram.h"
#include "kalo/types/Kalo.h"
#include "ovlogic/CarriedPhotoCache.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic/OvShapeFile.h"
#include "ovlogic/tests/OvTestThermo.h"
#include "ovlogic_desk/LegacyNotationsEditor.h"
#include "ovlogic_desk/OvAnalysisView.h"
#include "ovlogic_desk/OvAnalysisViewUI.h"
#include "ovlogic_desk/OvFrameAnnoEditor.h"
#include "ovlogic_desk/OvShell.h"
#include "ovlogic_desk/OvToolManager.h"

#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace quarnet;

namespace
{
// GetCommandId is pure virtual in the tools, so the tests supply the ids. SetActiveTool finds a
// tool by the same number, which is why the tests below use these values.
class TestSpotTool : public COvToolSpot
{
public:
    UINT GetCommandId() const override { return 32890; }
};
class TestLineTool : public COvToolLine
{
public:
    // Not a polyline, horizontal, not vertical: whatever the mouse does, the line keeps to one
    // row.
    TestLineTool() : COvToolLine(0, 1, 0) {}
    UINT GetCommandId() const override { return 32851; }
};
class TestSelectTool : public COvToolSelect
{
public:
    UINT GetCommandId() const override { return 32833; }
};
class TestConnectTool : public COvToolConnect
{
public:
    UINT GetCommandId() const override { return 32834; }
};

// A thermogram of the given size whose pixels hold x / 100 + y degrees.
CRefcountPtr<CThermo> PlaneThermo(int width, int height)
{
    // Pixel (10, 7) holds 7.10 degrees. In images up to 100 pixels wide each row is warmer than
    // the whole row above it, so the coldest pixel is the top left one and the warmest the bottom
    // right one.
    return test::MakeOvTestThermo(width, height, [](int x, int y) { return x / 100.0 + y; });
}

// Gives each test a visible host window with an 800 x 600 analysis view in it and a manager
// holding three tools. The expected scroll positions and zooms below are worked out from that
// size. The members are destroyed in reverse order, the tools before the view they were attached
// to and the application last.
class AnalysisView : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The static constant keeps the types from being registered twice when the suite is set up
        // again in the same process, as with repeated runs.
        static const bool registered = []
        {
            // Every type, as the programs register them (a camera JPEG is read by a vendor's).
            RegisterBuiltinTypes();
            RegisterVendorTypes();
            RegisterVendorVisualTypes();
            return true;
        }();
        (void)registered;
    }
    void SetUp() override
    {
        ASSERT_TRUE(host.CreateEx(0, "AfxWnd", "host", WS_POPUP | WS_VISIBLE, RECT{0, 0, 816, 616}, nullptr, 0));
        ASSERT_TRUE(view.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 800, 600}, &host, 0xE900));
        // The first tool registered is the active one, so the selection tool handles the mouse
        // until a test calls SetActiveTool.
        tools.RegisterTool(new TestSelectTool);
        tools.RegisterTool(new TestSpotTool);
        tools.RegisterTool(new TestLineTool);
        tools.AttachView(&view);
    }
    void TearDown() override
    {
        // The tools let go of the view before its window is destroyed with the host. The check
        // after it covers a SetUp that failed before the host was made, since TearDown runs even
        // then.
        tools.AttachView(nullptr);
        if (::IsWindow(host.GetSafeHwnd()))
            host.DestroyWindow();
    }
    // Shows the measurements of the list, the first focused.
    void Show(MeasurementList& list) { view.SetMeasurements(std::make_shared<MeasurementOrder>(&list, 1), 1); }
    // The window point of an image pixel's centre.
    CPoint PointOf(PersistMeasurement* image, CPoint pixel)
    {
        COvShapeViewInfoImpl info;
        EXPECT_TRUE(view.GetViewInfo(image, info));
        // Half a pixel is added to aim at the middle. At zoom 4 pixel 10 begins 40 points from the
        // image's left edge and the result is 42, so rounding cannot slip into the neighbouring
        // pixel.
        return info.ImageToClient(pixel.x + 0.5, pixel.y + 0.5);
    }
    void Click(CPoint at, UINT message = WM_LBUTTONDOWN)
    {
        // A press is followed by its release at the same place, which makes a click without a
        // drag; any other message is sent alone.
        view.SendMessage(message, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        if (message == WM_LBUTTONDOWN)
            view.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    }

    CWinApp app{"analysisview"};
    CWnd host;
    COvAnalysisView view;
    COvToolManager tools;
};
} // namespace

// Follows a spot from the click to its temperature, then through Undo and Redo, on a sample file
// that is read from disk.
TEST_F(AnalysisView, ASpotPlacedOnTheSampleReadsTheLibrarysTemperatureAndUndoRemovesIt)
{
    test::TempDir dir;
    // The sample tool writes its files into the temporary folder. The path is quoted for the
    // shell, and the tool's output is dropped.
    const std::string tool = std::string(QUARNET_SAMPLES_TOOL) + " '" + dir.Path() + "' >/dev/null";
    ASSERT_EQ(std::system(tool.c_str()), 0) << tool;
    MeasurementList list;
    PersistMeasurement* image = list.Add((dir.Path() + "/gradient.irsu").c_str()).get();
    Show(list);
    ASSERT_EQ(view.GetFocusedMeasurement(), image) << image->GetLoadError().GetString();
    ASSERT_TRUE(tools.SetActiveTool(32890));

    const CPoint pixel(200, 110); // on the warm spot of the sample's scene
    Click(PointOf(image, pixel));
    ASSERT_EQ(image->ShapeCollection().GetCount(), 1);
    const COvShapePtr spot = image->ShapeCollection().GetShapes()[0];
    EXPECT_EQ(spot->GetPoints()[0], pixel);
    EXPECT_TRUE(image->ShapeCollection().IsSelected(spot->GetId()));

    // The same file read by the imaging library on its own.
    CRefcountPtr<CThermo> reference = CThermo::Create();
    // A second, separate read of the file: comparing the spot with the view's own thermogram alone
    // would not show an error made while that one was loaded.
    ASSERT_TRUE(CKalo::Load(reference, image->GetPath(), CKalo::lfPixels, nullptr, nullptr));
    const OvShapeValues values = spot->GetValues(image->GetThermo());
    ASSERT_TRUE(values.valid);
    // The spot covers a single pixel, so its maximum must equal that pixel's temperature exactly,
    // not just nearly.
    EXPECT_DOUBLE_EQ(values.max, reference->GetPixelValueT_Work(pixel.x, pixel.y));
    EXPECT_GT(values.max, reference->GetPixelValueT_Work(20, 20)) << "the warm spot is warmer than the wall";

    // Placing the spot must be one undo step: a single Undo takes it away and a single Redo brings
    // it back.
    EXPECT_TRUE(image->GetUndoManager().Undo());
    EXPECT_EQ(image->ShapeCollection().GetCount(), 0);
    EXPECT_TRUE(image->GetUndoManager().Redo());
    EXPECT_EQ(image->ShapeCollection().GetCount(), 1);

    // A click beside the image places nothing.
    const CRect ir = view.GetImageRect(image);
    // Three points left of the image lie in the margin, where there is no pixel to place a spot
    // on.
    Click(CPoint(ir.left - 3, ir.top));
    EXPECT_EQ(image->ShapeCollection().GetCount(), 1);
}

TEST_F(AnalysisView, ToolsPlaceLinesAndTheSelectionToolMovesShapesUndoably)
{
    MeasurementList list;
    PersistMeasurement* image = list.Add("/generated/a.irsu").get();
    // There is no file behind this path; the thermogram set here stands in for reading one.
    image->SetThermo(PlaneThermo(40, 30));
    Show(list);
    // A fixed zoom makes the 40 x 30 image 160 x 120 points large, so it fits the window and two
    // rows are 8 points apart.
    view.SetZoom(4.0);
    ASSERT_TRUE(tools.SetActiveTool(32851));
    // A click with the horizontal line tool: a line across the whole image at that row.
    Click(PointOf(image, CPoint(10, 7)));
    ASSERT_EQ(image->ShapeCollection().GetCount(), 1);
    const COvShapePtr line = image->ShapeCollection().GetShapes()[0];
    // Press and release at one point span no length, so the line takes the full width from column
    // 0 to 39 and only the row of the click, 7, counts.
    EXPECT_EQ(line->GetPoints(), (std::vector<CPoint>{{0, 7}, {39, 7}}));
    // The coldest pixel of row 7 is the one in column 0: 0 / 100 + 7 = 7.
    EXPECT_DOUBLE_EQ(line->GetValues(image->GetThermo()).min, 7.0);

    ASSERT_TRUE(tools.SetActiveTool(32833));
    // The press must hit the line to pick it up. Dragging from row 7 to row 9 moves both ends by
    // two rows.
    const CPoint from = PointOf(image, CPoint(20, 7));
    const CPoint to = PointOf(image, CPoint(20, 9));
    view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    view.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    view.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    // The pointer was taken before the drag and still sees the new place, and after Undo the old
    // one: the shape is changed in place and not replaced by a moved copy.
    EXPECT_EQ(line->GetPoints()[0], CPoint(0, 9));
    EXPECT_TRUE(image->GetUndoManager().Undo());
    EXPECT_EQ(line->GetPoints()[0], CPoint(0, 7));
}

TEST_F(AnalysisView, ZoomStepsTypedZoomsAndTheirTexts)
{
    MeasurementList list;
    list.Add("/generated/a.irsu")->SetThermo(PlaneThermo(320, 240));
    Show(list);
    view.SetZoom(1.0);
    EXPECT_FALSE(view.IsAutoZoom());
    EXPECT_TRUE(view.IsStandardZoom());
    EXPECT_EQ(view.GetZoomString(), "100%");
    std::vector<CString> texts;
    CString text;
    for (int i = 0; view.GetZoomString(i, text); ++i)
        texts.push_back(text);
    // The smallest step is 0.125, that is 12.5%, shown rounded as 13%; the largest is 16.0. The
    // loop ends at the first index without a text, so the count must match the table of steps.
    EXPECT_EQ(texts.front(), "13%");
    EXPECT_EQ(texts.back(), "1600%");
    EXPECT_EQ(texts.size(), COvAnalysisView::ZoomSteps().size());

    // With TRUE the call only answers whether there is a step to go to; with FALSE it takes the
    // step. The next one above 100% is 150%.
    EXPECT_TRUE(view.IncreaseZoom(1, TRUE));
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.0) << "a test changes nothing";
    EXPECT_TRUE(view.IncreaseZoom(1, FALSE));
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.5);
    view.SetZoom(1.2);
    EXPECT_TRUE(view.IncreaseZoom(-1, FALSE));
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.0) << "down from between two steps: the lower one";
    view.SetZoom(16.0);
    // At either end of the steps there is nowhere to go, and the question is answered with no.
    EXPECT_FALSE(view.IncreaseZoom(1, TRUE));
    view.SetZoom(0.125);
    EXPECT_FALSE(view.IncreaseZoom(-1, TRUE));

    struct Case
    {
        const char* typed;
        BOOL accepted;
        double zoom;
    };
    // A number alone or with a percent sign is a percentage, with an x a factor, and a comma may
    // stand for the decimal point. Typed zooms may go past the steps and are kept within 1/64 and
    // 32, so "1e9" gives 32. Zero, negative numbers, "nan", an empty text and a doubled sign are
    // refused, not moved into the range.
    const Case cases[] = {{"150%", TRUE, 1.5},     {" 200 ", TRUE, 2.0}, {"2.5x", TRUE, 2.5},
                          {"37,5 %", TRUE, 0.375}, {"1e9", TRUE, 32.0},  {"0.0001%", TRUE, 1.0 / 64},
                          {"abc", FALSE, 0},       {"0", FALSE, 0},      {"-50%", FALSE, 0},
                          {"", FALSE, 0},          {"nan", FALSE, 0},    {"100%%", FALSE, 0}};
    for (const Case& c : cases)
    {
        // Every case starts from 3.0, which none of the accepted texts gives, so a refused text is
        // seen to leave the zoom alone and an accepted one to set it.
        view.SetZoom(3.0);
        EXPECT_EQ(view.SetZoom(CString(c.typed)), c.accepted) << c.typed;
        EXPECT_DOUBLE_EQ(view.GetZoom(), c.accepted ? c.zoom : 3.0) << c.typed;
    }
}

TEST_F(AnalysisView, AutoZoomFitsTheCellsIntoTheWindowInTheChosenColumns)
{
    MeasurementList list;
    for (int i = 0; i < 4; ++i)
        list.Add(CString("/generated/") + char('a' + i) + ".irsu")->SetThermo(PlaneThermo(320, 240));
    Show(list);
    view.SetImageDetails(0xFFFFFFFF, 0); // the infrared images alone, with their margins
    view.SetAutoZoom(TRUE, 1);
    // One image in 800 x 600 less the margins of 8: the height decides.
    EXPECT_NEAR(view.GetRelativeZoom(), (600.0 - 16) / 240, 1e-9);
    const CRect ir = view.GetImageRect(view.GetFocusedImage());
    EXPECT_EQ(ir.Height(), 584);
    EXPECT_LE(ir.Width(), 800);

    view.SetMultiView(TRUE);
    view.SetAutoZoom(TRUE, 2);
    // Two rows of cells half the window wide are higher than the window: the vertical scroll bar
    // takes its width from them.
    const int bar = ::GetSystemMetrics(SM_CXVSCROLL);
    // Without a bar a cell is 400 wide: less the margins 384, zoom 1.2, height 288 + 16 = 304, and
    // two rows need 608 of the 600 points. So the bar appears, and the columns share what is left
    // beside it, in whole points.
    EXPECT_NEAR(view.GetRelativeZoom(), ((800 - bar) / 2 - 16.0) / 320, 1e-9)
        << "two columns: the width of half the window beside the scroll bar";
    EXPECT_EQ(view.GetShownImages().size(), 4u);
    const CRect second = view.GetCellRect(list.GetItems()[1].get());
    EXPECT_EQ(second.left, view.GetCellRect(list.GetItems()[0].get()).right) << "side by side";
    EXPECT_EQ(view.GetCellRect(list.GetItems()[2].get()).top, second.bottom) << "the third in the next row";

    // Column counts out of the dialog's range are kept within it.
    view.SetAutoZoom(TRUE, 0);
    // Zero becomes one column and 5000 becomes 100.
    EXPECT_EQ(view.GetAutoZoomColumns(), 1);
    view.SetAutoZoom(TRUE, 5000);
    EXPECT_EQ(view.GetAutoZoomColumns(), 100);
    // Switching auto zoom off keeps the zoom it drew with.
    const double drawn = view.GetRelativeZoom();
    view.SetAutoZoom(FALSE, 1);
    EXPECT_FALSE(view.IsAutoZoom());
    // The view must not jump when auto zoom ends: the fixed zoom takes over the value that was
    // last drawn.
    EXPECT_DOUBLE_EQ(view.GetZoom(), drawn);
}

TEST_F(AnalysisView, ScrollBarsShowWhereTheCellsNeedThemMoveTheViewAndFollowTheWheel)
{
    MeasurementList list;
    // In four columns 120 images make 30 rows, far more than the window holds.
    for (int i = 0; i < 120; ++i)
        list.Add(CString(("/generated/" + std::to_string(i) + ".irsu").c_str()))->SetThermo(PlaneThermo(64, 48));
    Show(list);
    // One image fitted into the window: nothing to scroll.
    view.SetAutoZoom(TRUE, 1);
    EXPECT_FALSE(view.GetScrollBar(SB_VERT));
    EXPECT_FALSE(view.GetScrollBar(SB_HORZ));
    EXPECT_EQ(view.GetViewRect(), CRect(0, 0, 800, 600));

    // Four columns of 120 images: a bar beside the cells, whose range is theirs, and none below.
    view.SetMultiView(TRUE);
    view.SetAutoZoom(TRUE, 4);
    CScrollBar* bar = view.GetScrollBar(SB_VERT);
    ASSERT_TRUE(bar);
    EXPECT_FALSE(view.GetScrollBar(SB_HORZ));
    CRect barRect;
    bar->GetWindowRect(&barRect);
    view.ScreenToClient(&barRect);
    EXPECT_EQ(barRect, CRect(800 - ::GetSystemMetrics(SM_CXVSCROLL), 0, 800, 600));
    EXPECT_EQ(view.GetViewRect(), CRect(0, 0, barRect.left, 600));
    for (const CMeasurementPtr& image : list.GetItems())
        EXPECT_LE(view.GetCellRect(image.get()).right, barRect.left) << "no cell under the bar";
    SCROLLINFO info;
    ASSERT_TRUE(bar->GetScrollInfo(&info));
    // nMax is the last position inside the range, so the whole height is one more. The page is the
    // window's height, which gives the thumb its size.
    EXPECT_EQ(info.nMax + 1, view.GetTotalSize().cy);
    EXPECT_EQ(info.nPage, 600u);
    // The view can scroll no further than the total height less one page of 600, so the content
    // must be tall for the positions 1000 and 1600 below to be reached.
    ASSERT_GT(view.GetTotalSize().cy, 1800);

    // The thumb dragged, a page further, to the end: the view moves with the bar.
    afx::MoveScrollBar(bar->m_hWnd, SB_THUMBTRACK, 1000);
    EXPECT_EQ(view.GetScrollPosition(), CPoint(0, 1000));
    // Cell rectangles are in window coordinates: scrolled down by 1000, the first cell begins 1000
    // points above the window.
    EXPECT_EQ(view.GetCellRect(list.GetItems()[0].get()).top, -1000);
    afx::MoveScrollBar(bar->m_hWnd, SB_PAGEDOWN);
    // One page is the window's height: 1000 + 600.
    EXPECT_EQ(view.GetScrollPosition().y, 1600);
    afx::MoveScrollBar(bar->m_hWnd, SB_BOTTOM);
    EXPECT_EQ(view.GetCellRect(list.GetItems().back().get()).bottom, 600) << "the last row at the bottom";
    EXPECT_EQ(bar->GetScrollPos(), view.GetScrollPosition().y);

    // The wheel moves the view, and the bar follows it.
    const int end = view.GetScrollPosition().y;
    // A delta of 240 is two notches away from the user, which scrolls up. The view stands at the
    // end here, so there is room to move that way.
    view.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 240), MAKELPARAM(400, 300));
    EXPECT_LT(view.GetScrollPosition().y, end);
    EXPECT_EQ(bar->GetScrollPos(), view.GetScrollPosition().y);

    // One image larger than the window: both bars, and the one below moves across.
    view.SetMultiView(FALSE);
    // At zoom 16 the 64 x 48 image is 1024 x 768 points large and exceeds the window both ways.
    // Each bar then shortens the part that the other one runs along.
    view.SetZoom(16.0);
    CScrollBar* across = view.GetScrollBar(SB_HORZ);
    ASSERT_TRUE(across);
    ASSERT_TRUE(view.GetScrollBar(SB_VERT));
    EXPECT_EQ(view.GetViewRect(),
              CRect(0, 0, 800 - ::GetSystemMetrics(SM_CXVSCROLL), 600 - ::GetSystemMetrics(SM_CYHSCROLL)));
    // SB_TOP and SB_LINEDOWN have the same values as SB_LEFT and SB_LINERIGHT, so they move a
    // horizontal bar to its left end and one step to the right.
    afx::MoveScrollBar(across->m_hWnd, SB_TOP);
    EXPECT_EQ(view.GetScrollPosition().x, 0);
    EXPECT_EQ(view.GetVisiblePart().left, 0);
    afx::MoveScrollBar(across->m_hWnd, SB_LINEDOWN);
    EXPECT_GT(view.GetScrollPosition().x, 0);
    EXPECT_EQ(across->GetScrollPos(), view.GetScrollPosition().x);
}

TEST_F(AnalysisView, FocusStepsThroughTheImagesAndHitTestingNamesTheParts)
{
    MeasurementList list;
    for (int i = 0; i < 3; ++i)
        list.Add(CString("/generated/") + char('a' + i) + ".irsu")->SetThermo(PlaneThermo(64, 48));
    Show(list);
    // The first image has the focus and there is none before it. The focus does not wrap around,
    // and the same holds after the last image further down.
    EXPECT_FALSE(view.SetNextFocusedMeasurement(-1, TRUE));
    EXPECT_TRUE(view.SetNextFocusedMeasurement(1, FALSE));
    EXPECT_EQ(view.GetFocusedImage(), list.GetItems()[1].get());
    EXPECT_TRUE(view.SetNextFocusedMeasurement(1, FALSE));
    EXPECT_FALSE(view.SetNextFocusedMeasurement(1, TRUE));

    view.SetImageDetails(0xFFFFFFFF, COvAnalysisView::kDefaultDetails);
    PersistMeasurement* image = view.GetFocusedImage();
    const CRect ir = view.GetImageRect(image);
    OvAnalysisHitInfo hit;
    EXPECT_EQ(view.HitTestEx(ir.CenterPoint(), hit), image);
    EXPECT_EQ(hit.part, OvAnalysisHitInfo::partImage);
    // The points are taken relative to the infrared image: just below it lies the status part and
    // to its right the visual part. All of them still belong to the same image.
    EXPECT_EQ(view.HitTestEx(CPoint(ir.left + 2, ir.bottom + 5), hit), image);
    EXPECT_EQ(hit.part, OvAnalysisHitInfo::partStatus);
    EXPECT_EQ(view.HitTestEx(CPoint(ir.right + 20, ir.top + 5), hit), image);
    EXPECT_EQ(hit.part, OvAnalysisHitInfo::partVisual);
    // This close to the window's corner there is only margin. The same hit structure is used
    // again, so the part has to be set back to none and not left at the last one found.
    EXPECT_EQ(view.HitTestEx(CPoint(1, 1), hit), nullptr);
    EXPECT_EQ(hit.part, OvAnalysisHitInfo::partNone);
}

// Puts an unreadable file, a single pixel and 8192 x 8192 pixels side by side in one list: each
// has to show, answer hit tests and take a click without disturbing the others.
TEST_F(AnalysisView, DamagedTinyAndHugeImagesShowWithoutHarm)
{
    test::TempDir dir;
    const std::string damaged = dir.Path() + "/IR_0001.irsu";
    // The image file ends right after its first words, and the shape file beside it carries an
    // outsize number, so neither can be read in the usual way.
    std::ofstream(damaged) << "IRSU but nothing after it";
    std::ofstream(damaged + kShapeFileSuffix) << "ovshapes 1\n2 1 0 0 Sp1 1 999999999 3\n";
    MeasurementList list;
    PersistMeasurement* bad = list.Add(damaged.c_str()).get();
    PersistMeasurement* tiny = list.Add("/generated/tiny.irsu").get();
    tiny->SetThermo(PlaneThermo(1, 1));
    PersistMeasurement* huge = list.Add("/generated/huge.irsu").get();
    huge->SetThermo(PlaneThermo(8192, 8192));
    Show(list);
    view.SetMultiView(TRUE);
    view.SetAutoZoom(TRUE, 3);
    view.UpdateWindow();

    // The focus may rest on an image that cannot be read; only the measurement, which stands for
    // readable data, is null then.
    EXPECT_EQ(view.GetFocusedImage(), bad);
    EXPECT_EQ(view.GetFocusedMeasurement(), nullptr) << "a damaged image has no measurement";
    EXPECT_FALSE(bad->GetLoadError().IsEmpty());
    OvAnalysisHitInfo hit;
    // The damaged image still has its cell and can be hit, which is why the spot tool has to
    // refuse the click by itself.
    EXPECT_EQ(view.HitTestEx(view.GetImageRect(bad).CenterPoint(), hit), bad);
    ASSERT_TRUE(tools.SetActiveTool(32890));
    Click(view.GetImageRect(bad).CenterPoint());
    EXPECT_EQ(bad->ShapeCollection().GetCount(), 0) << "nothing is placed on a damaged image";

    // The one-pixel image: the spot tool places its only spot.
    view.SetFocusedImage(tiny);
    Click(view.GetImageRect(tiny).CenterPoint());
    ASSERT_EQ(tiny->ShapeCollection().GetCount(), 1);
    // A single pixel fills the whole image, so a click at its centre can only mean (0, 0).
    EXPECT_EQ(tiny->ShapeCollection().GetShapes()[0]->GetPoints()[0], CPoint(0, 0));

    // The huge image in one view at the largest zoom: the coordinates stay in range and the
    // visible part is what the window holds.
    view.SetMultiView(FALSE);
    view.SetFocusedImage(huge);
    view.SetZoom(32.0);
    // 8192 pixels at zoom 32 are 262144 points, which is well below the bound of 1 << 20 checked
    // here.
    const CRect ir = view.GetImageRect(huge);
    EXPECT_GT(ir.Width(), 0);
    EXPECT_LE(ir.Width(), 1 << 20);
    const CRect part = view.GetVisiblePart();
    EXPECT_GT(part.Width(), 0);
    // A pixel is 32 points wide then, so the window holds 800 / 32 = 25 of them, and one more for
    // pixels that are cut at the edges.
    EXPECT_LE(part.Width(), 800 / (ir.Width() / 8192) + 1);
    view.SetAutoZoom(TRUE, 1);
    view.UpdateWindow();
    // At most 584 of the 600 points are left for 8192 rows, a zoom of about 0.07.
    EXPECT_LT(view.GetRelativeZoom(), 0.1);
    const CPoint corner = PointOf(huge, CPoint(8100, 8100));
    Click(corner);
    ASSERT_EQ(huge->ShapeCollection().GetCount(), 1);
    // At that zoom one window point covers at least 14 image pixels, so the click cannot hit
    // column 8100 exactly; the tolerance of 16 allows for it.
    EXPECT_NEAR(huge->ShapeCollection().GetShapes()[0]->GetPoints()[0].x, 8100, 16);
}

TEST_F(AnalysisView, CommandsOfTheUserInterfaceActOnTheFocusedImage)
{
    MeasurementList list;
    PersistMeasurement* image = list.Add("/generated/a.irsu").get();
    image->SetThermo(PlaneThermo(40, 30));
    Show(list);
    COvAnalysisViewUI ui(view, tools);
    ui.FindHottestSpot();
    ASSERT_EQ(image->ShapeCollection().GetCount(), 1);
    // The warmest pixel of the plane is the bottom right one: 39 / 100 + 29 = 29.39 degrees.
    EXPECT_EQ(image->ShapeCollection().GetShapes()[0]->GetPoints()[0], CPoint(39, 29));
    ui.FindHotSpots();
    // This command adds two spots to the one already there, and the last of them sits on the
    // coldest pixel, (0, 0) with 0 degrees.
    ASSERT_EQ(image->ShapeCollection().GetCount(), 3);
    EXPECT_EQ(image->ShapeCollection().GetShapes()[2]->GetPoints()[0], CPoint(0, 0));
    ui.SelectShapes(COvShape::kindSpot);
    EXPECT_EQ(image->ShapeCollection().GetSelected().size(), 3u);
    ui.DeleteSelectedShapes();
    EXPECT_EQ(image->ShapeCollection().GetCount(), 0);
    // Three shapes were deleted by one command, so a single Undo has to bring all three back.
    EXPECT_TRUE(image->GetUndoManager().Undo());
    EXPECT_EQ(image->ShapeCollection().GetCount(), 3);

    struct Requests : OvAnalysisViewEventSink
    {
        void OnRequest(COvAnalysisView*, int kind, CMeasurement* m, int detail) override
        {
            this->kind = kind;
            measurement = m;
            this->detail = detail;
        }
        // detail starts at -1, so the check for 0 or more shows that the request did fill it in.
        int kind = 0, detail = -1;
        CMeasurement* measurement = nullptr;
    } requests;
    view.AddEventSink(&requests);
    ui.ShowImageParametersUI();
    EXPECT_EQ(requests.kind, OvAnalysisViewEventSink::requestProperties);
    EXPECT_EQ(requests.measurement, image);
    EXPECT_GE(requests.detail, 0);
    // The sink is a local object and the view outlives it, so it must be taken off the view before
    // the test ends.
    view.RemoveEventSink(&requests);
}

// Builds its shapes directly, without the mouse, to save a picture of the view for looking at; the
// one check on the result is that the picture could be written.
TEST_F(AnalysisView, GalleryTheSampleWithASpotALineAndAnArea)
{
    test::TempDir dir;
    const std::string tool = std::string(QUARNET_SAMPLES_TOOL) + " '" + dir.Path() + "' >/dev/null";
    ASSERT_EQ(std::system(tool.c_str()), 0) << tool;
    MeasurementList list;
    PersistMeasurement* image = list.Add((dir.Path() + "/gradient.irsu").c_str()).get();
    Show(list);
    ASSERT_TRUE(view.GetFocusedMeasurement());
    auto spot = std::make_shared<COvShapeSpot>(CPoint(200, 110));
    image->AddShape(spot);
    auto line = std::make_shared<COvShapeLine>(COvShapeLine::lineHorizontal);
    line->SetPoints({{20, 170}, {300, 170}});
    image->AddShape(line);
    auto area = std::make_shared<COvShapeArea>(COvShapeArea::areaEllipse);
    area->SetPoints({{40, 40}, {120, 100}});
    image->AddShape(area);
    // Selected and focused, so that the picture also shows how such a shape is drawn.
    image->ShapeCollection().Select(area->GetId());
    image->ShapeCollection().SetFocused(area->GetId());
    view.SetAutoZoom(TRUE, 1);
    EXPECT_TRUE(test::SaveGalleryWindow(view, "ovlogic_analysis_view.png"));
}

TEST_F(AnalysisView, TheNotationsEditorWritesOnOkOnlyAndUndoTakesItBack)
{
    test::TempDir dir;
    // The content is no thermogram, yet the item still has a measurement: notations can be edited
    // without a readable image.
    std::ofstream(dir.Path() + "/IR_0001.irsu") << "x";
    COvShell shell;
    // The folder is held as the analyser holds it, so its measurements stay the same objects.
    const COvShellItemRef folder = shell.GetItem(dir.Path().c_str());
    const COvShellItemRef item = shell.GetItem((dir.Path() + "/IR_0001.irsu").c_str());
    ASSERT_TRUE(item);
    const CMeasurementPtr measurement = item->GetMeasurement();
    ASSERT_TRUE(measurement);
    measurement->GetNotations().SetFieldValue("Building", "Hall 3");

    {
        // The script is set up before DoModal, which does not return until the dialog is closed.
        // Its function runs inside the open dialog, and the dialog is then ended with the given
        // button.
        test::ModalScript script;
        script.Dialog(IDCANCEL, [](CWnd& dialog)
                      { static_cast<COvFrameAnnoEditor&>(dialog).GetEditor()->EditValue("Building", "Hall 4"); });
        COvFrameAnnoEditor editor(item);
        EXPECT_EQ(editor.DoModal(), IDCANCEL);
    }
    EXPECT_EQ(measurement->GetNotations().GetFieldValue("Building"), "Hall 3") << "Cancel changes nothing";

    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& dialog)
                      {
                          auto& editor = static_cast<COvFrameAnnoEditor&>(dialog);
                          EXPECT_TRUE(::IsWindow(editor.GetEditor()->GetSafeHwnd()));
                          EXPECT_TRUE(editor.GetEditor()->FindRow("Building")) << "the image's own notations show";
                          EXPECT_TRUE(editor.GetEditor()->EditValue("Building", "Hall 4"));
                      });
        COvFrameAnnoEditor editor(item);
        EXPECT_EQ(editor.DoModal(), IDOK);
    }
    EXPECT_EQ(measurement->GetNotations().GetFieldValue("Building"), "Hall 4");
    EXPECT_TRUE(measurement->IsModified());
    // One Undo leads back to "Hall 3" and not to an empty field, so OK counts as a single step on
    // top of the value set at the start.
    EXPECT_TRUE(measurement->GetUndoManager().Undo());
    EXPECT_EQ(measurement->GetNotations().GetFieldValue("Building"), "Hall 3");

    // An item that carries no measurement opens no editor.
    std::ofstream(dir.Path() + "/notes.txt") << "x";
    COvFrameAnnoEditor none(shell.GetItem((dir.Path() + "/notes.txt").c_str()));
    // No dialog was scripted for this one: DoModal has to answer with IDCANCEL by itself.
    EXPECT_EQ(none.DoModal(), IDCANCEL);
}

TEST_F(AnalysisView, ACameraJpegsPhotoIsReadWhenDrawnAndKeptOnlyWhileOnScreen)
{
    test::TempDir dir;
    const std::string tool = std::string(QUARNET_SAMPLES_TOOL) + " '" + dir.Path() + "' >/dev/null";
    ASSERT_EQ(std::system(tool.c_str()), 0) << tool;
    MeasurementList list;
    // Three copies under different names, so each image brings a carried photo of its own to be
    // counted in the cache.
    for (const char* name : {"/a.jpg", "/b.jpg", "/c.jpg"})
    {
        std::filesystem::copy_file(dir.Path() + "/flir_camera.jpg", dir.Path() + name);
        list.Add((dir.Path() + name).c_str());
    }
    // A plain picture of the same scene carries no photo.
    list.Add((dir.Path() + "/flir.fff").c_str());
    Show(list);
    CMeasurement* image = view.GetFocusedMeasurement();
    ASSERT_TRUE(image && image->LoadImage()) << (image ? image->GetLoadError().GetString() : "");
    CCarriedPhotoCache& cache = CCarriedPhotoCache::Instance();
    // Empties the cache, which is shared by the whole process, so that the counts below start at
    // zero whatever was shown before.
    cache.KeepOnly({});
    EXPECT_TRUE(image->GetVisualLayerInfo()) << "the file carries a photo";
    EXPECT_EQ(cache.GetKeptCount(), 0u) << "not read to say so";

    QWidget* widget = afx::detail::WidgetOf(view.GetSafeHwnd());
    ASSERT_TRUE(widget);
    // Grabbing the widget paints it at once, so the photo has been drawn, and therefore read, by
    // the time the count is checked.
    QImage picture = widget->grab().toImage();
    EXPECT_EQ(cache.GetKeptCount(), 1u);
    ASSERT_TRUE(image->GetVisualPhoto());
    EXPECT_EQ(image->GetVisualPhoto()->GetWidth(), 640);
    // The visual part shows the photo (a grey blue), not the file's main picture (plain grey).
    const CRect ir = view.GetImageRect(image);
    const CPoint onVisual(ir.right + 40, ir.top + 40);
    OvAnalysisHitInfo hit;
    ASSERT_EQ(view.HitTestEx(onVisual, hit), image);
    ASSERT_EQ(hit.part, OvAnalysisHitInfo::partVisual);
    const QRgb shown = picture.pixel(onVisual.x, onVisual.y);
    // The tolerance of 8 per channel leaves room for the losses of JPEG and for the scaling to the
    // part's size.
    EXPECT_NEAR(qRed(shown), 120, 8);
    EXPECT_NEAR(qGreen(shown), 130, 8);
    EXPECT_NEAR(qBlue(shown), 140, 8);

    // All four on screen (once their images are read): the three photos stay; one image again: one.
    view.SetMultiView(TRUE);
    view.SetAutoZoom(TRUE, 2);
    view.FillCellsNow();
    widget->grab();
    EXPECT_EQ(cache.GetKeptCount(), 3u);
    // A second painting of the same screen must neither add photos nor drop any.
    widget->grab();
    EXPECT_EQ(cache.GetKeptCount(), 3u);
    view.SetMultiView(FALSE);
    widget->grab();
    EXPECT_EQ(cache.GetKeptCount(), 1u);
    CMeasurement* plain = list.GetItems()[3].get();
    ASSERT_TRUE(plain->LoadImage());
    EXPECT_FALSE(plain->GetVisualLayerInfo());
    EXPECT_FALSE(plain->GetVisualPhoto());
}

TEST_F(AnalysisView, AFoldersNotationsAreEditedFromTheFirstKeyAndWrittenByOkOnly)
{
    test::TempDir dir;
    COvShell shell;
    const COvShellItemRef folder = shell.GetItem(dir.Path().c_str());
    ASSERT_TRUE(folder);
    const std::string file = dir.Path() + "/" + COvFrameAnnoEditor::kFolderNotationsFileName;
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL, [](CWnd& dialog)
                      { static_cast<COvFrameAnnoEditor&>(dialog).GetEditor()->EditValue("Site", "Plant 2"); });
        COvFrameAnnoEditor editor(folder);
        EXPECT_EQ(editor.DoModal(), IDCANCEL);
    }
    EXPECT_FALSE(std::filesystem::exists(file)) << "Cancel writes nothing";
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& dialog)
                      {
                          // The messages still waiting are handled first, because the first row's
                          // edit field has to be there before the keys can be sent to it.
                          afx::PumpPending();
                          auto& editor = static_cast<COvFrameAnnoEditor&>(dialog);
                          QWidget* tree = afx::detail::WidgetOf(editor.GetEditor()->GetSafeHwnd());
                          ASSERT_TRUE(tree);
                          auto* edit = tree->findChild<QLineEdit*>();
                          ASSERT_TRUE(edit) << "the first row is being edited as the dialog opens";
                          // Key presses as the window system delivers them.
                          for (const QChar c : QString("Roof"))
                          {
                              // The key code is that of the capital letter, as a keyboard names
                              // its keys, while the text carries the letter as typed.
                              QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
                              QCoreApplication::sendEvent(edit, &press);
                          }
                          // OK comes while the row is still being edited: what was typed stays.
                          afx::PumpPending();
                          EXPECT_TRUE(editor.GetEditor()->EditValue("Site", "Plant 3"));
                      });
        COvFrameAnnoEditor editor(folder);
        EXPECT_EQ(editor.DoModal(), IDOK);
    }
    // Reads the written file with a fresh object, so the check rests on what is on disk and not on
    // what the editor holds.
    CLegacyNotations written;
    ASSERT_TRUE(written.LoadFile(file.c_str()));
    EXPECT_EQ(written.GetValue(), "Roof") << "the keys typed first";
    EXPECT_EQ(written.GetFieldValue("Site"), "Plant 3");

    // Read again by the next editor; a damaged file is neither edited nor written over.
    {
        COvFrameAnnoEditor editor(folder);
        EXPECT_EQ(editor.GetEdited().GetFieldValue("Site"), "Plant 3");
    }
    std::ofstream(file, std::ios::trunc) << "damaged {";
    test::ModalScript script;
    // One message box is answered and no dialog is scripted: the editor reports the damaged file
    // and then gives up without opening.
    script.MessageBox(IDOK);
    COvFrameAnnoEditor damaged(folder);
    EXPECT_EQ(damaged.DoModal(), IDCANCEL);
    ASSERT_EQ(script.Requests().size(), 1u);
    std::ifstream in(file);
    // The content is compared to the last character, since the user may still be able to rescue
    // something from a damaged file.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "damaged {");
}

namespace
{
// How many images of the list are read now.
int LoadedCount(const MeasurementList& list)
{
    int loaded = 0;
    // IsLoaded only asks and reads nothing, so counting does not change the number that is being
    // counted.
    for (const CMeasurementPtr& m : list.GetItems())
        loaded += m->IsLoaded() ? 1 : 0;
    return loaded;
}
} // namespace

TEST_F(AnalysisView, TheMultiViewShowsAtOnceFillsItsCellsAsTheyComeAndKeepsOnlyAFewImagesRead)
{
    test::TempDir dir;
    const std::string tool = std::string(QUARNET_SAMPLES_TOOL) + " '" + dir.Path() + "' >/dev/null";
    ASSERT_EQ(std::system(tool.c_str()), 0) << tool;
    MeasurementList list;
    for (int i = 0; i < 60; ++i)
    {
        const std::string name = dir.Path() + "/IR_" + std::to_string(1000 + i) + ".jpg";
        std::filesystem::copy_file(dir.Path() + "/flir_camera.jpg", name);
        list.Add(name.c_str());
    }
    Show(list);
    ASSERT_TRUE(view.GetFocusedMeasurement());
    // A spot on the third image, not saved: a changed image is let go as any other, its change kept.
    CMeasurement* changed = list.GetItems()[2].get();
    // The third image is read on purpose and then changed, so that it has something unsaved to
    // lose when its pixels are let go.
    ASSERT_TRUE(changed->LoadImage());
    changed->AddShape(std::make_shared<COvShapeSpot>(CPoint(10, 10)));
    ASSERT_TRUE(changed->IsModified());
    view.SetImageDetails(0xFFFFFFFF, 0);
    view.SetAutoZoom(TRUE, 4);
    // A cell waiting for its image shows the picture the placeholder source gives.
    view.SetPlaceholderSource(
        [](const PersistMeasurement&, std::vector<uint32_t>& square, int& side)
        {
            // A square of 8 x 8 pixels in plain red. Red at the middle of a cell then means that
            // its image has not been drawn yet.
            side = 8;
            square.assign(64, 0xFFFF0000u);
            return true;
        });

    view.SetMultiView(TRUE);
    // The grid shows before the images are read: only the focused one and the changed one (on screen)
    // are.
    const std::vector<PersistMeasurement*> visible = view.GetVisibleImages();
    // The test needs a screen that holds several images but not the whole folder; otherwise
    // nothing would be left unread or let go.
    ASSERT_GE(visible.size(), 8u);
    ASSERT_LT(visible.size(), 60u);
    EXPECT_TRUE(view.IsFillingCells());
    EXPECT_EQ(LoadedCount(list), 2);
    QWidget* widget = afx::detail::WidgetOf(view.GetSafeHwnd());
    ASSERT_TRUE(widget);
    // The last cell on screen belongs to an image that has not been read yet, so it is the one to
    // look at for the placeholder.
    PersistMeasurement* waiting = visible.back();
    ASSERT_FALSE(waiting->IsLoaded());
    const CRect waitingCell = view.GetImageRect(waiting);
    QImage picture = widget->grab().toImage();
    EXPECT_EQ(LoadedCount(list), 2) << "painting reads nothing";
    EXPECT_EQ(picture.pixel(waitingCell.CenterPoint().x, waitingCell.CenterPoint().y), qRgb(255, 0, 0));
    // Every cell has its place already: reading the images moves none.
    std::vector<CRect> cells;
    for (PersistMeasurement* image : visible)
        cells.push_back(view.GetCellRect(image));

    // The view fills the cells on screen by itself, between other messages.
    for (int round = 0; round < 2000 && view.IsFillingCells(); ++round)
    {
        afx::PumpPending(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(view.IsFillingCells());
    for (size_t i = 0; i < visible.size(); ++i)
    {
        EXPECT_TRUE(visible[i]->IsLoaded()) << i;
        EXPECT_EQ(view.GetCellRect(visible[i]), cells[i]) << i;
    }
    picture = widget->grab().toImage();
    EXPECT_NE(picture.pixel(waitingCell.CenterPoint().x, waitingCell.CenterPoint().y), qRgb(255, 0, 0))
        << "the image replaces its placeholder";
    view.FillCellsNow();
    EXPECT_LE(LoadedCount(list), static_cast<int>(visible.size()) + COvAnalysisView::kCachedImages + 1)
        << "the cells on screen, the cache and the focused image";

    // At the end of the folder: the images of the start are let go, the changed one with them.
    view.SetScrollPosition(CPoint(0, 1 << 20));
    view.FillCellsNow();
    const std::vector<PersistMeasurement*> end = view.GetVisibleImages();
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(end.back(), list.GetItems().back().get());
    for (PersistMeasurement* image : end)
        EXPECT_TRUE(image->IsLoaded());
    EXPECT_LE(LoadedCount(list), static_cast<int>(end.size()) + COvAnalysisView::kCachedImages + 1);
    int firstScreenKept = 0;
    for (PersistMeasurement* image : visible)
        firstScreenKept += image->IsLoaded() ? 1 : 0;
    EXPECT_LE(firstScreenKept, COvAnalysisView::kCachedImages + 1) << "the cache, and the focused image";

    // Back in the single view: the focused image, no other; the changed one keeps its spot unsaved
    // without its pixels, and shows it when read again.
    view.SetMultiView(FALSE);
    EXPECT_EQ(LoadedCount(list), 1);
    EXPECT_TRUE(view.GetFocusedImage()->IsLoaded());
    EXPECT_FALSE(changed->IsLoaded());
    EXPECT_TRUE(changed->IsModified());
    ASSERT_EQ(changed->ShapeCollection().GetCount(), 1);
    // Focusing the image reads it again. The count must stay at one: the unsaved spot is neither
    // lost to the file's state nor added a second time.
    view.SetFocusedImage(changed);
    ASSERT_TRUE(view.GetFocusedMeasurement());
    EXPECT_EQ(changed->ShapeCollection().GetCount(), 1);
    EXPECT_TRUE(changed->IsModified());
    // A released image reads again when it is shown, shapes and all.
    view.SetFocusedImage(list.GetItems()[40].get());
    EXPECT_TRUE(view.GetFocusedMeasurement());
    EXPECT_EQ(view.GetFocusedMeasurement()->GetWidth(), 640);
}

// The Connection Tool over the multi view of 2,000 images: each image gets the spot with only its
// size and shapes read, never its pixels; while the spots are placed and after, no more images are
// read than the cells on screen and the cache. The changed images keep their spots unsaved, and the
// folder's save writes every one.
TEST_F(AnalysisView, TheConnectionToolOverTwoThousandImagesKeepsTheirSpotsWithoutTheirPixelsAndSavesThemAll)
{
    constexpr int kImages = 2000;
    test::TempDir source, dir;
    const std::string picture = source.Path() + "/gradient.irsu";
    ASSERT_TRUE(test::WriteGradientThermogram(picture, 64, 48));
    // Hard links give 2,000 file names for the data of one small picture, which costs hardly any
    // time or disk space.
    for (int i = 0; i < kImages; ++i)
        std::filesystem::create_hard_link(picture, dir.Path() + "/IR_" + std::to_string(10000 + i) + ".irsu");
    COvShell shell;
    const auto folder = std::dynamic_pointer_cast<COvFolderItem>(shell.GetItem(dir.Path().c_str()));
    ASSERT_TRUE(folder);
    MeasurementList& list = folder->GetMeasurementList();
    ASSERT_EQ(list.GetCount(), kImages);
    // This tool is registered after SetUp attached the view, so the manager has to hand the view
    // to a tool that comes late as well.
    tools.RegisterTool(new TestConnectTool);
    ASSERT_TRUE(tools.SetActiveTool(32834));
    Show(list);
    view.SetImageDetails(0xFFFFFFFF, 0);
    view.SetAutoZoom(TRUE, 4);
    view.SetMultiView(TRUE);
    view.FillCellsNow();
    // The first image has the focus and is on screen, so the bound needs no extra place for it,
    // unlike the one in the test above.
    const int atMost = static_cast<int>(view.GetVisibleImages().size()) + COvAnalysisView::kCachedImages;

    PersistMeasurement* clicked = view.GetVisibleImages().at(1);
    Click(PointOf(clicked, CPoint(10, 10)));
    // The clicked image has its spot as soon as the click returns, while the rest of the folder is
    // still pending. Its spot's name is the one that all the others must carry.
    ASSERT_EQ(clicked->ShapeCollection().GetCount(), 1);
    const CString name = clicked->ShapeCollection().GetShapes()[0]->GetName();
    EXPECT_TRUE(view.HasPendingWork());
    int mostRead = LoadedCount(list);
    for (int round = 0; round < 20000 && (view.HasPendingWork() || view.IsFillingCells()); ++round)
    {
        afx::PumpPending(20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The highest count seen between the steps is kept, because images read and let go again
        // along the way would not show in a count taken only at the end.
        mostRead = std::max(mostRead, LoadedCount(list));
    }
    EXPECT_FALSE(view.HasPendingWork());
    EXPECT_LE(mostRead, atMost);
    int spotted = 0, modified = 0;
    for (const CMeasurementPtr& image : list.GetItems())
    {
        const std::vector<COvShapePtr>& shapes = image->ShapeCollection().GetShapes();
        // Exactly one shape, with the common name and the common place: an image that was served
        // twice or given another name does not count.
        spotted += shapes.size() == 1 && shapes[0]->GetName() == name && shapes[0]->GetPoints().at(0) == CPoint(10, 10);
        modified += image->IsModified() ? 1 : 0;
    }
    EXPECT_EQ(spotted, kImages);
    EXPECT_EQ(modified, kImages);
    EXPECT_LE(LoadedCount(list), atMost);

    CString error;
    EXPECT_TRUE(folder->SaveChildrenChanges({}, 1, &error)) << error.GetString();
    int saved = 0;
    for (const CMeasurementPtr& image : list.GetItems())
    {
        std::vector<COvShapePtr> shapes;
        // The shape files are read back from disk and compared with the name, so spots that exist
        // only in memory are not counted as saved.
        saved += ReadShapeFile(image->GetPath() + kShapeFileSuffix, shapes, 64, 48) && shapes.size() == 1 &&
                 shapes[0]->GetName() == name;
    }
    EXPECT_EQ(saved, kImages);
    // Saving has to manage without reading the folder's pixels too, so the bound still holds
    // afterwards.
    EXPECT_LE(LoadedCount(list), atMost);
}
