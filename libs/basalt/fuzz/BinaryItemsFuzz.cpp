// Feeds arbitrary bytes to the binary item reader, over a file in memory.
#include "FuzzWalk.h"
#include "basalt/IStreamBinary.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<BYTE> bytes(data, data + size);
    CMemFile file(bytes.empty() ? nullptr : bytes.data(), static_cast<UINT>(bytes.size()));
    try
    {
        quarnet::CIStreamBinary in(&file);
        quarnet::fuzz::Exercise(in);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return 0;
}
