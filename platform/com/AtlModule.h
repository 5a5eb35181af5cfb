#pragma once
// The modules of COM servers: the object map (the classes a module serves, in order), the
// module of a library (DllGetClassObject, DllCanUnloadNow, DllRegisterServer,
// DllUnregisterServer) and the module of a program that serves its classes to other processes
// (register and revoke class objects, run until the last client is gone), with the
// registration of component categories and type libraries as registry records.

#include "com/Activation.h"
#include "com/AtlCom.h"

#include <chrono>
#include <mutex>

#define BEGIN_CATEGORY_MAP(x)                                                                                          \
    static const struct _ATL_CATMAP_ENTRY* GetCategoryMap()                                                            \
    {                                                                                                                  \
        static const struct _ATL_CATMAP_ENTRY pMap[] = {
#define IMPLEMENTED_CATEGORY(catid) {_ATL_CATMAP_ENTRY_IMPLEMENTED, &catid},
#define REQUIRED_CATEGORY(catid) {_ATL_CATMAP_ENTRY_REQUIRED, &catid},
#define END_CATEGORY_MAP()                                                                                             \
    {                                                                                                                  \
        _ATL_CATMAP_ENTRY_END, nullptr                                                                                 \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    return pMap;                                                                                                       \
    }

// One class of a module's object map. The module keeps the class object it made (pCF) and the
// cookie of its registration for other processes (dwRegister).
struct _ATL_OBJMAP_ENTRY
{
    const CLSID* pclsid;
    HRESULT(WINAPI* pfnUpdateRegistry)(BOOL bRegister) noexcept;
    HRESULT(WINAPI* pfnGetClassObject)(REFIID riid, void** ppv);
    HRESULT(WINAPI* pfnCreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppv);
    IUnknown* pCF;
    DWORD dwRegister;
    LPCTSTR(WINAPI* pfnGetObjectDescription)();
    const _ATL_CATMAP_ENTRY* (*pfnGetCategoryMap)();
    void(WINAPI* pfnObjectMain)(bool bStarting);
};

#define BEGIN_OBJECT_MAP(x) static _ATL_OBJMAP_ENTRY x[] = {
#define OBJECT_ENTRY(clsid, class)                                                                                     \
    {&clsid, &class ::UpdateRegistry,       &class ::_CreateClassObject, &class ::_CreateInstance, nullptr,            \
     0,      &class ::GetObjectDescription, &class ::GetCategoryMap,     &class ::ObjectMain},
#define END_OBJECT_MAP()                                                                                               \
    {                                                                                                                  \
        nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr                                      \
    }                                                                                                                  \
    }                                                                                                                  \
    ;
// In the module class: the object map it serves.
#define DECLARE_OBJECT_MAP(x)                                                                                          \
    static _ATL_OBJMAP_ENTRY* GetObjectMap()                                                                           \
    {                                                                                                                  \
        return x;                                                                                                      \
    }
// In the module class: the AppID its registry scripts get for %APPID% (braced text).
#define DECLARE_REGISTRY_APPID(appid)                                                                                  \
    static LPCSTR WINAPI GetAppId()                                                                                    \
    {                                                                                                                  \
        return appid;                                                                                                  \
    }

namespace quarnet::com
{
// A type library as registry records: HKEY_CLASSES_ROOT\TypeLib\{libid}\<major>.<minor> with
// its help string, "FLAGS", "HELPDIR" and "<lcid>\win32" (the module's path), and for each
// interface HKEY_CLASSES_ROOT\Interface\{iid} with its name, the automation proxy and the
// library. Per-user registration writes under HKEY_CURRENT_USER\Software\Classes instead.
struct TypeLibInterface
{
    const IID* iid;
    const char* name;
};
struct TypeLibDescription
{
    const GUID* libid;
    WORD majorVersion;
    WORD minorVersion;
    LCID lcid;
    const char* name;
    const char* helpString;
    const TypeLibInterface* interfaces; // ends with {nullptr, nullptr}
};
HRESULT RegisterTypeLibrary(const TypeLibDescription& typeLib, const CString& modulePath, const CString& helpDir,
                            bool perUser = false);
HRESULT UnregisterTypeLibrary(const TypeLibDescription& typeLib, bool perUser = false);

// The categories of a class as records under HKEY_CLASSES_ROOT\CLSID\{clsid}\"Implemented
// Categories" and "Required Categories"; unregistration removes them (and the two keys once
// empty).
HRESULT RegisterClassCategories(REFCLSID clsid, const _ATL_CATMAP_ENTRY* map, bool bRegister);

// Blocks a server program until it has no objects left (lockCount answers 0) and no client
// holds a connection, once a client came or startupTimeout passed without one.
void WaitUntilServerIdle(LONG (*lockCount)(void* context), void* context, std::chrono::milliseconds startupTimeout);
// Wakes WaitUntilServerIdle to look again (the lock count changed).
void NotifyServerLockChanged();
} // namespace quarnet::com

// In the module class: its type library's description.
#define DECLARE_TYPELIB(desc)                                                                                          \
    static const ::quarnet::com::TypeLibDescription* WINAPI GetTypeLib()                                               \
    {                                                                                                                  \
        return &desc;                                                                                                  \
    }

template <class T> class CAtlModuleT : public CAtlModule
{
public:
    CAtlModuleT() noexcept
    {
        _pAtlModule = this;
        m_hInstance = quarnet::com::ModuleOfAnchor(&_pAtlModule);
        // Every class hears of the module's start and end.
        for (_ATL_OBJMAP_ENTRY* e = T::GetObjectMap(); e && e->pclsid; ++e)
            if (e->pfnObjectMain)
                e->pfnObjectMain(true);
    }
    ~CAtlModuleT()
    {
        if (_pAtlModule == this)
            _pAtlModule = nullptr;
        for (_ATL_OBJMAP_ENTRY* e = T::GetObjectMap(); e && e->pclsid; ++e)
        {
            if (e->pfnObjectMain)
                e->pfnObjectMain(false);
            if (e->pCF)
            {
                e->pCF->Release();
                e->pCF = nullptr;
            }
        }
    }

    static _ATL_OBJMAP_ENTRY* GetObjectMap() { return nullptr; }
    static LPCSTR WINAPI GetAppId() { return ""; }
    static const quarnet::com::TypeLibDescription* WINAPI GetTypeLib() { return nullptr; }

    HRESULT AddCommonRGSReplacements(quarnet::com::CRegObject& registrar) noexcept override
    {
        registrar.AddReplacement("APPID", T::GetAppId());
        return S_OK;
    }

    // Registers every class of the map (or only pCLSID): its registry script, then its
    // categories; the first failure stops and is returned. Then the type library.
    HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = nullptr) noexcept
    {
        for (_ATL_OBJMAP_ENTRY* e = T::GetObjectMap(); e && e->pclsid; ++e)
        {
            if (pCLSID && !IsEqualCLSID(*pCLSID, *e->pclsid))
                continue;
            HRESULT hr = e->pfnUpdateRegistry(TRUE);
            if (SUCCEEDED(hr) && e->pfnGetCategoryMap)
                hr = quarnet::com::RegisterClassCategories(*e->pclsid, e->pfnGetCategoryMap(), true);
            if (FAILED(hr))
                return hr;
        }
        if (bRegTypeLib && T::GetTypeLib())
            return quarnet::com::RegisterTypeLibrary(*T::GetTypeLib(), quarnet::com::ModulePathOf(m_hInstance),
                                                     CString());
        return S_OK;
    }
    // Unregisters every class (categories first, then the script); the first failure is
    // returned at once. Then the type library.
    HRESULT UnregisterServer(BOOL bUnRegTypeLib = FALSE, const CLSID* pCLSID = nullptr) noexcept
    {
        for (_ATL_OBJMAP_ENTRY* e = T::GetObjectMap(); e && e->pclsid; ++e)
        {
            if (pCLSID && !IsEqualCLSID(*pCLSID, *e->pclsid))
                continue;
            HRESULT hr = S_OK;
            if (e->pfnGetCategoryMap)
                hr = quarnet::com::RegisterClassCategories(*e->pclsid, e->pfnGetCategoryMap(), false);
            if (SUCCEEDED(hr))
                hr = e->pfnUpdateRegistry(FALSE);
            if (FAILED(hr))
                return hr;
        }
        if (bUnRegTypeLib && T::GetTypeLib())
            return quarnet::com::UnregisterTypeLibrary(*T::GetTypeLib());
        return S_OK;
    }

protected:
    // The class object of an entry, made on first request and kept.
    HRESULT ClassObjectOf(_ATL_OBJMAP_ENTRY* e, REFIID riid, void** ppv) noexcept
    {
        if (e->pCF == nullptr)
        {
            std::lock_guard lock(m_objMapLock);
            if (e->pCF == nullptr)
            {
                IUnknown* cf = nullptr;
                const HRESULT hr = e->pfnGetClassObject(IID_IUnknown, reinterpret_cast<void**>(&cf));
                if (FAILED(hr))
                    return hr;
                e->pCF = cf;
            }
        }
        return e->pCF->QueryInterface(riid, ppv);
    }

    std::mutex m_objMapLock;
};

