/*
 * Turns the mouse, wheel and key messages of a thermogram view into selecting, moving, reshaping
 * and copying objects, rubber-band selection, panning, zooming and tooltips. A press fills the
 * button's track with what was hit and where; moves place the objects from that starting state,
 * and the release refreshes the image, announces the change and closes the undo step the press
 * opened. Cancelling and losing the mouse capture run through the same release code, so a gesture
 * has one place where it ends. Points pass between client, view and image coordinates, and the
 * track keeps view coordinates.
 */
#include "korvalis/document/AnaToolSelect.h"

#include "afx/Messages.h"
#include "afx/PaintDC.h"
#include "afx/WinApp.h"
#include "basalt/KeyState.h"
#include "basalt/SystemFontManager.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/document/SelectionCommands.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/ApplicationMode.h"
#include "korvalis/shell/KorvalisApp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <list>

namespace quarnet
{
namespace
{
// WM_KEYDOWN and WM_KEYUP: the key was down before this message (bit 30 of the message's word).
constexpr UINT kKeyWasDown = 0x4000;

bool Contains(const std::vector<AnaObject*>& list, const AnaObject* object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}

std::list<AnaObject*> AsList(const std::vector<AnaObject*>& objects)
{
    return std::list<AnaObject*>(objects.begin(), objects.end());
}

bool HasDynamicEmissivity(const AnaFilterList* filters)
{
    const AnaFilterEmissivity* filter = filters ? filters->GetEmissivityFilterEx() : nullptr;
    return filter && filter->HasDynamicEmissivity();
}

// Gives -1, 0 or 1. In the wheel handler an empty sum differs in sign from a real delta, which
// does no harm, as zero is then reset to zero.
int Sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

// Maps are searched from the most derived class upwards, so an object tool that maps the same
// message takes it before these handlers.
BEGIN_MESSAGE_MAP(AnaToolSelect, AnaTool)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_RBUTTONDBLCLK()
ON_WM_MBUTTONDOWN()
ON_WM_MBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_CAPTURECHANGED()
ON_WM_SETCURSOR()
ON_WM_TIMER()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_MOUSEWHEEL()
ON_WM_CONTEXTMENU()
ON_MESSAGE(WM_HELP, AnaToolSelect::OnHelp)
END_MESSAGE_MAP()

AnaToolSelect::AnaToolSelect() : m_context(std::make_unique<SelectionCommandContext>()) {}

AnaToolSelect::~AnaToolSelect()
{
    if (m_toolTip.m_hWnd)
        m_toolTip.DestroyWindow();
}

void AnaToolSelect::SetView(ThermoView* view)
{
    // The tip was registered with the window handle the tool had when it was made, so it is not
    // carried over to another view.
    if (m_toolTip.m_hWnd)
        m_toolTip.DestroyWindow();
    // A gesture never carries over to another view.
    for (ButtonTrack& track : m_tracks)
        track = ButtonTrack();
    m_cancelled = m_copyMade = 0;
    m_toolTipShown = false;
    m_updateArea.Clear();

    AnaTool::SetView(view);
    // The base call above has to come first: it sets the document and view that the command
    // context copies here.
    m_context->document = m_document;
    m_context->view = m_view;
    // Every tool of a view has its own tip, but a tip shows only when its tool rests under the
    // mouse: each new view would make and destroy a tip window per tool that most never show. The
    // tip for this view is made when it is first armed (EnsureToolTip).
}

bool AnaToolSelect::EnsureToolTip()
{
    if (m_toolTip.m_hWnd)
        return true;
    if (!m_hWnd || !m_toolTip.Create(this))
        return false;
    // GetToolTipText lines up its values by padding the captions with spaces, which works only in
    // a fixed-pitch font.
    if (CFont* font = CSystemFontManager::Instance().GetFixedPitchFont())
        m_toolTip.SetFont(font, FALSE);
    // A maximum width also makes the control honour line breaks, which the property list needs.
    m_toolTip.SetMaxTipWidth(kToolTipMaxWidth);
    TOOLINFO info{};
    info.cbSize = sizeof(info);
    // A tracking tip appears only when the code activates it and stands where the code puts it;
    // OnTimer and HideToolTip do both.
    info.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
    info.hwnd = m_hWnd;
    info.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    info.lpszText = const_cast<LPSTR>("");
    m_toolTip.AddTool(&info);
    return true;
}

SelectionCommandContext& AnaToolSelect::GetCommandContext()
{
    return *m_context;
}

BOOL AnaToolSelect::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The tool's own message maps come first, so a tool can take over a command that is otherwise
    // handled for the selection.
    if (AnaTool::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (!m_hWnd || !m_document ||
        (nCode != static_cast<int>(CN_COMMAND) && nCode != static_cast<int>(CN_UPDATE_COMMAND_UI)))
        return FALSE;
    if (nCode == static_cast<int>(CN_COMMAND) && pHandlerInfo)
    {
        // Only asked whether a handler exists: the command must not run.
        if (!IsSelectionCommandId(nID))
            return FALSE;
        SetHandled();
        return TRUE;
    }
    if (!HandleSelectionCommand(GetCommandContext(), nID, nCode, pExtra))
        return FALSE;
    SetHandled();
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------
// Coordinates, the view's rubber band and zooming

CPoint AnaToolSelect::ClientToViewPoint(CPoint clientPoint) const
{
    // Without a view the point comes back unchanged; the opposite conversion does the same.
    POINT p = clientPoint;
    if (m_view)
        m_view->ClientToView(p);
    return p;
}

CPoint AnaToolSelect::ViewToClientPoint(CPoint viewPoint) const
{
    POINT p = viewPoint;
    if (m_view)
        m_view->ViewToClient(p);
    return p;
}

void AnaToolSelect::BeginViewSelection(const CRect& viewRect, int type)
{
    if (m_view)
        m_view->StartSelection(viewRect, type);
}

void AnaToolSelect::ChangeViewSelection(const CRect& viewRect)
{
    if (m_view)
        m_view->MoveSelection(viewRect);
}

void AnaToolSelect::EndViewSelection()
{
    if (m_view)
        m_view->StopSelection();
}

void AnaToolSelect::ZoomAroundPoint(int percent, CPoint clientPoint)
{
    if (!m_view || !m_document || percent <= 0)
        return;
    // The image point under the mouse has to be found before the zoom changes, since the
    // conversion depends on the zoom.
    CPoint imagePoint;
    m_document->ViewToImagePoint(imagePoint, ClientToViewPoint(clientPoint));
    // Painting is held back so that the view does not show the new zoom at the old scroll
    // position.
    m_view->LockWindowUpdate();
    m_view->SetFitToWindow(false);
    m_document->GetDisplay().SetZoomPercent(percent);
    CPoint viewPoint;
    m_document->ImageToViewPoint(viewPoint, imagePoint);
    // Scrolls so that the image point is under the mouse again. If it now lies at view x 600 and
    // the mouse is at client x 100, the view scrolls to 500.
    m_view->ScrollToPosition(CPoint(viewPoint.x - clientPoint.x, viewPoint.y - clientPoint.y));
    m_view->UnlockWindowUpdate();
}

// ---------------------------------------------------------------------------------------------------
// Press and release

bool AnaToolSelect::IsAnyButtonPressed() const
{
    return m_tracks[e_Left].pressed || m_tracks[e_Middle].pressed || m_tracks[e_Right].pressed;
}

void AnaToolSelect::Press(int button, UINT flags, CPoint point)
{
    m_cancelled = 0;
    m_keyFlags = flags;
    HideToolTip();
    // Tested before this button is marked as pressed, so only the first button of a gesture takes
    // the capture. The right button never takes it, and only the left one starts automatic
    // scrolling.
    if (!IsAnyButtonPressed() && button != e_Right)
    {
        SetCapture();
        if (button == e_Left)
            SetTimer(kAutoScrollTimer, kAutoScrollMs);
    }
    ButtonTrack& track = m_tracks[button];
    track.pressed = 1;
    track.labelCopy = 0;
    track.changed = 0;
    // Kept in view coordinates, so that the point stays on the same spot of the image when the
    // view scrolls during the drag.
    track.pressPoint = ClientToViewPoint(point);
    track.handle = 0;
    track.handlePoint = CPoint(0, 0);
    track.object = nullptr;
    if (!m_document)
        return;

    AnalysisObjects* objects = m_document->GetAnalysisObjects();
    AnaObject* active = objects->GetActiveObject();
    // The active object's handles win even where another object lies over them, so a selected
    // object can still be reshaped there.
    if (active)
        if (const int handle = active->HitTestHandle(track.pressPoint, true))
        {
            track.handle = handle;
            track.object = active;
            track.handlePoint = active->GetHandlePoint(handle);
            return;
        }
    // The object hit may be null, which later means a rubber band for the left button. An object
    // that is not active yet can be grabbed by a handle too, but its handles are tested with a
    // different flag.
    track.object = objects->HitTestObjects(track.pressPoint);
    if (track.object && track.object != active)
        if (const int handle = track.object->HitTestHandle(track.pressPoint, false))
        {
            track.handle = handle;
            track.handlePoint = track.object->GetHandlePoint(handle);
        }
}

void AnaToolSelect::SelectOnPress(int button)
{
    if (!m_document)
        return;
    AnalysisObjects* objects = m_document->GetAnalysisObjects();
    // Pressing one of several selected objects keeps the whole group, so that it can be dragged
    // together. Pressing an unselected one without Shift, or the empty image, replaces the
    // selection.
    AnaObject* hit = m_tracks[button].object;
    AnaObject* active = objects->GetActiveObject();
    // Adding to the selection keeps labels and other objects apart.
    const bool add = hit && active &&
                     (hit == active ||
                      (IsLabelObject(hit) == IsLabelObject(active) &&
                       ((objects->GetSelectionState(hit) & AnalysisObjects::e_SelectionSelected) || IsShiftDown())));
    // The old selection is redrawn before the change and the new one after it, so that markings
    // disappear from the one and appear on the other.
    ThermoView::RedrawObjects(m_view, AsList(objects->GetSelection()), false);
    objects->SetActiveObject(hit, !add);
    ThermoView::RedrawObjects(m_view, AsList(objects->GetSelection()), false);
}

void AnaToolSelect::ReleaseButton(int button)
{
    // Cleared before the capture is given up: ReleaseCapture sends WM_CAPTURECHANGED at once, and
    // OnCaptureChanged must find no pressed button or it would end the gesture a second time.
    m_tracks[button].pressed = 0;
    // Capture and timer are kept until the last button is up.
    if (IsAnyButtonPressed() || !m_hWnd)
        return;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    KillTimer(kAutoScrollTimer);
}

std::vector<AnaObject*> AnaToolSelect::GetTrackedObjects() const
{
    if (!m_document)
        return {};
    const ButtonTrack& track = m_tracks[e_Left];
    AnalysisObjects* objects = m_document->GetAnalysisObjects();
    // Dragging a handle concerns one object and its label, even when more are selected. In the
    // other cases the whole selection is tracked.
    if (track.handle && track.object)
    {
        std::vector<AnaObject*> tracked{track.object};
        if (AnaObject* label = objects->FindLabel(track.object))
            tracked.push_back(label);
        return tracked;
    }
    return objects->GetSelection();
}

void AnaToolSelect::OnLButtonDown(UINT flags, CPoint point)
{
    if (!m_document)
        return;
    Press(e_Left, flags, point);
    SelectOnPress(e_Left);
    AnalysisObjects* objects = m_document->GetAnalysisObjects();
    ButtonTrack& track = m_tracks[e_Left];
    // One rectangle per selected object, in the order of the selection. OnMouseMove pairs them
    // with the tracked objects by index.
    track.startRects.clear();
    for (AnaObject* object : objects->GetSelection())
        track.startRects.push_back(object->GetRect());
    m_updateArea.Clear();

    // A press on the empty image opens no undo step, and OnLButtonUp closes none for it.
    if (!track.object)
    {
        BeginViewSelection(CRect(track.pressPoint, track.pressPoint), 0);
        return;
    }
    if (track.handle)
        track.object->PrepareHandle(track.handle);
    else if (flags & MK_CONTROL)
    {
        // A Ctrl-drag copies the object: the copy stays connected to its source and is what moves.
        AnaObject* source = track.object;
        // If no copy can be made, the drag goes on as an ordinary move of the source.
        if (AnaObject* copy = source->Clone(source->GetOwner()))
        {
            copy->Link(source, true);
            copy->SetIndex(-1);
            // The copy enters the container before it is announced, because listeners such as the
            // ruler tools ignore an object the container does not hold.
            objects->AddObject(copy);
            m_document->RefreshArea(m_document->CollectDirtyArea({copy}), {copy});
            m_document->SendAppMessage(AppMsg::ObjectAdded, 0, copy);
            m_document->SendAppMessage(AppMsg::ObjectsConnected, 0, copy);
            m_document->SendAppMessage(AppMsg::ObjectsConnected, 1, source);
            ThermoView::RedrawObjects(m_view, AsList(objects->GetSelection()), false);
            objects->SetActiveObject(copy, true);
            objects->SetSelection({copy});
            // From here on the gesture works on the copy. The start rectangles are cut down to its
            // own, as they must match the new selection of one object.
            track.object = copy;
            track.labelCopy = 1;
            track.startRects.assign(1, copy->GetRect());
            m_copyMade = 1;
        }
    }
    const std::vector<AnaObject*> tracked = GetTrackedObjects();
    // The area the objects cover now is noted before they move, so that the place they leave is
    // refreshed as well.
    m_updateArea.Union(m_document->CollectDirtyArea(tracked));
    // A copy is recorded as a new object on release, so no change step is opened for it; opening
    // and closing have to agree on this flag.
    if (!m_copyMade)
        m_document->GetUndoHistory()->BeginObjectChange(tracked);
}

void AnaToolSelect::OnLButtonDblClk(UINT, CPoint)
{
    if (!m_view || !m_document)
        return;
    m_view->GetCommandTarget().PostDefaultCommand(m_document->GetAnalysisObjects()->GetActiveObject());
}

void AnaToolSelect::OnLButtonUp(UINT, CPoint point)
{
    ButtonTrack& track = m_tracks[e_Left];
    // A release without a press is ignored, for example when losing the capture has already ended
    // the gesture.
    if (!track.pressed)
        return;
    if (!m_document)
    {
        ReleaseButton(e_Left);
        return;
    }
    AnalysisObjects* objects = m_document->GetAnalysisObjects();
    UndoHistory* undo = m_document->GetUndoHistory();
    const CPoint release = ClientToViewPoint(point);

    // The band is taken off the view even after a cancel; only the selecting is skipped then.
    if (!track.object)
    {
        EndViewSelection();
        if (!m_cancelled)
            SelectInRubberBand(CRect(track.pressPoint, release));
    }

    // A click without a drag ends here as well. The undo step opened by the press still has to be
    // closed, with false for no change.
    if (m_cancelled || release == track.pressPoint)
    {
        if (m_copyMade)
        {
            // A copy that was not dragged anywhere is not kept.
            track.object = nullptr;
            // The press made the copy the sole selection, so the selection names what to remove.
            // It is redrawn first, while it is still in the container.
            const std::vector<AnaObject*> copy = objects->GetSelection();
            ThermoView::RedrawObjects(m_view, AsList(copy), false);
            objects->RemoveObjects(copy, true);
            m_copyMade = 0;
        }
        else if (track.object)
            undo->EndObjectChange(false);
        m_updateArea.Clear();
    }
    else if (track.object)
    {
        const std::vector<AnaObject*> tracked = GetTrackedObjects();
        // Listeners tell a reshaped object (1) from one moved as a whole (0) by this parameter.
        const int parameter = track.handle ? 1 : 0;
        // The area already holds the places the objects had at the press; their final places are
        // added before the refresh.
        m_updateArea.Union(m_document->CollectDirtyArea(tracked));
        m_document->RefreshArea(m_updateArea, tracked);
        for (AnaObject* object : tracked)
            m_document->SendAppMessage(AppMsg::ObjectChanged, parameter, object);
        m_updateArea.Clear();
        ThermoView::RedrawObjects(m_view, AsList(tracked), true);
        if (m_copyMade)
        {
            // The copy and its new label are one step: undo takes both away together.
            std::vector<AnaObject*> added = tracked;
            if (track.labelCopy)
                if (AnaObject* label = CreateObjectLabel(m_document, m_view, track.object, false, false))
                    added.push_back(label);
            undo->AddObjectsNew(added);
            m_copyMade = 0;
        }
        else
        {
            // Objects that refused to move, such as ones that are not editable, leave the flag at
            // 0, so the step counts as no change and the document is not marked as modified for
            // them.
            undo->EndObjectChange(track.changed != 0);
            if (track.labelCopy)
                CreateObjectLabel(m_document, m_view, track.object, false);
        }
        if (track.changed)
            m_document->SetModifiedFlag(TRUE);
    }
    ReleaseButton(e_Left);
}

void AnaToolSelect::SelectInRubberBand(CRect band)
{
    // The band may have been drawn upwards or to the left, and IntersectRect finds nothing in a
    // rectangle with swapped edges.
    band.NormalizeRect();
    AnalysisObjects* objects = m_document->GetAnalysisObjects();
    std::vector<AnaObject*> collected;
    {
        CClientDC dc(m_view);
        for (AnaObject* object : objects->GetObjects())
        {
            if (object->TestState(AnaObject::e_StateHidden))
                continue;
            // The caption box is used instead of the plain rectangle, and it needs a device
            // context to be worked out.
            CRect box = object->GetCaptionBox(&dc);
            box.NormalizeRect();
            CRect common;
            if (!common.IntersectRect(&box, &band))
                continue;
            // The object counts when more than the share kRubberBandShare of its box lies in the
            // band. For a box of 40 by 20 with its left half covered, 400 is compared with that
            // share of 800. Doubles keep large areas from overflowing.
            const double covered = static_cast<double>(common.Width()) * common.Height();
            const double whole = static_cast<double>(box.Width()) * box.Height();
            if (covered > kRubberBandShare * whole)
                collected.push_back(object);
        }
    }
    // Labels are taken out because labels and other objects are not selected together, as in
    // SelectOnPress.
    AnalysisObjects::RemoveLabels(collected);
    ThermoView::RedrawObjects(m_view, AsList(objects->GetSelection()), false);
    // The last argument is true only for the final call of the series: this one when nothing was
    // collected, otherwise the one for the last object.
    objects->SetActiveObject(nullptr, true, collected.empty());
    for (size_t i = 0; i < collected.size(); ++i)
        objects->SetActiveObject(collected[i], false, i + 1 == collected.size());
    ThermoView::RedrawObjects(m_view, AsList(objects->GetSelection()), false);
}

void AnaToolSelect::OnRButtonDown(UINT flags, CPoint point)
{
    if (!m_document)
        return;
    Press(e_Right, flags, point);
    SelectOnPress(e_Right);
}

void AnaToolSelect::OnRButtonDblClk(UINT flags, CPoint point)
{
    // Windows sends the double-click in place of the second press, so it has to count as a press.
    OnRButtonDown(flags, point);
}

void AnaToolSelect::OnRButtonUp(UINT, CPoint)
{
    if (m_tracks[e_Right].pressed)
        ReleaseButton(e_Right);
}

void AnaToolSelect::OnMButtonDown(UINT flags, CPoint point)
{
    if (!m_document)
        return;
    Press(e_Middle, flags, point);
    // During a left drag the cursor stays as it is, because OnMouseMove then serves the left
    // button and does not pan.
    if (!m_tracks[e_Left].pressed)
        ::SetCursor(LoadToolCursor(kCursorPan));
}

void AnaToolSelect::OnMButtonUp(UINT, CPoint)
{
    if (m_tracks[e_Middle].pressed)
        ReleaseButton(e_Middle);
}

// ---------------------------------------------------------------------------------------------------
// Dragging

bool AnaToolSelect::AreLiveUpdatesAllowed(const std::vector<AnaObject*>& tracked) const
{
    // One object that does not take part is enough to turn live updates off. The objects still
    // follow the mouse, but the area refresh and the tracking messages are left out until the
    // release.
    for (const AnaObject* object : tracked)
        if (!object->TestState(AnaObject::e_StateDragUpdated))
            return false;
    // A dynamic emissivity makes every refresh a walk over its map: too slow to follow the mouse.
    if (HasDynamicEmissivity(m_document->GetFilterList()))
        return false;
    for (const AnaObject* object : m_document->GetAnalysisObjects()->GetObjects())
        if (HasDynamicEmissivity(object->GetFilterList()))
            return false;
    return true;
}

void AnaToolSelect::OnMouseMove(UINT flags, CPoint point)
{
    // Kept for moves that are replayed without a mouse message, from the timer, the Shift and Ctrl
    // keys and a cancel.
    m_keyFlags = flags;
    if (!m_view || !m_document)
        return;
    const CPoint current = ClientToViewPoint(point);
    ButtonTrack& left = m_tracks[e_Left];
    if (left.pressed && left.object)
    {
        AnalysisObjects* objects = m_document->GetAnalysisObjects();
        const std::vector<AnaObject*> tracked = GetTrackedObjects();
        const bool live = AreLiveUpdatesAllowed(tracked);
        // Redrawn at the old place here and at the new place after the move, or traces of the old
        // position could remain.
        ThermoView::RedrawObjects(m_view, AsList(tracked), false);
        if (live)
            m_updateArea.Union(m_document->CollectDirtyArea(tracked));
        if (left.handle)
        {
            // FollowObject needs the shape from before the change to work out where the label
            // stood in relation to it.
            const CRect before = left.object->GetRect();
            if (left.object->TestState(AnaObject::e_StateEditable) &&
                left.object->MoveHandle(left.handle, left.handlePoint, left.pressPoint, current))
            {
                left.changed = 1;
                // A resized area takes its label along, as it stood to it before; the label of another
                // shape keeps its box where it is and points to the nearest point of the new shape.
                if (auto* label = dynamic_cast<AnaLabelObj*>(objects->FindLabel(left.object)))
                {
                    if (IsAreaObject(left.object))
                        label->FollowObject(left.object, before, left.object->GetRect());
                    else
                        label->Reanchor(left.object);
                }
            }
        }
        else if (tracked.size() == left.startRects.size())
        {
            // Each move starts from the rectangle at the press, not from the last position, so
            // rounding does not add up. With a press at x 100 and moves to 130 and then 120, the
            // object ends 20 to the right of its start, not 50. The index is valid because the
            // sizes were compared above.
            const auto move = [&](size_t i)
            {
                AnaObject* object = tracked[i];
                if (object->TestState(AnaObject::e_StateEditable) &&
                    object->Move(left.startRects[i], left.pressPoint, current))
                    left.changed = 1;
            };
            for (size_t i = 0; i < tracked.size(); ++i)
            {
                AnaObject* object = tracked[i];
                if (IsLabelObject(object))
                {
                    // A label goes with its object when both are tracked.
                    if (Contains(tracked, objects->GetLabeledObject(object)))
                        continue;
                    move(i);
                    continue;
                }
                const CRect before = object->GetRect();
                move(i);
                if (AnaObject* label = objects->FindLabel(object))
                {
                    // A label that is not selected itself is not moved by this loop.
                    const auto at = std::find(tracked.begin(), tracked.end(), label);
                    if (at == tracked.end())
                        continue;
                    // The label goes as far as its object went, which stops at the image's edges.
                    if (auto* own = dynamic_cast<AnaLabelObj*>(label))
                        own->FollowObject(object, before, object->GetRect());
                    else
                        move(static_cast<size_t>(at - tracked.begin()));
                }
            }
        }
        if (live)
        {
            // Where the objects are now counts as much as where they were.
            m_updateArea.Union(m_document->CollectDirtyArea(tracked));
            // The area keeps growing until the release clears it, so places passed on the way are
            // refreshed too.
            m_document->RefreshArea(m_updateArea, tracked);
            for (AnaObject* object : tracked)
                m_document->SendAppMessage(AppMsg::ObjectTracking, left.handle ? 1 : 0, object);
        }
        ThermoView::RedrawObjects(m_view, AsList(tracked), true);
    }
    else if (left.pressed)
        ChangeViewSelection(CRect(left.pressPoint, current));
    else if (m_tracks[e_Middle].pressed)
    {
        // The grabbed view point is kept under the mouse: with view x 500 grabbed and the mouse
        // now at client x 120, the view scrolls to 380.
        const CPoint grabbed = m_tracks[e_Middle].pressPoint;
        m_view->ScrollToPosition(CPoint(grabbed.x - point.x, grabbed.y - point.y));
    }

    // The tooltip waits for the mouse to rest: a move beyond the small box around the point it was
    // armed at hides it and starts the wait again.
    if (std::abs(point.x - m_lastToolTipPoint.x) > 5 || std::abs(point.y - m_lastToolTipPoint.y) >= 6)
    {
        HideToolTip();
        if (IsIdle())
            SetTimer(kToolTipTimer, kToolTipDelayMs);
        m_lastToolTipPoint = point;
    }
}

void AnaToolSelect::CancelTracking()
{
    // Set before the capture is released, since the release that follows at once reads it to tell
    // a cancel from a finished drag.
    m_cancelled = 1;
    // Replays a move to the press point. As moves are worked out from the starting state, this
    // puts the objects back through the ordinary path, labels included.
    if (m_tracks[e_Left].pressed)
        OnMouseMove(m_keyFlags, ViewToClientPoint(m_tracks[e_Left].pressPoint));
    HideToolTip();
    // The capture's loss ends the gesture (as a cancelled one).
    if (IsAnyButtonPressed() && ::GetCapture() == m_hWnd)
        ::ReleaseCapture();
}

void AnaToolSelect::OnCaptureChanged(CWnd*)
{
    const bool any = IsAnyButtonPressed();
    // An ordinary release clears the pressed flags before it gives up the capture, so it stops
    // here.
    if (!any)
        return;
    // The message carries no position, so the cursor's is used. If another window takes the
    // capture without a cancel, the drag is finished at that point and kept.
    const CPoint point = CursorClientPoint();
    if (m_tracks[e_Left].pressed)
        OnLButtonUp(m_keyFlags, point);
    if (m_tracks[e_Middle].pressed)
        OnMButtonUp(m_keyFlags, point);
    KillTimer(kAutoScrollTimer);
    // Covers the right button too, for which no release handler is called here.
    for (ButtonTrack& track : m_tracks)
        track.pressed = 0;
}

CPoint AnaToolSelect::CursorClientPoint() const
{
    POINT point{};
    ::GetCursorPos(&point);
    if (m_hWnd)
        ::ScreenToClient(m_hWnd, &point);
    return point;
}

// ---------------------------------------------------------------------------------------------------
// Keys

bool AnaToolSelect::MoveSelectionByKey(UINT key)
{
    if (!m_document)
        return false;
    const double zoom = m_document->GetDisplay().GetZoomFactor();
    // Rounding up keeps the step at one view pixel or more: a factor of 2.5 gives 3, and 0.5 gives
    // 1.
    const int step = std::max(1, static_cast<int>(std::ceil(zoom)));
    CSize offset(0, 0);
    switch (key)
    {
    case VK_LEFT:
        offset.cx = -step;
        break;
    case VK_RIGHT:
        offset.cx = step;
        break;
    case VK_UP:
        offset.cy = -step;
        break;
    case VK_DOWN:
        offset.cy = step;
        break;
    default:
        return false;
    }
    HideToolTip();
    AnalysisObjects* objects = m_document->GetAnalysisObjects();
    // A copy of the list, so the loops below do not depend on what listeners do to the selection
    // while the messages are sent.
    const std::vector<AnaObject*> selection = objects->GetSelection();
    // False leaves the key unhandled, so that the arrow keys remain free for other use when
    // nothing is selected.
    if (selection.empty())
        return false;
    UndoHistory* undo = m_document->GetUndoHistory();
    m_updateArea.Union(m_document->CollectDirtyArea(selection));
    undo->BeginObjectChange(selection);
    ThermoView::RedrawObjects(m_view, AsList(selection), false);

    bool moved = false;
    const auto move = [&](AnaObject* object)
    {
        if (!object->TestState(AnaObject::e_StateKeyMovable))
            return;
        // Move expects a start rectangle and two view points as in a mouse drag, so the object's
        // own corner stands in for the press point.
        const CRect rect = object->GetRect();
        CPoint from;
        m_document->ImageToViewPoint(from, rect.TopLeft());
        if (object->Move(rect, from, from + offset))
            moved = true;
    };
    // A selected label moves right after its object, or by itself when its object is not selected,
    // so it is not moved twice.
    for (AnaObject* object : selection)
    {
        if (IsLabelObject(object))
        {
            if (!Contains(selection, objects->GetLabeledObject(object)))
                move(object);
            continue;
        }
        move(object);
        if (AnaObject* label = objects->FindLabel(object); label && Contains(selection, label))
            move(label);
    }
    m_updateArea.Union(m_document->CollectDirtyArea(selection));
    m_document->RefreshArea(m_updateArea, selection);
    for (AnaObject* object : selection)
        m_document->SendAppMessage(AppMsg::ObjectChanged, 0, object);
    m_updateArea.Clear();
    // If every object refused the move, the step is closed as no change.
    undo->EndObjectChange(moved);
    m_document->SetModifiedFlag(TRUE);
    ThermoView::RedrawObjects(m_view, AsList(selection), true);
    return true;
}

void AnaToolSelect::OnKeyDown(UINT key, UINT, UINT flags)
{
    // Holding a key down repeats the message; Shift and Ctrl act only on the first one.
    const bool first = !(flags & kKeyWasDown);
    switch (key)
    {
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if (MoveSelectionByKey(key))
            SetHandled();
        break;
    case VK_SHIFT:
        // The move is replayed with the new flag, so that pressing the key takes effect while the
        // mouse rests.
        if (first)
            OnMouseMove(m_keyFlags | MK_SHIFT, CursorClientPoint());
        break;
    case VK_CONTROL:
        if (first)
        {
            OnMouseMove(m_keyFlags | MK_CONTROL, CursorClientPoint());
            // Asks for the cursor again, because OnSetCursor shows the copy cursor over an object
            // while Ctrl is down.
            SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        }
        break;
    case VK_ESCAPE:
        CancelTracking();
        break;
    default:
        break;
    }
}

void AnaToolSelect::OnKeyUp(UINT key, UINT, UINT flags)
{
    switch (key)
    {
    case VK_SHIFT:
        OnMouseMove(m_keyFlags & ~static_cast<UINT>(MK_SHIFT), CursorClientPoint());
        break;
    case VK_CONTROL:
        if (flags & kKeyWasDown)
        {
            OnMouseMove(m_keyFlags & ~static_cast<UINT>(MK_CONTROL), CursorClientPoint());
            SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------------
// Cursor, wheel, timers, tooltip, menus and help

BOOL AnaToolSelect::OnSetCursor(CWnd*, UINT hitTest, UINT)
{
    // FALSE leaves the cursor to the default handling, here as well as over the empty image.
    if (hitTest != HTCLIENT || !m_document)
        return FALSE;
    const CPoint point = ClientToViewPoint(CursorClientPoint());
    AnalysisObjects* objects = m_document->GetAnalysisObjects();
    HCURSOR cursor = nullptr;
    // The active object's handles come before the object hit, in the same order as in Press.
    if (AnaObject* active = objects->GetActiveObject())
        if (const int handle = active->HitTestHandle(point, true))
            cursor = active->GetHandleCursor(handle);
    if (!cursor)
    {
        AnaObject* hit = objects->HitTestObjects(point);
        if (!hit)
            return FALSE;
        if (m_copyMade || (m_keyFlags & MK_CONTROL))
            cursor = LoadToolCursor(kCursorCopy);
        else if (hit->TestState(AnaObject::e_StateEditable))
            cursor = LoadToolCursor(kCursorMove);
        else
            cursor = ::LoadCursor(nullptr, IDC_ARROW);
    }
    ::SetCursor(cursor);
    SetHandled();
    return TRUE;
}

BOOL AnaToolSelect::OnMouseWheel(UINT, short delta, CPoint point)
{
    // The sum restarts when the direction changes. Each notch of 120 that the sum holds zooms one
    // step and is taken out of it, so a high-resolution wheel or a touchpad zooms once per notch
    // of travel rather than once per event after the first notch.
    if (Sign(m_wheelSum) != Sign(delta))
        m_wheelSum = 0;
    // Deltas of 40, 40 and 40 make one step and leave nothing over. One delta of 300 makes two
    // steps and leaves 60, which a following -40 drops, so that the sum becomes -40.
    m_wheelSum += delta;
    while (std::abs(m_wheelSum) >= WHEEL_DELTA)
    {
        const bool in = m_wheelSum > 0;
        m_wheelSum -= in ? WHEEL_DELTA : -WHEEL_DELTA;
        // The notches are still taken out of the sum without a document, so they do not pile up
        // and zoom later.
        if (!m_document)
            continue;
        // Fetched anew for each notch, so that the second step starts from the level the first one
        // set.
        ThermoDocDisplay display = m_document->GetDisplay();
        const int level = in ? display.GetNextZoomLevel() : display.GetPreviousZoomLevel();
        // A level of 0 leaves the zoom and the scroll position as they are.
        if (level != 0)
        {
            // Unlike the other mouse messages, the wheel message gives its point in screen
            // coordinates.
            POINT client = point;
            ::ScreenToClient(m_hWnd, &client);
            ZoomAroundPoint(level, client);
        }
    }
    SetHandled();
    return TRUE;
}

void AnaToolSelect::OnTimer(UINT_PTR id)
{
    if (id == kAutoScrollTimer)
    {
        // After scrolling, the resting mouse lies over another view point, so the move is replayed
        // and the drag or the band goes on growing.
        const CPoint point = CursorClientPoint();
        if (m_view && m_view->EnsureVisible(ClientToViewPoint(point)))
            OnMouseMove(m_keyFlags, point);
    }
    else if (id == kToolTipTimer)
    {
        // Windows timers repeat, and the tip is wanted once per rest of the mouse.
        KillTimer(kToolTipTimer);
        // The text is looked up before the window is made, so resting over the empty image creates
        // no tip window.
        CString text;
        if (!GetToolTipText(m_lastToolTipPoint, text) || !EnsureToolTip())
            return;
        POINT at = m_lastToolTipPoint;
        ClientToScreen(&at);
        // Set slightly below the mouse, and before activation, so that the tip appears at once in
        // its place with its new text.
        m_toolTip.TrackPosition(at.x - 20, at.y + 20);
        m_toolTip.UpdateTipText(text, this);
        m_toolTip.TrackActivate(this, 0, TRUE);
        m_toolTipShown = true;
    }
}

void AnaToolSelect::HideToolTip()
{
    if (!m_hWnd)
        return;
    // The waiting timer goes as well, or a tip still pending would appear after the press or key
    // that hid it.
    KillTimer(kToolTipTimer);
    if (m_toolTipShown && m_toolTip.m_hWnd)
        m_toolTip.TrackActivate(this, 0, FALSE);
    m_toolTipShown = false;
}

void AnaToolSelect::OnMouseLeave()
{
    HideToolTip();
}

bool AnaToolSelect::IsIdle() const
{
    // The object tools have kinds of their own, so they do not arm the tip.
    if (GetKind() != kKind || IsAnyButtonPressed())
        return false;
    // Tips belong to the analysis mode; under an application object of another class they are
    // allowed.
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    return !app || app->GetApplicationMode().GetMode() == CApplicationMode::Analysis;
}

bool AnaToolSelect::GetToolTipText(CPoint clientPoint, CString& text)
{
    text.Empty();
    if (!m_document)
        return false;
    AnaObject* object = m_document->GetAnalysisObjects()->HitTestObjects(ClientToViewPoint(clientPoint));
    if (!object)
        return false;
    std::vector<AnaObjectPropertyInfo> properties;
    object->GetProperties(properties);
    // A first pass finds the longest caption, so that the second can put the values in one column.
    int width = 0;
    for (const AnaObjectPropertyInfo& property : properties)
        if (property.flags & kShownInToolTip)
            width = std::max(width, property.caption.GetLength());
    CString body;
    const CThermo* thermo = object->GetThermo();
    AnaObjectOwner* owner = object->GetOwner();
    const CReferenceTemperature* reference = owner ? owner->GetReferenceTemperature() : nullptr;
    for (const AnaObjectPropertyInfo& property : properties)
    {
        if (!(property.flags & kShownInToolTip))
            continue;
        // The colon belongs to the padded part: with "Max" and "Average" the width is 7, and both
        // captions are filled up to 8 characters.
        CString caption = property.caption + ":";
        while (caption.GetLength() < width + 1)
            caption += ' ';
        body += "\r\n" + caption + " " + FormatPropertyValue(thermo, reference, property, true);
    }
    // An object with no property to show gives no text, and so no tip with only a title.
    if (!body.IsEmpty())
        text = GetObjectCaption(object, true) + body;
    return !text.IsEmpty();
}

void AnaToolSelect::OnContextMenu(CWnd*, CPoint point)
{
    if (!m_document)
        return;
    HideToolTip();
    ShowSelectionContextMenu(GetCommandContext(), point);
    SetHandled();
}

LRESULT AnaToolSelect::OnHelp(WPARAM, LPARAM)
{
    // Marks the help request as dealt with and does nothing else.
    SetHandled();
    return TRUE;
}
} // namespace quarnet
