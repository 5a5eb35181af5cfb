// Feeds arbitrary client bytes to the telnet line reader in two reads split at a point the input
// chooses: every line it gives is within the limit and free of line ends and control bytes, and the
// split changes nothing.
#include "omnikit/TelnetDaemon.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kFuzzMaxLine = 64;
    const char* bytes = reinterpret_cast<const char*>(data);
    const size_t split = size == 0 ? 0 : data[0] % size;

    quarnet::TelnetLineReader whole(kFuzzMaxLine);
    std::vector<std::string> wholeLines;
    int wholeSkipped = 0;
    whole.Feed(bytes, size, wholeLines, wholeSkipped);

    quarnet::TelnetLineReader parts(kFuzzMaxLine);
    std::vector<std::string> partLines;
    int partSkipped = 0;
    parts.Feed(bytes, split, partLines, partSkipped);
    parts.Feed(bytes + split, size - split, partLines, partSkipped);

    if (wholeLines != partLines || wholeSkipped != partSkipped)
        std::abort();
    for (const std::string& line : wholeLines)
    {
        if (line.size() > kFuzzMaxLine)
            std::abort();
        for (unsigned char c : line)
            if ((c < 0x20 && c != '\t') || c == 0x7F)
                std::abort();
    }
    return 0;
}
