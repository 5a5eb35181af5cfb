/*
 * Gives the plain VARIANT an owner: constructors build or take over a value, the destructor frees
 * it, and the conversion operators read it as a C++ type. The only state is the inherited tag and
 * union, and the tag decides which union member is valid and what has to be freed. Assignments
 * from C++ values build a temporary and move it in, so the old value is released in the move
 * assignment. Failed copies and conversions go through Check, which turns the HRESULT into a
 * raised COM error.
 */
#include "com/VariantT.h"

namespace
{
void Check(HRESULT hr)
{
    // Only failure codes raise; a success code other than S_OK, such as S_FALSE, passes.
    if (FAILED(hr))
        _com_issue_error(hr);
}
} // namespace

_variant_t::_variant_t() noexcept
{
    VariantInit(this);
}

_variant_t::_variant_t(const VARIANT& varSrc)
{
    // VariantCopy clears its target first, so the tag must be valid before the call; an
    // uninitialised one could make it free a garbage pointer.
    VariantInit(this);
    Check(VariantCopy(this, &varSrc));
}

_variant_t::_variant_t(const VARIANT* pSrc)
{
    VariantInit(this);
    if (pSrc == nullptr)
        _com_issue_error(E_POINTER);
    Check(VariantCopy(this, pSrc));
}

// The cast selects the VARIANT overload; without it the constructor would delegate to itself.
_variant_t::_variant_t(const _variant_t& varSrc) : _variant_t(static_cast<const VARIANT&>(varSrc)) {}

_variant_t::_variant_t(_variant_t&& varSrc) noexcept
{
    *static_cast<VARIANT*>(this) = varSrc;
    // The bits were taken without a new reference or string copy, so the source must be emptied or
    // both destructors would free the same resource.
    VariantInit(&varSrc);
}

_variant_t::_variant_t(VARIANT& varSrc, bool fCopy)
{
    VariantInit(this);
    if (fCopy)
        Check(VariantCopy(this, &varSrc));
    else
    {
        *static_cast<VARIANT*>(this) = varSrc;
        VariantInit(&varSrc);
    }
}

// For constructors only: VariantInit overwrites the tag without freeing, so a value already held
// would leak. The number travels as VT_I8 and is narrowed by VariantChangeType, so 70000 asked for
// as VT_I2 raises DISP_E_OVERFLOW.
void _variant_t::SetInteger(long long value, VARTYPE vt)
{
    VariantInit(this);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I8;
    v.llVal = value;
    if (vt == VT_ERROR)
    {
        // VT_ERROR is stored directly, without VariantChangeType, so the range is checked here.
        // The code 0x80004005 fits as the signed -2147467259, but as the positive 2147500037 it
        // raises.
        if (value < INT32_MIN || value > INT32_MAX)
            _com_issue_error(DISP_E_OVERFLOW);
        this->vt = VT_ERROR;
        scode = static_cast<SCODE>(value);
        return;
    }
    Check(VariantChangeType(this, &v, 0, vt));
}

void _variant_t::SetUnsigned(unsigned long long value, VARTYPE vt)
{
    VariantInit(this);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UI8;
    v.ullVal = value;
    Check(VariantChangeType(this, &v, 0, vt));
}

_variant_t::_variant_t(short sSrc, VARTYPE vtSrc)
{
    SetInteger(sSrc, vtSrc);
}
_variant_t::_variant_t(int iSrc, VARTYPE vtSrc)
{
    SetInteger(iSrc, vtSrc);
}
_variant_t::_variant_t(unsigned int uiSrc, VARTYPE vtSrc)
{
    SetUnsigned(uiSrc, vtSrc);
}
_variant_t::_variant_t(long lSrc, VARTYPE vtSrc)
{
    SetInteger(lSrc, vtSrc);
}
_variant_t::_variant_t(unsigned long ulSrc, VARTYPE vtSrc)
{
    SetUnsigned(ulSrc, vtSrc);
}
_variant_t::_variant_t(long long llSrc, VARTYPE vtSrc)
{
    SetInteger(llSrc, vtSrc);
}
_variant_t::_variant_t(unsigned long long ullSrc, VARTYPE vtSrc)
{
    SetUnsigned(ullSrc, vtSrc);
}

