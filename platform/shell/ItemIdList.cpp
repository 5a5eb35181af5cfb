/*
 * Builds, walks and compares item-ID lists and converts them to and from absolute paths. A list is
 * one block of items, each a two-byte count, a kind byte and a payload, ended by a zero count.
 * ILCreateFromPath anchors a path at one of the desktop's folders and adds an item per name;
 * PathFromIdList reverses this and checks kinds and names on the way. The walking functions follow
 * the counts without a bound, so raw bytes have to pass CheckIdList before they are used as a
 * list.
 */
#include "shell/ItemIdList.h"

#include "win/CodePage.h"
#include "win/Folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The kind is the byte at offset 2 of an item. A desktop child carries a single letter (D, H or R)
// after it, the other two the raw bytes of a name.
constexpr BYTE kDesktopChild = 0x1F;
constexpr BYTE kFolder = 0x31;
constexpr BYTE kFile = 0x32;

// Low byte first, so 2C 01 is 300. It is read bytewise because names of odd length put the
// following items at odd addresses.
USHORT CountOf(const BYTE* at)
{
    return static_cast<USHORT>(at[0] | (at[1] << 8));
}

const BYTE* Bytes(LPCITEMIDLIST pidl)
{
    return reinterpret_cast<const BYTE*>(pidl);
}

// The block is zeroed, so callers copy only the items and the terminator is already in place. Two
// bytes are the minimum, as even the empty list has a terminator. ILFree releases it.
LPITEMIDLIST Allocate(size_t bytes)
{
    return static_cast<LPITEMIDLIST>(std::calloc(1, bytes < 2 ? 2 : bytes));
}

// The list's items without the terminator, in bytes.
UINT ItemBytes(LPCITEMIDLIST pidl)
{
    // ILGetSize answers at least 2, also for null, so this cannot wrap and null counts as an empty
    // list.
    return ILGetSize(pidl) - 2;
}

// Drops repeated and trailing separators; "" for a path that is not absolute or holds "." or "..".
std::string CleanAbsolute(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return {};
    std::string out;
    size_t at = 0;
    while (at < path.size())
    {
        while (at < path.size() && path[at] == '/')
            ++at;
        const size_t end = path.find('/', at);
        const std::string part = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? path.size() : end;
        // A trailing separator leaves an empty part: "/a//b/" becomes "/a/b".
        if (part.empty())
            continue;
        if (part == "." || part == "..")
            return {};
        out += "/" + part;
    }
    return out.empty() ? "/" : out;
}

