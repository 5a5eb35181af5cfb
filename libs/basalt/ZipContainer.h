#pragma once
// Entries of a ZIP archive held in a CFile or named by a path. Every failure of the archive closes
// the container and is thrown on as the framework exception it was; a closed container refuses
// every operation but Close with CInvalidArgException.

#include "basalt/ZipArchive.h"

#include <memory>
#include <vector>

class CFile;

namespace quarnet
{

// Lets the ZIP kit work on the caller's CFile, which stays open and owned by the caller.
class CZipFile : public CZipAbstractFile
{
public:
    explicit CZipFile(CFile* file) : m_file(file) {}

    void Close() override {}
    void Flush() override;
    ULONGLONG GetPosition() const override;
    ULONGLONG Seek(LONGLONG offset, int from) override;
    ULONGLONG GetLength() const override;
    void SetLength(ULONGLONG length) override;
    CString GetFilePath() const override;
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    bool IsClosed() const override;

private:
    CFile* m_file;
};

class CZipContainer
{
public:
    // Opens the archive at the path for reading.
    explicit CZipContainer(const CString& path);
    // Mode 0 reads the archive in the file, 2 creates a new one in it, any other value opens it
    // for reading and writing. The file must stay open while the container lives.
    CZipContainer(CFile* file, int mode);
    ~CZipContainer();
    CZipContainer(const CZipContainer&) = delete;
    CZipContainer& operator=(const CZipContainer&) = delete;

    // Writes what was added and closes; never throws.
    void Close();

    // Index of the entry (letter case and "\" against "/" do not matter), or -1.
    int FindFile(const CString& name);
    // The uncompressed bytes of the entry.
    void ReadFile(int index, std::vector<unsigned char>* data);
    // Adds an entry with a copy of the bytes, in place of an entry of the same name.
    void AddFile(const CString& name, const void* data, unsigned size);

private:
    void Open(int mode);
    void CloseAfterException();
    void CheckOpen() const;

    std::unique_ptr<CZipArchive> m_archive;
    std::unique_ptr<CZipFile> m_file;
    int m_mode;
};

} // namespace quarnet
