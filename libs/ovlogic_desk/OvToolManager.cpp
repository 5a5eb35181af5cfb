/*
 * Turns mouse and key input on the images of an analysis view into shapes. A tool that draws in
 * several steps keeps the unfinished shape in m_pending and its image in m_target: a press creates
 * both, moving shifts the last point, and finishing clears them and gives the shape to Place,
 * which adds it to the measurement. The select tool instead moves a shape that is already in the
 * collection, and the connect tool puts one spot on the shown images, partly in later steps. The
 * manager owns the tools and groups, keeps one tool active and passes the view to them.
 */
#include "ovlogic_desk/OvToolManager.h"

#include "afx/CmdTarget.h"
#include "afx/Cursor.h"
#include "afx/Menu.h"
#include "afx/Messages.h"
#include "basalt/TranslatorCSV.h"
#include "ovlogic/Measurement.h"
#include "ovlogic_desk/OvAnalysisView.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace quarnet
{
namespace
{
// Valid pixels run from 0 to size - 1, so x = 700 on an image 640 wide becomes 639. The inner max
// keeps the upper bound at 0 for an image without size, as std::clamp needs bounds in order.
CPoint ClampToImage(CPoint p, const CMeasurement* m)
{
    return CPoint(std::clamp<LONG>(p.x, 0, std::max(0, m->GetWidth() - 1)),
                  std::clamp<LONG>(p.y, 0, std::max(0, m->GetHeight() - 1)));
}

bool Same(CPoint a, CPoint b)
{
    return a.x == b.x && a.y == b.y;
}

bool IsControlDown()
{
    return GetKeyState(VK_CONTROL) < 0;
}
} // namespace

// --- the base ---

COvTool::COvTool() = default;
COvTool::~COvTool() = default;

// The pending shape has not been added to the measurement yet, so dropping the reference is all
// there is to undo.
void COvTool::Cancel()
{
    m_pending.reset();
    m_target = nullptr;
}

// The base handlers return FALSE for input they do not use; a tool overrides the ones it needs.
BOOL COvTool::OnLButtonDown(UINT, CPoint)
{
    return FALSE;
}
BOOL COvTool::OnMouseMove(UINT, CPoint)
{
    return FALSE;
}

// Moves the last point of the pending shape to the mouse. The position is clamped, so a drag that
// leaves the image goes on along its edge instead of stopping.
BOOL COvTool::MovePendingEnd(CPoint point)
{
    if (!m_pending || !m_target || !m_view)
        return FALSE;
    COvShapeViewInfoImpl info;
    if (!m_view->GetViewInfo(m_target, info))
        return FALSE;
    std::vector<CPoint> points = m_pending->GetPoints();
    points.back() = ClampToImage(info.ClientToImage(point), m_target);
    m_pending->SetPoints(std::move(points));
    return TRUE;
}
BOOL COvTool::OnLButtonUp(UINT, CPoint)
{
    return FALSE;
}
BOOL COvTool::OnLButtonDblClk(UINT, CPoint)
{
    return FALSE;
}
BOOL COvTool::OnRButtonDown(UINT, CPoint)
{
    // A right click ends a placement in progress.
    if (!m_pending)
        return FALSE;
    Cancel();
    return TRUE;
}

// Escape is taken only while a shape is pending; otherwise FALSE leaves the key to the caller.
BOOL COvTool::OnKeyDown(UINT key, UINT, UINT)
{
    if (key == VK_ESCAPE && m_pending)
    {
        Cancel();
        return TRUE;
    }
    return FALSE;
}

BOOL COvTool::OnContextMenu(CWnd*, CPoint)
{
    return FALSE;
}
BOOL COvTool::OnCommand(UINT)
{
    return FALSE;
}
BOOL COvTool::OnUpdateCommand(UINT, CCmdUI*)
{
    return FALSE;
}

// Uses the same test as the tools' button handlers, so the cross appears where a click would find
// an image pixel.
LPCTSTR COvTool::GetCursor(CPoint point) const
{
    CMeasurement* measurement = nullptr;
    CPoint image;
    return FindImagePoint(point, measurement, image) ? IDC_CROSS : IDC_ARROW;
}

// Finds the image under a client position and the pixel there. It calls LoadImage, so even asking
// for the cursor can load an image. On failure measurement is null and image is left as it was;
// callers must test the result before using either.
bool COvTool::FindImagePoint(CPoint client, CMeasurement*& measurement, CPoint& image) const
{
    measurement = nullptr;
    if (!m_view)
        return false;
    OvAnalysisHitInfo hit;
    PersistMeasurement* item = m_view->HitTestEx(client, hit);
    if (!item || hit.part != OvAnalysisHitInfo::partImage || !item->LoadImage())
        return false;
    COvShapeViewInfoImpl info;
    if (!m_view->GetViewInfo(item, info))
        return false;
    measurement = item;
    image = ClampToImage(info.ClientToImage(client), item);
    return true;
}

// The shape goes into the measurement first, because selecting and focusing look it up in the
// collection by its id.
void COvTool::Place(CMeasurement* measurement, COvShapePtr shape)
{
    if (!measurement || !shape)
        return;
    measurement->AddShape(shape);
    COvShapeCollection& shapes = measurement->ShapeCollection();
    shapes.Select(shape->GetId());
    shapes.SetFocused(shape->GetId());
    if (m_view)
        m_view->InvalidateImage(measurement);
}

// --- selection ---

COvToolSelect::COvToolSelect() = default;

// Works on the focused measurement only. A click beside all shapes clears selection and focus and
// returns FALSE, although it changed something.
BOOL COvToolSelect::OnLButtonDown(UINT, CPoint point)
{
    CMeasurement* measurement = m_view ? m_view->GetFocusedMeasurement() : nullptr;
    COvShapeViewInfoImpl info;
    if (!measurement || !m_view->GetViewInfo(measurement, info))
        return FALSE;
    COvShapeCollection& shapes = measurement->ShapeCollection();
    COvShapePtr hit = shapes.HitTest(point, info);
    if (!hit)
    {
        shapes.ClearSelection();
        shapes.SetFocused(COvShapeId());
        m_view->InvalidateImage(measurement);
        return FALSE;
    }
    shapes.Select(hit->GetId(), IsControlDown() ? TRUE : FALSE);
    shapes.SetFocused(hit->GetId());
    m_target = measurement;
    // This is the shape in the collection itself, not a copy, so dragging changes it directly. The
    // clone below holds its state from before the drag, for ShapeChanged on release and for
    // Cancel.
    m_moving = hit;
    m_before = hit->Clone();
    m_start = info.ClientToImage(point);
    m_lastImage = m_start;
    m_moved = false;
    m_view->InvalidateImage(measurement);
    return TRUE;
}

BOOL COvToolSelect::OnMouseMove(UINT flags, CPoint point)
{
    if (!m_moving || !m_target || !(flags & MK_LBUTTON))
        return FALSE;
    COvShapeViewInfoImpl info;
    if (!m_view->GetViewInfo(m_target, info))
        return FALSE;
    const CPoint now = info.ClientToImage(point);
    // Compared in image pixels: on an enlarged image several mouse moves can fall on one pixel and
    // then change nothing.
    if (Same(now, m_lastImage))
        return FALSE;
    // Each move adds only the step since the last one: from (10, 10) to (13, 9) the shape shifts
    // by (3, -1). The last position must therefore be updated after every shift.
    m_moving->Offset(now.x - m_lastImage.x, now.y - m_lastImage.y);
    m_lastImage = now;
    m_moved = true;
    return TRUE;
}

BOOL COvToolSelect::OnLButtonUp(UINT, CPoint)
{
    if (!m_moving || !m_target)
        return FALSE;
    // The measurement hears of the whole drag once, with the states before and after it. A click
    // that moved nothing reports no change.
    if (m_moved)
        m_target->ShapeChanged(m_before, m_moving, COvShape::changeGeometry | COvShape::changeValues);
    m_moving.reset();
    m_before.reset();
    m_target = nullptr;
    return TRUE;
}

BOOL COvToolSelect::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    // The base class looks only at m_pending, which this tool leaves empty, so a drag in progress
    // has to be caught here.
    if (key == VK_ESCAPE && m_moving)
    {
        Cancel();
        return TRUE;
    }
    return COvTool::OnKeyDown(key, repeat, flags);
}

