/*
 * Builds the organiser's settings dialog and the smaller one for the report picture format, from
 * dialog templates described in code. Each constructor registers the templates, OnInitDialog fills
 * the controls from the values in force, and OnOK reads them back and stores what differs. List
 * and combo rows carry their value as item data, so selections are matched by value and not by
 * row. The larger dialog edits a working copy of the palette definition, which reaches the
 * settings on OK. Changes of language, units, precision or date format are gathered into one
 * restart question, put after everything is stored.
 */
#include "olvex/DialogSettings.h"

#include "afx/CommonControls.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "basalt/DateTime.h"
#include "basalt/DistanceUnitConverter.h"
#include "basalt/LanguageManager.h"
#include "basalt/LanguageManagerSettings.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/ModuleReloader.h"
#include "kalo/core/ContrastMethodInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/TemperatureUnitConverter.h"
#include "olvex/OlvexApp.h"
#include "ovlogic_desk/OlvexSettings.h"

#include <mutex>

namespace quarnet
{
namespace
{
// Both dialog constructors call this, so whichever dialog is made first registers both templates
// and later calls do nothing. It has to run before a dialog's window is created, since the dialogs
// hand their base class just the template's number.
void RegisterSettingsDialogTemplates()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = CDialogSettings;
            // The order of entries matters for the precision spin: UDS_AUTOBUDDY takes the control
            // just before it as its partner, so the edit box must stay directly ahead of it. The
            // palette place and the first contrast button are placeholders: OnInitDialog puts the
            // preview over the one and gives the other its real caption.
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "OV0145_Settings",
                    0,
                    0,
                    318,
                    236,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Button", 0xFFFF, "OV0146_Regional Settings", 7, 7, 304, 82, BS_GROUPBOX},
                        {"Static", 0xFFFF, "OV0147_Interface language:", 14, 19, 110, 8, 0},
                        {"ListBox", D::IDC_LANGUAGES, "", 14, 29, 110, 54,
                         WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY},
                        {"Static", 0xFFFF, "D0314_Temperature unit:", 132, 19, 80, 8, 0},
                        {"ComboBox", D::IDC_TEMPERATURE_UNIT, "", 214, 17, 90, 60,
                         WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                        {"Static", 0xFFFF, "D0313_Date format:", 132, 37, 80, 8, 0},
                        {"ComboBox", D::IDC_DATE_FORMAT, "", 214, 35, 90, 60,
                         WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                        {"Static", 0xFFFF, "D0319_Distance unit:", 132, 55, 80, 8, 0},
                        {"ComboBox", D::IDC_DISTANCE_UNIT, "", 214, 53, 90, 60,
                         WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                        {"Button", 0xFFFF, "OV0151_Reports", 7, 93, 150, 34, BS_GROUPBOX},
                        {"Static", 0xFFFF, "OV0152_Image export format:", 14, 104, 136, 8, 0},
                        {"ComboBox", D::IDC_REPORT_IMAGE_FORMAT, "", 14, 113, 136, 60,
                         WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                        {"Button", 0xFFFF, "OV0153_Temperature precision", 161, 93, 150, 34, BS_GROUPBOX},
                        {"Static", 0xFFFF, "OV0154_Digits after decimal separator:", 168, 108, 96, 16, 0},
                        {"Edit", D::IDC_PRECISION, "", 268, 108, 26, 12, WS_TABSTOP | WS_BORDER | ES_NUMBER},
                        {UPDOWN_CLASS, D::IDC_PRECISION_SPIN, "", 294, 108, 10, 12,
                         UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS},
                        {"Button", 0xFFFF, "QV001148_Palette", 7, 131, 304, 76, BS_GROUPBOX},
                        {"Static", 0xFFFF, "QV001247_This palette will be used as default for new images.", 14, 142,
                         290, 8, 0},
                        {"ComboBox", D::IDC_PALETTE, "", 14, 153, 120, 100, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                        {"Static", D::IDC_PALETTE_PLACE, "Palette place", 14, 170, 120, 14, 0},
                        {"Button", D::IDC_16_COLORS, "QV001149_16 colors", 14, 189, 120, 10,
                         WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Button", D::IDC_CONTRAST_FIRST, "Contrast enhancement 0", 146, 155, 158, 10,
                         WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
                        {"Static", 0xFFFF,
                         "OV0150_Change of some settings do not take effect until the application is restarted.", 7,
                         211, 190, 18, SS_EDITCONTROL},
                        {"Button", IDOK, "D0000_OK", 205, 215, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 261, 215, 50, 14, WS_TABSTOP},
                    }});
            using R = CDialogReportSettings;
            // The format control has the same number as in the larger dialog but is a list box
            // here and a combo box there, which is why the helpers below are templates over the
            // control's class.
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    R::IDD,
                    "OV0145_Settings",
                    0,
                    0,
                    186,
                    104,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", 0xFFFF, "OV0152_Image export format:", 7, 7, 172, 8, 0},
                        {"ListBox", R::IDC_REPORT_IMAGE_FORMAT, "", 7, 18, 172, 30,
                         WS_TABSTOP | WS_BORDER | LBS_NOTIFY},
                        {"Static", 0xFFFF,
                         "QV001225_New format will be used only for new exports. Existing pictures will not be "
                         "automatically changed.",
                         7, 52, 172, 24, SS_EDITCONTROL},
                        {"Button", IDOK, "D0000_OK", 73, 83, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 129, 83, 50, 14, WS_TABSTOP},
                    }});
        });
}

