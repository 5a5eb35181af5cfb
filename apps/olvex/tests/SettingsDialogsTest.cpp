// The organiser's settings dialogs as a person uses them: controls set while the dialog is open,
// OK through the modal hook, restart questions counted, and what the settings objects hold after.

#include "OlvexTestSupport.h"

#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "basalt/DateTime.h"
#include "basalt/DistanceUnitConverter.h"
#include "basalt/OleDate.h"
#include "basalt/WindowLayer.h"
#include "basalt_desk/ModuleReloader.h"
#include "kalo/core/PaletteLoader.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "olvex/DialogSettings.h"
#include "olvex/OlvexReportDataProvider.h"
#include "olvex/ReportFrameEditor.h"
#include "ovlogic_desk/OlvexSettings.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <functional>

using namespace olvextest;

namespace
{
// The count runs on from test to test and is not set back by the fixture, so the check for zero
// also covers tests that ran earlier in the process.
int g_settingsRestarts = 0;
void CountSettingsRestart()
{
    ++g_settingsRestarts;
}

// Members are built in the order declared and destroyed in reverse, so the root is there before
// the temperature scope, the reloader and the application object, and outlives them.
struct SettingsDialogs : ::testing::Test
{
    test::ScopedQuarnetRoot root;
    test::TemperatureSettingsScope temperature{"C", "1"};
    CModuleReloader reloader;
    CWinApp app{"olvexsettings"};

    // Tests also call this by hand at the top of a loop pass, so it has to stay repeatable: each
    // step sets or clears state and does not rely on the state before it.
    void SetUp() override
    {
        InstallBasaltIntoWindowLayer();
        app.SetRegistryKey("Vantrel");
        ForgetDateFormatSetting();
        // Reset makes the next Instance() start from what is stored. The tests use the same call
        // after OK to tell stored values from values merely held in memory.
        COlvexSettings::Reset();
        CModuleReloader::SetRestartLauncher(&CountSettingsRestart);
        DistanceUnitConverter::SetDistanceUnit(DistanceUnitConverter::kMetric);
    }
    void TearDown() override
    {
        // The distance unit is shared by the whole process, and the restart test leaves it on
        // imperial, so it goes back to metric here.
        DistanceUnitConverter::SetDistanceUnit(DistanceUnitConverter::kMetric);
        ForgetDateFormatSetting();
        COlvexSettings::Reset();
        CModuleReloader::SetRestartLauncher(nullptr);
    }

    // Runs the settings dialog: act with it open, then OK; answers IDNO to the restart questions
    // expected. The number of message boxes shown.
    int RunSettings(const std::function<void(CDialogSettings&)>& act, int questions = 0)
    {
        CDialogSettings dialog(nullptr, &reloader);
        test::ModalScript script;
        // The handler runs inside DoModal once the dialog is open. It uses the typed dialog
        // captured by reference, so the dialog has to be declared outside the script's call.
        script.Dialog(IDOK, [&](CWnd&) { act(dialog); });
        // The answers are queued before DoModal because that call does not come back until the
        // dialog and its questions are done.
        for (int i = 0; i < questions; ++i)
            script.MessageBox(IDNO);
        // EXPECT rather than ASSERT, since a failing ASSERT returns without a value and this
        // method returns int.
        EXPECT_EQ(dialog.DoModal(), IDOK);
        // Counts the boxes really requested, not the answers queued. The settings dialog's own
        // request is of another kind and does not count.
        int boxes = 0;
        for (const afx::ModalRequest& r : script.Requests())
            boxes += r.kind == afx::ModalKind::MessageBox ? 1 : 0;
        return boxes;
    }
};

CComboBox* SettingsCombo(CWnd& dialog, UINT id)
{
    return static_cast<CComboBox*>(dialog.GetDlgItem(static_cast<int>(id)));
}

// Chooses the combo box item with that data and tells the dialog, as a choice in the list does.
void ChooseSettingsData(CWnd& dialog, UINT id, DWORD_PTR data)
{
    CComboBox* combo = SettingsCombo(dialog, id);
    // On failure this leaves only the helper; the calling test goes on.
    ASSERT_NE(combo, nullptr);
    for (int i = 0; i < combo->GetCount(); ++i)
        if (combo->GetItemData(i) == data)
        {
            combo->SetCurSel(i);
            // SetCurSel sends no CBN_SELCHANGE to the parent, so the notification is built by
            // hand: control id in the low word, code in the high word, the combo's handle in the
            // other parameter.
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->m_hWnd));
            afx::PumpPending();
            return;
        }
    FAIL() << "no item with data " << data;
}

