/*
 * Stores records in a COM stream as a flat run of items, each a 32-bit kind, a 32-bit payload
 * length and the payload. The record reads go through ReadItem, which checks an item and leaves it
 * in m_kind, m_length and m_buffer, where the next item overwrites it; the writes go through
 * WriteItem. Reading and writing move the same seek pointer, so SeekBegin is needed before reading
 * back what was just written. A composite carries no size: its extent shows only from matching
 * begin and end items.
 */
#include "basalt/StreamMemory.h"

#include "win/Exception.h"

#include <algorithm>
#include <cstring>

namespace quarnet
{

namespace
{
// HRESULT_FROM_WIN32(ERROR_INVALID_DATA)
constexpr SCODE kInvalidData = static_cast<SCODE>(0x8007000DL);

[[noreturn]] void ThrowInvalidData()
{
    AfxThrowOleException(kInvalidData);
}
} // namespace

CStreamMemory::CStreamMemory(HGLOBAL memory, int ownsMemory) : m_ownsMemory(ownsMemory)
{
    // FALSE leaves the memory block to this class: releasing the stream does not free it, the
    // destructor does when m_ownsMemory is set.
    const HRESULT hr = CreateStreamOnHGlobal(memory, FALSE, &m_stream);
    if (FAILED(hr))
    {
        // A constructor that throws gets no destructor call, so an owned block must be freed here.
        if (ownsMemory && memory != nullptr)
            GlobalFree(memory);
        m_stream = nullptr;
        AfxThrowOleException(hr);
    }
}

CStreamMemory::CStreamMemory(::IStream* stream) : m_ownsMemory(FALSE)
{
    if (stream == nullptr)
        AfxThrowOleException(E_POINTER);
    m_stream = stream;
    m_stream->AddRef();
}

CStreamMemory::~CStreamMemory()
{
    if (m_stream == nullptr)
        return;
    if (m_ownsMemory)
    {
        // The handle is asked from the stream, and before Release, since a stream created on a
        // null handle has allocated a block of its own.
        HGLOBAL block = nullptr;
        if (SUCCEEDED(GetHGlobalFromStream(m_stream, &block)) && block != nullptr)
            GlobalFree(block);
    }
    m_stream->Release();
}

uint64_t CStreamMemory::Tell() const
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER at{};
    const HRESULT hr = m_stream->Seek(zero, STREAM_SEEK_CUR, &at);
    if (FAILED(hr))
        AfxThrowOleException(hr);
    return at.QuadPart;
}

uint64_t CStreamMemory::GetSize() const
{
    STATSTG st{};
    const HRESULT hr = m_stream->Stat(&st, STATFLAG_NONAME);
    if (FAILED(hr))
        AfxThrowOleException(hr);
    return st.cbSize.QuadPart;
}

void CStreamMemory::ReadExact(void* data, ULONG count)
{
    ULONG got = 0;
    const HRESULT hr = m_stream->Read(data, count, &got);
    if (FAILED(hr))
        AfxThrowOleException(hr);
    if (got != count)
        ThrowInvalidData();
}

bool CStreamMemory::ReadItem()
{
    int32_t header[2];
    ULONG got = 0;
    HRESULT hr = m_stream->Read(&header[0], 4, &got);
    if (FAILED(hr))
        AfxThrowOleException(hr);
    // No byte at all is the regular end of the stream, while 1 to 3 bytes are a cut-off header.
    // Hence the kind is read apart from the length.
    if (got == 0)
        return false;
    if (got != 4)
        ThrowInvalidData();
    ReadExact(&header[1], 4);
    const int kind = header[0];
    const int length = header[1];
    // The cast turns negative kinds, e_Composite (-1) among them, into large numbers that fail the
    // test; the packed kinds 10 to 12 fail it too.
    bool valid = static_cast<unsigned>(kind) <= e_CompositeEnd && length >= 0;
    if (valid)
    {
        switch (kind)
        {
        case e_Nothing:
        case e_CompositeBegin:
        case e_CompositeEnd:
            valid = length == 0;
            break;
        case e_Bool:
        case e_Int:
            valid = length == 4;
            break;
        case e_Double:
            valid = length == 8;
            break;
        // The bytes left are size minus position, or 0 when the position lies past the end: with
        // size 100 and position 40, a length of 61 is refused.
        default:
            // The payload must be there before memory is taken for it.
            valid = uint64_t(length) <= GetSize() - std::min(GetSize(), Tell());
            break;
        }
    }
    if (!valid)
        ThrowInvalidData();
    // The buffer only grows here, so m_length, not its size, tells how many bytes belong to the
    // item.
    if (m_buffer.size() < size_t(length))
        m_buffer.resize(size_t(length));
    if (length > 0)
        ReadExact(m_buffer.data(), static_cast<ULONG>(length));
    m_kind = kind;
    m_length = length;
    return true;
}

