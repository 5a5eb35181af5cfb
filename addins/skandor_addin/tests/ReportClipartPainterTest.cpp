// How a clipart draws itself: the placeholder's caption and number, the error picture's layout,
// the three pictures as the control draws them into a context (their pixels), and the gallery
// pictures of a placeholder, an error picture and a clipart with its picture.
#include "skandor_addin/content/ReportClipartPainter.h"
#include "skandor_addin/content/ClipartCreationContext.h"
#include "skandor_addin/content/ReportClipart.h"

#include "DibCanvas.h"

#include "com/Activation.h"
#include "com/HGlobal.h"
#include "com/OleContainer.h"
#include "gdi/Backend.h"
#include "gdi/GdiPlus.h"
#include "gdi/GdiPlusMetafile.h"
#include "gdi/Metafile.h"
#include "gdi/Picture.h"
#include "gdi/RecordingBackend.h"
#include "skandor_logic/ReportClipartScheme.h"
#include "word/Controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
// Makes the traits for the painter tests. The two numbers after the empty string are the first and
// second colour, with red in the low byte, while the canvas reports red in the high byte. So
// 0x00CCFF here is expected as 0xFFCC00 in the pixel checks below.
CReportClipartTraits Kind(DWORD options, DWORD allowed, int imageIndex = 0)
{
    CReportClipartTraits traits("Infrared", "Infrared Image", "", 0x00CCFF, 0x000000, SIZE{400, 300}, options, allowed);
    traits.SetImageIndex(imageIndex);
    return traits;
}

using Canvas = test::DibCanvas;

// Creation has no parameter for traits, so they reach the new control through the shared creation
// context. The caller owns the returned reference and must keep it for as long as it uses pointers
// taken from the control.
CComPtr<IUnknown> NewClipart(const CReportClipartTraits& traits)
{
    // This has to come before the creation call, because a new control takes the traits that are
    // set at that moment.
    ClipartCreationContext::Instance().SetNextTraits(traits);
    CComPtr<IUnknown> control;
    EXPECT_EQ(com::CreateComObject<CComReportClipart>(nullptr, IID_IUnknown, reinterpret_cast<void**>(&control)), S_OK);
    return control;
}

// Gives the implementation behind the COM pointer. The reference got from QueryInterface is
// released on return, so the result is borrowed and stays valid while the caller holds the
// control. The downcast relies on the interface being implemented by the CComReportClipart object
// itself.
CComReportClipart* ClipartOf(IUnknown* control)
{
    CComPtr<IComReportClipart> dispatch;
    EXPECT_EQ(control->QueryInterface(IID_IComReportClipart, reinterpret_cast<void**>(&dispatch)), S_OK);
    return static_cast<CComReportClipart*>(dispatch.p);
}

// A PNG of the pixels (0xRRGGBB, top row first) in a stream at its start.
CComPtr<::IStream> PngStream(int width, int height, const std::vector<DWORD>& rgb)
{
    gdi::Picture picture;
    EXPECT_TRUE(picture.Allocate(width, height, gdi::PictureFormat::Bgr24));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const DWORD c = rgb[static_cast<size_t>(y) * width + x];
            // Rows are stride bytes apart, which can be more than width * 3, so the row offset
            // must come from the stride and not from the width.
            uint8_t* p = &picture.pixels[static_cast<size_t>(y) * picture.stride + static_cast<size_t>(x) * 3];
            // The format stores blue first. The low byte of 0xRRGGBB therefore goes to p[0] and
            // the red byte to p[2].
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
        }
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(gdi::EncodePicture(picture, gdi::PictureType::Png, bytes));
    CComPtr<::IStream> stream;
    // TRUE ties the memory block to the stream, so it is freed when the last reference to the
    // stream goes.
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    stream->Write(bytes.data(), ULONG(bytes.size()), nullptr);
    // Writing leaves the position behind the last byte. Without going back to the start, a reader
    // would find no picture.
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

constexpr DWORD kIconAxis = 0x404040; // the chart icon's axes
// The title and the message of the error picture are both looked for in this colour, so the tests
// tell them apart by the rectangle they search.
constexpr DWORD kErrorText = 0x800000;
} // namespace

