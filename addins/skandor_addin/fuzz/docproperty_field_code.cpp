// Feeds arbitrary bytes as the code of a DOCPROPERTY field: reading it must never fail, and a
// name it yields, written back as the add-in writes codes, must read back unchanged.
#include "skandor_addin/word/DocPropertyField.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quarnet;
    const CString code(reinterpret_cast<const char*>(data), int(size));
    CString name;
    if (!DocPropertyField::ParseFieldCode(code, name))
        return 0;
    // A name with a terminator inside is no text the word processor keeps.
    if (std::memchr(name.GetString(), 0, size_t(name.GetLength())) != nullptr)
        return 0;
    CString again;
    if (!DocPropertyField::ParseFieldCode("DOCPROPERTY " + DocPropertyField::QuoteName(name) + " \\* MERGEFORMAT",
                                          again) ||
        again != name)
        std::abort();
    return 0;
}
