#pragma once
// The application object of the report add-in: what the library does once it is attached to the
// word processor's process (its extension module, its profile key, the user's language, the
// report logic) and when it goes. The add-in's version and the hook through which every failed
// COM call of the add-in is recorded and raised live here too.

#include "basalt/ExtentionModule.h"
#include "com/HResult.h"
#include "win/String.h"

class CAtlModule;
struct IErrorInfo;

namespace quarnet
{
// Major version in bits 24 to 31, minor in 16 to 23, build in 0 to 15: 7.5.237.
constexpr DWORD kSkandorAddinVersion = 0x070500ED;
// "major.minor.build" of a version of that layout.
CString FormatAddinVersion(DWORD version);

// Records the failed COM call with the add-in's module and raises it as _com_error. Installed as
// the process's COM error handler while the add-in is loaded.
[[noreturn]] void HandleComError(HRESULT hr, IErrorInfo* errorInfo);
// The module handed to the error record (the add-in's library); set by the module at load.
void SetComErrorModule(HINSTANCE module);

// The add-in's application. It does not take the process's application role: the word processor
// or the host program that loaded the add-in keeps it; the add-in has a profile of its own.
class CSkandorAddinApp
{
public:
    // atlModule is handed to the report logic at start-up; instance is the add-in's library.
    CSkandorAddinApp(CAtlModule* atlModule, HINSTANCE instance);
    CSkandorAddinApp(const CSkandorAddinApp&) = delete;
    CSkandorAddinApp& operator=(const CSkandorAddinApp&) = delete;

    // Always TRUE: a part that fails to start is logged and the add-in loads regardless.
    BOOL InitInstance();
    int ExitInstance();

    // The profile key below HKEY_CURRENT_USER once InitInstance ran ("Software\Vantrel\Skandor Addin").
    CString GetProfileKey() const;

    LPCTSTR m_pszAppName = "Skandor Addin";
    LPCTSTR m_pszRegistryKey = nullptr;

private:
    CAtlModule* m_atlModule;
    HINSTANCE m_instance;
    CExtentionModule m_extention;
};
} // namespace quarnet
