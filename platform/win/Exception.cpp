/*
 * Builds, throws, words and frees the framework's exceptions. A throw helper allocates the object,
 * the class's operator new notes the address in a thread-local variable, and the constructor
 * compares that note with its own address so that Delete later knows whether it may free. For a
 * report, ReportError asks ExceptionMessage, which calls the virtual GetErrorMessage; the
 * overrides pick a sentence by cause or code and finish in CopyMessage. The text then goes to the
 * installed handler, which all threads share, or to standard error.
 */
#include "win/Exception.h"

#include "win/Error.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace
{
// The address most recently handed out by CException::operator new on this thread; the
// constructor compares its own address with it to learn whether it lives on the heap.
thread_local void* t_lastAllocation = nullptr;

// Atomic because one thread may install a handler while another reports; null means that standard
// error is used.
std::atomic<quarnet::win::ExceptionReportHandler> g_reportHandler{nullptr};

// Keeps the sentences readable when no name was given: an empty name with cause fileNotFound reads
// "an unnamed file was not found."
CString NameOrUnnamed(const CString& name)
{
    return name.IsEmpty() ? CString("an unnamed file") : name;
}
} // namespace

CException::CException(BOOL autoDelete) : m_bAutoDelete(autoDelete)
{
    // The test works because CException is the first base to be built, right after operator new
    // and before any member of a derived class can run a constructor of its own.
    m_onHeap = t_lastAllocation == this;
    // One allocation vouches for one constructor only. If the note stayed, an exception later
    // embedded in reused storage at that address could be taken for one allocated by operator new.
    t_lastAllocation = nullptr;
}

CException::~CException() = default;

// Derived classes inherit this operator, so size is that of the complete object. When memory runs
// out, ::operator new throws and the note keeps its former value.
void* CException::operator new(size_t size)
{
    void* p = ::operator new(size);
    t_lastAllocation = p;
    return p;
}

// Pairs with operator new; the language also calls it when a constructor throws after the
// allocation.
void CException::operator delete(void* p)
{
    ::operator delete(p);
}

BOOL CException::CopyMessage(const CString& text, LPTSTR buffer, UINT maxError)
{
    // The zero test must come before the subtraction below: maxError is unsigned, so 0 - 1 would
    // wrap to a huge limit.
    if (!buffer || maxError == 0)
        return FALSE;
    // Longer text is cut and the answer is still TRUE: "Out of memory." with maxError 8 gives the
    // 7 characters "Out of " and a NUL.
    const size_t n = std::min<size_t>(static_cast<size_t>(text.GetLength()), maxError - 1);
    std::memcpy(buffer, text.GetString(), n);
    buffer[n] = '\0';
    return TRUE;
}

// The version for classes without a message of their own, such as CUserException. It still empties
// the buffer, so a caller that ignores the answer reads no stale text.
BOOL CException::GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT) const
{
    if (buffer && maxError > 0)
        buffer[0] = '\0';
    return FALSE;
}

int CException::ReportError(UINT type, UINT messageId)
{
    CString text = quarnet::win::ExceptionMessage(this);
    if (text.IsEmpty())
    {
        // The number is printed, not looked up: messageId 204 gives "Error 204."
        if (messageId != 0)
            text.Format("Error %u.", messageId);
        else
            text = "An unexpected error occurred.";
    }
    // The pointer is loaded once and that copy is both tested and called, so a handler removed in
    // between cannot lead to a call through null.
    if (auto handler = g_reportHandler.load())
        return handler(text, type);
    std::fprintf(stderr, "%s\n", text.GetString());
    return 1;
}

void CException::Delete()
{
    // Both conditions are needed: an automatic object must not be freed here, and m_bAutoDelete
    // set to FALSE leaves a heap object to its owner. After the delete, the caller's pointer is
    // dangling.
    if (m_bAutoDelete && m_onHeap)
        delete this;
}

BOOL CMemoryException::GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT) const
{
    // The answer is CopyMessage's, so it is FALSE only for a null buffer or a size of 0.
    return CopyMessage("Out of memory.", buffer, maxError);
}

BOOL CNotSupportedException::GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT) const
{
    return CopyMessage("An unsupported operation was attempted.", buffer, maxError);
}

BOOL CInvalidArgException::GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT) const
{
    return CopyMessage("Encountered an improper argument.", buffer, maxError);
}

