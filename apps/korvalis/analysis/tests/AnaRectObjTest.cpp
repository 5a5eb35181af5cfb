// Rectangle, ellipse and polygon objects: handles through zoomed and turned views, normalising
// drags, hit tests of narrow shapes, captions, scan lines, rotation and Flip Horizontal of polygon
// areas, the stored shape, areas from area records and the clip rectangle's bitmap copy.
#include "korvalis/analysis/AnaClipRectObj.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaRectGeometry.h"

#include "afx/Clipboard.h"
#include "afx/Cursor.h"
#include "afx/WinApp.h"
#include "basalt/CheckedReader.h"
#include "basalt/DIBWrapper.h"
#include "basalt/IStreamText.h"
#include "basalt/ImageTransform.h"
#include "basalt/OStreamText.h"
#include "gdi/DC.h"
#include "gdi/Gdi.h"

#include "PlainObjectOwner.h"
#include "testsupport/Seeds.h"
#include "TestClasses.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
// Read and the key test both call this before they look a class up by its key, so neither depends
// on another test having run first. It therefore runs several times in one process.
void RegisterAreaClasses()
{
    for (const AnaObjectClassInfo* info : {&AnaHistObj::GetRectClassInfo(), &AnaHistObj::GetEllipseClassInfo(),
                                           &AnaHistObj::GetCircleClassInfo(), &AnaHistObj::GetPolygonClassInfo()})
        RegisterAnaObjectClass(info);
}

// An owner whose view shows the 64 x 64 thermogram through an image transform.
class TransformOwner : public test::PlainObjectOwner
{
public:
    // Handle numbering gets this transform through GetImageTransform, and the mapping overrides
    // below use the same one. The two must agree, or a handle would be drawn at one edge and drag
    // another.
    ImageTransform transform;
    ImageTransform* GetImageTransform() override { return &transform; }
    void ImageToViewRect(CRect& out, const CRect& r) override { out = transform.ImageToView(r, ImageTransform::kMapAll); }
    void ImageToViewPoint(CPoint& out, const CPoint& p) override { out = transform.ImageToView(p, ImageTransform::kMapAll); }
    void ViewToImageRect(CRect& out, const CRect& r) override { out = transform.ViewToImage(r, ImageTransform::kMapAll); }
    void ViewToImagePoint(CPoint& out, const CPoint& p) override { out = transform.ViewToImage(p, ImageTransform::kMapAll); }
    // This owner has no zoom, so one image pixel is one view pixel and the pixel-centre mappings
    // can be the plain point mappings.
    void ViewToImagePixelCenter(CPoint& out, const CPoint& p) override { ViewToImagePoint(out, p); }
    void ImageToViewPixelCenter(CPoint& out, const CPoint& p) override { ImageToViewPoint(out, p); }

    // A quarter turn clockwise: the image's top edge shows at the view's right.
    void TurnQuarter()
    {
        transform.m_transform = TRUE;
        transform.m_m11 = 0;
        transform.m_m12 = 1;
        transform.m_m21 = -1;
        transform.m_m22 = 0;
        transform.SetImageSize(64, 64);
        // The matrix must be set before this line, because the offset comes from the turned image
        // rectangle. With x' = -y and y' = x the 64 x 64 image lands on x from -64 to 0, so its
        // top-left corner is (-64, 0). Taking that off moves the view back to start at (0, 0).
        transform.m_offset = transform.ImageToView(CRect(0, 0, 64, 64), ImageTransform::kMapRotate).TopLeft();
    }
};

// Returns what the object writes of itself. The string is empty for an object that is not
// persistent, which the clip rectangle test relies on.
std::string Text(const AnaObject& object)
{
    COStreamText out;
    object.WriteObject(&out);
    return std::string(out.GetString().GetString());
}

// Parses one object from the text. The result of ReadObject is not passed on: a failed read shows
// as a null pointer, which the callers catch after their dynamic_cast, since casting null gives
// null again. The caller owns the object.
std::unique_ptr<AnaObject> Read(AnaObjectOwner* owner, const std::string& text)
{
    RegisterAreaClasses();
    CIStreamText in;
    in.OpenFromString(text.c_str(), "test");
    std::unique_ptr<AnaObject> object;
    AnaObject::ReadObject(owner, &in, object);
    return object;
}

// Gives the system cursor number, such as 32645 for the vertical and 32644 for the horizontal
// sizing arrow, or 0 for a cursor that is not a standard one.
int CursorId(HCURSOR cursor)
{
    return afx::StandardCursorId(cursor);
}

