// Feeds arbitrary bytes to the earlier report system's placeholder as the stream the word
// processor keeps it in (IPersistStreamInit::Load, the key/value record or the earlier system's
// binary layout): a damaged stream is refused, never a crash; whatever loads must save, load into
// a new placeholder and save again to the same bytes.
#include "skandor_addin/content/LegacyPlaceHolder.h"

#include "com/HGlobal.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
CComPtr<::IStream> LegacyFuzzStreamOf(const void* data, size_t size)
{
    CComPtr<::IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream)
        std::abort();
    if (size > 0)
        stream->Write(data, ULONG(size), nullptr);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

CComPtr<IPersistStreamInit> LegacyFuzzNewPlaceHolder()
{
    CComPtr<IPersistStreamInit> holder;
    if (FAILED(quarnet::com::CreateComObject<SkandorLegacy542::CLegacyPlaceHolder>(nullptr, IID_IPersistStreamInit,
                                                                                   reinterpret_cast<void**>(&holder))))
        std::abort();
    return holder;
}

std::string LegacyFuzzSaved(IPersistStreamInit* holder)
{
    CComPtr<::IStream> stream = LegacyFuzzStreamOf(nullptr, 0);
    if (holder->Save(stream, TRUE) != S_OK)
        std::abort();
    STATSTG stat{};
    stream->Stat(&stat, 1);
    std::string bytes(size_t(stat.cbSize.QuadPart), '\0');
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    stream->Read(bytes.data(), ULONG(bytes.size()), nullptr);
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CComPtr<IPersistStreamInit> first = LegacyFuzzNewPlaceHolder();
    const HRESULT hr = first->Load(LegacyFuzzStreamOf(data, size));
    if (hr != S_OK)
    {
        if (hr != E_FAIL && hr != E_OUTOFMEMORY)
            std::abort();
        return 0;
    }
    const std::string written = LegacyFuzzSaved(first);
    CComPtr<IPersistStreamInit> second = LegacyFuzzNewPlaceHolder();
    if (second->Load(LegacyFuzzStreamOf(written.data(), written.size())) != S_OK || LegacyFuzzSaved(second) != written)
        std::abort();
    return 0;
}
