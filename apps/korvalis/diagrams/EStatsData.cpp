/*
 * Maps the three slots of a choice to live document objects and carries the choice to and from a
 * stream. Which family an object belongs to is left to each group's predicate, so a lookup by
 * object and the listing of a group's contents follow the same rule. Loading fills the groups
 * already held instead of replacing them, so whatever shares those groups sees the loaded choice
 * too.
 */
#include "korvalis/diagrams/EStatsData.h"

#include "basalt/Stream.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"

#include <cstring>

namespace quarnet
{
CEStatsData::CEStatsData(ThermoDoc* doc) : CEStatsData(doc, nullptr, nullptr, nullptr, true)
{
    // The constructor delegated to clears the flag, so it can be set only after that one has run.
    m_default = true;
}

CEStatsData::CEStatsData(ThermoDoc* doc, CEStatsGroupBase* spots, CEStatsGroupBase* lines, CEStatsGroupBase* areas,
                         bool addFrameInfo)
    : m_doc(doc), m_default(false), m_addFrameInfo(addFrameInfo)
{
    m_groups[0] = spots ? spots : new CEStatsGroupSpots(doc);
    m_groups[1] = lines ? lines : new CEStatsGroupLines(doc);
    m_groups[2] = areas ? areas : new CEStatsGroupAreas(doc);
}

CEStatsData::CEStatsData(const CEStatsData& other)
    : IPersistentStaticImpl<IPersistent>(other), m_doc(other.m_doc), m_groups(other.m_groups),
      m_default(other.m_default), m_addFrameInfo(other.m_addFrameInfo)
{
}

CEStatsData& CEStatsData::operator=(const CEStatsData& other)
{
    if (this == &other)
        return *this;
    IPersistentStaticImpl<IPersistent>::operator=(other);
    m_doc = other.m_doc;
    // Only references are copied: an index chosen through one copy shows in the other, while the
    // default and frame info flags go separate ways from here on.
    m_groups = other.m_groups;
    m_default = other.m_default;
    m_addFrameInfo = other.m_addFrameInfo;
    return *this;
}

CEStatsData::~CEStatsData() = default;

CEStatsGroupBase* CEStatsData::GetGroup(int index) const
{
    return index >= 0 && index < kGroupCount ? m_groups[static_cast<size_t>(index)] : nullptr;
}

bool CEStatsData::GetGroupContents(int groupIndex, std::vector<AnaObject*>& objects,
                                   std::vector<CString>& propertyIds) const
{
    objects.clear();
    propertyIds.clear();
    CEStatsGroupBase* group = GetGroup(groupIndex);
    if (!group)
        return false;
    propertyIds = group->GetPropertyIds();
    if (!m_doc)
        return true;
    // The set yields the objects in ascending index order, whereas the property ids keep the order
    // of choice. With 2 and 5 chosen and 2 gone from the document, only object 5 is returned;
    // index 2 stays chosen in the group.
    std::set<int> indices;
    group->GetObjectIndices(indices, true);
    const auto test = group->GetFamilyPredicate();
    for (int index : indices)
        if (AnaObject* object = m_doc->GetAnalysisObjects()->FindObject(index, test))
            objects.push_back(object);
    return true;
}

CEStatsGroupBase* CEStatsData::FindGroupOf(const AnaObject* object) const
{
    // A point object that is not a manual spot fails the spot predicate, so a null result is an
    // ordinary outcome that callers have to expect.
    for (const auto& group : m_groups)
        if (group && group->GetFamilyPredicate()(object))
            return group;
    return nullptr;
}

void CEStatsData::ForgetObject(const AnaObject* object)
{
    // The object must still be alive, since the predicate and its index are read here. Property
    // ids stay chosen even when the last index goes.
    if (CEStatsGroupBase* group = FindGroupOf(object))
        group->SetChosen(object->GetIndex(), false);
}

void CEStatsData::SaveImpl(IOStream* stream) const
{
    for (const auto& group : m_groups)
        group->Save(stream);
    stream->BeginRecordOut("add_frame_info");
    stream->WriteBool(m_addFrameInfo ? 1 : 0);
}

int CEStatsData::LoadImpl(IIStream* stream, const CString& name)
{
    for (auto& group : m_groups)
        if (name == group->GetPersistID())
        {
            const void* data = nullptr;
            int length = 0;
            int kind = 0;
            // A group record must be a composite; anything else is passed over and the group kept.
            stream->ReadValue(kind, data, length);
            if (kind != IStream::e_Composite)
                return 1;
            // ReadValue above has already consumed the composite's begin, so the plain Load would
            // not fit here. The group is emptied first, so the record replaces the earlier choice.
            group->LoadOpened(stream);
            m_default = false;
            return 1;
        }
    if (name == "add_frame_info")
    {
        const void* data = nullptr;
        int length = 0;
        if (ReadEStatsValue(stream, IStream::e_Bool, data, length))
        {
            int value = 0;
            // ReadEStatsValue has made sure of exactly 4 bytes. If it refuses the record, the flag
            // keeps its earlier value.
            std::memcpy(&value, data, 4);
            m_addFrameInfo = value != 0;
        }
        return 1;
    }
    return 0;
}
} // namespace quarnet
