// Feeds arbitrary bytes as an image file to the load dispatcher, over every registered type, and
// uses what loads as a program would.
#include "kalo/core/Thermo.h"
#include "kalo/fuzz/FuzzInput.h"
#include "kalo/fuzz/UseThermogram.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
const std::string& WorkDir()
{
    static const std::string dir = []
    {
        std::string path = quarnet::fuzz::MakeWorkDir("kalo_load_fuzz");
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
    quarnet::fuzz::WriteInput(path, data, size);
    auto thermo = quarnet::CThermo::Create();
    CString error;
    int visual = 0;
    if (quarnet::CKalo::Load(thermo, path.c_str(), quarnet::CKalo::lfPixels, &error, &visual))
        quarnet::fuzz::UseThermogram(thermo);
    std::remove(path.c_str());
    return 0;
}
