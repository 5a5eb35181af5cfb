// The image subtraction mode as the running program shows it: the mode command installs the view
// in the main frame; files are loaded into the two sources; the whole-image and area results, the
// linked rectangles dragged with the mouse and moved with the keys, the context menus, the saved
// result and closing with an unsaved result.

#include "afx/CmdTarget.h"
#include "afx/SysParams.h"
#include "afx/WndImpl.h"
#include "basalt/DrawingHelpers.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/filters/PreviewModeView.h"
#include "korvalis/filters/SubtractDoc.h"
#include "korvalis/filters/SubtractPalScale.h"
#include "korvalis/filters/SubtractTracker.h"
#include "korvalis/filters/SubtractView.h"
#include "korvalis/shell/AppCommandTarget.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

using namespace quarnet;

namespace
{
// Drives the subtraction mode end to end through the real application object: each test starts a
// fresh app, switches the frame into the mode by command, and works on the live view and its
// document. Test images come from formulas of x and y, so an expected difference can be computed
// for a pixel instead of being read from a reference file. Input travels as Qt mouse and key
// events or as WM_COMMAND messages, and the message queue is pumped after each so that its effects
// are in place before a check. Modal dialogs are answered by a script that has to be queued before
// the action that opens them. Slots 0 and 1 of the document hold the sources and slot 2 the
// result; trackers 0 and 1 are the rectangles on the two sources.
constexpr UINT kPreviewViewId = 0xE900;

using RawLaw = std::function<int(int x, int y)>;

// A linear test image (Kelvin = raw / 10) of any file name: detection falls back to the content.
std::string WriteLinear(const std::string& path, int w, int h, const RawLaw& law)
{
    // Pixels are collected row by row with x running fastest, so pixel (x, y) ends up at index y *
    // w + x. The cast to 16 bits wraps silently, so a law has to stay within 0 to 65535.
    std::vector<uint16_t> raw;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            raw.push_back(static_cast<uint16_t>(law(x, y)));
    test::ByteBuilder b;
    b.Raw(test::LinearImage(static_cast<uint16_t>(w), static_cast<uint16_t>(h), raw));
    b.WriteFile(path);
    return path;
}

// A universal file of the same values with one pixel that holds no value.
std::string WriteWithMarker(const std::string& path, int w, int h, const RawLaw& law, int markerIndex)
{
    // The image is built by hand because the marker has to reach the saver as a temperature. The
    // raw words hold ordinary values for every pixel, and the invalid one exists only in the array
    // of doubles passed to Save.
    CRefcountPtr<CThermo> t = CThermo::Create();
    t->m_typeId = test::kLinearTypeId;
    t->m_cameraId = test::kLinearCameraId;
    t->m_width = w;
    t->m_height = h;
    t->m_valueFlags = CThermo::vfTemperatureMetric;
    EXPECT_TRUE(t->AllocRawData());
    // Rows are addressed with RawDataWidth() and not with w, since the stride of the raw buffer is
    // the image's own matter.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t->m_raw[y * t->RawDataWidth() + x] = static_cast<WORD>(law(x, y));
    std::vector<double> values(static_cast<size_t>(w) * h);
    const RECT all{0, 0, w, h};
    CKalo::GetType(t->m_typeId)->RawToTemperature(t, values.data(), w, &all);
    // The index is row-major and has to be below w * h. In an image 16 wide, 5 * 16 + 3 = 83 marks
    // the pixel at x 3, y 5.
    values[static_cast<size_t>(markerIndex)] = InvalidTemperature();
    CString error;
    EXPECT_TRUE(CKalo::Save(t, path.c_str(), values.data(), &error)) << error.GetString();
    return path;
}

// Yields a null image when the window has no widget, so a caller checks isNull() before reading
// pixels.
QImage Grab(CWnd* wnd)
{
    QWidget* widget = afx::detail::WidgetOf(wnd->m_hWnd);
    return widget ? widget->grab().toImage() : QImage();
}

// Holds one running application per test. GoogleTest constructs a new fixture object for each
// test, so no window, document or picture carries over; what lives outside the fixture, the
// ProjectManager instance, is released on both sides of the test.
class SubtractMode : public ::testing::Test
{
protected:
    // The steps depend on each other: the app creates the frame, the frame's command creates the
    // view, and the view supplies the document and the widget. A failed ASSERT leaves the later
    // pointers null and skips the test body, but TearDown still runs, which is why it tests its
    // pointers.
    void SetUp() override
    {
        test::RegisterTestTypes();
        ProjectManager::ReleaseInstance();
        const char* argv[] = {"Korvalis"};
        app.SetCommandLine(1, argv);
        ASSERT_TRUE(app.InitInstance());
        frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        // A fixed frame size gives every test the same layout, because cell and tracker
        // coordinates are turned straight into mouse positions.
        frame->MoveWindow(0, 0, 1280, 960);
        afx::PumpPending();
        // The mode command of the program.
        frame->SendMessage(WM_COMMAND, AppCommandTarget::cmdSubtraction, 0);
        afx::PumpPending();
        view = dynamic_cast<CSubtractView*>(frame->GetDlgItem(kPreviewViewId));
        ASSERT_NE(view, nullptr);
        doc = view->GetDocument();
        ASSERT_NE(doc, nullptr);
        widget = afx::detail::WidgetOf(view->m_hWnd);
        ASSERT_NE(widget, nullptr);
    }
    // Ends the mode first and the application second. A test that has already closed the view
    // skips the first part, because the frame then no longer returns that view for the id.
    void TearDown() override
    {
        // The frame in preview mode answers a close by closing the preview: the mode ends first.
        if (frame && frame->GetDlgItem(kPreviewViewId) == view && view)
        {
            // Dropping the pictures leaves no unsaved result, so the close below does not open the
            // save question, for which no scripted answer exists here.
            doc->Clear();
            view->SendMessage(WM_COMMAND, CSDIPreviewView::kCloseCommand, 0);
            afx::PumpPending();
        }
        if (app.m_pMainWnd)
        {
            // The exit command is posted, not sent, so that it already waits in the queue when
            // Run() starts; the loop then has something that ends it.
            app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
            app.Run();
        }
        ProjectManager::ReleaseInstance();
    }

