/*
 * Edits the upper and lower isotherms and the range of interest of the palette scale held by a
 * PalScaleFrontEnd. OnInitDialog translates pairs of isotherm records into a mode and two numbers
 * for each group, and OnOK translates them back. In between, the buttons hold the state:
 * EnableValues derives the usable fields from them, and SwatchColors picks the colours that
 * OnPaint shows as a preview, so nothing reaches the definition before OK. OnOK reads all the
 * fields in use first and then makes its changes between BeginUserChange and EndUserChange. The
 * dew point isotherm is only displayed.
 */
#include "kalo/core/DialogKaloIsotherms.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/PaintDC.h"
#include "afx/Resource.h"
#include "afx/SysParams.h"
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
using D = CDialogKaloIsotherms;

void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            constexpr DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
            // The style of the first button in each set of three. Its WS_GROUP starts a new group,
            // so choosing an upper mode does not clear the lower one.
            constexpr DWORD first = WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "TS040_Isotherms",
                    0,
                    0,
                    236,
                    196,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Button", static_cast<UINT>(IDC_STATIC), "TS041_Upper isotherm", 7, 4, 222, 46, BS_GROUPBOX},
                        {"Button", D::kUpperOff, "TS042_Off", 14, 16, 40, 10, first},
                        {"Button", D::kUpperAbove, "TS043_Above", 58, 16, 50, 10, BS_AUTORADIOBUTTON},
                        {"Button", D::kUpperBand, "TS044_Band", 112, 16, 50, 10, BS_AUTORADIOBUTTON},
                        {"Edit", D::kUpperFrom, "", 14, 31, 40, 12, WS_GROUP | edit},
                        {"Static", static_cast<UINT>(IDC_STATIC), "TS045_to", 58, 33, 10, 8, 0},
                        {"Edit", D::kUpperTo, "", 70, 31, 40, 12, edit},
                        {"Static", D::kUpperUnit, "", 113, 33, 16, 8, 0},
                        {"Static", D::kUpperSwatch, "", 170, 30, 52, 14, 0},

                        {"Button", static_cast<UINT>(IDC_STATIC), "TS046_Lower isotherm", 7, 54, 222, 46, BS_GROUPBOX},
                        {"Button", D::kLowerOff, "TS042_Off", 14, 66, 40, 10, first},
                        {"Button", D::kLowerBelow, "TS047_Below", 58, 66, 50, 10, BS_AUTORADIOBUTTON},
                        {"Button", D::kLowerBand, "TS044_Band", 112, 66, 50, 10, BS_AUTORADIOBUTTON},
                        {"Edit", D::kLowerFrom, "", 14, 81, 40, 12, WS_GROUP | edit},
                        {"Static", static_cast<UINT>(IDC_STATIC), "TS045_to", 58, 83, 10, 8, 0},
                        {"Edit", D::kLowerTo, "", 70, 81, 40, 12, edit},
                        {"Static", D::kLowerUnit, "", 113, 83, 16, 8, 0},
                        {"Static", D::kLowerSwatch, "", 170, 80, 52, 14, 0},

                        {"Button", static_cast<UINT>(IDC_STATIC), "TS048_Range of interest", 7, 104, 222, 46,
                         BS_GROUPBOX},
                        {"Button", D::kInterestCheck, "TS049_Show the values outside it pale", 14, 116, 200, 10,
                         WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Edit", D::kInterestFrom, "", 14, 131, 40, 12, edit},
                        {"Static", static_cast<UINT>(IDC_STATIC), "TS045_to", 58, 133, 10, 8, 0},
                        {"Edit", D::kInterestTo, "", 70, 131, 40, 12, edit},
                        {"Static", D::kInterestUnit, "", 113, 133, 16, 8, 0},

                        {"Static", D::kDewPointText, "", 7, 157, 222, 10, 0},
                        {"Button", IDOK, "D0000_OK", 124, 176, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 179, 176, 50, 14, WS_TABSTOP},
                    }});
        });
}

// Looks up one of the palette's isotherm colours. A slot the palette does not have gives plain red
// instead of a read past the end of the list.
COLORREF SlotColor(const KaloPalette& palette, int slot)
{
    return slot >= 0 && static_cast<size_t>(slot) < palette.m_isothermColors.size() ? palette.m_isothermColors[slot]
                                                                                    : RGB(255, 0, 0);
}

