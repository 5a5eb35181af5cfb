// What the thermogram display calls of the imaging library: the standard zoom, the composite
// view, the palette-scale drawer and the fusion functions.
#include "basalt/DIBAllocator.h"
#include "basalt/DIBWrapper.h"
#include "gdi/RecordingBackend.h"
#include "kalo/core/CompositeThermo.h"
#include "kalo/core/ImageZoom.h"
#include "kalo/core/KaloFusion.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleDrawer.h"
#include "kalo/core/PalScaleHost.h"
#include "kalo/core/Thermo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{

// The vector has to hold exactly width * height values, row by row: all of them are copied into a
// buffer of that size without a check.
CRefcountPtr<CThermo> Temperatures(int width, int height, const std::vector<double>& values)
{
    auto thermo = CThermo::Create();
    thermo->m_width = width;
    thermo->m_height = height;
    thermo->m_temperatures = thermo->m_allocator->AllocDoubles(static_cast<size_t>(width) * height);
    std::copy(values.begin(), values.end(), thermo->m_temperatures);
    return thermo;
}

// A 32-bit top-down DIB section in a memory context, white.
struct Surface
{
    CDC dc;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
    int width;

    // The negative height makes the section top-down, so bits[0] is the top left pixel and At
    // needs no flipping. The pixel memory belongs to the bitmap and is valid only as long as that
    // exists.
    Surface(int w, int h) : width(w)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        dc.Attach(CreateCompatibleDC(nullptr));
        // The former bitmap is kept so that the destructor can select it again.
        old = dc.SelectObject(bitmap);
        dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
    }
    ~Surface()
    {
        // The order matters: GDI does not delete a bitmap while it is selected into a context, so
        // the old one goes back in first.
        dc.SelectObject(old);
        dc.DeleteDC();
        DeleteObject(bitmap);
    }
    // A 32-bit row needs no padding, so the width is also the row's length in the array. The mask
    // drops the top byte, which carries no colour.
    uint32_t At(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }
};

// A 24-bit bottom-up picture filled by colour(x, y) (0x00RRGGBB).
template <class F> std::unique_ptr<CDIBWrapper> Picture(CDIBAllocator& allocator, int w, int h, F colour)
{
    // The tests declare the allocator before their pictures, so it outlives them.
    auto dib = std::make_unique<CDIBWrapper>(w, h, 24, &allocator);
    // Rows of a 24-bit DIB are padded to a multiple of 4 bytes: 8 pixels take 24 bytes and need no
    // padding, 5 pixels take 15 and are padded to 16.
    const int stride = (w * 3 + 3) & ~3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const uint32_t c = colour(x, y);
            // The last row is stored first, so picture row y lies at h - 1 - y. Within a pixel the
            // bytes run blue, green, red.
            BYTE* p = dib->GetBits() + static_cast<size_t>(h - 1 - y) * stride + x * 3;
            p[0] = static_cast<BYTE>(c);
            p[1] = static_cast<BYTE>(c >> 8);
            p[2] = static_cast<BYTE>(c >> 16);
        }
    return dib;
}

// Records what the fusion functions ask of the host.
class RecordingDrawer : public IKaloFusionDrawer
{
public:
    // Not owned. While it is null, GetFusionImage reports that there is no photo.
    const CDIBWrapper* photo = nullptr;
    CSize visualSize{640, 480};
    // The order of the draw calls by name. The rectangles next to it only keep the latest call,
    // and queries for size, photo or background are not logged.
    std::vector<std::string> calls;
    CRect lastDest, lastSrc, lastRect;
    VisualMSXInfo lastMsx;

    COLORREF GetBackgroundColor() override { return 0xFFFFFF; }
    bool GetVisualSize(CSize& size) override
    {
        size = visualSize;
        return true;
    }
    bool GetFusionImage(const CDIBWrapper*& image) override
    {
        image = photo;
        return photo != nullptr;
    }
    void DrawInfrared(CDC*, int, const CRect& rect) override
    {
        calls.push_back("infrared");
        lastRect = rect;
    }
    void DrawInfraredMSX(CDC*, const VisualMSXInfo& info, int, const CRect& rect) override
    {
        calls.push_back("msx");
        lastMsx = info;
        lastRect = rect;
    }
    void DrawVisual(CDC*, const CRect& dest, int, const CRect& src) override
    {
        calls.push_back("visual");
        lastDest = dest;
        lastSrc = src;
    }
};

