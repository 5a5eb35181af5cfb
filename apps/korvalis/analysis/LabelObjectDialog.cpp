/*
 * Edits one label in place: the handlers write each edit to the label at once through Apply, so
 * the view shows it while the dialog is open. OnInitDialog first takes a snapshot of caption,
 * shown properties and appearance, which OnCancel writes back and OnOK compares with. If the label
 * has an owner, an object change is opened at the same time and ended by whichever of the two
 * closes the dialog. The flag m_ready holds the edit handlers off while code fills the controls.
 */
#include "korvalis/analysis/LabelObjectDialog.h"

#include "afx/CommonDialogs.h"
#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/CheckListBoxNF.h"
#include "basalt/DialogPosition.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/AnaObjectOwner.h"
#include "korvalis/analysis/ObjectColors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace quarnet
{
namespace
{
using D = LabelObjectDialog;

// Builds the dialog template in code and registers it under the dialog's IDD. The constructor
// calls this for each dialog, and call_once makes the later calls do nothing.
void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            // The id for captions and group boxes that no handler or GetDlgItem call refers to.
            constexpr UINT none = static_cast<UINT>(-1);
            constexpr DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
            constexpr DWORD check = WS_TABSTOP | BS_AUTOCHECKBOX;
            constexpr DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "D0354_Label Properties",
                    0,
                    0,
                    238,
                    262,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Button", none, "D0355_Contents", 7, 4, 224, 106, BS_GROUPBOX},
                        {"Static", none, "D0356_Caption:", 14, 18, 66, 8, 0},
                        {"Edit", D::kCaptionEdit, "", 84, 16, 140, 14, edit},
                        {"Static", none, "D0357_Values to show:", 14, 36, 66, 8, 0},
                        {"ListBox", D::kValuesList, "", 84, 34, 140, 70,
                         WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY},
                        {"Button", none, "D0358_Appearance", 7, 114, 224, 122, BS_GROUPBOX},
                        {"Button", D::kHideCheck, "QV001515_Hide label", 14, 126, 120, 10, check},
                        {"Static", none, "D0359_Scale (%):", 14, 142, 66, 8, 0},
                        {"Edit", D::kScaleEdit, "", 84, 140, 40, 14, edit | ES_NUMBER},
                        {"msctls_updown32", D::kScaleSpin, "", 124, 140, 11, 14,
                         UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_NOTHOUSANDS},
                        {"Static", none, "D0360_Text color:", 14, 160, 66, 8, 0},
                        {"Static", D::kTextSwatch, "", 84, 158, 16, 14, 0},
                        {"Static", D::kTextField, "", 104, 158, 60, 14, WS_BORDER},
                        {"Button", D::kTextButton, "...", 168, 158, 20, 14, button},
                        {"Static", none, "D0361_Arrow color:", 14, 176, 66, 8, 0},
                        {"Static", D::kArrowSwatch, "", 84, 174, 16, 14, 0},
                        {"Static", D::kArrowField, "", 104, 174, 60, 14, WS_BORDER},
                        {"Button", D::kArrowButton, "...", 168, 174, 20, 14, button},
                        {"Static", none, "D0136_Background:", 14, 192, 66, 8, 0},
                        {"Static", D::kFillSwatch, "", 84, 190, 16, 14, 0},
                        {"Static", D::kFillField, "", 104, 190, 60, 14, WS_BORDER},
                        {"Button", D::kFillButton, "...", 168, 190, 20, 14, button},
                        {"Static", none, "D0138_Transparency:", 14, 208, 66, 8, 0},
                        {"msctls_trackbar32", D::kTransparencySlider, "", 80, 206, 144, 14,
                         WS_TABSTOP | TBS_HORZ | TBS_NOTICKS},
                        {"Button", D::kArrowCheck, "D0362_Show connecting arrow:", 14, 222, 140, 10,
                         check},
                        {"Button", D::kByDefaultButton, "**(D0363_By Default) ...", 7, 241, 70, 14, button},
                        {"Button", D::kResetButton, "D0364_Reset to Default", 80, 241, 70, 14, button},
                        {"Button", IDOK, "D0000_OK", 156, 241, 36, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 195, 241, 36, 14, WS_TABSTOP},
                    }});
        });
}

