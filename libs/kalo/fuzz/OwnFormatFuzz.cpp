// Feeds arbitrary bytes to the reader of one of the library's own formats (chosen when the target
// is built), with pixels and without.
#include "kalo/core/Thermo.h"
#include "kalo/fuzz/FuzzInput.h"
#include "kalo/tests/support/OwnFormatFiles.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
#if defined(OWN_FORMAT_composition)
constexpr int kTypeId = 204;
constexpr const char* kExtension = "ircomp";
#else
constexpr int kTypeId = 200;
constexpr const char* kExtension = "emf";
#endif

const std::string& WorkDir()
{
    static const std::string dir = []
    {
        std::string path = quarnet::fuzz::MakeWorkDir((std::string("kalo_") + kExtension + "_fuzz").c_str());
        quarnet::test::RegisterOwnFormatTypes();
        return path;
    }();
    return dir;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = WorkDir() + "/input." + kExtension;
    quarnet::fuzz::WriteInput(path, data, size);
    quarnet::CKaloType* type = quarnet::CKalo::GetType(kTypeId);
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
