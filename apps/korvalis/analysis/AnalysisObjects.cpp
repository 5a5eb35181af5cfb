#include "korvalis/analysis/AnalysisObjects.h"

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
        for (bool used = true; used; )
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

bool AnalysisObjects::RemoveObject(AnaObject* object)
{
    auto it = std::find_if(m_objects.begin(), m_objects.end(), [&](const auto& o) { return o.get() == object; });
    if (it == m_objects.end())
        return false;
    Notify(kObjectRemoving, 0, object);
    std::unique_ptr<AnaObject> removed = std::move(*it);
    m_objects.erase(it);
    if (m_active == object)
        m_active = nullptr;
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
} // namespace quarnet
