#pragma once
// The names in one folder, read with one listing and compared as names before any file is asked
// about, for the files that belong beside an image (its collection, its voice comment, its
// photos). A listing is kept while the folder stays the same: adding, removing or renaming an entry
// gives the folder new times, so the next question reads it anew. A folder changed too recently
// for its times to tell a later change is read anew for every question.

#include "win/String.h"

#include <memory>
#include <string>
#include <vector>

namespace quarnet
{

class FolderNames
{
public:
    // The names of the folder (empty or "." the current one), from the listing kept for it or a
    // new one; null when the folder cannot be read.
    static std::shared_ptr<const FolderNames> Of(const CString& folder);

    // The name of the entry called name as the platform's file search finds it: the name as
    // written, else the first name, in name order, that equals it without regard to letter case;
    // empty when there is none. Folders are entries as well.
    CString FindNoCase(const CString& name) const;
    // The names whose base title (the name without its extension and without an attached tag
    // "_{{tag}}") equals the given one, both compared in upper case (every character, not only
    // the ASCII ones), in name order.
    std::vector<CString> WithBaseTitle(const CString& baseTitle) const;

    size_t GetCount() const { return m_names.size(); }

    explicit FolderNames(std::vector<std::string> names);

private:
    std::vector<std::string> m_names; // as the folder returned them
};

// The listings kept, and the bytes their names take, for tests.
size_t KeptFolderListings(size_t* bytes = nullptr);

} // namespace quarnet
