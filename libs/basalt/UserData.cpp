/*
 * Holds named blocks through raw owning pointers and deletes them when they are replaced, removed
 * or cleared, or when the container dies. Copy construction goes through assignment, which clones
 * the other container's blocks.
 */
#include "basalt/UserData.h"

namespace quarnet
{

CUserDataContainer::CUserDataContainer(const CUserDataContainer& other)
{
    *this = other;
}

CUserDataContainer& CUserDataContainer::operator=(const CUserDataContainer& other)
{
    // Without this test a self-assignment would delete the blocks before they could be cloned.
    if (this == &other)
        return *this;
    ClearAllData();
    for (const auto& [name, data] : other.m_data)
        if (data)
            m_data.emplace(name, data->Clone());
    return *this;
}

CUserDataContainer::~CUserDataContainer()
{
    ClearAllData();
}

void CUserDataContainer::SetData(const CString& name, IUserData* data)
{
    auto it = m_data.find(name);
    if (data == nullptr)
    {
        if (it != m_data.end())
        {
            // The entry leaves the map before the delete, so a destructor that calls GetData does
            // not get the dying block.
            IUserData* old = it->second;
            m_data.erase(it);
            delete old;
        }
        return;
    }
    if (it == m_data.end())
    {
        m_data.emplace(name, data);
        return;
    }
    IUserData* old = it->second;
    it->second = data;
    if (old != data)
        delete old;
}

IUserData* CUserDataContainer::GetData(const CString& name) const
{
    auto it = m_data.find(name);
    return it == m_data.end() ? nullptr : it->second;
}

void CUserDataContainer::ClearAllData()
{
    // Emptied first, so a block whose destructor looks at the container finds nothing stale.
    std::map<CString, IUserData*> data;
    data.swap(m_data);
    for (auto& entry : data)
        delete entry.second;
}

} // namespace quarnet
