#include "korvalis/shell/KorvalisModule.h"

#include "afx/Ole.h"
#include "korvalis/shell/CoApplicationImpl.h"

namespace quarnet
{
const char kKorvalisAppId[] = "{3F1C8E60-6B2D-4E4B-9C07-5A8D2E1F0A02}";
} // namespace quarnet

// Script 167: the program's AppID entry.
DECLARE_REGISTRY_SCRIPT_RESOURCE(167, R"(
HKCR
{
    NoRemove AppID
    {
        '%APPID%' = s 'Korvalis'
    }
}
)")

namespace
{
// The classes the program serves: the automation server's application.
BEGIN_OBJECT_MAP(g_objectMap)
OBJECT_ENTRY(quarnet::Korvalis::CLSID_Application, quarnet::CCoApplicationImpl)
END_OBJECT_MAP()
_ATL_OBJMAP_ENTRY* g_activeMap = g_objectMap;
} // namespace

_ATL_OBJMAP_ENTRY* CKorvalisModule::GetObjectMap()
{
    return g_activeMap;
}

const quarnet::com::TypeLibDescription* WINAPI CKorvalisModule::GetTypeLib()
{
    return &quarnet::KorvalisTypeLibrary();
}

LPCSTR WINAPI CKorvalisModule::GetAppId()
{
    return quarnet::kKorvalisAppId;
}

void CKorvalisModule::SetObjectMap(_ATL_OBJMAP_ENTRY* map)
{
    g_activeMap = map ? map : g_objectMap;
}

LONG CKorvalisModule::Lock() noexcept
{
    AfxOleLockApp();
    return AfxOleLockCount();
}

LONG CKorvalisModule::Unlock() noexcept
{
    AfxOleUnlockApp();
    const LONG left = AfxOleLockCount();
    if (left == 0)
        quarnet::com::NotifyServerLockChanged();
    return left;
}

LONG CKorvalisModule::GetLockCount() noexcept
{
    return AfxOleLockCount();
}

CKorvalisModule _AtlModule;

CKorvalisModule& GetKorvalisModule()
{
    return _AtlModule;
}
