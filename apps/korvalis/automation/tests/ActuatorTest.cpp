// Actuators: the set's text in the project (empty, unknown records, either kind, damaged text), the
// general update condition, the common properties (ports in use, conditions, image panels) and the
// setup page with its property dialog (deleting a condition, moving rows, ports of other pages, a
// panel beyond the layout).

#include "AutomationFixture.h"
#include "TestActuator.h"

#include "afx/MessageBox.h"
#include "basalt/IStreamText.h"
#include "basalt/SettingsProfile.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/DAQSetupDialog.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/RealtimeFactory.h"
#include "kalo/core/AutomationState.h"
#include "korvalis/automation/ActuatorPropsDialog.h"
#include "korvalis/automation/ActuatorSetupDialog.h"
#include "korvalis/automation/DeviceHandles.h"
#include "korvalis/automation/DeviceStatusWatchers.h"
#include "korvalis/automation/KorvPTZSetupProvisioning.h"
#include "korvalis/automation/RecomposerLayout.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "win/Exception.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace quarnet;
using Dialog = ProcessControlSetupDialog;

// A condition of the session whose state the test sets.
class FixedActuatorCondition : public ActionCondition
{
public:
    explicit FixedActuatorCondition(const CString& name) : ActionCondition(name) {}
    // Answers the state the condition already has, so an evaluation does not overwrite what a test
    // has set.
    int Evaluate(const CThermo*, ThermoProbeValueSource&, double) override { return GetState(); }
};

// Reads the text as the value "ActuatorsList" of a section "DAQActuators".
void ReadInto(ActuatorSet& set, const CString& text)
{
    // The value is written under its full key and read through a section, as in a project. The set
    // belongs to the caller, so when the load throws, what was read up to then can still be looked
    // at.
    CRefcountPtr<SettingsProfile> profile(new SettingsProfileFile(CString()));
    profile->WriteProfileString("DAQActuators\\ActuatorsList", text);
    CRefcountPtr<SettingsProfileSection> section(new SettingsProfileSection(profile, "DAQActuators"));
    LoadActuatorSet(*section, set);
}

// The test kind's page: it applies nothing.
class TestActuatorPage : public ActuatorSetupDialog
{
public:
    // One class stands in for two pages: the kind picks the template and the title, and the set
    // passed in decides which project section the page works on.
    TestActuatorPage(Dialog* owner, Dialog::PageKind kind, ActuatorSet* set)
        : ActuatorSetupDialog(owner, Dialog::GetPageTemplate(kind), 0, set), m_kind(kind)
    {
    }
    CString GetTitle() override { return Dialog::GetDefaultTitle(m_kind); }
    void Apply(ProcessControlSession&) override {}

private:
    Dialog::PageKind m_kind;
};

CRefcountPtr<test::TestActuatorSet> ReadSet(const CString& text)
{
    // An exception from the load would take this set with it, so the test of damaged texts calls
    // ReadInto directly.
    CRefcountPtr<test::TestActuatorSet> set(new test::TestActuatorSet);
    ReadInto(*set, text);
    return set;
}

std::vector<CString> Names(const ActuatorSet& set)
{
    // Names are listed in set order, so comparing them also checks the order.
    std::vector<CString> names;
    for (const auto& actuator : set.GetActuators())
        names.push_back(actuator->GetName());
    return names;
}

