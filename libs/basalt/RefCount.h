#pragma once
// Shared objects of the system: each carries its own reference count and is destroyed by the last
// owner that lets it go. CRefcountPtr holds such objects.

#include <atomic>
#include <cstdint>

namespace quarnet
{

// Root of everything deleted through a base pointer.
class IDestroyable
{
public:
    virtual ~IDestroyable() = default;
};

// Reference-counted objects derive from this virtually, so an object with several counted bases
// still has one count.
class IRefCounterBase : public IDestroyable
{
public:
    virtual long AddRef() const = 0;
    virtual long Release() const = 0;
};

// Counting with interlocked operations, so references move between threads freely.
class CRefCountMultiThreadModel
{
public:
    // Both return the new value.
    static int32_t Increment(std::atomic<int32_t>& v) { return v.fetch_add(1, std::memory_order_relaxed) + 1; }
    static int32_t Decrement(std::atomic<int32_t>& v) { return v.fetch_sub(1, std::memory_order_acq_rel) - 1; }
};

// The one counting implementation. The count starts at 0; the creator hands the new object to a
// CRefcountPtr. Once the last reference is released the object is marked as destroying, so calls
// that reach it from its own destructor do nothing. An object given an outer counter is part of
// an aggregate: its own count still moves but never destroys it, and every reference on it also
// holds the outer object.
template <class ThreadModel> class IRefCounterT : public virtual IRefCounterBase
{
public:
    long AddRef() const override
    {
        const long inner = AddRefInner();
        if (IRefCounterBase* outer = m_outer)
            return outer->AddRef();
        return inner;
    }

    long Release() const override
    {
        // Read before releasing: the object may be gone afterwards.
        IRefCounterBase* outer = m_outer;
        const long inner = ReleaseInner();
        if (outer)
            return outer->Release();
        return inner;
    }

    virtual long AddRefInner() const
    {
        if (m_destroying.load(std::memory_order_relaxed))
            return 0;
        return ThreadModel::Increment(m_count);
    }

    virtual long ReleaseInner() const
    {
        if (m_destroying.load(std::memory_order_relaxed))
            return 0;
        const int32_t left = ThreadModel::Decrement(m_count);
        if (left == 0 && m_outer == nullptr)
        {
            m_destroying.store(1, std::memory_order_relaxed);
            delete this;
            return 0;
        }
        return left;
    }

protected:
    virtual void SetOuterRefCounter(IRefCounterBase* outer) { m_outer = outer; }

private:
    mutable std::atomic<int32_t> m_count{0};
    mutable std::atomic<int32_t> m_destroying{0};
    IRefCounterBase* m_outer = nullptr;
};

extern template class IRefCounterT<CRefCountMultiThreadModel>;

// How CRefcountPtr takes and drops its reference.
template <class T> struct CAddRefRelease
{
    static void AddRef(T* p) { static_cast<const IRefCounterBase*>(p)->AddRef(); }
    static void Release(T* p) { static_cast<const IRefCounterBase*>(p)->Release(); }
};

// Holds one reference to a shared object (or nothing). Replacing the held object takes the new
// reference before dropping the old one, so assigning an object to itself never destroys it.
template <class T, class Traits = CAddRefRelease<T>> class CRefcountPtr
{
public:
    CRefcountPtr() = default;
    CRefcountPtr(T* p) : m_p(p)
    {
        if (m_p)
            Traits::AddRef(m_p);
    }
    CRefcountPtr(const CRefcountPtr& other) : CRefcountPtr(other.m_p) {}
    template <class U, class UTraits>
    CRefcountPtr(const CRefcountPtr<U, UTraits>& other) : CRefcountPtr(static_cast<U*>(other))
    {
    }
    ~CRefcountPtr()
    {
        if (m_p)
            Traits::Release(m_p);
    }

    CRefcountPtr& operator=(T* p)
    {
        if (p)
            Traits::AddRef(p);
        if (m_p)
            Traits::Release(m_p);
        m_p = p;
        return *this;
    }
    CRefcountPtr& operator=(const CRefcountPtr& other) { return *this = other.m_p; }
    template <class U, class UTraits> CRefcountPtr& operator=(const CRefcountPtr<U, UTraits>& other)
    {
        return *this = static_cast<U*>(other);
    }

    operator T*() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }

private:
    T* m_p = nullptr;
};

} // namespace quarnet
