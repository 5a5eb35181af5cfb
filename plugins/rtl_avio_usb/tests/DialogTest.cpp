// The camera control window and the command console: focus timers, automatic focus, modes,
// ranges, window placement and raw commands.
#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "basalt/WindowLayer.h"
#include "rtl_avio_usb/RUSBCommandsDialog.h"
#include "rtl_avio_usb/RUSBDevice.h"
#include "rtl_avio_usb/RUSBDeviceDialog.h"
#include "rtl_avio_usb/RealtimeNecAvioR.h"
#include "rtl_avio_usb/SourceFactoryNecAvioR.h"
#include "rtl_avio_usb/tests/SimulatedCamera.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarnet
{
namespace
{
class WindowEnvironment : public testing::Environment
{
public:
    void SetUp() override { InstallBasaltIntoWindowLayer(); } // dialogs translate their texts
};
// The variable exists only so that the registration runs during static initialization, before the
// tests start. GoogleTest takes ownership of the environment, so nothing here may delete it.
[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new WindowEnvironment);

using Strings = std::vector<std::string>;

// A connected, started source and its control window.
class ControlWindow : public test::CameraTest
{
protected:
    // Connects, starts and opens in that order, then lets the window's first messages run and
    // clears both logs, so tests see only their own commands and events. A failed ASSERT leaves
    // this function but not the calling test.
    void Open(int mode = 1)
    {
        ASSERT_EQ(source.Connect({}, 0), 1);
        ASSERT_EQ(source.Start(&buffer), 1);
        ASSERT_NE(source.OpenControlWindow(nullptr, mode), nullptr);
        window = source.GetControlWindow();
        ASSERT_NE(window, nullptr);
        afx::PumpPending();
        Sent();
        buffer.events.clear();
    }
    // Moves the simulated clock and then handles the messages that have become due, so timers fire
    // without real waiting.
    void Advance(ULONGLONG ms)
    {
        m_clock.Advance(ms);
        afx::PumpPending();
    }
    CString FocusText() const
    {
        CString text;
        window->GetDlgItemText(RUSBDeviceDialog::kFocusEditId, text);
        return text;
    }
    // Sends the parent the notice a real click would produce. SendMessage returns only once it has
    // been handled, so results can be checked at once.
    void Click(UINT id)
    {
        window->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                            reinterpret_cast<LPARAM>(window->GetDlgItem(id)->m_hWnd));
    }
    // SetCurSel raises no CBN_SELCHANGE of its own, so the notice has to be sent by hand.
    void Select(UINT id, int item)
    {
        auto* list = static_cast<CComboBox*>(window->GetDlgItem(id));
        list->SetCurSel(item);
        window->SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list->m_hWnd));
    }
    static size_t Count(const Strings& log, const std::string& command)
    {
        return static_cast<size_t>(std::count(log.begin(), log.end(), command));
    }

    // Members are destroyed in reverse order, so the source goes before the buffer, the factory
    // and the application it works with. Keep it declared after them.
    CWinApp m_app{"Korvalis"}; // window placements live in its profile
    CSourceFactoryNecAvioR factory;
    test::CollectingBuffer buffer;
    CRealtimeNecAvioR source{&factory};
    // Borrowed from the source and set only by Open(); it must not be used after
    // CloseControlWindow().
    RUSBDeviceDialog* window = nullptr;
};

TEST_F(ControlWindow, ShowsTheCameraAndSpinningSendsOneFocusCommandAfterAPause)
{
    Open();
    CString title;
    window->GetWindowText(title);
    EXPECT_STREQ(title, "R300 - R300-0042");
    EXPECT_STREQ(FocusText(), "512");
    auto* modes = static_cast<CComboBox*>(window->GetDlgItem(RUSBDeviceDialog::kModeId));
    EXPECT_EQ(modes->GetCount(), 1);
    EXPECT_EQ(modes->GetCurSel(), 0);
    EXPECT_EQ(static_cast<CComboBox*>(window->GetDlgItem(RUSBDeviceDialog::kRangeId))->GetCount(), 2);
    EXPECT_TRUE(test::SaveGalleryWindow(*window, "rtl_avio_usb_control_window.png"));

    auto* spin = static_cast<CSpinButtonCtrl*>(window->GetDlgItem(RUSBDeviceDialog::kFocusSpinId));
    // Each change comes 90 ms after the last and starts the wait anew. At the check below 450 ms
    // have passed since the first change but only 90 since the last, so 560 has not been sent yet.
    for (int position : {520, 530, 540, 550, 560})
    {
        spin->SetPos32(position); // the edit follows and reports its change
        Advance(90);
    }
    EXPECT_EQ(Count(Sent(), "FCUS 560"), 0u);
    Advance(500);
    EXPECT_EQ(Sent(), Strings{"FCUS 560"});
    EXPECT_EQ(buffer.events, std::vector<int32_t>{0});
    // The camera's own position shows two seconds later.
    test::Camera().SetReply("RSTS 6", "555");
    // Stops one millisecond short of the two seconds, which pins the delay from both sides
    // together with the next step.
    Advance(1999);
    EXPECT_STREQ(FocusText(), "560");
    Advance(1);
    EXPECT_STREQ(FocusText(), "555");
    EXPECT_EQ(Sent(), Strings{"RSTS 6"}); // reading the position sends no focus command
}

