// Feeds arbitrary bytes to a report clipart as the stream the word processor keeps it in
// (IPersistStreamInit::Load): a damaged stream is refused, never a crash; whatever loads must
// save, load into a new clipart and save again to the same bytes.
#include "skandor_addin/content/ReportClipart.h"

#include "com/HGlobal.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
using namespace quarnet;

CComPtr<::IStream> StreamOf(const void* data, size_t size)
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

CComPtr<IPersistStreamInit> NewClipart()
{
    CComPtr<IPersistStreamInit> clipart;
    if (FAILED(com::CreateComObject<CComReportClipart>(nullptr, IID_IPersistStreamInit,
                                                        reinterpret_cast<void**>(&clipart))))
        std::abort();
    return clipart;
}

std::string Saved(IPersistStreamInit* clipart)
{
    CComPtr<::IStream> stream = StreamOf(nullptr, 0);
    if (clipart->Save(stream, TRUE) != S_OK)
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
    CComPtr<IPersistStreamInit> first = NewClipart();
    const HRESULT hr = first->Load(StreamOf(data, size));
    if (hr != S_OK)
    {
        if (hr != E_FAIL && hr != E_OUTOFMEMORY)
            std::abort();
        return 0;
    }
    const std::string written = Saved(first);
    CComPtr<IPersistStreamInit> second = NewClipart();
    if (second->Load(StreamOf(written.data(), written.size())) != S_OK || Saved(second) != written)
        std::abort();
    return 0;
}