// The view is at zoom 2, so mouse distances are halved before they reach the rectangle. The third
// and fourth arguments of MoveHandle are the start and the current mouse position. The handle
// passed stays 1 for the whole drag, even while GetDraggedHandle reports another.
TEST(AnaRectObj, HandleDragsNormaliseAndDoNotAccumulate)
{
    CWinApp app{"AnaRectObjTest"};
    test::PlainObjectOwner owner;
    owner.zoom = 2;
    AnaHistObj area(&owner, 0, e_HistRect, CRect(10, 10, 20, 20));
    ASSERT_EQ(area.GetHandleCount(), 8);
    const CPoint bottom = area.GetHandlePoint(1);
    // The view rectangle is (20, 20, 40, 40). The handle sits at the middle column 30 and on the
    // last row inside, 40 - 1 = 39.
    EXPECT_EQ(bottom, CPoint(30, 39));
    EXPECT_EQ(CursorId(area.GetHandleCursor(1)), 32645);

    // Pressed and released without a move: the rectangle stays.
    area.PrepareHandle(1);
    // PrepareHandle must come first: it fixes the rectangle that the following MoveHandle calls
    // start from.
    EXPECT_TRUE(area.MoveHandle(1, bottom, bottom, bottom));
    EXPECT_EQ(area.GetRect(), CRect(10, 10, 20, 20));
    // Dragged above the top edge: the drag continues as the top handle's, normalised.
    EXPECT_TRUE(area.MoveHandle(1, bottom, bottom, CPoint(30, 9)));
    EXPECT_EQ(area.GetRect(), CRect(10, 4, 20, 11));
    EXPECT_EQ(area.GetDraggedHandle(), 8);
    // Each step of the same drag starts from the rectangle the drag began with.
    EXPECT_TRUE(area.MoveHandle(1, bottom, bottom, CPoint(30, 11)));
    EXPECT_EQ(area.GetRect(), CRect(10, 5, 20, 11));
    // Six view pixels down are three in the image: the bottom goes from 20 to 23 and the handle is
    // the bottom one again. The sideways pixel has no effect, as handle 1 moves only the bottom
    // edge.
    EXPECT_TRUE(area.MoveHandle(1, bottom, bottom, CPoint(31, 45)));
    EXPECT_EQ(area.GetRect(), CRect(10, 10, 20, 23));
    EXPECT_EQ(area.GetDraggedHandle(), 1);
    // The stored corner pixels follow.
    ASSERT_EQ(area.GetPointCount(), 2);
    // The second stored point is the last pixel inside, so it is one less than the exclusive
    // bottom: 23 - 1 = 22.
    EXPECT_EQ(area.GetPoints()[1].y, 22);
}

TEST(AnaRectObj, HandlesInAQuarterTurnedViewShowAndMoveTheEdgeDrawnThere)
{
    CWinApp app{"AnaRectObjTest"};
    TransformOwner owner;
    owner.TurnQuarter();
    AnaHistObj area(&owner, 0, e_HistRect, CRect(10, 20, 30, 40));
    const CRect view = area.GetViewRect(false);
    // Image rows 20 to 40 become view columns 64 - 40 = 24 to 64 - 20 = 44, and image columns 10
    // to 30 become view rows 10 to 30.
    EXPECT_EQ(view, CRect(24, 10, 44, 30));
    // The handle drawn at the middle of the view's right edge is the image's top handle.
    int atRight = 0;
    // Searches by position rather than by number, so the check covers where a handle is drawn and
    // not just how the numbers are converted. The point sought is (43, 20).
    for (int h = 1; h <= 8; ++h)
        if (area.GetHandlePoint(h) == CPoint(view.right - 1, (view.top + view.bottom) / 2))
            atRight = h;
    ASSERT_EQ(atRight, 8);
    // The cursor follows the view: the image's top handle gets the horizontal arrow, because its
    // edge is upright on the screen.
    EXPECT_EQ(CursorId(area.GetHandleCursor(atRight)), 32644);
    EXPECT_EQ(area.ToViewHandle(8), 3);
    EXPECT_EQ(area.FromViewHandle(3), 8);
    // Dragging it 5 view pixels to the right moves the image's top edge 5 pixels up.
    const CPoint p = area.GetHandlePoint(atRight);
    area.PrepareHandle(atRight);
    // MoveHandle takes the image's handle number, 8, together with view points. Since x' = -y, +5
    // in view x is -5 in image y, and the top goes from 20 to 15 while the bottom stays at 40.
    EXPECT_TRUE(area.MoveHandle(atRight, p, p, CPoint(p.x + 5, p.y)));
    EXPECT_EQ(area.GetRect(), CRect(10, 15, 30, 40));
}

