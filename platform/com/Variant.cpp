/*
 * Implements how VARIANTs are initialised, cleared, copied, compared and converted.
 * VariantChangeTypeEx first calls Dereference for a by-value view of the source, then Convert,
 * which settles empties, nulls, objects and text itself and passes the rest through a Number:
 * NumberOf reads the source, and ToSigned, ToUnsigned or ToReal fits it to the target.
 * SeparatorsFor supplies the locale's marks for both parsing and formatting. Copies and
 * conversions are built in a local before the target is cleared, so a failed conversion leaves the
 * target as it was. A target must be initialised beforehand, because clearing releases whatever it
 * appears to hold.
 */
#include "com/Variant.h"

#include "com/Bstr.h"
#include "com/Dispatch.h"

#include "win/Locale.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
// Expects a bare type: with VT_BYREF or VT_ARRAY set it answers false. Both kinds are held as an
// IUnknown-based pointer in the same union, so callers can handle either through punkVal.
bool IsInterface(VARTYPE vt)
{
    return vt == VT_UNKNOWN || vt == VT_DISPATCH;
}

// The numeric value of a variant, as the widest kind that holds it exactly.
struct Number
{
    // Tells which of i, u and d holds the value; the readers fill just that one, so check kind
    // before using any of them. A default Number is a signed zero, which NumberOf uses for
    // VT_EMPTY and for the text "false".
    enum Kind
    {
        Signed,
        Unsigned,
        Real
    } kind = Signed;
    LONGLONG i = 0;
    ULONGLONG u = 0;
    double d = 0;
};

// The defaults are the invariant locale's marks. They are strings, not characters, because a
// locale's separator may take several bytes.
struct Separators
{
    std::string decimal = ".";
    std::string thousands = ",";
};

// Zero, LOCALE_USER_DEFAULT and the user's own lcid use the user's locale. An lcid that ForLcid
// does not know also falls back to it, so this never fails.
Separators SeparatorsFor(LCID lcid)
{
    Separators s;
    if (lcid == LOCALE_INVARIANT)
        return s;
    quarnet::win::UserLocale locale = quarnet::win::GetUserLocale();
    if (lcid != 0 && lcid != LOCALE_USER_DEFAULT && lcid != locale.lcid)
    {
        if (lcid == LOCALE_SYSTEM_DEFAULT)
            locale = quarnet::win::GetSystemLocale();
        else if (auto known = quarnet::win::UserLocale::ForLcid(lcid))
            locale = *known;
    }
    s.decimal = locale.decimal;
    s.thousands = locale.thousands;
    return s;
}