// The swatch and field of each colour, in the order text, arrow, fill.
struct ColorItems
{
    UINT swatch;
    UINT field;
};
// The position here is also the index into State::swatches, State::fields and the colour array in
// ShowAppearance, and the number PickColor passes to ColorOf. A change of order has to be made in
// all of them.
constexpr std::array<ColorItems, 3> kColorItems{{
    {D::kTextSwatch, D::kTextField},
    {D::kArrowSwatch, D::kArrowField},
    {D::kFillSwatch, D::kFillField},
}};

// Returns a reference into the given appearance, so the caller can read the old colour and store
// the new one through it. A value other than 0 or 1 selects the fill.
DWORD& ColorOf(LabelAppearance& appearance, int which)
{
    return which == 0 ? appearance.textColor : which == 1 ? appearance.arrowColor : appearance.fillColor;
}

// What "Reset to Default" compares: the arrow, the colours and the scale in whole percent; the
// shown state is the dialog's own check.
bool SameAsDefaults(const LabelAppearance& a, const LabelAppearance& defaults)
{
    // Rounding keeps tiny differences in the stored scale from counting: 1.004 gives 100.4 and so
    // 100, the same as 1.0.
    const auto percent = [](double scale) { return std::lround(scale * 100.0); };
    return a.showArrow == defaults.showArrow && a.arrowColor == defaults.arrowColor &&
           a.fillColor == defaults.fillColor && a.textColor == defaults.textColor &&
           percent(a.scale) == percent(defaults.scale);
}
} // namespace

struct LabelObjectDialog::State
{
    // These first three members are the snapshot. They are filled once in OnInitDialog and must
    // stay untouched afterwards, or Cancel would restore the wrong state and OK would misjudge
    // whether anything changed.
    CString caption;
    std::vector<CString> properties;
    LabelAppearance appearance;
    // The ids of the check list's rows.
    std::vector<CString> rowIds;
    std::array<ColorSwatch, 3> swatches;
    std::array<ClickableText, 3> fields;
    CCheckListBoxNF list;
    AnaObjectChange change;
    // True from BeginObjectChange until OK or Cancel ends the change; it stays false for a label
    // without an owner. The member change has meaning only while this is set.
    bool changeOpen = false;
};

// The swatch and the text field of a colour lead to the same handler as its "..." button. Edit
// notifications also arrive when code sets the text, which is why those handlers test m_ready; the
// colour and reset handlers answer clicks and do not.
BEGIN_MESSAGE_MAP(LabelObjectDialog, CDialog)
ON_EN_CHANGE(LabelObjectDialog::kCaptionEdit, OnChangeCaption)
ON_CLBN_CHKCHANGE(LabelObjectDialog::kValuesList, OnCheckChange)
ON_EN_CHANGE(LabelObjectDialog::kScaleEdit, OnChangeScale)
ON_BN_CLICKED(LabelObjectDialog::kTextButton, OnTextColor)
ON_BN_CLICKED(LabelObjectDialog::kArrowButton, OnArrowColor)
ON_BN_CLICKED(LabelObjectDialog::kFillButton, OnFillColor)
ON_STN_CLICKED(LabelObjectDialog::kTextSwatch, OnTextColor)
ON_STN_CLICKED(LabelObjectDialog::kArrowSwatch, OnArrowColor)
ON_STN_CLICKED(LabelObjectDialog::kFillSwatch, OnFillColor)
ON_STN_CLICKED(LabelObjectDialog::kTextField, OnTextColor)
ON_STN_CLICKED(LabelObjectDialog::kArrowField, OnArrowColor)
ON_STN_CLICKED(LabelObjectDialog::kFillField, OnFillColor)
ON_WM_HSCROLL()
ON_BN_CLICKED(LabelObjectDialog::kHideCheck, OnHide)
ON_BN_CLICKED(LabelObjectDialog::kArrowCheck, OnShowArrow)
ON_BN_CLICKED(LabelObjectDialog::kByDefaultButton, OnByDefault)
ON_BN_CLICKED(LabelObjectDialog::kResetButton, OnReset)
END_MESSAGE_MAP()

LabelObjectDialog::LabelObjectDialog(AnaLabelObj* label, CWnd* parent)
    : CDialog(IDD, parent), m_label(label), m_state(std::make_unique<State>())
{
    // Has to happen before DoModal, which creates the window from the template registered under
    // IDD.
    RegisterTemplate();
}

// Defaulted here, not in the class, because the unique_ptr needs the complete State type to delete
// it.
LabelObjectDialog::~LabelObjectDialog() = default;

