/*
 * Edits a drawn arrow in place through a modal dialog. The arrow itself is the working copy: a
 * handler reads the present values with Current, replaces one field and writes the set back with
 * Apply. OnInitDialog keeps a snapshot in m_kept and opens an object change with the owner; OnOK
 * and OnCancel close that change, so it must be begun before either can run. The dialog template
 * is registered by the constructor, ahead of DoModal.
 */
#include "korvalis/analysis/DialogArrowObj.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/analysis/DrawArrowObj.h"

#include <mutex>

namespace quarnet
{
namespace
{
using D = CDialogArrowObj;

void RegisterTemplate()
{
    // Several dialogs may be constructed in one run, but the template is registered by the first;
    // call_once also makes concurrent callers wait until that is done.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            constexpr DWORD combo = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "D0158_Arrow Properties",
                    0,
                    0,
                    186,
                    104,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", 0xFFFF, "D0131_Line Type:", 7, 9, 70, 8, 0},
                        {"ComboBox", D::kLineType, "", 80, 7, 99, 60, combo},
                        {"Static", 0xFFFF, "D0132_Line Weight:", 7, 27, 70, 8, 0},
                        {"Edit", D::kWidthEdit, "", 80, 25, 40, 14, WS_TABSTOP | WS_BORDER | ES_NUMBER},
                        {"msctls_updown32", D::kWidthSpin, "", 120, 25, 11, 14,
                         UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_SETBUDDYINT},
                        {"Static", 0xFFFF, "D0133_Arrow Style:", 7, 45, 70, 8, 0},
                        {"ComboBox", D::kArrowStyle, "", 80, 43, 99, 60, combo},
                        {"Static", D::kColorText, "", 7, 63, 70, 8, 0},
                        {"Static", D::kSwatch, "", 80, 61, 40, 14, 0},
                        {"Button", D::kColorButton, "...", 124, 61, 20, 14, WS_TABSTOP},
                        {"Button", IDOK, "D0000_OK", 74, 83, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 129, 83, 50, 14, WS_TABSTOP},
                    }});
        });
}
} // namespace

BEGIN_MESSAGE_MAP(CDialogArrowObj, CDialog)
ON_CBN_SELCHANGE(CDialogArrowObj::kLineType, OnLineType)
ON_CBN_SELCHANGE(CDialogArrowObj::kArrowStyle, OnArrowStyle)
ON_EN_CHANGE(CDialogArrowObj::kWidthEdit, OnWidth)
ON_BN_CLICKED(CDialogArrowObj::kColorButton, OnPickColor)
ON_STN_CLICKED(CDialogArrowObj::kSwatch, OnPickColor)
ON_STN_CLICKED(CDialogArrowObj::kColorText, OnPickColor)
END_MESSAGE_MAP()

CDialogArrowObj::CDialogArrowObj(DrawArrowObj* arrow, CWnd* parent) : CDialog(IDD, parent), m_arrow(arrow)
{
    RegisterTemplate();
}

// Values is filled by position, so the order here must match its declaration. Three of the fields
// are int, and swapping two of them would still compile.
CDialogArrowObj::Values CDialogArrowObj::Current() const
{
    return Values{m_arrow->GetLineStyle(), m_arrow->GetWidth(), m_arrow->GetArrowStyle(), m_arrow->GetColor()};
}

BOOL CDialogArrowObj::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Filling the width edit below sends EN_CHANGE. With the flag set, OnWidth ignores it instead
    // of writing half-prepared control contents into the arrow.
    m_initialising = true;
    CTranslatorCSV::Instance().TranslateWindow(this);
    // The snapshot must precede any edit: OnOK compares against it and OnCancel writes it back.
    m_kept = Current();
    if (AnaObjectOwner* owner = m_arrow->GetOwner())
        m_change = owner->BeginObjectChange(m_arrow);

    if (auto* lineType = static_cast<CComboBox*>(GetDlgItem(kLineType)))
    {
        // The item index is the stored line style, so "Line" is 0 and "Curve" is 1. Reordering the
        // items would change what OnLineType writes.
        lineType->AddString("Line");
        lineType->AddString("Curve");
        lineType->SetCurSel(m_kept.lineStyle);
    }
    if (auto* arrowStyle = static_cast<CComboBox*>(GetDlgItem(kArrowStyle)))
    {
        // Here too the index is the value: the list position goes straight to SetArrowStyle.
        for (const char* item : {"----------", "<--------", "--------->", "<------->"})
            arrowStyle->AddString(item);
        arrowStyle->SetCurSel(m_kept.arrowStyle);
    }
    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(kWidthSpin)))
    {
        // The spin reads and writes its number through its buddy, so the edit is attached before
        // the range and position are set.
        spin->SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(kWidthEdit)->GetSafeHwnd()));
        spin->SetRange32(DrawArrowObj::kMinWidth, DrawArrowObj::kMaxWidth);
        spin->SetPos32(m_kept.width);
    }
    SetDlgItemInt(kWidthEdit, static_cast<UINT>(m_kept.width), FALSE);
    m_swatch.ReplaceItem(this, kSwatch);
    m_colorText.AttachItem(this, kColorText);
    ShowColor();
    if (GetParent())
        CenterWindow(GetParent());
    m_initialising = false;
    return TRUE;
}

