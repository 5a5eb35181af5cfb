#pragma once
// The organiser's shell namespace as far as the programs use it: folders and files of the disk as
// items with system names, the notation-set items among them, and change events of watched
// folders (the desktop library's shell and its one change watcher). A folder is watched while a
// sink listens to it; Poll delivers what changed since.

#include "basalt_desk/Shell.h"
#include "basalt_desk/ShellItem.h"
#include "win/String.h"
#include "win/Types.h"

#include <memory>
#include <vector>

namespace quarnet
{
class CLegacyNotations;
class COvShell;
class COvShellItem;

using COvShellItemRef = std::shared_ptr<COvShellItem>;

class COvShellItem : public CShellItem
{
public:
    using CShellItem::CShellItem;

    // The children that are items of the given kind, in the folder's order, as the disk holds them
    // now (a set written a moment ago is among them before any change event).
    template <class Item> std::vector<std::shared_ptr<Item>> EnumChildren()
    {
        DropChildren();
        std::vector<std::shared_ptr<Item>> out;
        for (const CShellItemPtr& child : GetChildren())
            if (auto typed = std::dynamic_pointer_cast<Item>(child))
                out.push_back(std::move(typed));
        return out;
    }
};

// A notation set file ("<name>.ovnotations").
class COvNotationsItem : public COvShellItem
{
public:
    using COvShellItem::COvShellItem;
    // The item's data: fills the notations from the file; FALSE when it cannot be read.
    BOOL LoadNotations(CLegacyNotations& notations) const;
};

class COvShell : public CShellT<COvShell, COvShellItem>
{
public:
    // notationsFolder: where the notations briefcase lies (may be empty).
    explicit COvShell(const CString& notationsFolder = CString());

    const CString& GetNotationsFolder() const { return m_notationsFolder; }

    // The item for an existing file or folder, null when there is none.
    COvShellItemRef GetItem(const CString& path) { return BindToSystemPath(path, TRUE); }

protected:
    CShellItemPtr CreateItem(LPCITEMIDLIST pidl) override;

private:
    CString m_notationsFolder;
};

// The file extension of notation sets, without the dot.
extern const char* const kNotationsExtension;
} // namespace quarnet
