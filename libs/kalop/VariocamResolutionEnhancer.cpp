/*
 * Tells whether a thermogram was taken with microscan by asking a replaceable query function;
 * without one the answer is false. The sequence enhancer computes nothing and returns 0.
 */
#include "kalop/VariocamResolutionEnhancer.h"

#include <mutex>
#include <utility>

namespace quarnet
{
namespace
{
std::mutex g_queryLock;

// Made on first use, so it can be set even during static initialisation. Callers must hold
// g_queryLock.
VariocamResolutionEnhancer::MicroscanQuery& Query()
{
    static VariocamResolutionEnhancer::MicroscanQuery query;
    return query;
}
} // namespace

VariocamSequenceResolutionEnhancer::VariocamSequenceResolutionEnhancer() = default;
VariocamSequenceResolutionEnhancer::~VariocamSequenceResolutionEnhancer() = default;

int VariocamSequenceResolutionEnhancer::CalculateRE(const std::vector<CThermo*>&, CThermo*)
{
    return 0;
}

bool VariocamResolutionEnhancer::IsWithMicroscan(const CThermo* thermo)
{
    // The copy lets the query run outside the lock, so it may itself replace the query without
    // deadlock.
    MicroscanQuery query;
    {
        std::lock_guard<std::mutex> lock(g_queryLock);
        query = Query();
    }
    return thermo && query && query(thermo);
}

VariocamResolutionEnhancer::MicroscanQuery VariocamResolutionEnhancer::SetMicroscanQuery(MicroscanQuery query)
{
    std::lock_guard<std::mutex> lock(g_queryLock);
    // Hands back the former query so that the caller can restore it.
    return std::exchange(Query(), std::move(query));
}
} // namespace quarnet
