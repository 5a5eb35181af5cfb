/*
 * Builds analysis objects from mouse input. A press creates the object and puts it into the
 * document's container, moves reshape it there, and the release labels it and records the undo
 * step. Spots and crosses are complete after one drag, while point lists can stay current over
 * several clicks and grow by a point each time. The object and label pointers are only borrowed
 * from the container, so handlers check them again before use and drop them when a removal is
 * announced.
 */
#include "korvalis/document/AnaToolObject.h"

#include "afx/Cursor.h"
#include "afx/Messages.h"
#include "korvalis/analysis/AnaClipRectObj.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/analysis/AnaRectGeometry.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/analysis/CProfCrossObj.h"
#include "korvalis/analysis/UndoHistory.h"
#include "korvalis/document/AnaToolObjectLabels.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoFrame.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/shell/AppMessage.h"

#include <list>

namespace quarnet
{
namespace
{
// Leaves out null entries, so an object without a label gives a list of one; the object comes
// before its label.
std::vector<AnaObject*> Pair(AnaObject* object, AnaObject* label)
{
    std::vector<AnaObject*> list;
    if (object)
        list.push_back(object);
    if (label)
        list.push_back(label);
    return list;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// The object tools' common part

BEGIN_MESSAGE_MAP(AnaToolObject, AnaToolSelect)
ON_WM_SETCURSOR()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONDBLCLK()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

AnaToolObject::AnaToolObject(int objectType) : AppMessageSubscriber(1), m_objectType(objectType) {}

AnaToolObject::~AnaToolObject() = default;

// Null means that nothing is made, and the press handlers then stop. Derived tools also return it
// to refuse a press, for instance one outside the image.
AnaObject* AnaToolObject::CreateObject(CPoint)
{
    return nullptr;
}

BOOL AnaToolObject::OnSetCursor(CWnd*, UINT hitTest, UINT)
{
    if (hitTest != HTCLIENT)
        return FALSE;
    ::SetCursor(::LoadCursor(nullptr, IDC_CROSS));
    SetHandled();
    return TRUE;
}

void AnaToolObject::OnRButtonDown(UINT flags, CPoint point)
{
    // Only the press is kept: the right button changes no selection in an object tool.
    if (m_document)
        Press(e_Right, flags, point);
}

void AnaToolObject::OnRButtonDblClk(UINT flags, CPoint point)
{
    OnRButtonDown(flags, point);
}

void AnaToolObject::OnContextMenu(CWnd*, CPoint)
{
    // The right button gives way to the selection tool, which ends any construction.
    SetHandled();
    // The parent frame may be of another kind, or there may be no view; the tool then stays
    // selected.
    if (ThermoFrame* frame = GetFrame())
        frame->SelectTool(AnaToolSelect::kKind);
}

ThermoFrame* AnaToolObject::GetFrame() const
{
    return m_view ? dynamic_cast<ThermoFrame*>(m_view->GetParentFrame()) : nullptr;
}

CPoint AnaToolObject::ViewToImage(CPoint viewPoint) const
{
    CPoint image;
    if (m_document)
        m_document->ViewToImagePoint(image, viewPoint);
    return image;
}

bool AnaToolObject::IsInsideImage(CPoint imagePoint) const
{
    // The right and bottom edges are outside: with a rectangle from 0 to 640, x = 639 is accepted
    // and 640 is not.
    return m_document && m_document->GetImageRect().PtInRect(imagePoint);
}

// Must run before m_object or m_label is used in a handler, since the container can change between
// two mouse messages. The two are checked separately, and the answer concerns the object alone: a
// lost label does not end the construction.
bool AnaToolObject::CheckObject()
{
    // An object the container no longer holds (cleared with a new image, say) is no longer ours.
    AnalysisObjects* objects = m_document ? m_document->GetAnalysisObjects() : nullptr;
    if (m_object && (!objects || !objects->Contains(m_object)))
        m_object = nullptr;
    if (m_label && (!objects || !objects->Contains(m_label)))
        m_label = nullptr;
    return m_object != nullptr;
}

// Drops the pointers only; the objects themselves stay in the document.
void AnaToolObject::Forget()
{
    m_object = nullptr;
    m_label = nullptr;
}

void AnaToolObject::Redraw(AnaObject* object, bool now)
{
    if (object)
        ThermoView::RedrawObjects(m_view, std::list<AnaObject*>{object}, now);
}

// Used in pairs around a change of selection: first for the objects that lose their marks, then
// for those that gain them. Only the second call asks for the redraw at once.
void AnaToolObject::RedrawSelection(bool now)
{
    const std::vector<AnaObject*>& selection = m_document->GetAnalysisObjects()->GetSelection();
    ThermoView::RedrawObjects(m_view, std::list<AnaObject*>(selection.begin(), selection.end()), now);
}

// OnAdded runs first, so subscribers meet the object after its own set-up. Place does not
// announce, which lets each tool choose the moment.
void AnaToolObject::Announce(AnaObject* object)
{
    object->OnAdded();
    m_document->SendAppMessage(AppMsg::ObjectAdded, 0, object);
}

// Adds the label the object is due, if there is one, and then selects the object again so that it,
// not its label, is what the user goes on with. The caller's area is replaced by the label's
// region, not extended, so it has to be refreshed beforehand.
void AnaToolObject::AutoLabel(DirtyArea* area)
{
    if (!m_object)
        return;
    AnaObject* label = CreateAutomaticLabel(m_object);
    if (!label)
        return;
    AnalysisObjects* objects = m_document->GetAnalysisObjects();
    // Stored at once so that Record puts the label into the same undo step as its object.
    m_label = label;
    label->OnAdded();
    objects->AddObject(label);
    const DirtyArea region = m_document->CollectDirtyArea({label});
    m_document->RefreshArea(region, {});
    if (area)
        *area = region;
    m_document->SendAppMessage(AppMsg::ObjectAdded, 0, label);
    RedrawSelection(false);
    objects->Select(m_object, true);
    RedrawSelection(true);
}

// Closes a construction: object and label become one undo step, so a single undo takes both.
// Everything that still needs m_object has to come before this call, as it ends by forgetting
// both.
void AnaToolObject::Record()
{
    m_document->GetUndoHistory()->AddObjectsNew(Pair(m_object, m_label));
    m_document->SetModifiedFlag(TRUE);
    Forget();
}

// The object joins the container before anything else, because the calls after it work on the
// document's objects. It is visible and active from here on, though not yet announced or recorded.
void AnaToolObject::Place()
{
    AnalysisObjects* objects = m_document->GetAnalysisObjects();
    objects->AddObject(m_object);
    m_document->RefreshArea(m_document->CollectDirtyArea({m_object}), {m_object});
    RedrawSelection(false);
    objects->SetActiveObject(m_object, true);
    RedrawSelection(true);
}

void AnaToolObject::OnAppMessage(const AppMessage& message)
{
    if (message.code != AppMsg::ObjectRemoving || !message.data)
        return;
    // Pointers are compared and never followed, so it does not matter which kind of object is
    // being removed.
    if (message.data == m_object)
        m_object = nullptr;
    if (message.data == m_label)
        m_label = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Spots

BEGIN_MESSAGE_MAP(AnaToolPoint, AnaToolObject)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

AnaToolPoint::AnaToolPoint() : AnaToolObject(e_Point) {}

AnaObject* AnaToolPoint::CreateObject(CPoint viewPoint)
{
    if (!m_document)
        return nullptr;
    return new AnaPointObj(m_document->GetAnaObjectOwner(), -1, ViewToImage(viewPoint));
}

void AnaToolPoint::OnLButtonDown(UINT flags, CPoint point)
{
    if (!m_document)
        return;
    // Press fills in the press point that CreateObject takes a few lines below, so it has to come
    // first.
    Press(e_Left, flags, point);
    Forget();
    m_object = CreateObject(Track(e_Left).pressPoint);
    if (!m_object)
        return;
    Place();
    // A spot is complete as soon as it is placed, so it is announced on the press; the drag that
    // may follow is reported as changes.
    Announce(m_object);
}

void AnaToolPoint::OnMouseMove(UINT flags, CPoint point)
{
    if (!Track(e_Left).pressed)
    {
        AnaToolObject::OnMouseMove(flags, point);
        return;
    }
    m_keyFlags = flags;
    auto* spot = dynamic_cast<AnaPointObj*>(m_object);
    if (!CheckObject() || !spot)
        return;
    Redraw(spot, false);
    // The area is taken before and after the move and joined, so that both the place the spot left
    // and the one it reached are refreshed.
    DirtyArea area = m_document->CollectDirtyArea({spot});
    spot->SetPosition(ViewToImage(ClientToViewPoint(point)));
    area.Union(m_document->CollectDirtyArea({spot}));
    m_document->RefreshArea(area, {spot});
    m_document->SendAppMessage(AppMsg::ObjectChanged, 0, spot);
    Redraw(spot, true);
}

void AnaToolPoint::OnLButtonUp(UINT, CPoint)
{
    if (!Track(e_Left).pressed)
        return;
    // If the spot was removed during the drag there is nothing to record, but the button is still
    // released.
    if (CheckObject())
    {
        AutoLabel();
        Record();
    }
    ReleaseButton(e_Left);
}

// ---------------------------------------------------------------------------------------------------
// The cross line

BEGIN_MESSAGE_MAP(AnaToolLineCross, AnaToolObject)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

AnaToolLineCross::AnaToolLineCross() : AnaToolObject(e_ProfCross) {}

AnaObject* AnaToolLineCross::CreateObject(CPoint viewPoint)
{
    if (!m_document)
        return nullptr;
    return new CProfCrossObj(m_document->GetAnaObjectOwner(), ViewToImage(viewPoint));
}

void AnaToolLineCross::OnLButtonDown(UINT flags, CPoint point)
{
    if (!m_document)
        return;
    Press(e_Left, flags, point);
    Forget();
    m_region.Clear();
    m_object = CreateObject(Track(e_Left).pressPoint);
    if (!m_object)
        return;
    AnalysisObjects* objects = m_document->GetAnalysisObjects();
    objects->AddObject(m_object);
    m_document->RefreshArea(m_region, {m_object});
    RedrawSelection(false);
    objects->SetActiveObject(m_object, true);
    RedrawSelection(true);
    // Kept until the release, because the moves in between only redraw the cross and refresh
    // nothing beneath it.
    m_region = m_document->CollectDirtyArea({m_object});
}

void AnaToolLineCross::OnMouseMove(UINT flags, CPoint point)
{
    if (!Track(e_Left).pressed)
    {
        AnaToolObject::OnMouseMove(flags, point);
        return;
    }
    m_keyFlags = flags;
    auto* cross = dynamic_cast<CProfCrossObj*>(m_object);
    if (!CheckObject() || !cross)
        return;
    Redraw(cross, false);
    // Subscribers hear nothing during the drag: the cross is first announced on release, at its
    // final place.
    cross->SetCross(ViewToImage(ClientToViewPoint(point)));
    Redraw(cross, true);
}

void AnaToolLineCross::OnLButtonUp(UINT, CPoint)
{
    if (!Track(e_Left).pressed)
        return;
    if (CheckObject())
    {
        // Where the cross was pressed and where it ended up.
        m_region.Union(m_document->CollectDirtyArea({m_object}));
        m_document->RefreshArea(m_region, {m_object});
        Announce(m_object);
        // The old region has been refreshed by now, so the label's may overwrite it.
        AutoLabel(&m_region);
        Record();
    }
    ReleaseButton(e_Left);
}

void AnaToolLineCross::OnAppMessage(const AppMessage& message)
{
    // The base goes first, so that a cross being removed is already dropped here when the message
    // is passed on.
    AnaToolObject::OnAppMessage(message);
    // Only messages sent by this tool's own document count. The cast is needed because the source
    // is held as a sender, and that part of the document may have another address than the
    // document itself.
    if ((message.code != AppMsg::ObjectChanged && message.code != AppMsg::ObjectRemoving) || !m_document ||
        message.source != static_cast<AppMessageSender*>(m_document))
        return;
    auto* object = static_cast<AnaObject*>(message.data);
    // Contains comes before GetType: the pointer is followed only once the container is known to
    // hold it.
    if (!object || !m_document->GetAnalysisObjects()->Contains(object) || object->GetType() != e_ProfCross)
        return;
    // Views attached to the cross's lines follow them.
    auto* cross = dynamic_cast<CProfCrossObj*>(object);
    if (!cross)
        return;
    // The two profiles belong to the cross, so a view that shows one of them would not recognise a
    // message about the cross. Code and parameter are passed on unchanged, for removals as well as
    // changes.
    m_document->SendAppMessage(message.code, message.param, &cross->GetHorizontalProfile());
    m_document->SendAppMessage(message.code, message.param, &cross->GetVerticalProfile());
}

// ---------------------------------------------------------------------------------------------------
// Point lists

BEGIN_MESSAGE_MAP(AnaToolPolyline, AnaToolObject)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

AnaToolPolyline::AnaToolPolyline(int objectType, int pointMode) : AnaToolObject(objectType), m_pointMode(pointMode) {}

UINT AnaToolPolyline::GetKind() const
{
    switch (m_pointMode)
    {
    case e_Open:
        return 33;
    case e_Horizontal:
        return 31;
    case e_Vertical:
        return 32;
    default:
        return 30;
    }
}

AnaObject* AnaToolPolyline::CreateObject(CPoint viewPoint)
{
    if (!m_document)
        return nullptr;
    const CPoint image = ViewToImage(viewPoint);
    if (!IsInsideImage(image))
        return nullptr;
    int type = m_pointMode;
    // On a view turned by a quarter, a line horizontal on screen is vertical in the image.
    if (const ImageTransform* transform = m_document->GetTransform(); transform && transform->IsAxisSwitch())
    {
        if (type == e_Horizontal)
            type = e_Vertical;
        else if (type == e_Vertical)
            type = e_Horizontal;
    }
    // The line starts as a single pixel: a press at (100, 50) gives the rectangle from (100, 50)
    // to (101, 51). The drag then pulls its second handle away.
    auto* line = new AnaProfObj(m_document->GetAnaObjectOwner(), -1, type, CRect(image, CSize(1, 1)));
    line->SetShowOnImageProfile(m_onImageProfiles != 0);
    return line;
}

bool AnaToolPolyline::CanFinish() const
{
    const auto* line = dynamic_cast<const AnaBaseLineObj*>(m_object);
    // An open list never finishes by itself, since the next click may add a point; the other modes
    // are done once two points exist.
    return m_pointMode != e_Open && line && line->GetPointCount() >= 2;
}

void AnaToolPolyline::FinishObject()
{
    // A line still degenerate when its construction ends is withdrawn, so a lone click leaves
    // nothing behind.
    if (m_object && m_object->TestState(AnaObject::e_StateDegenerate))
        CancelTracking();
}

void AnaToolPolyline::CancelTracking()
{
    CheckObject();
    if (m_object && !m_added && m_document)
    {
        // An object still being made goes with its label; an announced one keeps its points.
        const std::vector<AnaObject*> taken = Pair(m_object, m_label);
        // The area is collected while the objects still exist and refreshed after they are gone.
        // Both pointers are forgotten before the removal, so nothing here refers to objects that
        // are being taken out.
        const DirtyArea area = m_document->CollectDirtyArea(taken);
        Forget();
        m_handle = 0;
        ThermoView::RedrawObjects(m_view, std::list<AnaObject*>(taken.begin(), taken.end()), false);
        m_document->GetAnalysisObjects()->RemoveObjects(taken, true);
        m_document->RefreshArea(area, {});
    }
    AnaToolObject::CancelTracking();
}

void AnaToolPolyline::OnActivate(bool active)
{
    // Runs when the tool is chosen as well as when it is left, so no unfinished object carries
    // over. The check comes first because FinishObject looks into the object.
    CheckObject();
    FinishObject();
    Forget();
    m_handle = 0;
    AnaToolObject::OnActivate(active);
}

void AnaToolPolyline::AddPointAt(CPoint viewPoint)
{
    auto* line = dynamic_cast<AnaBaseLineObj*>(m_object);
    if (!line)
        return;
    // Taken before the point is added, so it covers the old shape; the release joins the new one
    // to it.
    m_region = m_document->CollectDirtyArea({line});
    m_handle = line->AddPoint(viewPoint);
    m_handlePoint = line->GetHandlePoint(m_handle);
    Redraw(line, true);
}

void AnaToolPolyline::OnLButtonDown(UINT flags, CPoint point)
{
    if (!m_document)
        return;
    Press(e_Left, flags, point);
    const CPoint viewPoint = Track(e_Left).pressPoint;
    // A current object gains a point, otherwise a new one is begun. Only an object that is already
    // announced opens an undo change here, and it does so before the point is added, so that the
    // old shape is what gets saved. Before that the whole object is still to be recorded as new.
    if (CheckObject())
    {
        if (m_added)
            m_document->GetUndoHistory()->BeginObjectChange(Pair(m_object, m_label));
        AddPointAt(viewPoint);
    }
    else
    {
        m_object = CreateObject(viewPoint);
        if (!m_object)
            return;
        m_label = nullptr;
        Place();
        m_handle = 2;
        m_handlePoint = m_object->GetHandlePoint(m_handle);
        m_region = m_document->CollectDirtyArea({m_object});
        // Marks the object as not yet announced: until the release sets this to 1, CancelTracking
        // may take it away again.
        m_added = 0;
    }
    // Lets the area tools pick another handle for the drag than the one set above.
    AfterPress();
}

void AnaToolPolyline::OnLButtonDblClk(UINT flags, CPoint point)
{
    // A quick further click while an object is being made is one more point; otherwise it is the
    // selection tool's double click.
    if (CheckObject())
        OnLButtonDown(flags, point);
    else
        AnaToolObject::OnLButtonDblClk(flags, point);
}

void AnaToolPolyline::OnMouseMove(UINT flags, CPoint point)
{
    if (!Track(e_Left).pressed)
    {
        AnaToolObject::OnMouseMove(flags, point);
        return;
    }
    m_keyFlags = flags;
    if (!CheckObject() || !m_handle)
        return;
    Redraw(m_object, false);
    // The handle's place and the press point stay as they were when the drag began, so each move
    // is given relative to the start and not to the previous move.
    m_object->MoveHandle(m_handle, m_handlePoint, Track(e_Left).pressPoint, ClientToViewPoint(point));
    Redraw(m_object, true);
}

void AnaToolPolyline::OnLButtonUp(UINT, CPoint)
{
    if (!Track(e_Left).pressed)
        return;
    // Three outcomes: still degenerate, finished for the first time, or changed again. An open
    // line dragged from A to B is announced and recorded as new, and stays current. The next press
    // adds a point, and its release takes the last branch, which records a change. A line of
    // another mode is forgotten after the first drag, so the next press starts a new one.
    if (CheckObject())
    {
        if (m_object->TestState(AnaObject::e_StateDegenerate))
        {
            // A click without a drag: the object waits for its next point.
            m_document->RefreshArea(m_region, {m_object});
            // No handle is held now, so moves before the next press change nothing.
            m_handle = 0;
        }
        else if (!m_added)
        {
            m_region.Union(m_document->CollectDirtyArea({m_object}));
            m_document->RefreshArea(m_region, {m_object});
            Redraw(m_object, false);
            Announce(m_object);
            AutoLabel();
            // Record is not used because it would forget the object, which an open list still
            // needs for its next point.
            m_document->GetUndoHistory()->AddObjectsNew(Pair(m_object, m_label));
            m_document->SetModifiedFlag(TRUE);
            m_handle = 0;
            if (CanFinish())
            {
                FinishObject();
                Forget();
            }
            m_added = 1;
        }
        else
        {
            m_region.Union(m_document->CollectDirtyArea({m_object}));
            m_document->RefreshArea(m_region, {m_object});
            Redraw(m_object, false);
            m_document->SendAppMessage(AppMsg::ObjectChanged, 1, m_object);
            if (m_label)
            {
                // The label is brought up to date before its change is announced, so subscribers
                // read the new one.
                ReplaceAutomaticLabel(m_label, m_object);
                m_document->SendAppMessage(AppMsg::ObjectChanged, 0, m_label);
                Redraw(m_label, false);
            }
            // Closes the change that the press opened before adding the point.
            m_document->GetUndoHistory()->EndObjectChange(true);
            m_document->SetModifiedFlag(TRUE);
            m_handle = 0;
            if (CanFinish())
            {
                FinishObject();
                Forget();
            }
        }
    }
    ReleaseButton(e_Left);
}

// ---------------------------------------------------------------------------------------------------
// Areas and the clip rectangle

AnaToolAreaImpl::AnaToolAreaImpl(int areaType)
    : AnaToolPolyline(areaType, areaType == e_HistPolygon ? e_Open : e_TwoPoints), m_areaType(areaType)
{
}

UINT AnaToolAreaImpl::GetKind() const
{
    switch (m_areaType)
    {
    case e_HistEllipse:
        return 39;
    case e_HistCircle:
        return 40;
    case e_HistPolygon:
        return 41;
    default:
        return 38;
    }
}

AnaObject* AnaToolAreaImpl::CreateObject(CPoint viewPoint)
{
    if (!m_document)
        return nullptr;
    const CPoint image = ViewToImage(viewPoint);
    if (!IsInsideImage(image))
        return nullptr;
    // The one-pixel rectangle at the press is only a start; the drag gives the area its size.
    return new AnaHistObj(m_document->GetAnaObjectOwner(), -1, m_areaType, CRect(image, CSize(1, 1)));
}

void AnaToolAreaImpl::AfterPress()
{
    // A polygon keeps the handle of the point just added. The rectangular types, which include the
    // clip rectangle and the drawn boxes, are sized by a corner instead.
    if (!m_object || m_areaType == e_HistPolygon)
        return;
    // The corner at the bottom right as the view shows it, whichever image corner that is.
    m_handle = RectHandleFromView(m_document->GetTransform(), 4);
    // Has to be read again, as the stored point belonged to the handle just replaced.
    m_handlePoint = m_object->GetHandlePoint(m_handle);
}

BEGIN_MESSAGE_MAP(AnaToolClipRect, AnaToolAreaImpl)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

AnaToolClipRect::AnaToolClipRect() : AnaToolAreaImpl(e_HistRect)
{
    // Only the reported type changes; the area type stays e_HistRect, so the corner handling of
    // rectangles applies.
    m_objectType = e_ClipRect;
}

AnaObject* AnaToolClipRect::CreateObject(CPoint viewPoint)
{
    if (!m_document)
        return nullptr;
    const CPoint image = ViewToImage(viewPoint);
    if (!IsInsideImage(image))
        return nullptr;
    return new AnaClipRectObj(m_document->GetAnaObjectOwner(), CRect(image, CSize(1, 1)));
}

void AnaToolClipRect::OnLButtonDown(UINT flags, CPoint point)
{
    if (!m_document)
        return;
    // At most one clip rectangle: the one being made stays, every other one goes.
    CheckObject();
    AnalysisObjects* objects = m_document->GetAnalysisObjects();
    std::vector<AnaObject*> old;
    objects->CollectObjects(old, [this](const AnaObject* o) { return o->GetType() == e_ClipRect && o != m_object; });
    if (!old.empty())
    {
        // Redraw and area come before the removal, while the old rectangles can still tell where
        // they are.
        ThermoView::RedrawObjects(m_view, std::list<AnaObject*>(old.begin(), old.end()), false);
        const DirtyArea area = m_document->CollectDirtyArea(old);
        objects->RemoveObjects(old, true);
        m_document->RefreshArea(area, {});
    }
    AnaToolPolyline::OnLButtonDown(flags, point);
}

void AnaToolClipRect::OnLButtonDblClk(UINT flags, CPoint point)
{
    // Makes the same choice as the polyline tool, but the extra press goes through this class's
    // own handler and so clears other clip rectangles first.
    if (CheckObject())
        OnLButtonDown(flags, point);
    else
        AnaToolObject::OnLButtonDblClk(flags, point);
}
} // namespace quarnet
