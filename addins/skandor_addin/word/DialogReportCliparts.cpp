/*
 * Lists the clipart kinds of a scheme and remembers the one picked. OnInitDialog adds one row per
 * clipart in scheme order, so a row number is also an index into GetCliparts, and OnOK relies on
 * that to turn the row into traits. The Insert button and a double click both end in OnOK. The
 * chosen traits are held by counted reference, so GetSelectedTraits can hand them out after the
 * window is gone.
 */
#include "DialogReportCliparts.h"

#include "AddinResources.h"

#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "skandor_logic/ReportClipartScheme.h"

#include <mutex>

namespace quarnet
{
namespace
{
void RegisterReportClipartsTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = CDialogReportCliparts;
            afx::RegisterDialog(
                RegisterAddinResources(),
                afx::DialogTemplate{
                    D::IDD,
                    "QV000187_All Placeholders",
                    0,
                    0,
                    400,
                    200,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", D::IDC_ICON, "", 7, 7, 20, 20, 0},
                        {"Static", D::IDC_PROMPT,
                         "QV000188_Data provider application supports the following image placeholders. Please, "
                         "select a placeholder you want to use.",
                         34, 7, 359, 20, 0},
                        {"SysListView32", D::IDC_LIST, "", 7, 32, 386, 141,
                         WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS},
                        {"Button", IDOK, "R0123_Insert", 289, 179, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 343, 179, 50, 14, WS_TABSTOP},
                    }});
        });
}
} // namespace

BEGIN_MESSAGE_MAP(CDialogReportCliparts, CClientResizeDlg)
ON_NOTIFY(NM_DBLCLK, CDialogReportCliparts::IDC_LIST, OnListDoubleClick)
END_MESSAGE_MAP()

CDialogReportCliparts::CDialogReportCliparts(CReportClipartScheme* scheme, CWnd* parent)
    : CClientResizeDlg(IDD, parent), m_scheme(scheme)
{
    RegisterReportClipartsTemplate();
}

CDialogReportCliparts::~CDialogReportCliparts() = default;

bool CDialogReportCliparts::GetSelectedTraits(CRefcountPtr<CReportClipartTraits>& out) const
{
    // Still null after a cancel, or when OK found no row to take; out is then left as it was.
    if (!m_chosen)
        return false;
    out = m_chosen;
    return true;
}

BOOL CDialogReportCliparts::OnInitDialog()
{
    CClientResizeDlg::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // Extra width goes to the prompt and the list, extra height to the list alone, and the two
    // buttons move with the bottom right corner.
    static const CClientResize::ResizeData resize[] = {
        {IDC_PROMPT, CClientResize::stretchX},
        {IDC_LIST, CClientResize::stretchX | CClientResize::stretchY},
        {IDOK, CClientResize::moveX | CClientResize::moveY},
        {IDCANCEL, CClientResize::moveX | CClientResize::moveY},
    };
    SetResizeData(resize);
    // The control must be attached before the calls below, which all go to its window.
    m_list.SubclassDlgItem(IDC_LIST, this);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, TranslateText("QV000189", "Placeholder"), LVCFMT_LEFT, 170);
    m_list.InsertColumn(1, TranslateText("QV000190", "Description"), LVCFMT_LEFT, 500);
    if (m_scheme)
    {
        int row = 0;
        for (const auto& traits : m_scheme->GetCliparts())
        {
            m_list.InsertItem(row, traits->GetCaption());
            m_list.SetItemText(row, 1, traits->GetDescription());
            ++row;
        }
    }
    // Selected and focused together: OnOK asks for the focused row, so OK works at once without a
    // click.
    if (m_list.GetItemCount() > 0)
        m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    CenterWindow(m_pParentWnd);
    return TRUE;
}

void CDialogReportCliparts::OnListDoubleClick(NMHDR*, LRESULT* result)
{
    if (result)
        *result = 0;
    OnOK();
}

void CDialogReportCliparts::OnOK()
{
    // Read before the base class closes the dialog. GetNextItem gives -1 when no row has the
    // focus, as in an empty list, and the dialog then closes with nothing chosen.
    const int row = m_list.GetNextItem(-1, LVNI_FOCUSED);
    if (m_scheme && row >= 0 && size_t(row) < m_scheme->GetCliparts().size())
        m_chosen = m_scheme->GetCliparts()[size_t(row)];
    CClientResizeDlg::OnOK();
}
} // namespace quarnet
