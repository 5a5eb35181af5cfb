/*
 * Wraps VARIANT with ownership: each constructor sets a type tag with the matching union member,
 * and the destructor clears whatever is held. Assignments from simple values build a temporary and
 * move it in, while strings and plain VARIANTs are copied directly. Constructors and assignments
 * cannot return a result, so a failed copy or string allocation is stored in the value as VT_ERROR
 * with E_OUTOFMEMORY. The stream methods write and read the type tag first, and the tag decides
 * how many bytes follow.
 */
#include "com/ComVariant.h"

CComVariant::CComVariant(const VARIANT& varSrc)
{
    // VariantCopy clears its destination first, so the destination must already be a valid empty
    // VARIANT.
    VariantInit(this);
    if (FAILED(VariantCopy(this, &varSrc)))
    {
        vt = VT_ERROR;
        scode = E_OUTOFMEMORY;
    }
}

// The cast selects the VARIANT constructor; without it this constructor would delegate to itself.
CComVariant::CComVariant(const CComVariant& varSrc) : CComVariant(static_cast<const VARIANT&>(varSrc)) {}

CComVariant::CComVariant(CComVariant&& varSrc) noexcept
{
    *static_cast<VARIANT*>(this) = varSrc;
    // Both objects now hold the same string or interface pointer; emptying the source leaves a
    // single owner.
    VariantInit(&varSrc);
}

CComVariant::CComVariant(LPCOLESTR lpszSrc)
{
    // The assignment below clears the old value, which would be random memory without this.
    VariantInit(this);
    *this = lpszSrc;
}

CComVariant::CComVariant(LPCSTR lpszSrc)
{
    VariantInit(this);
    *this = lpszSrc;
}

CComVariant::CComVariant(const CComBSTR& bstrSrc)
{
    VariantInit(this);
    bstrSrc.CopyTo(static_cast<VARIANT*>(this));
}

CComVariant::CComVariant(bool bSrc)
{
    VariantInit(this);
    vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so the bool cannot be stored as it is.
    boolVal = bSrc ? VARIANT_TRUE : VARIANT_FALSE;
}

CComVariant::CComVariant(int nSrc, VARTYPE vtSrc) noexcept
{
    VariantInit(this);
    // Only VT_INT and VT_ERROR are honoured; any other requested type, for example VT_UI4, is
    // stored as VT_I4.
    vt = (vtSrc == VT_INT || vtSrc == VT_ERROR) ? vtSrc : VARTYPE(VT_I4);
    lVal = nSrc;
}

CComVariant::CComVariant(BYTE nSrc) noexcept
{
    VariantInit(this);
    vt = VT_UI1;
    bVal = nSrc;
}

CComVariant::CComVariant(short nSrc) noexcept
{
    VariantInit(this);
    vt = VT_I2;
    iVal = nSrc;
}

CComVariant::CComVariant(unsigned int nSrc, VARTYPE vtSrc) noexcept
{
    VariantInit(this);
    vt = vtSrc == VT_UINT ? VT_UINT : VT_UI4;
    ulVal = nSrc;
}

CComVariant::CComVariant(LONGLONG nSrc) noexcept
{
    VariantInit(this);
    vt = VT_I8;
    llVal = nSrc;
}

CComVariant::CComVariant(ULONGLONG nSrc) noexcept
{
    VariantInit(this);
    vt = VT_UI8;
    ullVal = nSrc;
}

CComVariant::CComVariant(float fltSrc) noexcept
{
    VariantInit(this);
    vt = VT_R4;
    fltVal = fltSrc;
}

CComVariant::CComVariant(double dblSrc, VARTYPE vtSrc) noexcept
{
    VariantInit(this);
    // A date is a double too, so only the tag differs; types other than VT_DATE become VT_R8.
    vt = vtSrc == VT_DATE ? VT_DATE : VT_R8;
    dblVal = dblSrc;
}

CComVariant::CComVariant(IDispatch* pSrc) noexcept
{
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = pSrc;
    // The destructor's VariantClear releases the interface, so the variant needs a reference of
    // its own.
    if (pSrc)
        pSrc->AddRef();
}

