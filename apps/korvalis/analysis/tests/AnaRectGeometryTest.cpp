// Shape geometry without objects: the handle grid through turned and mirrored views, handle drags
// across the opposite edge, the rectangle and ellipse hit tests, the rotation handle and the
// stored shape record.
#include "korvalis/analysis/AnaRectGeometry.h"

#include "basalt/CheckedReader.h"
#include "basalt/ImageTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quarnet
{
namespace
{
ImageTransform Turned(int m11, int m12, int m21, int m22)
{
    ImageTransform t;
    t.m_transform = TRUE;
    t.m_m11 = m11;
    t.m_m12 = m12;
    t.m_m21 = m21;
    t.m_m22 = m22;
    return t;
}

TEST(AnaRectGeometry, HandleGridNumbersAndTheirPlacesInTurnedViews)
{
    // The numbering of the grid cells.
    const int expected[3][3] = {{5, 6, 7}, {8, 0, 1}, {2, 3, 4}}; // [column][row]
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
        {
            EXPECT_EQ(RectHandleFromCell(c, r), expected[c][r]);
            int column = -1, row = -1;
            RectHandleCell(expected[c][r], column, row);
            EXPECT_EQ(column, c);
            EXPECT_EQ(row, r);
        }

    // A quarter turn clockwise (x' = -y, y' = x): the image's top edge shows at the view's right.
    const ImageTransform quarter = Turned(0, 1, -1, 0);
    EXPECT_EQ(RectHandleToView(&quarter, 8), 3);
    EXPECT_EQ(RectHandleToView(&quarter, 3), 1);
    EXPECT_EQ(RectHandleToView(&quarter, 5), 2);
    // A horizontal mirror swaps left and right.
    const ImageTransform mirror = Turned(-1, 0, 0, 1);
    EXPECT_EQ(RectHandleToView(&mirror, 3), 6);
    EXPECT_EQ(RectHandleToView(&mirror, 2), 5);
    EXPECT_EQ(RectHandleToView(&mirror, 1), 1);
    // Both ways are inverse for every orientation; without a transform nothing changes.
    for (const ImageTransform& t : {quarter, mirror, Turned(-1, 0, 0, -1), Turned(0, -1, 1, 0), Turned(0, 1, 1, 0)})
        for (int h = 1; h <= 8; ++h)
            EXPECT_EQ(RectHandleFromView(&t, RectHandleToView(&t, h)), h);
    for (int h = 0; h <= 8; ++h)
        EXPECT_EQ(RectHandleToView(nullptr, h), h);

    EXPECT_EQ(RectHandleCursorId(3), 32644);
    EXPECT_EQ(RectHandleCursorId(8), 32645);
    EXPECT_EQ(RectHandleCursorId(2), 32643);
    EXPECT_EQ(RectHandleCursorId(5), 32642);
    EXPECT_EQ(RectHandlePosition(CRect(10, 20, 31, 41), 1), CPoint(20, 40));
    EXPECT_EQ(RectHandlePosition(CRect(10, 20, 31, 41), 2), CPoint(30, 20));
}

TEST(AnaRectGeometry, HandleDragsAcrossTheOppositeEdgeMirrorTheHandle)
{
    struct Row
    {
        int handle, dx, dy;
        CRect expected;
        int expectedHandle;
    } rows[] = {
        {1, 0, 0, CRect(10, 10, 20, 20), 1},    // pressed and released: nothing changes
        {1, 0, 5, CRect(10, 10, 20, 25), 1},    // bottom down
        {1, 0, -9, CRect(10, 10, 20, 11), 1},   // one row left
        {1, 0, -15, CRect(10, 4, 20, 11), 8},   // bottom dragged above the top: now the top handle
        {3, -14, 0, CRect(5, 10, 11, 20), 6},   // right over left
        {4, -14, -12, CRect(5, 7, 11, 11), 5},  // corner over both
        {5, 3, 3, CRect(13, 13, 20, 20), 5},    // top-left inwards
        {7, 12, 0, CRect(19, 10, 23, 20), 4},   // bottom-left over the right edge
    };
    for (const Row& row : rows)
    {
        CRect rect(10, 10, 20, 20);
        const int handle = DragRectHandle(rect, row.handle, row.dx, row.dy);
        EXPECT_EQ(rect, row.expected) << row.handle << " " << row.dx << " " << row.dy;
        EXPECT_EQ(handle, row.expectedHandle) << row.handle << " " << row.dx << " " << row.dy;
    }
}

TEST(AnaRectGeometry, NarrowRectanglesAndEllipsesAreHitAsSpecified)
{
    // A rectangle 3 pixels wide is hit 2 pixels outside its left and right edges.
    const CRect narrow = WidenForHitTest(CRect(10, 10, 13, 50));
    EXPECT_EQ(narrow, CRect(8, 10, 15, 50));
    int distance = -1;
    EXPECT_TRUE(HitTestRectShape(narrow, CPoint(8, 30), distance));
    EXPECT_TRUE(HitTestRectShape(narrow, CPoint(14, 30), distance));
    EXPECT_FALSE(HitTestRectShape(narrow, CPoint(7, 30), distance));
    EXPECT_FALSE(HitTestRectShape(narrow, CPoint(15, 30), distance));
    EXPECT_TRUE(HitTestRectShape(CRect(0, 0, 100, 100), CPoint(30, 96), distance));
    EXPECT_EQ(distance, 4);

    // Ellipse in (0, 0, 20, 10): centre (10, 5), half-axes 10 and 5.
    struct Row
    {
        int x, y;
        bool hit;
        int distance; // -1: left untouched
    } rows[] = {
        {10, 5, true, -1}, // the centre
        {10, 1, true, 1},  // straight above: b - r = 1
        {10, 0, false, 0}, // on the top edge: b is not above r
        {19, 5, true, 1},  // on the axis: B = a = 10
        {20, 5, true, 0},
        {21, 5, false, 0},
        {14, 8, true, 2},  // u = 5.547, A = 4, B = sqrt(41) = 6.40, r = 5
        {18, 9, false, 0},
    };
    for (const Row& row : rows)
    {
        int d = -1;
        EXPECT_EQ(HitTestEllipseShape(CRect(0, 0, 20, 10), CPoint(row.x, row.y), d), row.hit) << row.x << "," << row.y;
        if (row.hit)
        {
            EXPECT_EQ(d, row.distance) << row.x << "," << row.y;
        }
    }
    // A flat ellipse is hit only at its centre.
    int d = -1;
    EXPECT_FALSE(HitTestEllipseShape(CRect(0, 5, 20, 5), CPoint(11, 5), d));
    EXPECT_TRUE(HitTestEllipseShape(CRect(0, 5, 20, 5), CPoint(10, 5), d));

    const std::vector<POINT> concave = {{0, 0}, {20, 0}, {20, 20}, {10, 5}, {0, 20}};
    EXPECT_TRUE(PointInPolygon(concave, CPoint(3, 5)));
    EXPECT_FALSE(PointInPolygon(concave, CPoint(10, 15)));
    EXPECT_FALSE(PointInPolygon({{0, 0}, {5, 5}}, CPoint(1, 1)));
}

TEST(AnaRectGeometry, RotationAnchorSkipsCrowdedVerticesAndTheHandleLiesOutward)
{
    EXPECT_EQ(FindRotationAnchor({{0, 0}, {20, 0}, {20, 20}, {0, 20}}), 0);
    // Vertices 0 and 1 lie 3 pixels from a neighbour (squared 9): vertex 2 is the first usable.
    EXPECT_EQ(FindRotationAnchor({{0, 0}, {3, 0}, {30, 0}, {30, 30}, {0, 3}}), 2);
    // Every vertex that close: no rotation handle.
    EXPECT_EQ(FindRotationAnchor({{0, 0}, {3, 0}, {3, 3}, {0, 3}}), -1);
    // A squared distance of 16 is the smallest that qualifies.
    EXPECT_EQ(FindRotationAnchor({{0, 0}, {4, 0}, {0, 4}}), 0);
    EXPECT_EQ(FindRotationAnchor({{0, 0}, {1, 1}}), -1);

    // The corner of a square: the bisector, away from the centre.
    EXPECT_EQ(RotationHandlePoint({0, 0}, {0, 20}, {20, 0}, {10, 10}), CPoint(-11, -11));
    // A vertex on a straight edge: the perpendicular, on the side away from the centroid.
    EXPECT_EQ(RotationHandlePoint({10, 0}, {0, 0}, {20, 0}, {10, 10}), CPoint(10, -15));
    EXPECT_EQ(PointsCentroid({{0, 0}, {3, 0}, {3, 4}}), CPoint(2, 1));

    const std::vector<POINT> turned = RotatePoints({{10, 0}, {0, 0}}, 0, 0, M_PI / 2);
    EXPECT_EQ(turned[0].x, 0);
    EXPECT_EQ(turned[0].y, 10);
    EXPECT_EQ(turned[1].x, 0);
}

TEST(AnaRectGeometry, ShapeRecordsNeedTheirWholeLengthAndSaneCounts)
{
    ShapeRecord rect;
    rect.type = 9;
    rect.rect = CRect(3, 4, 30, 40);
    std::vector<uint8_t> bytes = WriteShapeRecord(rect);
    ASSERT_EQ(bytes.size(), 24u);
    ShapeRecord read;
    ASSERT_TRUE(ParseShapeRecord(bytes.data(), bytes.size(), read));
    EXPECT_EQ(read.type, 9);
    EXPECT_EQ(read.rect, CRect(3, 4, 30, 40));
    EXPECT_FALSE(ParseShapeRecord(bytes.data(), 23, read));

    ShapeRecord polygon;
    polygon.type = 11;
    polygon.vertices = {{1, 2}, {30, 2}, {15, 25}};
    bytes = WriteShapeRecord(polygon);
    ASSERT_EQ(bytes.size(), 28u + 8 * 3);
    ASSERT_TRUE(ParseShapeRecord(bytes.data(), bytes.size(), read));
    EXPECT_EQ(read.type, 11);
    ASSERT_EQ(read.vertices.size(), 3u);
    EXPECT_EQ(read.vertices[2].x, 15);
    EXPECT_EQ(read.rect, CRect(1, 2, 31, 26));
    EXPECT_FALSE(ParseShapeRecord(bytes.data(), bytes.size() - 1, read)); // 28 + 8n is required

    // Hostile fields, each in an otherwise valid record.
    struct Row
    {
        size_t offset;
        uint32_t value;
        const char* what;
    } rows[] = {
        {20, 0xFFFFFFFFu, "negative count"},
        {20, 0x7FFFFFFFu, "count beyond the record"},
        {20, 4, "count one beyond the record"},
        {20, 2, "too few vertices for a polygon"},
        {0, 3, "a line's type id"},
        {0, 0x80000000u, "a negative type id"},
        {24, 0x7FFFFFFFu, "a coordinate beyond any image"},
    };
    for (const Row& row : rows)
    {
        std::vector<uint8_t> bad = bytes;
        StoreU32(bad.data() + row.offset, row.value, false);
        EXPECT_FALSE(ParseShapeRecord(bad.data(), bad.size(), read)) << row.what;
    }
    ShapeRecord empty;
    empty.type = 8;
    empty.rect = CRect(5, 5, 5, 20);
    bytes = WriteShapeRecord(empty);
    EXPECT_FALSE(ParseShapeRecord(bytes.data(), bytes.size(), read));
    EXPECT_FALSE(ParseShapeRecord(nullptr, 24, read));
}
} // namespace
} // namespace quarnet
