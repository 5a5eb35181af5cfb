// The settings sheet as a person uses it: pages chosen by the mask, controls set and clicked through
// Qt, OK and Cancel answered through the modal hook, restart questions and error messages counted.

#include "korvalis/shell/ApplicationSettingsDialog.h"

#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "afx/WndCore.h"
#include "afx/WndImpl.h"
#include "basalt/DateTime.h"
#include "basalt/DistanceUnitConverter.h"
#include "basalt/GPSFrame.h"
#include "basalt/LanguageManager.h"
#include "basalt/LanguageManagerSettings.h"
#include "basalt/OleDate.h"
#include "basalt/WindowLayer.h"
#include "basalt_desk/ModuleReloader.h"
#include "kalo/core/PaletteLoader.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "korvalis/acquisition/GPSTracker.h"
#include "korvalis/reports/ReportPictureSettings.h"
#include "korvalis/shell/PaletteDefaults.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "win/CodePage.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>
#include <vector>

using namespace quarnet;
using afx::ModalKind;

namespace
{
// A language with a known code page, and one whose code page cannot be told.
class TestLanguage : public CUiLanguage
{
public:
    // Code page 0 stands for a language whose code page is unknown.
    TestLanguage(const char* name, int codePage) : m_name(name), m_codePage(codePage) {}
    CString GetName() const override { return m_name; }
    int GetFolder(CString&) const override { return 0; }
    int GetLocale() const override { return 1031; }
    int IsHieroglyphic() const override { return 0; }
    // Writes the stored number in either case and reports through the result whether it is usable:
    // 1252 gives 1, 0 gives 0.
    int GetCodePage(int* codePage) const override
    {
        *codePage = m_codePage;
        return m_codePage != 0;
    }

private:
    CString m_name;
    int m_codePage;
};

void EnsureLanguage(const char* name, int codePage)
{
    // The manager is one instance for the whole test program, so a language added by an earlier
    // test is not added twice.
    if (!CLanguageManager::Instance().FindLanguage(name))
        CLanguageManager::Instance().AddLanguage(new TestLanguage(name, codePage));
}

// Counts over the whole test program; a test that compares it with a number sets it to 0 first.
int g_restarts = 0;
// Takes the place of the real restart launcher, so an agreed restart starts no program.
void CountRestart()
{
    ++g_restarts;
}

// Gives each test its own root folder and application. Palette defaults and the date format are
// also held in memory outside the application object, so they are dropped before and after each
// test; otherwise values of one test would hide the profile of the next.
struct SettingsFixture : ::testing::Test
{
    // Declared before the application, so it exists first and is removed last.
    test::ScopedQuarnetRoot root;
    CWinApp app{"Korvalis"};
    void SetUp() override
    {
        InstallBasaltIntoWindowLayer();
        app.SetRegistryKey("Vantrel");
        ResetPaletteDefaults();
        ForgetDateFormatSetting();
        CModuleReloader::SetRestartLauncher(&CountRestart);
    }
    void TearDown() override
    {
        ResetPaletteDefaults();
        ForgetDateFormatSetting();
    }
};

using SettingsSheet = SettingsFixture;
using OthersPage = SettingsFixture;

// Clicks through Qt, so the page's own handlers run as for a real user. A failed ASSERT ends this
// helper while the calling test goes on.
void Click(CWnd& page, UINT id)
{
    CWnd* item = page.GetDlgItem(static_cast<int>(id));
    ASSERT_NE(item, nullptr) << id;
    QWidget* widget = afx::detail::WidgetOf(item->m_hWnd);
    ASSERT_NE(widget, nullptr);
    // Six pixels from the left edge at half height lies on the mark of a check box or radio
    // button, however wide the control is.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
    // Handles what the click left in the queue, so callers can check the result at once.
    afx::PumpPending();
}

// Selects the combo box item with that text and tells the page, as a choice in the list does.
void Choose(CWnd& page, UINT id, const char* text)
{
    auto* combo = static_cast<CComboBox*>(page.GetDlgItem(static_cast<int>(id)));
    ASSERT_NE(combo, nullptr);
    // A start of -1 searches the list from its first item; a text that is not there gives a
    // negative index, which ends the helper.
    const int item = combo->FindStringExact(-1, text);
    ASSERT_GE(item, 0) << text;
    combo->SetCurSel(item);
    // Selecting an item in code sends no notification on Windows, so the page gets the one a
    // user's choice would cause: control id in the low word, CBN_SELCHANGE in the high word.
    page.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->m_hWnd));
    afx::PumpPending();
}

CString Text(CWnd& page, UINT id)
{
    CString text;
    page.GetDlgItemText(static_cast<int>(id), text);
    return text;
}

