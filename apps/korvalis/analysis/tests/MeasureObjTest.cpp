// Measure lines and angles: the result in the drawn caption and the short name elsewhere, results
// that follow drags, loads and coordinate-system changes, the angle's third point, the arc on the
// smaller side, the handle squares with their crosses.
#include "korvalis/analysis/MeasureObj.h"

#include "basalt/CoordinateSystem.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "gdi/DC.h"
#include "gdi/RecordingBackend.h"
#include "win/CodePage.h"

#include "PlainObjectOwner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
// The test owner with a coordinate system of its own.
class MeasureOwner : public test::PlainObjectOwner
{
public:
    // Measures are built with a pointer to this owner, and GetCoordinateSystem hands out the
    // address of this member, so each test declares the owner before its measures and it outlives
    // them.
    CCoordinateSystem system;
    CCoordinateSystem* GetCoordinateSystem() override { return &system; }
};

// One scale serves both axes, so a slanted length is its pixel length times unitsPerPixel.
// ASSERT_TRUE leaves only this helper when it fails; the calling test runs on with the old
// calibration.
void Calibrate(CCoordinateSystem& system, double unitsPerPixel, int unit)
{
    ASSERT_TRUE(system.SetCoordinateSystem(unitsPerPixel, unitsPerPixel, unit));
}

CString UnitText(const CCoordinateSystem& system)
{
    return system.GetUnit(-1).GetText(1);
}

using Pts = std::vector<std::pair<int, int>>;
// POINT has no equality operator of its own, while vectors of pairs can be compared and printed by
// EXPECT_EQ.
Pts Pairs(const std::vector<POINT>& points)
{
    Pts out;
    for (const POINT& p : points)
        out.emplace_back(p.x, p.y);
    return out;
}

// A device context over a recording backend.
struct Recording
{
    CDC dc;
    Recording() { dc.Attach(gdi::CreateRecordingDC(200, 200)); }
    const std::vector<gdi::Primitive>& Primitives() { return gdi::RecordingOf(dc.GetSafeHdc())->Primitives(); }
    // The pointers lead into the recording's own vector, so they must be used before anything more
    // is drawn on dc, which may reallocate it.
    std::vector<const gdi::Primitive*> OfKind(gdi::Primitive::Kind kind)
    {
        std::vector<const gdi::Primitive*> out;
        for (const gdi::Primitive& p : Primitives())
            if (p.kind == kind)
                out.push_back(&p);
        return out;
    }
    // The whole string has to match: after "M1: 50.00" and a unit were drawn as one text, asking
    // for "M1" alone gives false.
    bool HasText(const std::string& text)
    {
        for (const gdi::Primitive* p : OfKind(gdi::Primitive::Kind::Text))
            if (p->text == text)
                return true;
        return false;
    }
};

std::string Std(const CString& s)
{
    return std::string(s.GetString());
}
} // namespace

TEST(MeasureObj, LineCaptionCarriesLengthAndUnitOnlyWhileDrawn)
{
    MeasureOwner owner;
    Calibrate(owner.system, 1.0, CCoordinateSystem::unitMillimeter);
    // The right and bottom of the rectangle are exclusive, so the second vertex is (30, 40) and
    // the length is sqrt(900 + 1600) = 50.
    CMeasureLineObj line(&owner, CRect(0, 0, 31, 41));
    // The index counts from zero and the name from one, so index 0 reads M1.
    line.SetIndex(0);
    EXPECT_EQ((Pts{{0, 0}, {30, 40}}), Pairs(line.GetPoints()));
    EXPECT_DOUBLE_EQ(50.0, line.GetValue());
    EXPECT_EQ(CString("M1"), line.GetName(true));

    Recording rec;
    line.Draw(&rec.dc, false, false);
    const std::string caption = "M1: 50.00 " + Std(UnitText(owner.system));
    EXPECT_TRUE(rec.HasText(caption)) << caption;
    EXPECT_FALSE(rec.HasText("M1"));
    EXPECT_EQ(CString("M1"), line.GetName(false)) << "the short name is back after drawing";

    // The caption's space is reserved for the long text.
    const CRect withValue = line.GetCaptionRect(owner.MeasuringDC());
    // The same geometry and index, measured through the qualified base class call, which bypasses
    // any override in CMeasureLineObj and so gives the width to compare with.
    CMeasureLineObj shortLine(&owner, CRect(0, 0, 31, 41));
    shortLine.SetIndex(0);
    EXPECT_GT(withValue.Width(), shortLine.AnaBaseLineObj::GetCaptionRect(owner.MeasuringDC()).Width());

    // Fast drawing leaves the shape out.
    Recording fast;
    // A second recording is needed because rec already holds the polyline of the full drawing.
    line.Draw(&fast.dc, false, true);
    EXPECT_TRUE(fast.OfKind(gdi::Primitive::Kind::Polyline).empty());
}

