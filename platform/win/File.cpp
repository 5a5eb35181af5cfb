/*
 * Gives one file interface two forms, one over a POSIX descriptor and one over a growable block of
 * memory. On disk, Open turns the mode flags into open flags and stores descriptor, flags and
 * name; later calls test these before they reach the kernel, which keeps the position. In memory,
 * buffer, capacity, file size and position are members, and Write and SetLength call GrowFile when
 * the capacity is too small. Reads, writes and seeks report failure by throwing heap exceptions,
 * while opening a disk file or asking for its status can answer FALSE.
 */
#include "win/File.h"

#include "win/Error.h"
#include "win/FileSystem.h"
#include "win/WriteAll.h"
#include "win/detail/FileHelpers.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using quarnet::win::detail::Native;

// Fills the caller's structure instead of the C library's shared one, so threads do not disturb
// each other. An m_time of 0 gives 1 January 1970, 00:00:00, with tm_year 70.
struct tm* CTime::GetGmtTm(struct tm* out) const
{
    if (!out)
        return nullptr;
    const time_t t = static_cast<time_t>(m_time);
    return gmtime_r(&t, out);
}

struct tm* CTime::GetLocalTm(struct tm* out) const
{
    if (!out)
        return nullptr;
    const time_t t = static_cast<time_t>(m_time);
    // Same count of seconds as in GetGmtTm, but broken down in the process's local time zone.
    return localtime_r(&t, out);
}

namespace
{
LONG OsErrorForErrno(int err)
{
    return static_cast<LONG>(quarnet::win::Win32ErrorFromErrno(err));
}

BYTE AttributeBits(const struct stat& st, const std::string& nativePath)
{
    const size_t slash = nativePath.rfind('/');
    const std::string name = slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
    const DWORD a = quarnet::win::detail::AttributesFromStat(st, name);
    // FILE_ATTRIBUTE_NORMAL means that no other attribute is set, so it is stored as 0; otherwise
    // only the low eight bits fit the BYTE.
    return static_cast<BYTE>(a == FILE_ATTRIBUTE_NORMAL ? 0 : a & 0xFF);
}

// Fills status from stat data and the file's birth time when the file system keeps one.
void FillStatus(CFileStatus& status, const struct stat& st, const std::string& nativePath, int fd)
{
    status.m_mtime = CTime(st.st_mtim.tv_sec);
    status.m_atime = CTime(st.st_atim.tv_sec);
    // The modification time stands in for the creation time unless statx supplies a birth time
    // below.
    status.m_ctime = status.m_mtime;
    struct statx sx;
    // With a descriptor, the empty path and AT_EMPTY_PATH query the open file itself, even if its
    // name has since been moved; without one, the path is looked up.
    const int rc = fd >= 0 ? statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx)
                           : statx(AT_FDCWD, nativePath.c_str(), 0, STATX_BTIME, &sx);
    // Success alone is not enough: statx also returns 0 when the birth time is unavailable and
    // then leaves its bit out of stx_mask.
    if (rc == 0 && (sx.stx_mask & STATX_BTIME))
        status.m_ctime = CTime(sx.stx_btime.tv_sec);
    status.m_size = static_cast<ULONGLONG>(st.st_size);
    status.m_attribute = AttributeBits(st, nativePath);
}
} // namespace

CFile::CFile() : m_hFile(hFileNull) {}

