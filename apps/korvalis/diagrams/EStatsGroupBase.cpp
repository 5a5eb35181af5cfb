/*
 * Keeps a family's choice as a sorted set of indices and a list of ids without duplicates, and
 * stores it as a flat run of "obj_index" and "prop_id" records. The derived groups supply the
 * template's type and the predicate that picks document objects; the rest is shared. Both ways of
 * loading empty the group first and then add record by record through LoadImpl. Values pass
 * through ReadEStatsValue, so an unsuitable record is consumed without ending the load.
 */
#include "korvalis/diagrams/EStatsGroupBase.h"

#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"

#include <algorithm>
#include <cstring>

namespace quarnet
{
bool ReadEStatsValue(IIStream* stream, int wantedKind, const void*& data, int& length)
{
    int kind = 0;
    data = nullptr;
    length = 0;
    stream->ReadValue(kind, data, length);
    if (kind == IStream::e_Composite)
    {
        CString inner;
        // The composite has been opened by ReadValue, so its inner records must be read to the
        // end; otherwise the caller's next BeginRecordIn would land inside it.
        while (stream->BeginRecordIn(inner))
            stream->SkipRecord();
        return false;
    }
    if (kind != wantedKind || !data)
        return false;
    // Callers copy exactly 4 bytes, so an integer or bool of any other size is refused. Strings
    // have no such check, and their readers must respect the length.
    if ((kind == IStream::e_Int || kind == IStream::e_Bool) && length != 4)
        return false;
    return true;
}

CEStatsGroupBase::CEStatsGroupBase(ThermoDoc* doc, int typeId) : m_doc(doc)
{
    // The template belongs to the document's owner so that it answers for the document's image,
    // but it is never added to the document.
    if (doc)
        m_template.reset(AnaObjectClassInfo::FindSafe(typeId)->Create(doc->GetAnaObjectOwner(), 0));
}

CEStatsGroupBase::~CEStatsGroupBase() = default;

AnaObject* CEStatsGroupBase::GetTemplateObject()
{
    return m_template.get();
}

void CEStatsGroupBase::CollectDocumentObjects(std::vector<AnaObject*>& out) const
{
    out.clear();
    if (m_doc)
        m_doc->GetAnalysisObjects()->CollectObjects(out, GetFamilyPredicate());
}

CString CEStatsGroupBase::GetDefaultObjectCaption(int index)
{
    AnaObject* object = GetTemplateObject();
    if (!object)
        return CString();
    // The template serves as a scratch object: it keeps the index of the latest call, so no code
    // may rely on the index it holds.
    object->SetIndex(index);
    return GetObjectCaption(object, true);
}

void CEStatsGroupBase::GetObjectIndices(std::set<int>& out, bool chosenOnly) const
{
    // With 2 and 7 chosen and 1 and 2 in the document, the full list is 1, 2, 7: a chosen index
    // stays listed although its object is gone.
    out = m_indices;
    if (chosenOnly)
        return;
    std::vector<AnaObject*> objects;
    CollectDocumentObjects(objects);
    for (const AnaObject* object : objects)
        out.insert(object->GetIndex());
}

bool CEStatsGroupBase::IsEmpty() const
{
    std::set<int> indices;
    // Chosen indices count even without an object, so a group is empty only when nothing is chosen
    // and the document has no object of the family.
    GetObjectIndices(indices, false);
    return indices.empty();
}

void CEStatsGroupBase::SetChosen(int index, bool on)
{
    if (on)
        m_indices.insert(index);
    else
        m_indices.erase(index);
}

bool CEStatsGroupBase::HasPropertyId(const CString& id) const
{
    return std::find(m_propertyIds.begin(), m_propertyIds.end(), id) != m_propertyIds.end();
}

void CEStatsGroupBase::AppendPropertyId(const CString& id)
{
    // An id that is already present keeps its place; to move it to the end it must be removed
    // first.
    if (!HasPropertyId(id))
        m_propertyIds.push_back(id);
}

void CEStatsGroupBase::RemovePropertyId(const CString& id)
{
    m_propertyIds.erase(std::remove(m_propertyIds.begin(), m_propertyIds.end(), id), m_propertyIds.end());
}

std::vector<CString> CEStatsGroupBase::GetOfferedIds()
{
    std::vector<CString> ids;
    // Without a document there is no template, and the list stays empty.
    if (AnaObject* object = GetTemplateObject())
        object->GetPropertyIds(ids);
    return ids;
}

void CEStatsGroupBase::SaveImpl(IOStream* stream) const
{
    // Indices go out in ascending order and ids in the order of choice. The ids' order is
    // significant, since loading appends them as they come.
    for (int index : m_indices)
    {
        stream->BeginRecordOut("obj_index");
        stream->WriteInt(index);
    }
    for (const CString& id : m_propertyIds)
    {
        stream->BeginRecordOut("prop_id");
        stream->WriteStr(id);
    }
}

void CEStatsGroupBase::Load(IIStream* stream)
{
    // LoadImpl only adds, so without clearing here the loaded choice would be merged with the old
    // one.
    m_indices.clear();
    m_propertyIds.clear();
    IPersistent::Load(stream);
}

void CEStatsGroupBase::LoadOpened(IIStream* stream)
{
    m_indices.clear();
    m_propertyIds.clear();
    CString name;
    while (stream->BeginRecordIn(name))
        if (!LoadImpl(stream, name))
            stream->SkipRecord();
}

int CEStatsGroupBase::LoadImpl(IIStream* stream, const CString& name)
{
    // Zero is returned before anything is read, which lets LoadOpened skip the unknown record as a
    // whole.
    if (name != "obj_index" && name != "prop_id")
        return 0;
    const void* data = nullptr;
    int length = 0;
    if (name == "obj_index")
    {
        int index = 0;
        if (ReadEStatsValue(stream, IStream::e_Int, data, length))
        {
            std::memcpy(&index, data, 4);
            // Object indices are never negative.
            if (index >= 0)
                m_indices.insert(index);
        }
    }
    else if (ReadEStatsValue(stream, IStream::e_String, data, length) && length > 0)
    {
        const char* text = static_cast<const char*>(data);
        // The stored length may include a terminator or bytes after it: for 5 bytes holding "min",
        // a zero and one more byte, strnlen gives 3 and the id is "min". Without a terminator the
        // length is the limit.
        const CString id(text, static_cast<int>(strnlen(text, static_cast<size_t>(length))));
        if (!id.IsEmpty())
            AppendPropertyId(id);
    }
    // A refused value also reports 1, because its record has been consumed and must not be skipped
    // a second time.
    return 1;
}

CEStatsGroupSpots::CEStatsGroupSpots(ThermoDoc* doc) : CEStatsGroupBase(doc, e_Point) {}

CEStatsGroupBase::FamilyTest CEStatsGroupSpots::GetFamilyPredicate() const
{
    // Manual spots only: the automatic hot and cold spots come and go with the image.
    return [](const AnaObject* object) { return IsPointObject(object) && IsManualSpot(object); };
}

CEStatsGroupLines::CEStatsGroupLines(ThermoDoc* doc) : CEStatsGroupBase(doc, e_ProfLine) {}

CEStatsGroupBase::FamilyTest CEStatsGroupLines::GetFamilyPredicate() const
{
    // All line objects qualify; unlike for spots there is no further condition.
    return [](const AnaObject* object) { return IsLineObject(object); };
}

CEStatsGroupAreas::CEStatsGroupAreas(ThermoDoc* doc) : CEStatsGroupBase(doc, e_HistRect) {}

CEStatsGroupBase::FamilyTest CEStatsGroupAreas::GetFamilyPredicate() const
{
    return [](const AnaObject* object) { return IsAreaObject(object); };
}

CString CEStatsGroupAreas::GetDefaultObjectCaption(int index)
{
    AnaObject* object = GetTemplateObject();
    if (!object)
        return CString();
    object->SetIndex(index);
    CString text;
    // Areas put the translated word before the object's bare name instead of using
    // GetObjectCaption, so index changes on the template show through GetName. GetString is needed
    // because Format takes variadic arguments.
    text.Format("%s %s", TranslateText("S0058", "Area").GetString(), object->GetName(false).GetString());
    return text;
}
} // namespace quarnet
