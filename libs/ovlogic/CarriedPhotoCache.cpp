/*
 * Tells whether an owner's file holds a photo and hands that photo out, reading each as late as
 * possible. Carries settles the question once per owner in m_entries. Get passes through it, loads
 * the photo on first use and puts the owner at the back of m_recent, which Trim shortens from the
 * front until it fits m_budget. KeepOnly sets that budget and drops the photos of owners not
 * named, but keeps the answers about their files until Forget.
 */
#include "ovlogic/CarriedPhotoCache.h"

#include "kalo/types/VisualImage.h"
#include "kalo/types/VisualType.h"

#include <algorithm>

namespace quarnet
{
CCarriedPhotoCache::CCarriedPhotoCache() = default;
CCarriedPhotoCache::~CCarriedPhotoCache() = default;

CCarriedPhotoCache& CCarriedPhotoCache::Instance()
{
    static CCarriedPhotoCache cache;
    return cache;
}

bool CCarriedPhotoCache::Carries(const void* owner, const CString& path)
{
    // Indexing makes the entry on the first question, with carries at -1, so the header is read
    // just that once.
    Entry& entry = m_entries[owner];
    if (entry.carries < 0)
    {
        // The type that reads the file says whether it holds a photo, from the file's header.
        CVisualTypeAdded embedded;
        entry.carries = !path.IsEmpty() && embedded.IsVisual(path) ? 1 : 0;
    }
    return entry.carries == 1;
}

CDIBWrapper* CCarriedPhotoCache::Get(const void* owner, const CString& path)
{
    if (!Carries(owner, path))
        return nullptr;
    Entry& entry = m_entries[owner];
    if (!entry.photo)
    {
        auto photo = std::make_unique<CVisualImage>();
        if (!photo->Load(path))
        {
            // Not read again on every paint: the file is read anew only after Forget.
            entry.carries = 0;
            return nullptr;
        }
        entry.photo = std::move(photo);
        m_recent.push_back(owner);
        Trim(owner);
    }
    else
        Touch(owner);
    return entry.photo->GetDIB();
}

void CCarriedPhotoCache::Forget(const void* owner)
{
    m_entries.erase(owner);
    m_recent.remove(owner);
}

void CCarriedPhotoCache::KeepOnly(const std::vector<const void*>& owners)
{
    for (auto it = m_recent.begin(); it != m_recent.end();)
    {
        if (std::find(owners.begin(), owners.end(), *it) != owners.end())
        {
            ++it;
            continue;
        }
        // Only the photo goes: carries stays 1, so the next Get loads it again without asking the
        // header.
        m_entries[*it].photo.reset();
        it = m_recent.erase(it);
    }
    // Five owners allow five photos, one or none still allows two.
    m_budget = std::max(kMinimumKept, owners.size());
}

size_t CCarriedPhotoCache::GetKeptCount() const
{
    return m_recent.size();
}

void CCarriedPhotoCache::Touch(const void* owner)
{
    const auto it = std::find(m_recent.begin(), m_recent.end(), owner);
    if (it != m_recent.end())
        m_recent.splice(m_recent.end(), m_recent, it);
}

void CCarriedPhotoCache::Trim(const void* spare)
{
    // The least recently drawn go first; the photo just read stays.
    for (auto it = m_recent.begin(); m_recent.size() > m_budget && it != m_recent.end();)
    {
        if (*it == spare)
        {
            ++it;
            continue;
        }
        m_entries[*it].photo.reset();
        it = m_recent.erase(it);
    }
}
} // namespace quarnet
