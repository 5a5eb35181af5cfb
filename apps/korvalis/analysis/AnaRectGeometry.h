#pragma once
// The geometry of rectangle, ellipse and polygon shapes that does not need an object: the 3 x 3
// handle grid and its mapping through the view's orientation, handle drags that cross the opposite
// edge, the hit tests of rectangles and ellipses, the rotation handle of polygons and the stored
// shape record (24 bytes, or 28 + 8n for a polygon of n vertices).

#include "win/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnet
{
class ImageTransform;

// Handle numbers 1..8 name the cells of a 3 x 3 grid (column, row; 0 = left/top, 2 = right/bottom),
// 0 the centre: number = (3 * column + row - 4) mod 9.
int RectHandleFromCell(int column, int row);
// The cell of a handle number (the centre for numbers outside 0..8).
void RectHandleCell(int handle, int& column, int& row);
// The handle shown at the place of an image handle in a view with the transform's orientation
// (rotations and flips); without a transform, or one switched off, the handle itself.
int RectHandleToView(const ImageTransform* transform, int imageHandle);
// The inverse: the image handle shown at a view handle's place.
int RectHandleFromView(const ImageTransform* transform, int viewHandle);
// The handle's position on a view rectangle (right and bottom exclusive): corners and the middles
// of the edges, the middle by integer division.
CPoint RectHandlePosition(const CRect& viewRect, int viewHandle);
// The standard size cursor of a view handle (north-south, north-east/south-west, west-east,
// north-west/south-east); the arrow for 0 and other numbers.
int RectHandleCursorId(int viewHandle);

// Moves the edges a handle names by (dx, dy) image pixels. The rectangle covers its pixels with an
// exclusive right and bottom edge; a moved edge that passes its opposite edge turns the drag into
// one of the mirrored handle (1 <-> 8, 3 <-> 6, corners to the corner on the other side), which is
// returned, and the rectangle stays normalised. The pixel row or column the fixed edge covers stays
// covered, so a drag is never empty.
int DragRectHandle(CRect& rect, int handle, int dx, int dy);

// A view rectangle widened by 2 on each side in a dimension of 4 pixels or less, so that narrow
// shapes can still be hit.
CRect WidenForHitTest(const CRect& viewRect);
// A point inside the rectangle hits; the distance is the smallest distance to one of its edges.
bool HitTestRectShape(const CRect& viewRect, const CPoint& point, int& distance);
// The ellipse inscribed in the rectangle: the centre and half-axes as doubles, distances from the
// integer part of the centre; the centre itself hits without changing the distance.
bool HitTestEllipseShape(const CRect& viewRect, const CPoint& point, int& distance);
// Alternate (even-odd) fill rule.
bool PointInPolygon(const std::vector<POINT>& polygon, const CPoint& point);

// The vertex that carries a polygon's rotation handle: the first whose squared distances to its
// predecessor and successor (cyclic) and between those two all exceed 15; -1 when there is none
// or fewer than three vertices.
int FindRotationAnchor(const std::vector<POINT>& vertices);
// The rotation handle beside the anchor (view coordinates): the anchor moved 15 pixels along the
// bisector of its two edges (the perpendicular where they lie on one line), to the side away from
// the centroid.
CPoint RotationHandlePoint(const POINT& anchor, const POINT& predecessor, const POINT& successor,
                           const POINT& centroid);
// The integer mean of the points ((0, 0) for none).
CPoint PointsCentroid(const std::vector<POINT>& points);
// Each point turned about the centre by the angle (radians), rounded.
std::vector<POINT> RotatePoints(const std::vector<POINT>& points, double centreX, double centreY, double radians);

// A shape as stored in an area record: the type id (8 rectangle, 9 ellipse, 10 circle, 11
// polygon), the rectangle and, for a polygon, its vertices.
struct ShapeRecord
{
    int type = 0;
    CRect rect;
    std::vector<POINT> vertices;
};
// Reads an area record: int32 type, four int32 rectangle coordinates, and for a polygon an int32
// vertex count at byte 20 and the vertices from byte 24. False (nothing usable) for a record
// shorter than 24 bytes, an unknown type, an empty rectangle, a polygon whose count is below 3 or
// beyond what the record holds (28 + 8n bytes) and coordinates further out than 2^24.
bool ParseShapeRecord(const void* data, size_t size, ShapeRecord& out);
// The record of a shape (a polygon's rectangle is the bounding box of its vertices).
std::vector<uint8_t> WriteShapeRecord(const ShapeRecord& shape);
} // namespace quarnet