// A control that does not exist counts as disabled, so a false result alone does not prove that
// the control is there.
bool Enabled(CWnd& page, UINT id)
{
    CWnd* item = page.GetDlgItem(static_cast<int>(id));
    return item && item->IsWindowEnabled();
}

// Empty when the control is missing or nothing is selected; GetCurSel is then negative and must
// not be used as an index.
CString ComboText(CWnd& page, UINT id)
{
    auto* combo = static_cast<CComboBox*>(page.GetDlgItem(static_cast<int>(id)));
    CString text;
    if (combo && combo->GetCurSel() >= 0)
        combo->GetLBText(combo->GetCurSel(), text);
    return text;
}

bool SaveGallery(CWnd& window, const char* name)
{
    return test::SaveGalleryWindow(window, name);
}

// The sheet itself is recorded as a request as well, so the message boxes are counted by kind and
// not by the length of the list.
int MessageBoxes(const test::ModalScript& script)
{
    int count = 0;
    for (const afx::ModalRequest& r : script.Requests())
        count += r.kind == ModalKind::MessageBox ? 1 : 0;
    return count;
}
} // namespace

TEST_F(SettingsSheet, ThePageMaskChoosesTheTabsInTheirOrder)
{
    struct Case
    {
        int mask;
        std::vector<const char*> tabs;
    };
    // Mask 2 gives Reports, and 12 gives Temperature Scale and Others, which leaves 1 for General
    // in 15. The tabs do not follow the bit values: Temperature Scale comes before Reports
    // although its bit is the higher one.
    const Case cases[] = {
        {2, {"Reports"}},
        {15, {"General", "Temperature Scale", "Reports", "Others"}},
        {12, {"Temperature Scale", "Others"}},
    };
    for (const Case& c : cases)
    {
        ApplicationSettingsDialog sheet(nullptr, c.mask);
        test::ModalScript script;
        std::vector<CString> tabs;
        CString title;
        // The callback runs while the sheet is open, then IDCANCEL closes it. Title and tab texts
        // are copied out here because the controls exist just for that time.
        script.Dialog(IDCANCEL,
                      [&](CWnd& window)
                      {
                          window.GetWindowText(title);
                          CTabCtrl* tab = sheet.GetTabControl();
                          // A failure leaves the callback alone; the tab list then stays empty and
                          // the size check after DoModal stops the test.
                          ASSERT_NE(tab, nullptr);
                          for (int i = 0; i < tab->GetItemCount(); ++i)
                              tabs.push_back(tab->GetItemText(i));
                          if (c.mask == 15)
                          {
                              EXPECT_TRUE(SaveGallery(window, "korvalis-settings-general.png"));
                              // The General page is already in view for the first picture; the
                              // second page has to be brought forward before its picture is taken.
                              sheet.SetActivePage(&sheet.GetScalePage());
                              EXPECT_TRUE(SaveGallery(window, "korvalis-settings-temperature-scale.png"));
                          }
                      });
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
        EXPECT_EQ(title, "Settings");
        ASSERT_EQ(tabs.size(), c.tabs.size()) << c.mask;
        for (size_t i = 0; i < tabs.size(); ++i)
            EXPECT_EQ(tabs[i], c.tabs[i]) << c.mask;
    }
}

// Asking depends on a real change: OK on an untouched page gives no message box, while another
// date format gives exactly one.
TEST_F(SettingsSheet, OnlyAChangedGeneralPageAsksForARestart)
{
    {
        // OK on the page as it opened: nothing to ask.
        test::ModalScript script;
        script.Dialog(IDOK);
        EXPECT_EQ(RunApplicationSettingsDialog(nullptr, kSettingsPageGeneral), IDOK);
        EXPECT_EQ(MessageBoxes(script), 0);
    }
    const int before = CDateTime::GetDateFormat();
    // Picks a different one of the three formats whatever the current one is: 0 becomes 1, and 2
    // becomes (2 + 1) % 3 = 0.
    const int after = (before + 1) % 3;
    {
        ApplicationSettingsDialog sheet(nullptr, kSettingsPageGeneral);
        test::ModalScript script;
        script
            .Dialog(IDOK,
                    [&](CWnd&)
                    {
                        auto* formats = static_cast<CComboBox*>(
                            sheet.GetGeneralPage().GetDlgItem(AppSettingsGeneralPage::IDC_DATE_FORMAT));
                        ASSERT_EQ(formats->GetCount(), 3);
                        // No selection message is sent, so the page has to read the combo box
                        // itself when OK is pressed.
                        formats->SetCurSel(after);
                    })
            .MessageBox(IDNO);
        EXPECT_EQ(sheet.DoModal(), IDOK);
        EXPECT_EQ(MessageBoxes(script), 1);
        EXPECT_TRUE(sheet.GetGeneralPage().HasAskedForRestart());
    }
    // The answer No refuses the restart and not the setting: the new format is already in force.
    EXPECT_EQ(CDateTime::GetDateFormat(), after);
    EXPECT_FALSE(CModuleReloader::ForRestart().IsRestartPending()) << "the user said no";
}

