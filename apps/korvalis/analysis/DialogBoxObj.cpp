/*
 * Edits a drawn box in place while a modal dialog is open. Text, scale, frame width, colours and
 * fill alpha take the same path: a handler reads the box with Current, changes one field and
 * passes the whole set to Apply, which writes it and redraws. The three colour rows share PickInto
 * and ShowColors, and the two number fields share SetUpSpin and SpinPosition. OnInitDialog takes
 * the snapshot m_kept and begins an object change with the owner, which OnOK or OnCancel then
 * ends.
 */
#include "korvalis/analysis/DialogBoxObj.h"

#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/analysis/DrawBoxObj.h"

#include <cmath>
#include <mutex>

namespace quarnet
{
namespace
{
using D = CDialogBoxObj;

void RegisterTemplate()
{
    // The flag is shared by all constructions, so opening the dialog again does not register the
    // template twice.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            constexpr DWORD spin = UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_SETBUDDYINT;
            constexpr DWORD number = WS_TABSTOP | WS_BORDER | ES_NUMBER;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "D0159_Box Properties",
                    0,
                    0,
                    220,
                    200,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", 0xFFFF, "D0139_Text:", 7, 7, 206, 8, 0},
                        {"Edit", D::kText, "", 7, 17, 206, 40,
                         WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE},
                        {"Static", 0xFFFF, "D0140_Text color:", 7, 65, 80, 8, 0},
                        {"Static", D::kTextColorText, "", 90, 65, 50, 8, 0},
                        {"Static", D::kTextSwatch, "", 142, 63, 40, 14, 0},
                        {"Button", D::kTextButton, "...", 186, 63, 20, 14, WS_TABSTOP},
                        {"Static", 0xFFFF, "D0359_Scale (%):", 7, 83, 80, 8, 0},
                        {"Edit", D::kScaleEdit, "", 90, 81, 40, 14, number},
                        {"msctls_updown32", D::kScaleSpin, "", 130, 81, 11, 14, spin},
                        {"Static", 0xFFFF, "D0135_Frame color:", 7, 101, 80, 8, 0},
                        {"Static", D::kLineText, "", 90, 101, 50, 8, 0},
                        {"Static", D::kLineSwatch, "", 142, 99, 40, 14, 0},
                        {"Button", D::kLineButton, "...", 186, 99, 20, 14, WS_TABSTOP},
                        {"Static", 0xFFFF, "D0136_Background:", 7, 119, 80, 8, 0},
                        {"Static", D::kFillText, "", 90, 119, 50, 8, 0},
                        {"Static", D::kFillSwatch, "", 142, 117, 40, 14, 0},
                        {"Button", D::kFillButton, "...", 186, 117, 20, 14, WS_TABSTOP},
                        {"Static", 0xFFFF, "D0137_Frame width:", 7, 137, 80, 8, 0},
                        {"Edit", D::kWidthEdit, "", 90, 135, 40, 14, number},
                        {"msctls_updown32", D::kWidthSpin, "", 130, 135, 11, 14, spin},
                        {"Static", 0xFFFF, "D0138_Transparency:", 7, 155, 80, 8, 0},
                        {"msctls_trackbar32", D::kAlphaSlider, "", 88, 153, 125, 14, WS_TABSTOP},
                        {"Button", IDOK, "D0000_OK", 108, 179, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 163, 179, 50, 14, WS_TABSTOP},
                    }});
        });
}

// The position of a spin whose buddy holds a valid number; false while it does not.
bool SpinPosition(CWnd* dialog, UINT id, int& position)
{
    auto* spin = static_cast<CSpinButtonCtrl*>(dialog->GetDlgItem(static_cast<int>(id)));
    if (!spin)
        return false;
    BOOL error = TRUE;
    // The position is written even when the read fails, so callers must not use it after a false
    // result.
    position = spin->GetPos32(&error);
    return !error;
}

// The order matters: the buddy is attached first because the spin works through its text, and the
// range is set before the position because an up-down control limits a position to the range in
// force. With the range 10 to 500 in place, a scale of 300 percent is accepted.
void SetUpSpin(CWnd* dialog, UINT spinId, UINT editId, int lower, int upper, int position)
{
    if (auto* spin = static_cast<CSpinButtonCtrl*>(dialog->GetDlgItem(static_cast<int>(spinId))))
    {
        spin->SendMessage(UDM_SETBUDDY,
                          reinterpret_cast<WPARAM>(dialog->GetDlgItem(static_cast<int>(editId))->GetSafeHwnd()));
        spin->SetRange32(lower, upper);
        spin->SetPos32(position);
    }
    dialog->SetDlgItemInt(static_cast<int>(editId), static_cast<UINT>(position), FALSE);
}
} // namespace

