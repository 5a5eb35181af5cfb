// Point-list objects: vertices and rectangle, hit test, constrained handle moves, refused moves,
// the pixel walk, the caption placement and the "position" record.
#include "korvalis/analysis/AnaBaseLineObj.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/StreamMemory.h"

#include "TestClasses.h"
#include "PlainObjectOwner.h"

#include "gdi/Gdi.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace quarnet
{
namespace
{
// Win32's POINT has no equality operator, while pairs can be compared and printed by the test
// macros. Order and duplicates are kept, so a comparison checks the exact sequence.
std::vector<std::pair<int, int>> Pairs(const std::vector<POINT>& points)
{
    std::vector<std::pair<int, int>> out;
    for (const POINT& p : points)
        out.emplace_back(p.x, p.y);
    return out;
}
using Pts = std::vector<std::pair<int, int>>;

// A line whose Shift and Ctrl keys the test holds.
class KeyedLine : public AnaBaseLineObj
{
public:
    using AnaBaseLineObj::AnaBaseLineObj;
    // Both start false, so the line moves freely until a test sets one.
    bool shift = false, control = false;
    // The horizontal constraint gives a moved vertex its neighbour's y; the vertical one below
    // gives it the neighbour's x.
    bool IsHorizontalConstrained() const override { return shift; }
    bool IsVerticalConstrained() const override { return control; }
};

// A closed outline, to show the inside rule of the hit test.
class ClosedLine : public AnaBaseLineObj
{
public:
    using AnaBaseLineObj::AnaBaseLineObj;
    bool IsClosed() const override { return true; }
};

// A record "profile_line { position <bytes> }" in a binary memory stream.
CStreamMemory* PositionRecord(const std::vector<int32_t>& values, int byteCount = -1)
{
    // Each value becomes four bytes, lowest first: 1 is stored as 01 00 00 00. The cast to
    // unsigned keeps the shift well defined for negative values.
    std::vector<uint8_t> bytes;
    for (int32_t v : values)
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
    // A count of 0 or more cuts the bytes or pads them with zeros, which is how a test gets a
    // record that ends inside a vertex. The default of -1 keeps them as they are.
    if (byteCount >= 0)
        bytes.resize(static_cast<size_t>(byteCount));
    auto* stream = new CStreamMemory();
    stream->BeginRecordOut("profile_line");
    stream->BeginCompositeOut();
    stream->BeginRecordOut("position");
    stream->WriteBin(bytes.data(), static_cast<int>(bytes.size()), IOStream::e_PackNone);
    stream->EndCompositeOut();
    // Without the rewind a reader would start behind the record just written.
    stream->SeekBegin();
    // The caller owns the stream; the tests put it in a unique_ptr.
    return stream;
}
} // namespace

TEST(AnaBaseLineObj, VerticesAndRectangleFollowEachOther)
{
    test::PlainObjectOwner owner;
    // The rectangle's right and bottom edges are exclusive, so the second vertex is (30 - 1, 40 -
    // 1) = (29, 39).
    AnaBaseLineObj line(&owner, 0, e_ProfLine, CRect(10, 20, 30, 40));
    EXPECT_EQ((Pts{{10, 20}, {29, 39}}), Pairs(line.GetPoints()));
    EXPECT_EQ(CRect(10, 20, 30, 40), line.GetRect());

    const POINT same[] = {{4, 4}, {4, 4}, {4, 4}};
    AnaBaseLineObj degenerate(&owner, e_ProfPolyline, 3, same);
    EXPECT_EQ(-1, degenerate.GetIndex());
    // State 0 is set while the vertices all coincide; below, one vertex a single pixel away is
    // enough to clear it. The rectangle is still 1 x 1, not empty, because of its exclusive edges.
    EXPECT_TRUE(degenerate.TestState(0));
    EXPECT_EQ(CRect(4, 4, 5, 5), degenerate.GetRect());
    const POINT more[] = {{4, 4}, {4, 4}, {5, 4}};
    EXPECT_FALSE(AnaBaseLineObj(&owner, e_ProfPolyline, 3, more).TestState(0));
    // Coinciding vertices are not merged: each keeps its handle.
    EXPECT_EQ(3, degenerate.GetHandleCount());
}

TEST(AnaBaseLineObj, HitTestUsesTheToleranceAndTheInsideOfClosedOutlines)
{
    test::PlainObjectOwner owner; // view = image, pixel centres unshifted
    const POINT bend[] = {{0, 0}, {100, 0}, {100, 100}};
    AnaBaseLineObj open(&owner, e_ProfPolyline, 3, bend);
    int distance = -1;
    // The tolerance is 5 pixels, inclusive: y = 5 hits the segment on y = 0 and y = 6 misses. The
    // distance is written on that miss too.
    EXPECT_TRUE(open.HitTest(CPoint(50, 5), distance));
    EXPECT_EQ(5, distance);
    EXPECT_FALSE(open.HitTest(CPoint(50, 6), distance));
    EXPECT_EQ(6, distance);
    // The point is 52 pixels from both segments but under 3 from the diagonal between the two
    // ends, so it would be hit if an open line were treated as closed.
    EXPECT_FALSE(open.HitTest(CPoint(48, 52), distance)) << "near the chord of the two ends, away from both segments";

    ClosedLine closed(&owner, e_HistPolygon, 3, bend);
    EXPECT_TRUE(closed.HitTest(CPoint(80, 30), distance)) << "inside the triangle, 20 pixels from its edges";
    // This point lies across the diagonal, outside the triangle and about 28 pixels from it, so
    // neither the inside rule nor the tolerance applies.
    EXPECT_FALSE(closed.HitTest(CPoint(20, 60), distance));

    AnaBaseLineObj empty(nullptr, &owner, 0);
    // 77 is a marker: this object leaves the distance unwritten, unlike the near miss above.
    distance = 77;
    EXPECT_FALSE(empty.HitTest(CPoint(0, 0), distance));
    EXPECT_EQ(77, distance);
}

TEST(AnaBaseLineObj, HandleMovesKeepTheNeighboursCoordinateWithShiftOrCtrl)
{
    test::PlainObjectOwner owner;
    const POINT points[] = {{10, 10}, {20, 30}, {40, 30}};
    {
        KeyedLine line(&owner, e_ProfPolyline, 3, points);
        line.shift = true;
        // Handles count from 1, so this drags the first vertex to (15, 18). It takes x = 15 from
        // the mouse and y = 30 from its neighbour (20, 30).
        ASSERT_TRUE(line.MoveHandle(1, CPoint(10, 10), CPoint(10, 10), CPoint(15, 18)));
        EXPECT_EQ((Pts{{15, 30}, {20, 30}, {40, 30}}), Pairs(line.GetPoints()));
    }
    {
        KeyedLine line(&owner, e_ProfPolyline, 3, points);
        line.control = true;
        // The last vertex goes to (44, 50) but keeps its neighbour's x, giving (20, 50).
        ASSERT_TRUE(line.MoveHandle(3, CPoint(40, 30), CPoint(40, 30), CPoint(44, 50)));
        EXPECT_EQ((Pts{{10, 10}, {20, 30}, {20, 50}}), Pairs(line.GetPoints()));
        EXPECT_EQ(CRect(10, 10, 21, 51), line.GetRect());
        // The constraint holds for added points as well: x = 70 becomes 20, that of the vertex
        // before it.
        EXPECT_EQ(4, line.AddPoint(CPoint(70, 90)));
        EXPECT_EQ(20, line.GetPoints().back().x);
    }
    // A two-vertex line whose dragged end would take it wholly off the 64 x 64 image stays.
    AnaBaseLineObj line(&owner, 0, e_ProfLine, CRect(63, 63, 71, 71));
    // The vertices are (63, 63) and (70, 70), and only the first is on the image, whose last pixel
    // is 63. Moving it to (100, 90) would leave none there.
    EXPECT_FALSE(line.MoveHandle(1, CPoint(63, 63), CPoint(63, 63), CPoint(100, 90)));
    EXPECT_EQ((Pts{{63, 63}, {70, 70}}), Pairs(line.GetPoints()));
}

TEST(AnaBaseLineObj, MovesThatLeaveTheImageAreRefused)
{
    test::PlainObjectOwner owner; // a 64 x 64 image
    AnaBaseLineObj line(&owner, 0, e_ProfLine, CRect(10, 10, 21, 11));
    const CRect start = line.GetRect();
    ASSERT_TRUE(line.Move(start, CPoint(0, 0), CPoint(5, 7)));
    EXPECT_EQ((Pts{{15, 17}, {25, 17}}), Pairs(line.GetPoints()));
    // The offset is applied to the start rectangle, so x becomes 10 + 6 = 16. Adding it to the
    // current position would give 21.
    ASSERT_TRUE(line.Move(start, CPoint(0, 0), CPoint(6, 7))) << "measured from the start of the drag";
    EXPECT_EQ((Pts{{16, 17}, {26, 17}}), Pairs(line.GetPoints()));
    // An offset of 100 puts both ends past x = 63. The refusal keeps the last accepted position
    // and does not go back to the start of the drag.
    EXPECT_FALSE(line.Move(start, CPoint(0, 0), CPoint(100, 0)));
    EXPECT_EQ((Pts{{16, 17}, {26, 17}}), Pairs(line.GetPoints()));
    EXPECT_EQ(CRect(16, 17, 27, 18), line.GetRect());
}

TEST(AnaBaseLineObj, PixelWalkFollowsTheLineDdaAndTheClip)
{
    test::PlainObjectOwner owner;
    struct Case
    {
        // The cases cover a vertex shared by two segments, listed once; a clip whose exclusive
        // right edge drops x = 2; halves rounded up, as (1, 0.5) gives (1, 1); two equal vertices
        // giving one pixel; and far ends of which four pixels remain.
        std::vector<POINT> vertices;
        CRect clip;
        Pts pixels;
    } cases[] = {
        {{{0, 0}, {3, 0}}, CRect(0, 0, 10, 10), {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {{{0, 0}, {2, 0}, {2, 2}}, CRect(0, 0, 10, 10), {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}},
        {{{0, 0}, {2, 0}, {2, 2}}, CRect(0, 0, 2, 10), {{0, 0}, {1, 0}}},
        {{{0, 0}, {4, 2}}, CRect(0, 0, 10, 10), {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {{{5, 5}, {5, 5}}, CRect(0, 0, 10, 10), {{5, 5}}},
        {{{-1000000, 3}, {1000000, 3}}, CRect(0, 0, 4, 4), {{0, 3}, {1, 3}, {2, 3}, {3, 3}}},
    };
    for (const Case& c : cases)
    {
        AnaBaseLineObj line(&owner, e_ProfPolyline, static_cast<int>(c.vertices.size()), c.vertices.data());
        // The stale point shows that GetPixels replaces the contents of the vector instead of
        // adding to them.
        std::vector<POINT> out{{99, 99}};
        line.GetPixels(c.clip, out);
        EXPECT_EQ(c.pixels, Pairs(out));
    }
}

// LineDDA calls this for each pixel and passes its last argument through, here the address of the
// vector that collects them. CALLBACK gives the calling convention LineDDA requires.
void CALLBACK CollectAll(int x, int y, LPARAM data)
{
    reinterpret_cast<std::vector<POINT>*>(data)->push_back(POINT{x, y});
}

// What the walk gives when every segment is walked whole by the line DDA and then cut to the clip.
Pts WholeWalkInside(const std::vector<POINT>& vertices, const CRect& clip)
{
    std::vector<POINT> all;
    // Writing i + 1 < size() avoids the unsigned underflow that size() - 1 would have with no
    // vertices.
    for (size_t i = 0; i + 1 < vertices.size(); ++i)
        LineDDA(vertices[i].x, vertices[i].y, vertices[i + 1].x, vertices[i + 1].y, &CollectAll,
                reinterpret_cast<LPARAM>(&all));
    // LineDDA leaves out the end point of a line. A shared vertex therefore comes once, from the
    // segment it starts, and the very last one has to be added here; the list must not be empty.
    all.push_back(vertices.back());
    Pts inside;
    for (const POINT& p : all)
        if (clip.PtInRect(p))
            inside.emplace_back(p.x, p.y);
    return inside;
}

TEST(AnaBaseLineObj, SegmentsCutToTheClipGiveThePixelsOfTheWholeWalk)
{
    test::PlainObjectOwner owner;
    const CRect clip(0, 0, 64, 48);
    std::vector<std::vector<POINT>> polylines = {
        // Far vertices on every side, crossing the image in every direction and steepness.
        {{-(1 << 20), -(1 << 20)}, {1 << 20, 1 << 20}, {-(1 << 20), (1 << 20) - 7}, {70, -(1 << 19)}},
        {{1 << 21, 20}, {-(1 << 21), 21}, {31, 1 << 21}, {32, -(1 << 21)}, {-5, -3}},
        // Ends exactly on the clip's edges, and segments that only touch a corner.
        {{0, 0}, {63, 47}, {64, 48}, {0, 48}, {64, 0}, {-1, -1}},
        {{-10, 47}, {0, 57}, {63, -1}, {80, -18}},
    };
    // Pseudo-random polylines around the image.
    uint32_t state = 12345;
    // A fixed seed and unsigned wrap-around give the same numbers on each run. The shift drops the
    // low bits, which vary least in such a generator. The result lies in -range to range: for 300,
    // the remainder 0 to 600 less 300.
    const auto next = [&](int range)
    {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(2 * range + 1)) - range;
    };
    for (int k = 0; k < 40; ++k)
    {
        std::vector<POINT> vertices;
        // Odd rounds stay near the clip and even ones reach far beyond it; both are centred on its
        // middle, (32, 24).
        const int range = k % 2 ? 300 : 5000;
        for (int v = 0; v < 6; ++v)
            vertices.push_back(POINT{32 + next(range), 24 + next(range)});
        polylines.push_back(vertices);
    }
    for (const std::vector<POINT>& vertices : polylines)
    {
        AnaBaseLineObj line(&owner, e_ProfPolyline, static_cast<int>(vertices.size()), vertices.data());
        std::vector<POINT> out;
        line.GetPixels(clip, out);
        // The sequences must match exactly, order and repeats included, so cutting a segment may
        // not shift its rounding by a pixel. The first vertex in the message tells which polyline
        // failed.
        EXPECT_EQ(WholeWalkInside(vertices, clip), Pairs(out)) << vertices.front().x << ", " << vertices.front().y;
    }
}

TEST(AnaBaseLineObj, BoxesBesideAPolylineStayClearOfIt)
{
    // A horizontal segment: the box stands above or below, its half height plus the margin away.
    const std::vector<POINT> flat{{0, 100}, {200, 100}};
    // The result is the centre of the box, set at the middle of the segment: half the height, 10,
    // plus a margin of 3 makes 13. The last argument picks the side.
    EXPECT_EQ(CPoint(100, 100 + 13), AnaBaseLineObj::PlaceBoxBesidePolyline(flat, CSize(40, 20), 1));
    EXPECT_EQ(CPoint(100, 100 - 13), AnaBaseLineObj::PlaceBoxBesidePolyline(flat, CSize(40, 20), -1));
    // A vertical one: beside it by half the width plus the margin.
    const std::vector<POINT> upright{{50, 0}, {50, 200}};
    // Half the width, 20, plus the margin of 3. The absolute value leaves open which side the box
    // takes.
    EXPECT_EQ(23, std::abs(AnaBaseLineObj::PlaceBoxBesidePolyline(upright, CSize(40, 20), 1).x - 50));
    // A diagonal one: no corner of the box crosses the line.
    const std::vector<POINT> diagonal{{0, 0}, {100, 100}};
    const CPoint c = AnaBaseLineObj::PlaceBoxBesidePolyline(diagonal, CSize(40, 20), 1);
    for (int sx : {-1, 1})
        for (int sy : {-1, 1})
        {
            const int x = c.x + sx * 20, y = c.y + sy * 10;
            // The sign of x - y tells the side of the line. The factor makes the product negative
            // for a corner on the centre's side, and a corner exactly on the line fails too.
            // Corners differ from the centre by up to 30 in x - y, so the centre must be more than
            // that away.
            EXPECT_GT(0, (x - y) * ((c.x - c.y) > 0 ? -1 : 1)) << sx << sy;
        }
}

TEST(AnaBaseLineObj, PositionRecordsNeedWholeVerticesAndAtLeastTwo)
{
    test::PlainObjectOwner owner;
    // A vertex takes 8 bytes: 12 and 20 end in the middle of one and 8 holds a single one, while
    // 16 and 24 give two and three.
    for (const auto& [bytes, good] : {std::pair{12, false}, std::pair{20, false}, std::pair{8, false},
                                      std::pair{16, true}, std::pair{24, true}})
    {
        std::unique_ptr<CStreamMemory> stream(PositionRecord({1, 2, 3, 4, 5, 6}, bytes));
        std::unique_ptr<AnaObject> object;
        const bool threw = test::RaisesStreamError([&] { object = test::ReadOne(&owner, stream.get()); });
        EXPECT_EQ(!good, threw) << bytes;
        if (!good)
            continue;
        auto* line = dynamic_cast<AnaBaseLineObj*>(object.get());
        ASSERT_NE(nullptr, line);
        EXPECT_EQ(bytes / 8, line->GetPointCount());
        EXPECT_EQ(CPoint(1, 2), CPoint(line->GetPoints()[0]));
    }
    // Coordinates no image reaches are refused, not turned into rectangles that overflow.
    std::unique_ptr<CStreamMemory> huge(PositionRecord({0x7FFFFFFF, 0, 0, 0}));
    // An exclusive right edge is the largest x plus 1, which does not fit an int for this value.
    EXPECT_TRUE(test::RaisesStreamError([&] { test::ReadOne(&owner, huge.get()); }));

    // A record without "position" fails too; a written line reads back.
    CIStreamText none;
    none.OpenFromString("profile_line {\n  index 2\n}\n", "t");
    EXPECT_TRUE(test::RaisesStreamError([&] { test::ReadOne(&owner, &none); }));
    // Negative coordinates lie off the image but are valid in a record and must come back
    // unchanged.
    const POINT points[] = {{1, -2}, {30, 40}, {-5, 6}};
    AnaBaseLineObj line(&owner, e_ProfLine, 3, points);
    COStreamText text;
    line.WriteObject(&text);
    CIStreamText back;
    back.OpenFromString(text.GetString(), "t");
    std::unique_ptr<AnaObject> read = test::ReadOne(&owner, &back);
    auto* again = dynamic_cast<AnaBaseLineObj*>(read.get());
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(Pairs(line.GetPoints()), Pairs(again->GetPoints()));
    EXPECT_EQ(line.GetRect(), again->GetRect());
}

TEST(AnaBaseLineObj, EmissivityUnderAPointComesFromTheTopmostObjectHit)
{
    test::PlainObjectOwner owner;
    AnaBaseLineObj bottom(&owner, 0, e_ProfLine, CRect(0, 10, 60, 11));
    AnaBaseLineObj top(&owner, 1, e_ProfLine, CRect(0, 10, 60, 11));
    // The list holds plain pointers to objects on the stack, so nothing here may delete them.
    std::vector<AnaObject*> list{&bottom, &top};
    double e = -1, a = -1;
    // The point is 40 pixels below both lines. A miss returns false and leaves the outputs alone.
    EXPECT_FALSE(AnaBaseLineObj::GetObjectEmissivityAtPoint(CPoint(5, 50), list, &e, &a));
    EXPECT_EQ(-1, e);
    // Two pixels away is within the tolerance, so the call reports a hit although neither line has
    // a correction. A null pointer is accepted for the output that is not wanted.
    EXPECT_TRUE(AnaBaseLineObj::GetObjectEmissivityAtPoint(CPoint(5, 12), list, &e, nullptr));
    EXPECT_EQ(-1, e) << "without any correction nothing is written";
}
} // namespace quarnet

#include "gdi/Gdi.h"
#include "gdi/Picture.h"

#include <filesystem>
#include <fstream>

namespace quarnet
{
// Spots, a polyline and their captions drawn over a grey ramp, saved as a gallery picture; the
// markers and the outline leave their colours on the picture.
TEST(AnaBaseLineObj, GalleryOfSpotsAndAPolylineWithCaptions)
{
    test::PlainObjectOwner owner;
    // The owner's size matches the bitmap, so image and bitmap coordinates agree.
    owner.totalSize = CSize(240, 160);
    const int w = 240, h = 160;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // Top-down rows let bits[y * w + x] address a pixel from the top left; at 32 bits a pixel the
    // rows have no padding.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    ASSERT_NE(nullptr, bitmap);
    auto* bits = static_cast<uint32_t*>(p);
    CDC dc;
    dc.Attach(CreateCompatibleDC(nullptr));
    HGDIOBJ old = dc.SelectObject(bitmap);
    // The ramp runs from (40, 40, 90) to (159, 99, 90), so a white pixel can only come from the
    // objects drawn over it.
    for (int x = 0; x < w; ++x)
        dc.FillSolidRect(x, 0, 1, h, RGB(40 + x * 120 / w, 40 + x * 60 / w, 90));

    AnaPointObj a(&owner, 0, POINT{30, 40});
    AnaPointObj b(&owner, 1, POINT{120, 110});
    AnaPointObj hot(&owner, AnaPointObj::kFirstHotIndex, POINT{225, 20});
    const POINT vertices[] = {{20, 130}, {90, 70}, {170, 120}, {210, 60}};
    // The rectangle is a placeholder: SetEndPoints replaces both vertices and AddPoint appends the
    // other two.
    AnaBaseLineObj line(&owner, 0, e_ProfPolyline, CRect(0, 0, 1, 1));
    line.SetEndPoints(vertices[0], vertices[1]);
    line.AddPoint(vertices[2]);
    line.AddPoint(vertices[3]);
    // The line comes first so that the spots' markers and captions lie over it.
    for (AnaObject* object : std::initializer_list<AnaObject*>{&line, &a, &b, &hot})
        object->Draw(&dc, false, false);
    // GDI may batch its drawing, so it has to be flushed before the bitmap's memory is read
    // directly.
    GdiFlush();

    // The mask drops the top byte, which carries no colour in this format.
    EXPECT_EQ(0xFFFFFFu, bits[40 * w + 30] & 0xFFFFFF) << "the middle of spot A's marker";
    EXPECT_EQ(0xFFFFFFu, bits[130 * w + 20] & 0xFFFFFF) << "the polyline's first vertex";
    gdi::Picture picture;
    ASSERT_TRUE(picture.Allocate(w, h, gdi::PictureFormat::Bgr24));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const uint32_t c = bits[y * w + x];
            // The picture has its own stride, which may include padding. A pixel's low byte is
            // blue, so taking the bytes from the lowest up gives the order blue, green, red.
            uint8_t* out = &picture.pixels[static_cast<size_t>(y * picture.stride + x * 3)];
            out[0] = static_cast<uint8_t>(c);
            out[1] = static_cast<uint8_t>(c >> 8);
            out[2] = static_cast<uint8_t>(c >> 16);
        }
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(gdi::detail::EncodePng(picture, png, error)) << error;
    // Opening a file for writing does not create its folder.
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    std::ofstream(std::string(QUARNET_GALLERY_DIR) + "/analysis-objects.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    dc.SelectObject(old);
    dc.DeleteDC();
    DeleteObject(bitmap);
}
} // namespace quarnet
