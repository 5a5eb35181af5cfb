/*
 * Carries out file commands (open, copy, cut, paste, delete, properties, drop, rename) on items
 * given as item-ID lists. InvokeVerb, DropItems and RenameItem clear the thread's error text,
 * check their arguments and the items' attributes, turn lists into paths and then work on the disk
 * with rename, copy and a move to the trash. Failures go through Fail, which keeps the text for
 * GetLastVerbError. Copy and cut only write lists, a drop effect and URIs to the clipboard; the
 * files are touched when Paste reads them back and hands them to Transfer, which drops use too.
 * Transfer, Delete and RenameItem also take a file's companions along, and must look these up
 * before the file itself moves.
 */
#include "shell/ShellVerbs.h"

#include "afx/Clipboard.h"
#include "afx/Controls.h"
#include "afx/Dialog.h"
#include "afx/MessageBox.h"
#include "afx/Messages.h"
#include "afx/Resource.h"
#include "com/HGlobal.h"
#include "shell/ShellExecute.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace quarnet::shell
{
namespace
{
// Kept for each thread, so GetLastVerbError has to be called on the thread that ran the command.
// The public commands empty it first; after E_INVALIDARG or E_ABORT it is therefore empty, and not
// left over from an earlier command.
thread_local CString t_lastError;
// Extra text for the question Delete asks, set for a while by ScopedDeleteNote. It is the thread's
// own, so the note must be made on the thread that runs the delete.
thread_local CString t_deleteNote;

// Lists are freed when the holder goes.
struct ListFree
{
    // The lists come from the IL functions, so they go back through ILFree and not through delete.
    void operator()(ITEMIDLIST* p) const { ILFree(p); }
};
using ListPtr = std::unique_ptr<ITEMIDLIST, ListFree>;

// Records the text even when CMIC_MASK_FLAG_NO_UI keeps the message box away, so a silent caller
// can still fetch the reason. It hands hr back so that a command can record, show and return in
// one statement.
HRESULT Fail(HWND owner, UINT flags, const CString& text, HRESULT hr = E_FAIL)
{
    t_lastError = text;
    if (!(flags & CMIC_MASK_FLAG_NO_UI))
    {
        ::MessageBox(owner, text, nullptr, MB_OK | MB_ICONERROR);
    }
    return hr;
}

// Without UI the answer is yes: a caller that passes CMIC_MASK_FLAG_NO_UI has to have the user's
// consent already. Deleting for good does not go through here, because there silence must mean no.
bool Confirm(HWND owner, UINT flags, const CString& text)
{
    if (flags & CMIC_MASK_FLAG_NO_UI)
        return true;
    return ::MessageBox(owner, text, nullptr, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// "/a/b.txt" gives "b.txt"; a text without a slash is returned whole.
CString BaseName(const CString& path)
{
    const int slash = path.ReverseFind('/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

// "/a/b" gives "/a", while "/a" (slash at 0) and "/" itself give "/". Loops that climb with this
// function must stop at "/", since it is its own parent.
CString ParentOf(const CString& path)
{
    const int slash = path.ReverseFind('/');
    return slash <= 0 ? CString("/") : path.Left(slash);
}

// The root is a case of its own so that "/" and "a" make "/a" and not "//a". Paths are compared as
// text elsewhere (RenameItem's test for an unchanged name, for one), so one place must have one
// spelling.
CString Join(const CString& folder, const CString& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// A name in folder that is free: the name itself, else "stem - Copy.ext", "stem - Copy (2).ext" ...
CString FreeName(const CString& folder, const CString& name)
{
    // symlink_status looks at the link and not at its target, so a dangling link also counts as a
    // taken name.
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(Join(folder, name).GetString(), ec)))
        return name;
    // Only a dot after the first character splits the name: "photo.jpg" becomes "photo - Copy.jpg"
    // and then "photo - Copy (2).jpg", "a.tar.gz" becomes "a.tar - Copy.gz", and ".profile" stays
    // whole as ".profile - Copy".
    const int dot = name.ReverseFind('.');
    const CString stem = dot > 0 ? name.Left(dot) : name;
    const CString ext = dot > 0 ? name.Mid(dot) : CString();
    for (int n = 1; n < 10000; ++n)
    {
        CString candidate = stem + " - Copy";
        if (n > 1)
            candidate.AppendFormat(" (%d)", n);
        candidate += ext;
        if (!fs::exists(fs::symlink_status(Join(folder, candidate).GetString(), ec)))
            return candidate;
    }
    // Empty means that the name and all 9999 variants are taken; Transfer reports that for the
    // item and goes on with the next.
    return CString();
}

// Works byte by byte, so a space (0x20) becomes "%20" and a two-byte UTF-8 letter becomes two
// escapes. The slash stays as it is because it separates folders. The bytes are taken as unsigned:
// a negative char would be invalid for isalnum and would index hex out of range.
std::string PercentEncode(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path)
    {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The reverse of PercentEncode; false for a broken escape, in which case out holds only the part
// decoded so far and must not be used.
bool PercentDecode(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: in "%4" i + 2 is 2 and the size is 2, so it is
        // refused, while "%41" has size 3 and gives "A". Checking the digits first also keeps stoi
        // from throwing.
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return false;
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    // "%00" would decode to a zero byte, and a path handed on as a C string would end there and
    // name another file.
    return out.find('\0') == std::string::npos;
}

// The null test comes first, so callers may pass a list that is null and get false.
bool PathOf(LPCITEMIDLIST item, CString& path)
{
    return item && PathFromIdList(item, path);
}

// Needs the clipboard open. A successful SetClipboardData gives the block to the clipboard, so it
// is freed here only when it was not taken.
void SetClipboardBytes(UINT format, const void* data, size_t size)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!h)
        return;
    if (void* p = GlobalLock(h))
    {
        std::memcpy(p, data, size);
        GlobalUnlock(h);
    }
    if (!SetClipboardData(format, h))
        GlobalFree(h);
}

// Needs the clipboard open. The bytes are copied out because the block stays the clipboard's: it
// is not freed here and must not be used after CloseClipboard. The size is that of the block,
// which can be larger than what was written, so readers have to put up with trailing bytes.
bool GetClipboardBytes(UINT format, std::vector<BYTE>& out)
{
    HANDLE h = GetClipboardData(format);
    if (!h)
        return false;
    const SIZE_T size = GlobalSize(h);
    const void* p = GlobalLock(h);
    if (!p)
        return false;
    out.assign(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + size);
    GlobalUnlock(h);
    return true;
}

HRESULT PutOnClipboard(HWND owner, const std::vector<LPCITEMIDLIST>& items, bool cut, UINT flags)
{
    // The URIs are built before the clipboard is opened, so an item without a path makes the
    // command fail while the old contents are still there.
    std::string uris;
    for (LPCITEMIDLIST item : items)
    {
        CString path;
        if (!PathOf(item, path))
            return Fail(owner, flags, "An item to copy is not a file or folder.");
        uris += "file://" + PercentEncode(path.GetString()) + "\r\n";
    }
    if (!OpenClipboard(owner))
        return Fail(owner, flags, "The clipboard cannot be opened.");
    EmptyClipboard();
    const std::vector<BYTE> array = MakeIdListArray(items);
    SetClipboardBytes(RegisterClipboardFormat(CFSTR_SHELLIDLIST), array.data(), array.size());
    // A cut moves nothing yet: this value is the only difference from a copy, and
    // ReadClipboardItems turns it back into its cut flag.
    const DWORD effect = cut ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    SetClipboardBytes(RegisterClipboardFormat(CFSTR_PREFERREDDROPEFFECT), &effect, sizeof effect);
    SetClipboardBytes(RegisterClipboardFormat(CFSTR_URILIST), uris.data(), uris.size());
    CloseClipboard();
    return S_OK;
}

// Copies a file or a folder tree; links are copied as links, never followed.
bool CopyTree(const CString& from, const CString& to, std::error_code& ec)
{
    fs::copy(from.GetString(), to.GetString(), fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    return !ec;
}

// Declared ahead for ClearCompanionPlace. The default argument belongs to this declaration, and
// the definition must not repeat it.
bool MoveToTrash(const CString& path, CString& why, bool* noTrash = nullptr);

// Guards g_finder only while it is copied or replaced. The finder is called without the lock, so a
// slow one does not hold up other threads and it may itself call SetCompanionFinder.
std::mutex g_finderMutex;
CompanionFinder g_finder;

// For the file "a.jpg" and its companion "a.jpg.xmp" the suffix is ".xmp". Put behind the file's
// new path it gives the companion's new path: "b.jpg" leads to "b.jpg.xmp".
struct Companion
{
    CString path;
    CString suffix; // what follows the file's name in the companion's
};

// The companions of files for one command: the program's finder is asked once for each folder the
// command meets, however many of its files the command handles (a folder of thousands of images is
// listed once, not once for each). Only a file has companions, and only those the finder names
// that are what it says: files of the file's folder whose names begin with the file's name.
class CompanionLookup
{
public:
    // Takes a copy of the finder, so one command works with the same finder to its end even when
    // another is set meanwhile.
    CompanionLookup()
    {
        std::lock_guard lock(g_finderMutex);
        m_finder = g_finder;
    }

    // Has to be called while the file is still at path: once it has moved, is_regular_file fails
    // and the answer is empty. The folder's listing is kept from the first question and not
    // renewed, but each candidate is looked up on disk again, so one that has since gone is left
    // out.
    std::vector<Companion> Of(const CString& path)
    {
        std::vector<Companion> out;
        std::error_code ec;
        if (!m_finder || !fs::is_regular_file(path.GetString(), ec))
            return out;
        const CString folder = ParentOf(path);
        const CString name = BaseName(path);
        auto known = m_folders.find(folder);
        if (known == m_folders.end())
            known = m_folders.emplace(folder, m_finder(folder)).first;
        const auto files = known->second.find(name);
        if (files == known->second.end())
            return out;
        for (const CString& candidate : files->second)
        {
            // The candidate's name must be longer than the file's, otherwise a file could be its
            // own companion. It must also be a regular file itself: symlink_status does not follow
            // links, so a link is left out.
            const CString own = BaseName(candidate);
            if (ParentOf(candidate) != folder || own.GetLength() <= name.GetLength() ||
                own.Left(name.GetLength()) != name ||
                !fs::is_regular_file(fs::symlink_status(candidate.GetString(), ec)))
                continue;
            out.push_back({candidate, own.Mid(name.GetLength())});
        }
        return out;
    }

    // The paths among the items' that are companions of another of them: they go with their files.
    std::set<std::string> CarriedAlong(const std::vector<CString>& paths)
    {
        // With "a.jpg" and "a.jpg.xmp" both selected the set holds "a.jpg.xmp", and the caller
        // skips it as an item of its own. When only "a.jpg.xmp" is selected nothing carries it,
        // and it is handled like any other file.
        std::set<std::string> carried;
        for (const CString& path : paths)
            for (const Companion& c : Of(path))
                carried.insert(c.path.GetString());
        return carried;
    }

private:
    CompanionFinder m_finder;
    std::map<CString, std::map<CString, std::vector<CString>>> m_folders;
};

// Makes room for a companion: a file of that name belongs to no file here (the name of the file it
// would belong to was free) and goes to the trash.
bool ClearCompanionPlace(const CString& target, CString& why)
{
    // symlink_status also notices a dangling link in the way. No noTrash is passed on, so on a
    // disk without a trash the answer is false with the reason in why, and the file in the way
    // stays.
    std::error_code ec;
    return !fs::exists(fs::symlink_status(target.GetString(), ec)) || MoveToTrash(target, why);
}

// Moves a file, also across disks; false with errno or ec telling why.
bool MoveEntry(const CString& from, const CString& to, std::error_code& ec)
{
    // rename silently replaces a file that is already at the target, so callers must first pick a
    // free name or clear the place.
    if (::rename(from.GetString(), to.GetString()) == 0)
        return true;
    // Only EXDEV, a target on another disk, is worth a copy. For other errors errno holds the
    // reason and ec is left alone, which is why callers look at ec first and then at errno.
    if (errno != EXDEV)
        return false;
    // The source is removed only once the whole copy has succeeded; after a failed copy it is
    // still complete.
    fs::copy(from.GetString(), to.GetString(), fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec)
        return false;
    fs::remove_all(from.GetString(), ec);
    return true;
}

// Copies or moves a file's companions beside its copy (or its new place) `to`; what stayed behind
// is added to errors under the file's name.
void CarryCompanions(const std::vector<Companion>& companions, const CString& to, bool move, const CString& fileName,
                     CString& errors)
{
    for (const Companion& c : companions)
    {
        // The suffix goes behind the name the file really got: when "a.jpg" was copied as "a -
        // Copy.jpg", its companion becomes "a - Copy.jpg.xmp" and still matches.
        const CString target = to + c.suffix;
        CString why;
        std::error_code ec;
        // Cleared so that the message below cannot pick up an error from an earlier call.
        errno = 0;
        bool ok = ClearCompanionPlace(target, why);
        // The copy branch uses the comma operator: fs::copy runs first, then !ec becomes the
        // result.
        if (ok)
            ok = move ? MoveEntry(c.path, target, ec)
                      : (fs::copy(c.path.GetString(), target.GetString(), fs::copy_options::copy_symlinks, ec), !ec);
        if (!ok)
        {
            // A text from the trash comes first, since then no move or copy was tried; after it
            // the library's ec, and last errno from rename.
            if (why.IsEmpty())
                why = ec ? CString(ec.message().c_str()) : CString(std::strerror(errno));
            errors += "\n" + fileName + ": \"" + BaseName(c.path) + "\": " + why;
        }
    }
}

// Copies or moves items into the folder of target; what = "pasted" or "dropped", for the messages.
HRESULT Transfer(HWND owner, const std::vector<LPCITEMIDLIST>& lists, const CString& folder, bool cut, UINT flags,
                 const CString& what, int* done)
{
    // Two lists of trouble: errors for items that did not go at all, behind for companions that
    // stayed while their file went. One bad item does not stop the rest.
    CString errors, behind;
    *done = 0;
    std::vector<CString> paths;
    for (LPCITEMIDLIST list : lists)
        if (CString path; PathOf(list, path))
            paths.push_back(path);
    CompanionLookup lookup;
    // Worked out for the whole selection before anything moves, because the lookup needs the files
    // in their old places. It also makes the result independent of the order of the items.
    const std::set<std::string> carried = lookup.CarriedAlong(paths);
    for (LPCITEMIDLIST list : lists)
    {
        CString from;
        std::error_code ec;
        if (PathOf(list, from) && carried.count(from.GetString()))
            continue; // goes with its file
        if (!PathOf(list, from) || !fs::exists(fs::symlink_status(from.GetString(), ec)))
        {
            errors += "\n" + GetDisplayName(list) + ": it no longer exists.";
            continue;
        }
        // A folder cannot go into itself or below itself.
        if (folder == from || folder.Find(from + "/") == 0)
        {
            errors += "\n" + GetDisplayName(list) + ": the target folder lies inside it.";
            continue;
        }
        const CString name = BaseName(from);
        // Only a move is skipped here. A copy into the item's own folder goes on and gets a "-
        // Copy" name from FreeName.
        if (cut && ParentOf(from) == folder)
            continue; // moved onto itself: nothing to do
        const CString free = FreeName(folder, name);
        if (free.IsEmpty())
        {
            errors += "\n" + GetDisplayName(list) + ": no free name in the target folder.";
            continue;
        }
        const CString to = Join(folder, free);
        // Asked for before the move, after which the file would no longer be found at from.
        const std::vector<Companion> companions = lookup.Of(from);
        errno = 0;
        const bool ok = cut ? MoveEntry(from, to, ec) : CopyTree(from, to, ec);
        if (ok)
        {
            // Counts the items that went, without their companions; Paste uses it to decide
            // whether to empty the clipboard.
            ++*done;
            CarryCompanions(companions, to, cut, GetDisplayName(list), behind);
        }
        else
        {
            const std::string why = ec ? ec.message() : std::strerror(errno);
            errors += "\n" + GetDisplayName(list) + ": " + CString(why.c_str());
        }
    }
    // Either list alone makes the result a failure, although other items may well have arrived.
    // Both go into one message, so the user sees a single box.
    CString text;
    if (!errors.IsEmpty())
        text = "Some items could not be " + what + ":" + errors;
    if (!behind.IsEmpty())
        text += (text.IsEmpty() ? CString() : CString("\n\n")) +
                "Some files that belong to the items did not go with them:" + behind;
    return text.IsEmpty() ? S_OK : Fail(owner, flags, text);
}

HRESULT Paste(HWND owner, LPCITEMIDLIST target, UINT flags)
{
    CString folder;
    if (!PathOf(target, folder) || !(GetAttributes(target) & SFGAO_DROPTARGET))
        return Fail(owner, flags, "Items cannot be pasted here.");
    bool cut = false;
    int refused = 0;
    std::vector<LPITEMIDLIST> lists = ReadClipboardItems(&cut, &refused);
    // ReadClipboardItems hands over lists the caller must free. The holders do that on each return
    // below, while the plain pointers in lists stay usable until then.
    std::vector<ListPtr> held;
    for (LPITEMIDLIST l : lists)
        held.emplace_back(l);
    if (lists.empty())
        return Fail(owner, flags,
                    refused ? "The clipboard's items are not files or folders that can be pasted."
                            : "The clipboard holds nothing to paste.");
    // Stays 0 when nothing moved, and the clipboard then keeps its items for another try. After a
    // copy they stay as well, so they can be pasted again.
    int done = 0;
    const std::vector<LPCITEMIDLIST> from(lists.begin(), lists.end());
    const HRESULT hr = Transfer(owner, from, folder, cut, flags, "pasted", &done);
    // Moved items are gone from their place: the clipboard no longer names them.
    if (cut && done && OpenClipboard(owner))
    {
        EmptyClipboard();
        CloseClipboard();
    }
    return hr;
}

// Local time without a zone, 19 characters and a terminator, which fits the buffer.
std::string TrashDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The device of a path (links not followed), or of its nearest existing folder above it.
bool TrashDeviceOf(const CString& path, dev_t& device, bool follow)
{
    // With follow false only the first look is at the link itself, since deleting a link moves the
    // link and not its target. The folders above are followed because they decide where the entry
    // really lies. For a trash folder not yet made, the climb ends at the nearest folder that
    // exists, the disk it would be created on.
    CString at = path;
    for (;;)
    {
        struct stat info
        {
        };
        if ((follow ? ::stat(at.GetString(), &info) : ::lstat(at.GetString(), &info)) == 0)
        {
            device = info.st_dev;
            return true;
        }
        if (at == "/" || at.IsEmpty())
            return false;
        at = ParentOf(at);
        follow = true;
    }
}

// The top folder of the volume the item lies on: the highest folder above it on its device.
CString TrashVolumeTop(const CString& path, dev_t device)
{
    // For "/media/stick/dcim/a.jpg" with the stick mounted at "/media/stick": top starts as
    // "/media/stick/dcim", rises to "/media/stick" on the same device, and stops because "/media"
    // is on another one. The device must be the item's own, as TrashDeviceOf gave it.
    CString top = ParentOf(path);
    while (top != "/")
    {
        const CString up = ParentOf(top);
        struct stat info
        {
        };
        if (::stat(up.GetString(), &info) != 0 || info.st_dev != device)
            break;
        top = up;
    }
    return top;
}

// A trash folder of the user's own: made when missing (private), a real folder (not a link) that
// the user owns, with its "files" and "info" folders.
bool TrashFolderUsable(const CString& folder, bool make)
{
    // The result of mkdir is not needed: the folder usually exists already, and the lstat below
    // decides whether what is there will do. lstat does not follow links, so a link in the
    // folder's place is refused.
    if (make)
        ::mkdir(folder.GetString(), 0700);
    struct stat info
    {
    };
    if (::lstat(folder.GetString(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    // Both inner folders are made when missing, whatever make says. Write and search rights are
    // needed to add entries to them.
    for (const char* sub : {"/files", "/info"})
    {
        const CString inner = folder + sub;
        ::mkdir(inner.GetString(), 0700);
        if (::lstat(inner.GetString(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            ::access(inner.GetString(), W_OK | X_OK) != 0)
            return false;
    }
    return true;
}

// Where an item goes when it is deleted: the user's own trash when it lies on that trash's disk;
// else its volume's, "<top>/.Trash/<uid>" when the volume has a shared ".Trash" folder (sticky,
// no link), else "<top>/.Trash-<uid>". recordBase: the folder the record's path is relative to
// (empty: the path is absolute). False when the item's disk has no trash that can be used.
bool TrashFor(const CString& path, CString& trash, CString& recordBase)
{
    recordBase.Empty();
    dev_t item = 0, home = 0;
    const CString own = GetTrashFolder();
    if (!TrashDeviceOf(path, item, false))
        return false;
    // On the same device a plain rename can bring the item into the trash, with no copying. Errors
    // in making the folders are not reported here; they show in MoveToTrash when the record or the
    // item cannot be placed.
    if (TrashDeviceOf(own, home, true) && home == item)
    {
        std::error_code ec;
        fs::create_directories((own + "/files").GetString(), ec);
        fs::create_directories((own + "/info").GetString(), ec);
        trash = own;
        return true;
    }
    const CString top = TrashVolumeTop(path, item);
    const CString uid = std::to_string(::getuid()).c_str();
    const CString shared = Join(top, ".Trash");
    struct stat info
    {
    };
    // A shared ".Trash" is used only when it is a real folder with the sticky bit, under which
    // users cannot remove or rename each other's entries. If any of these tests fails, the user's
    // own ".Trash-<uid>" is tried next.
    if (::lstat(shared.GetString(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) &&
        TrashFolderUsable(shared + "/" + uid, true))
    {
        trash = shared + "/" + uid;
        recordBase = top;
        return true;
    }
    if (TrashFolderUsable(Join(top, ".Trash-" + uid), true))
    {
        trash = Join(top, ".Trash-" + uid);
        recordBase = top;
        return true;
    }
    return false;
}

// Moves one file or folder into its trash: the info record first, then the item. noTrash (when
// given) is set when the item's disk has no trash at all, so that the caller may offer to delete
// it for good.
bool MoveToTrash(const CString& path, CString& why, bool* noTrash)
{
    if (noTrash)
        *noTrash = false;
    CString trash, recordBase;
    if (!TrashFor(path, trash, recordBase))
    {
        if (noTrash)
            *noTrash = true;
        why = "The item's disk has no trash: nothing was deleted.";
        return false;
    }
    // A volume's trash names its items relative to the volume's top folder.
    std::string recorded = path.GetString();
    // Cuts off the top folder and the slash behind it: with "/media/stick" (12 characters) the
    // path "/media/stick/dcim/a.jpg" is taken from 13 on and gives "dcim/a.jpg". The root is
    // already a slash, so only 1 is cut there.
    if (!recordBase.IsEmpty())
        recorded = recorded.substr(recordBase == "/" ? 1 : static_cast<size_t>(recordBase.GetLength()) + 1);
    std::error_code ec;
    const CString name = BaseName(path);
    // The names tried are "a.jpg", "a.jpg.2", "a.jpg.3" and so on, with the number at the very
    // end.
    for (int n = 1; n < 10000; ++n)
    {
        CString trashName = name;
        if (n > 1)
            trashName.AppendFormat(".%d", n);
        const CString info = trash + "/info/" + trashName + ".trashinfo";
        // O_EXCL makes creating the record also reserve the name: when two programs delete files
        // of the same name at once, only one gets it and the other takes the next number.
        const int fd = ::open(info.GetString(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            why = "The trash cannot be reached: nothing was deleted.";
            return false;
        }
        const std::string record =
            "[Trash Info]\nPath=" + PercentEncode(recorded) + "\nDeletionDate=" + TrashDate() + "\n";
        // A short write counts as a failure, so the item is not moved with half a record.
        const bool written = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
        ::close(fd);
        const CString target = trash + "/files/" + trashName;
        // rename would replace a file already lying in the trash under this name, so the place is
        // looked at first.
        if (written && !fs::exists(fs::symlink_status(target.GetString(), ec)) &&
            ::rename(path.GetString(), target.GetString()) == 0)
            return true;
        // Saved at once, because close, unlink or the text functions below may change errno. The
        // record is then removed, or the trash would list an item that never came.
        const int error = errno;
        ::unlink(info.GetString());
        if (!written)
            why = "The trash cannot be reached: nothing was deleted.";
        else if (error == EXDEV)
            why = "The trash cannot be reached from the item's disk: nothing was deleted.";
        else
            why = CString("The item cannot be moved to the trash: ") + std::strerror(error);
        return false;
    }
    why = "The trash cannot be reached: nothing was deleted.";
    return false;
}

// Deletes a file or folder for good, the user having agreed.
bool DeleteForGood(const CString& path, CString& why)
{
    // remove_all takes a link away without touching its target, and a path that no longer exists
    // is not an error.
    std::error_code ec;
    fs::remove_all(path.GetString(), ec);
    if (!ec)
        return true;
    why = CString("It cannot be deleted: ") + ec.message().c_str();
    return false;
}

HRESULT Delete(HWND owner, const std::vector<LPCITEMIDLIST>& items, UINT flags)
{
    // All items are checked before the question is asked, so one that cannot be deleted stops the
    // command while nothing has been touched.
    std::vector<CString> paths;
    for (LPCITEMIDLIST item : items)
    {
        CString path;
        if (!PathOf(item, path) || !(GetAttributes(item) & SFGAO_CANDELETE))
            return Fail(owner, flags, "\"" + GetDisplayName(item) + "\" cannot be deleted.");
        paths.push_back(path);
    }
    // A companion chosen with its file goes with the file, and is not asked about or counted twice.
    CompanionLookup lookup;
    const std::set<std::string> carried = lookup.CarriedAlong(paths);
    // chosen and chosenPaths run in step: entry i of both is the same item, one for its name in
    // messages, the other for the disk.
    std::vector<LPCITEMIDLIST> chosen;
    std::vector<CString> chosenPaths;
    for (size_t i = 0; i < paths.size(); ++i)
        if (!carried.count(paths[i].GetString()))
        {
            chosen.push_back(items[i]);
            chosenPaths.push_back(paths[i]);
        }
    CString question;
    if (chosen.size() == 1)
        question = "Are you sure you want to move \"" + GetDisplayName(chosen[0]) + "\" to the trash?";
    else
        question.Format("Are you sure you want to move these %d items to the trash?", static_cast<int>(chosen.size()));
    // The program's own word on what deleting also drops.
    if (!t_deleteNote.IsEmpty())
        question += "\n\n" + t_deleteNote;
    // Declining is not an error: E_ABORT comes back without a message and with the error text
    // empty.
    if (!Confirm(owner, flags, question))
        return E_ABORT;
    CString stayed;
    bool declined = false;
    for (size_t i = 0; i < chosenPaths.size(); ++i)
    {
        // Looked up before the file goes, as Of needs it in its place.
        const std::vector<Companion> companions = lookup.Of(chosenPaths[i]);
        CString why;
        bool noTrash = false;
        bool forGood = false;
        // A failure other than a missing trash ends the command at once; items handled before it
        // stay in the trash. The text of stayed is added so that companions left behind so far are
        // still reported.
        if (!MoveToTrash(chosenPaths[i], why, &noTrash))
        {
            // A disk without a trash (a camera's card, a stick that cannot hold one): the item can
            // only be deleted for good, and only when the user says so; without a question nothing
            // goes.
            if (!noTrash || (flags & CMIC_MASK_FLAG_NO_UI))
                return Fail(owner, flags, "\"" + GetDisplayName(chosen[i]) + "\" was not deleted. " + why + stayed);
            if (::MessageBox(owner,
                             "\"" + GetDisplayName(chosen[i]) +
                                 "\" cannot be moved to the trash: its disk has none. Do you want to delete it for "
                                 "good?",
                             nullptr, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            {
                // Saying no spares only this item and its companions. The loop goes on with the
                // others, and the result at the end is E_ABORT.
                declined = true;
                continue;
            }
            if (!DeleteForGood(chosenPaths[i], why))
                return Fail(owner, flags, "\"" + GetDisplayName(chosen[i]) + "\" was not deleted. " + why + stayed);
            forGood = true;
        }
        // Companions go the way their file went, into the trash or away for good. One that cannot
        // go does not stop the rest and is reported at the end.
        for (const Companion& c : companions)
            if (forGood ? !DeleteForGood(c.path, why) : !MoveToTrash(c.path, why))
                stayed += "\n" + GetDisplayName(chosen[i]) + ": \"" + BaseName(c.path) + "\": " + why;
    }
    if (!stayed.IsEmpty())
        return Fail(owner, flags, "Some files that belong to the deleted items were not deleted:" + stayed);
    return declined ? E_ABORT : S_OK;
}

// The properties dialog: name, kind, size and dates of one item.
constexpr UINT kPropertiesDialog = 30690;
// All labels share this one id because nothing sets their text later; the value fields need ids of
// their own for SetDlgItemText.
constexpr UINT kStatic = static_cast<UINT>(IDC_STATIC);
enum
{
    IDC_PROP_NAME = 1001,
    IDC_PROP_KIND,
    IDC_PROP_LOCATION,
    IDC_PROP_SIZE,
    IDC_PROP_MODIFIED,
    IDC_PROP_ACCESSED
};

// Has to run before CPropertiesDialog is shown, which refers to the template only by its number.
// The once flag makes repeated calls harmless, also from several threads. Rows lie 14 units apart
// (9, 23, 37 ...); the values (60 + 163) and the button (173 + 50) both end at 223, leaving 7
// units to the right edge at 230.
void RegisterPropertiesDialog()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       afx::RegisterDialog(nullptr,
                                           afx::DialogTemplate{kPropertiesDialog,
                                                               "Properties",
                                                               0,
                                                               0,
                                                               230,
                                                               126,
                                                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                                               "MS Shell Dlg",
                                                               8,
                                                               {
                                                                   {"Static", kStatic, "Name:", 7, 9, 50, 8, 0},
                                                                   {"Static", IDC_PROP_NAME, "", 60, 9, 163, 8, 0},
                                                                   {"Static", kStatic, "Kind:", 7, 23, 50, 8, 0},
                                                                   {"Static", IDC_PROP_KIND, "", 60, 23, 163, 8, 0},
                                                                   {"Static", kStatic, "Location:", 7, 37, 50, 8, 0},
                                                                   {"Static", IDC_PROP_LOCATION, "", 60, 37, 163, 8, 0},
                                                                   {"Static", kStatic, "Size:", 7, 51, 50, 8, 0},
                                                                   {"Static", IDC_PROP_SIZE, "", 60, 51, 163, 8, 0},
                                                                   {"Static", kStatic, "Modified:", 7, 65, 50, 8, 0},
                                                                   {"Static", IDC_PROP_MODIFIED, "", 60, 65, 163, 8, 0},
                                                                   {"Static", kStatic, "Accessed:", 7, 79, 50, 8, 0},
                                                                   {"Static", IDC_PROP_ACCESSED, "", 60, 79, 163, 8, 0},
                                                                   {"Button", IDOK, "OK", 173, 105, 50, 14,
                                                                    WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                                               }});
                   });
}

// Whole seconds in local time; the nanoseconds are dropped.
CString DateText(const timespec& when)
{
    std::tm local{};
    localtime_r(&when.tv_sec, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// 1023 gives "1023 bytes" and 1536 gives "1.5 KB (1536 bytes)". Larger sizes stay in KB, so
// 1048576 reads "1024.0 KB (1048576 bytes)".
CString SizeText(unsigned long long bytes)
{
    CString text;
    if (bytes < 1024)
        text.Format("%llu bytes", bytes);
    else
        text.Format("%.1f KB (%llu bytes)", static_cast<double>(bytes) / 1024.0, bytes);
    return text;
}

// Shows a snapshot: path and stat data are copied when it is built, so size and dates all come
// from one moment. The item list is only pointed to and must live until the dialog has closed,
// which holds while it runs modally inside Properties.
class CPropertiesDialog : public CDialog
{
public:
    CPropertiesDialog(LPCITEMIDLIST item, const CString& path, const struct stat& info, CWnd* parent)
        : CDialog(kPropertiesDialog, parent), m_item(item), m_path(path), m_info(info)
    {
    }

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        SetWindowText(GetDisplayName(m_item) + " Properties");
        SetDlgItemText(IDC_PROP_NAME, GetDisplayName(m_item));
        // The kind comes from the name alone: "photo.jpg" gives "JPG File", while "README" and
        // ".profile", whose only dot is the first character, stay "File".
        CString kind = "File";
        if (S_ISDIR(m_info.st_mode))
            kind = "Folder";
        else
        {
            const CString name = BaseName(m_path);
            const int dot = name.ReverseFind('.');
            if (dot > 0)
            {
                CString ext = name.Mid(dot + 1);
                ext.MakeUpper();
                kind = ext + " File";
            }
        }
        SetDlgItemText(IDC_PROP_KIND, kind);
        SetDlgItemText(IDC_PROP_LOCATION, ParentOf(m_path));
        // A folder's st_size is the size of the directory entry itself and not of what it holds,
        // so the field is left empty.
        SetDlgItemText(IDC_PROP_SIZE, S_ISDIR(m_info.st_mode) ? CString("") : SizeText(m_info.st_size));
        SetDlgItemText(IDC_PROP_MODIFIED, DateText(m_info.st_mtim));
        SetDlgItemText(IDC_PROP_ACCESSED, DateText(m_info.st_atim));
        return TRUE;
    }

private:
    LPCITEMIDLIST m_item;
    CString m_path;
    struct stat m_info;
};

HRESULT Properties(HWND owner, LPCITEMIDLIST item, UINT flags)
{
    CString path;
    struct stat info
    {
    };
    // stat follows links, so for a link the kind, size and dates are those of its target.
    if (!PathOf(item, path) || ::stat(path.GetString(), &info) != 0)
        return Fail(owner, flags, "\"" + GetDisplayName(item) + "\" no longer exists.");
    RegisterPropertiesDialog();
    CPropertiesDialog dialog(item, path, info, owner ? CWnd::FromHandle(owner) : nullptr);
    dialog.DoModal();
    return S_OK;
}

HRESULT Open(HWND owner, const std::vector<LPCITEMIDLIST>& items, UINT flags)
{
    // Items are opened one after another and the first failure ends the command; those opened
    // before it stay open. By ShellExecute's convention answers up to 32 are errors.
    for (LPCITEMIDLIST item : items)
    {
        CString path;
        if (!PathOf(item, path))
            return Fail(owner, flags, "\"" + GetDisplayName(item) + "\" cannot be opened.");
        if (reinterpret_cast<intptr_t>(ShellExecute(owner, "open", path, nullptr, nullptr, SW_SHOWNORMAL)) <= 32)
            return Fail(owner, flags, "\"" + GetDisplayName(item) + "\" cannot be opened.");
    }
    return S_OK;
}
} // namespace

HRESULT InvokeVerb(HWND owner, const std::vector<LPCITEMIDLIST>& items, const CString& verb, UINT flags)
{
    // Cleared before the arguments are checked, so even an E_INVALIDARG does not leave an older
    // command's text behind.
    t_lastError.Empty();
    if (items.empty())
        return E_INVALIDARG;
    // Checked once here for all commands, which hand the items to functions such as GetDisplayName
    // without looking for null again.
    for (LPCITEMIDLIST item : items)
        if (!item)
            return E_INVALIDARG;
    if (verb.CompareNoCase("open") == 0)
        return Open(owner, items, flags);
    if (verb.CompareNoCase("copy") == 0 || verb.CompareNoCase("cut") == 0)
    {
        const bool cut = verb.CompareNoCase("cut") == 0;
        // The whole selection is checked before the clipboard is touched: either all items go on
        // it or its old contents stay.
        for (LPCITEMIDLIST item : items)
            if (!(GetAttributes(item) & (cut ? SFGAO_CANMOVE : SFGAO_CANCOPY)))
                return Fail(owner, flags, "\"" + GetDisplayName(item) + "\" cannot be " + (cut ? "moved." : "copied."));
        return PutOnClipboard(owner, items, cut, flags);
    }
    // For paste the item is the folder to paste into; what is pasted comes from the clipboard.
    if (verb.CompareNoCase("paste") == 0)
        return items.size() == 1 ? Paste(owner, items[0], flags) : E_INVALIDARG;
    if (verb.CompareNoCase("delete") == 0)
        return Delete(owner, items, flags);
    if (verb.CompareNoCase("properties") == 0)
        return items.size() == 1 ? Properties(owner, items[0], flags) : E_INVALIDARG;
    return E_INVALIDARG;
}

HRESULT DropItems(HWND owner, const std::vector<LPCITEMIDLIST>& items, LPCITEMIDLIST target, bool move, UINT flags)
{
    // Same start as InvokeVerb, as this is an entry of its own. The lists stay the caller's;
    // Transfer only reads them.
    t_lastError.Empty();
    if (items.empty() || !target || std::find(items.begin(), items.end(), nullptr) != items.end())
        return E_INVALIDARG;
    CString folder;
    if (!PathOf(target, folder) || !(GetAttributes(target) & SFGAO_DROPTARGET))
        return Fail(owner, flags, "Items cannot be dropped here.");
    // One item that may not be moved or copied stops the drop before anything happens, whereas
    // trouble during Transfer costs only the item concerned.
    for (LPCITEMIDLIST item : items)
        if (!(GetAttributes(item) & (move ? SFGAO_CANMOVE : SFGAO_CANCOPY)))
            return Fail(owner, flags, "\"" + GetDisplayName(item) + "\" cannot be " + (move ? "moved." : "copied."));
    int done = 0;
    return Transfer(owner, items, folder, move, flags, "dropped", &done);
}

HRESULT RenameItem(HWND owner, LPCITEMIDLIST item, const CString& newName, LPITEMIDLIST* newItem, UINT flags)
{
    t_lastError.Empty();
    // Set first, so that newItem is null on each way out except a completed rename.
    if (newItem)
        *newItem = nullptr;
    CString path;
    if (!PathOf(item, path) || !(GetAttributes(item) & SFGAO_CANRENAME))
        return Fail(owner, flags, "\"" + GetDisplayName(item) + "\" cannot be renamed.");
    const std::string name = newName.GetString();
    // With a slash the new name would move the item into another folder; "." and ".." name folders
    // that already exist.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return Fail(owner, flags, "A file name cannot be empty, \".\", \"..\" or hold a slash.");
    const CString to = Join(ParentOf(path), newName);
    // An unchanged name succeeds without touching the disk, and newItem stays null.
    if (to == path)
        return S_OK;
    // rename would replace an existing file without a word, so a taken name is refused here; a
    // dangling link counts as taken too.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to.GetString(), ec)))
        return Fail(owner, flags, "There is already an item named \"" + newName + "\" here.");
    // A file whose extension changes or goes may no longer open with what opened it: asked first.
    if (!fs::is_directory(path.GetString(), ec))
    {
        const std::string before = fs::path(path.GetString()).extension().string();
        const std::string after = fs::path(name).extension().string();
        // Case does not matter, so "a.jpg" to "a.JPG" is not asked about, and neither is giving an
        // extension to a file that had none. "a.jpg" to "a" is asked, because after is then empty.
        if (!before.empty() && CString(before.c_str()).CompareNoCase(after.c_str()) != 0 &&
            !Confirm(owner, flags,
                     "If the extension of \"" + BaseName(path) +
                         "\" changes, the file may no longer open.\n\n"
                         "Rename it to \"" +
                         newName + "\" anyway?"))
            return E_ABORT; // the user kept the name
    }
    // Has to come before the rename, since Of finds nothing once the file has left path. The
    // suffixes kept here are enough for the new names and for the way back.
    const std::vector<Companion> companions = CompanionLookup().Of(path);
    if (::rename(path.GetString(), to.GetString()) != 0)
        return Fail(owner, flags, "\"" + GetDisplayName(item) + "\" cannot be renamed: " + std::strerror(errno));
    // The companions take the new name too; when one cannot, the file and those renamed so far get
    // their old names back, so that nothing is parted from its file.
    for (size_t i = 0; i < companions.size(); ++i)
    {
        const CString target = to + companions[i].suffix;
        CString why;
        errno = 0;
        if (ClearCompanionPlace(target, why) && ::rename(companions[i].path.GetString(), target.GetString()) == 0)
            continue;
        if (why.IsEmpty())
            why = std::strerror(errno);
        // Only the companions before i have new names. If the third fails (i is 2), numbers 0 and
        // 1 go back and then the file itself; the failed one never left its place.
        for (size_t back = 0; back < i; ++back)
            ::rename((to + companions[back].suffix).GetString(), companions[back].path.GetString());
        ::rename(to.GetString(), path.GetString());
        return Fail(owner, flags,
                    "\"" + GetDisplayName(item) + "\" cannot be renamed: its file \"" + BaseName(companions[i].path) +
                        "\" cannot take the new name (" + why + ").");
    }
    if (newItem)
        *newItem = ILCreateFromPath(to);
    return S_OK;
}

void SetCompanionFinder(CompanionFinder finder)
{
    // Lookups already made keep the finder they copied, so a change takes effect with the next
    // command. An empty function means that no file has companions.
    std::lock_guard lock(g_finderMutex);
    g_finder = std::move(finder);
}

CString GetLastVerbError()
{
    return t_lastError;
}

// The earlier note is kept and put back by the destructor, so notes can be nested. They must end
// in reverse order and on the thread that made them, as the note is thread-local.
ScopedDeleteNote::ScopedDeleteNote(const CString& note) : m_before(t_deleteNote)
{
    t_deleteNote = note;
}

ScopedDeleteNote::~ScopedDeleteNote()
{
    t_deleteNote = m_before;
}

std::vector<BYTE> MakeIdListArray(const std::vector<LPCITEMIDLIST>& items)
{
    // count, offsets of the parent and each item, the parent (the desktop, an empty list), the items.
    const UINT count = static_cast<UINT>(items.size());
    // The header takes 4 * (count + 2) bytes. For two items that is 16: the parent list lies at 16
    // and takes 2 bytes, the first item lies at 18, and if it is 20 bytes long the second lies at
    // 38.
    std::vector<BYTE> out(sizeof(UINT) * (count + 2), 0);
    // Asks for out.data() on each call because the vector moves its storage as it grows; a pointer
    // kept from before would dangle.
    auto put = [&out](size_t at, UINT value) { std::memcpy(out.data() + at, &value, sizeof value); };
    put(0, count);
    put(sizeof(UINT), static_cast<UINT>(out.size()));
    out.push_back(0);
    out.push_back(0);
    for (UINT i = 0; i < count; ++i)
    {
        // The offset is the size before the item is added, so it has to be written before the
        // insert.
        put(sizeof(UINT) * (i + 2), static_cast<UINT>(out.size()));
        const BYTE* bytes = reinterpret_cast<const BYTE*>(items[i]);
        out.insert(out.end(), bytes, bytes + ILGetSize(items[i]));
    }
    return out;
}

// Reads the layout of MakeIdListArray from bytes that may come from any program, so each number is
// checked before it is used. On success the caller owns the lists and frees them with ILFree; on
// failure items is empty.
bool ParseIdListArray(const void* data, size_t size, std::vector<LPITEMIDLIST>& items)
{
    items.clear();
    const auto* bytes = static_cast<const BYTE*>(data);
    if (!bytes || size < sizeof(UINT) * 2)
        return false;
    UINT count = 0;
    std::memcpy(&count, bytes, sizeof count);
    // The header for count items must fit in the data: 3 items need 20 bytes. The sum is done in
    // size_t, so a huge count cannot wrap around and pass.
    if (count == 0 || count > 100000 || (static_cast<size_t>(count) + 2) * sizeof(UINT) > size)
        return false;
    // Index 0 is the parent and 1 to count are the items, with offsets right behind the count at 4
    // * (index + 1). CheckIdList gets only the bytes left after the offset, so a list cannot run
    // past the end of the data.
    const auto listAt = [&](UINT index, size_t& length) -> const BYTE*
    {
        UINT offset = 0;
        std::memcpy(&offset, bytes + sizeof(UINT) * (index + 1), sizeof offset);
        if (offset >= size)
            return nullptr;
        length = CheckIdList(bytes + offset, size - offset);
        return length ? bytes + offset : nullptr;
    };
    size_t parentLength = 0;
    const BYTE* parent = listAt(0, parentLength);
    if (!parent)
        return false;
    for (UINT i = 1; i <= count; ++i)
    {
        size_t length = 0;
        const BYTE* child = listAt(i, length);
        // Each length includes its 2-byte terminator and the joined list needs only one: a parent
        // of 22 and a child of 12 bytes make 32.
        if (!child || parentLength + length - 2 > kMaxIdListBytes)
        {
            // All or nothing: the lists joined so far are freed, so the caller has nothing to
            // clean up after false.
            for (LPITEMIDLIST l : items)
                ILFree(l);
            items.clear();
            return false;
        }
        items.push_back(ILCombine(reinterpret_cast<LPCITEMIDLIST>(parent), reinterpret_cast<LPCITEMIDLIST>(child)));
    }
    return true;
}

// The caller owns the returned lists. Lines that cannot be used are counted in refused and
// skipped, so the good ones still come through; empty lines and comments are not counted.
std::vector<LPITEMIDLIST> ParseUriList(const void* data, size_t size, int* refused)
{
    std::vector<LPITEMIDLIST> items;
    if (refused)
        *refused = 0;
    if (!data)
        return items;
    // Another program's file list: local file URIs only, one a line, '#' lines are comments.
    const std::string text(static_cast<const char*>(data), size);
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Lines may end in CR LF, and a clipboard block can carry zero bytes behind its text;
        // either would otherwise become part of the file name.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0'))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::string path;
        const std::string local = "file://";
        std::string rest = line.compare(0, local.size(), local) == 0 ? line.substr(local.size()) : std::string();
        if (rest.compare(0, 9, "localhost") == 0)
            rest = rest.substr(9);
        LPITEMIDLIST list = nullptr;
        // ILCreateFromPath gives null for a path that does not exist, so such a line is counted as
        // refused too.
        if (!rest.empty() && rest[0] == '/' && PercentDecode(rest, path))
            list = ILCreateFromPath(path.c_str());
        if (list)
            items.push_back(list);
        else if (refused)
            ++*refused;
    }
    return items;
}

bool ClipboardHasItems()
{
    // Only asks whether the formats are there, without opening the clipboard or reading data.
    // ReadClipboardItems may still come back with nothing.
    return IsClipboardFormatAvailable(RegisterClipboardFormat(CFSTR_SHELLIDLIST)) ||
           IsClipboardFormatAvailable(RegisterClipboardFormat(CFSTR_URILIST));
}

std::vector<LPITEMIDLIST> ReadClipboardItems(bool* cut, int* refused)
{
    std::vector<LPITEMIDLIST> items;
    if (cut)
        *cut = false;
    if (refused)
        *refused = 0;
    // From here on there is no return before CloseClipboard; one added in between would keep the
    // clipboard locked for other programs.
    if (!OpenClipboard(nullptr))
        return items;
    std::vector<BYTE> bytes;
    if (GetClipboardBytes(RegisterClipboardFormat(CFSTR_SHELLIDLIST), bytes))
    {
        // When an item-ID array is present it alone counts: a broken one is reported as one
        // refusal, and the URI list is not tried in its place.
        if (!ParseIdListArray(bytes.data(), bytes.size(), items) && refused)
            ++*refused;
        std::vector<BYTE> effect;
        // It is a cut only when the effect has the move bit and not the copy bit; without the
        // format, or with too few bytes, it stays a copy. A URI list is treated as a copy as well.
        if (cut && GetClipboardBytes(RegisterClipboardFormat(CFSTR_PREFERREDDROPEFFECT), effect) &&
            effect.size() >= sizeof(DWORD))
        {
            DWORD value = 0;
            std::memcpy(&value, effect.data(), sizeof value);
            *cut = (value & DROPEFFECT_MOVE) != 0 && !(value & DROPEFFECT_COPY);
        }
    }
    else if (GetClipboardBytes(RegisterClipboardFormat(CFSTR_URILIST), bytes))
        items = ParseUriList(bytes.data(), bytes.size(), refused);
    CloseClipboard();
    return items;
}

CString GetTrashFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, since it would make the trash depend on the current
    // folder. Nothing is created here; TrashFor makes the folders when they are needed.
    if (data && *data == '/')
        return CString(data) + "/Trash";
    const char* home = std::getenv("HOME");
    return CString(home && *home ? home : "") + "/.local/share/Trash";
}
} // namespace quarnet::shell
