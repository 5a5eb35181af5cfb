/*
 * Gives analysis objects access to the thermogram document that holds them, without their knowing
 * the document or its view. Most calls are passed on to the document; the nested view object does
 * the same for window, size, redraw and dialog placement. An owner made read-only returns no undo
 * history and ignores requests to change, delete or label objects, to redraw them or to send
 * messages. An edit is bracketed by BeginObjectChange and EndObjectChange, which keep undo
 * history, repainting and notification in step.
 */
#include "korvalis/document/AnaObjectOwnerThermoDoc.h"

#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleFrontEnd.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/document/AnalysisObjectDialogPosition.h"
#include "korvalis/document/CorrectionTarget.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoView.h"

#include <algorithm>

namespace quarnet
{
namespace
{
// Sent by EndObjectChange once a change is committed, with the object as data.
constexpr int kMsgObjectChanged = 27;
} // namespace

CWnd* AnaObjectOwnerThermoView::GetWindow()
{
    return m_owner->GetDocument()->GetView();
}

CSize AnaObjectOwnerThermoView::GetTotalSize()
{
    // The cast also yields null when the document has no view; the size is then 0 by 0.
    auto* view = dynamic_cast<CUScrollView*>(m_owner->GetDocument()->GetView());
    return view ? view->GetTotalSize() : CSize(0, 0);
}

void AnaObjectOwnerThermoView::InvalidateObject(AnaObject* object, int flag)
{
    if (m_owner->IsReadOnly())
        return;
    if (auto* view = dynamic_cast<ThermoView*>(m_owner->GetDocument()->GetView()))
        ThermoView::RedrawObject(view, object, flag != 0);
}

IDialogPosition* AnaObjectOwnerThermoView::GetDialogPosition(AnaObject* object)
{
    if (m_owner->IsReadOnly())
        return nullptr;
    // Dialogs open one at a time on the user interface thread: one placement serves them all and
    // holds until the next request.
    static AnalysisObjectDialogPosition position(nullptr, nullptr);
    position = AnalysisObjectDialogPosition(m_owner->GetDocument(), object);
    return &position;
}

// The document must not be null and must outlive this owner, since the methods use it unchecked.
// The view part gets a pointer back to this owner and reaches the document through it.
AnaObjectOwnerThermoDoc::AnaObjectOwnerThermoDoc(ThermoDoc* document, bool readOnly)
    : AppMessageSubscriber(1), m_document(document), m_view(this), m_readOnly(readOnly ? 1 : 0)
{
}

AnaObjectOwnerThermoDoc::~AnaObjectOwnerThermoDoc() = default;

CThermo* AnaObjectOwnerThermoDoc::GetThermo()
{
    return m_document->GetThermo();
}

AnaFilter* AnaObjectOwnerThermoDoc::GetImageCorrection()
{
    return m_document->GetFilterList()->GetEmissivityFilter();
}

int AnaObjectOwnerThermoDoc::GetSelectedImageIndex()
{
    return m_document->GetSelectedImageIndex();
}

ImageRangeOI* AnaObjectOwnerThermoDoc::GetRangeOfInterest()
{
    return m_document->GetRangeOI();
}

// Null for a read-only owner, so callers have to check before recording anything.
UndoHistory* AnaObjectOwnerThermoDoc::GetUndoHistory()
{
    return m_readOnly ? nullptr : m_document->GetUndoHistory();
}

const CReferenceTemperature* AnaObjectOwnerThermoDoc::GetReferenceTemperature()
{
    return &m_document->GetReferenceTemperature();
}

void AnaObjectOwnerThermoDoc::SetReferenceTemperature(const CReferenceTemperature& reference)
{
    if (!m_readOnly)
        m_document->SetReferenceTemperature(reference);
}

std::vector<AnaObject*> AnaObjectOwnerThermoDoc::GetObjects()
{
    return m_document->GetAnalysisObjects()->GetObjects();
}

void AnaObjectOwnerThermoDoc::AttachLabel(AnaObject* object, AnaObject* label)
{
    if (m_readOnly || !object)
        return;
    // The container finds, selects, copies and stores labels through their "labeled_object" record.
    m_document->GetAnalysisObjects()->AttachLabel(object, label);
}

// Returns the first match in the container's order, or null if the object has no label.
AnaObject* AnaObjectOwnerThermoDoc::FindLabel(AnaObject* object)
{
    if (!object)
        return nullptr;
    for (AnaObject* candidate : GetObjects())
        if (IsLabelObject(candidate) && IsLabelOf(object, candidate))
            return candidate;
    return nullptr;
}

AnaObject* AnaObjectOwnerThermoDoc::GetLabeledObject(AnaObject* label)
{
    // The qualification is needed: inside the class the member of the same name hides the free
    // function.
    return quarnet::GetLabeledObject(*m_document->GetAnalysisObjects(), label);
}

bool AnaObjectOwnerThermoDoc::IsLabelOf(AnaObject* object, AnaObject* label)
{
    return IsLabelObject(label) && AnalysisObjects::IsLabelOf(object, label);
}

ImageTransform* AnaObjectOwnerThermoDoc::GetImageTransform()
{
    return m_document->GetTransform();
}

double AnaObjectOwnerThermoDoc::GetZoom()
{
    return m_document->GetDisplay().GetZoomFactor();
}

double AnaObjectOwnerThermoDoc::GetStandardZoom()
{
    return m_document->GetDisplay().GetStandardZoomFactor();
}

void AnaObjectOwnerThermoDoc::ImageToViewRect(CRect& out, const CRect& rect)
{
    m_document->ImageToViewRect(out, rect);
}

void AnaObjectOwnerThermoDoc::ImageToViewPoint(CPoint& out, const CPoint& point)
{
    m_document->ImageToViewPoint(out, point);
}

void AnaObjectOwnerThermoDoc::ViewToImageRect(CRect& out, const CRect& rect)
{
    m_document->ViewToImageRect(out, rect);
}

void AnaObjectOwnerThermoDoc::ViewToImagePoint(CPoint& out, const CPoint& point)
{
    m_document->ViewToImagePoint(out, point);
}

// Half the size of an image pixel on screen, rounded down: a scale ratio of 4 gives 2, a ratio of
// 3 gives 1, and below 2 there is no shift. Without a complete transform it is 0.
int AnaObjectOwnerThermoDoc::PixelCenterShift() const
{
    const ImageTransform* transform = m_document->GetTransform();
    if (!transform || !transform->m_transform || !transform->m_scale)
        return 0;
    return static_cast<int>(transform->GetScaleRatio() / 2);
}

void AnaObjectOwnerThermoDoc::ViewToImagePixelCenter(CPoint& out, const CPoint& point)
{
    // The shift is taken off before the conversion, and ImageToViewPixelCenter adds it afterwards,
    // so the two undo each other. With a plain fourfold scale, image column 5 maps to 20 and is
    // shown at 22; going back, 22 less 2 is 20, which is column 5 again.
    const int shift = PixelCenterShift();
    m_document->ViewToImagePoint(out, CPoint(point.x - shift, point.y - shift));
}

void AnaObjectOwnerThermoDoc::ImageToViewPixelCenter(CPoint& out, const CPoint& point)
{
    m_document->ImageToViewPoint(out, point);
    const int shift = PixelCenterShift();
    out.Offset(shift, shift);
}

// Without a palette scale both arguments keep their values, so callers should set them beforehand.
void AnaObjectOwnerThermoDoc::GetPaletteRange(double& minimum, double& maximum)
{
    if (PalScale* scale = GetPalScale())
        scale->GetRangeMinMax(minimum, maximum);
}

PalScale* AnaObjectOwnerThermoDoc::GetPalScale()
{
    PalScaleFrontEnd* frontEnd = m_document->GetPalScaleFrontEnd();
    return frontEnd ? frontEnd->GetPalScale() : nullptr;
}

// Call before the object is altered: the undo history and the document's dirty area both need its
// old state. The result has to be handed to EndObjectChange. Pending is set only when a change was
// really begun, not for a read-only owner or a null object.
AnaObjectChange AnaObjectOwnerThermoDoc::BeginObjectChange(AnaObject* object)
{
    AnaObjectChange change;
    if (m_readOnly || !object)
        return change;
    m_document->GetUndoHistory()->BeginObjectChange({object});
    const DirtyArea area = m_document->BeginObjectChange(object);
    change.pending = 1;
    change.wholeImage = area.wholeImage;
    change.rect = area.rect;
    return change;
}

void AnaObjectOwnerThermoDoc::EndObjectChange(const AnaObjectChange& change, bool commit, AnaObject* object,
                                              int parameter)
{
    if (m_readOnly || !object)
        return;
    DirtyArea area;
    area.wholeImage = static_cast<int32_t>(change.wholeImage);
    area.rect = change.rect;
    // The area from before the change goes back to the document together with the altered object,
    // so that both the old and the new place can be repainted.
    m_document->EndObjectChange(area, object);
    // The undo step is closed whether or not the change is committed, since BeginObjectChange
    // opened it; the flag tells the history which case it is.
    m_document->GetUndoHistory()->EndObjectChange(commit ? 1 : 0);
    m_document->SetModifiedFlag(TRUE);
    if (commit)
        m_document->SendAppMessage(kMsgObjectChanged, parameter, object);
}

void AnaObjectOwnerThermoDoc::DeleteObjects(const std::vector<AnaObject*>& objects)
{
    if (m_readOnly || objects.empty())
        return;
    AnalysisObjects* list = m_document->GetAnalysisObjects();
    // Undo record and dirty area are taken while the objects are still in the list; after the
    // removal their places could no longer be collected from it.
    m_document->GetUndoHistory()->AddObjectsDeleted(objects);
    const DirtyArea area = m_document->CollectDirtyArea(objects);
    for (AnaObject* object : objects)
        list->RemoveObject(object);
    // The first remaining object becomes the active one; an emptied list has none to offer.
    if (list->GetCount() > 0)
        list->SetActiveObject(list->GetAt(0));
    m_document->RefreshArea(area, {});
    m_document->SetModifiedFlag(TRUE);
}

void AnaObjectOwnerThermoDoc::SetObjectCorrection(AnaObject* object, const CCorrectParameterSet& set)
{
    if (m_readOnly)
        return;
    // The target records the undo step itself, so none is opened here.
    CorrectionTarget(m_document, object).SetCorrectParameters(set, CorrectionTarget::e_RecordUndo);
}

void AnaObjectOwnerThermoDoc::SendAppMessage(int code, int parameter, void* data)
{
    if (!m_readOnly)
        m_document->SendAppMessage(code, parameter, data);
}

void AnaObjectOwnerThermoDoc::SetModified()
{
    m_document->SetModifiedFlag(TRUE);
}

void AnaObjectOwnerThermoDoc::OnAppMessage(const AppMessage& message)
{
    if (m_readOnly)
        return;
    // GetObjects returns the list by value, so a handler that adds an object does not disturb this
    // loop.
    for (AnaObject* object : GetObjects())
        object->OnAppMessage(message.code, message.param, message.data);
}
} // namespace quarnet