    std::string File(const char* name) const { return root.Path() + "/" + name; }
    // Two sources: a horizontal ramp and the same ramp raised, each w x h.
    void LoadRamps(int w, int h)
    {
        // The raw difference is (3000 + 3x + y) - (2900 + 5x + y) = 100 - 2x, which is 10.0 K at x
        // = 0 and 6.2 K at x = 19. The slopes differ so that a horizontal shift between the images
        // changes the result. A failed ASSERT here leaves this helper but not the calling test.
        ASSERT_TRUE(doc->LoadPicture(
            WriteLinear(File("a.lin"), w, h, [](int x, int y) { return 3000 + 3 * x + y; }).c_str(), 0));
        ASSERT_TRUE(doc->LoadPicture(
            WriteLinear(File("b.lin"), w, h, [](int x, int y) { return 2900 + 5 * x + y; }).c_str(), 1));
    }
    // Returns a copy of the temperatures, row by row, so a test can keep an earlier result and
    // compare it after a recomputation. Without a result it records a failure and returns an empty
    // vector; ASSERT cannot be used in a function that returns a value.
    std::vector<double> Result() const
    {
        CRefcountPtr<ThermoPicture> result = doc->GetPicture(CSubtractDoc::kResult);
        EXPECT_TRUE(result);
        if (!result)
            return {};
        CThermo* t = result->GetThermo();
        return std::vector<double>(t->m_temperatures,
                                   t->m_temperatures + static_cast<size_t>(t->m_width) * t->m_height);
    }
    // Expected Kelvin for pixel (ax, ay) of the first ramp minus pixel (bx, by) of the second.
    // Diff(0, 0, 5, 0) is (3000 - 2925) / 10 = 7.5. It has to change together with the formulas in
    // LoadRamps.
    static double Diff(int ax, int ay, int bx, int by) { return ((3000 + 3 * ax + ay) - (2900 + 5 * bx + by)) / 10.0; }
    // The image rectangle of a tracker as the area result scales it.
    CRect ImageRect(int index, int w, int h) const
    {
        // Both axes are scaled by image width over cell width, so the rectangle keeps its
        // proportions. MulDiv rounds to the nearest integer: with a cell 320 wide and an image 64
        // wide, a local 100 becomes 20 and 103 becomes 21 (20.6). The rectangle is normalized
        // first, because a handle dragged across the opposite edge inverts it, and clipped to the
        // image last.
        SubtractTracker* t = doc->GetTracker(index);
        CRect local = t->GetLocalRect();
        local.NormalizeRect();
        CRect r(MulDiv(local.left, w, t->cell.Width()), MulDiv(local.top, w, t->cell.Width()),
                MulDiv(local.right, w, t->cell.Width()), MulDiv(local.bottom, w, t->cell.Width()));
        r.IntersectRect(r, CRect(0, 0, w, h));
        return r;
    }
    // Where a client point of the view lies in its widget (the view has a border).
    QPoint ClientOrigin() const
    {
        // Maps the client origin and the widget origin to screen coordinates and takes the
        // difference. Qt's test events expect widget positions, while the trackers and cells are
        // in client positions; without this offset each press would land off by the border.
        CPoint origin(0, 0);
        view->ClientToScreen(&origin);
        const QPoint widgetOrigin = widget->mapToGlobal(QPoint(0, 0));
        return QPoint(origin.x - widgetOrigin.x(), origin.y - widgetOrigin.y());
    }
    QPoint Client(CPoint p) const { return QPoint(p.x, p.y) + ClientOrigin(); }
    void Drag(CPoint from, CPoint to)
    {
        // Sends a press, four evenly spaced moves and a release, pumping after each so that the
        // view handles them one at a time. Integer division truncates the intermediate points, but
        // the fourth is exactly the target: from x 100 to 110 the moves go to 102, 105, 107 and
        // 110.
        QTest::mousePress(widget, Qt::LeftButton, {}, Client(from));
        afx::PumpPending();
        const int steps = 4;
        for (int i = 1; i <= steps; ++i)
        {
            QTest::mouseMove(
                widget, Client(CPoint(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps)));
            afx::PumpPending();
        }
        QTest::mouseRelease(widget, Qt::LeftButton, {}, Client(to));
        afx::PumpPending();
    }
    void Click(CPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(widget, button, {}, Client(at));
        afx::PumpPending();
    }
    void Command(UINT id)
    {
        // SendMessage returns after the handler has run, and the pump then delivers whatever the
        // handler posted. After the close command the view may be gone, so nothing here touches it
        // again.
        view->SendMessage(WM_COMMAND, id, 0);
        afx::PumpPending();
    }
    void SaveGallery(const char* name)
    {
        // Saves a picture of the whole frame, not of the view alone, for people to look at. The
        // test checks that the file could be written and compares no pixels with it.
        std::filesystem::create_directories(QUARNET_GALLERY_DIR);
        const std::string file = std::string(QUARNET_GALLERY_DIR) + "/" + name;
        QWidget* top = afx::detail::WidgetOf(frame->m_hWnd);
        ASSERT_NE(top, nullptr);
        EXPECT_TRUE(top->grab().save(QString::fromStdString(file), "PNG"));
    }