_variant_t::_variant_t(float fltSrc)
{
    VariantInit(this);
    vt = VT_R4;
    fltVal = fltSrc;
}

_variant_t::_variant_t(double dblSrc, VARTYPE vtSrc)
{
    VariantInit(this);
    // DATE is a double in the same union storage, so either tag can be set without converting.
    if (vtSrc != VT_R8 && vtSrc != VT_DATE)
        _com_issue_error(E_INVALIDARG);
    vt = vtSrc;
    dblVal = dblSrc;
}

_variant_t::_variant_t(bool boolSrc)
{
    VariantInit(this);
    vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so the bool can't be stored as it is.
    boolVal = boolSrc ? VARIANT_TRUE : VARIANT_FALSE;
}

_variant_t::_variant_t(BYTE bSrc)
{
    VariantInit(this);
    vt = VT_UI1;
    bVal = bSrc;
}

_variant_t::_variant_t(const _bstr_t& bstrSrc)
{
    VariantInit(this);
    BSTR copy = bstrSrc.copy();
    vt = VT_BSTR;
    bstrVal = copy;
}

_variant_t::_variant_t(const char* strSrc) : _variant_t(_bstr_t(strSrc)) {}

_variant_t::_variant_t(const OLECHAR* wstrSrc) : _variant_t(_bstr_t(wstrSrc)) {}

// With fAddRef false the variant takes over the caller's reference and releases it later. A null
// pointer is kept as VT_DISPATCH, not VT_EMPTY.
_variant_t::_variant_t(IDispatch* pSrc, bool fAddRef)
{
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = pSrc;
    if (pSrc && fAddRef)
        pSrc->AddRef();
}

_variant_t::_variant_t(IUnknown* pSrc, bool fAddRef)
{
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = pSrc;
    if (pSrc && fAddRef)
        pSrc->AddRef();
}

_variant_t::~_variant_t()
{
    // The result is not checked, because an exception must not leave a destructor; Clear() is the
    // form that reports failure.
    VariantClear(this);
}

_variant_t& _variant_t::operator=(const VARIANT& varSrc)
{
    Check(VariantCopy(this, &varSrc));
    return *this;
}

_variant_t& _variant_t::operator=(const _variant_t& varSrc)
{
    // The cast picks the VARIANT overload; without it this operator would call itself endlessly.
    return *this = static_cast<const VARIANT&>(varSrc);
}

_variant_t& _variant_t::operator=(_variant_t&& varSrc) noexcept
{
    // Clearing on self-assignment would free the very value about to be taken.
    if (this != &varSrc)
    {
        VariantClear(this);
        *static_cast<VARIANT*>(this) = varSrc;
        VariantInit(&varSrc);
    }
    return *this;
}

_variant_t& _variant_t::operator=(short sSrc)
{
    // The temporary is complete before the old value is freed, so a constructor that raises leaves
    // this variant unchanged.
    return *this = _variant_t(sSrc);
}
_variant_t& _variant_t::operator=(int iSrc)
{
    return *this = _variant_t(iSrc);
}
_variant_t& _variant_t::operator=(long lSrc)
{
    return *this = _variant_t(lSrc);
}
_variant_t& _variant_t::operator=(double dblSrc)
{
    return *this = _variant_t(dblSrc);
}
_variant_t& _variant_t::operator=(bool boolSrc)
{
    return *this = _variant_t(boolSrc);
}
_variant_t& _variant_t::operator=(const _bstr_t& bstrSrc)
{
    return *this = _variant_t(bstrSrc);
}
_variant_t& _variant_t::operator=(const char* strSrc)
{
    return *this = _variant_t(strSrc);
}
_variant_t& _variant_t::operator=(const OLECHAR* wstrSrc)
{
    // The text is copied into the temporary first, so wstrSrc may point into this variant's own
    // BSTR.
    return *this = _variant_t(wstrSrc);
}
_variant_t& _variant_t::operator=(IDispatch* pSrc)
{
    return *this = _variant_t(pSrc);
}
_variant_t& _variant_t::operator=(IUnknown* pSrc)
{
    return *this = _variant_t(pSrc);
}

