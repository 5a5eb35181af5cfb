/*
 * Lets the user choose when a measurement's alarm goes off and edit its two limits, working on a
 * CAlarmRange that belongs to the caller. OnInitDialog turns the range's two enabled flags into
 * one of four radio buttons. From then on the buttons are the state: EnableLimits derives from
 * them which edits are usable, and OnPaint takes the swatch colours from both. OnOK turns the
 * buttons back into two flags and writes the range only after every limit in use has been read, so
 * cancelling or a failed read leaves it unchanged.
 */
#include "kalo/core/DialogKaloAlarmRange.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/PaintDC.h"
#include "afx/Resource.h"
#include "basalt/DialogEnter.h"
#include "basalt/DialogPosition.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/KaloFusion.h"
#include "kalo/core/TemperatureField.h"
#include "kalo/core/TemperatureUnit.h"

#include <algorithm>
#include <mutex>

namespace quarnet
{
namespace
{
using D = CDialogKaloAlarmRange;

void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            constexpr DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
            // WS_GROUP on the first radio button and again on the upper edit encloses the four
            // buttons in one group, within which the automatic buttons clear each other and the
            // arrow keys move. A button added outside these bounds would not take part.
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "QV000097_Alarm Range",
                    0,
                    0,
                    190,
                    150,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", D::kCaptionText, "", 7, 7, 176, 8, 0},
                        {"Button", static_cast<UINT>(IDC_STATIC), "AR001_Alarm when the value is", 7, 20, 176, 62,
                         BS_GROUPBOX},
                        {"Button", D::kModeOff, "AR002_never (off)", 14, 32, 160, 10,
                         WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
                        {"Button", D::kModeAbove, "AR003_above the upper limit", 14, 44, 160, 10, BS_AUTORADIOBUTTON},
                        {"Button", D::kModeBelow, "AR004_below the lower limit", 14, 56, 160, 10, BS_AUTORADIOBUTTON},
                        {"Button", D::kModeOutside, "AR005_not between the limits", 14, 68, 160, 10,
                         BS_AUTORADIOBUTTON},
                        {"Static", static_cast<UINT>(IDC_STATIC), "AR006_Upper limit:", 7, 92, 60, 8, 0},
                        {"Edit", D::kUpperEdit, "", 70, 90, 50, 12, WS_GROUP | edit},
                        {"Static", D::kUpperUnit, "", 123, 92, 16, 8, 0},
                        {"Static", D::kUpperSwatch, "", 145, 90, 38, 12, 0},
                        {"Static", static_cast<UINT>(IDC_STATIC), "AR007_Lower limit:", 7, 110, 60, 8, 0},
                        {"Edit", D::kLowerEdit, "", 70, 108, 50, 12, edit},
                        {"Static", D::kLowerUnit, "", 123, 110, 16, 8, 0},
                        {"Static", D::kLowerSwatch, "", 145, 108, 38, 12, 0},
                        {"Button", IDOK, "D0000_OK", 78, 129, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 133, 129, 50, 14, WS_TABSTOP},
                    }});
        });
}
} // namespace

BEGIN_MESSAGE_MAP(CDialogKaloAlarmRange, CDialog)
ON_BN_CLICKED(CDialogKaloAlarmRange::kModeOff, OnModeClicked)
ON_BN_CLICKED(CDialogKaloAlarmRange::kModeAbove, OnModeClicked)
ON_BN_CLICKED(CDialogKaloAlarmRange::kModeBelow, OnModeClicked)
ON_BN_CLICKED(CDialogKaloAlarmRange::kModeOutside, OnModeClicked)
ON_WM_PAINT()
END_MESSAGE_MAP()

CDialogKaloAlarmRange::CDialogKaloAlarmRange(CWnd* parent, const CThermo* thermo, CAlarmRange& range,
                                             const CString& caption, IDialogPosition* position)
    : CDialog(IDD, parent), m_thermo(thermo), m_range(range), m_caption(caption), m_position(position)
{
    RegisterTemplate();
}

CDialogKaloAlarmRange::~CDialogKaloAlarmRange() = default;

BOOL CDialogKaloAlarmRange::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    SetDlgItemText(kCaptionText, m_caption);
    const CString unit = ValueUnit(m_thermo);
    SetDlgItemText(kUpperUnit, unit);
    SetDlgItemText(kLowerUnit, unit);
    // The two statics only mark where the swatches go. Hidden, they cannot paint over what OnPaint
    // draws there, yet their rectangles can still be read.
    for (UINT id : {kUpperSwatch, kLowerSwatch})
        if (CWnd* swatch = GetDlgItem(static_cast<int>(id)))
            swatch->ShowWindow(SW_HIDE);
    SetDlgItemText(kUpperEdit, T2S(m_thermo, m_range.GetUpper()));
    SetDlgItemText(kLowerEdit, T2S(m_thermo, m_range.GetLower()));
    // The two flags give four cases: both on is outside, one alone is above or below, and neither
    // leaves the alarm off.
    UINT mode = kModeOff;
    if (m_range.IsLowerEnabled() && m_range.IsUpperEnabled())
        mode = kModeOutside;
    else if (m_range.IsUpperEnabled())
        mode = kModeAbove;
    else if (m_range.IsLowerEnabled())
        mode = kModeBelow;
    // The call clears every button numbered from the first to the last one given, so the four mode
    // numbers must stay consecutive, with off first and outside last.
    CheckRadioButton(kModeOff, kModeOutside, static_cast<int>(mode));
    // Must follow the choice of the radio button, because it reads the buttons and not the range.
    EnableLimits();
    // Placed last, when the texts and states are complete. Without a position object the dialog
    // stays where the framework put it.
    if (m_position)
        m_position->PlaceDialog(this);
    return TRUE;
}

