#pragma once
// Run records: what a filter leaves in its chain during a run for others to read (the offset a
// temperature-offset filter applied, for example), kept per filter type id.

#include "basalt/RefCount.h"

#include <map>

namespace quarnet
{
class AnaFilterMetadata : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    ~AnaFilterMetadata() override = default;
    // Forgets what the last run left; called before every run of the chain.
    virtual void Reset() {}
};

// Filter type id -> that filter's run record.
using AnaFilterMetadataMap = std::map<int, CRefcountPtr<AnaFilterMetadata>>;
} // namespace quarnet
