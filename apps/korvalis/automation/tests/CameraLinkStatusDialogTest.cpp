// The camera status page of the tools panel: its short and full layouts, the connection marks,
// following the document's supply, the automation mode rules and the averaging and history texts.

#include "korvalis/acquisition/CameraLinkStatusDialog.h"
#include "StatusPageHost.h"
#include "afx/WinApp.h"
#include "com/Bstr.h"
#include "com/Variant.h"
#include "feedcore/FrameRateUnit.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessageSender.h"
#include "testsupport/Gallery.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <memory>

using namespace quarnet;

namespace
{
// Drives the status page through real documents and messages and reads the outcome back from its
// controls. NewSupply wraps a fake camera, which reports itself connected from the start, in a
// supply; a test hands that supply to a document with SetRealtimeSupply, and the page has to pick
// it up by itself. PageFixture holds the documents, the application object and the page's host,
// and takes the supplies away before the host closes. The automation mode is shared by the whole
// process, so the fixture also destroys it if a test created it.
class NamedCamera : public ThermoImageSource
{
public:
    ThermoImageSourceFactory* GetFactory() const override { return nullptr; }
    // Answers the connected name and nothing else: for other properties it returns 0 and leaves
    // the VARIANT untouched. The "Cam1" that the first test reads from the page comes from here.
    int GetInfo(e_ThermoImageSourceProperty id, VARIANT* answer) override
    {
        if (id != e_TISP_ConnectedName)
            return 0;
        answer->vt = VT_BSTR;
        answer->bstrVal = com::BstrFromString("Cam1");
        return 1;
    }
    int Connect(const ThermoSourceSettings&, int) override { return 1; }
    int ConnectInteractive(HWND) override { return 0; }
    int ShowSetupDialog(HWND) override { return 0; }
    int IsConnected() const override { return 1; }
    int GetSettings(ThermoSourceSettings&) override { return 0; }
    int Start(ThermoWriteBuffer*) override { return 1; }
    void Stop() override {}
    HWND OpenControlWindow(HWND, int) override { return nullptr; }
    // Counted so that the automation test can tell that the control window was closed exactly
    // once.
    void CloseControlWindow() override { ++closed; }
    void Disconnect() override {}
    int closed = 0;
};

class StandInSupply : public RealtimeSupply
{
public:
    explicit StandInSupply(const RealtimeSupplySettings& settings) : RealtimeSupply(settings) {}
};

// Returns a supply that has not been started. The camera is handed out for inspection only, as it
// goes into the supply's settings as its source and the tests do not delete it. The two rates
// differ on purpose of the checks: the page shows both, as in "25 frames/s (5 frames/s)".
StandInSupply* NewSupply(int framesToAverage = 1, NamedCamera** camera = nullptr)
{
    RealtimeSupplySettings settings;
    auto* source = new NamedCamera;
    if (camera)
        *camera = source;
    settings.source = source;
    settings.FrameRate = 25;
    settings.ProcessingFrameRate = 5;
    settings.BufferLengthInFrames = 100;
    settings.FramesToAverage = framesToAverage;
    return new StandInSupply(settings);
}

struct PageFixture
{
    // The supplies go first, while the page's window still exists to hear of it. Without the last
    // step a mode entered by one test would still be there for the next.
    ~PageFixture()
    {
        doc.SetRealtimeSupply(nullptr);
        other.SetRealtimeSupply(nullptr);
        host.Close();
        if (ProcessControlMode::HasInstance())
            ProcessControlMode::DestroyInstance();
    }
    bool Shown(int id) { return host.Shown(id); }
    bool Enabled(int id) { return host.Enabled(id); }
    CString Text(int id) { return host.Text(id); }
    int Height() { return host.Height(); }