// The infrared area is 500 x 375 pixels. That leaves photo margins of 70 on the left and right, 52
// above and 53 below, and the one pixel of difference shows which way round a turned view places
// them.
CKaloVisualLayerInfo VgaLayer()
{
    CKaloVisualLayerInfo info;
    SetVgaPhotoPlacement(info); // 640 x 480 photo, infrared in (70, 52)-(570, 427)
    return info;
}

} // namespace

TEST(ImageStandardZoom, FillsA640By480Display)
{
    struct
    {
        // The zoom is the factor times the smaller of 640 / width and 480 / height. For 640 x 512
        // the height decides, with 480 / 512 = 0.9375; for 1280 x 480 the width gives 0.5, which
        // the factor 2 brings back to 1.
        SIZE size;
        double factor, zoom;
    } cases[] = {
        {{320, 240}, 1.0, 2.0},    {{640, 480}, 1.5, 1.5},  {{160, 120}, 1.0, 4.0},
        {{640, 512}, 1.0, 0.9375}, {{1280, 480}, 2.0, 1.0}, {{0, 240}, 1.5, 1.5}, // no size: the factor
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(GetImageStandardZoom(c.size, c.factor), c.zoom) << c.size.cx << "x" << c.size.cy;
}

TEST(CompositeThermo, PartsSourcesAndRangeOverThePartsInUse)
{
    // A thermogram without given parts becomes one part that covers the whole image. A null
    // thermogram has no parts at all.
    auto plain = Temperatures(4, 3, std::vector<double>(12, 20.0));
    const CompositeThermo one(static_cast<CThermo*>(plain));
    ASSERT_EQ(one.Images().size(), 1u);
    EXPECT_TRUE(one.Images()[0].inUse);
    EXPECT_EQ(one.Images()[0].rect, CRect(0, 0, 4, 3));
    EXPECT_TRUE(one.AllInUse());
    EXPECT_TRUE(CompositeThermo(nullptr).Images().empty());

    // Two parts side by side; the right one holds the hot pixel, another is off the image.
    std::vector<double> values(12, 10.0);
    // Index y * 4 + x: the hot pixel is at (3, 0), the invalid one at (0, 1) and the -5 at (0, 2).
    // Only the hot one lies in the right part.
    values[3] = 90.0;
    values[4] = InvalidTemperature();
    values[8] = -5.0;
    auto thermo = Temperatures(4, 3, values);
    CompositeThermo view(static_cast<CThermo*>(thermo),
                         {{true, CRect(0, 0, 2, 3)}, {true, CRect(2, 0, 9, 3)}, {true, CRect(8, 8, 9, 9)}});
    EXPECT_EQ(view.Images()[1].rect, CRect(2, 0, 4, 3)); // cut to the image
    EXPECT_TRUE(view.Images()[2].rect.IsRectEmpty());
    EXPECT_EQ(view.GetImageSource(1, 2), 0);
    EXPECT_EQ(view.GetImageSource(3, 0), 1);
    // x = 4 is the first column past the image. The second part was given up to 9, but was cut, so
    // it does not answer there.
    EXPECT_EQ(view.GetImageSource(4, 0), -1);
    EXPECT_EQ(view.GetImageSource(-1, 0), -1);
    double lo = 0, hi = 0;
    ASSERT_TRUE(view.GetRange(lo, hi));
    EXPECT_EQ(lo, -5.0);
    EXPECT_EQ(hi, 90.0);
    // Taking the right part out of use removes the 90 from the range. With no part left in use,
    // GetRange fails instead of giving an empty range.
    view.SetPartInUse(1, false);
    EXPECT_FALSE(view.AllInUse());
    ASSERT_TRUE(view.GetRange(lo, hi));
    EXPECT_EQ(lo, -5.0); // (0, 2) is in the left part
    EXPECT_EQ(hi, 10.0); // the invalid pixel is skipped
    view.SetPartInUse(0, false);
    EXPECT_FALSE(view.GetRange(lo, hi));
    view.ResetPixelCache();
    // Both parts are out of use by now and the cache has just been cleared, yet the pixel still
    // belongs to part 1: the source goes by position alone.
    EXPECT_EQ(view.GetImageSource(3, 0), 1);
}

TEST(PalScaleDrawer, MeasuresAtTheContextsResolutionAndDrawsHighestOnTop)
{
    // Declared before the scale, which is built on a reference to it and must not outlive it.
    CRefcountPtr<PalScaleHostSingleThermo> host(new PalScaleHostSingleThermo);
    PalScale scale(*host);
    scale.DefaultInit();

    CDC screen, printer;
    // Recording contexts at 96 and 192 dpi stand in for a screen and a printer. Twice the
    // resolution has to give twice the width, so the scale keeps its physical size.
    screen.Attach(gdi::CreateRecordingDC(100, 100, 96));
    printer.Attach(gdi::CreateRecordingDC(100, 100, 192));
    const int sw = PalScaleDrawer::GetGoodWidth(0, &screen);
    EXPECT_GT(sw, 20);
    EXPECT_EQ(PalScaleDrawer::GetGoodWidth(0, &printer), 2 * sw);
    // Without a context the width is the same as at 96 dpi.
    EXPECT_EQ(PalScaleDrawer::GetGoodWidth(0, nullptr), sw); // measuring without a context
    const CSize length = PalScaleDrawer::GetNormalLength(0, &screen);
    EXPECT_LT(length.cx, length.cy);
    EXPECT_GE(length.cy, 480); // a 320 x 240 image at 200 % keeps its full-height scale

    PalScaleDrawer drawer(scale, 0);
    drawer.SetPalScaleRect(&screen, RECT{100, 0, 100 + sw, 240});
    const CRect bar = drawer.GetBarRect();
    ASSERT_FALSE(bar.IsRectEmpty());
    EXPECT_GE(bar.left, 100);
    EXPECT_LE(bar.right, 100 + sw);
    double lo = 0, hi = 0;
    scale.GetRangeMinMax(lo, hi);
    const auto& labels = drawer.GetLabels();
    ASSERT_GE(labels.size(), 2u);
    // Labels run from the top down, so the first carries the maximum. The bottom of a rectangle is
    // exclusive, which puts the last label on bar.bottom - 1, the lowest row of the bar.
    EXPECT_DOUBLE_EQ(labels.front().value, hi);
    EXPECT_DOUBLE_EQ(labels.back().value, lo);
    EXPECT_EQ(labels.front().y, bar.top);
    EXPECT_EQ(labels.back().y, bar.bottom - 1);

    // Ten pixels wider than the scale, so that anything drawn past its right edge would show on
    // the white ground.
    Surface surface(100 + sw + 10, 250);
    drawer.Draw(&surface.dc);
    KaloPalette shown;
    scale.GetPalette(shown);
    const int rows = bar.Height();
    // A COLORREF keeps red in its lowest byte while the surface's pixels keep blue there, so the
    // two ends are swapped before comparing.
    const auto rgb = [](COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); };
    // Each row takes the colour at its centre. With 200 rows the top one would use 0.9975 and the
    // bottom one 0.0025, never quite 1 or 0.
    EXPECT_EQ(surface.At(bar.left + 2, bar.top), rgb(shown.GetColor(1.0 - 0.5 / rows)));
    EXPECT_EQ(surface.At(bar.left + 2, bar.bottom - 1), rgb(shown.GetColor(0.5 / rows)));
    EXPECT_EQ(surface.At(100 + sw + 5, 10), 0xFFFFFFu); // nothing right of the scale

    // Too small a rectangle: no bar, no labels, no crash.
    drawer.SetPalScaleRect(&screen, RECT{0, 0, 4, 4});
    EXPECT_TRUE(drawer.GetBarRect().IsRectEmpty());
    EXPECT_TRUE(drawer.GetLabels().empty());
    drawer.Draw(&surface.dc);
    drawer.Draw(nullptr);
}

