// Painting the document image: the pixel grid, the drawers' layout and background, rendering into
// bitmaps and metafiles, and documents without a picture.
#include "korvalis/document/ThermoDrawer.h"
#include "korvalis/document/ThermoImagePainter.h"
#include "korvalis/reports/ReportPictureSettings.h"

#include "afx/PaintDC.h"
#include "afx/WinApp.h"
#include "basalt/ScreenDPIInfo.h"
#include "gdi/Metafile.h"
#include "kalo/core/PalScaleDrawer.h"
#include "korvalis/analysis/LabelTextFloor.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/ViewTestImages.h"

#include <gtest/gtest.h>

#include <memory>

using namespace quarnet;
using quarnet::testing::GradientImage;

namespace
{
// A memory device context over a 24-bit bitmap filled with a colour.
class Canvas
{
public:
    Canvas(int width, int height, COLORREF fill = RGB(255, 255, 255)) : width(width), height(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        // Without a palette, the 24-bit pixels give back colours exactly as they were painted, so
        // they can be compared for equality.
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc.CreateCompatibleDC(nullptr);
        // The previous bitmap is kept because ours has to be deselected before it can be deleted.
        m_old = SelectObject(dc.GetSafeHdc(), m_bitmap);
        dc.FillSolidRect(0, 0, width, height, fill);
    }
    ~Canvas()
    {
        // Must come before DeleteObject, which fails for a bitmap still selected into a device
        // context.
        SelectObject(dc.GetSafeHdc(), m_old);
        DeleteObject(m_bitmap);
    }
    // A copy would delete the same bitmap a second time.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    // GetPixel takes logical coordinates, so a moved viewport origin shifts what is read. Outside
    // the bitmap it returns CLR_INVALID, which the mask turns into white.
    COLORREF At(int x, int y) const { return dc.GetPixel(x, y) & 0xFFFFFF; }

    CDC dc;
    int width;
    int height;

private:
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

// A document showing a gradient image of the given size at a known screen resolution.
struct ShownDoc
{
    ShownDoc(int w, int h)
    {
        // Fixes the resolution before the image is shown, so the expected pixel sizes do not
        // depend on the machine. The doc member is already constructed by then.
        CScreenDPIInfo::Instance().SetDPI(96, 96);
        // An EXPECT, since ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(doc.ShowLiveImage(GradientImage::Make(w, h), 1));
    }
    ThermoDoc doc;
};

// Combines two colours bit by bit, as the grid's pen does with the pixels beneath it.
COLORREF Mask(COLORREF a, COLORREF b)
{
    return a & b & 0xFFFFFF;
}
} // namespace

TEST(ThermoDrawing, PixelGridOnlyAtWholeZoomLevelsFrom500OnPixelBorders)
{
    const COLORREF fill = RGB(0x30, 0xF8, 0x9A);
    // Works out to RGB(0x20, 0xE0, 0x80), for example 0xF8 & 0xE5 = 0xE0. It differs from both the
    // fill and the plain pen colour, so a pen that simply overwrote the pixels would be noticed.
    const COLORREF line = Mask(fill, RGB(0xE5, 0xE5, 0xE5));
    struct Case
    {
        int zoom;
        // Canvas pixels per image pixel, zoom / 100. At 400 the zoom is too small for a grid, and
        // at 550 an image pixel would be 5.5 wide.
        int step; // 0: no grid
        CPoint origin;
    } cases[] = {{500, 5, {0, 0}}, {600, 6, {2, 3}}, {400, 0, {0, 0}}, {550, 0, {0, 0}}, {1000, 10, {-3, 7}}};
    for (const Case& c : cases)
    {
        Canvas canvas(40, 30, fill);
        // Stands for a scrolled image: the lines must start at this origin and not at the corner
        // of the canvas.
        canvas.dc.SetViewportOrg(c.origin.x, c.origin.y);
        ThermoImagePainter::PaintZoomGrid(&canvas.dc, c.zoom);
        // The origin is the caller's again.
        EXPECT_EQ(canvas.dc.GetViewportOrg(), c.origin) << c.zoom;
        // At reads through the same device context, so the origin goes back to zero to make x and
        // y plain canvas pixels.
        canvas.dc.SetViewportOrg(0, 0);
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < canvas.width; ++x)
            {
                // Adding the step makes the remainder non-negative for points left of or above the
                // origin. With step 6 and origin 2, x = 0 gives -2, then 4, so it is no border; x
                // = 2 gives 0 and is one. Step 0 short-circuits before the division.
                const auto onBorder = [&](int v, int o)
                { return c.step && (((v - o) % c.step) + c.step) % c.step == 0; };
                const bool expected = onBorder(x, c.origin.x) || onBorder(y, c.origin.y);
                // ASSERT stops at the first wrong pixel instead of reporting up to 1200 of them.
                ASSERT_EQ(canvas.At(x, y), expected ? line : fill) << c.zoom << " at " << x << "," << y;
            }
    }
}

