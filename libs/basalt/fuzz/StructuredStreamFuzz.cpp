// Feeds arbitrary bytes to the structured frame reader (it reads files by path).
#include "FuzzWalk.h"
#include "basalt/IStreamS.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// A fresh name in the temporary folder ($TMPDIR, else /tmp) for each input, made and taken by
// mkstemp so no other process can claim it.
std::string ScratchFile()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/quarnet-fuzz-structured-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return std::string();
    close(fd);
    return name;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = ScratchFile();
    if (path.empty())
        return 0;
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    try
    {
        quarnet::CIStreamS in(path.c_str());
        for (size_t i = 0; i <= in.GetFrameCount() && i < 64; ++i)
        {
            try
            {
                in.SelectFrame(i);
                quarnet::fuzz::Walk(in);
            }
            catch (CException* e)
            {
                e->Delete();
            }
        }
    }
    catch (CException* e)
    {
        e->Delete();
    }
    // Removed after every input: libFuzzer never says which input is the last.
    std::remove(path.c_str());
    return 0;
}
