/*
 * Moves bytes between a file and a memory buffer for the archive's direction, and builds numbers,
 * texts and object graphs on top of Read and Write. Classes and objects share one numbering from
 * 1, which storing keeps in m_storeMap and loading rebuilds in m_loadMap with m_loadIsClass beside
 * it. The two sides must add entries at the same points, and loading must repeat the storing calls
 * in the same order and with the same types. Stored bytes reach the file when the buffer fills or
 * on Flush, Close or destruction. Bad data and use in the wrong direction leave through Throw,
 * which adds the file name.
 */
#include "afx/Archive.h"

#include "win/Exception.h"
#include "win/File.h"

#include <algorithm>
#include <cstring>

namespace
{
// The 16-bit tag before an object tells what follows: 0 is a null pointer, 1 to 0x7FFE an object
// already seen, 0x8001 to 0xFFFE a class already seen, and 0xFFFF a new class with schema and
// name. 0x7FFF announces a 32-bit index, whose top bit marks a class.
constexpr WORD kNullTag = 0;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr DWORD kBigClassTag = 0x80000000u;
// The limit keeps indexes clear of the top bit, which the long form needs for kBigClassTag.
constexpr UINT kMaxMapCount = 0x3FFFFFFE;
constexpr WORD kMaxClassName = 64;
constexpr size_t kFlushAt = 64 * 1024;
} // namespace

CArchive::CArchive(CFile* pFile, UINT nMode, int, void*) : m_pFile(pFile), m_nMode(nMode)
{
    if (m_pFile)
        m_strFileName = m_pFile->GetFilePath();
}

CArchive::~CArchive()
{
    // After Close or Abort nothing is left to flush, and a loading archive never writes.
    if (!m_closed && IsStoring() && !(m_nMode & bNoFlushOnDelete))
    {
        try
        {
            Flush();
        }
        catch (CException* e)
        {
            e->Delete(); // a destructor cannot report; Close reports failures to those who call it
        }
    }
}

void CArchive::Throw(int cause) const
{
    AfxThrowArchiveException(cause, m_strFileName);
}

BOOL CArchive::IsBufferEmpty() const
{
    return IsLoading() ? m_readPos >= m_readBuffer.size() : m_writeBuffer.empty();
}

// The schema can be taken once: the call resets it to -1, so a second call for the same object
// gets -1.
UINT CArchive::GetObjectSchema()
{
    const UINT schema = m_nObjectSchema;
    m_nObjectSchema = static_cast<UINT>(-1);
    return schema;
}

// Counts the unread part of the buffer and the unread part of the file. With a file of 10000
// bytes, 4096 of them buffered and 96 used, this is 4000 + 5904 = 9904.
ULONGLONG CArchive::Remaining() const
{
    const ULONGLONG buffered = m_readBuffer.size() - m_readPos;
    if (!m_pFile)
        return buffered;
    const ULONGLONG length = m_pFile->GetLength();
    const ULONGLONG pos = m_pFile->GetPosition();
    return buffered + (length > pos ? length - pos : 0);
}

void CArchive::CheckRemaining(ULONGLONG n)
{
    if (n > Remaining())
        Throw(CArchiveException::endOfFile);
}

UINT CArchive::Read(void* lpBuf, UINT nMax)
{
    if (!IsLoading())
        Throw(CArchiveException::writeOnly);
    auto* out = static_cast<char*>(lpBuf);
    UINT done = 0;
    // A request larger than the buffer is served in several rounds: from an empty buffer, 5000
    // bytes come as 4096 and then 904. A round that gets nothing from the file ends the loop with
    // a short count.
    while (done < nMax)
    {
        if (m_readPos >= m_readBuffer.size())
        {
            if (!m_pFile)
                break;
            m_readBuffer.resize(4096);
            const UINT got = m_pFile->Read(m_readBuffer.data(), static_cast<UINT>(m_readBuffer.size()));
            // Shrinking to what was read makes the buffer size the end of the valid bytes, which
            // the position is compared with everywhere else.
            m_readBuffer.resize(got);
            m_readPos = 0;
            if (got == 0)
                break;
        }
        const size_t n = std::min<size_t>(nMax - done, m_readBuffer.size() - m_readPos);
        std::memcpy(out + done, m_readBuffer.data() + m_readPos, n);
        m_readPos += n;
        done += static_cast<UINT>(n);
    }
    return done;
}

// Turns a short count into endOfFile. The bytes that were there are consumed by then and the
// target may be partly filled.
void CArchive::ReadExact(void* p, UINT n)
{
    if (Read(p, n) != n)
        Throw(CArchiveException::endOfFile);
}

