// Feeds arbitrary bytes as a file to one Avio reader (chosen by the target's name): the IRI
// types (TVS600, TVS700, sample) or the TVS8500 type recognise, load, use the thermogram as a
// program would, save it again, update the input in place and fix up its directory; the sequence
// target opens the input as a TVS sequence and reads its frames.
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/KaloSqTVS.h"
#include "kalo/fuzz/FuzzInput.h"
#include "kalo/fuzz/UseThermogram.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
const std::string& WorkDir()
{
    return quarnet::fuzz::ProgramWorkDir("avio_fuzz");
}

void ReadWith(quarnet::ETPicFileType id, const std::string& path, const std::string& copy)
{
    using namespace quarnet;
    CKaloType* type = CKalo::GetType(id);
    if (!type)
        return;
    auto thermo = CThermo::Create();
    BOOL loaded = FALSE;
    {
        CFile file;
        if (!file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary))
            return;
        type->IsThermoPicture(file, 0);
        file.SeekToBegin();
        loaded = type->Load(thermo, file, CKaloType::lfPixels);
    }
    if (!loaded)
        return;
    fuzz::UseThermogram(thermo);
    type->Save(thermo, CString(copy.c_str()), nullptr);
    type->UpdateFileParameters(thermo, CString(path.c_str()));
    type->FixupFile(CString(path.c_str()), 0);
    std::remove(copy.c_str());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = WorkDir() + "/input";
    const std::string copy = WorkDir() + "/saved";
    const std::string& target = quarnet::fuzz::TargetName();
    if (target == "avio_tvs")
    {
        quarnet::fuzz::WriteInput(path, data, size);
        quarnet::fuzz::Attempt([&] { quarnet::CKaloSqTVS::factory().IsSequenceFile(path.c_str()); });
        quarnet::fuzz::Attempt(
            [&]
            {
                quarnet::CRefcountPtr<quarnet::CKaloSq> sequence = quarnet::CKaloSqTVS::factory().Create(path.c_str());
                const size_t count = sequence->GetFrameCount();
                for (size_t i = 0; i < count && i < 4; ++i)
                {
                    auto thermo = quarnet::CThermo::Create();
                    quarnet::fuzz::Attempt(
                        [&]
                        {
                            sequence->ReadFrame(i, thermo, quarnet::CKaloType::lfPixels);
                            quarnet::fuzz::UseThermogram(thermo);
                        });
                }
            });
    }
    else if (target == "avio_tvs8500")
    {
        quarnet::fuzz::WriteInput(path, data, size);
        ReadWith(3, path, copy);
    }
    else
    {
        for (quarnet::ETPicFileType id : {2, 7, 202})
        {
            quarnet::fuzz::WriteInput(path, data, size);
            ReadWith(id, path, copy);
        }
    }
    std::remove(path.c_str());
    return 0;
}
