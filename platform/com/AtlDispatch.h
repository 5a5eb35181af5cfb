#pragma once
// Dual interfaces dispatched from a table of member ids and names, without a type library:
//
//     class CThing : ..., public IDispatchImpl<CThing, IThing>
//     {
//     public:
//         BEGIN_DISP_TABLE(CThing)
//             DISP_TABLE_PROPGET_BOOL(1, "Visible", &CThing::get_Visible)
//             DISP_TABLE_PROPPUT_BOOL(1, "Visible", &CThing::put_Visible)
//             DISP_TABLE_METHOD(2, "GetVersion", &CThing::GetVersion)
//         END_DISP_TABLE()
//         STDMETHODIMP get_Visible(VARIANT_BOOL* pVal) override;
//         ...
//     };
//
// Invoke converts each VARIANT argument to the member's parameter type (numbers, BSTR,
// VARIANT, interface pointers), passes pointer parameters as out parameters (the caller gives
// them by reference, or the last one comes back as the call's result), and stores what the
// member wrote. VARIANT_BOOL is a short: the "_BOOL" entries treat the short values of their
// member as VT_BOOL, the others as VT_I2. A member that fails makes Invoke answer
// DISP_E_EXCEPTION with its result code and the text of its error object in the EXCEPINFO.

#include "com/Dispatch.h"
#include "com/ErrorInfo.h"

