/*
 * Turns vertices into a distance or an angle and draws them with crosses, an arc and a caption
 * that carries the result. Building from a rectangle, loading, dragging a handle and adding a
 * vertex to an angle each end in UpdateLength, which caches the result; GetName only formats that
 * cache. Code that changes m_points must therefore call UpdateLength afterwards, or the caption
 * keeps the old result. Results are taken in world coordinates, while the arc is laid out in view
 * coordinates.
 */
#include "korvalis/analysis/MeasureObj.h"

#include "basalt/CoordinateSystem.h"
#include "basalt/DrawingHelpers.h"
#include "basalt/Geo.h"
#include "gdi/DC.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "win/CodePage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quarnet
{
namespace
{
// Sets the full name (with the result) for the lifetime of the guard.
class FullNameScope
{
public:
    // The old value is saved rather than taken to be 1: when one scope opens inside another, the
    // inner one puts back 0 and the full name lasts until the outer one ends.
    explicit FullNameScope(int& flag) : m_flag(flag), m_saved(flag) { m_flag = 0; }
    ~FullNameScope() { m_flag = m_saved; }
    FullNameScope(const FullNameScope&) = delete;
    FullNameScope& operator=(const FullNameScope&) = delete;

private:
    int& m_flag;
    int m_saved;
};

// Without a coordinate system results are in image pixels.
const CCoordinateSystem& SystemOrPixels(const CCoordinateSystem* system)
{
    static const CCoordinateSystem pixels;
    return system ? *system : pixels;
}

int Saturate(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The rectangle (x - before, y - before, x + after, y + after), kept within the integers for
// vertices at the ends of the coordinate range.
CRect Around(const CPoint& p, int before, int after)
{
    // Widening before the addition keeps it from overflowing: x = 2147483647 with after = 6 gives
    // 2147483653, which Saturate brings back to 2147483647.
    return CRect(Saturate(int64_t{p.x} - before), Saturate(int64_t{p.y} - before), Saturate(int64_t{p.x} + after),
                 Saturate(int64_t{p.y} + after));
}

CString MeasureNumber(int index)
{
    // The index counts from zero: 0 gives "M1", and -1 gives "M0". Widening first keeps the
    // largest index from overflowing.
    CString text;
    text.Format("M%lld", static_cast<long long>(index) + 1);
    return text;
}
} // namespace

// --- measure line ---

const AnaObjectClassInfo& CMeasureLineObj::GetClassInfoStatic()
{
    static const AnaObjectClassInfoImpl<CMeasureLineObj> info(GetObjectTypeKey(e_MeasureLine), e_MeasureLine,
                                                              &IsMeasureObject);
    return info;
}

CMeasureLineObj::CMeasureLineObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index)
    : AnaBaseLineObj(info, owner, index)
{
}

CMeasureLineObj::CMeasureLineObj(AnaObjectOwner* owner, const CRect& rect)
    : CMeasureLineObj(owner, e_MeasureLine, rect)
{
}

CMeasureLineObj::CMeasureLineObj(AnaObjectOwner* owner, int typeId, const CRect& rect)
    : AnaBaseLineObj(owner, -1, typeId, rect)
{
    // A virtual call would also stop at this class here, because the angle part is not built yet.
    // That is why the angle's constructors call their own UpdateLength again.
    CMeasureLineObj::UpdateLength(OwnerCoordinateSystem());
}

CMeasureLineObj::~CMeasureLineObj() = default;

CCoordinateSystem* CMeasureLineObj::OwnerCoordinateSystem() const
{
    return GetOwner() ? GetOwner()->GetCoordinateSystem() : nullptr;
}

void CMeasureLineObj::UpdateLength(const CCoordinateSystem* system)
{
    const CCoordinateSystem& world = SystemOrPixels(system);
    m_value = 0;
    if (!m_points.empty())
    {
        // Vertices in between do not count: in pixels, (0,0), (3,0), (3,4) gives 5, not the path's
        // 7. A single vertex gives 0.
        const CGeoPoint a = world.TPO2World(CGeoPoint(m_points.front()));
        const CGeoPoint b = world.TPO2World(CGeoPoint(m_points.back()));
        m_value = (b - a).Length();
    }
    m_unitText = world.GetUnit(-1).GetText(1);
}

bool CMeasureLineObj::MoveHandle(int handle, const CPoint& handleStart, const CPoint& mouseDown,
                                 const CPoint& mouseNow)
{
    // A refused move leaves the result as it is. After an accepted one the virtual call recomputes
    // the distance or the angle, depending on the object.
    if (!AnaBaseLineObj::MoveHandle(handle, handleStart, mouseDown, mouseNow))
        return false;
    UpdateLength(OwnerCoordinateSystem());
    return true;
}

void CMeasureLineObj::Draw(CDC* dc, bool highlighted, bool fast)
{
    FullNameScope scope(m_shortName);
    AnaBaseLineObj::Draw(dc, highlighted, fast);
}

void CMeasureLineObj::DrawHandles(CDC* dc, COLORREF color)
{
    if (!dc)
        return;
    CPen pen(PS_SOLID, 2, color);
    CBrush brush;
    CreateHollowBrush(brush);
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(&brush);
    const int count = GetHandleCount();
    for (int i = 1; i <= count; ++i)
    {
        if (!IsHandleVisible(i))
            continue;
        const CRect r = GetHandleRect(i);
        // The hollow brush leaves the cross inside visible. A vertex at (100,100) has the handle
        // rectangle (95,95)-(106,106), so the frame is drawn from (96,96).
        dc->Rectangle(Saturate(int64_t{r.left} + 1), Saturate(int64_t{r.top} + 1), r.right, r.bottom);
    }
    // The old objects go back into the DC before the local pen and brush are destroyed, since GDI
    // must not delete an object that is still selected.
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

CRect CMeasureLineObj::GetHandleRect(int handle) const
{
    // The same size at any resolution: the cross inside must stay readable.
    return Around(GetHandlePoint(handle), 5, 6);
}

CRect CMeasureLineObj::GetCaptionBox(CDC* dc)
{
    // The caption has to be placed with the same full name that Draw shows, otherwise its box
    // would be sized for "M1" alone.
    FullNameScope scope(m_shortName);
    return AnaBaseLineObj::GetCaptionBox(dc);
}

CRect CMeasureLineObj::GetCaptionRect(CDC* dc)
{
    FullNameScope scope(m_shortName);
    return AnaBaseLineObj::GetCaptionRect(dc);
}

CString CMeasureLineObj::GetName(bool /*withMark*/) const
{
    const CString number = MeasureNumber(GetIndex());
    if (m_shortName)
        return number;
    CString text;
    text.Format("%s: %.2f %s", number.GetString(), m_value, m_unitText.GetString());
    return text;
}

void CMeasureLineObj::Load(IIStream* stream)
{
    // The vertices must be read first, as the result is computed from them. The virtual call
    // covers the angle too.
    AnaBaseLineObj::Load(stream);
    UpdateLength(OwnerCoordinateSystem());
}

bool CMeasureLineObj::IsOutside(const CRect& /*rect*/) const
{
    // A measure may lie anywhere, also off the image.
    return false;
}

void CMeasureLineObj::DrawLinesAndCrosses(CDC* dc)
{
    // The qualified call is needed: the virtual DrawShape leads back here and would recurse
    // without end.
    AnaBaseLineObj::DrawShape(dc, false, false);
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&pen);
    const int count = GetHandleCount();
    for (int i = 1; i <= count; ++i)
    {
        CRect r = GetHandleRect(i);
        r.DeflateRect(1, 1);
        dc->MoveTo(r.left, r.top);
        dc->LineTo(r.right, r.bottom);
        dc->MoveTo(r.left, r.bottom);
        dc->LineTo(r.right, r.top);
    }
    dc->SelectObject(oldPen);
}

void CMeasureLineObj::DrawShape(CDC* dc, bool /*highlighted*/, bool fast)
{
    if (fast || !dc)
        return;
    DrawLinesAndCrosses(dc);
}

// --- measure angle ---

const AnaObjectClassInfo& CMeasureAngleObj::GetClassInfoStatic()
{
    static const AnaObjectClassInfoImpl<CMeasureAngleObj> info(GetObjectTypeKey(e_MeasureAngle), e_MeasureAngle,
                                                               &IsMeasureObject);
    return info;
}

CMeasureAngleObj::CMeasureAngleObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index)
    : CMeasureLineObj(info, owner, index)
{
    CMeasureAngleObj::UpdateLength(OwnerCoordinateSystem());
}

