// The report add-in's module: the application object, the COM module with its three classes,
// their registry scripts, the add-in entry of the word processor, the type library and the four
// exported entry points.
#include "SkandorAddinApp.h"
#include "WordConnect.h"

#include "skandor_addin/content/ReportControls.h"

#include "com/AtlModule.h"
#include "com/ComError.h"
#include "win/Error.h"
#include "win/Guid.h"
#include "win/Locale.h"
#include "win/Registry.h"

namespace
{
using namespace quarnet;

// {60C347B2-91DF-4203-89C4-6E5EBACE91EF}
const GUID LIBID_SkandorAddin = {0x60C347B2, 0x91DF, 0x4203, {0x89, 0xC4, 0x6E, 0x5E, 0xBA, 0xCE, 0x91, 0xEF}};
const IID IID_IReportRibbonEventHandler = {
    0x95DF1B46, 0x8880, 0x42F1, {0xA2, 0xB8, 0x14, 0x6B, 0x1B, 0xD5, 0x28, 0x94}};
const IID IID_IComReportClipart = {0xA740863B, 0x7B61, 0x4F42, {0xA0, 0x2F, 0xBA, 0x85, 0xA6, 0x75, 0x48, 0xCA}};
const IID IID_ILegacyPlaceHolder = {0x10A0B1D0, 0x57C1, 0x4D2B, {0xBA, 0x72, 0x51, 0xC9, 0xE9, 0xF9, 0x1A, 0x8A}};
const IID IID_ILegacyUserData = {0x8021743E, 0x628F, 0x4C3F, {0xAF, 0x2D, 0x17, 0x82, 0xC5, 0x88, 0xAE, 0x5D}};
const IID IID_ILegacyReportSystemVersion = {
    0xCDADE0D5, 0x55E6, 0x49FA, {0xBD, 0x9D, 0x6A, 0x58, 0xDF, 0x7F, 0x23, 0xC7}};
const IID IID_ILegacyOptions = {0x95060FCB, 0x1424, 0x4887, {0x86, 0xA9, 0xBC, 0xF7, 0x35, 0x9F, 0x44, 0xF4}};

const com::TypeLibInterface kInterfaces[] = {{&IID_IReportRibbonEventHandler, "IReportRibbonEventHandler"},
                                             {&IID_IComReportClipart, "IComReportClipart"},
                                             {&IID_ILegacyPlaceHolder, "ILegacyPlaceHolder"},
                                             {&IID_ILegacyUserData, "ILegacyUserData"},
                                             {&IID_ILegacyReportSystemVersion, "ILegacyReportSystemVersion"},
                                             {&IID_ILegacyOptions, "ILegacyOptions"},
                                             {nullptr, nullptr}};
const com::TypeLibDescription kTypeLib = {
    &LIBID_SkandorAddin, 1, 0, 0x409, "SkandorAddin", "SkandorAddin 1.0 Type Library", kInterfaces};

// Script 100: the connection object.
constexpr const char kScriptWordConnect[] = R"(
HKCR
{
    SkandorAddin.WordConnect.1 = s 'Skandor WordConnect Class'
    {
        CLSID = s '{D53415BB-25F7-4C7D-845E-E690FD39AB82}'
    }
    SkandorAddin.WordConnect = s 'Skandor WordConnect Class'
    {
        CLSID = s '{D53415BB-25F7-4C7D-845E-E690FD39AB82}'
        CurVer = s 'SkandorAddin.WordConnect.1'
    }
    NoRemove CLSID
    {
        ForceRemove {D53415BB-25F7-4C7D-845E-E690FD39AB82} = s 'Skandor WordConnect Class'
        {
            ProgID = s 'SkandorAddin.WordConnect.1'
            VersionIndependentProgID = s 'SkandorAddin.WordConnect'
            ForceRemove Programmable
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            TypeLib = s '{60C347B2-91DF-4203-89C4-6E5EBACE91EF}'
        }
    }
}
)";

// Script 102: the report clipart control.
constexpr const char kScriptClipart[] = R"(
HKCR
{
    SkandorAddin.ThermoClipart.1 = s 'Placeholder'
    {
        CLSID = s '{5F8FB53F-58A6-4DF1-8B3B-47E3F00D1631}'
    }
    SkandorAddin.ThermoClipart = s 'Placeholder'
    {
        CLSID = s '{5F8FB53F-58A6-4DF1-8B3B-47E3F00D1631}'
        CurVer = s 'SkandorAddin.ThermoClipart.1'
    }
    NoRemove CLSID
    {
        ForceRemove {5F8FB53F-58A6-4DF1-8B3B-47E3F00D1631} = s 'Placeholder'
        {
            ProgID = s 'SkandorAddin.ThermoClipart.1'
            VersionIndependentProgID = s 'SkandorAddin.ThermoClipart'
            ForceRemove Programmable
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            ForceRemove Control
            ForceRemove Insertable
            MiscStatus = s '0'
            {
                '1' = s '%OLEMISC%'
            }
            TypeLib = s '{60C347B2-91DF-4203-89C4-6E5EBACE91EF}'
            Version = s '1.0'
        }
    }
}
)";

