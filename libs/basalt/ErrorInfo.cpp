/*
 * Keeps last-error texts behind an optional lock, one per object or one per calling thread. The
 * exception and file-error setters format a message into a local buffer and pass it to the virtual
 * text setter, so the per-thread class stores those messages under the calling thread without
 * overriding them.
 */
#include "basalt/ErrorInfo.h"

#include "win/Exception.h"

namespace quarnet
{
namespace
{
// Holds an optional critical section for a scope.
class Locked
{
public:
    explicit Locked(CRITICAL_SECTION* lock) : m_lock(lock)
    {
        if (m_lock)
            EnterCriticalSection(m_lock);
    }
    ~Locked()
    {
        if (m_lock)
            LeaveCriticalSection(m_lock);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CRITICAL_SECTION* m_lock;
};
} // namespace

CString IErrorInfo::GetLastError() const
{
    Locked lock(m_lock);
    // The copy is made before the lock's destructor runs, so no locked setter can change the text
    // meanwhile.
    return m_text;
}

void IErrorInfo::SetLastError(const CString& text) const
{
    Locked lock(m_lock);
    m_text = text;
}

void IErrorInfo::ResetLastError() const
{
    Locked lock(m_lock);
    m_text.Empty();
}

void IErrorInfo::SetLastError(CException* e) const
{
    char buffer[kMessageBuffer] = {};
    if (e)
        e->GetErrorMessage(buffer, kMessageBuffer, nullptr);
    buffer[kMessageBuffer - 1] = '\0';
    // Virtual call with a CString, so an override decides where the text goes.
    SetLastError(CString(buffer));
}

void IErrorInfo::SetLastFileError(DWORD osError, const CString& fileName) const
{
    CFileException e(CFileException::OsErrorToException(static_cast<LONG>(osError)), static_cast<LONG>(osError),
                     fileName);
    char buffer[kMessageBuffer] = {};
    e.GetErrorMessage(buffer, kMessageBuffer, nullptr);
    buffer[kMessageBuffer - 1] = '\0';
    SetLastError(CString(buffer));
}

CString& IErrorInfoSeparatedByThread::Entry(DWORD threadId) const
{
    // Inserts an empty text for a thread without one, so even a read can change the map; callers
    // must hold the lock.
    return m_texts[threadId];
}

CString IErrorInfoSeparatedByThread::GetLastError() const
{
    Locked lock(m_lock);
    return Entry(GetCurrentThreadId());
}

CString IErrorInfoSeparatedByThread::GetLastError(DWORD threadId) const
{
    Locked lock(m_lock);
    return Entry(threadId);
}

void IErrorInfoSeparatedByThread::SetLastError(const CString& text) const
{
    Locked lock(m_lock);
    Entry(GetCurrentThreadId()) = text;
}

void IErrorInfoSeparatedByThread::ResetLastError() const
{
    Locked lock(m_lock);
    Entry(GetCurrentThreadId()).Empty();
}

} // namespace quarnet
