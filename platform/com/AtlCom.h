#pragma once
// The ATL-shaped object model: object roots with their interface maps, the final object
// classes that count references and hold the module, class objects (one instance per request
// or a single shared instance), coclasses and the error helper.
//
//     class CThing : public CComObjectRootEx<CComMultiThreadModel>,
//                    public CComCoClass<CThing, &CLSID_Thing>,
//                    public IDispatchImpl<CThing, IThing>
//     {
//     public:
//         DECLARE_REGISTRY_RESOURCEID(100)
//         BEGIN_COM_MAP(CThing)
//             COM_INTERFACE_ENTRY(IThing)
//             COM_INTERFACE_ENTRY(IDispatch)
//         END_COM_MAP()
//         ...
//     };
//
// The first entry of the interface map is the object's IUnknown.

#include "com/AtlModuleBase.h"
#include "com/ClassFactory.h"
#include "com/ErrorInfo.h"

#include <atomic>
#include <mutex>
#include <new>

typedef GUID CATID;

// One component category a class implements or requires.
struct _ATL_CATMAP_ENTRY
{
    int iType;
    const CATID* pcatid;
};
#define _ATL_CATMAP_ENTRY_END 0
#define _ATL_CATMAP_ENTRY_IMPLEMENTED 1
#define _ATL_CATMAP_ENTRY_REQUIRED 2

namespace quarnet::com
{
// One entry of an interface map: the interface id and how to reach the interface from the
// object.
struct ComMapEntry
{
    const IID* piid;
    IUnknown* (*cast)(void* object);
};

// QueryInterface over an interface map; object is the map's class as void*.
HRESULT InterfaceMapQuery(void* object, const ComMapEntry* entries, REFIID riid, void** ppv);
} // namespace quarnet::com

#define BEGIN_COM_MAP(x)                                                                                               \
public:                                                                                                                \
    typedef x _ComMapClass;                                                                                            \
    HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject)                                                      \
    {                                                                                                                  \
        return ::quarnet::com::InterfaceMapQuery(static_cast<void*>(this), _GetEntries(), iid, ppvObject);             \
    }                                                                                                                  \
    IUnknown* _GetRawUnknown()                                                                                         \
    {                                                                                                                  \
        return _GetEntries()[0].cast(static_cast<void*>(this));                                                        \
    }                                                                                                                  \
    static const ::quarnet::com::ComMapEntry* _GetEntries()                                                            \
    {                                                                                                                  \
        static const ::quarnet::com::ComMapEntry _entries[] = {
#define COM_INTERFACE_ENTRY(x)                                                                                         \
    {&__uuidof(x), [](void* p) -> IUnknown* { return static_cast<x*>(static_cast<_ComMapClass*>(p)); }},
#define COM_INTERFACE_ENTRY_IID(iid, x)                                                                                \
    {&iid, [](void* p) -> IUnknown* { return static_cast<x*>(static_cast<_ComMapClass*>(p)); }},
// The interface x reached through the base x2 (for an interface the object derives from twice).
#define COM_INTERFACE_ENTRY2(x, x2)                                                                                    \
    {&__uuidof(x),                                                                                                     \
     [](void* p) -> IUnknown* { return static_cast<x*>(static_cast<x2*>(static_cast<_ComMapClass*>(p))); }},
#define END_COM_MAP()                                                                                                  \
    {                                                                                                                  \
        nullptr, nullptr                                                                                               \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    return _entries;                                                                                                   \
    }

// Both models count with atomic operations: objects may be reached from the threads that serve
// other processes.
class CComMultiThreadModel
{
};
class CComSingleThreadModel
{
};
typedef CComMultiThreadModel CComObjectThreadModel;
typedef CComMultiThreadModel CComGlobalsThreadModel;

// The count of an object and the hooks of its life.
class CComObjectRootBase
{
public:
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}
    void InternalFinalConstructAddRef() {}
    void InternalFinalConstructRelease() {}
    static void WINAPI ObjectMain(bool /*bStarting*/) {}

    ULONG InternalAddRef() { return ++m_dwRef; }
    ULONG InternalRelease() { return --m_dwRef; }

protected:
    std::atomic<ULONG> m_dwRef{0};
};

template <class ThreadModel> class CComObjectRootEx : public CComObjectRootBase
{
public:
    // Guards the object's own state when it chooses to.
    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }

private:
    std::recursive_mutex m_lock;
};
typedef CComObjectRootEx<CComObjectThreadModel> CComObjectRoot;