// Mixes two colours channel by channel, with t running from 0 for the first to 1 for the second.
// Fractions are cut off: halfway between 0 and 255 gives 127. A t outside 0 to 1 could push a
// channel out of its byte.
COLORREF Blend(COLORREF a, COLORREF b, double t)
{
    auto channel = [t](int x, int y) { return static_cast<int>(x * (1.0 - t) + y * t); };
    return RGB(channel(GetRValue(a), GetRValue(b)), channel(GetGValue(a), GetGValue(b)),
               channel(GetBValue(a), GetBValue(b)));
}
} // namespace

BEGIN_MESSAGE_MAP(CDialogKaloIsotherms, CDialog)
ON_BN_CLICKED(CDialogKaloIsotherms::kUpperOff, OnModeClicked)
ON_BN_CLICKED(CDialogKaloIsotherms::kUpperAbove, OnModeClicked)
ON_BN_CLICKED(CDialogKaloIsotherms::kUpperBand, OnModeClicked)
ON_BN_CLICKED(CDialogKaloIsotherms::kLowerOff, OnModeClicked)
ON_BN_CLICKED(CDialogKaloIsotherms::kLowerBelow, OnModeClicked)
ON_BN_CLICKED(CDialogKaloIsotherms::kLowerBand, OnModeClicked)
ON_BN_CLICKED(CDialogKaloIsotherms::kInterestCheck, OnModeClicked)
ON_WM_PAINT()
END_MESSAGE_MAP()

CDialogKaloIsotherms::CDialogKaloIsotherms(PalScaleFrontEnd& frontEnd, CWnd* parent)
    : CDialog(IDD, parent), m_frontEnd(&frontEnd)
{
    RegisterTemplate();
}

CDialogKaloIsotherms::~CDialogKaloIsotherms() = default;

