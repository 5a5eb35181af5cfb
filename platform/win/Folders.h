#pragma once
// The Windows known folders, mapped under one root folder (QUARNET_ROOT, by default
// ~/.local/share/quarnet):
//
//     common application data   <root>/ProgramData
//     common files              <root>/Common Files
//     application data          <root>/AppData/Roaming
//     local application data    <root>/AppData/Local
//     temporary files           <root>/Temp          (GetTempPath, in FileSystem.h)
//
// The user's documents are where the desktop keeps them (DocumentsFolder), and <root>/Documents
// while QUARNET_ROOT is set (tests, a portable installation). The environment and the desktop's
// settings are read on every call, so tests can point them at fresh folders.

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

// The environment variable HOME, else the user's home folder of the password database; no
// trailing separator.
CString UserHomeFolder();

// The user's documents folder ("My Documents"), no trailing separator: <root>/Documents while
// QUARNET_ROOT is set; otherwise the desktop's documents folder, XDG_DOCUMENTS_DIR in
// user-dirs.dirs of $XDG_CONFIG_HOME (by default ~/.config), else ~/Documents. It need not exist.
CString DocumentsFolder();

// Creates a folder and the folders above it (mode 0777 less the umask); true when it exists
// afterwards. errno tells why it failed.
bool CreateFolderTree(const CString& path);
} // namespace quarnet::win
