// Feeds arbitrary bytes as a thermogram document stream to the reader of its preview pictures:
// the first, the second and a missing picture, each tested and loaded; every picture that loads
// is read whole, as drawing it would.
#include "basalt/DIBWrapper.h"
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
    return quarnet::fuzz::ProgramWorkDir("stream_preview_fuzz");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = WorkDir() + "/document.zvk";
    quarnet::fuzz::WriteInput(path, data, size);
    quarnet::CVisualTypeZVKI previews;
    for (const char* picture : {"", ",1", ",7"})
    {
        const CString source((path + picture).c_str());
        try
        {
            if (!previews.IsVisual(source))
                continue;
            std::unique_ptr<quarnet::CDIBWrapper> dib(previews.Load(source));
            quarnet::fuzz::UseBitmap(dib.get());
        }
        catch (CException* e)
        {
            e->Delete();
        }
    }
    std::remove(path.c_str());
    return 0;
}
