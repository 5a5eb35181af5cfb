/*
 * Win32 file calls and C runtime path functions carried out with POSIX calls. The Win32 functions
 * turn their paths into native form, act, and report failure through SetLastError, mostly by way
 * of Fail and FailErrno; the runtime functions use errno or their return value. Copying and moving
 * across file systems share CopyNative. FindPathNoCase is the one lookup that disregards case: it
 * walks the path part by part with FindNoCase, which takes folder contents from a small cache
 * shared by all threads. The other functions use names as written.
 */
#include "win/FileSystem.h"

#include "win/Error.h"
#include "win/Folders.h"
#include "win/WriteAll.h"
#include "win/detail/FileHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using quarnet::win::detail::Native;
using quarnet::win::detail::PathError;

namespace
{
// Answers FALSE so that a caller can set the error and return in one statement.
BOOL Fail(DWORD code)
{
    SetLastError(code);
    return FALSE;
}

BOOL FailErrno(int err, const std::string& nativePath)
{
    return Fail(PathError(err, nativePath));
}

// Copies the contents of `in` to `out`, then the permissions and times of `st`.
bool CopyContents(int in, int out, const struct stat& st)
{
    // CopyAll returns its error code, while the callers of this function look at errno, so the
    // code is moved there.
    if (const int error = quarnet::win::CopyAll(in, out); error != 0)
    {
        errno = error;
        return false;
    }
    // The permissions come after the contents: both kinds of target are created for the owner
    // alone, so others cannot read a half-written copy.
    if (fchmod(out, st.st_mode & 07777) != 0)
        return false;
    // The times must be set after the writing, which would otherwise change the modification time
    // again.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(out, times) != 0)
        return false;
    // Write errors that the system holds back show up here, before the caller reports success or
    // replaces a file.
    return fsync(out) == 0;
}

// Closes fd keeping errno.
void CloseKeepErrno(int fd)
{
    const int saved = errno;
    close(fd);
    errno = saved;
}

// Copies one file, following a link to its contents, and sets the last error on failure. A new
// target is written in place; one that may be replaced is written under a temporary name first.
BOOL CopyNative(const std::string& from, const std::string& to, bool failIfExists)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return FailErrno(errno, from);
    struct stat st;
    if (fstat(in, &st) != 0)
    {
        CloseKeepErrno(in);
        return FailErrno(errno, from);
    }
    if (S_ISDIR(st.st_mode))
    {
        close(in);
        return Fail(ERROR_ACCESS_DENIED);
    }
    if (failIfExists)
    {
        // O_EXCL makes the test and the creation one step, and it also refuses a link standing at
        // that name.
        const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0)
        {
            const int err = errno;
            close(in);
            return Fail(err == EEXIST ? ERROR_FILE_EXISTS : PathError(err, to));
        }
        const bool ok = CopyContents(in, out, st);
        // The close below can overwrite errno, so the result of the copy is saved first.
        const int err = errno;
        close(in);
        if (close(out) != 0 || !ok)
        {
            unlink(to.c_str());
            return Fail(PathError(ok ? errno : err, to));
        }
        return TRUE;
    }
    // Replace the target only once the copy is complete.
    struct stat target;
    if (stat(to.c_str(), &target) == 0)
    {
        // rename needs write permission on the folder only and would replace a read-only file, so
        // that case is refused here.
        if (S_ISDIR(target.st_mode) || !(target.st_mode & S_IWUSR))
        {
            close(in);
            return Fail(ERROR_ACCESS_DENIED);
        }
    }
    // The temporary file lies beside the target, so rename stays within one file system and swaps
    // the files in a single step. mkostemp replaces the X's in this string.
    std::string temp = to + ".copyXXXXXX";
    const int out = mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0)
    {
        CloseKeepErrno(in);
        return FailErrno(errno, to);
    }
    bool ok = CopyContents(in, out, st);
    int err = errno;
    close(in);
    // close stands first in the condition so that it runs even when the copy has failed; the
    // earlier error is then the one kept.
    if (close(out) != 0 && ok)
    {
        ok = false;
        err = errno;
    }
    if (ok && rename(temp.c_str(), to.c_str()) != 0)
    {
        ok = false;
        err = errno;
    }
    if (!ok)
    {
        unlink(temp.c_str());
        return Fail(PathError(err, to));
    }
    return TRUE;
}

