#pragma once
// The list of a report document's formulas: number, name and expression (a styled formula says
// so), with Add, Edit and Delete working on a copy. After OK the caller takes the copy; Cancel
// leaves the document's formulas as they were.

#include "ReportFormula.h"

#include "afx/CommonControls.h"
#include "basalt/RefCount.h"
#include "basalt_desk/ClientResizeDlg.h"

namespace quarnet
{
class CReportFieldScheme;

class FormulasDialog : public CClientResizeDlg
{
public:
    enum : UINT
    {
        IDD = 134,
        IDC_LIST = 152,
        IDC_ADD = 132,
        IDC_EDIT = 154,
        IDC_DELETE = 151
    };

    // The collection is only read.
    FormulasDialog(CReportFieldScheme* scheme, ReportFormulaCollection* collection, CWnd* parent = nullptr);
    ~FormulasDialog() override;

    // After IDOK: the edited formulas in list order; null after Cancel.
    ReportFormulaCollection* GetResult() const { return m_working; }
    CListCtrl& GetList() { return m_list; }

    // The Expression column of a formula: its script, and " (styled)" when its style changes
    // anything.
    static CString ExpressionText(const ReportFormula& formula);

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    afx_msg void OnAdd();
    afx_msg void OnEdit();
    afx_msg void OnDelete();
    afx_msg void OnListDoubleClick(NMHDR* header, LRESULT* result);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Append(const ReportFormula& formula);
    void SetRow(int row, const ReportFormula& formula);

    CRefcountPtr<CReportFieldScheme> m_scheme;
    CRefcountPtr<ReportFormulaCollection> m_collection;
    CRefcountPtr<ReportFormulaCollection> m_working;
    CListCtrl m_list;
};
} // namespace quarnet
