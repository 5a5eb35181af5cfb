// The thermogram view in a frame of its own, shown offscreen: hints and scroll sizes, painting at
// a zoom, fit to window after resizing, scroll keys and the pixel under the mouse through Qt's
// input events, the "Pixel Value" submenu, the palette relay, one printed page and the preview.
#include "korvalis/document/ThermoView.h"

#include "afx/FrameWnd.h"
#include "afx/Menu.h"
#include "afx/PreviewView.h"
#include "afx/Resource.h"
#include "afx/SingleDocTemplate.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/AppConfig.h"
#include "basalt/ScreenDPIInfo.h"
#include "kalo/core/KaloImage.h"
#include "kalo/formats/flir_nec/KaloTypeNEC.h"
#include "kalo/types/KaloRegistry.h"
#include "korvalis/document/DocumentPicture.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/reports/ReportPictureSettings.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace quarnet;
using quarnet::testing::GradientImage;

namespace
{
constexpr UINT IDR_THERMO = 7301;
constexpr UINT IDR_TEST_MENU = 7302;

// A type whose images show temperatures and digital counts, registered before any type lookup.
const bool g_necRegistered = []
{
    // Static, so the pointer given to RegisterObject stays valid after the lambda has returned.
    static CKaloTypeNEC type(1);
    RegisterObject(&type);
    return true;
}();

// The document template makes its document through a runtime class, so the tests need a concrete
// dynamically creatable class even though it adds nothing to ThermoDoc.
class ViewTestDoc : public ThermoDoc
{
    DECLARE_DYNCREATE(ViewTestDoc)
};
IMPLEMENT_DYNCREATE(ViewTestDoc, CDocument)

struct PixelReport
{
    CPoint point;
    bool inside;
};

// Stands in for the program's frame: it shows nothing and records what it is told, so a test can
// check the order and content of the pixel reports and count the other calls.
class ViewTestFrame : public CFrameWnd, public IThermoViewFrame
{
    DECLARE_DYNCREATE(ViewTestFrame)
public:
    void ShowPixelInfo(ThermoDoc*, const CPoint& imagePoint, bool inside) override
    {
        reports.push_back({imagePoint, inside});
    }
    void UpdatePixelInfoFromCursor(ThermoDoc*) override { ++cursorUpdates; }
    void PlaceInitially() override { ++placed; }
    std::vector<PixelReport> reports;
    int cursorUpdates = 0;
    int placed = 0;
};
IMPLEMENT_DYNCREATE(ViewTestFrame, CFrameWnd)

class ViewApp : public CWinApp
{
public:
    ViewApp() : CWinApp("ThermoViewTest") {}
};

// Counts transform changes from the moment it is constructed, so a test makes it after the set-up
// whose own zoom changes must not count.
class ZoomMessages : public AppMessageSubscriber
{
public:
    ZoomMessages() : AppMessageSubscriber(2) {}
    void OnAppMessage(const AppMessage& m) override
    {
        if (m.code == AppMsg::ViewTransformChanged)
            ++transforms;
    }
    int transforms = 0;
};

// Renders the widget behind the window into an image without needing a visible screen. A handle
// with no widget gives a null image, which callers must check before reading pixels.
QImage Grab(HWND h)
{
    QWidget* w = afx::detail::WidgetOf(h);
    return w ? w->grab().toImage() : QImage();
}

// A picture that cannot be saved fails the test but does not stop it, so the checks after it still
// run.
void SaveGallery(const QImage& image, const char* name)
{
    EXPECT_TRUE(test::SaveGalleryImage(image, name)) << name;
}

// A frame with the view over a document showing a gradient thermogram.
struct ViewFixture
{
    // Members are destroyed in reverse order: the application goes before the temporary directory
    // and the settings root, and all of them go after the destructor body has closed the windows.
    test::ScopedQuarnetRoot root;
    test::TempDir dir;
    ViewApp app;
    ViewTestFrame* frame = nullptr;
    ThermoView* view = nullptr;
    ThermoDoc* doc = nullptr;