// Copies `len` characters of `src` into `dst` (of `size` bytes, NUL included), cut to fit.
void CopyPart(char* dst, size_t size, const char* src, size_t len)
{
    if (!dst || size == 0)
        return;
    // One byte is kept for the NUL: with size 4, "abcdef" becomes "abc". The test below also keeps
    // the null pointer of an empty view away from memcpy.
    const size_t n = std::min(len, size - 1);
    if (n)
        std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// The parts are views into the string given to Split, which must outlive them. Joined in this
// order they give that string again.
struct PathParts
{
    std::string_view drive, dir, fname, ext;
};

// "C:\dir\a.tar.gz" splits into "C:", "\dir\", "a.tar" and ".gz". The folder is taken off before
// the dot is sought, so a dot in a folder name does not count. ".profile" is all extension with an
// empty name.
PathParts Split(std::string_view p)
{
    PathParts r;
    if (p.size() >= 2 && p[1] == ':')
    {
        r.drive = p.substr(0, 2);
        p.remove_prefix(2);
    }
    const size_t sep = p.find_last_of("\\/");
    if (sep != std::string_view::npos)
    {
        r.dir = p.substr(0, sep + 1);
        p.remove_prefix(sep + 1);
    }
    const size_t dot = p.rfind('.');
    if (dot != std::string_view::npos)
    {
        r.fname = p.substr(0, dot);
        r.ext = p.substr(dot);
    }
    else
        r.fname = p;
    return r;
}

// Changes ASCII letters only and does not depend on the locale; "É" and "é" therefore stay
// different in the lookups below.
char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

// lstat looks at the entry itself, so a link whose target is missing still counts as existing.
bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Depth-first search for the parts from index i on below `base`.
// The names in a folder, kept while the folder stays as it was: adding, removing or renaming an
// entry changes the folder's modification time. Looking up many files of one folder without
// regard to case (the frames of a sequence and what lies beside each) then reads the folder
// once, not once per lookup.
struct FolderListing
{
    // Device and inode tell this folder from another one that later stands at the same path.
    dev_t device = 0;
    ino_t inode = 0;
    // The change time is kept as well because a program can set the modification time back, but
    // not this one.
    timespec modified{}, changed{};
    std::vector<std::string> names;
};

// A listing is not changed once stored, and shared ownership lets one thread go on reading it
// after another has dropped it from the cache.
struct FolderListings
{
    std::mutex lock;
    std::vector<std::pair<std::string, std::shared_ptr<const FolderListing>>> kept; // the newest last
};

FolderListings& TheFolderListings()
{
    // The object is never destroyed, so a lookup made while the program shuts down can still use
    // it.
    static auto* listings = new FolderListings;
    return *listings;
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::shared_ptr<const FolderListing> ListFolder(const std::string& folder)
{
    // The times are taken before the folder is read. Taken afterwards, they could hide an entry
    // added during the reading, and the incomplete list would pass as current.
    struct stat st = {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    constexpr size_t kKept = 16;
    FolderListings& listings = TheFolderListings();
    {
        std::lock_guard guard(listings.lock);
        for (auto it = listings.kept.begin(); it != listings.kept.end(); ++it)
        {
            const FolderListing& l = *it->second;
            // The path alone is not enough: "." names another folder once the current folder
            // changes, and the inode shows that.
            if (it->first == folder && l.device == st.st_dev && l.inode == st.st_ino &&
                SameTime(l.modified, st.st_mtim) && SameTime(l.changed, st.st_ctim))
            {
                // The pointer is copied before the erase, which would otherwise release the
                // listing. Adding it again at the end marks it as the latest used.
                auto found = it->second;
                listings.kept.erase(it);
                listings.kept.emplace_back(folder, found);
                return found;
            }
        }
    }
    // The folder is read without the lock, so a slow one does not hold up other lookups.
    DIR* d = opendir(folder.c_str());
    if (!d)
        return nullptr;
    auto listing = std::make_shared<FolderListing>();
    listing->device = st.st_dev;
    listing->inode = st.st_ino;
    listing->modified = st.st_mtim;
    listing->changed = st.st_ctim;
    while (const dirent* e = readdir(d))
        listing->names.emplace_back(e->d_name);
    closedir(d);
    std::lock_guard guard(listings.lock);
    auto& kept = listings.kept;
    // Removes the outdated listing of this folder, or one that another thread stored in the
    // meantime, so that a path appears only once.
    kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const auto& k) { return k.first == folder; }), kept.end());
    // The front holds the listing unused for longest; with 16 kept, a seventeenth folder pushes it
    // out.
    if (kept.size() >= kKept)
        kept.erase(kept.begin());
    kept.emplace_back(folder, listing);
    return listing;
}

