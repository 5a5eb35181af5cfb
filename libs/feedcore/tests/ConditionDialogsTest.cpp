// The editing dialogs of conditions and filters, condition lists and the P&T setup dialog, driven
// through their controls with scripted answers to the modal requests.
#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "basalt/SettingsProfile.h"
#include "feedcore/ActionConditionDialogs.h"
#include "feedcore/ActionConditionSelfSet.h"
#include "feedcore/ActionConditionTypes.h"
#include "feedcore/ConditionList.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/DecoratedActionCondition.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/PTZSetupDialog.h"
#include "feedcore/RealtimeFactory.h"
#include "kalo/core/MeasurementUnit.h"
#include "testsupport/ModalScript.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quarnet
{
namespace
{
using Ids = ActionConditionDialogIds;

// Settings section held in memory. Its map is public so that a test can seed it, change it between
// dialogs and read back what a dialog stored.
class CondDialogProfile : public SettingsProfile
{
public:
    explicit CondDialogProfile(std::map<std::string, std::string> values = {}) : values(std::move(values)) {}
    CString GetProfileString(const CString& key, const CString& defaultValue) override
    {
        // The default applies just to a key that is absent; a key stored with an empty text
        // returns that empty text.
        const auto it = values.find(key.GetString());
        return it == values.end() ? defaultValue : CString(it->second.c_str());
    }
    void WriteProfileString(const CString& key, const CString& value) override
    {
        values[key.GetString()] = value.GetString();
    }
    std::map<std::string, std::string> values;
};

// Stands in for the image's measurements: one area with two of them and one point with a single
// one. A list that pairs each name with each of its measurements therefore has three entries.
class CondCatalog : public ThermoProbeSourceCatalog
{
public:
    void GetSourceNames(std::vector<CString>& names) override { names = {"area A1", "point S1"}; }
    bool GetMeasurements(const CString& name, std::vector<int>& measurements) override
    {
        // Any other name gets the point's measurement and the call still reports success, so this
        // catalog can't be used to test an unknown name.
        if (name == "area A1")
            measurements = {e_ThermoProbeMin, e_ThermoProbeMax};
        else
            measurements = {e_ThermoProbeValue};
        return true;
    }
    // Without a converter the names are expected in the dialog as they stand, as in "area A1
    // :min".
    const ThermoProbeNameConverter* GetNameConverter() override { return nullptr; }
};

// A condition that only occupies a name in the set. The tests here use it for name clashes and
// list contents, so its constant result of 0 plays no part.
class CondDialogFixed : public ActionCondition
{
public:
    explicit CondDialogFixed(const CString& name) : ActionCondition(name) {}
    int Evaluate(const CThermo*, ThermoProbeValueSource&, double) override { return 0; }
};

// The cast is unchecked and the pointer is dereferenced at once, so the id must belong to a combo
// box that exists in this dialog.
CComboBox& CondDialogCombo(CWnd& dialog, UINT id)
{
    return *static_cast<CComboBox*>(dialog.GetDlgItem(static_cast<int>(id)));
}

// Returns the texts in list order, so a position in the result is also the combo box index.
// CondDialogSelect relies on that.
std::vector<CString> CondDialogItems(CComboBox& combo)
{
    std::vector<CString> items;
    for (int i = 0; i < combo.GetCount(); ++i)
    {
        CString text;
        combo.GetLBText(i, text);
        items.push_back(text);
    }
    return items;
}

void CondDialogSelect(CWnd& dialog, UINT id, const CString& text)
{
    CComboBox& combo = CondDialogCombo(dialog, id);
    const std::vector<CString> items = CondDialogItems(combo);
    const auto found = std::find(items.begin(), items.end(), text);
    // A fatal assertion returns from this helper only, which is why it must be void. The calling
    // lambda carries on with the old selection, and the failure shows the text that was not on
    // offer.
    ASSERT_NE(items.end(), found) << text.GetString();
    combo.SetCurSel(static_cast<int>(found - items.begin()));
}

// Creates a condition and, given a set, adds it there. With a null self the condition belongs to
// no set, which suits the inner condition of a filter: the filter is then added in its place and
// answers to the same name.
template <class T> CRefcountPtr<T> CondDialogMake(ActionConditionSelfSet* self, const CString& name)
{
    CRefcountPtr<T> condition(new T(name));
    condition->SetSurrounding(self);
    if (self)
        self->ConditionSet()->Add(condition);
    return condition;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own condition set.
// The application object is declared first and so exists before the set and outlives it.
class ConditionDialogs : public ::testing::Test
{
protected:
    CWinApp app{"conditiondialogs"};
    CRefcountPtr<ActionConditionSelfSet> self{new ActionConditionSelfSet};
};
} // namespace

// Walks one EditUI call through two refusals. Each refused OK costs a message box and another
// round of the dialog, and entries survive the refusal: source and threshold are set in the first
// round only, yet are expected in the final result.
TEST_F(ConditionDialogs, MeasurementDialogOffersTheImagesMeasurementsAndChecksTheName)
{
    CondDialogMake<CondDialogFixed>(self, "Other");
    auto hot = CondDialogMake<ActionConditionTemperature>(self, "Hot");
    CondCatalog catalog;
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& d)
                      {
                          EXPECT_EQ((std::vector<CString>{"area A1 :min", "area A1 :max", "point S1 :val"}),
                                    CondDialogItems(CondDialogCombo(d, Ids::kSource)));
                          CondDialogSelect(d, Ids::kSource, "area A1 :max");
                          // This name belongs to the condition added first, so OK has to be
                          // refused although source and value are fine.
                          d.SetDlgItemText(Ids::kName, "Other");
                          d.SetDlgItemText(Ids::kValue, "50");
                      })
            .MessageBox(IDOK)
            .Dialog(IDOK,
                    [](CWnd& d)
                    {
                        // Going back to the condition's own name leaves the negative time shift as
                        // the entry to refuse.
                        d.SetDlgItemText(Ids::kName, "Hot");
                        d.SetDlgItemText(Ids::kTimeShift, "-3");
                    })
            .MessageBox(IDOK)
            .Dialog(IDOK,
                    [](CWnd& d)
                    {
                        // The blanks around the name are there to be trimmed; the stored name is
                        // expected to be "Hotter".
                        d.SetDlgItemText(Ids::kName, " Hotter ");
                        d.SetDlgItemText(Ids::kTimeShift, "12");
                        CondDialogCombo(d, Ids::kChoice).SetCurSel(1);
                    });
        EXPECT_EQ(1, hot->EditUI(nullptr, &catalog, ActionConstIO(), false));
        // Requests count from 0 and include dialogs as well as message boxes: dialog 0, box 1,
        // dialog 2, box 3, dialog 4.
        EXPECT_EQ(CString("Name is already used 'Other'."), script.Requests()[1].text);
        EXPECT_EQ(CString("Please enter a number not below 0."), script.Requests()[3].text);
    }
    EXPECT_EQ(CString("Hotter"), hot->GetName());
    EXPECT_EQ((ThermoProbeMeasurementId{"area A1", e_ThermoProbeMax}), hot->GetSource());
    // The 50 is typed in the display unit while the condition keeps the storage unit. Converting
    // the expected value the same way avoids assuming which unit is displayed.
    EXPECT_DOUBLE_EQ(DisplayToStorage(50, e_MeasurementUnitTemperature), hot->GetThreshold());
    EXPECT_EQ(12, hot->GetTimeShift());
    EXPECT_EQ(ActionConditionTemperature::e_Below, hot->GetCompare());

    // Cancelled: nothing changes, a measurement the image no longer has is kept on offer.
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [](CWnd& d)
                  {
                      // The null catalog offers no measurements, so the entry at index 0 can only
                      // come from the condition's own stored source.
                      EXPECT_EQ(CString("area A1 :max"), CondDialogItems(CondDialogCombo(d, Ids::kSource)).at(0));
                      d.SetDlgItemText(Ids::kName, "Renamed");
                  });
    EXPECT_EQ(0, hot->EditUI(nullptr, nullptr, ActionConstIO(), false));
    EXPECT_EQ(CString("Hotter"), hot->GetName());
}