TEST(MeasureObj, ResultsFollowDragsLoadsAndUnitChanges)
{
    MeasureOwner owner;
    Calibrate(owner.system, 1.0, CCoordinateSystem::unitMillimeter);
    CMeasureLineObj line(&owner, CRect(0, 0, 31, 41));
    line.SetIndex(0);

    // Dragging the end from (30, 40) to (30, 0): 30 units.
    const CPoint end = line.GetHandlePoint(2);
    EXPECT_EQ(CPoint(30, 40), end);
    // Handles count from one, so handle 2 is the end vertex; the line now runs from (0, 0) to (30,
    // 0).
    ASSERT_TRUE(line.MoveHandle(2, end, end, CPoint(30, 0)));
    EXPECT_DOUBLE_EQ(30.0, line.GetValue());

    // Moving the whole line keeps the value, also off the image.
    const CRect start = line.GetRect();
    // The shift is the difference of the two points, (-200 - 10, -300 - 10) = (-210, -310), added
    // to both vertices without clipping.
    ASSERT_TRUE(line.Move(start, CPoint(10, 10), CPoint(-200, -300)));
    EXPECT_EQ((Pts{{-210, -310}, {-180, -310}}), Pairs(line.GetPoints()));
    EXPECT_DOUBLE_EQ(30.0, line.GetValue());

    // A new unit counts once the owner asks the measure to update.
    const CString millimetres = line.GetUnitText();
    Calibrate(owner.system, 0.5, CCoordinateSystem::unitCentimeter);
    // The measure keeps its computed value: recalibrating the system alone changes nothing until
    // UpdateLength, which then gives 30 pixels * 0.5 = 15.
    EXPECT_DOUBLE_EQ(30.0, line.GetValue());
    line.UpdateLength(&owner.system);
    EXPECT_DOUBLE_EQ(15.0, line.GetValue());
    EXPECT_EQ(UnitText(owner.system), line.GetUnitText());
    EXPECT_NE(millimetres, line.GetUnitText());
    line.UpdateLength(nullptr);
    EXPECT_DOUBLE_EQ(30.0, line.GetValue()) << "without a coordinate system: image pixels";

    // The record holds only the vertices; loading recomputes in the owner's system.
    COStreamText out;
    line.WriteObject(&out);
    // Recalibrating between writing and reading tells a recomputed value from a stored one: 30
    // pixels * 2.0 = 60, whereas the line held 30 when it was written.
    Calibrate(owner.system, 2.0, CCoordinateSystem::unitInch);
    CIStreamText in;
    in.OpenFromString(out.GetString(), "t");
    std::unique_ptr<AnaObject> loaded;
    ASSERT_TRUE(AnaObject::ReadObject(&owner, &in, loaded));
    auto* again = dynamic_cast<CMeasureLineObj*>(loaded.get());
    ASSERT_NE(nullptr, again);
    EXPECT_DOUBLE_EQ(60.0, again->GetValue());
    EXPECT_EQ(UnitText(owner.system), again->GetUnitText());
}