TEST(ThermoDrawing, StandardDrawerMeasuresWhatItDraws)
{
    ShownDoc shown(320, 240);
    // The scale's width is asked for rather than written down as a number, so the expected layout
    // follows it.
    const int sw = PalScaleDrawer::GetGoodWidth(0, nullptr);
    ASSERT_GT(sw, 0);
    ThermoDrawerStandard actual(&shown.doc, 2, RGB(0, 0, 255));
    CRect measured;
    // A null device context means measuring: the rectangle is filled in and nothing is painted.
    actual.Draw(measured, nullptr, true);
    EXPECT_EQ(measured, CRect(0, 0, 320 + sw, 240));
    actual.Draw(measured, nullptr, false);
    EXPECT_EQ(measured, CRect(0, 0, 320, 240));

    // The odd fill colour shows which pixels the drawer did not touch.
    Canvas canvas(320 + sw, 240, RGB(1, 2, 3));
    CRect drawn;
    actual.Draw(drawn, &canvas.dc, true);
    EXPECT_EQ(drawn, CRect(0, 0, 320 + sw, 240));
    // The image fills its part (the gradient darkest at the top left), the scale its own.
    EXPECT_NE(canvas.At(0, 0), RGB(0, 0, 255));
    EXPECT_NE(canvas.At(319, 239), RGB(0, 0, 255));
    EXPECT_NE(canvas.At(0, 0), canvas.At(319, 239));
    EXPECT_NE(canvas.At(320 + sw / 2, 120), RGB(1, 2, 3));

    // Standard zoom doubles a 320 x 240 image; by 1.5 it is three times as large.
    CRect zoomed;
    // Size mode 0 is the standard zoom, 2 x 320 = 640. Mode 1 multiplies that by 1.5, so 640
    // becomes 960 and 480 becomes 720.
    ThermoDrawerStandard(&shown.doc, 0, 0).Draw(zoomed, nullptr, false);
    EXPECT_EQ(zoomed, CRect(0, 0, 640, 480));
    ThermoDrawerStandard(&shown.doc, 1, 0).Draw(zoomed, nullptr, false);
    EXPECT_EQ(zoomed, CRect(0, 0, 960, 720));
}

TEST(ThermoDrawing, FixedSizeLeavesTheImageTheWidthBesideTheScale)
{
    ShownDoc shown(320, 240);
    const int sw = PalScaleDrawer::GetGoodWidth(0, nullptr);
    const COLORREF background = RGB(0, 0, 255);
    ThermoDrawerStandard fixed(&shown.doc, CSize(800, 600), background);
    // A drawer made with a fixed size reports mode 2, like one of actual size, so the mode alone
    // does not tell them apart.
    EXPECT_EQ(fixed.GetSizeMode(), 2);
    CRect out;
    fixed.Draw(out, nullptr, true);
    // The result is the whole requested area, including the background bands, and not just the
    // image within it.
    EXPECT_EQ(out, CRect(0, 0, 800, 600));

    Canvas canvas(800, 600, RGB(1, 2, 3));
    fixed.Draw(out, &canvas.dc, true);
    // 800 - sw wide at 4:3, centred vertically.
    const int iw = 800 - sw;
    // If the scale were 60 wide, the image would be 740 x 555 and start at row (600 - 555) / 2 =
    // 22. The samples below then fall on rows 21 and 23, and on row 578 beneath the image.
    const int ih = iw * 3 / 4;
    const int top = (600 - ih) / 2;
    EXPECT_EQ(canvas.At(10, top - 1), background);
    EXPECT_NE(canvas.At(10, top + 1), background);
    EXPECT_NE(canvas.At(iw - 1, 300), background);
    EXPECT_EQ(canvas.At(iw - 1, top + ih + 1), background);
    // The scale lies at the right edge.
    EXPECT_NE(canvas.At(iw + sw / 2, 300), background);

    // Absurd sizes are clamped, never drawn or allocated as asked.
    ThermoDrawerStandard(&shown.doc, CSize(-5, 1 << 30), background).Draw(out, nullptr, true);
    EXPECT_EQ(out.left, 0);
    // The requested height was 2 to the power of 30; the negative width must not come out below
    // zero either.
    EXPECT_LE(out.Height(), 16384);
    EXPECT_GE(out.Width(), 0);
}