// Four conditions are edited under a single script, so the answers must stand in the order of the
// EditUI calls below. Input takes one request, preset three, timer three and marker one.
TEST_F(ConditionDialogs, DeviceAndTimerDialogsOfferTheDevicesChoicesAndRefuseBadNumbers)
{
    std::vector<CString> errors;
    // The semicolon separates the inputs: "DI1;DI2" has to appear in the dialog as two ports.
    CRefcountPtr<SettingsProfile> section(
        new CondDialogProfile({{"Driver", "Simulated"}, {"Device", "CondDialogDAQ"}, {"Inputs", "DI1;DI2"}}));
    CRefcountPtr<DAQDevicePool> pool(new DAQDevicePool(section, errors));
    CRefcountPtr<ThreadSafePTZDevice> head(new ThreadSafePTZDevice(new SimulatedPTZDevice({"P1", "P2"}, true, 0)));
    const ActionConstIO io{pool, head, nullptr};

    auto input = CondDialogMake<ActionConditionDAQ>(self, "Door");
    auto preset = CondDialogMake<ActionConditionPTZ>(self, "At");
    auto timer = CondDialogMake<ActionConditionTimePulse>(self, "Tick");
    auto marker = CondDialogMake<ActionConditionImageHeader>(self, "Marked");
    test::ModalScript script;
    script
        .Dialog(IDOK,
                [](CWnd& d)
                {
                    EXPECT_EQ((std::vector<CString>{"DI1", "DI2"}), CondDialogItems(CondDialogCombo(d, Ids::kSource)));
                    CondDialogSelect(d, Ids::kSource, "DI2");
                    d.SetDlgItemText(Ids::kValue, "2.5");
                    d.CheckDlgButton(Ids::kInvert, 1);
                })
        .Dialog(IDOK, [](CWnd&) {}) // no preset chosen
        .MessageBox(IDOK)
        .Dialog(IDOK, [](CWnd& d) { CondDialogSelect(d, Ids::kSource, "P2"); })
        .Dialog(IDOK, [](CWnd& d) { d.SetDlgItemText(Ids::kValue, "0"); })
        .MessageBox(IDOK)
        .Dialog(IDOK, [](CWnd& d) { d.SetDlgItemText(Ids::kValue, "2.5"); })
        .Dialog(IDOK, [](CWnd& d) { CondDialogCombo(d, Ids::kChoice).SetCurSel(1); });
    EXPECT_EQ(1, input->EditUI(nullptr, nullptr, io, false));
    EXPECT_EQ(1, preset->EditUI(nullptr, nullptr, io, false));
    EXPECT_EQ(1, timer->EditUI(nullptr, nullptr, io, false));
    EXPECT_EQ(1, marker->EditUI(nullptr, nullptr, io, false));
    EXPECT_EQ(CString("DI2"), input->GetPort());
    // Exact comparison works here because 2.5 has an exact binary representation.
    EXPECT_EQ(2.5, input->GetLevel());
    EXPECT_TRUE(input->IsInverted());
    EXPECT_EQ(CString("P2"), preset->GetPreset());
    // Index 2 is the preset's message box, after the input dialog at 0 and the first preset dialog
    // at 1.
    EXPECT_EQ(CString("Please choose a preset."), script.Requests()[2].text);
    EXPECT_EQ(2.5, timer->GetPeriod());
    EXPECT_FALSE(marker->GetMarked());
    // The factory instance is shared by the whole process, so devices it caches would outlast this
    // test. The checks above are non-fatal, so this line is reached even when one of them fails.
    RealtimeFactory::Instance().FreeDAQDeviceCache();
}

