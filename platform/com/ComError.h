#pragma once
// _com_error: a failed COM call as a C++ exception, with the result code and the error object
// that came with it. Every COM error raised through _com_issue_error(ex) first goes to the
// process's error handler, which by default throws _com_error; a program that wants to see
// (and record) every COM error installs its own handler with _set_com_error_handler, and that
// handler then raises the exception itself.

#include "com/ErrorInfo.h"

class _bstr_t;

class _com_error
{
public:
    // Takes over the caller's reference to perrinfo unless fAddRef asks for a new one.
    explicit _com_error(HRESULT hr, IErrorInfo* perrinfo = nullptr, bool fAddRef = false) noexcept;
    _com_error(const _com_error& that) noexcept;
    _com_error& operator=(const _com_error& that) noexcept;
    virtual ~_com_error();

    HRESULT Error() const noexcept { return m_hresult; }
    WORD WCode() const noexcept { return HRESULTToWCode(m_hresult); }
    // A new reference to the error object (null when there is none).
    IErrorInfo* ErrorInfo() const noexcept;

    // From the error object; empty without one.
    _bstr_t Description() const;
    _bstr_t Source() const;
    _bstr_t HelpFile() const;
    DWORD HelpContext() const noexcept;
    ::GUID GUID() const noexcept;

    // The system's text for the result; for codes it has no text for, "IDispatch error #n" for
    // the range 0x80040200 to 0x8004FFFF (n counted from 0x80040200), else "Unknown error 0x...".
    const TCHAR* ErrorMessage() const;

    static HRESULT WCodeToHRESULT(WORD wCode) noexcept
    {
        return wCode >= 0xFE00 ? HRESULT(0x8004FFFFu) : HRESULT(0x80040200u + wCode);
    }
    static WORD HRESULTToWCode(HRESULT hr) noexcept
    {
        const auto code = static_cast<uint32_t>(hr);
        return (code >= 0x80040200u && code <= 0x8004FFFFu) ? WORD(code - 0x80040200u) : WORD(0);
    }

private:
    HRESULT m_hresult;
    IErrorInfo* m_perrinfo;
    mutable CString m_message;
    mutable bool m_haveMessage = false;
};

// The handler gets the result and a reference to the error object (or null), which it owns.
typedef void (*ComErrorHandler)(HRESULT hr, IErrorInfo* perrinfo);

// The default handler: throws _com_error(hr, perrinfo).
[[noreturn]] void _com_raise_error(HRESULT hr, IErrorInfo* perrinfo = nullptr);
// Installs the process's handler (null puts the default back).
void _set_com_error_handler(ComErrorHandler pHandler);
// Hands the error to the handler; when the handler returns, _com_error is thrown anyway, so
// a raised error never continues as success.
[[noreturn]] void _com_issue_error(HRESULT hr);
// As _com_issue_error, with the error object of the failed call: the one the object offers
// through ISupportErrorInfo for the interface, else whatever error object the thread holds.
[[noreturn]] void _com_issue_errorex(HRESULT hr, IUnknown* punk, REFIID riid);
