#include "korvalis/document/ObjectClipboard.h"

#include "afx/Clipboard.h"
#include "basalt/StreamMemory.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"
#include "win/Exception.h"

#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <utility>

namespace quarnet
{
namespace
{
// The index before pasting of an object whose record names its labeled object.
struct LabelTarget
{
    AnaObject* label;
    std::pair<int, int> target;
};

// The view point of image point (1, 1) when a pixel is wider than 10 view pixels, else 10 view
// pixels each way: a copy pasted in place moves on by this much while it covers an object of its
// type.
CPoint PasteOffset(ThermoDoc* document)
{
    CPoint pixel;
    document->ImageToViewPoint(pixel, CPoint(1, 1));
    CPoint origin;
    document->ImageToViewPoint(origin, CPoint(0, 0));
    const CPoint step(pixel.x - origin.x, pixel.y - origin.y);
    return step.x > 10 ? step : CPoint(10, 10);
}

bool CoversObjectOfItsType(const AnalysisObjects& objects, const AnaObject* pasted)
{
    for (const AnaObject* other : objects.GetObjects())
        if (other != pasted && other->GetType() == pasted->GetType() && other->GetRect() == pasted->GetRect())
            return true;
    return false;
}

void MoveOffTakenPlaces(ThermoDoc* document, AnaObject* object)
{
    const AnalysisObjects& objects = *document->GetAnalysisObjects();
    const CPoint offset = PasteOffset(document);
    // A move the image refuses, or one that leaves the rectangle where it was, ends the search.
    while (CoversObjectOfItsType(objects, object))
    {
        const CRect before = object->GetRect();
        CPoint from;
        document->ImageToViewPoint(from, before.TopLeft());
        if (!object->Move(before, from, CPoint(from.x + offset.x, from.y + offset.y)) || object->GetRect() == before)
            break;
    }
}

// Reads the object records of the stream until none is left or one cannot be read; what was read
// before a damaged record is kept.
std::vector<std::unique_ptr<AnaObject>> ReadObjects(AnaObjectOwner* owner, CStreamMemory& stream)
{
    std::vector<std::unique_ptr<AnaObject>> objects;
    for (;;)
    {
        std::unique_ptr<AnaObject> object;
        try
        {
            if (!AnaObject::ReadObject(owner, &stream, object) || !object)
                break;
        }
        catch (CException* e)
        {
            e->Delete();
            break;
        }
        catch (const std::exception&)
        {
            break;
        }
        objects.push_back(std::move(object));
    }
    return objects;
}
} // namespace

UINT GetObjectClipboardFormat()
{
    static const UINT format = ::RegisterClipboardFormat("thermo-objects");
    return format;
}

bool IsObjectClipboardAvailable()
{
    return ::IsClipboardFormatAvailable(GetObjectClipboardFormat()) != FALSE;
}

HGLOBAL WriteObjectBlock(const std::vector<AnaObject*>& objects)
{
    try
    {
        CStreamMemory stream(nullptr, TRUE);
        for (const AnaObject* object : objects)
            if (object)
                object->WriteObject(&stream);
        if (stream.GetSize() == 0)
            return nullptr;
        return stream.GetHGlobal(TRUE);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::exception&)
    {
    }
    return nullptr;
}

bool CopyObjectsToClipboard(const std::vector<AnaObject*>& objects)
{
    HGLOBAL block = WriteObjectBlock(objects);
    if (!block)
        return false;
    if (!::OpenClipboard(nullptr))
    {
        ::GlobalFree(block);
        return false;
    }
    ::EmptyClipboard();
    const bool placed = ::SetClipboardData(GetObjectClipboardFormat(), block) != nullptr;
    ::CloseClipboard();
    if (!placed)
        ::GlobalFree(block);
    return placed;
}

namespace
{
std::vector<AnaObject*> PasteFromHandle(ThermoDoc* document, HGLOBAL block, bool inPlace)
{
    std::vector<std::unique_ptr<AnaObject>> read;
    try
    {
        CStreamMemory stream(block, FALSE);
        read = ReadObjects(document->GetAnaObjectOwner(), stream);
    }
    catch (CException* e)
    {
        e->Delete();
        return {};
    }
    AnalysisObjects* objects = document->GetAnalysisObjects();
    // Where each label pointed before pasting; taken before anything is numbered anew.
    std::vector<LabelTarget> labels;
    for (const auto& object : read)
        if (object->GetType() == e_Label)
            if (const auto* record =
                    dynamic_cast<const AnalysisObjects::label_data*>(object->FindPersistent("labeled_object")))
                labels.push_back({object.get(), {record->m_type, record->m_index}});

    // Pasted groups are new groups: objects that were grouped together stay together under a
    // number of their own, rather than joining the group they were copied from.
    std::map<int, int> groupMap;
    for (const auto& object : read)
        if (auto* group = dynamic_cast<AnalysisObjects::group_data*>(object->FindPersistent("group_id"));
            group && group->m_index != -1)
        {
            auto [at, added] = groupMap.emplace(group->m_index, 0);
            if (added)
                at->second = objects->TakeGroupNumber();
            group->m_index = at->second;
        }

    // (type, index before pasting) of each pasted object other than a label -> the pasted object.
    std::map<std::pair<int, int>, AnaObject*> pastedAs;
    std::vector<AnaObject*> pasted;
    for (auto& owned : read)
    {
        AnaObject* object = owned.release();
        if (inPlace)
            MoveOffTakenPlaces(document, object);
        const int oldIndex = object->GetIndex();
        object->SetIndex(-1);
        objects->AddObject(object);
        if (object->GetType() != e_Label)
            pastedAs.emplace(std::make_pair(object->GetType(), oldIndex), object);
        pasted.push_back(object);
    }
    // Labels are re-targeted once every object is in, so that a label read before its object still
    // follows the pasted copy. A label whose object was not pasted keeps its reference.
    std::map<std::pair<int, int>, int> indexMap;
    for (const auto& [key, object] : pastedAs)
        indexMap[key] = object->GetIndex();
    for (const LabelTarget& label : labels)
    {
        auto* record = dynamic_cast<AnalysisObjects::label_data*>(label.label->FindPersistent("labeled_object"));
        if (!record)
            continue;
        record->m_type = label.target.first;
        record->m_index = label.target.second;
        if (indexMap.count(label.target))
            AnalysisObjects::RemapLabel(label.label, indexMap);
    }
    return pasted;
}

void MoveToPoint(const std::vector<AnaObject*>& pasted, CPoint viewPoint)
{
    if (pasted.empty())
        return;
    const CPoint first = pasted.front()->GetCenter();
    const CPoint offset(viewPoint.x - first.x, viewPoint.y - first.y);
    for (AnaObject* object : pasted)
    {
        const CPoint center = object->GetCenter();
        object->Move(object->GetRect(), center, CPoint(center.x + offset.x, center.y + offset.y));
    }
}
} // namespace

std::vector<AnaObject*> PasteObjectBlock(ThermoDoc* document, const void* data, size_t size, bool inPlace,
                                         CPoint viewPoint)
{
    if (!document || !data || size == 0)
        return {};
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block)
        return {};
    if (void* target = ::GlobalLock(block))
    {
        std::memcpy(target, data, size);
        ::GlobalUnlock(block);
    }
    std::vector<AnaObject*> pasted = PasteFromHandle(document, block, inPlace);
    ::GlobalFree(block);
    if (!inPlace)
        MoveToPoint(pasted, viewPoint);
    return pasted;
}

std::vector<AnaObject*> PasteObjectsFromClipboard(ThermoDoc* document, bool inPlace, CPoint viewPoint)
{
    if (!document || !::OpenClipboard(nullptr))
        return {};
    std::vector<AnaObject*> pasted;
    if (HANDLE block = ::GetClipboardData(GetObjectClipboardFormat()))
        pasted = PasteFromHandle(document, block, inPlace);
    ::CloseClipboard();
    if (!inPlace)
        MoveToPoint(pasted, viewPoint);
    return pasted;
}
} // namespace quarnet
