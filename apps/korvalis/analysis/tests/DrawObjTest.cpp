// Drawn arrows and boxes: which arrowheads show, the box and text geometry, the records with their
// defaults and the clamping of absurd stored values, drawing and hit testing.
#include "korvalis/analysis/DrawArrowObj.h"
#include "korvalis/analysis/DrawBoxObj.h"

#include "basalt/IStreamText.h"
#include "basalt/ImageTransform.h"
#include "basalt/OStreamText.h"
#include "gdi/DC.h"
#include "gdi/Gdi.h"
#include "gdi/Picture.h"

#include "TestObjectOwner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
// The record as text. The tests compare it, search it for the order of keys and edit it before
// reading it back.
std::string Text(const AnaObject& object)
{
    COStreamText out;
    object.WriteObject(&out);
    return std::string(out.GetString().GetString());
}

// Reads a single object and gives it to the caller. The result is empty when no object could be
// made, which the tests check before they use it.
std::unique_ptr<AnaObject> Read(AnaObjectOwner* owner, const std::string& text)
{
    CIStreamText in;
    in.OpenFromString(text.c_str(), "test");
    std::unique_ptr<AnaObject> object;
    AnaObject::ReadObject(owner, &in, object);
    return object;
}
// A 32-bit picture with a memory DC over it.
class Canvas
{
public:
    Canvas(int width, int height) : w(width), h(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // A negative height asks for a top-down bitmap, so row 0 is the top one and a pixel is
        // found at y * w + x. Rows of 32-bit pixels need no padding.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        // The pixel memory belongs to the bitmap, so this pointer is valid only until the bitmap
        // is deleted.
        bits = static_cast<const uint32_t*>(p);
        dc.Attach(CreateCompatibleDC(nullptr));
        // The bitmap that was selected before is kept, because it has to be put back before ours
        // can be deleted.
        m_old = dc.SelectObject(m_bitmap);
    }
    ~Canvas()
    {
        // The order matters: a bitmap cannot be deleted while it is selected into a device
        // context, so the old one is selected first and ours is deleted last.
        dc.SelectObject(m_old);
        dc.DeleteDC();
        DeleteObject(m_bitmap);
    }
    void Clear(COLORREF color) { dc.FillSolidRect(0, 0, w, h, color); }
    void Draw(AnaObject& object)
    {
        object.Draw(&dc, false, false);
        // GDI may hold drawing calls in a batch. They have to be carried out before the pixels are
        // read directly through memory.
        GdiFlush();
    }
    // 0x00RRGGBB
    uint32_t At(int x, int y) const { return bits[y * w + x] & 0xFFFFFFu; }
    // Red is in the third byte here, unlike in a COLORREF, where it is the lowest. The values
    // passed to Clear with RGB therefore read back with red and blue exchanged.
    static int R(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
    static int G(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
    static int B(uint32_t c) { return static_cast<int>(c & 0xFF); }
    // A failed assertion only returns from this function and leaves the calling test running, and
    // it requires the return type to be void.
    void SaveGallery(const char* name) const
    {
        gdi::Picture picture;
        ASSERT_TRUE(picture.Allocate(w, h, gdi::PictureFormat::Bgr24));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint32_t c = bits[y * w + x];
                // Rows are addressed through the stride, since they may be longer than w * 3
                // bytes. The lowest byte of the pixel is blue, so writing from low to high gives
                // the blue, green, red order of the format.
                uint8_t* out = &picture.pixels[static_cast<size_t>(y * picture.stride + x * 3)];
                out[0] = static_cast<uint8_t>(c);
                out[1] = static_cast<uint8_t>(c >> 8);
                out[2] = static_cast<uint8_t>(c >> 16);
            }
        std::vector<uint8_t> png;
        std::string error;
        ASSERT_TRUE(gdi::detail::EncodePng(picture, png, error)) << error;
        std::filesystem::create_directories(QUARNET_GALLERY_DIR);
        std::ofstream(std::string(QUARNET_GALLERY_DIR) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }

    const int w, h;
    CDC dc;
    const uint32_t* bits = nullptr;

private:
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

// An owner whose view shows the image through a transform.
class TransformOwner : public test::TestObjectOwner
{
public:
    // Every mapping below goes through this one transform, in both directions. Changing its scale
    // in a test therefore affects the next hit test or bounds without a new owner.
    ImageTransform transform;
    ImageTransform* GetImageTransform() override { return &transform; }
    void ImageToViewRect(CRect& out, const CRect& r) override { out = transform.ImageToView(r, ImageTransform::kMapAll); }
    void ImageToViewPoint(CPoint& out, const CPoint& p) override { out = transform.ImageToView(p, ImageTransform::kMapAll); }
    void ViewToImageRect(CRect& out, const CRect& r) override { out = transform.ViewToImage(r, ImageTransform::kMapAll); }
    void ViewToImagePoint(CPoint& out, const CPoint& p) override { out = transform.ViewToImage(p, ImageTransform::kMapAll); }
};
} // namespace

TEST(DrawArrowObj, HeadsNeedSixWidthsOfSegmentAndShortTwoVertexArrowsKeepOnlyTheEndHead)
{
    struct Case
    {
        std::vector<POINT> vertices;
        int width;
        int style;
        bool start, end;
    };
    // A head needs a segment of at least six line widths: 12 pixels for width 2, measured on the
    // first segment for the start and on the last for the end. A single segment carrying both
    // heads needs twelve widths, or the start head is dropped. The diagonal (36, 48) is 60 long:
    // enough for width 10 but not for 11, which needs 66, and enough for both heads at width 5 but
    // not at 6, which needs 72. One vertex has no segment and gets no head.
    const Case cases[] = {
        // Width 2: the last segment needs 12 pixels.
        {{{0, 0}, {0, 30}, {11, 30}}, 2, DrawArrowObj::e_ArrowEnd, false, false},
        {{{0, 0}, {0, 30}, {12, 30}}, 2, DrawArrowObj::e_ArrowEnd, false, true},
        // The start head sits on the first segment.
        {{{0, 0}, {0, 11}, {40, 11}}, 2, DrawArrowObj::e_ArrowBoth, false, true},
        {{{0, 0}, {0, 12}, {40, 12}}, 2, DrawArrowObj::e_ArrowStart, true, false},
        // Two vertices with both heads: below 24 pixels only the end head.
        {{{0, 0}, {20, 0}}, 2, DrawArrowObj::e_ArrowBoth, false, true},
        {{{0, 0}, {24, 0}}, 2, DrawArrowObj::e_ArrowBoth, true, true},
        {{{0, 0}, {20, 0}}, 2, DrawArrowObj::e_ArrowStart, true, false},
        {{{0, 0}, {40, 0}}, 2, DrawArrowObj::e_ArrowNone, false, false},
        // Lengths along a diagonal: 3-4-5.
        {{{0, 0}, {36, 48}}, 10, DrawArrowObj::e_ArrowEnd, false, true},
        {{{0, 0}, {36, 48}}, 11, DrawArrowObj::e_ArrowEnd, false, false},
        {{{0, 0}, {36, 48}}, 6, DrawArrowObj::e_ArrowBoth, false, true},
        {{{0, 0}, {36, 48}}, 5, DrawArrowObj::e_ArrowBoth, true, true},
        {{{0, 0}, {5, 5}}, 1, DrawArrowObj::e_ArrowEnd, false, true},
        {{{3, 3}}, 1, DrawArrowObj::e_ArrowBoth, false, false},
    };
    for (const Case& c : cases)
    {
        // The decision is made from vertices, width and style alone, so no arrow object is needed.
        const DrawArrowObj::Heads heads = DrawArrowObj::DecideHeads(c.vertices, c.width, c.style);
        EXPECT_EQ(c.start, heads.start) << c.vertices.back().x << "," << c.vertices.back().y << " w" << c.width;
        EXPECT_EQ(c.end, heads.end) << c.vertices.back().x << "," << c.vertices.back().y << " w" << c.width;
    }
}

TEST(DrawBoxObj, GeometryRunsThroughPixelCentresAndTheEllipseTextFitsInside)
{
    test::TestObjectOwner owner;
    DrawBoxObj rect(&owner, e_DrawRect, CPoint(0, 0));
    // The rectangle covers 41 x 21 pixels. From the centre of the first pixel to the centre of the
    // last that is 40 x 20, starting at 10.5 and 20.5.
    rect.SetShapeRect(CRect(10, 20, 51, 41));
    float x, y, w, h;
    rect.GetBoxGeometry(x, y, w, h);
    EXPECT_FLOAT_EQ(10.5f, x);
    EXPECT_FLOAT_EQ(20.5f, y);
    EXPECT_FLOAT_EQ(40.0f, w);
    EXPECT_FLOAT_EQ(20.0f, h);
    // The text rectangle loses one line width on each side: x is 10.5 + 3 = 13.5, the width 40 - 6
    // = 34 and the height 20 - 6 = 14.
    rect.SetLineWidth(3);
    rect.GetTextRect(x, y, w, h);
    EXPECT_FLOAT_EQ(13.5f, x);
    EXPECT_FLOAT_EQ(34.0f, w);
    EXPECT_FLOAT_EQ(14.0f, h);
    // Taking 20 from each side leaves 40 - 40 = 0 in width and 20 - 40 = -20 in height, and the
    // negative one is raised to 0.
    rect.SetLineWidth(20);
    rect.GetTextRect(x, y, w, h);
    EXPECT_EQ(0.0f, w) << "a frame wider than the box leaves no text room";
    EXPECT_EQ(0.0f, h);

    DrawBoxObj ellipse(&owner, e_DrawEllipse, CPoint(0, 0));
    ellipse.SetShapeRect(CRect(0, 0, 103, 53));
    ellipse.GetBoxGeometry(x, y, w, h);
    // The ellipse loses 2 from its 103 x 53 pixels where a rectangle loses 1.
    EXPECT_FLOAT_EQ(101.0f, w) << "one less than the rectangle";
    EXPECT_FLOAT_EQ(51.0f, h);
    ellipse.SetLineWidth(1);
    ellipse.GetTextRect(x, y, w, h);
    // The frame takes 1 on each side (99 x 49), then the inscribed rectangle of that aspect.
    EXPECT_NEAR(99.0 / 1.4142135, w, 1e-4);
    EXPECT_NEAR(49.0 / 1.4142135, h, 1e-4);
    EXPECT_NEAR(1.5 + 49.5, x + w / 2, 1e-4) << "centred in the ellipse";
    EXPECT_NEAR(1.5 + 24.5, y + h / 2, 1e-4);
    // Its corners lie on the ellipse.
    const double cx = 1.5 + 49.5, cy = 1.5 + 24.5, a = 49.5, b = 24.5;
    // Half the text width is a divided by the square root of 2, and likewise for the height and b,
    // so the two terms are one half each and add up to 1.
    EXPECT_NEAR(1.0, (x - cx) * (x - cx) / (a * a) + (y - cy) * (y - cy) / (b * b), 1e-4);

    // A box just made at a point has no size to give away, so the reduction by 2 would take it
    // below zero.
    DrawBoxObj dot(&owner, e_DrawEllipse, CPoint(5, 5));
    dot.GetBoxGeometry(x, y, w, h);
    EXPECT_EQ(0.0f, w) << "negative sizes become 0";
    EXPECT_EQ(0.0f, h);
}

TEST(DrawObjects, RecordsRoundTripAndMissingKeysGetTheDefaults)
{
    test::TestObjectOwner owner;
    DrawArrowObj arrow(&owner, CPoint(3, 4));
    arrow.SetEndPoints(POINT{3, 4}, POINT{40, 9});
    arrow.SetLineStyle(DrawArrowObj::e_LineStraight);
    arrow.SetWidth(7);
    arrow.SetArrowStyle(DrawArrowObj::e_ArrowBoth);
    // The top byte is below 255 on purpose, so that a loss of the colour's transparency in the
    // record would be noticed.
    arrow.SetColor(0x8011AA22u);
    const std::string arrowText = Text(arrow);
    // Keys in their order after the base's.
    const size_t l = arrowText.find("line_style"), s = arrowText.find("arrow_style"), w = arrowText.find("width"),
                 c = arrowText.find("color");
    // Checked before the comparisons because npos is the largest size_t: any position would count
    // as lying before a key that is absent.
    ASSERT_NE(std::string::npos, l);
    EXPECT_LT(arrowText.find("position"), l);
    EXPECT_LT(l, s);
    EXPECT_LT(s, w);
    EXPECT_LT(w, c);
    std::unique_ptr<AnaObject> read = Read(&owner, arrowText);
    auto* arrowBack = dynamic_cast<DrawArrowObj*>(read.get());
    ASSERT_NE(nullptr, arrowBack);
    EXPECT_EQ(DrawArrowObj::e_LineStraight, arrowBack->GetLineStyle());
    EXPECT_EQ(7, arrowBack->GetWidth());
    EXPECT_EQ(DrawArrowObj::e_ArrowBoth, arrowBack->GetArrowStyle());
    EXPECT_EQ(0x8011AA22u, arrowBack->GetColor());
    EXPECT_EQ(arrow.GetPoints().size(), arrowBack->GetPoints().size());
    // Writing the read object again must give the same text, which also covers stored values that
    // have no check of their own above.
    EXPECT_EQ(arrowText, Text(*arrowBack));

    for (int type : {e_DrawRect, e_DrawEllipse, e_DrawText})
    {
        DrawBoxObj box(&owner, type, CPoint(0, 0));
        box.SetShapeRect(CRect(4, 5, 30, 20));
        // The line break has to survive in a format that is itself made of lines.
        box.SetText("two\nlines");
        box.SetTextScale(2.25);
        // Zero is a valid width for a box, meaning no frame, and must not be replaced by the
        // default of 1.
        box.SetLineWidth(0);
        // The three colours have different top bytes, so a mix-up of the keys or a dropped
        // transparency shows in the comparisons below.
        box.SetTextColor(0xFF102030u);
        box.SetLineColor(0x40506070u);
        box.SetFillColor(0x01FFFFFFu);
        const std::string text = Text(box);
        EXPECT_LT(text.find("text_scale"), text.find("line_width")) << type;
        EXPECT_LT(text.find("line_width"), text.find("text_color"));
        EXPECT_LT(text.find("text_color"), text.find("line_color"));
        EXPECT_LT(text.find("line_color"), text.find("fill_color"));
        read = Read(&owner, text);
        auto* back = dynamic_cast<DrawBoxObj*>(read.get());
        ASSERT_NE(nullptr, back) << type;
        EXPECT_EQ(type, back->GetType());
        EXPECT_EQ(CString("two\nlines"), back->GetText());
        EXPECT_DOUBLE_EQ(2.25, back->GetTextScale());
        EXPECT_EQ(0, back->GetLineWidth());
        EXPECT_EQ(0xFF102030u, back->GetTextColor());
        EXPECT_EQ(0x40506070u, back->GetLineColor());
        EXPECT_EQ(0x01FFFFFFu, back->GetFillColor());
        EXPECT_EQ(CRect(4, 5, 30, 20), back->GetRect());
        EXPECT_EQ(text, Text(*back));
    }

    // A note stored without its own keys reads back with the note's defaults, a rectangle with an
    // empty text; loading into an existing object starts from the defaults too.
    DrawBoxObj note(&owner, e_DrawText, CPoint(0, 0));
    note.SetShapeRect(CRect(0, 0, 20, 10));
    std::string bare = Text(note);
    for (const char* key : {"text", "text_scale", "line_width", "text_color", "line_color", "fill_color"})
    {
        // The leading tab and the trailing blank make the match exact; without them "text" would
        // also be found in "text_scale" and "text_color".
        const size_t at = bare.find(std::string("\t") + key + " ");
        ASSERT_NE(std::string::npos, at) << key;
        // The whole line goes, from the tab through its line break, so the remaining keys still
        // form a readable record.
        bare.erase(at, bare.find('\n', at) - at + 1);
    }
    read = Read(&owner, bare);
    auto* noteBack = dynamic_cast<DrawBoxObj*>(read.get());
    ASSERT_NE(nullptr, noteBack);
    EXPECT_EQ(CString("Note"), noteBack->GetText());
    EXPECT_EQ(DrawBoxObj::kNoteFillColor, noteBack->GetFillColor());
    EXPECT_EQ(1, noteBack->GetLineWidth());
    // The same class starts a rectangle with an empty text and another fill than a note, so the
    // defaults depend on the type.
    DrawBoxObj plain(&owner, e_DrawRect, CPoint(0, 0));
    EXPECT_EQ(CString(), plain.GetText());
    EXPECT_EQ(DrawBoxObj::kDefaultFillColor, plain.GetFillColor());
    // Both values are moved away from their defaults first. If loading left absent keys untouched,
    // the old 9 and "changed" would still be there afterwards.
    noteBack->SetLineWidth(9);
    noteBack->SetText("changed");
    CIStreamText in;
    in.OpenFromString(bare.c_str(), "test");
    noteBack->ReadInto(&in);
    EXPECT_EQ(1, noteBack->GetLineWidth());
    EXPECT_EQ(CString("Note"), noteBack->GetText());
}

TEST(DrawObjects, AbsurdStoredValuesAreClampedToTheDialogsRanges)
{
    test::TestObjectOwner owner;
    DrawArrowObj arrow(&owner, CPoint(0, 0));
    arrow.SetEndPoints(POINT{0, 0}, POINT{30, 0});
    // The arrow keeps its default width of 2, which the search below relies on.
    const std::string arrowText = Text(arrow);
    for (const auto& [value, expected] :
         {std::pair{"-5", 1}, std::pair{"0", 1}, std::pair{"21", 20}, std::pair{"2147483647", 20}})
    {
        std::string text = arrowText;
        const size_t at = text.find("width int {2}");
        ASSERT_NE(std::string::npos, at) << text;
        // 13 is the length of "width int {2}". Only the number changes; the type name and the
        // braces have to stay for the record to be readable.
        text.replace(at, 13, std::string("width int {") + value + "}");
        std::unique_ptr<AnaObject> read = Read(&owner, text);
        ASSERT_NE(nullptr, read);
        // An arrow's width is held between 1 and 20, so 0 is raised to 1, whereas a box may have
        // 0.
        EXPECT_EQ(expected, static_cast<DrawArrowObj*>(read.get())->GetWidth()) << value;
    }

    DrawBoxObj box(&owner, e_DrawRect, CPoint(0, 0));
    box.SetShapeRect(CRect(0, 0, 20, 10));
    const std::string boxText = Text(box);
    std::vector<std::pair<std::string, std::string>> edits = {
        {"text_scale", "1e300"}, {"text_scale", "-3"}, {"text_scale", "0"}, {"line_width", "-1"}, {"line_width", "99"}};
    // The two arrays run parallel to edits. Each edit touches one key, so the other one must show
    // its default, scale 1.0 or width 1. The limits seen here are 0.1 to 5 for the scale and 0 to
    // 20 for the width.
    const double scales[] = {5.0, 0.1, 0.1, 1.0, 1.0};
    const int widths[] = {1, 1, 1, 0, 20};
    for (size_t i = 0; i < edits.size(); ++i)
    {
        std::string text = boxText;
        const size_t at = text.find("\t" + edits[i].first + " ");
        ASSERT_NE(std::string::npos, at);
        const size_t open = text.find('{', at), close = text.find('}', at);
        // Replaces only what stands between the braces, whatever its length, and leaves the key
        // and its type name alone.
        text.replace(open + 1, close - open - 1, edits[i].second);
        std::unique_ptr<AnaObject> read = Read(&owner, text);
        ASSERT_NE(nullptr, read) << text;
        auto* back = static_cast<DrawBoxObj*>(read.get());
        EXPECT_DOUBLE_EQ(scales[i], back->GetTextScale()) << edits[i].first << " " << edits[i].second;
        EXPECT_EQ(widths[i], back->GetLineWidth()) << edits[i].first << " " << edits[i].second;
    }
}
TEST(DrawArrowObj, DrawsTheEndHeadOnlyWhenTheLastSegmentIsLongEnough)
{
    test::TestObjectOwner owner;
    Canvas canvas(64, 48);
    // Width 2, straight: a last segment of 12 pixels carries the head, one of 11 does not. Ten
    // pixels behind the tip the head's wings reach 2 to 3.3 pixels off the line; the line itself 1.
    for (const auto& [length, headShown] : {std::pair{12, true}, std::pair{11, false}})
    {
        DrawArrowObj arrow(&owner, CPoint(10, 10));
        // The first segment is 20 long in both runs and only the last one, going right from (10,
        // 30), changes. The outcome thus depends on the segment that carries the head.
        arrow.SetEndPoints(POINT{10, 10}, POINT{10, 30});
        arrow.AddPoint(POINT{10 + length, 30});
        arrow.SetLineStyle(DrawArrowObj::e_LineStraight);
        ASSERT_EQ(3, arrow.GetPointCount());
        canvas.Clear(RGB(255, 255, 255));
        canvas.Draw(arrow);
        // Three pixels below the line and ten behind the tip: x is 12 for the longer arrow and 11
        // for the shorter one. The line does not reach that row, so any colour there comes from
        // the head.
        const uint32_t wing = canvas.At(10 + length - 10, 33);
        const uint32_t line = canvas.At(10 + length - 5, 30);
        // Red drawn over white leaves the red channel at 255 and lowers green and blue, so green
        // is the channel that tells whether something was drawn.
        EXPECT_EQ(255, Canvas::R(line)) << length;
        EXPECT_LT(Canvas::G(line), 60) << length << ": the line is drawn red";
        if (headShown)
            EXPECT_LT(Canvas::G(wing), 160) << "the head's wing below the line";
        else
            EXPECT_EQ(255, Canvas::G(wing)) << "no head on " << length << " pixels";
    }
}

TEST(DrawArrowObj, HitsTheStrokeWithinFiveViewPixelsAndCoversItsHeads)
{
    TransformOwner owner;
    DrawArrowObj arrow(&owner, CPoint(10, 40));
    arrow.SetEndPoints(POINT{10, 40}, POINT{90, 40});
    arrow.SetWidth(1);
    int distance = -1;
    // At one view pixel per image pixel the thin pen is widened to 5: 2.5 either side of the
    // pixel centres.
    EXPECT_TRUE(arrow.HitTest(CPoint(50, 40), distance));
    EXPECT_EQ(0, distance);
    // Two pixels off is within the 2.5 on either side; the misses below are 6 off, one on each
    // side of the line.
    EXPECT_TRUE(arrow.HitTest(CPoint(50, 42), distance));
    EXPECT_FALSE(arrow.HitTest(CPoint(50, 46), distance)) << "6 pixels off";
    EXPECT_FALSE(arrow.HitTest(CPoint(50, 34), distance));
    // The tip is at x = 90, so widening the pen does not lengthen the line by as much as 10
    // pixels.
    EXPECT_FALSE(arrow.HitTest(CPoint(100, 40), distance)) << "beyond the tip";

    // Four view pixels per image pixel: a width of 2 is 8 view pixels wide.
    owner.transform.SetScale(4, 1);
    arrow.SetWidth(2);
    // Image row 40 covers the view rows from 160 to 163, and its centre is at 162.
    const int axis = 40 * 4 + 2;
    // The stroke is 2 * 4 = 8 view pixels wide, 4 on either side of the axis, so an offset of 3
    // hits and one of 6 misses. It is already wider than the minimum of 5, which therefore has no
    // effect here.
    EXPECT_TRUE(arrow.HitTest(CPoint(200, axis + 3), distance));
    EXPECT_FALSE(arrow.HitTest(CPoint(200, axis + 6), distance));

    // The bounds take in the head, wider than the line and its handles.
    CRect bounds;
    arrow.GetBoundingRect(bounds, nullptr);
    // Two widths of 2 at scale 4 are 16 view pixels, so the bottom has to be at 162 + 16 - 1 = 177
    // or lower. Bounds that were too small would leave parts of the head behind when the arrow is
    // repainted.
    EXPECT_GE(bounds.bottom, axis + 4 * 2 * 2 - 1) << "the head reaches two widths off the line";
    EXPECT_LE(bounds.left, 10 * 4);
}

TEST(DrawBoxObj, NoteShowsItsTextOnHalfTransparentWhiteInARedFrame)
{
    test::TestObjectOwner owner;
    Canvas canvas(140, 70);
    canvas.Clear(RGB(0, 0, 128));
    DrawBoxObj note(&owner, e_DrawText, CPoint(10, 10));
    // The centre of this rectangle is (70.5, 35.5), the position the text is compared with further
    // down.
    note.SetShapeRect(CRect(10, 10, 131, 61));
    canvas.Draw(note);
    canvas.SaveGallery("korvalis-draw-note.png");

    // The frame of width 1 runs along the pixel edge at 10.5 + 0.5 and so shares the two pixels
    // beside it with what lies under it.
    for (const auto& [x, y] : {std::pair{10, 35}, std::pair{11, 35}, std::pair{130, 35}, std::pair{70, 10}})
    {
        const uint32_t frame = canvas.At(x, y);
        // The frame pixels are mixed with the blue below them and the white fill, so red is
        // compared with the other channels and not with a fixed value. Blue gets the smaller
        // margin because the background already contains it.
        EXPECT_GT(Canvas::R(frame), Canvas::G(frame) + 100) << x << "," << y << ": the frame is red";
        EXPECT_GT(Canvas::R(frame), Canvas::B(frame) + 50) << x << "," << y;
    }
    // A point inside the frame and away from the centred text. Half of 255 over 0 gives about 128
    // for red and green, and half of 255 over 128 gives about 192 for blue.
    const uint32_t fill = canvas.At(20, 15);
    EXPECT_NEAR(128, Canvas::R(fill), 3) << "white at half strength over the dark blue";
    EXPECT_NEAR(128, Canvas::G(fill), 3);
    EXPECT_NEAR(192, Canvas::B(fill), 3);
    EXPECT_EQ(0x000080u, canvas.At(5, 5)) << "nothing outside";

    // The text: dark pixels, centred in the box.
    int left = 1000, right = -1, top = 1000, bottom = -1, dark = 0;
    for (int y = 0; y < canvas.h; ++y)
        for (int x = 0; x < canvas.w; ++x)
            if (const uint32_t c = canvas.At(x, y); Canvas::R(c) < 80 && Canvas::G(c) < 80 && Canvas::B(c) < 80)
            {
                ++dark;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Without any dark pixel the starting values would still be in place and the centre computed
    // below would mean nothing, so the test stops here.
    ASSERT_GT(dark, 10) << "\"Note\" is drawn";
    EXPECT_NEAR(70.5, (left + right) / 2.0, 3);
    EXPECT_NEAR(35.5, (top + bottom) / 2.0, 3);
}

TEST(DrawBoxObj, WithoutFrameAndFillOnlyTheTextShows)
{
    test::TestObjectOwner owner;
    Canvas canvas(100, 60);
    canvas.Clear(RGB(0, 0, 128));
    DrawBoxObj box(&owner, e_DrawRect, CPoint(0, 0));
    box.SetShapeRect(CRect(10, 10, 91, 51));
    box.SetLineWidth(0);
    box.SetText("X");
    // Opaque yellow, far from the dark blue ground. The fill colour is left at the default of a
    // rectangle, which must not change any pixel either.
    box.SetTextColor(0xFFFFFF00u);
    canvas.Draw(box);
    int changed = 0, outsideText = 0;
    for (int y = 0; y < canvas.h; ++y)
        for (int x = 0; x < canvas.w; ++x)
            if (canvas.At(x, y) != 0x000080u)
            {
                ++changed;
                // The comparison counts as 0 or 1. The box is centred at (50.5, 30.5), and a
                // single letter has to stay within 12 pixels of that; a frame or a fill would
                // reach far beyond it.
                outsideText += std::abs(x - 50) > 12 || std::abs(y - 30) > 12;
            }
    EXPECT_GT(changed, 5) << "the text";
    EXPECT_EQ(0, outsideText) << "no frame, no background";

    // A box too small for any text draws none.
    canvas.Clear(RGB(0, 0, 128));
    // Two pixels each way give a geometry of 1 x 1, and a frame of 1 on each side leaves no room
    // for the text. The line colour has a top byte of 0, so the frame is fully transparent and the
    // canvas must stay as it was cleared.
    box.SetShapeRect(CRect(10, 10, 12, 12));
    box.SetLineWidth(1);
    box.SetLineColor(0x00FF0000u);
    canvas.Draw(box);
    for (int y = 0; y < canvas.h; ++y)
        for (int x = 0; x < canvas.w; ++x)
            ASSERT_EQ(0x000080u, canvas.At(x, y)) << x << "," << y;
}
} // namespace quarnet