// Keeps the object alive (counted once more) while FinalConstruct runs, so that handing out
// and releasing an interface there does not destroy it.
#define DECLARE_PROTECT_FINAL_CONSTRUCT()                                                                              \
    void InternalFinalConstructAddRef()                                                                                \
    {                                                                                                                  \
        InternalAddRef();                                                                                              \
    }                                                                                                                  \
    void InternalFinalConstructRelease()                                                                               \
    {                                                                                                                  \
        InternalRelease();                                                                                             \
    }

// The final object: counts references, locks the module while it lives, and destroys itself
// with its last Release. The module is the one whose code makes the object.
template <class Base> class CComObject final : public Base
{
public:
    CComObject(void* = nullptr)
    {
        if (CAtlModule* module = _pAtlModule)
            module->Lock();
    }
    ~CComObject()
    {
        this->m_dwRef = 1; // a QueryInterface/Release pair inside FinalRelease must not delete again
        this->FinalRelease();
        if (CAtlModule* module = _pAtlModule)
            module->Unlock();
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** ppvObject) override
    {
        return this->_InternalQueryInterface(iid, ppvObject);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return this->InternalAddRef(); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = this->InternalRelease();
        if (left == 0)
            delete this;
        return left;
    }
    template <class Q> HRESULT QueryInterface(Q** pp)
    {
        return QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
    }

    // A new object with a count of 0 (FinalConstruct has run); E_OUTOFMEMORY or the failure of
    // FinalConstruct otherwise.
    static HRESULT WINAPI CreateInstance(CComObject<Base>** pp)
    {
        if (pp == nullptr)
            return E_POINTER;
        *pp = nullptr;
        auto* p = new (std::nothrow) CComObject<Base>();
        if (p == nullptr)
            return E_OUTOFMEMORY;
        p->InternalFinalConstructAddRef();
        HRESULT hr = p->FinalConstruct();
        p->InternalFinalConstructRelease();
        if (FAILED(hr))
        {
            delete p;
            return hr;
        }
        *pp = p;
        return S_OK;
    }
};

// As CComObject, without holding the module (class objects of a server).
template <class Base> class CComObjectNoLock final : public Base
{
public:
    CComObjectNoLock(void* = nullptr) {}
    ~CComObjectNoLock()
    {
        this->m_dwRef = 1;
        this->FinalRelease();
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** ppvObject) override
    {
        return this->_InternalQueryInterface(iid, ppvObject);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return this->InternalAddRef(); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = this->InternalRelease();
        if (left == 0)
            delete this;
        return left;
    }
};

// An object that lives inside another one (its owner) and answers one of the owner's
// interfaces: its count is the owner's, so a client that holds only the member keeps the whole
// owner alive. Its QueryInterface answers what its own interface map lists (which leads nowhere
// else of the owner).
template <class Base> class CComObjectMember final : public Base
{
public:
    explicit CComObjectMember(IUnknown* owner = nullptr) : m_owner(owner) {}
    ~CComObjectMember()
    {
        this->m_dwRef = 1;
        this->FinalRelease();
    }
    void SetOwner(IUnknown* owner) { m_owner = owner; }
    IUnknown* GetOwner() const { return m_owner; }

    STDMETHODIMP QueryInterface(REFIID iid, void** ppvObject) override
    {
        return this->_InternalQueryInterface(iid, ppvObject);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }

private:
    IUnknown* m_owner;
};

// The object of class Base inside an aggregate: every IUnknown call goes to the outer object
// (the controlling unknown), so the aggregate looks like one object to its clients.
template <class Base> class CComContainedObject : public Base
{
public:
    explicit CComContainedObject(IUnknown* outer) : m_pOuterUnknown(outer) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** ppvObject) override
    {
        return m_pOuterUnknown->QueryInterface(iid, ppvObject);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_pOuterUnknown->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_pOuterUnknown->Release(); }
    IUnknown* GetControllingUnknown() const { return m_pOuterUnknown; }

private:
    IUnknown* m_pOuterUnknown;
};

