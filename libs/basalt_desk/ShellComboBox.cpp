/*
 * Shows the current item's path in an edit above a list of folders, and reports what the user
 * picks or types to a sink. SetRoot, SetAutoExpandedItems and SetCurrent each store their value
 * and call Rebuild, which fills the combo and m_entries in the same order, so that a list index
 * leads back to its item.
 */
#include "basalt_desk/ShellComboBox.h"

#include "basalt_desk/Shell.h"

#include "afx/Messages.h"

#include <algorithm>

namespace quarnet
{
BEGIN_MESSAGE_MAP(CShellComboBox, CWnd)
ON_WM_SIZE()
ON_CBN_SELCHANGE(CShellComboBox::IDC_SHELL_COMBO, OnSelChange)
END_MESSAGE_MAP()

CShellComboBox::CShellComboBox(int listHeight) : m_listHeight(listHeight) {}

BOOL CShellComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    if (!CWnd::Create(nullptr, nullptr, dwStyle, rect, pParentWnd, nID))
        return FALSE;
    // A combo box's height includes its drop-down list: a box 24 pixels high with a list of 250 is
    // created 274 high. OnSize adds the list height again for the same reason.
    const RECT inside{0, 0, rect.right - rect.left, rect.bottom - rect.top + m_listHeight};
    return m_combo.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN, inside, this, IDC_SHELL_COMBO);
}

void CShellComboBox::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    if (m_combo.GetSafeHwnd())
        m_combo.MoveWindow(0, 0, cx, cy + m_listHeight);
}

void CShellComboBox::SetRoot(CShellItemPtr root)
{
    m_root = std::move(root);
    Rebuild();
}

void CShellComboBox::SetAutoExpandedItems(std::vector<CShellItemPtr> items)
{
    m_autoExpanded = std::move(items);
    Rebuild();
}

void CShellComboBox::SetCurrent(const CShellItemPtr& item)
{
    m_current = item;
    Rebuild();
}

CShellItemPtr CShellComboBox::GetEntryItem(int index) const
{
    return index >= 0 && index < static_cast<int>(m_entries.size()) ? m_entries[static_cast<size_t>(index)] : nullptr;
}

void CShellComboBox::Rebuild()
{
    m_entries.clear();
    // The chain from the root (or the desktop) down to the current item.
    std::vector<CShellItemPtr> chain;
    // Climbs from the current item and inserts each parent in front, so the chain reads from the
    // top down. Lists are compared, not pointers, as one place may be held by two item objects.
    for (CShellItemPtr at = m_current; at; at = at->GetParent())
    {
        chain.insert(chain.begin(), at);
        if (m_root && CPidl::BinaryEqual(at->CreateFullPidl(), m_root->CreateFullPidl()))
            break;
    }
    std::vector<std::pair<CShellItemPtr, int>> shown;
    if (m_root)
        shown.emplace_back(m_root, 0);
    const auto inChain = [&chain](const CShellItemPtr& item)
    {
        return std::find_if(chain.begin(), chain.end(),
                            [&item](const CShellItemPtr& c)
                            { return CPidl::BinaryEqual(c->CreateFullPidl(), item->CreateFullPidl()); });
    };
    for (const CShellItemPtr& top : m_autoExpanded)
    {
        shown.emplace_back(top, 1);
        // The current item's folders go below the auto-expanded item that holds them.
        const auto at = inChain(top);
        // The distance from the auto-expanded item sets the depth. For a chain of desktop, home,
        // docs, work with home expanded, docs gets depth 2 and work depth 3, which indents them by
        // 4 and 6 spaces.
        if (at != chain.end())
            for (auto it = at + 1; it != chain.end(); ++it)
                shown.emplace_back(*it, static_cast<int>(it - at) + 1);
    }
    // A current item that lies below none of the auto-expanded ones still needs an entry, or
    // nothing could be selected.
    if (m_current && std::none_of(shown.begin(), shown.end(), [this](const auto& s) { return s.first == m_current; }))
        shown.emplace_back(m_current, 1);
    if (!m_combo.GetSafeHwnd())
    {
        for (const auto& s : shown)
            m_entries.push_back(s.first);
        return;
    }
    m_combo.ResetContent();
    int currentIndex = -1;
    for (const auto& [item, depth] : shown)
    {
        // The combo is created without CBS_SORT, so AddString appends and its index matches the
        // place in m_entries.
        const int index = m_combo.AddString(CString(' ', depth * 2) + item->GetDisplayName());
        m_entries.push_back(item);
        if (item == m_current)
            currentIndex = index;
    }
    // Selecting puts the indented entry text into the edit, so the path has to be set afterwards.
    m_combo.SetCurSel(currentIndex);
    if (m_current)
    {
        CString path;
        m_combo.SetWindowText(m_current->GetSystemPath(path) ? path : m_current->GetDisplayName());
    }
}

void CShellComboBox::OnSelChange()
{
    const CShellItemPtr item = GetEntryItem(m_combo.GetCurSel());
    if (item && m_sink)
        m_sink->OnShellComboSelect(item);
}

BOOL CShellComboBox::ExecuteTypedText()
{
    CString text;
    m_combo.GetWindowText(text);
    text.Trim();
    if (!m_sink || text.IsEmpty())
        return FALSE;
    // A folder's path goes where choosing it from the list goes; anything else is the sink's to run.
    if (CShell* shell = m_root ? m_root->GetShell() : nullptr)
        if (CShellItemPtr item = shell->BindToSystemPath(text, TRUE); item && item->IsFolder())
        {
            m_sink->OnShellComboSelect(item);
            return TRUE;
        }
    // Text also ends up here when there is no root, as there is then no shell to bind it with.
    return m_sink->Execute(text);
}

BOOL CShellComboBox::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN)
    {
        ExecuteTypedText();
        // Enter is consumed even when nothing was executed, so it is not dispatched to the edit.
        return TRUE;
    }
    return CWnd::PreTranslateMessage(pMsg);
}
} // namespace quarnet
