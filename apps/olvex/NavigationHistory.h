#pragma once
// The Back and Forward history of the organiser's main frame: the places left behind and ahead,
// nearest first, each kept as its item-ID list relative to the root (so the history holds no
// folder open), the view tag and the name the place had when it was left. A place that no longer
// resolves is dropped when it is chosen.

#include "basalt_desk/Pidl.h"
#include "ovlogic_desk/OvShell.h"
#include "win/String.h"

#include <deque>
#include <memory>

namespace quarnet
{
struct HistoryEntry
{
    CPidl pidl; // relative to the root item
    CString tag;
    CString displayName;
};

class NavigationHistory
{
public:
    NavigationHistory() = default;
    NavigationHistory(const NavigationHistory&) = delete;
    NavigationHistory& operator=(const NavigationHistory&) = delete;

    // Takes the shell (owned) and its root item, which becomes the current item with no tag.
    void Init(std::unique_ptr<COvShell> shell, COvShellItemRef root);
    // Releases the items and deletes the shell.
    void Release();

    // Records a move to the item shown with the tag; FALSE (nothing changed) for an item outside
    // the root.
    BOOL Add(const COvShellItemRef& item, const CString& tag);
    // Moves n + 1 places back (forward); FALSE when there is no such entry or its place is gone
    // (the entry is then dropped).
    BOOL Back(int n);
    BOOL Forward(int n);
    void ClearDeques();

    COvShell* GetShell() const { return m_shell.get(); }
    const COvShellItemRef& GetRoot() const { return m_root; }
    const COvShellItemRef& GetCurrent() const { return m_current; }
    const CString& GetCurrentTag() const { return m_currentTag; }
    const std::deque<HistoryEntry>& GetBackList() const { return m_back; }
    const std::deque<HistoryEntry>& GetForwardList() const { return m_forward; }

private:
    BOOL Move(std::deque<HistoryEntry>& from, std::deque<HistoryEntry>& to, int n);
    HistoryEntry CurrentEntry() const;

    std::deque<HistoryEntry> m_back;
    std::deque<HistoryEntry> m_forward;
    std::unique_ptr<COvShell> m_shell;
    COvShellItemRef m_root;
    COvShellItemRef m_current;
    CString m_currentTag;
};
} // namespace quarnet