// An object of class Base made as part of an outer object (aggregation). It is itself the
// inner, non-delegating IUnknown that only the outer object holds: its own count decides its
// life, its IUnknown is itself, and every other interface is the contained object's, whose
// reference counting is the outer object's. The module is held while it lives.
template <class Base> class CComAggObject final : public IUnknown
{
public:
    explicit CComAggObject(IUnknown* outer) : m_contained(outer)
    {
        if (CAtlModule* module = _pAtlModule)
            module->Lock();
    }
    ~CComAggObject()
    {
        m_ref = 1; // a QueryInterface/Release pair inside FinalRelease must not delete again
        m_contained.FinalRelease();
        if (CAtlModule* module = _pAtlModule)
            module->Unlock();
    }
    CComAggObject(const CComAggObject&) = delete;
    CComAggObject& operator=(const CComAggObject&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** ppvObject) override
    {
        if (ppvObject == nullptr)
            return E_POINTER;
        *ppvObject = nullptr;
        if (IsEqualIID(iid, IID_IUnknown))
        {
            *ppvObject = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_contained._InternalQueryInterface(iid, ppvObject);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_ref; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = --m_ref;
        if (left == 0)
            delete this;
        return left;
    }

    // A new inner object for the outer one with a count of 0 (FinalConstruct has run);
    // E_OUTOFMEMORY or the failure of FinalConstruct otherwise.
    static HRESULT WINAPI CreateInstance(IUnknown* outer, CComAggObject<Base>** pp)
    {
        if (pp == nullptr)
            return E_POINTER;
        *pp = nullptr;
        if (outer == nullptr)
            return E_INVALIDARG;
        auto* p = new (std::nothrow) CComAggObject<Base>(outer);
        if (p == nullptr)
            return E_OUTOFMEMORY;
        ++p->m_ref;
        const HRESULT hr = p->m_contained.FinalConstruct();
        --p->m_ref;
        if (FAILED(hr))
        {
            delete p;
            return hr;
        }
        *pp = p;
        return S_OK;
    }

private:
    std::atomic<ULONG> m_ref{0};
    CComContainedObject<Base> m_contained;
};

namespace quarnet::com
{
// Whether class T declared itself aggregatable (DECLARE_AGGREGATABLE); classes are not unless
// they say so.
template <class T> constexpr bool IsAggregatable()
{
    if constexpr (requires { T::_IsAggregatable; })
        return T::_IsAggregatable;
    else
        return false;
}

// Makes an object of class T (through CComObject) and asks it for riid. With an outer object
// the new object becomes part of it (CComAggObject) when T is aggregatable, and only its inner
// IUnknown may be asked for, as COM requires; otherwise CLASS_E_NOAGGREGATION.
template <class T> HRESULT CreateComObject(IUnknown* pUnkOuter, REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter != nullptr)
    {
        if constexpr (IsAggregatable<T>())
        {
            if (!IsEqualIID(riid, IID_IUnknown))
                return CLASS_E_NOAGGREGATION;
            CComAggObject<T>* inner = nullptr;
            HRESULT hr = CComAggObject<T>::CreateInstance(pUnkOuter, &inner);
            if (FAILED(hr))
                return hr;
            inner->AddRef();
            hr = inner->QueryInterface(riid, ppv);
            inner->Release();
            return hr;
        }
        else
            return CLASS_E_NOAGGREGATION;
    }
    CComObject<T>* p = nullptr;
    HRESULT hr = CComObject<T>::CreateInstance(&p);
    if (FAILED(hr))
        return hr;
    p->AddRef();
    hr = p->QueryInterface(riid, ppv);
    p->Release();
    return hr;
}

typedef HRESULT(WINAPI* CreateInstanceFunc)(IUnknown* pUnkOuter, REFIID riid, void** ppv);
} // namespace quarnet::com

// The class object that makes a new instance for every request. An outer object is handed to
// the class's creator, which makes the instance part of it when the class is aggregatable and
// refuses otherwise; an aggregate may only be asked for its inner IUnknown.
class CComClassFactory : public CComObjectRootEx<CComGlobalsThreadModel>, public IClassFactory
{
public:
    BEGIN_COM_MAP(CComClassFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) override
    {
        if (ppvObj == nullptr)
            return E_POINTER;
        *ppvObj = nullptr;
        if (pUnkOuter != nullptr && !IsEqualIID(riid, IID_IUnknown))
            return CLASS_E_NOAGGREGATION;
        return m_pfnCreateInstance ? m_pfnCreateInstance(pUnkOuter, riid, ppvObj) : E_UNEXPECTED;
    }
    // Locks the module that made the class object.
    STDMETHODIMP LockServer(BOOL fLock) override
    {
        if (m_module)
        {
            if (fLock)
                m_module->Lock();
            else
                m_module->Unlock();
        }
        return S_OK;
    }

