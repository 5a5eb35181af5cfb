/*
 * Gives the COM module base the program's identity, type library and class table, and ties the
 * server's lifetime to the framework's OLE lock. The class table is reached through a pointer that
 * SetObjectMap can redirect, so GetObjectMap returns whichever table is active at the time of the
 * call. Lock and Unlock keep no counter of their own: they change the application lock and report
 * its count.
 */
#include "olvex/OlvexModule.h"

#include "afx/Ole.h"
#include "olvex/OlvexReportDataProvider.h"
#include "skandor_logic/ComReportDataProvider.h"

namespace quarnet
{
const char kOlvexAppId[] = "{8A034FB4-CD25-42A2-A6B4-ED0A0150B68A}";

namespace
{
// {8F0125EA-DFD5-40FC-9092-5E3A6637DCD9}
constexpr GUID LIBID_Olvex = {0x8F0125EA, 0xDFD5, 0x40FC, {0x90, 0x92, 0x5E, 0x3A, 0x66, 0x37, 0xDC, 0xD9}};
// C++ allows no empty array, so a single pair of nulls stands for a library that describes no
// interfaces.
const com::TypeLibInterface kInterfaces[] = {{nullptr, nullptr}};
const com::TypeLibDescription kTypeLibrary{&LIBID_Olvex, 1, 0, 1033, "Olvex", "Olvex 1.0 Type Library", kInterfaces};

} // namespace
} // namespace quarnet

// Script 111: the program's AppID and the program file's AppID entry.
DECLARE_REGISTRY_SCRIPT_RESOURCE(111, R"(
HKCR
{
    NoRemove AppID
    {
        '%APPID%' = s 'Olvex'
        'Olvex.exe'
        {
            val AppID = s '%APPID%'
        }
    }
}
)")

// Script 161: the report data provider and its entry where report clients look for providers.
DECLARE_REGISTRY_SCRIPT_RESOURCE(161, R"(
HKCR
{
    Olvex.ReportDataProvider.1 = s 'ReportDataProvider Class'
    {
        CLSID = s '{A33427D3-4CC6-46B2-9BBC-6C93026E18B8}'
    }
    Olvex.ReportDataProvider = s 'ReportDataProvider Class'
    {
        CLSID = s '{A33427D3-4CC6-46B2-9BBC-6C93026E18B8}'
        CurVer = s 'Olvex.ReportDataProvider.1'
    }
    NoRemove CLSID
    {
        ForceRemove {A33427D3-4CC6-46B2-9BBC-6C93026E18B8} = s 'ReportDataProvider Class'
        {
            ProgID = s 'Olvex.ReportDataProvider.1'
            VersionIndependentProgID = s 'Olvex.ReportDataProvider'
            ForceRemove Programmable
            LocalServer32 = s '%MODULE%'
            val AppID = s '%APPID%'
            TypeLib = s '{8F0125EA-DFD5-40FC-9092-5E3A6637DCD9}'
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
                    Olvex.ReportDataProvider
                }
            }
        }
    }
}
)")

namespace
{
// Every object of the class serves a new provider of the organiser.
using OlvexReportDataProviderClass =
    quarnet::CReportDataProviderCoClass<quarnet::COlvexReportDataProvider, &quarnet::CLSID_OlvexReportDataProvider,
                                        quarnet::kOlvexProviderScript>;
// The entry joins the class id to the alias above, which carries the provider type and its
// registry script. The closing macro supplies the end of the table.
BEGIN_OBJECT_MAP(g_objectMap)
OBJECT_ENTRY(quarnet::CLSID_OlvexReportDataProvider, OlvexReportDataProviderClass)
END_OBJECT_MAP()
_ATL_OBJMAP_ENTRY* g_activeMap = g_objectMap;
} // namespace

_ATL_OBJMAP_ENTRY* COlvexModule::GetObjectMap()
{
    return g_activeMap;
}

LPCSTR WINAPI COlvexModule::GetAppId()
{
    return quarnet::kOlvexAppId;
}

const quarnet::com::TypeLibDescription* WINAPI COlvexModule::GetTypeLib()
{
    return &quarnet::kTypeLibrary;
}

// Only the pointer is kept, so a replacement array must outlive its use here.
void COlvexModule::SetObjectMap(_ATL_OBJMAP_ENTRY* map)
{
    g_activeMap = map ? map : g_objectMap;
}

LONG COlvexModule::Lock() noexcept
{
    AfxOleLockApp();
    return AfxOleLockCount();
}

// Going from two locks to one just returns 1; releasing the last one returns 0 and first sends the
// notification that the server is no longer held.
LONG COlvexModule::Unlock() noexcept
{
    AfxOleUnlockApp();
    // Read once, so the test for zero and the returned value agree.
    const LONG left = AfxOleLockCount();
    if (left == 0)
        quarnet::com::NotifyServerLockChanged();
    return left;
}

LONG COlvexModule::GetLockCount() noexcept
{
    return AfxOleLockCount();
}

COlvexModule _AtlModule;

COlvexModule& GetOlvexModule()
{
    return _AtlModule;
}
