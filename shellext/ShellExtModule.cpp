// The thumbnail extension's module: its application object (start-up registers every image
// type before the first thumbnail), its COM module with the one class ExtractImage, the four
// exported entry points and the self-registration (the class, the application id, the type
// library and one thumbnail handler entry per thermogram and sequence extension).
#include "ExtractImage.h"

#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/WindowLayer.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloSq.h"
#include "kalo/types/KaloType.h"

#include "com/AtlModule.h"
#include "gdi/GdiPlus.h"
#include "win/Error.h"
#include "win/Guid.h"
#include "win/Locale.h"
#include "win/Registry.h"

#include <atomic>
#include <mutex>

namespace
{
using namespace quarnet;

// {62F09CB5-BD74-4AE7-8497-55AA5ACAA980}
const GUID LIBID_OlvexShellExtLib = {0x62F09CB5, 0xBD74, 0x4AE7, {0x84, 0x97, 0x55, 0xAA, 0x5A, 0xCA, 0xA9, 0x80}};
constexpr const char kAppId[] = "{B4ABFA66-7845-41B6-8C97-D5FEBBA2F567}";

const quarnet::com::TypeLibInterface kNoInterfaces[] = {{nullptr, nullptr}};
const quarnet::com::TypeLibDescription kTypeLib = {
    &LIBID_OlvexShellExtLib, 1, 0, 0, "OlvexShellExtLib", "OlvexShellExt 1.0 Type Library", kNoInterfaces};

// Script 101: the application id.
constexpr const char kScriptAppId[] = R"(
HKCR
{
    NoRemove AppID
    {
        '%APPID%' = s 'OlvexShellExt'
        'OlvexShellExt.DLL'
        {
            val AppID = s '%APPID%'
        }
    }
}
)";

// Script 103: the class, its ProgIDs and its approval as a shell extension.
constexpr const char kScriptClass[] = R"(
HKCR
{
    OlvexShellExt.ExtractImage.1 = s 'ExtractImage Class'
    {
        CLSID = s '{06D94B45-C4A5-46E2-AFFC-10F9279B5F84}'
    }
    OlvexShellExt.ExtractImage = s 'ExtractImage Class'
    {
        CLSID = s '{06D94B45-C4A5-46E2-AFFC-10F9279B5F84}'
        CurVer = s 'OlvexShellExt.ExtractImage.1'
    }
    NoRemove CLSID
    {
        ForceRemove {06D94B45-C4A5-46E2-AFFC-10F9279B5F84} = s 'ExtractImage Class'
        {
            ProgID = s 'OlvexShellExt.ExtractImage.1'
            VersionIndependentProgID = s 'OlvexShellExt.ExtractImage'
            ForceRemove Programmable
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Both'
            }
            TypeLib = s '{62F09CB5-BD74-4AE7-8497-55AA5ACAA980}'
            val AppID = s '%APPID%'
        }
    }
}
HKLM
{
    NoRemove SOFTWARE
    {
        NoRemove Microsoft
        {
            NoRemove Windows
            {
                NoRemove CurrentVersion
                {
                    NoRemove 'Shell Extensions'
                    {
                        NoRemove Approved
                        {
                            val {06D94B45-C4A5-46E2-AFFC-10F9279B5F84} = s 'Olvex Thumbnails Shell Extension'
                        }
                    }
                }
            }
        }
    }
}
)";

// Script 107: the thumbnail handler of one extension (%EXTENSION%, with its dot).
constexpr const char kScriptExtension[] = R"(
HKCR
{
    NoRemove '%EXTENSION%'
    {
        NoRemove shellex
        {
            {BB2E617C-0920-11d1-9A0B-00C04FC2D6C1} = s '{06D94B45-C4A5-46E2-AFFC-10F9279B5F84}'
        }
    }
}
)";

