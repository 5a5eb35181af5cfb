#pragma once
// CComBSTR: owns one BSTR. Its stream form (WriteToStream/ReadFromStream) is a 32-bit byte
// count that includes the terminating NUL, then the UTF-16 text and the NUL; 0 for a null BSTR.

#include "com/Stream.h"
#include "com/Variant.h"

#include <utility>

class CComBSTR
{
public:
    CComBSTR() noexcept = default;
    // nSize characters, zeroed (or copied from sz).
    explicit CComBSTR(int nSize);
    CComBSTR(int nSize, LPCOLESTR sz);
    CComBSTR(LPCOLESTR pSrc);
    // Text in the system code page (UTF-8).
    CComBSTR(LPCSTR pSrc);
    CComBSTR(const CComBSTR& src);
    CComBSTR(CComBSTR&& src) noexcept : m_str(std::exchange(src.m_str, nullptr)) {}
    ~CComBSTR() { SysFreeString(m_str); }

    CComBSTR& operator=(const CComBSTR& src);
    CComBSTR& operator=(CComBSTR&& src) noexcept;
    CComBSTR& operator=(LPCOLESTR pSrc);
    CComBSTR& operator=(LPCSTR pSrc);
    CComBSTR& operator+=(const CComBSTR& src);
    CComBSTR& operator+=(LPCOLESTR pszSrc);

    operator BSTR() const noexcept { return m_str; }
    // The address for an out parameter; the string must be empty.
    BSTR* operator&() noexcept { return &m_str; }
    bool operator!() const noexcept { return m_str == nullptr; }
    bool operator==(const CComBSTR& other) const noexcept { return quarnet::com::BstrEqual(m_str, other.m_str); }
    bool operator!=(const CComBSTR& other) const noexcept { return !(*this == other); }

    unsigned int Length() const noexcept { return SysStringLen(m_str); }
    unsigned int ByteLength() const noexcept { return SysStringByteLen(m_str); }
    // A new copy of the string (null for null).
    BSTR Copy() const;
    HRESULT CopyTo(BSTR* pbstr) const;
    // Into a VT_BSTR variant (which is overwritten, not cleared).
    HRESULT CopyTo(VARIANT* pvarDest) const;
    void Attach(BSTR src) noexcept;
    BSTR Detach() noexcept { return std::exchange(m_str, nullptr); }
    void Empty() noexcept;
    HRESULT Append(const CComBSTR& bstrSrc);
    HRESULT Append(LPCOLESTR lpsz);
    HRESULT Append(LPCOLESTR lpsz, int nLen);
    HRESULT Append(LPCSTR lpsz);
    HRESULT Append(OLECHAR ch);
    HRESULT AppendBSTR(BSTR p);
    HRESULT AppendBytes(const char* lpsz, int nLen);
    HRESULT ToLower();
    HRESULT ToUpper();

    HRESULT WriteToStream(IStream* pStream) const;
    // Refuses a count that is odd, too small to hold the NUL, past the layer's longest string
    // or not ending in a NUL, leaving the string empty.
    HRESULT ReadFromStream(IStream* pStream);

    BSTR m_str = nullptr;
};
