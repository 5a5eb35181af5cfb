/*
 * Edits a report's formulas through a list control and a private collection, m_working, whose
 * vector index equals the list row. OnInitDialog fills both from m_collection by way of Append;
 * afterwards Append, SetRow and OnDelete change the two together, which is what lets the handlers
 * use a row number as an index. m_collection itself is not written to. The caller picks up
 * m_working after OK, while OnCancel drops it. The window size is restored at the end of
 * initialisation and stored on destruction.
 */
#include "FormulasDialog.h"

#include "AddinResources.h"
#include "DialogSizeSetting.h"
#include "EditFormulaDialog.h"

#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "skandor_logic/ReportFieldScheme.h"

#include <mutex>

namespace quarnet
{
namespace
{
constexpr const char* kFormulasSection = "FormulasDialog";

void RegisterFormulasTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using D = FormulasDialog;
                       const DWORD tab = WS_TABSTOP;
                       // WS_THICKFRAME makes the dialog resizable, and LVS_SHOWSELALWAYS keeps the
                       // chosen row visible while the focus is on a button. LVS_SINGLESEL fits the
                       // handlers, which act on one row.
                       afx::RegisterDialog(
                           RegisterAddinResources(),
                           afx::DialogTemplate{D::IDD,
                                               "QV001749_Formulas",
                                               0,
                                               0,
                                               360,
                                               180,
                                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                                               "MS Shell Dlg",
                                               8,
                                               {
                                                   {"SysListView32", D::IDC_LIST, "", 7, 7, 290, 166,
                                                    tab | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS},
                                                   {"Button", D::IDC_ADD, "D0018_Add", 303, 7, 50, 14, tab},
                                                   {"Button", D::IDC_EDIT, "D0007_Edit", 303, 25, 50, 14, tab},
                                                   {"Button", D::IDC_DELETE, "D0005_Delete", 303, 43, 50, 14, tab},
                                                   {"Button", IDOK, "D0000_OK", 303, 141, 50, 14,
                                                    tab | BS_DEFPUSHBUTTON},
                                                   {"Button", IDCANCEL, "D0001_Cancel", 303, 159, 50, 14, tab},
                                               }});
                   });
}

// Rows count from 0 and the column from 1, so row 0 shows "1". The text depends on the position
// alone and has to be rewritten when rows move up.
CString RowNumberText(int row)
{
    CString text;
    text.Format("%d", row + 1);
    return text;
}
} // namespace

BEGIN_MESSAGE_MAP(FormulasDialog, CClientResizeDlg)
ON_BN_CLICKED(FormulasDialog::IDC_ADD, OnAdd)
ON_BN_CLICKED(FormulasDialog::IDC_EDIT, OnEdit)
ON_BN_CLICKED(FormulasDialog::IDC_DELETE, OnDelete)
ON_NOTIFY(NM_DBLCLK, FormulasDialog::IDC_LIST, OnListDoubleClick)
ON_WM_DESTROY()
END_MESSAGE_MAP()

FormulasDialog::FormulasDialog(CReportFieldScheme* scheme, ReportFormulaCollection* collection, CWnd* parent)
    : CClientResizeDlg(IDD, parent), m_scheme(scheme), m_collection(collection)
{
    RegisterFormulasTemplate();
}

FormulasDialog::~FormulasDialog() = default;

// The suffix is display text in the user's language; the stored m_script does not get it.
CString FormulasDialog::ExpressionText(const ReportFormula& formula)
{
    if (formula.m_fieldStyle.IsEmpty())
        return formula.m_script;
    return formula.m_script + " (" + TranslateText("QV001740", "styled") + ")";
}

