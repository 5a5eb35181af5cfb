// The linked rectangles of the area subtraction on their own: what a point hits, how handles and
// moves stay inside the cells, and that a resize carries over to the partner.
#include "korvalis/filters/SubtractTracker.h"

#include <gtest/gtest.h>

namespace quarnet
{
namespace
{
struct Pair
{
    SubtractTracker a, b;
    Pair()
    {
        a.cell = CRect(10, 10, 110, 90);
        b.cell = CRect(130, 10, 230, 90);
        a.rect = CRect(30, 30, 70, 60);
        b.rect = CRect(160, 20, 200, 50);
        a.partner = &b;
        b.partner = &a;
    }
};

TEST(SubtractTracker, HitTestTriesHandleSquaresInOrderThenTheInside)
{
    Pair p;
    struct Case
    {
        CPoint point;
        bool handles;
        int hit;
    };
    const Case cases[] = {
        {{30, 30}, true, 1},  // top-left
        {{50, 30}, true, 2},  // top
        {{70, 30}, true, 3},  // top-right
        {{70, 45}, true, 4},  // right
        {{70, 60}, true, 5},  // bottom-right
        {{50, 60}, true, 6},  // bottom
        {{30, 60}, true, 7},  // bottom-left
        {{30, 45}, true, 8},  // left
        {{23, 23}, true, 1},  // the square reaches 7 pixels out
        {{22, 23}, true, 0},  // and no further
        {{77, 67}, true, 5},
        {{78, 67}, true, 0},
        {{50, 45}, true, -1}, // inside, between the handles
        {{30, 30}, false, -1},
        {{23, 23}, false, 0},
        {{69, 59}, false, -1},
        {{70, 59}, false, 0}, // the right and bottom edges are outside
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.a.HitTest(c.point, c.handles), c.hit) << c.point.x << "," << c.point.y << " " << c.handles;
}

TEST(SubtractTracker, AResizeCarriesOverToThePartnerAtItsOwnPlace)
{
    Pair p;
    p.a.BeginTrack(CPoint(70, 45));
    EXPECT_EQ(p.a.activeHandle, 3);
    EXPECT_EQ(p.b.activeHandle, 3);
    p.a.TrackTo(p.a.activeHandle, CPoint(90, 47));
    EXPECT_EQ(p.a.rect, CRect(30, 30, 90, 60));
    EXPECT_EQ(p.b.rect, CRect(160, 20, 220, 50));
    // Past the point where the partner would leave its cell the edge stops.
    p.a.TrackTo(p.a.activeHandle, CPoint(200, 47));
    EXPECT_EQ(p.b.rect.right, p.b.cell.right);
    EXPECT_EQ(p.a.rect.right, 100);
    // Dragging a handle across the opposite edge inverts until the drag ends.
    p.a.TrackTo(p.a.activeHandle, CPoint(20, 47));
    EXPECT_GT(p.a.rect.left, p.a.rect.right);
    p.a.Normalize();
    EXPECT_EQ(p.a.rect, CRect(20, 30, 30, 60));
    EXPECT_EQ(p.b.rect, CRect(150, 20, 160, 50));
}

TEST(SubtractTracker, AMoveKeepsTheGrabPointAndStaysInItsCellWhileThePartnerStays)
{
    Pair p;
    p.b.BeginTrack(CPoint(170, 30));
    ASSERT_EQ(p.b.activeHandle, SubtractTracker::kMove);
    EXPECT_EQ(p.b.grabOffset, CPoint(10, 10));
    p.b.TrackTo(SubtractTracker::kMove, CPoint(180, 45));
    EXPECT_EQ(p.b.rect, CRect(170, 35, 210, 65));
    p.b.TrackTo(SubtractTracker::kMove, CPoint(500, -50));
    EXPECT_EQ(p.b.rect, CRect(190, 10, 230, 40));
    EXPECT_EQ(p.a.rect, CRect(30, 30, 70, 60));
    EXPECT_EQ(p.b.GetLocalRect(), CRect(60, 0, 100, 30));
    EXPECT_EQ(p.b.GetInvalidRect(), CRect(186, 6, 234, 44));
}

} // namespace
} // namespace quarnet
