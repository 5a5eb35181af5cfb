/*
 * Lets the user edit the palette, colour steps and range of a temperature scale, with a live
 * preview. OnInitDialog fills the controls from the scale and copies its definition to m_shown;
 * each palette, inversion or steps change then runs through ReadControls into that copy and on to
 * the preview. The scale itself is not touched until OnOK, which checks the typed limits first and
 * then runs the same ReadControls on the real definition. The controls are thus the single source
 * for both the preview and the final result.
 */
#include "kalo/core/DialogKaloPalette.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/DialogEnter.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleFrontEnd.h"
#include "kalo/core/TemperatureField.h"
#include "kalo/core/TemperatureUnit.h"

#include <algorithm>
#include <mutex>

namespace quarnet
{
namespace
{
using D = CDialogKaloPalette;

// The colour steps offered; -1 is continuous colours.
constexpr int kSteps[] = {-1, 4, 8, 16, 32, 64};

// The dialog has no resource script entry; its template is registered here under D::IDD, which the
// constructor also hands to CDialog.
void RegisterTemplate()
{
    // Every constructed dialog calls this function, but the template is registered only once per
    // process, even with several threads.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            constexpr DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
            // WS_GROUP on the Automatic button opens the radio group and the next WS_GROUP, on the
            // lower edit, closes it, so the three range buttons exclude one another. Their ids
            // must stay consecutive because CheckRadioButton clears the whole span from kRangeAuto
            // to kRangeFull.
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "TS020_Palette",
                    0,
                    0,
                    222,
                    178,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", static_cast<UINT>(IDC_STATIC), "TS021_Palette:", 7, 9, 56, 8, 0},
                        {"ComboBox", D::kPaletteCombo, "", 65, 7, 150, 120, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                        {"Static", D::kPreviewPlace, "", 7, 25, 208, 16, 0},
                        {"Button", D::kInvertedCheck, "TS022_Inverted", 7, 47, 100, 10, WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Static", static_cast<UINT>(IDC_STATIC), "TS023_Colour steps:", 7, 65, 56, 8, 0},
                        {"ComboBox", D::kStepsCombo, "", 65, 63, 70, 100, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                        {"Button", static_cast<UINT>(IDC_STATIC), "TS024_Range", 7, 82, 208, 70, BS_GROUPBOX},
                        {"Button", D::kRangeAuto, "TS025_Automatic", 14, 95, 80, 10,
                         WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
                        {"Button", D::kRangeManual, "TS026_Manual:", 14, 111, 60, 10, BS_AUTORADIOBUTTON},
                        {"Button", D::kRangeFull, "TS027_Full range", 14, 135, 80, 10, BS_AUTORADIOBUTTON},
                        {"Static", static_cast<UINT>(IDC_STATIC), "TS028_from", 76, 111, 20, 8, 0},
                        {"Edit", D::kLowerEdit, "", 98, 109, 40, 12, WS_GROUP | edit},
                        {"Static", D::kUnitText, "", 140, 111, 14, 8, 0},
                        {"Static", static_cast<UINT>(IDC_STATIC), "TS029_to", 156, 111, 10, 8, 0},
                        {"Edit", D::kUpperEdit, "", 168, 109, 30, 12, edit},
                        {"Static", D::kUnitText2, "", 200, 111, 14, 8, 0},
                        {"Button", IDOK, "D0000_OK", 110, 158, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 165, 158, 50, 14, WS_TABSTOP},
                    }});
        });
}

// Zero and negative counts both read as continuous; 16 gives "16".
CString StepsText(int steps)
{
    if (steps <= 0)
        return TranslateText("TS030", "Continuous");
    CString text;
    text.Format("%d", steps);
    return text;
}
} // namespace

// The limit edits have no entry here: what is typed in them is read only by OnOK.
BEGIN_MESSAGE_MAP(CDialogKaloPalette, CDialog)
ON_CBN_SELCHANGE(CDialogKaloPalette::kPaletteCombo, OnChangeDefinition)
ON_CBN_SELCHANGE(CDialogKaloPalette::kStepsCombo, OnChangeDefinition)
ON_BN_CLICKED(CDialogKaloPalette::kInvertedCheck, OnChangeDefinition)
ON_BN_CLICKED(CDialogKaloPalette::kRangeAuto, OnRangeClicked)
ON_BN_CLICKED(CDialogKaloPalette::kRangeManual, OnRangeClicked)
ON_BN_CLICKED(CDialogKaloPalette::kRangeFull, OnRangeClicked)
END_MESSAGE_MAP()