void COvToolSelect::Cancel()
{
    // A move in progress goes back to where it started.
    if (m_moving && m_before && m_moved)
        m_moving->CopyFrom(*m_before);
    m_moving.reset();
    m_before.reset();
    m_moved = false;
    COvTool::Cancel();
}

// --- connection ---

namespace
{
// A spot of the name at the pixel, when the pixel lies on the image; only the image's size and
// shapes are read for it.
bool PlaceConnectedSpot(CMeasurement& image, CPoint pixel, const CString& name)
{
    CSize size;
    // Only the upper bounds are tested, since FindImagePoint has already clamped the pixel to 0 or
    // more. The pixel is used unscaled: (300, 200) fits an image of 320 x 240 but is skipped on
    // one of 160 x 120.
    if (!image.GetImageSize(size) || pixel.x >= size.cx || pixel.y >= size.cy)
        return false;
    auto spot = std::make_shared<COvShapeSpot>(pixel);
    spot->SetName(name);
    image.AddShape(spot);
    return true;
}
} // namespace

COvToolConnect::COvToolConnect() = default;

// Puts a spot of one common name at the clicked pixel of the shown images that are large enough
// for it.
BOOL COvToolConnect::OnLButtonDown(UINT, CPoint point)
{
    CMeasurement* measurement = nullptr;
    CPoint pixel;
    if (!FindImagePoint(point, measurement, pixel))
        return FALSE;
    // A connection still being placed is finished first: its spots count among the names taken.
    m_view->FinishPendingWork();
    CWaitCursor wait;
    const MeasurementOrderPtr& order = m_view->GetMeasurements();
    // Holds owning pointers taken from the order, since images put off until later must stay alive
    // after this handler has returned.
    std::vector<CMeasurementPtr> images;
    for (PersistMeasurement* image : m_view->GetShownImages())
        if (const int at = order && image ? order->IndexOf(image) : -1; at >= 0)
            images.push_back(order->GetPtrAt(at));
    // One place, one name: the lowest that no shape of any of the images carries (nor a line kept
    // for a larger image that stood under one of their names).
    std::unordered_set<std::string> taken;
    for (const CMeasurementPtr& image : images)
        for (const CString& name : image->GetShapeNames())
            taken.insert(name.str());
    // The empty name makes the loop run at least once. With the names for 1 and 2 taken, it stops
    // at the name for 3.
    CString name;
    for (int number = 1; name.IsEmpty() || taken.count(name.str()); ++number)
        name = COvShapeCollection::NumberedName(COvShape::kindSpot, number);
    // The clicked image gets its spot selected, the images in memory theirs at once; the others
    // theirs in steps between the user's input, without their pixels being read.
    auto rest = std::make_shared<std::vector<CMeasurementPtr>>();
    for (const CMeasurementPtr& image : images)
        if (image.get() == measurement)
        {
            auto spot = std::make_shared<COvShapeSpot>(pixel);
            spot->SetName(name);
            Place(measurement, spot);
        }
        else if (!image->IsLoaded())
            rest->push_back(image);
        else if (PlaceConnectedSpot(*image, pixel, name))
            m_view->InvalidateImage(image.get());
    if (rest->empty())
        return TRUE;
    // Reversed so that taking images off the back, which is cheap for a vector, still handles them
    // in the order shown.
    std::reverse(rest->begin(), rest->end());
    COvAnalysisView* view = m_view;
    // Each call handles one image and returns whether more are left. Pixel and name are captured
    // by value because the locals are gone by then; the view is a plain pointer, so this work must
    // not outlive it.
    view->AddPendingWork(
        [rest, view, pixel, name]
        {
            if (rest->empty())
                return false;
            const CMeasurementPtr image = std::move(rest->back());
            rest->pop_back();
            if (PlaceConnectedSpot(*image, pixel, name))
                view->InvalidateImage(image.get());
            return !rest->empty();
        });
    return TRUE;
}

