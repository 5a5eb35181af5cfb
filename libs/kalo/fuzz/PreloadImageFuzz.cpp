// Feeds arbitrary bytes to the preloaded images of the organiser and the analysis program: as a
// document stream, and as a camera file with the same bytes beside it as its attached photo. The
// image is created, asked for its size, header, date and annexes, its thermogram loaded and used as
// a program would, its annexes and photo loaded and the photo read whole.
#include "basalt/DIBWrapper.h"
#include "basalt/fuzz/FuzzWalk.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/StreamDocument.h"
#include "kalo/core/Thermo.h"
#include "kalo/fuzz/FuzzInput.h"
#include "kalo/fuzz/UseThermogram.h"
#include "kalo/types/Kalo.h"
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
    return quarnet::fuzz::ProgramWorkDir("preload_image_fuzz");
}

using quarnet::fuzz::Attempt;

class Loader : public quarnet::ConnexionLoader
{
public:
    CString GetCollectionTag() override { return "plenarix_collection"; }
    CString GetPreviewTag() override { return "preview_picture"; }
    void LoadCollection(quarnet::IIStream* stream) override { quarnet::fuzz::Walk(*stream); }
    void LoadCollection(const CString&) override {}
    void LoadPreview(quarnet::IIStream* stream) override { quarnet::fuzz::Walk(*stream); }
    void SetVisualImage(const CString& path) override { photo = path; }
    void SetVoiceComment(const CString&) override {}
    void SetVisualLayerInfo(const quarnet::CKaloVisualLayerInfo* info) override
    {
        volatile int sink = info ? info->m_sourceWidth : 0;
        (void)sink;
    }
    CString photo;
};
} // namespace

namespace
{
void Exercise(const std::string& path)
{
    Attempt(
        [&]
        {
            quarnet::CRefcountPtr<quarnet::CPreloadImage> image =
                quarnet::CPreloadImage::CreateSingleImage(CString(path.c_str()));
            if (!image || !image->IsValid())
                return;
            const CSize extent = image->GetSize();
            volatile double sink = extent.cx + extent.cy + image->GetDateTime() + image->HasAnnex();
            (void)sink;
            if (const quarnet::CThermo* header = image->GetHeader())
            {
                volatile int fields = header->m_width + header->m_height + header->m_typeId;
                (void)fields;
            }
            image->CreateMetaData(0);
            Attempt(
                [&]
                {
                    auto thermo = quarnet::CThermo::Create();
                    if (image->LoadThermo(thermo, quarnet::CKalo::lfPixels))
                        quarnet::fuzz::UseThermogram(thermo);
                });
            Loader loader;
            Attempt([&] { image->LoadConnexion(&loader); });
            if (loader.photo.IsEmpty())
                return;
            if (quarnet::CVisualType* type = quarnet::FindVisualType(loader.photo))
            {
                std::unique_ptr<quarnet::CDIBWrapper> photo(type->Load(loader.photo));
                quarnet::fuzz::UseBitmap(photo.get());
            }
        });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // As a document stream, then as a camera file with the same bytes beside it as its photo.
    const std::string stream = WorkDir() + "/scene.zvk";
    quarnet::fuzz::WriteSettledInput(stream, data, size);
    Exercise(stream);
    std::remove(stream.c_str());
    // The files and their folder dated as written a while ago, so that what is found in them and
    // beside them is kept and asked again.
    const std::string image = WorkDir() + "/IR_0099.jpg";
    const std::string attached = WorkDir() + "/IR_0099_{{cam}}.png";
    quarnet::fuzz::WriteInput(image, data, size);
    quarnet::fuzz::WriteSettledInput(attached, data, size);
    quarnet::fuzz::Settle(image);
    Exercise(image);
    std::remove(image.c_str());
    std::remove(attached.c_str());
    return 0;
}