// Text of blanks alone gives an empty string, which ParseNumber then refuses as not being a
// number.
std::string Trim(std::string s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Reads a number written with the locale's separators: sign, digits with optional thousands
// separators, a fraction and an exponent; blanks around it are allowed.
bool ParseNumber(const std::string& textIn, const Separators& sep, Number& out)
{
    // The text is first rewritten into the plain form std::from_chars reads, whatever the locale:
    // with '.' for thousands and ',' for decimals, "1.234,5" becomes "1234.5".
    std::string text = Trim(textIn);
    if (text.empty())
        return false;
    std::string plain;
    plain.reserve(text.size());
    bool sawDecimal = false;
    for (size_t i = 0; i < text.size();)
    {
        // The empty checks matter: an empty separator matches at every position, and skipping an
        // empty thousands separator would advance by nothing and loop forever.
        if (!sep.decimal.empty() && text.compare(i, sep.decimal.size(), sep.decimal) == 0 && !sawDecimal)
        {
            plain += '.';
            sawDecimal = true;
            i += sep.decimal.size();
        }
        else if (!sep.thousands.empty() && !sawDecimal && text.compare(i, sep.thousands.size(), sep.thousands) == 0 &&
                 !plain.empty() && std::isdigit(static_cast<unsigned char>(plain.back())))
            i += sep.thousands.size();
        else
            plain += text[i++];
    }
    const char* first = plain.data();
    const char* last = plain.data() + plain.size();
    // std::from_chars accepts a leading minus but not a plus, so the plus is stepped over here; a
    // lone "+" leaves nothing and is refused.
    if (*first == '+')
        ++first;
    if (first == last)
        return false;
    const bool integral = plain.find_first_of(".eE") == std::string::npos;
    // Integers keep all 64 bits by avoiding double. One that does not fit drops through to the
    // real parse below: "18446744073709551616" (2 to the 64th) becomes a Real.
    if (integral)
    {
        if (*first == '-')
        {
            LONGLONG v = 0;
            auto r = std::from_chars(first, last, v);
            if (r.ec == std::errc() && r.ptr == last)
            {
                out.kind = Number::Signed;
                out.i = v;
                return true;
            }
        }
        else
        {
            ULONGLONG v = 0;
            auto r = std::from_chars(first, last, v);
            if (r.ec == std::errc() && r.ptr == last)
            {
                out.kind = Number::Unsigned;
                out.u = v;
                return true;
            }
        }
    }
    double d = 0;
    auto r = std::from_chars(first, last, d);
    // The pointer check refuses trailing characters, so "12abc" is not taken as 12.
    if (r.ptr != last || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range))
        return false;
    if (r.ec == std::errc::result_out_of_range)
        d = (*first == '-') ? -HUGE_VAL : HUGE_VAL;
    out.kind = Number::Real;
    out.d = d;
    return true;
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    // Lengths are compared first, so the loop can index both strings by the same range. The casts
    // keep bytes above 127 from reaching tolower as negative values, which is undefined.
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Reads a by-value variant and allocates nothing that the caller must free. Types without a
// numeric reading, such as VT_NULL, VT_ERROR, arrays and interfaces, end in DISP_E_TYPEMISMATCH.
HRESULT NumberOf(const VARIANT& v, const Separators& sep, Number& n)
{
    switch (v.vt)
    {
    case VT_EMPTY:
        n = Number{};
        return S_OK;
    case VT_I1:
        n.kind = Number::Signed;
        n.i = v.cVal;
        return S_OK;
    case VT_I2:
        n.kind = Number::Signed;
        n.i = v.iVal;
        return S_OK;
    case VT_I4:
        n.kind = Number::Signed;
        n.i = v.lVal;
        return S_OK;
    case VT_INT:
        n.kind = Number::Signed;
        n.i = v.intVal;
        return S_OK;
    case VT_I8:
        n.kind = Number::Signed;
        n.i = v.llVal;
        return S_OK;
    // The stored value is used as it is, so VARIANT_TRUE counts as -1 and not 1; the text "true"
    // below gives the same number.
    case VT_BOOL:
        n.kind = Number::Signed;
        n.i = v.boolVal;
        return S_OK;
    case VT_UI1:
        n.kind = Number::Unsigned;
        n.u = v.bVal;
        return S_OK;
    case VT_UI2:
        n.kind = Number::Unsigned;
        n.u = v.uiVal;
        return S_OK;
    case VT_UI4:
        n.kind = Number::Unsigned;
        n.u = v.ulVal;
        return S_OK;
    case VT_UINT:
        n.kind = Number::Unsigned;
        n.u = v.uintVal;
        return S_OK;
    case VT_UI8:
        n.kind = Number::Unsigned;
        n.u = v.ullVal;
        return S_OK;
    case VT_R4:
        n.kind = Number::Real;
        n.d = v.fltVal;
        return S_OK;
    case VT_R8:
        n.kind = Number::Real;
        n.d = v.dblVal;
        return S_OK;
    case VT_DATE:
        n.kind = Number::Real;
        n.d = v.date;
        return S_OK;
    case VT_BSTR:
    {
        // The two words are tried before the number parse and are the same in every locale, with
        // case and surrounding blanks ignored.
        const std::string text = quarnet::com::StringFromBstr(v.bstrVal).str();
        if (EqualsNoCase(Trim(text), "true"))
        {
            n.kind = Number::Signed;
            n.i = VARIANT_TRUE;
            return S_OK;
        }
        if (EqualsNoCase(Trim(text), "false"))
        {
            n = Number{};
            return S_OK;
        }
        return ParseNumber(text, sep, n) ? S_OK : DISP_E_TYPEMISMATCH;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Whole numbers from reals round half to even, as automation does.
HRESULT ToSigned(const Number& n, LONGLONG min, LONGLONG max, LONGLONG& out)
{
    // The bounds are inclusive and out is written only on success. The unsigned case compares
    // against max alone, which needs max to be non-negative, as it is in every call from Convert.
    switch (n.kind)
    {
    case Number::Signed:
        if (n.i < min || n.i > max)
            return DISP_E_OVERFLOW;
        out = n.i;
        return S_OK;
    case Number::Unsigned:
        if (n.u > static_cast<ULONGLONG>(max))
            return DISP_E_OVERFLOW;
        out = static_cast<LONGLONG>(n.u);
        return S_OK;
    case Number::Real:
    {
        // Rounding comes before the range check: for VT_I1, 127.4 becomes 127 and fits, while
        // 127.5 becomes 128 and overflows. Ties go to the even number under the default rounding
        // mode, so 2.5 gives 2 and 3.5 gives 4.
        const double r = std::nearbyint(n.d);
        // The negated comparisons also reject NaN. The test against -min is needed for 64 bits:
        // the largest LONGLONG rounds up to 2 to the 63rd as a double, so comparing with max alone
        // would let that value through to an undefined cast.
        if (!(r >= static_cast<double>(min)) || !(r < -static_cast<double>(min)) || r > static_cast<double>(max))
            return DISP_E_OVERFLOW;
        out = static_cast<LONGLONG>(r);
        return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT ToUnsigned(const Number& n, ULONGLONG max, ULONGLONG& out)
{
    switch (n.kind)
    {
    case Number::Signed:
        // The sign is tested before the cast, since a negative value would otherwise wrap to a
        // huge unsigned one.
        if (n.i < 0 || static_cast<ULONGLONG>(n.i) > max)
            return DISP_E_OVERFLOW;
        out = static_cast<ULONGLONG>(n.i);
        return S_OK;
    case Number::Unsigned:
        if (n.u > max)
            return DISP_E_OVERFLOW;
        out = n.u;
        return S_OK;
    case Number::Real:
    {
        const double r = std::nearbyint(n.d);
        // The literal is 2 to the 64th; testing it before the cast keeps the cast defined. A small
        // negative such as -0.4 rounds to negative zero, passes the first test and gives 0.
        if (!(r >= 0) || r >= 18446744073709551616.0 || static_cast<ULONGLONG>(r) > max)
            return DISP_E_OVERFLOW;
        out = static_cast<ULONGLONG>(r);
        return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

// Integers of magnitude above 2 to the 53rd may lose their low digits here, since a double has 53
// bits of precision.
double ToReal(const Number& n)
{
    switch (n.kind)
    {
    case Number::Signed:
        return static_cast<double>(n.i);
    case Number::Unsigned:
        return static_cast<double>(n.u);
    case Number::Real:
        return n.d;
    }
    return 0;
}

std::string FormatReal(double d, int digits, const Separators& sep)
{
    // Also catches negative zero, which would otherwise be written as "-0".
    if (d == 0)
        return "0";
    char buffer[64];
    // digits counts significant digits, not decimals, and trailing zeros are dropped. With 15
    // digits, 0.1 gives "0.1" and 1e15 gives "1e+15", whose e is raised to a capital below.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::general, digits);
    std::string s(buffer, r.ptr);
    for (char& c : s)
        if (c == 'e')
            c = 'E';
    // to_chars always writes '.', so the locale's mark is put in afterwards. No thousands
    // separators are added.
    const auto dot = s.find('.');
    if (dot != std::string::npos)
        s.replace(dot, 1, sep.decimal);
    return s;
}

HRESULT ToText(const VARIANT& v, USHORT flags, const Separators& sep, std::string& out)
{
    switch (v.vt)
    {
    case VT_EMPTY:
        out.clear();
        return S_OK;
    case VT_BOOL:
        // Without either flag a boolean is written as its number. Both flags give the same English
        // words.
        if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
            out = v.boolVal ? "True" : "False";
        else
            out = v.boolVal ? "-1" : "0";
        return S_OK;
    case VT_R4:
        // Seven digits for a float and fifteen for a double are what each type reliably holds;
        // more would expose binary rounding, such as 0.100000001 for a float 0.1.
        out = FormatReal(v.fltVal, 7, sep);
        return S_OK;
    case VT_R8:
        out = FormatReal(v.dblVal, 15, sep);
        return S_OK;
    default:
    {
        Number n;
        const HRESULT hr = NumberOf(v, sep, n);
        if (FAILED(hr) || v.vt == VT_DATE)
            return DISP_E_TYPEMISMATCH;
        // Two kinds are enough here: the float types were handled above, dates are refused, and
        // Convert copies a BSTR source without calling this, so n is never Real.
        out = n.kind == Number::Signed ? std::to_string(n.i) : std::to_string(n.u);
        return S_OK;
    }
    }
}

// Converts a by-value source into a fresh target of type vt. The target is written only on
// success.
HRESULT Convert(VARIANT& dst, const VARIANT& src, LCID lcid, USHORT flags, VARTYPE vt)
{
    // dst must be initialised and own nothing: VariantCopy clears it, while the other successful
    // paths simply assign over it. This shortcut is also what lets VT_NULL convert to VT_NULL and
    // an array to its own type.
    if (src.vt == vt)
        return VariantCopy(&dst, &src);
    if ((vt & (VT_ARRAY | VT_BYREF)) || (src.vt & VT_ARRAY))
        return DISP_E_TYPEMISMATCH;
    // With VARIANT_NOUSEROVERRIDE the separators are the invariant ones, whatever lcid was passed.
    const Separators sep = SeparatorsFor((flags & VARIANT_NOUSEROVERRIDE) ? LOCALE_INVARIANT : lcid);
    VARIANT out;
    VariantInit(&out);
    out.vt = vt;
    // Stands before the null test, so even VT_NULL converts to VT_EMPTY.
    if (vt == VT_EMPTY)
    {
        dst = out;
        return S_OK;
    }
    if (src.vt == VT_NULL || vt == VT_NULL)
        return DISP_E_TYPEMISMATCH;
    if (IsInterface(vt))
    {
        if (!IsInterface(src.vt))
            return DISP_E_TYPEMISMATCH;
        // A null interface pointer stays null under the new type, since there is no object to
        // query.
        if (src.punkVal == nullptr)
        {
            dst = out;
            return S_OK;
        }
        void* p = nullptr;
        const HRESULT hr = src.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
        if (FAILED(hr))
            return DISP_E_TYPEMISMATCH;
        // QueryInterface has already added the reference that the result now owns, so no AddRef
        // follows.
        out.punkVal = static_cast<IUnknown*>(p);
        dst = out;
        return S_OK;
    }
    if (src.vt == VT_DISPATCH)
    {
        // An object converts through its value property, unless the caller forbids it.
        if ((flags & VARIANT_NOVALUEPROP) || src.pdispVal == nullptr)
            return DISP_E_TYPEMISMATCH;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT value;
        VariantInit(&value);
        HRESULT hr =
            src.pdispVal->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
        if (FAILED(hr))
            return DISP_E_TYPEMISMATCH;
        // The value property is followed one level only: an object whose value is another object
        // is refused, which rules out an endless chain.
        if (value.vt == VT_DISPATCH)
            hr = DISP_E_TYPEMISMATCH;
        else
            hr = Convert(dst, value, lcid, flags | VARIANT_NOVALUEPROP, vt);
        // Convert has given dst its own copy or reference by now, so the fetched value is released
        // here whether or not the conversion worked.
        VariantClear(&value);
        return hr;
    }
    if (src.vt == VT_UNKNOWN || src.vt == VT_ERROR)
        return DISP_E_TYPEMISMATCH;
    if (vt == VT_BSTR)
    {
        std::string text;
        const HRESULT hr = ToText(src, flags, sep, text);
        if (FAILED(hr))
            return hr;
        out.bstrVal = quarnet::com::BstrFromString(text);
        if (out.bstrVal == nullptr)
            return E_OUTOFMEMORY;
        dst = out;
        return S_OK;
    }
    Number n;
    HRESULT hr = NumberOf(src, sep, n);
    if (FAILED(hr))
        return hr;
    // Both start at zero because the cases below store them even when the range check fails; hr is
    // tested after the switch, before out reaches dst.
    LONGLONG s = 0;
    ULONGLONG u = 0;
    switch (vt)
    {
    case VT_I1:
        hr = ToSigned(n, -128, 127, s);
        out.cVal = static_cast<CHAR>(s);
        break;
    case VT_I2:
        hr = ToSigned(n, -32768, 32767, s);
        out.iVal = static_cast<SHORT>(s);
        break;
    // VT_INT and VT_I4 are both four bytes and share the union's storage, so one member serves
    // both; VT_UINT and VT_UI4 do the same below.
    case VT_I4:
    case VT_INT:
        hr = ToSigned(n, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max(), s);
        out.lVal = static_cast<LONG>(s);
        break;
    case VT_I8:
        hr = ToSigned(n, std::numeric_limits<LONGLONG>::min(), std::numeric_limits<LONGLONG>::max(), s);
        out.llVal = s;
        break;
    case VT_UI1:
        hr = ToUnsigned(n, 0xFF, u);
        out.bVal = static_cast<BYTE>(u);
        break;
    case VT_UI2:
        hr = ToUnsigned(n, 0xFFFF, u);
        out.uiVal = static_cast<USHORT>(u);
        break;
    case VT_UI4:
    case VT_UINT:
        hr = ToUnsigned(n, 0xFFFFFFFFu, u);
        out.ulVal = static_cast<ULONG>(u);
        break;
    case VT_UI8:
        hr = ToUnsigned(n, std::numeric_limits<ULONGLONG>::max(), u);
        out.ullVal = u;
        break;
    case VT_R4:
    {
        const double d = ToReal(n);
        // Only finite values can overflow, for example 1e39; infinities and NaN pass through as
        // they are.
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX)
            hr = DISP_E_OVERFLOW;
        out.fltVal = static_cast<FLOAT>(d);
        break;
    }
    case VT_R8:
        out.dblVal = ToReal(n);
        break;
    case VT_DATE:
        out.date = ToReal(n);
        break;
    case VT_BOOL:
        // Any nonzero number is true and nothing is rounded first, so 0.25 gives VARIANT_TRUE.
        out.boolVal = ToReal(n) != 0 || (n.kind == Number::Unsigned && n.u != 0) ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    default:
        return DISP_E_BADVARTYPE;
    }
    if (FAILED(hr))
        return hr;
    dst = out;
    return S_OK;
}

// The value a by-reference variant refers to, as a by-value variant sharing its contents (not
// to be cleared).
HRESULT Dereference(const VARIANT& src, VARIANT& value)
{
    // Strings, arrays and interface pointers are shared with the source without a new reference,
    // so value is good only while the source's contents live.
    if (!(src.vt & VT_BYREF))
    {
        value = src;
        return S_OK;
    }
    if (src.byref == nullptr)
        return E_INVALIDARG;
    VariantInit(&value);
    const VARTYPE vt = src.vt & ~VT_BYREF;
    if (vt & VT_ARRAY)
    {
        value.vt = vt;
        value.parray = *src.pparray;
        return S_OK;
    }
    switch (vt)
    {
    case VT_VARIANT:
        if (src.pvarVal->vt & VT_BYREF)
            return E_INVALIDARG; // no reference to a reference
        value = *src.pvarVal;
        return S_OK;
    // Types of equal width are read through one member, since only the bits are moved; the type
    // set at the end decides how they are read back.
    case VT_I1:
    case VT_UI1:
        value.bVal = *src.pbVal;
        break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        value.iVal = *src.piVal;
        break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
        value.lVal = *src.plVal;
        break;
    case VT_R4:
        value.fltVal = *src.pfltVal;
        break;
    case VT_I8:
    case VT_UI8:
        value.llVal = *src.pllVal;
        break;
    case VT_R8:
    case VT_DATE:
        value.dblVal = *src.pdblVal;
        break;
    case VT_BSTR:
        value.bstrVal = *src.pbstrVal;
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        value.punkVal = *src.ppunkVal;
        break;
    default:
        return DISP_E_BADVARTYPE;
    }
    value.vt = vt;
    return S_OK;
}
} // namespace

namespace quarnet::com
{
// The types must match exactly, so a VT_I4 and a VT_INT of the same value differ. Reals compare by
// value, which makes 0.0 equal to -0.0 and NaN unequal to itself, except when both arguments are
// the same variant.
bool VariantValuesEqual(const VARIANT& a, const VARIANT& b) noexcept
{
    if (&a == &b)
        return true;
    if (a.vt != b.vt)
        return false;
    switch (a.vt)
    {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_BSTR:
        return BstrEqual(a.bstrVal, b.bstrVal);
    case VT_R4:
        return a.fltVal == b.fltVal;
    case VT_R8:
    case VT_DATE:
        return a.dblVal == b.dblVal;
    default:
    {
        // Comparing just the type's own bytes ignores leftovers in the rest of the union, for
        // example two bytes for VT_I2. Arrays and references have size 0 here and are equal only
        // when their pointers are.
        const ULONG size = VariantElementSize(a.vt);
        if (size == 0 || size > sizeof(ULONGLONG))
            return a.byref == b.byref;
        return std::memcmp(&a.llVal, &b.llVal, size) == 0;
    }
    }
}

// Takes a bare type; a type with VT_ARRAY or VT_BYREF set gives 0, as do VT_EMPTY and VT_NULL.
ULONG VariantElementSize(VARTYPE vt)
{
    switch (vt)
    {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
        return 8;
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return sizeof(void*);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

void ClearExcepInfo(EXCEPINFO* info)
{
    if (info == nullptr)
        return;
    SysFreeString(info->bstrSource);
    SysFreeString(info->bstrDescription);
    SysFreeString(info->bstrHelpFile);
    // Zeroing drops the freed pointers, so clearing the same record again frees nothing twice.
    std::memset(info, 0, sizeof *info);
}
} // namespace quarnet::com

// Releases nothing, so it suits raw memory; used on a variant that owns a string or object it
// would leak it. VariantClear is the call for those.
void VariantInit(VARIANTARG* pvarg)
{
    if (pvarg == nullptr)
        return;
    std::memset(pvarg, 0, sizeof *pvarg);
    pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg)
{
    if (pvarg == nullptr)
        return E_INVALIDARG;
    const VARTYPE vt = pvarg->vt;
    // A by-reference variant does not own what it points to, so it is only reset.
    if (!(vt & VT_BYREF))
    {
        if (vt & VT_ARRAY)
        {
            // If the array cannot be destroyed, the variant is left untouched and still owns it.
            const HRESULT hr = SafeArrayDestroy(pvarg->parray);
            if (FAILED(hr))
                return hr;
        }
        else if (vt == VT_BSTR)
            SysFreeString(pvarg->bstrVal);
        else if (IsInterface(vt) && pvarg->punkVal)
            pvarg->punkVal->Release();
    }
    VariantInit(pvarg);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc)
{
    if (pvargDest == nullptr || pvargSrc == nullptr)
        return E_INVALIDARG;
    if (pvargDest == pvargSrc)
        return S_OK;
    // The bitwise copy is complete for plain values and references; the branches below replace or
    // add a reference for contents that need their own owner.
    VARIANT copy = *pvargSrc;
    const VARTYPE vt = pvargSrc->vt;
    if (!(vt & VT_BYREF))
    {
        if (vt & VT_ARRAY)
        {
            const HRESULT hr = SafeArrayCopy(pvargSrc->parray, &copy.parray);
            if (FAILED(hr))
                return hr;
        }
        else if (vt == VT_BSTR)
        {
            BSTR s = pvargSrc->bstrVal;
            // Copying by byte length keeps embedded zeros and odd byte counts. A null string stays
            // null and is not a failure.
            if (s &&
                (copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s))) == nullptr)
                return E_OUTOFMEMORY;
        }
        else if (IsInterface(vt) && copy.punkVal)
            copy.punkVal->AddRef();
    }
    // Clearing comes after the copy is made, so running out of memory leaves the target intact,
    // and an object held by both sides keeps a reference throughout.
    const HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr))
    {
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc)
{
    if (pvarDest == nullptr || pvargSrc == nullptr)
        return E_INVALIDARG;
    VARIANT value;
    HRESULT hr = Dereference(*pvargSrc, value);
    if (FAILED(hr))
        return hr;
    if (pvarDest == pvargSrc)
    {
        // Copy out of the referred value before the target is overwritten.
        VARIANT copy;
        VariantInit(&copy);
        hr = VariantCopy(&copy, &value);
        if (SUCCEEDED(hr))
            *pvarDest = copy;
        return hr;
    }
    // The source may refer to pvarDest itself; VariantCopy duplicates the contents before clearing
    // the target, so the shared value is still alive when it is read.
    return VariantCopy(pvarDest, &value);
}

HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags, VARTYPE vt)
{
    if (pvargDest == nullptr || pvarSrc == nullptr)
        return E_INVALIDARG;
    VARIANT value;
    HRESULT hr = Dereference(*pvarSrc, value);
    if (FAILED(hr))
        return hr;
    // Converting into a local lets pvargDest and pvarSrc be the same variant: the source is
    // cleared only after the result exists.
    VARIANT converted;
    VariantInit(&converted);
    hr = Convert(converted, value, lcid, wFlags, vt);
    if (FAILED(hr))
        return hr;
    hr = VariantClear(pvargDest);
    if (FAILED(hr))
    {
        VariantClear(&converted);
        return hr;
    }
    *pvargDest = converted;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt)
{
    // Text is read and written with the user's separators, so the same string may convert
    // differently on another machine unless wFlags holds VARIANT_NOUSEROVERRIDE.
    return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}