TEST_F(SettingsSheet, TwoPagesThatNeedARestartAskOnce)
{
    // Two pages of one sheet that each need a restart (the date format, the distance unit): the
    // second learns from the sheet that the first has asked.
    const int after = (CDateTime::GetDateFormat() + 1) % 3;
    // The second page changes the unit to imperial, which is a change, and so a reason to ask,
    // just if the unit is metric now.
    ASSERT_EQ(DistanceUnitConverter::GetDistanceUnit(), DistanceUnitConverter::kMetric);
    AppSettingsGeneralPage first;
    AppSettingsGeneralPage second;
    // A plain property sheet is used because the test needs the same page class twice, so that
    // each page can bring its own reason for a restart.
    CPropertySheet sheet("Settings");
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    test::ModalScript script;
    script
        .Dialog(
            IDOK,
            [&](CWnd&)
            {
                static_cast<CComboBox*>(first.GetDlgItem(AppSettingsGeneralPage::IDC_DATE_FORMAT))->SetCurSel(after);
                static_cast<CComboBox*>(second.GetDlgItem(AppSettingsGeneralPage::IDC_DISTANCE_UNIT))
                    ->SetCurSel(DistanceUnitConverter::kImperial);
            })
        .MessageBox(IDNO);
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // The script holds one answer for a message box; both pages have changes to apply, yet one
    // question covers them.
    EXPECT_EQ(MessageBoxes(script), 1);
    EXPECT_TRUE(first.HasAskedForRestart());
    // The second page stays silent because the first has asked, but its own change is still
    // applied, as the distance unit shows.
    EXPECT_FALSE(second.HasAskedForRestart());
    EXPECT_EQ(DistanceUnitConverter::GetDistanceUnit(), DistanceUnitConverter::kImperial);
}

TEST_F(SettingsSheet, LanguageAndPaletteChangedOnTwoPagesAskOnce)
{
    EnsureLanguage("Testish", 1252);
    // One palette can be the current one, so a second is needed to have something to change to.
    ASSERT_GE(KaloPaletteLoader::Instance().GetCount(), 2u);
    // Takes the loader's first palette unless that is the current one, in which case the second.
    // Names are compared without regard to case.
    const CString other = GetPaletteDefaults().definition.GetPaletteName().CompareNoCase(
                              KaloPaletteLoader::Instance().GetPaletteName(0)) == 0
                              ? KaloPaletteLoader::Instance().GetPaletteName(1)
                              : KaloPaletteLoader::Instance().GetPaletteName(0);
    ApplicationSettingsDialog sheet(nullptr, kSettingsPagesAll);
    test::ModalScript script;
    script
        .Dialog(IDOK,
                [&](CWnd&)
                {
                    auto* list = static_cast<CListBox*>(
                        sheet.GetGeneralPage().GetDlgItem(AppSettingsGeneralPage::IDC_LANGUAGES));
                    const int item = list->FindStringExact(-1, "Testish");
                    ASSERT_GE(item, 0);
                    list->SetCurSel(item);
                    // The scale page is not the active tab; its controls can be reached all the
                    // same while the sheet is open.
                    Choose(sheet.GetScalePage(), AppSettingsScalePage::IDC_PALETTE, other.GetString());
                })
        .MessageBox(IDNO);
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // The two pages are of different classes here, so the knowledge that the question was asked
    // has to pass through the sheet.
    EXPECT_EQ(MessageBoxes(script), 1);
    EXPECT_EQ(CLanguageManagerSettings::instance().Load(), "Testish");
    EXPECT_EQ(GetPaletteDefaults().definition.GetPaletteName(), other);
    // Checked in the profile as well as in memory, so a palette that is merely held by the program
    // would not pass.
    EXPECT_EQ(app.GetProfileString(PaletteDefaults::kSection, "PaletteName", ""), other);
    // The language settings are a shared instance, so the choice made here is taken back for the
    // tests that follow.
    CLanguageManagerSettings::instance().Save("");
}