TEST(AnaRectObj, HitTestsWidenNarrowShapesAndFollowTheEllipseAndPolygon)
{
    test::PlainObjectOwner owner;
    // Three pixels wide, the rectangle is widened by 2 on the left and right for the hit test, to
    // columns 8 up to but not including 15. Hence 8 and 14 hit while 7 and 15 miss.
    AnaHistObj narrow(&owner, 0, e_HistRect, CRect(10, 10, 13, 30));
    int distance = -1;
    EXPECT_TRUE(narrow.HitTest(CPoint(8, 20), distance));
    EXPECT_TRUE(narrow.HitTest(CPoint(14, 20), distance));
    EXPECT_FALSE(narrow.HitTest(CPoint(7, 20), distance));
    EXPECT_FALSE(narrow.HitTest(CPoint(15, 20), distance));

    // The ellipse's view rectangle loses its last column and row: (0, 0, 20, 10).
    AnaHistObj ellipse(&owner, 0, e_HistEllipse, CRect(0, 0, 21, 11));
    EXPECT_EQ(ellipse.GetViewRect(false), CRect(0, 0, 20, 10));
    // The centre is (10, 5) and the half-axes are 10 and 5. The point lies 4 above the centre, so
    // the distance to the outline is 5 - 4 = 1.
    EXPECT_TRUE(ellipse.HitTest(CPoint(10, 1), distance));
    EXPECT_EQ(distance, 1);
    // Inside the rectangle but outside the ellipse: 0.9² + 0.8² = 1.45 is more than 1.
    EXPECT_FALSE(ellipse.HitTest(CPoint(1, 1), distance));
    // An ellipse reports a rectangle one pixel larger on every side than the one it was made with.
    // Code that hands this rectangle back to the object has to allow for that.
    EXPECT_EQ(ellipse.GetRect(), CRect(-1, -1, 22, 12));
    AnaHistObj circle(&owner, 0, e_HistCircle, CRect(0, 0, 21, 11));
    // The circle is squared to the shorter side and centred: the view rectangle (0, 0, 20, 10)
    // gives a side of 10, from column 5 to 15.
    EXPECT_EQ(circle.GetViewRect(true), CRect(5, 0, 15, 10));

    const POINT vertices[] = {{0, 0}, {40, 0}, {40, 40}, {20, 10}, {0, 40}};
    AnaHistObj polygon(&owner, 5, vertices);
    distance = -1;
    EXPECT_TRUE(polygon.HitTest(CPoint(20, 2), distance)); // near an edge
    EXPECT_EQ(distance, 2);
    // Reset because a hit inside the polygon leaves the distance as it was. Without this the 2
    // from the test before would still be there.
    distance = -1;
    EXPECT_TRUE(polygon.HitTest(CPoint(8, 12), distance)); // inside, no distance
    EXPECT_EQ(distance, -1);
    EXPECT_FALSE(polygon.HitTest(CPoint(20, 30), distance)); // in the notch
}