// For "/Data/IMG.png" with "/data/img.PNG" on disk, "/Data" is missing, so "/" is listed and
// "data" is tried. Below it the same step finds "img.PNG". The result is written only when every
// part has been placed.
bool FindNoCase(const std::string& base, const std::vector<std::string>& parts, size_t i, std::string& result)
{
    if (i == parts.size())
    {
        result = base;
        return true;
    }
    const std::string prefix = base.empty() ? std::string() : (base == "/" ? base : base + "/");
    const std::string& part = parts[i];
    // These two are passed on as they stand, since no other spelling of them exists.
    if (part == "." || part == "..")
        return FindNoCase(prefix + part, parts, i + 1, result);
    const std::string exact = prefix + part;
    // A part that exists as written is the one meant (on Windows its other cases name the same
    // folder): its siblings in other cases are not searched, so that looking for a missing file
    // lists its own folder only.
    if (Exists(exact))
        return FindNoCase(exact, parts, i + 1, result);
    const std::shared_ptr<const FolderListing> listing = ListFolder(base.empty() ? "." : base);
    if (!listing)
        return false;
    std::vector<std::string> candidates;
    for (const std::string& name : listing->names)
        if (name != part && EqualNoCase(name, part))
            candidates.push_back(name);
    // Sorting makes the choice independent of the order in which the folder is read. For "Foo/a",
    // "FOO" is tried before "foo", and "foo" still gets its turn if "FOO" holds no match for the
    // rest.
    std::sort(candidates.begin(), candidates.end());
    for (const auto& name : candidates)
        if (FindNoCase(prefix + name, parts, i + 1, result))
            return true;
    return false;
}
} // namespace

