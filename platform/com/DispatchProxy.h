#pragma once
// Calling dual interfaces by member id, and the proxies that stand for a dual interface of an
// object in another process.
//
// A proxy implements the interface's table and forwards each member to IDispatch::Invoke by
// its DISPID, so the caller calls the interface as if the object were local:
//
//     class ThingProxy : public quarnet::com::DualProxy<IThing>
//     {
//     public:
//         using DualProxy::DualProxy;
//         STDMETHODIMP get_Visible(VARIANT_BOOL* p) override { return PropGet<true>(1, p); }
//         STDMETHODIMP put_Visible(VARIANT_BOOL v) override { return PropPut<true>(1, v); }
//         STDMETHODIMP GetVersion(int* a, int* b, int* c) override { return Method(4, a, b, c); }
//         STDMETHODIMP ReplaceTag(BSTR tag, BSTR* result) override { return MethodRet(6, tag, result); }
//     };
//     QUARNET_DUAL_PROXY(IThing, ThingProxy)
//
// Arguments go by value, pointer arguments by reference; the "Ret" forms take the last pointer
// as the call's result. A failure that the object reported as DISP_E_EXCEPTION comes back as
// the object's own result code, with its texts in the thread's error object.

#include "com/AtlDispatch.h"

#include <memory>
#include <vector>