// Script 108: the earlier report system's placeholder control.
constexpr const char kScriptPlaceHolder[] = R"(
HKCR
{
    ZvkReport.PlaceHolder.1 = s 'PlaceHolder Class'
    {
        CLSID = s '{5C21B3E1-5F4D-4767-AB9D-BE9EAC2346CE}'
    }
    ZvkReport.PlaceHolder = s 'PlaceHolder Class'
    {
        CLSID = s '{5C21B3E1-5F4D-4767-AB9D-BE9EAC2346CE}'
        CurVer = s 'ZvkReport.PlaceHolder.1'
    }
    NoRemove CLSID
    {
        ForceRemove {5C21B3E1-5F4D-4767-AB9D-BE9EAC2346CE} = s 'PlaceHolder Class'
        {
            ProgID = s 'ZvkReport.PlaceHolder.1'
            VersionIndependentProgID = s 'ZvkReport.PlaceHolder'
            ForceRemove Programmable
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            ForceRemove Control
            ForceRemove Insertable
            MiscStatus = s '0'
            {
                '1' = s '%OLEMISC%'
            }
            TypeLib = s '{BC51EEA9-072E-40EF-BE28-58A7A256E8D0}'
            Version = s '1.0'
        }
    }
}
)";

// Script 128: the word processor's add-in entry. The module carries it; the report logic of
// the host programs writes it (AddSkandorToWord), registration of the module does not.
constexpr const char kScriptWordAddin[] = R"(
HKCU
{
    NoRemove Software
    {
        Microsoft
        {
            Office
            {
                Word
                {
                    Addins
                    {
                        SkandorAddin.WordConnect
                        {
                            val FriendlyName = s 'Skandor Addin'
                            val Description = s 'Skandor Addin.'
                            val LoadBehavior = d '3'
                        }
                    }
                }
            }
        }
    }
}
)";

DECLARE_REGISTRY_SCRIPT_RESOURCE(100, kScriptWordConnect)
DECLARE_REGISTRY_SCRIPT_RESOURCE(102, kScriptClipart)
DECLARE_REGISTRY_SCRIPT_RESOURCE(108, kScriptPlaceHolder)
DECLARE_REGISTRY_SCRIPT_RESOURCE(128, kScriptWordAddin)

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_ThermoClipart, CComReportClipart)
OBJECT_ENTRY(CLSID_LegacyPlaceHolder, SkandorLegacy542::CLegacyPlaceHolder)
OBJECT_ENTRY(CLSID_WordConnect, CWordConnect)
END_OBJECT_MAP()

// The OLE status of the controls (recompose on resize, cannot link inside, inside-out, activate
// when visible, set client site first); the placeholder registers its own, without the first.
constexpr const char kOleMisc[] = "131473";

class CSkandorAddinModule : public CAtlDllModuleT<CSkandorAddinModule>
{
public:
    DECLARE_OBJECT_MAP(ObjectMap)
    DECLARE_TYPELIB(kTypeLib)

    HRESULT AddCommonRGSReplacements(com::CRegObject& registrar) noexcept override
    {
        registrar.AddReplacement("APPID", "");
        registrar.AddReplacement("OLEMISC", kOleMisc);
        return S_OK;
    }
};

// Every failed COM call goes through the add-in's record from the moment the library is loaded
// until it is unloaded; the default handler comes back then, so no call reaches unloaded code.
struct ComErrorHook
{
    ComErrorHook() { _set_com_error_handler(&HandleComError); }
    ~ComErrorHook() { _set_com_error_handler(nullptr); }
} g_comErrorHook;

CSkandorAddinModule _AtlModule;
CSkandorAddinApp theApp(&_AtlModule, _AtlModule.GetModuleInstance());

// The library is attached once both objects exist, and detached before they go.
struct Attachment
{
    Attachment()
    {
        SetComErrorModule(_AtlModule.GetModuleInstance());
        theApp.InitInstance();
    }
    ~Attachment()
    {
        theApp.ExitInstance();
        SetComErrorModule(nullptr);
    }
} g_attachment;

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
        const CString name = win::GuidToString(guid);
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
} // namespace

#define SKANDOR_EXPORT extern "C" __attribute__((visibility("default")))

SKANDOR_EXPORT HRESULT DllCanUnloadNow()
{
    return _AtlModule.DllCanUnloadNow();
}

SKANDOR_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

SKANDOR_EXPORT HRESULT DllRegisterServer()
{
    ThreadLocaleScope locale(LOCALE_SYSTEM_DEFAULT);
    if (!CanWriteClassesRoot())
        return E_ACCESSDENIED;
    return _AtlModule.DllRegisterServer(TRUE);
}

SKANDOR_EXPORT HRESULT DllUnregisterServer()
{
    ThreadLocaleScope locale(LOCALE_SYSTEM_DEFAULT);
    return _AtlModule.DllUnregisterServer(TRUE);
}
