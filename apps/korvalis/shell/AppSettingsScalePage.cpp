/*
 * Edits the default palette, range and contrast enhancement, which are held in one PaletteDefaults
 * member until they are applied. OnInitDialog loads that member from the registry and fills the
 * controls; the preview and the further contrast radios are created at run time, placed by
 * controls of the template. A palette change rebuilds the definition from the controls and shows
 * it in the preview. OnApply checks both limits first, then collects the controls and hands the
 * result to SetPaletteDefaults.
 */
#include "korvalis/shell/AppSettingsScalePage.h"

#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "kalo/core/ContrastMethodInfo.h"
#include "kalo/core/TemperatureUnit.h"

#include <cmath>
#include <mutex>
#include <utility>

namespace quarnet
{
namespace
{
using P = AppSettingsScalePage;
constexpr double kZeroCelsius = 273.15;

void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            // IDC_PALETTE_PLACE and IDC_CONTRAST_FIRST are starting points that OnInitDialog
            // builds on. The contrast ids leave room for six radios; at 10 units each from 78 they
            // end at 138, inside the group box that ends at 142.
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    P::IDD,
                    "D0162_Temperature Scale",
                    0,
                    0,
                    252,
                    186,
                    WS_CHILD | WS_CAPTION,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", 0xFFFF, "Palette:", 7, 7, 120, 8, 0},
                        {"ComboBox", P::IDC_PALETTE, "", 7, 18, 120, 100, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                        {"Button", P::IDC_16_COLORS, "QV001149_16 colors", 135, 20, 110, 10,
                         WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Static", P::IDC_PALETTE_PLACE, "Palette place", 7, 36, 238, 12, 0},
                        {"Button", P::IDC_REMEMBER_PALETTE, "D0352_Keep last used settings", 7, 52, 238, 10,
                         WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Button", 0xFFFF, "Range", 7, 66, 106, 76, BS_GROUPBOX},
                        {"Button", P::IDC_PRESET, "D0301_Preset", 15, 78, 90, 10,
                         WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
                        {"Button", P::IDC_AUTO, "D0303_Auto", 15, 90, 90, 10, BS_AUTORADIOBUTTON},
                        {"Button", P::IDC_CUSTOM, "D0305_Custom:", 15, 102, 90, 10, BS_AUTORADIOBUTTON},
                        {"Edit", P::IDC_CUSTOM_MIN, "", 15, 116, 42, 14,
                         WS_GROUP | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                        {"Edit", P::IDC_CUSTOM_MAX, "", 63, 116, 42, 14, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                        {"Button", P::IDC_REMEMBER_RANGE, "D0352_Keep last used settings", 7, 146, 150, 10,
                         WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Button", 0xFFFF, "Contrast enhancement", 120, 66, 125, 76, BS_GROUPBOX},
                        {"Button", P::IDC_CONTRAST_FIRST, "Contrast enhancement 0", 128, 78, 113, 10,
                         WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
                        {"Static", 0xFFFF,
                         "QV001511_With \"Keep last used settings\" the palette or range is not reset when images "
                         "are closed and opened.",
                         7, 160, 238, 20, SS_EDITCONTROL},
                    }});
        });
}

// A limit in degrees Celsius as the display unit shows it, and back.
double CelsiusToDisplay(double celsius)
{
    // The unit functions work in kelvin, so a stored 20 goes in as 293.15.
    return KelvinToCurrentUnit(celsius + kZeroCelsius);
}

double DisplayToCelsius(double value)
{
    // Reverses CelsiusToDisplay: 293.15 from the unit function is stored as 20.
    return CurrentUnitToKelvin(value) - kZeroCelsius;
}
} // namespace

// The range entry covers each id from 649 to 655, so a new control should not take an id between
// them unless it is a range radio. The contrast radios have no entry; their state is read when the
// definition is next rebuilt.
BEGIN_MESSAGE_MAP(AppSettingsScalePage, AppSettingsPage)
ON_CONTROL_RANGE(BN_CLICKED, AppSettingsScalePage::IDC_PRESET, AppSettingsScalePage::IDC_CUSTOM, OnRangeType)
ON_CBN_SELCHANGE(AppSettingsScalePage::IDC_PALETTE, OnPaletteChanged)
ON_BN_CLICKED(AppSettingsScalePage::IDC_16_COLORS, OnPaletteChanged)
ON_WM_DESTROY()
END_MESSAGE_MAP()

AppSettingsScalePage::AppSettingsScalePage() : AppSettingsPage(IDD)
{
    RegisterTemplate();
}

AppSettingsScalePage::~AppSettingsScalePage() = default;

BOOL AppSettingsScalePage::OnInitDialog()
{
    AppSettingsPage::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);

    // The stored values, not the ones remembered from images since the start.
    m_defaults.LoadFromRegistry();
    PaletteDefaults::LoadRememberFlags(m_rememberPalette, m_rememberRange);
    CheckDlgButton(IDC_REMEMBER_PALETTE, m_rememberPalette ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_REMEMBER_RANGE, m_rememberRange ? BST_CHECKED : BST_UNCHECKED);

    // If subclassing fails, m_hWnd stays null and DefinitionFromControls falls back to the palette
    // that DefaultInit gives.
    if (m_palettes.SubclassDlgItem(IDC_PALETTE, this))
    {
        m_palettes.LoadPalettes();
        m_palettes.SelectPalette(m_defaults.definition.GetPaletteName());
    }
    CheckDlgButton(IDC_16_COLORS, m_defaults.definition.GetColorSteps() == 16 ? BST_CHECKED : BST_UNCHECKED);

    if (CWnd* place = GetDlgItem(IDC_PALETTE_PLACE))
    {
        CRect rect;
        // The window rectangle is in screen coordinates, while a child window is created in client
        // coordinates of its parent.
        place->GetWindowRect(&rect);
        ScreenToClient(&rect);
        place->ShowWindow(SW_HIDE);
        m_preview.Create(rect, this, IDC_PALETTE_PLACE);
        m_preview.ShowDefinition(m_defaults.definition);
    }

    if (CWnd* first = GetDlgItem(IDC_CONTRAST_FIRST))
    {
        first->SetWindowText(GetContrastMethodDisplayText(e_ContrastNone));
        CRect rect;
        first->GetWindowRect(&rect);
        ScreenToClient(&rect);
        // The further radios join the first one's group.
        const DWORD style = first->GetStyle() & ~static_cast<DWORD>(WS_GROUP);
        // One radio for each visible method that takes no parameter, stacked below the first. The
        // id is IDC_CONTRAST_FIRST plus the method value, so DefinitionFromControls gets the
        // method back by subtraction: 7061 means value 2. The rectangle moves only after the test,
        // so a skipped method leaves no gap in the column.
        for (int m = e_HistogramProjection; m <= e_RecursivePlateauEqualization; ++m)
        {
            const auto method = static_cast<e_ContrastEnhancementMethod>(m);
            if (!IsContrastMethodVisible(method) || ContrastMethodTakesParameter(method))
                continue;
            ::OffsetRect(&rect, 0, rect.Height());
            auto radio = std::make_unique<CButton>();
            if (!radio->Create(GetContrastMethodDisplayText(method), style, rect, this, IDC_CONTRAST_FIRST + m))
                continue;
            // A control created outside the template does not get the dialog font by itself.
            radio->SetFont(first->GetFont());
            m_contrastRadios.push_back(std::move(radio));
        }
        // A stored method without a radio leaves the whole group unchecked, and
        // DefinitionFromControls relies on that to recognise it.
        CheckRadioButton(IDC_CONTRAST_FIRST, IDC_CONTRAST_LAST,
                         IDC_CONTRAST_FIRST +
                             static_cast<int>(m_defaults.definition.GetContrastEnhancement().m_method));
    }

    // Type 1 is auto and 3 is custom; other values show as preset. OnApply writes preset as 0, so
    // a loaded 2 is stored as 0.
    const int range = m_defaults.range_type;
    CheckRadioButton(IDC_PRESET, IDC_CUSTOM, range == 1 ? IDC_AUTO : range == 3 ? IDC_CUSTOM : IDC_PRESET);
    // CheckRadioButton sends no BN_CLICKED, so the edits get their enabled state by this call. The
    // argument is ignored.
    OnRangeType(IDC_PRESET);
    SetDlgItemText(IDC_CUSTOM_MAX, T2S(nullptr, CelsiusToDisplay(m_defaults.custom_max)));
    SetDlgItemText(IDC_CUSTOM_MIN, T2S(nullptr, CelsiusToDisplay(m_defaults.custom_min)));
    return TRUE;
}

void AppSettingsScalePage::OnDestroy()
{
    // WM_DESTROY reaches the page before its children are destroyed, so the buttons can still take
    // down their own windows here. It also leaves the vector empty should the page be created
    // again.
    m_contrastRadios.clear();
    AppSettingsPage::OnDestroy();
}

void AppSettingsScalePage::OnRangeType(UINT)
{
    const BOOL custom = IsDlgButtonChecked(IDC_CUSTOM) ? TRUE : FALSE;
    for (UINT id : {IDC_CUSTOM_MIN, IDC_CUSTOM_MAX})
        if (CWnd* edit = GetDlgItem(static_cast<int>(id)))
            edit->EnableWindow(custom);
}

void AppSettingsScalePage::DefinitionFromControls()
{
    // Copied first, because the next step starts the definition anew.
    const ContrastEnhancement stored = m_defaults.definition.GetContrastEnhancement();
    // Choices that the controls leave open keep what DefaultInit gives: an empty palette name sets
    // no palette, and a cleared 16-colour box sets no step count.
    m_defaults.definition.DefaultInit(nullptr);
    const CString name = m_palettes.m_hWnd ? m_palettes.GetSelectedPalette() : CString();
    if (!name.IsEmpty())
        m_defaults.definition.SetPaletteName(name, nullptr);
    if (IsDlgButtonChecked(IDC_16_COLORS))
        m_defaults.definition.SetColorSteps(16, nullptr);
    // A stored method that has no radio here (one that needs its parameter) is kept as it is.
    const int checked = GetCheckedRadioButton(IDC_CONTRAST_FIRST, IDC_CONTRAST_LAST);
    // With no radio checked GetCheckedRadioButton returns 0, which is below IDC_CONTRAST_FIRST, so
    // the stored method survives together with its parameter.
    ContrastEnhancement contrast = stored;
    if (checked >= static_cast<int>(IDC_CONTRAST_FIRST))
        contrast = ContrastEnhancement{static_cast<e_ContrastEnhancementMethod>(checked - IDC_CONTRAST_FIRST), 0.5};
    m_defaults.definition.SetContrastEnhancement(contrast, nullptr);
}

void AppSettingsScalePage::OnPaletteChanged()
{
    // This changes m_defaults in memory only; SetPaletteDefaults is not called before OnApply.
    DefinitionFromControls();
    m_preview.ShowDefinition(m_defaults.definition);
}

void AppSettingsScalePage::Refuse(UINT id, const CString& message)
{
    // The focus moves before the message opens, so it is back on the edit when the box closes.
    GotoDlgCtrl(GetDlgItem(static_cast<int>(id)));
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
}

bool AppSettingsScalePage::ReadLimit(UINT id, double& value)
{
    CString text;
    GetDlgItemText(static_cast<int>(id), text);
    text.Trim();
    // The finite test also keeps out NaN, for which the distance check in OnApply would be false
    // and refuse nothing. Callers must not use the value after a false result.
    if (!text.IsEmpty() && StringToDouble(text.GetString(), &value) == 1 && std::isfinite(value))
        return true;
    Refuse(id, TranslateText("S0050", "Please, enter a correct temperature value."));
    return false;
}

BOOL AppSettingsScalePage::OnApply()
{
    const int range = IsDlgButtonChecked(IDC_AUTO) ? 1 : IsDlgButtonChecked(IDC_CUSTOM) ? 3 : 0;
    // The limits are checked whatever range is chosen, so what is stored is always a usable range.
    double max = 0;
    double min = 0;
    // The first bad limit ends the check, so the user gets one message at a time. Returning FALSE
    // refuses the apply before any limit is stored.
    if (!ReadLimit(IDC_CUSTOM_MAX, max) || !ReadLimit(IDC_CUSTOM_MIN, min))
        return FALSE;
    // The distance is taken in the display unit and without sign. Limits of 20 and 20.5 are
    // refused, while an upper 10 with a lower 30 passes and is swapped below.
    if (std::fabs(max - min) < 1)
    {
        Refuse(IDC_CUSTOM_MAX, TranslateText("S0219", "The upper limit should be greater than the lower limit."));
        return FALSE;
    }
    if (max < min)
        std::swap(max, min);

    // Runs only after both limits have passed, so a refused apply hands nothing to
    // SetPaletteDefaults.
    DefinitionFromControls();
    m_defaults.range_type = range;
    m_defaults.custom_min = DisplayToCelsius(min);
    m_defaults.custom_max = DisplayToCelsius(max);
    m_rememberPalette = IsDlgButtonChecked(IDC_REMEMBER_PALETTE) ? 1 : 0;
    m_rememberRange = IsDlgButtonChecked(IDC_REMEMBER_RANGE) ? 1 : 0;
    SetPaletteDefaults(m_defaults, m_rememberPalette, m_rememberRange);
    return AppSettingsPage::OnApply();
}
} // namespace quarnet
