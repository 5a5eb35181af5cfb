// Feeds arbitrary bytes to the AVI reader as a file: opening, every video stream and every
// frame position it announces (bounded) must either work or throw the reader's exception.
#include "basalt/AviManager.h"

#include "win/Exception.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Puts the input in a temporary file, since the reader is given a path, then asks for up to four
// video streams and reads frames from each into one reused buffer. Exceptions are caught per
// frame, per stream and around the whole reader, so a bad frame does not end its stream and a bad
// stream does not keep the next index from being tried.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/quarnet_avi_fuzz_XXXXXX";
    char* path = name.data();
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    size_t written = 0;
    while (written < size)
    {
        // write may take fewer bytes than asked, so the rest is offered again; on an error the
        // shorter file is tested as it stands.
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    close(fd);
    try
    {
        quarnet::AviManager manager{CString(path)};
        for (int index = 0; index < 4; ++index)
        {
            quarnet::CRefcountPtr<quarnet::AviVideoInputStream> stream;
            try
            {
                if (!manager.GetVideoStream(index, &stream))
                    break;
                std::vector<unsigned char> buffer;
                const int first = stream->GetFirstFrame();
                // With first 0 and 3 frames the loop reads positions -1 to 3, one outside each
                // end; with 1000 frames it stops at 64.
                const int last = first + std::min(stream->GetFrameCount(), 64);
                for (int position = first - 1; position <= last; ++position)
                {
                    try
                    {
                        stream->ReadFrame(position, &buffer);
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
        }
    }
    catch (CException* e)
    {
        e->Delete();
    }
    unlink(path);
    return 0;
}
