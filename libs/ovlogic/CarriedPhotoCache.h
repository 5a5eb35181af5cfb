#pragma once
// The photos that infrared files carry inside them (a camera JPEG's daylight photo), as the
// measurements show them beside their images. A photo is read from the file only when it is drawn,
// and a full-size photo takes tens of megabytes, so few are kept: those of the images a view has on
// screen (the view names them after each paint), and otherwise only the last few drawn. Whether a
// file carries a photo at all is read from its header, once per measurement, without the photo.
// Main thread only: a photo handed out stays valid until the next call that reads or drops photos.

#include "win/String.h"

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <vector>

namespace quarnet
{
class CDIBWrapper;
class CVisualImage;

class CCarriedPhotoCache
{
public:
    // Photos kept at least, for drawers that name no images on screen (copies, prints, reports).
    static constexpr size_t kMinimumKept = 2;

    CCarriedPhotoCache();
    ~CCarriedPhotoCache();
    CCarriedPhotoCache(const CCarriedPhotoCache&) = delete;
    CCarriedPhotoCache& operator=(const CCarriedPhotoCache&) = delete;

    static CCarriedPhotoCache& Instance();

    // Whether the file of the owner carries a photo (its header read once per owner).
    bool Carries(const void* owner, const CString& path);
    // The owner's photo, read from the file when it is not kept; null when the file carries none
    // or it cannot be read.
    CDIBWrapper* Get(const void* owner, const CString& path);
    // The owner is gone or its file changed: what was read of it is dropped.
    void Forget(const void* owner);
    // The owners whose images are on screen: every other photo is dropped, and as many photos as
    // there are such owners may be kept from now on.
    void KeepOnly(const std::vector<const void*>& owners);
    // How many photos are held now.
    size_t GetKeptCount() const;

private:
    struct Entry
    {
        int carries = -1; // -1 not read yet
        std::unique_ptr<CVisualImage> photo;
    };
    void Touch(const void* owner);
    void Trim(const void* spare);

    std::map<const void*, Entry> m_entries;
    // Owners holding a photo, the least recently drawn first.
    std::list<const void*> m_recent;
    size_t m_budget = kMinimumKept;
};
} // namespace quarnet