void CArchive::Write(const void* lpBuf, UINT nMax)
{
    if (!IsStoring())
        Throw(CArchiveException::readOnly);
    m_writeBuffer.append(static_cast<const char*>(lpBuf), nMax);
    if (m_writeBuffer.size() >= kFlushAt)
        Flush();
}

void CArchive::Flush()
{
    if (IsStoring() && m_pFile && !m_writeBuffer.empty())
    {
        // The bytes leave the buffer before they are written, so if the file throws, a later
        // Flush, such as the one in the destructor, does not write them a second time. The clear
        // is needed because a moved-from string has no specified content.
        const std::string pending = std::move(m_writeBuffer);
        m_writeBuffer.clear();
        m_pFile->Write(pending.data(), static_cast<UINT>(pending.size()));
    }
}

void CArchive::Close()
{
    if (m_closed)
        return;
    // Flushing comes before the closed mark, so a failed write reaches the caller with the archive
    // still open. The file object itself is not closed here.
    Flush();
    m_closed = true;
}

// Drops what is still buffered. Blocks that an earlier Flush has written stay in the file.
void CArchive::Abort()
{
    m_writeBuffer.clear();
    m_closed = true;
}

// Writes neither a terminator nor a line break; a caller that wants ReadString to find the end of
// the line has to write the newline itself.
void CArchive::WriteString(LPCTSTR lpsz)
{
    if (lpsz)
        Write(lpsz, static_cast<UINT>(std::strlen(lpsz)));
}

BOOL CArchive::ReadString(CString& rString)
{
    rString.Empty();
    std::string line;
    char c;
    bool any = false;
    while (Read(&c, 1) == 1)
    {
        // Set before the newline test, so an empty line answers TRUE. The bytes "a\r\n\n" give
        // "a", then an empty text, then FALSE.
        any = true;
        if (c == '\n')
            break;
        line += c;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    rString = line.c_str();
    return any ? TRUE : FALSE;
}

// ---- numbers, little-endian at their own size

namespace
{
template <typename T> void Put(CArchive& ar, T v)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T)); // the machine is little-endian, as the layout
    ar.Write(bytes, sizeof(T));
}
} // namespace

// Defines the storing and loading operators for one type. The file holds no type mark, so a value
// must be loaded with a type of the same size as the one it was stored with.
#define AFX_ARCHIVE_NUMBER(T)                                                                                          \
    CArchive& CArchive::operator<<(T v)                                                                                \
    {                                                                                                                  \
        Put(*this, v);                                                                                                 \
        return *this;                                                                                                  \
    }                                                                                                                  \
    CArchive& CArchive::operator>>(T& v)                                                                               \
    {                                                                                                                  \
        if (!IsLoading())                                                                                              \
            Throw(CArchiveException::writeOnly);                                                                       \
        ReadExact(&v, sizeof(T));                                                                                      \
        return *this;                                                                                                  \
    }
AFX_ARCHIVE_NUMBER(BYTE)
AFX_ARCHIVE_NUMBER(WORD)
AFX_ARCHIVE_NUMBER(short)
AFX_ARCHIVE_NUMBER(char)
AFX_ARCHIVE_NUMBER(int)
AFX_ARCHIVE_NUMBER(unsigned)
AFX_ARCHIVE_NUMBER(LONGLONG)
AFX_ARCHIVE_NUMBER(ULONGLONG)
AFX_ARCHIVE_NUMBER(float)
AFX_ARCHIVE_NUMBER(double)
#undef AFX_ARCHIVE_NUMBER

CArchive& CArchive::operator<<(bool v)
{
    return *this << static_cast<BYTE>(v ? 1 : 0);
}

CArchive& CArchive::operator>>(bool& v)
{
    BYTE b = 0;
    *this >> b;
    v = b != 0;
    return *this;
}

CArchive& CArchive::operator<<(const CString& s)
{
    // The shortest prefix that fits is used: 254 bytes take the single byte 0xFE, 255 take 0xFF
    // and a 16-bit 0x00FF. Length 0xFFFE already goes to the 32-bit form, because the reader
    // rejects that 16-bit value as the mark of a UTF-16 text.
    const UINT n = static_cast<UINT>(s.GetLength());
    if (n < 0xFF)
        *this << static_cast<BYTE>(n);
    else if (n < 0xFFFE)
    {
        *this << static_cast<BYTE>(0xFF);
        *this << static_cast<WORD>(n);
    }
    else
    {
        *this << static_cast<BYTE>(0xFF);
        *this << static_cast<WORD>(0xFFFF);
        *this << static_cast<DWORD>(n);
    }
    Write(s.GetString(), n);
    return *this;
}