class ActuatorFixture : public test::AutomationFixture
{
protected:
    void SetUp() override
    {
        test::AutomationFixture::SetUp();
        // Three digital outputs and an analog one. The digital kind of page offers Bell, Lamp and
        // Horn, and Valve must not show up there.
        Project("DAQ\\Driver=Simulated\nDAQ\\Outputs=Bell:digital;Lamp:digital;Horn:digital;Valve:analog:0:10");
    }
    void TearDown() override
    {
        // The layout query is set for the whole process, so the panels of one test would otherwise
        // be seen by the next. The cached devices are freed before the base fixture takes down
        // what they may rest on.
        SetRecomposerLayoutQuery(nullptr);
        RealtimeFactory::Instance().FreeDAQDeviceCache();
        test::AutomationFixture::TearDown();
    }
    // Opens a project "Plant" whose settings are the "section\key=value" lines.
    void Project(const std::string& lines)
    {
        // The manager is released first because a test may call this again after SetUp, and the
        // new file has to be read in place of the project that is already open.
        ProjectManager::ReleaseInstance();
        const std::string folder = m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects";
        std::filesystem::create_directories(folder);
        {
            // The inner block closes the stream, so that the file is complete on disk before it is
            // opened as a project.
            std::ofstream out(folder + "/Plant.pproj");
            out << "; settings profile 1\nProject\\MasterProject=\n" << lines << "\n";
        }
        CString error;
        ProjectManager::Instance().OpenProject("Plant", &error);
        ASSERT_TRUE(error.IsEmpty()) << error.GetString();
    }
    // Stores a set in the project's section.
    static void StoreSet(const ActuatorSet& set)
    {
        // Has to run before the setup dialog opens, since the page reads its set from the project
        // at that time.
        ProjectManager::Instance()
            .GetProjectSection("DAQActuators")
            ->WriteProfileString("ActuatorsList", FormatActuatorSet(set));
    }
    // The setup dialog with the test page as its alarm page (and, when given, other digital ports
    // used by the analog page's place).
    void UsePages(std::vector<CString> otherPorts = {})
    {
        // The factory runs when the dialog makes its pages. It notes the page in the fixture but
        // hands the ownership to the dialog, so the pointer may be used only while that dialog
        // exists.
        Dialog::SetPageFactory(Dialog::pageAlarmActuators,
                               [this](Dialog* owner)
                               {
                                   auto made = std::make_unique<TestActuatorPage>(owner, Dialog::pageAlarmActuators,
                                                                                  new test::TestActuatorSet);
                                   page = made.get();
                                   return made;
                               });
        // The other page keeps its outputs in a section of its own, read when it opens.
        CRefcountPtr<test::TestActuatorSet> others(new test::TestActuatorSet("OtherActuators"));
        for (const CString& port : otherPorts)
        {
            // Made with the type "Actuator", the digital kind, so that the port can clash with
            // those of the alarm page.
            CRefcountPtr<Actuator> other(new test::TestActuator("Actuator", "Other"));
            other->SetOutputPort(port);
            others->Add(other);
        }
        // Written even without other ports: the section then holds a set with no actuators and
        // replaces anything a former call stored there.
        ProjectManager::Instance()
            .GetProjectSection("OtherActuators")
            ->WriteProfileString("ActuatorsList", FormatActuatorSet(*others));
        // Same output kind as the alarm page, so its ports count there.
        Dialog::SetPageFactory(Dialog::pageAnalogActuators,
                               [](Dialog* owner)
                               {
                                   // The section name must be the one the ports were stored under
                                   // above, or the page would open empty and no port would be
                                   // marked.
                                   return std::make_unique<TestActuatorPage>(
                                       owner, Dialog::pageAnalogActuators, new test::TestActuatorSet("OtherActuators"));
                               });
    }
    // Runs the setup dialog on the alarm page; act works on it, then the dialog is cancelled.
    void RunSetup(const std::function<void(Dialog&, ActuatorSetupDialog&)>& act, test::ModalScript& script)
    {
        // The step runs after this returns: it keeps its own copy of what to do.
        script.Dialog(IDCANCEL,
                      [this, act](CWnd& window)
                      {
                          auto& dialog = static_cast<Dialog&>(window);
                          // The member page is read only now, through this; when RunSetup queued
                          // the step, the factory had not run yet and the pointer was still null.
                          dialog.SelectPage(page);
                          act(dialog, *page);
                      });
    }
    static void Click(ActuatorSetupDialog& page, UINT id)
    {
        // Sent to the page itself, so the command arrives even if the button is disabled. The
        // tests of the first and last row depend on this.
        page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(page.GetDlgItem(id)->GetSafeHwnd()));
    }

    test::ScopedTestActuatorTypes m_types;
    ActuatorSetupDialog* page = nullptr;
};

// A panel index of -1 means that no panel is assigned; it belongs to the item "---" of the panel
// list.
CRefcountPtr<Actuator> MakeActuator(const char* name, const char* condition, const char* port, int64_t panel = -1)
{
    CRefcountPtr<Actuator> actuator(new test::TestActuator("Actuator", name, condition));
    actuator->SetOutputPort(port);
    actuator->SetPanelIndex(panel);
    return actuator;
}
} // namespace

// ---- the set in the project

TEST(ActuatorSetText, EmptyValueClearsAndUnknownRecordsAreSkipped)
{
    test::ScopedTestActuatorTypes types;
    CRefcountPtr<test::TestActuatorSet> set(new test::TestActuatorSet);
    // The set is filled beforehand, so that the load of an empty value has an actuator and a
    // condition to clear.
    set->Add(MakeActuator("A", "", "Bell"));
    set->SetUpdateCondition("Running");
    SettingsProfileNull empty;
    LoadActuatorSet(empty, *set);
    EXPECT_EQ(0u, set->GetCount());
    EXPECT_EQ(ActionCondition::ConstTrueConditionName(), set->GetUpdateCondition());

    // An unknown record between the actuators, and an analog record in the alarm section.
    const CString text = "{\n Actuator {\n  Name string {Bell}\n  OutputPort string {Bell}\n  PanelIndex int {2}\n }\n"
                         " Relay { Name string {x} Deep { a int {1} } }\n"
                         " Future int {7}\n"
                         " AnalogActuator {\n  Name string {Valve}\n  Extra double {1.5}\n }\n"
                         " AlterOutputsCondition string {Running}\n}\n";
    // Relay contains a nested composite and Future is a plain value. Each has to be skipped as a
    // whole for the reader to arrive at Valve, whose own unknown field Extra is passed over too.
    set = ReadSet(text);
    ASSERT_EQ((std::vector<CString>{"Bell", "Valve"}), Names(*set));
    EXPECT_EQ(CString("Actuator"), set->Get(0)->GetTypeName());
    EXPECT_EQ(CString("AnalogActuator"), set->Get(1)->GetTypeName());
    EXPECT_EQ(2, set->Get(0)->GetPanelIndex());
    // The record of Valve has no PanelIndex, so the index for no panel remains.
    EXPECT_EQ(-1, set->Get(1)->GetPanelIndex());
    EXPECT_EQ(CString("Running"), set->GetUpdateCondition());
}

