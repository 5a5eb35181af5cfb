// The image recomposer of a live supply: frames of several cameras become panels in rows, the
// update conditions and "clear other panels" while conditions are active, the validation texts,
// the stored layout, the automation start and stop, the command's rule; and the setup dialog
// that edits it while frames keep coming.

#include "korvalis/acquisition/ImageRecomposer.h"

#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "basalt/RolloutContainer.h"
#include "basalt/SettingsProfile.h"
#include "basalt_desk/WaitBox.h"
#include "feedcore/ActionConditionFactory.h"
#include "feedcore/ActionConditionSelfSet.h"
#include "feedcore/ActionConditionTypes.h"
#include "feedcore/RealtimeFactory.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloTypeComposition.h"
#include "korvalis/acquisition/ImageRecomposerLayoutPage.h"
#include "korvalis/acquisition/ImageRecomposerSetupDialog.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/automation/tests/AutomationFixture.h"
#include "korvalis/automation/tests/LogText.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppCommandTarget.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace quarnet
{
namespace
{
// A condition the test switches by name.
class RecomposerSwitchCondition : public ActionCondition
{
public:
    explicit RecomposerSwitchCondition(const CString& name) : ActionCondition(name) {}
    // One function-local static map serves every switch condition, so a test flips a condition by
    // name without keeping a pointer to it. The map outlives a single test, which is why the
    // fixture's SetUp clears it.
    static std::map<std::string, int>& States()
    {
        static std::map<std::string, int> states;
        return states;
    }
    int Evaluate(const CThermo*, ThermoProbeValueSource&, double) override
    {
        // Looked up with find, so asking for a name adds no entry. A name without an entry reads
        // as 0, false; a test therefore starts with each condition off. The stored number is
        // returned unchanged and shows up again as the state that goes with the composed frame.
        const auto found = States().find(GetName().GetString());
        return found == States().end() ? 0 : found->second;
    }
    CString GetClassId() const override { return "recomposer_switch"; }
};

// Creates switch conditions for the action condition factory under the same id that
// RecomposerSwitchCondition::GetClassId reports. The fixture registers one instance, so a project
// that stores such a condition can be read back.
class RecomposerSwitchType : public ActionConditionType
{
public:
    CString GetTypeId() const override { return "recomposer_switch"; }
    CString GetTypeName() const override { return "Switch"; }
    CRefcountPtr<ActionCondition> Create(const CString& name) const override
    {
        return CRefcountPtr<ActionCondition>(new RecomposerSwitchCondition(name));
    }
};

// A live supply that acquires, with the recomposer under test.
class RecomposerTestSupply : public RealtimeSupply
{
public:
    explicit RecomposerTestSupply(ImageRecomposer* recomposer) : RealtimeSupply(RealtimeSupplySettings{})
    {
        // The supply shares the caller's recomposer, so a test can start it through the document
        // and still inspect the same object through its own pointer.
        SetRecomposer(recomposer);
    }
    // Both answers are fixed at true and need no device. What then decides whether
    // GetActiveImageRecomposer returns something is the rest: a source frame, a free mode and a
    // supply in the document.
    bool IsAcquiring() const override { return true; }
    bool IsLive() const override { return true; }
};

// The positions in a composition are multiples of these: panel 2 of a row starts at x = 8, the
// second row at y = 3. ShownInPanel counts on every camera having this size.
constexpr int kCameraWidth = 4;
constexpr int kCameraHeight = 3;

CRefcountPtr<CThermo> RecomposerCamera(const char* name)
{
    CRefcountPtr<CThermo> camera = CThermo::Create();
    camera->m_width = kCameraWidth;
    camera->m_height = kCameraHeight;
    std::strncpy(camera->m_fileTitle, name, sizeof camera->m_fileTitle - 1);
    camera->m_presence |= CThermo::pfFileTitle;
    return camera;
}

// One source frame of the cameras side by side; the cameras' images are new ones every frame.
struct RecomposerSourceFrame
{
    CRefcountPtr<CThermo> frame;
    // The same images as in the frame's layout, in the same order, held here so that they stay
    // alive and a test can compare pointers against later outputs.
    std::vector<CRefcountPtr<CThermo>> cameras;
};

// Places camera i at x = 4 * i: three names give a 12 x 3 frame with cameras at 0, 4 and 8. The
// index in names is the source index a panel refers to.
RecomposerSourceFrame MakeRecomposerFrame(const std::vector<const char*>& names)
{
    RecomposerSourceFrame source;
    source.frame = CThermo::Create();
    source.frame->m_width = kCameraWidth * static_cast<int>(names.size());
    source.frame->m_height = kCameraHeight;
    std::strcpy(source.frame->m_fileTitle, "live");
    source.frame->m_presence |= CThermo::pfFileTitle;
    // A fixed time, so that a test can check that the composition carries the time of its source
    // frame.
    source.frame->m_dateTime = 46000.5;
    std::vector<CompositionLayoutEntry> entries;
    for (size_t i = 0; i < names.size(); ++i)
    {
        source.cameras.push_back(RecomposerCamera(names[i]));
        entries.push_back({source.cameras.back(), kCameraWidth * static_cast<int>(i), 0});
    }
    // The layout travels as the frame's user data, one entry per camera with its image and its top
    // left corner. The composed output carries the same type, which is what ShownInPanel reads.
    source.frame->m_userData = new CompositionUserData(entries);
    return source;
}

// The image panel p shows in a composition of panels in one row (null: blank).
const CThermo* ShownInPanel(const CThermo* output, int panel)
{
    // Missing user data, or user data of another type, gives null here and is reported like a
    // blank panel.
    const auto* layout = dynamic_cast<const CompositionUserData*>(output->m_userData);
    if (!layout)
        return nullptr;
    // The panel is found by position, not by its place in the list: panel 2 must start at x = 8, y
    // = 0. Panels of a second row are not found, so a test that asks here needs images_in_row at
    // least as large as its panel count.
    for (const CompositionLayoutEntry& entry : layout->m_entries)
        if (entry.left == panel * kCameraWidth && entry.top == 0)
            return entry.thermo;
    return nullptr;
}

// Source is the zero-based camera index. The defaults describe the panel the recomposer adds by
// itself for a camera: no condition, no clearing of the others.
ImageRecomposerPanel RecomposerPanel(const char* name, uint64_t source, const char* condition = "",
                                     bool clearOthers = false)
{
    return ImageRecomposerPanel{name, source, condition, clearOthers};
}

namespace fs = std::filesystem;

class ImageRecomposerFixture : public test::AutomationFixture
{
protected:
    void SetUp() override
    {
        test::AutomationFixture::SetUp();
        fs::create_directories(Folder());
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before OpenProject reads it.
        std::ofstream(Folder() + "/Plant.pproj") << "; settings profile 1\nProject\\MasterProject=\n";
        CString error;
        ProjectManager::Instance().OpenProject("Plant", &error);
        ASSERT_TRUE(error.IsEmpty()) << error.GetString();
        // The log goes below this test's own root folder, so counting a message in Log() counts
        // the events of this test.
        SystemLog::Instance().SetLogFilePath(CString((m_root.Path() + "/events.txt").c_str()));
        RecomposerSwitchCondition::States().clear();
        // The factory gets the address of a member, so TearDown has to unregister the type before
        // the fixture is destroyed.
        RealtimeFactory::Instance().GetActionConditionFactory().RegisterType(&m_switchType);
    }
    void TearDown() override
    {
        // Pending recomposers go first, while the condition type is still registered and the
        // project set up by the base fixture is still there.
        ReleasePendingRecomposers(false);
        RealtimeFactory::Instance().GetActionConditionFactory().UnregisterType(&m_switchType);
        SystemLog::Instance().SetLogFilePath(CString());
        test::AutomationFixture::TearDown();
    }
    std::string Folder() const { return m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects"; }
    std::string Log() const { return test::ReadLogFile(m_root.Path() + "/events.txt"); }
    static CRefcountPtr<SettingsProfile> Section()
    {
        return ProjectManager::Instance().GetProjectSection("ImageRecomposer");
    }
    static void AddCondition(ImageRecomposer& recomposer, const char* name)
    {
        recomposer.GetConditionSet()->ConditionSet()->Add(new RecomposerSwitchCondition(name));
    }
    // Builds an enabled layout. Three images in a row is the default because ShownInPanel reads
    // the first row and the tests here use up to three panels; 0 leaves the number to the
    // recomposer.
    static ImageRecomposerLayout Layout(std::vector<ImageRecomposerPanel> panels, uint64_t inRow = 3)
    {
        ImageRecomposerLayout layout;
        layout.enabled = true;
        layout.images_in_row = inRow;
        layout.panels = std::move(panels);
        return layout;
    }

    RecomposerSwitchType m_switchType;
};

// A disabled recomposer hands back the very same frame object, yet it remembers that a source
// frame came. The setup command relies on that: composition can be switched on in the dialog only
// if the dialog can be opened while it is off.
TEST_F(ImageRecomposerFixture, ADisabledLayoutPassesTheSourceFrameAndStartsNothing)
{
    CRefcountPtr<ImageRecomposer> recomposer(new ImageRecomposer);
    EXPECT_FALSE(recomposer->IsEnabled());
    const RecomposerSourceFrame source = MakeRecomposerFrame({"A", "B"});
    EXPECT_EQ(static_cast<CThermo*>(recomposer->Compose(source.frame)), static_cast<CThermo*>(source.frame));
    EXPECT_TRUE(recomposer->HasSourceFrame());

    // The start takes the recomposer prepared for the next supply: disabled, it stays empty.
    RecomposerMonitor& monitor = Mode().GetRecomposerMonitor();
    StartImageRecomposer(monitor, 0, nullptr);
    EXPECT_FALSE(monitor.recomposer);
    // Stopping a monitor that holds no recomposer must do no harm and log nothing. The start and
    // the stop message both contain the word searched for below.
    StopImageRecomposer(monitor);
    Mode().Stop();
    EXPECT_EQ(Log().find("compositing"), std::string::npos) << Log();
}

// With no panels and 0 images in a row, the first frame decides both: one panel per camera and a
// row length chosen for that number of cameras.
TEST_F(ImageRecomposerFixture, AnEmptyEnabledLayoutGainsOnePanelPerCameraInCameraOrder)
{
    CRefcountPtr<ImageRecomposer> recomposer(new ImageRecomposer);
    recomposer->SetLayout(Layout({}, 0));
    const RecomposerSourceFrame source = MakeRecomposerFrame({"A", "B", "C"});
    // The number the acquisition gave the source frame stays with its composition.
    CRefcountPtr<KaloAutomationState> numbered(new KaloAutomationState);
    numbered->SetFrameNumber(7);
    source.frame->m_automationState = static_cast<KaloAutomationState*>(numbered);
    CRefcountPtr<CThermo> output = recomposer->Compose(source.frame);
    // Composing makes a new frame. That is why number, title and time are checked one by one: each
    // has to be carried over from the source.
    ASSERT_NE(static_cast<CThermo*>(output), static_cast<CThermo*>(source.frame));
    ASSERT_NE(GetThermoAutomationState(output), nullptr);
    EXPECT_EQ(GetThermoAutomationState(output)->GetFrameNumber(), 7u);
    EXPECT_EQ(output->m_typeId, kTypeComposition);
    EXPECT_STREQ(output->m_fileTitle, "live");
    EXPECT_DOUBLE_EQ(output->m_dateTime, 46000.5);

    ImageRecomposerLayout layout;
    recomposer->GetLayout(layout);
    ASSERT_EQ(layout.panels.size(), 3u);
    // An added panel has an empty name, its camera's index as source, no condition and no
    // clearing.
    for (uint64_t i = 0; i < 3; ++i)
        EXPECT_EQ(layout.panels[i], RecomposerPanel("", i)) << i;
    EXPECT_EQ(layout.images_in_row, 2u) << "the imaging library's choice for three cameras";
    // Two in the first row, camera C alone below.
    const auto& parts = dynamic_cast<const CompositionUserData&>(*output->m_userData).m_entries;
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(static_cast<CThermo*>(parts[2].thermo), static_cast<CThermo*>(source.cameras[2]));
    // With two images in a row, part 2 falls in column 0 of row 1, which is x = 0 and y = 1 * 3.
    EXPECT_EQ(parts[2].left, 0);
    EXPECT_EQ(parts[2].top, kCameraHeight);

    std::vector<CString> names;
    recomposer->GetCameraNames(names);
    EXPECT_EQ(names, (std::vector<CString>{"A", "B", "C"}));

    // While the setup dialog is open a panel the user removed is not added back on the next frame,
    // and OK refuses the layout that leaves a camera out.
    recomposer->BeginEdit();
    recomposer->SetLayout(Layout({RecomposerPanel("", 0), RecomposerPanel("", 1)}));
    recomposer->Compose(MakeRecomposerFrame({"A", "B", "C"}).frame);
    ImageRecomposerLayout edited = Layout({RecomposerPanel("", 0), RecomposerPanel("", 1)});
    CString message;
    // The layout to check is the one passed in. The message counts cameras from 1 and adds the
    // title: source index 2 becomes 'Camera 3 (C)'.
    EXPECT_FALSE(recomposer->ValidateLayout(edited, &message));
    EXPECT_EQ(message, CString("All connected cameras must be used in the new image composition.\n"
                               "'Camera 3 (C)' is not used."));
    recomposer->EndEdit(false);
}

// Door has no entry in States(), so it would evaluate to false. The panels still show the current
// images, and the clear flag of panel 0 has no effect, because conditions count only after
// ActivateConditions.
TEST_F(ImageRecomposerFixture, InactiveConditionsRefreshEveryPanelAndClearNothing)
{
    CRefcountPtr<ImageRecomposer> recomposer(new ImageRecomposer);
    AddCondition(*recomposer, "Door");
    recomposer->SetLayout(
        Layout({RecomposerPanel("", 0, "Door", true), RecomposerPanel("", 1, "Door"), RecomposerPanel("", 2, "Door")}));
    const RecomposerSourceFrame source = MakeRecomposerFrame({"A", "B", "C"});
    CRefcountPtr<CThermo> output = recomposer->Compose(source.frame);
    for (int panel = 0; panel < 3; ++panel)
        EXPECT_EQ(ShownInPanel(output, panel), static_cast<CThermo*>(source.cameras[static_cast<size_t>(panel)]))
            << panel;
    EXPECT_EQ(GetThermoAutomationState(output), nullptr) << "no condition states while inactive";
}

// Follows one recomposer through four frames with the conditions active. Every frame brings new
// camera images, so a pointer comparison tells a refreshed panel from one that holds an older
// image.
TEST_F(ImageRecomposerFixture, ActiveConditionsHoldPanelsAndTheFirstPanelCanBlankTheOthers)
{
    CRefcountPtr<ImageRecomposer> recomposer(new ImageRecomposer);
    AddCondition(*recomposer, "Door");
    AddCondition(*recomposer, "Gate");
    recomposer->SetLayout(
        Layout({RecomposerPanel("", 0, "Gate", true), RecomposerPanel("", 1), RecomposerPanel("", 2, "Door")}));
    recomposer->ActivateConditions(nullptr, nullptr);
    ASSERT_TRUE(recomposer->AreConditionsActive());
    EXPECT_TRUE(recomposer->UsesConditions());

    // Door false: panel 2 shows nothing before its first true frame.
    RecomposerSourceFrame first = MakeRecomposerFrame({"A", "B", "C"});
    CRefcountPtr<CThermo> output = recomposer->Compose(first.frame);
    // Panel 1 has no condition and follows every frame. Gate is false here, so the clear flag of
    // panel 0 does nothing yet.
    EXPECT_EQ(ShownInPanel(output, 1), static_cast<CThermo*>(first.cameras[1]));
    EXPECT_EQ(ShownInPanel(output, 2), nullptr);

    RecomposerSwitchCondition::States()["Door"] = 1;
    // This frame stays in scope to the end of the test, because panel 2 is compared with its third
    // image again after Door has gone false.
    RecomposerSourceFrame second = MakeRecomposerFrame({"A", "B", "C"});
    output = recomposer->Compose(second.frame);
    EXPECT_EQ(ShownInPanel(output, 2), static_cast<CThermo*>(second.cameras[2]));
    // The states go with the frame, in the recomposer's own name space, without the constant ones.
    const KaloAutomationState* state = GetThermoAutomationState(output);
    ASSERT_NE(state, nullptr);
    // Two states for three panels: the empty condition of panel 1 does not appear. Door comes
    // first although panel 0 uses Gate, so the order is not that of the panels.
    ASSERT_EQ(state->GetConditionStates().size(), 2u);
    EXPECT_EQ(state->GetConditionStates()[0].name, CString("C:Door"));
    EXPECT_EQ(state->GetConditionStates()[0].state, 1);

    // Door false again: panel 2 keeps the image of the last frame in which it was true.
    RecomposerSwitchCondition::States()["Door"] = 0;
    RecomposerSourceFrame third = MakeRecomposerFrame({"A", "B", "C"});
    output = recomposer->Compose(third.frame);
    EXPECT_EQ(ShownInPanel(output, 1), static_cast<CThermo*>(third.cameras[1]));
    EXPECT_EQ(ShownInPanel(output, 2), static_cast<CThermo*>(second.cameras[2]));

    // Gate true: panel 0 stands alone in this frame.
    RecomposerSwitchCondition::States()["Gate"] = 1;
    // Gate is 1 and Door is 0. The clearing also takes panel 1, which has no condition, and the
    // image panel 2 was holding.
    RecomposerSourceFrame fourth = MakeRecomposerFrame({"A", "B", "C"});
    output = recomposer->Compose(fourth.frame);
    EXPECT_EQ(ShownInPanel(output, 0), static_cast<CThermo*>(fourth.cameras[0]));
    EXPECT_EQ(ShownInPanel(output, 1), nullptr);
    EXPECT_EQ(ShownInPanel(output, 2), nullptr);

    recomposer->DeactivateConditions();
    EXPECT_FALSE(recomposer->AreConditionsActive());
    // Gate is still 1 at this point, so panel 1 would be blank if the conditions still counted.
    // The source frame is a temporary, so only the presence of an image is checked, not which one
    // it is.
    output = recomposer->Compose(MakeRecomposerFrame({"A", "B", "C"}).frame);
    EXPECT_NE(ShownInPanel(output, 1), nullptr) << "inactive again: every panel follows";
}

TEST_F(ImageRecomposerFixture, ActivationRefusesAPanelNamingAMissingCondition)
{
    CRefcountPtr<ImageRecomposer> recomposer(new ImageRecomposer);
    AddCondition(*recomposer, "Door");
    // Empty and constant-true conditions need no condition of the set.
    recomposer->SetLayout(
        Layout({RecomposerPanel("Oven", 0, "Missing"), RecomposerPanel("", 1, "_true"), RecomposerPanel("", 2, "")}));
    // The refusal arrives as an MFC exception: caught by pointer, and given back with Delete once
    // its text has been read. Reaching the line after the call means nothing was thrown.
    try
    {
        recomposer->ActivateConditions(nullptr, nullptr);
        ADD_FAILURE() << "activated";
    }
    catch (CException* e)
    {
        char text[512] = {};
        e->GetErrorMessage(text, sizeof text);
        e->Delete();
        // Panels are counted from 1 and the panel's name follows the number.
        EXPECT_STREQ(text, "Panel 1 - Oven uses a not existing condition 'Missing'.");
    }
    EXPECT_FALSE(recomposer->AreConditionsActive());
    // With the missing name replaced by one of the set, the same recomposer activates; the earlier
    // refusal leaves nothing behind that blocks it.
    recomposer->SetLayout(Layout({RecomposerPanel("Oven", 0, "Door"), RecomposerPanel("", 1, "_true")}));
    EXPECT_TRUE(recomposer->UsesConditions());
    recomposer->ActivateConditions(nullptr, nullptr);
    EXPECT_TRUE(recomposer->AreConditionsActive());
}

// Writes with one recomposer and reads with another, so what is compared must have passed through
// the project section.
TEST_F(ImageRecomposerFixture, LayoutAndConditionsAreStoredInTheProjectAndReadBack)
{
    {
        CRefcountPtr<ImageRecomposer> recomposer(new ImageRecomposer);
        AddCondition(*recomposer, "Door");
        // Source 1 before source 0, a name, a condition, the clear flag and a row length of 2:
        // values that differ from the defaults, so a field lost in storage shows up in the
        // comparison.
        recomposer->SetLayout(Layout({RecomposerPanel("Oven", 1, "Door", true), RecomposerPanel("", 0)}, 2));
        // Ending the edit with true writes the layout and the conditions; the second recomposer
        // finds both.
        recomposer->EndEdit(true);
    }
    const CString stored = Section()->GetProfileString("Layout", "");
    EXPECT_NE(stored.Find("images_in_row"), -1) << stored.GetString();
    // The constructor already reads the project's section; no Reload is needed here.
    CRefcountPtr<ImageRecomposer> recomposer(new ImageRecomposer);
    ImageRecomposerLayout layout;
    recomposer->GetLayout(layout);
    EXPECT_EQ(layout, Layout({RecomposerPanel("Oven", 1, "Door", true), RecomposerPanel("", 0)}, 2));
    EXPECT_NE(recomposer->GetConditionSet()->ConditionSet()->Find("Door"), nullptr);

    // A damaged record falls back to the default layout; the conditions stay readable.
    Section()->WriteProfileString("Layout", "enabled {");
    recomposer->Reload();
    recomposer->GetLayout(layout);
    // The whole default layout comes back, not the values the recomposer held before Reload.
    EXPECT_EQ(layout, ImageRecomposerLayout());
    EXPECT_NE(recomposer->GetConditionSet()->ConditionSet()->Find("Door"), nullptr);
}

TEST_F(ImageRecomposerFixture, AutomationStartsAndStopsTheSupplysRecomposer)
{
    CRefcountPtr<ImageRecomposer> recomposer(new ImageRecomposer);
    AddCondition(*recomposer, "Door");
    recomposer->SetLayout(Layout({RecomposerPanel("", 0, "Door")}));
    recomposer->Save();
    ThermoDoc document;
    // The document is given the supply; the test keeps just the recomposer. At the end the supply
    // is taken out again before the document goes out of scope.
    document.SetRealtimeSupply(new RecomposerTestSupply(recomposer));

    RecomposerMonitor& monitor = Mode().GetRecomposerMonitor();
    StartImageRecomposer(monitor, 0, &document);
    EXPECT_EQ(static_cast<ImageRecomposer*>(monitor.recomposer), static_cast<ImageRecomposer*>(recomposer));
    EXPECT_TRUE(recomposer->AreConditionsActive());
    EXPECT_FALSE(recomposer->HasSourceFrame()) << "the output starts anew";
    EXPECT_EQ(test::CountOf(Log(), "Image compositing started."), 1);
    // A second start on the same monitor throws instead of replacing the running recomposer. The
    // monitor keeps it, as the stop further down shows.
    try
    {
        StartImageRecomposer(monitor, 0, &document);
        ADD_FAILURE() << "started twice";
    }
    catch (CException* e)
    {
        char text[256] = {};
        e->GetErrorMessage(text, sizeof text);
        e->Delete();
        EXPECT_STREQ(text, "Recomposer monitor is already running.");
    }

    // While automation runs the dialog's command is off even with live frames.
    recomposer->Compose(MakeRecomposerFrame({"A"}).frame);
    StartMode();
    EXPECT_EQ(GetActiveImageRecomposer(), nullptr);
    // Stopping the mode also stops the monitor's recomposer; the test makes no separate call for
    // it.
    Mode().Stop();
    EXPECT_FALSE(monitor.recomposer);
    EXPECT_FALSE(recomposer->AreConditionsActive());
    EXPECT_EQ(test::CountOf(Log(), "Image compositing stopped."), 1);

    // A failing automatic start is logged and automation goes on without composition.
    recomposer->SetLayout(Layout({RecomposerPanel("Oven", 0, "Missing")}));
    // Unlike StartImageRecomposer, the automatic start lets no exception out: it returns false,
    // logs the text of the refusal in quotes and leaves the monitor empty.
    EXPECT_FALSE(AutoStartImageRecomposer(monitor, &document));
    EXPECT_EQ(test::CountOf(Log(), "Image composition auto-start failed. Error:\n'Panel 1 - Oven uses a not "
                                   "existing condition 'Missing'.'"),
              1)
        << Log();
    EXPECT_FALSE(monitor.recomposer);
    document.SetRealtimeSupply(nullptr);
}

// A missing device is no reason to refuse: the start succeeds, logs one line per device and shows
// no box that would hold up an unattended machine.
TEST_F(ImageRecomposerFixture, TheAutomaticStartComposesWithoutADeviceThatIsGone)
{
    // Panels switched by a door input and a P&T preset whose drivers are no longer there.
    ProjectManager& projects = ProjectManager::Instance();
    projects.GetProjectSection("DAQ")->WriteProfileString("Driver", "AcmeDAQ");
    projects.GetProjectSection("PTZ")->WriteProfileString("Driver", "NoSuchHead");
    CRefcountPtr<ImageRecomposer> recomposer(new ImageRecomposer);
    // The conditions are created directly rather than with AddCondition, since port and preset
    // have to be set on the concrete types before they go into the set.
    auto* door = new ActionConditionDAQ("Door");
    door->SetPort("Door");
    recomposer->GetConditionSet()->ConditionSet()->Add(door);
    auto* gate = new ActionConditionPTZ("Gate");
    gate->SetPreset("Gate");
    recomposer->GetConditionSet()->ConditionSet()->Add(gate);
    recomposer->SetLayout(Layout({RecomposerPanel("Oven", 0, "Door"), RecomposerPanel("Yard", 0, "Gate")}));
    ThermoDoc document;
    document.SetRealtimeSupply(new RecomposerTestSupply(recomposer));

    // A connection box would wait for a user nobody is: it is noted and cancelled.
    test::ScriptedClock clock;
    std::vector<std::string> waits;
    // Sixty steps, one for each second of scripted time from 1000 to 60000 ms. Should a box be
    // open at a step, its text is kept for the check below and the box is cancelled, so the test
    // cannot hang.
    for (ULONGLONG at = 1000; at <= 60000; at += 1000)
        clock.At(at,
                 [&]
                 {
                     if (WaitBox* box = WaitBox::GetCurrent())
                     {
                         waits.push_back(box->GetText().GetString());
                         box->Cancel();
                     }
                 });
    RecomposerMonitor& monitor = Mode().GetRecomposerMonitor();
    EXPECT_TRUE(AutoStartImageRecomposer(monitor, &document));
    EXPECT_EQ(std::vector<std::string>{}, waits);
    EXPECT_EQ(static_cast<ImageRecomposer*>(monitor.recomposer), static_cast<ImageRecomposer*>(recomposer));
    EXPECT_EQ(1, test::CountOf(Log(), "Unknown DAQ driver 'AcmeDAQ'."));
    EXPECT_EQ(1, test::CountOf(Log(), "Image composition started without the DAQ device: DAQ initialization failed."));
    EXPECT_EQ(
        1, test::CountOf(Log(), "Image composition started without the P&T device: P&T device initialization failed."))
        << Log();
    EXPECT_EQ(1, test::CountOf(Log(), "Image compositing started."));
    // The composition ends before its supply is taken from the document.
    Mode().Stop();
    document.SetRealtimeSupply(nullptr);
}

// Changes one requirement at a time: a document with a supply, a composed frame, no other setup
// open. The recomposer has the default, disabled layout throughout, so the command does not depend
// on composition being on.
TEST_F(ImageRecomposerFixture, TheSetupCommandIsOnlyWhileLiveFramesAreComposed)
{
    CRefcountPtr<ImageRecomposer> recomposer(new ImageRecomposer);
    EXPECT_EQ(GetActiveImageRecomposer(), nullptr) << "no document";
    ThermoDoc document;
    document.SetRealtimeSupply(new RecomposerTestSupply(recomposer));
    EXPECT_EQ(GetActiveImageRecomposer(), nullptr) << "no frame yet";
    recomposer->Compose(MakeRecomposerFrame({"A"}).frame);
    EXPECT_EQ(GetActiveImageRecomposer(), static_cast<ImageRecomposer*>(recomposer));
    uint64_t ticket = 0;
    ASSERT_TRUE(Mode().BeginStart(ticket));
    EXPECT_EQ(GetActiveImageRecomposer(), nullptr) << "another setup is open";
    // The ticket goes back first, so that the null after ResetOutput comes from the missing source
    // frame and not from the occupied mode.
    Mode().EndStart(ticket);
    recomposer->ResetOutput();
    EXPECT_EQ(GetActiveImageRecomposer(), nullptr);
    document.SetRealtimeSupply(nullptr);
}

// The dialog ---------------------------------------------------------------------------------------

class ImageRecomposerDialogFixture : public ImageRecomposerFixture
{
protected:
    void SetUp() override
    {
        ImageRecomposerFixture::SetUp();
        // Created after the base SetUp, because the constructor reads the project that SetUp
        // opens.
        recomposer = new ImageRecomposer;
        AddCondition(*recomposer, "Door");
        // One stored panel for three cameras, composition off.
        ImageRecomposerLayout layout = Layout({RecomposerPanel("Oven", 1, "")}, 1);
        layout.enabled = false;
        recomposer->SetLayout(layout);
        // Even with composition off, this frame tells the recomposer its three cameras, and the
        // dialog builds its panes from them.
        recomposer->Compose(MakeRecomposerFrame({"A", "B", "C"}).frame);
        // Starts with an empty stored layout, so a test that cancels can prove that nothing was
        // written by finding it still empty.
        Section()->WriteProfileString("Layout", "");
    }
    void TearDown() override
    {
        // Released before the base TearDown unregisters the condition type and closes down the
        // rest.
        recomposer = nullptr;
        ImageRecomposerFixture::TearDown();
    }
    static ImageRecomposerLayoutPage& Page(CWnd& window)
    {
        // The script passes a plain window. The reference cast throws std::bad_cast if some dialog
        // other than the setup dialog came up.
        return *dynamic_cast<ImageRecomposerSetupDialog&>(window).GetLayoutPage();
    }
    static CSpinButtonCtrl& Spin(CWnd& page, UINT id)
    {
        return *dynamic_cast<CSpinButtonCtrl*>(page.GetDlgItem(static_cast<int>(id)));
    }
    static CComboBox& Combo(CWnd& pane, UINT id)
    {
        return *dynamic_cast<CComboBox*>(pane.GetDlgItem(static_cast<int>(id)));
    }
    static int TabCount(CWnd& window)
    {
        return dynamic_cast<CTabCtrl*>(window.GetDlgItem(ImageRecomposerSetupDialog::kTabs))->GetItemCount();
    }

    CRefcountPtr<ImageRecomposer> recomposer;
};

TEST_F(ImageRecomposerDialogFixture, PanesFollowTheCamerasAndOKStoresTheLayout)
{
    test::ModalScript script;
    // Scripted before DoModal, which does not return until the dialog is answered: the callback
    // works on the open dialog, then the dialog is closed with the given button.
    script.Dialog(
        IDOK,
        [&](CWnd& window)
        {
            ImageRecomposerLayoutPage& page = Page(window);
            // Three panes for three cameras, the two added ones for B's neighbours.
            ASSERT_EQ(page.GetPaneCount(), 3);
            int lower = 0, upper = 0;
            Spin(page, ImageRecomposerLayoutPage::kCountSpin).GetRange32(lower, upper);
            // The lower limit is the number of cameras, since every camera needs a panel.
            EXPECT_EQ(lower, 3);
            EXPECT_EQ(upper, 36);
            EXPECT_EQ(page.GetContainer()->GetPaneCaption(page.GetPaneId(0)), CString("Panel 1 - Oven"));
            // The stored panel keeps camera B, index 1. The added panes take the cameras not yet
            // used, so pane 1 gets index 0 and pane 2 index 2.
            EXPECT_EQ(Combo(*page.GetPane(0), ImageRecomposerPanelDialog::kSource).GetCurSel(), 1);
            EXPECT_EQ(Combo(*page.GetPane(1), ImageRecomposerPanelDialog::kSource).GetCurSel(), 0);
            // Only the first pane offers "Clear other panels".
            const auto clearShown = [&](int pane)
            {
                CWnd* check = page.GetPane(pane)->GetDlgItem(ImageRecomposerPanelDialog::kClearOthers);
                // Tests the style bit of the control itself. IsWindowVisible would also depend on
                // whether the parent windows are visible.
                return (check->GetStyle() & WS_VISIBLE) != 0;
            };
            EXPECT_TRUE(clearShown(0));
            EXPECT_FALSE(clearShown(1));
            EXPECT_FALSE(clearShown(2));
            // An empty condition shows item 0 and is stored as the constant-true name.
            CComboBox& condition = Combo(*page.GetPane(0), ImageRecomposerPanelDialog::kCondition);
            // Item 0 stands for the constant-true condition; the conditions of the set follow from
            // item 1, here Door.
            EXPECT_EQ(condition.GetCurSel(), 0);
            CString item;
            condition.GetLBText(1, item);
            EXPECT_EQ(item, CString("Door"));
            // None of the panes can be removed at one pane per camera.
            EXPECT_FALSE(page.GetContainer()->GetPaneStyle(page.GetPaneId(0)) & CRolloutContainer::kPaneRemovable);

            // A fourth pane: every pane becomes removable, down to three.
            EXPECT_FALSE(page.GetDlgItem(ImageRecomposerLayoutPage::kCount)->IsWindowEnabled())
                << "everything but the switch waits for it";
            page.CheckDlgButton(ImageRecomposerLayoutPage::kEnable, BST_CHECKED);
            // CheckDlgButton changes the check mark without sending a click notification, so the
            // handler is called by hand.
            page.OnEnable();
            EXPECT_TRUE(page.GetDlgItem(ImageRecomposerLayoutPage::kCount)->IsWindowEnabled());
            Spin(page, ImageRecomposerLayoutPage::kCountSpin).SetPos32(4);
            ASSERT_EQ(page.GetPaneCount(), 4);
            EXPECT_TRUE(page.GetContainer()->GetPaneStyle(page.GetPaneId(3)) & CRolloutContainer::kPaneRemovable);
            // The fourth pane finds no unused camera left and gets the last one, index 2.
            EXPECT_EQ(Combo(*page.GetPane(3), ImageRecomposerPanelDialog::kSource).GetCurSel(), 2);
            // The message carries the pane's id, not its index; indexes shift when a pane is
            // removed. The count field follows back to 3.
            page.SendMessage(CRolloutContainer::kMsgPaneRemove, static_cast<WPARAM>(page.GetPaneId(3)));
            ASSERT_EQ(page.GetPaneCount(), 3);
            EXPECT_EQ(Spin(page, ImageRecomposerLayoutPage::kCountSpin).GetPos32(), 3);
            EXPECT_EQ(page.GetContainer()->GetPaneCaption(page.GetPaneId(2)), CString("Panel 3"));
            // Sent directly although the panes are not removable at this count: the page itself
            // has to refuse, not just the pane's button.
            page.SendMessage(CRolloutContainer::kMsgPaneRemove, static_cast<WPARAM>(page.GetPaneId(1)));
            EXPECT_EQ(page.GetPaneCount(), 3) << "one pane per camera stays";
            EXPECT_FALSE(page.GetContainer()->GetPaneStyle(page.GetPaneId(0)) & CRolloutContainer::kPaneRemovable);

            // The live image follows at once.
            ImageRecomposerLayout live;
            // Read while the dialog is still open: the edits reach the recomposer before OK is
            // pressed.
            recomposer->GetLayout(live);
            EXPECT_TRUE(live.enabled);
            ASSERT_EQ(live.panels.size(), 3u);
            EXPECT_EQ(live.panels[0].update_condition, CString("_true"));
            EXPECT_EQ(live.panels[2].source_index, 2u);
            ASSERT_TRUE(test::SaveGalleryWindow(window, "korvalis-acquisition-image-composition-layout.png"));
            dynamic_cast<ImageRecomposerSetupDialog&>(window).ShowPage(1);
            ASSERT_TRUE(test::SaveGalleryWindow(window, "korvalis-acquisition-image-composition-conditions.png"));
        });
    {
        // The inner block destroys the dialog before the ticket is checked below.
        ImageRecomposerSetupDialog dialog(recomposer, nullptr);
        EXPECT_EQ(dialog.DoModal(), IDOK);
    }
    EXPECT_TRUE(Mode().CanStart()) << "the ticket went back";
    CRefcountPtr<ImageRecomposer> reread(new ImageRecomposer);
    ImageRecomposerLayout stored;
    reread->GetLayout(stored);
    EXPECT_TRUE(stored.enabled);
    ASSERT_EQ(stored.panels.size(), 3u);
    // Name and source are unchanged, but the condition that was empty is now stored as "_true".
    EXPECT_EQ(stored.panels[0], RecomposerPanel("Oven", 1, "_true"));
}

TEST_F(ImageRecomposerDialogFixture, TestRunLocksTheLayoutAndAMissingConditionKeepsOKRefused)
{
    // One panel for each of the three cameras, so a refusal can only be about the condition and
    // not about an unused camera.
    recomposer->SetLayout(Layout({RecomposerPanel("Oven", 0, "Gone"), RecomposerPanel("", 1), RecomposerPanel("", 2)}));
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd& window)
                  {
                      ImageRecomposerLayoutPage& page = Page(window);
                      // The stored condition the set lacks is added to the list and selected.
                      CComboBox& condition = Combo(*page.GetPane(0), ImageRecomposerPanelDialog::kCondition);
                      CString item;
                      condition.GetLBText(condition.GetCurSel(), item);
                      EXPECT_EQ(item, CString("Gone"));
                      // The test run refuses the layout with the validation text.
                      page.CheckDlgButton(ImageRecomposerLayoutPage::kTestRun, BST_CHECKED);
                      page.OnTestRun();
                      EXPECT_FALSE(recomposer->AreConditionsActive());
                      EXPECT_EQ(TabCount(window), 2);
                      // OK refuses too and the dialog stays.
                      window.SendMessage(WM_COMMAND, IDOK, 0);
                      EXPECT_TRUE(window.IsWindowVisible());
                      // With a condition of the set the test run starts: the layout is locked.
                      condition.SetCurSel(1);
                      // SetCurSel sends no selection notification, so the pane is told by hand.
                      // Item 1 is Door, which exists in the set.
                      page.GetPane(0)->OnChanged();
                      page.CheckDlgButton(ImageRecomposerLayoutPage::kTestRun, BST_CHECKED);
                      page.OnTestRun();
                      EXPECT_TRUE(recomposer->AreConditionsActive());
                      EXPECT_EQ(TabCount(window), 1) << "no conditions tab while the test runs";
                      EXPECT_FALSE(page.GetDlgItem(ImageRecomposerLayoutPage::kCount)->IsWindowEnabled());
                      EXPECT_FALSE(condition.IsWindowEnabled());
                      // The test run's own switch stays enabled, as it is the way to end the run.
                      EXPECT_TRUE(page.GetDlgItem(ImageRecomposerLayoutPage::kTestRun)->IsWindowEnabled());
                      // A condition renamed on the conditions tab is renamed in the panes' lists.
                      recomposer->GetConditionSet()->NotifyFunctionRenamed("Door", "Door2");
                      condition.GetLBText(1, item);
                      EXPECT_EQ(item, CString("Door2"));
                  });
    // Both answers are queued before DoModal because the boxes open from inside the dialog's
    // callback.
    script.MessageBox(IDOK); // the test run's refusal
    script.MessageBox(IDOK); // OK's refusal
    {
        ImageRecomposerSetupDialog dialog(recomposer, nullptr);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    // Request 0 is the dialog; 1 and 2 are the two refusals, in the order they came up.
    ASSERT_EQ(script.Requests().size(), 3u);
    EXPECT_EQ(script.Requests()[1].text, CString("Panel 1 - Oven uses a not existing condition 'Gone'."));
    EXPECT_EQ(script.Requests()[2].text, CString("Panel 1 - Oven uses a not existing condition 'Gone'."));
    // Cancel ends the test run and puts the layout back; nothing was written.
    EXPECT_FALSE(recomposer->AreConditionsActive());
    ImageRecomposerLayout live;
    recomposer->GetLayout(live);
    // Door was selected when the dialog was cancelled; the name from before it opened is back.
    EXPECT_EQ(live.panels[0].update_condition, CString("Gone"));
    EXPECT_TRUE(Section()->GetProfileString("Layout", "").IsEmpty());
}

TEST_F(ImageRecomposerDialogFixture, CancelPutsTheConditionsBackAndWritesNothing)
{
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd& window)
                  {
                      ImageRecomposerLayoutPage& page = Page(window);
                      page.CheckDlgButton(ImageRecomposerLayoutPage::kEnable, BST_CHECKED);
                      page.OnEnable();
                      EXPECT_TRUE(recomposer->IsEnabled()) << "the live image follows";
                      // Removed from the live set itself, so finding Door after Cancel shows that
                      // the dialog restores the conditions as well as the layout.
                      recomposer->GetConditionSet()->ConditionSet()->Remove("Door");
                  });
    {
        ImageRecomposerSetupDialog dialog(recomposer, nullptr);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    EXPECT_FALSE(recomposer->IsEnabled());
    EXPECT_NE(recomposer->GetConditionSet()->ConditionSet()->Find("Door"), nullptr);
    EXPECT_TRUE(Section()->GetProfileString("Layout", "").IsEmpty());
    // The fixture adds Door without saving, so this entry would have text only if the dialog had
    // written it.
    EXPECT_TRUE(Section()->GetProfileString("Conditions", "").IsEmpty());
}

TEST_F(ImageRecomposerDialogFixture, TheDialogClosesAtOnceWithoutATicket)
{
    uint64_t ticket = 0;
    // The test holds the one ticket itself, so the dialog cannot get its own. No script is set up,
    // since DoModal has to return IDCANCEL without waiting for an answer.
    ASSERT_TRUE(Mode().BeginStart(ticket));
    {
        ImageRecomposerSetupDialog dialog(recomposer, nullptr);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    Mode().EndStart(ticket);
}
} // namespace
} // namespace quarnet
