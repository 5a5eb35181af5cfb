/*
 * Splits and rebuilds paths, makes up unused file names and forwards window placement to installed
 * hooks. The path functions rest on Split, whose four parts they join in different ways.
 * MakeUniqueFileName draws its numbers from RandomNameNumber, which an installed source can take
 * over. The source and the hooks are process-wide atomics, each loaded once into a local before it
 * is tested and called, so a concurrent reset to null cannot fall between the two.
 */
#include "basalt/Utils.h"

#include "win/Exception.h"
#include "win/FileSystem.h"
#include "win/Module.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace quarnet
{

// ---- Paths ----

CString GetPathToExe()
{
    // Larger than MAX_PATH: paths here may be longer than on Windows.
    std::vector<char> buffer(4096);
    const DWORD n = GetModuleFileName(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // 0 means failure, and a count that reaches the buffer size means the path was cut; a partial
    // path would name a wrong folder, so both give an empty result.
    if (n == 0 || n >= buffer.size())
        return CString();
    CString folder;
    SplitPath2(CString(buffer.data(), static_cast<int>(n)), &folder, nullptr, 0);
    return folder;
}

namespace
{
struct PathParts
{
    std::string drive, dir, fname, ext;
};

PathParts Split(const CString& path)
{
    // Every part is at most as long as the path, so buffers of that size cannot overflow.
    const size_t size = static_cast<size_t>(path.GetLength()) + 1;
    std::vector<char> drive(size), dir(size), fname(size), ext(size);
    _splitpath(path, drive.data(), dir.data(), fname.data(), ext.data());
    return {drive.data(), dir.data(), fname.data(), ext.data()};
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}
} // namespace

void SplitPath2(CString path, CString* folder, CString* name, int withSlash)
{
    // The parts are copied out before any output is written, so folder or name may be the caller's
    // own path variable. "C:\a\b.txt" gives "C:\a" and "b.txt".
    const PathParts parts = Split(path);
    if (name)
        *name = CString(parts.fname + parts.ext);
    if (folder)
    {
        std::string f = parts.drive + parts.dir;
        if (withSlash)
        {
            if (f.empty() || !IsSeparator(f.back()))
                f += '\\';
        }
        else if (!f.empty() && IsSeparator(f.back()))
            f.pop_back();
        *folder = CString(f);
    }
}

void SplitName2(const CString& path, CString* base, CString* ext)
{
    const PathParts parts = Split(path);
    if (base)
        *base = CString(parts.drive + parts.dir + parts.fname);
    // The part from _splitpath starts with its dot, which substr(1) drops; on an empty string
    // substr(1) would throw, hence the test. "a.tar.gz" gives base "a.tar" and ext "gz".
    if (ext)
        *ext = CString(parts.ext.empty() ? std::string() : parts.ext.substr(1));
}

void ReplaceExtension(CString& path, const CString& ext)
{
    CString base;
    SplitName2(path, &base, nullptr);
    if (!ext.IsEmpty())
        base += "." + ext;
    path = base;
}

void SplitNameAndIndex(const CString& text, CString* name, int* index)
{
    const std::string& s = text.str();
    std::string head = s;
    int number = 0;
    const size_t comma = s.rfind(',');
    if (comma != std::string::npos)
    {
        const std::string tail = s.substr(comma + 1);
        char* end = nullptr;
        // strtol reports overflow through errno but does not reset it, so an older error would
        // otherwise reject a good number.
        errno = 0;
        // The end test demands that the whole tail was consumed: "x.dll,-5" gives "x.dll" and -5,
        // while "x.dll,5a" stays whole with index 0.
        const long value = std::strtol(tail.c_str(), &end, 10);
        // A number that does not fit an int is not an index.
        if (*end == '\0' && errno == 0 && value >= INT32_MIN && value <= INT32_MAX)
        {
            head = s.substr(0, comma);
            number = static_cast<int>(value);
        }
    }
    // Quotes are trimmed after the index is cut off, because in a text like "a b.dll",2 the
    // closing quote stands before the comma. A name made only of quotes becomes empty.
    const size_t first = head.find_first_not_of('"');
    const size_t last = head.find_last_not_of('"');
    head = first == std::string::npos ? std::string() : head.substr(first, last - first + 1);
    if (name)
        *name = head;
    if (index)
        *index = number;
}

namespace
{
std::atomic<RandomNameSource> g_randomNameSource{nullptr};
} // namespace

void SetRandomNameSource(RandomNameSource source)
{
    g_randomNameSource = source;
}

unsigned RandomNameNumber()
{
    if (RandomNameSource source = g_randomNameSource.load())
        return source();
    // A generator of each thread's own: a shared one would be reseeded under other threads' feet.
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<unsigned>(0, 0x7FFFFFFF)(generator);
}

CString MakeUniqueFileName(const char* folder, const char* suffix)
{
    const CString dir = folder ? folder : "";
    // Enough tries to find a free name in any real folder; past them the folder is taken to be full
    // rather than searched for ever.
    for (int i = 0; i < kMaxUniqueNameTries; ++i)
    {
        CString name;
        name.Format("~flr%X%s", RandomNameNumber(), suffix ? suffix : "");
        // A failed attribute query is taken to mean that the name is free.
        if (GetFileAttributes(dir + "\\" + name) == INVALID_FILE_ATTRIBUTES)
            return name;
    }
    throw new CFileException(CFileException::directoryFull, -1, dir);
}

CString MakeUniqueFileName(const char* folder, const char* /*prefix*/, const char* extension)
{
    // The extension is appended as it is, without adding a dot: ".tmp" ends the name in ".tmp",
    // "tmp" just in "tmp".
    return MakeUniqueFileName(folder, extension);
}

CString GetTempDirectory()
{
    char buffer[4096] = {};
    const DWORD n = GetTempPath(sizeof buffer, buffer);
    // When the buffer is too small, GetTempPath returns the size it needs instead of a length; the
    // result is then empty rather than read past the buffer.
    std::string path(buffer, n < sizeof buffer ? n : 0);
    if (!path.empty() && IsSeparator(path.back()))
        path.pop_back();
    return CString(path);
}

// ---- Windows ----

namespace
{
std::atomic<int (*)(HWND)> g_ensureOnScreen{nullptr};
std::atomic<int (*)(HWND, const RECT&)> g_ensureInRect{nullptr};
} // namespace

void SetWindowPlacementHooks(const WindowPlacementHooks& hooks)
{
    g_ensureOnScreen = hooks.ensureWindowOnScreen;
    g_ensureInRect = hooks.ensureWindowInRect;
}

int EnsureWindowOnScreen(HWND hwnd)
{
    auto hook = g_ensureOnScreen.load();
    return hook ? hook(hwnd) : 0;
}

int EnsureWindowInRect(HWND hwnd, const RECT& bounds)
{
    auto hook = g_ensureInRect.load();
    return hook ? hook(hwnd, bounds) : 0;
}

} // namespace quarnet
