// Feeds arbitrary bytes as a FLIR sequence (.seq and .fcf) to the sequence recognition, the first-frame load and the
// frame reader; every frame that loads is used as a program would.
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/KaloSqFlirFFF.h"
#include "kalo/fuzz/FuzzInput.h"
#include "kalo/fuzz/UseThermogram.h"
#include "kalo/types/Kalo.h"
#include "win/Exception.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
const std::string& WorkDir()
{
    // The folder is made once per process, so later calls, whatever their prefix, get the same
    // path.
    return quarnet::fuzz::ProgramWorkDir("flir_sequence_fuzz");
}

using quarnet::fuzz::Attempt;
} // namespace

namespace
{
// Runs one input through one factory. Recognition, first-frame load and frame reading each have
// their own Attempt, so a CException that ends one step still lets the next run.
void Exercise(quarnet::CKaloSqFlirFFF::factory& factory, const uint8_t* data, size_t size)
{
    // The factory supplies the extension, so the same bytes are written under a name that fits its
    // format.
    const std::string path = WorkDir() + "/sequence." + factory.GetExtension().GetString();
    quarnet::fuzz::WriteInput(path, data, size);
    const CString source(path.c_str());
    Attempt([&] { factory.IsSequenceFile(source); });
    Attempt(
        [&]
        {
            auto thermo = quarnet::CThermo::Create();
            if (factory.LoadFirstFrame(source, thermo, quarnet::CKalo::lfPixels))
                quarnet::fuzz::UseThermogram(thermo);
        });
    Attempt(
        [&]
        {
            quarnet::CRefcountPtr<quarnet::CKaloSq> sq = factory.Create(source);
            const size_t count = sq->GetFrameCount();
            volatile double interval = sq->GetFrameInterval();
            (void)interval;
            // The first frames, the last one and one past it.
            std::vector<size_t> frames;
            for (size_t i = 0; i < std::min<size_t>(count, 8); ++i)
                frames.push_back(i);
            // With 20 frames the list is 0 to 7, 19 and 20; with 8 it is 0 to 7 and 8, as the last
            // frame is already in. An empty sequence still tries frame 0.
            if (count > 8)
                frames.push_back(count - 1);
            frames.push_back(count);
            // The inner Attempt keeps a refused frame from ending the loop.
            for (size_t i : frames)
                Attempt(
                    [&]
                    {
                        auto thermo = quarnet::CThermo::Create();
                        // Even indexes ask for pixels and odd ones do not, so both ways of loading
                        // are run on one sequence.
                        if (sq->ReadFrame(i, thermo, i % 2 ? 0u : unsigned(quarnet::CKalo::lfPixels)))
                            quarnet::fuzz::UseThermogram(thermo);
                    });
        });
    std::remove(path.c_str());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Both factories live as long as the process and serve every input.
    static quarnet::CKaloSqFlirFFF::factory seq;
    static quarnet::CKaloSqFlirFFF::factory2 fcf;
    Exercise(seq, data, size);
    Exercise(fcf, data, size);
    return 0;
}
