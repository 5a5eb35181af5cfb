/*
 * Lists notation sets and turns the chosen row back into an item. The constructor registers the
 * dialog's template, OnInitDialog fills m_items and the list box side by side, and OnOK uses the
 * selected row as an index into m_items. That works only while both hold the same entries in the
 * same order.
 */
#include "ovlogic_desk/NotationsBriefcaseDialog.h"

#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "ovlogic_desk/NotationsBriefcase.h"

#include <mutex>

namespace quarnet
{
namespace
{
void RegisterTemplate()
{
    // The first dialog constructed registers the template; call_once makes later ones, also on
    // other threads, skip it.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       afx::RegisterDialog(
                           nullptr, afx::DialogTemplate{CNotationsBriefcaseDialog::IDD,
                                                        "OVL0004_Notations Briefcase",
                                                        0,
                                                        0,
                                                        186,
                                                        140,
                                                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                                        "MS Shell Dlg",
                                                        8,
                                                        {
                                                            {"ListBox", CNotationsBriefcaseDialog::kList, "", 7, 7,
                                                             172, 104,
                                                             WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY |
                                                                 LBS_HASSTRINGS},
                                                            {"Button", IDOK, "D0000_OK", 75, 119, 50, 14,
                                                             WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                                            {"Button", IDCANCEL, "D0001_Cancel", 129, 119, 50, 14,
                                                             WS_TABSTOP},
                                                        }});
                   });
}
} // namespace

// Cuts at the last dot, so "a.b.ovnotations" gives "a.b". A name without a dot, or with its only
// dot in front, stays whole: ".x" remains ".x".
CString GetItemBaseName(const CShellItem& item)
{
    CString name = item.GetSystemName();
    const int dot = name.ReverseFind('.');
    return dot > 0 ? name.Left(dot) : name;
}

BEGIN_MESSAGE_MAP(CNotationsBriefcaseDialog, CDialog)
ON_LBN_DBLCLK(CNotationsBriefcaseDialog::kList, OnListDoubleClick)
END_MESSAGE_MAP()

CNotationsBriefcaseDialog::CNotationsBriefcaseDialog(COvShell* shell, int mode, CWnd* parent)
    : CDialog(IDD, parent), m_shell(shell), m_mode(mode)
{
    RegisterTemplate();
}

BOOL CNotationsBriefcaseDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // m_list must be attached to the control before the strings are added below.
    m_list.SubclassDlgItem(kList, this);
    m_items.clear();
    if (m_shell)
        if (COvShellItemRef folder = CNotationsBriefcase(*m_shell).GetBriefcaseFolder())
            m_items = folder->EnumChildren<COvNotationsItem>();
    // The template sets no LBS_SORT, so AddString appends and row n stays m_items[n].
    for (const auto& item : m_items)
        m_list.AddString(GetItemBaseName(*item));
    if (!m_items.empty())
        m_list.SetCurSel(0);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(m_mode == modeSelect && !m_items.empty());
    return TRUE;
}

void CNotationsBriefcaseDialog::OnOK()
{
    const int sel = m_list.GetCurSel();
    // GetCurSel gives -1 when no row is selected; the range check turns that into a null result,
    // as browse mode does. The selection is settled before the base call closes the dialog.
    m_selected = (m_mode == modeSelect && sel >= 0 && sel < static_cast<int>(m_items.size()))
                     ? m_items[static_cast<size_t>(sel)]
                     : nullptr;
    CDialog::OnOK();
}

void CNotationsBriefcaseDialog::OnListDoubleClick()
{
    // The double click gets to OnOK without the button, whose disabled state does not stop it;
    // hence the mode test here and the index test there.
    if (m_mode == modeSelect)
        OnOK();
}
} // namespace quarnet
