// Feeds arbitrary bytes as a file to the readers of visual photos: the visual type that takes the
// file (a photo embedded in a thermogram), the photo test of attached pictures, and each visual
// type's own load; every photo that loads is read whole, as drawing it would.
#include "basalt/DIBWrapper.h"
#include "kalo/core/AttachedPhoto.h"
#include "kalo/fuzz/FuzzInput.h"
#include "kalo/fuzz/UseThermogram.h"
#include "kalo/types/VisualType.h"
#include "win/Exception.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace
{
const std::string& WorkDir()
{
    quarnet::fuzz::UseProgramLocale();
    return quarnet::fuzz::ProgramWorkDir("visual_photo_fuzz");
}

void LoadWith(quarnet::CVisualType* type, const CString& path)
{
    if (type == nullptr)
        return;
    try
    {
        if (!type->IsVisual(path))
            return;
        std::unique_ptr<quarnet::CDIBWrapper> photo(type->Load(path));
        quarnet::fuzz::UseBitmap(photo.get());
    }
    catch (CException* e)
    {
        e->Delete();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Radiometric JPEG files and plain pictures alike.
    for (const char* name : {"/photo.jpg", "/photo.png"})
    {
        const std::string path = WorkDir() + name;
        // Written as a while ago, so that the photo found in it is kept and asked again.
        quarnet::fuzz::WriteSettledInput(path, data, size);
        const CString source(path.c_str());
        quarnet::IsVisualImageFile(source, 1);
        LoadWith(quarnet::FindVisualType(source), source);
        for (quarnet::CVisualType* type : quarnet::GetVisualTypes())
            LoadWith(type, source);
        std::remove(path.c_str());
    }
    return 0;
}
