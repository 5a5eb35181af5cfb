#pragma once
// Objects described by a rectangle, an ellipse or a polygon: areas, box and ellipse drawings and
// the clip rectangle. The rectangle kinds cover the columns left .. right - 1 and rows top ..
// bottom - 1; a polygon keeps its vertices and uses the point-list behaviour of its base. Markers
// of the line base serve as scan lines: each holds a column offset from the left edge (a row offset
// from the top with vertical scan). A non-polygon shape is stored as its two corner pixels.

#include "korvalis/analysis/AnaLineObj.h"

namespace quarnet
{
class AnaRectObj : public AnaLineObj
{
public:
    // Empty: filled by loading or by a tool.
    AnaRectObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index);
    // Covers exactly the rectangle (normalised).
    AnaRectObj(AnaObjectOwner* owner, int index, int typeId, const CRect& rect);
    // A polygon of the vertices, not yet numbered (index -1).
    AnaRectObj(AnaObjectOwner* owner, int typeId, int count, const POINT* points);
    ~AnaRectObj() override;

    bool IsPolygon() const { return GetType() == e_HistPolygon; }
    // Rectangle areas, boxes, text drawings and the clip rectangle.
    bool IsRectangleKind() const;
    // Ellipse and circle areas and ellipse drawings.
    bool IsEllipseKind() const;

    // Covers exactly the rectangle (normalised); the stored points follow.
    void SetShapeRect(const CRect& rect);
    // The normalised rectangle in view coordinates: right and bottom first reduced by one for
    // every kind but the rectangle kinds; with square set a circle area gets the largest square
    // centred in it.
    CRect GetViewRect(bool square) const;
    // A handle number through the view's orientation: the handle drawn at an image handle's place,
    // and the inverse.
    int ToViewHandle(int handle) const;
    int FromViewHandle(int handle) const;

    // The handle a handle drag last turned into (the mirrored one when an edge crossed its
    // opposite edge); 0 before any drag.
    int GetDraggedHandle() const { return m_dragHandle; }

    bool IsVerticalScan() const { return m_verticalScan; }
    void SetVerticalScan(bool vertical) { m_verticalScan = vertical; }

    // Overrides of the bases.
    void PrepareHandle(int handle) override;
    bool HitTest(const CPoint& viewPoint, int& distance) override;
    bool Move(const CRect& start, const CPoint& from, const CPoint& to) override;
    bool MoveHandle(int handle, const CPoint& handleStart, const CPoint& mouseDown, const CPoint& mouseNow) override;
    void GetNearestPoint(const CGeoPoint& imagePoint, AnaObjectAnchor& anchor) override;
    void PlaceLabelRect(CRect& rect) override;
    int GetHandleCount() const override;
    CPoint GetHandlePoint(int handle) const override;
    HCURSOR GetHandleCursor(int handle) const override;
    bool TestState(int state) const override;
    void SaveProperties(IOStream* stream) const override;
    bool LoadProperty(IIStream* stream, const CString& key) override;
    void EndLoad(IIStream* stream) override;
    CRect GetCaptionRect(CDC* dc) override;
    bool IsOutside(const CRect& rect) const override;
    void DrawShape(CDC* dc, bool highlighted, bool fast) override;
    bool IsClosed() const override { return true; }

    // The scan lines of the markers: each an image point pair, for the offsets inside the
    // rectangle (bounded to the image when one is given).
    void GetScanLines(const CRect& imageBounds, std::vector<std::pair<POINT, POINT>>& out) const;

    static const char* const key_vertical_scan;

protected:
    // The scan lines, drawn first by every kind.
    void DrawScanLines(CDC* dc);
    // The non-polygon rectangle or ellipse with the contour and then the current pen and brush.
    void DrawRectShape(CDC* dc);
    // The rectangle follows the two stored points of a non-polygon shape.
    void RectFromPoints();
    // The two stored points follow the rectangle.
    void PointsFromRect();
    // A polygon reaching past an edge of the image is shifted back onto it, its shape kept.
    void ShiftPolygonInsideImage();

private:
    bool m_verticalScan = false;
    // The handle drag under way: it is recognised by its handle, handle point and press point, and
    // every step works from the rectangle it started with, so repeated steps never accumulate.
    int m_dragHandle = 0;
    int m_dragStartHandle = 0;
    CPoint m_dragHandlePoint;
    CPoint m_dragPress;
    CRect m_dragStartRect;
    bool m_dragging = false;
};
} // namespace quarnet