TEST(ActuatorSetText, WrittenSetReadsBackTheSame)
{
    test::ScopedTestActuatorTypes types;
    CRefcountPtr<test::TestActuatorSet> set(new test::TestActuatorSet);
    // The braces and the closing backslash have a meaning in the stored text. Written as they are,
    // they would end the value early or swallow its closing brace.
    set->Add(MakeActuator("Bell {loud}\\", "Hot", "Bell", 3));
    set->Add(CRefcountPtr<Actuator>(new test::TestActuator("AnalogActuator", "Valve")));
    // An empty update condition is a value of its own: it has to come back empty and not as the
    // constant-true condition that loading an empty value sets.
    set->SetUpdateCondition("");
    const CString text = FormatActuatorSet(*set);
    CRefcountPtr<test::TestActuatorSet> again = ReadSet(text);
    ASSERT_EQ(Names(*set), Names(*again));
    EXPECT_EQ(CString("Hot"), static_cast<test::TestActuator*>(again->Get(0))->GetCondition());
    EXPECT_EQ(CString("Bell"), again->Get(0)->GetOutputPort());
    EXPECT_EQ(3, again->Get(0)->GetPanelIndex());
    EXPECT_EQ(CString("AnalogActuator"), again->Get(1)->GetTypeName());
    EXPECT_EQ(CString(""), again->GetUpdateCondition());
    // Writing the read set again must give the same text, which also covers fields the checks
    // above do not name.
    EXPECT_EQ(text, FormatActuatorSet(*again));
}

TEST(ActuatorSetText, DamagedTextThrowsAndKeepsWhatWasRead)
{
    test::ScopedTestActuatorTypes types;
    const std::vector<CString> damaged = {
        "{ Actuator { Name string {A} } Actuator { Name string {B",   // cut inside a record
        "{ Actuator { Name string {A} } Actuator int {4} }",          // an actuator that is no composite
        "{ Actuator { Name string {A} } AlterOutputsCondition { } }", // a condition that is no text
        "Actuator { Name string {A} }",                               // no enclosing composite
    };
    for (const CString& text : damaged)
    {
        // The set is made outside the try block, so it survives the exception and its contents can
        // be checked afterwards.
        CRefcountPtr<test::TestActuatorSet> set(new test::TestActuatorSet);
        bool threw = false;
        try
        {
            ReadInto(*set, text);
        }
        catch (CException* e)
        {
            threw = true;
            char message[512] = {};
            e->GetErrorMessage(message, sizeof message);
            // The message has to name the section and the value, so that a user can find the
            // damaged entry.
            EXPECT_NE(std::string::npos, std::string(message).find("DAQActuators\\ActuatorsList")) << message;
            // Framework exceptions are thrown as pointers, and whoever catches one has to delete
            // it.
            e->Delete();
        }
        EXPECT_TRUE(threw) << text.GetString();
        // At most the first actuator may remain. It is an upper bound and not an exact count,
        // because the texts are damaged at different places.
        EXPECT_LE(set->GetCount(), 1u) << text.GetString();
    }
}

TEST(ActuatorSetText, GeneralUpdateConditionIsMetOnlyWhenTrue)
{
    CRefcountPtr<test::TestActuatorSet> set(new test::TestActuatorSet);
    // "Missing" is left out of the states on purpose: a condition with no state counts as not met,
    // while an empty condition name counts as met.
    std::vector<KaloConditionState> states(2);
    states[0].name = "Hot";
    states[0].state = 1;
    states[1].name = "Cold";
    states[1].state = 0;
    const struct
    {
        const char* condition;
        bool met;
    } cases[] = {{"", true}, {"Hot", true}, {"Cold", false}, {"Missing", false}};
    for (const auto& c : cases)
    {
        set->SetUpdateCondition(c.condition);
        EXPECT_EQ(c.met, set->IsUpdateConditionMet(states)) << c.condition;
    }
    // The constant-true condition holds without being among the states.
    set->SetUpdateCondition(ActionCondition::ConstTrueConditionName());
    EXPECT_TRUE(set->IsUpdateConditionMet(states));
}

// ---- properties

TEST(ActuatorProperties, NamesAreQuotedNoNameShowsEmptyAndEnteredTextLosesOneQuotePair)
{
    test::TestActuatorProps props;
    const struct
    {
        const char* entered;
        const char* stored;
    } cases[] = {{"  Bell  ", "Bell"}, {"\"Bell\"", "Bell"}, {"\"\"Bell\"\"", "\"Bell\""}, {"\"", ""}};
    // One outer pair of quotes is taken off and no more: ""Bell"" is stored as "Bell" with its
    // inner quotes. A single quote sign leaves nothing, and blanks around the name are cut.
    for (const auto& c : cases)
    {
        props.m_name.SetEditValue(c.entered, nullptr);
        EXPECT_EQ(CString(c.stored), props.m_name.GetEditValue()) << c.entered;
        // The display puts one pair of quotes around the stored name, so a name stored with quotes
        // shows two pairs. An empty name is shown empty and not as a pair of quotes.
        const CString shown = *c.stored ? "\"" + CString(c.stored) + "\"" : CString();
        EXPECT_EQ(shown, props.m_name.GetDisplayValue()) << c.entered;
    }
}

