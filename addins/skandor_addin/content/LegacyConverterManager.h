#pragma once
// The converters of reports written by the older report systems. Until they come, no content
// holds anything they convert, unless a stand-in is set in their place (the tests set one to
// play a document of the older system).

#include "com/Dispatch.h"

#include <functional>
#include <utility>

namespace quarnet
{
class CLegacyConverterManager
{
public:
    using Probe = std::function<int(IDispatch* range)>;

    // Nonzero when the range holds something a converter converts.
    static int NeedsConversion(IDispatch* range) { return StandIn().first ? StandIn().first(range) : 0; }
    // Nonzero when something was converted.
    static int Convert(IDispatch* range) { return StandIn().second ? StandIn().second(range) : 0; }

    // What answers in the converters' place; empty functions put the default back.
    static void SetStandIn(Probe needsConversion, Probe convert)
    {
        StandIn() = {std::move(needsConversion), std::move(convert)};
    }

private:
    static std::pair<Probe, Probe>& StandIn()
    {
        static std::pair<Probe, Probe> standIn;
        return standIn;
    }
};
} // namespace quarnet
