#pragma once
// CShellItem: one item of the shell namespace (the desktop, a folder or a file), made and kept by
// a CShell. A folder knows its children (read on first use, dropped on refresh), and is an event
// source: its sinks hear of changed children (after CShell::Poll), of refreshes and of requests to
// select an item.

#include "basalt/EventSource2.h"
#include "basalt_desk/Pidl.h"
#include "win/String.h"
#include "win/Types.h"

#include <memory>
#include <vector>

namespace quarnet
{
class CShell;
class CShellItem;
using CShellItemPtr = std::shared_ptr<CShellItem>;

struct CShellItemEvent
{
    enum
    {
        e_ItemList = 3,       // children of the folder changed: items names them
        e_Refreshed = 4,      // the folder's children were read anew
        e_SelectRequest = 5,  // a requester asks views to select the item (select: TRUE) or not
        e_ItemChanged = 10104 // one child of the folder changed: items names it
    };
    int kind = 0;
    std::vector<CShellItemPtr> items;
    BOOL select = FALSE;
    void* requester = nullptr;
};

// A test over shell items (the children a search accepts).
class IShiCriterion
{
public:
    virtual BOOL Check(const CShellItem& item) const = 0;

protected:
    ~IShiCriterion() = default;
};

// Folders (items with SFGAO_FOLDER).
class CShiCriterionFolder : public IShiCriterion
{
public:
    BOOL Check(const CShellItem& item) const override;
};

class CShellItem : public std::enable_shared_from_this<CShellItem>
{
public:
    // Made by the shell only (CShell::CreateItem); pidl is the item's full list.
    CShellItem(CShell* shell, LPCITEMIDLIST pidl);
    virtual ~CShellItem();
    CShellItem(const CShellItem&) = delete;
    CShellItem& operator=(const CShellItem&) = delete;

    CShell* GetShell() const { return m_shell; }
    // The folder that holds the item; null for the desktop.
    CShellItemPtr GetParent() const;

    // The item's name in its folder as on disk, and as shown.
    virtual CString GetSystemName() const;
    virtual CString GetDisplayName() const;
    // The file-system path; FALSE for the desktop.
    BOOL GetSystemPath(CString& path) const;
    CString GetPath() const;
    bool IsFolder() const;

    // TRUE when the item has every bit of mask (SFGAO_ attributes, read from the disk now).
    BOOL CheckSysAttributes(ULONG mask, ULONG flags = 0) const;

    // The item's full list (from the desktop), and its list relative to an ancestor (null when
    // the ancestor is not one).
    CPidl CreateFullPidl() const;
    CPidl CreateRelativePidl(const CShellItem& ancestor) const;
    // The item below this one that a relative list names, bound step by step; null when a step
    // names no existing child.
    CShellItemPtr ParseRelativePidl(LPCITEMIDLIST relative) const;
    // TRUE when ancestor holds this item, at any depth (orSelf: the item itself counts).
    BOOL IsDescendant(const CShellItem& ancestor, BOOL orSelf = TRUE) const;

    // Children, in name order (folders first); read on first use. Unreadable folders have none,
    // and entries that cannot be reached (broken or looping links) are skipped.
    const std::vector<CShellItemPtr>& GetChildren() const;
    // Drops the children that pass the criterion (all without one) from the list (recursive: from
    // the lists of the children read so far, too); the number dropped.
    int RemoveChildren(const IShiCriterion* criterion, BOOL recursive);
    // Whether a child passes the criterion (flags 1: search the children's children as well).
    BOOL IsChildrenExist(const IShiCriterion& criterion, int flags = 0) const;
    // The child whose system name is name (flags 1: compared ignoring case); null when none.
    CShellItemPtr FindChildBySysName(const CString& name, int flags = 0) const;
    // Forgets the children; they are read anew on next use.
    void DropChildren();
    // Why the folder's children could not be read (unreadable or vanished folder), as a message
    // for the user; empty when they were read or not read yet.
    const CString& GetChildrenError() const { return m_childrenError; }

    // Opens the item through the desktop (flags: not used); FALSE when it could not be opened.
    BOOL Open(int flags = 0) const;
    // Runs a context-menu verb on the item (open, copy, cut, paste, delete, properties).
    HRESULT InvokeContextMenu(const CString& verb, HWND owner = nullptr, UINT flags = 0) const;

    // Asks the views that listen to the item's folder to select it (or to leave it).
    void RequestSelection(BOOL select, void* requester);

    // Folders are event sources; a folder with sinks is watched for changes.
    void AddSink(IEventSink2<CShellItem, CShellItemEvent>* sink);
    void RemoveSink(IEventSink2<CShellItem, CShellItemEvent>* sink);
    void Signal(CShellItemEvent& event) const;

private:
    friend class CShell;
    CShell* m_shell;
    CPidl m_pidl;
    mutable bool m_childrenRead = false;
    mutable std::vector<CShellItemPtr> m_children;
    mutable CString m_childrenError;
    std::vector<IEventSink2<CShellItem, CShellItemEvent>*> m_sinks;
    int m_watch = 0;
};
} // namespace quarnet