CDialogKaloPalette::CDialogKaloPalette(PalScaleFrontEnd& frontEnd, CWnd* parent)
    : CDialog(IDD, parent), m_frontEnd(&frontEnd)
{
    // Registered here so that the template exists before DoModal looks for it.
    RegisterTemplate();
}

CDialogKaloPalette::~CDialogKaloPalette() = default;

// Sets up the controls in dependency order: the preview needs the palette, inversion and steps
// controls filled, and EnableLimits needs the range button checked.
BOOL CDialogKaloPalette::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    PalScale& scale = *m_frontEnd->GetPalScale();
    KaloPaletteDefinition& definition = scale.GetDefinition();
    m_shown.Assign(definition);

    if (m_palettes.SubclassDlgItem(kPaletteCombo, this))
    {
        m_palettes.LoadPalettes();
        m_palettes.SelectPalette(definition.GetPaletteName());
    }
    CheckDlgButton(kInvertedCheck, definition.IsInverted() ? BST_CHECKED : BST_UNCHECKED);
    if (CWnd* steps = GetDlgItem(kStepsCombo))
    {
        // The combo stores continuous as -1, while a definition may hold any value up to zero for
        // it, so such values are mapped to -1 before comparing.
        const int current = definition.GetColorSteps() > 0 ? definition.GetColorSteps() : -1;
        bool listed = false;
        for (int s : kSteps)
        {
            const int item = static_cast<int>(
                steps->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(StepsText(s).GetString())));
            // The count is kept as item data, so SelectedSteps gets the number back without
            // parsing the translated text.
            steps->SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(s));
            if (s == current)
            {
                steps->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(item));
                listed = true;
            }
        }
        // A count outside the offered list, such as 12, gets an item of its own. Without it
        // nothing would be selected, SelectedSteps would return -1, and OK would turn 12 steps
        // into continuous colours.
        if (!listed)
        {
            const int item = static_cast<int>(
                steps->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(StepsText(current).GetString())));
            steps->SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(current));
            steps->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(item));
        }
    }

    // The static control only marks the place: its rectangle, already converted from dialog units
    // to pixels, is moved from screen to client coordinates and given to the preview window.
    if (CWnd* place = GetDlgItem(kPreviewPlace))
    {
        CRect rect;
        place->GetWindowRect(&rect);
        ScreenToClient(&rect);
        place->ShowWindow(SW_HIDE);
        m_preview.Create(rect, this, kPreviewPlace + 100);
    }
    // Selecting items and checking buttons from code sends no change notification, so the first
    // preview has to be requested here.
    OnChangeDefinition();

    const CString unit = scale.GetHost().GetUnitText();
    SetDlgItemText(kUnitText, unit);
    SetDlgItemText(kUnitText2, unit);
    // The limits are filled in for every range type, so switching to manual starts from the range
    // in effect.
    double lo = 0, hi = 0;
    scale.GetRangeMinMax(lo, hi);
    SetDlgItemText(kLowerEdit, T2S(nullptr, lo));
    SetDlgItemText(kUpperEdit, T2S(nullptr, hi));
    switch (scale.GetRangeType())
    {
    case range_auto:
        CheckRadioButton(kRangeAuto, kRangeFull, kRangeAuto);
        break;
    case range_custom:
        CheckRadioButton(kRangeAuto, kRangeFull, kRangeManual);
        break;
    case range_full:
        CheckRadioButton(kRangeAuto, kRangeFull, kRangeFull);
        break;
    default:
        // The preset range has no button: none is checked, and OK keeps it.
        break;
    }
    EnableLimits();
    return TRUE;
}

// A missing combo or an empty selection counts as -1, the value for continuous colours.
int CDialogKaloPalette::SelectedSteps() const
{
    CWnd* steps = GetDlgItem(kStepsCombo);
    if (!steps)
        return -1;
    const int item = static_cast<int>(steps->SendMessage(CB_GETCURSEL));
    if (item < 0)
        return -1;
    return static_cast<int>(steps->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(item)));
}

