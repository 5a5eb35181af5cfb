// Feeds arbitrary text to the reader of stored camera settings; whatever it reads must write back
// to a text that reads as the same map.
#include "feedcore/SourceSettingsText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quarnet;
    const CString text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    ThermoSourceSettings settings;
    CString error;
    if (!ReadFromString(text, settings, "Fuzz", &error))
        return 0;
    ThermoSourceSettings again;
    if (!ReadFromString(WriteToString(settings), again, "Fuzz", nullptr) || again != settings)
        std::abort();
    return 0;
}
