#pragma once
// The output recomposer of a realtime supply: it builds the frame that observers, the window and
// the history see from each frame the source delivers. Compositions of several frames come with
// the recomposer's own work; until then a recomposer's layout is disabled and the output frame is
// the source frame itself.

#include "basalt/RefCount.h"

#include <mutex>

namespace quarnet
{
class CThermo;

class ImageRecomposer : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The output frame of a source frame; called on the acquisition thread.
    CRefcountPtr<CThermo> Compose(const CRefcountPtr<CThermo>& frame);
    bool IsLayoutEnabled() const { return false; }

private:
    std::mutex m_lock;
};

// Puts the recomposer prepared for the next supply into the slot when there is one, else a new one;
// it is also the recomposer under construction until ReleasePendingRecomposers.
void TakeRecomposerForSupply(CRefcountPtr<ImageRecomposer>& slot);
// Forgets the recomposer under construction, and the prepared one unless the start failed.
void ReleasePendingRecomposers(bool failed);
// The recomposer that the next supply takes (null: a new one); the recomposer setup prepares it.
void SetPreparedRecomposer(ImageRecomposer* recomposer);
ImageRecomposer* GetRecomposerUnderConstruction();
} // namespace quarnet