DWORD GetFileAttributes(LPCTSTR path)
{
    if (!path || !*path)
    {
        SetLastError(path ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    const std::string p = Native(path);
    struct stat st;
    if (stat(p.c_str(), &st) != 0)
    {
        SetLastError(PathError(errno, p));
        return INVALID_FILE_ATTRIBUTES;
    }
    // Without its trailing slashes ".git/" yields the name ".git" and is reported as hidden. The
    // root yields an empty name, which AttributesFromStat accepts.
    std::string trimmed = p;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    return quarnet::win::detail::AttributesFromStat(
        st, slash == std::string::npos ? std::string_view(trimmed) : std::string_view(trimmed).substr(slash + 1));
}

BOOL CreateDirectory(LPCTSTR path, LPSECURITY_ATTRIBUTES)
{
    if (!path || !*path)
        return Fail(ERROR_PATH_NOT_FOUND);
    const std::string p = Native(path);
    // Only the last folder of the path is made, with the permissions the umask leaves. ENOENT
    // therefore means that something above it is missing.
    if (mkdir(p.c_str(), 0777) != 0)
        return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : quarnet::win::Win32ErrorFromErrno(errno));
    return TRUE;
}

BOOL RemoveDirectory(LPCTSTR path)
{
    if (!path || !*path)
        return Fail(ERROR_PATH_NOT_FOUND);
    const std::string p = Native(path);
    if (rmdir(p.c_str()) != 0)
    {
        if (errno == ENOTDIR)
            return Fail(ERROR_DIRECTORY);
        // POSIX allows either EEXIST or ENOTEMPTY for a folder that still has entries; the second
        // takes the general way below.
        if (errno == EEXIST)
            return Fail(ERROR_DIR_NOT_EMPTY);
        return FailErrno(errno, p);
    }
    return TRUE;
}

BOOL DeleteFile(LPCTSTR path)
{
    if (!path || !*path)
        return Fail(ERROR_PATH_NOT_FOUND);
    const std::string p = Native(path);
    struct stat st;
    if (lstat(p.c_str(), &st) != 0)
        return FailErrno(errno, p);
    // unlink asks for write permission on the folder, not on the file, so a read-only file has to
    // be refused here. For a link the mode bits say nothing about its target, and the link itself
    // is removed.
    if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)))
        return Fail(ERROR_ACCESS_DENIED);
    if (unlink(p.c_str()) != 0)
        return FailErrno(errno, p);
    return TRUE;
}

BOOL MoveFileEx(LPCTSTR existing, LPCTSTR newName, DWORD flags)
{
    if (!existing || !*existing || !newName || !*newName)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::string from = Native(existing);
    const std::string to = Native(newName);
    struct stat st;
    if (lstat(from.c_str(), &st) != 0)
        return FailErrno(errno, from);
    int rc;
    if (flags & MOVEFILE_REPLACE_EXISTING)
    {
        struct stat target;
        // rename could put a folder in place of an empty one, so an existing folder as the target
        // is refused beforehand.
        if (stat(to.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
            return Fail(ERROR_ACCESS_DENIED);
        rc = rename(from.c_str(), to.c_str());
    }
    else
    {
        // RENAME_NOREPLACE lets the system refuse an existing target in the same step as the move,
        // reported as EEXIST.
        rc = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS))
        {
            // The file system cannot refuse to replace by itself.
            if (Exists(to))
                return Fail(ERROR_ALREADY_EXISTS);
            rc = rename(from.c_str(), to.c_str());
        }
    }
    if (rc == 0)
        return TRUE;
    // rename cannot cross file systems. With the caller's leave a regular file is copied and then
    // removed; folders and links fall through to the error below.
    if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && S_ISREG(st.st_mode))
    {
        if (!CopyNative(from, to, !(flags & MOVEFILE_REPLACE_EXISTING)))
            return FALSE;
        // If the source cannot be removed, the call fails although the complete copy stays at the
        // target.
        if (unlink(from.c_str()) != 0)
            return FailErrno(errno, from);
        return TRUE;
    }
    const int err = errno;
    if (err == EEXIST || err == ENOTEMPTY)
        return Fail(ERROR_ALREADY_EXISTS);
    // The source was there a moment ago, so a missing path is the target's folder.
    return FailErrno(err, err == ENOENT ? to : from);
}

BOOL MoveFile(LPCTSTR existing, LPCTSTR newName)
{
    // Without the replace flag an existing target makes the move fail, also when the file has to
    // be copied to another file system.
    return MoveFileEx(existing, newName, MOVEFILE_COPY_ALLOWED);
}