    // Members are constructed in this order and destroyed in reverse, so the temporary root exists
    // before the application is constructed and outlives it.
    test::ScopedQuarnetRoot root;
    KorvalisApp app;
    // These four are borrowed pointers that SetUp fills in. The view and what hangs on it go away
    // when the mode closes, so a test that closes the mode must not use them afterwards.
    CMainFrame* frame = nullptr;
    CSubtractView* view = nullptr;
    CSubtractDoc* doc = nullptr;
    QWidget* widget = nullptr;
};

TEST_F(SubtractMode, EnteringShowsThreeEmptyFramedCellsWithoutTitles)
{
    EXPECT_EQ(doc->GetTitle(), "Picture Subtraction");
    EXPECT_EQ(app.GetApplicationMode().GetMode(), CApplicationMode::Subtraction);
    // On entry the scale pane belongs to the sources, not to the result.
    EXPECT_EQ(GetPreviewScale(view), doc->GetSourceFrontEnd());
    EXPECT_EQ(doc->GetCellSize(), CSize(320, 240));
    CRect cells[3];
    doc->GetCellRects(cells[0], cells[1], cells[2]);
    const CSize margins = doc->GetMargins();
    // The margin appears on the outer side and again between cells. With margins of 10, cell 0
    // spans x 10 to 330, cell 1 spans 340 to 660, and cell 2 starts at y 260 under cell 0.
    EXPECT_EQ(cells[0], CRect(margins.cx, margins.cy, margins.cx + 320, margins.cy + 240));
    EXPECT_EQ(cells[1], CRect(320 + 2 * margins.cx, margins.cy, 640 + 2 * margins.cx, margins.cy + 240));
    EXPECT_EQ(cells[2], CRect(margins.cx, 240 + 2 * margins.cy, margins.cx + 320, 480 + 2 * margins.cy));

    view->RedrawWindow();
    afx::PumpPending();
    // Cutting the grab at the client origin lets the cell coordinates index pixels directly. The
    // 2000 x 2000 size is merely large enough for the view, as QImage::copy accepts an area larger
    // than the image.
    const QImage image = Grab(view).copy(ClientOrigin().x(), ClientOrigin().y(), 2000, 2000);
    ASSERT_FALSE(image.isNull());
    // A Windows colour stores red in its lowest byte and QRgb stores blue there, so the channels
    // are repacked one by one. The masks in the comparisons drop the alpha byte.
    const QRgb workspace = qRgb(GetRValue(GetSysColor(COLOR_APPWORKSPACE)), GetGValue(GetSysColor(COLOR_APPWORKSPACE)),
                                GetBValue(GetSysColor(COLOR_APPWORKSPACE)));
    for (const CRect& cell : cells)
    {
        // Empty inside, a black frame one pixel outside.
        EXPECT_EQ(image.pixel(cell.CenterPoint().x, cell.CenterPoint().y) & 0xFFFFFF, workspace & 0xFFFFFF);
        // The right and bottom of a rectangle are exclusive, so left - 1 and bottom are the first
        // column and row beyond the cell, which is where the frame is drawn.
        EXPECT_EQ(image.pixel(cell.left - 1, cell.CenterPoint().y) & 0xFFFFFF, 0u);
        EXPECT_EQ(image.pixel(cell.CenterPoint().x, cell.bottom) & 0xFFFFFF, 0u);
        // No title above the cell (the result cell's title would stand below cell 0's frame).
        for (int y = cell == cells[2] ? cells[0].bottom + 1 : 0; y < cell.top - 1; ++y)
            for (int x = cell.left; x < cell.right; x += 3)
                ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, workspace & 0xFFFFFF) << x << "," << y;
    }
    // Without sources nothing can be saved and there is nothing to subtract.
    EXPECT_FALSE(doc->GetTracker(0));
    // With no source loaded there is no name to build from, so the proposal is an empty string.
    EXPECT_EQ(doc->ProposeResultName(), "");
}

// Loads the same file into both slots, so each difference is zero apart from the marked pixel.
// That pixel has to stay invalid and not turn into zero, which would pass for a measured
// difference.
TEST_F(SubtractMode, EqualImagesGiveZeroExceptWherePixelsHoldNoValue)
{
    const RawLaw law = [](int x, int y) { return 2950 + 7 * x + 11 * y; };
    const std::string path = WriteWithMarker(File("same.irsu"), 16, 12, law, 5 * 16 + 3);
    ASSERT_TRUE(doc->LoadPicture(path.c_str(), 0));
    ASSERT_TRUE(doc->LoadPicture(path.c_str(), 1));
    const std::vector<double> d = Result();
    ASSERT_EQ(d.size(), 16u * 12u);
    for (size_t i = 0; i < d.size(); ++i)
        if (i == 5 * 16 + 3)
            EXPECT_TRUE(IsInvalidTemperature(d[i]));
        else
            EXPECT_NEAR(d[i], 0.0, 1e-3) << i;
    // The raw pointer is borrowed from a picture the document holds; nothing may replace the
    // result while it is in use.
    CThermo* t = doc->GetPicture(CSubtractDoc::kResult)->GetThermo();
    EXPECT_TRUE(t->m_valueFlags & CThermo::vfValueDifference);
    EXPECT_EQ(t->m_typeId, kTypeUniversal);
}