TEST(MeasureObj, AngleTakesItsThirdPointBeforeTheApex)
{
    MeasureOwner owner;
    // A one-pixel rectangle puts both vertices on (10, 10), as at the start of a drag; moving
    // handle 2 then leaves the apex at (10, 10) and one arm to (30, 10).
    CMeasureAngleObj angle(&owner, CRect(10, 10, 11, 11));
    angle.SetIndex(1);
    const CPoint handle = angle.GetHandlePoint(2);
    ASSERT_TRUE(angle.MoveHandle(2, handle, CPoint(10, 10), CPoint(30, 10)));
    EXPECT_TRUE(angle.TestState(AnaObject::e_StateDegenerate)) << "two vertices";
    EXPECT_DOUBLE_EQ(0.0, angle.GetAngle());

    // The return value is the one-based position of the new vertex: 1 here, because it goes in
    // front so that the apex becomes the middle vertex, and 4 for the later point at the end.
    EXPECT_EQ(1, angle.AddPoint(POINT{10, 30}));
    EXPECT_EQ((Pts{{10, 30}, {10, 10}, {30, 10}}), Pairs(angle.GetPoints()));
    EXPECT_FALSE(angle.TestState(AnaObject::e_StateDegenerate));
    EXPECT_NEAR(90.0, angle.GetAngle(), 1e-9);
    EXPECT_EQ(CString("M2"), angle.GetName(true));

    Recording rec;
    angle.Draw(&rec.dc, false, false);
    const std::string caption = std::string("M2: 90.00 ") + win::DegreeSign();
    EXPECT_TRUE(rec.HasText(caption)) << caption;

    // A fourth point is appended.
    EXPECT_EQ(4, angle.AddPoint(POINT{50, 50}));
    EXPECT_EQ((Pts{{10, 30}, {10, 10}, {30, 10}, {50, 50}}), Pairs(angle.GetPoints()));

    // From the registry: no vertices, angle 0, degenerate; a loaded angle measures at once.
    std::unique_ptr<AnaObject> empty(CMeasureAngleObj::GetClassInfoStatic().Create(&owner, 0));
    EXPECT_TRUE(empty->TestState(AnaObject::e_StateDegenerate));
    CIStreamText in;
    COStreamText out;
    // The record now holds four vertices, yet the loaded angle is still 90 degrees, so the
    // appended fourth does not take part in it.
    angle.WriteObject(&out);
    in.OpenFromString(out.GetString(), "t");
    std::unique_ptr<AnaObject> loaded;
    ASSERT_TRUE(AnaObject::ReadObject(&owner, &in, loaded));
    ASSERT_NE(nullptr, dynamic_cast<CMeasureAngleObj*>(loaded.get()));
    EXPECT_NEAR(90.0, static_cast<CMeasureAngleObj*>(loaded.get())->GetAngle(), 1e-9);
}

TEST(MeasureObj, ArcSpansTheSmallerAngle)
{
    // Arms from the apex (50, 50) to the right and upwards, given in either order: the arc always
    // runs counter-clockwise from the right arm to the upper one, over the 90-degree side.
    struct Case
    {
        POINT first, third;
    };
    const Case cases[] = {{{80, 50}, {50, 20}}, {{50, 20}, {80, 50}}};
    for (const Case& c : cases)
    {
        MeasureOwner owner;
        CMeasureAngleObj angle(&owner, CRect(50, 50, 51, 51));
        // The end points are the apex and the third vertex; AddPoint then puts the first in front,
        // giving the order first, apex, third.
        angle.SetEndPoints(POINT{50, 50}, c.third);
        angle.AddPoint(c.first);
        ASSERT_EQ(3, angle.GetPointCount());
        EXPECT_NEAR(90.0, angle.GetAngle(), 1e-9);
        // The arc's radius is 15, half the 30-pixel arms, so its square spans 50 - 15 to 50 + 15
        // on both axes.
        EXPECT_EQ(CRect(35, 35, 65, 65), angle.GetArcRect());
        CRect bounds;
        angle.GetBoundingRect(bounds, nullptr);
        CRect joined;
        // The union equals bounds only if the square already lies inside. The vertices alone span
        // x 50 to 80 and y 20 to 50, so the square reaches beyond them to the left and below.
        joined.UnionRect(bounds, CRect(35, 35, 65, 65));
        EXPECT_EQ(joined, bounds) << "the bounding rectangle holds the arc";

        Recording rec;
        angle.Draw(&rec.dc, false, false);
        const auto arcs = rec.OfKind(gdi::Primitive::Kind::Arc);
        ASSERT_EQ(1u, arcs.size());
        // The arc's start lies on the right arm and its end on the upper one, for both orders of
        // the vertices. Swapped, they would describe the 270-degree remainder.
        EXPECT_EQ(80, arcs[0]->points[0].x);
        EXPECT_EQ(50, arcs[0]->points[0].y);
        EXPECT_EQ(50, arcs[0]->points[1].x);
        EXPECT_EQ(20, arcs[0]->points[1].y);

        // On pixels: the arc passes the upper right diagonal, not the lower left.
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 100;
        // A negative height makes the bitmap top-down, so pixel (x, y) is found at bits[y * 100 +
        // x]; 32-bit rows need no padding.
        info.bmiHeader.biHeight = -100;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bitsPointer = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bitsPointer, nullptr, 0);
        ASSERT_NE(nullptr, bitmap);
        const auto* bits = static_cast<const uint32_t*>(bitsPointer);
        CDC dc;
        dc.Attach(CreateCompatibleDC(nullptr));
        HGDIOBJ old = dc.SelectObject(bitmap);
        dc.FillSolidRect(0, 0, 100, 100, RGB(255, 255, 255));
        angle.DrawShape(&dc, false, false);
        // GDI may batch drawing calls, so they are flushed before the bitmap's memory is read
        // directly.
        GdiFlush();
        // Looking at the 3 by 3 neighbourhood allows for rounding of the curve, and the mask drops
        // the unused high byte. The point must lie at least one pixel inside the bitmap.
        const auto blackNear = [&](int x, int y)
        {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((bits[(y + dy) * 100 + x + dx] & 0xFFFFFF) == 0)
                        return true;
            return false;
        };
        // At 45 degrees a radius of 15 gives an offset of about 10.6 on each axis, so the arc
        // passes near (60.6, 39.4). The other two points lie on the same circle, but on its larger
        // part.
        EXPECT_TRUE(blackNear(60, 39));
        EXPECT_FALSE(blackNear(39, 60));
        EXPECT_FALSE(blackNear(39, 39));
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        dc.SelectObject(old);
        DeleteObject(bitmap);
    }
}

