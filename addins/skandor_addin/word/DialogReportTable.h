#pragma once
// The editor of an image-information or analysis-information table: the rows (fields of the
// document's field scheme) in their order, and the infrared image they are taken from (1-based on
// screen, 0-based in the structure). It edits its own copy of the structure; rows whose field the
// scheme no longer has are dropped from the copy when it opens.

#include "skandor_addin/content/ReportTable.h"

#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "basalt_desk/ClientResizeDlg.h"
#include "skandor_logic/ReportFieldTree.h"

namespace quarnet
{
class CDialogReportTable : public CClientResizeDlg, public IReportFieldTreeChangeSink
{
public:
    enum : UINT
    {
        IDD = 122,
        IDC_GROUP = 144,
        IDC_IR_IMAGE = 142,
        IDC_IR_SPIN = 143,
        IDC_AVAILABLE_LABEL = 129,
        IDC_TREE = 105,
        IDC_DESCRIPTION = 108,
        IDC_SELECTED_LABEL = 130,
        IDC_ROWS = 131,
        IDC_ADD = 132,
        IDC_REMOVE = 133,
        IDC_UP = 134,
        IDC_DOWN = 135
    };

    CDialogReportTable(CReportFieldScheme* scheme, const CReportTableStructure& structure, CWnd* parent = nullptr);
    ~CDialogReportTable() override;
    // After IDOK: the edited structure.
    const CReportTableStructure& GetStructure() const { return m_structure; }

    void OnFieldTreeSelectionChanged(CReportFieldGroup* group, CReportFieldTraits* field) override;
    void OnFieldTreeActivated() override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnAdd();
    afx_msg void OnRemove();
    afx_msg void OnUp();
    afx_msg void OnDown();
    afx_msg void OnRowSelectionChange();
    DECLARE_MESSAGE_MAP()

private:
    void AddFields(const std::vector<CReportFieldTraits*>& fields);
    void MoveSelected(int delta);
    void UpdateButtons();
    void Enable(UINT id, bool enable);

    CRefcountPtr<CReportFieldScheme> m_scheme;
    CReportTableStructure m_structure;
    CRefcountPtr<CReportFieldGroup> m_group;
    CRefcountPtr<CReportFieldTraits> m_field;
    CReportFieldTree m_tree;
    CListBox m_list;
    CSpinButtonCtrl m_spin;
};
} // namespace quarnet
