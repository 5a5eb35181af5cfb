#pragma once
// The module object of a program or library that serves COM classes, and the registry-script
// resources modules carry.
//
// Each module (program or shared library) has its own module object, found through its own
// _pAtlModule (a variable of hidden visibility, so every module has its own copy). Only code
// that is unique to a module (its module class, its coclasses) reads it, so a class object of
// a library locks that library's module, never the program's.

#include "com/GlobalInterfaceTable.h"
#include "com/Registrar.h"

#include "com/Activation.h"

#include <atomic>
#include <mutex>

#ifndef WINAPI
#define WINAPI
#endif

// Per-module: every module (program or library) has its own copy.
#define ATL_MODULE_LOCAL __attribute__((visibility("hidden")))

namespace quarnet::com
{
// Registry scripts that modules carry, by module and resource id.
void AddRegistryResource(HMODULE module, UINT id, const char* script);
// The script of a module's resource; null when there is none.
const char* FindRegistryResource(HMODULE module, UINT id);

// The module's path as the registry scripts give it (%MODULE%).
CString ModulePathOf(HMODULE module);
} // namespace quarnet::com

// A registry script carried by the module that holds this line (a static of that module).
#define DECLARE_REGISTRY_SCRIPT_RESOURCE(id, script)                                                                   \
    static const int _quarnet_registry_resource_##id = []                                                              \
    {                                                                                                                  \
        static const int anchor = 0;                                                                                   \
        ::quarnet::com::AddRegistryResource(::quarnet::com::ModuleOfAnchor(&anchor), id, script);                      \
        return id;                                                                                                     \
    }();

namespace quarnet::com
{
HMODULE ModuleOfAnchor(const void* address);
} // namespace quarnet::com

// One replacement given to a registration besides the module's common ones.
struct _ATL_REGMAP_ENTRY
{
    LPCSTR szKey;
    LPCSTR szData;
};

class CAtlModule;
// This module's module object (set by the constructor of its CAtlModuleT).
inline ATL_MODULE_LOCAL CAtlModule* _pAtlModule = nullptr;

class CAtlModule
{
public:
    CAtlModule() noexcept = default;
    virtual ~CAtlModule()
    {
        if (m_pGIT)
            m_pGIT->Release();
    }
    CAtlModule(const CAtlModule&) = delete;
    CAtlModule& operator=(const CAtlModule&) = delete;

    // Both return the new count.
    virtual LONG Lock() noexcept { return ++m_nLockCnt; }
    virtual LONG Unlock() noexcept { return --m_nLockCnt; }
    virtual LONG GetLockCount() noexcept { return m_nLockCnt; }

    // The process's Global Interface Table, made on first request and kept; a reference is
    // added for the caller.
    virtual HRESULT GetGITPtr(IGlobalInterfaceTable** ppGIT) noexcept
    {
        if (ppGIT == nullptr)
            return E_POINTER;
        *ppGIT = nullptr;
        std::lock_guard lock(m_gitLock);
        if (m_pGIT == nullptr)
        {
            const HRESULT hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                                IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&m_pGIT));
            if (FAILED(hr))
                return hr;
        }
        m_pGIT->AddRef();
        *ppGIT = m_pGIT;
        return S_OK;
    }

    // The replacements every registry script of the module gets ("APPID" and the like).
    virtual HRESULT AddCommonRGSReplacements(quarnet::com::CRegObject& registrar) noexcept
    {
        registrar.AddReplacement("APPID", "");
        return S_OK;
    }

    // Runs the module's registry script with the given resource id.
    HRESULT UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr) noexcept
    {
        const char* script = quarnet::com::FindRegistryResource(m_hInstance, nResID);
        if (script == nullptr)
            return HRESULT_FROM_WIN32(1814); // ERROR_RESOURCE_NAME_NOT_FOUND
        return UpdateRegistryFromScript(script, bRegister, pMapEntries);
    }
    HRESULT UpdateRegistryFromScript(const char* script, BOOL bRegister,
                                     _ATL_REGMAP_ENTRY* pMapEntries = nullptr) noexcept
    {
        quarnet::com::CRegObject registrar;
        const CString path = quarnet::com::ModulePathOf(m_hInstance);
        registrar.AddReplacement("MODULE", path);
        registrar.AddReplacement("MODULE_RAW", path);
        HRESULT hr = AddCommonRGSReplacements(registrar);
        if (FAILED(hr))
            return hr;
        for (; pMapEntries && pMapEntries->szKey; ++pMapEntries)
            registrar.AddReplacement(pMapEntries->szKey, pMapEntries->szData ? pMapEntries->szData : "");
        return bRegister ? registrar.StringRegister(script) : registrar.StringUnregister(script);
    }

    HMODULE GetModuleInstance() const noexcept { return m_hInstance; }

protected:
    std::atomic<LONG> m_nLockCnt{0};
    HMODULE m_hInstance = nullptr;
    IGlobalInterfaceTable* m_pGIT = nullptr;
    std::mutex m_gitLock;
};

// A class that registers itself with the module's script of the given resource id.
#define DECLARE_REGISTRY_RESOURCEID(x)                                                                                 \
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister) noexcept                                                      \
    {                                                                                                                  \
        return _pAtlModule ? _pAtlModule->UpdateRegistryFromResource(x, bRegister) : E_UNEXPECTED;                     \
    }
#define DECLARE_NO_REGISTRY()                                                                                          \
    static HRESULT WINAPI UpdateRegistry(BOOL) noexcept                                                                \
    {                                                                                                                  \
        return S_OK;                                                                                                   \
    }
