// Feeds arbitrary text to the reader of the camera's range table and of stored frame modes:
// a table that is refused gives the four fixed ranges, and a mode read back writes as it reads.
#include "rtl_avio_usb/RUSBDeviceModel.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quarnet;
    const CString text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    std::vector<CString> ranges;
    if (!RUSBDeviceModel::ParseRanges(text, ranges) && ranges.size() != 4)
        std::abort();
    const RUSBFrameMode mode = RUSBFrameMode::Parse(text);
    if (mode.id > 0 && !RUSBFrameMode::Parse(mode.Format()).SameAs(mode))
        std::abort();
    return 0;
}