// Cause and system code are stored as given and not checked against each other; ThrowOsError is
// the route that derives one from the other.
CFileException::CFileException(int cause, LONG osError, LPCTSTR fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName)
{
}

BOOL CFileException::GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT) const
{
    const CString f = NameOrUnnamed(m_strFileName);
    CString text;
    // Only the cause and the name choose the text; m_lOsError does not appear in it. Causes
    // outside the list, and genericException, share the default sentence.
    switch (m_cause)
    {
    case none:
        text = "No error occurred.";
        break;
    case fileNotFound:
        text = f + " was not found.";
        break;
    case badPath:
        text = f + " contains an incorrect path.";
        break;
    case tooManyOpenFiles:
        text = f + " could not be opened because there are too many open files.";
        break;
    case accessDenied:
        text = "Access to " + f + " was denied.";
        break;
    case invalidFile:
        text = "An incorrect file handle was associated with " + f + ".";
        break;
    case removeCurrentDir:
        text = f + " could not be removed because it is the current directory.";
        break;
    case directoryFull:
        text = f + " could not be created because the directory is full.";
        break;
    case badSeek:
        text = "Seek failed on " + f;
        break;
    case hardIO:
        text = "A hardware I/O error was reported while accessing " + f + ".";
        break;
    case sharingViolation:
        text = "A sharing violation occurred while accessing " + f + ".";
        break;
    case lockViolation:
        text = "A locking violation occurred while accessing " + f + ".";
        break;
    case diskFull:
        text = "Disk full while accessing " + f + ".";
        break;
    case endOfFile:
        text = "An attempt was made to access " + f + " past its end.";
        break;
    default:
        text = "An unexpected error occurred while accessing " + f + ".";
        break;
    }
    return CopyMessage(text, buffer, maxError);
}

// Several codes may share a cause, so the mapping cannot be reversed: 25 and 131 both become
// badSeek. Callers that need the exact reason must read m_lOsError.
int CFileException::OsErrorToException(LONG osError)
{
    switch (osError)
    {
    case NO_ERROR:
        return none;
    case ERROR_FILE_NOT_FOUND:
        return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
        return badPath;
    case ERROR_TOO_MANY_OPEN_FILES:
        return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
        return accessDenied;
    case ERROR_INVALID_HANDLE:
        return invalidFile;
    case ERROR_CURRENT_DIRECTORY:
        return removeCurrentDir;
    case ERROR_NO_MORE_FILES:
        return directoryFull;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
        return badSeek;
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_IO_DEVICE:
        return hardIO;
    case ERROR_SHARING_VIOLATION:
        return sharingViolation;
    case ERROR_LOCK_VIOLATION:
        return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return diskFull;
    case ERROR_HANDLE_EOF:
        return endOfFile;
    // Codes without a cause of their own end here, for example ERROR_INVALID_PARAMETER (87) and
    // ERROR_FILE_EXISTS (80).
    default:
        return genericException;
    }
}

int CFileException::ErrnoToException(int errnoValue)
{
    // Going through the Win32 code keeps a single table of causes. An errno value that has no
    // match becomes ERROR_GEN_FAILURE and so genericException.
    return OsErrorToException(static_cast<LONG>(quarnet::win::Win32ErrorFromErrno(errnoValue)));
}

void CFileException::ThrowOsError(LONG osError, LPCTSTR fileName)
{
    throw new CFileException(OsErrorToException(osError), osError, fileName);
}

void CFileException::ThrowErrno(int errnoValue, LPCTSTR fileName)
{
    // Translated before the throw, so m_lOsError holds a Win32 code whichever helper was used.
    ThrowOsError(static_cast<LONG>(quarnet::win::Win32ErrorFromErrno(errnoValue)), fileName);
}

CArchiveException::CArchiveException(int cause, LPCTSTR archiveName) : m_cause(cause), m_strFileName(archiveName) {}

