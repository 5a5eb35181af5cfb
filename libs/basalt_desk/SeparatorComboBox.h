#pragma once
// A drop-down list whose entries can be set apart by separator lines: a separator stands after
// the entry it is set for and moves with it as entries are added before it.

#include "afx/Controls.h"

#include <set>

class CSeparatorComboBox : public CComboBox
{
public:
    // A separator line after entry `index` (-1 for none is ignored).
    void SetSeparator(int index);
    void RemoveSeparator(int index);
    void RemoveAllSeparators() { m_separators.clear(); }
    bool HasSeparatorAfter(int index) const { return m_separators.count(index) != 0; }

    int AddString(LPCTSTR text);
    int InsertString(int index, LPCTSTR text);
    int DeleteString(UINT index);
    void ResetContent();

private:
    std::set<int> m_separators;
};
