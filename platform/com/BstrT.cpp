/*
 * Shares one BSTR among several _bstr_t objects through a counted Data block. Construction and
 * assignment from raw text make a new string and hand it to Own, while copying an object only
 * raises the count; the last owner to let go deletes the block and with it the string. An object
 * is empty either with no block or with a block whose string is null, and both have length 0.
 * Failures are raised through _com_issue_error, which the code relies on not to return.
 */
#include "com/BstrT.h"
#include "com/VariantT.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>

// The shared string: the BSTR, its 8-bit text made on first request, and the count of owners.
struct _bstr_t::Data
{
    std::atomic<long> refs{1};
    BSTR wide = nullptr;
    mutable std::string narrow;
    mutable bool haveNarrow = false;
    mutable std::mutex lock;

    ~Data() { SysFreeString(wide); }
};

namespace
{
BSTR CheckedCopy(const OLECHAR* s, UINT length)
{
    BSTR copy = SysAllocStringLen(s, length);
    if (copy == nullptr)
        _com_issue_error(E_OUTOFMEMORY);
    return copy;
}
} // namespace

_bstr_t::_bstr_t(const _bstr_t& s) noexcept : m_data(s.m_data)
{
    if (m_data)
        ++m_data->refs;
}

_bstr_t::_bstr_t(_bstr_t&& s) noexcept : m_data(std::exchange(s.m_data, nullptr)) {}

_bstr_t::_bstr_t(const char* s)
{
    if (s)
    {
        BSTR b = quarnet::com::BstrFromString(s);
        if (b == nullptr)
            _com_issue_error(E_OUTOFMEMORY);
        Own(b);
    }
}

_bstr_t::_bstr_t(const OLECHAR* s)
{
    if (s)
    {
        const size_t n = quarnet::com::OleStrLen(s);
        if (n > quarnet::com::kMaxBstrChars)
            _com_issue_error(E_OUTOFMEMORY);
        Own(CheckedCopy(s, static_cast<UINT>(n)));
    }
}

_bstr_t::_bstr_t(const _variant_t& var)
{
    *this = var;
}

_bstr_t::_bstr_t(BSTR bstr, bool fCopy)
{
    if (fCopy)
    {
        if (bstr)
            Own(CheckedCopy(bstr, SysStringLen(bstr)));
    }
    else
        Own(bstr);
}

_bstr_t::~_bstr_t()
{
    if (m_data && --m_data->refs == 0)
        delete m_data;
}

// Takes charge of s at once, even on failure: if no block can be had, s is freed here and the old
// text stays.
void _bstr_t::Own(BSTR s)
{
    auto* data = new (std::nothrow) Data;
    if (data == nullptr)
    {
        SysFreeString(s);
        _com_issue_error(E_OUTOFMEMORY);
    }
    data->wide = s;
    if (m_data && --m_data->refs == 0)
        delete m_data;
    m_data = data;
}

_bstr_t& _bstr_t::operator=(const _bstr_t& s) noexcept
{
    if (m_data != s.m_data)
    {
        if (s.m_data)
            ++s.m_data->refs;
        if (m_data && --m_data->refs == 0)
            delete m_data;
        m_data = s.m_data;
    }
    return *this;
}

_bstr_t& _bstr_t::operator=(_bstr_t&& s) noexcept
{
    if (this != &s)
    {
        // Two objects may share one block: the count then falls from 2 to 1, and the share that
        // remains is the one taken from s.
        if (m_data && --m_data->refs == 0)
            delete m_data;
        m_data = std::exchange(s.m_data, nullptr);
    }
    return *this;
}

_bstr_t& _bstr_t::operator=(const char* s)
{
    // The copy is complete before the old string goes, so s may point into the text this object
    // holds.
    return *this = _bstr_t(s);
}

_bstr_t& _bstr_t::operator=(const OLECHAR* s)
{
    return *this = _bstr_t(s);
}

_bstr_t& _bstr_t::operator=(const _variant_t& var)
{
    const VARIANT* v = &var;
    if (v->vt == VT_BSTR)
        return *this = _bstr_t(v->bstrVal, true);
    _variant_t text;
    const HRESULT hr = VariantChangeType(&text, v, 0, VT_BSTR);
    if (FAILED(hr))
        _com_issue_error(hr);
    // Detach moves the converted string out of the variant, so that Own becomes its only owner and
    // it is not freed twice.
    Own(text.Detach().bstrVal);
    return *this;
}