CFile::CFile(LPCTSTR fileName, UINT openFlags) : m_hFile(hFileNull)
{
    // This local object only collects the details. What is thrown must be a separate heap object,
    // since the local one dies with the constructor and exceptions cannot be copied.
    CFileException error;
    if (!Open(fileName, openFlags, &error))
        throw new CFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CFile::~CFile()
{
    // A destructor must not throw, so a failing close goes unnoticed here; call Close first to
    // learn of late write errors.
    if (m_fd >= 0)
        close(m_fd);
}

BOOL CFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error)
{
    // Fills the caller's exception, if there is one, and gives the FALSE that Open returns.
    // Nothing is thrown on this path.
    auto fail = [&](LONG osError)
    {
        if (error)
        {
            error->m_cause = CFileException::OsErrorToException(osError);
            error->m_lOsError = osError;
            error->m_strFileName = fileName;
        }
        return FALSE;
    };
    // The former file is given up before the new name is even checked, so a failed Open leaves the
    // object closed.
    if (m_fd >= 0)
        Abort();
    if (!fileName || !*fileName)
        return fail(ERROR_PATH_NOT_FOUND);

    int flags = O_CLOEXEC | O_NONBLOCK; // no waiting on a FIFO; cleared once open
    // The low two bits are one access value, not independent flags, which is why the other methods
    // also compare (m_openFlags & 3) as a whole.
    switch (openFlags & 3)
    {
    case modeRead:
        flags |= O_RDONLY;
        break;
    case modeWrite:
        flags |= O_WRONLY;
        break;
    case modeReadWrite:
        flags |= O_RDWR;
        break;
    default:
        return fail(ERROR_INVALID_PARAMETER);
    }
    // modeCreateNew counts only together with modeCreate. The pair demands a new file, modeCreate
    // alone empties an existing one, and modeNoTruncate added to it keeps the contents.
    const bool createNew = (openFlags & modeCreate) && (openFlags & modeCreateNew);
    if (openFlags & modeCreate)
    {
        flags |= O_CREAT;
        if (createNew)
            flags |= O_EXCL | O_NOFOLLOW; // no link in the name's place is followed either
        else if (!(openFlags & modeNoTruncate))
            flags |= O_TRUNC;
    }
    const std::string native = Native(fileName);
    struct stat st;
    // A folder is refused before anything is created or emptied.
    if (stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return fail(createNew ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
    const int fd = open(native.c_str(), flags, 0666);
    // Reported as ERROR_FILE_EXISTS (80), which has no cause of its own: m_cause becomes
    // genericException and m_lOsError tells the reason.
    if (fd < 0 && createNew && errno == EEXIST)
        return fail(ERROR_FILE_EXISTS);
    if (fd < 0)
        return fail(static_cast<LONG>(quarnet::win::detail::PathError(errno, native)));
    // Checked again on the descriptor, because the name may have come to stand for a folder
    // between stat and open.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
    {
        // Worked out before close, which may overwrite errno.
        const LONG code = S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : OsErrorForErrno(errno);
        close(fd);
        return fail(code);
    }
    // A FIFO or socket stays non-blocking: a read finds what is there (or fails) instead of
    // waiting for a writer that may never come.
    if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode))
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
    m_openFlags = openFlags;
    m_hFile = reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
    m_strFileName = quarnet::win::detail::FullPath(native);
    return TRUE;
}

// Throws for the code it is given; it does not read GetLastError. The stored name goes into the
// exception.
void CFile::ThrowLastOsError(LONG osError) const
{
    CFileException::ThrowOsError(osError, m_strFileName);
}

void CFile::CheckOpen() const
{
    // A closed file thus throws with cause invalidFile.
    if (m_fd < 0)
        ThrowLastOsError(ERROR_INVALID_HANDLE);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from)
{
    CheckOpen();
    int whence;
    switch (from)
    {
    case begin:
        whence = SEEK_SET;
        break;
    case current:
        whence = SEEK_CUR;
        break;
    case end:
        whence = SEEK_END;
        break;
    default:
        AfxThrowInvalidArgException();
    }
    const off_t pos = lseek(m_fd, static_cast<off_t>(offset), whence);
    // whence is one of three valid values here, so EINVAL means that the target lies before the
    // start of the file.
    if (pos < 0)
        ThrowLastOsError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : OsErrorForErrno(errno));
    return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetLength() const
{
    CheckOpen();
    struct stat st;
    if (fstat(m_fd, &st) != 0)
        ThrowLastOsError(OsErrorForErrno(errno));
    return static_cast<ULONGLONG>(st.st_size);
}

// Growing adds bytes that read as zero. The file position stays where it is, even beyond the new
// end, unlike in CMemFile::SetLength.
void CFile::SetLength(ULONGLONG newLength)
{
    CheckOpen();
    if ((m_openFlags & 3) == modeRead)
        ThrowLastOsError(ERROR_ACCESS_DENIED);
    // off_t is signed; a larger value would turn negative in the cast.
    if (newLength > static_cast<ULONGLONG>(LLONG_MAX))
        ThrowLastOsError(ERROR_INVALID_PARAMETER);
    while (ftruncate(m_fd, static_cast<off_t>(newLength)) != 0)
        if (errno != EINTR)
            ThrowLastOsError(OsErrorForErrno(errno));
}

ULONGLONG CFile::GetPosition() const
{
    CheckOpen();
    // Moving by 0 from the current place only reports the position.
    const off_t pos = lseek(m_fd, 0, SEEK_CUR);
    if (pos < 0)
        ThrowLastOsError(OsErrorForErrno(errno));
    return static_cast<ULONGLONG>(pos);
}

