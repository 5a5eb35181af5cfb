/*
 * Carries out the steps of the undo history by saving state before or after a change and putting
 * it back on request. Object and filter actions write records into memory streams and look their
 * targets up again at each replay, by type and index or by place in the chain; the remaining
 * actions hold plain before and after values or chain snapshots. A replay that takes something
 * away or overwrites it first saves the current state into the snapshot the opposite step reads,
 * so undo and redo can alternate. Each successful replay then refreshes the document through
 * UndoDocument.
 */
#include "korvalis/analysis/UndoActions.h"

#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/filters/AnaFilter.h"
#include "win/Exception.h"

#include <algorithm>
#include <exception>

namespace quarnet
{
namespace
{
constexpr int kMessageObjectAdded = 26;
constexpr int kMessageObjectChanged = 27;

// Runs the step; a failure of the stream or of what it reads is swallowed (false), so a replay
// never raises to the command that runs it.
template <class Step> bool Guarded(Step step)
{
    try
    {
        step();
        return true;
    }
    catch (CException* e)
    {
        // MFC exceptions are thrown by pointer, so the catcher has to release them with Delete.
        // Exception types other than these two still pass through, and whatever the step did
        // before failing stays done.
        e->Delete();
    }
    catch (const std::exception&)
    {
    }
    return false;
}

UndoChangeArea WholeImage()
{
    UndoChangeArea area;
    area.wholeImage = 1;
    return area;
}
} // namespace

std::vector<AnaObject*> FilterUndoObjects(const std::vector<AnaObject*>& objects)
{
    std::vector<AnaObject*> kept;
    for (AnaObject* object : objects)
    {
        if (!object || IsExtremaSpot(object))
            continue;
        // Labels are judged against the whole list, so order does not matter: a spot, its label
        // and a rectangle leave just the rectangle, while the label and the rectangle without the
        // spot are both kept.
        const bool labelsListedSpot = std::any_of(objects.begin(), objects.end(), [object](const AnaObject* other) {
            return other && IsExtremaSpot(other) && AnalysisObjects::IsLabelOf(other, object);
        });
        if (!labelsListedSpot)
            kept.push_back(object);
    }
    return kept;
}

// ---------------------------------------------------------------------------------------------

CStreamMemory* UndoSnapshot::Restart()
{
    // The old stream goes before the new one is made. If making it fails, m_stream stays null and
    // a later Rewind answers null instead of handing out stale records.
    m_stream.reset();
    Guarded([this] { m_stream = std::make_unique<CStreamMemory>(); });
    return m_stream.get();
}

CStreamMemory* UndoSnapshot::Rewind()
{
    // A stream that was restarted but received no record still comes back non-null, so readers
    // have to cope with an empty one.
    if (m_stream && !Guarded([this] { m_stream->SeekBegin(); }))
        return nullptr;
    return m_stream.get();
}

// ---------------------------------------------------------------------------------------------

UndoActionObj::UndoActionObj(UndoDocument* document, const std::vector<AnaObject*>& objects) : m_document(document)
{
    // Nulls and objects without the persistent state leave no id. Since just type and index are
    // kept, the action holds no pointer that a deletion could leave dangling.
    for (AnaObject* object : objects)
        if (object && object->TestState(AnaObject::e_StatePersistent))
            m_ids.push_back(AnaObjectId{object->GetType(), object->GetIndex()});
}

std::vector<AnaObject*> UndoActionObj::Resolve() const
{
    std::vector<AnaObject*> objects;
    AnalysisObjects* container = m_document->GetObjects();
    // The result keeps the order of m_ids but can be shorter, so its positions need not match
    // those in m_ids.
    for (const AnaObjectId& id : m_ids)
        if (AnaObject* object = container->FindObjectByTypeIndex(id.type, id.index))
            objects.push_back(object);
    return objects;
}

void UndoActionObj::Write(const std::vector<AnaObject*>& objects, UndoSnapshot& snapshot)
{
    CStreamMemory* stream = snapshot.Restart();
    if (!stream)
        return;
    // Each object has its own guard, so one failure does not keep the later objects from being
    // written.
    for (AnaObject* object : objects)
        Guarded([&] { object->WriteObject(stream); });
}

// Reads records until the stream gives no more or one fails, then adds what was read in a single
// call. An empty or unreadable snapshot changes nothing in the document and sends no message.
std::vector<AnaObject*> UndoActionObj::Recreate(UndoSnapshot& snapshot)
{
    std::vector<AnaObject*> created;
    CStreamMemory* stream = snapshot.Rewind();
    if (!stream)
        return created;
    AnaObjectOwner* owner = m_document->GetOwner();
    for (;;)
    {
        std::unique_ptr<AnaObject> object;
        bool more = false;
        if (!Guarded([&] { more = AnaObject::ReadObject(owner, stream, object); }) || !more || !object)
            break;
        // The unique_ptr gives up the object here; the raw pointers collected in the list go to
        // the container below.
        created.push_back(object.release());
    }
    if (created.empty())
        return created;
    AnalysisObjects* container = m_document->GetObjects();
    container->AddObjects(created);
    m_document->RefreshArea(WholeImage(), created);
    m_document->RedrawObjects(created);
    // The parameter is 1 while more objects follow and 0 for the last one: three objects send 1,
    // 1, 0.
    for (size_t i = 0; i < created.size(); ++i)
        m_document->SendAppMessage(kMessageObjectAdded, i + 1 < created.size() ? 1 : 0, created[i]);
    return created;
}

// Overwrites live objects in place, so pointers to them stay valid. The objects read one after
// another from a single stream, with no lookup by id, so the list must hold the same objects in
// the same order as when the snapshot was written.
void UndoActionObj::ReadInto(UndoSnapshot& snapshot, const std::vector<AnaObject*>& objects)
{
    CStreamMemory* stream = snapshot.Rewind();
    if (!stream)
        return;
    // The area and the first redraw are taken before reading, while the objects still have their
    // old shape; the redraw after reading covers the new one.
    const UndoChangeArea area = m_document->CollectChangeArea(objects);
    m_document->RedrawObjects(objects);
    for (AnaObject* object : objects)
        Guarded([&] { object->ReadInto(stream); });
    m_document->RefreshArea(area, objects);
    m_document->RedrawObjects(objects);
    for (AnaObject* object : objects)
        m_document->SendAppMessage(kMessageObjectChanged, 5, object);
}

void UndoActionObj::Remove(const std::vector<AnaObject*>& objects)
{
    if (objects.empty())
        return;
    // The area has to be collected while the objects are still in the container. After the removal
    // the pointers are not used again, which is why RefreshArea gets an empty list.
    const UndoChangeArea area = m_document->CollectChangeArea(objects);
    m_document->RedrawObjects(objects);
    m_document->GetObjects()->RemoveObjects(objects, true);
    m_document->RefreshArea(area, {});
}

void UndoActionObj::ClearSelection()
{
    AnalysisObjects* container = m_document->GetObjects();
    // This is a copy, so the same objects can be redrawn as unselected after the container's own
    // selection has been emptied.
    const std::vector<AnaObject*> selection = container->GetSelection();
    m_document->RedrawObjects(selection);
    container->SetActiveObject(nullptr, true, true);
    m_document->RedrawObjects(selection);
}

void UndoActionObj::Reselect(const std::vector<AnaObject*>& objects)
{
    AnalysisObjects* container = m_document->GetObjects();
    // The comparison includes the order: the same objects selected in another order are selected
    // anew.
    if (container->GetSelection() == objects)
        return;
    m_document->RedrawObjects(container->GetSelection());
    // The last argument is true just on the final call of the sequence. For two objects the calls
    // pass false, false, true; for an empty list this clearing call is the final one and passes
    // true.
    container->SetActiveObject(nullptr, true, objects.empty());
    for (size_t i = 0; i < objects.size(); ++i)
        container->SetActiveObject(objects[i], false, i + 1 == objects.size());
    m_document->RedrawObjects(container->GetSelection());
}

UndoActionObjNew::UndoActionObjNew(UndoDocument* document, const std::vector<AnaObject*>& objects)
    : UndoActionObj(document, objects)
{
    // Resolve searches the container, so the action has to be made after the objects were added.
    Write(Resolve(), m_b);
}

void UndoActionObjNew::Undo()
{
    // The selection is cleared before the removal, so it no longer refers to the objects when they
    // go.
    ClearSelection();
    const std::vector<AnaObject*> objects = Resolve();
    // Saving again here makes Redo bring the objects back as they were when undone, not as they
    // were when first added.
    Write(objects, m_b);
    Remove(objects);
}

void UndoActionObjNew::Redo()
{
    // The ids are not updated after recreating, so a following Undo finds the objects only if
    // their records restore the same type and index.
    Reselect(Recreate(m_b));
}

UndoActionObjDel::UndoActionObjDel(UndoDocument* document, const std::vector<AnaObject*>& objects)
    : UndoActionObj(document, objects)
{
    // The action must be made before the deletion, while Resolve can still find the objects.
    Write(Resolve(), m_a);
}

void UndoActionObjDel::Undo()
{
    Reselect(Recreate(m_a));
}

void UndoActionObjDel::Redo()
{
    ClearSelection();
    const std::vector<AnaObject*> objects = Resolve();
    // The snapshot Undo reads is renewed before the removal, so a second Undo restores the state
    // at this moment.
    Write(objects, m_a);
    Remove(objects);
}

UndoActionObjChange::UndoActionObjChange(UndoDocument* document, const std::vector<AnaObject*>& objects)
    : UndoActionObj(document, objects)
{
    // This is the state before the change, so the action has to be made before the objects are
    // touched.
    Write(Resolve(), m_a);
}

void UndoActionObjChange::Commit()
{
    Write(Resolve(), m_b);
}

void UndoActionObjChange::Undo()
{
    const std::vector<AnaObject*> objects = Resolve();
    // The current state is saved before m_a overwrites it. With a value changed from 10 to 20,
    // this puts 20 into m_b, and reading m_a then brings back 10.
    Write(objects, m_b);
    ReadInto(m_a, objects);
    Reselect(objects);
}

void UndoActionObjChange::Redo()
{
    const std::vector<AnaObject*> objects = Resolve();
    // The mirror of Undo: the current state goes into m_a before m_b is read over it.
    Write(objects, m_a);
    ReadInto(m_b, objects);
    Reselect(objects);
}

// ---------------------------------------------------------------------------------------------

UndoActionFilter::UndoActionFilter(UndoDocument* document, AnaObject* object, AnaFilter* filter)
    : m_document(document)
{
    // Without an object m_type stays 0, which ResolveChain takes as the image's chain.
    if (object)
    {
        m_type = object->GetType();
        m_index = object->GetIndex();
    }
    // The filter has to be in the chain at this point for its position to be found. Without a
    // chain m_position stays -1, which ResolveFilter rejects.
    if (AnaFilterList* list = m_document->GetFilterList(object))
        m_position = list->IndexOf(filter);
}

bool UndoActionFilter::ResolveChain(AnaFilterList*& list, AnaObject*& object) const
{
    object = nullptr;
    if (m_type != 0)
    {
        object = m_document->GetObjects()->FindObjectByTypeIndex(m_type, m_index);
        // A recorded object that is gone is a failure; going on with null would select the image's
        // chain instead.
        if (!object)
            return false;
    }
    list = m_document->GetFilterList(object);
    return list != nullptr;
}

AnaFilter* UndoActionFilter::ResolveFilter() const
{
    AnaFilterList* list = nullptr;
    AnaObject* object = nullptr;
    // The order of the tests matters: list is set only once ResolveChain has succeeded, so
    // GetCount must come after it.
    if (!ResolveChain(list, object) || m_position < 0 || m_position >= list->GetCount())
        return nullptr;
    return list->GetAt(m_position);
}

void UndoActionFilter::WriteFilter(const AnaFilter* filter, UndoSnapshot& snapshot)
{
    // The stream is restarted before the filter is checked, so a null filter leaves an empty
    // snapshot and not the content of an earlier one.
    CStreamMemory* stream = snapshot.Restart();
    if (!stream || !filter || !filter->GetClassInfo())
        return;
    Guarded([&] {
        // The tag goes ahead of the filter's data because InsertFromSnapshot needs it to choose
        // the class to create.
        stream->BeginRecordOut(filter->GetClassInfo()->GetTag());
        filter->Save(stream);
    });
}

void UndoActionFilter::Announce(AnaObject* object)
{
    m_document->RefreshArea(WholeImage(), {});
    m_document->SendAppMessage(kMessageObjectChanged, 2, object);
    if (object)
        m_document->RedrawObjects({object});
}

void UndoActionFilter::InsertFromSnapshot(UndoSnapshot& snapshot)
{
    AnaFilterList* list = nullptr;
    AnaObject* object = nullptr;
    CStreamMemory* stream = snapshot.Rewind();
    if (!stream || !ResolveChain(list, object))
        return;
    CRefcountPtr<AnaFilter> filter;
    const bool read = Guarded([&] {
        CString tag;
        stream->Check(stream->BeginRecordIn(tag));
        const AnaFilter::ClassInfo* info = AnaFilter::ClassInfo::FindByTag(tag);
        // Check is relied on to leave the step when its condition is false, as the next line
        // dereferences info.
        stream->Check(info != nullptr);
        CRefcountPtr<AnaFilter> made = info->CreateForLoad(nullptr, nullptr, m_document->GetThermo(), nullptr);
        stream->Check(made != nullptr);
        made->Load(stream);
        // The outer pointer is set only after Load has finished, so a filter that was read in part
        // does not reach the chain.
        filter = made;
    });
    if (!read || !filter)
        return;
    // The filter returns to its recorded place: with position 1, B put into the chain A, C gives
    // A, B, C.
    list->Insert(filter, m_position);
    Announce(object);
}

void UndoActionFilter::RemoveAtPosition()
{
    AnaFilterList* list = nullptr;
    AnaObject* object = nullptr;
    if (!ResolveChain(list, object) || !list->RemoveAt(m_position))
        return;
    Announce(object);
}

// Loads the parameters into the filter already in the chain, so the instance and its position stay
// the same.
void UndoActionFilter::LoadIntoFilter(UndoSnapshot& snapshot)
{
    AnaFilterList* list = nullptr;
    AnaObject* object = nullptr;
    AnaFilter* filter = ResolveFilter();
    CStreamMemory* stream = snapshot.Rewind();
    if (!filter || !stream || !filter->GetClassInfo() || !ResolveChain(list, object))
        return;
    const bool read = Guarded([&] {
        CString tag;
        // Another kind of filter may stand at the recorded position by now; the tag must match
        // before its data is loaded.
        stream->Check(stream->BeginRecordIn(tag) && tag == filter->GetClassInfo()->GetTag());
        filter->Load(stream);
    });
    if (read)
        Announce(object);
}

UndoActionFilterNew::UndoActionFilterNew(UndoDocument* document, AnaObject* object, AnaFilter* filter)
    : UndoActionFilter(document, object, filter)
{
    WriteFilter(filter, m_b);
}

void UndoActionFilterNew::Undo()
{
    AnaFilter* filter = ResolveFilter();
    if (!filter)
        return;
    // Saved just before removal, so Redo inserts the filter with the parameters it had when
    // undone. If no filter was found, the earlier snapshot is left as it was.
    WriteFilter(filter, m_b);
    RemoveAtPosition();
}

void UndoActionFilterNew::Redo()
{
    InsertFromSnapshot(m_b);
}

UndoActionFilterDel::UndoActionFilterDel(UndoDocument* document, AnaObject* object, AnaFilter* filter)
    : UndoActionFilter(document, object, filter)
{
    // The filter must still be in the chain here, since the base constructor has just looked up
    // its position.
    WriteFilter(filter, m_a);
}

void UndoActionFilterDel::Undo()
{
    InsertFromSnapshot(m_a);
}

void UndoActionFilterDel::Redo()
{
    AnaFilter* filter = ResolveFilter();
    if (!filter)
        return;
    WriteFilter(filter, m_a);
    RemoveAtPosition();
}

UndoActionFilterChange::UndoActionFilterChange(UndoDocument* document, AnaObject* object, AnaFilter* filter)
    : UndoActionFilter(document, object, filter)
{
    WriteFilter(filter, m_a);
}

void UndoActionFilterChange::Commit()
{
    // The filter is found again by position, so the chain's order must not change between the
    // start of the change and Commit.
    WriteFilter(ResolveFilter(), m_b);
}

void UndoActionFilterChange::Undo()
{
    AnaFilter* filter = ResolveFilter();
    if (!filter)
        return;
    // The current parameters are saved for Redo before m_a is loaded over them.
    WriteFilter(filter, m_b);
    LoadIntoFilter(m_a);
}

void UndoActionFilterChange::Redo()
{
    AnaFilter* filter = ResolveFilter();
    if (!filter)
        return;
    WriteFilter(filter, m_a);
    LoadIntoFilter(m_b);
}

// ---------------------------------------------------------------------------------------------

UndoActionMultipleFilter::UndoActionMultipleFilter(UndoDocument* document, AnaObject* object,
                                                   const AnaFilterList& list)
    : m_document(document)
{
    if (object)
    {
        m_type = object->GetType();
        m_index = object->GetIndex();
    }
    // Holds the chain as it was before the session, so the action has to be made before the first
    // edit.
    SaveFilterListSnapshot(m_before, list);
}

void UndoActionMultipleFilter::Commit(const AnaFilterList& list)
{
    // The after state comes from here alone: unlike the single-filter actions, Undo does not save
    // the chain again before restoring.
    SaveFilterListSnapshot(m_after, list);
}

void UndoActionMultipleFilter::Restore(FilterListSnapshot& snapshot)
{
    AnaObject* object = nullptr;
    if (m_type != 0)
    {
        object = m_document->GetObjects()->FindObjectByTypeIndex(m_type, m_index);
        if (!object)
            return;
    }
    AnaFilterList* list = m_document->GetFilterList(object);
    if (!list)
        return;
    // The result is ignored on purpose of order: the refresh and the message below follow even a
    // failed restore, so the document is recomputed from whatever the chain now holds.
    Guarded([&] { RestoreFilterListSnapshot(snapshot, *list, m_document->GetThermo()); });
    m_document->RefreshArea(WholeImage(), {});
    m_document->SendAppMessage(kMessageObjectChanged, 2, object);
}

void UndoActionMultipleFilter::Undo()
{
    Restore(m_before);
}

void UndoActionMultipleFilter::Redo()
{
    Restore(m_after);
}

// ---------------------------------------------------------------------------------------------

UndoActionVisualLayerInfo::UndoActionVisualLayerInfo(UndoDocument* document, const CKaloVisualLayerInfo& before)
    : m_document(document), m_before(before)
{
    // The after state is read from the document, so the action must be made once the new settings
    // are in place; the earlier ones come from the caller.
    m_document->GetVisualLayerInfo(m_after);
}

void UndoActionVisualLayerInfo::Undo()
{
    m_document->SetVisualLayerInfo(m_before);
}

void UndoActionVisualLayerInfo::Redo()
{
    m_document->SetVisualLayerInfo(m_after);
}

// As with the visual layer, the document must already hold the new parameters, because m_after is
// read from it here.
UndoActionExtrema::UndoActionExtrema(UndoDocument* document, const ExtremaParameters& before)
    : m_document(document), m_before(before), m_after(document->GetExtremaParameters())
{
}

void UndoActionExtrema::Undo()
{
    m_document->SetExtremaParameters(m_before);
}

void UndoActionExtrema::Redo()
{
    m_document->SetExtremaParameters(m_after);
}

UndoActionImagePixelMask::UndoActionImagePixelMask(UndoDocument* document) : m_document(document)
{
    // Reads the range before the change; Commit must follow once the new range is set, as it alone
    // fills m_after.
    m_document->GetRangeOfInterest(m_before.limits, m_before.min, m_before.max);
}

void UndoActionImagePixelMask::Commit()
{
    m_document->GetRangeOfInterest(m_after.limits, m_after.min, m_after.max);
}

void UndoActionImagePixelMask::Apply(const State& state)
{
    // The range is set before the refresh, so the recomputation already works with it. No object
    // is involved, so the message carries null and the whole view is invalidated.
    m_document->SetRangeOfInterest(state.limits, state.min, state.max);
    m_document->RefreshArea(WholeImage(), {});
    m_document->SendAppMessage(kMessageObjectChanged, 1, nullptr);
    m_document->InvalidateView();
}

void UndoActionImagePixelMask::Undo()
{
    Apply(m_before);
}

void UndoActionImagePixelMask::Redo()
{
    Apply(m_after);
}
} // namespace quarnet
