// The automation panel: its panes, the Status pane through a start and a stop (texts, colours,
// collapsible areas, lights, the Stop/Setup button), the caption colours, and the frame tag with
// its controller and pane.

#include "AutomationFixture.h"

#include "afx/MessageBox.h"
#include "afx/SysParams.h"
#include "basalt/DialogEnter.h"
#include "basalt/SettingsProfile.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/RealtimeFactory.h"
#include "kalo/core/Thermo.h"
#include "korvalis/automation/FrameTagController.h"
#include "korvalis/automation/FrameTagStatusDialog.h"
#include "korvalis/automation/ProcessControlPanel.h"
#include "korvalis/automation/ProcessControlPanelStyler.h"
#include "korvalis/automation/ProcessControlStatusDialog.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <string>

using namespace quarnet;
using Status = ProcessControlStatusDialog;

namespace
{
// Gives the tests below short access to the Status pane and the frame tag parts of the fixture's
// panel. Everything goes through pointers the panel hands out, so it is valid between the
// fixture's SetUp, which creates the panel, and its TearDown, which destroys it.
class AutomationPanel : public test::AutomationPanelFixture
{
protected:
    Status& StatusPane() { return *panel.GetStatusPane(); }
    CString Text(int id)
    {
        CString text;
        StatusPane().GetDlgItemText(id, text);
        return text;
    }
    // Reads the control's own WS_VISIBLE bit, not whether it can be seen on screen, so a hidden
    // parent does not change the answer. The id must exist in the pane, as the pointer is used
    // unchecked.
    bool Shown(int id) { return (StatusPane().GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; }
    FrameTagController& Tags() { return *panel.GetFrameTagController(); }
    CString LinkText()
    {
        CString text;
        panel.GetFrameTagPane()->GetLink().GetWindowText(text);
        return text;
    }
};

// Passes a new frame through the controller and hands the same frame back, so a tag stamped into
// it can be read from its message text.
CRefcountPtr<CThermo> Receive(FrameTagController& tags)
{
    CRefcountPtr<CThermo> frame = CThermo::Create();
    tags.OnFrameReceived(nullptr, frame);
    return frame;
}
} // namespace

TEST_F(AutomationPanel, PanesComeInOrderAndOnlyStatusShowsWhileStopped)
{
    // Pane ids in display order, which is not numeric order: index 1 holds id 3, "Alarms and
    // Signals". The titles below are matched by index, so both arrays must change together.
    const int ids[] = {1, 3, 4, 2, 6, 7, 5};
    const char* titles[] = {"Status",         "Alarms and Signals", "Measurement Outputs", "Frame Tag",
                            "Image Recorder", "Trend Recorder",     "Conditions"};
    // An assert rather than an expect, because the loop asks for panes 0 to 6 and needs them to
    // exist.
    ASSERT_EQ(7, panel.GetPaneCount());
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(ids[i], panel.GetPaneId(i));
        EXPECT_EQ(CString(titles[i]), panel.GetPaneCaption(ids[i]));
        EXPECT_EQ(ids[i] == 1, panel.IsPaneShown(ids[i]) != FALSE) << ids[i];
    }
    // Status is still shown here, so hiding that one pane is enough to turn the answer to true
    // below.
    EXPECT_FALSE(panel.AreAllPanesHidden());
    panel.ShowPane(1, FALSE);
    EXPECT_TRUE(panel.AreAllPanesHidden());
}