TEST_F(SubtractMode, WholeImageResultHasASymmetricScaleAndFollowsBothSources)
{
    // Both rectangles stay out of play in whole-image mode: pixel (x, y) of one source is
    // subtracted from pixel (x, y) of the other, which is Diff with equal positions.
    LoadRamps(20, 10);
    const std::vector<double> d = Result();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_NEAR(d[y * 20 + x], Diff(x, y, x, y), 2e-3) << x << "," << y;
    CThermo* t = doc->GetPicture(CSubtractDoc::kResult)->GetThermo();
    ASSERT_TRUE(t->m_presence & CThermo::pfDisplayRange);
    // The range has to be centred on zero although the differences here are all positive, from 6.2
    // to 10.0. The upper end must reach the largest absolute difference, 10.0, and the lower end
    // is its negative.
    EXPECT_NEAR(t->D2T(t->m_displayMin), -t->D2T(t->m_displayMax), 1e-6);
    EXPECT_GE(t->D2T(t->m_displayMax), 10.0 - 1e-3);
    EXPECT_FALSE(doc->IsResultSaved());
}

TEST_F(SubtractMode, ASecondSourceOfAnotherSizeIsRefused)
{
    ASSERT_TRUE(
        doc->LoadPicture(WriteLinear(File("big.lin"), 640, 480, [](int x, int) { return 3000 + x; }).c_str(), 0));
    // The answer is queued before the load, because the refusal opens a modal box inside
    // LoadPicture and the call returns only after it is answered.
    test::ModalScript modal;
    modal.MessageBox(IDOK);
    EXPECT_FALSE(doc->LoadPicture(WriteLinear(File("small.lin"), 320, 240, [](int, int) { return 3000; }).c_str(), 1));
    ASSERT_EQ(modal.Requests().size(), 1u);
    EXPECT_EQ(modal.Requests()[0].text, "The selected image cannot be used. It differs in the format or size.");
    EXPECT_TRUE(modal.Requests()[0].type & MB_ICONWARNING);
    // The refusal leaves the first source alone, stores nothing in the second slot and computes no
    // result.
    EXPECT_TRUE(doc->GetPicture(0));
    EXPECT_FALSE(doc->GetPicture(1));
    EXPECT_FALSE(doc->GetPicture(2));
}

TEST_F(SubtractMode, AFileThatIsNoImageIsReportedAndChangesNothing)
{
    LoadRamps(8, 6);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the load reads it.
    std::ofstream(File("junk.lin")) << "not an image at all";
    test::ModalScript modal;
    modal.MessageBox(IDOK);
    EXPECT_FALSE(doc->LoadPicture(File("junk.lin").c_str(), 0));
    ASSERT_EQ(modal.Requests().size(), 1u);
    EXPECT_TRUE(modal.Requests()[0].type & MB_ICONERROR);
    // The failed load aimed at slot 0, which was already filled. The old 8 pixel wide source and
    // the result computed from it have to survive.
    EXPECT_TRUE(doc->GetPicture(2));
    EXPECT_EQ(doc->GetPicture(0)->GetWidth(), 8);
}

TEST_F(SubtractMode, AreaResultTakesBWhereTrackerOneWasDraggedAndZeroOutsideTrackerZero)
{
    const int w = 64, h = 48;
    LoadRamps(w, h);
    // This command turns on area mode, where the two rectangles decide which pixels are paired.
    Command(33527);
    ASSERT_EQ(doc->GetMode(), CSubtractDoc::kModeArea);
    SubtractTracker* t0 = doc->GetTracker(0);
    SubtractTracker* t1 = doc->GetTracker(1);
    ASSERT_TRUE(t0 && t1);
    EXPECT_EQ(t0->partner, t1);
    const CRect r0 = t0->rect;
    const CRect r1 = t1->rect;
    // A press inside tracker 1 and a drag of ten view pixels to the right move only tracker 1.
    const CPoint from = r1.CenterPoint();
    // Ten view pixels shrink to 10 * 64 / 320 = 2 image pixels when the cell is 320 wide. The move
    // must change the position of tracker 1 and keep its size, and tracker 0 must not follow.
    Drag(from, CPoint(from.x + 10, from.y));
    EXPECT_EQ(view->GetDragState(), CSubtractView::kDragNone);
    EXPECT_EQ(view->GetActiveTracker(), t1);
    EXPECT_EQ(t1->rect, CRect(r1.left + 10, r1.top, r1.right + 10, r1.bottom));
    EXPECT_EQ(t0->rect, r0);

    const CRect ra = ImageRect(0, w, h);
    const CRect rb = ImageRect(1, w, h);
    const int dx = rb.left - ra.left;
    // The tolerance of one covers the rounding, since the left edges of both rectangles are
    // rounded to image pixels separately.
    EXPECT_NEAR(dx, 10.0 * w / t1->cell.Width(), 1.0);
    EXPECT_GT(dx, 0);
    // Inside tracker 0, pixel (x, y) is paired with the pixel at the same offset inside tracker 1.
    // With a shift of 2 that gives (100 - 2x - 10) / 10, so 9.0 - 0.2x. Pixels outside tracker 0
    // must be 0, and those whose partner would lie beyond the right edge are not checked here.
    const std::vector<double> d = Result();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double v = d[y * w + x];
            if (!ra.PtInRect(CPoint(x, y)))
            {
                ASSERT_NEAR(v, 0.0, 2e-3) << x << "," << y;
            }
            else if (x + dx < w)
            {
                ASSERT_NEAR(v, Diff(x, y, x + dx, rb.top + y - ra.top), 2e-3) << x << "," << y;
            }
        }
    SaveGallery("korvalis-subtraction-area.png");
}