TEST(KaloFusion, AlarmColoursAndPhotoPlacement)
{
    // For the "outside" type the second argument picks the side: 1 gives the colour of "above", 0
    // that of "below".
    EXPECT_EQ(AlarmRangeTypeToColor(alarm_range_above, 1), RGB(255, 0, 0));
    EXPECT_EQ(AlarmRangeTypeToColor(alarm_range_below, 0), RGB(0, 0, 255));
    EXPECT_EQ(AlarmRangeTypeToColor(alarm_range_outside, 1), RGB(255, 0, 0));
    EXPECT_EQ(AlarmRangeTypeToColor(alarm_range_outside, 0), RGB(0, 0, 255));
    EXPECT_NE(AlarmRangeTypeToColor(alarm_range_inside, 1), AlarmRangeTypeToColor(alarm_range_above, 1));

    CKaloVisualLayerInfo info = VgaLayer();
    EXPECT_EQ(VisualSourceRect(info), CRect(70, 52, 570, 427));
    // The infrared image fills (0, 0, 500, 375): the photo reaches 70 and 52 pixels beyond it.
    EXPECT_EQ(VisualDestinationRect(info, CRect(0, 0, 500, 375)), CRect(-70, -52, 570, 428));
    // The offset is in photo pixels and moves the source rectangle without changing its size.
    info.m_extraOffsetX = 10;
    EXPECT_EQ(VisualSourceRect(info), CRect(80, 52, 580, 427));
    // Zooming keeps the centre, offset included. From (80, 52)-(580, 427) the centre is (330,
    // 239.5); half of the new size is 125 by 93.75, which gives 205 to 455 and, rounded, 146 to
    // 333.
    info.m_extraZoom = 2.0; // half the photo's width under the image
    EXPECT_EQ(VisualSourceRect(info), CRect(205, 146, 455, 333));
    info.m_extraZoom = 0.0; // a broken zoom counts as none
    EXPECT_EQ(VisualSourceRect(info).Width(), 500);
    // A default layer has no alignment, so there is no source rectangle to give.
    EXPECT_TRUE(VisualSourceRect(CKaloVisualLayerInfo()).IsRectEmpty());
}