TEST_F(AutomationPanel, StartAndStopChangeTheStatusPane)
{
    // The running state is 0 while stopped and 1 after a start. The same button reads "Setup" in
    // the first state and "Stop" in the second.
    EXPECT_EQ(0, StatusPane().GetRunningState());
    EXPECT_EQ(CString("Setup"), Text(Status::kStopSetup));
    EXPECT_EQ(CString("Image acquisition is not running."), Text(Status::kAcquisitionRate));
    EXPECT_FALSE(StatusPane().GetCollapser().IsAreaShown("running_controls"));
    EXPECT_TRUE(Shown(Status::kSystemLight));
    EXPECT_TRUE(Shown(Status::kStopSetup));
    EXPECT_EQ(Status::kIconOk, StatusPane().GetLightIcon(Status::kSystemLight));
    EXPECT_TRUE(test::SaveGalleryWindow(parent, "korvalis-automation-panel-stopped.png"));

    // The user collapsed Status: a start shows it but leaves it collapsed.
    panel.ExpandPane(1, FALSE);
    // The collapse is also reported as the panel's notification, since the start below has to
    // respect the user's choice and not merely show the pane.
    panel.OnPaneExpanded(1, false);
    StartMode();
    EXPECT_EQ(1, StatusPane().GetRunningState());
    EXPECT_EQ(CString("Stop"), Text(Status::kStopSetup));
    EXPECT_EQ(CString("Running"), Text(Status::kRunningState));
    EXPECT_EQ(0xFFFFFFu, StatusPane().GetStyle(Status::kRunningState).textColor);
    EXPECT_EQ(Status::kOkBack, StatusPane().GetStyle(Status::kRunningState).background);
    EXPECT_TRUE(panel.IsPaneShown(1));
    EXPECT_FALSE(panel.IsPaneExpanded(1));
    EXPECT_TRUE(panel.IsPaneShown(ProcessControlPanel::paneFrameTag)) << "the frame tag shows while running";
    // Without a DAQ or P&T lease their areas stay hidden and their texts empty.
    EXPECT_TRUE(StatusPane().GetCollapser().IsAreaShown("running_controls"));
    EXPECT_FALSE(StatusPane().GetCollapser().IsAreaShown("daq_status"));
    EXPECT_FALSE(StatusPane().GetCollapser().IsAreaShown("ptz_status"));
    // The control's visibility and its text are checked separately: hiding an area would not by
    // itself prove that an old status text was cleared.
    EXPECT_FALSE(Shown(Status::kDAQStatus));
    EXPECT_EQ(CString(), Text(Status::kDAQStatus));
    EXPECT_EQ(CString(), Text(Status::kPTZStatus));

    // Stopped through the button, expanded by the user and started again: expanded.
    StatusPane().OnStopSetup();
    EXPECT_FALSE(Mode().IsRunning());
    EXPECT_EQ(CString("Setup"), Text(Status::kStopSetup));
    EXPECT_EQ(CString("Stopped"), Text(Status::kRunningState));
    EXPECT_FALSE(panel.IsPaneShown(ProcessControlPanel::paneFrameTag));
    // Just the notification is sent here, without ExpandPane. The pane was collapsed until now, so
    // its expanded state after the next start must come from this report.
    panel.OnPaneExpanded(1, true);
    StartMode();
    EXPECT_TRUE(panel.IsPaneExpanded(1));
    EXPECT_TRUE(test::SaveGalleryWindow(parent, "korvalis-automation-panel-running.png"));
}

TEST_F(AutomationPanel, ALeasedDAQDeviceShowsItsStatus)
{
    // The device is described in the master's DAQ section before it is created. Status "3" makes
    // the simulated device begin as recovering, which the first refresh has to show.
    CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetMasterSection("DAQ");
    section->WriteProfileString("Driver", "Simulated");
    section->WriteProfileString("Device", "PanelDAQ");
    section->WriteProfileString("Status", "3");
    CRefcountPtr<DAQDevicePool> daq;
    // The test takes the lease itself and keeps it in daq, so it can change the simulated status
    // and later give the lease back while the mode still runs.
    ASSERT_TRUE(Mode().TryCreateDAQDevice(daq));
    StartMode();
    // Refreshes directly, so the check need not wait for the timer.
    StatusPane().RefreshDevices();
    EXPECT_TRUE(StatusPane().GetCollapser().IsAreaShown("daq_status"));
    EXPECT_EQ(CString("DAQ recovering"), Text(Status::kDAQStatus));
    EXPECT_EQ(Status::kFailedBack, StatusPane().GetStyle(Status::kDAQStatus).background);
    // The pane follows the device on its timer.
    daq->SetSimulatedStatus(2);
    // Sending the timer message runs the pane's handler before the call returns, so no message
    // loop or waiting is needed. Status 2 now reads "DAQ not ready".
    StatusPane().SendMessage(WM_TIMER, Status::kRefreshTimer, 0);
    EXPECT_EQ(CString("DAQ not ready"), Text(Status::kDAQStatus));
    EXPECT_EQ(Status::kNotReadyBack, StatusPane().GetStyle(Status::kDAQStatus).background);
    // The lease given back: the area goes.
    Mode().ReleaseDAQDevice(daq);
    StatusPane().SendMessage(WM_TIMER, Status::kRefreshTimer, 0);
    EXPECT_FALSE(StatusPane().GetCollapser().IsAreaShown("daq_status"));
    EXPECT_EQ(CString(), Text(Status::kDAQStatus));
    // The driver factory keeps simulated devices after their lease ends. Freeing them keeps this
    // one, with its changed status, from reaching a later test.
    RealtimeFactory::Instance().FreeDAQDeviceCache();
}