// Pulling the right handle 20 pixels to the left makes both rectangles 20 pixels narrower, each
// keeping its own left edge. A resize is shared between the partners; a move is not.
TEST_F(SubtractMode, ResizingTrackerZeroByItsRightHandleWidensTrackerOne)
{
    LoadRamps(32, 24);
    Command(33527);
    SubtractTracker* t0 = doc->GetTracker(0);
    SubtractTracker* t1 = doc->GetTracker(1);
    const CRect r1 = t1->rect;
    // A click makes tracker 0 the active one, whose handles can then be taken.
    Click(t0->rect.CenterPoint());
    ASSERT_EQ(view->GetActiveTracker(), t0);
    const CRect r0 = t0->rect;
    // The right handle sits at the middle of the right edge. Pressing there takes the handle only
    // because the rectangle is active; otherwise just its inside reacts.
    const CPoint handle(r0.right, r0.top + r0.Height() / 2);
    Drag(handle, CPoint(handle.x - 20, handle.y));
    EXPECT_EQ(t0->rect, CRect(r0.left, r0.top, r0.right - 20, r0.bottom));
    EXPECT_EQ(t1->rect, CRect(r1.left, r1.top, r1.right - 20, r1.bottom));
    EXPECT_EQ(t1->rect.Size(), t0->rect.Size());
    // Moving tracker 0 leaves tracker 1 where it is.
    const CRect before1 = t1->rect;
    // The grab point is read again after the resize, because the centre has moved with the right
    // edge.
    const CPoint inside = t0->rect.CenterPoint();
    Drag(inside, CPoint(inside.x - 7, inside.y + 5));
    EXPECT_EQ(t0->rect.TopLeft(), CPoint(r0.left - 7, r0.top + 5));
    EXPECT_EQ(t1->rect, before1);
}

TEST_F(SubtractMode, DragsStayInsideTheCells)
{
    LoadRamps(32, 24);
    Command(33527);
    SubtractTracker* t1 = doc->GetTracker(1);
    const CPoint inside = t1->rect.CenterPoint();
    // The target lies far outside the cell, so the move has to stop with the right and bottom
    // edges on those of the cell.
    Drag(inside, CPoint(inside.x + 2000, inside.y + 2000));
    EXPECT_EQ(t1->rect.right, t1->cell.right);
    EXPECT_EQ(t1->rect.bottom, t1->cell.bottom);
    // A handle drag cannot push the partner out of its cell either.
    SubtractTracker* t0 = doc->GetTracker(0);
    Click(t1->rect.CenterPoint());
    // Tracker 1 now lies in the lower-right corner of its cell, so tracker 0 has no more room to
    // its left and top than tracker 1 has. The stretch must halt as soon as either rectangle
    // reaches its own cell edge, which keeps both sizes equal.
    const CPoint corner(t1->rect.left, t1->rect.top);
    Drag(corner, CPoint(corner.x - 2000, corner.y - 2000));
    EXPECT_TRUE(CRect().IntersectRect(t0->rect, t0->cell));
    EXPECT_GE(t0->rect.left, t0->cell.left);
    EXPECT_GE(t0->rect.top, t0->cell.top);
    EXPECT_GE(t1->rect.left, t1->cell.left);
    EXPECT_EQ(t0->rect.Size(), t1->rect.Size());
}

TEST_F(SubtractMode, InWholeImageModeClicksDoNothing)
{
    LoadRamps(32, 24);
    // The trackers exist as soon as both sources are loaded, even in whole-image mode, but a press
    // inside one neither activates nor moves it.
    SubtractTracker* t1 = doc->GetTracker(1);
    const CRect r1 = t1->rect;
    Drag(r1.CenterPoint(), CPoint(r1.CenterPoint().x + 15, r1.CenterPoint().y));
    EXPECT_EQ(t1->rect, r1);
    EXPECT_EQ(view->GetActiveTracker(), nullptr);
    view->RedrawWindow();
    afx::PumpPending();
    SaveGallery("korvalis-subtraction-image.png");
}

