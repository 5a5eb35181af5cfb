/*
 * Gives one BSTR a single owner that frees it, with copying, appending, ASCII case changes and a
 * stream form. Appending builds a complete new string and then calls Attach, which frees the old
 * one, so a failed append leaves the text as it was. The character appends end in the overload
 * that takes a count, while AppendBytes works in bytes. Those methods report errors as HRESULTs,
 * whereas constructors and assignments leave m_str null when memory runs out.
 */
#include "com/ComBSTR.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

CComBSTR::CComBSTR(int nSize)
{
    if (nSize > 0)
        m_str = SysAllocStringLen(nullptr, static_cast<UINT>(nSize));
}

CComBSTR::CComBSTR(int nSize, LPCOLESTR sz)
{
    // Unlike the form without text, a size of 0 gives an empty string and not null. Exactly nSize
    // characters are taken from sz, past any NUL, so sz must hold that many.
    if (nSize >= 0)
        m_str = SysAllocStringLen(sz, static_cast<UINT>(nSize));
}

CComBSTR::CComBSTR(LPCOLESTR pSrc) : m_str(SysAllocString(pSrc)) {}

CComBSTR::CComBSTR(LPCSTR pSrc)
{
    if (pSrc)
        m_str = quarnet::com::BstrFromString(pSrc);
}

CComBSTR::CComBSTR(const CComBSTR& src) : m_str(src.Copy()) {}

CComBSTR& CComBSTR::operator=(const CComBSTR& src)
{
    if (m_str != src.m_str)
        Attach(src.Copy());
    return *this;
}

CComBSTR& CComBSTR::operator=(CComBSTR&& src) noexcept
{
    // std::addressof is needed because the class overloads operator& to return the address of
    // m_str.
    if (this != std::addressof(src))
        Attach(std::exchange(src.m_str, nullptr));
    return *this;
}

CComBSTR& CComBSTR::operator=(LPCOLESTR pSrc)
{
    // Assigning the object's own pointer changes nothing; a copy would stop at the first embedded
    // NUL.
    if (pSrc != m_str)
        Attach(SysAllocString(pSrc));
    return *this;
}

CComBSTR& CComBSTR::operator=(LPCSTR pSrc)
{
    Attach(pSrc ? quarnet::com::BstrFromString(pSrc) : nullptr);
    return *this;
}

CComBSTR& CComBSTR::operator+=(const CComBSTR& src)
{
    AppendBSTR(src.m_str);
    return *this;
}

CComBSTR& CComBSTR::operator+=(LPCOLESTR pszSrc)
{
    Append(pszSrc);
    return *this;
}

BSTR CComBSTR::Copy() const
{
    if (m_str == nullptr)
        return nullptr;
    // Copied by bytes so that an odd length survives: 5 bytes stay 5, where a count of characters
    // would keep 4.
    return SysAllocStringByteLen(reinterpret_cast<LPCSTR>(m_str), SysStringByteLen(m_str));
}

HRESULT CComBSTR::CopyTo(BSTR* pbstr) const
{
    if (pbstr == nullptr)
        return E_POINTER;
    *pbstr = Copy();
    return (*pbstr == nullptr && m_str != nullptr) ? E_OUTOFMEMORY : S_OK;
}

HRESULT CComBSTR::CopyTo(VARIANT* pvarDest) const
{
    if (pvarDest == nullptr)
        return E_POINTER;
    pvarDest->vt = VT_BSTR;
    pvarDest->bstrVal = Copy();
    return (pvarDest->bstrVal == nullptr && m_str != nullptr) ? E_OUTOFMEMORY : S_OK;
}

void CComBSTR::Attach(BSTR src) noexcept
{
    // Attaching the string already held must do nothing, or it would be freed and then kept.
    if (m_str != src)
    {
        SysFreeString(m_str);
        m_str = src;
    }
}

void CComBSTR::Empty() noexcept
{
    SysFreeString(m_str);
    m_str = nullptr;
}

HRESULT CComBSTR::Append(LPCOLESTR lpsz, int nLen)
{
    // A negative nLen with a real pointer succeeds and adds nothing; a null pointer passes only
    // with nLen 0.
    if (lpsz == nullptr || nLen <= 0)
        return (lpsz == nullptr && nLen != 0) ? E_INVALIDARG : S_OK;
    const UINT have = Length();
    if (ULONGLONG(have) + ULONGLONG(nLen) > quarnet::com::kMaxBstrChars)
        return E_OUTOFMEMORY;
    BSTR joined = SysAllocStringLen(nullptr, have + static_cast<UINT>(nLen));
    if (joined == nullptr)
        return E_OUTOFMEMORY;
    if (have)
        std::memcpy(joined, m_str, have * sizeof(OLECHAR));
    std::memcpy(joined + have, lpsz, static_cast<size_t>(nLen) * sizeof(OLECHAR));
    // The old string is freed only here, after both copies, so lpsz may point into it, as when a
    // string is appended to itself.
    Attach(joined);
    return S_OK;
}

HRESULT CComBSTR::Append(const CComBSTR& bstrSrc)
{
    return AppendBSTR(bstrSrc.m_str);
}

