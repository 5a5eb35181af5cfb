// Feeds arbitrary bytes as a file to the stream that reads and appends through one position:
// every record is read, a record is appended behind what was read, and the file is read again.
#include "FuzzWalk.h"
#include "basalt/IOStreamBinary.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/quarnet-fuzz-iostream-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return 0;
    close(fd);
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    try
    {
        quarnet::CIOStreamBinary both(path.c_str());
        quarnet::CRefcountPtr<quarnet::IStreamPosition> start;
        both.GetPosition(start);
        quarnet::fuzz::Walk(both);
        both.BeginRecordOut("appended");
        both.WriteInt(7);
        const unsigned char block[300] = {1, 2, 3};
        both.BeginRecordOut("block");
        both.WriteBin(block, sizeof block, quarnet::IOStream::e_PackDefault);
        both.SetPosition(start);
        quarnet::fuzz::Walk(both);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    std::remove(path.c_str());
    return 0;
}
