/*
 * Finds COM class objects, makes instances from them, and converts between class ids, ProgIDs and
 * their text. CoCreateInstance goes through CoGetClassObject, which tries the built-in interface
 * table's class, then this process's registrations, then an in-process library, then a server in
 * another process. Class lookup and registration fail until some thread has initialised COM.
 * Registrations, loaded libraries and the interface table are shared by the whole process, each
 * behind its own mutex. Objects are queried and released outside the registration and table locks,
 * since their code may call back in here.
 */
#include "com/Activation.h"
#include "com/Bstr.h"
#include "com/GlobalInterfaceTable.h"
#include "com/HGlobal.h"
#include "com/HResult.h"
#include "com/detail/Activation.h"
#include "com/detail/RegKey.h"

#include "win/Error.h"
#include "win/Module.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace
{
// Sum of the initialisations of all threads; it answers whether COM may be used at all, while
// t_initCount decides between S_OK and S_FALSE on one thread.
std::atomic<int> g_initCount{0};
thread_local int t_initCount = 0;

// One registered class object. The entry owns one reference to object, taken in
// CoRegisterClassObject and given back in CoRevokeClassObject.
struct Registration
{
    CLSID clsid;
    IUnknown* object = nullptr;
    DWORD context = 0;
    DWORD flags = 0;
    // 0 when the class is not offered to other processes; CoRevokeClassObject then has no listener
    // to stop.
    DWORD listener = 0;
};

std::mutex& RegistrationMutex()
{
    static std::mutex m;
    return m;
}
// Allocated once and never deleted, so the map can still be used by code that runs while static
// objects are being destroyed. Use it only with RegistrationMutex held.
std::map<DWORD, Registration>& Registrations()
{
    static auto* registrations = new std::map<DWORD, Registration>;
    return *registrations;
}
// Guarded by RegistrationMutex. It starts at 1, which keeps 0 free as the value
// CoRegisterClassObject leaves behind when it fails.
DWORD g_nextCookie = 1;

std::mutex& LibraryMutex()
{
    static std::mutex m;
    return m;
}
// In-process servers by path, loaded once and kept until CoFreeUnusedLibraries lets them go.
std::map<std::string, HMODULE>& Libraries()
{
    static auto* libraries = new std::map<std::string, HMODULE>;
    return *libraries;
}

typedef HRESULT (*DllGetClassObjectFunc)(REFCLSID, REFIID, void**);
typedef HRESULT (*DllCanUnloadNowFunc)();

// registered tells the caller whether the registry names a library for the class. If it stays
// false the caller may look for a server in another process; once it is true the result here is
// final, even a failure.
HRESULT FromInprocServer(REFCLSID rclsid, REFIID riid, void** ppv, bool& registered)
{
    registered = false;
    const CString key = "CLSID\\" + quarnet::win::GuidToString(rclsid) + "\\InprocServer32";
    std::optional<CString> path = quarnet::com::detail::ReadDefault(HKEY_CLASSES_ROOT, key);
    if (!path || path->IsEmpty())
        return REGDB_E_CLASSNOTREG;
    registered = true;
    HMODULE module = nullptr;
    {
        // Held across the lookup and the load, so two threads asking for the same path do not both
        // load it and add an entry.
        std::lock_guard lock(LibraryMutex());
        auto it = Libraries().find(path->str());
        if (it != Libraries().end())
            module = it->second;
        else
        {
            module = LoadLibrary(*path);
            // A failed load is not remembered, so the next request tries the library again.
            if (module == nullptr)
                return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
            Libraries()[path->str()] = module;
        }
    }
    auto get = reinterpret_cast<DllGetClassObjectFunc>(GetProcAddress(module, "DllGetClassObject"));
    if (get == nullptr)
        return CO_E_ERRORINDLL;
    return get(rclsid, riid, ppv);
}

// The process's Global Interface Table: a cookie for every interface kept.
class GlobalInterfaceTable final : public IGlobalInterfaceTable
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IGlobalInterfaceTable))
        {
            *ppv = static_cast<IGlobalInterfaceTable*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The table lives as long as the process.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    // Neither call counts anything. The fixed answers never reach 0, so no caller takes the table
    // for destroyed.
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) override
    {
        if (pUnk == nullptr || pdwCookie == nullptr)
            return E_INVALIDARG;
        *pdwCookie = 0;
        IUnknown* held = nullptr;
        // The reference that QueryInterface adds becomes the table's own and lasts until the
        // cookie is revoked. The query comes before the lock because the object's code might use
        // the table, and m_mutex is not recursive.
        const HRESULT hr = pUnk->QueryInterface(riid, reinterpret_cast<void**>(&held));
        if (FAILED(hr))
            return hr;
        std::lock_guard lock(m_mutex);
        // Cookies rise from 0x100: the first is 256, the next 257. The 0 stored above therefore
        // marks a failed registration.
        const DWORD cookie = m_next++;
        m_entries[cookie] = Entry{riid, held};
        *pdwCookie = cookie;
        return S_OK;
    }
    STDMETHODIMP RevokeInterfaceFromGlobal(DWORD dwCookie) override
    {
        IUnknown* held = nullptr;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_entries.find(dwCookie);
            if (it == m_entries.end())
                return E_INVALIDARG;
            held = it->second.object;
            m_entries.erase(it);
        }
        // Released after the lock is dropped: this may be the last reference, and a destructor
        // that used the table would otherwise block on m_mutex. Erasing the entry first means a
        // second revoke finds nothing and gets E_INVALIDARG.
        held->Release();
        return S_OK;
    }
    STDMETHODIMP GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_INVALIDARG;
        *ppv = nullptr;
        IUnknown* held = nullptr;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_entries.find(dwCookie);
            if (it == m_entries.end())
                return E_INVALIDARG;
            held = it->second.object;
            // Taken under the lock, so that a revoke on another thread cannot destroy the object
            // before it is queried below.
            held->AddRef();
        }
        // The caller may ask for another interface than the one registered; the object itself
        // decides whether it has it.
        const HRESULT hr = held->QueryInterface(riid, ppv);
        held->Release();
        return hr;
    }