    // Members are built from top to bottom and destroyed in reverse, so the root folder and the
    // application object are there before the documents and the page, and outlast them.
    test::ScopedQuarnetRoot root;
    CWinApp app{"Korvalis"};
    ThermoDoc doc;
    ThermoDoc other;
    test::StatusPageHost host;
    // Refers into host, so it has to stay declared after it.
    CameraLinkStatusDialog& page = host.page;
};

using D = CameraLinkStatusDialog;
} // namespace

// One page passes through all the states in turn, because the marks depend on what came before.
// GetIconState gives -1 at the start, when neither mark is shown, 1 for alive and 0 for lost.
TEST(CameraLinkStatusDialog, FollowsTheSupplyWithItsLayoutAndConnectionMarks)
{
    PageFixture f;
    // Serves as the measure of the short layout, so later checks need no fixed pixel height.
    const int shortHeight = f.Height();
    EXPECT_EQ(CString("Not connected"), f.Text(D::kCameraName));
    EXPECT_EQ(CString("Connect"), f.Text(D::kConnect));
    for (int id : {D::kStartStop, D::kHoldResume, D::kRequestedRate, D::kChange, D::kAliveIcon, D::kLostIcon})
        EXPECT_FALSE(f.Shown(id)) << id;
    EXPECT_EQ(-1, f.page.GetIconState());
    // A document of files followed, then replaced by the next file: no camera went away.
    f.doc.SendAppMessage(AppMsg::FirstFramePresented, 0, nullptr, &f.doc);
    f.doc.SendAppMessage(AppMsg::ImageSetRestarted, 0, nullptr, &f.doc);
    EXPECT_FALSE(f.Shown(D::kLostIcon));
    EXPECT_EQ(shortHeight, f.Height());

    f.doc.SetRealtimeSupply(NewSupply());
    ASSERT_NE(nullptr, f.page.GetSupply());
    EXPECT_GT(f.Height(), shortHeight);
    EXPECT_EQ(CString("Cam1"), f.Text(D::kCameraName));
    EXPECT_EQ(CString("Disconnect"), f.Text(D::kConnect));
    EXPECT_EQ(CString("Requested frame rate: 25 frames/s (5 frames/s)"), f.Text(D::kRequestedRate));
    // Nothing has been acquired yet, so the measured rate is a placeholder, while the requested
    // rate is known from the settings.
    EXPECT_EQ(CString("Acq. frame rate: --"), f.Text(D::kAcquisitionRate));
    EXPECT_TRUE(f.Shown(D::kAliveIcon));
    EXPECT_FALSE(f.Shown(D::kLostIcon));
    EXPECT_TRUE(test::SaveGalleryWindow(f.page, "korvalis-camera-status-connected.png"));

    RealtimeSupply* supply = f.page.GetSupply();
    // Raises the event at the supply's sinks directly. The supply stays in the document, so the
    // page still follows it while it shows the loss.
    supply->Fire(&RealtimeSupplyEventSink::OnConnectionLost, supply);
    EXPECT_EQ(0, f.page.GetIconState());
    EXPECT_FALSE(f.Shown(D::kAliveIcon));
    EXPECT_TRUE(f.Shown(D::kLostIcon));
    EXPECT_TRUE(test::SaveGalleryWindow(f.page, "korvalis-camera-status-lost.png"));

    // Removed while lost: the short layout, nothing but the name and Connect.
    f.doc.SetRealtimeSupply(nullptr);
    EXPECT_EQ(nullptr, f.page.GetSupply());
    EXPECT_EQ(shortHeight, f.Height());
    EXPECT_EQ(CString("Not connected"), f.Text(D::kCameraName));
    EXPECT_FALSE(f.Shown(D::kLostIcon));

    f.doc.SetRealtimeSupply(NewSupply());
    // A new supply starts from the alive state again; the earlier loss must not stick to it.
    EXPECT_EQ(1, f.page.GetIconState());
    EXPECT_TRUE(f.Shown(D::kAliveIcon));
    f.doc.SetRealtimeSupply(nullptr);
    // A supply removed while it was alive leaves the lost mark.
    EXPECT_TRUE(f.Shown(D::kLostIcon));
}