namespace quarnet::com
{
// Invoke with the arguments in their natural order (first argument first); turns
// DISP_E_EXCEPTION into the object's result code and error object.
HRESULT InvokeByDispid(IDispatch* dispatch, DISPID id, WORD flags, VARIANT* args, UINT count, VARIANT* result);

namespace detail
{
// One argument of a call made through a proxy.
template <class A, bool ShortIsBool> struct CallArg
{
    static constexpr bool kOut = kIsOut<A>;
    using Value = std::conditional_t<kOut, std::remove_cv_t<std::remove_pointer_t<A>>, std::remove_cv_t<A>>;

    VARIANT variant; // what travels: the value, or a reference to slot
    VARIANT slot;    // what an out parameter receives
    A original;

    explicit CallArg(A a) : original(a)
    {
        VariantInit(&variant);
        VariantInit(&slot);
        if constexpr (kOut)
        {
            variant.vt = VT_BYREF | VT_VARIANT;
            variant.pvarVal = &slot;
        }
        else if constexpr (std::is_same_v<Value, VARIANT>)
        {
            variant = a; // shared, not owned: the caller keeps its value
        }
        else if constexpr (kIsInterfacePointer<Value>)
        {
            variant.vt = VtOf<Value, ShortIsBool>();
            variant.punkVal = static_cast<IUnknown*>(a);
        }
        else if constexpr (std::is_same_v<Value, BSTR>)
        {
            variant.vt = VT_BSTR;
            variant.bstrVal = a;
        }
        else
        {
            variant.vt = VtOf<Value, ShortIsBool>();
            std::memcpy(&variant.llVal, &a, sizeof a);
        }
    }
    ~CallArg() { VariantClear(&slot); }
    CallArg(const CallArg&) = delete;
    CallArg& operator=(const CallArg&) = delete;

    // Hands what an out parameter received to the caller.
    HRESULT Deliver(const VARIANT* received)
    {
        if constexpr (kOut)
        {
            using P = std::remove_pointer_t<A>;
            if (original == nullptr)
                return S_OK;
            const VARIANT& from = received ? *received : slot;
            if (from.vt == VT_EMPTY && !std::is_arithmetic_v<P>)
            {
                *original = P{};
                if constexpr (std::is_same_v<P, VARIANT>)
                    VariantInit(original);
                return S_OK;
            }
            return TakeValue<P, ShortIsBool>(from, *original);
        }
        else
            return S_OK;
    }
};

template <bool ShortIsBool, class... Args, size_t... I>
HRESULT CallWith(IDispatch* dispatch, DISPID id, WORD flags, bool lastIsResult, std::index_sequence<I...>, Args... args)
{
    std::tuple<std::unique_ptr<CallArg<Args, ShortIsBool>>...> holders{
        std::make_unique<CallArg<Args, ShortIsBool>>(args)...};
    constexpr size_t N = sizeof...(Args);
    const size_t sent = lastIsResult ? N - 1 : N;
    std::vector<VARIANT> variants(sent);
    ((I < sent ? (variants[I] = std::get<I>(holders)->variant, 0) : 0), ...);
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = InvokeByDispid(dispatch, id, flags, variants.data(), static_cast<UINT>(sent), &result);
    if (SUCCEEDED(hr))
    {
        HRESULT delivered = S_OK;
        [[maybe_unused]] auto deliver = [&](auto& holder, size_t i)
        {
            const HRESULT h = holder->Deliver(lastIsResult && i == N - 1 ? &result : nullptr);
            if (FAILED(h) && SUCCEEDED(delivered))
                delivered = h;
        };
        (deliver(std::get<I>(holders), I), ...);
        hr = delivered;
    }
    VariantClear(&result);
    return hr;
}
} // namespace detail

// Calls a member by DISPID with the given arguments.
template <bool ShortIsBool = false, class... Args> HRESULT CallMethod(IDispatch* dispatch, DISPID id, Args... args)
{
    return detail::CallWith<ShortIsBool>(dispatch, id, DISPATCH_METHOD, false, std::index_sequence_for<Args...>(),
                                         args...);
}
// As CallMethod, the last (pointer) argument receiving the call's result.
template <bool ShortIsBool = false, class... Args> HRESULT CallMethodRet(IDispatch* dispatch, DISPID id, Args... args)
{
    return detail::CallWith<ShortIsBool>(dispatch, id, DISPATCH_METHOD, true, std::index_sequence_for<Args...>(),
                                         args...);
}
template <bool ShortIsBool = false, class... Args> HRESULT GetProperty(IDispatch* dispatch, DISPID id, Args... args)
{
    return detail::CallWith<ShortIsBool>(dispatch, id, DISPATCH_PROPERTYGET, true, std::index_sequence_for<Args...>(),
                                         args...);
}
template <bool ShortIsBool = false, class... Args> HRESULT PutProperty(IDispatch* dispatch, DISPID id, Args... args)
{
    return detail::CallWith<ShortIsBool>(dispatch, id, DISPATCH_PROPERTYPUT, false, std::index_sequence_for<Args...>(),
                                         args...);
}

// What the owner of a proxy keeps: the proxy, deleted with the owner.
class DualProxyBase
{
public:
    virtual ~DualProxyBase() = default;
    // The proxy's interface.
    virtual IUnknown* Interface() = 0;
};

// The base of a proxy for the dual interface I: IUnknown goes to the proxy's owner (the object
// of the other process as this process sees it), IDispatch to that object's IDispatch.
template <class I> class DualProxy : public I, public DualProxyBase
{
public:
    DualProxy(IUnknown* owner, IDispatch* dispatch) : m_owner(owner), m_dispatch(dispatch) {}
    IUnknown* Interface() override { return static_cast<I*>(this); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return m_owner->QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }

    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override { return m_dispatch->GetTypeInfoCount(pctinfo); }
    STDMETHODIMP GetTypeInfo(UINT i, LCID lcid, ITypeInfo** pp) override
    {
        return m_dispatch->GetTypeInfo(i, lcid, pp);
    }
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override
    {
        return m_dispatch->GetIDsOfNames(riid, names, count, lcid, ids);
    }
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excep, UINT* argErr) override
    {
        return m_dispatch->Invoke(id, riid, lcid, flags, params, result, excep, argErr);
    }

protected:
    template <bool ShortIsBool = false, class... Args> HRESULT Method(DISPID id, Args... args)
    {
        return CallMethod<ShortIsBool>(m_dispatch, id, args...);
    }
    template <bool ShortIsBool = false, class... Args> HRESULT MethodRet(DISPID id, Args... args)
    {
        return CallMethodRet<ShortIsBool>(m_dispatch, id, args...);
    }
    template <bool ShortIsBool = false, class... Args> HRESULT PropGet(DISPID id, Args... args)
    {
        return GetProperty<ShortIsBool>(m_dispatch, id, args...);
    }
    template <bool ShortIsBool = false, class... Args> HRESULT PropPut(DISPID id, Args... args)
    {
        return PutProperty<ShortIsBool>(m_dispatch, id, args...);
    }

private:
    IUnknown* m_owner;     // not counted: the owner holds this proxy
    IDispatch* m_dispatch; // not counted: the owner holds it
};

// Makes a proxy of a dual interface for an object of another process.
typedef DualProxyBase* (*DualProxyFactory)(IUnknown* owner, IDispatch* dispatch);
// Makes proxies of the interface iid possible (called once per interface, usually through
// QUARNET_DUAL_PROXY where the interface is declared).
void RegisterDualProxy(REFIID iid, DualProxyFactory factory);
DualProxyFactory FindDualProxy(REFIID iid);

template <class Proxy> DualProxyBase* MakeDualProxy(IUnknown* owner, IDispatch* dispatch)
{
    return new Proxy(owner, dispatch);
}
} // namespace quarnet::com

#define QUARNET_DUAL_PROXY(Interface, Proxy)                                                                           \
    static const bool _quarnet_dual_proxy_##Proxy = []                                                                 \
    {                                                                                                                  \
        ::quarnet::com::RegisterDualProxy(__uuidof(Interface), &::quarnet::com::MakeDualProxy<Proxy>);                 \
        return true;                                                                                                   \
    }();
