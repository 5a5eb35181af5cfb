// Feeds arbitrary bytes as a ZIP archive to the archive reader and to the container over a file,
// extracting every entry as a reader of a packed document does, and to the inflating stream reader.
#include "basalt/ZipArchive.h"
#include "basalt/ZipContainer.h"
#include "basalt/ZipStream.h"
#include "win/Exception.h"
#include "win/File.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// Runs f and swallows a CException, which is thrown by pointer and so has to be freed with Delete.
// Any other exception type passes through and ends the run. Nested calls confine a failure to one
// entry: if entry 3 throws, the loop around it still goes on to entry 4.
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

// Reads every byte of an extracted entry, so a wrong length shows.
void Touch(const unsigned char* data, size_t size)
{
    unsigned sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += data[i];
    // The volatile store makes the sum observable; without it the optimizer could drop the loop
    // and with it the reads.
    volatile unsigned sink = sum;
    (void)sink;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<BYTE> bytes(data, data + size);
    Attempt(
        [&]
        {
            quarnet::CZipMemFile source(bytes.data(), bytes.size());
            quarnet::CZipArchive archive;
            archive.Open(source, quarnet::CZipArchive::zipOpenReadOnly);
            // At most 64 entries are extracted, which bounds the work one input can cause however
            // many entries its directory claims.
            const quarnet::ZIP_INDEX_TYPE count = std::min<quarnet::ZIP_INDEX_TYPE>(archive.GetCount(), 64);
            for (quarnet::ZIP_INDEX_TYPE i = 0; i < count; ++i)
                Attempt(
                    [&]
                    {
                        quarnet::CZipMemFile target;
                        if (archive.ExtractFile(i, target))
                            Touch(target.GetData(), static_cast<size_t>(target.GetLength()));
                    });
            archive.FindFile("image.bin");
            // Reached even after entries failed to extract, because the inner Attempt absorbs
            // their exceptions; one thrown by Open or FindFile skips it.
            archive.Close(quarnet::CZipArchive::afAfterException);
        });
    Attempt(
        [&]
        {
            // Declared before the container, so it is destroyed after the object that was given
            // its address.
            CMemFile file(bytes.empty() ? nullptr : bytes.data(), static_cast<UINT>(bytes.size()));
            quarnet::CZipContainer container(&file, 0);
            for (const char* name : {"content.xml", "image.bin", "a"})
                Attempt(
                    [&]
                    {
                        const int index = container.FindFile(name);
                        if (index < 0)
                            return;
                        std::vector<unsigned char> entry;
                        container.ReadFile(index, &entry);
                        Touch(entry.data(), entry.size());
                    });
            // These indexes come from no lookup, so ReadFile itself has to cope with negative and
            // far too large ones.
            for (int index : {0, 1, -1, 70000})
                Attempt(
                    [&]
                    {
                        std::vector<unsigned char> entry;
                        container.ReadFile(index, &entry);
                        Touch(entry.data(), entry.size());
                    });
        });
    Attempt(
        [&]
        {
            quarnet::ZipStreamReader reader(bytes.data(), bytes.size());
            std::vector<unsigned char> out(4096);
            // A small input can inflate enormously; 256 reads of 4096 bytes stop it at 1 MiB.
            for (int i = 0; i < 256; ++i)
            {
                size_t produced = 0;
                reader.Read(out.data(), out.size(), &produced);
                // The minimum keeps Touch inside the buffer even if the reader reports more than
                // it was given room for.
                Touch(out.data(), std::min(produced, out.size()));
                if (produced < out.size())
                    break;
            }
        });
    return 0;
}
