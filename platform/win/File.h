#pragma once
// Files through the framework's CFile (over a POSIX file descriptor) and CMemFile (in memory).
// Paths may use '\' or '/'. Share modes are accepted and have no effect. Failures throw
// CFileException carrying the Win32 error code and the file's path; Open with an exception
// object fills that object and answers FALSE instead.

#include "win/Exception.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstdint>
#include <ctime>

// A moment as seconds since 1970 (UTC), as the framework's file status carries it.
class CTime
{
public:
    CTime() = default;
    explicit CTime(int64_t time) : m_time(time) {}

    int64_t GetTime() const { return m_time; }
    // The moment broken down as UTC or as local time; null when it cannot be represented.
    struct tm* GetGmtTm(struct tm* out) const;
    struct tm* GetLocalTm(struct tm* out) const;

    bool operator==(const CTime& other) const { return m_time == other.m_time; }
    bool operator!=(const CTime& other) const { return m_time != other.m_time; }
    bool operator<(const CTime& other) const { return m_time < other.m_time; }

private:
    int64_t m_time = 0;
};

struct CFileStatus
{
    CTime m_ctime; // creation (the file system's birth time when it keeps one, else last change)
    CTime m_mtime; // last write
    CTime m_atime; // last access
    ULONGLONG m_size = 0;
    BYTE m_attribute = 0; // CFile::Attribute bits
    char m_szFullName[4096] = {};
};

class CFile
{
public:
    enum OpenFlags : UINT
    {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        osNoBuffer = 0x10000,
        osWriteThrough = 0x20000,
        osRandomAccess = 0x40000,
        osSequentialScan = 0x80000,
        // Ours, with modeCreate: the file is made new. A file of that name, or a link in its place,
        // is refused with ERROR_FILE_EXISTS and left as it is, so the file opened is the one made.
        modeCreateNew = 0x100000
    };
    enum Attribute : BYTE
    {
        normal = 0x00,
        readOnly = 0x01,
        hidden = 0x02,
        system = 0x04,
        volume = 0x08,
        directory = 0x10,
        archive = 0x20
    };
    enum SeekPosition : UINT
    {
        begin = 0x0,
        current = 0x1,
        end = 0x2
    };

    static inline const HANDLE hFileNull = INVALID_HANDLE_VALUE;

    CFile();
    // Opens the file or throws CFileException.
    CFile(LPCTSTR fileName, UINT openFlags);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Folders are refused with accessDenied, as on Windows. modeCreate empties an existing file
    // unless modeNoTruncate or modeCreateNew is given.
    virtual BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = nullptr);
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG newLength);
    virtual ULONGLONG GetPosition() const;
    // Reads up to count bytes; fewer only at the end of the file.
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    // Writes what the system holds for the file to the disk.
    virtual void Flush();
    virtual void Close();
    // Closes without throwing.
    virtual void Abort();

    // The file's absolute path, its name, and its name without extension.
    virtual CString GetFilePath() const { return m_strFileName; }
    virtual CString GetFileName() const;
    virtual CString GetFileTitle() const;
    virtual void SetFilePath(LPCTSTR newName);

    virtual BOOL GetStatus(CFileStatus& status) const;
    static BOOL GetStatus(LPCTSTR fileName, CFileStatus& status);
    // Rename never replaces an existing file; both throw CFileException on failure.
    static void Rename(LPCTSTR oldName, LPCTSTR newName);
    static void Remove(LPCTSTR fileName);

    HANDLE m_hFile;

protected:
    // Throws the exception for a failed operation on this file.
    [[noreturn]] void ThrowLastOsError(LONG osError) const;
    void CheckOpen() const;

    int m_fd = -1;
    UINT m_openFlags = 0;
    CString m_strFileName;
};

class CMemFile : public CFile
{
public:
    // An empty file whose buffer grows in steps of growBytes.
    explicit CMemFile(UINT growBytes = 1024);
    // A file over the caller's buffer (see Attach).
    CMemFile(BYTE* buffer, UINT bufferSize, UINT growBytes = 0);
    ~CMemFile() override;

    // Uses the caller's buffer. With growBytes = 0 the file holds the buffer's bytes and cannot
    // grow past it (writing further throws CMemoryException); otherwise it starts empty and, when
    // it must grow, moves to a buffer of its own (the caller's buffer is never freed or resized).
    void Attach(BYTE* buffer, UINT bufferSize, UINT growBytes = 0);
    // Hands the buffer to the caller and leaves the file empty. A buffer the file allocated
    // itself is then the caller's to release with free().
    BYTE* Detach();

    BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = nullptr) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetLength() const override { return m_nFileSize; }
    void SetLength(ULONGLONG newLength) override;
    ULONGLONG GetPosition() const override { return m_nPosition; }
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    void Flush() override {}
    void Close() override;
    void Abort() override { Close(); }
    BOOL GetStatus(CFileStatus& status) const override;

protected:
    // Makes room for at least newSize bytes.
    virtual void GrowFile(SIZE_T newSize);

    UINT m_nGrowBytes;
    SIZE_T m_nPosition = 0;
    SIZE_T m_nBufferSize = 0;
    SIZE_T m_nFileSize = 0;
    BYTE* m_lpBuffer = nullptr;
    BOOL m_bAutoDelete = TRUE;
};