// The item whose data equals value, or -1.
template <class Control> int FindSettingsItemData(const Control& control, DWORD_PTR value)
{
    // The first match wins. An empty control or an unknown value ends in -1, which SetCurSel takes
    // as "select nothing".
    for (int i = 0; i < control.GetCount(); ++i)
        if (control.GetItemData(i) == value)
            return i;
    return -1;
}

// The selected item's data, or fallback without a selection.
template <class Control> int SelectedSettingsItemData(const Control* control, int fallback)
{
    // A missing control counts as one without a selection, so the callers pass the value in force
    // as fallback and then see no change. The int result could not carry a pointer in a 64-bit
    // build; the language list, whose item data are pointers, is therefore read without this
    // helper.
    const int item = control ? control->GetCurSel() : -1;
    return item >= 0 ? static_cast<int>(control->GetItemData(item)) : fallback;
}

// The two report picture formats, print first.
template <class Control> void FillReportImageFormats(Control& control)
{
    // The key looks up the translation, and the English text goes along with it as the second
    // argument.
    const struct
    {
        e_ReportImageFormat format;
        const char* key;
        const char* text;
    } formats[] = {{e_ReportImagePrint, "OV0152-1", "Print optimized"},
                   {e_ReportImageScreen, "OV0152-2", "Screen optimized"}};
    for (const auto& f : formats)
    {
        // The data goes to the row AddString reports, so the pairing of text and value would hold
        // even if the control sorted its rows.
        const int item = control.AddString(CTranslatorCSV::Instance().Translate(f.key, f.text));
        control.SetItemData(item, static_cast<DWORD_PTR>(f.format));
    }
    // A stored format that is not in the table leaves nothing selected; OK then falls back to the
    // stored value and keeps it.
    control.SetCurSel(
        FindSettingsItemData(control, static_cast<DWORD_PTR>(COlvexSettings::Instance().GetReportImageFormat())));
}

} // namespace

// The cast also gives null when there is no application object, so that case takes the restart
// reloader too.
CModuleReloader& GetProgramReloader()
{
    if (auto* app = dynamic_cast<COlvexApp*>(AfxGetApp()))
        return app->GetReloader();
    return CModuleReloader::ForRestart();
}

// The palette list and the 16 colours box share one handler because the preview depends on both.
// The contrast buttons have no entry: their state is read once, in OnOK.
BEGIN_MESSAGE_MAP(CDialogSettings, CDialog)
ON_CBN_SELCHANGE(CDialogSettings::IDC_PALETTE, OnPaletteChanged)
ON_BN_CLICKED(CDialogSettings::IDC_16_COLORS, OnPaletteChanged)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDialogSettings::CDialogSettings(CWnd* parent, CModuleReloader* reloader)
    : CDialog(IDD, parent), m_reloader(reloader ? reloader : &GetProgramReloader())
{
    // The working definition is filled here and not in OnInitDialog, so a caller can read or
    // change it through GetWorkingDefinition before the window exists; the controls are then set
    // from it.
    RegisterSettingsDialogTemplates();
    m_definition.DefaultInit(nullptr);
    COlvexSettings::Instance().UpdateWithDefaultPalette(m_definition);
}

CDialogSettings::~CDialogSettings() = default;

