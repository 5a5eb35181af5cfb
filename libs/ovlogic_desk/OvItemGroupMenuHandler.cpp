/*
 * Takes files out of their connection groups and lists a folder's items together with everything
 * beneath them.
 */
#include "ovlogic_desk/OvItemGroupMenuHandler.h"

#include "ovlogic_desk/OvItemGroup.h"

#include <filesystem>
#include <system_error>

namespace quarnet
{
int COvItemGroupMenuHandler::DisconnectIV(const std::vector<CShellItemPtr>& items)
{
    int left = 0;
    // Each item's group is looked up at its own turn, so a member listed after its master, whose
    // leaving ended the group, no longer counts.
    for (const CShellItemPtr& item : items)
        if (item && !item->IsFolder())
            if (const std::shared_ptr<COvItemGroup> group = COvItemGroup::Find(*item);
                group && group->Disconnect({item}))
                ++left;
    return left;
}

std::vector<CShellItemPtr> GetChildrenRecursive(CShellItem& folder)
{
    std::vector<CShellItemPtr> all;
    folder.DropChildren();
    for (const CShellItemPtr& child : folder.GetChildren())
    {
        all.push_back(child);
        std::error_code error;
        // A link back to a folder above would otherwise make the recursion endless.
        if (child->IsFolder() && !std::filesystem::is_symlink(child->GetPath().GetString(), error))
            for (CShellItemPtr& below : GetChildrenRecursive(*child))
                all.push_back(std::move(below));
    }
    return all;
}
} // namespace quarnet
