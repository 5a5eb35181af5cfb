/*
 * Ties objects into groups and labels to their objects by small child records that hang on the
 * objects themselves. The records hold plain numbers, a group number or a type id with an index,
 * and no pointers, so they can be written to a stream and read back. Every lookup therefore
 * compares numbers: a label is found by a walk through the container's list, and its object by
 * type id and index. Grouping and group tests leave labels out first, while moving a spot takes
 * its label along.
 */
#include "korvalis/analysis/AnalysisObjects.h"

#include "basalt/Stream.h"
#include "korvalis/analysis/AnaObjectChildRecords.h"

#include <algorithm>
#include <limits>

namespace quarnet
{
namespace
{
constexpr int kObjectChanged = 27;

// The two child records the container attaches to objects, registered as persistent factories
// and as object children, so that object records bring them back.
template <class T> class ChildRecordFactory : public CPersistentFactoryT<T>
{
public:
    explicit ChildRecordFactory(const char* tag) : CPersistentFactoryT<T>(tag) { RegisterObjectChildRecord(tag); }
    ~ChildRecordFactory() override { UnregisterObjectChildRecord(this->GetPersistID()); }
};
// The tag given here is also the one the FindPersistent calls below search for, so the two must
// stay the same. Each record keeps the address of its factory.
ChildRecordFactory<AnalysisObjects::group_data> g_groupFactory("group_id");
ChildRecordFactory<AnalysisObjects::label_data> g_labelFactory("labeled_object");

// Compares the base type of the object's type id, not the id itself; null is no label.
bool IsLabel(const AnaObject* object)
{
    return object && GetAnaObjectBaseType(object->GetType()) == e_Label;
}
} // namespace

// ---- child records ----

AnalysisObjects::group_data::group_data(int index) : m_index(index)
{
    m_factory = &g_groupFactory;
}

void AnalysisObjects::group_data::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("index");
    stream->WriteInt(m_index);
}

int AnalysisObjects::group_data::LoadImpl(IIStream* stream, const CString& name)
{
    // 0 reports a name this record does not know, with nothing read from the stream; 1 reports a
    // value taken.
    if (name != "index")
        return 0;
    m_index = stream->ReadInt();
    return 1;
}

AnalysisObjects::label_data::label_data(int type, int index) : m_type(type), m_index(index)
{
    m_factory = &g_labelFactory;
}

void AnalysisObjects::label_data::SaveImpl(IOStream* stream) const
{
    // The type goes out as its class key, not as its number; a type id without a class is written
    // with an empty key.
    const AnaObjectClassInfo* info = FindAnaObjectClassById(m_type);
    stream->BeginRecordOut("type");
    stream->WriteStr(info ? info->GetName() : CString());
    stream->BeginRecordOut("index");
    stream->WriteInt(m_index);
}

int AnalysisObjects::label_data::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "type")
    {
        // A key without a class gives type 0, and the index is still read as its own entry.
        const AnaObjectClassInfo* info = FindAnaObjectClass(stream->ReadStr());
        m_type = info ? info->GetType() : 0;
        return 1;
    }
    if (name == "index")
    {
        m_index = stream->ReadInt();
        return 1;
    }
    return 0;
}
// Example: with the counter at 0 and groups 3 and 7 in the list, the counter goes to 4, then 8; 8
// is returned and 9 is kept. Ungrouped objects hold -1 and never raise it.
int AnalysisObjects::TakeGroupNumber()
{
    // A loaded collection or a paste brings its own group numbers, which the counter does not
    // know: a new group takes a number above every group of the container, so it never joins one.
    for (const AnaObject* object : m_objects)
        if (const auto* g = dynamic_cast<const group_data*>(object->FindPersistent("group_id")))
            if (g->m_index >= m_groupCounter && g->m_index < std::numeric_limits<int>::max())
                m_groupCounter = g->m_index + 1;
    const int number = m_groupCounter;
    // The counter stops at the largest int, as one more step would overflow.
    if (m_groupCounter < std::numeric_limits<int>::max())
        ++m_groupCounter;
    return number;
}

// The list comes by value, so taking out the labels leaves the caller's vector as it was.
// Ungrouping takes no number: it attaches a record with -1, which IsOneGroup reads as no group.
void AnalysisObjects::SetGroup(std::vector<AnaObject*> list, bool group)
{
    RemoveLabels(list);
    const int number = group ? TakeGroupNumber() : -1;
    for (AnaObject* object : list)
        if (object)
            object->AttachPersistent(new group_data(number));
}

bool AnalysisObjects::IsOneGroup(std::vector<AnaObject*> list) const
{
    RemoveLabels(list);
    if (list.empty())
        return false;
    // -1 means that no object has been looked at yet; it cannot be mistaken for a group, as a
    // record with -1 ends the loop. Groups 4, 4 give true; 4, 5 or an object without a record give
    // false.
    int index = -1;
    for (const AnaObject* object : list)
    {
        const auto* g = object ? dynamic_cast<const group_data*>(object->FindPersistent("group_id")) : nullptr;
        if (!g || g->m_index == -1 || (index != -1 && g->m_index != index))
            return false;
        index = g->m_index;
    }
    return true;
}

