#pragma once
// Connection groups and measurement stacks of the organiser.
//
// A connection group ties items of one folder to a master item (an infrared image with the
// visual images and other files taken with it). A folder keeps its groups in the hidden file
// ".ovgroups": one group a line, the master's file name followed by its members', separated by
// tabs. Names of files that are gone are ignored; a group left without its master or members is
// no group.
//
// A measurement stack is a folder of images taken as one measurement; the folder holds the hidden
// marker file ".ovstack".

#include "ovlogic_desk/OvShell.h"
#include "win/String.h"
#include "win/Types.h"

#include <memory>
#include <vector>

namespace quarnet
{
class COvItemGroup
{
public:
    // The group the item belongs to, as master or member; null when none.
    static std::shared_ptr<COvItemGroup> Find(const CShellItem& item);
    // Makes the members a group of the master (an item already in another group leaves it);
    // FALSE when the folder's groups cannot be written.
    static BOOL Connect(const CShellItem& master, const std::vector<CShellItemPtr>& members);
    // Whether both items are in the same group (an item is grouped with itself when in a group).
    static BOOL IsGrouped(const CShellItem& item, const CShellItem& other);

    const CString& GetFolderPath() const { return m_folder; }
    const CString& GetMasterName() const { return m_master; }
    const std::vector<CString>& GetMemberNames() const { return m_members; }
    BOOL IsMaster(const CShellItem& item) const;
    BOOL Contains(const CShellItem& item) const;
    // Takes the items out of the group (the master ends the whole group); FALSE when the folder's
    // groups cannot be written.
    BOOL Disconnect(const std::vector<CShellItemPtr>& items);

private:
    CString m_folder;
    CString m_master;
    std::vector<CString> m_members;
};
using COvItemGroupRef = std::shared_ptr<COvItemGroup>;

// The name of a folder's group file, and of the stack marker.
extern const char* const kGroupsFileName;
extern const char* const kStackMarkerName;

// A file of the folder was renamed: its groups name it by its new name; FALSE when the folder's
// groups cannot be written.
BOOL RenameGroupedFile(const CString& folderPath, const CString& oldName, const CString& newName);

// A file of the folder was deleted: its name leaves the groups (a master's name takes its whole
// group along), so that a later file of that name is not connected unasked; FALSE when the
// folder's groups cannot be written.
BOOL ForgetGroupedFile(const CString& folderPath, const CString& name);

// Deletes a folder's groups (every item becomes ungrouped); FALSE when the file stays.
BOOL DeleteFolderGroups(const CString& folderPath);

// Whether the item is a measurement stack (an organiser folder with the marker).
BOOL IsMeasurementStackItem(const CShellItem& item);
// The images of a stack in its order, searched through its sub-folders too.
std::vector<COvShellItemRef> GetStackImages(const CShellItem& stack);

// The files connected to an image as its group's members (full paths of files that exist), when
// the image is a group's master; none otherwise.
std::vector<CString> GetConnectedFiles(const CString& imagePath);
} // namespace quarnet