// --- spot ---

COvToolSpot::COvToolSpot() = default;

BOOL COvToolSpot::OnLButtonDown(UINT, CPoint point)
{
    CMeasurement* measurement = nullptr;
    CPoint pixel;
    if (!FindImagePoint(point, measurement, pixel))
        return FALSE;
    // A spot is complete with the press, so it never becomes a pending shape.
    Place(measurement, std::make_shared<COvShapeSpot>(pixel));
    return TRUE;
}

// --- lines ---

COvToolLine::COvToolLine(int poly, int horizontal, int vertical)
    : m_poly(poly), m_horizontal(horizontal), m_vertical(vertical)
{
}

// The flags are tested in a fixed order: poly wins over horizontal, and horizontal over vertical.
int COvToolLine::GetLineKind() const
{
    if (m_poly)
        return COvShapeLine::linePoly;
    if (m_horizontal)
        return COvShapeLine::lineHorizontal;
    if (m_vertical)
        return COvShapeLine::lineVertical;
    return COvShapeLine::lineFree;
}

BOOL COvToolLine::OnLButtonDown(UINT, CPoint point)
{
    CMeasurement* measurement = nullptr;
    CPoint pixel;
    if (!FindImagePoint(point, measurement, pixel))
        return FALSE;
    // Only a polyline goes on with a further click, and only on the image where it began. A click
    // on another image drops it and starts a new one there.
    if (m_pending && m_target == measurement && m_poly)
    {
        // The next corner of the polyline; the moving end stays the last point.
        std::vector<CPoint> points = m_pending->GetPoints();
        points.back() = pixel;
        // After a first click at A the points are A, A; a click at B makes them A, B, B, and the
        // mouse then moves the last one.
        points.push_back(pixel);
        m_pending->SetPoints(std::move(points));
        return TRUE;
    }
    Cancel();
    m_target = measurement;
    m_pending = std::make_shared<COvShapeLine>(GetLineKind());
    // Two equal points: the fixed start and the end that follows the mouse.
    m_pending->SetPoints({pixel, pixel});
    return TRUE;
}