CMeasureAngleObj::CMeasureAngleObj(AnaObjectOwner* owner, const CRect& rect)
    : CMeasureLineObj(owner, e_MeasureAngle, rect)
{
    CMeasureAngleObj::UpdateLength(OwnerCoordinateSystem());
}

CMeasureAngleObj::~CMeasureAngleObj() = default;

void CMeasureAngleObj::UpdateLength(const CCoordinateSystem* system)
{
    // Only the first three vertices count, and the angle stays 0 until all of them exist.
    m_angle = 0;
    if (m_points.size() < 3)
        return;
    const CCoordinateSystem& world = SystemOrPixels(system);
    const CGeoPoint w1 = world.TPO2World(CGeoPoint(m_points[0]));
    const CGeoPoint apex = world.TPO2World(CGeoPoint(m_points[1]));
    const CGeoPoint w3 = world.TPO2World(CGeoPoint(m_points[2]));
    // The difference of the two directions lies in (-180, 180]: its size is the smaller angle.
    m_angle = std::fabs(CGeoAngle(apex, w1) - CGeoAngle(apex, w3));
}

int CMeasureAngleObj::AddPoint(const POINT& viewPoint)
{
    // Without an owner there is no view to convert from, so the point is taken as an image point
    // unchanged.
    CPoint p(viewPoint);
    if (GetOwner())
        GetOwner()->ViewToImagePoint(p, viewPoint);
    int answer = 0;
    if (m_points.size() == 2)
    {
        // The first press and drag gave the apex and one arm's end: the new point ends the other
        // arm and goes in front, so that the apex becomes vertex 2.
        if (IsHorizontalConstrained())
            p.y = m_points[0].y;
        if (IsVerticalConstrained())
            p.x = m_points[0].x;
        // With apex A and arm end B, adding C turns [A, B] into [C, A, B]. The constraints above
        // align C with A, which is still at index 0 at that moment.
        m_points.insert(m_points.begin(), p);
        answer = 1;
    }
    else
    {
        // The constraints align the point with the last vertex, so a first vertex is taken as it
        // comes.
        if (!m_points.empty())
        {
            if (IsHorizontalConstrained())
                p.y = m_points.back().y;
            if (IsVerticalConstrained())
                p.x = m_points.back().x;
        }
        m_points.push_back(p);
        answer = static_cast<int>(m_points.size());
    }
    UpdateRect();
    UpdateLength(OwnerCoordinateSystem());
    return answer;
}

