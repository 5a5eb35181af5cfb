// The document's operations on the image on show that touch several of its parts at once: areas
// and their refresh, corrections, the composite choice and mask, and the reference temperature.
#include "korvalis/analysis/AnaReferenceTempObj.h"
#include "korvalis/document/FilterOutsideAccessDoc.h"
#include "korvalis/document/CorrectionTarget.h"
#include "korvalis/document/SubtrahendCache.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/shell/AppMessage.h"

#include "kalo/core/CorrectParameterSet.h"
#include "korvalis/filters/DynamicEAByTemperature.h"

#include <algorithm>
#include <list>

namespace quarnet
{
namespace
{
// Objects of other base types add nothing to a dirty area and are not recomputed in a partial
// refresh.
bool HasExtent(const AnaObject* object)
{
    const int base = GetAnaObjectBaseType(object->GetType());
    return base == 1 || base == 3 || base == 8;
}

CRect NormalisedRect(const AnaObject* object)
{
    // Works on a copy, so the object keeps its own corner order. Meets relies on left <= right and
    // top <= bottom.
    CRect rect = object->GetRect();
    rect.NormalizeRect();
    return rect;
}

// Whether two normalised rectangles share a pixel or (for a point's empty rectangle) the point lies
// inside the other.
bool Meets(const CRect& a, const CRect& b)
{
    if (a.IsRectNull() && b.IsRectNull())
        return false;
    // Edges compare inclusively, so a point at (10, 10) meets a rectangle that ends there.
    // Rectangles that merely touch count too, which at worst recomputes one object more.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

ThermoView* FindThermoView(const ThermoDoc* document)
{
    return dynamic_cast<ThermoView*>(document->GetView());
}
} // namespace

DirtyArea ThermoDoc::CollectDirtyArea(const std::vector<AnaObject*>& objects) const
{
    DirtyArea area;
    for (AnaObject* object : objects)
    {
        // A null entry stands for the image itself. Nothing can enlarge the whole image, so the
        // rest of the list is not read.
        if (!object)
        {
            area.wholeImage = 1;
            break;
        }
        if (!HasExtent(object))
            continue;
        DirtyArea one;
        one.rect = NormalisedRect(object);
        // A point covers its pixel.
        if (one.rect.IsRectEmpty())
            one.rect = CRect(one.rect.left, one.rect.top, one.rect.left + 1, one.rect.top + 1);
        area.Union(one);
    }
    return area;
}

// Has to be called before the change, as it records where the object lies now. EndObjectChange
// adds where it lies afterwards, so a moved object has both its old and its new place refreshed. A
// null object gives the whole image.
DirtyArea ThermoDoc::BeginObjectChange(AnaObject* object) const
{
    return CollectDirtyArea(std::vector<AnaObject*>{object});
}

void ThermoDoc::EndObjectChange(const DirtyArea& area, AnaObject* object)
{
    RefreshArea(area, std::vector<AnaObject*>{object});
}

void ThermoDoc::RefreshArea(const DirtyArea& given, const std::vector<AnaObject*>& changed)
{
    if (!m_picture)
        return;
    DirtyArea area = given;
    // The objects in changed are read here at their present place, so each has to be alive still
    // or be null.
    area.Union(CollectDirtyArea(changed));
    ThermoDocContents& c = *m_contents;
    ThermoView* view = FindThermoView(this);
    FilterOutsideAccessDoc access(this, m_picture->GetThermo());
    // Filters that are not current force the full pass, however small the area is.
    if (area.wholeImage || !m_filtersCurrent)
    {
        m_picture->ApplyAllFilters(c.objects.GetObjects(), &c.filters, &access, 0, 1);
        c.lastRefreshed.wholeImage = 1;
        c.lastRefreshed.rect = GetImageRect();
        if (view && view->m_hWnd)
            view->Invalidate(FALSE);
    }
    else if (!area.rect.IsRectEmpty() || !changed.empty())
    {
        std::vector<AnaObject*> recompute;
        for (AnaObject* object : c.objects.GetObjects())
        {
            if (!HasExtent(object))
                continue;
            // A changed object is recomputed even if it lies outside the area; the others only if
            // they meet it.
            const bool listed = std::find(changed.begin(), changed.end(), object) != changed.end();
            if (listed || Meets(NormalisedRect(object), area.rect))
                recompute.push_back(object);
        }
        m_picture->ApplyFiltersInArea(area.rect, recompute, &c.filters, &access);
        c.lastRefreshed.wholeImage = 0;
        c.lastRefreshed.rect = area.rect;
        if (view && view->m_hWnd && !area.rect.IsRectEmpty())
        {
            CRect grown = area.rect;
            // Grows the area by two image pixels on each side before the conversion to view
            // coordinates: 10 to 20 becomes 8 to 22.
            grown.InflateRect(2, 2);
            CRect inView;
            ImageToViewRect(inView, grown);
            // InvalidateRect expects client coordinates, so the scroll position comes off: 300 in
            // the view scrolled by 100 is 200 in the window.
            inView.OffsetRect(-view->GetScrollPosition());
            view->InvalidateRect(&inView, FALSE);
        }
    }
    // The message carries only the whole-image flag, not the rectangle; lastRefreshed is filled in
    // before it goes out.
    if (!c.lastRefreshed.rect.IsRectEmpty())
        SendAppMessage(AppMsg::PictureRefiltered, c.lastRefreshed.wholeImage, nullptr);
}

// A null object means the image's own chain, which always exists. For an object the result can be
// null unless create is set.
AnaFilterList* ThermoDoc::GetObjectFilterList(AnaObject* object, bool create)
{
    if (!object)
        return &m_contents->filters;
    if (AnaFilterList* own = object->GetFilterList())
        return own;
    if (!create)
        return nullptr;
    // The map in the contents holds the list and the object gets a plain pointer to it, so the
    // entry has to stay as long as the object uses it. An entry already there is attached again
    // rather than replaced.
    auto& list = m_contents->objectFilters[object];
    if (!list)
        list = std::make_unique<AnaFilterList>(m_contents->objectOwner.GetFilterContext());
    object->SetFilterList(list.get());
    return list.get();
}

int ThermoDoc::GetCompositeImageCount() const
{
    if (m_composite)
        return static_cast<int>(m_composite->Images().size());
    // A thermogram of several images (super frames) counts each of them.
    const CThermo* thermo = GetThermo();
    // A thermogram counts as at least one image even if its own count is 0; without a thermogram
    // the result is 0.
    return thermo ? std::max(1, thermo->m_imageCount) : 0;
}

int ThermoDoc::GetSelectedImageIndex() const
{
    // -1 means that no image has been chosen and reads as the first. SetSelectedImageIndex
    // compares the stored value, so choosing 0 after -1 still refilters and sends its message.
    return m_contents->selectedImage != -1 ? m_contents->selectedImage : 0;
}

void ThermoDoc::SetSelectedImageIndex(int n)
{
    if (n == m_contents->selectedImage)
        return;
    m_contents->subtrahends->ResetUsage();
    const DirtyArea area = BeginObjectChange(nullptr);
    // The new index has to be stored before EndObjectChange, which runs the filters at once. The
    // null object makes that a pass over the whole image.
    m_contents->selectedImage = n;
    EndObjectChange(area, nullptr);
    SendAppMessage(AppMsg::CompositeOrMaskChanged, 0, nullptr);
}

int ThermoDoc::GetImageMask() const
{
    // A stored 0 means no choice and is answered with a bit for each image: three images give (1
    // << 3) - 1 = 7.
    if (m_contents->imageMask != 0)
        return m_contents->imageMask;
    const int count = GetCompositeImageCount();
    return static_cast<int>((1u << (static_cast<unsigned>(count) & 31u)) - 1u);
}

void ThermoDoc::SetImageMask(int mask)
{
    if (mask == m_contents->imageMask)
        return;
    m_contents->subtrahends->ResetUsage();
    const DirtyArea area = BeginObjectChange(nullptr);
    m_contents->imageMask = mask;
    if (m_composite)
    {
        const size_t parts = m_composite->Images().size();
        for (size_t i = 0; i < parts && i < 32; ++i)
            m_composite->SetPartInUse(i, mask == 0 || ((static_cast<unsigned>(mask) >> i) & 1u) != 0);
        // Cached pixels may stem from the former choice of parts, so they are dropped before the
        // refresh below reads the composite.
        m_composite->ResetPixelCache();
    }
    EndObjectChange(area, nullptr);
    SendAppMessage(AppMsg::CompositeOrMaskChanged, 0, nullptr);
}

// Keeps the reference object in step with the enabled state: it is created when enabled and
// absent, and removed when disabled and present. In the other cases the value is just stored and
// announced.
void ThermoDoc::SetReferenceTemperature(const CReferenceTemperature& reference)
{
    ThermoDocContents& c = *m_contents;
    c.referenceTemperature = reference;
    AnaObject* existing = c.objects.FindActiveOrFirst(&IsReferenceTempObject);
    ThermoView* view = FindThermoView(this);
    const std::list<AnaObject*> none;
    if (reference.GetEnabled() && !existing)
    {
        // Starts empty because a new object covered nothing before; EndObjectChange adds its
        // place.
        DirtyArea area;
        AnaReferenceTempObj* object = AnaReferenceTempObj::Create(&c.objectOwner);
        // New objects are announced by whoever adds them (26).
        c.objects.AddObject(object);
        SendAppMessage(AppMsg::ObjectAdded, 0, object);
        EndObjectChange(area, object);
        if (view && view->m_hWnd)
            view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    else if (!reference.GetEnabled() && existing)
    {
        // Taken while the object still exists, as its rectangle cannot be relied on after the
        // removal.
        const DirtyArea area = BeginObjectChange(existing);
        if (view && view->m_hWnd)
            view->Invalidate(FALSE);
        // The active choice is cleared first, so that it does not point to an object no longer in
        // the list.
        c.objects.SetActiveObject(nullptr);
        c.objects.RemoveObject(existing);
        // The removed object must not be read again, so null is passed, which refilters the whole
        // image.
        EndObjectChange(area, nullptr);
        if (view && view->m_hWnd)
            view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    SendAppMessage(AppMsg::ReferenceTemperatureChanged, 0, nullptr);
}

AnaFilterList* CorrectionTarget::GetFilterList() const
{
    // Looking creates nothing, so an object without filters of its own gives null and callers have
    // to test for it.
    return m_document->GetObjectFilterList(m_object, false);
}

// Removes, changes or creates the emissivity filter of the target. Removal applies only to an
// object; for the image e_Remove is passed over and the values are set. A filter error gives false
// with its text in m_error, and then neither refresh nor message follows.
bool CorrectionTarget::SetCorrectParameters(const CCorrectParameterSet& set, int flags)
{
    m_error.Empty();
    const DirtyArea area = m_document->BeginObjectChange(m_object);
    UndoHistory* undo = m_document->GetUndoHistory();
    const bool recordUndo = (flags & e_RecordUndo) != 0;
    const CThermo* thermo = m_document->GetThermo();
    if (m_object && (flags & e_Remove))
    {
        AnaFilterList* list = GetFilterList();
        AnaFilter* filter = list ? list->GetEmissivityFilter() : nullptr;
        // With nothing to remove the call counts as done: no undo step, no refresh, no message.
        if (!filter)
            return true;
        // Holds a reference across the removal, since the list may give up the last one.
        CRefcountPtr<AnaFilter> keep(filter);
        if (recordUndo)
            undo->AddFilterDeleted(m_object, filter);
        list->Remove(filter);
    }
    else
    {
        AnaFilterList* list = m_document->GetObjectFilterList(m_object, true);
        if (AnaFilterEmissivity* filter = list->GetEmissivityFilterEx())
        {
            try
            {
                // The change is opened before the values are assigned and has to be closed on both
                // ways out: with 0 after an error, with 1 after success.
                if (recordUndo)
                    undo->BeginFilterChange(m_object, filter);
                filter->AssignCorrectParameters(thermo, set);
            }
            catch (const AnaFilterError& error)
            {
                if (recordUndo)
                    undo->EndFilterChange(0);
                m_error = error.what();
                return false;
            }
            // The flags say what to keep and the arguments what to clear, hence the negation.
            // Without flags both dynamic parts go, but only once the new values have been
            // accepted.
            filter->ClearDynamicEA(!(flags & e_KeepDynamicEmissivity), !(flags & e_KeepDynamicBackground));
            if (recordUndo)
                undo->EndFilterChange(1);
        }
        else
        {
            CRefcountPtr<AnaFilterEmissivity> made(AnaFilterEmissivity::ClassInfo::Instance().CreateFor(thermo));
            try
            {
                // The filter is filled before it joins the list, so values that are refused leave
                // no half-made filter behind.
                made->SetCorrectParameters(thermo, set);
            }
            catch (const AnaFilterError& error)
            {
                m_error = error.what();
                return false;
            }
            list->Add(made);
            if (recordUndo)
                undo->AddFilterNew(m_object, list->GetEmissivityFilter());
        }
    }
    m_document->EndObjectChange(area, m_object);
    m_document->SendAppMessage(AppMsg::ObjectChanged, 2, m_object);
    return true;
}

void CorrectionTarget::SetDynamicEmissivity(IDynamicEA* dynamic, int recordUndo)
{
    AnaFilterList* list = GetFilterList();
    AnaFilterEmissivity* filter = list ? list->GetEmissivityFilterEx() : nullptr;
    // Without a filter there is nothing to clear, so null creates none. With a filter, null is
    // handed on to it like any other value.
    if (!filter && !dynamic)
        return;
    UndoHistory* undo = m_document->GetUndoHistory();
    const DirtyArea area = m_document->BeginObjectChange(m_object);
    if (filter)
    {
        if (recordUndo)
            undo->BeginFilterChange(m_object, filter);
        filter->SetDynamicEA(dynamic);
        if (recordUndo)
            undo->EndFilterChange(1);
    }
    else
    {
        // Fetched again with create set, because the list may have been null above.
        list = m_document->GetObjectFilterList(m_object, true);
        CRefcountPtr<AnaFilterEmissivity> made(
            AnaFilterEmissivity::ClassInfo::Instance().CreateFor(m_document->GetThermo()));
        made->SetDynamicEA(dynamic);
        list->Add(made);
        if (recordUndo)
            undo->AddFilterNew(m_object, list->GetEmissivityFilter());
    }
    m_document->EndObjectChange(area, m_object);
    m_document->SendAppMessage(AppMsg::ObjectChanged, 2, m_object);
    // The document is marked modified only for a change that is also recorded for undo.
    if (recordUndo)
        m_document->SetModifiedFlag(TRUE);
}
} // namespace quarnet
