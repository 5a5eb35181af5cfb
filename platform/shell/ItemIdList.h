#pragma once
// Item-ID lists over the file system. A list is a run of items, each a 16-bit little-endian byte
// count (counting the count itself) followed by its bytes, ended by a zero count. The empty list
// is the desktop, the root of the namespace; the desktop holds three folders: the home folder,
// the user's documents (under QUARNET_ROOT) and the file-system root. Below those, each item is
// one file or folder by its name on disk:
//
//     desktop child   [count][0x1F][which: 'H' home, 'D' documents, 'R' file-system root]
//     folder, file    [count][0x31 folder | 0x32 file][name bytes, no terminator]
//
// Lists that come from outside (documents, files, the clipboard) are checked with
// quarnet::shell::CheckIdList before any other function sees them.

#include "win/String.h"
#include "win/Types.h"

#include <cstddef>

#pragma pack(push, 1)
struct SHITEMID
{
    USHORT cb;
    BYTE abID[1];
};
struct ITEMIDLIST
{
    SHITEMID mkid;
};
#pragma pack(pop)
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCUIDLIST_RELATIVE;

#define CSIDL_DESKTOP 0x0000
#ifndef CSIDL_PERSONAL
#define CSIDL_PERSONAL 0x0005
#endif

// Shell attributes of an item.
#define SFGAO_CANCOPY 0x00000001u
#define SFGAO_CANMOVE 0x00000002u
#define SFGAO_CANRENAME 0x00000010u
#define SFGAO_CANDELETE 0x00000020u
#define SFGAO_HASPROPSHEET 0x00000040u
#define SFGAO_DROPTARGET 0x00000100u
#define SFGAO_FOLDER 0x20000000u
#define SFGAO_FILESYSTEM 0x40000000u

// The byte size of the list with its terminator; 2 for the empty list and for null.
UINT ILGetSize(LPCITEMIDLIST pidl);
// The item after this one; null at the terminator.
LPITEMIDLIST ILGetNext(LPCITEMIDLIST pidl);
// The last item of the list (the terminator itself for the empty list).
LPITEMIDLIST ILFindLastID(LPCITEMIDLIST pidl);
// Drops the last item in place; FALSE for the empty list.
BOOL ILRemoveLastID(LPITEMIDLIST pidl);
// A copy freed with ILFree; null for null.
LPITEMIDLIST ILClone(LPCITEMIDLIST pidl);
// The first item alone, as a list.
LPITEMIDLIST ILCloneFirst(LPCITEMIDLIST pidl);
// pidl1 followed by pidl2, as a new list.
LPITEMIDLIST ILCombine(LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2);
void ILFree(LPITEMIDLIST pidl);
// Byte-equal lists.
BOOL ILIsEqual(LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2);
// pidl1 is a leading part of pidl2 (fImmediate: exactly one item shorter).
BOOL ILIsParent(LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2, BOOL fImmediate);
// The part of pidlChild below pidlParent (pointing into pidlChild), null when it is not below.
LPITEMIDLIST ILFindChild(LPCITEMIDLIST pidlParent, LPCITEMIDLIST pidlChild);

// The list of an existing file or folder; null when the path does not name one.
LPITEMIDLIST ILCreateFromPath(LPCTSTR path);
// The desktop (0) and the documents folder (5).
HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* ppidl);
// The file-system path (MAX_PATH characters); FALSE for the desktop or a list that names nothing
// on disk by its form (the item itself need not exist).
BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, LPSTR path);

namespace quarnet::shell
{
// Largest list taken from outside, in bytes with the terminator.
constexpr size_t kMaxIdListBytes = 0x10000;

// The byte size (with the terminator) of the list at the start of data when every item's count
// lies within size, each item holds at least its kind byte, a terminator follows and the whole
// stays under kMaxIdListBytes; 0 otherwise. Only the structure is checked: binding checks names.
size_t CheckIdList(const void* data, size_t size);

// The path of a list, as SHGetPathFromIDList but without a length limit; false with an error text
// for a list that names no file-system place (bad names such as "..", a slash, a wrong kind).
bool PathFromIdList(LPCITEMIDLIST pidl, CString& path, CString* error = nullptr);

// The item's shell attributes (SFGAO_ bits), from what the disk says now; 0 for a vanished item.
ULONG GetAttributes(LPCITEMIDLIST pidl);

// The name shown for the last item of a list: the file's name, with bytes that are not UTF-8
// written as \xNN; "Desktop", "Home", "Documents", "File System" for the namespace's own folders.
CString GetDisplayName(LPCITEMIDLIST pidl);
// The name on disk of the last item (bytes as stored); empty for the desktop.
CString GetSystemName(LPCITEMIDLIST pidl);
// True for folders (and the desktop).
bool IsFolder(LPCITEMIDLIST pidl);
} // namespace quarnet::shell