CComVariant::CComVariant(IUnknown* pSrc) noexcept
{
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = pSrc;
    if (pSrc)
        pSrc->AddRef();
}

CComVariant& CComVariant::operator=(const CComVariant& varSrc)
{
    return *this = static_cast<const VARIANT&>(varSrc);
}

CComVariant& CComVariant::operator=(CComVariant&& varSrc) noexcept
{
    if (this != &varSrc)
    {
        // The old value must be freed first, as the raw copy below overwrites its pointers.
        VariantClear(this);
        *static_cast<VARIANT*>(this) = varSrc;
        VariantInit(&varSrc);
    }
    return *this;
}

CComVariant& CComVariant::operator=(const VARIANT& varSrc)
{
    if (FAILED(VariantCopy(this, &varSrc)))
    {
        // The old value may still be in place after a failed copy; it is freed before the error
        // tag hides it.
        VariantClear(this);
        vt = VT_ERROR;
        scode = E_OUTOFMEMORY;
    }
    return *this;
}

CComVariant& CComVariant::operator=(LPCOLESTR lpszSrc)
{
    // The copy is made before the old value is cleared, so lpszSrc may point into the string this
    // variant holds.
    BSTR s = SysAllocString(lpszSrc);
    VariantClear(this);
    vt = VT_BSTR;
    bstrVal = s;
    // A null source is valid and gives a VT_BSTR with a null string; only a null result from a
    // real source is a failed allocation.
    if (s == nullptr && lpszSrc != nullptr)
    {
        vt = VT_ERROR;
        scode = E_OUTOFMEMORY;
    }
    return *this;
}

CComVariant& CComVariant::operator=(LPCSTR lpszSrc)
{
    BSTR s = lpszSrc ? quarnet::com::BstrFromString(lpszSrc) : nullptr;
    VariantClear(this);
    vt = VT_BSTR;
    bstrVal = s;
    if (s == nullptr && lpszSrc != nullptr)
    {
        vt = VT_ERROR;
        scode = E_OUTOFMEMORY;
    }
    return *this;
}

CComVariant& CComVariant::operator=(bool bSrc)
{
    // The temporary picks the type tag and is then moved in, which also clears the old value.
    return *this = CComVariant(bSrc);
}

CComVariant& CComVariant::operator=(int nSrc)
{
    return *this = CComVariant(nSrc);
}

CComVariant& CComVariant::operator=(double dblSrc)
{
    return *this = CComVariant(dblSrc);
}

CComVariant& CComVariant::operator=(IDispatch* pSrc)
{
    return *this = CComVariant(pSrc);
}

CComVariant& CComVariant::operator=(IUnknown* pSrc)
{
    return *this = CComVariant(pSrc);
}

bool CComVariant::operator==(const VARIANT& varSrc) const noexcept
{
    return quarnet::com::VariantValuesEqual(*this, varSrc);
}

// Gives the caller a new string to free. A string variant is duplicated and other types are
// converted; the variant itself does not change.
HRESULT CComVariant::CopyTo(BSTR* pstrDest) const
{
    if (pstrDest == nullptr)
        return E_POINTER;
    *pstrDest = nullptr;
    if (vt == VT_BSTR)
    {
        // Copying by stored length keeps embedded null characters; a null string stays null and
        // still returns S_OK.
        if (bstrVal && (*pstrDest = SysAllocStringLen(bstrVal, SysStringLen(bstrVal))) == nullptr)
            return E_OUTOFMEMORY;
        return S_OK;
    }
    CComVariant text;
    const HRESULT hr = VariantChangeType(&text, this, 0, VT_BSTR);
    if (SUCCEEDED(hr))
    {
        *pstrDest = text.bstrVal;
        // The string now belongs to the caller, so text is emptied to stop its destructor from
        // freeing it.
        VariantInit(&text);
    }
    return hr;
}

// Moves the value out of pSrc without copying, leaving pSrc as VT_EMPTY so that clearing it later
// frees nothing.
HRESULT CComVariant::Attach(VARIANT* pSrc)
{
    if (pSrc == nullptr)
        return E_INVALIDARG;
    const HRESULT hr = Clear();
    if (FAILED(hr))
        return hr;
    *static_cast<VARIANT*>(this) = *pSrc;
    pSrc->vt = VT_EMPTY;
    return S_OK;
}

