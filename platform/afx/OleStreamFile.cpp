/*
 * Lets file code work on a COM stream by passing CFile calls on to it and turning failed results
 * into file exceptions. The object holds one reference to its stream, gained through Attach and
 * given up by Close, Abort or the destructor, or handed over by Detach. Without a stream, reading,
 * writing and seeking throw, while the length and position are 0.
 */
#include "afx/OleStreamFile.h"

#include "win/Exception.h"

#include <string>

namespace
{
std::u16string Wide(LPCTSTR s)
{
    std::u16string out;
    // The step through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9, not
    // 0xFFE9. A null name gives an empty string.
    for (const char* p = s ? s : ""; *p; ++p)
        out += static_cast<char16_t>(static_cast<unsigned char>(*p)); // element names are ASCII here
    return out;
}

DWORD StorageMode(DWORD nOpenFlags)
{
    // Streams inside a storage must be opened exclusively, so the share bits of nOpenFlags are not
    // consulted. With neither write flag set the mode means reading, since STGM_READ is 0.
    DWORD mode = STGM_SHARE_EXCLUSIVE;
    if (nOpenFlags & CFile::modeReadWrite)
        mode |= STGM_READWRITE;
    else if (nOpenFlags & CFile::modeWrite)
        mode |= STGM_WRITE;
    if (nOpenFlags & CFile::modeCreate)
        mode |= STGM_CREATE;
    return mode;
}

void Fail(CFileException* pError, LPCTSTR name)
{
    if (pError)
    {
        pError->m_cause = CFileException::fileNotFound;
        pError->m_strFileName = name ? name : "";
    }
}
} // namespace

COleStreamFile::COleStreamFile(IStream* lpStream)
{
    Attach(lpStream);
}

COleStreamFile::~COleStreamFile()
{
    if (m_lpStream)
        m_lpStream->Release();
}

void COleStreamFile::Attach(IStream* lpStream)
{
    // AddRef comes before Release so that attaching the stream already held cannot destroy it.
    if (lpStream)
        lpStream->AddRef();
    if (m_lpStream)
        m_lpStream->Release();
    m_lpStream = lpStream;
}

// The reference passes to the caller, who must release it; the count does not change.
IStream* COleStreamFile::Detach()
{
    IStream* s = m_lpStream;
    m_lpStream = nullptr;
    return s;
}

BOOL COleStreamFile::OpenStream(IStorage* lpStorage, LPCTSTR lpszName, DWORD nOpenFlags, CFileException* pError)
{
    if (!lpStorage)
    {
        Fail(pError, lpszName);
        return FALSE;
    }
    IStream* s = nullptr;
    // modeCreate is masked out because this call is for a stream that already exists.
    if (FAILED(lpStorage->OpenStream(Wide(lpszName).c_str(), nullptr, StorageMode(nOpenFlags & ~modeCreate), 0, &s)))
    {
        Fail(pError, lpszName);
        return FALSE;
    }
    Attach(s);
    // Attach added a reference of its own, so the one from the storage is given back: the count
    // goes 1, 2, 1.
    s->Release();
    m_strFileName = lpszName;
    return TRUE;
}

BOOL COleStreamFile::CreateStream(IStorage* lpStorage, LPCTSTR lpszName, DWORD nOpenFlags, CFileException* pError)
{
    if (!lpStorage)
    {
        Fail(pError, lpszName);
        return FALSE;
    }
    IStream* s = nullptr;
    // modeCreate is forced on, so an existing stream of the same name is replaced even if the
    // caller left the flag out.
    if (FAILED(lpStorage->CreateStream(Wide(lpszName).c_str(), StorageMode(nOpenFlags | modeCreate), 0, 0, &s)))
    {
        Fail(pError, lpszName);
        return FALSE;
    }
    Attach(s);
    s->Release();
    m_strFileName = lpszName;
    return TRUE;
}

ULONGLONG COleStreamFile::Seek(LONGLONG offset, UINT from)
{
    if (!m_lpStream)
        AfxThrowFileException(CFileException::invalidFile);
    LARGE_INTEGER move;
    move.QuadPart = offset;
    ULARGE_INTEGER pos{};
    // An origin other than begin or current counts as the end.
    const DWORD origin = from == begin ? STREAM_SEEK_SET : from == current ? STREAM_SEEK_CUR : STREAM_SEEK_END;
    if (FAILED(m_lpStream->Seek(move, origin, &pos)))
        AfxThrowFileException(CFileException::badSeek, -1, m_strFileName);
    return pos.QuadPart;
}

ULONGLONG COleStreamFile::GetLength() const
{
    STATSTG st{};
    // STATFLAG_NONAME leaves out the stream's name, which the caller would otherwise have to free.
    if (!m_lpStream || FAILED(m_lpStream->Stat(&st, STATFLAG_NONAME)))
        return 0;
    return st.cbSize.QuadPart;
}

void COleStreamFile::SetLength(ULONGLONG newLength)
{
    ULARGE_INTEGER size;
    size.QuadPart = newLength;
    if (!m_lpStream || FAILED(m_lpStream->SetSize(size)))
        AfxThrowFileException(CFileException::genericException, -1, m_strFileName);
}

ULONGLONG COleStreamFile::GetPosition() const
{
    if (!m_lpStream)
        return 0;
    LARGE_INTEGER none;
    none.QuadPart = 0;
    ULARGE_INTEGER pos{};
    // A move by 0 from the current place changes nothing but reports the position.
    m_lpStream->Seek(none, STREAM_SEEK_CUR, &pos);
    return pos.QuadPart;
}

UINT COleStreamFile::Read(void* buffer, UINT count)
{
    if (!m_lpStream)
        AfxThrowFileException(CFileException::invalidFile);
    ULONG read = 0;
    if (FAILED(m_lpStream->Read(buffer, count, &read)))
        AfxThrowFileException(CFileException::genericException, -1, m_strFileName);
    // May be less than count when the stream ends first.
    return read;
}

void COleStreamFile::Write(const void* buffer, UINT count)
{
    if (!m_lpStream)
        AfxThrowFileException(CFileException::invalidFile);
    ULONG written = 0;
    // Write returns no count, so a short write must throw: 60 bytes written of 100 is reported as
    // a full disk.
    if (FAILED(m_lpStream->Write(buffer, count, &written)) || written != count)
        AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

void COleStreamFile::Flush()
{
    if (m_lpStream)
        m_lpStream->Commit(0);
}

// A second call does nothing, since the pointer is cleared.
void COleStreamFile::Close()
{
    if (m_lpStream)
    {
        m_lpStream->Commit(0);
        m_lpStream->Release();
        m_lpStream = nullptr;
    }
}

// Releases the stream without the Commit that Close makes.
void COleStreamFile::Abort()
{
    if (m_lpStream)
    {
        m_lpStream->Release();
        m_lpStream = nullptr;
    }
}