// Does the work of MovePendingEnd, but ties the end to the start's row or column: a horizontal
// line from (10, 20) with the mouse at (50, 35) ends at (50, 20).
BOOL COvToolLine::OnMouseMove(UINT, CPoint point)
{
    if (!m_pending || !m_target || !m_view)
        return FALSE;
    COvShapeViewInfoImpl info;
    if (!m_view->GetViewInfo(m_target, info))
        return FALSE;
    CPoint pixel = ClampToImage(info.ClientToImage(point), m_target);
    std::vector<CPoint> points = m_pending->GetPoints();
    if (m_horizontal)
        pixel.y = points.front().y;
    if (m_vertical)
        pixel.x = points.front().x;
    points.back() = pixel;
    m_pending->SetPoints(std::move(points));
    return TRUE;
}

// Releasing the button finishes every kind but the polyline, which waits for a double click or
// Enter.
BOOL COvToolLine::OnLButtonUp(UINT flags, CPoint point)
{
    if (!m_pending || !m_target || m_poly)
        return FALSE;
    // Takes the release position as the end, even if no mouse move was reported there.
    OnMouseMove(flags, point);
    std::vector<CPoint> points = m_pending->GetPoints();
    // A horizontal line dragged straight up or down also ends here, as its end stays in the
    // start's row. On an image 320 wide, a start at (10, 20) then gives a line from (0, 20) to
    // (319, 20).
    if (Same(points.front(), points.back()))
    {
        // A click without a drag: a horizontal or vertical line goes across the whole image.
        if (!m_horizontal && !m_vertical)
        {
            Cancel();
            return TRUE;
        }
        if (m_horizontal)
            points = {CPoint(0, points.front().y), CPoint(m_target->GetWidth() - 1, points.front().y)};
        else
            points = {CPoint(points.front().x, 0), CPoint(points.front().x, m_target->GetHeight() - 1)};
        m_pending->SetPoints(points);
    }
    CMeasurement* target = m_target;
    COvShapePtr shape = m_pending;
    // The tool's state is cleared before Place runs, so the finished shape is no longer pending
    // when the view is told to redraw.
    m_pending.reset();
    m_target = nullptr;
    Place(target, shape);
    return TRUE;
}

namespace
{
// Finishes a multi-point shape: drops the moving end when it repeats the last corner; false when
// too few corners are left.
bool FinishPoints(COvShape& shape, size_t least)
{
    std::vector<CPoint> points = shape.GetPoints();
    // The first press of a double click has already added its corner: A, B, C, C becomes A, B, C.
    // Only repeats at the end are dropped, and one point always remains.
    while (points.size() > 1 && Same(points.back(), points[points.size() - 2]))
        points.pop_back();
    shape.SetPoints(points);
    return points.size() >= least;
}
} // namespace

// Ends the polyline. With fewer than two distinct corners at the end it is discarded, yet the
// click still counts as used.
BOOL COvToolLine::OnLButtonDblClk(UINT, CPoint)
{
    if (!m_pending || !m_poly)
        return FALSE;
    CMeasurement* target = m_target;
    COvShapePtr shape = m_pending;
    m_pending.reset();
    m_target = nullptr;
    if (FinishPoints(*shape, 2))
        Place(target, shape);
    return TRUE;
}

BOOL COvToolLine::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    // The double click handler ignores its arguments, so dummy values do. The end under the mouse
    // becomes the last corner unless it repeats the one before.
    if (key == VK_RETURN && m_pending && m_poly)
        return OnLButtonDblClk(0, CPoint(0, 0));
    return COvTool::OnKeyDown(key, repeat, flags);
}