TEST(ActuatorProperties, PanelsAreNamedAndAnIndexBeyondTheLayoutIsListed)
{
    // Panels are counted from 0 inside and from 1 in the text, so index 2 becomes "Panel 3".
    EXPECT_EQ(CString("Panel 1"), FormatRecomposerPanelName(0, ""));
    EXPECT_EQ(CString("Panel 3 - Kiln"), FormatRecomposerPanelName(2, "Kiln"));

    // Two panels of which just the first has a name, so the list shows both forms, with and
    // without the dash.
    SetRecomposerLayoutQuery(
        [](ThermoDoc*, ImageRecomposerLayout& layout)
        {
            layout.panels.assign(2, ImageRecomposerPanel());
            layout.panels[0].name = "Kiln";
        });
    test::TestActuatorProps props;
    // The 7 is none of the expected results, so a read that answers true but leaves the index
    // alone would be noticed.
    int64_t index = 7;
    // Item 0 of the list is "---", so panel index 1 is found at item 2.
    props.FillImagePanel(nullptr, 1);
    EXPECT_EQ((std::vector<CString>{"---", "Panel 1 - Kiln", "Panel 2"}), props.ImagePanelProp().GetItemList());
    EXPECT_EQ(CString("Panel 2"), props.ImagePanelProp().GetSelectedText());
    ASSERT_TRUE(props.ReadImagePanel(index));
    EXPECT_EQ(1, index);

    // Index 4 does not exist in a layout of two panels. It is still listed, as "Panel 5" behind
    // "---" and the two real ones, which makes four items, so that the user sees what is stored.
    props.FillImagePanel(nullptr, 4);
    EXPECT_EQ(CString("Panel 5"), props.ImagePanelProp().GetSelectedText());
    EXPECT_EQ(4, props.ImagePanelProp().GetItemCount());
    EXPECT_FALSE(props.ReadImagePanel(index)) << "refused while the layout has panels";
    props.ImagePanelProp().SelectIndex(0, nullptr);
    ASSERT_TRUE(props.ReadImagePanel(index));
    EXPECT_EQ(-1, index);

    // Without panels the former index stays.
    SetRecomposerLayoutQuery(nullptr);
    // With no layout to check against, the index 4 cannot be called wrong: it is listed and also
    // accepted by the read.
    props.FillImagePanel(nullptr, 4);
    EXPECT_EQ((std::vector<CString>{"---", "Panel 5"}), props.ImagePanelProp().GetItemList());
    ASSERT_TRUE(props.ReadImagePanel(index));
    EXPECT_EQ(4, index);
}

TEST(ActuatorProperties, PortsInUseAreMarkedAndTheMarkIsTakenOffAgain)
{
    std::vector<CString> errors;
    CRefcountPtr<DAQDevicePool> device =
        test::MakeSimulatedDAQ("PortsOfTheMarkTest", "Bell:digital;Lamp:digital;Valve:analog:0:10", errors);
    ASSERT_TRUE(errors.empty());

    test::TestActuatorProps props;
    const ActuatorPortUseMap ports{{"Lamp", 1}, {"Valve", 2}};
    // The second argument picks the kind of output: 0 lists the digital ports and 1 the analog
    // ones, as the two lists show. The empty item in front stands for no port.
    props.FillOutputPort(device, 0, "Lamp", ports);
    EXPECT_EQ((std::vector<CString>{"", "Bell", "Lamp (in use)"}), props.OutputPortProp().GetItemList());
    // The read gives the bare port name. With the mark still on it, "Lamp (in use)" would be
    // stored as a port that does not exist.
    EXPECT_EQ(CString("Lamp"), props.ReadOutputPort());
    props.FillOutputPort(device, 1, "Gone", ports);
    EXPECT_EQ((std::vector<CString>{"", "Valve (in use)"}), props.OutputPortProp().GetItemList());
    EXPECT_EQ(CString(""), props.ReadOutputPort()) << "a port the device lacks selects the empty item";
    // This test has no fixture whose TearDown would free the cached device, so it does so itself.
    RealtimeFactory::Instance().FreeDAQDeviceCache();
}

// ---- the setup page

TEST_F(ActuatorFixture, DeletingAConditionRemovesTheActuatorsItDrivesAndResetsTheGeneralOne)
{
    // Hot drives A and C as well as the general update condition, while B hangs on Cold. Deleting
    // Hot must therefore leave exactly B.
    CRefcountPtr<test::TestActuatorSet> stored(new test::TestActuatorSet);
    stored->Add(MakeActuator("A", "Hot", "Bell"));
    stored->Add(MakeActuator("B", "Cold", "Lamp"));
    stored->Add(MakeActuator("C", "Hot", "Horn"));
    stored->SetUpdateCondition("Hot");
    StoreSet(*stored);
    UsePages();
    test::ModalScript script;
    RunSetup(
        [&](Dialog& dialog, ActuatorSetupDialog& own)
        {
            EXPECT_EQ(3, own.GetGrid().GetItemCount());
            EXPECT_FALSE(own.IsModified());
            ActionFunctionUsersQuery query{"Hot", {}};
            own.OnQueryFunctionUsers(dialog.GetSession()->GetSurrounding(), query);
            // Two actuators use Hot, but the page is named once, by its title; the general
            // condition is a user of its own.
            EXPECT_EQ((std::vector<CString>{"Update outputs condition", "Alarm / Signal"}), query.users);

            // The news goes through the session's surroundings, as when a condition is deleted
            // elsewhere in the setup, and has to change both the set and the grid.
            dialog.GetSession()->GetSurrounding().NotifyFunctionDeleted("Hot");
            EXPECT_EQ((std::vector<CString>{"B"}), Names(own.GetSet()));
            EXPECT_EQ(1, own.GetGrid().GetItemCount());
            EXPECT_EQ(CString("B"), own.GetGrid().GetItemText(0, 0));
            // The old name must not stay behind: a condition without a state counts as not met, so
            // the general condition would no longer hold.
            EXPECT_EQ(ActionCondition::ConstTrueConditionName(), own.GetSet().GetUpdateCondition());
            EXPECT_TRUE(own.IsModified());

            dialog.GetSession()->GetSurrounding().NotifyFunctionRenamed("Cold", "Frost");
            // Renaming keeps the actuator and exchanges the name, in the set and in the grid's
            // condition column.
            EXPECT_EQ(CString("Frost"), static_cast<test::TestActuator*>(own.GetSet().Get(0))->GetCondition());
            EXPECT_EQ(CString("Frost"), own.GetGrid().GetCellText(0, 1));
            // The dialog is cancelled after the step, so the set read back below can come only
            // from this Commit.
            ASSERT_TRUE(own.Commit());
            EXPECT_FALSE(own.IsModified());
        },
        script);
    Dialog dialog;
    dialog.DoModal();
    CRefcountPtr<test::TestActuatorSet> again(new test::TestActuatorSet);
    LoadActuatorSet(*ProjectManager::Instance().GetProjectSection("DAQActuators"), *again);
    EXPECT_EQ((std::vector<CString>{"B"}), Names(*again));
}