private:
    struct Entry
    {
        IID iid;
        IUnknown* object;
    };
    std::mutex m_mutex;
    std::map<DWORD, Entry> m_entries;
    DWORD m_next = 0x100;
};

GlobalInterfaceTable& TheGlobalInterfaceTable()
{
    static auto* table = new GlobalInterfaceTable;
    return *table;
}

// Class object of the interface table, so that clients reach the table through CoCreateInstance
// like any other class. It is a static object and is not counted either.
class GlobalInterfaceTableFactory final : public IClassFactory
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory))
        {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // Nothing is created: every request answers the same table, which is why cookies work
        // across the whole process.
        return TheGlobalInterfaceTable().QueryInterface(riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

// Copies the text with its terminator, so "AB" needs three characters. On failure out is left
// alone; the callers have already set it to null.
HRESULT CopyToTaskMem(const std::u16string& text, LPOLESTR* out)
{
    auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (p == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(p, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
    *out = p;
    return S_OK;
}
} // namespace

const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IGlobalInterfaceTable = {0x00000146, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const CLSID CLSID_StdGlobalInterfaceTable = {
    0x00000323, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

HRESULT CoInitialize(void* pvReserved)
{
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

// Both arguments are ignored, so the threading model asked for makes no difference. A repeated
// call returns S_FALSE but still counts, and needs its own CoUninitialize.
HRESULT CoInitializeEx(void*, DWORD)
{
    ++g_initCount;
    return t_initCount++ == 0 ? S_OK : S_FALSE;
}

HRESULT OleInitialize(void* pvReserved)
{
    return CoInitialize(pvReserved);
}

void CoUninitialize()
{
    // A call too many on this thread is ignored; otherwise it would use up another thread's share
    // of g_initCount.
    if (t_initCount == 0)
        return;
    --t_initCount;
    --g_initCount;
}

void OleUninitialize()
{
    CoUninitialize();
}

namespace quarnet::com
{
bool IsComInitialized()
{
    return g_initCount.load() > 0;
}
} // namespace quarnet::com

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void*, REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_INVALIDARG;
    *ppv = nullptr;
    if (!quarnet::com::IsComInitialized())
        return CO_E_NOTINITIALIZED;
    // Answered whatever contexts were asked for, but only after the check that COM is initialised.
    if (IsEqualCLSID(rclsid, CLSID_StdGlobalInterfaceTable))
    {
        static GlobalInterfaceTableFactory factory;
        return factory.QueryInterface(riid, ppv);
    }
    // Class objects of this process come first.
    IUnknown* own = nullptr;
    {
        std::lock_guard lock(RegistrationMutex());
        // The map is ordered by cookie, so the oldest suitable registration wins. It must share at
        // least one context bit with the request: a class registered only for CLSCTX_LOCAL_SERVER
        // is passed over when only CLSCTX_INPROC_SERVER is asked for.
        for (auto& [cookie, r] : Registrations())
            if (IsEqualCLSID(r.clsid, rclsid) && (r.context & dwClsContext))
            {
                own = r.object;
                // The extra reference keeps the object alive if another thread revokes the class
                // between here and the query.
                own->AddRef();
                break;
            }
    }
    if (own)
    {
        const HRESULT hr = own->QueryInterface(riid, ppv);
        own->Release();
        return hr;
    }
    HRESULT hr = REGDB_E_CLASSNOTREG;
    if (dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))
    {
        bool registered = false;
        hr = FromInprocServer(rclsid, riid, ppv, registered);
        // A library named in the registry settles the matter, even when it fails to load. Only a
        // class without one goes on to the servers of other processes.
        if (registered)
            return hr;
    }
    if (dwClsContext & (CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER))
        hr = quarnet::com::detail::GetLocalServerClassObject(rclsid, riid, ppv);
    return hr;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    // The factory is needed only for this call; the new object does not depend on the reference
    // released next.
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    return hr;
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags, LPDWORD lpdwRegister)
{
    if (pUnk == nullptr || lpdwRegister == nullptr)
        return E_INVALIDARG;
    *lpdwRegister = 0;
    if (!quarnet::com::IsComInitialized())
        return CO_E_NOTINITIALIZED;
    Registration r;
    r.clsid = rclsid;
    r.object = pUnk;
    r.context = dwClsContext;
    r.flags = flags;
    // Listening comes before AddRef and the map entry, so when it fails there is nothing to undo.
    if (dwClsContext & CLSCTX_LOCAL_SERVER)
    {
        const HRESULT hr = quarnet::com::detail::ListenForClass(rclsid, pUnk, r.listener);
        if (FAILED(hr))
            return hr;
    }
    pUnk->AddRef();
    std::lock_guard lock(RegistrationMutex());
    const DWORD cookie = g_nextCookie++;
    Registrations()[cookie] = r;
    *lpdwRegister = cookie;
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister)
{
    Registration r;
    {
        std::lock_guard lock(RegistrationMutex());
        auto it = Registrations().find(dwRegister);
        if (it == Registrations().end())
            return CO_E_OBJNOTREG;
        r = it->second;
        Registrations().erase(it);
    }
    // The listener was given this object, so it is stopped while the registration's reference is
    // still held.
    if (r.listener)
        quarnet::com::detail::StopListening(r.listener);
    r.object->Release();
    return S_OK;
}

void CoFreeUnusedLibraries()
{
    std::lock_guard lock(LibraryMutex());
    for (auto it = Libraries().begin(); it != Libraries().end();)
    {
        auto canUnload = reinterpret_cast<DllCanUnloadNowFunc>(GetProcAddress(it->second, "DllCanUnloadNow"));
        // A library that does not export DllCanUnloadNow is kept, because nothing can tell whether
        // its code is still in use.
        if (canUnload && canUnload() == S_OK)
        {
            FreeLibrary(it->second);
            // erase returns the following entry, which is why only the other branch advances the
            // iterator.
            it = Libraries().erase(it);
        }
        else
            ++it;
    }
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid)
{
    if (lpszProgID == nullptr || lpclsid == nullptr)
        return E_INVALIDARG;
    const std::string progId = quarnet::com::Utf16ToUtf8(lpszProgID);
    // A backslash would lead into a deeper key: "A\B" would read A\B\CLSID instead of the key of a
    // single ProgID.
    if (progId.empty() || progId.find('\\') != std::string::npos)
        return CO_E_CLASSSTRING;
    std::optional<CString> text = quarnet::com::detail::ReadDefault(HKEY_CLASSES_ROOT, CString(progId) + "\\CLSID");
    GUID guid;
    if (!text || !quarnet::win::GuidFromString(*text, guid))
        return CO_E_CLASSSTRING;
    *lpclsid = guid;
    return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID)
{
    if (lplpszProgID == nullptr)
        return E_INVALIDARG;
    *lplpszProgID = nullptr;
    std::optional<CString> text = quarnet::com::detail::ReadDefault(
        HKEY_CLASSES_ROOT, "CLSID\\" + quarnet::win::GuidToString(clsid) + "\\ProgID");
    if (!text || text->IsEmpty())
        return REGDB_E_CLASSNOTREG;
    return CopyToTaskMem(quarnet::com::Utf8ToUtf16(text->str()), lplpszProgID);
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid)
{
    if (lpsz == nullptr || pclsid == nullptr)
        return E_INVALIDARG;
    const std::string text = quarnet::com::Utf16ToUtf8(lpsz);
    GUID guid;
    // Text with an opening brace must be a class id and is never looked up as a ProgID. Its length
    // is fixed at 38: 32 hex digits, 4 hyphens and 2 braces. Other text, the empty string
    // included, goes to CLSIDFromProgID, which refuses an empty one.
    if (!text.empty() && text[0] == '{')
    {
        if (text.size() != 38 || !quarnet::win::GuidFromString(text.c_str(), guid))
            return CO_E_CLASSSTRING;
        *pclsid = guid;
        return S_OK;
    }
    return CLSIDFromProgID(lpsz, pclsid);
}

HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid)
{
    if (lpsz == nullptr || lpiid == nullptr)
        return E_INVALIDARG;
    const std::string text = quarnet::com::Utf16ToUtf8(lpsz);
    GUID guid;
    // Interfaces have no ProgID, so unlike CLSIDFromString there is no lookup to fall back on.
    if (text.size() != 38 || text[0] != '{' || !quarnet::win::GuidFromString(text.c_str(), guid))
        return CO_E_IIDSTRING;
    *lpiid = guid;
    return S_OK;
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz)
{
    if (lplpsz == nullptr)
        return E_INVALIDARG;
    *lplpsz = nullptr;
    return CopyToTaskMem(quarnet::com::Utf8ToUtf16(quarnet::win::GuidToString(rclsid).str()), lplpsz);
}

HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz)
{
    return StringFromCLSID(rclsid, lplpsz);
}

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax)
{
    const std::u16string text = quarnet::com::Utf8ToUtf16(quarnet::win::GuidToString(rguid).str());
    // The size is cast to int so that the comparison is signed. Compared as unsigned, a cchMax of
    // -1 would become a huge number and pass.
    if (lpsz == nullptr || cchMax < static_cast<int>(text.size()) + 1)
        return 0;
    std::memcpy(lpsz, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
    return static_cast<int>(text.size()) + 1;
}

HRESULT OleRun(IUnknown* pUnknown)
{
    return pUnknown ? S_OK : E_INVALIDARG;
}