TEST(ThermoDrawing, CreateDrawerKindsAndTheReportBackground)
{
    // The profile calls below go through this application object, so it has to exist first.
    CWinApp app("Korvalis");
    ShownDoc shown(160, 120);
    ThermoDocDisplay display(&shown.doc);
    const struct
    {
        int kind;
        // The unknown kinds -1 and 99 end up in mode 2, the same as kinds 2 and 4.
        int mode; // -1: the client drawer
    } kinds[] = {{0, -1}, {1, 0}, {2, 2}, {3, 1}, {4, 2}, {-1, 2}, {99, 2}};
    // Pure green occupies the middle byte, so it is the same number whether read as RGB or as BGR.
    // It is stored before any drawer is created, and both drawer types must report it.
    app.WriteProfileInt("Report", "background_color", 0x00FF00);
    for (const auto& k : kinds)
    {
        // The caller owns the drawer that CreateDrawer returns.
        std::unique_ptr<ThermoDrawerWithScale> drawer(display.CreateDrawer(k.kind));
        auto* standard = dynamic_cast<ThermoDrawerStandard*>(drawer.get());
        if (k.mode < 0)
        {
            auto* client = dynamic_cast<ThermoDrawerClient*>(drawer.get());
            ASSERT_NE(client, nullptr);
            EXPECT_EQ(client->GetBackground(), COLORREF(0x00FF00));
            continue;
        }
        ASSERT_NE(standard, nullptr) << k.kind;
        EXPECT_EQ(standard->GetSizeMode(), k.mode) << k.kind;
        EXPECT_EQ(standard->GetBackground(), COLORREF(0x00FF00));
    }
    // "background" 0 means white whatever colour is stored.
    app.WriteProfileInt("Report", "background", 0);
    // The green stored above is still in the profile; the switch alone makes the result white.
    EXPECT_EQ(GetReportBackgroundColor(), RGB(255, 255, 255));
    std::unique_ptr<ThermoDrawerWithScale> drawer(display.CreateDrawer(2));
    Canvas canvas(200, 150, RGB(1, 2, 3));
    CRect out;
    drawer->Draw(out, &canvas.dc, true);
    EXPECT_EQ(canvas.At(out.right - 1, 0), RGB(255, 255, 255));
}

