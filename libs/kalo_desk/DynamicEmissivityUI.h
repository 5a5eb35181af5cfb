#pragma once
// The user's list of adaptive-emissivity tables (emissivity by apparent temperature), kept in the
// program's settings folder. Manage adds, edits and deletes tables; Select offers them for one
// image or object and answers the chosen one. Both run a modal dialog; every change to the list is
// saved at once.

#include "afx/CommonControls.h"
#include "afx/Dialog.h"
#include "basalt/RefCount.h"
#include "kalo_desk/DynamicEmissivity.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class CDynamicEmissivityUI
{
public:
    struct Table
    {
        CString name;
        std::vector<CDynamicEmissivity::Point> points;
    };

    // The dialog that keeps the list.
    static void Manage(CWnd* parent);
    // Non-zero when the user chose a table: emissivity is then a new component with its points.
    // present (may be null) is the adaptive emissivity the target has; the table with the same
    // points is selected at start.
    static int Select(const CString& caption, CRefcountPtr<CDynamicEmissivity>& emissivity, CWnd* parent,
                      const CDynamicEmissivity* present = nullptr);

    // The file of the list: "AdaptiveEmissivity.txt" in the program's settings folder (empty when
    // the folder cannot be made).
    static CString GetTablesPath();
    // The stored tables. A missing file is an empty list; lines that cannot be read are left out
    // and counted in skipped (when given).
    static std::vector<Table> LoadTables(int* skipped = nullptr);
    // Writes the list whole (a new file that replaces the old one); false with the reason.
    static bool SaveTables(const std::vector<Table>& tables, CString* error);
};

// The list dialog behind Manage and Select.
class CDialogDynamicEmissivityTables : public CDialog
{
public:
    enum : UINT
    {
        IDD = 11021,
        IDC_TABLES = 7131,
        IDC_ADD = 7132,
        IDC_EDIT = 7133,
        IDC_DELETE = 7134,
        IDC_HINT = 7135
    };

    // selecting: OK answers the selected table; otherwise the dialog only has Close.
    CDialogDynamicEmissivityTables(bool selecting, const CString& caption, CWnd* parent = nullptr);

    void SetPresent(const std::vector<CDynamicEmissivity::Point>& points) { m_present = points; }
    const std::vector<CDynamicEmissivityUI::Table>& GetTables() const { return m_tables; }
    // After IDOK in selecting mode: the index of the chosen table.
    int GetChosen() const { return m_chosen; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnAdd();
    afx_msg void OnEdit();
    afx_msg void OnDelete();
    afx_msg void OnListItemChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnListDoubleClick(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    int SelectedRow() const;
    void Fill(int select);
    void UpdateButtons();
    // Saves the list; a failure is shown and the list on screen stays as the user made it.
    void Store();
    // Asks for a table name (initial text given); false when cancelled.
    bool AskName(CString& name, int except);

    bool m_selecting;
    CString m_caption;
    CListCtrl m_list;
    std::vector<CDynamicEmissivityUI::Table> m_tables;
    std::vector<CDynamicEmissivity::Point> m_present;
    int m_chosen = -1;
};
} // namespace quarnet