void CDialogArrowObj::ShowColor()
{
    const COLORREF color = ArgbToColorRef(m_arrow->GetColor());
    SetDlgItemText(kColorText, ColorText(color));
    m_swatch.SetColor(color);
}

// The first invalidation covers the area of the old shape and the second that of the new one. Both
// are needed, because a different width or arrowhead can change the area the arrow covers.
void CDialogArrowObj::Apply(const Values& values)
{
    AnaObjectView* view = m_arrow->GetOwner() ? m_arrow->GetOwner()->GetView() : nullptr;
    if (view)
        view->InvalidateObject(m_arrow, 0);
    m_arrow->SetLineStyle(values.lineStyle);
    m_arrow->SetWidth(values.width);
    m_arrow->SetArrowStyle(values.arrowStyle);
    m_arrow->SetColor(values.color);
    if (view)
        view->InvalidateObject(m_arrow, 0);
}

void CDialogArrowObj::OnLineType()
{
    if (m_initialising)
        return;
    Values values = Current();
    // GetCurSel gives -1 when nothing is selected, which must not reach the arrow as a style.
    const int selected = static_cast<CComboBox*>(GetDlgItem(kLineType))->GetCurSel();
    if (selected < 0)
        return;
    values.lineStyle = selected;
    Apply(values);
}

void CDialogArrowObj::OnArrowStyle()
{
    if (m_initialising)
        return;
    Values values = Current();
    const int selected = static_cast<CComboBox*>(GetDlgItem(kArrowStyle))->GetCurSel();
    if (selected < 0)
        return;
    values.arrowStyle = selected;
    Apply(values);
}

void CDialogArrowObj::OnWidth()
{
    if (m_initialising)
        return;
    auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(kWidthSpin));
    // Starts as TRUE so that a missing spin control counts as an unreadable number and nothing is
    // applied.
    BOOL error = TRUE;
    const int width = spin ? spin->GetPos32(&error) : 0;
    // A half-typed or out-of-range number waits for the next keystroke.
    if (error)
        return;
    Values values = Current();
    values.width = width;
    Apply(values);
}

void CDialogArrowObj::OnPickColor()
{
    COLORREF color = ArgbToColorRef(m_arrow->GetColor());
    if (!PickColor(this, color))
        return;
    Values values = Current();
    // Arrows are drawn opaque.
    values.color = ColorRefToArgb(color, 0xFF);
    Apply(values);
    // ShowColor reads the colour back from the arrow, so it has to follow Apply.
    ShowColor();
}

void CDialogArrowObj::OnOK()
{
    // Values are compared, not edits counted: a width taken from 3 to 5 and back to 3 ends the
    // change as unchanged, with flags 0.
    const bool changed = !(Current() == m_kept);
    if (AnaObjectOwner* owner = m_arrow->GetOwner())
        owner->EndObjectChange(m_change, changed, m_arrow, changed ? kChangeFlags : 0);
    CDialog::OnOK();
}

void CDialogArrowObj::OnCancel()
{
    // The edits already went into the arrow, so cancelling has to write the snapshot back before
    // the change is closed as unchanged.
    Apply(m_kept);
    if (AnaObjectOwner* owner = m_arrow->GetOwner())
        owner->EndObjectChange(m_change, false, m_arrow, 0);
    CDialog::OnCancel();
}

// A null arrow gives the same result as a cancelled dialog, so callers need just the IDOK test.
INT_PTR RunArrowDialog(DrawArrowObj* arrow)
{
    if (!arrow)
        return IDCANCEL;
    AnaObjectOwner* owner = arrow->GetOwner();
    AnaObjectView* view = owner ? owner->GetView() : nullptr;
    CDialogArrowObj dialog(arrow, view ? view->GetWindow() : nullptr);
    return dialog.DoModal();
}
} // namespace quarnet
