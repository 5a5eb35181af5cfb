// Fuzz target of the storage layout: the input is the bytes of a storage. Whatever it holds,
// opening it either fails with an error or gives a storage whose every element can be walked
// and read.
#include "com/Storage.h"
#include "com/HGlobal.h"

#include <cstdint>
#include <cstring>

namespace
{
// The caller keeps its reference to storage; Walk releases just the enumerator, the children and
// the streams it opened itself.
void Walk(IStorage* storage, int depth)
{
    IEnumSTATSTG* items = nullptr;
    // Depths 0 to 64 are enumerated and a call at 65 turns back at once, so nested storages cannot
    // recurse without bound. The depth test comes first, so no enumerator is left open then.
    if (depth > 64 || FAILED(storage->EnumElements(0, nullptr, 0, &items)))
        return;
    STATSTG stat{};
    ULONG fetched = 0;
    while (items->Next(1, &stat, &fetched) == S_OK && fetched == 1)
    {
        if (stat.type == STGTY_STORAGE)
        {
            IStorage* child = nullptr;
            if (SUCCEEDED(
                    storage->OpenStorage(stat.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &child)))
            {
                Walk(child, depth + 1);
                child->Release();
            }
        }
        else
        {
            IStream* stream = nullptr;
            if (SUCCEEDED(storage->OpenStream(stat.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream)))
            {
                unsigned char buffer[4096];
                ULONG got = 0;
                // A read that succeeds with zero bytes marks the end. The content is dropped,
                // since the reading itself is what is exercised.
                while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0)
                {
                }
                stream->Release();
            }
        }
        // Next allocates the name, and both open calls above use it, so it is freed last in each
        // round.
        CoTaskMemFree(stat.pwcsName);
    }
    items->Release();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr)
        return 0;
    // An empty input skips the copy but still goes on to be opened.
    if (size)
    {
        std::memcpy(GlobalLock(block), data, size);
        GlobalUnlock(block);
    }
    ILockBytes* bytes = nullptr;
    // TRUE hands the block over: it is freed with the last release of bytes.
    if (FAILED(CreateILockBytesOnHGlobal(block, TRUE, &bytes)))
        return 0;
    IStorage* storage = nullptr;
    if (SUCCEEDED(StgOpenStorageOnILockBytes(bytes, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage)))
    {
        Walk(storage, 0);
        storage->Release();
    }
    bytes->Release();
    return 0;
}