TEST_F(SettingsSheet, ALanguageTheSystemCannotShowKeepsOnlyTheGeneralPageFromApplying)
{
    // With code page 0 the language reports that its code page cannot be told, which is what makes
    // the page refuse it.
    EnsureLanguage("Unshowable", 0);
    const int before = CDateTime::GetDateFormat();
    ApplicationSettingsDialog sheet(nullptr, kSettingsPageGeneral | kSettingsPageReports);
    test::ModalScript script;
    script
        .Dialog(IDOK,
                [&](CWnd&)
                {
                    CWnd& general = sheet.GetGeneralPage();
                    auto* list = static_cast<CListBox*>(general.GetDlgItem(AppSettingsGeneralPage::IDC_LANGUAGES));
                    list->SetCurSel(list->FindStringExact(-1, "Unshowable"));
                    // A valid change on the same page, made to show that the refused language
                    // holds back the page as a whole and not just itself.
                    static_cast<CComboBox*>(general.GetDlgItem(AppSettingsGeneralPage::IDC_DATE_FORMAT))
                        ->SetCurSel((before + 1) % 3);
                    // Checks one button of the group that runs from on-screen to printing and
                    // clears the rest of it.
                    sheet.GetReportingPage().CheckRadioButton(AppSettingsReportingPage::IDC_ON_SCREEN,
                                                              AppSettingsReportingPage::IDC_PRINTING,
                                                              AppSettingsReportingPage::IDC_ON_SCREEN);
                })
        .MessageBox(IDOK);
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // First the sheet, then the message box. No third request means that the sheet closed after
    // the message instead of staying open for a correction.
    ASSERT_EQ(script.Requests().size(), 2u);
    // Find gives -1 when the text does not occur, so the message has to name the language.
    EXPECT_NE(script.Requests()[1].text.Find("Unshowable"), -1) << script.Requests()[1].text.GetString();
    EXPECT_EQ(CDateTime::GetDateFormat(), before) << "nothing of the General page is applied";
    EXPECT_EQ(CLanguageManagerSettings::instance().Load(), "");
    EXPECT_EQ(app.GetProfileInt("Report", "format", 0), 1) << "the Reports page is applied as usual";
}

TEST_F(SettingsSheet, ReportsPageShowsTheStoredLookAndSavesTheChosenOne)
{
    // Neither 1 nor 64, the two values the page writes; it is shown as on-screen quality and
    // becomes 1 on OK.
    app.WriteProfileInt("Report", "format", 2);
    app.WriteProfileInt("Report", "background", 0);
    // A colour is stored while the background is switched off. It must not come through: the
    // report background is white, 0xFFFFFF, at the end of this part.
    app.WriteProfileInt("Report", "background_color", 0x123456);
    {
        ApplicationSettingsDialog sheet(nullptr, kSettingsPageReports);
        test::ModalScript script;
        script.Dialog(IDOK,
                      [&](CWnd&)
                      {
                          AppSettingsReportingPage& page = sheet.GetReportingPage();
                          EXPECT_TRUE(page.IsDlgButtonChecked(AppSettingsReportingPage::IDC_ON_SCREEN));
                          EXPECT_FALSE(page.IsDlgButtonChecked(AppSettingsReportingPage::IDC_PRINTING));
                          EXPECT_FALSE(Enabled(page, AppSettingsReportingPage::IDC_SWATCH));
                          EXPECT_FALSE(Enabled(page, AppSettingsReportingPage::IDC_CHOOSE_COLOR));
                          // Forces any paint that is due before the counter is read, so a count of
                          // 0 means that no fill was made and not that painting was still to come.
                          page.GetSwatch().UpdateWindow();
                          afx::PumpPending();
                          EXPECT_EQ(page.GetSwatch().m_fills, 0) << "a disabled swatch is not painted";
                      });
        EXPECT_EQ(sheet.DoModal(), IDOK);
    }
    EXPECT_EQ(app.GetProfileInt("Report", "format", 0), 1) << "format 2 is saved as on-screen quality";
    EXPECT_EQ(GetReportBackgroundColor(), 0xFFFFFFu);

    {
        ApplicationSettingsDialog sheet(nullptr, kSettingsPageReports);
        test::ModalScript script;
        // The scripted answer of the colour dialog. Windows colours hold blue, green and red from
        // the high byte down, so 0x00FF00 is pure green.
        afx::ModalAnswer green;
        green.result = IDOK;
        green.color = 0x00FF00;
        script
            .Dialog(IDOK,
                    [&](CWnd&)
                    {
                        AppSettingsReportingPage& page = sheet.GetReportingPage();
                        // A real click is needed here: it runs the handler that enables the swatch
                        // and the colour button, without which the next click would do nothing.
                        Click(page, AppSettingsReportingPage::IDC_BACKGROUND);
                        EXPECT_TRUE(Enabled(page, AppSettingsReportingPage::IDC_SWATCH));
                        // Opens the colour dialog from inside the sheet's callback, so the script
                        // has to give its next answer while the first is still being carried out.
                        Click(page, AppSettingsReportingPage::IDC_CHOOSE_COLOR);
                        EXPECT_EQ(page.GetSwatch().m_color, 0x00FF00u);
                        page.GetSwatch().UpdateWindow();
                        afx::PumpPending();
                        EXPECT_GT(page.GetSwatch().m_fills, 0);
                        Click(page, AppSettingsReportingPage::IDC_PRINTING);
                    })
            .Add(ModalKind::ColorDialog, green);
        EXPECT_EQ(sheet.DoModal(), IDOK);
    }
    // The choice of printing quality is stored as 64, on-screen as 1.
    EXPECT_EQ(app.GetProfileInt("Report", "format", 0), 64);
    EXPECT_EQ(app.GetProfileInt("Report", "background", 0), 1);
    EXPECT_EQ(GetReportBackgroundColor(), 0x00FF00u);
}

