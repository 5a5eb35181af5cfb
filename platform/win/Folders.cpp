#include "win/Folders.h"

#include "win/Error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnet::win
{
CString QuarnetRoot()
{
    std::string root;
    if (const char* env = std::getenv("QUARNET_ROOT"); env && *env)
        root = env;
    else
    {
        const char* home = std::getenv("HOME");
        if (!home || !*home)
        {
            const passwd* pw = getpwuid(getuid());
            home = pw && pw->pw_dir ? pw->pw_dir : "/tmp";
        }
        root = std::string(home) + "/.local/share/quarnet";
    }
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return CString(root);
}

bool CreateFolderTree(const CString& path)
{
    std::string p = path.str();
    if (p.empty())
    {
        errno = ENOENT;
        return false;
    }
    struct stat st;
    if (stat(p.c_str(), &st) == 0)
    {
        if (S_ISDIR(st.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    // Create each missing level from the top down.
    for (size_t i = 1; i <= p.size(); ++i)
    {
        if (i != p.size() && p[i] != '/')
            continue;
        const std::string part = p.substr(0, i);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    if (stat(p.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
    {
        errno = ENOTDIR;
        return false;
    }
    return true;
}
} // namespace quarnet::win

HRESULT SHGetFolderPath(HWND, int folder, HANDLE, DWORD, LPSTR path)
{
    if (!path)
        return E_INVALIDARG;
    path[0] = '\0';
    const char* sub = nullptr;
    switch (folder & ~CSIDL_FLAG_MASK)
    {
    case CSIDL_PERSONAL:
        sub = "Documents";
        break;
    case CSIDL_APPDATA:
        sub = "AppData/Roaming";
        break;
    case CSIDL_LOCAL_APPDATA:
        sub = "AppData/Local";
        break;
    case CSIDL_COMMON_APPDATA:
        sub = "ProgramData";
        break;
    case CSIDL_PROGRAM_FILES_COMMON:
        sub = "Common Files";
        break;
    default:
        return E_INVALIDARG;
    }
    const CString full = quarnet::win::QuarnetRoot() + "/" + sub;
    if (full.GetLength() >= MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    std::memcpy(path, full.GetString(), static_cast<size_t>(full.GetLength()) + 1);
    if (folder & CSIDL_FLAG_CREATE)
    {
        if (!quarnet::win::CreateFolderTree(full))
            return HRESULT_FROM_WIN32(quarnet::win::Win32ErrorFromErrno(errno));
        return S_OK;
    }
    struct stat st;
    return stat(full.GetString(), &st) == 0 && S_ISDIR(st.st_mode) ? S_OK : S_FALSE;
}
