#pragma once
// CArchive: a document's data stored to or loaded from a file in the framework's binary layout: numbers
// little-endian at their own size, texts with a length prefix (one byte, or 0xFF and a 16-bit length, or
// 0xFF 0xFFFF and a 32-bit length), and objects stored through a pointer with their class name and schema
// the first time a class appears and a back reference afterwards. Reading checks every length against what
// the file still holds and throws CArchiveException (endOfFile, badIndex, badClass, badSchema) on bad data.

#include "afx/Object.h"
#include "win/String.h"

#include <memory>
#include <string>
#include <vector>

class CFile;
class CDocument;

class CArchive
{
public:
    enum Mode
    {
        store = 0,
        load = 1,
        bNoFlushOnDelete = 2,
        bNoByteSwap = 4
    };

    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    ~CArchive(); // flushes a storing archive unless bNoFlushOnDelete
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    BOOL IsBufferEmpty() const;
    CFile* GetFile() const { return m_pFile; }
    UINT GetObjectSchema();
    void SetObjectSchema(UINT nSchema) { m_nObjectSchema = nSchema; }

    // Raw bytes: Read answers how many were read (fewer at the end of the file).
    UINT Read(void* lpBuf, UINT nMax);
    void Write(const void* lpBuf, UINT nMax);
    void Flush();
    void Close();
    void Abort();

    // A line of text; ReadString answers FALSE at the end of the file.
    void WriteString(LPCTSTR lpsz);
    BOOL ReadString(CString& rString);

    // Objects through pointers.
    void WriteObject(const CObject* pOb);
    // An object of a class named in the archive (registered by IMPLEMENT_SERIAL); with pClassRefRequested
    // the object must be of that class or derived from it (badClass otherwise).
    CObject* ReadObject(const CRuntimeClass* pClassRefRequested);
    void WriteClass(const CRuntimeClass* pClassRef);
    CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = nullptr, UINT* pSchema = nullptr);

    CArchive& operator<<(BYTE v);
    CArchive& operator<<(WORD v);
    CArchive& operator<<(short v);
    CArchive& operator<<(char v);
    CArchive& operator<<(int v);
    CArchive& operator<<(unsigned v);
    CArchive& operator<<(LONGLONG v);
    CArchive& operator<<(ULONGLONG v);
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    CArchive& operator<<(bool v);
    CArchive& operator<<(const CString& s);
    CArchive& operator<<(const CObject* pOb);

    CArchive& operator>>(BYTE& v);
    CArchive& operator>>(WORD& v);
    CArchive& operator>>(short& v);
    CArchive& operator>>(char& v);
    CArchive& operator>>(int& v);
    CArchive& operator>>(unsigned& v);
    CArchive& operator>>(LONGLONG& v);
    CArchive& operator>>(ULONGLONG& v);
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(bool& v);
    CArchive& operator>>(CString& s);
    CArchive& operator>>(CObject*& pOb);

    CDocument* m_pDocument = nullptr;
    BOOL m_bForceFlat = TRUE;
    CString m_strFileName;

private:
    void ReadExact(void* p, UINT n);
    void CheckRemaining(ULONGLONG n);
    ULONGLONG Remaining() const;
    [[noreturn]] void Throw(int cause) const;

    CFile* m_pFile;
    UINT m_nMode;
    UINT m_nObjectSchema = static_cast<UINT>(-1);
    bool m_closed = false;
    std::string m_writeBuffer;
    std::vector<char> m_readBuffer;
    size_t m_readPos = 0;
    // Classes and objects seen so far, numbered from 1 in one sequence (0 is the null pointer).
    std::vector<const void*> m_loadMap; // CRuntimeClass* or CObject* by index (loading)
    std::vector<bool> m_loadIsClass;
    std::vector<std::pair<const void*, UINT>> m_storeMap; // (class or object, index) when storing
    UINT m_nMapCount = 0;
};
