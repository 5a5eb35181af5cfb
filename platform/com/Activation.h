#pragma once
// Starting COM on a thread, finding classes and making objects.
//
// CoCreateInstance looks, in this order, at the class objects this process registered with
// CoRegisterClassObject; then, for CLSCTX_INPROC_SERVER, at the library named by the class's
// "InprocServer32" key (loaded, and asked through its DllGetClassObject); then, for
// CLSCTX_LOCAL_SERVER, at a running program that registered the class (reached over a local
// socket), starting the program named by "LocalServer32" with "-Embedding" when none runs.
// Objects of another process are reached through proxies; see com/Remote.h.

#include "com/ClassFactory.h"
#include "win/String.h"

typedef CLSID* LPCLSID;

enum COINIT
{
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_MULTITHREADED = 0x0,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8
};

enum REGCLS
{
    REGCLS_SINGLEUSE = 0,
    REGCLS_MULTIPLEUSE = 1,
    REGCLS_MULTI_SEPARATE = 2,
    REGCLS_SUSPENDED = 4,
    REGCLS_SURROGATE = 8
};

// S_OK the first time on a thread, S_FALSE when it was already initialised there. Each
// successful call is matched by a CoUninitialize.
HRESULT CoInitialize(void* pvReserved);
HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);
HRESULT OleInitialize(void* pvReserved);
void CoUninitialize();
void OleUninitialize();

// CO_E_NOTINITIALIZED when no thread of the process initialised COM; REGDB_E_CLASSNOTREG when
// the class is found nowhere; CO_E_SERVER_EXEC_FAILURE when its program could not be started
// or did not register the class in time.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid, void** ppv);
// Makes a class object reachable: within this process, and with CLSCTX_LOCAL_SERVER from other
// processes of the same user. CO_E_OBJISREG when a running program already serves the class.
HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags, LPDWORD lpdwRegister);
HRESULT CoRevokeClassObject(DWORD dwRegister);
// Unloads the in-process servers whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

// The class id under HKEY_CLASSES_ROOT\<ProgID>\CLSID; CO_E_CLASSSTRING when not registered.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
// The ProgID under HKEY_CLASSES_ROOT\CLSID\{...}\ProgID (freed with CoTaskMemFree);
// REGDB_E_CLASSNOTREG when there is none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
// "{...}" text to a class id; CO_E_CLASSSTRING for other text (a ProgID is looked up).
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid);
// The braced text (freed with CoTaskMemFree).
HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
// Writes the braced text with its NUL (39 characters); returns that count, 0 when cchMax is
// too small.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);

// Puts an object into its running state. Objects made by this layer run from the start; a
// null object gives E_INVALIDARG.
HRESULT OleRun(IUnknown* pUnknown);

namespace quarnet::com
{
// Whether COM is initialised on some thread of this process.
bool IsComInitialized();
} // namespace quarnet::com
