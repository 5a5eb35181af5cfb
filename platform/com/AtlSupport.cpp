// What the ATL-shaped headers call: interface maps, error reports, registry-script resources,
// dispatch tables, dual proxies, type-library and category records.
#include "com/Activation.h"
#include "com/AtlDispatch.h"
#include "com/AtlModule.h"
#include "com/ComError.h"
#include "com/DispatchProxy.h"
#include "com/HGlobal.h"
#include "com/detail/RegKey.h"

#include "win/Error.h"
#include "win/Locale.h"
#include "win/Module.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>

using quarnet::com::detail::FromRegistry;
using quarnet::com::detail::RegKey;

namespace
{
// Matches an ASCII name from a dispatch table against a caller's UTF-16 name, folding only the
// letters A to Z. A null on either side is no match, even when both are null. Bytes above 127 are
// not decoded as UTF-8, so table names must stay ASCII to be found.
bool EqualsAsciiNoCase(const char* a, LPCOLESTR b)
{
    if (a == nullptr || b == nullptr)
        return false;
    for (;; ++a, ++b)
    {
        // Without the unsigned cast a byte above 127 could turn negative and break the comparison
        // with the UTF-16 unit.
        const auto x = static_cast<unsigned char>(*a);
        const OLECHAR y = *b;
        // The names match only when both end at the same place: "Get" against "GetX" stops here
        // with x at 0 and y at 'X', which gives false.
        if (x == 0 || y == 0)
            return x == 0 && y == 0;
        const auto lx = (x >= 'A' && x <= 'Z') ? x - 'A' + 'a' : x;
        const auto ly = (y >= u'A' && y <= u'Z') ? y - u'A' + u'a' : y;
        if (lx != ly)
            return false;
    }
}

struct ResourceKey
{
    HMODULE module;
    UINT id;
    // Orders by module first and id second, so two modules can use the same resource id without
    // replacing each other's script.
    bool operator<(const ResourceKey& o) const { return module != o.module ? module < o.module : id < o.id; }
};

// A local static is made on first use. Scripts are added from static initializers of other source
// files, which may run before this file's own globals would be ready.
std::mutex& ResourceMutex()
{
    static std::mutex m;
    return m;
}
std::map<ResourceKey, const char*>& Resources()
{
    // Allocated and never deleted, so the map can still be used while other statics are being
    // destroyed at exit. Callers hold ResourceMutex for as long as they touch it.
    static auto* resources = new std::map<ResourceKey, const char*>;
    return *resources;
}

// Registration takes this lock alone, while lookups share it and do not hold each other up.
std::shared_mutex& ProxyMutex()
{
    static std::shared_mutex m;
    return m;
}
std::map<GUID, quarnet::com::DualProxyFactory>& Proxies()
{
    static auto* proxies = new std::map<GUID, quarnet::com::DualProxyFactory>;
    return *proxies;
}

// Turns a failed member's result into DISP_E_EXCEPTION with the error object's texts.
HRESULT ToException(HRESULT hr, EXCEPINFO* info)
{
    // With no place for the details the plain result goes back, and the thread's error object is
    // left unread for the caller.
    if (info == nullptr)
        return hr;
    quarnet::com::ClearExcepInfo(info);
    // The return value becomes DISP_E_EXCEPTION, so scode is what still carries the member's own
    // result; InvokeByDispid reads it back from there.
    info->scode = hr;
    IErrorInfo* error = nullptr;
    // GetErrorInfo takes the error object off the thread, so its texts move into info and are not
    // reported a second time.
    if (GetErrorInfo(0, &error) == S_OK && error)
    {
        error->GetSource(&info->bstrSource);
        error->GetDescription(&info->bstrDescription);
        error->GetHelpFile(&info->bstrHelpFile);
        error->GetHelpContext(&info->dwHelpContext);
        error->Release();
    }
    // Covers both a member that set no error object and one whose object has no description.
    if (info->bstrDescription == nullptr)
        info->bstrDescription = quarnet::com::BstrFromString(quarnet::com::HResultText(hr).str());
    return DISP_E_EXCEPTION;
}

CString GuidText(REFGUID guid)
{
    return quarnet::win::GuidToString(guid);
}
} // namespace

