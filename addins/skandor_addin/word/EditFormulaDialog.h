#pragma once
// The editor of one formula (name, expression or Lua script, keep unit, precision, field style)
// or, in condition mode, of one condition expression. The expression must compile before the
// dialog closes; functions from the list and field references go in at the caret.

#include "ReportFormula.h"

#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "basalt/RefCount.h"
#include "basalt_desk/ClientResizeDlg.h"
#include "skandor_logic/ReportFormulaCalculator.h"

#include <vector>

namespace quarnet
{
class CReportFieldScheme;

class EditFormulaDialog : public CClientResizeDlg
{
public:
    enum : UINT
    {
        IDD = 135,
        IDC_NAME = 154,
        IDC_EXPRESSION = 155,
        IDC_REFERENCE = 156,
        IDC_KEEP_UNIT = 163,
        IDC_PRECISION_LABEL = 161,
        IDC_PRECISION = 157,
        IDC_PRECISION_SPIN = 158,
        IDC_FUNCTIONS_LABEL = 162,
        IDC_FUNCTIONS = 160,
        IDC_DESCRIPTION = 164,
        IDC_FIELD_STYLE = 169
    };
    enum : int
    {
        e_Formula = 0,
        e_Condition = 1
    };

    EditFormulaDialog(int mode, CReportFieldScheme* scheme, CWnd* parent = nullptr);
    ~EditFormulaDialog() override;

    // Assigned before DoModal, read after IDOK.
    ReportFormula m_formula;

    const std::vector<ReportFunctionEntry>& GetFunctions() const { return m_functions; }

    // Line ends as the edit shows them (CR LF) and as formulas keep them (LF).
    static CString ToEditLineEnds(const CString& script);
    static CString ToStoredLineEnds(const CString& text);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnReference();
    afx_msg void OnFieldStyle();
    afx_msg void OnFunctionChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnFunctionDoubleClick(NMHDR* header, LRESULT* result);
    afx_msg void OnNameKillFocus();
    afx_msg void OnNameSetFocus();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CString SettingsSection() const;
    // Replaces the expression's selection by the text; the caret then moves by shift.
    void InsertIntoExpression(const CString& text, int shift);
    void SetFieldStyleFont();

    int m_mode;
    CRefcountPtr<CReportFieldScheme> m_scheme;
    std::vector<ReportFunctionEntry> m_functions;
    int m_savedStart = 0;
    int m_savedEnd = -1;
    CListCtrl m_functionList;
    CSpinButtonCtrl m_spin;
};
} // namespace quarnet
