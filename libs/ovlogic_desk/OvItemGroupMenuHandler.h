#pragma once
// What the organiser does with connection groups for several items at once.

#include "basalt_desk/ShellItem.h"

#include <vector>

namespace quarnet
{
class COvItemGroupMenuHandler
{
public:
    // Disconnects the infrared and visual images among the items: each item that belongs to a
    // connection group leaves it (a master ends its whole group). The number of items that left a
    // group.
    static int DisconnectIV(const std::vector<CShellItemPtr>& items);
};

// The folder's children and theirs, read anew, depth first (linked folders, which lie elsewhere,
// are not entered).
std::vector<CShellItemPtr> GetChildrenRecursive(CShellItem& folder);
} // namespace quarnet