namespace quarnet::com
{
// Walks an interface map that ends with an entry whose cast is null. The result carries a
// reference for the caller, and *ppv is null on every failure once ppv itself has been checked.
HRESULT InterfaceMapQuery(void* object, const ComMapEntry* entries, REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (entries == nullptr || entries[0].cast == nullptr)
        return E_NOINTERFACE;
    IUnknown* found = nullptr;
    // IUnknown is answered from the first entry whatever the map lists, because COM compares
    // objects by that pointer. Changing which entry comes first changes the object's identity
    // pointer.
    if (IsEqualIID(riid, IID_IUnknown))
        found = entries[0].cast(object);
    else
        for (const ComMapEntry* e = entries; e->cast; ++e)
            if (IsEqualIID(riid, *e->piid))
            {
                // The first entry with this id decides. If its cast gives null, the search ends
                // with E_NOINTERFACE and later entries are not tried.
                found = e->cast(object);
                break;
            }
    if (found == nullptr)
        return E_NOINTERFACE;
    found->AddRef();
    *ppv = found;
    return S_OK;
}

void AddRegistryResource(HMODULE module, UINT id, const char* script)
{
    std::lock_guard lock(ResourceMutex());
    // Keeps the pointer and not a copy, so the script text must live as long as it can be looked
    // up. Adding the same module and id again replaces the earlier script.
    Resources()[ResourceKey{module, id}] = script;
}

const char* FindRegistryResource(HMODULE module, UINT id)
{
    std::lock_guard lock(ResourceMutex());
    auto it = Resources().find(ResourceKey{module, id});
    return it == Resources().end() ? nullptr : it->second;
}

HMODULE ModuleOfAnchor(const void* address)
{
    return quarnet::win::ModuleOfAddress(address);
}

CString ModulePathOf(HMODULE module)
{
    // The program's own base is not a handle GetModuleFileName knows as a library: ask for
    // the program by null then.
    char path[4096];
    DWORD n = GetModuleFileName(module, path, sizeof path);
    // A length that reaches the buffer size means the path was cut off, and it is treated like a
    // failure.
    if (n == 0 || n >= sizeof path)
        n = GetModuleFileName(nullptr, path, sizeof path);
    return (n == 0 || n >= sizeof path) ? CString() : CString(path, static_cast<int>(n));
}

// Looks up the member name, first match first. Argument names are not supported: asking for "Add"
// and "x", where Add has id 1, fills in 1 and DISPID_UNKNOWN and returns DISP_E_UNKNOWNNAME.
HRESULT DispatchTableGetIDsOfNames(const DispatchEntry* table, LPOLESTR* rgszNames, UINT cNames, DISPID* rgDispId)
{
    if (rgszNames == nullptr || rgDispId == nullptr)
        return E_POINTER;
    if (cNames == 0)
        return E_INVALIDARG;
    HRESULT hr = S_OK;
    rgDispId[0] = DISPID_UNKNOWN;
    for (const DispatchEntry* e = table; e && e->name; ++e)
        if (EqualsAsciiNoCase(e->name, rgszNames[0]))
        {
            rgDispId[0] = e->id;
            break;
        }
    if (rgDispId[0] == DISPID_UNKNOWN)
        hr = DISP_E_UNKNOWNNAME;
    for (UINT i = 1; i < cNames; ++i)
    {
        rgDispId[i] = DISPID_UNKNOWN;
        hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

// Finds the entry by id and kind, checks the named arguments, then calls it. Entries may share an
// id, such as the get and the put of one property, so the id alone does not choose.
HRESULT DispatchTableInvoke(const DispatchEntry* table, void* object, DISPID dispIdMember, WORD wFlags,
                            DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr)
{
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    DISPPARAMS* params = pDispParams ? pDispParams : &none;
    if (params->cArgs > 0 && params->rgvarg == nullptr)
        return E_INVALIDARG;
    const DispatchEntry* chosen = nullptr;
    for (const DispatchEntry* e = table; e && e->name; ++e)
    {
        if (e->id != dispIdMember)
            continue;
        // Flags of DISPATCH_METHOD | DISPATCH_PROPERTYGET (1 | 2 = 3) match either kind. A
        // matching get is remembered while the loop goes on looking for a method; among matches
        // that are not methods, the last one wins.
        if (e->kind & wFlags)
        {
            chosen = e;
            // A caller that allows both prefers the method.
            if (e->kind == DISPATCH_METHOD)
                break;
        }
    }
    if (chosen == nullptr)
        return DISP_E_MEMBERNOTFOUND;
    const bool put = chosen->kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    // The only named argument understood is the value of a put (which is its last argument
    // anyway); a put without it is taken as well.
    if (params->cNamedArgs > 0 && (!put || params->cNamedArgs != 1 || params->rgdispidNamedArgs == nullptr ||
                                   params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
        return DISP_E_NONAMEDARGS;
    // Gives the member somewhere to write when the caller wants no result, and the value is then
    // cleared so that a returned string or object is not leaked.
    VARIANT ignored;
    VariantInit(&ignored);
    const HRESULT hr = chosen->invoke(object, params, pVarResult ? pVarResult : &ignored, puArgErr);
    VariantClear(&ignored);
    // These four codes speak of the arguments and go back unchanged, so the caller can tell a bad
    // call from a member that failed. Other failures become exceptions.
    if (FAILED(hr) && hr != DISP_E_BADPARAMCOUNT && hr != DISP_E_TYPEMISMATCH && hr != DISP_E_PARAMNOTOPTIONAL &&
        hr != DISP_E_OVERFLOW)
        return ToException(hr, pExcepInfo);
    return hr;
}

// Calls a member with its arguments in natural order and turns an exception back into a plain
// HRESULT plus a thread error object, the reverse of ToException. The VARIANTs are copied bitwise,
// so the caller still owns and clears them.
HRESULT InvokeByDispid(IDispatch* dispatch, DISPID id, WORD flags, VARIANT* args, UINT count, VARIANT* result)
{
    if (dispatch == nullptr)
        return E_POINTER;
    // DISPPARAMS holds the arguments last first.
    std::vector<VARIANT> reversed(args, args + count);
    // For a put with arguments {index, value} this gives {value, index}, which places the value at
    // position 0, where the named argument of a put belongs.
    std::reverse(reversed.begin(), reversed.end());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, count, 0};
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
    {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    EXCEPINFO info{};
    UINT argErr = 0;
    HRESULT hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &info, &argErr);
    if (hr == DISP_E_EXCEPTION)
    {
        // A server may postpone filling in the texts, so they must be fetched before any field is
        // read.
        if (info.pfnDeferredFillIn)
            info.pfnDeferredFillIn(&info);
        // A server fills in either scode or the older wCode; scode is used unless it is 0.
        hr = info.scode != 0 ? info.scode : _com_error::WCodeToHRESULT(info.wCode);
        // An exception must not reach the caller as success, even if the server reported a success
        // code with it.
        if (SUCCEEDED(hr))
            hr = E_FAIL;
        ICreateErrorInfo* create = nullptr;
        if (SUCCEEDED(CreateErrorInfo(&create)))
        {
            create->SetDescription(info.bstrDescription);
            create->SetSource(info.bstrSource);
            create->SetHelpFile(info.bstrHelpFile);
            create->SetHelpContext(info.dwHelpContext);
            IErrorInfo* error = nullptr;
            if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&error))))
            {
                SetErrorInfo(0, error);
                error->Release();
            }
            create->Release();
        }
    }
    ClearExcepInfo(&info);
    return hr;
}

