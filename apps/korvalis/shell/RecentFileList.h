#pragma once
// The program's own recent-file list (profile section "Recent File List", values "File1" to
// "File8", names shown up to 45 characters), which replaces the framework's. Besides ordinary
// entries (one full path) it keeps multi-file entries for images opened together as one set:
// "folder;name;name", the folder without a trailing separator. A file of another folder stays
// in the entry as its full path. The File menu shows such an entry as its first file followed
// by ",...[N]", N the number of files.

#include "afx/RecentFileList.h"

#include <vector>

namespace quarnet
{
class RecentFileList : public CRecentFileList
{
public:
    static constexpr int kSize = 8;
    static constexpr int kDisplayLength = 45;
    RecentFileList();

    // A text of several paths joined by ";" becomes a multi-file entry; a single path (or a text
    // that names an existing file, ";" and all) goes through the framework's addition.
    void Add(LPCTSTR lpszPathName) override;
    void Add(LPCTSTR lpszPathName, LPCTSTR lpszAppID) override;
    BOOL GetDisplayName(CString& strName, int nIndex, LPCTSTR lpszCurDir, int nCurDir,
                        BOOL bAtLeastName = TRUE) const override;

    // Puts the entry made of the paths at the top; paths that cannot be made full are left out,
    // and when none can, nothing is added.
    void AddMultiple(const std::vector<CString>& paths);
    // Whether the index lies inside the list and its entry is a multi-file entry.
    bool IsMultiEntry(int nIndex) const;
    // The files of an entry, each a full path: an ordinary entry gives itself, a multi-file
    // entry its files in order (empty parts of a hand-edited entry are skipped).
    std::vector<CString> GetEntryFiles(int nIndex) const;

private:
    // An entry holding ";" that is not one existing file.
    static bool IsMultiText(const CString& entry);
};
} // namespace quarnet