TEST_F(SubtractMode, ArrowKeysMoveTheActiveRectangleAndTheResultFollowsOnRelease)
{
    const int w = 64, h = 48;
    LoadRamps(w, h);
    Command(33527);
    SubtractTracker* t1 = doc->GetTracker(1);
    Click(t1->rect.CenterPoint());
    ASSERT_EQ(view->GetActiveTracker(), t1);
    const CRect r0 = doc->GetTracker(0)->rect;
    const CRect r1 = t1->rect;
    // Kept as a copy from before the keys, so the comparison below shows whether the result was
    // touched while the key was down.
    const std::vector<double> before = Result();
    widget->setFocus();
    // Twelve presses without a release stand for a key held down. Each moves the rectangle by one
    // view pixel, hence the 12 in the expected position.
    for (int i = 0; i < 12; ++i)
        QTest::keyPress(widget, Qt::Key_Right);
    afx::PumpPending();
    EXPECT_EQ(t1->rect, CRect(r1.left + 12, r1.top, r1.right + 12, r1.bottom));
    EXPECT_EQ(doc->GetTracker(0)->rect, r0);
    // Only the release of the key recomputes.
    EXPECT_EQ(Result(), before);
    QTest::keyRelease(widget, Qt::Key_Right);
    afx::PumpPending();
    // Checking one pixel is enough to show that the result was recomputed with the new offset: the
    // corner of tracker 0 has to be paired with the corner of tracker 1.
    const CRect ra = ImageRect(0, w, h), rb = ImageRect(1, w, h);
    const std::vector<double> d = Result();
    EXPECT_NEAR(d[ra.top * w + ra.left], Diff(ra.left, ra.top, rb.left, rb.top), 2e-3);
}

TEST_F(SubtractMode, AlignBothMakesTheAreaResultEqualTheWholeImageResultInsideTheRectangle)
{
    const int w = 64, h = 48;
    LoadRamps(w, h);
    // Taken before the switch to area mode, because the switch replaces the result.
    const std::vector<double> whole = Result();
    Command(33527);
    SubtractTracker* t1 = doc->GetTracker(1);
    const CPoint inside = t1->rect.CenterPoint();
    Drag(inside, CPoint(inside.x + 9, inside.y - 6));
    ASSERT_EQ(view->GetActiveTracker(), t1);
    // The command brings both rectangles back to the same place within their cells. With equal
    // image rectangles the offset between paired pixels is zero, so the area result has to match
    // the whole-image one inside them.
    Command(33083);
    const CRect ra = ImageRect(0, w, h);
    EXPECT_EQ(ImageRect(1, w, h), ra);
    const std::vector<double> d = Result();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ra.PtInRect(CPoint(x, y)))
            {
                ASSERT_NEAR(d[y * w + x], whole[y * w + x], 1e-3) << x << "," << y;
            }
}

TEST_F(SubtractMode, AreaModeReadsTheSecondImageOnlyInsideIt)
{
    // Rectangles scaled apart can reach past the second image; those pixels keep 0.
    const int w = 40, h = 30;
    LoadRamps(w, h);
    // The mode is set on the document directly, without the command, since this test works on the
    // rectangles and needs no mouse.
    doc->SetMode(CSubtractDoc::kModeArea);
    SubtractTracker* t0 = doc->GetTracker(0);
    SubtractTracker* t1 = doc->GetTracker(1);
    // The rectangles are written directly because a drag would keep tracker 1 inside its cell.
    // Tracker 0 covers its whole cell, so its image rectangle starts at (0, 0) and the offset is
    // simply the corner of tracker 1.
    t0->rect = t0->cell;
    t1->rect = t1->cell;
    t1->rect.OffsetRect(t1->cell.Width() / 4, t1->cell.Height() / 4);
    // Assigning the rectangles computes nothing by itself; this call makes the document rebuild
    // the result from them.
    doc->OnTrackerChanged();
    const CRect rb = ImageRect(1, w, h);
    // For a cell of 320 x 240 the quarter is (80, 60), which scales by 40 / 320 to (10, 8), 7.5
    // being rounded up. Pixels with x below 30 and y below 22 then have a partner, and the rest
    // must stay 0.
    const int dx = rb.left, dy = rb.top;
    ASSERT_GT(dx, 0);
    const std::vector<double> d = Result();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double v = d[y * w + x];
            if (x + dx < w && y + dy < h)
                ASSERT_NEAR(v, Diff(x, y, x + dx, y + dy), 2e-3) << x << "," << y;
            else
                ASSERT_NEAR(v, 0.0, 2e-3) << x << "," << y;
        }
}

TEST_F(SubtractMode, ContextMenusOfferWhatTheCellUnderThePointerOffers)
{
    LoadRamps(32, 24);
    CRect cells[3];
    doc->GetCellRects(cells[0], cells[1], cells[2]);
    // Right-clicks at a point and returns the command ids of the menu that opened, in menu order.
    // The scripted answer 0 chooses nothing, so asking has no side effect, and entries with id 0
    // are left out. An empty list means that no menu was requested.
    auto offered = [&](CPoint at)
    {
        // A script of its own for each call keeps the requests of earlier menus out of the list.
        test::ModalScript modal;
        modal.PopupMenu(0);
        Click(at, Qt::RightButton);
        std::vector<UINT> ids;
        if (!modal.Requests().empty())
            for (const afx::ModalMenuItem& item : modal.Requests().back().menuItems)
                if (item.id != 0)
                    ids.push_back(item.id);
        return ids;
    };
    EXPECT_EQ(offered(cells[1].CenterPoint()), (std::vector<UINT>{33546, 33076}));
    EXPECT_EQ(offered(cells[0].CenterPoint()), (std::vector<UINT>{33546, 33075}));
    EXPECT_EQ(offered(cells[2].CenterPoint()), (std::vector<UINT>{33087, 57603}));
    Command(33527);
    // The click makes tracker 1 active first; a right-click inside it then offers the rectangle
    // commands in place of those of the cell.
    Click(doc->GetTracker(1)->rect.CenterPoint());
    EXPECT_EQ(offered(doc->GetTracker(1)->rect.CenterPoint()), (std::vector<UINT>{33081, 33082, 33083}));
    // Nothing outside the cells.
    test::ModalScript none;
    // The point (2, 2) lies in the margin above and to the left of cell 0. No menu answer is
    // queued, and no request may arrive.
    Click(CPoint(2, 2), Qt::RightButton);
    EXPECT_TRUE(none.Requests().empty());
}