TEST_F(ControlWindow, AutomaticFocusShowsThePositionASecondLater)
{
    Open();
    Click(RUSBDeviceDialog::kAutoFocusId);
    EXPECT_EQ(Sent(), Strings{"SAFC"});
    Advance(999);
    EXPECT_STREQ(FocusText(), "512");
    // The event waits for the position to be read; the click alone does not raise it.
    EXPECT_TRUE(buffer.events.empty());
    Advance(1);
    EXPECT_STREQ(FocusText(), "300");
    EXPECT_EQ(buffer.events, std::vector<int32_t>{0});
    Click(RUSBDeviceDialog::kNucId);
    // RSTS 6 belongs to the position read at the one-second mark; only FRZE and RUNS come from
    // this click.
    EXPECT_EQ(Sent(), (Strings{"RSTS 6", "FRZE", "RUNS"}));
}

TEST_F(ControlWindow, ModeAndRangeChangesReachTheCamera)
{
    // The camera has to be chosen before Open() connects to it.
    Use("R550", "R550-0007", "2.1,3001", 32, 24);
    Open();
    auto* visual = static_cast<CButton*>(window->GetDlgItem(RUSBDeviceDialog::kVisualId));
    EXPECT_FALSE(visual->IsWindowEnabled()); // 30 Hz streams no visual image
    Select(RUSBDeviceDialog::kModeId, 1);    // "IR+Visual 15 Hz"
    EXPECT_EQ(source.GetDevice()->GetFrameMode().id, 15);
    EXPECT_TRUE(visual->IsWindowEnabled());
    EXPECT_EQ(visual->GetCheck(), BST_CHECKED);
    EXPECT_EQ(buffer.events.back(), 0);
    // Counted rather than compared as a whole list, because the mode change sends other commands
    // too.
    EXPECT_EQ(Count(Sent(), "STRM 1"), 1u); // the stream restarted in the new mode

    Select(RUSBDeviceDialog::kRangeId, 1);
    EXPECT_EQ(source.GetDevice()->GetRange(), 1);
    // The list's item 0 is the camera's range 1, so this refuses the selection made below.
    test::Camera().FailCommand("RNGS 1");
    buffer.events.clear();
    Select(RUSBDeviceDialog::kRangeId, 0);
    // The list must fall back to the range the camera still has, and no event 0 may announce a
    // change that did not happen.
    EXPECT_EQ(static_cast<CComboBox*>(window->GetDlgItem(RUSBDeviceDialog::kRangeId))->GetCurSel(), 1);
    EXPECT_EQ(std::count(buffer.events.begin(), buffer.events.end(), 0), 0);
}

TEST_F(ControlWindow, OnlyPlacementModesOtherThanTwoAreRemembered)
{
    const char section[] = "Realtime Settings\\RtlAvioUsb";
    const char entry[] = "RUSBDeviceDialogWindowPlacement";
    // Mode 2 leaves the profile entry untouched, so the read below returns its empty default.
    Open(2);
    source.CloseControlWindow();
    EXPECT_STREQ(AfxGetApp()->GetProfileString(section, entry, ""), "");
    ASSERT_NE(source.OpenControlWindow(nullptr, 1), nullptr);
    // Fetched anew, since the window that Open() stored was closed above.
    HWND first = source.GetControlWindow()->m_hWnd;
    EXPECT_EQ(source.OpenControlWindow(nullptr, 1), first); // the same window again
    source.CloseControlWindow();
    // The placement is checked only after closing, when the window is gone and its entry must be
    // there.
    EXPECT_STRNE(AfxGetApp()->GetProfileString(section, entry, ""), "");
    source.Disconnect();
    // A window needs a connected source, so after Disconnect() none is opened.
    EXPECT_EQ(source.OpenControlWindow(nullptr, 1), nullptr);
}

TEST_F(ControlWindow, TheConsoleShowsTheReplyOrThatTheCommandFailed)
{
    Open();
    test::ModalScript script;
    CString result, unanswered;
    // The script must be in place before the click, because the console is modal and Click()
    // returns only after it has closed. The texts are copied out inside the callback, while the
    // controls still exist.
    script.Dialog(IDCANCEL,
                  [&](CWnd& console)
                  {
                      EXPECT_FALSE(console.GetDlgItem(RUSBCommandsDialog::kSetId)->IsWindowVisible());
                      auto read = [&]
                      {
                          console.SendMessage(
                              WM_COMMAND, MAKEWPARAM(RUSBCommandsDialog::kReadId, BN_CLICKED),
                              reinterpret_cast<LPARAM>(console.GetDlgItem(RUSBCommandsDialog::kReadId)->m_hWnd));
                      };
                      // The command is still answered with blanks around it, so the user need not
                      // type it exactly.
                      console.SetDlgItemText(RUSBCommandsDialog::kCommandId, "  RVER 1 ");
                      read();
                      console.GetDlgItemText(RUSBCommandsDialog::kResultId, result);
                      EXPECT_TRUE(test::SaveGalleryWindow(console, "rtl_avio_usb_command_console.png"));
                      // The simulated camera has no answer to this one, which must replace the
                      // earlier result with the failure text.
                      console.SetDlgItemText(RUSBCommandsDialog::kCommandId, "XNONE");
                      read();
                      console.GetDlgItemText(RUSBCommandsDialog::kResultId, unanswered);
                  });
    Click(RUSBDeviceDialog::kCommandId);
    // An ASSERT, because the next line reads the first entry and must not run on an empty list.
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(script.Requests()[0].templateId, RUSBCommandsDialog::kTemplateId);
    EXPECT_STREQ(result, "Command result:\r\n1.23");
    EXPECT_STREQ(unanswered, "Command failed.");
}
} // namespace
} // namespace quarnet
