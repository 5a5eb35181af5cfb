/*
 * Reads items made of an 8-byte header (kind, then length) and a payload. The record methods all
 * go through ReadItem, which checks the item, leaves it in m_buffer, m_kind and m_length, and
 * decodes text; ReadValue also unpacks packed kinds. ReadBytes beneath them serves either the
 * caller's file directly or an own file through a read-ahead block. Data handed out points into
 * buffers of the stream and holds only until the next read.
 */
#include "basalt/IStreamBinary.h"

#include "win/CodePage.h"
#include "win/Exception.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace quarnet
{

namespace
{
constexpr size_t kReadAhead = 64 * 1024;
}

CIStreamBinary::CIStreamBinary(CFile* file) : m_file(file), m_fileLength(file->GetLength()) {}

// m_ownFile is declared before m_file and m_fileLength, so it is open by the time its length is
// taken.
CIStreamBinary::CIStreamBinary(const char* path)
    : m_ownFile(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary), m_file(&m_ownFile),
      m_fileLength(m_ownFile.GetLength()), m_readAhead(true)
{
}

CString CIStreamBinary::GetPath() const
{
    return m_file->GetFilePath();
}

uint64_t CIStreamBinary::Tell() const
{
    if (!m_readAhead)
        return m_file->GetPosition();
    // The file itself stands behind the whole block, so the unread part is subtracted: after a
    // 12-byte item from a first block of 65536 bytes this is 65536 - 65524 = 12.
    return m_filePosition - (m_aheadEnd - m_aheadPos);
}

void CIStreamBinary::Seek(uint64_t offset)
{
    // The buffered bytes belong to the old position and must not be served after the move.
    m_aheadPos = m_aheadEnd = 0;
    m_reachedFileEnd = false;
    Check(offset <= uint64_t(std::numeric_limits<LONGLONG>::max()));
    m_filePosition = m_file->Seek(static_cast<LONGLONG>(offset), CFile::begin);
}

// Buffered bytes go out first, then the rest comes from the file. With 40 bytes buffered, a
// request for 100 copies 40, refills the block and copies 60; a request for 100000 copies 40 and
// reads 99960 straight into the caller's memory.
size_t CIStreamBinary::ReadBytes(void* data, size_t count)
{
    auto* out = static_cast<unsigned char*>(data);
    size_t done = 0;
    while (done < count)
    {
        if (m_aheadPos < m_aheadEnd)
        {
            const size_t n = std::min(count - done, m_aheadEnd - m_aheadPos);
            std::memcpy(out + done, m_ahead.data() + m_aheadPos, n);
            m_aheadPos += n;
            done += n;
            continue;
        }
        const size_t want = count - done;
        // A shared file must never be read ahead, since its position has to stay right behind the
        // last item. Large requests skip the block to save a copy.
        if (!m_readAhead || want >= kReadAhead)
        {
            // Read takes a UINT count, so huge requests go in pieces of at most 1 GiB.
            const UINT n = m_file->Read(out + done, static_cast<UINT>(std::min<size_t>(want, 1u << 30)));
            if (n == 0)
                break;
            done += n;
            m_filePosition += n;
            continue;
        }
        m_ahead.resize(kReadAhead);
        m_aheadPos = 0;
        m_aheadEnd = m_file->Read(m_ahead.data(), static_cast<UINT>(kReadAhead));
        m_filePosition += m_aheadEnd;
        if (m_aheadEnd == 0)
            break;
    }
    return done;
}

int CIStreamBinary::ReadItem()
{
    int32_t header[2];
    const size_t got = ReadBytes(header, 8);
    m_reachedFileEnd = got == 0;
    if (got == 0)
        return 0;
    // No bytes at all is a regular end; 1 to 7 bytes is a header cut short.
    Check(got == 8);
    // A negative kind turns into a huge unsigned number in the test below and is refused with the
    // unknown ones.
    const int kind = header[0];
    const int length = header[1];

    // The payload must be in the file before memory is taken for it. Small items are simply read
    // (a short read is caught below); a large one is checked against what is left of the file,
    // which may have grown since the stream was made (a stream that reads what it writes).
    bool valid = length >= 0 && static_cast<unsigned>(kind) <= e_PackedZlib;
    if (valid && length > 0 && (uint64_t(length) > m_fileLength || size_t(length) > kReadAhead))
    {
        uint64_t at = Tell();
        // The min keeps the unsigned subtraction from wrapping when the file has grown past the
        // old length: with 100 recorded and the position at 150, 0 bytes seem left, so the length
        // is taken again.
        if (uint64_t(length) > m_fileLength - std::min<uint64_t>(m_fileLength, at))
            m_fileLength = m_file->GetLength();
        valid = uint64_t(length) <= m_fileLength - std::min<uint64_t>(m_fileLength, at);
    }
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
        default:
            break;
        }
    }
    Check(valid);
    // The sum is made in size_t because a length of INT_MAX plus one would overflow an int. The
    // buffer only grows, and growing may move it.
    if (m_buffer.size() < size_t(length) + 1)
        m_buffer.resize(size_t(length) + 1);
    Check(ReadBytes(m_buffer.data(), size_t(length)) == size_t(length));
    m_kind = kind;
    m_length = length;
    if ((kind == e_String || kind == e_RecordName) && length > 0)
        DecodeText();
    return 1;
}

