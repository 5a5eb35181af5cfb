// Feeds arbitrary bytes to the dead-pixel map reader and applies what loads to a small image.
#include "kalo/core/DeadPixelMap.h"
#include "kalo/core/Thermo.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader takes a path: the input goes through a file of this process's own, removed when
    // the process ends.
    static const struct ScratchFile
    {
        std::string path = "/tmp/quarnet_dpm_fuzz_" + std::to_string(getpid()) + ".dpm";
        ~ScratchFile() { std::remove(path.c_str()); }
    } scratch;
    const std::string& path = scratch.path;
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::unique_ptr<quarnet::CDeadPixelMap> map(quarnet::LoadDeadPixelMap(path.c_str()));
    if (map)
    {
        auto thermo = quarnet::CThermo::Create();
        thermo->m_width = 17;
        thermo->m_height = 5;
        if (thermo->AllocRawData())
        {
            for (int i = 0; i < thermo->RawDataWidth() * thermo->m_height; ++i)
                thermo->m_raw[i] = static_cast<WORD>(i * 37);
            quarnet::CDeadPixelMap::Apply(map.get(), thermo);
        }
    }
    return 0;
}
