// GDI+ vector drawing: pixels of lines with and without anti-aliasing, rotated world
// transforms, custom caps, cardinal curves, the outline hit test, path bounds, strings, and the
// refusal of bad arguments.
#include "gdi/GdiPlus.h"
#include "gdi/RecordingBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Gdiplus;

namespace
{

// A white 24-bit DIB section in a memory context.
struct Canvas
{
    // The canvas owns the context and the bitmap and frees both in its destructor, so declare it
    // in place and do not copy it.
    HDC dc;
    HBITMAP bitmap;
    int width;
    int height;
    Canvas(int w, int h) : width(w), height(h)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        // The call hands back the address of the pixels, but it is not kept: the tests read
        // through the context with GetPixel.
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
        const RECT all{0, 0, w, h};
        // White stands for "untouched" in the checks below, so the section must be painted before
        // a test draws on it.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas()
    {
        // The context goes first, because GDI does not delete a bitmap that is still selected into
        // a live context.
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // Stay inside width and height: GDI answers CLR_INVALID for a point outside the bitmap, which
    // is neither black nor white and would make Grey true.
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    bool Black(int x, int y) const { return At(x, y) == 0; }
    bool White(int x, int y) const { return At(x, y) == RGB(255, 255, 255); }
    // Neither white nor black: partly covered.
    bool Grey(int x, int y) const { return !Black(x, y) && !White(x, y); }
    // Bounds of everything not white, as left, top, right, bottom (inclusive); -1s when blank.
    RECT Ink() const
    {
        // The rectangle starts inside out, so the first inked pixel sets all four sides: a single
        // pixel at (3, 4) gives {3, 4, 3, 4}. If right is still -1 at the end, no pixel was found.
        RECT r{width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (!White(x, y))
                {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x);
                    r.bottom = std::max<LONG>(r.bottom, y);
                }
        return r.right < 0 ? RECT{-1, -1, -1, -1} : r;
    }
};

// The arrowhead of the drawings: tip at the end point, six pen widths long.
std::unique_ptr<CustomLineCap> Arrowhead(REAL inset)
{
    // Cap coordinates count in pen widths, with the tip at the origin and the line arriving from
    // negative y. The four points are the tip, a back corner, the notch and the other back corner.
    GraphicsPath head;
    const PointF pts[4] = {{0, 0}, {-2, -6}, {0, -4}, {2, -6}};
    head.AddPolygon(pts, 4);
    // The path is a local that dies on return, so callers rely on the cap holding the outline
    // itself.
    auto cap = std::make_unique<CustomLineCap>(&head, nullptr);
    // The inset is how many pen widths before the tip the line stops. An inset of 4 ends it at the
    // notch; anything larger leaves a gap.
    cap->SetBaseInset(inset);
    return cap;
}

HFONT SansFont(int height)
{
    // A negative height asks for the character height rather than the cell height, so SansFont(16)
    // gives a 16 pixel font. The caller must delete the handle once no context has it selected.
    return CreateFont(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, "Arial");
}

} // namespace

TEST(GdiPlusVector, OnePixelLinesWithAndWithoutAntiAliasing)
{
    struct Case
    {
        SmoothingMode mode;
        REAL y;
        // What the two rows that can hold ink must look like; rows 9 and 12 must stay white in
        // each case.
        bool row10Black, row11Black, row10Grey, row11Grey;
    };
    // Integer coordinates are pixel centres: a line at 10 fills row 10 either way; at 10.5 the
    // aliased line takes one row whole, the smoothed one shares two rows.
    const Case cases[] = {
        {SmoothingModeNone, 10, true, false, false, false},
        {SmoothingModeAntiAlias, 10, true, false, false, false},
        {SmoothingModeAntiAlias, 10.5f, false, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.y);
        Canvas canvas(30, 20);
        Graphics g(canvas.dc);
        EXPECT_EQ(Ok, g.SetSmoothingMode(c.mode));
        // The expectation folds each mode other than none into anti-alias, so a case with another
        // smoothing mode could join the table without a change here.
        EXPECT_EQ(c.mode == SmoothingModeNone ? SmoothingModeNone : SmoothingModeAntiAlias, g.GetSmoothingMode());
        Pen pen(Color(255, 0, 0, 0), 1);
        ASSERT_EQ(Ok, g.DrawLine(&pen, 5.0f, c.y, 25.0f, c.y));
        // Two pixels at either end of the line are left out, so the check does not depend on how
        // the ends at 5 and 25 are covered.
        for (int x = 7; x <= 23; ++x)
        {
            EXPECT_EQ(c.row10Black, canvas.Black(x, 10)) << x;
            EXPECT_EQ(c.row11Black, canvas.Black(x, 11)) << x;
            EXPECT_EQ(c.row10Grey, canvas.Grey(x, 10)) << x;
            EXPECT_EQ(c.row11Grey, canvas.Grey(x, 11)) << x;
            EXPECT_TRUE(canvas.White(x, 9) && canvas.White(x, 12)) << x;
        }
    }
    // Without anti-aliasing a line at half a pixel still lands on exactly one row.
    Canvas canvas(30, 20);
    Graphics g(canvas.dc);
    Pen pen(Color(255, 0, 0, 0), 1);
    g.DrawLine(&pen, 5.0f, 10.5f, 25.0f, 10.5f);
    // One of the rows must be black and the other not, but the test leaves open which way the half
    // is rounded.
    EXPECT_NE(canvas.Black(15, 10), canvas.Black(15, 11));
    EXPECT_FALSE(canvas.Grey(15, 10) || canvas.Grey(15, 11));
}

TEST(GdiPlusVector, RotatedWorldTransformTurnsTheDrawing)
{
    Canvas canvas(30, 30);
    Graphics g(canvas.dc);
    ASSERT_EQ(Ok, g.RotateTransform(90));
    // Append puts the shift after the rotation. Prepended, it would act first: (x, 0) would become
    // (x + 12, 0) and then (0, x + 12), which puts the line on column 0.
    ASSERT_EQ(Ok, g.TranslateTransform(12, 0, MatrixOrderAppend));
    Pen pen(Color(255, 0, 0, 0), 1);
    // Along x in the world, along y on the device: (x, 0) → (12, x).
    ASSERT_EQ(Ok, g.DrawLine(&pen, 4, 0, 20, 0));
    for (int y = 5; y <= 19; ++y)
    {
        EXPECT_TRUE(canvas.Black(12, y)) << y;
        EXPECT_TRUE(canvas.White(11, y) && canvas.White(13, y)) << y;
    }
    // The line covers y from 4 to 20, so column 12 must be blank before and after it.
    EXPECT_TRUE(canvas.White(12, 0) && canvas.White(12, 25));

    PointF p{4, 0};
    ASSERT_EQ(Ok, g.TransformPoints(CoordinateSpaceDevice, CoordinateSpaceWorld, &p, 1));
    EXPECT_NEAR(12, p.X, 1e-4);
    EXPECT_NEAR(4, p.Y, 1e-4);
    // The point still holds the device result (12, 4), so this call has to undo the one before and
    // return to (4, 0).
    ASSERT_EQ(Ok, g.TransformPoints(CoordinateSpaceWorld, CoordinateSpaceDevice, &p, 1));
    EXPECT_NEAR(4, p.X, 1e-4);
    EXPECT_NEAR(0, p.Y, 1e-4);

    Matrix m;
    ASSERT_EQ(Ok, g.GetTransform(&m));
    REAL e[6];
    m.GetElements(e);
    // The order is m11, m12, m21, m22, dx, dy, with x' = x·m11 + y·m21 + dx and y' = x·m12 + y·m22
    // + dy. For (4, 0) this gives (12, 4), as above. The tolerance allows for a cosine of 90
    // degrees that is not exactly zero.
    const REAL expected[6] = {0, 1, -1, 0, 12, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(expected[i], e[i], 1e-6) << i;
}

TEST(GdiPlusVector, MatricesAndSpaces)
{
    // Prepend applies the new operation first, append last.
    Matrix a;
    a.Translate(10, 0);
    // Prepending is the default, so the scale acts before the shift: (1, 1) becomes (2, 2) and
    // then (12, 2).
    a.Scale(2, 2);
    PointF p{1, 1};
    a.TransformPoints(&p);
    EXPECT_FLOAT_EQ(12, p.X);
    EXPECT_FLOAT_EQ(2, p.Y);
    Matrix b;
    b.Translate(10, 0);
    // Appended, the scale acts after the shift: (1, 1) becomes (11, 1) and then (22, 2).
    b.Scale(2, 2, MatrixOrderAppend);
    p = {1, 1};
    b.TransformPoints(&p);
    EXPECT_FLOAT_EQ(22, p.X);
    EXPECT_FLOAT_EQ(2, p.Y);

    // Clone returns a new matrix that belongs to the caller, hence the unique_ptr.
    std::unique_ptr<Matrix> inverse(b.Clone());
    ASSERT_EQ(Ok, inverse->Invert());
    // The point is still (22, 2) from the appended matrix; the inverse halves it to (11, 1) and
    // shifts it back to (1, 1).
    inverse->TransformPoints(&p);
    EXPECT_NEAR(1, p.X, 1e-5);
    EXPECT_NEAR(1, p.Y, 1e-5);
    // The determinant is 1·4 - 2·2 = 0, so there is no inverse. The same matrix serves again at
    // the end as a refused world transform.
    Matrix singular(1, 2, 2, 4, 0, 0);
    EXPECT_FALSE(singular.IsInvertible());
    EXPECT_EQ(InvalidParameter, singular.Invert());
    EXPECT_TRUE(Matrix().IsIdentity());

    // Page space in millimetres: device = page × dpi / 25.4.
    Canvas canvas(10, 10);
    Graphics g(canvas.dc);
    g.SetPageUnit(UnitMillimeter);
    // The shift is in world units, which the page unit turns into millimetres, so the origin lands
    // one millimetre to the right.
    g.TranslateTransform(1, 0);
    // Integer points are rounded on the way out, which is why the expected value is a whole pixel.
    Point q{0, 0};
    ASSERT_EQ(Ok, g.TransformPoints(CoordinateSpaceDevice, CoordinateSpaceWorld, &q, 1));
    EXPECT_EQ(4, q.X); // 96 / 25.4 = 3.78
    // Starting from page space leaves out the world shift: 25.4 mm give exactly 96 pixels, where
    // world space would give 26.4 mm, or about 99.8.
    PointF r{25.4f, 0};
    ASSERT_EQ(Ok, g.TransformPoints(CoordinateSpaceDevice, CoordinateSpacePage, &r, 1));
    EXPECT_NEAR(96, r.X, 1e-3);

    // A world transform must be invertible.
    EXPECT_EQ(InvalidParameter, g.SetTransform(&singular));
}

TEST(GdiPlusVector, CustomEndCapDrawsTheHeadBeyondTheShortenedLine)
{
    Canvas canvas(60, 40);
    Graphics g(canvas.dc);
    Pen pen(Color(255, 0, 0, 0), 2);
    // The inset of 7 is deeper than the notch at 4, so with a pen of width 2 a gap of (7 - 4)·2 =
    // 6 pixels opens between x = 31 and x = 37. White pixels there prove that the inset was
    // applied.
    auto cap = Arrowhead(7);
    ASSERT_EQ(Ok, pen.SetCustomEndCap(cap.get()));
    EXPECT_EQ(LineCapCustom, pen.GetEndCap());
    ASSERT_EQ(Ok, g.DrawLine(&pen, 5, 20, 45, 20));
    // The head: tip at 45, back corners 12 pixels behind at ±4, notch 8 pixels behind.
    EXPECT_TRUE(canvas.Black(44, 20));
    EXPECT_TRUE(canvas.Black(40, 20));
    // Ten pixels behind the tip is five pen widths. There the head runs from 1 to 5/3 pen widths
    // off the axis, that is 2 to 3.3 pixels, so rows 17 and 23, three pixels away, are inside it.
    EXPECT_TRUE(canvas.Black(35, 23));
    EXPECT_TRUE(canvas.Black(35, 17));
    EXPECT_TRUE(canvas.White(47, 20));
    // The line stops 14 pixels short of the tip: a gap before the notch.
    EXPECT_TRUE(canvas.Black(29, 20));
    EXPECT_TRUE(canvas.White(34, 20));
    EXPECT_TRUE(canvas.White(33, 20));

    // Without the cap the line runs to its end.
    Canvas plain(60, 40);
    Graphics g2(plain.dc);
    Pen flat(Color(255, 0, 0, 0), 2);
    g2.DrawLine(&flat, 5, 20, 45, 20);
    // The same pixel was white in the gap above, so the gap comes from the cap and not from the
    // line.
    EXPECT_TRUE(plain.Black(34, 20));
    EXPECT_TRUE(plain.White(35, 23));

    // The start cap turns the other way: the tip at the start point.
    Canvas start(60, 40);
    Graphics g3(start.dc);
    Pen back(Color(255, 0, 0, 0), 2);
    // The same cap object now serves the other end. With the tip at 5 the notch lies at 13 and the
    // line begins at 19, so x = 16 falls in the gap and x = 15 is again ten pixels behind the tip.
    back.SetCustomStartCap(cap.get());
    g3.DrawLine(&back, 5, 20, 45, 20);
    EXPECT_TRUE(start.Black(6, 20));
    EXPECT_TRUE(start.Black(15, 23));
    EXPECT_TRUE(start.White(16, 20));
    // This end has no cap, so the line must reach it in full.
    EXPECT_TRUE(start.Black(44, 20));
}

TEST(GdiPlusVector, StandardCapsAndJoinsReachBeyondTheEnds)
{
    struct Case
    {
        LineCap cap;
        // Whether ink must show two pixels past either end point.
        bool beyondEnd;
    };
    const Case cases[] = {{LineCapFlat, false}, {LineCapSquare, true}, {LineCapRound, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cap);
        Canvas canvas(40, 20);
        Graphics g(canvas.dc);
        Pen pen(Color(255, 0, 0, 0), 6);
        pen.SetStartCap(c.cap);
        pen.SetEndCap(c.cap);
        g.DrawLine(&pen, 10, 10, 30, 10);
        EXPECT_TRUE(canvas.Black(20, 8) && canvas.Black(20, 12));
        // Square and round caps add half the pen width, 3 pixels, so the line from 10 to 30
        // reaches from 7 to 33 along its axis and covers 8 and 32. A flat cap stops at the end
        // points.
        EXPECT_EQ(c.beyondEnd, canvas.Black(32, 10));
        EXPECT_EQ(c.beyondEnd, canvas.Black(8, 10));
    }
}

TEST(GdiPlusVector, CardinalCurvePassesThroughItsPoints)
{
    // The points have whole coordinates, so each can be looked up as one pixel. The curve must
    // meet them at each tension, since tension changes only the bend between them.
    const PointF pts[4] = {{5, 30}, {20, 6}, {35, 30}, {50, 12}};
    for (const REAL tension : {0.5f, 0.0f, 1.0f})
    {
        SCOPED_TRACE(tension);
        Canvas canvas(60, 40);
        Graphics g(canvas.dc);
        Pen pen(Color(255, 0, 0, 0), 1);
        ASSERT_EQ(Ok, g.DrawCurve(&pen, pts, 4, tension));
        for (const PointF& p : pts)
            EXPECT_TRUE(canvas.Black(static_cast<int>(p.X), static_cast<int>(p.Y))) << p.X;
        // Tension 0 draws straight lines; otherwise the curve bends away from the chord.
        EXPECT_EQ(tension == 0, canvas.Black(12, 18) || canvas.Black(13, 18));
    }
    GraphicsPath path;
    ASSERT_EQ(Ok, path.AddCurve(pts, 4));
    // One start point and three points for each of the three segments: 1 + 3·3 = 10.
    EXPECT_EQ(10, path.GetPointCount()); // start and three Bezier segments
    // A curve needs at least two points.
    EXPECT_EQ(InvalidParameter, path.AddCurve(pts, 1));
}

TEST(GdiPlusVector, OutlineHitTestAndBounds)
{
    GraphicsPath path;
    path.AddLine(10, 10, 50, 10);
    Pen thin(Color(255, 0, 0, 0), 1);
    Pen wide(Color(255, 0, 0, 0), 8);
    EXPECT_TRUE(path.IsOutlineVisible(30.0f, 10.0f, &thin));
    EXPECT_FALSE(path.IsOutlineVisible(30.0f, 13.0f, &thin));
    // The point is 3 away from the line: outside the half width 0.5 of the thin pen, inside the
    // half width 4 of the wide one.
    EXPECT_TRUE(path.IsOutlineVisible(30.0f, 13.0f, &wide));
    EXPECT_FALSE(path.IsOutlineVisible(53.0f, 10.0f, &thin)); // flat caps end at the end point

    // The hit test includes custom caps, and a graphics' world transform.
    Pen arrow(Color(255, 0, 0, 0), 2);
    auto cap = Arrowhead(7);
    arrow.SetCustomEndCap(cap.get());
    // The tip is at x = 50, so the point lies 8 pixels, or four pen widths, behind it. There the
    // head reaches 4/3 pen widths, 2.67 pixels, to the side, which takes in 2.5. The line itself
    // reaches only 1 pixel and ends at x = 36, so the hit can come only from the cap.
    EXPECT_TRUE(path.IsOutlineVisible(42.0f, 12.5f, &arrow));
    EXPECT_FALSE(path.IsOutlineVisible(42.0f, 12.5f, &thin));
    Canvas canvas(10, 10);
    Graphics g(canvas.dc);
    g.ScaleTransform(1, 4); // the pen stretches with the world: 4 device pixels across
    // In device pixels the line is at y = 40 with a half width of 2. The first point lands at 41.6
    // and is inside, the second at 43.2 and is outside.
    EXPECT_TRUE(path.IsOutlineVisible(30.0f, 10.4f, &thin, &g));
    EXPECT_FALSE(path.IsOutlineVisible(30.0f, 10.8f, &thin, &g));

    struct Case
    {
        // Null asks for the bounds of the bare geometry, without any stroke.
        const Pen* pen;
        LineCap cap;
        RectF expected;
    };
    Pen square(Color(255, 0, 0, 0), 4);
    square.SetStartCap(LineCapSquare);
    square.SetEndCap(LineCapSquare);
    Pen four(Color(255, 0, 0, 0), 4);
    // A pen of width 4 adds 2 above and 2 below, so y goes from 10 to 8 and the height from 0 to
    // 4. Square caps add 2 at each end as well, so x becomes 8 and the width 44.
    const Case cases[] = {
        {nullptr, LineCapFlat, RectF(10, 10, 40, 0)},
        {&four, LineCapFlat, RectF(10, 8, 40, 4)},
        {&square, LineCapSquare, RectF(8, 8, 44, 4)},
    };
    for (const Case& c : cases)
    {
        RectF b;
        ASSERT_EQ(Ok, path.GetBounds(&b, nullptr, c.pen));
        EXPECT_NEAR(c.expected.X, b.X, 0.01);
        EXPECT_NEAR(c.expected.Y, b.Y, 0.01);
        EXPECT_NEAR(c.expected.Width, b.Width, 0.01);
        EXPECT_NEAR(c.expected.Height, b.Height, 0.01);
    }
    Matrix twice;
    twice.Scale(2, 2);
    RectF b;
    path.GetBounds(&b, &twice, &four);
    // The line moves from y = 10 to 20 and the pen grows from 4 to 8, so the top edge is 20 - 4 =
    // 16.
    EXPECT_NEAR(16, b.Y, 0.01);
    EXPECT_NEAR(8, b.Height, 0.01); // the pen grows with the matrix

    GraphicsPath box;
    box.AddRectangle(RectF(0, 0, 10, 10));
    EXPECT_TRUE(box.IsVisible(5.0f, 5.0f));
    EXPECT_FALSE(box.IsVisible(15.0f, 5.0f));
}

TEST(GdiPlusVector, FillsAndOutlines)
{
    Canvas canvas(40, 40);
    Graphics g(canvas.dc);
    SolidBrush red(Color(255, 255, 0, 0));
    ASSERT_EQ(Ok, g.FillRectangle(&red, 2, 2, 10, 10));
    EXPECT_EQ(RGB(255, 0, 0), canvas.At(2, 2));
    // A fill excludes its right and bottom edge: from 2 with a size of 10 the last filled pixel is
    // 11, and 12 stays white.
    EXPECT_EQ(RGB(255, 0, 0), canvas.At(11, 11));
    EXPECT_TRUE(canvas.White(12, 12) && canvas.White(1, 1));

    // Half transparent blue over white.
    SolidBrush glass(Color(128, 0, 0, 255));
    ASSERT_EQ(Ok, g.FillEllipse(&glass, 20, 20, 16, 16));
    const COLORREF mid = canvas.At(28, 28);
    // An alpha of 128 leaves 127/255 of the white, so red drops to about 127. Blue is full in both
    // colours and stays at 255.
    EXPECT_NEAR(127, GetRValue(mid), 2);
    EXPECT_EQ(255, GetBValue(mid));
    // The centre is (28, 28) and the radius 8. The pixel is 7 away in both directions, and 49 + 49
    // = 98 is more than 64.
    EXPECT_TRUE(canvas.White(21, 21)); // outside the ellipse's curve

    Pen pen(Color(255, 0, 0, 0), 1);
    const Point tri[3] = {{2, 30}, {12, 30}, {2, 38}};
    ASSERT_EQ(Ok, g.DrawPolygon(&pen, tri, 3));
    // The white pixel lies inside the triangle: only the outline may be drawn.
    EXPECT_TRUE(canvas.Black(7, 30) && canvas.Black(2, 34) && canvas.White(4, 33));
    // An outline, unlike a fill, draws its far edges at x + width and y + height, so the corner
    // pixel is (25, 12).
    ASSERT_EQ(Ok, g.DrawRectangle(&pen, 15, 2, 10, 10));
    EXPECT_TRUE(canvas.Black(15, 2) && canvas.Black(25, 12) && canvas.White(20, 7));

    // The device context's viewport origin moves the drawing, as it moves GDI's.
    Canvas moved(20, 20);
    SetViewportOrgEx(moved.dc, 5, 3, nullptr);
    Graphics gm(moved.dc);
    gm.FillRectangle(&red, 0, 0, 2, 2);
    // GetPixel takes logical coordinates too, so the origin must be back at zero before reading;
    // otherwise At(5, 3) would look at (10, 6).
    SetViewportOrgEx(moved.dc, 0, 0, nullptr);
    EXPECT_EQ(RGB(255, 0, 0), moved.At(5, 3));
    EXPECT_TRUE(moved.White(4, 3) && moved.White(0, 0));
    // Pictures follow the same mapping.
    Bitmap dot(1, 1, PixelFormat32bppARGB);
    dot.SetPixel(0, 0, Color(255, 0, 0, 255));
    SetViewportOrgEx(moved.dc, 5, 3, nullptr);
    Graphics gp(moved.dc);
    // The picture goes to (10, 0) in logical coordinates, which the origin moves to (15, 3).
    ASSERT_EQ(Ok, gp.DrawImage(&dot, 10, 0, 1, 1));
    SetViewportOrgEx(moved.dc, 0, 0, nullptr);
    EXPECT_EQ(RGB(0, 0, 255), moved.At(15, 3));
}

TEST(GdiPlusVector, EveryBackendReceivesOneBlendedPicture)
{
    auto backend = std::make_unique<quarnet::gdi::RecordingBackend>(100, 100);
    // Ownership passes to the context below, so this plain pointer may be used only until
    // DeleteDC.
    auto* recording = backend.get();
    const HDC dc = quarnet::gdi::CreateBackendDC(std::move(backend));
    ASSERT_NE(nullptr, dc);
    {
        // The inner block ends the Graphics before the recording is read and before its context is
        // deleted.
        Graphics g(dc);
        Pen pen(Color(255, 0, 0, 0), 3);
        ASSERT_EQ(Ok, g.DrawLine(&pen, 10, 20, 60, 20));
    }
    ASSERT_EQ(1u, recording->Primitives().size());
    // This refers into the recording and must not be used after the context is deleted.
    const quarnet::gdi::Primitive& p = recording->Primitives()[0];
    EXPECT_EQ(quarnet::gdi::Primitive::Kind::Blit, p.kind);
    EXPECT_TRUE(p.blit.alphaBlend);
    // The layer covers the stroke and little more.
    EXPECT_LE(p.blit.x0, 10);
    EXPECT_GE(p.blit.x1, 60);
    // The stroke is 50 by 3 pixels on a device of 100 by 100, so a layer as large as the whole
    // device fails these two limits.
    EXPECT_LE(p.blit.x1 - p.blit.x0, 60);
    EXPECT_LE(p.blit.y1 - p.blit.y0, 10);
    DeleteDC(dc);
}

TEST(GdiPlusVector, StringsInTheContextsFont)
{
    Canvas canvas(80, 40);
    const HFONT hf = SansFont(16);
    // The font must be selected before the Font below is built, because that Font takes its face
    // and size from the context.
    const HGDIOBJ old = SelectObject(canvas.dc, hf);
    Graphics g(canvas.dc);
    Font font(canvas.dc);
    ASSERT_TRUE(font.IsAvailable());
    EXPECT_EQ(16, font.GetSize());

    RectF one, two;
    const WCHAR x[] = u"X";
    const WCHAR xx[] = u"XX";
    // A length of -1 means that the string ends at its null character; the next call passes the
    // count instead.
    ASSERT_EQ(Ok, g.MeasureString(x, -1, &font, PointF{3, 4}, &one));
    ASSERT_EQ(Ok, g.MeasureString(xx, 2, &font, PointF{3, 4}, &two));
    EXPECT_GT(one.Width, 0);
    EXPECT_GT(one.Height, 0);
    // Measured from a point, the box starts exactly at that point.
    EXPECT_EQ(3, one.X);
    EXPECT_EQ(4, one.Y);
    EXPECT_GT(two.Width, one.Width * 1.5);
    EXPECT_EQ(one.Height, two.Height);
    // As GDI measures the same text.
    SIZE gdi{};
    GetTextExtentPoint32(canvas.dc, "XX", 2, &gdi);
    EXPECT_NEAR(gdi.cx, two.Width, 1);

    // Centred in a rectangle, in the brush's colour.
    StringFormat format;
    format.SetAlignment(StringAlignmentCenter);
    format.SetLineAlignment(StringAlignmentCenter);
    SolidBrush red(Color(255, 255, 0, 0));
    ASSERT_EQ(Ok, g.DrawString(x, 1, &font, RectF(0, 0, 80, 40), &format, &red));
    const RECT ink = canvas.Ink();
    ASSERT_GE(ink.right, 0);
    // Ink is inclusive, so the right edge of the last pixel is right + 1: ink from 35 to 44 has
    // its centre at 40. The vertical limit is wider because the line's height, not the letter's,
    // is what gets centred.
    EXPECT_NEAR(40, (ink.left + ink.right + 1) / 2.0, 2);
    EXPECT_NEAR(20, (ink.top + ink.bottom + 1) / 2.0, 4);
    // Edge pixels may be blended with the white, so a single pixel of pure red is enough to prove
    // the colour.
    bool red_ = false;
    for (int yy = ink.top; yy <= ink.bottom; ++yy)
        for (int xx2 = ink.left; xx2 <= ink.right; ++xx2)
            red_ = red_ || canvas.At(xx2, yy) == RGB(255, 0, 0);
    EXPECT_TRUE(red_);

    RectF far;
    format.SetAlignment(StringAlignmentFar);
    g.MeasureString(xx, 2, &font, RectF(0, 0, 80, 40), &format, &far);
    // Far alignment shows in the position of the measured box: its right edge must meet that of
    // the rectangle.
    EXPECT_NEAR(80, far.X + far.Width, 1e-3);

    // The old font goes back first, so that the created one is no longer selected when it is
    // deleted.
    SelectObject(canvas.dc, old);
    DeleteObject(hf);
}

TEST(GdiPlusVector, PathGradientShadesFromOutlineToCentreThroughItsBlend)
{
    Canvas canvas(200, 100);
    Graphics g(canvas.dc);
    GraphicsPath path;
    path.AddRectangle(Rect(0, 0, 200, 100));
    PathGradientBrush brush(&path);
    ASSERT_EQ(Ok, brush.GetLastStatus());
    ASSERT_EQ(Ok, brush.SetCenterColor(Color(0xFFFFFFFF)));
    Color surround(0xFFFF8080);
    // The count is passed by pointer. A single colour serves the whole outline.
    INT count = 1;
    ASSERT_EQ(Ok, brush.SetSurroundColors(&surround, &count));
    // A factor is the share of the centre colour and a position the way from the outline, 0, to
    // the centre, 1. The middle pair raises the share at 0.4 from 0.4 to 0.5.
    const REAL factors[] = {0.0f, 0.5f, 1.0f};
    const REAL positions[] = {0.0f, 0.4f, 1.0f};
    ASSERT_EQ(Ok, brush.SetBlend(factors, positions, 3));
    ASSERT_EQ(Ok, g.FillRectangle(&brush, 0, 0, 200, 100));

    // Both colours of the gradient have equal green and blue, so one expected value covers the two
    // channels.
    const auto near = [&](int x, int y, int r, int gb, int tolerance)
    {
        const COLORREF c = canvas.At(x, y);
        EXPECT_NEAR(r, GetRValue(c), tolerance) << x << "," << y;
        EXPECT_NEAR(gb, GetGValue(c), tolerance) << x << "," << y;
        EXPECT_NEAR(gb, GetBValue(c), tolerance) << x << "," << y;
    };
    near(0, 50, 255, 128, 2);   // the outline: the surround colour
    near(100, 50, 255, 255, 2); // the centre: white
    // Six tenths of the way out is position 0.4, which the blend makes half of each.
    near(40, 50, 255, 192, 3);
    // The point is 30 of 50 pixels above the centre, and the one before 60 of 100 to its left, so
    // both are at position 0.4. Half of each colour gives 128 + 127·0.5, about 192.
    near(100, 20, 255, 192, 3);
    // Without the blend the share grows linearly: half way out, half of each.
    PathGradientBrush linear(&path);
    linear.SetCenterColor(Color(0xFFFFFFFF));
    linear.SetSurroundColors(&surround, &count);
    ASSERT_EQ(Ok, g.FillRectangle(&linear, 0, 0, 200, 100));
    // Half way from the left edge to the centre the linear share is 0.5, which gives the same 192
    // that the blend reached at position 0.4.
    near(50, 50, 255, 192, 3);

    // Blends must run from the outline to the centre.
    const REAL badPositions[] = {0.1f, 0.4f, 1.0f};
    // The first position is 0.1 instead of 0.
    EXPECT_EQ(InvalidParameter, brush.SetBlend(factors, badPositions, 3));
    // One entry cannot name both ends.
    EXPECT_EQ(InvalidParameter, brush.SetBlend(factors, positions, 1));
    Color many[8];
    // The rectangle has only four points, so eight colours are more than its outline can take.
    INT tooMany = 8;
    EXPECT_EQ(InvalidParameter, brush.SetSurroundColors(many, &tooMany));
}

TEST(GdiPlusVector, FontsByFamilyNameFallBackToSansSerif)
{
    FontFamily arial(u"Arial");
    EXPECT_TRUE(arial.IsAvailable());
    FontFamily missing(u"No Such Family Anywhere");
    EXPECT_FALSE(missing.IsAvailable());
    EXPECT_EQ(FontFamilyNotFound, missing.GetLastStatus());
    // A font built on an unknown family stays unavailable and passes on the family's status
    // instead of taking another face.
    Font none(&missing, 10);
    EXPECT_FALSE(none.IsAvailable());
    EXPECT_EQ(FontFamilyNotFound, none.GetLastStatus());

    // Points at the screen's 96 pixels per inch.
    Font points(FontFamily::GenericSansSerif(), 12, FontStyleBold, UnitPoint);
    ASSERT_TRUE(points.IsAvailable());
    // 12 points are 12·96/72 = 16 pixels.
    EXPECT_EQ(16, points.GetSize());
    Font pixels(&arial, 12, FontStyleRegular, UnitPixel);
    EXPECT_EQ(12, pixels.GetSize());
    EXPECT_EQ(InvalidParameter, Font(&arial, -3).GetLastStatus());
}

TEST(GdiPlusVector, StringsWrapBetweenWordsAndStayInTheirRectangle)
{
    Canvas canvas(120, 60);
    Graphics g(canvas.dc);
    Font font(FontFamily::GenericSansSerif(), 12, FontStyleRegular, UnitPixel);
    ASSERT_TRUE(font.IsAvailable());
    const WCHAR text[] = u"one two three four five six seven";
    StringFormat plain;
    RectF box;
    INT lines = 0;
    ASSERT_EQ(Ok, g.MeasureString(text, -1, &font, RectF(0, 0, 60, 200), &plain, &box, nullptr, &lines));
    // Exact counts would depend on the installed font, so only limits are checked.
    EXPECT_GT(lines, 2);
    EXPECT_LE(box.Width, 60);
    StringFormat noWrap(StringFormatFlagsNoWrap);
    ASSERT_EQ(Ok, g.MeasureString(text, -1, &font, RectF(0, 0, 60, 200), &noWrap, &box, nullptr, &lines));
    EXPECT_EQ(1, lines);
    // Without wrapping the box may grow past the layout width, which shows that the words stayed
    // on one line.
    EXPECT_GT(box.Width, 60);
    // A word wider than the rectangle is broken between its characters.
    ASSERT_EQ(Ok, g.MeasureString(u"abcdefghijklmnopqrstuvwxyz", -1, &font, RectF(0, 0, 30, 200), &plain, &box, nullptr,
                                  &lines));
    EXPECT_GT(lines, 3);
    EXPECT_LE(box.Width, 30);
    // No rectangle: one line per line feed, as before.
    ASSERT_EQ(Ok, g.MeasureString(text, -1, &font, RectF(0, 0, 0, 0), &plain, &box, nullptr, &lines));
    // The text holds no line feed, so an empty rectangle must yield a single line.
    EXPECT_EQ(1, lines);

    // What lies outside the rectangle is cut.
    SolidBrush black(Color(0xFF000000));
    ASSERT_EQ(Ok, g.DrawString(text, -1, &font, RectF(10, 10, 60, 20), &plain, &black));
    RECT ink = canvas.Ink();
    ASSERT_GE(ink.right, 0);
    EXPECT_GE(ink.left, 10);
    // The rectangle covers x from 10 to 70 and y from 10 to 30, so the last pixels inside it are
    // 69 and 29.
    EXPECT_LE(ink.right, 69);
    EXPECT_LE(ink.bottom, 29);
    StringFormat noClip(StringFormatFlagsNoClip);
    // This is drawn over the earlier text without clearing. That ink ended at row 29 at the
    // latest, so anything lower comes from this call.
    ASSERT_EQ(Ok, g.DrawString(text, -1, &font, RectF(10, 10, 60, 20), &noClip, &black));
    ink = canvas.Ink();
    EXPECT_GT(ink.bottom, 29);
}

TEST(GdiPlusVector, BadArgumentsAreRefused)
{
    Canvas canvas(10, 10);
    Graphics g(canvas.dc);
    Pen pen(Color(255, 0, 0, 0), 1);
    const REAL nan = std::nanf("");
    EXPECT_EQ(InvalidParameter, g.DrawLine(&pen, nan, 0.0f, 5.0f, 5.0f));
    EXPECT_EQ(InvalidParameter, g.DrawLine(nullptr, 0.0f, 0.0f, 5.0f, 5.0f));
    EXPECT_EQ(InvalidParameter, g.DrawLines(&pen, static_cast<const PointF*>(nullptr), 3));
    EXPECT_EQ(InvalidParameter, g.SetSmoothingMode(static_cast<SmoothingMode>(17)));
    EXPECT_EQ(InvalidParameter, g.RotateTransform(std::numeric_limits<REAL>::infinity()));
    EXPECT_EQ(InvalidParameter, pen.SetWidth(-1));
    EXPECT_EQ(InvalidParameter, pen.SetLineJoin(static_cast<LineJoin>(9)));
    // A constructor cannot return a status, so a cap with neither a fill nor a stroke path reports
    // the refusal through GetLastStatus.
    CustomLineCap empty(nullptr, nullptr);
    EXPECT_EQ(InvalidParameter, empty.GetLastStatus());
    GraphicsPath path;
    EXPECT_EQ(InvalidParameter, path.AddLine(0.0f, 0.0f, nan, 1.0f));
    // A refused call must leave the path as it was; it is also used as the empty path below.
    EXPECT_EQ(0, path.GetPointCount());
    EXPECT_EQ(InvalidParameter, g.DrawString(u"x", -2, nullptr, PointF{0, 0}, nullptr));

    // Far beyond the device: drawn where it crosses, nothing else, no failure.
    EXPECT_EQ(Ok, g.DrawLine(&pen, -1e9f, 5.0f, 1e9f, 5.0f));
    EXPECT_TRUE(canvas.Black(5, 5));
    // This line lies wholly outside the device and must still succeed.
    EXPECT_EQ(Ok, g.DrawLine(&pen, 1e9f, 1e9f, 2e9f, 1e9f));
    // An empty path and a transparent pen draw nothing.
    EXPECT_EQ(Ok, g.DrawPath(&pen, &path));
    Pen clear(Color(0, 255, 0, 0), 3);
    EXPECT_EQ(Ok, g.DrawLine(&clear, 0, 8, 9, 8));
    // A visible pen of width 3 would have covered this row.
    EXPECT_TRUE(canvas.White(4, 8));
}

// Draws one picture for people to look at. Only the start of the drawing, the search for the
// encoder and the saving are checked, not the pixels.
TEST(GdiPlusVector, Gallery)
{
    Bitmap picture(240, 140, PixelFormat32bppARGB);
    Graphics g(&picture);
    ASSERT_EQ(Ok, g.GetLastStatus());
    SolidBrush white(Color(255, 255, 255, 255));
    // The background is made opaque white first, so that smoothed edges and half transparent fills
    // blend with a solid colour.
    g.FillRectangle(&white, 0, 0, 240, 140);
    g.SetSmoothingMode(SmoothingModeAntiAlias);

    Pen thin(Color(255, 0, 0, 0), 1);
    g.DrawLine(&thin, 10, 10, 110, 30);
    Pen blue(Color(255, 0, 64, 200), 3);
    const PointF curve[4] = {{10, 70}, {40, 40}, {70, 80}, {110, 50}};
    g.DrawCurve(&blue, curve, 4);
    Pen arrow(Color(255, 200, 0, 0), 2);
    // The inset equals the depth of the notch, so here the line meets the head without a gap.
    auto cap = Arrowhead(4);
    arrow.SetCustomEndCap(cap.get());
    arrow.SetStartCap(LineCapRound);
    g.DrawLine(&arrow, 130, 20, 220, 60);
    Pen joint(Color(255, 0, 128, 0), 6);
    joint.SetLineJoin(LineJoinRound);
    const PointF zig[4] = {{130, 120}, {150, 80}, {170, 120}, {190, 80}};
    g.DrawLines(&joint, zig, 4);
    SolidBrush glass(Color(128, 255, 200, 0));
    g.FillEllipse(&glass, 180, 90, 50, 40);

    // This context exists only to carry the font; the drawing itself goes into the bitmap.
    HDC screen = CreateCompatibleDC(nullptr);
    const HFONT hf = SansFont(14);
    SelectObject(screen, hf);
    Font font(screen);
    StringFormat centre;
    centre.SetAlignment(StringAlignmentCenter);
    SolidBrush black(Color(255, 0, 0, 0));
    g.DrawString(u"Gallery 12.5 °C", -1, &font, RectF(0, 100, 130, 30), &centre, &black);
    // The rotation affects only what is drawn after it. A negative angle turns counter-clockwise
    // on the screen and takes the text's origin (40, 130) to about (100, 93).
    g.RotateTransform(-30, MatrixOrderPrepend);
    g.DrawString(u"turned", -1, &font, PointF{40, 130}, &black);
    // The font is still selected into this context, so the context must go before it.
    DeleteDC(screen);
    DeleteObject(hf);

    UINT count = 0, size = 0;
    ASSERT_EQ(Ok, GetImageEncodersSize(&count, &size));
    // The size in bytes also covers the strings that the entries point to, so the block is
    // allocated as bytes and not as count entries.
    std::vector<uint8_t> block(size);
    auto* encoders = reinterpret_cast<ImageCodecInfo*>(block.data());
    ASSERT_EQ(Ok, GetImageEncoders(count, size, encoders));
    // This will point into the block, which therefore has to live until Save has returned.
    const CLSID* png = nullptr;
    for (UINT i = 0; i < count; ++i)
        if (std::u16string(encoders[i].MimeType) == u"image/png")
            png = &encoders[i].Clsid;
    ASSERT_NE(nullptr, png);
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    const std::string file = std::string(QUARNET_GALLERY_DIR) + "/gdiplus-vector.png";
    // Each byte becomes one UTF-16 unit, which is right for a folder name in plain ASCII.
    const std::u16string wide(file.begin(), file.end());
    EXPECT_EQ(Ok, picture.Save(wide.c_str(), png));
}
