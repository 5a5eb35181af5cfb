// Feeds arbitrary bytes to the reader of one of the library's own formats or of grey-scale
// pictures taken as thermograms (chosen by the target's name): its recognition and its load,
// with pixels and without (emissivity maps also as their background layer); what loads is used
// as a program would.
#include "kalo/core/Thermo.h"
#include "kalo/fuzz/FuzzInput.h"
#include "kalo/fuzz/UseThermogram.h"
#include "kalo/tests/support/OwnFormatFiles.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "kalo/types/KaloTypeCMap.h"
#include "win/File.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
struct Format
{
    int typeId;
    const char* extension;
    bool emissivityMap;
};

const Format& TheFormat()
{
    static const Format format = []() -> Format
    {
        const std::string& target = quarnet::fuzz::TargetName();
        if (target == "composition")
            return {204, "ircomp", false};
        if (target == "grey_picture")
            return {6, "gs", false};
        return {200, "emf", true};
    }();
    return format;
}

const std::string& WorkDir()
{
    static const std::string dir = []
    {
        std::string path = quarnet::fuzz::MakeWorkDir((std::string("kalo_") + TheFormat().extension + "_fuzz").c_str());
        quarnet::test::RegisterOwnFormatTypes();
        return path;
    }();
    return dir;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = WorkDir() + "/input." + TheFormat().extension;
    quarnet::fuzz::WriteInput(path, data, size);
    quarnet::CKaloType* type = quarnet::CKalo::GetType(TheFormat().typeId);
    {
        CFile file;
        if (file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary))
            type->IsThermoPicture(file, 0);
    }
    for (unsigned flags : {0u, unsigned(quarnet::CKalo::lfPixels)})
    {
        auto thermo = quarnet::CThermo::Create();
        if (type->Load(thermo, CString(path.c_str()), flags))
            quarnet::fuzz::UseThermogram(thermo);
    }
    if (TheFormat().emissivityMap)
    {
        // A map's background layer, as the map view loads it.
        quarnet::CKaloTypeCMap::SetTypeToLoad(quarnet::CKaloTypeCMap::kLoadBackground);
        {
            auto thermo = quarnet::CThermo::Create();
            if (type->Load(thermo, CString(path.c_str()), quarnet::CKalo::lfPixels))
                quarnet::fuzz::UseThermogram(thermo);
        }
        quarnet::CKaloTypeCMap::SetTypeToLoad(quarnet::CKaloTypeCMap::kLoadEmissivity);
    }
    std::remove(path.c_str());
    return 0;
}