TEST(ThermoDrawing, MetafilePlayedAtItsSizeGivesTheBitmapPixels)
{
    ShownDoc shown(64, 48);
    ThermoDocDisplay display(&shown.doc);
    ThermoDrawerStandard drawer(&shown.doc, 2, RGB(10, 20, 30));
    // Both layouts go the whole way: render to a bitmap, record to disk, read back, play and
    // compare.
    for (bool withScale : {false, true})
    {
        HBITMAP bitmap = display.RenderToBitmap(drawer, withScale);
        ASSERT_NE(bitmap, nullptr);
        BITMAP info{};
        ASSERT_NE(GetObject(bitmap, sizeof(info), &info), 0);
        CRect measured;
        // Measured with the same drawer and scale setting, so the bitmap must be exactly as large
        // as the drawing.
        drawer.Draw(measured, nullptr, withScale);
        ASSERT_EQ(info.bmWidth, measured.Width());
        ASSERT_EQ(info.bmHeight, measured.Height());

        const CString path = CString(std::getenv("QUARNET_ROOT")) + (withScale ? "/scale.emf" : "/image.emf");
        HENHMETAFILE recorded = display.RenderToMetafile(drawer, withScale, path);
        ASSERT_NE(recorded, nullptr);
        // Frees the handle but leaves the file on disk, so what is played below is what was
        // written and not the recording in memory.
        DeleteEnhMetaFile(recorded);
        HENHMETAFILE read = GetEnhMetaFile(path);
        ASSERT_NE(read, nullptr) << quarnet::gdi::GetMetafileError();

        // Played into the same kind of bitmap as the rendering makes.
        CClientDC screen(nullptr);
        CDC played;
        played.CreateCompatibleDC(&screen);
        CBitmap target;
        ASSERT_TRUE(target.CreateCompatibleBitmap(&screen, info.bmWidth, info.bmHeight));
        CBitmap* oldTarget = played.SelectObject(&target);
        // A colour foreign to the picture: a pixel the metafile fails to cover keeps it and counts
        // as differing.
        played.FillSolidRect(0, 0, info.bmWidth, info.bmHeight, RGB(200, 0, 200));
        // The target rectangle has the bitmap's own size, so playing does not stretch anything and
        // pixels can be compared one to one.
        const CRect all(0, 0, info.bmWidth, info.bmHeight);
        ASSERT_TRUE(PlayEnhMetaFile(played.GetSafeHdc(), read, &all));
        DeleteEnhMetaFile(read);
        CDC memory;
        memory.CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(memory.GetSafeHdc(), bitmap);
        // Differences are counted rather than asserted, so the clean-up below runs whatever the
        // outcome and the failure reports their number.
        int differing = 0;
        for (int y = 0; y < info.bmHeight; ++y)
            for (int x = 0; x < info.bmWidth; ++x)
                differing += (memory.GetPixel(x, y) & 0xFFFFFF) != (played.GetPixel(x, y) & 0xFFFFFF);
        // Both bitmaps are deselected before they are deleted; target goes at the end of the loop
        // body.
        SelectObject(memory.GetSafeHdc(), old);
        played.SelectObject(oldTarget);
        DeleteObject(bitmap);
        EXPECT_EQ(differing, 0) << (withScale ? "with scale" : "image only");
    }
    // A path that cannot be written gives no metafile.
    EXPECT_EQ(display.RenderToMetafile(drawer, false, "/nonexistent-folder/x/picture.emf"), nullptr);
}

TEST(ThermoDrawing, WithoutAPictureOnlyTheBackgroundIsPainted)
{
    // No document at all: nothing to measure, nothing divides by a zero size.
    ThermoImagePainter none(nullptr, ThermoImagePainter::PaintFrames);
    ImageTransform transform;
    CPoint origin;
    EXPECT_FALSE(none.FitTransformToRect(CRect(0, 0, 100, 100), transform, origin));
    EXPECT_TRUE(none.GetFittedImageRect(CRect(0, 0, 100, 100)).IsRectEmpty());
    Canvas canvas(100, 80, RGB(1, 2, 3));
    none.Paint(&canvas.dc, CRect(0, 0, 100, 80));
    none.PaintFitted(&canvas.dc, CRect(0, 0, 100, 80));
    // The painter by itself leaves the canvas alone when there is no document. Filling a
    // background is the drawer's part, as the checks below show.
    EXPECT_EQ(canvas.At(50, 40), RGB(1, 2, 3));
    CRect out;
    ThermoDrawerStandard(nullptr, 0, RGB(0, 255, 0)).Draw(out, &canvas.dc, true);
    // Mode 0 takes its size from the image, so without a document the size is empty. A fixed size
    // needs no image, and its 100 x 80 area is filled up to the corners.
    EXPECT_TRUE(out.IsRectEmpty());
    ThermoDrawerStandard(nullptr, CSize(100, 80), RGB(0, 255, 0)).Draw(out, &canvas.dc, true);
    for (CPoint p : {CPoint(0, 0), CPoint(50, 40), CPoint(99, 79)})
        EXPECT_EQ(canvas.At(p.x, p.y), RGB(0, 255, 0));

    // The document's grey placeholder has a size but no pixels: the drawer paints its background.
    ThermoDoc doc;
    ThermoDrawerStandard placeholder(&doc, 2, RGB(0, 255, 0));
    placeholder.Draw(out, nullptr, false);
    // The extra pixel keeps the bitmap valid even if the measured size is zero, since a bitmap
    // without width or height cannot be created.
    Canvas other(out.Width() + 1, out.Height() + 1, RGB(1, 2, 3));
    placeholder.Draw(out, &other.dc, false);
    EXPECT_EQ(other.At(out.Width() / 2, out.Height() / 2), RGB(0, 255, 0));
    // Creating a drawer works without a document, and rendering with it returns null. The
    // temporary drawer lives until the end of the full expression, long enough for the call.
    EXPECT_EQ(ThermoDocDisplay(nullptr).RenderToBitmap(
                  *std::unique_ptr<ThermoDrawerWithScale>(ThermoDocDisplay(nullptr).CreateDrawer(1)), true),
              nullptr);
}