TEST_F(AutomationPanel, TheButtonOpensTheSetupWhenStopped)
{
    test::ModalScript script;
    // Answers the setup dialog with Cancel as soon as it opens. The script also records the
    // request, whose template id shows which dialog the button opened.
    script.Dialog(IDCANCEL);
    StatusPane().OnStopSetup();
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_EQ(static_cast<UINT>(ProcessControlSetupDialog::IDD), script.Requests()[0].templateId);
    // While a setup editor holds the ticket the button cannot open another.
    uint64_t ticket = 0;
    // BeginStart takes the ticket that a start or a setup editor holds. Opening the setup is
    // refused meanwhile although automation is not running, and EndStart must return the same
    // ticket.
    ASSERT_TRUE(Mode().BeginStart(ticket));
    EXPECT_FALSE(CanOpenAutomationSetup());
    StatusPane().OnStopSetup(); // nothing scripted: nothing asked
    Mode().EndStart(ticket);
}

TEST_F(AutomationPanel, HealthAndAlarmLightTheirLights)
{
    StartMode();
    // The state is set in the mode and the pane's handler is then called directly, so the light is
    // checked without relying on how the event reaches the pane.
    Mode().SetHealthFailure(true);
    StatusPane().OnHealthChanged(Mode(), true);
    EXPECT_EQ(Status::kIconFailure, StatusPane().GetLightIcon(Status::kSystemLight));
    // A health failure belongs to the system light alone; the process light changes with the alarm
    // state below.
    EXPECT_EQ(Status::kIconOk, StatusPane().GetLightIcon(Status::kProcessLight));
    Mode().SetAlarmState(true);
    StatusPane().OnAlarmStateChanged(Mode(), true);
    EXPECT_EQ(Status::kIconFailure, StatusPane().GetLightIcon(Status::kProcessLight));
    Mode().SetHealthFailure(false);
    Mode().SetAlarmState(false);
    StatusPane().OnHealthChanged(Mode(), false);
    EXPECT_EQ(Status::kIconOk, StatusPane().GetLightIcon(Status::kSystemLight));
}

TEST(AutomationPanelStyles, DeviceStatusTextsAndColours)
{
    struct Case
    {
        int status;
        const char* text;
        COLORREF background;
    };
    // Colours are COLORREF values with red in the lowest byte, so 0x4040C1 is red C1, green 40,
    // blue 40. Recovering and failed share that background. Values outside 0 to 5, here 6 and -1,
    // give no text and the "not ready" background.
    const Case cases[] = {{0, "DAQ OK", 0x757D52},
                          {1, "DAQ not ready", 0xAB5959},
                          {2, "DAQ not ready", 0xAB5959},
                          {3, "DAQ recovering", 0x4040C1},
                          {4, "DAQ recovering", 0x4040C1},
                          {5, "DAQ failed", 0x4040C1},
                          {6, "", 0xAB5959},
                          {-1, "", 0xAB5959}};
    for (const Case& c : cases)
    {
        const StatusTextStyle style = Status::DAQStyle(true, c.status);
        EXPECT_EQ(CString(c.text), style.text) << c.status;
        EXPECT_EQ(c.background, style.background) << c.status;
        EXPECT_EQ(0xFFFFFFu, style.textColor) << c.status;
    }
    // With the first argument false the status is ignored: 0 would otherwise read "DAQ OK", but
    // the style has no text and takes the system's button colours.
    const StatusTextStyle unused = Status::DAQStyle(false, 0);
    EXPECT_EQ(CString(), unused.text);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), unused.background);
    EXPECT_EQ(GetSysColor(COLOR_BTNTEXT), unused.textColor);
    EXPECT_EQ(CString("P&T OK"), Status::PTZStyle(true, 0).text);
    EXPECT_EQ(0x757D52u, Status::PTZStyle(true, 0).background);
    // P&T numbers its states differently from DAQ: 2 means failed here but "not ready" there.
    EXPECT_EQ(CString("P&T failed"), Status::PTZStyle(true, 2).text);
    EXPECT_EQ(0x4040C1u, Status::PTZStyle(true, 2).background);
    EXPECT_EQ(CString(), Status::PTZStyle(false, 2).text);
}

TEST(AutomationPanelStyles, CaptionsAreRedOnAlarmAndFadeWhenNotLive)
{
    // The first argument is the alarm, the second whether the program is live. The two live
    // colours equal the OK and failed backgrounds of the Status pane.
    EXPECT_EQ(0x757D52u, ProcessControlPanelStyler::CaptionColor(false, true));
    EXPECT_EQ(0x4040C1u, ProcessControlPanelStyler::CaptionColor(true, true));
    // Each channel c × 0.5 + 96.
    EXPECT_EQ(RGB(0x52 / 2 + 96, 0x7D * 0.5 + 96, 0x75 * 0.5 + 96),
              ProcessControlPanelStyler::CaptionColor(false, false));
    // Worked through: red 193 × 0.5 + 96 = 192.5, cut to 192, and green and blue 64 / 2 + 96 =
    // 128, giving a pale red.
    EXPECT_EQ(RGB(0xC1 * 0.5 + 96, 0x40 / 2 + 96, 0x40 / 2 + 96), ProcessControlPanelStyler::CaptionColor(true, false));
    // Without a program in realtime mode nothing is live: the panel's captions are faded green-grey.
    CRefcountPtr<ProcessControlPanelStyler> styler(new ProcessControlPanelStyler(nullptr, nullptr));
    EXPECT_FALSE(IsLiveRealtime());
    EXPECT_EQ(ProcessControlPanelStyler::CaptionColor(false, false), styler->GetColor(0));
}