bool _variant_t::operator==(const VARIANT& varSrc) const noexcept
{
    // No conversion takes place: a VT_I2 of 5 and a VT_I4 of 5 are unequal.
    return quarnet::com::VariantValuesEqual(*this, varSrc);
}

_variant_t _variant_t::Converted(VARTYPE type) const
{
    _variant_t out;
    Check(VariantChangeType(&out, this, 0, type));
    return out;
}

_variant_t::operator short() const
{
    // A by-reference short has the tag VT_I2 | VT_BYREF, fails this test and goes through
    // Converted, so its pointer is never read as a number.
    return vt == VT_I2 ? iVal : Converted(VT_I2).iVal;
}
_variant_t::operator int() const
{
    return vt == VT_I4 ? lVal : Converted(VT_I4).lVal;
}
_variant_t::operator unsigned int() const
{
    return vt == VT_UI4 ? ulVal : Converted(VT_UI4).ulVal;
}
_variant_t::operator long() const
{
    return vt == VT_I8 ? llVal : Converted(VT_I8).llVal;
}
_variant_t::operator unsigned long() const
{
    return vt == VT_UI8 ? ullVal : Converted(VT_UI8).ullVal;
}
_variant_t::operator long long() const
{
    // Relies on long being 64 bits here; a narrower long would cut the value.
    return static_cast<long>(*this);
}
_variant_t::operator unsigned long long() const
{
    return static_cast<unsigned long>(*this);
}
_variant_t::operator BYTE() const
{
    return vt == VT_UI1 ? bVal : Converted(VT_UI1).bVal;
}
_variant_t::operator float() const
{
    return vt == VT_R4 ? fltVal : Converted(VT_R4).fltVal;
}
_variant_t::operator double() const
{
    return vt == VT_R8 ? dblVal : Converted(VT_R8).dblVal;
}
_variant_t::operator bool() const
{
    // Any non-zero boolVal counts as true, not just VARIANT_TRUE.
    return (vt == VT_BOOL ? boolVal : Converted(VT_BOOL).boolVal) != VARIANT_FALSE;
}
_variant_t::operator _bstr_t() const
{
    return _bstr_t(*this);
}
_variant_t::operator IDispatch*() const
{
    // The local holds its own reference and releases it on return, so the AddRef below provides
    // the one the caller receives and must Release. Null is returned as it is.
    _variant_t d = vt == VT_DISPATCH ? *this : Converted(VT_DISPATCH);
    if (d.pdispVal)
        d.pdispVal->AddRef();
    return d.pdispVal;
}
_variant_t::operator IUnknown*() const
{
    _variant_t u = vt == VT_UNKNOWN ? *this : Converted(VT_UNKNOWN);
    if (u.punkVal)
        u.punkVal->AddRef();
    return u.punkVal;
}

void _variant_t::Clear()
{
    Check(VariantClear(this));
}

void _variant_t::Attach(VARIANT& varSrc)
{
    // If clearing raises, varSrc has not been touched and still belongs to the caller.
    Clear();
    *static_cast<VARIANT*>(this) = varSrc;
    VariantInit(&varSrc);
}

VARIANT _variant_t::Detach() noexcept
{
    VARIANT v = *this;
    // Resetting the tag without freeing hands ownership to the caller, who must clear the returned
    // VARIANT.
    VariantInit(this);
    return v;
}

VARIANT* _variant_t::GetAddress()
{
    // The caller may write a new value straight through the pointer, which would leak anything
    // still held.
    Clear();
    return this;
}

void _variant_t::ChangeType(VARTYPE vartype, const _variant_t* pSrc)
{
    // With no pSrc the conversion is in place, and a failed one keeps the old value.
    Check(VariantChangeType(this, pSrc ? pSrc : this, 0, vartype));
}

void _variant_t::SetString(const char* pSrc)
{
    *this = _variant_t(pSrc);
}
