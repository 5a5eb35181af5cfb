/*
 * Stores which files of a folder belong together, as one master with its members, in a small text
 * file inside that folder. Each line is a group: the master's name, then the members', separated
 * by tabs. Nothing is cached: every change reads the whole file, edits the list in memory and
 * writes it back, or removes the file when no group is left. Find returns a COvItemGroup as a
 * snapshot of one group, less the files that no longer exist. The last functions recognise a stack
 * folder by its marker file and collect the measurement images below it.
 */
#include "ovlogic_desk/OvItemGroup.h"

#include "win/RegularFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace quarnet
{
const char* const kGroupsFileName = ".ovgroups";
const char* const kStackMarkerName = ".ovstack";

namespace
{
namespace fs = std::filesystem;

// A groups file larger than this is not one the organiser wrote; it is taken as holding none.
constexpr std::uintmax_t kMaxGroupsFileSize = 4u << 20;

// Names are bare file names within the folder; the master is not repeated among the members.
struct Group
{
    std::string master;
    std::vector<std::string> members;
};

fs::path GroupsFile(const CString& folder)
{
    return fs::path(folder.GetString()) / kGroupsFileName;
}

// Tabs and line ends are the file's separators, and a slash would point outside the folder, so a
// name with one of them cannot be stored.
bool IsUsableName(const std::string& name)
{
    return !name.empty() && name.find_first_of("\t\r\n/") == std::string::npos;
}

// The folder's groups as written; lines that are no group (one name, empty names) are skipped.
std::vector<Group> ReadGroups(const CString& folder)
{
    std::vector<Group> groups;
    // A regular file only, and the open never waits (a FIFO under the groups file's name).
    std::string text;
    int error = 0;
    // A missing or unreadable file counts as a folder without groups, not as an error.
    if (!win::ReadRegularFile(CString(GroupsFile(folder).c_str()), kMaxGroupsFileSize, text, error))
        return groups;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        // Lets a file with CR LF line ends be read as well; the CR would otherwise stick to the
        // last name.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> names;
        std::istringstream fields(line);
        std::string name;
        // Empty and repeated names are dropped: the fields a, b, a, empty, c give the master a
        // with the members b and c.
        while (std::getline(fields, name, '\t'))
            if (IsUsableName(name) && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        // A line skipped here is also gone from the file after the next change, since WriteGroups
        // writes only what was read.
        if (names.size() < 2)
            continue;
        groups.push_back({names.front(), std::vector<std::string>(names.begin() + 1, names.end())});
    }
    return groups;
}

// Written beside and then renamed over the old file, so that a failed write leaves the groups as
// they were; no groups left removes the file.
bool WriteGroups(const CString& folder, const std::vector<Group>& groups)
{
    std::error_code error;
    const fs::path file = GroupsFile(folder);
    if (groups.empty())
    {
        // Removing a file that is not there sets no error, so having nothing to remove counts as
        // success.
        fs::remove(file, error);
        return !error;
    }
    // Kept in the same folder, so the rename stays within one file system and replaces the old
    // file in one step.
    const fs::path temporary = fs::path(file).concat(".new");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const Group& group : groups)
        {
            out << group.master;
            for (const std::string& member : group.members)
                out << '\t' << member;
            out << '\n';
        }
        // Flushing brings out write errors still hidden in the buffer, and a stream that never
        // opened fails here too. The inner scope closes the file before it is renamed.
        if (!out.flush())
        {
            out.close();
            fs::remove(temporary, error);
            return false;
        }
    }
    fs::rename(temporary, file, error);
    if (error)
        fs::remove(temporary, error);
    return !error;
}

// The error_code overload does not throw; a path that cannot be examined counts as gone, and so
// does a link whose target is missing.
bool Exists(const CString& folder, const std::string& name)
{
    std::error_code error;
    return fs::exists(fs::path(folder.GetString()) / name, error);
}

// Splits an item into its parent's system path and its own name, the form in which groups are
// compared. Fails for an item with no parent, a parent without a system path, or a name that
// cannot be stored.
bool FolderAndName(const CShellItem& item, CString& folder, std::string& name)
{
    CShellItemPtr parent = item.GetParent();
    if (!parent || !parent->GetSystemPath(folder))
        return false;
    name = item.GetSystemName().GetString();
    return IsUsableName(name);
}
} // namespace

