#include "korvalis/analysis/AnalysisObjects.h"

#include "basalt/Stream.h"

#include <algorithm>

namespace quarnet
{
namespace
{
constexpr int kObjectAdded = 26;
constexpr int kCurrentObjectChanged = 29;
constexpr int kObjectRemoving = 30;
constexpr int kObjectRemoved = 31;
} // namespace

void ImageRangeOI::Save(IOStream* stream) const
{
    stream->BeginRecordOut(PersistentTag());
    stream->BeginCompositeOut();
    const char* names[] = {"left", "top", "right", "bottom"};
    const int values[] = {m_left, m_top, m_right, m_bottom};
    for (int i = 0; i < 4; ++i)
    {
        stream->BeginRecordOut(names[i]);
        stream->WriteInt(values[i]);
    }
    stream->EndCompositeOut();
}

void ImageRangeOI::Load(IIStream* stream)
{
    stream->BeginCompositeIn();
    ImageRangeOI read;
    read.m_enabled = true;
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "left")
            read.m_left = stream->ReadInt();
        else if (name == "top")
            read.m_top = stream->ReadInt();
        else if (name == "right")
            read.m_right = stream->ReadInt();
        else if (name == "bottom")
            read.m_bottom = stream->ReadInt();
        else
            stream->SkipRecord();
    }
    *this = read;
}

AnalysisObjects::~AnalysisObjects()
{
    m_notifier = nullptr;
    m_objects.clear();
}

void AnalysisObjects::AddObject(AnaObject* object)
{
    if (!object)
        return;
    if (object->GetIndex() < 0)
    {
        AnaObjectFamilyFilter family = object->GetClassInfo() ? object->GetClassInfo()->GetFamilyFilter() : nullptr;
        int index = 1;
        for (bool used = true; used;)
        {
            used = false;
            for (const auto& other : m_objects)
                if ((family ? family(other.get()) : other->GetType() == object->GetType()) &&
                    other->GetIndex() == index)
                {
                    used = true;
                    ++index;
                    break;
                }
        }
        object->SetIndex(index);
    }
    m_objects.emplace_back(object);
    object->OnAdded();
    Notify(kObjectAdded, 0, object);
}

void AnalysisObjects::AddObjects(const std::vector<AnaObject*>& objects)
{
    for (AnaObject* object : objects)
        if (object)
        {
            m_objects.emplace_back(object);
            object->OnAdded();
        }
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i])
            Notify(kObjectAdded, i + 1 < objects.size() ? 1 : 0, objects[i]);
}

bool AnalysisObjects::RemoveObject(AnaObject* object)
{
    auto it = std::find_if(m_objects.begin(), m_objects.end(), [&](const auto& o) { return o.get() == object; });
    if (it == m_objects.end())
        return false;
    Notify(kObjectRemoving, 0, object);
    std::unique_ptr<AnaObject> removed = std::move(*it);
    m_objects.erase(it);
    for (const auto& other : m_objects)
        other->Link(object, 0);
    if (m_active == object)
        m_active = nullptr;
    m_selection.erase(std::remove(m_selection.begin(), m_selection.end(), object), m_selection.end());
    Notify(kObjectRemoved, 0, object);
    return true;
}

void AnalysisObjects::Clear()
{
    while (!m_objects.empty())
        RemoveObject(m_objects.back().get());
}

AnaObject* AnalysisObjects::FindObjectByTypeIndex(int type, int index) const
{
    for (const auto& object : m_objects)
        if (object->GetType() == type && object->GetIndex() == index)
            return object.get();
    return nullptr;
}

void AnalysisObjects::SetActiveObject(AnaObject* object)
{
    if (m_active == object)
        return;
    m_active = object;
    Notify(kCurrentObjectChanged, 0, object);
}

std::vector<AnaObject*> AnalysisObjects::GetObjects() const
{
    std::vector<AnaObject*> out;
    out.reserve(m_objects.size());
    for (const auto& object : m_objects)
        out.push_back(object.get());
    return out;
}

void AnalysisObjects::SetSelection(const std::vector<AnaObject*>& selection)
{
    m_selection.clear();
    for (AnaObject* object : selection)
    {
        const bool held =
            std::any_of(m_objects.begin(), m_objects.end(), [&](const auto& o) { return o.get() == object; });
        if (held && std::find(m_selection.begin(), m_selection.end(), object) == m_selection.end())
            m_selection.push_back(object);
    }
}

int AnalysisObjects::GetSelectionState(const AnaObject* object) const
{
    int state = 0;
    if (object && std::find(m_selection.begin(), m_selection.end(), object) != m_selection.end())
        state |= e_SelectionSelected;
    if (object && object == m_active)
        state |= e_SelectionActive;
    return state;
}

bool IsSelectionOneGroup(const std::vector<AnaObject*>& selection)
{
    if (selection.empty())
        return false;
    const int family = GetAnaObjectBaseType(selection.front()->GetType());
    return std::all_of(selection.begin(), selection.end(),
                       [family](const AnaObject* o) { return GetAnaObjectBaseType(o->GetType()) == family; });
}
} // namespace quarnet