// The handlers and OnInitDialog use m_label without a null check and rely on the test made here.
// The label must outlive the call.
INT_PTR LabelObjectDialog::DoModal()
{
    // Without a label there is nothing to edit.
    if (!m_label)
        return IDCANCEL;
    return CDialog::DoModal();
}

BOOL LabelObjectDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Filling the caption and the scale below raises EN_CHANGE. Until m_ready is set at the end,
    // those handlers return at once and the label is not written with half-filled controls.
    m_ready = false;
    State& s = *m_state;
    AnaObjectOwner* owner = m_label->GetOwner();

    // 1. Texts and place.
    CTranslatorCSV::Instance().TranslateWindow(this);
    if (owner)
        if (AnaObjectView* view = owner->GetView())
            if (IDialogPosition* position = view->GetDialogPosition(m_label))
                position->PlaceDialog(this);

    // 2. What Cancel gives back.
    s.caption = m_label->GetCaption();
    m_label->GetDisplayedProperties(s.properties);
    s.appearance = m_label->GetAppearance();

    for (size_t i = 0; i < kColorItems.size(); ++i)
    {
        s.swatches[i].ReplaceItem(this, kColorItems[i].swatch);
        s.fields[i].AttachItem(this, kColorItems[i].field);
    }

    // 3. Transparency, caption, colours.
    if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(kTransparencySlider)))
        slider->SetRange(0, 255);
    SetDlgItemText(kCaptionEdit, s.caption);
    ShowAppearance();

    // 4. The values the labeled object offers.
    s.list.SubclassDlgItem(kValuesList, this);
    s.list.ResetContent();
    s.rowIds.clear();
    if (AnaObject* labeled = m_label->GetLabeledObject())
    {
        std::vector<AnaObjectPropertyInfo> properties;
        labeled->GetProperties(properties);
        for (const AnaObjectPropertyInfo& property : properties)
        {
            // Properties without the e_Base flag get no row, and so no entry in rowIds.
            if (!(property.flags & AnaObjectPropertyInfo::e_Base))
                continue;
            s.rowIds.push_back(property.id);
            // The list box is created without LBS_SORT, so the string is appended and list row n
            // stays in step with rowIds[n]. OnCheckChange depends on this.
            const int row = s.list.AddString(property.caption);
            const bool shown = std::find(s.properties.begin(), s.properties.end(), property.id) != s.properties.end();
            s.list.SetCheck(row, shown ? BST_CHECKED : BST_UNCHECKED);
        }
    }

    // 5. Hidden, scale, arrow.
    CheckDlgButton(kHideCheck, s.appearance.show ? BST_UNCHECKED : BST_CHECKED);
    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(kScaleSpin)))
    {
        spin->SetBuddy(GetDlgItem(kScaleEdit));
        // The range comes before the position because the control limits the position to its
        // range. Setting the position also writes the number into the buddy edit box.
        spin->SetRange32(kMinScale, kMaxScale);
        spin->SetPos32(m_label->GetScalePercent());
    }
    CheckDlgButton(kArrowCheck, s.appearance.showArrow ? BST_CHECKED : BST_UNCHECKED);

    // 6. The change is open until OK or Cancel.
    if (owner)
    {
        // Opened while m_ready is still false, so no edit made through the handlers can precede
        // it.
        s.change = owner->BeginObjectChange(m_label);
        s.changeOpen = true;
    }
    EnableReset();
    m_ready = true;
    return TRUE;
}

// Runs one edit of the label between two invalidations. The first covers the area the label
// occupies now, the second the area it occupies afterwards; a longer caption or larger scale can
// make them differ, and one call alone could leave remains of the old drawing or miss part of the
// new. Without an owner or view the edit is still made.
template <class Change> void LabelObjectDialog::Apply(Change change)
{
    AnaObjectView* view = m_label->GetOwner() ? m_label->GetOwner()->GetView() : nullptr;
    if (view)
        view->InvalidateObject(m_label, 0);
    change();
    if (view)
        view->InvalidateObject(m_label, 0);
}

