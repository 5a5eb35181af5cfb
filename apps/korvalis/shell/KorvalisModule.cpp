/*
 * Runs the program as a COM server: it holds two registry scripts, the map of served classes and
 * the server's lock count. GetObjectMap reads the map through g_activeMap, which starts at the
 * program's own g_objectMap until SetObjectMap points it elsewhere. Lock and Unlock keep no count
 * of their own: they go to the framework's application lock and read its count back, so locks
 * taken there directly show up here too.
 */
#include "korvalis/shell/KorvalisModule.h"

#include "afx/Ole.h"
#include "korvalis/reports/KorvalisReportDataProvider.h"
#include "korvalis/shell/CoApplicationImpl.h"
#include "skandor_logic/ComReportDataProvider.h"

namespace quarnet
{
// Kept as text with its braces because the scripts insert it as text: %APPID% is a key name in
// script 167 and the AppID value in script 378.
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

// Script 378: the report data provider, and the provider's entry where report clients look for
// providers.
DECLARE_REGISTRY_SCRIPT_RESOURCE(378, R"(
HKCR
{
    Korvalis.ReportDataProvider.1 = s 'Korvalis ReportDataProvider Class'
    {
        CLSID = s '{CBDB87BD-5E2C-4F64-99FE-60B1225B28C2}'
    }
    Korvalis.ReportDataProvider = s 'Korvalis ReportDataProvider Class'
    {
        CLSID = s '{CBDB87BD-5E2C-4F64-99FE-60B1225B28C2}'
        CurVer = s 'Korvalis.ReportDataProvider.1'
    }
    NoRemove CLSID
    {
        ForceRemove {CBDB87BD-5E2C-4F64-99FE-60B1225B28C2} = s 'Korvalis ReportDataProvider Class'
        {
            ProgID = s 'Korvalis.ReportDataProvider.1'
            VersionIndependentProgID = s 'Korvalis.ReportDataProvider'
            ForceRemove Programmable
            LocalServer32 = s '%MODULE%'
            val AppID = s '%APPID%'
            TypeLib = s '{08EF4775-B4AC-4C30-B308-9A97C6AAA678}'
        }
    }
}
HKLM
{
    NoRemove Software
    {
        NoRemove 'quarnet-one'
        {
            NoRemove Skandor
            {
                NoRemove DataProviders
                {
                    Korvalis.ReportDataProvider
                }
            }
        }
    }
}
)")

namespace
{
using ReportDataProviderClass =
    quarnet::CReportDataProviderCoClass<quarnet::CKorvalisReportDataProvider, &quarnet::CLSID_ReportDataProvider, 378>;

// The classes the program serves: the automation server's application and the report data
// provider.
BEGIN_OBJECT_MAP(g_objectMap)
OBJECT_ENTRY(quarnet::Korvalis::CLSID_Application, quarnet::CCoApplicationImpl)
OBJECT_ENTRY(quarnet::CLSID_ReportDataProvider, ReportDataProviderClass)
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

// Keeps the pointer, not a copy, so the array must live for as long as it is in use. The change
// shows in later GetObjectMap calls; a map already handed out stays as it was.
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
    // Sent only when the count reaches zero, and after the lock is given up, so a listener that
    // reads the count finds it already lowered.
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
