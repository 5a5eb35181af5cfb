/*
 * Shows one actuator's properties for editing and has a new actuator built from them on OK. The
 * constructor hands the property object to the inspector, OnInitDialog adds a Cancel button, and
 * OnSize keeps both buttons at the lower right. OnOK asks the actuator to build a result; without
 * one, the dialog stays open with the failing property focused, otherwise the result is stored
 * before the base class finishes.
 */
#include "korvalis/automation/ActuatorPropsDialog.h"

#include "afx/MessageBox.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/automation/Actuator.h"
#include "korvalis/automation/ActuatorProps.h"

#include <algorithm>
#include <utility>

namespace quarnet
{
namespace
{
constexpr int kPropsDialogMargin = 7;
constexpr int kPropsDialogButtonWidth = 75;
constexpr int kPropsDialogButtonHeight = 23;
// Properties of nine rows and more get a taller dialog.
constexpr int kManyRows = 9;
} // namespace

BEGIN_MESSAGE_MAP(ActuatorPropsDialog, CDialogPropertyInspector)
ON_WM_SIZE()
END_MESSAGE_MAP()

ActuatorPropsDialog::ActuatorPropsDialog(Actuator* actuator, std::shared_ptr<ActuatorProps> props,
                                         KorvalisActionSurrounding* surrounding, CWnd* parent)
    : CDialogPropertyInspector(parent), m_actuator(actuator), m_props(std::move(props)), m_surrounding(surrounding)
{
    // Eight sub-properties give the factor 1.2 and nine give 1.35; missing properties count as
    // few.
    SetSizeMultipliers(1.25, m_props && m_props->GetSubPropCount() >= kManyRows ? 1.35 : 1.2, 3.0);
    if (m_actuator)
        SetCaption(m_actuator->GetKindName());
    if (m_props)
    {
        SetRootProperty(m_props.get(), nullptr);
        if (m_props->GetSubPropCount() > 0)
            SetFocusedSubProperty(m_props->GetSubProp(0), 0);
    }
}

ActuatorPropsDialog::~ActuatorPropsDialog() = default;

BOOL ActuatorPropsDialog::OnInitDialog()
{
    // The styler is set before the base class initialises, so that call can already ask it for the
    // name column's share.
    GetInspector().SetStyler(&m_styler);
    const BOOL result = CDialogPropertyInspector::OnInitDialog();
    SetDlgItemText(IDOK, TranslateText("D0000", "OK"));
    m_cancel.Create(TranslateText("D0001", "Cancel"), WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 10, 10), this,
                    IDCANCEL);
    CRect client;
    GetClientRect(&client);
    PlaceButtons(client.Width(), client.Height());
    return result;
}

void ActuatorPropsDialog::OnSize(UINT type, int cx, int cy)
{
    CDialogPropertyInspector::OnSize(type, cx, cy);
    PlaceButtons(cx, cy);
}

void ActuatorPropsDialog::PlaceButtons(int cx, int cy)
{
    // A size message can arrive before OnInitDialog has created Cancel; there is nothing to place
    // until then.
    if (!m_cancel.GetSafeHwnd())
        return;
    // In a client area of 400 by 300, top is 300 - 7 - 23 = 270, Cancel starts at 318 and OK at
    // 236. The limit of 0 keeps the buttons from leaving a very small window at the top or left.
    const int top = std::max(0, cy - kPropsDialogMargin - kPropsDialogButtonHeight);
    const int cancelLeft = std::max(0, cx - kPropsDialogMargin - kPropsDialogButtonWidth);
    m_cancel.MoveWindow(cancelLeft, top, kPropsDialogButtonWidth, kPropsDialogButtonHeight);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->MoveWindow(std::max(0, cancelLeft - kPropsDialogMargin - kPropsDialogButtonWidth), top,
                       kPropsDialogButtonWidth, kPropsDialogButtonHeight);
}

void ActuatorPropsDialog::FocusSubProp(int index)
{
    if (!m_props || index < 0 || index >= m_props->GetSubPropCount())
        return;
    IProp* failing = m_props->GetSubProp(index);
    CPropertyInspector& inspector = GetInspector();
    // Rows are matched by property pointer, so the search does not rely on a row number equalling
    // the sub-property index.
    for (int row = 0; row < inspector.GetItemCount(); ++row)
        if (inspector.GetRowProp(row) == failing)
        {
            inspector.SetFocus();
            inspector.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            inspector.EnsureVisible(row, FALSE);
            return;
        }
}

void ActuatorPropsDialog::OnOK()
{
    if (!m_actuator || !m_props)
        return;
    // Stays -1 when the actuator names no property, and FocusSubProp ignores that value.
    int failing = -1;
    CString error;
    CRefcountPtr<Actuator> result = m_actuator->CreateFromProps(*m_props, m_surrounding, failing, error);
    if (!result)
    {
        if (!error.IsEmpty())
            AfxMessageBox(error, MB_OK | MB_ICONWARNING);
        FocusSubProp(failing);
        return;
    }
    m_result = result;
    CDialogPropertyInspector::OnOK();
}
} // namespace quarnet
