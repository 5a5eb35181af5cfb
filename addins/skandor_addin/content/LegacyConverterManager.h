#pragma once
// The converters of reports written by the older report systems. Until they come, no content
// holds anything they convert.

#include "com/Dispatch.h"

namespace quarnet
{
class CLegacyConverterManager
{
public:
    // Nonzero when the range holds something a converter converts.
    static int NeedsConversion(IDispatch*) { return 0; }
    // Nonzero when something was converted.
    static int Convert(IDispatch*) { return 0; }
};
} // namespace quarnet
