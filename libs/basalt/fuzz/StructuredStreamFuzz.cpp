// Feeds arbitrary bytes to the structured frame reader (it reads files by path).
#include "FuzzWalk.h"
#include "basalt/IStreamS.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
std::string ScratchFile()
{
    static const std::string path = []
    {
        char name[] = "/tmp/quarnet-fuzz-structured-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return std::string(name);
    }();
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = ScratchFile();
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
    if (data == nullptr)
        std::remove(path.c_str());
    return 0;
}
