/*
 * Edits the image number and the comments flag of a notations table. The constructor copies the
 * structure and registers the dialog template, OnInitDialog loads the controls from the copy, and
 * OnOK writes them back into it before the dialog closes. The controls are read nowhere else, so
 * after a cancel GetStructure still gives the values passed in.
 */
#include "DialogNotationsTable.h"

#include "AddinResources.h"
#include "IrImageNumber.h"

#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"

#include <mutex>

namespace quarnet
{
namespace
{
void RegisterNotationsTableTemplate()
{
    // The template is the same for every instance, so one registration serves all of them;
    // call_once also keeps two threads from registering it twice.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using D = CDialogNotationsTable;
                       afx::RegisterDialog(
                           RegisterAddinResources(),
                           afx::DialogTemplate{
                               D::IDD,
                               "QV001242_Notations Table Editor",
                               0,
                               0,
                               200,
                               72,
                               WS_POPUP | WS_CAPTION | WS_SYSMENU,
                               "MS Shell Dlg",
                               8,
                               {
                                   {"Static", UINT(-1), "QV001532_Source IR image:", 7, 10, 90, 10, 0},
                                   {"Edit", D::IDC_IR_IMAGE, "", 100, 7, 40, 14, WS_TABSTOP | WS_BORDER | ES_NUMBER},
                                   {"msctls_updown32", D::IDC_IR_SPIN, "", 140, 7, 10, 14,
                                    UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
                                   {"Button", D::IDC_SHOW_COMMENTS, "QV001243_Show Comments", 7, 30, 186, 10,
                                    WS_TABSTOP | BS_AUTOCHECKBOX},
                                   {"Button", IDOK, "D0000_OK", 89, 51, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
                                   {"Button", IDCANCEL, "D0001_Cancel", 143, 51, 50, 14, WS_TABSTOP},
                               }});
                   });
}
} // namespace

CDialogNotationsTable::CDialogNotationsTable(const CNotationsTableStructure& structure, CWnd* parent)
    : CDialog(IDD, parent), m_structure(structure)
{
    RegisterNotationsTableTemplate();
}

BOOL CDialogNotationsTable::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    SetUpIrImageNumber(*this, m_spin, IDC_IR_IMAGE, IDC_IR_SPIN);
    // Set before the position, which the control would otherwise limit to its earlier range. An
    // index of 4 is shown as 5.
    m_spin.SetRange32(1, 100);
    m_spin.SetPos32(m_structure.m_irIndex + 1);
    CheckDlgButton(IDC_SHOW_COMMENTS, m_structure.m_showComments ? BST_CHECKED : BST_UNCHECKED);
    CenterWindow(m_pParentWnd);
    return TRUE;
}

void CDialogNotationsTable::OnOK()
{
    // Reads the controls while the window still exists. Screen number 5 goes back to index 4, and
    // the range of 1 to 100 keeps the index within 0 to 99.
    m_structure.m_irIndex = m_spin.GetPos32() - 1;
    m_structure.m_showComments = IsDlgButtonChecked(IDC_SHOW_COMMENTS) != 0;
    CDialog::OnOK();
}
} // namespace quarnet