void RegisterDualProxy(REFIID iid, DualProxyFactory factory)
{
    std::unique_lock lock(ProxyMutex());
    // A second registration for the same interface replaces the first factory.
    Proxies()[iid] = factory;
}

DualProxyFactory FindDualProxy(REFIID iid)
{
    std::shared_lock lock(ProxyMutex());
    auto it = Proxies().find(iid);
    return it == Proxies().end() ? nullptr : it->second;
}

namespace
{
// Callers put prefix before every path, so "TypeLib\..." under HKEY_CLASSES_ROOT becomes
// "Software\Classes\TypeLib\..." under HKEY_CURRENT_USER.
HKEY ClassesRoot(bool perUser, CString& prefix)
{
    if (perUser)
    {
        prefix = "Software\\Classes\\";
        return HKEY_CURRENT_USER;
    }
    prefix = "";
    return HKEY_CLASSES_ROOT;
}

// Removes a key when nothing is left under it.
void RemoveIfEmpty(HKEY root, const CString& path)
{
    RegKey key;
    if (key.Open(root, path) != ERROR_SUCCESS || key.HasSubKeys())
        return;
    DWORD values = 0;
    RegQueryInfoKey(key.Handle(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                    nullptr, nullptr);
    key.Close();
    if (values == 0)
        RegDeleteKey(root, path);
}
} // namespace

// Each step runs only while error is still ERROR_SUCCESS. A failure part way returns
// TYPE_E_REGISTRYACCESS and leaves the records written so far in place.
HRESULT RegisterTypeLibrary(const TypeLibDescription& typeLib, const CString& modulePath, const CString& helpDir,
                            bool perUser)
{
    if (typeLib.libid == nullptr)
        return E_INVALIDARG;
    CString prefix;
    const HKEY root = ClassesRoot(perUser, prefix);
    CString version;
    // The key name uses hexadecimal, so version 1.10 is stored as "1.a". UnregisterTypeLibrary
    // must build the same text to find it.
    version.Format("%x.%x", unsigned(typeLib.majorVersion), unsigned(typeLib.minorVersion));
    const CString libPath = prefix + "TypeLib\\" + GuidText(*typeLib.libid) + "\\" + version;
    RegKey key;
    LONG error = key.Create(root, libPath);
    if (error == ERROR_SUCCESS)
        error = key.SetString("", typeLib.helpString ? typeLib.helpString : (typeLib.name ? typeLib.name : ""));
    RegKey flags;
    if (error == ERROR_SUCCESS && (error = flags.Create(root, libPath + "\\FLAGS")) == ERROR_SUCCESS)
        error = flags.SetString("", "0");
    RegKey help;
    if (error == ERROR_SUCCESS && (error = help.Create(root, libPath + "\\HELPDIR")) == ERROR_SUCCESS)
        error = help.SetString("", helpDir);
    CString lcid;
    // Hexadecimal without leading zeros: 1033 becomes "409", and the neutral locale 0 becomes "0".
    lcid.Format("%x", unsigned(typeLib.lcid));
    RegKey win32;
    if (error == ERROR_SUCCESS && (error = win32.Create(root, libPath + "\\" + lcid + "\\win32")) == ERROR_SUCCESS)
        error = win32.SetString("", modulePath);
    for (const TypeLibInterface* i = typeLib.interfaces; error == ERROR_SUCCESS && i && i->iid; ++i)
    {
        const CString path = prefix + "Interface\\" + GuidText(*i->iid);
        RegKey itf;
        if ((error = itf.Create(root, path)) != ERROR_SUCCESS)
            break;
        error = itf.SetString("", i->name ? i->name : "");
        RegKey proxy;
        // The automation proxy marshals from the type library's description, so the interface also
        // needs the TypeLib key written below.
        if (error == ERROR_SUCCESS && (error = proxy.Create(root, path + "\\ProxyStubClsid32")) == ERROR_SUCCESS)
            error = proxy.SetString("", "{00020424-0000-0000-C000-000000000046}");
        RegKey lib;
        if (error == ERROR_SUCCESS && (error = lib.Create(root, path + "\\TypeLib")) == ERROR_SUCCESS)
        {
            error = lib.SetString("", GuidText(*typeLib.libid));
            CString shortVersion;
            shortVersion.Format("%u.%u", unsigned(typeLib.majorVersion), unsigned(typeLib.minorVersion));
            if (error == ERROR_SUCCESS)
                error = lib.SetString("Version", shortVersion);
        }
    }
    return error == ERROR_SUCCESS ? S_OK : TYPE_E_REGISTRYACCESS;
}

HRESULT UnregisterTypeLibrary(const TypeLibDescription& typeLib, bool perUser)
{
    if (typeLib.libid == nullptr)
        return E_INVALIDARG;
    CString prefix;
    const HKEY root = ClassesRoot(perUser, prefix);
    CString version;
    version.Format("%x.%x", unsigned(typeLib.majorVersion), unsigned(typeLib.minorVersion));
    const CString libKey = prefix + "TypeLib\\" + GuidText(*typeLib.libid);
    {
        // Only tests that this version is registered. The block ends the key's lifetime before the
        // same key is deleted.
        RegKey key;
        if (key.Open(root, libKey + "\\" + version) != ERROR_SUCCESS)
            return TYPE_E_LIBNOTREGISTERED;
    }
    LONG error = detail::DeleteTree(root, libKey + "\\" + version);
    // The library's key stays while another version is still registered under it.
    if (error == ERROR_SUCCESS)
        RemoveIfEmpty(root, libKey);
    for (const TypeLibInterface* i = typeLib.interfaces; error == ERROR_SUCCESS && i && i->iid; ++i)
        error = detail::DeleteTree(root, prefix + "Interface\\" + GuidText(*i->iid));
    return error == ERROR_SUCCESS ? S_OK : TYPE_E_REGISTRYACCESS;
}

// Handles the map entry by entry up to _ATL_CATMAP_ENTRY_END. The first failure stops the loop,
// and entries already handled are not rolled back.
HRESULT RegisterClassCategories(REFCLSID clsid, const _ATL_CATMAP_ENTRY* map, bool bRegister)
{
    if (map == nullptr)
        return S_OK;
    const CString classKey = "CLSID\\" + GuidText(clsid);
    for (const _ATL_CATMAP_ENTRY* e = map; e->iType != _ATL_CATMAP_ENTRY_END; ++e)
    {
        const char* kind = e->iType == _ATL_CATMAP_ENTRY_IMPLEMENTED ? "Implemented Categories" : "Required Categories";
        const CString path = classKey + "\\" + kind + "\\" + GuidText(*e->pcatid);
        LONG error = ERROR_SUCCESS;
        if (bRegister)
        {
            // The key's existence is the whole record; no value is written.
            RegKey key;
            error = key.Create(HKEY_CLASSES_ROOT, path);
        }
        else
        {
            error = detail::DeleteTree(HKEY_CLASSES_ROOT, path);
            // Tried after each category: with two of one kind, the first removal leaves a subkey
            // and the parent stays, and the second removes the parent too.
            if (error == ERROR_SUCCESS)
                RemoveIfEmpty(HKEY_CLASSES_ROOT, classKey + "\\" + kind);
        }
        if (error != ERROR_SUCCESS)
            return FromRegistry(error);
    }
    return S_OK;
}
} // namespace quarnet::com