TEST_F(ActuatorFixture, UpOnTheFirstAndDownOnTheLastRowChangeNothing)
{
    CRefcountPtr<test::TestActuatorSet> stored(new test::TestActuatorSet);
    stored->Add(MakeActuator("A", "", "Bell"));
    stored->Add(MakeActuator("B", "", "Lamp"));
    StoreSet(*stored);
    UsePages();
    test::ModalScript script;
    RunSetup(
        [&](Dialog&, ActuatorSetupDialog& own)
        {
            ASSERT_EQ(0, own.GetSelectedIndex());
            EXPECT_FALSE(own.GetDlgItem(ActuatorSetupDialog::kUp)->IsWindowEnabled());
            EXPECT_TRUE(own.GetDlgItem(ActuatorSetupDialog::kDown)->IsWindowEnabled());
            // The button is disabled, but the message goes to the page directly, so the handler
            // itself has to refuse the move.
            Click(own, ActuatorSetupDialog::kUp);
            EXPECT_FALSE(own.IsModified());
            EXPECT_EQ((std::vector<CString>{"A", "B"}), Names(own.GetSet()));

            Click(own, ActuatorSetupDialog::kDown);
            // A and B have changed places. The cells move with their actuator, so A brings its
            // port Bell to row 1, and the selection follows it there.
            EXPECT_EQ((std::vector<CString>{"B", "A"}), Names(own.GetSet()));
            EXPECT_EQ(CString("A"), own.GetGrid().GetItemText(1, 0));
            EXPECT_EQ(CString("Bell"), own.GetGrid().GetCellText(1, 2));
            EXPECT_EQ(1, own.GetSelectedIndex());
            EXPECT_TRUE(own.IsModified());
            EXPECT_FALSE(own.GetDlgItem(ActuatorSetupDialog::kDown)->IsWindowEnabled());
            // Clears the modified flag; otherwise the next check could not tell an old change from
            // one made by Down on the last row.
            ASSERT_TRUE(own.Commit());
            Click(own, ActuatorSetupDialog::kDown);
            EXPECT_FALSE(own.IsModified()) << "Down on the last row";
        },
        script);
    Dialog dialog;
    dialog.DoModal();
}

TEST_F(ActuatorFixture, PortsOfOtherPagesShowInUseAndDeletingAsksFirst)
{
    CRefcountPtr<test::TestActuatorSet> stored(new test::TestActuatorSet);
    stored->Add(MakeActuator("A", "", "Bell"));
    stored->Add(MakeActuator("B", "", "Lamp"));
    StoreSet(*stored);
    // Lamp is now used twice, by B on this page and by an actuator of the other page; Bell is used
    // by A alone.
    UsePages({"Lamp"});
    test::ModalScript script;
    RunSetup(
        [&](Dialog&, ActuatorSetupDialog& own)
        {
            // Only ports of the other pages are marked in the grid.
            EXPECT_EQ(CString("Bell"), own.GetGrid().GetCellText(0, 2));
            EXPECT_EQ(CString("Lamp (in use)"), own.GetGrid().GetCellText(1, 2));
            // The property dialog also marks the page's other actuators' ports.
            own.SelectRow(1);
            // Opens the properties of B, whose port list the script copies before it cancels the
            // dialog.
            own.SendMessage(WM_COMMAND, MAKEWPARAM(ActuatorSetupDialog::kEdit, BN_CLICKED), 0);
            own.SelectRow(0);
            Click(own, ActuatorSetupDialog::kDelete);
            EXPECT_EQ(2u, own.GetSet().GetCount()) << "No keeps the actuator";
            Click(own, ActuatorSetupDialog::kDelete);
            EXPECT_EQ((std::vector<CString>{"B"}), Names(own.GetSet()));
            EXPECT_TRUE(own.IsModified());
        },
        script);
    std::vector<CString> ports;
    script.Dialog(IDCANCEL,
                  [&](CWnd& window)
                  {
                      auto& props = static_cast<ActuatorPropsDialog&>(window);
                      // The list is copied out because the dialog is gone when it is compared.
                      ports = props.GetProps().OutputPortProp().GetItemList();
                  });
    // Answers to the two Delete clicks: the first keeps A, the second removes it.
    script.MessageBox(IDNO).MessageBox(IDYES);
    script.MessageBox(IDNO); // the changes are not kept
    Dialog dialog;
    dialog.DoModal();
    // The list belongs to B. Bell is marked because A uses it, and Lamp, B's own port, because the
    // other page uses it as well. Horn is free, and Valve is missing as an analog port.
    EXPECT_EQ((std::vector<CString>{"", "Bell (in use)", "Lamp (in use)", "Horn"}), ports);
    // The five are the setup dialog, the properties, the two delete questions and the question
    // about unsaved changes. Index 2 is thus the first delete question.
    ASSERT_EQ(5u, script.Requests().size());
    EXPECT_EQ(CString("Delete Alarm / Signal 'A'?"), script.Requests()[2].text);
}