// Calls a setter only where the control differs from the definition, so it can run on any
// definition without causing needless changes. An empty palette selection leaves the definition's
// palette alone.
void CDialogKaloPalette::ReadControls(KaloPaletteDefinition& definition) const
{
    const CString name = m_palettes.m_hWnd ? m_palettes.GetSelectedPalette() : CString();
    if (!name.IsEmpty() && name.CompareNoCase(definition.GetPaletteName()) != 0)
        definition.SetPaletteName(name, nullptr);
    // Both sides are reduced to 0 or 1, so another nonzero value from IsInverted still compares as
    // inverted.
    const int inverted = IsDlgButtonChecked(kInvertedCheck) == BST_CHECKED ? 1 : 0;
    if ((definition.IsInverted() ? 1 : 0) != inverted)
        definition.SetInverted(inverted, nullptr);
    const int steps = SelectedSteps();
    const int current = definition.GetColorSteps() > 0 ? definition.GetColorSteps() : -1;
    if (steps != current)
        definition.SetColorSteps(steps, nullptr);
}

// Works on the private copy, which is why Cancel has nothing to undo.
void CDialogKaloPalette::OnChangeDefinition()
{
    ReadControls(m_shown);
    m_preview.ShowDefinition(m_shown);
}

void CDialogKaloPalette::EnableLimits()
{
    const BOOL manual = IsDlgButtonChecked(kRangeManual) == BST_CHECKED ? TRUE : FALSE;
    for (UINT id : {kLowerEdit, kUpperEdit})
        if (CWnd* edit = GetDlgItem(static_cast<int>(id)))
            edit->EnableWindow(manual);
}

void CDialogKaloPalette::OnRangeClicked()
{
    EnableLimits();
}

bool CDialogKaloPalette::ReadLimit(UINT id, double& value)
{
    return ReadTemperatureField(*this, id, value);
}

// Validates first, then applies everything between one BeginUserChange and EndUserChange. A failed
// limit returns before the base OnOK, so the dialog stays open and the scale is unchanged.
void CDialogKaloPalette::OnOK()
{
    const bool manual = IsDlgButtonChecked(kRangeManual) == BST_CHECKED;
    double lower = 0, upper = 0;
    // The lower limit is read first and a failure skips the upper one, so only one message appears
    // at a time.
    if (manual && (!ReadLimit(kLowerEdit, lower) || !ReadLimit(kUpperEdit, upper)))
        return;
    // Limits typed in reverse are accepted: 45 and 20 become 20 to 45. Outside manual mode both
    // are 0 and nothing is swapped.
    if (lower > upper)
        std::swap(lower, upper);

    PalScale& scale = *m_frontEnd->GetPalScale();
    KaloPaletteDefinition& definition = scale.GetDefinition();
    m_frontEnd->BeginUserChange();
    int aspects = 0;
    {
        // Only what differs is set, so an untouched palette is not reported as changed.
        const CString name = definition.GetPaletteName();
        const int inverted = definition.IsInverted();
        const int steps = definition.GetColorSteps();
        // The values saved above are compared with those after this call to find out whether the
        // palette aspect changed.
        ReadControls(definition);
        if (name != definition.GetPaletteName() || inverted != definition.IsInverted() ||
            steps != definition.GetColorSteps())
            aspects |= PalScaleFrontEnd::kAspectPalette;
    }
    // Starts from the present type, so a preset range, which leaves all three buttons unchecked,
    // survives OK.
    e_RangeType type = scale.GetRangeType();
    if (IsDlgButtonChecked(kRangeAuto) == BST_CHECKED)
        type = range_auto;
    else if (IsDlgButtonChecked(kRangeFull) == BST_CHECKED)
        type = range_full;
    else if (manual)
        type = range_custom;
    if (manual)
    {
        double lo = 0, hi = 0;
        scale.GetRangeMinMax(lo, hi);
        // Switching to manual counts as a range change even when the limits equal the range on
        // show.
        if (scale.GetRangeType() != range_custom || lo != lower || hi != upper)
        {
            scale.SetCustomMinMax(lower, upper);
            if (scale.GetRangeType() != range_custom)
                scale.SetRangeType(range_custom);
            aspects |= PalScaleFrontEnd::kAspectRange;
        }
    }
    else if (type != scale.GetRangeType())
    {
        // The front end is told of the recomputation before the type changes.
        if (type == range_auto)
            m_frontEnd->OnBeforeUserAction(PalScaleFrontEnd::kActionRecomputeRange);
        scale.SetRangeType(type);
        aspects |= PalScaleFrontEnd::kAspectRange;
    }
    // The second argument is 1 when no aspect changed and 0 otherwise.
    m_frontEnd->EndUserChange(aspects, aspects == 0 ? 1 : 0);
    CDialog::OnOK();
}
} // namespace quarnet