TEST(AnaRectObj, NearestPointsAndCaptionPlaces)
{
    test::PlainObjectOwner owner;
    AnaHistObj rect(&owner, 0, e_HistRect, CRect(10, 10, 20, 20));
    AnaObjectAnchor anchor;
    rect.GetNearestPoint(CGeoPoint(15, 0), anchor);
    // The nearest point lies on the outline: (15, 0) drops straight onto the top edge, and (25,
    // 14) goes across to the right edge at 20, the exclusive coordinate and not the last pixel 19.
    EXPECT_EQ(anchor.point, CGeoPoint(15, 10));
    rect.GetNearestPoint(CGeoPoint(25, 14), anchor);
    EXPECT_EQ(anchor.point, CGeoPoint(20, 14));
    AnaHistObj ellipse(&owner, 0, e_HistEllipse, CRect(0, 0, 21, 11));
    ellipse.GetNearestPoint(CGeoPoint(30, 5), anchor);
    EXPECT_DOUBLE_EQ(anchor.point.x, 20);
    EXPECT_DOUBLE_EQ(anchor.point.y, 5);

    // Caption placement compares the room around the object with the size of the whole view, so
    // this must be set before the caption rectangles are asked for.
    owner.totalSize = CSize(400, 300);
    CDC* dc = owner.MeasuringDC();
    const CSize size = rect.GetCaptionSize(dc, CString());
    ASSERT_GT(size.cx, 0);
    const int m = 4; // the margin at the test screen's 96 DPI
    const auto centre = [](const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
    // Room inside: centred on the object.
    AnaHistObj big(&owner, 0, e_HistRect, CRect(10, 10, 200, 100));
    EXPECT_EQ(big.GetCaptionRect(dc).Size(), size);
    // The object's middle is (10 + 200) / 2 = 105. One pixel of slack allows for the halving of
    // odd widths.
    EXPECT_LE(std::abs(centre(big.GetCaptionRect(dc)).x - 105), 1);
    // Too small: below it, where there is more room.
    AnaHistObj small(&owner, 0, e_HistRect, CRect(100, 10, 104, 14));
    // Above the object there are 10 pixels, below it 300 - 14 = 286, so the caption starts one
    // margin under the bottom edge.
    EXPECT_EQ(small.GetCaptionRect(dc).top, 14 + m);
    EXPECT_LE(std::abs(centre(small.GetCaptionRect(dc)).x - 102), 1);
    // As tall as the view: beside it on the wider side, at its middle height.
    AnaHistObj tall(&owner, 0, e_HistRect, CRect(10, 0, 20, 300));
    const CRect side = tall.GetCaptionRect(dc);
    // To the right there are 400 - 20 = 380 pixels, to the left 10, so the caption starts one
    // margin beyond the right edge.
    EXPECT_EQ(side.left, 20 + m);
    EXPECT_LE(std::abs(centre(side).y - 150), 1);

    // The label goes 20 pixels below the caption box, centred on it.
    CRect label(0, 0, 30, 10);
    big.PlaceLabelRect(label);
    const CRect box = big.GetCaptionBox(dc);
    EXPECT_EQ(label.Size(), CSize(30, 10));
    EXPECT_EQ(label.top, box.bottom + 20);
}

TEST(AnaRectObj, ScanLinesInsideTheRectangleAreDrawnOthersKept)
{
    test::PlainObjectOwner owner;
    // The area is 10 wide and 30 high. Marker offsets count from its left edge, or from its top
    // edge when the scan is vertical, so which of them are drawn depends on the direction.
    AnaHistObj area(&owner, 0, e_HistRect, CRect(10, 10, 20, 40));
    for (int offset : {0, 9, 10, -1, 25})
        area.AddMarker(offset);
    std::vector<std::pair<POINT, POINT>> lines;
    area.GetScanLines(CRect(0, 0, 64, 64), lines);
    // Of the five offsets only 0 and 9 lie within the width of 10, giving columns 10 and 19. The
    // lines end at the last pixel inside, row 39.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first.x, 10);
    EXPECT_EQ(lines[0].first.y, 10);
    EXPECT_EQ(lines[0].second.y, 39);
    EXPECT_EQ(lines[1].first.x, 19);
    area.SetVerticalScan(true);
    area.GetScanLines(CRect(0, 0, 64, 64), lines);
    // The list is replaced and not added to, or it would hold six lines here. The height of 30 now
    // admits 0, 9, 10 and 25, and the last lies on row 10 + 25 = 35.
    ASSERT_EQ(lines.size(), 4u); // rows 0, 9, 10 and 25 of 30
    EXPECT_EQ(lines[3].first.y, 35);
    EXPECT_EQ(lines[3].second.x, 19);
    // Bounded to the image: the rows beyond its bottom go.
    area.GetScanLines(CRect(0, 0, 64, 30), lines);
    // Rows 10, 19 and 20 are above the image's bottom at 30, row 35 is not.
    EXPECT_EQ(lines.size(), 3u);
    // Lines that are not drawn keep their markers, even the one at -1, so they can show again when
    // the direction or the area changes.
    EXPECT_EQ(area.GetMarkerCount(), 5);
}

TEST(AnaHistObj, PolygonsRotateAndFlipRectanglesDoNot)
{
    CWinApp app{"AnaRectObjTest"};
    test::PlainObjectOwner owner;
    const POINT square[] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
    AnaHistObj polygon(&owner, 4, square);
    // Four vertices and the rotation handle, which takes the number after the last vertex.
    ASSERT_EQ(polygon.GetHandleCount(), 5);
    EXPECT_EQ(polygon.GetRotationHandle(), 5);
    EXPECT_FALSE(polygon.IsHandleVisible(5));
    EXPECT_TRUE(polygon.IsHandleVisible(4));
    // The handle lies 15 pixels out from vertex 0 along the line away from the centroid. 15 / √2
    // is 10.6, rounded to 11, so (10, 10) gives (-1, -1).
    EXPECT_EQ(polygon.GetHandlePoint(5), CPoint(-1, -1));
    EXPECT_EQ(afx::StandardCursorId(polygon.GetHandleCursor(5)), 0); // the program's own cursor
    EXPECT_NE(polygon.GetHandleCursor(5), nullptr);
    // The handle can be found at its point although IsHandleVisible says no for it.
    EXPECT_EQ(polygon.HitTestHandle(CPoint(-1, -1), true), 5);

    // A quarter turn about the centroid (20, 20).
    polygon.PrepareHandle(5);
    // The angle is the one between the start and the current mouse position as seen from the
    // centroid: from (30, 20) to (20, 30) is 90 degrees. Vertex 0 has the offset (-10, -10), which
    // turns into (10, -10), so it ends at (30, 10).
    EXPECT_TRUE(polygon.MoveHandle(5, CPoint(-1, -1), CPoint(30, 20), CPoint(20, 30)));
    EXPECT_EQ(polygon.GetPoints()[0].x, 30);
    EXPECT_EQ(polygon.GetPoints()[0].y, 10);
    EXPECT_EQ(polygon.GetPoints()[2].x, 10);
    EXPECT_EQ(polygon.GetPoints()[2].y, 30);

    const POINT crowded[] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
    AnaHistObj small(&owner, 4, crowded);
    EXPECT_EQ(small.GetHandleCount(), 4);
    // Handles are numbered from 1, so 0 means there is none. Neighbouring vertices are 3 pixels
    // apart here, too close for an anchor.
    EXPECT_EQ(small.GetRotationHandle(), 0);

    // Flip Horizontal: listed on every area, enabled on polygons only.
    const POINT triangle[] = {{10, 10}, {30, 10}, {30, 20}};
    AnaHistObj flipped(&owner, 3, triangle);
    AnaHistObj rect(&owner, 0, e_HistRect, CRect(10, 10, 20, 20));
    CString key, text;
    // Starts at a value that neither call gives back, so that a flag left unwritten shows up.
    UINT flags = 99;
    ASSERT_TRUE(rect.GetCommandInfo(AnaHistObj::kCommandFlipHorizontal, key, text, flags));
    EXPECT_EQ(key, "QV001277");
    EXPECT_EQ(text, "Flip Horizontal");
    EXPECT_EQ(flags, 2u);
    ASSERT_TRUE(flipped.GetCommandInfo(AnaHistObj::kCommandFlipHorizontal, key, text, flags));
    EXPECT_EQ(flags, 0u);
    // On a rectangle the command is a no-op and must not open a change with the owner either. The
    // polygon below opens and closes exactly one.
    rect.ExecuteCommand(AnaHistObj::kCommandFlipHorizontal);
    EXPECT_EQ(rect.GetRect(), CRect(10, 10, 20, 20));
    EXPECT_EQ(owner.changesBegun, 0);
    flipped.ExecuteCommand(AnaHistObj::kCommandFlipHorizontal);
    EXPECT_EQ(owner.changesBegun, 1);
    EXPECT_EQ(owner.changesEnded, 1);
    // Mirrored about the centroid's column 23.
    EXPECT_EQ(flipped.GetPoints()[0].x, 36);
    EXPECT_EQ(flipped.GetPoints()[1].x, 16);
    EXPECT_EQ(flipped.GetRect(), CRect(16, 10, 37, 21));
    ASSERT_TRUE(flipped.GetCommandInfo(AnaLineObj::kCommandClearCursors, key, text, flags));
    EXPECT_EQ(key, "S0052");

    // A locked area neither moves nor offers its handles.
    rect.SetLocked(true);
    EXPECT_EQ(rect.HitTestHandle(rect.GetHandlePoint(1), true), 0);
    EXPECT_FALSE(rect.Move(rect.GetRect(), CPoint(0, 0), CPoint(5, 5)));
    EXPECT_EQ(rect.GetRect(), CRect(10, 10, 20, 20));
    rect.SetLocked(false);
    EXPECT_TRUE(rect.Move(rect.GetRect(), CPoint(0, 0), CPoint(5, 5)));
    EXPECT_EQ(rect.GetRect(), CRect(15, 15, 25, 25));
    // A moved ellipse keeps its size, though its reported rectangle is a pixel wider.
    AnaHistObj ellipse(&owner, 0, e_HistEllipse, CRect(10, 10, 20, 20));
    // The rectangle passed in is the reported one, (9, 9, 21, 21), and Move has to take the extra
    // pixel off again. Otherwise the ellipse would grow with each move.
    EXPECT_TRUE(ellipse.Move(ellipse.GetRect(), CPoint(0, 0), CPoint(3, 0)));
    EXPECT_EQ(ellipse.GetRect(), CRect(12, 9, 24, 21));

    // Areas link only to areas.
    AnaPointObj spot(&owner, 0, POINT{1, 1});
    // A refused link leaves nothing behind: after the accepted one the list holds a single object.
    EXPECT_FALSE(rect.Link(&spot, true));
    EXPECT_TRUE(rect.Link(&flipped, true));
    EXPECT_EQ(rect.GetLinkedObjects().size(), 1u);
    EXPECT_EQ(rect.GetCategory(), std::make_pair(static_cast<int>(e_HistRect), 0));
    // Polygons share the category of rectangles, so the two kinds count as the same sort of area.
    EXPECT_EQ(polygon.GetCategory(), std::make_pair(static_cast<int>(e_HistRect), 0));
}

TEST(AnaHistObj, StoredAreasCoverTheSamePixelsAndClipRectanglesAreNeverWritten)
{
    test::PlainObjectOwner owner;
    for (int type : {e_HistRect, e_HistEllipse, e_HistCircle})
    {
        // Index, scan direction and markers all differ from plain defaults, so a field lost in the
        // text shows in the comparisons below.
        AnaHistObj area(&owner, 2, type, CRect(5, 6, 25, 36));
        area.SetVerticalScan(true);
        area.AddMarker(3);
        area.AddMarker(7);
        const std::string text = Text(area);
        std::unique_ptr<AnaObject> read = Read(&owner, text);
        auto* back = dynamic_cast<AnaHistObj*>(read.get());
        ASSERT_NE(back, nullptr) << text;
        EXPECT_EQ(back->GetType(), type);
        EXPECT_EQ(back->GetIndex(), 2);
        // For an ellipse this also checks that the extra pixel of the reported rectangle is not
        // stored, as it would then be added a second time on reading.
        EXPECT_EQ(back->GetRect(), area.GetRect());
        EXPECT_EQ(back->GetViewRect(true), area.GetViewRect(true));
        EXPECT_TRUE(back->IsVerticalScan());
        ASSERT_EQ(back->GetMarkerCount(), 2);
        EXPECT_EQ(back->GetMarker(1)->GetPosition(), 7);
        // Writing the object that was read must give the same text, which also covers fields not
        // compared one by one.
        EXPECT_EQ(Text(*back), text);
    }
    const POINT vertices[] = {{1, 1}, {30, 5}, {12, 40}};
    AnaHistObj polygon(&owner, 3, vertices);
    AnaHistObj scanned(&owner, 1, e_HistRect, CRect(2, 3, 30, 20));
    scanned.AddMarker(4);
    test::SaveFuzzSeed("apps/korvalis/analysis/fuzz/corpus/area_shapes", "areas.txt", Text(polygon) + Text(scanned));
    std::unique_ptr<AnaObject> read = Read(&owner, Text(polygon));
    auto* back = dynamic_cast<AnaHistObj*>(read.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetType(), e_HistPolygon);
    ASSERT_EQ(back->GetPointCount(), 3);
    EXPECT_EQ(back->GetPoints()[2].y, 40);

    AnaClipRectObj clip(&owner, CRect(1, 1, 10, 10));
    EXPECT_EQ(clip.GetType(), e_ClipRect);
    EXPECT_FALSE(clip.TestState(AnaObject::e_StatePersistent));
    EXPECT_FALSE(clip.TestState(AnaObject::e_StateCopyable));
    EXPECT_EQ(Text(clip), "");
}

TEST(AnaHistObj, AreasFromAreaRecords)
{
    test::PlainObjectOwner owner;
    ShapeRecord shape;
    shape.type = e_HistCircle;
    // Left is greater than right and top greater than bottom. Creating the area swaps them, to
    // (10, 5, 30, 20).
    shape.rect = CRect(30, 20, 10, 5); // stored inverted
    std::vector<uint8_t> bytes = WriteShapeRecord(shape);
    std::unique_ptr<AnaHistObj> circle = AnaHistObj::CreateFromShapeRecord(&owner, bytes.data(), bytes.size());
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->GetType(), e_HistCircle);
    // An area made from a record starts with index -1.
    EXPECT_EQ(circle->GetIndex(), -1);
    // The qualified call takes the base class's rectangle, without what AnaHistObj adds to the
    // reported one for an ellipse.
    EXPECT_EQ(circle->AnaRectObj::GetRect(), CRect(10, 5, 30, 20));
    ASSERT_EQ(circle->GetPointCount(), 2);
    EXPECT_EQ(circle->GetPoints()[1].x, 29);

    shape.type = e_HistPolygon;
    shape.vertices = {{1, 2}, {30, 2}, {15, 25}, {3, 20}};
    bytes = WriteShapeRecord(shape);
    std::unique_ptr<AnaHistObj> polygon = AnaHistObj::CreateFromShapeRecord(&owner, bytes.data(), bytes.size());
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->GetType(), e_HistPolygon);
    EXPECT_EQ(polygon->GetPointCount(), 4);
    // The bounds come from the vertices and not from shape.rect, which still holds the circle's
    // values. The largest vertex coordinates, 30 and 25, give the exclusive edges 31 and 26.
    EXPECT_EQ(polygon->GetRect(), CRect(1, 2, 31, 26));

    const char* corpus = "apps/korvalis/analysis/fuzz/corpus/area_shapes";
    test::SaveFuzzSeed(corpus, "polygon_record.bin", bytes);
    shape.type = e_HistEllipse;
    shape.rect = CRect(3, 4, 40, 30);
    test::SaveFuzzSeed(corpus, "ellipse_record.bin", WriteShapeRecord(shape));
    shape.type = e_HistPolygon;

    // Four vertices need 28 + 8 * 4 = 60 bytes, so one byte less is refused. The 23 in the next
    // check is below even the 24 bytes of a record without vertices.
    EXPECT_EQ(AnaHistObj::CreateFromShapeRecord(&owner, bytes.data(), bytes.size() - 1), nullptr);
    EXPECT_EQ(AnaHistObj::CreateFromShapeRecord(&owner, bytes.data(), 23), nullptr);
    // Turns the vertex count into -1. This changes the buffer in place, so it has to follow the
    // other uses of it.
    StoreU32(bytes.data() + 20, 0xFFFFFFFFu, false);
    EXPECT_EQ(AnaHistObj::CreateFromShapeRecord(&owner, bytes.data(), bytes.size()), nullptr);
}

