/*
 * Adds to the rectangle object what an area shape needs: four class infos for one class, turning
 * and mirroring of polygons, limits that hold a dragged shape on the image, and a region that
 * follows the shape. Edits go to AnaRectObj first, are then corrected by KeepOnImage where a
 * vertex or edge was dragged, and end with MarkRegionStale so that the region does not outlive the
 * old outline. Turning is the exception: MoveHandle does it here, from the vertices PrepareHandle
 * saved. The rotation handle takes the number after the base handles, and the handle methods look
 * for it before passing on.
 */
#include "korvalis/analysis/AnaHistObj.h"

#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaRectGeometry.h"

#include "afx/Cursor.h"
#include "afx/Resource.h"
#include "basalt/Stream.h"
#include "gdi/DC.h"
#include "gdi/Gdi.h"
#include "kalo/core/Thermo.h"
#include "korvalis/filters/DynamicEA.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace quarnet
{
namespace
{
bool IsAreaFamily(const AnaObject* object)
{
    return IsAreaObject(object);
}

// A turning arrow around the hot spot: a black ring, open at the top right, with a head at its end,
// drawn over a white rim so that it shows on any palette.
afx::ImageResource RotationCursorImage()
{
    afx::ImageResource image;
    image.width = image.height = 32;
    image.hotX = image.hotY = 16;
    // Zero alpha leaves each pixel transparent until the arrow or its rim claims it.
    image.argb.assign(32 * 32, 0u);
    const auto inArrow = [](double x, double y, double widen)
    {
        const double dx = x - 16, dy = y - 16;
        const double r = std::hypot(dx, dy);
        const double angle = std::atan2(-dy, dx) * 180.0 / M_PI; // counter-clockwise from east
        // The ring lies between radius 8 and 11 with a gap from 10 to 80 degrees. The pixel centre
        // (23.5, 8.5) has radius 10.6 but angle 45, so it falls in the gap and stays transparent.
        const bool ring = r >= 8 - widen && r <= 11 + widen && !(angle > 10 && angle < 80);
        // The head at the ring's end near 80 degrees, pointing towards the gap.
        const double hx = x - 17.5, hy = y - 5.5;
        const bool head = hx >= -5 - widen && hx <= 2 + widen && std::fabs(hy) <= (hx + 5 + widen) * 0.8;
        return ring || head;
    };
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const double cx = x + 0.5, cy = y + 0.5;
            uint32_t& pixel = image.argb[static_cast<size_t>(y) * 32 + static_cast<size_t>(x)];
            // The plain shape is tested first, so the shape widened by 1 colours only the pixels
            // around it. In the other order the white would cover the black.
            if (inArrow(cx, cy, 0))
                pixel = 0xFF000000u;
            else if (inArrow(cx, cy, 1))
                pixel = 0xFFFFFFFFu;
        }
    return image;
}

HCURSOR RotationCursor()
{
    static std::once_flag once;
    // Registration happens once per process, even with several threads, and only if no cursor with
    // this id can be loaded already. If loading still fails afterwards, the standard move cursor
    // is used.
    std::call_once(once,
                   []
                   {
                       if (!afx::LoadResourceCursor(nullptr, AnaHistObj::kRotationCursorId))
                           afx::RegisterCursor(nullptr, AnaHistObj::kRotationCursorId, RotationCursorImage());
                   });
    if (HCURSOR cursor = afx::LoadResourceCursor(nullptr, AnaHistObj::kRotationCursorId))
        return cursor;
    return ::LoadCursor(nullptr, IDC_SIZEALL);
}
} // namespace

// The info is built on the first call and lives until the program ends, so the reference can be
// kept. The three functions below do the same for their own type, all creating the same class.
const AnaObjectClassInfo& AnaHistObj::GetRectClassInfo()
{
    static const AnaObjectClassInfoImpl<AnaHistObj> info(GetObjectTypeKey(e_HistRect), e_HistRect, &IsAreaFamily);
    return info;
}

const AnaObjectClassInfo& AnaHistObj::GetEllipseClassInfo()
{
    static const AnaObjectClassInfoImpl<AnaHistObj> info(GetObjectTypeKey(e_HistEllipse), e_HistEllipse, &IsAreaFamily);
    return info;
}