// ---- frame tag

TEST_F(AutomationPanel, TagsAreStampedOnlyWhileRunningAndNotWhenEmpty)
{
    FrameTagController& tags = Tags();
    EXPECT_EQ(CString(), tags.GetTag());
    EXPECT_EQ(CString("No frame tag"), LinkText());

    // Setting the tag updates the link at once, even while stopped; running decides just whether
    // frames are stamped.
    tags.SetTag("north wall");
    EXPECT_EQ(CString("north wall"), LinkText());
    EXPECT_EQ(CString(), Receive(tags)->GetMessageText()) << "outside automation nothing is stamped";
    StartMode();
    EXPECT_EQ(CString("north wall"), Receive(tags)->GetMessageText());

    // An empty tag leaves frames alone: a tag the frame already has stays.
    tags.SetTag("");
    CRefcountPtr<CThermo> frame = CThermo::Create();
    frame->SetMessageText("from the camera");
    tags.OnFrameReceived(nullptr, frame);
    EXPECT_EQ(CString("from the camera"), frame->GetMessageText());

    // Blanks are stamped as they are but shown as no tag.
    tags.SetTag("   ");
    EXPECT_EQ(CString("   "), Receive(tags)->GetMessageText());
    EXPECT_EQ(CString("No frame tag"), LinkText());
    EXPECT_EQ(CString("No frame tag"), panel.GetFrameTagPane()->GetLink().GetTipText());

    // A very long tag is kept whole; frames carry as much of it as their message holds.
    const CString longTag(std::string(10000, 'x').c_str());
    tags.SetTag(longTag);
    // The cut is exercised only while kMessageSize - 1 is below 10000; with a larger message, Left
    // would return the whole tag.
    EXPECT_EQ(longTag.Left(CThermo::kMessageSize - 1), Receive(tags)->GetMessageText());
    EXPECT_EQ(longTag, LinkText());
    // SetTag has already written the full text to the project's section, without a Save.
    EXPECT_EQ(longTag, ProjectManager::Instance().GetProjectSection("FrameTag")->GetProfileString("FrameTag", ""));
}

TEST_F(AutomationPanel, ClickingTheTagEditsItAndDiscardingRestoresIt)
{
    FrameTagController& tags = Tags();
    tags.SetTag("line 1");
    ASSERT_TRUE(ProjectManager::Instance().Save());
    {
        test::ModalScript script;
        script.Dialog(IDOK, [](CWnd& entry) { entry.SetDlgItemText(CDialogEnter::kEditId, " line 2 "); });
        // Following the link runs the scripted entry dialog before it returns, so the new tag can
        // be checked right after. The false result means that no address was opened.
        EXPECT_FALSE(panel.GetFrameTagPane()->GetLink().GotoURL()) << "the link goes nowhere";
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ(CString(" line 2 "), tags.GetTag()) << "kept as entered";
        EXPECT_EQ(CString("line 2"), LinkText());
        EXPECT_TRUE(ProjectManager::Instance().IsModified());
        // Cancel keeps the tag.
        script.Dialog(IDCANCEL, [](CWnd& entry) { entry.SetDlgItemText(CDialogEnter::kEditId, "other"); });
        panel.GetFrameTagPane()->EditTag();
        EXPECT_EQ(CString(" line 2 "), tags.GetTag());
    }
    EXPECT_TRUE(ProjectManager::Instance().DiscardChanges());
    // The test does not set the tag again: discarding the project's changes must itself bring the
    // controller and the link back to the saved text.
    EXPECT_EQ(CString("line 1"), tags.GetTag());
    EXPECT_EQ(CString("line 1"), LinkText());
}

TEST_F(AutomationPanel, TheFrameTagPaneTakesOneControllerOnly)
{
    // The panel has already created this pane with its controller, so a second Create must be
    // refused, even with the same controller.
    EXPECT_FALSE(panel.GetFrameTagPane()->Create(panel.GetFrameTagController(), &panel));
    // Zeroed first, so the 20000 below can come only from the pane's answer. That also shows the
    // pane still handles messages after the refused Create.
    MINMAXINFO info{};
    panel.GetFrameTagPane()->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(20000, info.ptMaxTrackSize.x);
}