TEST(KaloFusion, VisualLayerTurnsWithTheView)
{
    CDC dc;
    dc.Attach(gdi::CreateRecordingDC(800, 800));
    RecordingDrawer drawer;
    const CKaloVisualLayerInfo info = VgaLayer();
    struct
    {
        int code;
        // Code 0 adds the margins as they are: 20 - 52 = -32 and 395 + 53 = 448. Code 2 swaps them
        // to -33 and 447. Under code 1 the lower margin of 53 comes to the left, 10 - 53 = -43,
        // the upper 52 to the right, and the 70s go above and below.
        CRect image, dest;
    } cases[] = {
        {0, CRect(10, 20, 510, 395), CRect(-60, -32, 580, 448)},
        {2, CRect(10, 20, 510, 395), CRect(-60, -33, 580, 447)}, // turned half round: margins swap sides
        {4, CRect(10, 20, 510, 395), CRect(-60, -32, 580, 448)}, // mirrored: the left and right margins are equal
        {1, CRect(10, 20, 385, 520), CRect(-43, -50, 437, 590)}, // a quarter turn swaps the axes
    };
    for (const auto& c : cases)
    {
        drawer.calls.clear();
        DrawVisualLayer(&dc, &drawer, c.code, c.image, info);
        ASSERT_EQ(drawer.calls, std::vector<std::string>{"visual"}) << c.code;
        EXPECT_EQ(drawer.lastDest, c.dest) << c.code;
        // The photo is always drawn whole; the placement is expressed by the destination alone,
        // which may reach beyond the infrared image.
        EXPECT_EQ(drawer.lastSrc, CRect(0, 0, 640, 480));
    }
    drawer.calls.clear();
    DrawVisualLayer(&dc, &drawer, 0, CRect(), info);                             // no image rectangle
    DrawVisualLayer(&dc, &drawer, 0, CRect(0, 0, 5, 5), CKaloVisualLayerInfo()); // no alignment
    DrawVisualLayer(&dc, nullptr, 0, CRect(0, 0, 5, 5), info);
    EXPECT_TRUE(drawer.calls.empty());
}

