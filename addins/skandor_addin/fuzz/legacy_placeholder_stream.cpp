// Feeds arbitrary bytes to the earlier report system's placeholder as the stream the word
// processor keeps it in (IPersistStreamInit::Load, the key/value record or the earlier system's
// binary layout): a damaged stream is refused, never a crash; whatever loads must save, load into
// a new placeholder and save again to the same bytes.
#include "skandor_addin/content/LegacyPlaceHolder.h"

#include "PersistStreamRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return quarnet::fuzz::PersistStreamRoundTrip<SkandorLegacy542::CLegacyPlaceHolder>(data, size);
}