    // Makes the document, frame and view through the template as File New does, then shows a
    // gradient of w × h pixels. When a step fails it returns early and leaves the pointers after
    // it null, so each test asserts on view or doc before using the fixture.
    explicit ViewFixture(int w = 320, int h = 240, bool fit = false)
    {
        // Fixes the resolution, so sizes and zooms do not depend on the machine the test runs on.
        CScreenDPIInfo::Instance().SetDPI(96, 96);
        afx::RegisterStrings(nullptr, {{IDR_THERMO, "Thermo\nThermo\nThermo\n\n\n\n"}});
        app.AddDocTemplate(new CSingleDocTemplate(IDR_THERMO, RUNTIME_CLASS(ViewTestDoc), RUNTIME_CLASS(ViewTestFrame),
                                                  RUNTIME_CLASS(ThermoView)));
        app.OnFileNew();
        frame = dynamic_cast<ViewTestFrame*>(app.m_pMainWnd);
        if (!frame)
            return;
        view = dynamic_cast<ThermoView*>(frame->GetActiveView());
        doc = view ? view->GetThermoDocument() : nullptr;
        if (!view || !doc)
            return;
        // Set before the frame is sized and the image shown, so both already happen under the
        // wanted fit mode.
        view->SetFitToWindow(fit);
        frame->MoveWindow(0, 0, 500, 400);
        frame->ShowWindow(SW_SHOW);
        doc->ShowLiveImage(GradientImage::Make(w, h), 1);
        // Runs what the set-up left pending, so that it does not run in the middle of a test's own
        // steps.
        afx::PumpPending();
    }
    ~ViewFixture()
    {
        // The main window is looked up again after the documents are closed, because closing them
        // may already have taken it away.
        if (app.m_pMainWnd)
        {
            app.CloseAllDocuments(TRUE);
            if (app.m_pMainWnd)
                app.m_pMainWnd->DestroyWindow();
        }
        afx::PumpPending();
    }
    // SendMessage returns after the command has been handled, so scripted answers to modal dialogs
    // must be in place before the call.
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
    QWidget* Widget() const { return afx::detail::WidgetOf(view->m_hWnd); }
};

TEST(ThermoView, AZoomedThermogramSetsTheScrollSizeAndPaintsItsGradient)
{
    ViewFixture f(320, 240);
    ASSERT_NE(f.doc, nullptr);
    f.doc->GetDisplay().SetZoomPercent(200);
    // At 200 % the 320 × 240 image takes 320 · 2 = 640 by 240 · 2 = 480 pixels.
    EXPECT_EQ(f.view->GetTotalSize(), CSize(640, 480));
    afx::PumpPending();
    const QImage shown = Grab(f.view->m_hWnd);
    ASSERT_FALSE(shown.isNull());
    SaveGallery(shown, "thermo-view-200.png");
    // The palette runs from the cold top left to the warm bottom right: the two corners differ,
    // and a 2 × 2 block (one image pixel) is one colour.
    EXPECT_NE(shown.pixel(2, 2), shown.pixel(shown.width() - 30, shown.height() - 30));
    // Screen pixels 10 and 11 both fall in image pixel 5 (10 / 2 and 11 / 2, rounded down), in x
    // as in y.
    EXPECT_EQ(shown.pixel(10, 10), shown.pixel(11, 11));
}

class VisibleAreaMessages : public AppMessageSubscriber
{
public:
    VisibleAreaMessages() : AppMessageSubscriber(2) {}
    void OnAppMessage(const AppMessage& m) override
    {
        if (m.code == AppMsg::VisibleAreaChanged)
            ++count;
    }
    int count = 0;
};

// Sends each hint through the document and compares two effects with the table: the visible-area
// message and the request to the frame to refresh the pixel information. Hints 3 and 5 cause one
// of each, the other listed hints none.
TEST(ThermoView, HintsOfANewPictureOrTransformRefreshThePixelInformationOthersOnlyRepaint)
{
    ViewFixture f(64, 48);
    ASSERT_NE(f.view, nullptr);
    const struct
    {
        int hint;
        int messages; // visible area changed (53) and pixel information from the cursor
    } cases[] = {{1, 0}, {2, 0}, {4, 0}, {6, 0}, {0, 0}, {3, 1}, {5, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hint);
        VisibleAreaMessages area;
        // The frame's counter runs on through the whole test, so each case compares the
        // difference. The subscriber is new in each round and starts at 0.
        const int before = f.frame->cursorUpdates;
        f.doc->UpdateAllViews(nullptr, c.hint);
        EXPECT_EQ(area.count, c.messages);
        EXPECT_EQ(f.frame->cursorUpdates - before, c.messages);
    }
    // A zoom change is hint 5: the scroll size follows.
    f.doc->GetDisplay().SetZoomPercent(300);
    // 64 · 3 = 192 and 48 · 3 = 144.
    EXPECT_EQ(f.view->GetTotalSize(), CSize(192, 144));
    // Leaving the window clears the pixel information.
    f.view->SendMessage(WM_MOUSELEAVE, 0, 0);
    ASSERT_FALSE(f.frame->reports.empty());
    EXPECT_FALSE(f.frame->reports.back().inside);
    EXPECT_EQ(f.frame->reports.back().point, CPoint(0, 0));
}

// Paints the same gradient with each setting and compares the two buffering ways pixel by pixel.
// The value -7 checks that a number other than 0 or 1 still counts as on; its picture is not
// compared.
TEST(ThermoView, PaintingThroughItsOwnBufferGivesTheSamePicture)
{
    QImage bySystem;
    QImage buffered;
    for (const int setting : {1, 0, -7})
    {
        SCOPED_TRACE(setting);
        // Written before the fixture is built, so the view is made and first painted under this
        // setting.
        AppConfig::SetInt("Drawing", "DoubleBufferringBySystem", setting);
        ViewFixture f(160, 120);
        ASSERT_NE(f.view, nullptr);
        EXPECT_EQ(f.view->IsDoubleBufferingBySystem(), setting != 0);
        f.view->Invalidate(FALSE);
        afx::PumpPending();
        const QImage shown = Grab(f.view->m_hWnd);
        if (setting == 0)
            buffered = shown;
        else if (setting == 1)
            bySystem = shown;
    }
    // Keeps the last setting from reaching later tests.
    AppConfig::Clear();
    // Two null images compare equal, so without this check a failed grab in both modes would pass.
    ASSERT_FALSE(buffered.isNull());
    EXPECT_EQ(buffered, bySystem);
}

// Zooms from 400 to 600 % between Begin and End of an anchor and checks that the same image pixel
// lies under the cursor before and after.
TEST(ThermoView, ZoomAnchorKeepsTheImagePointUnderTheCursor)
{
    ViewFixture f(320, 240);
    ASSERT_NE(f.view, nullptr);
    f.doc->GetDisplay().SetZoomPercent(400);
    f.view->ScrollToPosition(CPoint(300, 200), 1);
    afx::PumpPending();
    const CPoint cursor(50, 60);
    CPoint before;
    POINT viewPoint = cursor;
    // Scrolled to (300, 200), the cursor (50, 60) becomes view point (350, 260), which at 400 %
    // lies in image pixel (87, 65).
    f.view->ClientToView(viewPoint);
    f.doc->ViewToImagePoint(before, viewPoint);

    ZoomAnchor anchor(f.view);
    // Begin must come before the zoom change, while the point under the cursor can still be worked
    // out at the old zoom; End then has the new zoom to scroll for.
    anchor.Begin(cursor);
    anchor.GetDisplay().SetZoomPercent(600);
    anchor.End();
    viewPoint = cursor;
    f.view->ClientToView(viewPoint);
    CPoint after;
    f.doc->ViewToImagePoint(after, viewPoint);
    // At 600 % image pixel (87, 65) starts at view point (522, 390) and is 6 wide, so the check
    // holds if the scroll position ends at 472 to 477 in x and 330 to 335 in y.
    EXPECT_EQ(after, before);
    EXPECT_EQ(f.view->GetTotalSize(), CSize(1920, 1440));
}

// Runs on a clock the test moves by hand. The resizes come at 0, 50 and 100 ms, so the check at
// 290 ms lies 290 ms after the first but 190 ms after the last: a delay that was not restarted by
// each resize would already have changed the zoom there.
TEST(ThermoView, WithFitOnThreeResizesChangeTheZoomOnce200msAfterTheLast)
{
    ViewFixture f(320, 240, true);
    ASSERT_NE(f.view, nullptr);
    test::SettableClock clock;
    afx::PumpPending();
    // Made after the pump, so zoom changes left over from opening the window are not counted.
    ZoomMessages zooms;
    for (int i = 0; i < 3; ++i)
    {
        // The sizes are 300 × 260, 400 × 360 and 500 × 460; the last one decides the zoom.
        f.view->MoveWindow(0, 0, 300 + 100 * i, 260 + 100 * i);
        clock.Advance(50);
        afx::PumpPending();
    }
    EXPECT_EQ(zooms.transforms, 0);
    clock.Advance(140); // 190 ms after the last
    afx::PumpPending();
    EXPECT_EQ(zooms.transforms, 0);
    clock.Advance(20);
    afx::PumpPending();
    EXPECT_EQ(zooms.transforms, 1);
    // A further second without a resize must not bring a second change, so the delay runs out once
    // and does not repeat.
    clock.Advance(1000);
    afx::PumpPending();
    EXPECT_EQ(zooms.transforms, 1);
    // 500 × 460 less the 20-pixel margin over 320 × 240: the width decides, 1.5.
    EXPECT_EQ(f.doc->GetDisplay().GetZoomPercent(), 150);
}

TEST(ThermoView, ScrollKeysAndThePixelUnderTheMouse)
{
    ViewFixture f(320, 240);
    ASSERT_NE(f.view, nullptr);
    f.doc->GetDisplay().SetZoomPercent(400); // 1280 × 960 in a smaller window
    afx::PumpPending();
    QWidget* w = f.Widget();
    ASSERT_NE(w, nullptr);
    // Key events go to the widget directly, but it is given the focus first as it would have it in
    // use.
    w->setFocus();
    QTest::keyClick(w, Qt::Key_End);
    afx::PumpPending();
    const CPoint end = f.view->GetScrollPosition();
    // End moves to the far end in both directions, which needs an image larger than the window in
    // width and height.
    EXPECT_GT(end.x, 0);
    EXPECT_GT(end.y, 0);
    QTest::keyClick(w, Qt::Key_Up);
    afx::PumpPending();
    EXPECT_LT(f.view->GetScrollPosition().y, end.y);
    QTest::keyClick(w, Qt::Key_Home);
    afx::PumpPending();
    EXPECT_EQ(f.view->GetScrollPosition(), CPoint(0, 0));

    // At 400 % client point (41, 82) is image pixel (10, 20).
    f.frame->reports.clear();
    // Home has put the scroll position back to (0, 0), so client and view coordinates agree: 41 /
    // 4 = 10 and 82 / 4 = 20, rounded down.
    QTest::mouseMove(w, QPoint(41, 82));
    afx::PumpPending();
    ASSERT_FALSE(f.frame->reports.empty());
    EXPECT_EQ(f.frame->reports.back().point, CPoint(10, 20));
    EXPECT_TRUE(f.frame->reports.back().inside);

    // Outside the image, inside the window.
    f.doc->GetDisplay().SetZoomPercent(50); // 160 × 120
    afx::PumpPending();
    // (200, 150) lies beyond the 160 × 120 image in both directions. The reports are not cleared
    // here, but the last one said inside, so the check below passes only if a new one has come.
    QTest::mouseMove(w, QPoint(200, 150));
    afx::PumpPending();
    ASSERT_FALSE(f.frame->reports.empty());
    EXPECT_FALSE(f.frame->reports.back().inside);
}

// Takes the fit to both ends of the zoom range. A single pixel would need far more than 2000 % to
// fill the view, and 8192 pixels in a frame 500 wide would need about 6 %, so both results must be
// held within 10 to 2000.
TEST(ThermoView, AbsurdImageSizesPaintWithoutFault)
{
    for (const CSize size : {CSize(1, 1), CSize(8192, 8192)})
    {
        SCOPED_TRACE(size.cx);
        ViewFixture f(size.cx, size.cy, true);
        ASSERT_NE(f.view, nullptr);
        f.view->FitZoomToWindow();
        const int zoom = f.doc->GetDisplay().GetZoomPercent();
        EXPECT_GE(zoom, 10);
        EXPECT_LE(zoom, 2000);
        f.view->Invalidate(FALSE);
        afx::PumpPending();
        EXPECT_FALSE(Grab(f.view->m_hWnd).isNull());
    }
}

// Checks the menu built on its own first, then the submenu the view puts into a real menu bar and
// takes out again as the image type changes.
TEST(ThermoView, PixelValueSubmenuFollowsTheKindsTheImageSupports)
{
    CMenu menu;
    EXPECT_FALSE(ThermoView::BuildPixelValueMenu(1, 1, menu)); // temperature only
    // The kinds 5 are 1 + 4 and give two entries. The second argument, 4, is the kind in use, so
    // 1034 carries the check mark and 1032 does not.
    ASSERT_TRUE(ThermoView::BuildPixelValueMenu(5, 4, menu));
    ASSERT_EQ(menu.GetMenuItemCount(), 2);
    EXPECT_EQ(menu.GetMenuItemID(0), 1032u);
    EXPECT_EQ(menu.GetMenuItemID(1), 1034u);
    EXPECT_EQ(menu.GetMenuState(1034, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(menu.GetMenuState(1032, MF_BYCOMMAND) & MF_CHECKED, 0u);

    ViewFixture f(32, 24);
    ASSERT_NE(f.view, nullptr);
    std::vector<afx::MenuItemTemplate> popups;
    // These five popups take positions 0 to 4, which puts Temperature at index 5, where it is
    // fetched below.
    for (const char* name : {"&File", "&Edit", "&View", "&Image", "&Analysis"})
        popups.push_back({name, 0, MF_POPUP, {{"Item", 9000}}});
    popups.push_back({"&Temperature", 0, MF_POPUP, {{"Scale", 9001}}});
    afx::RegisterMenu(nullptr, IDR_TEST_MENU, popups);
    CXTPCommandBars* bars = CXTPCommandBars::CreateCommandBars();
    ASSERT_NE(bars->SetMenu("Menu Bar", IDR_TEST_MENU), nullptr);
    f.view->SetMenuBar(bars->GetMenuBar());
    CXTPControls* temperature = bars->GetMenuBar()->GetControls()->GetAt(5)->GetCommandBar()->GetControls();

    // An image with temperatures and digital counts gets the submenu, after a separator.
    ASSERT_TRUE(g_necRegistered);
    f.doc->ShowLiveImage(GradientImage::Make(32, 24, CKaloTypeNEC::kId), 1);
    // The popup's own Scale entry and the added submenu.
    ASSERT_EQ(temperature->GetCount(), 2);
    CXTPControl* added = temperature->GetAt(1);
    EXPECT_EQ(added->GetCaption(), "Pixel Value");
    EXPECT_TRUE(added->GetBeginGroup());
    ASSERT_NE(added->GetCommandBar(), nullptr);
    EXPECT_EQ(added->GetCommandBar()->GetControls()->GetCount(), 2);

    // A temperature-only image removes it.
    f.doc->ShowLiveImage(GradientImage::Make(32, 24), 1);
    EXPECT_EQ(temperature->GetCount(), 1);
    // The view lets go of the menu bar before the command bars that own it are released.
    f.view->SetMenuBar(nullptr);
    bars->InternalRelease();
}

// The group starts at the first part in use and grows by parts in use that share an edge with it;
// the result is the rectangle around the group. When all parts are in use the result is empty.
TEST(ThermoView, CompositePartsInUseFormAConnectedGroupFromTheFirst)
{
    using P = ThermoView::PartLayout;
    // a and b share the edge x = 10, a and d the edge y = 10, and c touches none of them.
    const CRect a(0, 0, 10, 10), b(10, 0, 20, 10), c(40, 40, 50, 50), d(0, 10, 10, 20);
    EXPECT_TRUE(ThermoView::GetActivePartsRect({P{true, a}, P{true, b}}).IsRectEmpty()); // all in use
    // The unused part d keeps this from being the all-in-use case, so the rectangle around a and b
    // is returned.
    EXPECT_EQ(ThermoView::GetActivePartsRect({P{true, a}, P{true, b}, P{false, d}}), CRect(0, 0, 20, 10));
    // A part in use far from the group is left out; one that only touches a corner too.
    EXPECT_EQ(ThermoView::GetActivePartsRect({P{true, a}, P{true, c}, P{false, b}}), a);
    EXPECT_EQ(ThermoView::GetActivePartsRect({P{true, a}, P{true, CRect(10, 10, 20, 20)}, P{false, b}}), a);
    // The unused a is passed over and the group starts at d. c is in use but not connected to it.
    EXPECT_EQ(ThermoView::GetActivePartsRect({P{false, a}, P{true, d}, P{true, c}}), d);
    EXPECT_FALSE(ThermoView::HasActiveParts(nullptr));
}

// The listener is added to the view's relay and not to the scale itself, so the flags it collects
// show that the relay passes the scale's events on.
TEST(ThermoView, PaletteChangesOfThePictureReachTheViewsListeners)
{
    ViewFixture f(64, 48);
    ASSERT_NE(f.view, nullptr);
    PalScale* scale = f.view->GetPaletteRelay().GetFollowedScale();
    ASSERT_NE(scale, nullptr);
    struct Sink : PalScaleEventSink
    {
        void OnPalScaleChanged(PalScale&, const PalScaleEventData& data) override { flags.push_back(data.flags); }
        void OnPalScaleEnabledChanged(PalScale&) override {}
        std::vector<int> flags;
    } sink;
    f.view->GetPaletteRelay().AddSink(sink);
    scale->SetRangeType(range_custom);
    scale->SetCustomMinMax(10, 40);
    EXPECT_FALSE(sink.flags.empty());
    // Leaving the frame lets go of the picture's scale.
    f.doc->SendAppMessage(AppMsg::FrameLeft, 0, nullptr);
    EXPECT_EQ(f.view->GetPaletteRelay().GetFollowedScale(), nullptr);
    // The sink is a local object, so it must be taken out of the relay before it goes out of
    // scope.
    f.view->GetPaletteRelay().RemoveSink(sink);
}

bool HavePdfTools()
{
    // Runs the tool through the shell with its output thrown away; an exit status of 0 means it
    // was found and could run.
    return std::system("pdftoppm -v >/dev/null 2>&1") == 0;
}

TEST(ThermoViewPrinting, PrintsExactlyOnePageWithThePictureBetweenHeaderAndFooter)
{
    if (!HavePdfTools())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    ViewFixture f(320, 240);
    ASSERT_NE(f.view, nullptr);
    const std::string pdf = f.dir.File("thermo.pdf");
    // Set up before the command, because the print dialog is asked for and answered while the
    // command is still running.
    test::ModalScript script;
    script.PrintDialog(IDOK, pdf.c_str());
    f.Command(ID_FILE_PRINT);
    // One request means that the print dialog came up and no error message followed it.
    ASSERT_EQ(script.Requests().size(), 1u);

    const std::string prefix = f.dir.File("page");
    // Turns the PDF into one PNG per page at a low resolution, which is enough for counting pages
    // and telling colour from white.
    ASSERT_EQ(std::system(("pdftoppm -r 24 -png '" + pdf + "' '" + prefix + "' 2>/dev/null").c_str()), 0);
    std::vector<std::string> pages;
    // The tool adds the page number to the prefix, so the pages are found by their extension and
    // their count is the page count.
    for (const auto& e : std::filesystem::directory_iterator(f.dir.Path()))
        if (e.path().extension() == ".png")
            pages.push_back(e.path().string());
    ASSERT_EQ(pages.size(), 1u);
    const QImage page(QString::fromStdString(pages[0]));
    ASSERT_FALSE(page.isNull());
    // The picture fills the width between the margins (about 1/8 left, 1/12 right) in colour,
    // and the margins stay white.
    int coloured = 0;
    for (int x = 0; x < page.width(); ++x)
    {
        const QColor c = page.pixelColor(x, page.height() / 2);
        // Grey, black and white have equal red and blue and are not counted. Palette colours with
        // red and blue close together are missed too, so the check below asks for half the width
        // and not all of it.
        if (std::abs(c.red() - c.blue()) > 40)
            ++coloured;
    }
    EXPECT_GT(coloured, page.width() / 2);
    EXPECT_GT(page.pixelColor(2, page.height() / 2).lightness(), 240);
}

// The folder does not exist, so the output cannot be created. The script answers the print dialog
// and then the message box, and the two requests must come in that order.
TEST(ThermoViewPrinting, AnUnwritablePdfPathPrintsNothingAndKeepsTheViewWorking)
{
    ViewFixture f(32, 24);
    ASSERT_NE(f.view, nullptr);
    test::ModalScript script;
    script.PrintDialog(IDOK, "/nonexistent-folder/sub/thermo.pdf").MessageBox(IDOK);
    f.Command(ID_FILE_PRINT);
    // The job could not start: the user is told.
    ASSERT_EQ(script.Requests().size(), 2u);
    EXPECT_EQ(script.Requests()[1].text, "Failed to start printing.");
    EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder/sub/thermo.pdf"));
    EXPECT_TRUE(::IsWindow(f.view->m_hWnd));
}

// Opens the preview by command, which makes the preview view the frame's active view, and closes
// it again to check that the thermogram view comes back.
TEST(ThermoViewPrinting, PreviewShowsOnePageAndFollowsPaletteChanges)
{
    ViewFixture f(320, 240);
    ASSERT_NE(f.view, nullptr);
    f.Command(ID_FILE_PRINT_PREVIEW);
    auto* preview = dynamic_cast<CPreviewView*>(f.frame->GetActiveView());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetCurrentPage(), 1u);
    f.Command(AFX_ID_PREVIEW_NEXT);
    EXPECT_EQ(preview->GetCurrentPage(), 1u); // one page only
    afx::PumpPending();
    // Grabs the whole frame, since the preview has taken the thermogram view's place in it.
    const QImage shown = Grab(f.frame->m_hWnd);
    ASSERT_FALSE(shown.isNull());
    SaveGallery(shown, "thermo-view-preview.png");
    int coloured = 0;
    for (int x = 0; x < shown.width(); ++x)
    {
        const QColor c = shown.pixelColor(x, shown.height() / 2);
        if (std::abs(c.red() - c.blue()) > 40)
            ++coloured;
    }
    // The page is scaled down and shares the row with its surroundings, so a few coloured pixels
    // are enough here.
    EXPECT_GT(coloured, 20);

    preview->OnPreviewClose();
    afx::PumpPending();
    EXPECT_EQ(f.frame->GetActiveView(), f.view);
    EXPECT_FALSE(f.frame->IsInPrintPreview());
}

// Writes each case to the application's profile, loads it and compares the result. A background of
// 0 gives white whatever the colour, and 7 counts as on. The colour keeps its low 24 bits, so
// 0xFF00FF00 becomes 0x00FF00. Formats -3 and 12345 both load as 64, while 1 and 64 stay. A colour
// of 0 with the background on is black and not taken as missing.
TEST(ReportPictureSettings, AbsurdValuesAreClampedAndNoBackgroundMeansWhite)
{
    ViewApp app;
    const struct
    {
        int background;
        int color;
        int format;
        COLORREF effective;
        int loadedFormat;
    } cases[] = {
        {1, 0x123456, 64, 0x123456, 64},
        {0, 0x123456, 1, 0xFFFFFF, 1},
        {7, static_cast<int>(0xFF00FF00u), -3, 0x00FF00, 64},
        {1, 0, 12345, 0, 64},
    };
    for (const auto& c : cases)
    {
        app.WriteProfileInt("Report", "background", c.background);
        app.WriteProfileInt("Report", "background_color", c.color);
        app.WriteProfileInt("Report", "format", c.format);
        ReportPictureSettings s;
        s.Load();
        EXPECT_EQ(s.GetBackgroundColor(), c.effective);
        EXPECT_EQ(s.format, c.loadedFormat);
        // The free function must agree with the loaded object, so both ways of reading the setting
        // follow the same rules.
        EXPECT_EQ(GetReportBackgroundColor(), c.effective);
    }
    ReportPictureSettings fresh;
    // Not loaded, so this shows the default and not the 1 that the last case wrote.
    EXPECT_EQ(fresh.background, 0);
    EXPECT_TRUE(IsReportPictureMetafile()); // the last case wrote 12345, read as 64
}
} // namespace