// --- rectangles and ellipses ---

COvToolAreaRect::COvToolAreaRect(int ellipse) : m_ellipse(ellipse) {}

BOOL COvToolAreaRect::OnLButtonDown(UINT, CPoint point)
{
    CMeasurement* measurement = nullptr;
    CPoint pixel;
    if (!FindImagePoint(point, measurement, pixel))
        return FALSE;
    // Drops a shape left pending by an earlier press, so there is at most one at a time.
    Cancel();
    m_target = measurement;
    m_pending = std::make_shared<COvShapeArea>(m_ellipse ? COvShapeArea::areaEllipse : COvShapeArea::areaRectangle);
    // The points are two opposite corners; the second follows the mouse.
    m_pending->SetPoints({pixel, pixel});
    return TRUE;
}

BOOL COvToolAreaRect::OnMouseMove(UINT, CPoint point)
{
    return MovePendingEnd(point);
}

BOOL COvToolAreaRect::OnLButtonUp(UINT flags, CPoint point)
{
    if (!m_pending || !m_target)
        return FALSE;
    OnMouseMove(flags, point);
    CMeasurement* target = m_target;
    COvShapePtr shape = m_pending;
    m_pending.reset();
    m_target = nullptr;
    // The corners must differ in both x and y, so a drag from (10, 10) to (40, 10), which has no
    // height, is dropped as well.
    const std::vector<CPoint>& points = shape->GetPoints();
    // A click without a drag places nothing: an area of one pixel is a spot.
    if (points.front().x != points.back().x && points.front().y != points.back().y)
        Place(target, shape);
    return TRUE;
}

// --- polygons ---

COvToolAreaPolygon::COvToolAreaPolygon() = default;

// The first click starts the polygon, and further clicks on the same image add corners. A click on
// another image abandons it and starts anew there.
BOOL COvToolAreaPolygon::OnLButtonDown(UINT, CPoint point)
{
    CMeasurement* measurement = nullptr;
    CPoint pixel;
    if (!FindImagePoint(point, measurement, pixel))
        return FALSE;
    if (m_pending && m_target == measurement)
    {
        std::vector<CPoint> points = m_pending->GetPoints();
        points.back() = pixel;
        // Limits the polygon to 4096 points. Once it is full, a further click only moves the last
        // point.
        if (points.size() < static_cast<size_t>(4096))
            points.push_back(pixel);
        m_pending->SetPoints(std::move(points));
        return TRUE;
    }
    Cancel();
    m_target = measurement;
    m_pending = std::make_shared<COvShapeArea>(COvShapeArea::areaPolygon);
    m_pending->SetPoints({pixel, pixel});
    return TRUE;
}

BOOL COvToolAreaPolygon::OnMouseMove(UINT, CPoint point)
{
    return MovePendingEnd(point);
}

BOOL COvToolAreaPolygon::OnLButtonDblClk(UINT, CPoint)
{
    if (!m_pending)
        return FALSE;
    CMeasurement* target = m_target;
    COvShapePtr shape = m_pending;
    m_pending.reset();
    m_target = nullptr;
    // At least three corners must remain after trailing repeats are dropped; otherwise the polygon
    // is discarded.
    if (FinishPoints(*shape, 3))
        Place(target, shape);
    return TRUE;
}

BOOL COvToolAreaPolygon::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (key == VK_RETURN && m_pending)
        return OnLButtonDblClk(0, CPoint(0, 0));
    return COvTool::OnKeyDown(key, repeat, flags);
}

// --- notes and arrows ---

COvToolNote::COvToolNote(int withText) : m_withText(withText) {}

BOOL COvToolNote::OnLButtonDown(UINT, CPoint point)
{
    CMeasurement* measurement = nullptr;
    CPoint pixel;
    if (!FindImagePoint(point, measurement, pixel))
        return FALSE;
    // A note with text needs a single point and is placed at the press. Without text the shape has
    // two points and is drawn by dragging.
    if (m_withText)
    {
        auto note = std::make_shared<COvShapeNote>(TRUE);
        note->SetPoints({pixel});
        note->SetText(TranslateText("OVL0104", "Note"));
        Place(measurement, note);
        return TRUE;
    }
    Cancel();
    m_target = measurement;
    m_pending = std::make_shared<COvShapeNote>(FALSE);
    m_pending->SetPoints({pixel, pixel});
    return TRUE;
}

BOOL COvToolNote::OnMouseMove(UINT, CPoint point)
{
    return MovePendingEnd(point);
}

