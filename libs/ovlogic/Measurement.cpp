#include "ovlogic/Measurement.h"

#include <algorithm>

namespace quarnet
{
CMeasurementPtr MeasurementList::Add(const CString& path)
{
    if (CMeasurementPtr found = Find(path))
        return found;
    m_items.push_back(std::make_shared<CMeasurement>(path));
    return m_items.back();
}

CMeasurementPtr MeasurementList::Find(const CString& path) const
{
    for (const CMeasurementPtr& m : m_items)
        if (m->GetPath() == path)
            return m;
    return nullptr;
}

BOOL MeasurementList::Remove(const CString& path)
{
    const auto it =
        std::find_if(m_items.begin(), m_items.end(), [&](const CMeasurementPtr& m) { return m->GetPath() == path; });
    if (it == m_items.end())
        return FALSE;
    m_items.erase(it);
    return TRUE;
}

BOOL MeasurementList::IsModified() const
{
    return std::any_of(m_items.begin(), m_items.end(), [](const CMeasurementPtr& m) { return m->IsModified(); });
}
} // namespace quarnet
