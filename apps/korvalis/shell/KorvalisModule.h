#pragma once
// The COM server module of the analysis program: the classes it serves to other programs (its
// object map, in module order), its AppID, which every registry script it runs gets as "APPID",
// registry script 167 (the program's "AppID" entry) and its type library. Its lock count is the framework's OLE
// application lock: while other programs hold its objects the program stays.

#include "com/AtlModule.h"

namespace quarnet
{
// The program's AppID, a fixed GUID of its own in braces (the automation server's too).
extern const char kKorvalisAppId[];
// The resource id of the program's registry script.
constexpr UINT kKorvalisRegistryScript = 167;
} // namespace quarnet

class CKorvalisModule : public CAtlExeModuleT<CKorvalisModule>
{
public:
    static _ATL_OBJMAP_ENTRY* GetObjectMap();
    static LPCSTR WINAPI GetAppId();
    // Resource TYPELIB 1: the library of the automation interfaces.
    static const quarnet::com::TypeLibDescription* WINAPI GetTypeLib();

    LONG Lock() noexcept override;
    LONG Unlock() noexcept override;
    LONG GetLockCount() noexcept override;

    // Replaces the served classes (an array ending with a null class id); null restores the
    // program's own. For tests of the registration order.
    static void SetObjectMap(_ATL_OBJMAP_ENTRY* map);
};

// The program's one module.
CKorvalisModule& GetKorvalisModule();