// Each condition takes two neighbouring rows, plain then negated: A has 0 and 1, B has 2 and 3,
// the missing "Gone" has 4 and 5. The edited condition C is not offered as its own operand.
TEST_F(ConditionDialogs, CombinationDialogListsTheOtherConditionsAndKeepsMissingOperands)
{
    CondDialogMake<CondDialogFixed>(self, "A");
    CondDialogMake<CondDialogFixed>(self, "B");
    auto combo = CondDialogMake<ActionConditionCombo>(self, "C");
    // The flag marks a negated operand, so the dialog must open with row 0 (A plain) and row 5
    // (Gone negated) selected.
    combo->SetOperands({{"A", false}, {"Gone", true}});
    test::ModalScript script;
    script
        .Dialog(IDOK,
                [](CWnd& d)
                {
                    auto* list = static_cast<CListBox*>(d.GetDlgItem(Ids::kOperands));
                    ASSERT_EQ(6, list->GetCount()) << "A, B and the missing one, each plain and negated";
                    // GetSel returns a positive value for a selected row, 0 for an unselected one
                    // and a negative error for a bad index. Testing for more than 0 keeps an error
                    // from passing as selected.
                    EXPECT_GT(list->GetSel(0), 0);
                    EXPECT_GT(list->GetSel(5), 0);
                    // Clearing every row makes this OK invalid, which brings up the message box
                    // and a second round.
                    for (int i = 0; i < list->GetCount(); ++i)
                        list->SetSel(i, FALSE);
                })
        .MessageBox(IDOK)
        .Dialog(IDOK,
                [](CWnd& d)
                {
                    auto* list = static_cast<CListBox*>(d.GetDlgItem(Ids::kOperands));
                    // Rows 0, 3 and 5 stand for A, negated B and negated Gone, the three operands
                    // expected below.
                    for (const int item : {0, 3, 5})
                        list->SetSel(item, TRUE);
                    CondDialogCombo(d, Ids::kChoice).SetCurSel(1);
                });
    EXPECT_EQ(1, combo->EditUI(nullptr, nullptr, ActionConstIO(), false));
    EXPECT_EQ(CString("Please choose at least one condition."), script.Requests()[1].text);
    EXPECT_EQ((std::vector<ActionConditionCombo::Operand>{{"A", false}, {"B", true}, {"Gone", true}}),
              combo->GetOperands());
    EXPECT_EQ(ActionConditionCombo::e_Any, combo->GetOperator());
}