// Each control is looked up separately and skipped when it is missing. OnOK has a matching
// fallback for each, so a template without one of them leaves that setting as it was.
BOOL CDialogSettings::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Translation comes before the lists are filled and the contrast buttons are made, so it meets
    // the template's own captions and not the texts added below.
    CTranslatorCSV::Instance().TranslateWindow(this);

    CLanguageManager& languages = CLanguageManager::Instance();
    if (auto* list = static_cast<CListBox*>(GetDlgItem(IDC_LANGUAGES)))
        for (const auto& [name, language] : languages.GetLanguages())
        {
            const int item = list->AddString(language->GetName());
            // The row holds a plain pointer to a language the manager owns. OnOK casts it back, so
            // the manager must keep its languages for as long as the dialog is open.
            list->SetItemData(item, reinterpret_cast<DWORD_PTR>(language.get()));
            if (language.get() == languages.GetActiveLanguage())
                list->SetCurSel(item);
        }

    if (auto* units = static_cast<CComboBox*>(GetDlgItem(IDC_TEMPERATURE_UNIT)))
    {
        for (int index = 0; index < 3; ++index)
        {
            const _unit::Unit& unit = GetTemperatureUnit(index);
            CString text;
            // A unit with the symbol K and the name Kelvin would be listed as "[K] - Kelvin".
            text.Format("[%s] - %s", unit.GetSymbol(0).GetString(), unit.GetName().GetString());
            const int item = units->AddString(text);
            units->SetItemData(item, static_cast<DWORD_PTR>(index));
        }
        units->SetCurSel(FindSettingsItemData(*units, static_cast<DWORD_PTR>(CurrentTemperatureUnitIndex())));
    }

    if (auto* formats = static_cast<CComboBox*>(GetDlgItem(IDC_DATE_FORMAT)))
    {
        // The loop number is both the format whose pattern is shown and the value OnOK hands to
        // SetDateFormat.
        for (int format = 0; format < 3; ++format)
        {
            const int item = formats->AddString(CDateTime::GetDateWildcard(format, 2));
            formats->SetItemData(item, static_cast<DWORD_PTR>(format));
        }
        formats->SetCurSel(FindSettingsItemData(*formats, static_cast<DWORD_PTR>(CDateTime::GetDateFormat())));
    }

    if (auto* distances = static_cast<CComboBox*>(GetDlgItem(IDC_DISTANCE_UNIT)))
    {
        for (int unit = 0; unit < 2; ++unit)
        {
            const int item = distances->AddString(GetDistanceUnitSelectionDisplayString(unit));
            distances->SetItemData(item, static_cast<DWORD_PTR>(unit));
        }
        distances->SetCurSel(
            FindSettingsItemData(*distances, static_cast<DWORD_PTR>(DistanceUnitConverter::GetDistanceUnit())));
    }

    if (auto* formats = static_cast<CComboBox*>(GetDlgItem(IDC_REPORT_IMAGE_FORMAT)))
        FillReportImageFormats(*formats);

    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_PRECISION_SPIN)))
    {
        // The range agrees with the limits OnOK applies, 0 to 2 digits. Setting the position also
        // writes the number into the edit box, through UDS_SETBUDDYINT.
        spin->SetRange32(0, 2);
        spin->SetPos32(TemperaturePrecision());
    }

    // If subclassing fails, m_palettes has no window. OnPaletteChanged and OnOK test for that and
    // then work without a selected name. The list has to be loaded before a palette can be
    // selected in it.
    if (m_palettes.SubclassDlgItem(IDC_PALETTE, this))
    {
        m_palettes.LoadPalettes();
        m_palettes.SelectPalette(m_definition.GetPaletteName());
    }
    // Just the count 16 ticks the box. Any other count shows as unticked, and OK writes -1 for an
    // unticked box.
    CheckDlgButton(IDC_16_COLORS, m_definition.GetColorSteps() == 16 ? BST_CHECKED : BST_UNCHECKED);

    if (CWnd* place = GetDlgItem(IDC_PALETTE_PLACE))
    {
        // The hidden placeholder lends its position to the preview. GetWindowRect answers in
        // screen coordinates, while a child window is created in the dialog's client coordinates,
        // hence the conversion.
        CRect rect;
        place->GetWindowRect(&rect);
        ScreenToClient(&rect);
        place->ShowWindow(SW_HIDE);
        m_preview.Create(rect, this, 0xFFFF);
        // The preview gets a definition of its own with the palette name and colour count alone,
        // so the contrast method does not show in it.
        KaloPaletteDefinition shown;
        shown.DefaultInit(nullptr);
        shown.SetPaletteName(m_definition.GetPaletteName(), nullptr);
        shown.SetColorSteps(m_definition.GetColorSteps(), nullptr);
        m_preview.ShowDefinition(shown);
    }

    if (CWnd* first = GetDlgItem(IDC_CONTRAST_FIRST))
    {
        first->SetWindowText(GetContrastMethodDisplayText(e_ContrastNone));
        CRect rect;
        first->GetWindowRect(&rect);
        ScreenToClient(&rect);
        // The further buttons join the first one's group, each right below the last one made.
        const DWORD style = first->GetStyle() & ~static_cast<DWORD>(WS_GROUP);
        // A button's number is the first button's plus the method's value: a method of value 3
        // gets 1028 + 3 = 1031, and OnOK takes 1031 - 1028 = 3 back. The values must stay within 0
        // to 5 to fit the range that ends at 1033. Hidden methods and those with a parameter are
        // passed over before the rectangle moves, so they leave no gap on screen.
        for (int m = e_HistogramProjection; m <= e_RecursivePlateauEqualization; ++m)
        {
            const auto method = static_cast<e_ContrastEnhancementMethod>(m);
            if (!IsContrastMethodVisible(method) || ContrastMethodTakesParameter(method))
                continue;
            ::OffsetRect(&rect, 0, rect.Height());
            auto radio = std::make_unique<CButton>();
            if (!radio->Create(GetContrastMethodDisplayText(method), style, rect, this, IDC_CONTRAST_FIRST + m))
                continue;
            // A window made by Create does not take over the dialog's font, so the button copies
            // the first one's.
            radio->SetFont(first->GetFont());
            m_contrastRadios.push_back(std::move(radio));
        }
        CheckRadioButton(IDC_CONTRAST_FIRST, IDC_CONTRAST_LAST,
                         IDC_CONTRAST_FIRST + static_cast<int>(m_definition.GetContrastEnhancement().m_method));
    }
    return TRUE;
}

