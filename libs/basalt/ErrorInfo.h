#pragma once
// Last-error texts: operations that fail return 0 and leave a text behind for the caller to show.

#include "win/String.h"
#include "win/Sync.h"

#include <map>

class CException;

namespace quarnet
{

// Keeps one text. The lock belongs to the embedding object (null: no locking); it is re-entrant,
// so an override may be reached from inside another locked call on the same thread.
class IErrorInfo
{
public:
    explicit IErrorInfo(CRITICAL_SECTION* lock = nullptr) : m_lock(lock) {}
    virtual ~IErrorInfo() = default;

    virtual CString GetLastError() const;
    virtual void SetLastError(const CString& text) const;
    virtual void ResetLastError() const;

    // The exception's message (at most 499 characters); a null exception gives an empty text.
    void SetLastError(CException* e) const;
    // The framework's message for an operating-system error on a file, e.g. "<file> was not found.".
    void SetLastFileError(DWORD osError, const CString& fileName) const;

protected:
    // Up to this many characters of an exception's message are kept, the NUL included.
    static constexpr unsigned kMessageBuffer = 500;

private:
    CRITICAL_SECTION* m_lock;
    mutable CString m_text;
};

// One text per calling thread, for objects shared by threads (an image type is one object for the
// whole process): each thread reads back its own last error.
class IErrorInfoSeparatedByThread : public IErrorInfo
{
public:
    explicit IErrorInfoSeparatedByThread(CRITICAL_SECTION* lock = nullptr) : IErrorInfo(lock), m_lock(lock) {}

    using IErrorInfo::SetLastError;
    CString GetLastError() const override;
    // The text of the given thread.
    CString GetLastError(DWORD threadId) const;
    void SetLastError(const CString& text) const override;
    void ResetLastError() const override;

private:
    CString& Entry(DWORD threadId) const;

    CRITICAL_SECTION* m_lock;
    mutable std::map<DWORD, CString> m_texts;
};

} // namespace quarnet