namespace
{
// Leaves an error object on the thread and returns the failure code, so a method can report and
// return in one statement. Trouble building the object does not change the code returned.
HRESULT Report(const CLSID& clsid, const std::u16string& text, const IID& iid, HRESULT hRes)
{
    // A report always means failure, so a result of 0 becomes E_FAIL.
    if (hRes == 0)
        hRes = E_FAIL;
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create)))
        return hRes;
    // SetDescription takes a pointer to writable text, which the const argument cannot give.
    std::u16string copy = text;
    create->SetDescription(copy.data());
    create->SetGUID(iid);
    LPOLESTR progId = nullptr;
    // The source is the class's ProgID; for a class without one it stays unset and the report goes
    // on.
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)))
    {
        create->SetSource(progId);
        CoTaskMemFree(progId);
    }
    IErrorInfo* error = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&error))))
    {
        SetErrorInfo(0, error);
        error->Release();
    }
    create->Release();
    return hRes;
}
} // namespace

HRESULT AtlReportError(const CLSID& clsid, LPCSTR lpszDesc, const IID& iid, HRESULT hRes)
{
    return Report(clsid, quarnet::com::Utf8ToUtf16(lpszDesc ? lpszDesc : ""), iid, hRes);
}

HRESULT AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid, HRESULT hRes)
{
    return Report(clsid, std::u16string(lpszDesc ? lpszDesc : u""), iid, hRes);
}
