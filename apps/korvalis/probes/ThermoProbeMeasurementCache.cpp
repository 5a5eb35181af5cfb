/*
 * Hands out one shared history cache per name, and strips automation data from frames about to
 * leave an image sequence. The map is used only under m_lock; OnAppMessage works on the frames and
 * leaves the map alone.
 */
#include "korvalis/probes/ThermoProbeMeasurementCache.h"

#include "basalt/AppConfig.h"
#include "kalo/core/AutomationCache.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "korvalis/document/ImageSequence.h"

namespace quarnet
{
ThermoProbeMeasurementCache::ThermoProbeMeasurementCache()
    : AppMessageSubscriber(2),
      m_maxBufferSize(AppConfig::GetInt("ProcessControl", "MeasurementCacheMaxBufferSize", 10000))
{
}

ThermoProbeMeasurementCache::~ThermoProbeMeasurementCache() = default;

void ThermoProbeMeasurementCache::GetCache(const CString& name, double pastSeconds,
                                           CRefcountPtr<KaloAutomationCache>& cache)
{
    std::lock_guard guard(m_lock);
    // The lookup inserts an empty entry for a new name. Filling it under the same lock gives two
    // simultaneous callers the same cache.
    CRefcountPtr<KaloAutomationCache>& entry = m_caches[name];
    if (!entry)
        entry = new KaloAutomationCache(m_maxBufferSize);
    entry->IncreasePastTime(pastSeconds * 1.1);
    cache = entry;
}

void ThermoProbeMeasurementCache::ClearAll()
{
    std::lock_guard guard(m_lock);
    // Callers of GetCache may still hold references, so forgetting the entries alone would leave
    // their histories filled.
    for (auto& entry : m_caches)
        if (entry.second)
            entry.second->Clear();
    m_caches.clear();
}

void ThermoProbeMeasurementCache::OnAppMessage(const AppMessage& message)
{
    if (message.code != AppMsg::ImagesRemoving)
        return;
    // Null for a message from another kind of source, which is ignored.
    auto* sequence = dynamic_cast<ImageSequence*>(message.source);
    if (!sequence)
        return;
    for (int index : sequence->GetChangedIndices())
    {
        CPreloadImage* frame = sequence->GetFrame(index);
        const CThermo* thermo = frame ? frame->GetHeader() : nullptr;
        if (KaloAutomationState* state = GetThermoAutomationState(thermo))
        {
            state->GetConditionStates().clear();
            state->SetExtraData(nullptr);
        }
    }
}
} // namespace quarnet