TEST(CameraLinkStatusDialog, AnotherDocumentsSupplyChangesNothing)
{
    PageFixture f;
    f.doc.SetRealtimeSupply(NewSupply());
    // Keeping the pointer, not just checking for null, also reveals a switch to the other
    // document's supply, which is set up just the same.
    RealtimeSupply* followed = f.page.GetSupply();
    ASSERT_NE(nullptr, followed);
    f.other.SetRealtimeSupply(NewSupply());
    EXPECT_EQ(followed, f.page.GetSupply());
    f.other.SetRealtimeSupply(nullptr);
    EXPECT_EQ(followed, f.page.GetSupply());
}

TEST(CameraLinkStatusDialog, AutomationStartsAStoppedSupplyAndLocksTheCamera)
{
    PageFixture f;
    NamedCamera* camera = nullptr;
    f.doc.SetRealtimeSupply(NewSupply(1, &camera));
    RealtimeSupply* supply = f.page.GetSupply();
    ASSERT_NE(nullptr, supply);
    // If the supply were already running, the later check of IsAcquiring would pass without
    // automation having started anything.
    ASSERT_FALSE(supply->IsAcquiring());
    EXPECT_TRUE(f.Enabled(D::kConnect));
    EXPECT_TRUE(f.Enabled(D::kChange));
    EXPECT_TRUE(f.Enabled(D::kStartStop));
    EXPECT_EQ(CString("Start"), f.Text(D::kStartStop));

    // The mode is entered before the message goes out, so a page that asks for the mode on
    // ModeChanged finds the new state. Leaving follows the same order, with 0 instead of 1.
    ProcessControlMode::Instance().OnStarted(new ProcessControlSession);
    AppMessageSender shell;
    shell.SendAppMessage(AppMsg::ModeChanged, 1, nullptr);
    EXPECT_TRUE(supply->IsAcquiring());
    EXPECT_FALSE(f.Enabled(D::kConnect));
    EXPECT_FALSE(f.Enabled(D::kChange));
    EXPECT_FALSE(f.Enabled(D::kStartStop));
    EXPECT_EQ(CString("Stop"), f.Text(D::kStartStop));
    EXPECT_EQ(1, camera->closed);

    ProcessControlMode::Instance().Stop();
    shell.SendAppMessage(AppMsg::ModeChanged, 0, nullptr);
    EXPECT_TRUE(f.Enabled(D::kConnect));
    f.page.OnHoldResume();
    EXPECT_EQ(CString("Resume"), f.Text(D::kHoldResume));
    // The supply is still running from the automation, so this call stops it.
    f.page.OnStartStop();
    EXPECT_FALSE(supply->IsAcquiring());
}

// With one frame averaged there is no averaging to report, so the history text takes that line and
// its own line is empty. The text also tells which rate was used: 100 frames last 20 seconds at 5
// a second, but 4 seconds at the requested 25.
TEST(CameraLinkStatusDialog, HistoryMovesUpWithoutAveragingAndUsesTheConfiguredRate)
{
    // Nothing measured: the history lasts 100 frames at the configured 5 frames a second.
    const CString history = "History: 100 frms (" + TimeLengthString(100, 5) + ")";
    for (const int average : {1, 3})
    {
        // Built anew for each pass, so the second one cannot pass on texts left by the first.
        PageFixture f;
        f.doc.SetRealtimeSupply(NewSupply(average));
        if (average == 1)
        {
            EXPECT_EQ(history, f.Text(D::kAveraging));
            EXPECT_EQ(CString(), f.Text(D::kHistory));
        }
        else
        {
            EXPECT_EQ(CString("Averaging: 3"), f.Text(D::kAveraging));
            EXPECT_EQ(history, f.Text(D::kHistory));
        }
    }
}
