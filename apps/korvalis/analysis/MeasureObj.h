#pragma once
// Measures: geometric annotations that carry their result in their caption. A measure line
// (type 15) shows the distance between its first and last vertex in the document's world unit, a
// measure angle (type 16) the angle at its apex (vertex 2) between the arms to vertices 1 and 3.
// Results are not stored: they are recomputed on load, on every drag and whenever the document's
// coordinate system changes. Vertices are grid points, not pixel centres.

#include "korvalis/analysis/AnaBaseLineObj.h"

namespace quarnet
{
class CCoordinateSystem;

class CMeasureLineObj : public AnaBaseLineObj
{
public:
    static const AnaObjectClassInfo& GetClassInfoStatic();

    // From the registry: no vertices yet.
    CMeasureLineObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index);
    // Not yet numbered, from (left, top) to (right - 1, bottom - 1), measured at once.
    CMeasureLineObj(AnaObjectOwner* owner, const CRect& rect);
    ~CMeasureLineObj() override;

    // Recomputes the result with the coordinate system (none: image pixels, no unit text).
    virtual void UpdateLength(const CCoordinateSystem* system);

    // The distance between the first and the last vertex in world units.
    double GetValue() const { return m_value; }
    // The unit text the value was computed in.
    const CString& GetUnitText() const { return m_unitText; }

    // Overrides.
    bool MoveHandle(int handle, const CPoint& handleStart, const CPoint& mouseDown, const CPoint& mouseNow) override;
    void Draw(CDC* dc, bool highlighted, bool fast) override;
    void DrawHandles(CDC* dc, COLORREF color) override;
    CRect GetHandleRect(int handle) const override;
    CRect GetCaptionBox(CDC* dc) override;
    CRect GetCaptionRect(CDC* dc) override;
    // "M" and the number; while drawn, the number followed by the result and its unit.
    CString GetName(bool withMark) const override;
    void Load(IIStream* stream) override;
    bool IsOutside(const CRect& rect) const override;
    bool IsPixelCenter() const override { return false; }
    void DrawShape(CDC* dc, bool highlighted, bool fast) override;

protected:
    // A measure of another type (the angle), not yet numbered.
    CMeasureLineObj(AnaObjectOwner* owner, int typeId, const CRect& rect);
    // The owner's coordinate system, or null.
    CCoordinateSystem* OwnerCoordinateSystem() const;
    // The polyline and the crosses in the handles.
    void DrawLinesAndCrosses(CDC* dc);

    // 1 while only "M" and the number name the object; 0 while it is drawn or its caption placed.
    mutable int m_shortName = 1;
    double m_value = 0;
    CString m_unitText;
};

class CMeasureAngleObj : public CMeasureLineObj
{
public:
    static const AnaObjectClassInfo& GetClassInfoStatic();

    // From the registry: no vertices, angle 0.
    CMeasureAngleObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index);
    // Not yet numbered, two vertices (apex and the first arm's end) until a third is added.
    CMeasureAngleObj(AnaObjectOwner* owner, const CRect& rect);
    ~CMeasureAngleObj() override;

    // The angle between the arms in degrees, 0 to 180.
    double GetAngle() const { return m_angle; }
    // The rectangle (view coordinates) the arc at the apex is drawn in.
    CRect GetArcRect() const;

    // Overrides.
    void UpdateLength(const CCoordinateSystem* system) override;
    // With two vertices the point goes before vertex 1 (the other arm's end) and the answer is 1;
    // otherwise it is appended and the answer is the vertex count.
    int AddPoint(const POINT& viewPoint) override;
    bool TestState(int state) const override;
    CString GetName(bool withMark) const override;
    using AnaObject::GetBoundingRect;
    // The base area joined with the arc's rectangle.
    void GetBoundingRect(CRect& rect, CDC* dc) override;
    void DrawShape(CDC* dc, bool highlighted, bool fast) override;

private:
    double m_angle = 0;
};
} // namespace quarnet