BOOL COvToolNote::OnLButtonUp(UINT flags, CPoint point)
{
    if (!m_pending || !m_target)
        return FALSE;
    OnMouseMove(flags, point);
    CMeasurement* target = m_target;
    COvShapePtr shape = m_pending;
    m_pending.reset();
    m_target = nullptr;
    // Unlike a rectangle, this shape may run exactly along a row or column; only a click without a
    // drag is dropped.
    if (!Same(shape->GetPoints().front(), shape->GetPoints().back()))
        Place(target, shape);
    return TRUE;
}

// --- the manager ---

COvToolManager::COvToolManager() = default;

// The view keeps a plain pointer to its manager, which must be cleared before the manager is gone.
COvToolManager::~COvToolManager()
{
    if (m_view)
        m_view->SetToolManager(nullptr);
}

// Takes ownership of the tool. The first one registered becomes active at once. The view may still
// be null here; AttachView passes it on later, so either order works.
void COvToolManager::RegisterTool(COvTool* tool)
{
    if (!tool)
        return;
    tool->m_manager = this;
    tool->Attach(m_view);
    m_tools.emplace_back(tool);
    if (!m_active)
    {
        m_active = tool;
        tool->Activate();
    }
}

void COvToolManager::RegisterGroup(COvToolGroup* group)
{
    if (group)
        m_groups.emplace_back(group);
}

COvTool* COvToolManager::GetTool(UINT id) const
{
    for (const auto& tool : m_tools)
        if (tool->GetCommandId() == id)
            return tool.get();
    return nullptr;
}

// The id may be the group's own or that of a tool in it; the first group that matches is returned.
COvToolGroup* COvToolManager::GetGroup(UINT id) const
{
    for (const auto& group : m_groups)
        if (group->GetCommandId() == id || group->ContainsTool(id))
            return group.get();
    return nullptr;
}

// An unknown id leaves the active tool as it is. The old tool is deactivated before the new one is
// activated.
BOOL COvToolManager::SetActiveTool(UINT id)
{
    COvTool* tool = GetTool(id);
    if (!tool)
        return FALSE;
    if (tool != m_active)
    {
        if (m_active)
            m_active->Deactivate();
        m_active = tool;
        tool->Activate();
    }
    // Done even if the tool was already active, so its group always points to the tool chosen
    // last.
    if (COvToolGroup* group = GetGroup(id))
        group->SetCurrentTool(id);
    if (m_view)
        m_view->InvalidateImage(nullptr);
    return TRUE;
}

// Moves the manager and its tools to another view; null detaches them.
void COvToolManager::AttachView(COvAnalysisView* view)
{
    if (m_view == view)
        return;
    // Must come before the tools get the new view, as the unfinished work belongs to an image of
    // the old one.
    if (m_active)
        m_active->Cancel();
    // The old view may have been given another manager meanwhile, which must not be removed.
    if (m_view && m_view->GetToolManager() == this)
        m_view->SetToolManager(nullptr);
    m_view = view;
    for (const auto& tool : m_tools)
        tool->Attach(view);
    if (view)
        view->SetToolManager(this);
}

void COvToolManager::PrepareAnalysisMenu(CMenu* menu) const
{
    if (!menu || !menu->GetSafeHmenu())
        return;
    const BOOL enabled = m_view && m_view->GetFocusedMeasurement();
    const UINT active = GetActiveToolId();
    const COvToolGroup* activeGroup = GetGroup(active);
    // An id that a menu does not contain changes nothing there, so the same pass can run over the
    // menu and its submenus.
    auto prepare = [&](CMenu* m)
    {
        for (const auto& tool : m_tools)
        {
            const UINT id = tool->GetCommandId();
            m->CheckMenuItem(id, MF_BYCOMMAND | (id == active ? MF_CHECKED : MF_UNCHECKED));
            m->EnableMenuItem(id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
        }
        for (const auto& group : m_groups)
        {
            const UINT id = group->GetCommandId();
            m->CheckMenuItem(id, MF_BYCOMMAND | (group.get() == activeGroup ? MF_CHECKED : MF_UNCHECKED));
            m->EnableMenuItem(id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
        }
    };
    prepare(menu);
    // GetSubMenu gives null for an entry that opens no submenu, and such entries are skipped.
    for (UINT i = 0; i < menu->GetMenuItemCount(); ++i)
        if (CMenu* sub = menu->GetSubMenu(static_cast<int>(i)))
            prepare(sub);
}
} // namespace quarnet