bool CMeasureAngleObj::TestState(int state) const
{
    // Two vertices make only one arm, so the measure counts as degenerate until the third is
    // added.
    if (state == e_StateDegenerate && m_points.size() < 3)
        return true;
    return CMeasureLineObj::TestState(state);
}

CString CMeasureAngleObj::GetName(bool /*withMark*/) const
{
    const CString number = MeasureNumber(GetIndex());
    if (m_shortName)
        return number;
    CString text;
    text.Format("%s: %.2f %s", number.GetString(), m_angle, win::DegreeSign());
    return text;
}

CRect CMeasureAngleObj::GetArcRect() const
{
    const size_t n = m_points.size();
    if (n == 0)
        return CRect(0, 0, 0, 0);
    const CPoint first = PointToView(m_points[0]);
    if (n == 1)
        return CRect(first, first);
    const CPoint second = PointToView(m_points[1]);
    if (n == 2)
        return CRect(first, second);
    const CPoint third = PointToView(m_points[2]);
    const double arm1 = (CGeoPoint(first) - CGeoPoint(second)).Length();
    const double arm3 = (CGeoPoint(third) - CGeoPoint(second)).Length();
    // The cap keeps the conversion to int defined for very long arms. Half the shorter arm, at
    // most 20, keeps the arc between the arms: lengths 30 and 100 give 15, lengths 50 and 100 give
    // 20.
    const double shorter = std::min(std::min(arm1, arm3), 2147483647.0);
    const int half = std::min(static_cast<int>(shorter) / 2, 20);
    return Around(second, half, half);
}

void CMeasureAngleObj::GetBoundingRect(CRect& rect, CDC* dc)
{
    CMeasureLineObj::GetBoundingRect(rect, dc);
    CRect arc = GetArcRect();
    // With two vertices the rectangle runs from one to the other and may be reversed. UnionRect
    // would treat it as empty and leave it out.
    arc.NormalizeRect();
    rect.UnionRect(rect, arc);
}

void CMeasureAngleObj::DrawShape(CDC* dc, bool /*highlighted*/, bool fast)
{
    if (fast || !dc)
        return;
    DrawLinesAndCrosses(dc);
    if (m_points.size() < 3)
        return;
    const CRect arc = GetArcRect();
    // The sides are chosen from view points because the arc must match the arms as they appear on
    // screen; the caption's angle comes from world coordinates.
    const CPoint apex = PointToView(m_points[1]);
    CPoint end1 = PointToView(m_points[0]);
    CPoint end3 = PointToView(m_points[2]);
    // The arc runs counter-clockwise on the screen from its start to its end: the ends are
    // swapped where that way round would span the larger angle.
    double d = CGeoAngle(CGeoPoint(apex), CGeoPoint(end1)) - CGeoAngle(CGeoPoint(apex), CGeoPoint(end3));
    // A difference of -90 becomes 270 and the ends are swapped; 90 stays and they are not. At
    // exactly 180 both ways round are equal, so no swap is needed.
    if (d < 0)
        d += 360;
    if (d > 180)
        std::swap(end1, end3);
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&pen);
    // Arc uses the two points only as directions from the centre, so the arm ends need not lie on
    // the curve.
    dc->Arc(&arc, end1, end3);
    dc->SelectObject(oldPen);
}
} // namespace quarnet