DECLARE_REGISTRY_SCRIPT_RESOURCE(101, kScriptAppId)
DECLARE_REGISTRY_SCRIPT_RESOURCE(103, kScriptClass)
DECLARE_REGISTRY_SCRIPT_RESOURCE(107, kScriptExtension)

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_ExtractImage, ExtractImage)
END_OBJECT_MAP()

class COlvexShellExtModule : public CAtlDllModuleT<COlvexShellExtModule>
{
public:
    DECLARE_OBJECT_MAP(ObjectMap)
    DECLARE_REGISTRY_APPID(kAppId)
    DECLARE_TYPELIB(kTypeLib)
};

COlvexShellExtModule _AtlModule;

// The application object: GDI+ for as long as the module is loaded, and the image-type registry
// filled once before any thumbnail is made.
class OlvexShellExtApp
{
public:
    OlvexShellExtApp()
    {
        if (s_instances.fetch_add(1) == 0)
        {
            Gdiplus::GdiplusStartupInput input;
            input.SuppressBackgroundThread = TRUE;
            input.SuppressExternalCodecs = TRUE;
            Gdiplus::GdiplusStartupOutput output;
            if (Gdiplus::GdiplusStartup(&s_token, &input, &output) == Gdiplus::Ok)
            {
                s_unhook = output.NotificationUnhook;
                if (output.NotificationHook)
                    reinterpret_cast<Gdiplus::Status (*)(ULONG_PTR*)>(output.NotificationHook)(&s_hookToken);
            }
            else
                s_token = 0;
        }
        InitInstance();
    }
    ~OlvexShellExtApp()
    {
        if (s_instances.fetch_sub(1) == 1 && s_token != 0)
        {
            if (s_unhook)
                reinterpret_cast<void (*)(ULONG_PTR)>(s_unhook)(s_hookToken);
            Gdiplus::GdiplusShutdown(s_token);
            s_token = 0;
        }
    }
    OlvexShellExtApp(const OlvexShellExtApp&) = delete;
    OlvexShellExtApp& operator=(const OlvexShellExtApp&) = delete;

    // The registry's type cache is built on the first lookup and never rebuilt: every
    // registration runs here, once, before anything is recognised.
    BOOL InitInstance()
    {
        InstallKaloIntoWindowLayer();
        LoadTemperatureSettings();
        RegisterBuiltinTypes();
        RegisterVendorTypes();
        RegisterVendorVisualTypes();
        return TRUE;
    }

private:
    static inline std::atomic<int> s_instances{0};
    static inline ULONG_PTR s_token = 0;
    static inline ULONG_PTR s_hookToken = 0;
    static inline void* s_unhook = nullptr;
};

OlvexShellExtApp theApp;

// Switches the thread locale for the registration and restores it on every way out.
class ThreadLocaleScope
{
public:
    explicit ThreadLocaleScope(LCID locale) : m_previous(GetThreadLocale()) { SetThreadLocale(locale); }
    ~ThreadLocaleScope() { SetThreadLocale(m_previous); }
    ThreadLocaleScope(const ThreadLocaleScope&) = delete;
    ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

private:
    LCID m_previous;
};

// Whether this user may write the classes root: a key with a fresh name is created under
// "CLSID" and removed again.
bool CanWriteClassesRoot()
{
    HKEY clsid = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &clsid) !=
        ERROR_SUCCESS)
        return false;
    GUID guid{};
    bool created = false;
    if (SUCCEEDED(CoCreateGuid(&guid)))
    {
        const CString name = quarnet::win::GuidToString(guid);
        HKEY probe = nullptr;
        if (RegCreateKeyEx(clsid, name, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &probe, nullptr) == ERROR_SUCCESS)
        {
            created = true;
            RegCloseKey(probe);
            RegDeleteKey(clsid, name);
        }
    }
    RegCloseKey(clsid);
    return created;
}