BOOL RenameGroupedFile(const CString& folderPath, const CString& oldName, const CString& newName)
{
    const std::string before = oldName.GetString(), after = newName.GetString();
    // Such names cannot be in a groups file, or nothing changes, so there is nothing to do and
    // that is success.
    if (!IsUsableName(before) || !IsUsableName(after) || before == after)
        return TRUE;
    std::vector<Group> groups = ReadGroups(folderPath);
    bool changed = false;
    for (Group& group : groups)
    {
        // Pointers let the master and the members be renamed in one loop; they stay valid because
        // the vector is not resized meanwhile.
        std::vector<std::string*> names{&group.master};
        for (std::string& member : group.members)
            names.push_back(&member);
        for (std::string* name : names)
            if (*name == before)
            {
                *name = after;
                changed = true;
            }
    }
    // The file is written only if a name was replaced. Should the new name already be in the
    // group, the repeat is dropped at the next read.
    return !changed || WriteGroups(folderPath, groups) ? TRUE : FALSE;
}

// Takes a file out of all groups of its folder. With a group a, b, c, forgetting b leaves a, c;
// forgetting a dissolves the group, and b and c are no longer connected.
BOOL ForgetGroupedFile(const CString& folderPath, const CString& name)
{
    const std::string gone = name.GetString();
    if (!IsUsableName(gone))
        return TRUE;
    std::vector<Group> groups = ReadGroups(folderPath);
    const size_t count = groups.size();
    bool changed = false;
    for (Group& group : groups)
    {
        const size_t members = group.members.size();
        group.members.erase(std::remove(group.members.begin(), group.members.end(), gone), group.members.end());
        changed = changed || group.members.size() != members;
    }
    groups.erase(std::remove_if(groups.begin(), groups.end(),
                                [&gone](const Group& group) { return group.master == gone || group.members.empty(); }),
                 groups.end());
    // A group dropped for its master has lost no member, so the number of groups has to be
    // compared too.
    changed = changed || groups.size() != count;
    return !changed || WriteGroups(folderPath, groups) ? TRUE : FALSE;
}

std::shared_ptr<COvItemGroup> COvItemGroup::Find(const CShellItem& item)
{
    CString folder;
    std::string name;
    if (!FolderAndName(item, folder, name))
        return nullptr;
    // The first group that names the item decides, whether as master or as member; later lines are
    // not looked at.
    for (const Group& group : ReadGroups(folder))
    {
        if (group.master != name && std::find(group.members.begin(), group.members.end(), name) == group.members.end())
            continue;
        // Files that are gone leave the group; without its master or any member there is none.
        if (!Exists(folder, group.master))
            return nullptr;
        // Missing files are left out of this object only; the groups file is not rewritten here.
        auto found = std::make_shared<COvItemGroup>();
        found->m_folder = folder;
        found->m_master = group.master.c_str();
        for (const std::string& member : group.members)
            if (Exists(folder, member))
                found->m_members.push_back(member.c_str());
        if (found->m_members.empty())
            return nullptr;
        return found;
    }
    return nullptr;
}

// Makes a new group and takes its files out of the groups they were in, so that a file belongs to
// one group at most.
BOOL COvItemGroup::Connect(const CShellItem& master, const std::vector<CShellItemPtr>& members)
{
    CString folder;
    std::string masterName;
    if (!FolderAndName(master, folder, masterName))
        return FALSE;
    Group made{masterName, {}};
    for (const CShellItemPtr& member : members)
    {
        // Null entries, items of other folders, the master itself and repeats are passed over; if
        // no member remains, nothing is written and the answer is FALSE.
        CString memberFolder;
        std::string memberName;
        if (!member || !FolderAndName(*member, memberFolder, memberName) || memberFolder != folder ||
            memberName == masterName)
            continue;
        if (std::find(made.members.begin(), made.members.end(), memberName) == made.members.end())
            made.members.push_back(memberName);
    }
    if (made.members.empty())
        return FALSE;
    std::vector<Group> groups = ReadGroups(folder);
    const auto taken = [&](const std::string& name)
    { return name == made.master || std::find(made.members.begin(), made.members.end(), name) != made.members.end(); };
    for (Group& group : groups)
        group.members.erase(std::remove_if(group.members.begin(), group.members.end(), taken), group.members.end());
    // Given the group a, b, c, connecting d to master b leaves a, c beside the new b, d.
    // Connecting a to master d dissolves the old group instead, as its master is taken, and b and
    // c end up in none.
    groups.erase(std::remove_if(groups.begin(), groups.end(),
                                [&](const Group& group) { return taken(group.master) || group.members.empty(); }),
                 groups.end());
    // The taken lambda refers to made, so the move has to come after its last use.
    groups.push_back(std::move(made));
    return WriteGroups(folder, groups) ? TRUE : FALSE;
}

BOOL COvItemGroup::IsGrouped(const CShellItem& item, const CShellItem& other)
{
    // Reads the groups file on each call. An item that is in a group counts as grouped with
    // itself.
    const std::shared_ptr<COvItemGroup> group = Find(item);
    return group && group->Contains(other);
}

BOOL COvItemGroup::IsMaster(const CShellItem& item) const
{
    CString folder;
    std::string name;
    return FolderAndName(item, folder, name) && folder == m_folder && m_master == name.c_str();
}