TEST(AnaClipRectObj, CopiesThePictureUnderItToTheClipboard)
{
    CWinApp app{"AnaClipRectObjTest"};
    test::PlainObjectOwner owner;
    // A 64 x 64 picture: black, with the columns from 20 on red.
    auto* dib = new CDIBWrapper(64, 64, 32, &CDIBWrapper::s_Allocator);
    for (int row = 0; row < 64; ++row)
    {
        auto* line = reinterpret_cast<uint32_t*>(dib->GetBits() + static_cast<size_t>(row) * dib->m_stride);
        for (int x = 0; x < 64; ++x)
            line[x] = x >= 20 ? 0x00FF0000u : 0u;
    }
    owner.picture->SetSolidDib(dib);

    // The clip rectangle straddles the colour change at column 20: its columns 0 to 4 are black
    // and 5 to 9 are red. A copy taken from the wrong place would fail at one of the two corners
    // read below.
    AnaClipRectObj clip(&owner, CRect(15, 5, 25, 15));
    ASSERT_TRUE(clip.CopyToClipboard());
    ASSERT_TRUE(::OpenClipboard(nullptr));
    // The bitmap belongs to the clipboard. The test must not delete it, and may use it only until
    // the clipboard is closed.
    auto bitmap = static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_GT(::GetObject(bitmap, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, 10);
    EXPECT_EQ(info.bmHeight, 10);
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    // GetPixel reads through a device context, so the bitmap is selected for the reads and taken
    // out again before the clipboard is closed.
    HGDIOBJ old = ::SelectObject(memory.GetSafeHdc(), bitmap);
    EXPECT_EQ(GetRValue(::GetPixel(memory.GetSafeHdc(), 0, 0)), 0);
    EXPECT_GT(GetRValue(::GetPixel(memory.GetSafeHdc(), 9, 9)), 200);
    ::SelectObject(memory.GetSafeHdc(), old);
    ::CloseClipboard();

    // Nothing to copy without a picture: the clipboard keeps what it holds.
    owner.picture->SetSolidDib(nullptr);
    // The check for a picture must come before the clipboard is emptied, or the bitmap of the
    // first copy would be gone.
    EXPECT_FALSE(clip.CopyToClipboard());
    ASSERT_TRUE(::OpenClipboard(nullptr));
    EXPECT_TRUE(::IsClipboardFormatAvailable(CF_BITMAP));
    ::CloseClipboard();
}

TEST(AnaHistObj, AreaClassesAreRegisteredUnderTheirKeys)
{
    RegisterAreaClasses();
    const struct
    {
        int type;
        const char* key;
    } rows[] = {{e_HistRect, "histogram_rect"},
                {e_HistEllipse, "histogram_ellipse"},
                {e_HistCircle, "histogram_circle"},
                {e_HistPolygon, "histogram_polygon"}};
    test::PlainObjectOwner owner;
    for (const auto& row : rows)
    {
        const AnaObjectClassInfo* info = FindAnaObjectClass(row.key);
        ASSERT_NE(info, nullptr) << row.key;
        EXPECT_EQ(info->GetType(), row.type);
        // Create returns a plain pointer that the caller owns. All four keys give an AnaHistObj;
        // the registered type tells the shapes apart.
        std::unique_ptr<AnaObject> object(info->Create(&owner, 0));
        EXPECT_NE(dynamic_cast<AnaHistObj*>(object.get()), nullptr);
    }
}
} // namespace
} // namespace quarnet