int CStreamMemory::BeginRecordIn(CString& name)
{
    if (!ReadItem() || m_kind == e_CompositeEnd)
        return 0;
    if (m_kind != e_RecordName)
        ThrowInvalidData();
    const char* text = reinterpret_cast<const char*>(m_buffer.data());
    name = m_length > 0 ? CString(text, static_cast<int>(strnlen(text, size_t(m_length)))) : CString();
    return 1;
}

void CStreamMemory::SkipRecord()
{
    int depth = 0;
    while (ReadItem())
    {
        if (m_kind == e_CompositeBegin)
            ++depth;
        else if (m_kind == e_CompositeEnd)
            --depth;
        // A plain value leaves depth at 0 and ends the loop after one item. For a composite, the
        // items begin, name, int, end give depths 1, 1, 1, 0.
        if (depth == 0)
            return;
    }
}

void CStreamMemory::BeginCompositeIn()
{
    if (!ReadItem() || m_kind != e_CompositeBegin)
        ThrowInvalidData();
}

void CStreamMemory::ReadValue(int& kind, const void*& data, int& length)
{
    if (!ReadItem())
        ThrowInvalidData();
    kind = m_kind == e_CompositeBegin ? int(e_Composite) : m_kind;
    data = m_length > 0 ? m_buffer.data() : nullptr;
    length = m_length;
}

void CStreamMemory::GetPosition(CRefcountPtr<IStreamPosition>& position) const
{
    position = new CStreamMemoryPosition(Tell());
}

void CStreamMemory::SetPosition(IStreamPosition* position)
{
    // The cast gives null for a null position or one of another class, and Check then throws.
    auto* mine = dynamic_cast<CStreamMemoryPosition*>(position);
    Check(mine != nullptr);
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(mine->m_offset);
    const HRESULT hr = m_stream->Seek(to, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr))
        AfxThrowOleException(hr);
}

void CStreamMemory::WriteItem(int kind, const void* data, int length)
{
    // An int thus takes 12 bytes: 8 of header and 4 of payload.
    const int32_t header[2] = {kind, length};
    ULONG written = 0;
    HRESULT hr = m_stream->Write(header, sizeof header, &written);
    if (SUCCEEDED(hr) && length > 0)
        hr = m_stream->Write(data, static_cast<ULONG>(length), &written);
    if (FAILED(hr))
        AfxThrowOleException(hr);
}

void CStreamMemory::BeginRecordOut(const char* name)
{
    const char* text = name ? name : "";
    WriteItem(e_RecordName, text, static_cast<int>(std::strlen(text)) + 1);
}

void CStreamMemory::BeginCompositeOut()
{
    WriteItem(e_CompositeBegin, nullptr, 0);
}

void CStreamMemory::EndCompositeOut()
{
    WriteItem(e_CompositeEnd, nullptr, 0);
}

void CStreamMemory::WriteValue(int kind, const void* data, int length, int /*packHint*/)
{
    // A missing value is written as zeros (or an empty text), so that the item keeps the length
    // its kind demands and the stream stays readable.
    static const unsigned char zeros[8] = {};
    switch (kind)
    {
    case e_Nothing:
        WriteItem(e_Nothing, nullptr, 0);
        break;
    case e_Bool:
    case e_Int:
        WriteItem(kind, data ? data : zeros, 4);
        break;
    case e_Double:
        // The length argument is ignored here: for a double it means digits, and ReadItem demands
        // 8 bytes.
        WriteItem(kind, data ? data : zeros, 8);
        break;
    case e_String:
    {
        const char* text = data ? static_cast<const char*>(data) : "";
        WriteItem(kind, text, static_cast<int>(std::strlen(text)) + 1);
        break;
    }
    case e_Binary:
        WriteItem(kind, data, data && length > 0 ? length : 0);
        break;
    default:
        break;
    }
}

void CStreamMemory::SeekBegin()
{
    LARGE_INTEGER zero{};
    const HRESULT hr = m_stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr))
        AfxThrowOleException(hr);
}

HGLOBAL CStreamMemory::GetHGlobal(int detach)
{
    HGLOBAL block = nullptr;
    const HRESULT hr = GetHGlobalFromStream(m_stream, &block);
    if (FAILED(hr))
        AfxThrowOleException(hr);
    // From here on the caller must free the block; the stream still works on it while this object
    // lives.
    if (detach)
        m_ownsMemory = FALSE;
    return block;
}

} // namespace quarnet