void CDialogSettings::OnDestroy()
{
    // The parent gets WM_DESTROY while its child windows still exist, so the button objects go
    // together with live windows. Emptying the list also keeps old buttons from piling up if the
    // dialog is opened again.
    m_contrastRadios.clear();
    CDialog::OnDestroy();
}

void CDialogSettings::OnPaletteChanged()
{
    // The choice goes into a temporary definition and m_definition stays untouched until OK, so
    // Cancel has nothing to undo. Without a selected name the preview shows the palette
    // DefaultInit sets.
    KaloPaletteDefinition shown;
    shown.DefaultInit(nullptr);
    const CString name = m_palettes.m_hWnd ? m_palettes.GetSelectedPalette() : CString();
    if (!name.IsEmpty())
        shown.SetPaletteName(name, nullptr);
    shown.SetColorSteps(IsDlgButtonChecked(IDC_16_COLORS) ? 16 : -1, nullptr);
    m_preview.ShowDefinition(shown);
}

// The language comes first because its check is the one step that can refuse: it has to return
// before any other value is written. The restart question comes last, when all values have been
// stored.
void CDialogSettings::OnOK()
{
    bool restart = false;

    CLanguageManager& languages = CLanguageManager::Instance();
    CUiLanguage* language = nullptr;
    if (auto* list = static_cast<CListBox*>(GetDlgItem(IDC_LANGUAGES)); list && list->GetCurSel() >= 0)
        language = reinterpret_cast<CUiLanguage*>(list->GetItemData(list->GetCurSel()));
    if (language)
    {
        // A language this system cannot show keeps the dialog open with nothing stored.
        if (!language->CheckSystemCompatibility())
            return;
        // The new language is saved by name and the active one is left alone, so the change needs
        // a restart.
        if (language != languages.GetActiveLanguage())
        {
            CLanguageManagerSettings::instance().Save(language->GetName());
            restart = true;
        }
    }

    const int unit = SelectedSettingsItemData(static_cast<CComboBox*>(GetDlgItem(IDC_TEMPERATURE_UNIT)),
                                              CurrentTemperatureUnitIndex());
    int precision = TemperaturePrecision();
    if (CWnd* spin = GetDlgItem(IDC_PRECISION_SPIN))
    {
        // The error flag in the high word (an entry outside the range) makes the answer large.
        precision = static_cast<int>(spin->SendMessage(UDM_GETPOS));
        // With an error flag of 1 and a position of 0 the answer is 65536, which the upper limit
        // turns into 2. A plain 0, 1 or 2 passes unchanged.
        if (precision < 0)
            precision = 0;
        else if (precision >= 3)
            precision = 2;
    }
    if (unit != CurrentTemperatureUnitIndex() || precision != TemperaturePrecision())
    {
        // Unit and precision are remembered in one call, so a change of either writes both.
        TemperatureUnitConverter::RememberSettings(unit, precision);
        restart = true;
    }

    const int format =
        SelectedSettingsItemData(static_cast<CComboBox*>(GetDlgItem(IDC_DATE_FORMAT)), CDateTime::GetDateFormat());
    if (format != CDateTime::GetDateFormat())
    {
        CDateTime::SetDateFormat(format);
        restart = true;
    }

    // The old unit must be read before SetDistanceUnit runs; read afterwards it would equal the
    // new one and no restart would be asked for.
    const int previousDistance = DistanceUnitConverter::GetDistanceUnit();
    const int distance =
        SelectedSettingsItemData(static_cast<CComboBox*>(GetDlgItem(IDC_DISTANCE_UNIT)), previousDistance);
    DistanceUnitConverter::SetDistanceUnit(distance);
    if (distance != previousDistance)
        restart = true;

    const CString name = m_palettes.m_hWnd ? m_palettes.GetSelectedPalette() : CString();
    if (!name.IsEmpty())
        m_definition.SetPaletteName(name, this);
    m_definition.SetColorSteps(IsDlgButtonChecked(IDC_16_COLORS) ? 16 : -1, this);
    // With no button checked (the definition's method has none here) the method stays as it is.
    const int checked = GetCheckedRadioButton(IDC_CONTRAST_FIRST, IDC_CONTRAST_LAST);
    if (checked >= static_cast<int>(IDC_CONTRAST_FIRST) && checked <= static_cast<int>(IDC_CONTRAST_LAST))
        m_definition.SetContrastEnhancement(
            ContrastEnhancement{static_cast<e_ContrastEnhancementMethod>(checked - IDC_CONTRAST_FIRST), 0.5}, this);

    COlvexSettings& settings = COlvexSettings::Instance();
    const auto reportFormat = static_cast<e_ReportImageFormat>(SelectedSettingsItemData(
        static_cast<CComboBox*>(GetDlgItem(IDC_REPORT_IMAGE_FORMAT)), settings.GetReportImageFormat()));
    // Format and palette share one store step: a change in either writes both, and with no change
    // in them StoreSettings is not called.
    if (reportFormat != settings.GetReportImageFormat() || settings.IsPaletteDiffer(m_definition))
    {
        settings.SetReportImageFormat(reportFormat);
        settings.SetDefaultPalette(m_definition);
        settings.StoreSettings();
    }

    if (restart)
    {
        // Set before the question is put, so it tells that the user was asked and not what the
        // answer was.
        m_askedRestart = true;
        m_reloader->RestartWithQuestion(0, CString());
    }
    CDialog::OnOK();
}

