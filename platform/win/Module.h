#pragma once
// Loading shared libraries (modules) through the Win32 functions, over dlopen. As on Windows a
// module's handle (HMODULE) is the address at which it is loaded, so the handle of the module
// that holds some code can be found from an address inside it. Module paths may use '\' or '/'.
// A name without a folder is looked for beside the program first, then where the dynamic
// loader looks.

#include "win/Types.h"

// Any function; callers cast it to the type they know (this form converts to every function
// pointer type without a warning).
typedef void (*FARPROC)();

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

// Loads a module (counted: each load needs a FreeLibrary). Null with ERROR_MOD_NOT_FOUND when it
// cannot be loaded; when the file exists but does not load, the loader's reason is written to
// standard error.
HMODULE LoadLibrary(LPCTSTR fileName);
// As LoadLibrary; the flags are accepted (a module's own dependencies are always found beside
// it when it was linked to look there).
HMODULE LoadLibraryEx(LPCTSTR fileName, HANDLE reserved, DWORD flags);
BOOL FreeLibrary(HMODULE module);
// The address of a function or variable that the module itself exports (not one of the
// modules it depends on); null with ERROR_PROC_NOT_FOUND otherwise. Exports by ordinal do not
// exist here.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// Null: the program. Otherwise a loaded module by its path or file name (without regard to
// case; ".so" may be left out).
HMODULE GetModuleHandle(LPCTSTR moduleName);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS moduleName is an address inside the module.
// Unless GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT is given the module is counted as loaded
// once more (free it with FreeLibrary).
BOOL GetModuleHandleEx(DWORD flags, LPCTSTR moduleName, HMODULE* module);
// The path of the module's file (the program's for null). Returns the length written; when the
// buffer is too small the path is cut, terminated, size is returned and the last error is
// ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileName(HMODULE module, LPSTR fileName, DWORD size);

inline HMODULE LoadLibraryExA(LPCTSTR fileName, HANDLE reserved, DWORD flags)
{
    return LoadLibraryEx(fileName, reserved, flags);
}

namespace quarnet::win
{
// The module that holds the address (code or data), null when none does.
HMODULE ModuleOfAddress(const void* address);
} // namespace quarnet::win