_bstr_t& _bstr_t::operator+=(const _bstr_t& s)
{
    return *this = *this + s;
}

_bstr_t _bstr_t::operator+(const _bstr_t& s) const
{
    const UINT a = length();
    const UINT b = s.length();
    if (ULONGLONG(a) + b > quarnet::com::kMaxBstrChars)
        _com_issue_error(E_OUTOFMEMORY);
    BSTR joined = SysAllocStringLen(nullptr, a + b);
    if (joined == nullptr)
        _com_issue_error(E_OUTOFMEMORY);
    if (a)
        std::memcpy(joined, m_data->wide, a * sizeof(OLECHAR));
    if (b)
        std::memcpy(joined + a, s.m_data->wide, b * sizeof(OLECHAR));
    return _bstr_t(joined, false);
}

_bstr_t::operator const OLECHAR*() const noexcept
{
    return m_data ? m_data->wide : nullptr;
}

_bstr_t::operator OLECHAR*() const noexcept
{
    return m_data ? m_data->wide : nullptr;
}

_bstr_t::operator const char*() const
{
    if (m_data == nullptr)
        return nullptr;
    // The 8-bit text is built on first request and shared, so the lock keeps two owners on
    // different threads from building it together. The returned pointer belongs to the block and
    // lasts no longer than it.
    std::lock_guard lock(m_data->lock);
    if (!m_data->haveNarrow)
    {
        m_data->narrow = quarnet::com::StringFromBstr(m_data->wide).str();
        m_data->haveNarrow = true;
    }
    return m_data->narrow.c_str();
}

_bstr_t::operator char*() const
{
    return const_cast<char*>(static_cast<const char*>(*this));
}

unsigned int _bstr_t::length() const noexcept
{
    return m_data ? SysStringLen(m_data->wide) : 0;
}

BSTR _bstr_t::copy(bool fCopy) const
{
    if (m_data == nullptr || m_data->wide == nullptr)
        return nullptr;
    return fCopy ? CheckedCopy(m_data->wide, SysStringLen(m_data->wide)) : m_data->wide;
}

void _bstr_t::Assign(BSTR s)
{
    *this = _bstr_t(s, true);
}

void _bstr_t::Attach(BSTR s)
{
    Own(s);
}

BSTR _bstr_t::Detach() noexcept
{
    if (m_data == nullptr)
        return nullptr;
    BSTR s = nullptr;
    // A sole owner hands over the string itself, and wide is nulled first because ~Data would free
    // it. With other owners the caller gets a copy, made without CheckedCopy because this method
    // is noexcept; it is null when memory runs out.
    if (m_data->refs == 1)
    {
        s = std::exchange(m_data->wide, nullptr);
        delete m_data;
    }
    else
    {
        s = SysAllocStringLen(m_data->wide, SysStringLen(m_data->wide));
        --m_data->refs;
    }
    m_data = nullptr;
    return s;
}

// Makes the block private before it can be changed: with 2 owners, this one moves to a copy and
// the other keeps the old text. The 8-bit text is dropped because the caller may rewrite the
// string.
_bstr_t::Data* _bstr_t::Unique()
{
    if (m_data == nullptr)
        Own(nullptr);
    else if (m_data->refs > 1)
        Own(m_data->wide ? CheckedCopy(m_data->wide, SysStringLen(m_data->wide)) : nullptr);
    m_data->haveNarrow = false;
    return m_data;
}

BSTR* _bstr_t::GetAddress()
{
    // A fresh block with a null string, so writing through the address neither leaks the old
    // string nor alters what other owners see.
    Own(nullptr);
    return &m_data->wide;
}

BSTR& _bstr_t::GetBSTR()
{
    return Unique()->wide;
}

int _bstr_t::Compare(const _bstr_t& s) const noexcept
{
    const UINT a = length();
    const UINT b = s.length();
    // If either side is empty this is 0, and the loop does not touch an m_data that may be null.
    const UINT n = a < b ? a : b;
    for (UINT i = 0; i < n; ++i)
    {
        const OLECHAR x = m_data->wide[i];
        const OLECHAR y = s.m_data->wide[i];
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a == b ? 0 : (a < b ? -1 : 1);
}