namespace
{
struct DrawLog
{
    std::vector<std::pair<int, bool>> drawn; // index, selected
    std::vector<std::pair<int, COLORREF>> handles;
};

// Draw and DrawHandles have no other way to reach the test's log. It must be set before a
// LoggingObject is painted, because both dereference it unchecked.
DrawLog* g_log = nullptr;

class LoggingObject : public AnaObject
{
public:
    using AnaObject::AnaObject;
    void Draw(CDC*, bool selected, bool) override { g_log->drawn.push_back({GetIndex(), selected}); }
    void DrawHandles(CDC*, COLORREF color) override { g_log->handles.push_back({GetIndex(), color}); }
};
} // namespace

TEST(ThermoDrawing, ObjectsDrawInOrderWithHandlesOfTheirSelectionState)
{
    ShownDoc shown(32, 24);
    AnaObjectClassInfoImpl<LoggingObject> spot("spot", 1, nullptr);
    // A second class info makes a second group: the handle colours below depend on whether the
    // selection spans one group or several.
    AnaObjectClassInfoImpl<LoggingObject> area("area", 8, nullptr);
    DrawLog log;
    g_log = &log;
    AnalysisObjects& objects = *shown.doc.GetAnalysisObjects();
    auto* s1 = new LoggingObject(&spot, nullptr, 1);
    auto* s2 = new LoggingObject(&spot, nullptr, 2);
    auto* hidden = new LoggingObject(&spot, nullptr, 3);
    auto* a1 = new LoggingObject(&area, nullptr, 4);
    for (AnaObject* o : {static_cast<AnaObject*>(s1), static_cast<AnaObject*>(s2), static_cast<AnaObject*>(hidden),
                         static_cast<AnaObject*>(a1)})
        objects.AddObject(o);
    // Stays in the first selection but appears in neither list below: hidden objects are not drawn
    // and get no handles.
    hidden->SetHidden(true);
    objects.SetActiveObject(s1);
    Canvas canvas(32, 24);

    // One group selected: the active object's handles black, the other's grey.
    objects.SetSelection({s1, s2, hidden});
    ThermoImagePainter(&shown.doc, ThermoImagePainter::PaintHandles).Paint(&canvas.dc, CRect(0, 0, 32, 24));
    EXPECT_EQ(log.drawn, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {4, false}}));
    // Handle colours are plain COLORREF values: 0 is black for the active object 1, and 0x7F7F7F
    // is grey for object 2.
    EXPECT_EQ(log.handles, (std::vector<std::pair<int, COLORREF>>{{1, 0}, {2, 0x7F7F7F}}));

    // Two groups: the others' handles white. Without PaintHandles nothing is drawn as selected.
    log = DrawLog();
    // Adding a1 brings in the area group, so object 2 changes from grey to white while the active
    // object 1 stays black.
    objects.SetSelection({s1, s2, a1});
    ThermoImagePainter(&shown.doc, ThermoImagePainter::PaintHandles).Paint(&canvas.dc, CRect(0, 0, 32, 24));
    EXPECT_EQ(log.handles, (std::vector<std::pair<int, COLORREF>>{{1, 0}, {2, 0xFFFFFF}, {4, 0xFFFFFF}}));
    // Assigning a new value empties the log in place, so g_log still points at it.
    log = DrawLog();
    ThermoImagePainter(&shown.doc, 0).Paint(&canvas.dc, CRect(0, 0, 32, 24));
    // The selection itself is unchanged; without the flag, objects 1 and 2 are simply passed
    // false.
    EXPECT_EQ(log.drawn, (std::vector<std::pair<int, bool>>{{1, false}, {2, false}, {4, false}}));
    EXPECT_TRUE(log.handles.empty());
    // The class infos are declared after shown and are destroyed before its document, so the
    // objects built on them are removed while the infos still exist.
    objects.Clear();
}

namespace
{
// Records the smallest label text size in force while it is drawn.
class FloorProbe : public AnaObject
{
public:
    using AnaObject::AnaObject;
    void Draw(CDC*, bool, bool) override { floors.push_back(LabelTextFloor::Current()); }
    // Static, so the test can read it without keeping a pointer to the probe, and for that reason
    // the test must empty it before drawing.
    static inline std::vector<double> floors;
};
} // namespace