TEST_F(ActuatorFixture, APanelBeyondTheLayoutIsListedAndRefusedOnOK)
{
    SetRecomposerLayoutQuery(
        [](ThermoDoc*, ImageRecomposerLayout& layout)
        {
            layout.panels.assign(2, ImageRecomposerPanel());
            layout.panels[0].name = "Kiln";
            layout.panels[1].name = "Belt";
        });
    CRefcountPtr<test::TestActuatorSet> stored(new test::TestActuatorSet);
    // Panel index 5 lies beyond the two panels of the layout and is shown as "Panel 6".
    stored->Add(MakeActuator("A", "", "Bell", 5));
    StoreSet(*stored);
    UsePages();
    test::ModalScript script;
    RunSetup(
        [&](Dialog&, ActuatorSetupDialog& own)
        {
            // This one click uses up three answers: OK, which is refused, the message about it,
            // and Cancel on the properties that are open again. The stored index and the modified
            // flag stay as they were.
            Click(own, ActuatorSetupDialog::kEdit);
            EXPECT_EQ(5, own.GetSet().Get(0)->GetPanelIndex());
            EXPECT_FALSE(own.IsModified());
            Click(own, ActuatorSetupDialog::kEdit);
            // The second edit chose list item 2, which is panel index 1, since item 0 is "---".
            EXPECT_EQ(1, own.GetSet().Get(0)->GetPanelIndex());
            EXPECT_TRUE(own.IsModified());
        },
        script);
    CString selected;
    int focusedRow = -1;
    script.Dialog(IDOK,
                  [&](CWnd& window)
                  {
                      auto& props = static_cast<ActuatorPropsDialog&>(window);
                      selected = props.GetProps().ImagePanelProp().GetSelectedText();
                  });
    script.MessageBox(IDOK);
    script.Dialog(IDCANCEL,
                  [&](CWnd& window)
                  {
                      auto& props = static_cast<ActuatorPropsDialog&>(window);
                      // Starting at -1 searches the list from its beginning. The refusal should
                      // have put the focus on the property that was wrong.
                      focusedRow = props.GetInspector().GetNextItem(-1, LVNI_FOCUSED);
                  });
    // The second edit chooses an existing panel and is taken.
    script.Dialog(IDOK,
                  [&](CWnd& window)
                  {
                      auto& props = static_cast<ActuatorPropsDialog&>(window);
                      props.GetProps().ImagePanelProp().SelectIndex(2, nullptr);
                      // The selection was changed in the property and not through the inspector,
                      // so the shown values are brought up to date before the picture is taken.
                      props.GetInspector().RefreshValues();
                      EXPECT_TRUE(test::SaveGalleryWindow(window, "korvalis-automation-actuator-properties.png"));
                  });
    script.MessageBox(IDNO); // the changes are not kept
    Dialog dialog;
    dialog.DoModal();
    EXPECT_EQ(CString("Panel 6"), selected);
    EXPECT_EQ(4, focusedRow) << "the image panel row";
    // Request 0 is the setup dialog and 1 the properties with the panel that is refused, so the
    // message is at index 2.
    ASSERT_GE(script.Requests().size(), 3u);
    EXPECT_EQ(afx::ModalKind::MessageBox, script.Requests()[2].kind);
    EXPECT_NE(-1, script.Requests()[2].text.Find("image panel")) << script.Requests()[2].text.GetString();
}

TEST_F(ActuatorFixture, ADamagedStoredSetIsReportedAndThePageGoesOn)
{
    // The text breaks off inside the second record. The first one is complete, so A is expected to
    // remain on the page.
    ProjectManager::Instance()
        .GetProjectSection("DAQActuators")
        ->WriteProfileString("ActuatorsList", "{ Actuator { Name string {A} } Actuator { Name string {B");
    UsePages();
    test::ModalScript script;
    // The pages open with the setup dialog: the fault is reported before it shows.
    script.MessageBox(IDOK);
    RunSetup(
        [&](Dialog&, ActuatorSetupDialog& own)
        {
            EXPECT_EQ((std::vector<CString>{"A"}), Names(own.GetSet()));
            EXPECT_EQ(1, own.GetGrid().GetItemCount());
            // Reading a damaged set is no change by the user, so closing the dialog asks nothing.
            // That is why two requests are expected in all.
            EXPECT_FALSE(own.IsModified());
        },
        script);
    Dialog dialog;
    dialog.DoModal();
    ASSERT_EQ(2u, script.Requests().size());
    // The message is request 0 and the setup dialog request 1, because the pages read their sets
    // before the dialog appears.
    EXPECT_NE(-1, script.Requests()[0].text.Find("DAQActuators\\ActuatorsList"))
        << script.Requests()[0].text.GetString();
}

// ---- device handles and watchers

namespace
{
class DeviceHandleFixture : public ActuatorFixture
{
protected:
    void SetUp() override
    {
        ActuatorFixture::SetUp();
        // Replaces the project of the base fixture by one that also has a P&T device, with the
        // presets Home and Gate, and a named DAQ device with a single output.
        Project("DAQ\\Driver=Simulated\nDAQ\\Device=HandleTestDAQ\nDAQ\\Outputs=Bell:digital\n"
                "PTZ\\Driver=Simulated\nPTZ\\Presets=Home;Gate");
    }
    SimulatedPTZDevice& Simulated(ThreadSafePTZDevice* device)
    {
        // The cast is valid only for a device that came from the simulated P&T driver, which the
        // project above configures.
        return *static_cast<SimulatedPTZDevice*>(device->GetDevice());
    }
};
} // namespace

