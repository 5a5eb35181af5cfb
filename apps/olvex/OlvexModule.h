#pragma once
// The organiser's COM server module: its AppID, which every registry script it runs gets as
// "APPID", registry script 111 (the program's "AppID" entries), its type library and its one
// served class, the report data provider (script 161). Its lock count is the framework's OLE
// application lock.

#include "com/AtlModule.h"

namespace quarnet
{
extern const char kOlvexAppId[];
inline constexpr UINT kOlvexAppIdScript = 111;
inline constexpr UINT kOlvexProviderScript = 161;
// {A33427D3-4CC6-46B2-9BBC-6C93026E18B8}
inline constexpr CLSID CLSID_OlvexReportDataProvider = {
    0xA33427D3, 0x4CC6, 0x46B2, {0x9B, 0xBC, 0x6C, 0x93, 0x02, 0x6E, 0x18, 0xB8}};
} // namespace quarnet

class COlvexModule : public CAtlExeModuleT<COlvexModule>
{
public:
    static _ATL_OBJMAP_ENTRY* GetObjectMap();
    static LPCSTR WINAPI GetAppId();
    static const quarnet::com::TypeLibDescription* WINAPI GetTypeLib();

    LONG Lock() noexcept override;
    LONG Unlock() noexcept override;
    LONG GetLockCount() noexcept override;

    // Replaces the served classes (an array ending with a null class id); null restores the
    // program's own. For tests.
    static void SetObjectMap(_ATL_OBJMAP_ENTRY* map);
};

COlvexModule& GetOlvexModule();