// The scale is a double that passes through whole percent, so it is compared with a tolerance.
// 1e-5 is far below the 0.01 of one percent step: 1.10 against 1.11 is a change, while a
// difference of 0.000001 from rounding is not. The other fields are compared exactly.
bool CDialogBoxObj::Values::SameAs(const Values& o) const
{
    return text == o.text && std::fabs(textScale - o.textScale) < 1e-5 && lineWidth == o.lineWidth &&
           textColor == o.textColor && lineColor == o.lineColor && fillColor == o.fillColor;
}

BEGIN_MESSAGE_MAP(CDialogBoxObj, CDialog)
ON_EN_CHANGE(CDialogBoxObj::kText, OnText)
ON_EN_CHANGE(CDialogBoxObj::kScaleEdit, OnScale)
ON_EN_CHANGE(CDialogBoxObj::kWidthEdit, OnWidth)
ON_BN_CLICKED(CDialogBoxObj::kTextButton, OnPickTextColor)
ON_STN_CLICKED(CDialogBoxObj::kTextSwatch, OnPickTextColor)
ON_STN_CLICKED(CDialogBoxObj::kTextColorText, OnPickTextColor)
ON_BN_CLICKED(CDialogBoxObj::kLineButton, OnPickLineColor)
ON_STN_CLICKED(CDialogBoxObj::kLineSwatch, OnPickLineColor)
ON_STN_CLICKED(CDialogBoxObj::kLineText, OnPickLineColor)
ON_BN_CLICKED(CDialogBoxObj::kFillButton, OnPickFillColor)
ON_STN_CLICKED(CDialogBoxObj::kFillSwatch, OnPickFillColor)
ON_STN_CLICKED(CDialogBoxObj::kFillText, OnPickFillColor)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CDialogBoxObj::CDialogBoxObj(DrawBoxObj* box, CWnd* parent) : CDialog(IDD, parent), m_box(box)
{
    RegisterTemplate();
}

// Filled by position, so the order must follow the members of Values. The three colours share the
// type DWORD, and a swap between them would go unnoticed by the compiler.
CDialogBoxObj::Values CDialogBoxObj::Current() const
{
    return Values{m_box->GetText(),      m_box->GetTextScale(), m_box->GetLineWidth(),
                  m_box->GetTextColor(), m_box->GetLineColor(), m_box->GetFillColor()};
}

BOOL CDialogBoxObj::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Setting up the controls sends change notifications. The flag keeps the handlers from writing
    // values back to the box until the controls are filled.
    m_initialising = true;
    CTranslatorCSV::Instance().TranslateWindow(this);
    m_kept = Current();
    if (AnaObjectOwner* owner = m_box->GetOwner())
        m_change = owner->BeginObjectChange(m_box);

    SetDlgItemText(kText, m_kept.text);
    // The edit shows whole percent, so a scale of 0.333 appears as 33. The box keeps 0.333 until
    // the user edits the field, because OnScale does nothing during initialisation.
    SetUpSpin(this, kScaleSpin, kScaleEdit, 10, 500, static_cast<int>(std::lround(m_kept.textScale * 100)));
    SetUpSpin(this, kWidthSpin, kWidthEdit, 0, DrawBoxObj::kMaxLineWidth, m_kept.lineWidth);
    if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(kAlphaSlider)))
    {
        slider->SetRange(0, 255);
        // The slider position is the alpha byte of the fill colour itself, with 0 fully
        // transparent and 255 opaque.
        slider->SetPos(ArgbAlpha(m_kept.fillColor));
    }
    m_textSwatch.ReplaceItem(this, kTextSwatch);
    m_lineSwatch.ReplaceItem(this, kLineSwatch);
    m_fillSwatch.ReplaceItem(this, kFillSwatch);
    m_textColorText.AttachItem(this, kTextColorText);
    m_lineText.AttachItem(this, kLineText);
    m_fillText.AttachItem(this, kFillText);
    ShowColors();
    if (GetParent())
        CenterWindow(GetParent());
    m_initialising = false;
    return TRUE;
}

void CDialogBoxObj::ShowColors()
{
    // Each row ties a text control and a swatch to one colour of the box. The swatch is held by
    // reference so that the loop updates the dialog's own members, not copies.
    const struct
    {
        UINT text;
        ColorSwatch& swatch;
        DWORD argb;
    } rows[] = {{kTextColorText, m_textSwatch, m_box->GetTextColor()},
                {kLineText, m_lineSwatch, m_box->GetLineColor()},
                {kFillText, m_fillSwatch, m_box->GetFillColor()}};
    for (const auto& row : rows)
    {
        const COLORREF color = ArgbToColorRef(row.argb);
        SetDlgItemText(static_cast<int>(row.text), ColorText(color));
        row.swatch.SetColor(color);
    }
}