BOOL FormulasDialog::OnInitDialog()
{
    CClientResizeDlg::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    m_list.SubclassDlgItem(IDC_LIST, this);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, "#", LVCFMT_LEFT, 30);
    m_list.InsertColumn(1, TranslateText("V0005", "Name"), LVCFMT_LEFT, 100);
    m_list.InsertColumn(2, TranslateText("QV001741", "Expression"), LVCFMT_LEFT, 500);
    // Append pushes into m_working, so it has to exist before the loop. With a null m_collection
    // the dialog starts with an empty list.
    m_working = new ReportFormulaCollection;
    if (m_collection)
        for (const ReportFormula& formula : m_collection->m_formulas)
            Append(formula);
    if (m_list.GetItemCount() > 0)
    {
        m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    m_list.SetFocus();

    // OK and Cancel follow the bottom right corner, the other buttons follow the right edge, and
    // the list takes up the extra space.
    const UINT corner = CClientResize::moveX | CClientResize::moveY;
    const CClientResize::ResizeData resize[] = {
        {IDC_ADD, CClientResize::moveX},
        {IDC_DELETE, CClientResize::moveX},
        {IDC_EDIT, CClientResize::moveX},
        {IDC_LIST, CClientResize::stretchX | CClientResize::stretchY},
        {IDOK, corner},
        {IDCANCEL, corner},
    };
    SetResizeData(resize);
    // The stored size is applied after the resize table has been handed over, while the controls
    // still stand where the template put them.
    RestoreDialogSize(*this, kFormulasSection);
    // FALSE tells Windows that the focus has been set here, on the list; TRUE would move it to the
    // default control.
    return FALSE;
}

// Adds a formula to the end of both the list and m_working. With three rows present, row is 3, the
// label is "4" and the pushed element gets index 3. The push must come before SetRow, whose at()
// throws for an index that does not exist yet.
void FormulasDialog::Append(const ReportFormula& formula)
{
    const int row = m_list.GetItemCount();
    m_list.InsertItem(row, RowNumberText(row));
    m_working->m_formulas.push_back(formula);
    SetRow(row, formula);
}

// Overwrites an existing row in both places; the number column stays, as the position does not
// change. The fields are copied one by one, so a field added to ReportFormula must be added here
// too, or OnEdit would lose changes to it.
void FormulasDialog::SetRow(int row, const ReportFormula& formula)
{
    ReportFormula& target = m_working->m_formulas.at(static_cast<size_t>(row));
    target.m_name = formula.m_name;
    target.m_script = formula.m_script;
    target.m_keepUnit = formula.m_keepUnit;
    target.m_precision = formula.m_precision;
    target.m_fieldStyle = formula.m_fieldStyle;
    m_list.SetItemText(row, 1, formula.m_name);
    m_list.SetItemText(row, 2, ExpressionText(formula));
}

void FormulasDialog::OnAdd()
{
    EditFormulaDialog edit(EditFormulaDialog::e_Formula, m_scheme, this);
    if (edit.DoModal() == IDOK)
        Append(edit.m_formula);
}

void FormulasDialog::OnEdit()
{
    // The selection mark is -1 when no row has been marked, and the range check also covers an
    // empty list.
    const int row = m_list.GetSelectionMark();
    if (!m_working || row < 0 || row >= static_cast<int>(m_working->m_formulas.size()))
        return;
    EditFormulaDialog edit(EditFormulaDialog::e_Formula, m_scheme, this);
    // The nested dialog gets a copy, so cancelling it leaves the row as it was.
    edit.m_formula = m_working->m_formulas[static_cast<size_t>(row)];
    if (edit.DoModal() == IDOK)
        SetRow(row, edit.m_formula);
}

void FormulasDialog::OnDelete()
{
    const int row = m_list.GetSelectionMark();
    if (!m_working || row < 0 || row >= static_cast<int>(m_working->m_formulas.size()))
        return;
    // Both removals belong together; otherwise later rows would point at the wrong formulas.
    m_working->m_formulas.erase(m_working->m_formulas.begin() + row);
    m_list.DeleteItem(row);
    // Rows after the deleted one moved up but kept their old labels. Deleting row 1 of four leaves
    // "1", "3", "4", and the loop starting at row 1 turns the last two into "2" and "3".
    for (int later = row; later < m_list.GetItemCount(); ++later)
        m_list.SetItemText(later, 0, RowNumberText(later));
}

void FormulasDialog::OnListDoubleClick(NMHDR*, LRESULT* result)
{
    if (result)
        *result = 0;
    OnEdit();
}

void FormulasDialog::OnCancel()
{
    // GetResult has to give null after Cancel, so the copy is released before the base class ends
    // the dialog.
    m_working = nullptr;
    CClientResizeDlg::OnCancel();
}

void FormulasDialog::OnDestroy()
{
    // The size is read while the window still exists. WM_DESTROY arrives after OK and Cancel
    // alike, so the size is kept in both cases.
    StoreDialogSize(*this, kFormulasSection);
    CClientResizeDlg::OnDestroy();
}
} // namespace quarnet
