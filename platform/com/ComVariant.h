#pragma once
// CComVariant: a VARIANT that frees itself. Failures are returned, never thrown. Its stream
// form is the 16-bit type followed by the value: 1, 2, 4 or 8 bytes for numbers, the CComBSTR
// form for strings, nothing for VT_EMPTY and VT_NULL.

#include "com/ComBSTR.h"
#include "com/Dispatch.h"

class CComVariant : public VARIANT
{
public:
    CComVariant() noexcept { VariantInit(this); }
    CComVariant(const VARIANT& varSrc);
    CComVariant(const CComVariant& varSrc);
    CComVariant(CComVariant&& varSrc) noexcept;
    CComVariant(LPCOLESTR lpszSrc);
    CComVariant(LPCSTR lpszSrc);
    CComVariant(const CComBSTR& bstrSrc);
    CComVariant(bool bSrc);
    CComVariant(int nSrc, VARTYPE vtSrc = VT_I4) noexcept;
    CComVariant(BYTE nSrc) noexcept;
    CComVariant(short nSrc) noexcept;
    CComVariant(unsigned int nSrc, VARTYPE vtSrc = VT_UI4) noexcept;
    CComVariant(LONGLONG nSrc) noexcept;
    CComVariant(ULONGLONG nSrc) noexcept;
    CComVariant(float fltSrc) noexcept;
    CComVariant(double dblSrc, VARTYPE vtSrc = VT_R8) noexcept;
    CComVariant(IDispatch* pSrc) noexcept;
    CComVariant(IUnknown* pSrc) noexcept;
    ~CComVariant() { VariantClear(this); }

    CComVariant& operator=(const CComVariant& varSrc);
    CComVariant& operator=(CComVariant&& varSrc) noexcept;
    CComVariant& operator=(const VARIANT& varSrc);
    CComVariant& operator=(LPCOLESTR lpszSrc);
    CComVariant& operator=(LPCSTR lpszSrc);
    CComVariant& operator=(bool bSrc);
    CComVariant& operator=(int nSrc);
    CComVariant& operator=(double dblSrc);
    CComVariant& operator=(IDispatch* pSrc);
    CComVariant& operator=(IUnknown* pSrc);

    bool operator==(const VARIANT& varSrc) const noexcept;
    bool operator!=(const VARIANT& varSrc) const noexcept { return !(*this == varSrc); }

    HRESULT Clear() { return VariantClear(this); }
    HRESULT Copy(const VARIANT* pSrc) { return VariantCopy(this, pSrc); }
    HRESULT CopyTo(BSTR* pstrDest) const;
    HRESULT Attach(VARIANT* pSrc);
    HRESULT Detach(VARIANT* pDest);
    HRESULT ChangeType(VARTYPE vtNew, const VARIANT* pSrc = nullptr);

    HRESULT WriteToStream(IStream* pStream) const;
    // With vtExpected other than VT_EMPTY, a stored value of another type is refused with
    // DISP_E_TYPEMISMATCH.
    HRESULT ReadFromStream(IStream* pStream, VARTYPE vtExpected = VT_EMPTY);
};
