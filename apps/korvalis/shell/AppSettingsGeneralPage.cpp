/*
 * Fills a settings page from the choices in use and hands the user's choices back on OK. The
 * constructor registers the dialog template that the page window is later built from.
 * OnInitDialog() ties each list item to its value through item data, and OnOK() reads that data
 * back, so item positions carry no meaning. Changes from all the controls gather in one flag and
 * lead to a single restart question at the end.
 */
#include "korvalis/shell/AppSettingsGeneralPage.h"

#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/DateTime.h"
#include "basalt/DistanceUnitConverter.h"
#include "basalt/LanguageManager.h"
#include "basalt/LanguageManagerSettings.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/TemperatureUnitConverter.h"

#include <algorithm>
#include <mutex>

namespace quarnet
{
namespace
{
using P = AppSettingsGeneralPage;

void RegisterTemplate()
{
    // The flag is shared by all pages of this type, so constructing another one does not register
    // the template a second time.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            // UDS_AUTOBUDDY makes the spin button take the control before it as its buddy, so the
            // spin entry must stay right after the precision edit. The combo boxes state their
            // height with the list dropped down, hence 60 rather than one line.
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    P::IDD,
                    "S0103_General",
                    0,
                    0,
                    252,
                    140,
                    WS_CHILD | WS_CAPTION,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", 0xFFFF, "Language:", 7, 7, 110, 8, 0},
                        {"ListBox", P::IDC_LANGUAGES, "", 7, 18, 110, 112,
                         WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY},
                        {"Static", 0xFFFF, "Temperature unit:", 127, 7, 118, 8, 0},
                        {"ComboBox", P::IDC_UNIT, "", 127, 18, 118, 60, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                        {"Static", 0xFFFF, "Precision:", 127, 37, 118, 8, 0},
                        {"Edit", P::IDC_PRECISION, "", 127, 48, 40, 14, WS_TABSTOP | WS_BORDER | ES_NUMBER},
                        {UPDOWN_CLASS, P::IDC_PRECISION_SPIN, "", 167, 48, 10, 14,
                         UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS},
                        {"Static", 0xFFFF, "Date format:", 127, 67, 118, 8, 0},
                        {"ComboBox", P::IDC_DATE_FORMAT, "", 127, 78, 118, 60,
                         WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                        {"Static", 0xFFFF, "Distance unit:", 127, 97, 118, 8, 0},
                        {"ComboBox", P::IDC_DISTANCE_UNIT, "", 127, 108, 118, 60,
                         WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                    }});
        });
}

// The item whose data equals value, or -1.
int FindData(const CComboBox& combo, DWORD_PTR value)
{
    for (int i = 0; i < combo.GetCount(); ++i)
        if (combo.GetItemData(i) == value)
            return i;
    // SetCurSel(-1) clears the selection, so a value that no item carries leaves the combo box
    // blank, and SelectedData() then gives its fallback.
    return -1;
}

// The selected item's data, or fallback without a selection.
int SelectedData(const CComboBox* combo, int fallback)
{
    // A missing control counts as no selection, so OnOK() keeps the setting in use. With items
    // carrying 0, 1 and 2 and the second one selected, the result is 1.
    const int item = combo ? combo->GetCurSel() : -1;
    return item >= 0 ? static_cast<int>(combo->GetItemData(item)) : fallback;
}
} // namespace

AppSettingsGeneralPage::AppSettingsGeneralPage() : AppSettingsPage(IDD)
{
    RegisterTemplate();
}

