#include "basalt_desk/SeparatorComboBox.h"

#include <vector>

namespace
{
// The separators after an entry was inserted at `at` (moved down) or removed from it (moved up).
std::set<int> Shifted(const std::set<int>& separators, int at, int by)
{
    std::set<int> shifted;
    for (int index : separators)
    {
        if (by < 0 && index == at)
            continue;
        shifted.insert(index >= at ? index + by : index);
    }
    return shifted;
}
} // namespace

void CSeparatorComboBox::SetSeparator(int index)
{
    if (index >= 0)
        m_separators.insert(index);
}

void CSeparatorComboBox::RemoveSeparator(int index)
{
    m_separators.erase(index);
}

int CSeparatorComboBox::AddString(LPCTSTR text)
{
    const int index = CComboBox::AddString(text);
    // A sorted list places the entry among the others.
    if (index >= 0 && index < GetCount() - 1)
        m_separators = Shifted(m_separators, index, 1);
    return index;
}

int CSeparatorComboBox::InsertString(int index, LPCTSTR text)
{
    const int at = CComboBox::InsertString(index, text);
    if (at >= 0 && at < GetCount() - 1)
        m_separators = Shifted(m_separators, at, 1);
    return at;
}

int CSeparatorComboBox::DeleteString(UINT index)
{
    const int left = CComboBox::DeleteString(index);
    if (left >= 0)
        m_separators = Shifted(m_separators, static_cast<int>(index), -1);
    return left;
}

void CSeparatorComboBox::ResetContent()
{
    CComboBox::ResetContent();
    m_separators.clear();
}