void CDialogKaloAlarmRange::EnableLimits()
{
    // "Outside" needs both limits, so it switches on the upper and the lower edit alike.
    const bool upper = IsDlgButtonChecked(kModeAbove) == BST_CHECKED || IsDlgButtonChecked(kModeOutside) == BST_CHECKED;
    const bool lower = IsDlgButtonChecked(kModeBelow) == BST_CHECKED || IsDlgButtonChecked(kModeOutside) == BST_CHECKED;
    if (CWnd* edit = GetDlgItem(kUpperEdit))
        edit->EnableWindow(upper ? TRUE : FALSE);
    if (CWnd* edit = GetDlgItem(kLowerEdit))
        edit->EnableWindow(lower ? TRUE : FALSE);
    // The swatches depend on the enabled state just set and have to be redrawn. The background
    // need not be erased, since OnPaint fills each swatch completely.
    Invalidate(FALSE);
}

void CDialogKaloAlarmRange::OnModeClicked()
{
    EnableLimits();
}

void CDialogKaloAlarmRange::OnPaint()
{
    CPaintDC dc(this);
    // Each limit beside the colour its alarm is drawn in; a limit not in use shows none.
    const struct
    {
        UINT place, edit;
        int upper;
    } swatches[] = {{kUpperSwatch, kUpperEdit, 1}, {kLowerSwatch, kLowerEdit, 0}};
    for (const auto& s : swatches)
    {
        CWnd* place = GetDlgItem(static_cast<int>(s.place));
        CWnd* edit = GetDlgItem(static_cast<int>(s.edit));
        if (!place || !edit)
            continue;
        // The placeholder's rectangle comes in screen coordinates, while the paint context draws
        // in those of the dialog's client area.
        CRect rect;
        place->GetWindowRect(&rect);
        ScreenToClient(&rect);
        // In outside mode both swatches ask for the same type, and the second argument, 1 or 0,
        // tells the upper limit from the lower one. Otherwise each swatch asks for the type of its
        // own side.
        const int type = IsDlgButtonChecked(kModeOutside) == BST_CHECKED ? alarm_range_outside
                         : s.upper                                       ? alarm_range_above
                                                                         : alarm_range_below;
        // The edit's enabled state serves as the sign that the limit is in use, so EnableLimits
        // must have run since the last change of mode.
        if (edit->IsWindowEnabled())
            dc.FillSolidRect(&rect, AlarmRangeTypeToColor(type, s.upper));
        else
            dc.FillSolidRect(&rect, RGB(236, 236, 236));
        CBrush frame(RGB(128, 128, 128));
        dc.FrameRect(&rect, &frame);
    }
}

bool CDialogKaloAlarmRange::ReadLimit(UINT id, double& value)
{
    return ReadTemperatureField(*this, id, value);
}

void CDialogKaloAlarmRange::OnOK()
{
    // The modes become two independent flags again, the reverse of the choice in OnInitDialog:
    // outside sets both, above only the upper one, below only the lower one, and off neither.
    const bool outside = IsDlgButtonChecked(kModeOutside) == BST_CHECKED;
    const bool upperOn = outside || IsDlgButtonChecked(kModeAbove) == BST_CHECKED;
    const bool lowerOn = outside || IsDlgButtonChecked(kModeBelow) == BST_CHECKED;
    // A limit not in use keeps its value, so that switching it on again brings it back.
    double upper = m_range.GetUpper();
    double lower = m_range.GetLower();
    // Returning without the base call keeps the dialog open. Both limits go into local variables
    // first, so a lower limit that cannot be read does not leave a new upper one behind in the
    // range.
    if (upperOn && !ReadLimit(kUpperEdit, upper))
        return;
    if (lowerOn && !ReadLimit(kLowerEdit, lower))
        return;
    // Typing 20 as the upper and 35 as the lower limit stores 35 and 20. With just one limit in
    // use nothing is swapped: an upper limit of 10 beside an unused stored lower one of 15 stays
    // as typed.
    if (upperOn && lowerOn && lower > upper)
        std::swap(lower, upper);
    // Both limits are written in every mode; the flag switches each on or off while its value is
    // kept.
    m_range.SetUpper(upperOn, upper);
    m_range.SetLower(lowerOn, lower);
    CDialog::OnOK();
}
} // namespace quarnet