const AnaObjectClassInfo& AnaHistObj::GetCircleClassInfo()
{
    static const AnaObjectClassInfoImpl<AnaHistObj> info(GetObjectTypeKey(e_HistCircle), e_HistCircle, &IsAreaFamily);
    return info;
}

const AnaObjectClassInfo& AnaHistObj::GetPolygonClassInfo()
{
    static const AnaObjectClassInfoImpl<AnaHistObj> info(GetObjectTypeKey(e_HistPolygon), e_HistPolygon, &IsAreaFamily);
    return info;
}

AnaHistObj::AnaHistObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index)
    : AnaRectObj(info, owner, index)
{
}

AnaHistObj::AnaHistObj(AnaObjectOwner* owner, int index, int typeId, const CRect& rect)
    : AnaRectObj(owner, index, typeId, rect)
{
}

AnaHistObj::AnaHistObj(AnaObjectOwner* owner, int count, const POINT* points)
    : AnaRectObj(owner, e_HistPolygon, count, points)
{
}

AnaHistObj::~AnaHistObj() = default;

// Returns null for a record that cannot be parsed. A polygon is built from its vertices, any other
// type from its rectangle with index -1.
std::unique_ptr<AnaHistObj> AnaHistObj::CreateFromShapeRecord(AnaObjectOwner* owner, const void* data, size_t size)
{
    ShapeRecord shape;
    if (!ParseShapeRecord(data, size, shape))
        return nullptr;
    if (shape.type == e_HistPolygon)
        return std::make_unique<AnaHistObj>(owner, static_cast<int>(shape.vertices.size()), shape.vertices.data());
    return std::make_unique<AnaHistObj>(owner, -1, shape.type, shape.rect);
}

int AnaHistObj::GetRotationAnchor() const
{
    return IsPolygon() ? FindRotationAnchor(m_points) : -1;
}

// Returns 0 when there is no rotation handle, so callers must rule out handle 0 before comparing.
// The base count is called by name because the override already includes this handle: with five
// base handles the answer must be 6, not 7.
int AnaHistObj::GetRotationHandle() const
{
    return GetRotationAnchor() >= 0 ? AnaRectObj::GetHandleCount() + 1 : 0;
}

CPoint AnaHistObj::GetRotationHandlePoint() const
{
    const int anchor = GetRotationAnchor();
    if (anchor < 0)
        return CPoint(0, 0);
    const size_t n = m_points.size(), i = static_cast<size_t>(anchor);
    std::vector<POINT> view(n);
    for (size_t k = 0; k < n; ++k)
        view[k] = PointToView(m_points[k]);
    // The neighbours wrap round the polygon: vertex 0 has the last one before it, and the last has
    // vertex 0 after it.
    return RotationHandlePoint(view[i], view[i == 0 ? n - 1 : i - 1], view[(i + 1) % n], PointsCentroid(view));
}

// Mirrors the vertices about the vertical line through their centroid, which is found in the view
// and converted back to the image. With the centre at x = 50 a vertex at 30 goes to 70; y stays as
// it is. Shapes other than polygons are left alone.
void AnaHistObj::FlipHorizontal()
{
    if (!IsPolygon() || m_points.empty())
        return;
    AnaObjectOwner* owner = GetOwner();
    // The change is opened before the first vertex moves and closed after the rectangle and region
    // are dealt with, so the owner sees the old state and then the finished new one.
    const AnaObjectChange change = owner ? owner->BeginObjectChange(this) : AnaObjectChange();
    std::vector<POINT> view(m_points.size());
    for (size_t k = 0; k < m_points.size(); ++k)
        view[k] = PointToView(m_points[k]);
    const CPoint centre = PointFromView(PointsCentroid(view));
    for (POINT& p : m_points)
        p.x = static_cast<int>(std::clamp<int64_t>(2 * int64_t(centre.x) - p.x, INT32_MIN, INT32_MAX));
    UpdateRect();
    MarkRegionStale();
    if (owner)
        owner->EndObjectChange(change, true, this, 0);
}

// A shape that cannot be edited reports 0, no handle, so a drag cannot start on one.
int AnaHistObj::HitTestHandle(const CPoint& viewPoint, bool enabled)
{
    if (!TestState(e_StateEditable))
        return 0;
    return AnaRectObj::HitTestHandle(viewPoint, enabled);
}