// The list reports double clicks because its template entry carries LBS_NOTIFY; without that style
// the handler would not be called.
BEGIN_MESSAGE_MAP(CDialogReportSettings, CDialog)
ON_LBN_DBLCLK(CDialogReportSettings::IDC_REPORT_IMAGE_FORMAT, OnListDoubleClick)
END_MESSAGE_MAP()

CDialogReportSettings::CDialogReportSettings(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterSettingsDialogTemplates();
}

BOOL CDialogReportSettings::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    if (auto* list = static_cast<CListBox*>(GetDlgItem(IDC_REPORT_IMAGE_FORMAT)))
        FillReportImageFormats(*list);
    return TRUE;
}

void CDialogReportSettings::OnListDoubleClick()
{
    // A double click has already selected the row, so it can take the same path as the OK button.
    OnOK();
}

void CDialogReportSettings::OnOK()
{
    COlvexSettings& settings = COlvexSettings::Instance();
    // Without a selection this gives the stored format, the comparison finds no difference and the
    // dialog closes without writing. No restart is asked for here.
    const auto format = static_cast<e_ReportImageFormat>(SelectedSettingsItemData(
        static_cast<CListBox*>(GetDlgItem(IDC_REPORT_IMAGE_FORMAT)), settings.GetReportImageFormat()));
    if (format != settings.GetReportImageFormat())
    {
        settings.SetReportImageFormat(format);
        settings.StoreSettings();
    }
    CDialog::OnOK();
}
} // namespace quarnet