BOOL CArchiveException::GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT) const
{
    const CString f = NameOrUnnamed(m_strFileName);
    CString text;
    // These numbers are not those of CFileException: endOfFile is 3 here and 14 there, so a cause
    // must not be passed from one class to the other.
    switch (m_cause)
    {
    case none:
        text = "No error occurred.";
        break;
    case readOnly:
        text = "Tried to write to " + f + " while it was open for reading.";
        break;
    case endOfFile:
        text = "An attempt was made to read " + f + " past its end.";
        break;
    case writeOnly:
        text = "Tried to read from " + f + " while it was open for writing.";
        break;
    case badIndex:
        text = f + " has a bad format.";
        break;
    case badClass:
        text = f + " contained an unexpected object.";
        break;
    case badSchema:
        text = f + " contains an incorrect schema.";
        break;
    case bufferFull:
        text = "The buffer of " + f + " is full.";
        break;
    default:
        text = "An unexpected error occurred while accessing " + f + ".";
        break;
    }
    return CopyMessage(text, buffer, maxError);
}

BOOL COleException::GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT) const
{
    CString text;
    // SCODE is signed, and failure codes have the top bit set; the cast lets them match the
    // unsigned labels.
    switch (static_cast<uint32_t>(m_sc))
    {
    case 0x00000000u:
        text = "No error occurred.";
        break;
    case 0x80004001u:
        text = "Not implemented.";
        break;
    case 0x80004002u:
        text = "No such interface supported.";
        break;
    case 0x80004003u:
        text = "Invalid pointer.";
        break;
    case 0x80004004u:
        text = "Operation aborted.";
        break;
    case 0x80004005u:
        text = "Unspecified error.";
        break;
    case 0x8000FFFFu:
        text = "Catastrophic failure.";
        break;
    case 0x80070005u:
        text = "Access is denied.";
        break;
    case 0x80070006u:
        text = "The handle is invalid.";
        break;
    case 0x8007000Du:
        text = "The data is invalid.";
        break;
    case 0x8007000Eu:
        text = "Not enough memory resources are available to complete this operation.";
        break;
    case 0x80070057u:
        text = "The parameter is incorrect.";
        break;
    case 0x80040154u:
        text = "Class not registered.";
        break;
    default:
        // Padded to eight digits: a code of 1 reads "OLE error 0x00000001."
        text.Format("OLE error 0x%08X.", static_cast<unsigned>(m_sc));
        break;
    }
    return CopyMessage(text, buffer, maxError);
}

// A null pointer fails each dynamic_cast and yields E_UNEXPECTED, as do file, archive and user
// exceptions.
SCODE COleException::Process(const CException* e)
{
    if (const auto* ole = dynamic_cast<const COleException*>(e))
        return ole->m_sc;
    if (dynamic_cast<const CMemoryException*>(e))
        return E_OUTOFMEMORY;
    if (dynamic_cast<const CNotSupportedException*>(e))
        return E_NOTIMPL;
    if (dynamic_cast<const CInvalidArgException*>(e))
        return E_INVALIDARG;
    return E_UNEXPECTED;
}

// Unlike ThrowOsError, this takes the cause as given and does not derive it from osError.
void AfxThrowFileException(int cause, LONG osError, LPCTSTR fileName)
{
    throw new CFileException(cause, osError, fileName);
}

void AfxThrowArchiveException(int cause, LPCTSTR archiveName)
{
    throw new CArchiveException(cause, archiveName);
}

void AfxThrowMemoryException()
{
    throw new CMemoryException();
}

void AfxThrowNotSupportedException()
{
    throw new CNotSupportedException();
}

void AfxThrowInvalidArgException()
{
    throw new CInvalidArgException();
}

void AfxThrowOleException(SCODE sc)
{
    throw new COleException(sc);
}

void AfxThrowUserException()
{
    throw new CUserException();
}

namespace quarnet::win
{
// The swap is one atomic step. Keep the returned handler to put it back later; passing null
// returns reports to standard error.
ExceptionReportHandler SetExceptionReportHandler(ExceptionReportHandler handler)
{
    return g_reportHandler.exchange(handler);
}

CString ExceptionMessage(const CException* e)
{
    if (!e)
        return CString();
    std::string buffer(8192, '\0'); // room for the longest path with its sentence
    // The answer can be ignored: the buffer starts as zeros, so an exception without a message
    // leaves empty text.
    e->GetErrorMessage(buffer.data(), static_cast<UINT>(buffer.size()));
    // Built from c_str() to stop at the first NUL; the whole buffer would give a string of 8192
    // characters.
    return CString(buffer.c_str());
}
} // namespace quarnet::win