TEST(MeasureObj, HandlesAreFixedSquaresWithCrosses)
{
    MeasureOwner owner;
    CMeasureLineObj line(&owner, CRect(20, 20, 41, 21));
    // The square reaches five pixels to each side of the vertex: 20 - 5 = 15 up to the exclusive
    // edge 20 + 5 + 1 = 26, eleven pixels wide.
    EXPECT_EQ(CRect(15, 15, 26, 26), line.GetHandleRect(1));
    EXPECT_EQ(CRect(35, 15, 46, 26), line.GetHandleRect(2));

    Recording handles;
    line.DrawHandles(&handles.dc, RGB(255, 0, 0));
    const auto squares = handles.OfKind(gdi::Primitive::Kind::Rectangle);
    ASSERT_EQ(2u, squares.size());
    // The drawn outline starts one pixel inside the handle rectangle at the left and top, 16
    // against 15, but keeps its right and bottom of 26.
    EXPECT_EQ(16, squares[0]->rect.left);
    EXPECT_EQ(16, squares[0]->rect.top);
    EXPECT_EQ(26, squares[0]->rect.right);
    EXPECT_EQ(26, squares[0]->rect.bottom);
    EXPECT_EQ(2, squares[0]->pen.width);
    EXPECT_EQ(RGB(255, 0, 0), squares[0]->pen.color);
    EXPECT_EQ(static_cast<UINT>(BS_NULL), squares[0]->brush.style);

    // Each cross: the square shrunk by one, corner to corner, in black.
    Recording shape;
    line.DrawShape(&shape.dc, false, false);
    // Only thin black two-point lines are collected, which keeps polylines of another colour or
    // width out of the comparison.
    std::vector<std::pair<POINT, POINT>> black;
    for (const gdi::Primitive* p : shape.OfKind(gdi::Primitive::Kind::Polyline))
        if (p->pen.color == RGB(0, 0, 0) && p->points.size() == 2 && p->pen.width <= 1)
            black.emplace_back(p->points[0], p->points[1]);
    // The direction counts: a diagonal drawn from its other end would not be found.
    const auto has = [&](POINT a, POINT b)
    {
        for (const auto& [p, q] : black)
            if (p.x == a.x && p.y == a.y && q.x == b.x && q.y == b.y)
                return true;
        return false;
    };
    // Shrinking 15 to 26 by one on each side gives 16 to 25, and 35 to 46 for the second handle
    // gives 36 to 45.
    EXPECT_TRUE(has({16, 16}, {25, 25}));
    EXPECT_TRUE(has({16, 25}, {25, 16}));
    EXPECT_TRUE(has({36, 16}, {45, 25}));
    EXPECT_TRUE(has({36, 25}, {45, 16}));
}
} // namespace quarnet
