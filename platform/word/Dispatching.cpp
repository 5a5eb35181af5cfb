/*
 * Carries automation calls into the word processor's objects and their results back out. Invoke
 * checks that the object is still valid, wraps the parameters in Args and hands them to the
 * object's Call. There the Args methods read and convert the arguments, and the Ret functions fill
 * the result. Errors travel as exceptions up to Invoke, which turns them into a result code and,
 * when the caller asked for it, an EXCEPINFO.
 */
#include "com/ErrorInfo.h"
#include "com/SafeArray.h"
#include "word/Objects.h"

#include <cmath>
#include <cstring>

// {5B0E7A51-3C2D-4E7B-9A11-6F0D2C8B4E01}
const IID quarnet::word::IID_IQuarnetWordObject = {
    0x5b0e7a51, 0x3c2d, 0x4e7b, {0x9a, 0x11, 0x6f, 0x0d, 0x2c, 0x8b, 0x4e, 0x01}};

namespace quarnet::word
{
namespace
{
// Follows references to variants down to the value; references to other types are left as they
// are.
const VARIANT* Deref(const VARIANT* v)
{
    while (v && v->vt == (VT_BYREF | VT_VARIANT))
        v = v->pvarVal;
    return v;
}

// A caller leaves out an optional argument by passing the error DISP_E_PARAMNOTFOUND; an empty
// variant counts as left out too.
bool IsMissing(const VARIANT* v)
{
    return v == nullptr || v->vt == VT_EMPTY || (v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND);
}

// Converts into a new variant, so the caller's argument is not changed. A text result belongs to
// the caller of this function, which must clear it.
VARIANT Convert(const VARIANT* v, VARTYPE vt)
{
    VARIANT out;
    VariantInit(&out);
    if (v == nullptr || FAILED(VariantChangeType(&out, v, 0, vt)))
        Fail("A parameter has a type the member cannot take.", DISP_E_TYPEMISMATCH);
    return out;
}
} // namespace

const VARIANT* Args::At(UINT index) const
{
    if (params_ == nullptr || index >= Count())
        return nullptr;
    // Arguments arrive in reverse order: of three, index 0 is rgvarg[2].
    const VARIANT* v = Deref(&params_->rgvarg[params_->cArgs - 1 - index]);
    return IsMissing(v) ? nullptr : v;
}

const VARIANT* Args::PutValue() const
{
    if (params_ == nullptr || params_->cArgs == 0)
        Fail("A property is set without a value.", DISP_E_PARAMNOTOPTIONAL);
    // Named arguments stand first in rgvarg, in the order of their ids, so one index serves both
    // arrays. Unlike At, this returns an empty value as it is, so a property can be set to empty.
    for (UINT i = 0; i < params_->cNamedArgs; ++i)
        if (params_->rgdispidNamedArgs && params_->rgdispidNamedArgs[i] == DISPID_PROPERTYPUT)
            return Deref(&params_->rgvarg[i]);
    return Deref(&params_->rgvarg[0]);
}

long Args::ToLong(const VARIANT* v)
{
    VARIANT out = Convert(v, VT_I4);
    return out.lVal;
}

double Args::ToDouble(const VARIANT* v)
{
    VARIANT out = Convert(v, VT_R8);
    return out.dblVal;
}

bool Args::ToBool(const VARIANT* v)
{
    VARIANT out = Convert(v, VT_BOOL);
    return out.boolVal != VARIANT_FALSE;
}

std::u16string Args::ToText(const VARIANT* v)
{
    VARIANT out = Convert(v, VT_BSTR);
    // Takes the length from the BSTR, so text with null characters inside is kept whole; a null
    // BSTR is empty text.
    std::u16string text(out.bstrVal ? out.bstrVal : u"", out.bstrVal ? SysStringLen(out.bstrVal) : 0);
    VariantClear(&out);
    return text;
}

// The pointer is borrowed from the argument: the caller must not release it and must call AddRef
// to keep it. Null means the argument was left out or holds no object.
IDispatch* Args::Dispatch(UINT index) const
{
    const VARIANT* v = At(index);
    if (v == nullptr)
        return nullptr;
    if (v->vt == VT_DISPATCH)
        return v->pdispVal;
    if (v->vt == (VT_BYREF | VT_DISPATCH))
        return v->ppdispVal ? *v->ppdispVal : nullptr;
    if (v->vt == VT_UNKNOWN && v->punkVal)
    {
        IDispatch* d = nullptr;
        if (SUCCEEDED(v->punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d))))
        {
            d->Release(); // the caller's variant keeps it alive
            return d;
        }
    }
    Fail("An object parameter is expected.", DISP_E_TYPEMISMATCH);
}

