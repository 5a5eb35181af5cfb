#pragma once
// The round trip of an object the word processor keeps in a stream (IPersistStreamInit): arbitrary
// bytes are loaded; a damaged stream is refused with E_FAIL or E_OUTOFMEMORY, never a crash;
// whatever loads must save, load into a new object and save again to the same bytes.

#include "com/HGlobal.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace quarnet::fuzz
{
inline CComPtr<::IStream> PersistFuzzStreamOf(const void* data, size_t size)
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

template <class Object> CComPtr<IPersistStreamInit> PersistFuzzNewObject()
{
    CComPtr<IPersistStreamInit> object;
    if (FAILED(com::CreateComObject<Object>(nullptr, IID_IPersistStreamInit, reinterpret_cast<void**>(&object))))
        std::abort();
    return object;
}

inline std::string PersistFuzzSaved(IPersistStreamInit* object)
{
    CComPtr<::IStream> stream = PersistFuzzStreamOf(nullptr, 0);
    if (object->Save(stream, TRUE) != S_OK)
        std::abort();
    STATSTG stat{};
    stream->Stat(&stat, 1);
    std::string bytes(size_t(stat.cbSize.QuadPart), '\0');
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    stream->Read(bytes.data(), ULONG(bytes.size()), nullptr);
    return bytes;
}

template <class Object> int PersistStreamRoundTrip(const uint8_t* data, size_t size)
{
    CComPtr<IPersistStreamInit> first = PersistFuzzNewObject<Object>();
    const HRESULT hr = first->Load(PersistFuzzStreamOf(data, size));
    if (hr != S_OK)
    {
        if (hr != E_FAIL && hr != E_OUTOFMEMORY)
            std::abort();
        return 0;
    }
    const std::string written = PersistFuzzSaved(first);
    CComPtr<IPersistStreamInit> second = PersistFuzzNewObject<Object>();
    if (second->Load(PersistFuzzStreamOf(written.data(), written.size())) != S_OK ||
        PersistFuzzSaved(second) != written)
        std::abort();
    return 0;
}
} // namespace quarnet::fuzz