// An image shrunk into a fixed-size picture (a report's) keeps its labels at the GUI font's size;
// drawn at its own size, and after the picture, labels follow the zoom alone.
TEST(ThermoDrawing, LabelsKeepTheirTextSizeInFixedSizePicturesOnly)
{
    ShownDoc shown(1280, 960);
    AnaObjectClassInfoImpl<FloorProbe> spot("spot", 1, nullptr);
    shown.doc.GetAnalysisObjects()->AddObject(new FloorProbe(&spot, nullptr, 1));
    FloorProbe::floors.clear();
    CRect out;
    Canvas small(320, 240);
    // The 1280 x 960 image is shrunk to a quarter here. During this draw the floor is 1.0, whereas
    // the actual-size draw below sees 0.0, which means no floor.
    ThermoDrawerStandard(&shown.doc, CSize(320, 240), RGB(255, 255, 255)).Draw(out, &small.dc, false);
    Canvas own(1280, 960);
    ThermoDrawerStandard(&shown.doc, 2, RGB(255, 255, 255)).Draw(out, &own.dc, false);
    EXPECT_EQ(FloorProbe::floors, (std::vector<double>{1.0, 0.0}));
    // The floor applies during the draw alone and must be back at 0.0 afterwards, or labels
    // painted later would inherit it.
    EXPECT_EQ(LabelTextFloor::Current(), 0.0);
    shown.doc.GetAnalysisObjects()->Clear();
}

TEST(ThermoDrawing, CompositeFramesOnlyWhenAPartIsLeftOut)
{
    ShownDoc shown(40, 20);
    const COLORREF green = RGB(0, 255, 0);
    // Sets a composite of two halves, paints it with frames and returns one pixel from the outer
    // edge of the left half and one from that of the right. Whether the right half is in use is up
    // to the caller.
    const auto framed = [&](bool allInUse)
    {
        // The right bound of a CRect is exclusive, so the parts cover columns 0 to 19 and 20 to 39
        // without overlapping.
        std::vector<ThermoLayout> parts{{true, CRect(0, 0, 20, 20)}, {allInUse, CRect(20, 0, 40, 20)}};
        shown.doc.SetCompositeImage(std::make_unique<CompositeThermo>(shown.doc.GetThermo(), parts));
        Canvas canvas(40, 20, RGB(1, 2, 3));
        ThermoImagePainter(&shown.doc, ThermoImagePainter::PaintFrames).Paint(&canvas.dc, CRect(0, 0, 40, 20));
        return std::make_pair(canvas.At(0, 10), canvas.At(39, 10));
    };
    const auto all = framed(true);
    EXPECT_NE(all.first, green);
    EXPECT_NE(all.second, green);
    const auto oneOut = framed(false);
    EXPECT_EQ(oneOut.first, green);  // the part in use is framed
    EXPECT_NE(oneOut.second, green); // the one left out is not
    // The mask follows the parts in use.
    const std::vector<BYTE> mask = shown.doc.GetCompositeMask();
    ASSERT_EQ(mask.size(), 800u);
    EXPECT_EQ(mask[5], 1);
    EXPECT_EQ(mask[25], 0);
}

TEST(ThermoDrawing, OnePixelImageFillsItsOutput)
{
    ShownDoc shown(1, 1);
    CRect out;
    ThermoDrawerStandard actual(&shown.doc, 2, RGB(0, 0, 255));
    actual.Draw(out, nullptr, false);
    EXPECT_EQ(out, CRect(0, 0, 1, 1));
    ThermoDrawerStandard standard(&shown.doc, 0, RGB(0, 0, 255));
    standard.Draw(out, nullptr, false);
    // The standard zoom enlarges the single pixel to 480 x 480, the same height that a 320 x 240
    // image reaches.
    EXPECT_EQ(out, CRect(0, 0, 480, 480));
    Canvas canvas(480, 480, RGB(1, 2, 3));
    standard.Draw(out, &canvas.dc, false);
    // The image's colour is not known in advance, so the first corner serves as reference for the
    // opposite corner and the centre.
    const COLORREF pixel = canvas.At(0, 0);
    EXPECT_NE(pixel, RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(479, 479), pixel);
    EXPECT_EQ(canvas.At(240, 240), pixel);
}