// A palette of the library other than the one named.
CString OtherPalette(const CString& name)
{
    // Takes the first readable entry whose name differs when case is ignored, and gives an empty
    // string if there is none.
    KaloPaletteLoader& library = KaloPaletteLoader::Instance();
    for (size_t i = 0; i < library.GetCount(); ++i)
        if (library.IsReadable(i) && library.GetPaletteName(i).CompareNoCase(name) != 0)
            return library.GetPaletteName(i);
    return CString();
}

// A report format no dialog stores marks the settings as not stored yet.
constexpr int kUnstoredFormat = 77;

void MarkOlvexSettingsUnstored()
{
    // Writes to the profile directly, past the settings object; the reset that follows keeps an
    // instance loaded earlier from hiding the marker.
    AfxGetApp()->WriteProfileInt(COlvexSettings::kSection, "ReportImageFormat", kUnstoredFormat);
    COlvexSettings::Reset();
}

bool OlvexSettingsStored()
{
    // The marker is also the default for the read, so a missing entry counts as not stored, just
    // like an entry that still holds 77.
    return static_cast<int>(AfxGetApp()->GetProfileInt(COlvexSettings::kSection, "ReportImageFormat",
                                                       kUnstoredFormat)) != kUnstoredFormat;
}
} // namespace

TEST_F(SettingsDialogs, OnlySettingsThatNeedARestartAskTheQuestion)
{
    // The palette case has to switch away from the current palette, which takes at least two in
    // the library.
    ASSERT_GE(KaloPaletteLoader::Instance().GetCount(), 2u);
    struct Case
    {
        const char* what;
        std::function<void(CDialogSettings&)> act;
        // Serves both as the number of IDNO answers queued and as the number of boxes expected.
        int questions;
        // Concerns the Olvex settings alone. The date format and the distance unit expect false
        // here, although they are changed and do ask the question.
        bool stored;
    };
    // The date case steps to the next of three formats, so 0 becomes 1 and 2 wraps round to 0; the
    // choice therefore differs from the current format.
    const Case cases[] = {
        {"nothing", [](CDialogSettings&) {}, 0, false},
        {"palette alone",
         [](CDialogSettings& d)
         {
             auto* combo = SettingsCombo(d, CDialogSettings::IDC_PALETTE);
             const CString other = OtherPalette(d.GetWorkingDefinition().GetPaletteName());
             // No notification is sent here, unlike in ChooseSettingsData, so this case passes
             // only if OK itself reads the selection from the combo box.
             combo->SetCurSel(combo->FindStringExact(-1, other));
         },
         0, true},
        {"report format alone",
         [](CDialogSettings& d)
         { ChooseSettingsData(d, CDialogSettings::IDC_REPORT_IMAGE_FORMAT, e_ReportImageScreen); },
         0, true},
        {"date format alone",
         [](CDialogSettings& d)
         { ChooseSettingsData(d, CDialogSettings::IDC_DATE_FORMAT, (CDateTime::GetDateFormat() + 1) % 3); },
         1, false},
        {"distance unit alone",
         [](CDialogSettings& d)
         { ChooseSettingsData(d, CDialogSettings::IDC_DISTANCE_UNIT, DistanceUnitConverter::kImperial); },
         1, false},
    };
    for (const Case& c : cases)
    {
        // Each case starts afresh; otherwise a unit or format chosen in one pass would be the
        // starting point of the next. The marker goes in afterwards, just before the dialog opens.
        SetUp();
        MarkOlvexSettingsUnstored();
        EXPECT_EQ(RunSettings(c.act, c.questions), c.questions) << c.what;
        EXPECT_EQ(OlvexSettingsStored(), c.stored) << c.what;
    }
    // The imperial case is last and no SetUp follows it, so its unit can still be seen here:
    // answering no to the restart does not undo the choice.
    EXPECT_EQ(DistanceUnitConverter::GetDistanceUnit(), DistanceUnitConverter::kImperial);
    EXPECT_EQ(g_settingsRestarts, 0) << "every question was answered no";
}