// Writes the full set even when one field changed, which lets OnCancel use the same path to
// restore everything. The box is invalidated before and after, since text, scale and frame width
// can alter the area to repaint.
void CDialogBoxObj::Apply(const Values& values)
{
    AnaObjectView* view = m_box->GetOwner() ? m_box->GetOwner()->GetView() : nullptr;
    if (view)
        view->InvalidateObject(m_box, 0);
    m_box->SetText(values.text);
    m_box->SetTextScale(values.textScale);
    m_box->SetLineWidth(values.lineWidth);
    m_box->SetTextColor(values.textColor);
    m_box->SetLineColor(values.lineColor);
    m_box->SetFillColor(values.fillColor);
    if (view)
        view->InvalidateObject(m_box, 0);
}

void CDialogBoxObj::OnText()
{
    if (m_initialising)
        return;
    Values values = Current();
    GetDlgItemText(kText, values.text);
    Apply(values);
}

void CDialogBoxObj::OnScale()
{
    // The number is applied while it is being typed. On the way to 125, "1" is below the range and
    // is skipped, "12" is applied as 0.12, and "125" then gives 1.25.
    int percent = 0;
    if (m_initialising || !SpinPosition(this, kScaleSpin, percent))
        return;
    Values values = Current();
    values.textScale = percent / 100.0;
    Apply(values);
}

void CDialogBoxObj::OnWidth()
{
    // Zero is a valid width here, as the spin's range starts at 0, so the result of SpinPosition
    // and not the number tells whether the read worked.
    int width = 0;
    if (m_initialising || !SpinPosition(this, kWidthSpin, width))
        return;
    Values values = Current();
    values.lineWidth = width;
    Apply(values);
}

// The member pointer selects which colour is edited, so the three pickers differ in nothing else.
// When the user cancels the colour choice, the box stays untouched.
void CDialogBoxObj::PickInto(DWORD Values::*member)
{
    Values values = Current();
    COLORREF color = ArgbToColorRef(values.*member);
    if (!PickColor(this, color))
        return;
    // The colour picker works on a COLORREF, which has no alpha, so the old alpha is carried over.
    // A fill with alpha 0x80 keeps 0x80 whatever colour is picked.
    values.*member = ColorRefToArgb(color, ArgbAlpha(values.*member));
    Apply(values);
    ShowColors();
}

void CDialogBoxObj::OnPickTextColor()
{
    PickInto(&Values::textColor);
}

void CDialogBoxObj::OnPickLineColor()
{
    PickInto(&Values::lineColor);
}

void CDialogBoxObj::OnPickFillColor()
{
    PickInto(&Values::fillColor);
}

// A trackbar reports its moves to the parent as WM_HSCROLL. The position argument is filled for
// thumb movements but not for keys or page clicks, so the position is read from the control
// instead.
void CDialogBoxObj::OnHScroll(UINT /*code*/, UINT /*position*/, CScrollBar* /*bar*/)
{
    auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(kAlphaSlider));
    if (m_initialising || !slider)
        return;
    Values values = Current();
    const DWORD alpha = static_cast<DWORD>(std::clamp(slider->GetPos(), 0, 255));
    // Replaces the top byte and keeps the colour: position 128 turns 0xFF112233 into 0x80112233.
    values.fillColor = (alpha << 24) | (values.fillColor & 0x00FFFFFFu);
    // ShowColors is not needed here, because the texts and swatches show the colour without its
    // alpha.
    Apply(values);
}

void CDialogBoxObj::OnOK()
{
    // Compares the box with the snapshot, so edits that were undone by hand close the change as
    // unchanged and pass no flags.
    const bool changed = !Current().SameAs(m_kept);
    if (AnaObjectOwner* owner = m_box->GetOwner())
        owner->EndObjectChange(m_change, changed, m_box, changed ? kChangeFlags : 0);
    CDialog::OnOK();
}

void CDialogBoxObj::OnCancel()
{
    // Restores the box first, so that it already holds its starting values when the owner is told
    // that nothing changed.
    Apply(m_kept);
    if (AnaObjectOwner* owner = m_box->GetOwner())
        owner->EndObjectChange(m_change, false, m_box, 0);
    CDialog::OnCancel();
}

INT_PTR RunBoxDialog(DrawBoxObj* box)
{
    if (!box)
        return IDCANCEL;
    AnaObjectOwner* owner = box->GetOwner();
    AnaObjectView* view = owner ? owner->GetView() : nullptr;
    // The dialog keeps the raw box pointer, so the box must stay alive until DoModal returns.
    CDialogBoxObj dialog(box, view ? view->GetWindow() : nullptr);
    return dialog.DoModal();
}
} // namespace quarnet
