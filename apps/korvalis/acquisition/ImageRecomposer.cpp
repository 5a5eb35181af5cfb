#include "korvalis/acquisition/ImageRecomposer.h"

#include "kalo/core/Thermo.h"

namespace quarnet
{
namespace
{
std::mutex g_pendingLock;
CRefcountPtr<ImageRecomposer> g_prepared;
CRefcountPtr<ImageRecomposer> g_underConstruction;
} // namespace

CRefcountPtr<CThermo> ImageRecomposer::Compose(const CRefcountPtr<CThermo>& frame)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return frame;
}

void TakeRecomposerForSupply(CRefcountPtr<ImageRecomposer>& slot)
{
    std::lock_guard<std::mutex> guard(g_pendingLock);
    slot = g_prepared ? g_prepared : CRefcountPtr<ImageRecomposer>(new ImageRecomposer);
    g_underConstruction = slot;
}

void ReleasePendingRecomposers(bool failed)
{
    std::lock_guard<std::mutex> guard(g_pendingLock);
    g_underConstruction = nullptr;
    if (!failed)
        g_prepared = nullptr;
}

void SetPreparedRecomposer(ImageRecomposer* recomposer)
{
    std::lock_guard<std::mutex> guard(g_pendingLock);
    g_prepared = recomposer;
}

ImageRecomposer* GetRecomposerUnderConstruction()
{
    std::lock_guard<std::mutex> guard(g_pendingLock);
    return g_underConstruction;
}
} // namespace quarnet
