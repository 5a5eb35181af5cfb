// Feeds arbitrary bytes as "lastplaces.wmm" to the placement memory, then uses what it read as the
// program does: finds a place for a new window of every kind read, scales places to the screen's
// DPI, writes the file again and reads it back.
#include "korvalis/shell/WindowPlacementMemory.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fs::path folder = fs::temp_directory_path() / ("wmm_fuzz_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "lastplaces.wmm";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        quarnet::WindowPlacementMemory memory(CString(file.string().c_str()));
        std::set<int32_t> kinds;
        for (int32_t kind : {2, 5, 6, 10, 11})
            kinds.insert(kind);
        for (uint64_t count = 0; count < 4; ++count)
            for (int32_t kind : kinds)
                if (const auto* places = memory.GetPlaces(kind, count))
                    for (quarnet::WindowPlaceInfo place : *places)
                    {
                        place.ScaleToScreenDPI(0);
                        place.ScaleToScreenDPI(48);
                        (void)place.Distance(quarnet::WindowPlaceInfo());
                    }
        for (int32_t kind : kinds)
        {
            quarnet::WindowPlaceInfo place;
            memory.FindPlace(kind, nullptr, place);
        }
        const size_t entries = memory.GetEntryCount();
        if (memory.Save())
        {
            quarnet::WindowPlacementMemory again(CString(file.string().c_str()));
            if (again.GetEntryCount() != entries)
                __builtin_trap(); // what was written must read back whole
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