TEST(KaloFusion, EdgeDetailOnlyWithAPhotoAndAStrength)
{
    CDIBAllocator allocator;
    CDC dc;
    dc.Attach(gdi::CreateRecordingDC(800, 800));
    RecordingDrawer drawer;
    CKaloVisualLayerInfo info = VgaLayer();
    const CRect image(0, 0, 500, 375);

    // The three calls add one condition at a time, and the log below shows the result: plain
    // infrared without a strength, plain infrared without a photo, and edge detail only when both
    // are there.
    PaintKaloVisualMSX(&dc, &drawer, 0, image, image, info); // MSX alpha 0
    info.m_msxAlpha = 0.5;
    PaintKaloVisualMSX(&dc, &drawer, 0, image, image, info); // no photo
    // Half the 640 x 480 size that the drawer reports for the visual image, so the alignment
    // cannot be used unscaled: 427 becomes 213.5 and is rounded to 214.
    auto photo = Picture(allocator, 320, 240, [](int, int) { return 0x808080u; });
    drawer.photo = photo.get();
    PaintKaloVisualMSX(&dc, &drawer, 0, image, image, info);
    EXPECT_EQ(drawer.calls, (std::vector<std::string>{"infrared", "infrared", "msx"}));
    EXPECT_EQ(drawer.lastRect, image);
    // The drawer is handed the host's own picture, not a copy, so the photo has to stay alive
    // during the call.
    EXPECT_EQ(drawer.lastMsx.visual, photo.get());
    EXPECT_DOUBLE_EQ(drawer.lastMsx.alpha, 0.5);
    // The alignment of the 640 x 480 source scaled to the 320 x 240 photo.
    EXPECT_EQ(drawer.lastMsx.visualRect, CRect(35, 26, 285, 214));
}

TEST(KaloFusion, DrawKaloMSXAddsThePhotosEdgesToTheInfraredPicture)
{
    CDIBAllocator allocator;
    auto infrared = Picture(allocator, 8, 4, [](int, int) { return 0x808080u; });
    // One hard vertical edge between columns 3 and 4. The infrared picture is a uniform grey, so
    // any change in the target comes from the photo.
    auto photo = Picture(allocator, 8, 4, [](int x, int) { return x < 4 ? 0x000000u : 0xFFFFFFu; });
    Surface target(8, 4);

    VisualMSXInfo none;
    EXPECT_EQ(DrawKaloMSX(&target.dc, *infrared, none, 0, CRect(0, 0, 8, 4)), 0);
    VisualMSXInfo msx{photo.get(), CRect(0, 0, 8, 4), 0.0};
    // A result of 0 means that nothing was drawn and the caller still has to paint the infrared
    // picture; the surface is still white.
    EXPECT_EQ(DrawKaloMSX(&target.dc, *infrared, msx, 0, CRect(0, 0, 8, 4)), 0); // no strength
    EXPECT_EQ(target.At(0, 0), 0xFFFFFFu);                                       // nothing drawn

    msx.alpha = 1.0;
    ASSERT_EQ(DrawKaloMSX(&target.dc, *infrared, msx, 0, CRect(0, 0, 8, 4)), 1);
    EXPECT_EQ(target.At(0, 1), 0x808080u);    // flat photo: the infrared colour
    // The edge pulls its two sides apart around the infrared grey, while columns 0 and 7 are too
    // far away to be touched.
    EXPECT_LT(target.At(3, 1) & 0xFF, 0x80u); // darker on the dark side of the edge
    EXPECT_GT(target.At(4, 1) & 0xFF, 0x80u); // brighter on the bright side
    EXPECT_EQ(target.At(7, 1), 0x808080u);

    // Mirrored view (code 4): the bright side is now on the left.
    ASSERT_EQ(DrawKaloMSX(&target.dc, *infrared, msx, 4, CRect(0, 0, 8, 4)), 1);
    // The photo turns together with the infrared picture. The surface still held the first result,
    // with column 3 darker, so this also shows that the call paints the full picture anew instead
    // of adding to it.
    EXPECT_GT(target.At(3, 1) & 0xFF, 0x80u);
    EXPECT_LT(target.At(4, 1) & 0xFF, 0x80u);
}
