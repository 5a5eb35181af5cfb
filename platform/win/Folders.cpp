#include "win/Folders.h"

#include "win/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnet::win
{
namespace
{
// Without the slashes at its end ("/" stays).
std::string FolderWithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The path below the folder ("/" joined without a second slash).
std::string PathInsideFolder(const std::string& folder, std::string_view rest)
{
    return FolderWithoutTrailingSlashes((folder == "/" ? std::string() : folder) + std::string(rest));
}

// The environment variable's value when it is an absolute path, else empty.
std::string AbsolutePathFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

// Which file a path named when it was read: its device, number, size and times.
struct FileIdentity
{
    bool exists = false;
    dev_t device = 0;
    ino_t number = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileIdentity Of(const struct stat& st)
    {
        return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileIdentity& other) const
    {
        const auto same = [](const timespec& a, const timespec& b)
        { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return exists == other.exists &&
               (!exists || (device == other.device && number == other.number && size == other.size &&
                            same(modified, other.modified) && same(changed, other.changed)));
    }
};

// The beginning of a file that is an ordinary file, and which file it was; empty when it is
// missing or of another kind (a pipe or a device would never end or answer).
std::string SmallSettingsFileText(const std::string& path, FileIdentity& identity)
{
    constexpr size_t kMaxBytes = 64 * 1024;
    identity = FileIdentity();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return {};
    std::string text;
    struct stat st;
    if (fstat(fd, &st) == 0)
        identity = FileIdentity::Of(st);
    if (identity.exists && S_ISREG(st.st_mode))
    {
        char buffer[4096];
        while (text.size() < kMaxBytes)
        {
            const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, kMaxBytes - text.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return text;
}

// The folder that a line "XDG_DOCUMENTS_DIR=..." of user-dirs.dirs names, as the desktop's own
// tools read it: a value in double quotes (a backslash takes the next character as it is) that is
// "$HOME" or begins with "$HOME/" or "/"; empty for a line that names no such folder.
std::string DocumentsDirFromLine(const std::string& line, const std::string& home)
{
    static constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR";
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, kKey.size(), kKey) != 0)
        return {};
    at = line.find_first_not_of(" \t", at + kKey.size());
    if (at == std::string::npos || line[at] != '=')
        return {};
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line[at] != '"')
        return {};
    std::string value;
    bool closed = false;
    for (++at; at < line.size(); ++at)
    {
        if (line[at] == '"')
        {
            closed = true;
            break;
        }
        if (line[at] == '\\' && at + 1 < line.size())
            ++at;
        value += line[at];
    }
    if (!closed)
        return {};
    static constexpr std::string_view kHome = "$HOME";
    if (value.compare(0, kHome.size(), kHome) == 0 && (value.size() == kHome.size() || value[kHome.size()] == '/'))
        return PathInsideFolder(home, std::string_view(value).substr(kHome.size()));
    if (!value.empty() && value[0] == '/')
        return FolderWithoutTrailingSlashes(value);
    return {};
}
// The documents folder that the desktop's folder settings name, else the home's "Documents".
// Folders are looked up for every file a listing shows, so the settings are read again only when
// the home or the file has changed since the last reading. A file written in the last seconds is
// always read: the file system's clock may not have moved between two writes of it.
std::string DocumentsFromUserDirs(const std::string& home, const std::string& settings)
{
    struct Reading
    {
        std::string home;
        std::string settings;
        FileIdentity identity;
        std::string documents;
    };
    static std::mutex lock;
    static std::optional<Reading> last;
    struct stat st;
    const FileIdentity now = ::stat(settings.c_str(), &st) == 0 ? FileIdentity::Of(st) : FileIdentity();
    const bool settled =
        !now.exists || (now.modified.tv_sec + 2 < ::time(nullptr) && now.changed.tv_sec + 2 < ::time(nullptr));
    {
        std::lock_guard<std::mutex> hold(lock);
        if (settled && last && last->home == home && last->settings == settings && last->identity == now)
            return last->documents;
    }
    Reading reading{home, settings, {}, {}};
    // Read as the shell sources the file: the last line that names a folder holds.
    std::istringstream lines(SmallSettingsFileText(settings, reading.identity));
    for (std::string line; std::getline(lines, line);)
        if (std::string named = DocumentsDirFromLine(line, home); !named.empty())
            reading.documents = std::move(named);
    if (reading.documents.empty())
        reading.documents = PathInsideFolder(home, "/Documents");
    std::lock_guard<std::mutex> hold(lock);
    last = reading;
    return reading.documents;
}
} // namespace

CString UserHomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return CString(FolderWithoutTrailingSlashes(home));
    const passwd* pw = getpwuid(getuid());
    return CString(FolderWithoutTrailingSlashes(pw && pw->pw_dir && *pw->pw_dir ? pw->pw_dir : "/tmp"));
}

CString QuarnetRoot()
{
    std::string root;
    if (const char* env = std::getenv("QUARNET_ROOT"); env && *env)
        root = env;
    else
        root = PathInsideFolder(UserHomeFolder().str(), "/.local/share/quarnet");
    return CString(FolderWithoutTrailingSlashes(root));
}

CString DocumentsFolder()
{
    // A root of our own (tests, a portable installation) keeps the user's files under it too.
    if (const char* env = std::getenv("QUARNET_ROOT"); env && *env)
        return QuarnetRoot() + "/Documents";
    const std::string home = UserHomeFolder().str();
    std::string config = AbsolutePathFromEnvironment("XDG_CONFIG_HOME");
    if (config.empty())
        config = PathInsideFolder(home, "/.config");
    return CString(
        DocumentsFromUserDirs(home, PathInsideFolder(FolderWithoutTrailingSlashes(config), "/user-dirs.dirs")));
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
    // The user's documents are the desktop's documents folder, the others the program's own.
    const CString full = sub ? quarnet::win::QuarnetRoot() + "/" + sub : quarnet::win::DocumentsFolder();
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