TEST_F(SettingsSheet, ScaleLimitsAreCheckedSortedAndStored)
{
    constexpr UINT kMax = AppSettingsScalePage::IDC_CUSTOM_MAX;
    constexpr UINT kMin = AppSettingsScalePage::IDC_CUSTOM_MIN;
    struct Case
    {
        UINT range;
        const char* max;
        const char* min;
        const char* refusal; // null: accepted
        UINT focus;
        double storedMin, storedMax;
        int storedRange;
    };
    // 20.5 over 20 is refused, so half a degree is too small a gap, while 10 and 30 typed the
    // wrong way round are exchanged and kept as 10 to 30. The row with the automatic range shows
    // that the limits are checked even where they are not used, and the one with a blank lower
    // limit that the focus goes to the field at fault.
    const Case cases[] = {
        {AppSettingsScalePage::IDC_CUSTOM, "20.5", "20", "The upper limit should be greater than the lower limit.",
         kMax, 0, 0, 0},
        {AppSettingsScalePage::IDC_CUSTOM, "10", "30", nullptr, 0, 10, 30, 3},
        {AppSettingsScalePage::IDC_AUTO, "warm", "0", "Please, enter a correct temperature value.", kMax, 0, 0, 0},
        {AppSettingsScalePage::IDC_PRESET, "100", " ", "Please, enter a correct temperature value.", kMin, 0, 0, 0},
        {AppSettingsScalePage::IDC_PRESET, "-5.5", "80", nullptr, 0, -5.5, 80, 0},
    };
    for (const Case& c : cases)
    {
        // Each case starts from the default limits, which is where the \"100\" expected after a
        // refusal comes from.
        SetPaletteDefaults(PaletteDefaults(), 1, 0);
        ApplicationSettingsDialog sheet(nullptr, kSettingsPageScale);
        test::ModalScript script;
        script.Dialog(IDOK,
                      [&](CWnd&)
                      {
                          AppSettingsScalePage& page = sheet.GetScalePage();
                          // Sets the marks without a click, so the page has to take the range from
                          // the buttons when OK is pressed.
                          page.CheckRadioButton(AppSettingsScalePage::IDC_PRESET, AppSettingsScalePage::IDC_CUSTOM,
                                                c.range);
                          page.SetDlgItemText(kMax, c.max);
                          page.SetDlgItemText(kMin, c.min);
                      });
        UINT focus = 0;
        // A refusal keeps the sheet open: after its message box the sheet waits again, so the
        // script needs a second answer, and Cancel is the way out. The focus is read in that
        // second round, after the page has moved it.
        if (c.refusal)
            script.MessageBox(IDOK).Dialog(IDCANCEL,
                                           [&](CWnd&)
                                           {
                                               CWnd* focused = CWnd::GetFocus();
                                               focus = focused ? static_cast<UINT>(focused->GetDlgCtrlID()) : 0;
                                           });
        const INT_PTR result = sheet.DoModal();
        if (c.refusal)
        {
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(MessageBoxes(script), 1) << c.max << " " << c.min;
            // Request 0 is the sheet and request 1 the message; the sheet's second round comes
            // after them.
            EXPECT_EQ(script.Requests()[1].text, c.refusal);
            EXPECT_EQ(focus, c.focus) << c.max << " " << c.min;
            EXPECT_EQ(app.GetProfileString(PaletteDefaults::kSection, "CustomMax", ""), "100") << "nothing stored";
            // The stored values in a refused row are placeholders, so the checks below are left
            // out for it.
            continue;
        }
        EXPECT_EQ(result, IDOK);
        const PaletteDefaults stored = GetPaletteDefaults();
        EXPECT_EQ(stored.range_type, c.storedRange);
        EXPECT_DOUBLE_EQ(stored.custom_min, c.storedMin);
        EXPECT_DOUBLE_EQ(stored.custom_max, c.storedMax);
        // Drops the copy in memory, so the next read has to come from the profile.
        ResetPaletteDefaults();
        EXPECT_DOUBLE_EQ(GetPaletteDefaults().custom_min, c.storedMin) << "written to the profile";
    }
}