#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quarnet::com
{
// One member of a dispatch table.
struct DispatchEntry
{
    DISPID id;
    const char* name;
    WORD kind; // DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT or DISPATCH_PROPERTYPUTREF
    HRESULT (*invoke)(void* object, DISPPARAMS* params, VARIANT* result, UINT* argErr);
};

// GetIDsOfNames over a table: names compare without regard to case; the first name is the
// member, further names (named arguments) are not known (DISPID_UNKNOWN, DISP_E_UNKNOWNNAME).
HRESULT DispatchTableGetIDsOfNames(const DispatchEntry* table, LPOLESTR* rgszNames, UINT cNames, DISPID* rgDispId);
// Invoke over a table, on object (the table's class as void*).
HRESULT DispatchTableInvoke(const DispatchEntry* table, void* object, DISPID dispIdMember, WORD wFlags,
                            DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr);

namespace detail
{
template <class T>
constexpr bool kIsInterfacePointer =
    std::is_pointer_v<T>&& std::is_base_of_v<IUnknown, std::remove_cv_t<std::remove_pointer_t<T>>>;

// The VARIANT type that carries a value of type T.
template <class T, bool ShortIsBool> constexpr VARTYPE VtOf()
{
    if constexpr (std::is_same_v<T, short>)
        return ShortIsBool ? VT_BOOL : VT_I2;
    else if constexpr (std::is_same_v<T, unsigned short>)
        return VT_UI2;
    else if constexpr (std::is_same_v<T, int>)
        return VT_I4;
    else if constexpr (std::is_same_v<T, unsigned int>)
        return VT_UI4;
    else if constexpr (std::is_same_v<T, long> || std::is_same_v<T, long long>)
        return VT_I8;
    else if constexpr (std::is_same_v<T, unsigned long> || std::is_same_v<T, unsigned long long>)
        return VT_UI8;
    else if constexpr (std::is_same_v<T, float>)
        return VT_R4;
    else if constexpr (std::is_same_v<T, double>)
        return VT_R8;
    else if constexpr (std::is_same_v<T, BYTE>)
        return VT_UI1;
    else if constexpr (std::is_same_v<T, signed char> || std::is_same_v<T, char>)
        return VT_I1;
    else if constexpr (std::is_same_v<T, BSTR>)
        return VT_BSTR;
    else if constexpr (std::is_same_v<T, VARIANT>)
        return VT_VARIANT;
    else if constexpr (kIsInterfacePointer<T>)
        return std::is_base_of_v<IDispatch, std::remove_pointer_t<T>> ? VT_DISPATCH : VT_UNKNOWN;
    else
        static_assert(sizeof(T) == 0, "this parameter type cannot travel in a VARIANT");
}

template <class I> const IID& IidOf()
{
    if constexpr (std::is_same_v<I, IUnknown>)
        return IID_IUnknown;
    else
        return InterfaceId<I>::Get();
}

// Moves a value into a cleared VARIANT (the VARIANT takes over a BSTR or a reference).
template <class T, bool ShortIsBool> void PutValue(VARIANT& v, T& value)
{
    VariantInit(&v);
    v.vt = VtOf<T, ShortIsBool>();
    if constexpr (std::is_same_v<T, VARIANT>)
    {
        v = value;
        VariantInit(&value);
    }
    else if constexpr (kIsInterfacePointer<T>)
    {
        v.punkVal = static_cast<IUnknown*>(value);
        value = nullptr;
    }
    else if constexpr (std::is_same_v<T, BSTR>)
    {
        v.bstrVal = value;
        value = nullptr;
    }
    else
        std::memcpy(&v.llVal, &value, sizeof value);
}

// Frees what a value owns.
template <class T> void FreeValue(T& value)
{
    if constexpr (std::is_same_v<T, VARIANT>)
        VariantClear(&value);
    else if constexpr (kIsInterfacePointer<T>)
    {
        if (value)
            value->Release();
        value = nullptr;
    }
    else if constexpr (std::is_same_v<T, BSTR>)
    {
        SysFreeString(value);
        value = nullptr;
    }
}

// Takes a value of type T out of a VARIANT of any convertible type; the caller owns the result.
template <class T, bool ShortIsBool> HRESULT TakeValue(const VARIANT& source, T& value)
{
    if constexpr (std::is_same_v<T, VARIANT>)
    {
        VariantInit(&value);
        return VariantCopyInd(&value, &source);
    }
    else if constexpr (kIsInterfacePointer<T>)
    {
        value = nullptr;
        VARIANT v;
        VariantInit(&v);
        const VARTYPE vt = source.vt & ~VT_BYREF;
        if (vt == VT_EMPTY || vt == VT_NULL)
            return S_OK;
        HRESULT hr = VariantChangeType(&v, &source, 0, VT_UNKNOWN);
        if (FAILED(hr))
            return DISP_E_TYPEMISMATCH;
        if (v.punkVal)
        {
            hr = v.punkVal->QueryInterface(IidOf<std::remove_pointer_t<T>>(), reinterpret_cast<void**>(&value));
            if (FAILED(hr))
                hr = DISP_E_TYPEMISMATCH;
        }
        VariantClear(&v);
        return hr;
    }
    else
    {
        VARIANT v;
        VariantInit(&v);
        const HRESULT hr = VariantChangeType(&v, &source, 0, VtOf<T, ShortIsBool>());
        if (FAILED(hr))
            return hr;
        if constexpr (std::is_same_v<T, BSTR>)
            value = v.bstrVal; // taken over
        else
            std::memcpy(&value, &v.llVal, sizeof value);
        return S_OK;
    }
}

// An [in] parameter: converted from the caller's VARIANT and kept for the call.
template <class T, bool ShortIsBool> struct InArg
{
    T value{};
    InArg()
    {
        if constexpr (std::is_same_v<T, VARIANT>)
            VariantInit(&value);
    }
    ~InArg() { FreeValue(value); }
    HRESULT Load(VARIANT* source)
    {
        if (source == nullptr)
            return DISP_E_PARAMNOTOPTIONAL;
        return TakeValue<T, ShortIsBool>(*source, value);
    }
    T Get() { return value; }
    void Store(HRESULT, VARIANT*) {}
};

// An out parameter P*: the caller's own storage when it gave a reference of the same type,
// otherwise a local value written back into the caller's VARIANT reference or into the
// result after the call.
template <class P, bool ShortIsBool> struct OutArg
{
    enum Mode
    {
        Direct,
        ViaVariant,
        Result
    };
    P value{};
    P* target = &value;
    VARIANT* variantTarget = nullptr;
    Mode mode = Result;

    OutArg()
    {
        if constexpr (std::is_same_v<P, VARIANT>)
            VariantInit(&value);
    }
    ~OutArg() { FreeValue(value); }

    HRESULT Load(VARIANT* source)
    {
        if (source == nullptr)
            return S_OK; // the call's result
        if (!(source->vt & VT_BYREF) || source->byref == nullptr)
            return DISP_E_TYPEMISMATCH;
        const VARTYPE vt = source->vt & ~VT_BYREF;
        if (vt == VtOf<P, ShortIsBool>() || (std::is_same_v<P, short> && (vt == VT_I2 || vt == VT_BOOL)))
        {
            target = static_cast<P*>(source->byref);
            mode = Direct;
            return S_OK;
        }
        if (vt == VT_VARIANT)
        {
            variantTarget = source->pvarVal;
            mode = ViaVariant;
            // Plain numbers go in as they are ([in, out]); values that own something start empty,
            // since a member that treats them as [out] would overwrite them without freeing.
            if constexpr (std::is_arithmetic_v<P>)
            {
                if (variantTarget->vt != VT_EMPTY)
                    TakeValue<P, ShortIsBool>(*variantTarget, value);
            }
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    }
    P* Get() { return target; }
    void Store(HRESULT hr, VARIANT* result)
    {
        if (FAILED(hr) || mode == Direct)
            return;
        if (mode == ViaVariant)
        {
            VariantClear(variantTarget);
            PutValue<P, ShortIsBool>(*variantTarget, value);
        }
        else if (result)
        {
            VariantClear(result);
            PutValue<P, ShortIsBool>(*result, value);
        }
    }
};

template <class A> constexpr bool kIsOut = std::is_pointer_v<A> && !std::is_same_v<A, BSTR> && !kIsInterfacePointer<A>;

template <class A, bool ShortIsBool>
using ArgHolder = std::conditional_t<kIsOut<A>, OutArg<std::remove_pointer_t<A>, ShortIsBool>,
                                     InArg<std::remove_cv_t<std::remove_reference_t<A>>, ShortIsBool>>;

template <class T, class MemberType, MemberType M, bool ShortIsBool> struct Invoker;

template <class T, class C, class... Args, HRESULT (C::*M)(Args...), bool ShortIsBool>
struct Invoker<T, HRESULT (C::*)(Args...), M, ShortIsBool>
{
    static constexpr size_t N = sizeof...(Args);

    template <size_t... I>
    static HRESULT Run(T* object, DISPPARAMS* dp, VARIANT* result, UINT* argErr, std::index_sequence<I...>)
    {
        const UINT count = dp ? dp->cArgs : 0;
        bool lastIsResult = false;
        if (count + 1 == N)
        {
            if constexpr (N > 0)
                lastIsResult = kIsOut<std::tuple_element_t<N - 1, std::tuple<Args...>>>;
            if (!lastIsResult)
                return DISP_E_BADPARAMCOUNT;
        }
        else if (count != N)
            return DISP_E_BADPARAMCOUNT;
        std::tuple<ArgHolder<Args, ShortIsBool>...> holders;
        HRESULT hr = S_OK;
        [[maybe_unused]] auto load = [&](auto& holder, size_t i)
        {
            if (FAILED(hr))
                return;
            VARIANT* source = (lastIsResult && i == N - 1) ? nullptr : &dp->rgvarg[count - 1 - i];
            hr = holder.Load(source);
            if (FAILED(hr) && argErr)
                *argErr = static_cast<UINT>(count - 1 - i);
        };
        (load(std::get<I>(holders), I), ...);
        if (FAILED(hr))
            return hr;
        hr = (object->*M)(std::get<I>(holders).Get()...);
        (std::get<I>(holders).Store(hr, lastIsResult && I == N - 1 ? result : nullptr), ...);
        return hr;
    }

    static HRESULT Call(void* object, DISPPARAMS* dp, VARIANT* result, UINT* argErr)
    {
        return Run(static_cast<T*>(object), dp, result, argErr, std::make_index_sequence<N>());
    }
};
} // namespace detail
} // namespace quarnet::com

#define BEGIN_DISP_TABLE(x)                                                                                            \
    static const ::quarnet::com::DispatchEntry* _GetDispatchTable()                                                    \
    {                                                                                                                  \
        using _DispTableClass [[maybe_unused]] = x;                                                                    \
        static const ::quarnet::com::DispatchEntry _entries[] = {
#define QUARNET_DISP_ENTRY(id, name, kind, member, asBool)                                                             \
    {id, name, kind, &::quarnet::com::detail::Invoker<_DispTableClass, decltype(member), member, asBool>::Call},
#define DISP_TABLE_METHOD(id, name, member) QUARNET_DISP_ENTRY(id, name, DISPATCH_METHOD, member, false)
#define DISP_TABLE_METHOD_BOOL(id, name, member) QUARNET_DISP_ENTRY(id, name, DISPATCH_METHOD, member, true)
#define DISP_TABLE_PROPGET(id, name, member) QUARNET_DISP_ENTRY(id, name, DISPATCH_PROPERTYGET, member, false)
#define DISP_TABLE_PROPGET_BOOL(id, name, member) QUARNET_DISP_ENTRY(id, name, DISPATCH_PROPERTYGET, member, true)
#define DISP_TABLE_PROPPUT(id, name, member) QUARNET_DISP_ENTRY(id, name, DISPATCH_PROPERTYPUT, member, false)
#define DISP_TABLE_PROPPUT_BOOL(id, name, member) QUARNET_DISP_ENTRY(id, name, DISPATCH_PROPERTYPUT, member, true)
#define DISP_TABLE_PROPPUTREF(id, name, member) QUARNET_DISP_ENTRY(id, name, DISPATCH_PROPERTYPUTREF, member, false)
#define END_DISP_TABLE()                                                                                               \
    {                                                                                                                  \
        DISPID_UNKNOWN, nullptr, 0, nullptr                                                                            \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    return _entries;                                                                                                   \
    }

// IDispatch of a dual interface I, answered from T's dispatch table.
template <class T, class I> class IDispatchImpl : public I
{
public:
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override
    {
        if (pctinfo == nullptr)
            return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override
    {
        if (ppTInfo == nullptr)
            return E_POINTER;
        *ppTInfo = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override
    {
        return quarnet::com::DispatchTableGetIDsOfNames(T::_GetDispatchTable(), rgszNames, cNames, rgDispId);
    }
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                        EXCEPINFO* pExcepInfo, UINT* puArgErr) override
    {
        return quarnet::com::DispatchTableInvoke(T::_GetDispatchTable(), static_cast<T*>(this), dispIdMember, wFlags,
                                                 pDispParams, pVarResult, pExcepInfo, puArgErr);
    }
};
