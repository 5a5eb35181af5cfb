// Feeds arbitrary bytes as an image file to the load dispatcher, over every registered type.
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
// One temporary folder per process, serving as QUARNET_ROOT too, so nothing outside it is read.
const std::string& WorkDir()
{
    static const std::string dir = []
    {
        char pattern[] = "/tmp/kalo_load_fuzz_XXXXXX";
        const char* made = mkdtemp(pattern);
        std::string path = made ? made : "/tmp";
        setenv("QUARNET_ROOT", path.c_str(), 1);
        quarnet::test::RegisterTestTypes(true);
        return path;
    }();
    return dir;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kNames[] = {"image.lin", "image.lin2", "image", "image.brk", "image.xyz"};
    const std::string path = WorkDir() + "/" + kNames[size % 5];
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    auto thermo = quarnet::CThermo::Create();
    CString error;
    int visual = 0;
    quarnet::CKalo::Load(thermo, path.c_str(), quarnet::CKalo::lfPixels, &error, &visual);
    std::remove(path.c_str());
    return 0;
}
