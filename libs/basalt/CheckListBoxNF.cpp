/*
 * A check list box that knows which rows the user's last click changed and spreads a click on one
 * selected row over the whole selection. It keeps a copy of all check states, renewed after each
 * change made through its own methods, and compares it with the list when a check notification
 * arrives.
 */
#include "basalt/CheckListBoxNF.h"

#include "afx/Messages.h"

#include <algorithm>

namespace quarnet
{
void CCheckListBoxNF::RecordChecks()
{
    const int count = std::max(0, GetCount());
    m_checks.assign(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i)
        m_checks[static_cast<size_t>(i)] = GetCheck(i);
}

int CCheckListBoxNF::AddString(LPCTSTR item)
{
    // The whole copy is renewed because an insertion shifts the rows after it.
    const int at = CCheckListBox::AddString(item);
    RecordChecks();
    return at;
}

int CCheckListBoxNF::InsertString(int index, LPCTSTR item)
{
    const int at = CCheckListBox::InsertString(index, item);
    RecordChecks();
    return at;
}

int CCheckListBoxNF::DeleteString(UINT index)
{
    const int left = CCheckListBox::DeleteString(index);
    RecordChecks();
    return left;
}

void CCheckListBoxNF::ResetContent()
{
    CCheckListBox::ResetContent();
    m_checks.clear();
}

void CCheckListBoxNF::SetCheck(int index, int check)
{
    CCheckListBox::SetCheck(index, check);
    RecordChecks();
}

int CCheckListBoxNF::SelItemRange(BOOL select, int first, int last)
{
    const int count = GetCount();
    if (count <= 0)
        return LB_ERR;
    // The ends may come in either order and are clipped to the list: with 3 rows, 5 to 1 selects
    // rows 1 and 2. A range wholly outside gives LB_ERR.
    if (first > last)
        std::swap(first, last);
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    for (int i = first; i <= last; ++i)
        SetSel(i, select);
    return first <= last ? 0 : LB_ERR;
}

BOOL CCheckListBoxNF::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message != WM_COMMAND || HIWORD(wParam) != CLBN_CHKCHANGE)
        return CCheckListBox::OnChildNotify(message, wParam, lParam, result);
    const int count = std::max(0, GetCount());
    m_lastChanged.clear();
    if (static_cast<int>(m_checks.size()) == count)
        for (int i = 0; i < count; ++i)
            if (GetCheck(i) != m_checks[static_cast<size_t>(i)])
                m_lastChanged.push_back(i);
    // One toggled row inside a selection of several: the whole selection takes its new state.
    if (m_lastChanged.size() == 1 && GetSel(m_lastChanged[0]) > 0 && GetSelCount() > 1)
    {
        const int check = GetCheck(m_lastChanged[0]);
        m_lastChanged.clear();
        for (int i = 0; i < count; ++i)
            if (GetSel(i) > 0)
            {
                // With rows 1, 2 and 4 selected and row 2 newly checked, rows 1 and 4 are checked
                // too and all three are listed as changed, even one that already had that state.
                // The base method leaves the copy alone until the loop is done.
                if (GetCheck(i) != check)
                    CCheckListBox::SetCheck(i, check);
                m_lastChanged.push_back(i);
            }
    }
    RecordChecks();
    // The parent still hears the one change.
    return FALSE;
}
} // namespace quarnet
