// Feeds arbitrary bytes to the Exif reader; every input must give a result code.
#include "basalt/ExifInfo.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so any read past it is caught.
    std::vector<unsigned char> bytes(data, data + size);
    quarnet::ExifInfo info;
    const int result = info.ParseFrom(bytes.empty() ? nullptr : bytes.data(), static_cast<unsigned>(bytes.size()));
    if (result != 0 && result != 1983 && result != 1984 && result != 1985)
        std::abort();
    return 0;
}
