#pragma once
// The small ZIP archive kit the system reads and writes its ZIP containers with, over libzip:
// an archive object, the abstract file it works on, a memory file and the kit's exception.
// Only what the containers use is here.
//
// Names inside an archive are compared without regard to letter case, and "\" matches "/", since
// callers name entries the way Windows paths are written. Entry indexes are 16-bit; 65535 means
// "not found".

#include "win/Exception.h"
#include "win/String.h"

#include <memory>
#include <vector>

class CFile;

namespace quarnet
{

typedef WORD ZIP_INDEX_TYPE;
constexpr ZIP_INDEX_TYPE ZIP_FILE_INDEX_NOT_FOUND = 0xFFFF;

// What the kit throws for a damaged archive or a failure of the ZIP library.
class CZipException : public CException
{
public:
    enum
    {
        generic = 200,
        badZipFile,
        badCrc,
        noSuchEntry,
        internalError
    };
    CZipException(int cause, const CString& archiveName, const CString& detail);
    BOOL GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT helpContext = nullptr) const override;

    int m_iCause;
    CString m_szFileName;
    CString m_detail;
};

// The file an archive lives in. Failures are thrown as framework exceptions.
class CZipAbstractFile
{
public:
    enum
    {
        begin = 0,
        current = 1,
        end = 2
    };

    // The kit never opens a file itself through this interface.
    virtual bool Open(LPCTSTR /*fileName*/, UINT /*openFlags*/, bool /*throwOnError*/) { return false; }
    virtual void Close() = 0;
    virtual void Flush() = 0;
    virtual ULONGLONG GetPosition() const = 0;
    virtual ULONGLONG Seek(LONGLONG offset, int from) = 0;
    virtual ULONGLONG GetLength() const = 0;
    virtual void SetLength(ULONGLONG length) = 0;
    virtual ULONGLONG SeekToBegin() { return Seek(0, begin); }
    virtual ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual CString GetFilePath() const = 0;
    virtual UINT Read(void* buffer, UINT count) = 0;
    virtual void Write(const void* buffer, UINT count) = 0;
    virtual bool IsClosed() const = 0;
    virtual ~CZipAbstractFile() = default;
};

// A file in memory that grows by the given step; or, attached, a caller's buffer used in place.
class CZipMemFile : public CZipAbstractFile
{
public:
    explicit CZipMemFile(size_t growBy = 1024) : m_growBy(growBy ? growBy : 1024) {}
    // Works on the caller's bytes without copying them; they are never freed by the file.
    CZipMemFile(const void* data, size_t size);

    void Close() override {}
    void Flush() override {}
    ULONGLONG GetPosition() const override { return m_position; }
    ULONGLONG Seek(LONGLONG offset, int from) override;
    ULONGLONG GetLength() const override { return m_length; }
    void SetLength(ULONGLONG length) override;
    CString GetFilePath() const override { return CString(); }
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    bool IsClosed() const override { return false; }

    const unsigned char* GetData() const { return m_attached ? m_attached : m_buffer.data(); }

private:
    void Grow(size_t length);

    size_t m_growBy = 1024;
    std::vector<unsigned char> m_buffer;
    const unsigned char* m_attached = nullptr;
    size_t m_length = 0;
    size_t m_position = 0;
};

// What AddNewFile adds: the bytes of a file under a name, in place of the entry at the replace
// index when that is not ZIP_FILE_INDEX_NOT_FOUND.
struct CZipAddNewFileInfo
{
    CZipAddNewFileInfo(CZipAbstractFile* file, const CString& nameInZip) : m_pFile(file), m_szFileNameInZip(nameInZip)
    {
    }
    CZipAbstractFile* m_pFile;
    CString m_szFileNameInZip;
    int m_iComprLevel = -1;
    ZIP_INDEX_TYPE m_uReplaceIndex = ZIP_FILE_INDEX_NOT_FOUND;
};

class CZipArchive
{
public:
    enum OpenMode
    {
        zipOpen = 1,         // read and write an existing archive
        zipOpenReadOnly = 2, // read only
        zipCreate = 4        // a new archive, replacing the file's content
    };
    enum CloseAfter
    {
        afNoException = 0,
        afAfterException = 1
    };
    enum FindRule
    {
        ffDefault = 0,
        ffCaseSens = 1,
        ffNoCaseSens = 2
    };

    CZipArchive();
    ~CZipArchive();
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;

    // The default rule of FindFile: true compares names with regard to letter case.
    void SetCaseSensitivity(bool caseSensitive) { m_caseSensitive = caseSensitive; }

    // Opens the archive in a file of its own for reading, or in the caller's file, which must stay
    // open until the archive is closed. Throws on failure.
    void Open(LPCTSTR path);
    void Open(CZipAbstractFile& file, int mode);
    bool IsClosed() const;

    // Normally: writes what changed (throws on failure, the archive then stays open so that the
    // caller can close it after the exception). After an exception: drops every change.
    void Close(int after = afNoException, bool updateTimeStamp = false);

    ZIP_INDEX_TYPE GetCount() const;
    ZIP_INDEX_TYPE FindFile(LPCTSTR name, int rule = ffDefault) const;
    // Appends the uncompressed bytes of the entry to the file (after rewinding it when asked).
    bool ExtractFile(ZIP_INDEX_TYPE index, CZipAbstractFile& target, bool rewind = true, DWORD bufferSize = 65536);
    // The bytes are copied before this returns, so the caller's file may go at once.
    bool AddNewFile(CZipAddNewFileInfo& info);

    struct Impl;

private:
    void OpenSource(int mode);

    std::unique_ptr<Impl> m_impl;
    bool m_caseSensitive = false;
};

} // namespace quarnet