#include "gdi/Picture.h"

#include <filesystem>
#include <fstream>

namespace quarnet
{
namespace
{
// Areas of every shape drawn into a picture at zoom 2: a rectangle with two scan lines, an ellipse,
// a circle (squared) and a highlighted polygon with its rotation handle.
TEST(AnaHistObj, GalleryOfAreaShapes)
{
    test::PlainObjectOwner owner;
    owner.zoom = 2;
    owner.totalSize = CSize(160, 140);
    const int w = 160, h = 140;
    const COLORREF background = RGB(60, 70, 110);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the rows run from the top down. With 32 bits a pixel there is no
    // padding, so pixel (x, y) is bits[y * w + x].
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
    dc.FillSolidRect(0, 0, w, h, background);

    AnaHistObj rect(&owner, 0, e_HistRect, CRect(4, 4, 30, 24));
    rect.AddMarker(5);
    rect.AddMarker(20);
    rect.AddMarker(40); // beyond the width: kept, not drawn
    AnaHistObj ellipse(&owner, 1, e_HistEllipse, CRect(34, 4, 61, 25));
    AnaHistObj circle(&owner, 2, e_HistCircle, CRect(4, 30, 31, 61));
    const POINT vertices[] = {{36, 32}, {60, 36}, {56, 60}, {40, 56}};
    AnaHistObj polygon(&owner, 4, vertices);
    for (AnaObject* object : std::initializer_list<AnaObject*>{&rect, &ellipse, &circle})
        object->Draw(&dc, false, false);
    polygon.Draw(&dc, true, false);
    // GDI may hold drawing calls back in a batch. They must be carried out before the memory is
    // read directly.
    GdiFlush();

    const auto at = [&](int x, int y) { return bits[y * w + x] & 0xFFFFFF; };
    // A COLORREF has red in its lowest byte, a pixel of this bitmap has blue there, so the
    // channels are swapped before comparing: RGB(60, 70, 110) becomes 0x3C466E.
    const uint32_t back = (GetRValue(background) << 16) | (GetGValue(background) << 8) | GetBValue(background);
    EXPECT_NE(at(8, 30), back) << "the rectangle's left edge";
    EXPECT_NE(at(18, 8), back) << "the first scan line's cross at its top";
    EXPECT_EQ(at(10 + 2 * 40, 8 + 10), back) << "no scan line beyond the rectangle";
    // The position is asked of the polygon because it depends on the vertices and the zoom. It
    // must lie within the 160 x 140 pixels, as the lambda does not check its arguments.
    const CPoint handle = polygon.GetRotationHandlePoint();
    EXPECT_EQ(at(handle.x, handle.y), 0x00FF00u) << "the rotation handle";
    EXPECT_EQ(at(8, 60), back) << "the circle is squared: nothing at its rectangle's left edge";

    gdi::Picture picture;
    ASSERT_TRUE(picture.Allocate(w, h, gdi::PictureFormat::Bgr24));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const uint32_t c = bits[y * w + x];
            // Rows are addressed by the picture's own stride, which may be longer than 3 * w. The
            // bytes go out lowest first: blue, green, red.
            uint8_t* out = &picture.pixels[static_cast<size_t>(y * picture.stride + x * 3)];
            out[0] = static_cast<uint8_t>(c);
            out[1] = static_cast<uint8_t>(c >> 8);
            out[2] = static_cast<uint8_t>(c >> 16);
        }
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(gdi::detail::EncodePng(picture, png, error)) << error;
    // The stream does not create missing directories, so this has to come before it is opened.
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    std::ofstream(std::string(QUARNET_GALLERY_DIR) + "/area-shapes.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first. The pixel memory goes with the bitmap, so nothing may read bits after this.
    dc.SelectObject(old);
    dc.DeleteDC();
    DeleteObject(bitmap);
}
} // namespace
} // namespace quarnet
