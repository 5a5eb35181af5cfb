// The "General" page of the automation setup: the health output list with its in-use marks and a
// stored output the device no longer has, the watchdog controls with and without the device's
// watchdog, the switch capacities in display units, Commit into the project and Apply that starts
// the health monitors.
#include "korvalis/automation/ProcessControlGeneralSetupDialog.h"

#include "AutomationFixture.h"
#include "afx/Controls.h"
#include "basalt/DoubleSpinButtonCtrl.h"
#include "basalt/SettingsProfile.h"
#include "feedcore/RealtimeFactory.h"
#include "korvalis/automation/HealthMonitors.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
using Dialog = ProcessControlSetupDialog;
using General = ProcessControlGeneralSetupDialog;

// An alarm page that uses the digital outputs given.
class GeneralPageOutputUser : public ProcessControlSetupPage
{
public:
    // Takes the template of the alarm page, so it can stand in that page's place in the dialog.
    GeneralPageOutputUser(Dialog* owner, std::vector<CString> digital)
        : ProcessControlSetupPage(owner, Dialog::GetPageTemplate(Dialog::pageAlarmActuators)),
          m_digital(std::move(digital))
    {
    }
    CString GetTitle() override { return Dialog::GetDefaultTitle(Dialog::pageAlarmActuators); }
    void Apply(ProcessControlSession&) override {}
    bool IsModified() override { return false; }
    bool Commit() override { return true; }
    void OnPageNotification(int code, void* data) override
    {
        // Only for this code is data an OutputUseMap, so the code is checked before the cast. The
        // map is shared by the pages and each adds its own uses; a name not yet in it starts at 0.
        if (code == notifyDigitalOutputs)
            for (const CString& name : m_digital)
                ++(*static_cast<OutputUseMap*>(data))[name];
    }

private:
    std::vector<CString> m_digital;
};