bool AnaHistObj::Move(const CRect& start, const CPoint& from, const CPoint& to)
{
    if (!TestState(e_StateEditable))
        return false;
    if (!AnaRectObj::Move(start, from, to))
        return false;
    MarkRegionStale();
    return true;
}

// Saves the outline at the start of a turn; MoveHandle computes each step of the drag from this
// copy.
void AnaHistObj::PrepareHandle(int handle)
{
    AnaRectObj::PrepareHandle(handle);
    if (handle != 0 && handle == GetRotationHandle())
        m_rotationCopy = m_points;
}

bool AnaHistObj::MoveHandle(int handle, const CPoint& handleStart, const CPoint& mouseDown, const CPoint& mouseNow)
{
    AnaObjectOwner* owner = GetOwner();
    const int rotation = GetRotationHandle();
    if (handle != 0 && handle == rotation && owner)
    {
        // Takes the copy now if PrepareHandle left none of the right size.
        if (m_rotationCopy.size() != m_points.size())
            m_rotationCopy = m_points;
        std::vector<POINT> view(m_rotationCopy.size());
        for (size_t k = 0; k < m_rotationCopy.size(); ++k)
            view[k] = PointToView(m_rotationCopy[k]);
        CPoint centre, start, now;
        owner->ViewToImagePoint(centre, PointsCentroid(view));
        owner->ViewToImagePoint(start, mouseDown);
        owner->ViewToImagePoint(now, mouseNow);
        // The angle runs from the mouse-down point to the present one as seen from the centre:
        // from straight right of it to straight below it is a quarter turn. As it is applied to
        // the saved outline and not to the last step, rounding to whole pixels does not build up
        // during the drag.
        const double angle = std::atan2(double(now.y) - centre.y, double(now.x) - centre.x) -
                             std::atan2(double(start.y) - centre.y, double(start.x) - centre.x);
        m_points = RotatePoints(m_rotationCopy, centre.x, centre.y, angle);
        UpdateRect();
        ShiftPolygonInsideImage();
        MarkRegionStale();
        return true;
    }
    if (!AnaRectObj::MoveHandle(handle, handleStart, mouseDown, mouseNow))
        return false;
    // Handle numbers start at 1 and vertices at 0. KeepOnImage uses the index only for polygons.
    KeepOnImage(handle - 1);
    MarkRegionStale();
    return true;
}

// Pulls a polygon's one changed vertex onto the image, or cuts any other shape to it. In an image
// 640 wide a vertex at x = 700 goes to 639, the last pixel, while a rectangle's right edge goes to
// 640, as it is exclusive. An index out of range does nothing.
void AnaHistObj::KeepOnImage(int vertex)
{
    CThermo* thermo = GetThermo();
    if (!thermo || thermo->m_width <= 0 || thermo->m_height <= 0)
        return;
    if (IsPolygon())
    {
        if (vertex < 0 || vertex >= static_cast<int>(m_points.size()))
            return;
        POINT& p = m_points[static_cast<size_t>(vertex)];
        const POINT kept{std::clamp<LONG>(p.x, 0, thermo->m_width - 1), std::clamp<LONG>(p.y, 0, thermo->m_height - 1)};
        if (kept.x != p.x || kept.y != p.y)
        {
            p = kept;
            UpdateRect();
        }
        return;
    }
    CRect shape = m_rect;
    shape.NormalizeRect();
    const CRect kept(std::max<LONG>(shape.left, 0), std::max<LONG>(shape.top, 0),
                     std::min<LONG>(shape.right, thermo->m_width), std::min<LONG>(shape.bottom, thermo->m_height));
    // A shape wholly off the image is not one this drag made: its edges are left as they are.
    if (kept.left < kept.right && kept.top < kept.bottom && kept != shape)
        SetShapeRect(kept);
}

// Only adding is limited to area objects; removing a link is passed on for any object.
bool AnaHistObj::Link(AnaObject* object, bool add)
{
    if (add && object && !IsAreaObject(object))
        return false;
    return SetLinked(object, add);
}

int AnaHistObj::GetHandleCount() const
{
    return AnaRectObj::GetHandleCount() + (GetRotationAnchor() >= 0 ? 1 : 0);
}