// The module of a library that serves COM classes in-process.
template <class T> class CAtlDllModuleT : public CAtlModuleT<T>
{
public:
    HRESULT DllCanUnloadNow() noexcept { return this->GetLockCount() == 0 ? S_OK : S_FALSE; }

    HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) noexcept
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        _ATL_OBJMAP_ENTRY* map = T::GetObjectMap();
        if (map == nullptr)
            return E_UNEXPECTED;
        for (_ATL_OBJMAP_ENTRY* e = map; e->pclsid; ++e)
            if (IsEqualCLSID(rclsid, *e->pclsid))
                return this->ClassObjectOf(e, riid, ppv);
        return CLASS_E_CLASSNOTAVAILABLE;
    }

    HRESULT DllRegisterServer(BOOL bRegTypeLib = TRUE) noexcept { return this->RegisterServer(bRegTypeLib); }
    HRESULT DllUnregisterServer(BOOL bUnRegTypeLib = TRUE) noexcept { return this->UnregisterServer(bUnRegTypeLib); }
};

// The module of a program that serves its classes to other processes.
//
// Run handles the command line: "/RegServer" or "-RegServer" registers and ends,
// "/UnregServer" or "-UnregServer" unregisters and ends; otherwise (a start by COM with
// "-Embedding", or by hand) it registers the class objects, serves until no object and no
// client connection is left, and revokes them.
template <class T> class CAtlExeModuleT : public CAtlModuleT<T>
{
public:
    CAtlExeModuleT() noexcept { m_initialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
    ~CAtlExeModuleT()
    {
        RevokeClassObjects();
        if (m_initialized)
            CoUninitialize();
    }

    LONG Unlock() noexcept override
    {
        const LONG left = CAtlModuleT<T>::Unlock();
        if (left == 0)
            quarnet::com::NotifyServerLockChanged();
        return left;
    }

    HRESULT RegisterClassObjects(DWORD dwClsContext, DWORD dwFlags) noexcept
    {
        for (_ATL_OBJMAP_ENTRY* e = T::GetObjectMap(); e && e->pclsid; ++e)
        {
            if (e->dwRegister != 0)
                continue;
            IUnknown* cf = nullptr;
            HRESULT hr = this->ClassObjectOf(e, IID_IUnknown, reinterpret_cast<void**>(&cf));
            if (SUCCEEDED(hr))
            {
                hr = CoRegisterClassObject(*e->pclsid, cf, dwClsContext, dwFlags, &e->dwRegister);
                cf->Release();
            }
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    // Revokes every registered class object; the first failure stops and is returned.
    HRESULT RevokeClassObjects() noexcept
    {
        for (_ATL_OBJMAP_ENTRY* e = T::GetObjectMap(); e && e->pclsid; ++e)
        {
            if (e->dwRegister == 0)
                continue;
            const HRESULT hr = CoRevokeClassObject(e->dwRegister);
            e->dwRegister = 0;
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    // Handles the registration switches; false when the program should end with *pnRetCode.
    bool ParseCommandLine(int argc, char** argv, HRESULT* pnRetCode) noexcept
    {
        *pnRetCode = S_OK;
        for (int i = 1; i < argc; ++i)
        {
            const char* a = argv[i];
            if (a[0] != '-' && a[0] != '/')
                continue;
            if (_stricmp(a + 1, "RegServer") == 0)
            {
                *pnRetCode = this->RegisterServer(TRUE);
                return false;
            }
            if (_stricmp(a + 1, "UnregServer") == 0)
            {
                *pnRetCode = this->UnregisterServer(TRUE);
                return false;
            }
            if (_stricmp(a + 1, "Embedding") == 0 || _stricmp(a + 1, "Automation") == 0)
                m_embedding = true;
        }
        return true;
    }

    HRESULT PreMessageLoop() noexcept { return RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE); }
    void RunMessageLoop() noexcept
    {
        quarnet::com::WaitUntilServerIdle([](void* self) { return static_cast<T*>(self)->GetLockCount(); },
                                          static_cast<T*>(this), m_startupTimeout);
    }
    HRESULT PostMessageLoop() noexcept { return RevokeClassObjects(); }

    int Run(int argc, char** argv) noexcept
    {
        HRESULT hr = S_OK;
        if (!m_initialized)
            return static_cast<int>(CO_E_NOTINITIALIZED);
        if (!static_cast<T*>(this)->ParseCommandLine(argc, argv, &hr))
            return SUCCEEDED(hr) ? 0 : static_cast<int>(hr);
        hr = static_cast<T*>(this)->PreMessageLoop();
        if (SUCCEEDED(hr))
        {
            static_cast<T*>(this)->RunMessageLoop();
            hr = static_cast<T*>(this)->PostMessageLoop();
        }
        else
            static_cast<T*>(this)->PostMessageLoop();
        return SUCCEEDED(hr) ? 0 : static_cast<int>(hr);
    }

    bool IsEmbedding() const noexcept { return m_embedding; }

protected:
    bool m_initialized = false;
    bool m_embedding = false;
    // How long a started server waits for its first client.
    std::chrono::milliseconds m_startupTimeout{30000};
};
