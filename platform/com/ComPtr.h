/*
 * Manages COM reference counts by scope: a raw pointer given to a constructor or assignment gains
 * a reference, and the destructor gives it back. Attach and Detach move a reference in or out
 * without touching the count of the pointer moved. CComQIPtr adds a QueryInterface step when the
 * source is a plain IUnknown pointer, and ends up null when the interface is not offered.
 */
#pragma once
// CComPtr and CComQIPtr: hold one reference to an interface and release it when they go.

#include "com/Unknown.h"

#include <type_traits>
#include <memory>
#include <utility>

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);

template <class T> class CComPtr
{
public:
    CComPtr() noexcept = default;
    CComPtr(T* lp) noexcept : p(lp)
    {
        if (p)
            p->AddRef();
    }
    CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    ~CComPtr()
    {
        if (p)
            p->Release();
    }

    CComPtr& operator=(T* lp) noexcept
    {
        // The new pointer is referenced first, so assigning the pointer already held cannot drop
        // its count to zero.
        if (lp)
            lp->AddRef();
        // The member is updated before the old object is released, because that Release may run
        // code that looks at this pointer again.
        T* old = std::exchange(p, lp);
        if (old)
            old->Release();
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        // operator& is overloaded to return the address of p, so std::addressof is needed to
        // compare the objects themselves.
        if (this != std::addressof(other))
        {
            T* old = std::exchange(p, std::exchange(other.p, nullptr));
            if (old)
                old->Release();
        }
        return *this;
    }

    operator T*() const noexcept { return p; }
    T& operator*() const { return *p; }
    T* operator->() const noexcept { return p; }
    // The address for an out parameter; the pointer must be empty.
    T** operator&() noexcept { return &p; }
    bool operator!() const noexcept { return p == nullptr; }
    bool operator==(T* other) const noexcept { return p == other; }
    bool operator!=(T* other) const noexcept { return p != other; }

    void Release() noexcept
    {
        // Clearing p first means that code run by the final Release finds this pointer already
        // empty.
        if (T* old = std::exchange(p, nullptr))
            old->Release();
    }
    // Takes over a reference the caller already owns, so there is no AddRef; the one held before
    // is released.
    void Attach(T* p2) noexcept
    {
        if (p)
            p->Release();
        p = p2;
    }
    // Gives the reference to the caller, who must release it; the destructor then finds null.
    T* Detach() noexcept { return std::exchange(p, nullptr); }
    HRESULT CopyTo(T** ppT) const noexcept
    {
        if (ppT == nullptr)
            return E_POINTER;
        *ppT = p;
        if (p)
            p->AddRef();
        return S_OK;
    }
    template <class Q> HRESULT QueryInterface(Q** pp) const noexcept
    {
        if (pp == nullptr)
            return E_POINTER;
        if (p == nullptr)
        {
            *pp = nullptr;
            return E_POINTER;
        }
        return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
    }
    HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) noexcept
    {
        // The out parameter below overwrites p, so a reference still held there would be lost.
        Release();
        return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, __uuidof(T), reinterpret_cast<void**>(&p));
    }
    // Whether both are the same object (compared through IUnknown).
    bool IsEqualObject(IUnknown* other) const noexcept
    {
        // Two null pointers count as equal, while a null and a real object do not.
        if (p == nullptr || other == nullptr)
            return p == nullptr && other == nullptr;
        IUnknown* a = nullptr;
        IUnknown* b = nullptr;
        // COM guarantees a stable pointer only for IUnknown; other interfaces of one object may
        // have different addresses, so both sides are queried before comparing.
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
        other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
        // If both queries fail, a and b are both null, which must not pass as a match.
        const bool same = a == b && a != nullptr;
        if (a)
            a->Release();
        if (b)
            b->Release();
        return same;
    }

    T* p = nullptr;
};

// A CComPtr that asks for its interface when given any other one. The interface id is the
// type's own unless another is named.
template <class T, const IID* piid = nullptr> class CComQIPtr : public CComPtr<T>
{
public:
    CComQIPtr() noexcept = default;
    CComQIPtr(T* lp) noexcept : CComPtr<T>(lp) {}
    CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
    // When T is IUnknown this overload would have the same signature as the one above, so the
    // constraint removes it.
    CComQIPtr(IUnknown* lp) noexcept requires(!std::is_same_v<T, IUnknown>) { Query(lp); }
    CComQIPtr& operator=(T* lp) noexcept
    {
        CComPtr<T>::operator=(lp);
        return *this;
    }
    CComQIPtr& operator=(const CComQIPtr& other) noexcept
    {
        CComPtr<T>::operator=(other.p);
        return *this;
    }
    CComQIPtr& operator=(IUnknown* lp) noexcept requires(!std::is_same_v<T, IUnknown>)
    {
        // The old reference is held until the query is done, since it may be the only thing
        // keeping lp's object alive.
        T* old = std::exchange(this->p, nullptr);
        Query(lp);
        if (old)
            old->Release();
        return *this;
    }

private:
    static const IID& Iid() { return piid ? *piid : __uuidof(T); }
    // Expects p to be null on entry, because the result overwrites it without a release; a null lp
    // leaves it null.
    void Query(IUnknown* lp) noexcept
    {
        if (lp)
            lp->QueryInterface(Iid(), reinterpret_cast<void**>(&this->p));
    }
};
