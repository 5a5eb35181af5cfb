/*
 * Lets the user pick one of five memory actions from a column of radio buttons. The constructor
 * takes the starting action and registers the dialog's in-memory template, so that it exists
 * before a window is created from it. DoDataExchange then carries the action between m_action and
 * the buttons in both directions, by position in the group.
 */
#include "korvalis/filters/DialogFilterMemory.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"

#include <mutex>

namespace quarnet
{
namespace
{
void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = CDialogFilterMemory;
            // The five radio ids must stay consecutive and in this order, since an action is the
            // button's offset from kLoad: 2 is D0213_Minus. WS_GROUP on the first radio and on OK
            // bounds the group.
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "D0210_Memory Filter",
                    0,
                    0,
                    160,
                    84,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Button", 0xFFFF, "", 7, 3, 90, 74, BS_GROUPBOX},
                        {"Button", D::kLoad, "D0211_Load", 14, 14, 76, 10, WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
                        {"Button", D::kLoad + 1, "D0212_Plus", 14, 26, 76, 10, BS_AUTORADIOBUTTON},
                        {"Button", D::kLoad + 2, "D0213_Minus", 14, 38, 76, 10, BS_AUTORADIOBUTTON},
                        {"Button", D::kLoad + 3, "D0214_Swap", 14, 50, 76, 10, BS_AUTORADIOBUTTON},
                        {"Button", D::kReset, "D0215_Reset", 14, 62, 76, 10, BS_AUTORADIOBUTTON},
                        {"Button", IDOK, "D0000_OK", 104, 7, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 104, 25, 50, 14, WS_TABSTOP},
                    }});
        });
}
} // namespace

CDialogFilterMemory::CDialogFilterMemory(int action, CWnd* parent) : CDialog(IDD, parent), m_action(action)
{
    RegisterTemplate();
}

BOOL CDialogFilterMemory::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    CenterWindow(m_pParentWnd);
    return TRUE;
}

void CDialogFilterMemory::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    if (!pDX->m_bSaveAndValidate)
    {
        // The range check fills a local, so m_action keeps a value such as 7 until the dialog
        // saves.
        int index = m_action >= 0 && m_action <= 4 ? m_action : 0;
        DDX_Radio(pDX, kLoad, index);
        return;
    }
    int index = -1;
    DDX_Radio(pDX, kLoad, index);
    if (index >= 0)
        m_action = index;
}
} // namespace quarnet