TEST_F(SettingsSheet, ScaleLimitsAreShownAndTypedInTheDisplayUnit)
{
    // Stored limits the wrong way round read as the defaults; a range type above 3 as custom.
    app.WriteProfileInt(PaletteDefaults::kSection, "Range", 7);
    app.WriteProfileString(PaletteDefaults::kSection, "CustomMin", "50");
    app.WriteProfileString(PaletteDefaults::kSection, "CustomMax", "40");
    struct Case
    {
        const char* unit;
        const char* shownMin;
        const char* shownMax;
    };
    // The same default limits, 0 and 100 degrees Celsius, in both units: 0 * 9 / 5 + 32 = 32 and
    // 100 * 9 / 5 + 32 = 212.
    for (const Case& c : {Case{"C", "0.0", "100.0"}, Case{"F", "32.0", "212.0"}})
    {
        // Lasts for one pass of the loop, so each sheet is opened and closed in a single unit.
        test::TemperatureSettingsScope unit(c.unit);
        ApplicationSettingsDialog sheet(nullptr, kSettingsPageScale);
        test::ModalScript script;
        script.Dialog(IDCANCEL,
                      [&](CWnd&)
                      {
                          AppSettingsScalePage& page = sheet.GetScalePage();
                          EXPECT_TRUE(page.IsDlgButtonChecked(AppSettingsScalePage::IDC_CUSTOM));
                          EXPECT_TRUE(Enabled(page, AppSettingsScalePage::IDC_CUSTOM_MIN));
                          EXPECT_EQ(Text(page, AppSettingsScalePage::IDC_CUSTOM_MIN), c.shownMin) << c.unit;
                          EXPECT_EQ(Text(page, AppSettingsScalePage::IDC_CUSTOM_MAX), c.shownMax) << c.unit;
                          // Limits belong to the custom range, so choosing the automatic one has
                          // to disable both fields at once.
                          Click(page, AppSettingsScalePage::IDC_AUTO);
                          EXPECT_FALSE(Enabled(page, AppSettingsScalePage::IDC_CUSTOM_MIN));
                          EXPECT_FALSE(Enabled(page, AppSettingsScalePage::IDC_CUSTOM_MAX));
                      });
        sheet.DoModal();
    }

    // Typed in Fahrenheit, kept in Celsius.
    test::TemperatureSettingsScope fahrenheit("F");
    // The sheets before were cancelled, so the stored range still reads as custom when this one
    // opens.
    ApplicationSettingsDialog sheet(nullptr, kSettingsPageScale);
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd&)
                  {
                      sheet.GetScalePage().SetDlgItemText(AppSettingsScalePage::IDC_CUSTOM_MIN, "50");
                      sheet.GetScalePage().SetDlgItemText(AppSettingsScalePage::IDC_CUSTOM_MAX, "212");
                  });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // (50 - 32) * 5 / 9 = 10, and 212 gives 100 in the same way. The comparison allows for
    // rounding in the conversion.
    EXPECT_NEAR(GetPaletteDefaults().custom_min, 10.0, 1e-9);
    EXPECT_NEAR(GetPaletteDefaults().custom_max, 100.0, 1e-9);
}

