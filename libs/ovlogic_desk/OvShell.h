#pragma once
// The organiser's shell namespace as far as the programs use it: folders and files of the disk as
// items with system names, the notation-set items among them, and change events of watched
// folders. A folder is watched while a sink listens to it; Poll delivers what changed since.

#include "basalt/EventSource2.h"
#include "win/String.h"
#include "win/Types.h"

#include <map>
#include <memory>
#include <vector>

namespace quarnet
{
class CLegacyNotations;
class COvShell;
class COvShellItem;

using COvShellItemRef = std::shared_ptr<COvShellItem>;

// What changed in a watched folder: kind 10104 names one item, kind 3 a list of items.
struct CShellItemEvent
{
    enum
    {
        e_ItemList = 3,
        e_ItemChanged = 10104
    };
    int kind = 0;
    std::vector<COvShellItemRef> items;
};

class CShellItem
{
public:
    virtual ~CShellItem() = default;
    // The item's name in its folder, with its extension.
    virtual CString GetSystemName() const = 0;
};

class COvShellItem : public CShellItem
{
public:
    COvShellItem(COvShell* shell, const CString& path, bool folder);
    ~COvShellItem() override;
    COvShellItem(const COvShellItem&) = delete;
    COvShellItem& operator=(const COvShellItem&) = delete;

    CString GetSystemName() const override;
    const CString& GetPath() const { return m_path; }
    bool IsFolder() const { return m_folder; }

    // The children of a folder that pass the test, in name order.
    template <class Item> std::vector<std::shared_ptr<Item>> EnumChildren() const
    {
        std::vector<std::shared_ptr<Item>> out;
        for (const COvShellItemRef& child : EnumAll())
            if (auto typed = std::dynamic_pointer_cast<Item>(child))
                out.push_back(std::move(typed));
        return out;
    }
    // The child whose system name is name (flag 1: compared ignoring case), or null.
    COvShellItemRef FindChildBySysName(const CString& name, int flags) const;

    // Folders only: the sink hears of changed children after each COvShell::Poll.
    void AddSink(IEventSink2<CShellItem, CShellItemEvent>* sink);
    void RemoveSink(IEventSink2<CShellItem, CShellItemEvent>* sink);

private:
    friend class COvShell;
    std::vector<COvShellItemRef> EnumAll() const;
    void Deliver(CShellItemEvent& event);

    COvShell* m_shell;
    CString m_path;
    bool m_folder;
    std::vector<IEventSink2<CShellItem, CShellItemEvent>*> m_sinks;
};

// A notation set file ("<name>.ovnotations").
class COvNotationsItem : public COvShellItem
{
public:
    using COvShellItem::COvShellItem;
    // The item's data: fills the notations from the file; FALSE when it cannot be read.
    BOOL LoadNotations(CLegacyNotations& notations) const;
};

class COvShell
{
public:
    // notationsFolder: where the notations briefcase lies (may be empty).
    explicit COvShell(const CString& notationsFolder = CString());
    ~COvShell();
    COvShell(const COvShell&) = delete;
    COvShell& operator=(const COvShell&) = delete;

    const CString& GetNotationsFolder() const { return m_notationsFolder; }

    // The item for an existing file or folder, null when there is none.
    COvShellItemRef GetItem(const CString& path);

    // Hands the changes of the watched folders to their sinks; the number of events sent.
    int Poll();

private:
    friend class COvShellItem;
    COvShellItemRef MakeItem(const CString& path, bool folder);
    void Watch(COvShellItem* folder);
    void Unwatch(COvShellItem* folder);

    CString m_notationsFolder;
    int m_notify = -1;
    std::map<int, COvShellItem*> m_watches; // watch descriptor -> folder
};

// The file extension of notation sets, without the dot.
extern const char* const kNotationsExtension;
} // namespace quarnet
