/*
 * Carries a failed COM result as a C++ exception together with its optional error object. The
 * _com_issue_* functions pass the result and object to Issue, which calls the installed handler if
 * there is one and then throws through _com_raise_error. The exception owns one reference to the
 * error object and reads its texts from it on request. The handler pointer is shared by the whole
 * process and is atomic.
 */
#include "com/ComError.h"
#include "com/BstrT.h"
#include "com/ComPtr.h"
#include "com/HResult.h"

#include <atomic>

namespace
{
// Null means no handler is installed, and Issue then goes straight to the throw.
std::atomic<ComErrorHandler> g_handler{nullptr};

// The member pointer picks which string getter to call, so the three text accessors share one null
// and failure check.
_bstr_t Text(IErrorInfo* info, HRESULT (STDMETHODCALLTYPE IErrorInfo::*get)(BSTR*))
{
    BSTR s = nullptr;
    if (info == nullptr || FAILED((info->*get)(&s)))
        return _bstr_t();
    // The getter hands over a BSTR that the caller must free; passing false makes the _bstr_t
    // adopt it instead of copying it.
    return _bstr_t(s, false);
}
} // namespace

_com_error::_com_error(HRESULT hr, IErrorInfo* perrinfo, bool fAddRef) noexcept : m_hresult(hr), m_perrinfo(perrinfo)
{
    if (m_perrinfo && fAddRef)
        m_perrinfo->AddRef();
}

_com_error::_com_error(const _com_error& that) noexcept : m_hresult(that.m_hresult), m_perrinfo(that.m_perrinfo)
{
    if (m_perrinfo)
        m_perrinfo->AddRef();
}

_com_error& _com_error::operator=(const _com_error& that) noexcept
{
    if (this != &that)
    {
        // Taking the new reference before dropping the old one keeps the object alive when both
        // errors share it.
        if (that.m_perrinfo)
            that.m_perrinfo->AddRef();
        if (m_perrinfo)
            m_perrinfo->Release();
        m_hresult = that.m_hresult;
        m_perrinfo = that.m_perrinfo;
        // The cached text belongs to the old result, so it is dropped and rebuilt on the next
        // ErrorMessage call.
        m_message = CString();
        m_haveMessage = false;
    }
    return *this;
}

_com_error::~_com_error()
{
    if (m_perrinfo)
        m_perrinfo->Release();
}

IErrorInfo* _com_error::ErrorInfo() const noexcept
{
    // This reference is for the caller, who must release it.
    if (m_perrinfo)
        m_perrinfo->AddRef();
    return m_perrinfo;
}

_bstr_t _com_error::Description() const
{
    return Text(m_perrinfo, &IErrorInfo::GetDescription);
}

_bstr_t _com_error::Source() const
{
    return Text(m_perrinfo, &IErrorInfo::GetSource);
}

_bstr_t _com_error::HelpFile() const
{
    return Text(m_perrinfo, &IErrorInfo::GetHelpFile);
}

DWORD _com_error::HelpContext() const noexcept
{
    DWORD context = 0;
    if (m_perrinfo)
        m_perrinfo->GetHelpContext(&context);
    return context;
}

::GUID _com_error::GUID() const noexcept
{
    ::GUID guid = GUID_NULL;
    if (m_perrinfo)
        m_perrinfo->GetGUID(&guid);
    return guid;
}

// Builds the text on first use and caches it; the returned pointer refers to m_message, so it
// lasts only until this error is assigned to or destroyed.
const TCHAR* _com_error::ErrorMessage() const
{
    if (!m_haveMessage)
    {
        m_message = quarnet::com::HResultText(m_hresult);
        if (m_message.IsEmpty())
        {
            // For example, 0x80040205 gives code 5 and the text "IDispatch error #5".
            const WORD wCode = WCode();
            if (wCode != 0)
                m_message.Format("IDispatch error #%d", int(wCode));
            else
                m_message.Format("Unknown error 0x%0lX", static_cast<unsigned long>(static_cast<uint32_t>(m_hresult)));
        }
        m_haveMessage = true;
    }
    return m_message;
}

void _com_raise_error(HRESULT hr, IErrorInfo* perrinfo)
{
    throw _com_error(hr, perrinfo);
}

void _set_com_error_handler(ComErrorHandler pHandler)
{
    g_handler.store(pHandler);
}

namespace
{
// Takes over the caller's reference to info and does not return: either the handler throws or the
// last line does.
[[noreturn]] void Issue(HRESULT hr, IErrorInfo* info)
{
    // Our own reference is released if the handler throws, and handed to the exception if it
    // returns.
    CComPtr<IErrorInfo> held;
    held.Attach(info);
    if (ComErrorHandler handler = g_handler.load())
    {
        // The handler owns the reference it receives, so it gets an extra one and held keeps its
        // own for the throw below.
        if (held)
            held->AddRef();
        handler(hr, held);
    }
    _com_raise_error(hr, held.Detach());
}
} // namespace

void _com_issue_error(HRESULT hr)
{
    Issue(hr, nullptr);
}

void _com_issue_errorex(HRESULT hr, IUnknown*, REFIID)
{
    // An object that supports error objects for the interface has put its own into the
    // thread's slot; one that does not leaves whatever the thread holds. Either way the slot
    // is where the error object is found.
    IErrorInfo* info = nullptr;
    // GetErrorInfo returns S_FALSE, a success code, when the slot is empty, so the test is against
    // S_OK. A successful call also empties the slot and passes the reference on to Issue.
    if (GetErrorInfo(0, &info) != S_OK)
        info = nullptr;
    Issue(hr, info);
}