// The record goes on the label and copies the object's type id and index as they are now.
// IsLabelOf compares just these two, so a later change of the object's index breaks the tie unless
// the record is changed too.
void AnalysisObjects::AttachLabel(AnaObject* object, AnaObject* label)
{
    if (object && label)
        label->AttachPersistent(new label_data(object->GetType(), object->GetIndex()));
}

bool AnalysisObjects::IsLabelOf(const AnaObject* object, const AnaObject* label)
{
    if (!object || !label)
        return false;
    const auto* record = dynamic_cast<const label_data*>(label->FindPersistent("labeled_object"));
    return record && record->m_type == object->GetType() && record->m_index == object->GetIndex();
}

AnaObject* AnalysisObjects::FindLabel(const AnaObject* object) const
{
    if (!object)
        return nullptr;
    // The first match in list order wins if several labels name the same object.
    for (AnaObject* label : m_objects)
        if (IsLabel(label) && IsLabelOf(object, label))
            return label;
    return nullptr;
}

AnaObject* AnalysisObjects::GetLabeledObject(const AnaObject* label) const
{
    const auto* record = label ? dynamic_cast<const label_data*>(label->FindPersistent("labeled_object")) : nullptr;
    return record ? FindObjectByTypeIndex(record->m_type, record->m_index) : nullptr;
}

void AnalysisObjects::RemapLabel(AnaObject* label, const std::map<std::pair<int, int>, int>& indexMap)
{
    auto* record = label ? dynamic_cast<label_data*>(label->FindPersistent("labeled_object")) : nullptr;
    if (!record)
        return;
    // With an entry from (type, 3) to 8, a label of object 3 becomes the label of object 8.
    // Without an entry the record keeps its old index.
    if (auto it = indexMap.find({record->m_type, record->m_index}); it != indexMap.end())
        record->m_index = it->second;
}

void AnalysisObjects::RemoveLabels(std::vector<AnaObject*>& list)
{
    // Null entries stay in the list, which is why the callers here test for null themselves.
    std::erase_if(list, [](const AnaObject* o) { return o && o->GetType() == e_Label; });
}

// Since labels go out first, one that was already listed does not appear twice, and one whose
// object is not in the list drops out.
void AnalysisObjects::AddLabels(std::vector<AnaObject*>& list) const
{
    RemoveLabels(list);
    std::vector<AnaObject*> result;
    result.reserve(list.size() * 2);
    for (AnaObject* object : list)
    {
        result.push_back(object);
        if (AnaObject* label = FindLabel(object))
            result.push_back(label);
    }
    list.swap(result);
}

bool AnalysisObjects::CanEdit(const AnaObject* object) const
{
    if (!object || object->TestState(AnaObject::e_StateLocked))
        return false;
    // A label is held by the lock of its object as well as by its own; one without an object
    // depends on its own alone.
    if (object->GetType() == e_Label)
    {
        const AnaObject* labeled = GetLabeledObject(object);
        return !(labeled && labeled->TestState(AnaObject::e_StateLocked));
    }
    return true;
}

void AnalysisObjects::MoveSpotTo(AnaObject* object, const CPoint& imagePoint, int parameter)
{
    AnaObjectOwner* owner = object ? object->GetOwner() : nullptr;
    if (!owner)
        return;
    AnaObjectView* view = owner->GetView();
    const auto redraw = [view](AnaObject* o)
    {
        if (view)
            view->InvalidateObject(o, 0);
    };
    // The spot's centre in view coordinates, taken once before and once after the change; the
    // difference is the label's way.
    CPoint before, after;
    owner->ImageToViewPoint(before, object->GetRect().CenterPoint());
    // Invalidated here at the old place and again below at the new one, so that no trace of the
    // spot stays behind.
    redraw(object);
    const AnaObjectChange change = owner->BeginObjectChange(object);
    // A spot is a rectangle of one pixel: the point (10, 20) gives (10, 20, 11, 21).
    object->SetRect(CRect(imagePoint.x, imagePoint.y, imagePoint.x + 1, imagePoint.y + 1));
    // Without commit the area is refreshed and no undo step kept; the message follows below.
    owner->EndObjectChange(change, false, object, parameter);
    owner->ImageToViewPoint(after, object->GetRect().CenterPoint());
    if (AnaObject* label = FindLabel(object))
    {
        redraw(label);
        // Works like a drag that starts at the label's present rectangle and goes from the spot's
        // old centre to its new one.
        label->Move(label->GetRect(), before, after);
        redraw(label);
        owner->SendAppMessage(kObjectChanged, 0, label);
    }
    redraw(object);
    owner->SendAppMessage(kObjectChanged, parameter, object);
}
} // namespace quarnet
