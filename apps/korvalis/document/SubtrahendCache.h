#pragma once
// The thermogram document's cache of subtrahends. A file subtrahend is loaded once per path and
// shared by the subtraction filters that name it; it stays while a filter uses it (or while its
// thermogram is held elsewhere). An in-memory subtrahend, the image a live frame carries, is
// entered on first request under "?<n>" and lives while the frame's data holds its thermogram.
// Before its first use after a change a subtrahend receives the document's composite selection and
// emissivity correction, so that it is subtracted in the same terms as the image.
//
// Every operation holds the cache's mutex from start to end: filters run on worker threads. The
// mutex is re-entrant, because looking an image up registers it, which purges.

#include "basalt/RefCount.h"
#include "korvalis/filters/AnaFilter.h"
#include "korvalis/filters/SubtrahendSource.h"
#include "win/String.h"
#include "win/Sync.h"

#include <atomic>
#include <map>

namespace quarnet
{
class AnaFilterList;
class CPreloadImage;
class SubtrahendCache;
class ThermoDoc;
class ThermoPicture;

// How the cache reaches its document.
class SubtrahendLoaderData
{
public:
    virtual ~SubtrahendLoaderData() = default;
    virtual void SetCache(SubtrahendCache* cache) = 0;
    // The document's image chain.
    virtual AnaFilterList* GetFilterList() = 0;
    // Gives the thermogram the document's composite selection.
    virtual void PrepareThermo(CThermo* thermo) = 0;
};

// The loader data of a thermogram document: a change of any filter of the image chain makes every
// subtrahend be prepared again at its next use.
class SubtrahendLoaderDataThermoDoc : public SubtrahendLoaderData, public AnaFilterEventSink
{
public:
    SubtrahendLoaderDataThermoDoc(ThermoDoc* document, AnaFilterList* chain);
    ~SubtrahendLoaderDataThermoDoc() override;
    SubtrahendLoaderDataThermoDoc(const SubtrahendLoaderDataThermoDoc&) = delete;
    SubtrahendLoaderDataThermoDoc& operator=(const SubtrahendLoaderDataThermoDoc&) = delete;

    void SetCache(SubtrahendCache* cache) override { m_cache = cache; }
    AnaFilterList* GetFilterList() override { return m_chain; }
    void PrepareThermo(CThermo* thermo) override;

    void OnFilterChanged(AnaFilter* filter) override;

private:
    ThermoDoc* m_document;
    AnaFilterList* m_chain;
    SubtrahendCache* m_cache = nullptr;
};

class SubtrahendCache : public SubtrahendSource
{
public:
    explicit SubtrahendCache(SubtrahendLoaderData* loader);
    ~SubtrahendCache() override;
    SubtrahendCache(const SubtrahendCache&) = delete;
    SubtrahendCache& operator=(const SubtrahendCache&) = delete;

    bool Use(const CString& path, bool acquire, CString* error) override;
    void Purge() override;
    CRefcountPtr<CThermo> GetByPath(const CString& path) override;
    CRefcountPtr<CThermo> GetByThermo(CThermo* thermo) override;
    // Enters an in-memory thermogram under a new "?<n>" name, with no users; false when no
    // picture can be made of it.
    bool AddMemoryImage(CThermo* thermo, CString& name);
    // The document's composite selection and emissivity correction into the picture.
    void Prepare(ThermoPicture* picture);
    // Every subtrahend is prepared again at its next use.
    void ResetUsage();
    // Whether the named entry is prepared for the current settings.
    bool IsPrepared(const CString& name);

    // The use count of the named entry; -1 when there is none.
    int GetUseCount(const CString& name);
    // The names of the entries in order.
    std::vector<CString> GetNames();

private:
    struct Entry
    {
        int useCount = 0;
        CRefcountPtr<CPreloadImage> image;
        CRefcountPtr<ThermoPicture> picture;
        // The usage generation the entry was prepared in; prepared while it is the current one.
        unsigned prepared = 0;
    };
    // The prepared subtrahend of the entry.
    CRefcountPtr<CThermo> Deliver(Entry& entry);

    CMutex m_mutex;
    SubtrahendLoaderData* m_loader;
    unsigned m_counter = 0;
    std::map<CString, Entry> m_entries;
    // Counts the resets of the prepared marks from 1. A reset never waits for the mutex: it comes
    // from filter notifications, which may arrive while a preparation on another thread holds the
    // mutex and waits for the notifying filter.
    std::atomic<unsigned> m_generation{1};
};

// Loads a subtrahend file: its preloaded image and the picture of the whole image. False with the
// path and the reason in error (when given) for anything but a regular file holding one image
// that reads.
bool LoadSubtrahendFile(const CString& path, CRefcountPtr<CPreloadImage>& image, CRefcountPtr<ThermoPicture>& picture,
                        CString* error);

// Makes the subtraction filter find the cache of the current thermogram document; called by every
// document's constructor (repeated calls change nothing).
void InstallSubtrahendCacheFinder();
} // namespace quarnet
