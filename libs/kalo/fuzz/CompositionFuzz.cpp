// Feeds arbitrary bytes to the reader of one of the library's own formats, with pixels and
// without.
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/OwnFormatFiles.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// One temporary folder per process, serving as QUARNET_ROOT too, so nothing outside it is read.
const std::string& WorkDir()
{
    static const std::string dir = []
    {
        char pattern[] = "/tmp/kalo_ircomp_fuzz_XXXXXX";
        const char* made = mkdtemp(pattern);
        std::string path = made ? made : "/tmp";
        setenv("QUARNET_ROOT", path.c_str(), 1);
        quarnet::test::RegisterOwnFormatTypes();
        return path;
    }();
    return dir;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = WorkDir() + "/input.ircomp";
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    quarnet::CKaloType* type = quarnet::CKalo::GetType(204);
    for (unsigned flags : {0u, unsigned(quarnet::CKalo::lfPixels)})
    {
        auto thermo = quarnet::CThermo::Create();
        if (type->Load(thermo, CString(path.c_str()), flags) && thermo->m_raw)
        {
            const RECT all{0, 0, thermo->m_width, thermo->m_height};
            std::vector<double> out(static_cast<size_t>(thermo->m_width) * thermo->m_height);
            type->RawToTemperature(thermo, out.data(), thermo->m_width, &all);
        }
    }
    std::remove(path.c_str());
    return 0;
}