// Shows the label's current colours, not the snapshot, so it has to be called after the change has
// been applied.
void LabelObjectDialog::ShowAppearance()
{
    const LabelAppearance& appearance = m_label->GetAppearance();
    const std::array<DWORD, 3> colors{appearance.textColor, appearance.arrowColor, appearance.fillColor};
    for (size_t i = 0; i < kColorItems.size(); ++i)
    {
        // A COLORREF has no alpha, so swatch and text show the plain colour. The fill's alpha
        // appears on the slider instead.
        const COLORREF color = ArgbToColorRef(colors[i]);
        SetDlgItemText(kColorItems[i].field, ColorText(color));
        m_state->swatches[i].SetColor(color);
    }
    if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(kTransparencySlider)))
        slider->SetPos(ArgbAlpha(appearance.fillColor));
}

// Greys the reset button while the label matches the defaults. It has to run again after an edit
// of a compared value and after the defaults themselves are saved.
void LabelObjectDialog::EnableReset()
{
    if (CWnd* reset = GetDlgItem(kResetButton))
        reset->EnableWindow(!SameAsDefaults(m_label->GetAppearance(), GetLabelDefaults()));
}

// Runs on each change of the text, so the label follows the typing. The caption is not part of the
// defaults, hence no EnableReset.
void LabelObjectDialog::OnChangeCaption()
{
    if (!m_ready)
        return;
    CString text;
    GetDlgItemText(kCaptionEdit, text);
    Apply([&] { m_label->SetCaption(text); });
}

void LabelObjectDialog::OnCheckChange()
{
    if (!m_ready)
        return;
    // The whole list is rebuilt from the checked rows, in row order. With rows A, B, C and B
    // unchecked, the label gets A, C; with nothing checked it gets an empty list.
    std::vector<CString> ids;
    for (size_t row = 0; row < m_state->rowIds.size(); ++row)
        if (m_state->list.GetCheck(static_cast<int>(row)) == BST_CHECKED)
            ids.push_back(m_state->rowIds[row]);
    Apply([&] { m_label->SetDisplayedProperties(ids); });
}

void LabelObjectDialog::OnChangeScale()
{
    if (!m_ready)
        return;
    // A number outside the range is taken as the up-down control clamps it; anything else that
    // is not a number leaves the scale as it is.
    BOOL ok = FALSE;
    const int typed = static_cast<int>(GetDlgItemInt(kScaleEdit, &ok, TRUE));
    // An empty field ends here too, so clearing it to type another number keeps the last scale.
    if (!ok)
        return;
    // Typing 150 applies 1, 15 and 150 in turn, each clamped to the limits. The field keeps the
    // text as typed, so the clamping does not disturb the typing.
    const int percent = std::clamp(typed, kMinScale, kMaxScale);
    Apply([&] { m_label->SetScale(percent); });
    EnableReset();
}

void LabelObjectDialog::PickColor(int which)
{
    LabelAppearance appearance = m_label->GetAppearance();
    // Refers into the local copy; the label does not change until SetAppearance is called with
    // that copy.
    DWORD& argb = ColorOf(appearance, which);
    COLORREF color = ArgbToColorRef(argb);
    // The qualifier is needed because this member function hides the free function of the same
    // name. False leaves the label as it was.
    if (!quarnet::PickColor(this, color))
        return;
    // The chosen colour carries no alpha, so the old one is put back: a half-transparent red
    // 0x80FF0000 changed to green becomes 0x8000FF00.
    argb = ColorRefToArgb(color, ArgbAlpha(argb));
    Apply([&] { m_label->SetAppearance(appearance); });
    ShowAppearance();
    EnableReset();
}

void LabelObjectDialog::OnTextColor()
{
    PickColor(0);
}

void LabelObjectDialog::OnArrowColor()
{
    PickColor(1);
}

void LabelObjectDialog::OnFillColor()
{
    PickColor(2);
}

void LabelObjectDialog::OnHScroll(UINT, UINT, CScrollBar* bar)
{
    auto* slider = GetDlgItem(kTransparencySlider);
    // The window handles are compared because the framework may wrap one control in different
    // temporary objects, so equal controls need not have equal pointers. Scrolling from another
    // control is ignored.
    if (!m_ready || !slider || !bar || reinterpret_cast<CWnd*>(bar)->m_hWnd != slider->m_hWnd)
        return;
    // Read from the slider itself, so dragging, clicking and keys are all handled alike whatever
    // the message's arguments say.
    const int alpha = std::clamp(static_cast<CSliderCtrl*>(slider)->GetPos(), 0, 255);
    LabelAppearance appearance = m_label->GetAppearance();
    // Replaces the top byte only: with the slider at 128, a fill of 0xFFFFFFE1 becomes 0x80FFFFE1.
    appearance.fillColor = (appearance.fillColor & 0x00FFFFFFu) | (static_cast<DWORD>(alpha) << 24);
    Apply([&] { m_label->SetAppearance(appearance); });
    EnableReset();
}