UINT CFile::Read(void* buffer, UINT count)
{
    CheckOpen();
    if (count == 0)
        return 0;
    if (!buffer)
        AfxThrowInvalidArgException();
    if ((m_openFlags & 3) == modeWrite)
        ThrowLastOsError(ERROR_ACCESS_DENIED);
    char* p = static_cast<char*>(buffer);
    UINT done = 0;
    // One read may deliver less than asked, so the loop goes on until count is reached or read
    // gives 0. With 10 bytes left and count 16, the result is 10.
    while (done < count)
    {
        const ssize_t n = read(m_fd, p + done, count - done);
        if (n < 0)
        {
            // A signal interrupted the call before any data arrived; the same request is repeated.
            if (errno == EINTR)
                continue;
            ThrowLastOsError(OsErrorForErrno(errno));
        }
        if (n == 0)
            break;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CFile::Write(const void* buffer, UINT count)
{
    CheckOpen();
    if (count == 0)
        return;
    if (!buffer)
        AfxThrowInvalidArgException();
    if ((m_openFlags & 3) == modeRead)
        ThrowLastOsError(ERROR_ACCESS_DENIED);
    if (const int error = quarnet::win::WriteAll(m_fd, buffer, count); error != 0)
        ThrowLastOsError(OsErrorForErrno(error));
}

// Does nothing on a closed or read-only file. EINVAL is ignored because fsync gives it for objects
// that cannot be synchronized, such as pipes.
void CFile::Flush()
{
    if (m_fd < 0)
        return;
    if ((m_openFlags & 3) != modeRead && fsync(m_fd) != 0 && errno != EINVAL)
        ThrowLastOsError(OsErrorForErrno(errno));
}

void CFile::Close()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    // The members are reset before close, so the object counts as closed even if the line below
    // throws, and the descriptor number is not closed twice. The name stays for the error message.
    m_fd = -1;
    m_hFile = hFileNull;
    // Write errors reported late (full disks on network file systems) show up here.
    if (close(fd) != 0 && errno != EINTR)
        ThrowLastOsError(OsErrorForErrno(errno));
}

// Closes without reporting errors, and may be called on a file that is already closed.
void CFile::Abort()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_hFile = hFileNull;
}

CString CFile::GetFileName() const
{
    const int slash = m_strFileName.ReverseFind('/');
    const int back = m_strFileName.ReverseFind('\\');
    // ReverseFind gives -1 for a missing separator, so a bare name starts at 0 and is returned
    // whole.
    return m_strFileName.Mid(std::max(slash, back) + 1);
}

CString CFile::GetFileTitle() const
{
    const CString name = GetFileName();
    const int dot = name.ReverseFind('.');
    // Only the last extension goes: "a.tar.gz" gives "a.tar". A dot at index 0 is part of the
    // name, so ".profile" stays whole.
    return dot > 0 ? name.Left(dot) : name;
}

// Changes only the stored name, which errors, GetFileName and GetStatus use; the open descriptor
// and the file on disk are untouched.
void CFile::SetFilePath(LPCTSTR newName)
{
    m_strFileName = newName;
}

BOOL CFile::GetStatus(CFileStatus& status) const
{
    if (m_fd < 0)
        return FALSE;
    struct stat st;
    if (fstat(m_fd, &st) != 0)
        return FALSE;
    const std::string& path = m_strFileName.str();
    // The NUL needs a place too, hence >=. The test comes before FillStatus, so status is
    // unchanged when the answer is FALSE.
    if (path.size() >= sizeof status.m_szFullName)
        return FALSE;
    FillStatus(status, st, path, m_fd);
    std::memcpy(status.m_szFullName, path.c_str(), path.size() + 1);
    return TRUE;
}

BOOL CFile::GetStatus(LPCTSTR fileName, CFileStatus& status)
{
    if (!fileName || !*fileName)
        return FALSE;
    const std::string full = quarnet::win::detail::FullPath(Native(fileName));
    struct stat st;
    if (full.empty() || stat(full.c_str(), &st) != 0 || full.size() >= sizeof status.m_szFullName)
        return FALSE;
    // The -1 tells FillStatus that no descriptor is open and that the path must be used.
    FillStatus(status, st, full, -1);
    std::memcpy(status.m_szFullName, full.c_str(), full.size() + 1);
    return TRUE;
}

void CFile::Rename(LPCTSTR oldName, LPCTSTR newName)
{
    if (!MoveFile(oldName, newName))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), oldName);
}

void CFile::Remove(LPCTSTR fileName)
{
    if (!DeleteFile(fileName))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), fileName);
}

// CMemFile

CMemFile::CMemFile(UINT growBytes) : m_nGrowBytes(growBytes) {}

CMemFile::CMemFile(BYTE* buffer, UINT bufferSize, UINT growBytes) : m_nGrowBytes(growBytes)
{
    Attach(buffer, bufferSize, growBytes);
}

CMemFile::~CMemFile()
{
    Close();
}

// The buffer stays the caller's and must outlive its use here. With growBytes 0 its contents are
// the file, bufferSize bytes long and of fixed capacity; otherwise the file starts empty and
// writes overwrite the buffer.
void CMemFile::Attach(BYTE* buffer, UINT bufferSize, UINT growBytes)
{
    Close();
    if (!buffer && bufferSize != 0)
        AfxThrowInvalidArgException();
    m_lpBuffer = buffer;
    m_nBufferSize = bufferSize;
    m_nGrowBytes = growBytes;
    m_nFileSize = growBytes == 0 ? bufferSize : 0;
    m_nPosition = 0;
    m_bAutoDelete = FALSE;
}

