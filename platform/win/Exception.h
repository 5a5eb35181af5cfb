#pragma once
// The framework's exception family. Exceptions are thrown as heap objects and caught by pointer:
//
//     try { file.Read(buffer, 16); }
//     catch (CException* e) { e->GetErrorMessage(text, 500); e->Delete(); }
//
// Delete frees an exception that was allocated with new; for one that lives on the stack it does
// nothing, so a catcher may call it without knowing where the exception came from.
// GetErrorMessage always terminates the text within the given size.

#include "win/String.h"
#include "win/Types.h"

typedef LONG SCODE;
typedef UINT* PUINT;

class CException
{
public:
    explicit CException(BOOL autoDelete = TRUE);
    virtual ~CException();
    CException(const CException&) = delete;
    CException& operator=(const CException&) = delete;

    // Copies the message into buffer (at most maxError - 1 characters and a NUL). Answers FALSE
    // when the exception has no message; the buffer then holds the empty text.
    virtual BOOL GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT helpContext = nullptr) const;
    // Shows the message through the report handler (see SetExceptionReportHandler) and returns
    // the handler's answer; messageId is the text used when the exception has none.
    virtual int ReportError(UINT type = 0, UINT messageId = 0);
    void Delete();

    // Allocation is watched so that Delete can tell heap exceptions from others.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    BOOL m_bAutoDelete;

protected:
    // Helper for the overrides: copies text into the caller's buffer as GetErrorMessage promises.
    static BOOL CopyMessage(const CString& text, LPTSTR buffer, UINT maxError);

private:
    bool m_onHeap = false;
};

class CSimpleException : public CException
{
public:
    using CException::CException;
};

class CMemoryException : public CSimpleException
{
public:
    CMemoryException() = default;
    BOOL GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT helpContext = nullptr) const override;
};

class CNotSupportedException : public CSimpleException
{
public:
    CNotSupportedException() = default;
    BOOL GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT helpContext = nullptr) const override;
};

class CInvalidArgException : public CSimpleException
{
public:
    CInvalidArgException() = default;
    BOOL GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT helpContext = nullptr) const override;
};

// An operation stopped by the user after the user was told why; it carries no message.
class CUserException : public CSimpleException
{
public:
    CUserException() = default;
};

class CFileException : public CException
{
public:
    enum
    {
        none = 0,
        genericException = 1,
        generic = genericException,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14
    };

    explicit CFileException(int cause = none, LONG osError = -1, LPCTSTR fileName = nullptr);

    BOOL GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT helpContext = nullptr) const override;

    // The cause that stands for a Win32 error code.
    static int OsErrorToException(LONG osError);
    // The cause that stands for a POSIX errno value.
    static int ErrnoToException(int errnoValue);
    [[noreturn]] static void ThrowOsError(LONG osError, LPCTSTR fileName = nullptr);
    // Throws for a POSIX errno value; the exception carries the matching Win32 code.
    [[noreturn]] static void ThrowErrno(int errnoValue, LPCTSTR fileName = nullptr);

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

class CArchiveException : public CException
{
public:
    enum
    {
        none = 0,
        genericException = 1,
        generic = genericException,
        readOnly = 2,
        endOfFile = 3,
        writeOnly = 4,
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
        bufferFull = 8
    };

    explicit CArchiveException(int cause = none, LPCTSTR archiveName = nullptr);

    BOOL GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT helpContext = nullptr) const override;

    int m_cause;
    CString m_strFileName;
};

class COleException : public CException
{
public:
    explicit COleException(SCODE sc = 0) : m_sc(sc) {}

    BOOL GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT helpContext = nullptr) const override;

    // The result code that stands for any exception (E_OUTOFMEMORY for memory, E_NOTIMPL for
    // not-supported, E_INVALIDARG for bad arguments, the code of an OLE exception, else E_UNEXPECTED).
    static SCODE Process(const CException* e);

    SCODE m_sc;
};

[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, LPCTSTR fileName = nullptr);
[[noreturn]] void AfxThrowArchiveException(int cause, LPCTSTR archiveName = nullptr);
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowOleException(SCODE sc);
[[noreturn]] void AfxThrowUserException();

namespace quarnet::win
{
// Where CException::ReportError sends its text. The window layer installs its message box here;
// tests install a recorder. Without a handler the text goes to standard error and 1 (OK) is
// returned. Returns the previous handler.
typedef int (*ExceptionReportHandler)(const CString& text, UINT type);
ExceptionReportHandler SetExceptionReportHandler(ExceptionReportHandler handler);

// The message of an exception as a string (empty for none).
CString ExceptionMessage(const CException* e);
} // namespace quarnet::win