TEST_F(DeviceHandleFixture, PTZWatcherReportsEachChangeOnceAndNothingWhileAutomationIsOff)
{
    PTZDeviceStatusWatcher watcher;
    // Start values that differ from the expected ones, so that the first report is seen to write
    // both.
    bool ready = true;
    int status = -1;
    EXPECT_TRUE(watcher.Update(ready, status)) << "the first call reports";
    EXPECT_FALSE(ready);
    EXPECT_EQ(0, status);
    EXPECT_FALSE(watcher.Update(ready, status));
    EXPECT_FALSE(PTZDeviceStatusWatcher::IsStatusAvailable());

    // The handle keeps its lease to the end of the test, so the device exists both before
    // automation starts and after it stops.
    PTZDeviceHandle handle;
    Mode().InitPTZDevice(handle.Device());
    EXPECT_FALSE(watcher.Update(ready, status)) << "a device alone, automation off";
    StartMode();
    EXPECT_TRUE(PTZDeviceStatusWatcher::IsStatusAvailable());
    // Just ready changes here while the status stays 0, and further down it is the other way
    // round: a change of either value is reported.
    EXPECT_TRUE(watcher.Update(ready, status));
    EXPECT_TRUE(ready);
    EXPECT_EQ(0, status);
    EXPECT_FALSE(watcher.Update(ready, status)) << "unchanged device";
    Simulated(handle.Device()).SetStatus(1);
    EXPECT_TRUE(watcher.Update(ready, status));
    EXPECT_EQ(1, status);
    // Reset makes the watcher forget what it reported last, so the unchanged state is reported
    // once more.
    watcher.Reset();
    EXPECT_TRUE(watcher.Update(ready, status)) << "after Reset";
    Mode().Stop();
    // The device is still leased and its status is still 1, but with automation stopped the
    // watcher goes back to not ready and 0.
    EXPECT_TRUE(watcher.Update(ready, status));
    EXPECT_FALSE(ready);
    EXPECT_EQ(0, status);
}

TEST_F(DeviceHandleFixture, PTZStatusTextNamesThePatrolStateAndThePosition)
{
    PTZDeviceStatusWatcher watcher;
    CString text;
    EXPECT_TRUE(watcher.UpdateText(text));
    EXPECT_EQ(CString("P&T Patrol: Disabled\nPosition: "), text) << "no patrol, no device";
    // An unchanged text is not reported a second time, as with the status.
    EXPECT_FALSE(watcher.UpdateText(text));

    PTZDeviceHandle handle;
    Mode().InitPTZDevice(handle.Device());
    // Automation is not started in this test: the text shows the position of a leased device all
    // the same, unlike the status above.
    handle.Device()->MoveToPreset("Gate");
    EXPECT_TRUE(watcher.UpdateText(text));
    EXPECT_EQ(CString("P&T Patrol: Disabled\nPosition: Gate"), text);
    // The remaining lease is the one of handle. A text update that kept its own would raise the
    // count and hold the device after its users are gone.
    EXPECT_EQ(1, Mode().GetPTZUseCount()) << "the text's own lease ended";
}

TEST_F(DeviceHandleFixture, DAQWatcherCountsInputsNotReadyAsReadyForOutputs)
{
    DAQDeviceStatusWatcher watcher;
    bool ready = true;
    int status = -1;
    EXPECT_TRUE(watcher.Update(ready, status));
    EXPECT_FALSE(ready);
    DAQDeviceHandle handle;
    Mode().InitDAQDevice(handle.Device());
    StartMode();
    EXPECT_TRUE(IsDAQDeviceStatusAvailable(Mode()));
    // Inputs that are not ready do not matter while nothing uses them, so this state is reported
    // as ready with status 0.
    handle.Device()->SetSimulatedStatus(e_DAQStatusInputsNotReady);
    EXPECT_TRUE(watcher.Update(ready, status));
    EXPECT_TRUE(ready);
    EXPECT_EQ(0, status) << "no running part uses inputs";
    handle.Device()->SetSimulatedStatus(e_DAQStatusFailed);
    // A failed device concerns outputs too, so here the status is passed on unchanged.
    EXPECT_TRUE(watcher.Update(ready, status));
    EXPECT_EQ(e_DAQStatusFailed, status);
    EXPECT_FALSE(watcher.Update(ready, status));
}

TEST_F(DeviceHandleFixture, HandlesGiveTheirLeasesBackUnlessDetached)
{
    {
        SetupDAQDevice setup(Mode());
        CRefcountPtr<DAQDevicePool> first, second;
        ASSERT_TRUE(setup.Get(first));
        // The second Get has to return the pool of the first and take no further lease, so that
        // the one release at the end of the block brings the count to 0.
        ASSERT_TRUE(setup.Get(second));
        EXPECT_EQ(static_cast<DAQDevicePool*>(first), static_cast<DAQDevicePool*>(second));
        EXPECT_EQ(1, Mode().GetDAQUseCount()) << "one lease for the setup";
    }
    EXPECT_EQ(0, Mode().GetDAQUseCount());
    CRefcountPtr<DAQDevicePool> kept;
    {
        DAQDeviceHandle handle;
        Mode().InitDAQDevice(handle.Device());
        // Detach passes the lease to the caller: the handle's end gives nothing back, and the
        // count stays at 1 until ReleaseDAQDevice is called below.
        kept = handle.Detach();
    }
    EXPECT_EQ(1, Mode().GetDAQUseCount()) << "the detached lease stays";
    // After Detach no handle looks after the lease, so it has to be returned by hand.
    Mode().ReleaseDAQDevice(kept);
    {
        PTZDeviceHandle handle;
        Mode().InitPTZDevice(handle.Device());
        handle.Release();
        // Checked inside the block, so the count of 0 comes from Release and not from the end of
        // the handle.
        EXPECT_EQ(0, Mode().GetPTZUseCount());
    }
}