// The rotation handle is reported as not visible because DrawShape paints it itself as a green
// circle. Handle 0 is let through first, since 0 is also what GetRotationHandle returns when there
// is none.
bool AnaHistObj::IsHandleVisible(int handle) const
{
    return handle == 0 || handle != GetRotationHandle();
}

CPoint AnaHistObj::GetHandlePoint(int handle) const
{
    if (handle != 0 && handle == GetRotationHandle())
        return GetRotationHandlePoint();
    return AnaRectObj::GetHandlePoint(handle);
}

HCURSOR AnaHistObj::GetHandleCursor(int handle) const
{
    if (handle != 0 && handle == GetRotationHandle())
        return RotationCursor();
    return AnaRectObj::GetHandleCursor(handle);
}

bool AnaHistObj::TestState(int state) const
{
    // Both conditions must hold; HitTestHandle and Move rely on this answer to refuse an edit.
    if (state == e_StateEditable)
        return AnaRectObj::TestState(state) && IsRegionEditable();
    if (state == e_StateMasked)
        return IsRestricted();
    return AnaRectObj::TestState(state);
}

CRect AnaHistObj::GetRect() const
{
    CRect r = AnaRectObj::GetRect();
    // Round shapes report one pixel more on each side, so (10, 10, 20, 20) becomes (9, 9, 21, 21).
    // Only the returned copy grows; KeepOnImage works on m_rect without this margin.
    if (GetType() == e_HistEllipse || GetType() == e_HistCircle)
        r.InflateRect(1, 1);
    return r;
}

CString AnaHistObj::GetName(bool withMark) const
{
    CString name = AnaRectObj::GetName(withMark);
    // Values that depend on where each pixel lies (a filled emissivity map) name their source.
    if (IDynamicEA* source = FindDynamicEA(GetFilterList()); source && !source->IsPositionIndependent())
        name += " (" + source->GetName() + ")";
    return name;
}

bool AnaHistObj::GetCommandInfo(UINT command, CString& key, CString& text, UINT& flags)
{
    if (command == kCommandFlipHorizontal)
    {
        key = "QV001277";
        text = "Flip Horizontal";
        flags = IsPolygon() ? 0 : 2;
        return true;
    }
    return AnaRectObj::GetCommandInfo(command, key, text, flags);
}

void AnaHistObj::ExecuteCommand(UINT command)
{
    // Needs no test of the shape here, because FlipHorizontal does nothing for one that is not a
    // polygon.
    if (command == kCommandFlipHorizontal)
        FlipHorizontal();
    else
        AnaRectObj::ExecuteCommand(command);
}

void AnaHistObj::EndLoad(IIStream* stream)
{
    AnaRectObj::EndLoad(stream);
    MarkRegionStale();
}

void AnaHistObj::DrawShape(CDC* dc, bool highlighted, bool fast)
{
    if (!dc || !GetOwner())
        return;
    // The region is painted first so that the outline drawn next stays on top of it.
    DrawRegion(dc, highlighted, fast);
    AnaRectObj::DrawShape(dc, highlighted, fast);
    const int anchor = GetRotationAnchor();
    if (!highlighted || anchor < 0)
        return;
    const CPoint from = PointToView(m_points[static_cast<size_t>(anchor)]);
    const CPoint handle = GetRotationHandlePoint();
    CPen line(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&line);
    dc->MoveTo(from);
    dc->LineTo(handle);
    CBrush green(RGB(0, 255, 0));
    CBrush* oldBrush = dc->SelectObject(&green);
    // Right and bottom are exclusive, so the circle is 7 pixels wide and centred on the handle.
    dc->Ellipse(handle.x - 3, handle.y - 3, handle.x + 4, handle.y + 4);
    // The old brush and pen go back before the local ones are destroyed, which must not happen
    // while they are selected.
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

void AnaHistObj::SetEndPoints(const POINT& first, const POINT& second)
{
    AnaRectObj::SetEndPoints(first, second);
    MarkRegionStale();
}

int AnaHistObj::AddPoint(const POINT& viewPoint)
{
    const int count = AnaRectObj::AddPoint(viewPoint);
    // The new vertex is the last one, hence count - 1. It may be moved onto the image, but the
    // count stays valid.
    KeepOnImage(count - 1);
    MarkRegionStale();
    return count;
}
} // namespace quarnet