BOOL CDialogKaloIsotherms::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // The scale is used from here on without a test for null, so the front end must have one
    // before the dialog opens.
    PalScale& scale = *m_frontEnd->GetPalScale();
    KaloPaletteDefinition& definition = scale.GetDefinition();
    const CString unit = scale.GetHost().GetUnitText();
    for (UINT id : {kUpperUnit, kLowerUnit, kInterestUnit})
        SetDlgItemText(static_cast<int>(id), unit);
    // The swatches are painted by the dialog in their places.
    for (UINT id : {kUpperSwatch, kLowerSwatch})
        if (CWnd* swatch = GetDlgItem(static_cast<int>(id)))
            swatch->ShowWindow(SW_HIDE);

    // The scale's present range is used only to suggest numbers for fields that have no isotherm
    // behind them. The suggestions are fractions of the span, so they fit a narrow range as well
    // as a wide one.
    double lo = 0, hi = 0;
    scale.GetRangeMinMax(lo, hi);
    const double span = hi - lo;
    auto show = [this](UINT id, double value) { SetDlgItemText(static_cast<int>(id), T2S(nullptr, value)); };

    // Upper: a band runs from the extra isotherm up to the main one; the main one alone colours
    // everything above it.
    const IsothermRecord topMain = definition.GetIsotherm(e_IsothermTopMain);
    const IsothermRecord topExtra = definition.GetIsotherm(e_IsothermTopExtra);
    // It counts as a band only if the extra isotherm lies strictly below the main one. Two equal
    // values, say 35 and 35, are shown as "Above" 35.
    if (topMain.m_enabled && topExtra.m_enabled && topExtra.m_value < topMain.m_value)
    {
        CheckRadioButton(kUpperOff, kUpperBand, kUpperBand);
        show(kUpperFrom, topExtra.m_value);
        show(kUpperTo, topMain.m_value);
    }
    else if (topMain.m_enabled || topExtra.m_enabled)
    {
        // One usable isotherm is left, the main one if it is enabled. An extra isotherm standing
        // alone also appears as "Above", and OK then stores its value as the main one.
        CheckRadioButton(kUpperOff, kUpperBand, kUpperAbove);
        show(kUpperFrom, topMain.m_enabled ? topMain.m_value : topExtra.m_value);
        // The second field is disabled in this mode but filled all the same, so that switching to
        // "Band" starts with a band reaching to the top of the range.
        show(kUpperTo, hi);
    }
    else
    {
        CheckRadioButton(kUpperOff, kUpperBand, kUpperOff);
        // With a range of 20 to 40 the fields suggest 35 and 38. They are disabled and OnOK
        // ignores them until a mode is chosen.
        show(kUpperFrom, hi - 0.25 * span);
        show(kUpperTo, hi - 0.1 * span);
    }

    // Lower: a band runs from the main isotherm up to the extra one; the main one alone colours
    // everything below it.
    const IsothermRecord bottomMain = definition.GetIsotherm(e_IsothermBottomMain);
    const IsothermRecord bottomExtra = definition.GetIsotherm(e_IsothermBottomExtra);
    // The mirror image of the upper test: here the extra isotherm must lie strictly above the main
    // one.
    if (bottomMain.m_enabled && bottomExtra.m_enabled && bottomExtra.m_value > bottomMain.m_value)
    {
        CheckRadioButton(kLowerOff, kLowerBand, kLowerBand);
        show(kLowerFrom, bottomMain.m_value);
        show(kLowerTo, bottomExtra.m_value);
    }
    else if (bottomMain.m_enabled || bottomExtra.m_enabled)
    {
        // As in the upper group, an enabled main isotherm takes precedence and an extra one alone
        // is shown as "Below".
        CheckRadioButton(kLowerOff, kLowerBand, kLowerBelow);
        show(kLowerFrom, bottomMain.m_enabled ? bottomMain.m_value : bottomExtra.m_value);
        show(kLowerTo, lo + 0.25 * span);
    }
    else
    {
        CheckRadioButton(kLowerOff, kLowerBand, kLowerOff);
        // For a range of 20 to 40 these are 25 and 28, inside the scale and clear of the upper
        // group's 35 and 38.
        show(kLowerFrom, lo + 0.25 * span);
        show(kLowerTo, lo + 0.4 * span);
    }

    const IsothermRecord interestLow = definition.GetIsotherm(e_IsothermBottomRangeOfInterest);
    const IsothermRecord interestHigh = definition.GetIsotherm(e_IsothermTopRangeOfInterest);
    // One enabled end is enough to tick the box, and the missing end gets a suggested value. In a
    // range of 20 to 40 with only a lower end at 22 the fields show 22 and 35, and OK then stores
    // both ends.
    const bool interest = interestLow.m_enabled || interestHigh.m_enabled;
    CheckDlgButton(kInterestCheck, interest ? BST_CHECKED : BST_UNCHECKED);
    show(kInterestFrom, interestLow.m_enabled ? interestLow.m_value : lo + 0.25 * span);
    show(kInterestTo, interestHigh.m_enabled ? interestHigh.m_value : hi - 0.25 * span);

    const IsothermRecord dewPoint = definition.GetIsotherm(e_IsothermDewPoint);
    if (dewPoint.m_enabled)
        SetDlgItemText(kDewPointText, TranslateText("TS050", "Dew point isotherm (set with the dew point):") + " " +
                                          T2S(nullptr, dewPoint.m_value) + " " + unit);
    else
        SetDlgItemText(kDewPointText, TranslateText("TS051", "No dew point isotherm."));
    // Comes after all the buttons have been set, since the fields are enabled according to them.
    EnableValues();
    return TRUE;
}

void CDialogKaloIsotherms::EnableValues()
{
    const bool upperOn = IsDlgButtonChecked(kUpperOff) != BST_CHECKED;
    const bool upperBand = IsDlgButtonChecked(kUpperBand) == BST_CHECKED;
    const bool lowerOn = IsDlgButtonChecked(kLowerOff) != BST_CHECKED;
    const bool lowerBand = IsDlgButtonChecked(kLowerBand) == BST_CHECKED;
    const bool interest = IsDlgButtonChecked(kInterestCheck) == BST_CHECKED;
    // The first field of a group is needed in both of its active modes, the second only for a
    // band. Disabling a field does not clear it, so its number is still there when the mode is
    // chosen again.
    const struct
    {
        UINT id;
        bool on;
    } items[] = {{kUpperFrom, upperOn}, {kUpperTo, upperBand},     {kLowerFrom, lowerOn},
                 {kLowerTo, lowerBand}, {kInterestFrom, interest}, {kInterestTo, interest}};
    for (const auto& item : items)
        if (CWnd* edit = GetDlgItem(static_cast<int>(item.id)))
            edit->EnableWindow(item.on ? TRUE : FALSE);
    // The swatches follow the buttons and must be repainted. Skipping the background erase avoids
    // flicker, as OnPaint covers each swatch completely.
    Invalidate(FALSE);
}