STDMETHODIMP DispObject::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IQuarnetWordObject)
        *ppv = static_cast<IDispatch*>(this);
    else
        *ppv = Extra(riid);
    if (*ppv == nullptr)
        return E_NOINTERFACE;
    // Extra returns its pointer uncounted, so this one call counts for both ways.
    AddRef();
    return S_OK;
}

STDMETHODIMP DispObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO* excep, UINT*)
{
    if (result)
        VariantInit(result);
    CallError error{S_OK, {}};
    try
    {
        if (!IsValid())
            Fail("The object has been deleted.", E_FAIL);
        return Call(id, flags, Args(params), result);
    }
    catch (const CallError& e)
    {
        error = e;
    }
    catch (const std::bad_alloc&)
    {
        error = CallError{E_OUTOFMEMORY, "Not enough memory for this operation."};
    }
    catch (const std::exception& e)
    {
        error = CallError{E_FAIL, e.what()};
    }
    // Call may have filled the result before it failed; what it put there is freed.
    if (result)
        VariantClear(result);
    // These codes say that the call itself did not fit the member, so they go back plainly,
    // without a description.
    if (error.hr == DISP_E_MEMBERNOTFOUND || error.hr == DISP_E_BADPARAMCOUNT || error.hr == DISP_E_TYPEMISMATCH ||
        error.hr == DISP_E_PARAMNOTOPTIONAL)
        return error.hr;
    // The text names the member that failed, so that whoever shows the error says what failed.
    const std::string description = MemberText(typeid(*this), id) + ": " + error.text;
    com::ReportError(error.hr, CString(description.c_str()), CString("quarnet word processor"));
    if (excep)
    {
        *excep = EXCEPINFO{};
        excep->scode = error.hr;
        excep->bstrSource = SysAllocString(u"quarnet word processor");
        excep->bstrDescription = com::BstrFromString(description);
        // Tells the caller to look in excep, where scode holds the real error. Without excep, the
        // error code itself is returned below.
        return DISP_E_EXCEPTION;
    }
    return error.hr;
}

// As in the other Ret functions, a null result means that the caller does not want the value,
// which is no error.
HRESULT RetLong(VARIANT* result, long value)
{
    if (result)
    {
        result->vt = VT_I4;
        result->lVal = static_cast<LONG>(value);
    }
    return S_OK;
}

HRESULT RetBool(VARIANT* result, bool value)
{
    if (result)
    {
        result->vt = VT_BOOL;
        result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    return S_OK;
}

HRESULT RetDouble(VARIANT* result, double value)
{
    if (result)
    {
        result->vt = VT_R8;
        result->dblVal = value;
    }
    return S_OK;
}

HRESULT RetFloat(VARIANT* result, float value)
{
    if (result)
    {
        result->vt = VT_R4;
        result->fltVal = value;
    }
    return S_OK;
}

HRESULT RetText(VARIANT* result, std::u16string_view text)
{
    if (result)
    {
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (result->bstrVal == nullptr)
        {
            // Otherwise the null BSTR would read as an empty text.
            result->vt = VT_EMPTY;
            return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

HRESULT RetBytes(VARIANT* result, const std::string& bytes)
{
    if (result == nullptr)
        return S_OK;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (array == nullptr)
        return E_OUTOFMEMORY;
    void* data = nullptr;
    // No bytes give an array of length zero, with nothing to copy.
    if (!bytes.empty())
    {
        if (FAILED(SafeArrayAccessData(array, &data)))
        {
            SafeArrayDestroy(array);
            return E_OUTOFMEMORY;
        }
        std::memcpy(data, bytes.data(), bytes.size());
        SafeArrayUnaccessData(array);
    }
    result->vt = VT_ARRAY | VT_UI1;
    result->parray = array;
    return S_OK;
}

// Takes over the caller's reference: it moves into the result, or is released when no result is
// wanted.
HRESULT RetObject(VARIANT* result, IDispatch* object)
{
    if (result)
    {
        result->vt = VT_DISPATCH;
        result->pdispVal = object;
    }
    else if (object)
        object->Release();
    return S_OK;
}
} // namespace quarnet::word
