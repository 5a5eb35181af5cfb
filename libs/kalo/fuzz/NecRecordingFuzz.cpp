// Feeds arbitrary bytes as a recording to the program's sequence reader, over every type the
// programs register: the reader is chosen as the program chooses it, and every frame (up to a
// bound) is read with its pixels and used as a program would. The seeds are short recordings of
// NEC SIT frames written by the sequence writer.
#include "kalo/core/Thermo.h"
#include "kalo/fuzz/FuzzInput.h"
#include "kalo/fuzz/UseThermogram.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloSq.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using quarnet::fuzz::Attempt;
    quarnet::fuzz::UseProgramLocale();
    const std::string path = quarnet::fuzz::ProgramWorkDir("nec_recording_fuzz") + "/recording.irs";
    quarnet::fuzz::WriteInput(path, data, size);
    Attempt(
        [&]
        {
            quarnet::CKaloSq::factory* factory = quarnet::CKaloSqManager::IsSequence(path.c_str());
            if (!factory)
                return;
            quarnet::CRefcountPtr<quarnet::CKaloSq> sequence = factory->Create(path.c_str());
            if (!sequence)
                return;
            const size_t count = sequence->GetFrameCount() < 64 ? sequence->GetFrameCount() : 64;
            auto thermo = quarnet::CThermo::Create();
            for (size_t i = 0; i <= count; ++i)
                Attempt(
                    [&]
                    {
                        if (sequence->ReadFrame(i, thermo, quarnet::CKalo::lfPixels))
                            quarnet::fuzz::UseThermogram(thermo);
                    });
        });
    std::remove(path.c_str());
    return 0;
}