HRESULT CComBSTR::Append(LPCOLESTR lpsz)
{
    const size_t n = quarnet::com::OleStrLen(lpsz);
    if (n > quarnet::com::kMaxBstrChars)
        return E_OUTOFMEMORY;
    return Append(lpsz, static_cast<int>(n));
}

HRESULT CComBSTR::Append(LPCSTR lpsz)
{
    if (lpsz == nullptr)
        return S_OK;
    const std::u16string wide = quarnet::com::Utf8ToUtf16(lpsz);
    if (wide.size() > quarnet::com::kMaxBstrChars)
        return E_OUTOFMEMORY;
    return Append(wide.data(), static_cast<int>(wide.size()));
}

HRESULT CComBSTR::Append(OLECHAR ch)
{
    return Append(&ch, 1);
}

HRESULT CComBSTR::AppendBSTR(BSTR p)
{
    return Append(p, static_cast<int>(SysStringLen(p)));
}

HRESULT CComBSTR::AppendBytes(const char* lpsz, int nLen)
{
    if (lpsz == nullptr || nLen <= 0)
        return (lpsz == nullptr && nLen != 0) ? E_INVALIDARG : S_OK;
    const UINT have = ByteLength();
    if (ULONGLONG(have) + ULONGLONG(nLen) > ULONGLONG(quarnet::com::kMaxBstrChars) * sizeof(OLECHAR))
        return E_OUTOFMEMORY;
    BSTR joined = SysAllocStringByteLen(nullptr, have + static_cast<UINT>(nLen));
    if (joined == nullptr)
        return E_OUTOFMEMORY;
    if (have)
        std::memcpy(joined, m_str, have);
    std::memcpy(reinterpret_cast<char*>(joined) + have, lpsz, static_cast<size_t>(nLen));
    Attach(joined);
    return S_OK;
}

HRESULT CComBSTR::ToLower()
{
    // Only the ASCII letters change, by their offset in the alphabet: 'Q' is 16 past 'A' and
    // becomes 'q'.
    for (UINT i = 0; i < Length(); ++i)
        if (m_str[i] >= u'A' && m_str[i] <= u'Z')
            m_str[i] = static_cast<OLECHAR>(m_str[i] - u'A' + u'a');
    return S_OK;
}

HRESULT CComBSTR::ToUpper()
{
    for (UINT i = 0; i < Length(); ++i)
        if (m_str[i] >= u'a' && m_str[i] <= u'z')
            m_str[i] = static_cast<OLECHAR>(m_str[i] - u'a' + u'A');
    return S_OK;
}

HRESULT CComBSTR::WriteToStream(IStream* pStream) const
{
    if (pStream == nullptr)
        return E_INVALIDARG;
    // Counting the NUL tells null from empty: null writes 0 and no text, an empty string writes 2
    // and a NUL, and "ab" writes 6.
    const ULONG count = m_str ? SysStringByteLen(m_str) + sizeof(OLECHAR) : 0;
    ULONG written = 0;
    HRESULT hr = pStream->Write(&count, sizeof count, &written);
    if (SUCCEEDED(hr) && written != sizeof count)
        hr = STG_E_MEDIUMFULL;
    if (SUCCEEDED(hr) && count)
    {
        hr = pStream->Write(m_str, count, &written);
        if (SUCCEEDED(hr) && written != count)
            hr = STG_E_MEDIUMFULL;
    }
    return hr;
}

HRESULT CComBSTR::ReadFromStream(IStream* pStream)
{
    if (pStream == nullptr)
        return E_INVALIDARG;
    Empty();
    ULONG count = 0;
    ULONG got = 0;
    HRESULT hr = pStream->Read(&count, sizeof count, &got);
    if (FAILED(hr))
        return hr;
    if (got != sizeof count)
        return E_FAIL;
    if (count == 0)
        return S_OK;
    if (count < sizeof(OLECHAR) || count % sizeof(OLECHAR) != 0 ||
        count > (quarnet::com::kMaxBstrChars + 1) * sizeof(OLECHAR))
        return E_FAIL;
    // Read in pieces so that a damaged count cannot make a large allocation for a short stream.
    std::vector<unsigned char> bytes;
    while (bytes.size() < count)
    {
        unsigned char chunk[65536];
        // Asking for no more than the remainder leaves whatever follows in the stream unread: a
        // count of 70000 is read as 65536 and then 4464 bytes.
        const ULONG want = static_cast<ULONG>(std::min<size_t>(sizeof chunk, count - bytes.size()));
        hr = pStream->Read(chunk, want, &got);
        if (FAILED(hr))
            return hr;
        // A successful read of 0 bytes means the stream ended early; without this test the loop
        // would not end.
        if (got == 0)
            return E_FAIL;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    OLECHAR last = 0;
    std::memcpy(&last, bytes.data() + count - sizeof(OLECHAR), sizeof last);
    if (last != 0)
        return E_FAIL;
    // The NUL from the stream is left out, as the allocation adds its own: a count of 6 gives 4
    // bytes of text.
    m_str = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(bytes.data()), count - sizeof(OLECHAR));
    return m_str ? S_OK : E_OUTOFMEMORY;
}