TEST_F(ConditionDialogs, AFilterIsEditedInPlaceAndItsConditionThroughIt)
{
    // Created without a set, because the filter wrapping it is what the set must hold under the
    // name "Tick".
    auto inner = CondDialogMake<ActionConditionTimePulse>(nullptr, "Tick");
    CRefcountPtr<DecoratedActionCondition> filter(new DecoratedActionCondition(inner, 1));
    filter->SetSurrounding(self);
    self->ConditionSet()->Add(filter);
    filter->SetOnDelay(1);
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL, [](CWnd& d) { d.SetDlgItemText(Ids::kOnDelay, "9"); });
        // EditDecoratedUI edits the filter's own delays and inversion, whereas EditUI further down
        // reaches the wrapped condition. The 9 typed here must be dropped by the cancel.
        EXPECT_EQ(0, filter->EditDecoratedUI(nullptr));
    }
    EXPECT_EQ(1, filter->GetOnDelay());
    {
        test::ModalScript script;
        script
            .Dialog(IDOK,
                    [](CWnd& d)
                    {
                        CString shown;
                        // Reading the field on reopening proves that it is filled from the filter,
                        // still 1, and not from the cancelled 9.
                        d.GetDlgItemText(Ids::kOnDelay, shown);
                        EXPECT_EQ(CString("1"), shown);
                        d.SetDlgItemText(Ids::kOffDelay, "-1");
                    })
            .MessageBox(IDOK)
            .Dialog(IDOK,
                    [](CWnd& d)
                    {
                        d.SetDlgItemText(Ids::kOffDelay, "4");
                        d.CheckDlgButton(Ids::kInvert, 1);
                    });
        EXPECT_EQ(1, filter->EditDecoratedUI(nullptr));
    }
    EXPECT_EQ(4, filter->GetOffDelay());
    EXPECT_TRUE(filter->IsInverted());
    // Compares object identity, not just the name: the lookup must return the filter itself and
    // neither a replacement nor the inner condition.
    EXPECT_EQ(static_cast<ActionCondition*>(filter), self->ConditionSet()->FindCondition("Tick"))
        << "the set still holds the same filter";

    // Editing the filtered condition renames the filter with it.
    test::ModalScript script;
    script.Dialog(IDOK, [](CWnd& d) { d.SetDlgItemText(Ids::kName, "Tock"); });
    EXPECT_EQ(1, filter->EditUI(nullptr, nullptr, ActionConstIO(), false));
    EXPECT_EQ(CString("Tock"), filter->GetName());
    EXPECT_EQ(CString("Tock"), inner->GetName());
}

// The two constants come first, followed by the set's conditions in the order they were added.
// "_hidden" is left out, and "At P1" is dropped by the class id passed for exclusion.
TEST_F(ConditionDialogs, ConditionListsOfferTheConstantsAndTheChoosableConditions)
{
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, "CondListHost", "", WS_POPUP, CRect(0, 0, 200, 100), nullptr, 0));
    CComboBox list;
    // The style has no CBS_SORT, so the rows keep the order in which they are inserted and can be
    // checked by index.
    ASSERT_TRUE(list.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 150, 200), &host, 724));
    CondDialogMake<CondDialogFixed>(self, "Always");
    CondDialogMake<CondDialogFixed>(self, "_hidden");
    CondDialogMake<ActionConditionPTZ>(self, "At P1");
    CondDialogMake<CondDialogFixed>(self, "B");
    PopulateConditions(list, self->ConditionSet(), "B", ActionConditionPTZ::StaticClassId());
    EXPECT_EQ((std::vector<CString>{"Always", "Never", "Always", "B"}), CondDialogItems(list));
    EXPECT_EQ(CString("B"), GetSelectedCondition(list));
    // Rows 0 and 2 both read "Always", but the first is the constant "_true" and the other a
    // condition of that name. The selected name therefore can't be taken from the visible text.
    const std::pair<int, const char*> picks[] = {{0, "_true"}, {1, "_false"}, {2, "Always"}};
    for (const auto& [index, name] : picks)
    {
        list.SetCurSel(index);
        EXPECT_EQ(CString(name), GetSelectedCondition(list)) << index;
    }
    // Without a class id to exclude, the preset condition is on offer and can be selected.
    PopulateConditions(list, self->ConditionSet(), "At P1");
    EXPECT_EQ(CString("At P1"), GetSelectedCondition(list));
    PopulateConditions(list, self->ConditionSet(), "Gone");
    EXPECT_TRUE(GetSelectedCondition(list).IsEmpty()) << "a missing condition selects nothing";
    // A null set is allowed: the constants are still listed, and the false one can be preselected
    // by its internal name.
    PopulateConditions(list, nullptr, ActionCondition::ConstFalseConditionName());
    EXPECT_EQ(CString("_false"), GetSelectedCondition(list));
    // Destroying the host also destroys its child window, the combo box.
    host.DestroyWindow();
}

