/*
 * Turns record names, composite marks and values into length-prefixed items and sends them to a
 * file, either its own or the caller's. The Out methods and WriteValue go through WriteItem, which
 * puts an 8-byte header before the payload. Each item is handed to the file within the call, so
 * items follow call order, and nothing here checks that composite begins and ends match.
 */
#include "basalt/OStreamBinary.h"

#include <cstring>

namespace quarnet
{

namespace
{
// Items up to this size go to the file in one write with their header.
constexpr size_t kJoinedWrite = 64 * 1024;
} // namespace

COStreamBinary::COStreamBinary(CFile* file) : m_file(file) {}

COStreamBinary::COStreamBinary(const char* path, UINT openFlags)
    : m_ownFile(path, openFlags | CFile::typeBinary), m_file(&m_ownFile)
{
}

CString COStreamBinary::GetPath() const
{
    return m_file->GetFilePath();
}

void COStreamBinary::WriteItem(int kind, const void* data, int length)
{
    // A null pointer or a negative length becomes an empty payload, so the length in the header
    // agrees with the bytes that follow.
    const size_t n = length > 0 && data ? static_cast<size_t>(length) : 0;
    const int32_t header[2] = {kind, static_cast<int32_t>(n)};
    // A payload of 65536 bytes still takes one write of 65544; one byte more takes two writes and
    // spares the copy into m_scratch.
    if (n <= kJoinedWrite)
    {
        m_scratch.resize(8 + n);
        std::memcpy(m_scratch.data(), header, 8);
        if (n > 0)
            std::memcpy(m_scratch.data() + 8, data, n);
        m_file->Write(m_scratch.data(), static_cast<UINT>(m_scratch.size()));
    }
    else
    {
        m_file->Write(header, 8);
        m_file->Write(data, static_cast<UINT>(n));
    }
}

void COStreamBinary::BeginRecordOut(const char* name)
{
    const char* text = name ? name : "";
    // The length counts the terminating zero, so "ab" is an item of length 3 and a missing name
    // one of length 1.
    WriteItem(e_RecordName, text, static_cast<int>(std::strlen(text)) + 1);
}

void COStreamBinary::BeginCompositeOut()
{
    WriteItem(e_CompositeBegin, nullptr, 0);
}

void COStreamBinary::EndCompositeOut()
{
    WriteItem(e_CompositeEnd, nullptr, 0);
}

void COStreamBinary::WriteValue(int kind, const void* data, int length, int packHint)
{
    // A missing value is written as zeros (or an empty text), so the item keeps the length its
    // kind demands and the file stays readable.
    static const unsigned char zeros[8] = {};
    switch (kind)
    {
    case e_Nothing:
        WriteItem(e_Nothing, nullptr, 0);
        break;
    case e_Bool:
    case e_Int:
        // The length argument is ignored here, so data must point to at least 4 readable bytes.
        WriteItem(kind, data ? data : zeros, 4);
        break;
    case e_Double:
        WriteItem(kind, data ? data : zeros, 8);
        break;
    case e_String:
    {
        const char* text = data ? static_cast<const char*>(data) : "";
        WriteItem(kind, text, static_cast<int>(std::strlen(text)) + 1);
        break;
    }
    case e_Binary:
    {
        const int n = data && length > 0 ? length : 0;
        if (packHint == e_PackNone)
            m_packed.PackRaw(data, n);
        else if (packHint == e_PackZlib)
            m_packed.PackZlib(data, n);
        else
            m_packed.Pack16(data, n);
        WriteItem(e_PackedRaw + m_packed.GetMethod(), m_packed.GetData(), m_packed.GetSize());
        break;
    }
    default:
        break;
    }
}

} // namespace quarnet
