// Feeds arbitrary bytes to a report clipart as the stream the word processor keeps it in
// (IPersistStreamInit::Load): a damaged stream is refused, never a crash; whatever loads must
// save, load into a new clipart and save again to the same bytes.
#include "skandor_addin/content/ReportClipart.h"

#include "PersistStreamRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return quarnet::fuzz::PersistStreamRoundTrip<quarnet::CComReportClipart>(data, size);
}