HRESULT CComVariant::Detach(VARIANT* pDest)
{
    if (pDest == nullptr)
        return E_POINTER;
    // The destination's old value is freed here, so pDest must be an initialised VARIANT.
    const HRESULT hr = VariantClear(pDest);
    if (FAILED(hr))
        return hr;
    *pDest = *this;
    VariantInit(this);
    return S_OK;
}

HRESULT CComVariant::ChangeType(VARTYPE vtNew, const VARIANT* pSrc)
{
    // Without a source the value is converted in place.
    return VariantChangeType(this, pSrc ? pSrc : this, 0, vtNew);
}

HRESULT CComVariant::WriteToStream(IStream* pStream) const
{
    if (pStream == nullptr)
        return E_INVALIDARG;
    ULONG size = 0;
    // The type is checked before the first write, so an unsupported one leaves the stream
    // untouched.
    switch (vt)
    {
    case VT_EMPTY:
    case VT_NULL:
        size = 0;
        break;
    case VT_BSTR:
        break;
    default:
        size = quarnet::com::VariantElementSize(vt);
        if (size == 0 || size > sizeof(ULONGLONG))
            return DISP_E_BADVARTYPE;
    }
    ULONG written = 0;
    HRESULT hr = pStream->Write(&vt, sizeof vt, &written);
    // A stream can report success after a short write, so the byte count is checked as well.
    if (SUCCEEDED(hr) && written != sizeof vt)
        hr = STG_E_MEDIUMFULL;
    if (FAILED(hr))
        return hr;
    if (vt == VT_BSTR)
    {
        CComBSTR text;
        // Lends the string to a CComBSTR for its stream format, without copying it.
        text.m_str = bstrVal;
        hr = text.WriteToStream(pStream);
        // Takes the string back before text is destroyed; otherwise it would be freed while this
        // variant still holds it.
        text.m_str = nullptr;
        return hr;
    }
    if (size)
    {
        // The union members share one address, so writing from llVal covers the smaller types too.
        // A VT_I4 of element size 4 takes 2 + 4 = 6 bytes in the stream.
        hr = pStream->Write(&llVal, size, &written);
        if (SUCCEEDED(hr) && written != size)
            hr = STG_E_MEDIUMFULL;
    }
    return hr;
}

// Clears the old value first and sets the tag only once the data has arrived, so a failed read
// leaves the variant empty.
HRESULT CComVariant::ReadFromStream(IStream* pStream, VARTYPE vtExpected)
{
    if (pStream == nullptr)
        return E_INVALIDARG;
    HRESULT hr = Clear();
    if (FAILED(hr))
        return hr;
    VARTYPE type = VT_EMPTY;
    ULONG got = 0;
    hr = pStream->Read(&type, sizeof type, &got);
    if (FAILED(hr))
        return hr;
    if (got != sizeof type)
        return E_FAIL;
    // The tag has been consumed by now, so after a mismatch the stream stands two bytes further
    // on.
    if (vtExpected != VT_EMPTY && type != vtExpected)
        return DISP_E_TYPEMISMATCH;
    switch (type)
    {
    case VT_EMPTY:
    case VT_NULL:
        vt = type;
        return S_OK;
    case VT_BSTR:
    {
        CComBSTR text;
        hr = text.ReadFromStream(pStream);
        if (FAILED(hr))
            return hr;
        vt = VT_BSTR;
        bstrVal = text.Detach();
        return S_OK;
    }
    default:
        break;
    }
    const ULONG size = quarnet::com::VariantElementSize(type);
    // The tag comes from the stream, so this bound keeps the read below within the eight bytes of
    // value.
    if (size == 0 || size > sizeof(ULONGLONG))
        return DISP_E_BADVARTYPE;
    // Starting from zero leaves defined bytes beyond a shorter value.
    LONGLONG value = 0;
    hr = pStream->Read(&value, size, &got);
    if (FAILED(hr))
        return hr;
    if (got != size)
        return E_FAIL;
    vt = type;
    llVal = value;
    return S_OK;
}
