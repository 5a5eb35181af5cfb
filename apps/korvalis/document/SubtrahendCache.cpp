/*
 * Keeps the images that are subtracted from a document's thermograms, loaded from files or wrapped
 * around thermograms in memory, and hands them out prepared with the document's emissivity filter.
 * Use loads and counts file entries, GetByPath and GetByThermo deliver them, and Purge removes
 * what has no users. Preparation is lazy: a filter change only raises a generation number, and an
 * entry is prepared again when it is next delivered with an older one. The entries are guarded by
 * one mutex, which must allow the same thread to lock it again, because the methods call each
 * other while holding it.
 */
#include "korvalis/document/SubtrahendCache.h"

#include "basalt/TranslatorCSV.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/AnaFilterSubtraction.h"
#include "korvalis/shell/MainFrameDocument.h"

namespace quarnet
{
namespace
{
// Whether something besides the preloaded image holds the thermogram it stands for (the frame
// that carries an in-memory subtrahend).
bool IsSubtrahendShared(CPreloadImage* image)
{
    const CThermo* thermo = image ? image->GetHeader() : nullptr;
    if (!thermo)
        return false;
    // The AddRef and Release pair leaves the count as it was and serves to read it. One reference
    // is the image's own, so anything above 1 means another holder.
    thermo->AddRef();
    return thermo->Release() > 1;
}

CThermo* MadeFrom(CPreloadImage* image)
{
    // Images loaded from a file give null here and so never match the non-null thermogram that
    // GetByThermo looks for.
    auto* memory = dynamic_cast<CPreMemoryImage*>(image);
    return memory ? memory->GetThermo() : nullptr;
}

SubtrahendSource* FindDocumentCache()
{
    auto* document = dynamic_cast<ThermoDoc*>(GetThermoDocument());
    return document ? document->GetSubtrahendCache() : nullptr;
}
} // namespace

// --- loader data ---

SubtrahendLoaderDataThermoDoc::SubtrahendLoaderDataThermoDoc(ThermoDoc* document, AnaFilterList* chain)
    : m_document(document), m_chain(chain)
{
    // The chain reports its filter changes to this object until the destructor removes it, so the
    // chain must outlive the loader data.
    if (m_chain)
        m_chain->AddSink(*this);
}

SubtrahendLoaderDataThermoDoc::~SubtrahendLoaderDataThermoDoc()
{
    if (m_chain)
        m_chain->RemoveSink(*this);
}

void SubtrahendLoaderDataThermoDoc::PrepareThermo(CThermo* /*thermo*/)
{
    // A thermogram keeps no composite selection or image mask of its own here: the document
    // holds them and applies them through the composite layout, which a subtrahend of the same
    // kind shares. Nothing is to be written into the subtrahend.
    (void)m_document;
}

void SubtrahendLoaderDataThermoDoc::OnFilterChanged(AnaFilter* /*filter*/)
{
    // The link is null before a cache has attached itself and after it has gone, and changes are
    // then ignored.
    if (m_cache)
        m_cache->ResetUsage();
}

// --- cache ---

SubtrahendCache::SubtrahendCache(SubtrahendLoaderData* loader) : m_loader(loader)
{
    if (m_loader)
        m_loader->SetCache(this);
}

SubtrahendCache::~SubtrahendCache()
{
    CSingleLock lock(&m_mutex, TRUE);
    // Detaches from the loader so that later filter changes do not reach a destroyed cache. The
    // loader must still exist at this point.
    if (m_loader)
        m_loader->SetCache(nullptr);
    m_entries.clear();
}

bool SubtrahendCache::Use(const CString& path, bool acquire, CString* error)
{
    CSingleLock lock(&m_mutex, TRUE);
    auto found = m_entries.find(path);
    if (found != m_entries.end())
    {
        // Giving up the last use does not remove the entry. It stays loaded, ready to be acquired
        // again, until Purge finds it.
        found->second.useCount += acquire ? 1 : -1;
        return true;
    }
    // Releasing a path that is not held counts as success and loads nothing.
    if (!acquire)
        return true;
    Entry entry;
    // A failed load leaves no entry behind, so the next acquire tries the file again.
    if (!LoadSubtrahendFile(path, entry.image, entry.picture, error))
        return false;
    entry.useCount = 1;
    m_entries.emplace(path, std::move(entry));
    return true;
}

void SubtrahendCache::Purge()
{
    CSingleLock lock(&m_mutex, TRUE);
    for (auto it = m_entries.begin(); it != m_entries.end();)
    {
        // An in-memory subtrahend has a use count of 0 from the start, so the count alone cannot
        // show that it is needed. The second test keeps it while something else still holds its
        // thermogram.
        if (it->second.useCount <= 0 && !IsSubtrahendShared(it->second.image))
            it = m_entries.erase(it);
        else
            ++it;
    }
}

CRefcountPtr<CThermo> SubtrahendCache::Deliver(Entry& entry)
{
    // The generation is read once, before preparing. If a filter changes during Prepare, the entry
    // keeps the older number and is prepared again at the next delivery; reading it afterwards
    // would lose that change.
    const unsigned generation = m_generation.load();
    if (entry.prepared != generation)
    {
        entry.prepared = generation;
        Prepare(entry.picture);
    }
    return CRefcountPtr<CThermo>(entry.picture->GetThermo());
}

CRefcountPtr<CThermo> SubtrahendCache::GetByPath(const CString& path)
{
    CSingleLock lock(&m_mutex, TRUE);
    auto found = m_entries.find(path);
    // Does not load: a path must have been acquired through Use before, otherwise the result is
    // empty.
    if (found == m_entries.end())
        return {};
    return Deliver(found->second);
}

CRefcountPtr<CThermo> SubtrahendCache::GetByThermo(CThermo* thermo)
{
    if (!thermo)
        return {};
    CSingleLock lock(&m_mutex, TRUE);
    // Searches by the identity of the thermogram, so asking repeatedly for the same one reuses its
    // entry and adds no second.
    for (auto& [name, entry] : m_entries)
        if (MadeFrom(entry.image) == thermo)
            return Deliver(entry);
    CString name;
    if (!AddMemoryImage(thermo, name))
        return {};
    auto found = m_entries.find(name);
    if (found == m_entries.end())
        return {};
    return Deliver(found->second);
}

bool SubtrahendCache::AddMemoryImage(CThermo* thermo, CString& name)
{
    CSingleLock lock(&m_mutex, TRUE);
    // Clears out abandoned entries before adding another, so that in-memory subtrahends do not
    // pile up. The new entry is not in the map yet and cannot be hit.
    Purge();
    CRefcountPtr<CPreMemoryImage> memory = CPreMemoryImage::Create(CRefcountPtr<CThermo>(thermo));
    if (!memory)
        return false;
    CRefcountPtr<ThermoPicture> picture = ThermoPicture::Create(memory);
    if (!picture)
        return false;
    ++m_counter;
    // Windows file names cannot contain a question mark, so these names do not collide with paths
    // in the same map. With the counter at 4 before the call, the name is "?5".
    name.Format("?%u", m_counter);
    Entry entry;
    entry.image = static_cast<CPreMemoryImage*>(memory);
    entry.picture = picture;
    // An entry of that name (none is expected) stays as it is, but without users.
    m_entries.emplace(name, std::move(entry)).first->second.useCount = 0;
    return true;
}

void SubtrahendCache::Prepare(ThermoPicture* picture)
{
    if (!picture || !picture->GetThermo())
        return;
    CSingleLock lock(&m_mutex, TRUE);
    CThermo* thermo = picture->GetThermo();
    AnaFilterList* chain = m_loader ? m_loader->GetFilterList() : nullptr;
    if (m_loader)
        m_loader->PrepareThermo(thermo);
    AnaFilterEmissivity* emissivity = chain ? chain->GetEmissivityFilterEx() : nullptr;
    if (!emissivity)
    {
        // Without an emissivity filter the picture is still run with no filters, so that the
        // effect of an earlier preparation does not remain.
        picture->ApplyFilters(nullptr);
        return;
    }
    // The parameters are brought up to date for the subtrahend's own thermogram before the filter
    // runs. The list then gets this one filter, so other filters of the document's chain are not
    // added to it.
    emissivity->GetCorrectParameters().UpdateTPO(thermo, nullptr);
    AnaFilterList only(chain);
    only.Add(emissivity);
    picture->ApplyFilters(&only);
}

void SubtrahendCache::ResetUsage()
{
    // Use counts are untouched; raising the number makes entries prepared so far count as
    // outdated. No lock is taken, so a filter change does not wait for a file being loaded.
    ++m_generation;
}

bool SubtrahendCache::IsPrepared(const CString& name)
{
    CSingleLock lock(&m_mutex, TRUE);
    auto found = m_entries.find(name);
    return found != m_entries.end() && found->second.prepared == m_generation.load();
}

int SubtrahendCache::GetUseCount(const CString& name)
{
    CSingleLock lock(&m_mutex, TRUE);
    auto found = m_entries.find(name);
    // Returns -1 for an unknown name, which tells it apart from an entry that is present with 0
    // users.
    return found == m_entries.end() ? -1 : found->second.useCount;
}

std::vector<CString> SubtrahendCache::GetNames()
{
    CSingleLock lock(&m_mutex, TRUE);
    std::vector<CString> names;
    for (const auto& [name, entry] : m_entries)
        names.push_back(name);
    return names;
}

// --- loading ---

bool LoadSubtrahendFile(const CString& path, CRefcountPtr<CPreloadImage>& image, CRefcountPtr<ThermoPicture>& picture,
                        CString* error)
{
    // Both outputs are cleared first and set together at the end, so a failure never leaves an
    // image without its picture.
    image = nullptr;
    picture = nullptr;
    // A stored path may name anything; only a regular file holding one image is opened.
    CRefcountPtr<CPreloadImage> loaded =
        CPreloadImage::IsSingleImage(path, 0) ? CPreloadImage::CreateSingleImage(path) : nullptr;
    if (!loaded)
    {
        if (error)
            *error = path + "\n" + NotSingleImageText();
        return false;
    }
    CRefcountPtr<ThermoPicture> made = ThermoPicture::Create(loaded);
    if (!made)
    {
        if (error)
            *error = path + "\n" + TranslateText("QV002268", "Image file is corrupted.");
        return false;
    }
    image = loaded;
    picture = made;
    return true;
}

void InstallSubtrahendCacheFinder()
{
    // Registers a lookup and not a cache, so the current document is determined anew at each call,
    // and the result is null when there is none.
    SetSubtrahendSourceFinder(&FindDocumentCache);
}
} // namespace quarnet