CArchive& CArchive::operator>>(CString& s)
{
    BYTE b = 0;
    *this >> b;
    ULONGLONG n = b;
    if (b == 0xFF)
    {
        WORD w = 0;
        *this >> w;
        n = w;
        if (w == 0xFFFE)
            Throw(CArchiveException::badSchema); // UTF-16 texts are not written by this system
        if (w == 0xFFFF)
        {
            DWORD d = 0;
            *this >> d;
            n = d;
        }
    }
    // The length comes from the file: it must fit in what the file still holds.
    CheckRemaining(n);
    std::string text(static_cast<size_t>(n), '\0');
    ReadExact(text.data(), static_cast<UINT>(n));
    s = CString(text.c_str(), static_cast<int>(text.size()));
    return *this;
}

// ---- classes and objects

void CArchive::WriteClass(const CRuntimeClass* pClassRef)
{
    if (!IsStoring())
        Throw(CArchiveException::readOnly);
    if (!pClassRef || pClassRef->m_wSchema == 0xFFFF)
        Throw(CArchiveException::badClass); // not serializable
    // A class already stored becomes a back reference: index 3 is written as 0x8003.
    for (const auto& [p, index] : m_storeMap)
        if (p == pClassRef)
        {
            if (index < kBigObjectTag)
                *this << static_cast<WORD>(kClassTag | index);
            else
            {
                *this << kBigObjectTag;
                *this << static_cast<DWORD>(kBigClassTag | index);
            }
            return;
        }
    *this << kNewClassTag;
    const WORD nameLength = static_cast<WORD>(std::strlen(pClassRef->m_lpszClassName));
    *this << static_cast<WORD>(pClassRef->m_wSchema);
    *this << nameLength;
    Write(pClassRef->m_lpszClassName, nameLength);
    // The class takes its number right after its name is written, at the same point where
    // ReadClass adds its entry.
    m_storeMap.emplace_back(pClassRef, ++m_nMapCount);
}

