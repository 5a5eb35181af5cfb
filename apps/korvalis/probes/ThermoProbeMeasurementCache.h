#pragma once
// Measurement histories by name: automation sessions of one project share the past values of their
// measurements through one cache each. The caches keep as much past as their users ask for, at most
// "ProcessControl"/"MeasurementCacheMaxBufferSize" (10000) frames. Frames that leave the image history
// give up the automation data they carry (condition states, the program's extra data).

#include "basalt/RefCount.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "win/String.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace quarnet
{
class KaloAutomationCache;

class ThermoProbeMeasurementCache : public AppMessageSubscriber
{
public:
    ThermoProbeMeasurementCache();
    ~ThermoProbeMeasurementCache() override;

    // The cache of the name, made on first use, asked to keep 1.1 times the past seconds.
    void GetCache(const CString& name, double pastSeconds, CRefcountPtr<KaloAutomationCache>& cache);
    // Empties every cache and forgets them all.
    void ClearAll();
    int64_t GetMaxBufferSize() const { return m_maxBufferSize; }

    void OnAppMessage(const AppMessage& message) override;

private:
    struct NameLess
    {
        bool operator()(const CString& a, const CString& b) const { return a.Compare(b) < 0; }
    };
    const int64_t m_maxBufferSize;
    std::mutex m_lock;
    std::map<CString, CRefcountPtr<KaloAutomationCache>, NameLess> m_caches;
};
} // namespace quarnet
