// File › Open while the camera delivers: the picture on show is a live frame held only in memory,
// so the program offers no opening of files (neither into the image set, which would close the
// camera's document, nor into a "View" window) until acquisition is stopped; the camera stays
// connected whatever the user presses.

#include "LiveProgram.h"
#include "ProgramOutput.h"
#include "afx/CmdTarget.h"
#include "kalo/core/AutomationState.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/PreviewPictureWindow.h"
#include "testsupport/ModalScript.h"

#include <gtest/gtest.h>

using namespace quarnet;

namespace
{
constexpr UINT kFileOpen = 57601;
constexpr UINT kStartStop = 33580;  // Camera › Start/Stop
constexpr UINT kHoldResume = 33581; // Camera › Hold/Resume

bool Offered(CMainFrame* main, UINT id)
{
    CCmdUI ui;
    ui.m_nID = id;
    ui.DoUpdate(main, TRUE);
    return ui.m_bEnabled != FALSE;
}

// Whether File › Open was offered each time a frame was shown, processing frames and the frames
// between them apart.
class OpenOffered : public AppMessageSubscriber
{
public:
    explicit OpenOffered(CMainFrame* main) : AppMessageSubscriber(2), m_main(main) {}
    void OnAppMessage(const AppMessage& message) override
    {
        auto* doc = dynamic_cast<ThermoDoc*>(message.source);
        if (message.code != AppMsg::FramePresented || !doc)
            return;
        const bool offered = Offered(m_main, kFileOpen);
        if (IsThermoProcessingFrame(doc->GetThermo()))
            ++(offered ? processingOffered : processingRefused);
        else
            ++(offered ? othersOffered : othersRefused);
    }
    int processingOffered = 0, processingRefused = 0, othersOffered = 0, othersRefused = 0;

private:
    CMainFrame* m_main;
};
} // namespace

using OpenWhileLive = test::ProgramTest;

TEST_F(OpenWhileLive, FilesCannotBeOpenedWhileTheCameraDeliversAndTheCameraStays)
{
    test::LiveProgram program;
    ThermoDoc* doc = program.Start();
    ASSERT_NE(doc, nullptr);
    CMainFrame* main = program.Main();

    OpenOffered watch(main);
    program.RunUntil([&] { return watch.processingRefused + watch.processingOffered >= 5 && watch.othersRefused >= 5; },
                     std::chrono::seconds(20));
    watch.EnableReceiving(0);

    // Ctrl+O all the same: no dialog, no "View" window, the camera goes on.
    {
        test::ModalScript none; // any dialog would be an unscripted request
        main->SendMessage(WM_COMMAND, MAKEWPARAM(kFileOpen, 0), 0);
        afx::PumpPending();
    }
    const bool previewAfterOpen = FindPreviewPictureWindow(0) != nullptr;
    const bool liveAfterOpen = doc->GetRealtimeSupply() && doc->GetRealtimeSupply()->IsAcquiring();

    // Held, the picture is still a frame in memory.
    main->SendMessage(WM_COMMAND, MAKEWPARAM(kHoldResume, 0), 0);
    afx::PumpPending();
    const bool offeredOnHold = Offered(main, kFileOpen);
    main->SendMessage(WM_COMMAND, MAKEWPARAM(kHoldResume, 0), 0);
    // Stopped, the program is back in analysis and opens files again.
    main->SendMessage(WM_COMMAND, MAKEWPARAM(kStartStop, 0), 0);
    afx::PumpPending();
    const bool offeredWhenStopped = Offered(main, kFileOpen);
    const bool connectedWhenStopped = doc->GetRealtimeSupply() != nullptr;

    EXPECT_EQ(program.Exit(), 0);
    EXPECT_EQ(0, watch.processingOffered) << watch.processingRefused << " refused";
    EXPECT_EQ(0, watch.othersOffered) << watch.othersRefused << " refused";
    EXPECT_GE(watch.processingRefused, 5);
    EXPECT_GE(watch.othersRefused, 5);
    EXPECT_FALSE(previewAfterOpen);
    EXPECT_TRUE(liveAfterOpen);
    EXPECT_FALSE(offeredOnHold);
    EXPECT_TRUE(offeredWhenStopped);
    EXPECT_TRUE(connectedWhenStopped);
}