TEST_F(SettingsDialogs, APrecisionOutsideTheSpinRangeIsStoredAsTwo)
{
    // 2 is the plain case; 7 and -3 lie on either side of the range and both end as 2, so a bad
    // entry falls to one fixed value.
    for (const char* typed : {"2", "7", "-3"})
    {
        SetUp();
        // Puts the precision back to 1 for each pass. Without it the second pass would start from
        // the 2 stored by the first, and there would be no change to ask about.
        test::TemperatureSettingsScope precisionOne("C", "1");
        ASSERT_EQ(TemperaturePrecision(), 1);
        const int boxes =
            RunSettings([&](CDialogSettings& d) { d.SetDlgItemText(CDialogSettings::IDC_PRECISION, typed); }, 1);
        EXPECT_EQ(TemperaturePrecision(), 2) << typed;
        EXPECT_EQ(boxes, 1) << typed << ": the precision changed from 1";
    }
}

TEST_F(SettingsDialogs, OkWithNoContrastButtonCheckedKeepsTheMethod)
{
    // The stored default uses a method that takes a parameter: it has no button.
    {
        KaloPaletteDefinition stored;
        stored.DefaultInit(nullptr);
        stored.SetContrastEnhancement(ContrastEnhancement{e_PlateauEqualization, 0.5}, nullptr);
        COlvexSettings::Instance().SetDefaultPalette(stored);
        COlvexSettings::Instance().SetReportImageFormat(e_ReportImagePrint);
        ASSERT_TRUE(COlvexSettings::Instance().StoreSettings());
        // Drops the object just filled, so the dialog works from the stored definition.
        COlvexSettings::Reset();
    }
    int checked = 0;
    RunSettings(
        [&](CDialogSettings& d)
        {
            checked = d.GetCheckedRadioButton(CDialogSettings::IDC_CONTRAST_FIRST, CDialogSettings::IDC_CONTRAST_LAST);
            // Gives OK a real change to store. Without it, a kept method could simply mean that
            // nothing was written.
            d.CheckDlgButton(CDialogSettings::IDC_16_COLORS, BST_CHECKED);
        });
    EXPECT_EQ(checked, 0) << "no button stands for the stored method";
    COlvexSettings::Reset();
    const KaloPaletteDefinition& after = COlvexSettings::Instance().GetDefaultPalette();
    EXPECT_EQ(after.GetContrastEnhancement().m_method, e_PlateauEqualization);
    EXPECT_EQ(after.GetColorSteps(), 16);

    // A checked button does set its method.
    RunSettings(
        [](CDialogSettings& d)
        {
            // A button's id is the first id plus the method's enum value, which is how the checked
            // button names its method.
            d.CheckRadioButton(CDialogSettings::IDC_CONTRAST_FIRST, CDialogSettings::IDC_CONTRAST_LAST,
                               CDialogSettings::IDC_CONTRAST_FIRST + static_cast<int>(e_HistogramEqualization));
        });
    COlvexSettings::Reset();
    EXPECT_EQ(COlvexSettings::Instance().GetDefaultPalette().GetContrastEnhancement().m_method,
              e_HistogramEqualization);
}

