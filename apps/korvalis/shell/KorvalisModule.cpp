#include "korvalis/shell/KorvalisModule.h"

#include "afx/Ole.h"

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
// The classes the program serves; the automation server's application class joins it.
_ATL_OBJMAP_ENTRY g_objectMap[] = {{nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr}};
_ATL_OBJMAP_ENTRY* g_activeMap = g_objectMap;
} // namespace

_ATL_OBJMAP_ENTRY* CKorvalisModule::GetObjectMap()
{
    return g_activeMap;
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
