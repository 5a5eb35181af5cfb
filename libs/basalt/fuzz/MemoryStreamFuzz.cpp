// Feeds arbitrary bytes as a block of global memory to the memory stream reader: every record is
// read every way a caller could, then a record is written behind them and the stream read again.
#include "FuzzWalk.h"
#include "basalt/StreamMemory.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr)
        return 0;
    if (size > 0)
    {
        void* bytes = GlobalLock(block);
        std::memcpy(bytes, data, size);
        GlobalUnlock(block);
    }
    try
    {
        quarnet::CStreamMemory stream(block, TRUE);
        quarnet::fuzz::Exercise(stream);
        stream.BeginRecordOut("appended");
        stream.WriteInt(7);
        stream.SeekBegin();
        quarnet::fuzz::Walk(stream);
        volatile uint64_t sink = stream.GetSize();
        (void)sink;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return 0;
}
