// Feeds arbitrary bytes as a candid sequence to the recognition, the first-frame load and the
// reader, frame by frame, with and without pixels and photos.
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/KaloSqCandid.h"
#include "win/Exception.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <unistd.h>

namespace
{
// One temporary folder per process, serving as QUARNET_ROOT too, so nothing outside it is read.
const std::string& WorkDir()
{
    static const std::string dir = []
    {
        char pattern[] = "/tmp/candid_sequence_fuzz_XXXXXX";
        const char* made = mkdtemp(pattern);
        std::string path = made ? made : "/tmp";
        setenv("QUARNET_ROOT", path.c_str(), 1);
        quarnet::test::RegisterTestTypes(true);
        return path;
    }();
    return dir;
}

template <class F> void Attempt(F&& f)
{
    try
    {
        f();
    }
    catch (CException* e)
    {
        e->Delete();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = WorkDir() + "/sequence.irs";
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const CString source(path.c_str());
    quarnet::CKaloSqCandid::factory& factory = quarnet::GetKaloSqCandidFactory();
    Attempt([&] { factory.IsSequenceFile(source); });
    Attempt(
        [&]
        {
            auto thermo = quarnet::CThermo::Create();
            factory.LoadFirstFrame(source, thermo, 3);
        });
    Attempt(
        [&]
        {
            quarnet::CRefcountPtr<quarnet::CKaloSq> sq = factory.Create(source);
            auto thermo = quarnet::CThermo::Create();
            const size_t n = sq->GetFrameCount() < 32 ? sq->GetFrameCount() : 32;
            for (size_t i = 0; i <= n; ++i)
                Attempt([&] { sq->ReadFrame(i, thermo, i % 3 == 0 ? 0u : 3u); });
        });
    return 0;
}