TEST(ClipartPainters, ThePlaceholderCaptionNamesOnlyOptionsSupportedAndSet)
{
    // Option 0x10 stands for the missing temperature scale and 0x20 for PiP, and each counts when
    // its bit is also in the allowed mask. With options 0x30 and allowed 0x20 the common bits are
    // 0x20, so the caption says PiP alone. When both are left they share one pair of brackets.
    const struct
    {
        DWORD options, allowed;
        const char* caption;
    } cases[] = {
        {0, 0, "Infrared Image"},
        {0, 0x30, "Infrared Image"},
        {0x10, 0, "Infrared Image"},
        {0x10, 0x10, "Infrared Image (no temp. scale)"},
        {0x20, 0x30, "Infrared Image (PiP)"},
        {0x30, 0x30, "Infrared Image (no temp. scale, PiP)"},
        {0x30, 0x20, "Infrared Image (PiP)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CString(c.caption), CPlaceholderClipartPainter::GetCaption(Kind(c.options, c.allowed)))
            << c.options << "/" << c.allowed;
    // The image index counts from zero and the number shown from one: index 0 gives "1" and index
    // 11 gives "12".
    EXPECT_EQ(CString("1"), CPlaceholderClipartPainter::GetNumber(Kind(0, 0, 0)));
    EXPECT_EQ(CString("12"), CPlaceholderClipartPainter::GetNumber(Kind(0, 0, 11)));
}

TEST(ClipartPainters, TheErrorMessageNeedsEightyPixelsWidthAndTwentyHeight)
{
    // All expected positions follow from this icon and margins of 10 pixels. The title starts at
    // 10 + 30 + 10 = 50 and ends 10 before the right edge, so it is width - 60 wide.
    const SIZE icon{30, 30};
    const struct
    {
        int width, height;
        // The cases sit on both sides of each limit. The message is width - 20 wide, so 100 gives
        // the needed 80 and 99 falls one short. At height 80 the title takes 30, the message
        // starts at 50 and has 20 left above the bottom margin, while at 79 it has 19.
        bool shown;
    } cases[] = {{99, 200, false}, {100, 200, true}, {300, 80, true}, {300, 79, false}};
    for (const auto& c : cases)
    {
        const CErrorClipartPainter::Layout l = CErrorClipartPainter::GetLayout(c.width, c.height, icon);
        // A message that does not fit is reported through a width or height that is not positive.
        // The title's place does not depend on it, so it is checked in every case.
        EXPECT_EQ(c.shown, l.messageWidth > 0 && l.messageHeight > 0) << c.width << "x" << c.height;
        EXPECT_EQ(50, l.titleX);
        EXPECT_EQ(10, l.titleY);
        EXPECT_EQ(float(c.width - 60), l.titleWidth);
    }
    // The title takes half the height below the margins, or the icon's when that is more.
    const CErrorClipartPainter::Layout l = CErrorClipartPainter::GetLayout(100, 200, icon);
    // For 100 x 200 the title gets (200 - 20) / 2 = 90. The message starts at 10 + 90 + 10 = 110
    // and ends at the bottom margin, 190, which leaves it 80.
    EXPECT_EQ(90, l.titleHeight);
    EXPECT_EQ(10, l.messageX);
    EXPECT_EQ(110, l.messageY);
    EXPECT_EQ(80, l.messageWidth);
    EXPECT_EQ(80, l.messageHeight);
    // Half of 60 - 20 would be 20, less than the icon's 30, so the icon's height is used.
    EXPECT_EQ(30, CErrorClipartPainter::GetLayout(300, 60, icon).titleHeight);
}

TEST(ClipartPainters, AnEmptyClipartDrawsThePlaceholderInItsKindsColours)
{
    // Both options are set and allowed, which gives the longest caption, and image index 2 makes
    // the large number a 3.
    CComPtr<IUnknown> control = NewClipart(Kind(0x30, 0x30, 2));
    Canvas canvas(300, 200);
    ASSERT_EQ(S_OK, ClipartOf(control)->OnDraw(canvas.dc(), canvas.Bounds()));
    // The edge in the kind's first colour, white towards the middle, the icon at (10, 10).
    EXPECT_EQ(0xFFCC00u, canvas.At(0, 100));
    // Six tenths of the way out the blend gives half of each.
    EXPECT_NEAR(0x80, int(canvas.At(60, 100) & 0xFF), 3);
    // The icon is 30 x 30 pixels at (10, 10), so its last row and column are 39. The pixel at (40,
    // 40) is the first one diagonally outside it.
    EXPECT_EQ(kIconAxis, canvas.At(10, 10));
    EXPECT_EQ(kIconAxis, canvas.At(39, 39));
    EXPECT_NE(kIconAxis, canvas.At(40, 40));
    // Caption and number in the kind's second colour (black).
    EXPECT_GT(canvas.Count(0x000000, RECT{50, 14, 290, 40}), 20);
    // The number is looked for in a box around the middle, (150, 100). A lower bound on the pixel
    // count is enough to show it is drawn, without fixing the exact shape of the digit.
    EXPECT_GT(canvas.Count(0x000000, RECT{110, 50, 190, 150}), 100);
    canvas.SaveToGallery("clipart_placeholder.png");
}

TEST(ClipartPainters, AClipartWhosePictureCannotBeHadDrawsTheErrorPictureWithItsTitleWrapped)
{
    CComPtr<IUnknown> control = NewClipart(Kind(0, 0));
    // A frame id with a null stream gives a clipart that has a frame but no picture. Drawing then
    // has to ask for the picture, which fails here, and OnDraw still returns S_OK because the
    // error picture is a valid drawing.
    ClipartOf(control)->GetNative()->SetFrame("C:/gone.irt", 0, 300, 200, nullptr);
    Canvas canvas(300, 200);
    ASSERT_EQ(S_OK, ClipartOf(control)->OnDraw(canvas.dc(), canvas.Bounds()));
    EXPECT_TRUE(ClipartOf(control)->HasImageUpdateError());
    const DWORD corner = canvas.At(0, 0);
    // The corner is compared channel by channel with a small tolerance, since a blended background
    // may round by a step or two. Red is close to full and green close to half.
    EXPECT_NEAR(0xFF, int(corner >> 16), 1);
    EXPECT_NEAR(0x80, int((corner >> 8) & 0xFF), 2);
    // Row 39 is the icon's last row, 10 + 30 - 1, so this is its lower left corner, where the
    // chart's axis is expected.
    EXPECT_EQ(kIconAxis, canvas.At(10, 39));
    // The long title wraps within its rectangle: several lines of 10-point type, none past it.
    const int lowest = canvas.LowestRowOf(kErrorText, RECT{50, 10, 290, 100});
    // Type of 10 points is about 13 pixels high at 96 pixels an inch. Text below row 10 + 2 * 13 =
    // 36 must therefore have reached a third line.
    EXPECT_GT(lowest, 10 + 2 * 13);
    EXPECT_EQ(0, canvas.Count(kErrorText, RECT{290, 0, 300, 100}));
    // The message sits at the bottom of its rectangle.
    EXPECT_GT(canvas.Count(kErrorText, RECT{10, 160, 290, 190}), 10);
    // For 300 x 200 the message rectangle runs from row 110 to 190. Its upper rows must stay
    // empty, which shows that the text is aligned to the bottom and that the title has not run
    // down into it.
    EXPECT_EQ(0, canvas.Count(kErrorText, RECT{10, 110, 290, 130}));
    canvas.SaveToGallery("clipart_error.png");

    // Too narrow for the message: the title alone.
    Canvas narrow(99, 200);
    // At width 99 the message would have 99 - 20 = 79 pixels, one less than the 80 it needs.
    // Nothing in the error colour may then appear from row 110 down.
    ClipartOf(control)->OnDraw(narrow.dc(), narrow.Bounds());
    EXPECT_EQ(0, narrow.Count(kErrorText, RECT{0, 110, 99, 200}));
}

TEST(ClipartPainters, APictureIsStretchedOverTheWholeSizeWithoutSmoothing)
{
    CComPtr<IUnknown> control = NewClipart(Kind(0, 0));
    // Two pixels of strongly different colour make smoothing visible, because any interpolation
    // would produce purple pixels between them.
    ClipartOf(control)->GetNative()->SetFrame("C:/a.irt", 0, 40, 20, PngStream(2, 1, {0xFF0000, 0x0000FF}));
    Canvas canvas(40, 20);
    ASSERT_EQ(S_OK, ClipartOf(control)->OnDraw(canvas.dc(), canvas.Bounds()));
    // Every pixel is one of the picture's two colours (no blend between them), red on the left.
    const int red = canvas.Count(0xFF0000, canvas.Bounds());
    // The two counts must add up to all 800 pixels, so a single blended or unpainted pixel fails
    // the test. The column where red changes to blue is left open.
    EXPECT_EQ(40 * 20, red + canvas.Count(0x0000FF, canvas.Bounds()));
    EXPECT_GT(red, 0);
    EXPECT_EQ(0xFF0000u, canvas.At(0, 10));
    EXPECT_EQ(0x0000FFu, canvas.At(39, 10));

    // The gallery's clipart: a small thermal-looking picture stretched to the control.
    std::vector<DWORD> rgb;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
        {
            // Heat grows to the right and downwards and is capped to fit a byte: the last pixel
            // would be 15 * 16 + 11 * 10 = 350 and becomes 255. Without the cap the value would
            // spill into the neighbouring colour channel.
            const int heat = std::min(255, (x * 16 + y * 10));
            rgb.push_back(DWORD(heat) << 16 | DWORD(heat / 3) << 8 | DWORD(255 - heat));
        }
    ClipartOf(control)->GetNative()->SetFrame("C:/a.irt", 0, 320, 240, PngStream(16, 12, rgb));
    Canvas gallery(320, 240);
    ClipartOf(control)->OnDraw(gallery.dc(), gallery.Bounds());
    // Each source pixel covers a block of 20 x 20, as 320 / 16 and 240 / 12 are both 20. The
    // corners must therefore show the first and last source colours exactly.
    EXPECT_EQ(rgb[0], gallery.At(0, 0));
    EXPECT_EQ(rgb.back(), gallery.At(319, 239));
    gallery.SaveToGallery("clipart_picture.png");
}

namespace
{
// What the control leaves in a plain metafile drawn at the bounds: the copies of pictures into it,
// as "source width x height -> destination rectangle".
std::vector<std::string> BlitsIntoAPlainMetafile(CComReportClipart* clipart, RECT bounds)
{
    HDC plain = CreateMetaFile(nullptr);
    EXPECT_EQ(S_OK, clipart->OnDraw(plain, bounds));
    // Closing ends the recording and uses up the metafile's context. The handle it returns belongs
    // to this function and is deleted at the end.
    HMETAFILE metafile = CloseMetaFile(plain);
    EXPECT_NE(nullptr, metafile);
    auto backend = std::make_unique<gdi::RecordingBackend>(400, 400);
    // Ownership of the backend moves into the context on the next line, so this plain pointer is
    // the way to reach its recording. It must not be used after DeleteDC, which is why the blits
    // are collected first.
    gdi::RecordingBackend* recording = backend.get();
    HDC dc = gdi::CreateBackendDC(std::move(backend));
    EXPECT_TRUE(PlayMetaFile(dc, metafile));
    std::vector<std::string> blits;
    for (const gdi::Primitive& p : recording->Primitives())
        if (p.kind == gdi::Primitive::Kind::Blit)
            blits.push_back(std::to_string(p.sourceWidth) + "x" + std::to_string(p.sourceHeight) + " -> " +
                            std::to_string(p.rect.left) + "," + std::to_string(p.rect.top) + "," +
                            std::to_string(p.rect.right) + "," + std::to_string(p.rect.bottom));
    DeleteDC(dc);
    DeleteMetaFile(metafile);
    return blits;
}
} // namespace

TEST(ClipartPainters, IntoAPlainMetafileThePictureIsRasterisedFirstAMetafilePictureAtTwiceTheSize)
{
    CComPtr<::IStream> emf;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &emf));
    {
        // The inner block makes the graphics and the metafile go out of scope, which finishes the
        // recording. The stream holds the complete metafile after that, and it can then be rewound
        // and read.
        Gdiplus::Metafile recording(emf, nullptr, Gdiplus::Rect(0, 0, 40, 30), Gdiplus::MetafileFrameUnitPixel,
                                    Gdiplus::EmfTypeEmfPlusDual);
        Gdiplus::Graphics graphics(&recording);
        Gdiplus::SolidBrush red(Gdiplus::Color(0xFFFF0000));
        graphics.FillRectangle(&red, 0, 0, 40, 30);
    }
    LARGE_INTEGER zero{};
    emf->Seek(zero, STREAM_SEEK_SET, nullptr);
    CComPtr<IUnknown> control = NewClipart(Kind(0, 0));
    CComReportClipart* clipart = ClipartOf(control);
    clipart->GetNative()->SetFrame("C:/a.irt", 0, 40, 30, emf);
    ASSERT_TRUE(clipart->HasImage());
    // The bounds are 60 x 40, and a metafile picture is first rasterised at 120 x 80 and then
    // copied down into them. Comparing the whole list also shows that there is exactly one copy.
    EXPECT_EQ((std::vector<std::string>{"120x80 -> 0,0,60,40"}), BlitsIntoAPlainMetafile(clipart, RECT{0, 0, 60, 40}));

    // A bitmap picture at the target's size; the placeholder likewise.
    clipart->GetNative()->SetFrame("C:/a.irt", 0, 2, 1, PngStream(2, 1, {0xFF0000, 0x0000FF}));
    EXPECT_EQ((std::vector<std::string>{"60x40 -> 0,0,60,40"}), BlitsIntoAPlainMetafile(clipart, RECT{0, 0, 60, 40}));
    // Clearing removes the frame, so the next drawing takes the placeholder's path, which is
    // rasterised at the bounds' own size.
    clipart->GetNative()->Clear();
    EXPECT_EQ((std::vector<std::string>{"60x40 -> 0,0,60,40"}), BlitsIntoAPlainMetafile(clipart, RECT{0, 0, 60, 40}));

    // Drawn into a bitmap, the metafile picture is painted directly at the size asked for.
    emf->Seek(zero, STREAM_SEEK_SET, nullptr);
    clipart->GetNative()->SetFrame("C:/a.irt", 0, 40, 30, emf);
    Canvas canvas(60, 40);
    ASSERT_EQ(S_OK, clipart->OnDraw(canvas.dc(), canvas.Bounds()));
    // All 2400 pixels must be pure red. A picture painted at its own 40 x 30, or blended at the
    // edges, would give a smaller count.
    EXPECT_EQ(60 * 40, canvas.Count(0xFF0000, canvas.Bounds()));
}
TEST(ClipartView, TheViewDrawsAtItsBoundsAndItsDataAreMetafilesOfTheExtent)
{
    CComPtr<IUnknown> control = NewClipart(Kind(0, 0));
    CComPtr<IViewObjectEx> view;
    ASSERT_EQ(S_OK, control->QueryInterface(IID_IViewObjectEx, reinterpret_cast<void**>(&view)));
    CComPtr<IViewObject> plainView;
    EXPECT_EQ(S_OK, control->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&plainView)));

    // Drawn at the bounds, nothing outside them.
    Canvas canvas(200, 150);
    // The right and bottom bounds are exclusive. Pixel (149, 109) is the last one inside and must
    // be painted, while (150, 110) must still be the canvas's white.
    const RECTL bounds{50, 40, 150, 110};
    ASSERT_EQ(S_OK,
              view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, canvas.dc(), &bounds, nullptr, nullptr, 0));
    EXPECT_EQ(0xFFFFFFu, canvas.At(49, 39));
    EXPECT_EQ(0xFFCC00u, canvas.At(50, 40));
    EXPECT_NE(0xFFFFFFu, canvas.At(149, 109));
    EXPECT_EQ(0xFFFFFFu, canvas.At(150, 110));
    // The icon's offset of 10 counts from the corner of the bounds, so it is found at (50 + 10, 40
    // + 10).
    EXPECT_EQ(kIconAxis, canvas.At(60, 50));
    EXPECT_EQ(CComReportClipart::kBadAspect,
              view->Draw(DVASPECT_ICON, -1, nullptr, nullptr, nullptr, canvas.dc(), &bounds, nullptr, nullptr, 0));
    SIZEL extent{};
    ASSERT_EQ(S_OK, view->GetExtent(DVASPECT_CONTENT, -1, nullptr, &extent));
    // The extent is in hundredths of a millimetre, 2540 to the inch: 400 * 2540 / 96 is 10583.3
    // and 300 * 2540 / 96 is 7937.5, which rounds up.
    EXPECT_EQ(10583, extent.cx); // 400 x 300 pixels at 96 pixels an inch
    EXPECT_EQ(7938, extent.cy);

    CComPtr<IDataObject> data;
    ASSERT_EQ(S_OK, control->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data)));
    FORMATETC enhanced{CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF};
    STGMEDIUM medium{};
    ASSERT_EQ(S_OK, data->GetData(&enhanced, &medium));
    ASSERT_EQ(DWORD(TYMED_ENHMF), medium.tymed);
    ENHMETAHEADER header{};
    ASSERT_NE(0u, GetEnhMetaFileHeader(static_cast<HENHMETAFILE>(medium.hEnhMetaFile), sizeof header, &header));
    // The frame of an enhanced metafile uses the same unit as the extent, so the numbers must
    // match without conversion.
    EXPECT_EQ(10583, header.rclFrame.right);
    EXPECT_EQ(7938, header.rclFrame.bottom);
    Canvas played(400, 300);
    const RECT all{0, 0, 400, 300};
    ASSERT_TRUE(PlayEnhMetaFile(played.dc(), static_cast<HENHMETAFILE>(medium.hEnhMetaFile), &all));
    EXPECT_EQ(0xFFCC00u, played.At(0, 150));
    // The caller owns what GetData returned. It must be released before the same medium is filled
    // again below, or the metafile handle would leak.
    ReleaseStgMedium(&medium);

    FORMATETC picture{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    ASSERT_EQ(S_OK, data->GetData(&picture, &medium));
    ASSERT_EQ(DWORD(TYMED_MFPICT), medium.tymed);
    {
        // This medium is a global memory block with a METAFILEPICT that in turn holds the metafile
        // handle. The block has to stay locked while the structure is read, and releasing the
        // medium frees both.
        auto* mfp = static_cast<METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
        ASSERT_NE(nullptr, mfp);
        EXPECT_EQ(MM_ANISOTROPIC, mfp->mm);
        EXPECT_EQ(10583, mfp->xExt);
        EXPECT_EQ(7938, mfp->yExt);
        Canvas fromPlain(400, 300);
        EXPECT_TRUE(PlayMetaFile(fromPlain.dc(), mfp->hMF));
        EXPECT_EQ(0xFFCC00u, fromPlain.At(0, 150));
        GlobalUnlock(medium.hMetaFilePict);
    }
    ReleaseStgMedium(&medium);

    FORMATETC global{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // Formats other than the metafiles tried above are refused by GetData and QueryGetData with
    // the same code, shown here with a bitmap in global memory.
    EXPECT_EQ(DV_E_FORMATETC, data->GetData(&global, &medium));
    EXPECT_EQ(DV_E_FORMATETC, data->QueryGetData(&global));
    EXPECT_EQ(S_OK, data->QueryGetData(&enhanced));
}

TEST(ClipartView, TheWordProcessorKeepsThePlaceholderAsTheControlsPicture)
{
    CComPtr<IUnknown> control = NewClipart(Kind(0x30, 0x30, 1));
    // 300 x 200 pixels in the word processor's units.
    const std::string png = word::DrawControlPicture(control, 300LL * 9525, 200LL * 9525);
    ASSERT_FALSE(png.empty());
    gdi::Picture picture;
    ASSERT_TRUE(gdi::DecodePicture(reinterpret_cast<const uint8_t*>(png.data()), png.size(), picture));
    // The size went in at 9525 units to a pixel, so 300 * 9525 must come back as exactly 300
    // pixels.
    ASSERT_EQ(300, picture.width);
    ASSERT_EQ(200, picture.height);
    // The placeholder's edge in the kind's first colour, its icon at (10, 10).
    const auto rgb = [&](int x, int y)
    {
        // The decoder may give three or four bytes a pixel, depending on the format it reports.
        // Both are read blue first, and a fourth byte is ignored.
        const int bytes = picture.format == gdi::PictureFormat::Bgr24 ? 3 : 4;
        const uint8_t* p = &picture.pixels[static_cast<size_t>(y) * picture.stride + static_cast<size_t>(x) * bytes];
        return DWORD(p[2]) << 16 | DWORD(p[1]) << 8 | p[0];
    };
    EXPECT_EQ(0xFFCC00u, rgb(0, 100));
    EXPECT_EQ(kIconAxis, rgb(10, 10));
}

namespace
{
// What an advise sink was told: "data:<medium>" or "view:<aspect>".
class RecordingSink final : public IAdviseSink
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = IsEqualIID(riid, IID_IUnknown) ? static_cast<IUnknown*>(this) : nullptr;
        if (!*ppv)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++count; }
    // Releasing never deletes, because the sinks live on the test's stack. The count is there to
    // be compared at the end.
    STDMETHODIMP_(ULONG) Release() override { return --count; }
    STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM* medium) override
    {
        // The medium's type tells whether data came along: 64 is TYMED_ENHMF, and 0 means the
        // notification came without any.
        told.push_back("data:" + std::to_string(medium ? medium->tymed : 0));
    }
    STDMETHODIMP_(void) OnViewChange(DWORD aspect, LONG) override { told.push_back("view:" + std::to_string(aspect)); }
    STDMETHODIMP_(void) OnRename(IMoniker*) override {}
    STDMETHODIMP_(void) OnSave() override {}
    STDMETHODIMP_(void) OnClose() override {}
    // The count starts at one for the test's own hold. Being back at one after unadvising proves
    // that the control gave up every reference it took.
    ULONG count = 1;
    std::vector<std::string> told;
};
} // namespace