void CDialogKaloIsotherms::OnModeClicked()
{
    EnableValues();
}

// Gives the two end colours of a group's preview, following the buttons and not the stored
// isotherms, so a click shows at once. Returns false when the group is off and then leaves both
// colours untouched.
bool CDialogKaloIsotherms::SwatchColors(bool upper, COLORREF& from, COLORREF& to) const
{
    KaloPalette palette;
    m_frontEnd->GetPalScale()->GetPalette(palette);
    const bool inverted = m_frontEnd->GetPalScale()->GetDefinition().IsInverted() != 0;
    if (upper)
    {
        if (IsDlgButtonChecked(kUpperBand) == BST_CHECKED)
        {
            from = SlotColor(palette, 6);
            to = SlotColor(palette, 7);
            return true;
        }
        if (IsDlgButtonChecked(kUpperAbove) == BST_CHECKED)
        {
            // On an inverted palette "Above" takes the two slots that "Below" uses on a normal
            // one, in the opposite direction: 0 to 1 here against 1 to 0 there. The slots of the
            // bands do not depend on the inversion.
            from = SlotColor(palette, inverted ? 0 : 4);
            to = SlotColor(palette, inverted ? 1 : 5);
            return true;
        }
        return false;
    }
    if (IsDlgButtonChecked(kLowerBand) == BST_CHECKED)
    {
        from = SlotColor(palette, 2);
        to = SlotColor(palette, 3);
        return true;
    }
    if (IsDlgButtonChecked(kLowerBelow) == BST_CHECKED)
    {
        // The counterpart of "Above": slots 1 to 0 normally, 5 to 4 when inverted. The two cases
        // must be changed together, or the previews of an inverted palette no longer mirror each
        // other.
        from = SlotColor(palette, inverted ? 5 : 1);
        to = SlotColor(palette, inverted ? 4 : 0);
        return true;
    }
    return false;
}

void CDialogKaloIsotherms::OnPaint()
{
    CPaintDC dc(this);
    for (const bool upper : {true, false})
    {
        CWnd* place = GetDlgItem(static_cast<int>(upper ? kUpperSwatch : kLowerSwatch));
        if (!place)
            continue;
        CRect rect;
        // The hidden placeholder still has a rectangle; it is given in screen coordinates and has
        // to be converted for the paint context.
        place->GetWindowRect(&rect);
        ScreenToClient(&rect);
        COLORREF from = 0, to = 0;
        if (SwatchColors(upper, from, to))
        {
            const int width = std::max(1, static_cast<int>(rect.Width()));
            // The gradient is drawn in columns one pixel wide. Dividing by the width less one
            // makes the first and last columns the exact end colours: five columns get 0, 0.25,
            // 0.5, 0.75 and 1. A single column would divide by zero and therefore gets 0.
            for (int x = 0; x < width; ++x)
                dc.FillSolidRect(rect.left + x, rect.top, 1, rect.Height(),
                                 Blend(from, to, width > 1 ? static_cast<double>(x) / (width - 1) : 0.0));
        }
        else
            dc.FillSolidRect(&rect, ::GetSysColor(COLOR_BTNFACE));
        CBrush frame(RGB(128, 128, 128));
        dc.FrameRect(&rect, &frame);
    }
}

bool CDialogKaloIsotherms::ReadValue(UINT id, double& value)
{
    return ReadTemperatureField(*this, id, value);
}