BOOL COvItemGroup::Contains(const CShellItem& item) const
{
    CString folder;
    std::string name;
    // The same name in another folder is a different file, so the folder has to match as well.
    if (!FolderAndName(item, folder, name) || folder != m_folder)
        return FALSE;
    return m_master == name.c_str() ||
           std::find(m_members.begin(), m_members.end(), CString(name.c_str())) != m_members.end();
}

// Takes the given items out of this group; if the master is among them, the whole group is
// dissolved. Items that do not belong to it are ignored.
BOOL COvItemGroup::Disconnect(const std::vector<CShellItemPtr>& items)
{
    std::vector<std::string> leaving;
    bool masterLeaves = false;
    for (const CShellItemPtr& item : items)
    {
        if (!item || !Contains(*item))
            continue;
        masterLeaves = masterLeaves || IsMaster(*item);
        leaving.push_back(item->GetSystemName().GetString());
    }
    if (leaving.empty())
        return TRUE;
    // Read again rather than written from this object, so the folder's other groups are kept, as
    // are members that Find left out because their files are missing.
    std::vector<Group> groups = ReadGroups(m_folder);
    for (Group& group : groups)
        if (group.master == m_master.GetString())
        {
            // An emptied group is removed by the erase that follows, just like one whose last
            // member leaves.
            if (masterLeaves)
                group.members.clear();
            for (const std::string& name : leaving)
                group.members.erase(std::remove(group.members.begin(), group.members.end(), name), group.members.end());
        }
    groups.erase(std::remove_if(groups.begin(), groups.end(), [](const Group& group) { return group.members.empty(); }),
                 groups.end());
    if (!WriteGroups(m_folder, groups))
        return FALSE;
    // The snapshot follows only after WriteGroups has returned true; until then it keeps its
    // members.
    m_members.erase(std::remove_if(m_members.begin(), m_members.end(),
                                   [&](const CString& member) {
                                       return masterLeaves || std::find(leaving.begin(), leaving.end(),
                                                                        member.GetString()) != leaving.end();
                                   }),
                    m_members.end());
    return TRUE;
}

// Gives the full paths of the members that still exist, but only for a master; asking with a
// member's path gives an empty list.
std::vector<CString> GetConnectedFiles(const CString& imagePath)
{
    std::vector<CString> files;
    const fs::path image(imagePath.GetString());
    const CString folder = image.parent_path().string().c_str();
    const std::string name = image.filename().string();
    // A bare file name has no parent path, so there is no folder whose groups could be read.
    if (folder.IsEmpty() || !IsUsableName(name))
        return files;
    for (const Group& group : ReadGroups(folder))
        if (group.master == name)
            for (const std::string& member : group.members)
                if (Exists(folder, member))
                    files.emplace_back((fs::path(folder.GetString()) / member).string().c_str());
    return files;
}

BOOL DeleteFolderGroups(const CString& folderPath)
{
    std::error_code error;
    // Only this folder's own groups file goes; one that does not exist is no error, and the answer
    // is TRUE.
    fs::remove(GroupsFile(folderPath), error);
    return !error;
}

BOOL IsMeasurementStackItem(const CShellItem& item)
{
    if (!dynamic_cast<const COvFolderItem*>(&item))
        return FALSE;
    CString path;
    std::error_code error;
    // The marker's presence is enough and its content is not read. A folder of that name in its
    // place does not count.
    return item.GetSystemPath(path) && fs::is_regular_file(fs::path(path.GetString()) / kStackMarkerName, error);
}

std::vector<COvShellItemRef> GetStackImages(const CShellItem& stack)
{
    std::vector<COvShellItemRef> images;
    const CShiCriterionItemWithMeasurement infrared;
    // Depth-first through sub-folders; a linked folder is not followed, so links cannot loop.
    const auto walk = [&](const auto& self, const CShellItem& folder, int depth) -> void
    {
        // The stack itself is depth 0, so folders up to 16 levels below it are read and the 17th
        // is not.
        if (depth > 16)
            return;
        for (const CShellItemPtr& child : folder.GetChildren())
        {
            // Folders are tested first, so a folder is descended into and not itself checked as an
            // image. Sub-folders need no marker of their own.
            if (auto sub = std::dynamic_pointer_cast<COvFolderItem>(child))
            {
                CString path;
                std::error_code error;
                if (sub->GetSystemPath(path) && !fs::is_symlink(path.GetString(), error))
                    self(self, *sub, depth + 1);
            }
            else if (infrared.Check(*child))
                if (auto image = std::dynamic_pointer_cast<COvShellItem>(child))
                    images.push_back(std::move(image));
        }
    };
    // For an item that is not a stack the list stays empty.
    if (IsMeasurementStackItem(stack))
        walk(walk, stack, 0);
    return images;
}
} // namespace quarnet