// Beyond the radio buttons and the preview, this guards a stored method that the page cannot show:
// pressing OK must not replace it.
TEST_F(SettingsSheet, ScalePageOffersContrastMethodsAndPreviewsThePalette)
{
    ASSERT_GE(KaloPaletteLoader::Instance().GetCount(), 2u);
    struct Case
    {
        e_ContrastEnhancementMethod stored;
        UINT checked; // 0: none
    };
    // The first method has a radio button, 7061; the second has none, so no button may be checked
    // when the page opens.
    for (const Case& c : {Case{e_HistogramEqualization, 7061}, Case{e_PlateauEqualization, 0}})
    {
        PaletteDefaults d;
        d.definition.SetContrastEnhancement(ContrastEnhancement{c.stored, 0.5}, nullptr);
        SetPaletteDefaults(d, 1, 0);
        ApplicationSettingsDialog sheet(nullptr, kSettingsPageScale);
        test::ModalScript script;
        script.Dialog(IDOK,
                      [&](CWnd&)
                      {
                          AppSettingsScalePage& page = sheet.GetScalePage();
                          for (UINT id = 7059; id <= 7062; ++id)
                              EXPECT_NE(page.GetDlgItem(static_cast<int>(id)), nullptr) << id;
                          EXPECT_EQ(page.GetDlgItem(7063), nullptr) << "a method with a parameter has no radio";
                          EXPECT_EQ(Text(page, 7061), "Histogram equalization");
                          // The range reaches past the last existing button on purpose; 0 is the
                          // answer when none in it is checked.
                          EXPECT_EQ(static_cast<UINT>(page.GetCheckedRadioButton(7059, 7064)), c.checked);

                          // Another palette and 16 colours reach the preview.
                          const std::vector<COLORREF> before(page.GetPreview().GetPalette().GetColors(),
                                                             page.GetPreview().GetPalette().GetColors() +
                                                                 page.GetPreview().GetPalette().GetCount());
                          const CString shown = ComboText(page, AppSettingsScalePage::IDC_PALETTE);
                          const CString other = KaloPaletteLoader::Instance().GetPaletteName(
                              shown.CompareNoCase(KaloPaletteLoader::Instance().GetPaletteName(0)) == 0 ? 1 : 0);
                          Choose(page, AppSettingsScalePage::IDC_PALETTE, other.GetString());
                          Click(page, AppSettingsScalePage::IDC_16_COLORS);
                          const KaloPalette& after = page.GetPreview().GetPalette();
                          // A different number of colours is already a difference; the colours are
                          // compared just when the counts agree, so std::equal cannot read past
                          // the end of the shorter palette.
                          EXPECT_FALSE(before.size() == after.GetCount() &&
                                       std::equal(before.begin(), before.end(), after.GetColors()));
                      });
        EXPECT_EQ(sheet.DoModal(), IDOK);
        const PaletteDefaults stored = GetPaletteDefaults();
        EXPECT_EQ(stored.definition.GetColorSteps(), 16);
        EXPECT_EQ(stored.definition.GetContrastEnhancement().m_method, c.stored)
            << "the stored method stays, also one without a radio";
    }
}

// Agreeing and starting are two steps: the question merely marks the restart as pending, and
// StartPendingRestart carries it out.
TEST(ModuleReloader, AgreeingToARestartStartsTheProgramWhenTheProgramAsksAtItsEnd)
{
    test::ScopedQuarnetRoot root;
    CWinApp app{"Korvalis"};
    CModuleReloader::SetRestartLauncher(&CountRestart);
    g_restarts = 0;
    {
        CModuleReloader reloader;
        test::ModalScript script;
        script.MessageBox(IDYES);
        EXPECT_EQ(reloader.RestartWithQuestion(0, "Settings changed."), 1);
        // Position 0 means that the box opens with the caller's text; whatever else it says comes
        // after that.
        EXPECT_EQ(script.Requests()[0].text.Find("Settings changed."), 0);
        EXPECT_TRUE(reloader.IsRestartPending());
        EXPECT_EQ(g_restarts, 0);
        CString error;
        EXPECT_TRUE(reloader.StartPendingRestart(error));
        EXPECT_EQ(g_restarts, 1);
    }
    // The reloader is gone by now, and its end must not have started the program a second time.
    EXPECT_EQ(g_restarts, 1);
    {
        CModuleReloader reloader;
        test::ModalScript script;
        script.MessageBox(IDNO);
        EXPECT_EQ(reloader.RestartWithQuestion(0, ""), 0);
        CString error;
        // With nothing pending the call still succeeds; the unchanged count below shows that the
        // launcher was not run.
        EXPECT_TRUE(reloader.StartPendingRestart(error));
    }
    EXPECT_EQ(g_restarts, 1);
}

// Runs first among the receiver tests, so the tracker is made from these stored values when the
// program runs them in order; in any order the page must cope.
TEST_F(OthersPage, AStoredPortThatIsNoTextIsIgnored)
{
    app.WriteProfileInt("GPSTracker", "Enabled", 7);
    // The bytes 0xFF and 0xFE cannot occur in UTF-8, so the stored name is not valid text.
    app.WriteProfileString("GPSTracker", "Port", "COM\xff\xfe");
    ApplicationSettingsDialog sheet(nullptr, kSettingsPageOthers);
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd&)
                  {
                      auto* ports = static_cast<CComboBox*>(
                          sheet.GetOthersPage().GetDlgItem(AppSettingsOthersPage::IDC_GPS_PORT));
                      // Ten fixed ports, and one more if the tracker already holds a port outside
                      // them; the tests may run in any order, so the exact number is left open.
                      ASSERT_GE(ports->GetCount(), 10);
                      for (int i = 0; i < ports->GetCount(); ++i)
                      {
                          CString text;
                          ports->GetLBText(i, text);
                          EXPECT_TRUE(win::IsValidUtf8(std::string_view(text.GetString())));
                      }
                  });
    sheet.DoModal();
    // The tracker is a single instance for the test program, so it may hold the values stored
    // above or those of an earlier test; its port has to be valid text in both cases.
    const CString port = GPSTracker::Instance().GetPort();
    EXPECT_TRUE(win::IsValidUtf8(std::string_view(port.GetString())));
}