BOOL CopyFile(LPCTSTR existing, LPCTSTR newName, BOOL failIfExists)
{
    if (!existing || !*existing || !newName || !*newName)
        return Fail(ERROR_INVALID_PARAMETER);
    return CopyNative(Native(existing), Native(newName), failIfExists != FALSE);
}

// Creates the folder if needed. The answer is the length without the NUL on success, but the size
// including it when the buffer is too small: "/x/Temp/" returns 8 if it fits and 9 if not. 0 means
// failure.
DWORD GetTempPath(DWORD bufferLength, LPTSTR buffer)
{
    const CString folder = quarnet::win::QuarnetRoot() + "/Temp";
    if (!quarnet::win::CreateFolderTree(folder))
    {
        quarnet::win::SetLastErrorFromErrno(errno);
        return 0;
    }
    const CString path = folder + "/";
    const DWORD length = static_cast<DWORD>(path.GetLength());
    if (!buffer || bufferLength < length + 1)
        return length + 1;
    std::memcpy(buffer, path.GetString(), length + 1);
    return length;
}

UINT GetTempFileName(LPCTSTR pathName, LPCTSTR prefix, UINT unique, LPTSTR result)
{
    if (!pathName || !result)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string base = pathName;
    if (!base.empty() && base.back() != '/' && base.back() != '\\')
        base += '/';
    // Three characters of the prefix at most are used: "/t", "abcd" and 0x1A give
    // "/t/abc001A.TMP".
    if (prefix)
        base.append(prefix, std::min<size_t>(3, std::strlen(prefix)));
    auto build = [&](UINT number)
    {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04X", number & 0xFFFFu);
        return base + digits + ".TMP";
    };
    auto put = [&](const std::string& name)
    {
        if (name.size() >= MAX_PATH)
        {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return false;
        }
        std::memcpy(result, name.c_str(), name.size() + 1);
        return true;
    };
    // With a number given, the name is only put together; no file is made and none is looked for.
    if (unique != 0)
        return put(build(unique)) ? (unique & 0xFFFFu) : 0;

    std::random_device seed;
    // Starting at a random number makes it unlikely that the first tries meet names already taken;
    // the loop then goes through the whole 16-bit range.
    const UINT start = seed() & 0xFFFFu;
    for (UINT i = 0; i < 0x10000u; ++i)
    {
        // 0 is the answer for failure and cannot serve as a number, so 1 takes its place.
        const UINT number = ((start + i) & 0xFFFFu) ? ((start + i) & 0xFFFFu) : 1u;
        const std::string name = build(number);
        const std::string native = Native(name);
        // Creating the file claims the name against other processes. The empty file stays behind
        // for the caller.
        const int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            close(fd);
            if (!put(name))
            {
                // The caller never learns a name that does not fit, so its file is removed again.
                unlink(native.c_str());
                return 0;
            }
            return number;
        }
        // Only a name already taken is worth another try; a missing folder, for instance, would
        // fail for each number.
        if (errno != EEXIST)
        {
            SetLastError(PathError(errno, native));
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

// The buffers must have the _MAX_ sizes. Longer parts are cut to fit without notice, and a null
// buffer is passed over.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext)
{
    const PathParts p = Split(path ? std::string_view(path) : std::string_view());
    CopyPart(drive, _MAX_DRIVE, p.drive.data(), p.drive.size());
    CopyPart(dir, _MAX_DIR, p.dir.data(), p.dir.size());
    CopyPart(fname, _MAX_FNAME, p.fname.data(), p.fname.size());
    CopyPart(ext, _MAX_EXT, p.ext.data(), p.ext.size());
}

errno_t _splitpath_s(const char* path, char* drive, size_t driveSize, char* dir, size_t dirSize, char* fname,
                     size_t fnameSize, char* ext, size_t extSize)
{
    // A part is left out by a null buffer with size 0; having only one of the two is an error,
    // answered before any buffer is touched.
    auto consistent = [](const char* buffer, size_t size) { return (buffer == nullptr) == (size == 0); };
    if (!path || !consistent(drive, driveSize) || !consistent(dir, dirSize) || !consistent(fname, fnameSize) ||
        !consistent(ext, extSize))
        return EINVAL;
    const PathParts p = Split(path);
    // Strictly less leaves room for the NUL: ".txt" needs 5 bytes.
    auto fits = [](const char* buffer, size_t size, std::string_view part) { return !buffer || part.size() < size; };
    if (!fits(drive, driveSize, p.drive) || !fits(dir, dirSize, p.dir) || !fits(fname, fnameSize, p.fname) ||
        !fits(ext, extSize, p.ext))
    {
        // One part that does not fit empties all the buffers, so the caller is not left with a
        // partial result.
        for (char* b : {drive, dir, fname, ext})
            if (b)
                b[0] = '\0';
        return ERANGE;
    }
    CopyPart(drive, driveSize, p.drive.data(), p.drive.size());
    CopyPart(dir, dirSize, p.dir.data(), p.dir.size());
    CopyPart(fname, fnameSize, p.fname.data(), p.fname.size());
    CopyPart(ext, extSize, p.ext.data(), p.ext.size());
    return 0;
}

// Joins the parts and skips those that are null or empty. The buffer must hold _MAX_PATH bytes,
// and a longer result is cut.
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext)
{
    if (!path)
        return;
    std::string s;
    if (drive && *drive)
    {
        s += drive;
        if (s.back() != ':')
            s += ':';
    }
    if (dir && *dir)
    {
        const std::string_view d(dir);
        s += d;
        // The added separator follows the folder's own style: "a\b" gets '\', while "a/b" and a
        // plain "a" get '/'.
        if (d.back() != '/' && d.back() != '\\')
            s += d.find('\\') != std::string_view::npos && d.find('/') == std::string_view::npos ? '\\' : '/';
    }
    if (fname)
        s += fname;
    if (ext && *ext)
    {
        if (*ext != '.')
            s += '.';
        s += ext;
    }
    CopyPart(path, _MAX_PATH, s.data(), s.size());
}

char* _fullpath(char* absPath, const char* relPath, size_t maxLength)
{
    const std::string full = quarnet::win::detail::FullPath(relPath ? relPath : "");
    if (full.empty())
        return nullptr; // the current folder cannot be read; errno tells why
    if (!absPath)
    {
        // With no buffer given, the result comes from malloc, belongs to the caller and is
        // released with free().
        char* p = static_cast<char*>(std::malloc(full.size() + 1));
        if (!p)
        {
            errno = ENOMEM;
            return nullptr;
        }
        std::memcpy(p, full.c_str(), full.size() + 1);
        return p;
    }
    // The NUL counts too: "/ab" needs a maxLength of at least 4.
    if (full.size() + 1 > maxLength)
    {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(absPath, full.c_str(), full.size() + 1);
    return absPath;
}

namespace quarnet::win
{
CString ToNativePath(const CString& path)
{
    return CString(detail::Native(path.str()));
}

// A path that exists is returned as written, apart from its separators. Otherwise the result is
// the spelling found on disk, or empty when no spelling leads to an entry.
CString FindPathNoCase(const CString& path)
{
    const std::string native = detail::Native(path.str());
    if (native.empty())
        return CString();
    if (Exists(native))
        return CString(native);
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= native.size())
    {
        const size_t slash = native.find('/', start);
        const size_t end = slash == std::string::npos ? native.size() : slash;
        // Empty parts are skipped, so "a//b/" gives "a" and "b", and a path found by the search
        // carries no trailing slash.
        if (end > start)
            parts.push_back(native.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::string result;
    // The split drops the leading '/', so the base restores it; an empty base keeps a relative
    // path relative.
    if (!FindNoCase(native[0] == '/' ? "/" : "", parts, 0, result))
        return CString();
    return CString(result);
}
} // namespace quarnet::win
