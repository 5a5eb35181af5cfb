#pragma once
// A thermogram made ready for display: the loaded thermogram and whether it is shown by playback.

#include "basalt/RefCount.h"
#include "kalo/core/Thermo.h"
#include "win/String.h"

namespace quarnet
{
class CPreloadImage;

class ThermoPicture : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Loads the full thermogram of the image; null when it cannot be loaded (the image then holds
    // the error text).
    static CRefcountPtr<ThermoPicture> Create(CPreloadImage* image);
    static CRefcountPtr<ThermoPicture> CreateFromThermo(CThermo* thermo);

    CThermo* GetThermo() const { return m_thermo; }
    CString GetPath() const { return m_path; }
    void SetPlaying(bool playing) { m_playing = playing; }
    bool IsPlaying() const { return m_playing; }

private:
    CRefcountPtr<CThermo> m_thermo;
    CString m_path;
    bool m_playing = false;
};

// Two pictures whose thermograms share kind, size and pixel blocks: a swap between them needs no
// full refresh.
bool PicturesAlike(const ThermoPicture* a, const ThermoPicture* b);
} // namespace quarnet
