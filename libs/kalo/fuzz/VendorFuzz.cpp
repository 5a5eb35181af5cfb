// Feeds arbitrary bytes as a file to one vendor reader (chosen when the target is built): its
// recogniser, its full load (then used as a program would) and, for FFF data, the photo and the
// picture-in-picture placement.
#include "basalt/DIBWrapper.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/KaloTypeFlirAFF.h"
#include "kalo/formats/flir_nec/KaloTypeFlirFFF.h"
#include "kalo/formats/tcr/KaloTypeLumivar.h"
#include "kalo/fuzz/FuzzInput.h"
#include "kalo/fuzz/UseThermogram.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloRegistry.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <typeinfo>

namespace
{
const std::string& WorkDir()
{
    static const std::string dir = []
    {
        std::string path = quarnet::fuzz::MakeWorkDir("vendor_fuzz");
        quarnet::fuzz::RegisterProgramTypes();
        return path;
    }();
    return dir;
}

quarnet::CKaloType& Reader()
{
#if defined(VENDOR_READER_lumivar_pgm)
    static quarnet::CKaloTypeLumivar type;
#elif defined(VENDOR_READER_flir_aff)
    static quarnet::CKaloTypeFlirAFF type;
#else
    static quarnet::CKaloTypeFlirFFF type;
#endif
    // The registered reader, so that a thermogram it loads finds its type as in the programs; a
    // reader the programs leave to their hosts is registered here.
    static quarnet::CKaloType& reader = []() -> quarnet::CKaloType&
    {
        quarnet::CKaloType* registered = quarnet::CKalo::GetType(type.GetId());
        if (registered && typeid(*registered) == typeid(type))
            return *registered;
        if (!registered)
            quarnet::RegisterObject(&type);
        return type;
    }();
    return reader;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = WorkDir() + "/input";
    quarnet::fuzz::WriteInput(path, data, size);
    CFile file;
    if (file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary))
    {
        quarnet::CKaloType& type = Reader();
        type.IsThermoPicture(file, 0);
        file.SeekToBegin();
        auto thermo = quarnet::CThermo::Create();
        if (type.Load(thermo, file, quarnet::CKaloType::lfPixels))
            quarnet::fuzz::UseThermogram(thermo);
        file.SeekToBegin();
        {
            std::unique_ptr<quarnet::CDIBWrapper> photo(type.LoadVisualImage(file));
            quarnet::fuzz::UseBitmap(photo.get());
        }
        file.SeekToBegin();
        quarnet::CKaloVisualLayerInfo info;
        type.GetVisualLayerInfo(file, &info);
        file.Close();
    }
    std::remove(path.c_str());
    return 0;
}
