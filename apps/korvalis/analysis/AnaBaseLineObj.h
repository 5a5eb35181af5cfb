#pragma once
// The base of every analysis object drawn through a list of vertices (lines, profiles, polygon
// areas, rulers, measures, arrows). Vertices are image pixels; the object's rectangle is always
// their bounding box with an exclusive right and bottom edge. A stored object has at least two
// vertices, written under "position" as x, y pairs of little-endian 32-bit integers.

#include "korvalis/analysis/AnaObject.h"

#include <vector>

namespace quarnet
{
class AnaBaseLineObj : public AnaObject
{
public:
    // No vertices yet: filled by loading or by a tool.
    AnaBaseLineObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index);
    // Two vertices: the rectangle's top-left pixel and its bottom-right pixel (right - 1, bottom - 1).
    AnaBaseLineObj(AnaObjectOwner* owner, int index, int typeId, const CRect& rect);
    // The vertices in order, not yet numbered (index -1).
    AnaBaseLineObj(AnaObjectOwner* owner, int typeId, int count, const POINT* points);
    ~AnaBaseLineObj() override;

    // Replaces all vertices by two image points.
    virtual void SetEndPoints(const POINT& first, const POINT& second);
    // Appends the view point as a vertex while the user draws (with Shift the y of the last vertex,
    // with Ctrl its x); the new vertex count.
    virtual int AddPoint(const POINT& viewPoint);
    // Largest distance in view pixels at which a click still hits a segment.
    virtual int GetHitTolerance() const { return 5; }
    // The last vertex joins the first.
    virtual bool IsClosed() const { return false; }
    // A new or dragged vertex keeps the x of its neighbour (Ctrl held).
    virtual bool IsVerticalConstrained() const;
    // A new or dragged vertex keeps the y of its neighbour (Shift held).
    virtual bool IsHorizontalConstrained() const;
    // A vertex is a pixel shown at its centre (true), or a corner of the pixel grid.
    virtual bool IsPixelCenter() const { return true; }
    // The pixels under the segments (the line DDA of each pair, then the last vertex) that lie in
    // the clip rectangle, in walking order; repeated pixels are kept.
    virtual void GetPixels(const CRect& clip, std::vector<POINT>& out) const;

    const std::vector<POINT>& GetPoints() const { return m_points; }
    int GetPointCount() const { return static_cast<int>(m_points.size()); }
    CPoint PointToView(const POINT& vertex) const;
    CPoint PointFromView(const POINT& viewPoint) const;

    // Where a box of the size stands beside the polyline (view coordinates), on the side +1 or -1.
    static CPoint PlaceBoxBesidePolyline(const std::vector<POINT>& viewVertices, const CSize& box, int side);
    // The emissivity and ambient temperature of the topmost object of the list hit at the view
    // point (the list is searched from its end); false, outputs untouched, when none is hit.
    static bool GetObjectEmissivityAtPoint(const CPoint& viewPoint, const std::vector<AnaObject*>& objects,
                                           double* emissivity, double* ambient);

    // Overrides of the object base.
    bool HitTest(const CPoint& viewPoint, int& distance) override;
    bool Move(const CRect& startRect, const CPoint& from, const CPoint& to) override;
    bool MoveHandle(int handle, const CPoint& handleStart, const CPoint& mouseDown, const CPoint& mouseNow) override;
    void GetNearestPoint(const CGeoPoint& imagePoint, AnaObjectAnchor& anchor) override;
    void PlaceLabelRect(CRect& rect) override;
    int GetHandleCount() const override;
    CPoint GetHandlePoint(int handle) const override;
    HCURSOR GetHandleCursor(int handle) const override;
    bool TestState(int state) const override;
    CPoint GetCenter() const override;
    void SaveProperties(IOStream* stream) const override;
    bool LoadProperty(IIStream* stream, const CString& key) override;
    void EndLoad(IIStream* stream) override;
    CRect GetCaptionRect(CDC* dc) override;
    bool IsOutside(const CRect& rect) const override;
    void DrawShape(CDC* dc, bool highlighted, bool fast) override;

protected:
    // The rectangle follows the vertices.
    void UpdateRect();
    std::vector<POINT> m_points;
};
} // namespace quarnet
