/*
 * Tracks visited places in two deques, each with the place nearest to the current one at its
 * front. Add records a new place and empties the forward list, while Back and Forward share Move
 * with the deques swapped. Init must come first, since places are stored and resolved relative to
 * the root.
 */
#include "olvex/NavigationHistory.h"

#include <algorithm>

namespace quarnet
{
void NavigationHistory::Init(std::unique_ptr<COvShell> shell, COvShellItemRef root)
{
    m_back.clear();
    m_forward.clear();
    m_shell = std::move(shell);
    m_root = root;
    m_current = root;
    m_currentTag.Empty();
}

void NavigationHistory::Release()
{
    m_back.clear();
    m_forward.clear();
    m_current.reset();
    m_root.reset();
    m_shell.reset();
}

void NavigationHistory::ClearDeques()
{
    m_back.clear();
    m_forward.clear();
}

HistoryEntry NavigationHistory::CurrentEntry() const
{
    HistoryEntry entry;
    if (m_current && m_root)
    {
        entry.pidl = m_current->CreateRelativePidl(*m_root);
        entry.displayName = m_current->GetDisplayName();
    }
    entry.tag = m_currentTag;
    return entry;
}

BOOL NavigationHistory::Add(const COvShellItemRef& item, const CString& tag)
{
    if (!m_root || !item || !item->IsDescendant(*m_root, TRUE))
        return FALSE;
    // Leaving here keeps the forward list when the current place is merely shown again.
    if (item == m_current && tag == m_currentTag)
        return TRUE;
    const CPidl key = item->CreateRelativePidl(*m_root);
    // An older entry for the place being entered goes; the same item under another tag stays.
    m_back.erase(std::remove_if(m_back.begin(), m_back.end(),
                                [&](const HistoryEntry& e) { return e.tag == tag && CPidl::BinaryEqual(e.pidl, key); }),
                 m_back.end());
    if (m_current)
        m_back.push_front(CurrentEntry());
    m_forward.clear();
    m_current = item;
    m_currentTag = tag;
    return TRUE;
}

BOOL NavigationHistory::Move(std::deque<HistoryEntry>& from, std::deque<HistoryEntry>& to, int n)
{
    if (!m_root || n < 0 || n >= static_cast<int>(from.size()))
        return FALSE;
    // Resolved before either deque changes, so a place that is gone costs only its own entry.
    auto parsed = std::dynamic_pointer_cast<COvShellItem>(m_root->ParseRelativePidl(from[n].pidl));
    if (!parsed)
    {
        from.erase(from.begin() + n);
        return FALSE;
    }
    to.push_front(CurrentEntry());
    // With A, B, C in from, X current and n = 1, to receives X and then A before it, B becomes
    // current and C stays; the opposite Move with n = 1 returns to X.
    for (int i = 0; i < n; ++i)
    {
        to.push_front(std::move(from.front()));
        from.pop_front();
    }
    const CString tag = from.front().tag;
    from.pop_front();
    m_current = parsed;
    m_currentTag = tag;
    return TRUE;
}

BOOL NavigationHistory::Back(int n)
{
    return Move(m_back, m_forward, n);
}

BOOL NavigationHistory::Forward(int n)
{
    return Move(m_forward, m_back, n);
}
} // namespace quarnet