TEST_F(SubtractMode, DoubleClicksChooseTheScaleThePaneShows)
{
    LoadRamps(32, 24);
    CRect cells[3];
    doc->GetCellRects(cells[0], cells[1], cells[2]);
    // A double click on the result cell hands the scale pane to the result, and one on a source
    // cell hands it back to the shared source scale.
    QTest::mouseDClick(widget, Qt::LeftButton, {}, Client(cells[2].CenterPoint()));
    afx::PumpPending();
    EXPECT_EQ(GetPreviewScale(view), doc->GetResultFrontEnd());
    QTest::mouseDClick(widget, Qt::LeftButton, {}, Client(cells[1].CenterPoint()));
    afx::PumpPending();
    EXPECT_EQ(GetPreviewScale(view), doc->GetSourceFrontEnd());
    // The result's palette is grey.
    EXPECT_EQ(doc->GetResultFrontEnd()->GetPalScale()->GetDefinition().GetPaletteName(), "Midgray");
}

TEST_F(SubtractMode, HallAndHall2ProposeHallSubHall2)
{
    const RawLaw law = [](int x, int y) { return 3000 + x + y; };
    ASSERT_TRUE(doc->LoadPicture(WriteWithMarker(File("hall.irsu"), 8, 6, law, 0).c_str(), 0));
    // With one source loaded the proposal is that file's own name; the second source turns it into
    // both stems joined by _sub_ and followed by the extension.
    EXPECT_EQ(doc->ProposeResultName(), "hall.irsu");
    ASSERT_TRUE(doc->LoadPicture(WriteWithMarker(File("hall2.irsu"), 8, 6, law, 1).c_str(), 1));
    const CString name = doc->ProposeResultName();
    EXPECT_EQ(name.Left(15), "hall_sub_hall2.");
    EXPECT_EQ(name, "hall_sub_hall2.irsu");
}

TEST_F(SubtractMode, TheSavedResultReloadsWithTheDifferences)
{
    const int w = 20, h = 10;
    LoadRamps(w, h);
    // The differences are copied before saving, as the reference for the values read back from the
    // file.
    const std::vector<double> d = Result();
    const std::string path = File("diff.irsu");
    test::ModalScript modal;
    // The path is queued first, because the save command opens its file dialog while Command() is
    // still running.
    modal.FileDialog({path.c_str()});
    Command(33233);
    EXPECT_TRUE(doc->IsResultSaved());
    EXPECT_EQ(doc->GetResultPath(), path.c_str());
    ASSERT_EQ(modal.Requests().size(), 1u);
    EXPECT_FALSE(modal.Requests()[0].openFile);

    // Reads the file back through the file library alone, without the document, so the check
    // covers what was really written. The raw pixels are converted to temperatures before they are
    // compared.
    CRefcountPtr<CThermo> loaded = CThermo::Create();
    CString error;
    ASSERT_TRUE(CKalo::Load(loaded, path.c_str(), CKalo::lfPixels, &error, nullptr)) << error.GetString();
    ASSERT_EQ(loaded->m_width, w);
    std::vector<double> values(static_cast<size_t>(w) * h);
    const RECT all{0, 0, w, h};
    CKalo::GetType(loaded->m_typeId)->RawToTemperature(loaded, values.data(), w, &all);
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_NEAR(values[i], d[i], 2e-3) << i;
    EXPECT_STREQ(loaded->m_message, "Subtracted image");
    EXPECT_TRUE(loaded->m_valueFlags & CThermo::vfValueDifference);
    // The title of the result cell is the saved file's name; a new result is unsaved again.
    doc->SetMode(CSubtractDoc::kModeArea);
    // Changing the mode computes a new result, so the saved state of the previous one no longer
    // applies.
    EXPECT_FALSE(doc->IsResultSaved());
}

TEST_F(SubtractMode, AFailedSaveIsReportedAndForgetsThePath)
{
    LoadRamps(8, 6);
    test::ModalScript modal;
    modal.MessageBox(IDOK);
    // The folder does not exist, so writing fails. One error box has to appear, and the path must
    // be empty afterwards so that the result does not pass for saved.
    doc->SaveResult((root.Path() + "/no/such/folder/x.irsu").c_str());
    ASSERT_EQ(modal.Requests().size(), 1u);
    EXPECT_TRUE(modal.Requests()[0].type & MB_ICONERROR);
    EXPECT_FALSE(modal.Requests()[0].text.IsEmpty());
    EXPECT_FALSE(doc->IsResultSaved());
    EXPECT_TRUE(doc->GetResultPath().IsEmpty());
}