TEST_F(SettingsDialogs, ContrastButtonsStandWithoutGapsAndThePreviewFollowsAtOnce)
{
    MarkOlvexSettingsUnstored();
    // The dialog is run directly because RunSettings closes with OK, while this test has to
    // cancel.
    CDialogSettings dialog(nullptr, &reloader);
    test::ModalScript script;
    script.Dialog(
        IDCANCEL,
        [&](CWnd&)
        {
            // Methods 1 to 3 take no parameter and get a button each; the plateau method none.
            std::vector<CRect> rects;
            for (UINT id = CDialogSettings::IDC_CONTRAST_FIRST; id <= CDialogSettings::IDC_CONTRAST_LAST; ++id)
                if (CWnd* radio = dialog.GetDlgItem(static_cast<int>(id)))
                {
                    CRect rect;
                    radio->GetWindowRect(&rect);
                    rects.push_back(rect);
                    // After the push, size minus one is the index of this button: the third one
                    // found must have the first id plus 2. A missing id in the middle would break
                    // the match.
                    EXPECT_EQ(id, CDialogSettings::IDC_CONTRAST_FIRST + rects.size() - 1);
                }
            ASSERT_EQ(rects.size(), 4u);
            for (size_t i = 1; i < rects.size(); ++i)
            {
                EXPECT_EQ(rects[i].top, rects[i - 1].bottom) << i;
                EXPECT_EQ(rects[i].left, rects[i - 1].left) << i;
            }

            // Copies the colours out, so that each snapshot keeps its values when the preview
            // changes afterwards.
            auto colours = [&]
            {
                std::vector<COLORREF> out;
                const KaloPalette& palette = dialog.GetPreview().GetPalette();
                out.assign(palette.GetColors(), palette.GetColors() + palette.GetCount());
                return out;
            };
            const std::vector<COLORREF> before = colours();
            auto* combo = SettingsCombo(dialog, CDialogSettings::IDC_PALETTE);
            combo->SetCurSel(combo->FindStringExact(-1, OtherPalette(dialog.GetWorkingDefinition().GetPaletteName())));
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CDialogSettings::IDC_PALETTE, CBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(combo->m_hWnd));
            const std::vector<COLORREF> other = colours();
            EXPECT_NE(other, before) << "another palette shows at once";
            dialog.CheckDlgButton(CDialogSettings::IDC_16_COLORS, BST_CHECKED);
            // CheckDlgButton only sets the mark and sends no BN_CLICKED, so the click is sent by
            // hand. SendMessage returns after the handler has run, and the preview can be read
            // straight away.
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CDialogSettings::IDC_16_COLORS, BN_CLICKED),
                               reinterpret_cast<LPARAM>(dialog.GetDlgItem(CDialogSettings::IDC_16_COLORS)->m_hWnd));
            std::vector<COLORREF> sixteen = colours();
            // std::unique removes only neighbouring duplicates, hence the sort first. What remains
            // is the number of distinct colours, however many entries the palette has.
            std::sort(sixteen.begin(), sixteen.end());
            sixteen.erase(std::unique(sixteen.begin(), sixteen.end()), sixteen.end());
            EXPECT_LE(sixteen.size(), 16u);
            EXPECT_TRUE(test::SaveGalleryWindow(dialog, "olvex_settings_dialog.png"));
        });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(OlvexSettingsStored()) << "cancel stores nothing";
}

TEST_F(SettingsDialogs, ReportSettingsStoreTheChosenFormatOnDoubleClick)
{
    CDialogReportSettings dialog;
    test::ModalScript script;
    CString first;
    // The script would close with IDCANCEL, so the IDOK expected below can only come from the
    // double click handled inside the callback.
    script.Dialog(
        IDCANCEL,
        [&](CWnd&)
        {
            auto* list = static_cast<CListBox*>(dialog.GetDlgItem(CDialogReportSettings::IDC_REPORT_IMAGE_FORMAT));
            ASSERT_EQ(list->GetCount(), 2);
            list->GetText(0, first);
            EXPECT_EQ(list->GetItemData(list->GetCurSel()), static_cast<DWORD_PTR>(e_ReportImagePrint));
            // Row 1 is the screen format, as the stored value checked at the end shows; the
            // selection has to be set before the double click is sent.
            list->SetCurSel(1);
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CDialogReportSettings::IDC_REPORT_IMAGE_FORMAT, LBN_DBLCLK),
                               reinterpret_cast<LPARAM>(list->m_hWnd));
        });
    EXPECT_EQ(dialog.DoModal(), IDOK) << "the double click closes as OK";
    EXPECT_EQ(first, "Print optimized");
    COlvexSettings::Reset();
    EXPECT_EQ(COlvexSettings::Instance().GetReportImageFormat(), e_ReportImageScreen);
    EXPECT_EQ(GetOlvexReportImageFormat(), e_ReportImageScreen) << "report frames take the stored format";
}

// Stands outside the fixture because it creates COlvexApp as its application object, where the
// fixture already holds a CWinApp.
TEST(ReportProviderSettings, TheProvidersSettingsAreTheReportSettingsDialog)
{
    test::ScopedQuarnetRoot root;
    InstallBasaltIntoWindowLayer();
    COlvexApp app;
    CRefcountPtr<IReportDataProvider> provider;
    COlvexReportDataProvider::CreateProvider(provider);
    test::ModalScript script;
    CString caption;
    int formats = 0;
    script.Dialog(IDOK,
                  [&](CWnd& dialog)
                  {
                      dialog.GetWindowText(caption);
                      auto* list =
                          static_cast<CListBox*>(dialog.GetDlgItem(CDialogReportSettings::IDC_REPORT_IMAGE_FORMAT));
                      // A missing list gives -1, which tells it apart from a list that is there
                      // but empty.
                      formats = list ? list->GetCount() : -1;
                  });
    EXPECT_EQ(provider->ShowSettings(nullptr), 1);
    EXPECT_EQ(caption, "Settings");
    EXPECT_EQ(formats, 2);
}
