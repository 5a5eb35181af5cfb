/*
 * Owns a list of analysis objects and keeps the selection and the active object as plain pointers
 * to them. The list is held in blocks of equal type, and adding or removing an object renumbers
 * others of its category together with the records in their labels. Removal runs through a fixed
 * sequence of notices and clean-up, with deletion last. Clear and the destructor delete everything
 * without sending those notices.
 */
#include "korvalis/analysis/AnalysisObjects.h"

#include "basalt/Stream.h"

#include <algorithm>
#include <cstdint>

namespace quarnet
{
namespace
{
constexpr int kCurrentObjectChanged = 29;
// Codes 30 and 31 frame a removal: the object is still alive at both, but by 31 it has left the
// list and the selection.
constexpr int kObjectRemoving = 30;
constexpr int kObjectRemoved = 31;
constexpr int kObjectsRenumbered = 32;

bool IsMeasuring(const AnaObject* object)
{
    const int base = object ? GetAnaObjectBaseType(object->GetType()) : 0;
    return base == e_Point || base == e_ProfLine || base == e_HistRect;
}
} // namespace

AnalysisObjects::~AnalysisObjects()
{
    // The callbacks go first, so nothing set off by the deletes below can reach them.
    m_notifier = nullptr;
    m_redrawer = nullptr;
    m_selection.clear();
    m_active = nullptr;
    for (AnaObject* object : m_objects)
        delete object;
    m_objects.clear();
}

void AnalysisObjects::Notify(int code, int param, void* data)
{
    if (m_notifier)
        m_notifier(code, param, data);
}

bool AnalysisObjects::Contains(const AnaObject* object) const
{
    return object && std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end();
}

// Finds the lowest index not used by a matching object. The n objects can fill at most n of the n
// + 1 slots, so a free one is always found: indexes 0, 1 and 3 give 2. Larger or negative indexes
// cannot affect the answer and are skipped. An empty predicate matches nothing here, so the result
// is then 0.
int AnalysisObjects::NextFreeIndex(const Predicate& predicate) const
{
    const size_t n = m_objects.size();
    std::vector<char> used(n + 1, 0);
    for (const AnaObject* object : m_objects)
    {
        if (!predicate || !predicate(object))
            continue;
        const int index = object->GetIndex();
        if (index >= 0 && static_cast<size_t>(index) <= n)
            used[static_cast<size_t>(index)] = 1;
    }
    return static_cast<int>(std::find(used.begin(), used.end(), 0) - used.begin());
}

// Takes ownership; null and objects already held are ignored. Only an index of -1 is replaced, any
// other is kept, and objects in its way move up in Renumber.
void AnalysisObjects::AddObject(AnaObject* object)
{
    if (!object || Contains(object))
        return;
    if (object->GetIndex() == -1)
    {
        const AnaObjectClassInfo* info = object->GetClassInfo();
        const AnaObjectFamilyFilter family = info ? info->GetFamilyFilter() : nullptr;
        // A class without a family numbers its objects by type id.
        const int type = object->GetType();
        object->SetIndex(NextFreeIndex(family ? Predicate(family)
                                              : Predicate([type](const AnaObject* o) { return o->GetType() == type; })));
    }
    const int type = object->GetType();
    auto it = std::find_if(m_objects.begin(), m_objects.end(), [type](const AnaObject* o) { return o->GetType() == type; });
    // A type not yet present starts a new block at the end. Otherwise the object goes into its
    // type's block by index, before one with an equal index: adding index 1 to 0 and 1 puts it
    // between them.
    if (it == m_objects.end())
        m_objects.push_back(object);
    else
    {
        while (it != m_objects.end() && (*it)->GetType() == type && (*it)->GetIndex() < object->GetIndex())
            ++it;
        m_objects.insert(it, object);
    }
    Renumber(object, Renumbering::added);
}

void AnalysisObjects::AddObjects(const std::vector<AnaObject*>& objects)
{
    for (AnaObject* object : objects)
        AddObject(object);
}

// Numbers the objects of one category by their place in the list, starting at the category's
// second value. With a start of 0, removing index 1 from 0, 1, 2 turns 2 into 1. After a removal
// the object is no longer listed but must still be alive, because its category is read here.
void AnalysisObjects::Renumber(AnaObject* object, Renumbering mode)
{
    const auto key = object->GetCategory();
    // Labels are found before any index changes: afterwards an object's new index may be the old
    // index of another one, whose label would then be taken for it.
    struct Change
    {
        AnaObject* object;
        int number;
        AnaObject* label;
    };
    std::vector<Change> changes;
    int i = 0;
    for (AnaObject* other : m_objects)
    {
        if (other->GetCategory() != key)
            continue;
        // The counter advances for each member of the category, including those that keep their
        // index.
        const int number = static_cast<int>(static_cast<int64_t>(key.second) + i++);
        // After an addition only objects at or above the new index move, so gaps below it stay;
        // after a removal each differing index is corrected.
        const bool renumber = mode == Renumbering::added
                                  ? other != object && other->GetIndex() >= object->GetIndex()
                                  : other->GetIndex() != number;
        if (renumber)
            changes.push_back(Change{other, number, FindLabel(other)});
    }
    if (changes.empty())
        return;
    std::vector<AnaObject*> renumbered;
    for (const Change& change : changes)
    {
        change.object->SetIndex(change.number);
        if (change.label)
            if (auto* record = dynamic_cast<label_data*>(change.label->FindPersistent("labeled_object")))
                record->m_index = change.number;
        renumbered.push_back(change.object);
    }
    if (m_redrawer)
        m_redrawer(renumbered);
    Notify(kObjectsRenumbered, 0, m_active);
}

// The parameter sent with both notices is 0 for the last object of a batch and 1 while more
// follow. Returns false, with nothing sent, for an object the list does not hold.
bool AnalysisObjects::RemoveObject(AnaObject* object, bool last, bool del)
{
    auto it = std::find(m_objects.begin(), m_objects.end(), object);
    if (!object || it == m_objects.end())
        return false;
    const int param = last ? 0 : 1;
    object->OnRemoved();
    Notify(kObjectRemoving, param, object);
    // A receiver of 30 may have changed the list: the object is sought again.
    std::erase(m_objects, object);
    Renumber(object, Renumbering::removed);
    std::erase(m_selection, object);
    // Passing null clears the whole selection, so removing the active object also deselects the
    // others and sends code 29.
    if (m_active == object)
        SetActiveObject(nullptr, true, true);
    Notify(kObjectRemoved, param, object);
    // Unlinking needs the object alive, so it comes before the delete.
    UnlinkFromAll(object, m_objects);
    if (del)
        delete object;
    return true;
}

void AnalysisObjects::RemoveObjects(const std::vector<AnaObject*>& objects, bool del)
{
    // Only what the list held is deleted, each object once, however often the list names it.
    std::vector<AnaObject*> removed;
    // Deletion waits until the loop is done, so receivers of later notices still find the earlier
    // objects alive.
    for (size_t i = 0; i < objects.size(); ++i)
        if (RemoveObject(objects[i], i + 1 == objects.size(), false))
            removed.push_back(objects[i]);
    if (del)
        for (AnaObject* object : removed)
            delete object;
}
void AnalysisObjects::RemoveMatching(const Predicate& predicate)
{
    std::vector<AnaObject*> matching;
    // The matches are copied out first, because removing changes the list being searched.
    CollectObjects(matching, predicate);
    RemoveObjects(matching, true);
}

void AnalysisObjects::Clear()
{
    m_selection.clear();
    m_active = nullptr;
    std::vector<AnaObject*> objects;
    // Swapping empties the member list before the first delete, so it never holds a dangling
    // pointer meanwhile.
    objects.swap(m_objects);
    for (AnaObject* object : objects)
        delete object;
}

AnaObject* AnalysisObjects::FindObject(int index, const Predicate& predicate) const
{
    for (AnaObject* object : m_objects)
        if (object->GetIndex() == index && (!predicate || predicate(object)))
            return object;
    return nullptr;
}

AnaObject* AnalysisObjects::FindObjectByTypeIndex(int type, int index) const
{
    for (AnaObject* object : m_objects)
        if (object->GetType() == type && object->GetIndex() == index)
            return object;
    return nullptr;
}

// The active object wins when several share the type and index; a hidden one gets no such
// preference.
AnaObject* AnalysisObjects::FindObjectById(const AnaObjectId& id) const
{
    if (AnaObject* active = GetActiveObject(); active && active->GetType() == id.type && active->GetIndex() == id.index)
        return active;
    return FindObjectByTypeIndex(id.type, id.index);
}

AnaObject* AnalysisObjects::FindActiveOrFirst(const Predicate& predicate) const
{
    if (AnaObject* active = GetActiveObject(); active && (!predicate || predicate(active)))
        return active;
    for (AnaObject* object : m_objects)
        if (!predicate || predicate(object))
            return object;
    return nullptr;
}

void AnalysisObjects::CollectObjects(std::vector<AnaObject*>& out, const Predicate& predicate) const
{
    // This method replaces the content of out, whereas FilterObjects appends to it.
    out.clear();
    FilterObjects(m_objects, predicate, out);
}

void AnalysisObjects::FilterObjects(const std::vector<AnaObject*>& list, const Predicate& predicate,
                                    std::vector<AnaObject*>& out)
{
    for (AnaObject* object : list)
        if (!predicate || predicate(object))
            out.push_back(object);
}

int AnalysisObjects::CountObjects(const Predicate& predicate) const
{
    return static_cast<int>(std::count_if(m_objects.begin(), m_objects.end(),
                                          [&](const AnaObject* o) { return !predicate || predicate(o); }));
}

bool AnalysisObjects::CollectMeasurableObjects(AnaObjectOwner* owner, std::vector<AnaObject*>& out)
{
    out.clear();
    if (!owner)
        return false;
    FilterObjects(owner->GetObjects(), &IsMeasuring, out);
    return !out.empty();
}

AnaObject* AnalysisObjects::HitTestObjects(const CPoint& viewPoint) const
{
    AnaObject* best = nullptr;
    int bestDistance = 0;
    for (AnaObject* object : m_objects)
    {
        if (object->TestState(AnaObject::e_StateHidden))
            continue;
        int distance = 0;
        // The strict comparison lets the earlier object in the list win a tie. The test for best
        // is needed because the initial distance of 0 is not a measured one.
        if (object->HitTest(viewPoint, distance) && (!best || distance < bestDistance))
        {
            best = object;
            bestDistance = distance;
        }
    }
    return best;
}

// A hidden active object is reported as none but stays stored, so it counts again once shown.
AnaObject* AnalysisObjects::GetActiveObject() const
{
    return m_active && !m_active->TestState(AnaObject::e_StateHidden) ? m_active : nullptr;
}

// An object outside the list is treated as null, and null always empties the selection. The result
// is null when a change was notified, otherwise the previous active object, which may be the same
// one.
AnaObject* AnalysisObjects::SetActiveObject(AnaObject* object, bool clearSelection, bool notify)
{
    if (object && !Contains(object))
        object = nullptr;
    if (!object || clearSelection)
        m_selection.clear();
    // The selection and m_active are both updated before the notice, so its receiver sees the
    // final state.
    if (object)
        SelectWithGroup(object);
    AnaObject* previous = m_active;
    m_active = object;
    if (object != previous && notify)
    {
        Notify(kCurrentObjectChanged, 0, object);
        return nullptr;
    }
    return previous;
}

// Objects with the same group index are selected together, -1 meaning no group. The object meets
// itself again in the loop, which SetSelected absorbs by never adding an entry twice.
void AnalysisObjects::SelectWithGroup(AnaObject* object)
{
    if (!object)
        return;
    Select(object, true);
    const auto* group = dynamic_cast<const group_data*>(object->FindPersistent("group_id"));
    if (!group || group->m_index == -1)
        return;
    for (AnaObject* other : m_objects)
        if (const auto* g = dynamic_cast<const group_data*>(other->FindPersistent("group_id"));
            g && g->m_index == group->m_index)
            Select(other, true);
}

void AnalysisObjects::Select(AnaObject* object, bool on)
{
    if (!object)
        return;
    SetSelected(object, on);
    if (AnaObject* label = FindLabel(object))
        SetSelected(label, on);
}

void AnalysisObjects::SetSelected(AnaObject* object, bool on)
{
    if (!object)
        return;
    auto it = std::find(m_selection.begin(), m_selection.end(), object);
    if (on && it == m_selection.end())
        m_selection.push_back(object);
    else if (!on && it != m_selection.end())
        m_selection.erase(it);
}

void AnalysisObjects::SelectAll()
{
    m_selection = m_objects;
    // The selection is already complete, so it is not cleared here; only a missing active object
    // is filled in.
    if (!m_active && !m_objects.empty())
        SetActiveObject(m_objects.front(), false, true);
}

// Entries not in the list are dropped and repeated ones kept once. Labels are not added and the
// active object stays as it is.
void AnalysisObjects::SetSelection(const std::vector<AnaObject*>& selection)
{
    m_selection.clear();
    for (AnaObject* object : selection)
        if (Contains(object))
            SetSelected(object, true);
}

int AnalysisObjects::GetSelectionState(const AnaObject* object) const
{
    int state = 0;
    if (object && std::find(m_selection.begin(), m_selection.end(), object) != m_selection.end())
        state |= e_SelectionSelected;
    // Compares with m_active directly, so a hidden active object still reports the active flag.
    if (object && object == m_active)
        state |= e_SelectionActive;
    return state;
}

// The first object's base type sets the family that the rest must share; an empty selection is not
// a group.
bool IsSelectionOneGroup(const std::vector<AnaObject*>& selection)
{
    if (selection.empty())
        return false;
    const int family = GetAnaObjectBaseType(selection.front()->GetType());
    return std::all_of(selection.begin(), selection.end(),
                       [family](const AnaObject* o) { return GetAnaObjectBaseType(o->GetType()) == family; });
}
} // namespace quarnet
