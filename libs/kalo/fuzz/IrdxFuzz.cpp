// Feeds arbitrary bytes as an IRDx file: it is recognised, loaded and used as a program would,
// saved again, updated in place, and played as a sequence.
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/KaloSqDIAS.h"
#include "kalo/formats/avio_dias/KaloTypeDIAS.h"
#include "kalo/fuzz/FuzzInput.h"
#include "kalo/fuzz/UseThermogram.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Takes one input down two routes over the same file on disk: first as a single thermogram through
// the type registered under CKaloTypeDIASx::kId, then as a sequence through the CKaloSqDIASx
// factory. The routes share no objects, only the path. When the first route loads the input, it
// ends by updating that file, so the sequence route then reads the updated file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quarnet;
    const std::string& dir = fuzz::ProgramWorkDir("irdx_fuzz");
    const std::string path = dir + "/input.irdx";
    const std::string copy = dir + "/saved.irdx";
    fuzz::WriteInput(path, data, size);
    if (CKaloType* type = CKalo::GetType(CKaloTypeDIASx::kId))
    {
        auto thermo = CThermo::Create();
        BOOL loaded = FALSE;
        {
            // This scope ends before UpdateFileParameters works on the same path by name, so this
            // handle is closed by then.
            CFile file;
            if (file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary))
            {
                fuzz::Attempt([&] { type->IsThermoPicture(file, 0); });
                // Recognition may have moved the file position, and Load has to start at the first
                // byte. Its verdict is ignored.
                file.SeekToBegin();
                loaded = type->Load(thermo, file, CKaloType::lfPixels);
            }
        }
        if (loaded)
        {
            fuzz::UseThermogram(thermo);
            {
                CFile out;
                if (out.Open(copy.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
                    type->Save(thermo, out, nullptr);
            }
            type->UpdateFileParameters(thermo, CString(path.c_str()));
        }
    }
    fuzz::Attempt([&] { CKaloSqDIASx::factory().IsSequenceFile(path.c_str()); });
    fuzz::Attempt(
        [&]
        {
            CRefcountPtr<CKaloSq> sequence = CKaloSqDIASx::factory().Create(path.c_str());
            const size_t count = sequence->GetFrameCount();
            // At most four frames are read: a count of 10 gives frames 0 to 3, a count of 2 gives
            // 0 and 1.
            for (size_t i = 0; i < count && i < 4; ++i)
            {
                auto thermo = CThermo::Create();
                fuzz::Attempt(
                    [&]
                    {
                        sequence->ReadFrame(i, thermo, CKaloType::lfPixels);
                        fuzz::UseThermogram(thermo);
                    });
            }
        });
    std::remove(path.c_str());
    std::remove(copy.c_str());
    return 0;
}
