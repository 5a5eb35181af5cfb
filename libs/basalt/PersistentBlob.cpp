/*
 * Converts a persistent object to a byte vector and back through a memory stream, using Save and
 * LoadKnown so that the tag travels with the content. Stream exceptions end here and do not reach
 * the caller.
 */
#include "basalt/PersistentBlob.h"

#include "basalt/Persistent.h"
#include "basalt/StreamMemory.h"
#include "win/Exception.h"

#include <cstring>

namespace quarnet
{

namespace
{
constexpr uint64_t kMaxBlob = 1000000;
}

bool SavePersistentToBlob(const IPersistent* object, std::vector<unsigned char>& blob)
{
    if (object == nullptr)
        return false;
    try
    {
        CStreamMemory stream(nullptr, TRUE);
        object->Save(&stream);
        const uint64_t size = stream.GetSize();
        if (size < 1 || size > kMaxBlob)
            return false;
        HGLOBAL block = stream.GetHGlobal(FALSE);
        const void* bytes = GlobalLock(block);
        if (bytes == nullptr)
            return false;
        // The only place that changes blob, so the failures above leave it as it was.
        blob.assign(static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + size);
        GlobalUnlock(block);
        return true;
    }
    catch (CException* e)
    {
        e->Delete();
        return false;
    }
}

void LoadPersistentFromBlob(IPersistent* object, const std::vector<unsigned char>& blob)
{
    if (object == nullptr || blob.empty())
        return;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, blob.size());
    if (block == nullptr)
        return;
    void* bytes = GlobalLock(block);
    if (bytes != nullptr)
    {
        std::memcpy(bytes, blob.data(), blob.size());
        GlobalUnlock(block);
        try
        {
            // The stream lives only inside the try block, so it is gone before GlobalFree releases
            // the memory under it.
            CStreamMemory stream(block, FALSE);
            object->LoadKnown(&stream);
        }
        catch (CException* e)
        {
            // The caller gets no sign of the failure.
            e->Delete();
        }
    }
    GlobalFree(block);
}

} // namespace quarnet