void CIStreamBinary::DecodeText()
{
    // The closing zero keeps strlen, and the CString made from a record name, inside the item.
    Check(m_buffer[size_t(m_length) - 1] == 0);
    const char* text = reinterpret_cast<const char*>(m_buffer.data());
    const size_t narrow = std::strlen(text);
    // For the bytes FF FE 41 00 00 00 strlen gives 3, so the item is taken as UTF-16; it becomes
    // "A" with m_length 2.
    if (narrow > 2 && m_buffer[0] == 0xFF && m_buffer[1] == 0xFE)
    {
        // UTF-16LE after the byte-order mark, up to its first zero unit.
        std::u16string wide;
        for (size_t i = 2; i + 1 < size_t(m_length); i += 2)
        {
            const char16_t unit = static_cast<char16_t>(m_buffer[i] | m_buffer[i + 1] << 8);
            if (unit == 0)
                break;
            wide += unit;
        }
        std::string converted;
        if (!wide.empty())
        {
            const int need = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                                 nullptr, nullptr);
            if (need > 0)
            {
                converted.resize(static_cast<size_t>(need));
                WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), converted.data(), need,
                                    nullptr, nullptr);
            }
        }
        converted.resize(std::strlen(converted.c_str()));
        // A multi-byte code page can need more room than the two bytes per unit of the source.
        if (m_buffer.size() < converted.size() + 1)
            m_buffer.resize(converted.size() + 1);
        std::memcpy(m_buffer.data(), converted.c_str(), converted.size() + 1);
        m_length = static_cast<int>(converted.size()) + 1;
    }
    else
    {
        // Text ends at its first zero: a 6-byte item holding "ab", zero, "cd", zero gets length 3.
        m_length = static_cast<int>(narrow) + 1;
    }
}

int CIStreamBinary::BeginRecordIn(CString& name)
{
    // ReadItem has to be tested first: at the file's end m_kind still holds the previous item's
    // kind. An end marker is consumed here, which moves the reader back out to the enclosing
    // level.
    if (!ReadItem() || m_kind == e_CompositeEnd)
        return 0;
    Check(m_kind == e_RecordName);
    name = m_length > 0 ? CString(reinterpret_cast<const char*>(m_buffer.data())) : CString();
    return 1;
}

// Call it after BeginRecordIn, with the value still unread. A plain value leaves depth at 0 and
// ends the loop after one item; a composite runs until its own end marker brings depth back to 0,
// passing nested names and values on the way.
void CIStreamBinary::SkipRecord()
{
    int depth = 0;
    while (ReadItem())
    {
        if (m_kind == e_CompositeBegin)
            ++depth;
        else if (m_kind == e_CompositeEnd)
            --depth;
        if (depth == 0)
            return;
    }
}

void CIStreamBinary::BeginCompositeIn()
{
    Check(ReadItem() && m_kind == e_CompositeBegin);
}

void CIStreamBinary::ReadValue(int& kind, const void*& data, int& length)
{
    Check(ReadItem());
    if (m_kind >= e_PackedRaw)
    {
        // What a packed value may unpack to follows the size of the file it comes from.
        const uint64_t most = std::max<uint64_t>(m_fileLength, 1);
        // Dividing before comparing avoids overflow in the multiplication; the cap is the smaller
        // of the fixed limit and the file size times the allowed expansion.
        const size_t cap = most > CPackedBlock::kMaxUnpackedSize / CPackedBlock::kMaxExpansionOfInput
                               ? CPackedBlock::kMaxUnpackedSize
                               : static_cast<size_t>(most) * CPackedBlock::kMaxExpansionOfInput;
        Check(m_packed.Unpack(m_kind - e_PackedRaw, m_buffer.data(), m_length, cap));
        kind = e_Binary;
        data = m_packed.GetSize() > 0 ? m_packed.GetData() : nullptr;
        length = m_packed.GetSize();
        return;
    }
    // The begin marker is already consumed here, so the caller goes on with BeginRecordIn, not
    // BeginCompositeIn.
    kind = m_kind == e_CompositeBegin ? int(e_Composite) : m_kind;
    data = m_length > 0 ? m_buffer.data() : nullptr;
    length = m_length;
}

void CIStreamBinary::GetPosition(CRefcountPtr<IStreamPosition>& position) const
{
    position = new CStreamBinaryPosition(Tell());
}

void CIStreamBinary::SetPosition(IStreamPosition* position)
{
    auto* mine = dynamic_cast<CStreamBinaryPosition*>(position);
    // A null position, or one made by another kind of stream, fails here.
    Check(mine != nullptr);
    Seek(mine->m_offset);
}

} // namespace quarnet