TEST_F(SubtractMode, ClosingWithAnUnsavedResultAsksAndCancelStays)
{
    LoadRamps(8, 6);
    {
        // The script lives only for this one close, so the single request counted belongs to it.
        test::ModalScript modal;
        modal.MessageBox(IDCANCEL);
        Command(CSDIPreviewView::kCloseCommand);
        ASSERT_EQ(modal.Requests().size(), 1u);
        EXPECT_EQ(modal.Requests()[0].text, "Save the resulting picture?");
        // The low four bits of the type hold the button set; the mask removes the icon and the
        // other flags.
        EXPECT_EQ(modal.Requests()[0].type & 0x0F, static_cast<UINT>(MB_YESNOCANCEL));
    }
    EXPECT_EQ(frame->GetDlgItem(kPreviewViewId), view);
    EXPECT_EQ(app.GetApplicationMode().GetMode(), CApplicationMode::Subtraction);
    // Yes, then no file chosen, or a save that fails: the result is not saved, so the mode stays
    // with it.
    const std::string unwritable = root.Path() + "/no/such/folder/x.irsu";
    // Runs the Yes answer twice: first with the file dialog cancelled, then with a path that
    // cannot be written, where the error box needs an answer of its own.
    for (bool failing : {false, true})
    {
        SCOPED_TRACE(failing);
        {
            test::ModalScript modal;
            modal.MessageBox(IDYES);
            if (failing)
                modal.FileDialog({unwritable.c_str()}).MessageBox(IDOK);
            else
                modal.FileDialog({});
            Command(CSDIPreviewView::kCloseCommand);
        }
        afx::PumpPending();
        // Looks the view up again before anything uses doc, because the document goes away
        // together with the view if the mode closed after all.
        if (frame->GetDlgItem(kPreviewViewId) != view)
        {
            doc = nullptr; // gone with the view
            FAIL() << "the mode closed and its result was lost";
        }
        EXPECT_EQ(app.GetApplicationMode().GetMode(), CApplicationMode::Subtraction);
        EXPECT_FALSE(doc->IsResultSaved());
        EXPECT_TRUE(doc->GetPicture(CSubtractDoc::kResult));
    }
    {
        test::ModalScript modal;
        // Answering No gives up the result, so the mode closes after this single question and
        // opens no file dialog.
        modal.MessageBox(IDNO);
        Command(CSDIPreviewView::kCloseCommand);
        EXPECT_EQ(modal.Requests().size(), 1u);
    }
    afx::PumpPending();
    // Tests the type of the window and not its address, so it holds whether the id is free or
    // belongs to another kind of view after the return to analysis.
    EXPECT_EQ(dynamic_cast<CSubtractView*>(frame->GetDlgItem(kPreviewViewId)), nullptr);
    EXPECT_EQ(app.GetApplicationMode().GetMode(), CApplicationMode::Analysis);
    doc = nullptr;
}

TEST_F(SubtractMode, CommandsAreEnabledAndCheckedByTheirPicturesAndTheMode)
{
    // The view routes to its document, so the view answers for both.
    auto ui = [&](UINT id)
    {
        CCmdUI probe;
        probe.m_nID = id;
        probe.DoUpdate(view, TRUE);
        return std::pair<bool, int>(probe.m_bEnabled != FALSE, probe.m_nCheck);
    };
    for (UINT id : {33232u, 33233u, 33066u, 33077u, 33527u, 33546u, 33087u})
        EXPECT_FALSE(ui(id).first) << id;
    ASSERT_TRUE(doc->LoadPicture(WriteLinear(File("one.lin"), 8, 6, [](int x, int) { return 3000 + x; }).c_str(), 0));
    // One source is enough to clear and to choose the source scale, but not to save, since saving
    // needs a result.
    EXPECT_TRUE(ui(33066).first);
    EXPECT_TRUE(ui(33546).first);
    EXPECT_FALSE(ui(33232).first);
    // One source only: no result, and nothing to ask on close.
    EXPECT_TRUE(doc->QuerySaveResult());
    ASSERT_TRUE(doc->LoadPicture(WriteLinear(File("two.lin"), 8, 6, [](int x, int) { return 2990 + x; }).c_str(), 1));
    for (UINT id : {33232u, 33233u, 33077u, 33527u, 33087u})
        EXPECT_TRUE(ui(id).first) << id;
    // Two pairs exclude each other: 33077 and 33527 show whole-image or area mode, and 33546 and
    // 33087 show whether the scale pane belongs to the sources or to the result. Each command
    // below has to move the mark within its own pair.
    EXPECT_EQ(ui(33077).second, 1);
    EXPECT_EQ(ui(33527).second, 0);
    EXPECT_EQ(ui(33546).second, 1);
    Command(33527);
    EXPECT_EQ(ui(33077).second, 0);
    EXPECT_EQ(ui(33527).second, 1);
    Command(33087);
    EXPECT_EQ(ui(33087).second, 1);
    EXPECT_EQ(ui(33546).second, 0);
    // Clear drops every picture and both rectangles but keeps the mode.
    Command(33066);
    // The view's active rectangle has to be reset together with the trackers, or the view would
    // keep a pointer to one that is gone.
    EXPECT_FALSE(doc->GetSourcePicture());
    EXPECT_FALSE(doc->GetTracker(0));
    EXPECT_EQ(doc->GetMode(), CSubtractDoc::kModeArea);
    EXPECT_EQ(view->GetActiveTracker(), nullptr);
}
} // namespace