namespace
{
// Counts the calls made by the setup dialog. The answer is what Prepare returns: after 1 the
// dialog is expected to call Restore, after 0 it must not.
class CondProvisioning : public PTZSetupProvisioning
{
public:
    int prepared = 0;
    int restored = 0;
    int answer = 1;
    int Prepare() override
    {
        ++prepared;
        return answer;
    }
    void Restore() override { ++restored; }
};

// Sends the dialog the command a real button click would cause. SendMessage returns only after the
// handler has run, so a following click meets the finished state of the one before.
void CondClick(CWnd& dialog, UINT id)
{
    CWnd* button = dialog.GetDlgItem(static_cast<int>(id));
    ASSERT_NE(nullptr, button);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button->GetSafeHwnd()));
}
} // namespace

// The first half tests and stores new settings, the second cancels with a driver that can't be
// created. Both share the section and the provisioning, so the call counts carry over.
TEST_F(ConditionDialogs, PTZSetupTestsTheEnteredSettingsAndStoresThemOnOK)
{
    CRefcountPtr<CondDialogProfile> section(new CondDialogProfile({{"Driver", "Simulated"}, {"Presets", "P1"}}));
    CondProvisioning provisioning;
    {
        // The text is appended to the window title. The false makes the dialog show the notice
        // about the master project; the second dialog passes true and shows none.
        PTZSetupDialog dialog(section, " - Line 1", false, &provisioning);
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& d)
                      {
                          CString text;
                          d.GetDlgItemText(PTZSetupDialog::kMessageId, text);
                          EXPECT_EQ(CString("Configured in the master project."), text);
                          d.GetWindowText(text);
                          EXPECT_EQ(CString("P&T Configuration - Line 1"), text);
                          // The section still holds only "P1" while the test button is clicked, so
                          // a result of 3 presets proves that the test uses the entered text.
                          d.SetDlgItemText(PTZSetupDialog::kPresetsId, "A;B;C");
                          CondClick(d, PTZSetupDialog::kTestId);
                          // The second click checks that a repeated test doesn't call Prepare
                          // again.
                          CondClick(d, PTZSetupDialog::kTestId);
                      });
        EXPECT_EQ(IDOK, dialog.DoModal());
        EXPECT_EQ(CString("The P&T device is ready (3 presets)."), dialog.GetTestResult());
    }
    EXPECT_EQ("A;B;C", section->values["Presets"]);
    EXPECT_EQ("Simulated", section->values["Driver"]);
    // Read after the block has ended, so the dialog is already destroyed and any Restore it owes
    // has been made.
    EXPECT_EQ(1, provisioning.prepared) << "the connection is given up once";
    EXPECT_EQ(1, provisioning.restored);

    // A driver that is not available fails its test with the reason and is kept when cancelled.
    section->values["Driver"] = "Gone";
    provisioning.answer = 0;
    PTZSetupDialog dialog(section, "", true, &provisioning);
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [](CWnd& d)
                  {
                      CString text;
                      d.GetDlgItemText(PTZSetupDialog::kMessageId, text);
                      EXPECT_TRUE(text.IsEmpty());
                      d.SetDlgItemText(PTZSetupDialog::kPresetsId, "X");
                      // The test must leave a text in GetTestResult even though no device comes
                      // up; only its presence is checked, not its wording.
                      CondClick(d, PTZSetupDialog::kTestId);
                  });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_FALSE(dialog.GetTestResult().IsEmpty());
    EXPECT_EQ("Gone", section->values["Driver"]);
    EXPECT_EQ("A;B;C", section->values["Presets"]);
    // The 1 is left from the first dialog; a Restore during this one would have made it 2.
    EXPECT_EQ(1, provisioning.restored) << "nothing was given up, nothing is put back";
}
} // namespace quarnet