void CDialogKaloIsotherms::OnOK()
{
    const bool upperAbove = IsDlgButtonChecked(kUpperAbove) == BST_CHECKED;
    const bool upperBand = IsDlgButtonChecked(kUpperBand) == BST_CHECKED;
    const bool lowerBelow = IsDlgButtonChecked(kLowerBelow) == BST_CHECKED;
    const bool lowerBand = IsDlgButtonChecked(kLowerBand) == BST_CHECKED;
    const bool interest = IsDlgButtonChecked(kInterestCheck) == BST_CHECKED;
    double upperFrom = 0, upperTo = 0, lowerFrom = 0, lowerTo = 0, interestFrom = 0, interestTo = 0;
    // Only fields that the chosen modes use are read, so whatever stands in a disabled one cannot
    // hold up OK. Each failed read returns with the dialog still open, and before BeginUserChange,
    // so a change is never begun without being ended.
    if ((upperAbove || upperBand) && !ReadValue(kUpperFrom, upperFrom))
        return;
    if (upperBand && !ReadValue(kUpperTo, upperTo))
        return;
    if ((lowerBelow || lowerBand) && !ReadValue(kLowerFrom, lowerFrom))
        return;
    if (lowerBand && !ReadValue(kLowerTo, lowerTo))
        return;
    if (interest && (!ReadValue(kInterestFrom, interestFrom) || !ReadValue(kInterestTo, interestTo)))
        return;
    // Ends of a band or range typed out of order are swapped; "Above" and "Below" have one end
    // only, and the unused field must not take its place.
    if (upperBand && upperFrom > upperTo)
        std::swap(upperFrom, upperTo);
    // A lower band typed as 28 to 25 becomes 25 to 28. The order matters because OnInitDialog
    // recognises a lower band by its extra isotherm lying above the main one.
    if (lowerBand && lowerFrom > lowerTo)
        std::swap(lowerFrom, lowerTo);
    // Needs no test of the check box: when it is cleared both values are still 0 and nothing is
    // swapped.
    if (interestFrom > interestTo)
        std::swap(interestFrom, interestTo);

    KaloPaletteDefinition& definition = m_frontEnd->GetPalScale()->GetDefinition();
    // Everything up to EndUserChange belongs to one user change. Keep the two calls paired, with
    // no return between them.
    m_frontEnd->BeginUserChange();
    if (upperBand)
    {
        // In the upper group the extra isotherm is the lower end of the band and the main one the
        // upper end, the arrangement OnInitDialog tests for.
        definition.SetIsothermT(e_IsothermTopExtra, upperFrom, nullptr);
        definition.SetIsothermT(e_IsothermTopMain, upperTo, nullptr);
    }
    else
    {
        // The extra isotherm has to go in the "Above" and "Off" modes. If it stayed enabled below
        // the main one, the pair would be read as a band when the dialog is next opened.
        definition.DeleteIsotherm(e_IsothermTopExtra, nullptr);
        if (upperAbove)
            definition.SetIsothermT(e_IsothermTopMain, upperFrom, nullptr);
        else
            definition.DeleteIsotherm(e_IsothermTopMain, nullptr);
    }
    if (lowerBand)
    {
        // The roles are reversed in the lower group: the main isotherm is the band's lower end and
        // the extra one its upper end.
        definition.SetIsothermT(e_IsothermBottomMain, lowerFrom, nullptr);
        definition.SetIsothermT(e_IsothermBottomExtra, lowerTo, nullptr);
    }
    else
    {
        definition.DeleteIsotherm(e_IsothermBottomExtra, nullptr);
        if (lowerBelow)
            definition.SetIsothermT(e_IsothermBottomMain, lowerFrom, nullptr);
        else
            definition.DeleteIsotherm(e_IsothermBottomMain, nullptr);
    }
    if (interest)
    {
        definition.SetIsothermT(e_IsothermBottomRangeOfInterest, interestFrom, nullptr);
        definition.SetIsothermT(e_IsothermTopRangeOfInterest, interestTo, nullptr);
    }
    else
    {
        // Both ends are removed, because a single enabled one would tick the box again next time.
        definition.DeleteIsotherm(e_IsothermBottomRangeOfInterest, nullptr);
        definition.DeleteIsotherm(e_IsothermTopRangeOfInterest, nullptr);
    }
    m_frontEnd->EndUserChange(PalScaleFrontEnd::kAspectPalette, 0);
    // The base class closes the dialog with IDOK, so it comes last, when the change is complete.
    CDialog::OnOK();
}
} // namespace quarnet
