#pragma once
// _variant_t: a VARIANT that frees itself and converts on extraction. A conversion that fails
// raises a COM error (_com_issue_error).

#include "com/BstrT.h"
#include "com/Dispatch.h"

class _variant_t : public VARIANT
{
public:
    _variant_t() noexcept;
    _variant_t(const VARIANT& varSrc);
    _variant_t(const VARIANT* pSrc);
    _variant_t(const _variant_t& varSrc);
    _variant_t(_variant_t&& varSrc) noexcept;
    // Takes over varSrc when fCopy is false (varSrc is left empty).
    _variant_t(VARIANT& varSrc, bool fCopy);
    // Whole numbers keep their width: int is VT_I4, long and long long (64 bits here) VT_I8.
    // A second argument asks for another type (VT_I2, VT_I4, VT_BOOL, VT_ERROR ...); a value
    // that does not fit raises a COM error.
    _variant_t(short sSrc, VARTYPE vtSrc = VT_I2);
    _variant_t(int iSrc, VARTYPE vtSrc = VT_I4);
    _variant_t(unsigned int uiSrc, VARTYPE vtSrc = VT_UI4);
    _variant_t(long lSrc, VARTYPE vtSrc = VT_I8);
    _variant_t(unsigned long ulSrc, VARTYPE vtSrc = VT_UI8);
    _variant_t(long long llSrc, VARTYPE vtSrc = VT_I8);
    _variant_t(unsigned long long ullSrc, VARTYPE vtSrc = VT_UI8);
    _variant_t(float fltSrc);
    _variant_t(double dblSrc, VARTYPE vtSrc = VT_R8);
    _variant_t(bool boolSrc);
    _variant_t(BYTE bSrc);
    _variant_t(const _bstr_t& bstrSrc);
    _variant_t(const char* strSrc);
    _variant_t(const OLECHAR* wstrSrc);
    _variant_t(IDispatch* pSrc, bool fAddRef = true);
    _variant_t(IUnknown* pSrc, bool fAddRef = true);
    ~_variant_t();

    _variant_t& operator=(const VARIANT& varSrc);
    _variant_t& operator=(const _variant_t& varSrc);
    _variant_t& operator=(_variant_t&& varSrc) noexcept;
    _variant_t& operator=(short sSrc);
    _variant_t& operator=(int iSrc);
    _variant_t& operator=(long lSrc);
    _variant_t& operator=(double dblSrc);
    _variant_t& operator=(bool boolSrc);
    _variant_t& operator=(const _bstr_t& bstrSrc);
    _variant_t& operator=(const char* strSrc);
    _variant_t& operator=(const OLECHAR* wstrSrc);
    _variant_t& operator=(IDispatch* pSrc);
    _variant_t& operator=(IUnknown* pSrc);

    bool operator==(const VARIANT& varSrc) const noexcept;
    bool operator!=(const VARIANT& varSrc) const noexcept { return !(*this == varSrc); }

    operator short() const;
    operator int() const;
    operator unsigned int() const;
    operator long() const;
    operator unsigned long() const;
    operator long long() const;
    operator unsigned long long() const;
    operator BYTE() const;
    operator float() const;
    operator double() const;
    operator bool() const;
    operator _bstr_t() const;
    // New references.
    operator IDispatch*() const;
    operator IUnknown*() const;

    void Clear();
    void Attach(VARIANT& varSrc);
    VARIANT Detach() noexcept;
    VARIANT& GetVARIANT() noexcept { return *this; }
    VARIANT* GetAddress();
    // Converts in place (or from pSrc) to vartype.
    void ChangeType(VARTYPE vartype, const _variant_t* pSrc = nullptr);
    void SetString(const char* pSrc);

private:
    _variant_t Converted(VARTYPE vt) const;
    void SetInteger(long long value, VARTYPE vt);
    void SetUnsigned(unsigned long long value, VARTYPE vt);
};