TEST_F(OthersPage, ReceiverChangesApplyAtOnceAndCancelPutsThemBack)
{
    GPSTracker& tracker = GPSTracker::Instance();
    // A known starting state for the shared tracker, and the one that Cancel has to bring back.
    tracker.SetSettings(0, "COM3");
    ApplicationSettingsDialog sheet(nullptr, kSettingsPageOthers);
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd&)
                  {
                      AppSettingsOthersPage& page = sheet.GetOthersPage();
                      EXPECT_EQ(ComboText(page, AppSettingsOthersPage::IDC_GPS_PORT), "COM3");
                      EXPECT_FALSE(Enabled(page, AppSettingsOthersPage::IDC_GPS_PORT));
                      EXPECT_EQ(Text(page, AppSettingsOthersPage::IDC_GPS_POSITION), "");

                      Click(page, AppSettingsOthersPage::IDC_GPS_ENABLE);
                      EXPECT_EQ(tracker.IsEnabled(), 1) << "the receiver is on at once";
                      // Written at the click, before OK or Cancel, which is why Cancel has to undo
                      // it in the profile too.
                      EXPECT_EQ(app.GetProfileInt("GPSTracker", "Enabled", 0), 1);
                      EXPECT_TRUE(Enabled(page, AppSettingsOthersPage::IDC_GPS_PORT));
                      EXPECT_EQ(Text(page, AppSettingsOthersPage::IDC_GPS_POSITION), "No position");

                      // The part after the point becomes minutes: 0.31 * 60 = 18.6 gives N 28
                      // 18.600, and 0.72 * 60 = 43.2 gives 88 43.200, with W for the negative
                      // longitude.
                      tracker.OnPosition(CGPSFrame(28.31, -88.72));
                      // The timer message is sent by hand, so the position is refreshed at once
                      // and the test does not wait for the timer.
                      page.SendMessage(WM_TIMER, AppSettingsOthersPage::kPositionTimer);
                      EXPECT_EQ(Text(page, AppSettingsOthersPage::IDC_GPS_POSITION), "N 28 18.600 W 88 43.200");
                      EXPECT_TRUE(SaveGallery(sheet, "korvalis-settings-others.png"));

                      Choose(page, AppSettingsOthersPage::IDC_GPS_PORT, "COM5");
                      EXPECT_EQ(tracker.GetPort(), "COM5");
                  });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(tracker.IsEnabled(), 0) << "Cancel turns the receiver off again";
    EXPECT_EQ(tracker.GetPort(), "COM3");
    // The fallback is 1, so a 0 must have been read from the profile and cannot stand for a
    // missing entry.
    EXPECT_EQ(app.GetProfileInt("GPSTracker", "Enabled", 1), 0);
    EXPECT_EQ(app.GetProfileString("GPSTracker", "Port", ""), "COM3");
}

TEST_F(OthersPage, AStoredPortOutsideTheTenIsListedAndSelected)
{
    GPSTracker& tracker = GPSTracker::Instance();
    tracker.SetSettings(1, "COM12");
    ApplicationSettingsDialog sheet(nullptr, kSettingsPageOthers);
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd&)
                  {
                      AppSettingsOthersPage& page = sheet.GetOthersPage();
                      auto* ports = static_cast<CComboBox*>(page.GetDlgItem(AppSettingsOthersPage::IDC_GPS_PORT));
                      // The ten fixed ports and the stored COM12.
                      EXPECT_EQ(ports->GetCount(), 11);
                      EXPECT_EQ(ComboText(page, AppSettingsOthersPage::IDC_GPS_PORT), "COM12");
                  });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // OK on the untouched page must keep the unusual port and not fall back to one of the ten.
    EXPECT_EQ(tracker.GetPort(), "COM12");
    EXPECT_EQ(tracker.IsEnabled(), 1);
    // Leaves the shared tracker switched off for whichever test runs next.
    tracker.SetSettings(0, "COM1");
}