// One thumbnail handler entry. Entries that are not ours to register (empty, or not a thermogram
// or sequence extension) are skipped, which is not a failure: the result is S_FALSE then.
HRESULT RegisterOneExtension(CString extension, bool doRegister)
{
    if (extension.IsEmpty())
        return S_FALSE;
    if (extension[0] != '.')
        extension = "." + extension;
    if (!IsThermoFileExtension(extension))
        return S_FALSE;
    _ATL_REGMAP_ENTRY replacements[] = {{"EXTENSION", extension.GetString()}, {nullptr, nullptr}};
    return _AtlModule.UpdateRegistryFromResource(107, doRegister ? TRUE : FALSE, replacements);
}

// Every extension of a ';'-separated list; the first failure of the registrar is kept in
// firstFailure. With stripStar a leading '*' of an entry is dropped ("*.seq" becomes ".seq").
void RegisterExtensionList(const CString& list, bool stripStar, bool doRegister, HRESULT& firstFailure)
{
    int position = 0;
    while (position <= list.GetLength())
    {
        int end = list.Find(';', position);
        if (end < 0)
            end = list.GetLength();
        CString entry = list.Mid(position, end - position);
        if (stripStar && !entry.IsEmpty() && entry[0] == '*')
            entry = entry.Mid(1);
        const HRESULT hr = RegisterOneExtension(entry, doRegister);
        if (FAILED(hr) && SUCCEEDED(firstFailure))
            firstFailure = hr;
        position = end + 1;
    }
}

// The extensions of every registered image type, the document extensions and the extensions of
// the sequence readers. Each entry is attempted on its own; the first registrar failure is
// answered.
HRESULT RegisterAllExtensions(bool doRegister)
{
    HRESULT firstFailure = S_OK;
    for (CKaloType* type : GetRegisteredTypes())
    {
        CString extensions;
        type->GetExtensions(nullptr, &extensions, nullptr);
        RegisterExtensionList(extensions, false, doRegister, firstFailure);
    }
    RegisterExtensionList("zvki", false, doRegister, firstFailure);
    RegisterExtensionList("zvkimage", false, doRegister, firstFailure);
    CString sequences;
    CKaloSqManager::EnumExtensions(sequences);
    RegisterExtensionList(sequences, true, doRegister, firstFailure);
    return firstFailure;
}

HRESULT RegisterModule()
{
    ThreadLocaleScope locale(LOCALE_SYSTEM_DEFAULT);
    if (!CanWriteClassesRoot())
        return E_ACCESSDENIED;
    HRESULT hr = _AtlModule.UpdateRegistryFromResource(101, TRUE);
    if (FAILED(hr))
        return hr;
    if (!CanWriteClassesRoot())
        return E_ACCESSDENIED;
    return _AtlModule.DllRegisterServer(TRUE);
}

HRESULT UnregisterModule()
{
    ThreadLocaleScope locale(LOCALE_SYSTEM_DEFAULT);
    HRESULT hr = _AtlModule.DllUnregisterServer(TRUE);
    if (SUCCEEDED(hr))
        hr = _AtlModule.UpdateRegistryFromResource(101, FALSE);
    return hr;
}
} // namespace

#define SHELLEXT_EXPORT extern "C" __attribute__((visibility("default")))

SHELLEXT_EXPORT HRESULT DllCanUnloadNow()
{
    return _AtlModule.DllCanUnloadNow();
}

SHELLEXT_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

// The extension entries come first, each on its own. A user without the right to write the
// classes root gets E_ACCESSDENIED; otherwise the first failure of the registrar is answered.
SHELLEXT_EXPORT HRESULT DllRegisterServer()
{
    const HRESULT extensions = RegisterAllExtensions(true);
    const HRESULT module = RegisterModule();
    if (module == E_ACCESSDENIED || SUCCEEDED(extensions))
        return module;
    return extensions;
}

SHELLEXT_EXPORT HRESULT DllUnregisterServer()
{
    RegisterAllExtensions(false);
    return UnregisterModule();
}
