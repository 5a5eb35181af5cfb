/*
 * Keeps counted references to objects in one list that is searched linearly by the pair of
 * category and interface id. Register either swaps the object of an existing entry or appends one,
 * so a pair occurs at most once. Lookups and changes take the same mutex, and references that are
 * dropped are let go after it is unlocked.
 */
#include "basalt/SpecialInterfaceRegistry.h"

#include <algorithm>

namespace quarnet
{
namespace
{
bool IsNull(REFGUID id)
{
    static const GUID null{};
    return IsEqualGUID(id, null);
}
} // namespace

GUID GetSpecialIID(int index)
{
    if (index < 0 || index > 0xFFFF)
        return GUID{};
    // {7C41D5E2-9A0B-4F63-8E27-5B19C4A6xxxx}, the last two bytes the index.
    GUID id{0x7C41D5E2, 0x9A0B, 0x4F63, {0x8E, 0x27, 0x5B, 0x19, 0xC4, 0xA6, 0, 0}};
    // High byte first: index 0x0102 ends the id with the bytes 01 02.
    id.Data4[6] = static_cast<BYTE>(index >> 8);
    id.Data4[7] = static_cast<BYTE>(index & 0xFF);
    return id;
}

CSpecialInterfaceRegistry& CSpecialInterfaceRegistry::Instance()
{
    static CSpecialInterfaceRegistry registry;
    return registry;
}

void CSpecialInterfaceRegistry::Register(REFGUID category, REFIID iid, IRefCounterBase* object)
{
    if (!object)
    {
        // Must come before the lock below: Unregister takes the same non-recursive mutex.
        Unregister(category, iid);
        return;
    }
    if (IsNull(category))
        return;
    CRefcountPtr<IRefCounterBase> replaced;
    std::lock_guard lock(m_mutex);
    for (auto& e : m_entries)
    {
        if (IsEqualGUID(e.category, category) && IsEqualGUID(e.iid, iid))
        {
            replaced = e.object; // released after the lock, in case its destructor looks here
            e.object = object;
            return;
        }
    }
    m_entries.push_back(Entry{category, iid, object});
}

void CSpecialInterfaceRegistry::Unregister(REFGUID category, REFIID iid)
{
    // Declared before the lock, so destroyed after it: a destructor run by the last release may
    // then call the registry without deadlock.
    std::vector<Entry> removed;
    std::lock_guard lock(m_mutex);
    auto it = std::stable_partition(m_entries.begin(), m_entries.end(),
                                    [&](const Entry& e)
                                    { return !(IsEqualGUID(e.category, category) && IsEqualGUID(e.iid, iid)); });
    std::move(it, m_entries.end(), std::back_inserter(removed));
    m_entries.erase(it, m_entries.end());
}

CRefcountPtr<IRefCounterBase> CSpecialInterfaceRegistry::Find(REFGUID category, REFIID iid) const
{
    // The returned pointer takes its reference under the lock, so the object outlives a concurrent
    // Unregister.
    std::lock_guard lock(m_mutex);
    for (const auto& e : m_entries)
        if (IsEqualGUID(e.category, category) && IsEqualGUID(e.iid, iid))
            return e.object;
    return nullptr;
}
} // namespace quarnet
