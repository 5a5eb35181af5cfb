// Feeds arbitrary bytes as a stored blob to the loader of persistent objects, into a position
// record as the programs keep them, and uses and saves again what loads.
#include "basalt/GPSFrame.h"
#include "basalt/PersistentBlob.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<unsigned char> blob(data, data + size);
    quarnet::CGPSFrame frame;
    quarnet::LoadPersistentFromBlob(&frame, blob);
    volatile double sink = frame.m_latitude + frame.m_longitude + frame.m_height + frame.IsValid() +
                           frame.m_time.GetLength();
    (void)sink;
    // What loads saves again.
    std::vector<unsigned char> saved;
    quarnet::SavePersistentToBlob(&frame, saved);
    return 0;
}
