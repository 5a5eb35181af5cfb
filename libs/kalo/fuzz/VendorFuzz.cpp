// Feeds arbitrary bytes as a file to one vendor reader (chosen when the target is built): its
// recogniser, its full load and, for FFF data, the photo and the picture-in-picture placement.
#include "basalt/DIBWrapper.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/KaloTypeFlirAFF.h"
#include "kalo/formats/flir_nec/KaloTypeFlirFFF.h"
#include "kalo/formats/tcr/KaloTypeLumivar.h"
#include "kalo/fuzz/FuzzInput.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
const std::string& WorkDir()
{
    static const std::string dir = quarnet::fuzz::MakeWorkDir("vendor_fuzz");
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
    return type;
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
        type.Load(thermo, file, quarnet::CKaloType::lfPixels);
        file.SeekToBegin();
        delete type.LoadVisualImage(file);
        file.SeekToBegin();
        quarnet::CKaloVisualLayerInfo info;
        type.GetVisualLayerInfo(file, &info);
        file.Close();
    }
    std::remove(path.c_str());
    return 0;
}
