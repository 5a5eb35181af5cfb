#pragma once
// A check list box that tells its parent of check changes (CLBN_CHKCHANGE) and, in a list with a
// multiple selection, carries a toggle on a selected row over to every selected row, so the parent
// hears one change for all of them.

#include "afx/CommonControls.h"

#include <vector>

namespace quarnet
{
class CCheckListBoxNF : public CCheckListBox
{
public:
    // These keep the record of the checks the user's next toggle is compared with.
    int AddString(LPCTSTR item);
    int InsertString(int index, LPCTSTR item);
    int DeleteString(UINT index);
    void ResetContent();
    void SetCheck(int index, int check);

    // Selects or deselects the rows first..last (in either order, clamped to the list).
    int SelItemRange(BOOL select, int first, int last);
    // The rows whose check the last toggle changed (one toggled row, or every selected row).
    const std::vector<int>& GetLastChangedRows() const { return m_lastChanged; }

    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void RecordChecks();

    std::vector<int> m_checks;
    std::vector<int> m_lastChanged;
};
} // namespace quarnet
