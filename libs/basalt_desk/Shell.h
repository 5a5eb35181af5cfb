#pragma once
// CShell: the namespace of shell items over the file system. It binds item-ID lists and paths to
// items (the same list gives the same item while someone holds it), makes the items (a derived
// shell makes its own kinds), and watches the folders that have sinks through one change watcher,
// whose changes the GUI thread's event loop hands to the sinks as they come.
// CShellT gives a derived shell's binding its own item type.

#include "basalt_desk/ShellItem.h"

#include <map>
#include <memory>
#include <vector>

namespace quarnet
{
namespace shell
{
class ChangeWatcher;
}
namespace afx
{
class CDescriptorNotifier;
}

class CShell
{
public:
    CShell();
    virtual ~CShell();
    CShell(const CShell&) = delete;
    CShell& operator=(const CShell&) = delete;

    // The desktop, root of the namespace.
    CShellItemPtr GetDesktop();

    // The item of a full list; null for null, for a list that names no place, and (mustExist)
    // for an item that is not there. The text of the last failure is kept.
    CShellItemPtr BindToObject(LPCITEMIDLIST pidl, BOOL mustExist = TRUE);
    // The item of a path (mustExist: only an existing one; others get a list of their own form).
    CShellItemPtr BindToSystemPath(const CString& path, BOOL mustExist = TRUE);
    // The item of a file of that name in the folder, whether or not the file is there now (one
    // renamed or removed behind the program is still named); null for a name that cannot be one.
    CShellItemPtr BindToFileOfName(const CShellItem& folder, const CString& name);
    // The items bound so far that something still holds.
    std::vector<CShellItemPtr> GetLiveItems() const;
    // Why the last binding failed.
    const CString& GetLastBindError() const { return m_lastError; }

    // Reads the item's children anew (all folders read so far without an item) and tells the
    // folder's sinks.
    void Refresh(CShellItem* item = nullptr);

    // Hands the changes of the watched folders to their sinks; the number of events sent. A shell
    // made on the GUI thread calls it itself whenever changes wait.
    int Poll();

protected:
    // Makes the item of a full list; a derived shell makes its own kinds.
    virtual CShellItemPtr CreateItem(LPCITEMIDLIST pidl);

private:
    friend class CShellItem;
    void Watch(CShellItem* folder);
    void Unwatch(CShellItem* folder);

    std::map<std::vector<BYTE>, std::weak_ptr<CShellItem>> m_items;
    std::unique_ptr<shell::ChangeWatcher> m_watcher;
    // Goes before the watcher whose descriptor it waits on.
    std::unique_ptr<afx::CDescriptorNotifier> m_notifier;
    std::map<int, CShellItem*> m_watched;
    CString m_lastError;
};

template <class TShell, class TItem> class CShellT : public CShell
{
public:
    std::shared_ptr<TItem> BindToObject(LPCITEMIDLIST pidl, BOOL mustExist = TRUE)
    {
        return std::dynamic_pointer_cast<TItem>(CShell::BindToObject(pidl, mustExist));
    }
    std::shared_ptr<TItem> BindToSystemPath(const CString& path, BOOL mustExist = TRUE)
    {
        return std::dynamic_pointer_cast<TItem>(CShell::BindToSystemPath(path, mustExist));
    }
};

// The items a shell's address box shows expanded: the desktop's folders (home, documents and the
// file-system root).
std::vector<CShellItemPtr> GetDefaultAutoExpandedItems(CShell& shell);
} // namespace quarnet
