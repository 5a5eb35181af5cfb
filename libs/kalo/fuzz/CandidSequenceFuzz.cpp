// Feeds arbitrary bytes as a candid sequence to the recognition, the first-frame load and the
// reader, frame by frame, with and without pixels and photos; every frame that loads is used as a
// program would.
#include "kalo/core/Thermo.h"
#include "kalo/fuzz/FuzzInput.h"
#include "kalo/fuzz/UseThermogram.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/KaloSqCandid.h"
#include "win/Exception.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

namespace
{
const std::string& WorkDir()
{
    static const std::string dir = []
    {
        std::string path = quarnet::fuzz::MakeWorkDir("candid_sequence_fuzz");
        quarnet::test::RegisterTestTypes(true);
        return path;
    }();
    return dir;
}

using quarnet::fuzz::Attempt;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = WorkDir() + "/sequence.irs";
    quarnet::fuzz::WriteInput(path, data, size);
    const CString source(path.c_str());
    quarnet::CKaloSqCandid::factory& factory = quarnet::GetKaloSqCandidFactory();
    Attempt([&] { factory.IsSequenceFile(source); });
    Attempt(
        [&]
        {
            auto thermo = quarnet::CThermo::Create();
            if (factory.LoadFirstFrame(source, thermo, 3))
                quarnet::fuzz::UseThermogram(thermo);
        });
    Attempt(
        [&]
        {
            quarnet::CRefcountPtr<quarnet::CKaloSq> sq = factory.Create(source);
            auto thermo = quarnet::CThermo::Create();
            const size_t n = sq->GetFrameCount() < 32 ? sq->GetFrameCount() : 32;
            for (size_t i = 0; i <= n; ++i)
                Attempt(
                    [&]
                    {
                        if (sq->ReadFrame(i, thermo, i % 3 == 0 ? 0u : 3u))
                            quarnet::fuzz::UseThermogram(thermo);
                    });
        });
    return 0;
}
