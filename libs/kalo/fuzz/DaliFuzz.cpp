// Feeds arbitrary bytes as the photo of a Dali image pair, read through the stand-in of the Dali
// image library the tests build: the pair is recognised, loaded and used as a program would, kept
// in a document stream and read back from it; the same bytes are also read as such a stream.
#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/DaliLibrary.h"
#include "kalo/formats/other/KaloTypeDali.h"
#include "kalo/fuzz/FuzzInput.h"
#include "kalo/fuzz/UseThermogram.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
const std::string& WorkDir()
{
    static const std::string dir = []
    {
        const std::string& path = quarnet::fuzz::ProgramWorkDir("dali_fuzz");
        quarnet::SetDaliLibraryFolder(QUARNET_FAKE_DALI_FOLDER);
        if (!quarnet::GetDaliLibrary())
        {
            std::fprintf(stderr, "the stand-in Dali library is missing from %s\n", QUARNET_FAKE_DALI_FOLDER);
            std::abort();
        }
        // The thermal half of the pair only names the photo beside it.
        quarnet::fuzz::WriteInput(path + "/20240301-1200-T.jpg", reinterpret_cast<const uint8_t*>("\xFF\xD8\xFF\xD9"),
                                  4);
        return path;
    }();
    return dir;
}

// A document stream holding the thermogram, read back into a fresh one and used.
void KeepInStream(quarnet::CKaloType& type, const quarnet::CThermo* thermo, const std::string& path)
{
    using namespace quarnet;
    bool saved = false;
    fuzz::Attempt(
        [&]
        {
            COStreamBinary out(path.c_str());
            saved = type.Save(thermo, &out, nullptr);
        });
    if (!saved)
        return;
    auto again = CThermo::Create();
    bool loaded = false;
    fuzz::Attempt(
        [&]
        {
            CIStreamBinary in(path.c_str());
            loaded = type.Load(again, &in, CKaloType::lfPixels);
        });
    if (loaded)
    {
        if (again->m_width != thermo->m_width || again->m_height != thermo->m_height)
            std::abort();
        fuzz::UseThermogram(again);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quarnet;
    const std::string& dir = WorkDir();
    const std::string thermal = dir + "/20240301-1200-T.jpg";
    const std::string companion = dir + "/20240301-1200-V.jpg";
    const std::string document = dir + "/document.bin";
    fuzz::WriteInput(companion, data, size);
    CKaloType* type = CKalo::GetType(CKaloTypeDali::kId);
    if (type == nullptr)
        std::abort();
    CFile file;
    if (file.Open(thermal.c_str(), CFile::modeRead | CFile::typeBinary))
    {
        fuzz::Attempt([&] { type->IsThermoPicture(file, 0); });
        for (const unsigned flags : {0u, unsigned(CKaloType::lfPixels)})
        {
            file.SeekToBegin();
            auto thermo = CThermo::Create();
            if (type->Load(thermo, file, flags))
            {
                fuzz::UseThermogram(thermo);
                KeepInStream(*type, thermo, document);
            }
        }
        file.SeekToBegin();
        CKaloVisualLayerInfo info;
        type->GetVisualLayerInfo(file, &info);
        file.Close();
    }
    // The same bytes as a document stream of a Dali thermogram.
    auto streamed = CThermo::Create();
    bool loaded = false;
    fuzz::Attempt(
        [&]
        {
            CIStreamBinary in(companion.c_str());
            loaded = type->Load(streamed, &in, CKaloType::lfPixels);
        });
    if (loaded)
        fuzz::UseThermogram(streamed);
    std::remove(companion.c_str());
    std::remove(document.c_str());
    return 0;
}
