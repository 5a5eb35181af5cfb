#pragma once
// The Windows known folders, mapped under one root folder (QUARNET_ROOT):
//
//     common application data   <root>/ProgramData
//     common files              <root>/Common Files
//     application data          <root>/AppData/Roaming
//     local application data    <root>/AppData/Local
//     documents                 <root>/Documents
//     temporary files           <root>/Temp          (GetTempPath, in FileSystem.h)
//
// The root is read from the environment on every call, so tests can point it at a fresh folder.

#include "win/String.h"
#include "win/Types.h"

#define CSIDL_PERSONAL 0x0005
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_PROGRAM_FILES_COMMON 0x002b
#define CSIDL_FLAG_DONT_VERIFY 0x4000
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00

#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

// Writes the folder's path (no trailing separator) into path, which holds MAX_PATH characters.
// With CSIDL_FLAG_CREATE the folder is created when missing. Answers S_OK; S_FALSE when the
// folder does not exist (the path is still given); E_INVALIDARG for an unknown folder or a
// null buffer; HRESULT_FROM_WIN32 of the failure when the folder cannot be created or its path
// does not fit.
HRESULT SHGetFolderPath(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);

namespace quarnet::win
{
// The environment variable QUARNET_ROOT, else ~/.local/share/quarnet; no trailing separator.
CString QuarnetRoot();

// Creates a folder and the folders above it (mode 0777 less the umask); true when it exists
// afterwards. errno tells why it failed.
bool CreateFolderTree(const CString& path);
} // namespace quarnet::win
