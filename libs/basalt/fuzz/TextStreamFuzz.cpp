// Feeds arbitrary text to the key/value text reader.
#include "FuzzWalk.h"
#include "basalt/IStreamText.h"

#include <cstdint>
#include <string>

// Reads the text from memory, with no file; Exercise handles failures of its own reading passes,
// so the handler here mainly covers opening.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try
    {
        quarnet::CIStreamText in;
        in.OpenFromString(CString(text), "fuzz");
        quarnet::fuzz::Exercise(in);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return 0;
}
