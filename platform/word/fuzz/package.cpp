// Fuzz target of the .docx reader: the input is the bytes of a package. Whatever they hold,
// reading either fails with a PackageError or gives a document that writes out and reads back.
#include "word/Package.h"
#include "word/Model.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try
    {
        auto document = quarnet::word::ReadDocx(bytes);
        document->Sections();
        quarnet::word::Document::Fields(document->main, 0, document->main.Length());
        quarnet::word::Document::Tables(document->main, 0, document->main.Length(), 1);
        const std::string written = quarnet::word::WriteDocx(*document, false);
        quarnet::word::ReadDocx(written);
    }
    catch (const quarnet::word::PackageError&)
    {
    }
    return 0;
}
