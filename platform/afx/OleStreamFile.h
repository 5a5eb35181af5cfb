#pragma once
// COleStreamFile: a CFile over a stream of a structured storage, so that archives read and write OLE
// documents' streams as they do files.

#include "com/Storage.h"
#include "win/File.h"

class COleStreamFile : public CFile
{
public:
    explicit COleStreamFile(IStream* lpStream = nullptr); // takes a reference
    ~COleStreamFile() override;

    void Attach(IStream* lpStream); // takes a reference
    IStream* Detach();
    IStream* m_lpStream = nullptr;

    // The stream named lpszName of the storage; FALSE (and *pError filled) when it cannot be had.
    BOOL OpenStream(IStorage* lpStorage, LPCTSTR lpszName, DWORD nOpenFlags = modeReadWrite | shareExclusive,
                    CFileException* pError = nullptr);
    BOOL CreateStream(IStorage* lpStorage, LPCTSTR lpszName,
                      DWORD nOpenFlags = modeReadWrite | shareExclusive | modeCreate, CFileException* pError = nullptr);

    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetLength() const override;
    void SetLength(ULONGLONG newLength) override;
    ULONGLONG GetPosition() const override;
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    void Flush() override;
    void Close() override;
    void Abort() override;
};