BOOL AppSettingsGeneralPage::OnInitDialog()
{
    AppSettingsPage::OnInitDialog();
    // Translation comes before the lists are filled, so it meets only the template's own texts.
    CTranslatorCSV::Instance().TranslateWindow(this);

    // The language chosen for the next start when there is one, else the active one.
    CLanguageManager& languages = CLanguageManager::Instance();
    CUiLanguage* shown = languages.FindLanguage(CLanguageManagerSettings::instance().Load());
    if (!shown)
        shown = languages.GetActiveLanguage();
    if (auto* list = static_cast<CListBox*>(GetDlgItem(IDC_LANGUAGES)))
        for (const auto& [name, language] : languages.GetLanguages())
        {
            const int item = list->AddString(name);
            // The item holds a bare pointer to a language owned by the manager's collection, so
            // that language must stay alive while the page is open; OnOK() casts it back.
            list->SetItemData(item, reinterpret_cast<DWORD_PTR>(language.get()));
            if (language.get() == shown)
                list->SetCurSel(item);
        }

    if (auto* units = static_cast<CComboBox*>(GetDlgItem(IDC_UNIT)))
    {
        for (int index = 0; index < 3; ++index)
        {
            const _unit::Unit& unit = GetTemperatureUnit(index);
            CString text;
            text.Format("[%s] - %s", unit.GetSymbol(0).GetString(), unit.GetName().GetString());
            const int item = units->AddString(text);
            units->SetItemData(item, static_cast<DWORD_PTR>(index));
        }
        units->SetCurSel(FindData(*units, static_cast<DWORD_PTR>(TemperatureUnitConverter::GetSettingsUnit())));
    }

    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_PRECISION_SPIN)))
    {
        spin->SetRange32(0, 2);
        spin->SetPos32(TemperaturePrecision());
    }
    SetDlgItemInt(IDC_PRECISION, static_cast<UINT>(TemperaturePrecision()));

    if (auto* formats = static_cast<CComboBox*>(GetDlgItem(IDC_DATE_FORMAT)))
    {
        for (int format = 0; format < 3; ++format)
        {
            const int item = formats->AddString(CDateTime::GetDateWildcard(format, 4));
            formats->SetItemData(item, static_cast<DWORD_PTR>(format));
        }
        formats->SetCurSel(FindData(*formats, static_cast<DWORD_PTR>(CDateTime::GetDateFormat())));
    }

    if (auto* distances = static_cast<CComboBox*>(GetDlgItem(IDC_DISTANCE_UNIT)))
    {
        for (int unit = 0; unit < 2; ++unit)
        {
            const int item = distances->AddString(GetDistanceUnitSelectionDisplayString(unit));
            distances->SetItemData(item, static_cast<DWORD_PTR>(unit));
        }
        distances->SetCurSel(FindData(*distances, static_cast<DWORD_PTR>(DistanceUnitConverter::GetDistanceUnit())));
    }
    return TRUE;
}

void AppSettingsGeneralPage::OnOK()
{
    bool changed = false;

    // Stays null without a selection; the language step is then skipped and the remaining settings
    // are still applied.
    CUiLanguage* language = nullptr;
    if (auto* list = static_cast<CListBox*>(GetDlgItem(IDC_LANGUAGES)); list && list->GetCurSel() >= 0)
        language = reinterpret_cast<CUiLanguage*>(list->GetItemData(list->GetCurSel()));
    if (language)
    {
        // A language this system cannot show keeps the whole page from being applied.
        if (!language->CheckSystemCompatibility())
            return;
        if (language != CLanguageManager::Instance().GetActiveLanguage())
        {
            CLanguageManagerSettings::instance().Save(language->GetName());
            changed = true;
        }
    }

    const int unit = SelectedData(static_cast<CComboBox*>(GetDlgItem(IDC_UNIT)), CurrentTemperatureUnitIndex());
    int precision = TemperaturePrecision();
    // The edit box accepts any digits, so the position is limited again: 5 becomes 2. Without the
    // spin control the present precision stays.
    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_PRECISION_SPIN)))
        precision = std::clamp(spin->GetPos32(), 0, 2);
    // Unit and precision are stored as a pair, so a change of one also writes the other. Going
    // from precision 1 to 2 with unit 0 stores 0 and 2.
    if (unit != CurrentTemperatureUnitIndex() || precision != TemperaturePrecision())
    {
        TemperatureUnitConverter::RememberSettings(unit, precision);
        changed = true;
    }

    const int format = SelectedData(static_cast<CComboBox*>(GetDlgItem(IDC_DATE_FORMAT)), CDateTime::GetDateFormat());
    // The comparison must come before SetDateFormat(), which replaces the value compared with.
    if (format != CDateTime::GetDateFormat())
        changed = true;
    CDateTime::SetDateFormat(format);

    // Read before the setter runs, because it serves both as the fallback and in the comparison
    // that decides on the restart question.
    const int previousDistance = DistanceUnitConverter::GetDistanceUnit();
    const int distance = SelectedData(static_cast<CComboBox*>(GetDlgItem(IDC_DISTANCE_UNIT)), previousDistance);
    DistanceUnitConverter::SetDistanceUnit(distance);
    // Asked only after the choices have been handed over, so that a restart begun here does not
    // come ahead of them.
    if (changed || distance != previousDistance)
        AskForRestart();

    AppSettingsPage::OnOK();
}
} // namespace quarnet