TEST(ClipartView, SinksHearOfChangesOfDataAndViewAsTheyAskedForThem)
{
    CComPtr<IUnknown> control = NewClipart(Kind(0, 0));
    CComPtr<IDataObject> data;
    ASSERT_EQ(S_OK, control->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data)));
    CComPtr<IViewObject> view;
    ASSERT_EQ(S_OK, control->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view)));
    RecordingSink withData, withoutData, viewSink;
    FORMATETC enhanced{CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF};
    DWORD first = 0, second = 0;
    // No connection has been made yet, so any number is unknown.
    EXPECT_EQ(OLE_E_NOCONNECTION, data->DUnadvise(7));
    ASSERT_EQ(S_OK, data->DAdvise(&enhanced, 0, &withData, &first));
    ASSERT_EQ(S_OK, data->DAdvise(&enhanced, ADVF_NODATA, &withoutData, &second));
    EXPECT_NE(first, second);
    ASSERT_EQ(S_OK, view->SetAdvise(DVASPECT_CONTENT, 0, &viewSink));

    IComNativeReportClipart* native = ClipartOf(control)->GetNative();
    // New traits are reported as a change of data but not of the view. That is why the view's sink
    // ends with one entry, from Clear, while the data sinks have two each.
    native->SetTraits(Kind(0x10, 0x10));
    native->SetFieldValues(nullptr); // no notification
    native->Clear();                 // data and view
    EXPECT_EQ((std::vector<std::string>{"data:64", "data:64"}), withData.told);
    EXPECT_EQ((std::vector<std::string>{"data:0", "data:0"}), withoutData.told);
    EXPECT_EQ((std::vector<std::string>{"view:1"}), viewSink.told);

    EXPECT_EQ(S_OK, data->DUnadvise(first));
    EXPECT_EQ(OLE_E_NOCONNECTION, data->DUnadvise(first));
    // The removed sink stays at two entries while the one still connected gets its third, so
    // ending one connection leaves the other working.
    native->SetEditorData("edited");
    EXPECT_EQ(2u, withData.told.size());
    EXPECT_EQ(3u, withoutData.told.size());
    EXPECT_EQ(S_OK, data->DUnadvise(second));
    EXPECT_EQ(1u, withData.count);
    EXPECT_EQ(1u, withoutData.count);
    // Setting a null sink ends the view connection and must release the sink that was there.
    ASSERT_EQ(S_OK, view->SetAdvise(DVASPECT_CONTENT, 0, nullptr));
    EXPECT_EQ(1u, viewSink.count);
}
} // namespace quarnet