void LabelObjectDialog::OnHide()
{
    if (!m_ready)
        return;
    LabelAppearance appearance = m_label->GetAppearance();
    // The box says "hide" while the field says "show", so the state is inverted. The label object
    // itself remains while the dialog is open, and Cancel can bring it back.
    appearance.show = IsDlgButtonChecked(kHideCheck) != BST_CHECKED;
    Apply([&] { m_label->SetAppearance(appearance); });
    EnableReset();
}

void LabelObjectDialog::OnShowArrow()
{
    if (!m_ready)
        return;
    LabelAppearance appearance = m_label->GetAppearance();
    appearance.showArrow = IsDlgButtonChecked(kArrowCheck) == BST_CHECKED;
    Apply([&] { m_label->SetAppearance(appearance); });
    EnableReset();
}

void LabelObjectDialog::OnByDefault()
{
    const CString question = TranslateText(
        "S0198_Current appearance will be remembered as the appearance by default for all new labels.");
    // Saves the appearance as it stands, including edits not yet confirmed with OK. Cancelling the
    // dialog later restores the label but not the previous defaults.
    if (AfxMessageBox(question, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK)
        SaveLabelDefaults(m_label->GetAppearance());
    // The defaults may just have changed, so the comparison has to be made again.
    EnableReset();
}

void LabelObjectDialog::OnReset()
{
    // The defaults' shown state means "label every new object"; taken over, it would hide (and on
    // OK delete) this label whenever automatic labels are off. The label keeps its own.
    LabelAppearance appearance = GetLabelDefaults();
    appearance.show = m_label->GetAppearance().show;
    Apply([&] { m_label->SetAppearance(appearance); });
    ShowAppearance();
    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(kScaleSpin)))
    {
        // SetPos32 rewrites the edit box, which would call OnChangeScale and set the scale a
        // second time from the whole percent shown. The former value is put back afterwards
        // instead of assuming true.
        const bool ready = m_ready;
        m_ready = false; // the buddy's new text is no edit of the user's
        spin->SetPos32(m_label->GetScalePercent());
        m_ready = ready;
    }
    EnableReset();
}

void LabelObjectDialog::OnOK()
{
    State& s = *m_state;
    std::vector<CString> properties;
    m_label->GetDisplayedProperties(properties);
    const LabelAppearance& now = m_label->GetAppearance();
    // Compares with the snapshot rather than noting edits, so a caption changed from A to B and
    // back to A counts as unchanged. The properties are compared in order as well as content.
    const bool changed = m_label->GetCaption() != s.caption || properties != s.properties || !(now == s.appearance);
    if (s.changeOpen)
    {
        // Cleared before the change is ended, so it cannot be ended a second time.
        s.changeOpen = false;
        // A label now hidden is deleted by the command that opened the dialog, as its own step.
        if (AnaObjectOwner* owner = m_label->GetOwner())
        {
            // Passes true only for a label that differs from the snapshot and is still shown; an
            // unchanged or hidden one ends the change with false.
            if (changed && now.show)
                owner->EndObjectChange(s.change, true, m_label, 4);
            else
                owner->EndObjectChange(s.change, false, m_label, 0);
        }
    }
    // Notifications that arrive while the window closes must no longer reach the label.
    m_ready = false;
    CDialog::OnOK();
}

void LabelObjectDialog::OnCancel()
{
    State& s = *m_state;
    m_ready = false;
    // The three parts go back in one Apply, so the label is invalidated once before and once after
    // them all. This comes before the change is ended, and also runs when there is no owner.
    Apply(
        [&]
        {
            m_label->SetCaption(s.caption);
            m_label->SetDisplayedProperties(s.properties);
            m_label->SetAppearance(s.appearance);
        });
    // The label already matches the snapshot again, so the change is ended with false.
    if (s.changeOpen)
    {
        s.changeOpen = false;
        if (AnaObjectOwner* owner = m_label->GetOwner())
            owner->EndObjectChange(s.change, false, m_label, 0);
    }
    CDialog::OnCancel();
}
} // namespace quarnet
