/*
 * Lets the user adjust a view, each change reaching it at once and none waiting for the dialog to
 * close. Opening reads the view's mode, details and zoom into the controls; from then on the
 * message map sends clicks and edits to handlers that pass the new state back. Filling the
 * controls raises such notifications too, so the m_opening flag makes the handlers ignore them
 * until the dialog is ready.
 */
#include "olvex/DialogAdjustAnaView.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"

#include <cmath>
#include <mutex>

namespace quarnet
{
namespace
{
void RegisterTemplate()
{
    static std::once_flag once;
    // However many dialogs are made, the template is registered once per process.
    std::call_once(
        once,
        []
        {
            using D = CDialogAdjustAnaView;
            // The group flags on the first radio button and on the check box after the second one
            // bound the pair, so that choosing one clears only the other. The spin control must
            // directly follow the edit box, as UDS_AUTOBUDDY takes the control before it.
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "OV0135_View Adjustments",
                    0,
                    0,
                    196,
                    132,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Button", D::kSingleView, "OV0137_Display only the active image", 10, 8, 176, 10,
                         BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
                        {"Button", D::kMultiView, "OV0138_Display all images in the folder", 10, 21, 176, 10,
                         BS_AUTORADIOBUTTON},
                        {"Button", D::kVisuals, "OV0144_Display visual counterparts", 10, 40, 176, 10,
                         BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP},
                        {"Button", D::kAnnotations, "OV0140_Display annotations", 10, 53, 176, 10,
                         BS_AUTOCHECKBOX | WS_TABSTOP},
                        {"Button", D::kAutoZoom, "OV0142_Enable auto zoom", 10, 72, 176, 10,
                         BS_AUTOCHECKBOX | WS_TABSTOP},
                        {"Static", D::kColumnsLabel, "OV0143_Number of columns:", 22, 88, 96, 8, 0},
                        {"Edit", D::kColumns, "", 120, 86, 40, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
                        {"msctls_updown32", D::kColumnsSpin, "", 160, 86, 10, 12,
                         UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
                        {"Button", IDCANCEL, "D0003_Close", 136, 110, 50, 14, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
                    }});
        });
}
} // namespace

// Typing a column count shares the handler of the auto zoom box, so it applies the new count at
// once.
BEGIN_MESSAGE_MAP(CDialogAdjustAnaView, CDialog)
ON_BN_CLICKED(CDialogAdjustAnaView::kSingleView, OnViewMode)
ON_BN_CLICKED(CDialogAdjustAnaView::kMultiView, OnViewMode)
ON_BN_CLICKED(CDialogAdjustAnaView::kVisuals, OnDetails)
ON_BN_CLICKED(CDialogAdjustAnaView::kAnnotations, OnDetails)
ON_BN_CLICKED(CDialogAdjustAnaView::kAutoZoom, OnAutoZoom)
ON_EN_CHANGE(CDialogAdjustAnaView::kColumns, OnAutoZoom)
END_MESSAGE_MAP()

CDialogAdjustAnaView::CDialogAdjustAnaView(IAnaViewAdjustable& view, CWnd* parent) : CDialog(IDD, parent), m_view(view)
{
    RegisterTemplate();
}

// Reads the leading number and ignores what follows: "12abc" counts as 12 before the limits are
// applied. An empty text, a sign or a letter gives the minimum.
int CDialogAdjustAnaView::ParseColumns(const CString& text)
{
    const char* p = text.GetString();
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p < '0' || *p > '9')
        return kMinColumns;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + (*p - '0');
        // Tested at every digit, so that a very long number stops here before it can overflow.
        if (value > kMaxColumns)
            return kMaxColumns;
    }
    return value < kMinColumns ? kMinColumns : static_cast<int>(value);
}

BOOL CDialogAdjustAnaView::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Must be set before the first control is filled: setting the edit text below sends its change
    // notification immediately.
    m_opening = true;
    CTranslatorCSV::Instance().TranslateWindow(this);
    CheckRadioButton(kSingleView, kMultiView, m_view.IsMultiView() ? kMultiView : kSingleView);
    // Bit 1 stands for the visuals and bit 2 for the annotations; OnDetails puts them together the
    // same way.
    const DWORD details = m_view.GetImageDetails();
    CheckDlgButton(kVisuals, (details & 1) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kAnnotations, (details & 2) ? BST_CHECKED : BST_UNCHECKED);
    int columns = 0;
    const BOOL autoZoom = m_view.GetAutoZoom(columns);
    CheckDlgButton(kAutoZoom, autoZoom ? BST_CHECKED : BST_UNCHECKED);
    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(kColumnsSpin)))
    {
        spin->SendMessage(UDM_SETRANGE32, kMinColumns, kMaxColumns);
        spin->SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(kColumns)->GetSafeHwnd()));
    }
    CString text;
    // A count of 0 or less from the view is shown as 1.
    text.Format("%d", columns > 0 ? columns : 1);
    SetDlgItemText(kColumns, text);
    EnableColumns(autoZoom);
    m_opening = false;
    return TRUE;
}

void CDialogAdjustAnaView::EnableColumns(BOOL enable)
{
    for (UINT id : {kColumns, kColumnsSpin, kColumnsLabel})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(enable);
}

void CDialogAdjustAnaView::OnViewMode()
{
    // Both radio buttons come here; as they exclude each other, the state of one is enough.
    if (!m_opening)
        m_view.SetMultiView(IsDlgButtonChecked(kMultiView) == BST_CHECKED);
}

void CDialogAdjustAnaView::OnDetails()
{
    if (m_opening)
        return;
    // Annotations alone give 2, both boxes give 3.
    const DWORD value = (IsDlgButtonChecked(kVisuals) == BST_CHECKED ? 1u : 0u) +
                        (IsDlgButtonChecked(kAnnotations) == BST_CHECKED ? 2u : 0u);
    m_view.SetImageDetails(3, value);
}

void CDialogAdjustAnaView::OnAutoZoom()
{
    if (m_opening)
        return;
    const BOOL on = IsDlgButtonChecked(kAutoZoom) == BST_CHECKED;
    if (on)
    {
        // Saved only while it is negative. Edits of the column count come here as well, and would
        // otherwise replace the user's zoom with the one auto zoom has set.
        if (m_rememberedZoom < 0)
            m_rememberedZoom = m_view.GetZoom();
        // What is typed reaches the view only as a number of columns the spin allows.
        CString text;
        GetDlgItemText(kColumns, text);
        m_view.SetAutoZoom(TRUE, ParseColumns(text));
    }
    else
        m_view.SetZoom(std::fabs(m_rememberedZoom));
    EnableColumns(on);
}
} // namespace quarnet