// Whether path is base or below it; rest receives what follows base.
bool Below(const std::string& path, const std::string& base, std::string& rest)
{
    // The root already ends in its separator, so the general test below, which expects one after
    // base, would miss "/a".
    if (base == "/")
    {
        rest = path == "/" ? std::string() : path.substr(1);
        return true;
    }
    if (path == base)
    {
        rest.clear();
        return true;
    }
    // Requiring the separator keeps "/home/ab" from passing as below "/home/a".
    if (path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/')
    {
        rest = path.substr(base.size() + 1);
        return true;
    }
    return false;
}

// The count includes its own two bytes and the kind, so the payload "D" gives the item 04 00 1F
// 44.
void AppendItem(std::vector<BYTE>& out, BYTE kind, const std::string& bytes)
{
    const size_t count = 3 + bytes.size();
    out.push_back(static_cast<BYTE>(count & 0xFF));
    out.push_back(static_cast<BYTE>(count >> 8));
    out.push_back(kind);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The two extra bytes stay zero and end the list. Null when memory runs out.
LPITEMIDLIST FromBytes(const std::vector<BYTE>& items)
{
    LPITEMIDLIST pidl = Allocate(items.size() + 2);
    if (pidl && !items.empty())
        std::memcpy(pidl, items.data(), items.size());
    return pidl;
}

// Whether the user may change a folder's entries. The administrator passes every permission test,
// so for it a folder without any write bit counts as read-only, as the user marked it.
bool WritableFolder(const char* path)
{
    struct stat info
    {
    };
    // Changing a folder's entries takes search permission as well as write permission, hence both
    // bits.
    if (::stat(path, &info) != 0 || !S_ISDIR(info.st_mode) || ::access(path, W_OK | X_OK) != 0)
        return false;
    return ::geteuid() != 0 || (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// A name must be exactly one path component. A slash or a dot name would lead to another place,
// and a zero byte would cut the path short in C calls.
bool ValidName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
} // namespace

// The size includes the terminator, and null counts as the empty list. A desktop child followed by
// the name "ab" makes 4 + 5 + 2 = 11.
UINT ILGetSize(LPCITEMIDLIST pidl)
{
    if (!pidl)
        return 2;
    const BYTE* at = Bytes(pidl);
    UINT size = 0;
    while (USHORT count = CountOf(at + size))
        size += count;
    return size + 2;
}

// The result points into the same list and must not be freed. After the last item it is null, not
// a pointer to the terminator.
LPITEMIDLIST ILGetNext(LPCITEMIDLIST pidl)
{
    if (!pidl || pidl->mkid.cb == 0)
        return nullptr;
    auto* next = reinterpret_cast<LPITEMIDLIST>(const_cast<BYTE*>(Bytes(pidl)) + CountOf(Bytes(pidl)));
    return next->mkid.cb == 0 ? nullptr : next;
}

// An empty list answers itself, so callers test for a zero count as well as for null.
LPITEMIDLIST ILFindLastID(LPCITEMIDLIST pidl)
{
    if (!pidl)
        return nullptr;
    auto* last = const_cast<LPITEMIDLIST>(pidl);
    while (LPITEMIDLIST next = ILGetNext(last))
        last = next;
    return last;
}

BOOL ILRemoveLastID(LPITEMIDLIST pidl)
{
    if (!pidl || pidl->mkid.cb == 0)
        return FALSE;
    LPITEMIDLIST last = ILFindLastID(pidl);
    // A zero count turns the last item into the terminator. The block keeps its size, and removing
    // the only item leaves the empty list.
    std::memset(last, 0, 2);
    return TRUE;
}

LPITEMIDLIST ILClone(LPCITEMIDLIST pidl)
{
    if (!pidl)
        return nullptr;
    const UINT size = ILGetSize(pidl);
    LPITEMIDLIST copy = Allocate(size);
    if (copy)
        std::memcpy(copy, pidl, size);
    return copy;
}

LPITEMIDLIST ILCloneFirst(LPCITEMIDLIST pidl)
{
    if (!pidl)
        return nullptr;
    const USHORT count = pidl->mkid.cb;
    // An empty list has count 0 and so yields a new empty list.
    LPITEMIDLIST copy = Allocate(static_cast<size_t>(count) + 2);
    if (copy)
        std::memcpy(copy, pidl, count);
    return copy;
}

// Null on either side counts as empty, and two nulls give a new empty list. Both inputs stay with
// the caller.
LPITEMIDLIST ILCombine(LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2)
{
    const UINT first = ItemBytes(pidl1);
    const UINT second = ItemBytes(pidl2);
    LPITEMIDLIST out = Allocate(static_cast<size_t>(first) + second + 2);
    if (!out)
        return nullptr;
    if (first)
        std::memcpy(out, pidl1, first);
    if (second)
        std::memcpy(reinterpret_cast<BYTE*>(out) + first, pidl2, second);
    return out;
}

void ILFree(LPITEMIDLIST pidl)
{
    std::free(pidl);
}

// Equality is bytewise, so the same folder reached through two different desktop folders compares
// as different. Null equals the empty list.
BOOL ILIsEqual(LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2)
{
    const UINT size = ILGetSize(pidl1);
    if (size != ILGetSize(pidl2))
        return FALSE;
    // Leaves before memcmp, since either pointer may be null here.
    if (size == 2)
        return TRUE;
    return std::memcmp(pidl1, pidl2, size - 2) == 0;
}

// Answers the part of pidlChild that follows the parent, as a pointer into pidlChild that must not
// be freed. For equal lists this is the terminator, not null.
LPITEMIDLIST ILFindChild(LPCITEMIDLIST pidlParent, LPCITEMIDLIST pidlChild)
{
    if (!pidlChild)
        return nullptr;
    const UINT parent = ItemBytes(pidlParent);
    const UINT child = ItemBytes(pidlChild);
    if (parent > child || (parent && std::memcmp(pidlParent, pidlChild, parent) != 0))
        return nullptr;
    // The parent must end on an item boundary of the child.
    UINT at = 0;
    while (at < parent)
        at += CountOf(Bytes(pidlChild) + at);
    if (at != parent)
        return nullptr;
    return reinterpret_cast<LPITEMIDLIST>(const_cast<BYTE*>(Bytes(pidlChild)) + parent);
}

// A list is not its own parent, as nothing remains after it. With fImmediate exactly one item may
// remain.
BOOL ILIsParent(LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2, BOOL fImmediate)
{
    LPITEMIDLIST rest = ILFindChild(pidl1, pidl2);
    if (!rest || rest->mkid.cb == 0)
        return FALSE;
    return !fImmediate || ILGetNext(rest) == nullptr;
}

LPITEMIDLIST ILCreateFromPath(LPCTSTR path)
{
    if (!path)
        return nullptr;
    const std::string clean = CleanAbsolute(path);
    struct stat info
    {
    };
    if (clean.empty() || ::stat(clean.c_str(), &info) != 0)
        return nullptr;
    // The most specific of the desktop's folders that holds the path.
    struct Base
    {
        char which;
        std::string path;
    };
    const Base bases[] = {{'D', CleanAbsolute(quarnet::win::DocumentsFolder().GetString())},
                          {'H', CleanAbsolute(quarnet::win::UserHomeFolder().GetString())},
                          {'R', "/"}};
    const Base* best = nullptr;
    std::string rest;
    for (const Base& base : bases)
    {
        std::string r;
        // All candidates hold the path, so the longest is the most specific. With home "/home/u"
        // and documents "/home/u/Documents", the path "/home/u/Documents/a" becomes D and "a", not
        // H and two names. The root matches every clean path, so best is set after the loop.
        if (!base.path.empty() && Below(clean, base.path, r) && (!best || base.path.size() > best->path.size()))
        {
            best = &base;
            rest = r;
        }
    }
    std::vector<BYTE> items;
    AppendItem(items, kDesktopChild, std::string(1, best->which));
    while (!rest.empty())
    {
        const size_t slash = rest.find('/');
        const std::string name = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        const bool last = rest.empty();
        // info describes the whole path. Names before the last must be folders, or stat would have
        // failed.
        AppendItem(items, last && !S_ISDIR(info.st_mode) ? kFile : kFolder, name);
        // Counts the terminator in, as CheckIdList does for the same limit.
        if (items.size() + 2 > quarnet::shell::kMaxIdListBytes)
            return nullptr;
    }
    return FromBytes(items);
}

HRESULT SHGetSpecialFolderLocation(HWND, int folder, LPITEMIDLIST* ppidl)
{
    if (!ppidl)
        return E_INVALIDARG;
    *ppidl = nullptr;
    // The desktop is the empty list, which is why PathFromIdList has no path for it.
    if (folder == CSIDL_DESKTOP)
        *ppidl = Allocate(2);
    else if (folder == CSIDL_PERSONAL)
    {
        quarnet::win::CreateFolderTree(quarnet::win::DocumentsFolder());
        std::vector<BYTE> items;
        AppendItem(items, kDesktopChild, "D");
        *ppidl = FromBytes(items);
    }
    else
        return E_INVALIDARG;
    return *ppidl ? S_OK : E_OUTOFMEMORY;
}

BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, LPSTR path)
{
    if (!path)
        return FALSE;
    path[0] = 0;
    CString full;
    // The length leaves out the terminating zero, so a path of MAX_PATH characters no longer fits.
    if (!quarnet::shell::PathFromIdList(pidl, full) || full.GetLength() >= MAX_PATH)
        return FALSE;
    std::memcpy(path, full.GetString(), static_cast<size_t>(full.GetLength()) + 1);
    return TRUE;
}

namespace quarnet::shell
{
// Answers the length of the list with its terminator, or 0 when it is malformed, cut off or too
// long. Bytes after the terminator are ignored.
size_t CheckIdList(const void* data, size_t size)
{
    if (!data)
        return 0;
    const auto* bytes = static_cast<const BYTE*>(data);
    size_t at = 0;
    for (;;)
    {
        // Every count was held against the bytes left, so at never exceeds size and the
        // subtraction cannot wrap.
        if (size - at < 2 || at + 2 > kMaxIdListBytes)
            return 0;
        const USHORT count = CountOf(bytes + at);
        if (count == 0)
            return at + 2;
        // An item holds its count and at least a kind byte, and lies within the data.
        if (count < 3 || count > size - at)
            return 0;
        at += count;
    }
}

// On failure path is left empty and error, if given, tells why; on success error is not touched.
// Only the list is checked: the path need not exist on disk.
bool PathFromIdList(LPCITEMIDLIST pidl, CString& path, CString* error)
{
    const auto fail = [error](const char* why)
    {
        if (error)
            *error = why;
        return false;
    };
    path.Empty();
    if (!pidl || pidl->mkid.cb == 0)
        return fail("The desktop is not a folder on disk.");
    const BYTE* first = Bytes(pidl);
    // Count, kind and one letter make exactly 4 bytes, so first[3] can be read below.
    if (CountOf(first) != 4 || first[2] != kDesktopChild)
        return fail("The item list does not start at a folder of the desktop.");
    std::string out;
    switch (first[3])
    {
    case 'H':
        out = CleanAbsolute(quarnet::win::UserHomeFolder().GetString());
        break;
    case 'D':
        out = CleanAbsolute(quarnet::win::DocumentsFolder().GetString());
        break;
    case 'R':
        out = "/";
        break;
    default:
        return fail("The item list names an unknown folder of the desktop.");
    }
    if (out.empty())
        return fail("The folder of the desktop has no usable path.");
    for (LPITEMIDLIST item = ILGetNext(pidl); item; item = ILGetNext(item))
    {
        const BYTE* at = Bytes(item);
        const USHORT count = CountOf(at);
        // Below 4 there would be no name after the three leading bytes.
        if (count < 4 || (at[2] != kFolder && at[2] != kFile))
            return fail("The item list holds an item that is not a file or folder.");
        const std::string name(reinterpret_cast<const char*>(at + 3), count - 3);
        if (!ValidName(name))
            return fail("The item list holds a name that is not allowed in a path.");
        // A file is always the last item.
        if (at[2] == kFile && ILGetNext(item))
            return fail("The item list goes on below a file.");
        // The root brings its own separator: R and "etc" give "/etc", not "//etc".
        if (out != "/")
            out += '/';
        out += name;
    }
    path = out.c_str();
    return true;
}

// Apart from the desktop, which is simply a folder, the answer reflects the disk at the time of
// the call. An entry that has since vanished gives 0.
ULONG GetAttributes(LPCITEMIDLIST pidl)
{
    if (!pidl || pidl->mkid.cb == 0)
        return SFGAO_FOLDER;
    CString path;
    struct stat info
    {
    };
    if (!PathFromIdList(pidl, path) || ::stat(path.GetString(), &info) != 0)
        return 0;
    ULONG attributes = SFGAO_FILESYSTEM | SFGAO_HASPROPSHEET;
    const bool folder = S_ISDIR(info.st_mode);
    if (folder)
    {
        attributes |= SFGAO_FOLDER;
        if (WritableFolder(path.GetString()))
            attributes |= SFGAO_DROPTARGET;
    }
    if (::access(path.GetString(), R_OK) == 0)
        attributes |= SFGAO_CANCOPY;
    // The desktop's own folders stay where they are; others move with a writable parent.
    const bool desktopChild = ILGetNext(pidl) == nullptr;
    if (!desktopChild)
    {
        const int slash = path.ReverseFind('/');
        // For "/a" the last slash is at 0 and the parent is the root; for "/a/b" it is at 2 and
        // the parent is "/a".
        const CString parent = slash <= 0 ? CString("/") : path.Left(slash);
        if (WritableFolder(parent.GetString()))
            attributes |= SFGAO_CANMOVE | SFGAO_CANRENAME | SFGAO_CANDELETE;
    }
    return attributes;
}

CString GetSystemName(LPCITEMIDLIST pidl)
{
    LPITEMIDLIST last = ILFindLastID(pidl);
    if (!last || last->mkid.cb == 0)
        return CString();
    const BYTE* at = Bytes(last);
    if (at[2] == kDesktopChild)
    {
        CString path;
        LPITEMIDLIST first = ILCloneFirst(last);
        PathFromIdList(first, path);
        ILFree(first);
        const int slash = path.ReverseFind('/');
        // "/home/u" gives "u", while the root has nothing after its slash and is answered whole.
        return path == "/" ? path : path.Mid(slash + 1);
    }
    return CString(std::string(reinterpret_cast<const char*>(at + 3), CountOf(at) - 3).c_str());
}

CString GetDisplayName(LPCITEMIDLIST pidl)
{
    LPITEMIDLIST last = ILFindLastID(pidl);
    if (!last || last->mkid.cb == 0)
        return "Desktop";
    const BYTE* at = Bytes(last);
    if (at[2] == kDesktopChild && CountOf(at) == 4)
    {
        switch (at[3])
        {
        case 'H':
            return "Home";
        case 'D':
            return "Documents";
        case 'R':
            return "File System";
        default:
            return "?";
        }
    }
    const std::string name(reinterpret_cast<const char*>(at + 3), CountOf(at) - 3);
    if (win::IsValidUtf8(name))
        return name.c_str();
    // Bytes that do not form UTF-8 are shown by their value; the item keeps its real name.
    std::string shown;
    for (size_t i = 0; i < name.size();)
    {
        size_t run = 1;
        // Tries one to four bytes, the longest form of a UTF-8 character, and stops at the first
        // valid run. The bytes 61 FF 62 are shown as a\xFFb.
        while (i + run <= name.size() && !win::IsValidUtf8(name.substr(i, run)) && run < 4)
            ++run;
        if (i + run <= name.size() && win::IsValidUtf8(name.substr(i, run)))
        {
            shown += name.substr(i, run);
            i += run;
        }
        else
        {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(name[i]));
            shown += hex;
            // Only one byte is given up, so a valid character right after it is still found.
            ++i;
        }
    }
    return shown.c_str();
}

// Goes by the kind stored when the list was made, without a look at the disk. Null and the empty
// list stand for the desktop and count as a folder.
bool IsFolder(LPCITEMIDLIST pidl)
{
    LPITEMIDLIST last = ILFindLastID(pidl);
    if (!last || last->mkid.cb == 0)
        return true;
    return Bytes(last)[2] != kFile;
}
} // namespace quarnet::shell
