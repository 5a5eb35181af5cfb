#pragma once
// The verbs of the shell's context menu on file-system items: "open", "copy", "cut", "paste",
// "delete" (into the desktop's trash), "rename" and "properties". Verbs act only on the item-ID
// lists they are given. Copy and cut put the items on the clipboard as "Shell IDList Array" and,
// for other programs, as text/uri-list; paste reads either and refuses lists that do not check.
// Failures are shown in a message box (unless CMIC_MASK_FLAG_NO_UI) and kept as the thread's
// last verb error.

#include "shell/ItemIdList.h"

#include <functional>
#include <map>
#include <vector>

#define CMIC_MASK_FLAG_NO_UI 0x00000400u

// The clipboard formats of copied shell items.
#define CFSTR_SHELLIDLIST "Shell IDList Array"
#define CFSTR_PREFERREDDROPEFFECT "Preferred DropEffect"
#define CFSTR_URILIST "text/uri-list"
#define DROPEFFECT_COPY 1u
#define DROPEFFECT_MOVE 2u

namespace quarnet::shell
{
// Runs a verb on items. "paste" takes one item, the folder to paste into. E_INVALIDARG for an
// unknown verb or a wrong item count; E_ABORT when the user declined; E_FAIL with the error.
HRESULT InvokeVerb(HWND owner, const std::vector<LPCITEMIDLIST>& items, const CString& verb, UINT flags = 0);

// Copies (move: moves) dropped items into the folder target, as a paste does but without the
// clipboard, which keeps what the user put there.
HRESULT DropItems(HWND owner, const std::vector<LPCITEMIDLIST>& items, LPCITEMIDLIST target, bool move, UINT flags = 0);

// Renames an item in its folder; newItem (when given) receives the item's new list.
HRESULT RenameItem(HWND owner, LPCITEMIDLIST item, const CString& newName, LPITEMIDLIST* newItem = nullptr,
                   UINT flags = 0);

// Files that belong to a file and go wherever it goes, as a program's own data kept beside it and
// named after it ("<name><suffix>" in the same folder). Copying, moving (paste, drop), renaming and deleting a file
// carry its companions, which keep their suffixes after the file's new name; a companion's name already taken in the
// target belongs to no file there and goes to the trash first. A companion chosen together with its file goes once,
// with the file. None unless a program sets a finder (null: none). The finder answers for a whole folder, from one
// reading of it: the companions' paths by the name of the file they belong to. A verb asks it once for each folder it
// acts in.
using CompanionFinder = std::function<std::map<CString, std::vector<CString>>(const CString& folder)>;
void SetCompanionFinder(CompanionFinder finder);

// The text of the last failed verb on this thread.
CString GetLastVerbError();

// While it lives, the delete questions of this thread end with the note (a program's word on what
// deleting the items also drops, such as their unsaved changes); empty: none.
class ScopedDeleteNote
{
public:
    explicit ScopedDeleteNote(const CString& note);
    ~ScopedDeleteNote();
    ScopedDeleteNote(const ScopedDeleteNote&) = delete;
    ScopedDeleteNote& operator=(const ScopedDeleteNote&) = delete;

private:
    CString m_before;
};

// Whether the clipboard holds items to paste (a shell item list or file URIs).
bool ClipboardHasItems();

// The items on the clipboard as absolute lists (freed with ILFree), and whether they were cut.
// Lists that do not check and URIs that are not local files are left out and counted in refused.
std::vector<LPITEMIDLIST> ReadClipboardItems(bool* cut = nullptr, int* refused = nullptr);

// The bytes of a "Shell IDList Array" of absolute lists (the parent is the desktop), and its reader:
// every offset and list is checked; false for a malformed array.
std::vector<BYTE> MakeIdListArray(const std::vector<LPCITEMIDLIST>& items);
bool ParseIdListArray(const void* data, size_t size, std::vector<LPITEMIDLIST>& items);

// The items of a text/uri-list (another program's file list, as on the clipboard or in a drop):
// local file URIs of existing items; other lines, but comments, are counted in refused.
std::vector<LPITEMIDLIST> ParseUriList(const void* data, size_t size, int* refused = nullptr);

// The trash folder of the desktop: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
CString GetTrashFolder();
} // namespace quarnet::shell