void CArchive::WriteObject(const CObject* pOb)
{
    if (!IsStoring())
        Throw(CArchiveException::readOnly);
    if (!pOb)
    {
        *this << kNullTag;
        return;
    }
    // An object reached through several pointers is stored once, and later pointers to it become
    // its index.
    for (const auto& [p, index] : m_storeMap)
        if (p == pOb)
        {
            if (index < kBigObjectTag)
                *this << static_cast<WORD>(index);
            else
            {
                *this << kBigObjectTag;
                *this << static_cast<DWORD>(index);
            }
            return;
        }
    // For the first object of a new class the class takes number 1 and the object 2. A second
    // object of that class is written as 0x8001 and takes 3, and another pointer to the first
    // object is just 0x0002.
    WriteClass(pOb->GetRuntimeClass());
    if (m_nMapCount >= kMaxMapCount)
        Throw(CArchiveException::badIndex);
    // The object is entered before it is serialized, so a pointer back to it from its own data
    // becomes a reference instead of an endless recursion.
    m_storeMap.emplace_back(pOb, ++m_nMapCount);
    const_cast<CObject*>(pOb)->Serialize(*this);
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema)
{
    if (!IsLoading())
        Throw(CArchiveException::writeOnly);
    WORD tag = 0;
    *this >> tag;
    DWORD index = 0;
    if (tag == kBigObjectTag)
    {
        DWORD big = 0;
        *this >> big;
        // Without the top bit the long form names an object, which is no answer to a request for a
        // class.
        if (!(big & kBigClassTag))
            Throw(CArchiveException::badIndex);
        index = big & ~kBigClassTag;
    }
    else if (tag == kNewClassTag)
    {
        WORD schema = 0, nameLength = 0;
        *this >> schema >> nameLength;
        if (nameLength == 0 || nameLength > kMaxClassName)
            Throw(CArchiveException::badClass);
        // One byte more than the longest name, all zero, so that a name of 64 bytes is still
        // terminated for the lookup.
        char name[kMaxClassName + 1] = {};
        ReadExact(name, nameLength);
        CRuntimeClass* cls = CRuntimeClass::FromName(name);
        if (!cls)
            Throw(CArchiveException::badClass);
        if (cls->m_wSchema != schema)
            Throw(CArchiveException::badSchema);
        if (pClassRefRequested && !cls->IsDerivedFrom(pClassRefRequested))
            Throw(CArchiveException::badClass);
        if (m_loadMap.size() >= kMaxMapCount)
            Throw(CArchiveException::badIndex);
        // Both vectors grow together, and the entry at position i has index i + 1.
        m_loadMap.push_back(cls);
        m_loadIsClass.push_back(true);
        m_nObjectSchema = schema;
        if (pSchema)
            *pSchema = schema;
        return cls;
    }
    else if (tag & kClassTag)
        index = tag & ~kClassTag;
    else
        Throw(CArchiveException::badIndex);
    // The kind is checked before the cast below: the map holds untyped pointers, and an object
    // must not be used as a class.
    if (index == 0 || index > m_loadMap.size() || !m_loadIsClass[index - 1])
        Throw(CArchiveException::badIndex);
    auto* cls = static_cast<CRuntimeClass*>(const_cast<void*>(m_loadMap[index - 1]));
    if (pClassRefRequested && !cls->IsDerivedFrom(pClassRefRequested))
        Throw(CArchiveException::badClass);
    // A back reference carries no schema, so the class supplies it; it was compared with the file
    // when the class was first read.
    m_nObjectSchema = cls->m_wSchema;
    if (pSchema)
        *pSchema = cls->m_wSchema;
    return cls;
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested)
{
    if (!IsLoading())
        Throw(CArchiveException::writeOnly);
    // Peek at the tag: null and back references are answered without a class.
    WORD tag = 0;
    *this >> tag;
    if (tag == kNullTag)
        return nullptr;
    DWORD objectIndex = 0;
    bool reference = false;
    if (tag == kBigObjectTag)
    {
        DWORD big = 0;
        *this >> big;
        if (!(big & kBigClassTag))
        {
            reference = true;
            objectIndex = big;
        }
        else
        {
            // A class reference in the long form: put it back for ReadClass.
            m_readBuffer.insert(m_readBuffer.begin() + static_cast<ptrdiff_t>(m_readPos),
                                {static_cast<char>(kBigObjectTag & 0xFF), static_cast<char>(kBigObjectTag >> 8),
                                 static_cast<char>(big & 0xFF), static_cast<char>((big >> 8) & 0xFF),
                                 static_cast<char>((big >> 16) & 0xFF), static_cast<char>((big >> 24) & 0xFF)});
        }
    }
    else if (tag != kNewClassTag && !(tag & kClassTag))
    {
        reference = true;
        objectIndex = tag;
    }
    else
    {
        // The tag goes back at the read position, low byte first, so ReadClass reads it again.
        // Read empties the buffer before it refills, so this holds even when the tag was the last
        // thing buffered.
        m_readBuffer.insert(m_readBuffer.begin() + static_cast<ptrdiff_t>(m_readPos),
                            {static_cast<char>(tag & 0xFF), static_cast<char>(tag >> 8)});
    }
    if (reference)
    {
        // Zero, an index past the end, a class entry and an object whose loading failed are all
        // refused.
        if (objectIndex == 0 || objectIndex > m_loadMap.size() || m_loadIsClass[objectIndex - 1] ||
            !m_loadMap[objectIndex - 1])
            Throw(CArchiveException::badIndex);
        auto* ob = static_cast<CObject*>(const_cast<void*>(m_loadMap[objectIndex - 1]));
        if (pClassRefRequested && !ob->IsKindOf(pClassRefRequested))
            Throw(CArchiveException::badClass);
        // The same pointer as before is returned, so a caller that deletes loaded objects must
        // expect to meet one more than once.
        return ob;
    }
    UINT schema = 0;
    CRuntimeClass* cls = ReadClass(pClassRefRequested, &schema);
    CObject* ob = cls->CreateObject();
    if (!ob)
        Throw(CArchiveException::badClass);
    // The position is kept because Serialize can load further objects, after which this entry is
    // no longer the last.
    const size_t slot = m_loadMap.size();
    // Entered before Serialize, as when storing, so that numbers agree and cycles resolve. A
    // reference met meanwhile gives an object that is only partly loaded.
    m_loadMap.push_back(ob);
    m_loadIsClass.push_back(false);
    m_nObjectSchema = schema;
    try
    {
        ob->Serialize(*this);
    }
    catch (...)
    {
        m_loadMap[slot] = nullptr; // later references to it are bad indexes, not dangling pointers
        delete ob;
        throw;
    }
    return ob;
}

CArchive& CArchive::operator<<(const CObject* pOb)
{
    WriteObject(pOb);
    return *this;
}

CArchive& CArchive::operator>>(CObject*& pOb)
{
    // Accepts an object of any class; a caller that needs a certain one should use ReadObject with
    // that class.
    pOb = ReadObject(nullptr);
    return *this;
}

namespace quarnet::afx
{
CObject* ReadObjectOf(CArchive& ar, const CRuntimeClass* pClassRequested)
{
    return ar.ReadObject(pClassRequested);
}
} // namespace quarnet::afx
