#pragma once
// Shell context menus. A handler keeps the items a menu is for and fills the menu with its verbs;
// the menu keeps its entries in groups (shown in group order, a separator between groups), one of
// them the default. A view's menu filter may add entries before the menu is shown and may take a
// chosen verb before the handler does. The program may map verbs to its own command ids.

#include "basalt_desk/ShellItem.h"
#include "win/String.h"

#include <vector>

class CMenu;
class CWnd;

namespace quarnet
{
class CShellMenu;

class IShellMenuHandler
{
public:
    virtual ~IShellMenuHandler() = default;

    void SetItems(std::vector<CShellItemPtr> items) { m_items = std::move(items); }
    const std::vector<CShellItemPtr>& GetItems() const { return m_items; }
    // The one item of a single-item menu (the first), or null.
    CShellItemPtr GetItem() const { return m_items.empty() ? nullptr : m_items.front(); }

    // Adds the handler's entries (flags: CMF_ flags, 0 for a normal menu).
    virtual void QueryMenu(CShellMenu& menu, UINT flags) = 0;
    // Carries out one of its verbs; FALSE when it is not the handler's.
    virtual BOOL InvokeVerb(const CString& verb, CWnd* owner) = 0;

private:
    std::vector<CShellItemPtr> m_items;
};

// The shell's own verbs on items: open (default), cut, copy, paste (a folder, while the clipboard
// holds items), delete and properties, each offered when the items' attributes allow it.
class CShellItemMenuHandler : public IShellMenuHandler
{
public:
    void QueryMenu(CShellMenu& menu, UINT flags) override;
    BOOL InvokeVerb(const CString& verb, CWnd* owner) override;
};

// A view's say over its menus.
class IShellMenuFilter
{
public:
    virtual void QueryMenu(IShellMenuHandler& handler, CShellMenu& menu, UINT flags) = 0;
    // TRUE when the filter carried out the verb itself.
    virtual BOOL InvokeVerb(IShellMenuHandler& handler, const CString& verb) = 0;

protected:
    ~IShellMenuFilter() = default;
};

// The program's command ids of verbs (0: none, the menu numbers the entry itself).
class IShellMenuIdMapper
{
public:
    virtual UINT GetCommandId(const CString& verb) = 0;

protected:
    ~IShellMenuIdMapper() = default;
};
// The ids a menu gives entries the program has no id for; windows that show shell menus enable them.
constexpr UINT kShellMenuFirstId = 0x7100;
constexpr UINT kShellMenuLastId = 0x71FF;

// Installs the mapper the shell menus consult (null: none); answers the previous one.
IShellMenuIdMapper* SetShellMenuIdMapper(IShellMenuIdMapper* mapper);

class CShellMenu
{
public:
    struct Entry
    {
        int group = 0;
        CString verb;
        CString text;
        IShellMenuHandler* handler = nullptr;
        UINT id = 0; // given when the menu is built
    };

    // Adds an entry at the end of its group.
    void InsertItem(int group, const CString& verb, const CString& text, IShellMenuHandler* handler);
    // Makes the entry of the verb the default one; FALSE when there is none.
    BOOL SetDefaultItem(const CString& verb);
    const CString& GetDefaultVerb() const { return m_default; }
    // Removes every entry of a group; the number removed.
    int DeleteItems(int group);
    // The entries in the order shown.
    std::vector<Entry> GetEntries() const;
    bool HasVerb(const CString& verb) const;

    // Fills a popup menu with the entries, and the verb of a chosen command id.
    void Build(CMenu& menu);
    CString VerbOfId(UINT id) const;

    // Shows the menu at a screen point and carries out the chosen verb through the filter, else
    // its handler; the verb chosen (empty: none).
    CString Track(CWnd* owner, int x, int y, IShellMenuFilter* filter);

private:
    std::vector<Entry> m_entries;
    CString m_default;
};

// Drops the '&' marks of keyboard underlines from a menu text ("&&" stays one '&').
void RemoveMenuItemUnderline(CString& text);
} // namespace quarnet