class GeneralPageFixture : public test::AutomationFixture
{
protected:
    void TearDown() override
    {
        // The base class finishes first, and only then is the cached device freed. The next test
        // then builds its device from its own DAQ lines and not from this project's.
        test::AutomationFixture::TearDown();
        RealtimeFactory::Instance().FreeDAQDeviceCache();
    }
    void Project(const std::string& lines)
    {
        const std::string folder = m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects";
        std::filesystem::create_directories(folder);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before OpenProject reads it.
        std::ofstream(folder + "/Plant.pproj") << "; settings profile 1\nProject\\MasterProject=\n" << lines << "\n";
        CString error;
        ProjectManager::Instance().OpenProject("Plant", &error);
        ASSERT_TRUE(error.IsEmpty()) << error.GetString();
    }
    // Runs the setup dialog on the General page; act works on it, then the dialog is cancelled.
    static void RunPage(std::function<void(Dialog&, General&)> act)
    {
        // The script must exist before DoModal, which would otherwise wait for a user.
        test::ModalScript script;
        script.Dialog(IDCANCEL,
                      [act](CWnd& window)
                      {
                          auto& dialog = static_cast<Dialog&>(window);
                          auto* page = static_cast<General*>(dialog.GetPage(Dialog::pageGeneral));
                          // The page is selected before act runs, so act finds it as a user who
                          // opened it would.
                          dialog.SelectPage(page);
                          act(dialog, *page);
                      });
        Dialog dialog;
        dialog.DoModal();
    }
    static std::vector<CString> Entries(General& page)
    {
        auto* list = static_cast<CComboBox*>(page.GetDlgItem(General::kHealthOutput));
        std::vector<CString> entries;
        for (int i = 0; i < list->GetCount(); ++i)
        {
            CString text;
            list->GetLBText(i, text);
            entries.push_back(text);
        }
        return entries;
    }
    static int Selected(General& page)
    {
        return static_cast<CComboBox*>(page.GetDlgItem(General::kHealthOutput))->GetCurSel();
    }
    static void Choose(General& page, int index)
    {
        auto* list = static_cast<CComboBox*>(page.GetDlgItem(General::kHealthOutput));
        list->SetCurSel(index);
        // SetCurSel sends no notification by itself, so the message that a user's choice would
        // cause is sent here.
        page.SendMessage(WM_COMMAND, MAKEWPARAM(General::kHealthOutput, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(list->GetSafeHwnd()));
    }
    static bool Enabled(General& page, UINT id) { return page.GetDlgItem(static_cast<int>(id))->IsWindowEnabled(); }
    // The default "(none)" tells a missing key from one stored empty.
    static CString Health(const char* key) { return Section("Health")->GetProfileString(key, "(none)"); }
    static CRefcountPtr<SettingsProfile> Section(const char* name)
    {
        return ProjectManager::Instance().GetProjectSection(name);
    }
};

// Two digital outputs and an analog one, which must not appear in the health list. The device has
// no watchdog unless a test adds that line.
const char kGeneralDAQ[] = "DAQ\\Driver=Simulated\nDAQ\\Outputs=DO1:digital;DO2:digital;AO1:analog:0:10\n";

TEST_F(GeneralPageFixture, WithoutHealthSettingsTheDefaultsShow)
{
    Project(std::string(kGeneralDAQ) + "DAQ\\Watchdog=1");
    RunPage(
        [](Dialog&, General& page)
        {
            EXPECT_EQ(CString("General"), page.GetTitle());
            // The first entry, "---", stands for no output and reads back as an empty name.
            EXPECT_EQ((std::vector<CString>{"---", "DO1", "DO2"}), Entries(page));
            EXPECT_EQ(0, Selected(page));
            EXPECT_EQ(BST_UNCHECKED, page.IsDlgButtonChecked(General::kEnableWatchdog));
            EXPECT_TRUE(Enabled(page, General::kEnableWatchdog));
            EXPECT_FALSE(Enabled(page, General::kTimeout)) << "only while the watchdog is ticked";
            EXPECT_EQ(1.0, page.GetTimeoutSpin().GetPosition());
            EXPECT_FALSE(page.IsModified());
            const HealthSettings shown = page.ReadControls();
            EXPECT_TRUE(shown.outputName.IsEmpty());
            EXPECT_FALSE(shown.watchdogEnabled);
        });
}

TEST_F(GeneralPageFixture, ADeviceWithoutWatchdogDisablesAndClearsItsControls)
{
    // The project asks for a watchdog that the device lacks. The box shows unticked and reads as
    // off, but the stored timeout of 4 is still shown.
    Project(std::string(kGeneralDAQ) + "Health\\EnableDAQWatchdog=1\nHealth\\DAQWatchdogTimeoutS=4");
    RunPage(
        [](Dialog&, General& page)
        {
            EXPECT_EQ(BST_UNCHECKED, page.IsDlgButtonChecked(General::kEnableWatchdog));
            for (UINT id : {General::kEnableWatchdog, General::kTimeoutUnit, General::kWatchdogHint, General::kTimeout,
                            General::kTimeoutSpin})
                EXPECT_FALSE(Enabled(page, id)) << id;
            EXPECT_EQ(4.0, page.GetTimeoutSpin().GetPosition());
            EXPECT_FALSE(page.ReadControls().watchdogEnabled);
        });
}

TEST_F(GeneralPageFixture, OutputsInUseAreMarkedAndAVanishedOutputStaysLast)
{
    // DX is not among the device's outputs. It is listed all the same, so that opening the page
    // does not lose the stored choice.
    Project(std::string(kGeneralDAQ) + "Health\\SysHealthDO=DX");
    // The factory is set before RunPage, because the dialog makes its pages from it.
    Dialog::SetPageFactory(Dialog::pageAlarmActuators, [](Dialog* owner)
                           { return std::make_unique<GeneralPageOutputUser>(owner, std::vector<CString>{"DO2"}); });
    RunPage(
        [](Dialog& dialog, General& page)
        {
            EXPECT_EQ((std::vector<CString>{"---", "DO1", "DO2 (in use)", "DX"}), Entries(page));
            // Index 3 is DX, after "---", DO1 and the marked DO2.
            EXPECT_EQ(3, Selected(page));
            EXPECT_EQ(CString("DX"), page.ReadControls().outputName);

            Choose(page, 2);
            EXPECT_TRUE(page.IsModified());
            EXPECT_EQ(CString("DO2"), page.ReadControls().outputName) << "the marking is not part of the name";
            // The page reports its own output to the others.
            OutputUseMap uses;
            dialog.BroadcastToPages(nullptr, ProcessControlSetupPage::notifyDigitalOutputs, &uses);
            // One use comes from the alarm page and one from this page, which has just chosen DO2.
            EXPECT_EQ(2, uses["DO2"]);
            ASSERT_TRUE(page.Commit());
            EXPECT_FALSE(page.IsModified());
            EXPECT_EQ(CString("DO2"), Health("SysHealthDO"));
            EXPECT_EQ(CString("0"), Health("EnableDAQWatchdog"));

            // A later visit keeps the choice and refills the list.
            page.RefreshDevice();
            // DX was listed only because it was the stored output. With DO2 committed it drops
            // out, and DO2 is marked once for the other page's use.
            EXPECT_EQ((std::vector<CString>{"---", "DO1", "DO2 (in use)"}), Entries(page));
            EXPECT_EQ(2, Selected(page));
            Choose(page, 0);
            EXPECT_TRUE(page.ReadControls().outputName.IsEmpty());
            page.Commit();
            // Read back from the project: choosing "---" clears the stored name.
            EXPECT_TRUE(LoadHealthSettings(Section("Health")).outputName.IsEmpty());
        });
}

TEST_F(GeneralPageFixture, ApplyWithTheWatchdogOffStartsTheMonitorsWithTimeoutZero)
{
    // The project stores the watchdog as on with 3 seconds, and no capacity for the second spin,
    // which therefore shows 0.
    Project(
        std::string(kGeneralDAQ) +
        "DAQ\\Watchdog=1\nHealth\\SysHealthDO=DO1\nHealth\\EnableDAQWatchdog=1\nHealth\\DAQWatchdogTimeoutS=3\n"
        "ThermoProbeGlobalParams\\SwitchCapacity_Temperature=2\nThermoProbeGlobalParams\\SwitchCapacity_Percent=1.5");
    RunPage(
        [](Dialog& dialog, General& page)
        {
            EXPECT_EQ(BST_CHECKED, page.IsDlgButtonChecked(General::kEnableWatchdog));
            EXPECT_TRUE(Enabled(page, General::kTimeout));
            EXPECT_EQ(3.0, page.GetTimeoutSpin().GetPosition());
            // A difference must not take the zero offset that a temperature gets when its unit is
            // converted, so 2 stays 2.
            EXPECT_DOUBLE_EQ(2.0, page.GetCapacitySpin(0).GetPosition()) << "a difference of temperatures";
            EXPECT_DOUBLE_EQ(0.0, page.GetCapacitySpin(1).GetPosition());
            EXPECT_DOUBLE_EQ(1.5, page.GetCapacitySpin(2).GetPosition());
            CString unit;
            page.GetDlgItemText(General::kRelAreaCapacityUnit, unit);
            // The two bytes are the UTF-8 form of the middle dot.
            EXPECT_EQ(CString("%\xC2\xB7s"), unit);
            page.GetDlgItemText(General::kAreaCapacityUnit, unit);
            EXPECT_EQ(CString("\xC2\xB7s"), unit);
            EXPECT_TRUE(test::SaveGalleryWindow(dialog, "korvalis-automation-general-page.png"));

            page.CheckDlgButton(General::kEnableWatchdog, BST_UNCHECKED);
            page.SendMessage(WM_COMMAND, MAKEWPARAM(General::kEnableWatchdog, BN_CLICKED),
                             reinterpret_cast<LPARAM>(page.GetDlgItem(General::kEnableWatchdog)->GetSafeHwnd()));
            EXPECT_TRUE(page.IsModified());
            EXPECT_FALSE(Enabled(page, General::kTimeout));
            // One capacity is entered as text and the other through its spin control. Both must
            // reach the project at Commit.
            page.SetDlgItemText(General::kAreaCapacity, "12");
            page.GetCapacitySpin(2).SetPosition(0.25);

            // Apply runs before Commit, while the project still has the watchdog on. The timeout
            // of 0 below shows that it takes the values of the controls.
            page.Apply(*dialog.GetSession());
            HealthMonitors& health = ProcessControlMode::Instance().GetHealthMonitors();
            ASSERT_TRUE(health.IsRunning());
            ASSERT_NE(nullptr, health.GetWatchdogKeeper());
            EXPECT_EQ(0, health.GetWatchdogKeeper()->GetTimeout());
            EXPECT_NE(nullptr, health.GetHealthOutput());

            ASSERT_TRUE(page.Commit());
            EXPECT_EQ(CString("0"), Health("EnableDAQWatchdog"));
            // The timeout is kept although the watchdog is off, so ticking the box later brings
            // the 3 seconds back.
            EXPECT_EQ(3.0, Section("Health")->GetProfileDouble("DAQWatchdogTimeoutS", 0));
            CRefcountPtr<SettingsProfile> capacities = Section("ThermoProbeGlobalParams");
            // The untouched capacity comes through reading, display and saving without a change.
            EXPECT_DOUBLE_EQ(2.0, capacities->GetProfileDouble("SwitchCapacity_Temperature", 0));
            EXPECT_DOUBLE_EQ(12.0, capacities->GetProfileDouble("SwitchCapacity_Number", 0));
            EXPECT_DOUBLE_EQ(0.25, capacities->GetProfileDouble("SwitchCapacity_Percent", 0));
            // The monitors belong to the process-wide mode and outlive the dialog. They are
            // stopped and let go of the device here, before TearDown frees the device cache.
            health.Stop();
            health.ReleaseDevice();
        });
}
} // namespace
} // namespace quarnet