    // A new class object of this kind that makes its instances with pfn, asked for riid; module
    // is the module it locks.
    template <class Factory>
    static HRESULT CreateFactory(quarnet::com::CreateInstanceFunc pfn, CAtlModule* module, REFIID riid, void** ppv)
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        auto* factory = new (std::nothrow) CComObjectNoLock<Factory>();
        if (factory == nullptr)
            return E_OUTOFMEMORY;
        factory->m_pfnCreateInstance = pfn;
        factory->m_module = module;
        factory->AddRef();
        const HRESULT hr = factory->QueryInterface(riid, ppv);
        factory->Release();
        return hr;
    }

    quarnet::com::CreateInstanceFunc m_pfnCreateInstance = nullptr;
    CAtlModule* m_module = nullptr;
};

// The class object of a class with one instance: the first request makes it, the class object
// keeps it (one reference) for as long as it lives, and every request answers that object.
template <class T> class CComClassFactorySingleton : public CComClassFactory
{
public:
    ~CComClassFactorySingleton()
    {
        if (m_object)
            m_object->Release();
    }
    STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) override
    {
        if (ppvObj == nullptr)
            return E_POINTER;
        *ppvObj = nullptr;
        if (pUnkOuter != nullptr)
            return CLASS_E_NOAGGREGATION;
        {
            std::lock_guard lock(m_create);
            if (m_object == nullptr)
            {
                IUnknown* object = nullptr;
                const HRESULT hr = m_pfnCreateInstance
                                       ? m_pfnCreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object))
                                       : E_UNEXPECTED;
                if (FAILED(hr))
                    return hr;
                m_object = object;
            }
        }
        return m_object->QueryInterface(riid, ppvObj);
    }

    // The one instance, once made (no reference added).
    IUnknown* Instance() const { return m_object; }

private:
    std::mutex m_create;
    IUnknown* m_object = nullptr;
};

#define DECLARE_CLASSFACTORY() typedef CComClassFactory _ClassFactoryClass;
#define DECLARE_CLASSFACTORY_SINGLETON(obj) typedef CComClassFactorySingleton<obj> _ClassFactoryClass;
// Whether instances of the class may be made as part of an outer object; a class that says
// nothing is not aggregatable.
#define DECLARE_NOT_AGGREGATABLE(x)                                                                                    \
public:                                                                                                                \
    static constexpr bool _IsAggregatable = false;
#define DECLARE_AGGREGATABLE(x)                                                                                        \
public:                                                                                                                \
    static constexpr bool _IsAggregatable = true;

// Reports an error through the thread's error object and returns hRes (E_FAIL when 0). The
// source is the class's ProgID when it has one.
HRESULT AtlReportError(const CLSID& clsid, LPCSTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0);
HRESULT AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0);

// The class part of a coclass: its class id, its class object and how instances are made.
template <class T, const CLSID* pclsid = &GUID_NULL> class CComCoClass
{
public:
    DECLARE_CLASSFACTORY()

    static const CLSID& WINAPI GetObjectCLSID() { return *pclsid; }
    static const _ATL_CATMAP_ENTRY* GetCategoryMap() { return nullptr; }
    static LPCTSTR WINAPI GetObjectDescription() { return nullptr; }

    static HRESULT WINAPI _CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv)
    {
        return quarnet::com::CreateComObject<T>(pUnkOuter, riid, ppv);
    }
    static HRESULT WINAPI _CreateClassObject(REFIID riid, void** ppv)
    {
        return CComClassFactory::CreateFactory<typename T::_ClassFactoryClass>(&T::_CreateInstance, _pAtlModule, riid,
                                                                               ppv);
    }
    template <class Q> static HRESULT CreateInstance(Q** pp)
    {
        return T::_CreateInstance(nullptr, __uuidof(Q), reinterpret_cast<void**>(pp));
    }

    static HRESULT WINAPI Error(LPCSTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0)
    {
        return AtlReportError(GetObjectCLSID(), lpszDesc, iid, hRes);
    }
    static HRESULT WINAPI Error(LPCOLESTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0)
    {
        return AtlReportError(GetObjectCLSID(), lpszDesc, iid, hRes);
    }
};

// ISupportErrorInfo for objects whose one interface piid reports error objects.
template <const IID* piid> class ISupportErrorInfoImpl : public ISupportErrorInfo
{
public:
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override { return IsEqualGUID(riid, *piid) ? S_OK : S_FALSE; }
};
