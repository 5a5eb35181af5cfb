#pragma once
// The summary table editor: the report fields to choose from (a tree of the field scheme), the
// chosen columns in order, and for the selected column its object index and whether its values
// come from the first or the last infrared image of each frame. The dialog edits its own copy of
// the structure; after IDOK the caller takes that copy.

#include "basalt/RefCount.h"
#include "basalt_desk/ClientResizeDlg.h"

#include <memory>

namespace quarnet
{
class CReportFieldScheme;
class CSummaryTableStructure;

class CDialogSummaryTable : public CClientResizeDlg
{
public:
    enum : UINT
    {
        IDD = 106,
        IDC_FIELD_TREE = 105,
        IDC_OBJECT_INDEX_EDIT = 107,
        IDC_DESCRIPTION = 108,
        IDC_OBJECT_INDEX_SPIN = 112,
        IDC_OBJECT_INDEX_LABEL = 113,
        IDC_IMAGE_LABEL = 114,
        IDC_COLUMN_LIST = 116,
        IDC_SELECTED_LABEL = 122,
        IDC_AVAILABLE_LABEL = 129,
        IDC_ADD = 132,
        IDC_REMOVE = 133,
        IDC_UP = 134,
        IDC_DOWN = 135,
        IDC_IMAGE_COMBO = 142,
        IDI_ARROW_UP = 119,
        IDI_ARROW_DOWN = 120,
    };

    // Edits a copy of structure; a null structure starts from the default one.
    CDialogSummaryTable(CReportFieldScheme* scheme, CSummaryTableStructure* structure, CWnd* parent = nullptr);
    CDialogSummaryTable(CReportFieldScheme* scheme, CWnd* parent = nullptr);
    ~CDialogSummaryTable() override;

    // The dialog's own structure (after IDOK the edited one).
    CSummaryTableStructure* GetStructure() const { return m_structure; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnAdd();
    afx_msg void OnRemove();
    afx_msg void OnUp();
    afx_msg void OnDown();
    afx_msg void OnListSelectionChange();
    afx_msg void OnImageChange();
    afx_msg void OnObjectIndexChange();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    struct Controls;
    void Refresh();
    void ReplaceListEntry(int row);

    CRefcountPtr<CReportFieldScheme> m_scheme;
    CRefcountPtr<CSummaryTableStructure> m_structure;
    std::unique_ptr<Controls> m_controls;
};
} // namespace quarnet