TEST_F(DeviceHandleFixture, TryGetAfterAFailureAnswersFalseWithoutAskingAgain)
{
    Project("PTZ\\Driver=NoSuchHead");
    SetupPTZDevice setup(Mode());
    CRefcountPtr<ThreadSafePTZDevice> device;
    // The result tells whether an attempt was made, not whether there is a device: true with a
    // null pointer the first time, false from then on. Callers have to check the pointer as well.
    EXPECT_TRUE(setup.TryGet(device)) << "the failed attempt itself answers with no device";
    EXPECT_FALSE(device);
    // A working configuration is not tried: the failure stands for the handle's life.
    Project("PTZ\\Driver=Simulated");
    EXPECT_FALSE(setup.TryGet(device));
    EXPECT_FALSE(device);
    EXPECT_EQ(0, Mode().GetPTZUseCount());

    // A new handle knows nothing of the earlier failure and connects with the same project that
    // the old one refused to try.
    SetupPTZDevice fresh(Mode());
    EXPECT_TRUE(fresh.TryGet(device));
    ASSERT_TRUE(device);
    EXPECT_EQ(1, Mode().GetPTZUseCount());
    CRefcountPtr<ThreadSafePTZDevice> again;
    // The handle already holds a device and gives out that one, without connecting a second.
    EXPECT_TRUE(fresh.GetOrConnect(true, again));
    EXPECT_EQ(static_cast<ThreadSafePTZDevice*>(device), static_cast<ThreadSafePTZDevice*>(again));
    fresh.Release();
    // The pointers device and again still refer to the device here. Leases are counted apart from
    // references, so they do not keep the count up.
    EXPECT_EQ(0, Mode().GetPTZUseCount());
}

TEST_F(DeviceHandleFixture, PTZAvailabilityAndProvisioningWithoutACamera)
{
    EXPECT_TRUE(IsPTZAvailable());
    RealtimeFactory::Instance().DisableModules({"PTZSimulated"});
    EXPECT_FALSE(IsPTZAvailable());
    // The factory is shared by the whole process, so the module is enabled again for the tests
    // that follow.
    RealtimeFactory::Instance().DisableModules({});

    KorvPTZSetupProvisioning provisioning;
    EXPECT_EQ(0, provisioning.Prepare()) << "no live document";
    EXPECT_FALSE(provisioning.IsDetached());
    // Restore may be called though nothing was detached, and changes nothing then.
    provisioning.Restore();
    EXPECT_FALSE(provisioning.IsDetached());
}

TEST_F(DeviceHandleFixture, DAQConfigurationIsCheckedBeforeItIsStoredAndOnlyShownFromAMaster)
{
    CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetMasterSection("DAQ");
    test::ModalScript script;
    // One bad entry is enough to refuse the whole text, the good Bell included. The message
    // follows, and the third answer enters a valid text in the same dialog.
    script.Dialog(IDOK,
                  [](CWnd& dialog) { dialog.SetDlgItemText(DAQSetupDialog::kOutputs, "Bell:digital;Bad:sideways"); });
    script.MessageBox(IDOK);
    script.Dialog(IDOK, [](CWnd& dialog) { dialog.SetDlgItemText(DAQSetupDialog::kOutputs, "Siren:digital"); });
    {
        DAQSetupDialog dialog(section, " - /Plant/", true, nullptr);
        EXPECT_EQ(IDOK, dialog.DoModal());
    }
    ASSERT_EQ(3u, script.Requests().size());
    EXPECT_NE(-1, script.Requests()[1].text.Find("Bad:sideways")) << script.Requests()[1].text.GetString();
    EXPECT_EQ(CString("Siren:digital"), section->GetProfileString("Outputs", ""));
    // Only the outputs were edited; the driver and the device name keep the values from the
    // project.
    EXPECT_EQ(CString("Simulated"), section->GetProfileString("Driver", ""));
    EXPECT_EQ(CString("HandleTestDAQ"), section->GetProfileString("Device", ""));

    CString note;
    // Starts as TRUE, so that the FALSE expected below has to come from the dialog.
    BOOL outputsEnabled = TRUE;
    script.Dialog(IDOK,
                  [&](CWnd& dialog)
                  {
                      dialog.GetDlgItemText(DAQSetupDialog::kNote, note);
                      outputsEnabled = dialog.GetDlgItem(DAQSetupDialog::kOutputs)->IsWindowEnabled();
                      // The field is disabled, but its text can still be set by code. OK must not
                      // store it, which the unchanged Siren entry at the end proves.
                      dialog.SetDlgItemText(DAQSetupDialog::kOutputs, "Changed:digital");
                  });
    {
        // The third argument is false here, where the dialog above passed true: the configuration
        // is then just shown, with a note on where it is made.
        DAQSetupDialog dialog(section, "", false, nullptr);
        dialog.DoModal();
    }
    EXPECT_EQ(CString("Configured in the master project."), note);
    EXPECT_FALSE(outputsEnabled);
    EXPECT_EQ(CString("Siren:digital"), section->GetProfileString("Outputs", ""));
}