// Hands the buffer to the caller, who must from then on release it. The sizes are reset as well,
// so ask for the length first.
BYTE* CMemFile::Detach()
{
    BYTE* buffer = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    m_bAutoDelete = TRUE;
    return buffer;
}

BOOL CMemFile::Open(LPCTSTR, UINT, CFileException*)
{
    AfxThrowNotSupportedException();
}

void CMemFile::GrowFile(SIZE_T newSize)
{
    if (newSize <= m_nBufferSize)
        return;
    if (m_nGrowBytes == 0)
        AfxThrowMemoryException();
    const SIZE_T grow = m_nGrowBytes;
    if (newSize > SIZE_MAX - grow)
        AfxThrowMemoryException();
    // Rounds up to a multiple of grow: 1025 bytes with grow 1024 give 2048 / 1024 * 1024 = 2048.
    // The check above keeps the sum from overflowing.
    const SIZE_T capacity = (newSize + grow - 1) / grow * grow;
    BYTE* p;
    if (m_bAutoDelete)
        p = static_cast<BYTE*>(std::realloc(m_lpBuffer, capacity));
    else
    {
        // The caller's buffer stays the caller's: continue in one of our own.
        p = static_cast<BYTE*>(std::malloc(capacity));
        if (p && m_nFileSize)
            std::memcpy(p, m_lpBuffer, m_nFileSize);
    }
    // The members still describe the old buffer at this point, and a failed realloc leaves that
    // block valid, so the file survives the throw.
    if (!p)
        AfxThrowMemoryException();
    m_lpBuffer = p;
    m_nBufferSize = capacity;
    m_bAutoDelete = TRUE;
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from)
{
    LONGLONG base;
    switch (from)
    {
    case begin:
        base = 0;
        break;
    case current:
        base = static_cast<LONGLONG>(m_nPosition);
        break;
    case end:
        base = static_cast<LONGLONG>(m_nFileSize);
        break;
    default:
        AfxThrowInvalidArgException();
    }
    LONGLONG pos;
    if (__builtin_add_overflow(base, offset, &pos) || pos < 0)
        ThrowLastOsError(ERROR_NEGATIVE_SEEK);
    // A position beyond the end is accepted without allocating anything; Read then returns 0 and
    // Write fills the gap.
    m_nPosition = static_cast<SIZE_T>(pos);
    return static_cast<ULONGLONG>(pos);
}

void CMemFile::SetLength(ULONGLONG newLength)
{
    if (newLength > SIZE_MAX)
        AfxThrowMemoryException();
    const SIZE_T length = static_cast<SIZE_T>(newLength);
    if (length > m_nBufferSize)
        GrowFile(length);
    // Cleared explicitly, since the buffer may hold old bytes from before the file was shortened
    // or from the allocation.
    if (length > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, length - m_nFileSize);
    m_nFileSize = length;
    if (m_nPosition > length)
        m_nPosition = length;
}

UINT CMemFile::Read(void* buffer, UINT count)
{
    if (count == 0 || m_nPosition >= m_nFileSize)
        return 0;
    if (!buffer)
        AfxThrowInvalidArgException();
    const SIZE_T n = std::min<SIZE_T>(count, m_nFileSize - m_nPosition);
    std::memcpy(buffer, m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* buffer, UINT count)
{
    if (count == 0)
        return;
    if (!buffer)
        AfxThrowInvalidArgException();
    SIZE_T end;
    // end is computed with an overflow check because Seek allows very large positions.
    if (__builtin_add_overflow(m_nPosition, static_cast<SIZE_T>(count), &end))
        AfxThrowMemoryException();
    if (end > m_nBufferSize)
        GrowFile(end);
    // With size 10 and position 15, writing 5 bytes clears bytes 10 to 14, fills 15 to 19 and
    // makes the size 20.
    if (m_nPosition > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize); // a gap left by Seek
    std::memcpy(m_lpBuffer + m_nPosition, buffer, count);
    m_nPosition = end;
    if (end > m_nFileSize)
        m_nFileSize = end;
}

void CMemFile::Close()
{
    // Frees only a block that GrowFile allocated; an attached buffer is merely forgotten.
    if (m_lpBuffer && m_bAutoDelete)
        std::free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    m_bAutoDelete = TRUE;
}

BOOL CMemFile::GetStatus(CFileStatus& status) const
{
    // Resets the whole status first, since a memory file has only a size to report.
    status = CFileStatus();
    status.m_size = m_nFileSize;
    return TRUE;
}
