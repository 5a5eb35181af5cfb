// Trend files in the main window's trend panes: opening one into a free pane with its title, the
// question before a trend closes, closing all trends when a collection loads, the collection record
// of the open trends with its restoring and its bad input, and a gallery picture of a file trend.

#include "afx/WinApp.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/OleDate.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/ThermoProbeTrendFile.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/probes/ThermoProbeFileTrendWindow.h"
#include "korvalis/probes/ThermoProbeTrendCollectorWindow.h"
#include "korvalis/probes/ThermoProbeTrendDialog.h"
#include "korvalis/probes/ThermoProbeTrendUI.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/ApplicationMode.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"
#include "xtp/DockingPane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

using namespace quarnet;

namespace
{
// The main frame with its trend panes under an application of the given kind.
template <class App> class TrendPanesFixture : public ::testing::Test
{
protected:
    // A failed ASSERT leaves SetUp early. GoogleTest then skips the test body but still runs
    // TearDown, so TearDown has to cope with a frame that was never loaded.
    void SetUp() override
    {
        app.SetRegistryKey("Vantrel");
        // The project manager is one shared instance, so whatever an earlier test left in it is
        // dropped before the frame is built.
        ProjectManager::ReleaseInstance();
        frame = new CMainFrame;
        ASSERT_TRUE(frame->LoadFrame(101, 0x00FF0000));
        // The handle is kept beside the pointer because IsWindow can be asked about a handle after
        // the window is gone, when the frame pointer may no longer be used.
        frameHwnd = frame->m_hWnd;
        app.m_pMainWnd = frame;
        frame->ActivateFrame(SW_SHOWNORMAL);
        Pump();
        ui = frame->GetTrendUI();
        ASSERT_NE(nullptr, ui);
        ASSERT_EQ(ui, ThermoProbeTrendUI::Of(frame));
    }
    void TearDown() override
    {
        // The handle is null when LoadFrame failed, and IsWindow answers FALSE for that. The frame
        // goes through DestroyWindow and is not deleted here.
        if (::IsWindow(frameHwnd))
            frame->DestroyWindow();
        // Messages posted during the destruction are dispatched while the application and its main
        // window pointer are still in place.
        Pump();
        app.m_pMainWnd = nullptr;
        ProcessControlMode::DestroyInstance();
        ProjectManager::ReleaseInstance();
    }
    // Handles messages until the queue is empty and never waits for one. Messages posted by the
    // handlers are taken in the same run.
    void Pump()
    {
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            // A quit message is swallowed, so the messages queued behind it are still dispatched.
            if (msg.message == WM_QUIT)
                continue;
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
    }
    // A binary trend file of two spots' maxima, one record a second with a warming trend.
    CString TrendFile(const std::string& name, int records = 120)
    {
        // The file is written as binary whatever extension the name carries; one test relies on
        // this with a name ending in .csv.
        const std::string path = dir.File(name);
        // The 2 is the measurement that the dialog test looks for by number and that the
        // collection record writes as ":max".
        const std::vector<KaloMeasurementValue> format = {{"point Spot 1", 2, 0}, {"point Spot 2", 2, 0}};
        ThermoProbeTrendFilePathWriter writer(path.c_str(), format, e_ThermoProbeTrendFileBinary, 0);
        ThermoProbeTrendDataBuffer buffer(format);
        for (int r = 0; r < records; ++r)
        {
            double time = 0;
            // The record number becomes minutes and seconds: record 75 is stamped 12:01:15. This
            // holds for fewer than 3600 records, as the minutes would then reach 60.
            MakeOleDate(&time, 2024, 5, 17, 12, r / 60, r % 60, 0);
            // The first spot swings around a line that climbs 0.05 a record, 5.95 by record 119.
            // The second only swings between 24 and 26, so the two curves are easy to tell apart.
            const double values[] = {30 + r * 0.05 + std::sin(r / 6.0), 25 + std::cos(r / 9.0)};
            buffer.AddRecord(time, values, 2);
        }
        writer.AddRecords(buffer, 0, buffer.RecordCount());
        return path.c_str();
    }
    CXTPDockingPane* Pane(int id) { return frame->GetPanes().GetManager().FindPane(id); }
    int TrendCount()
    {
        // Both ends of the pane range are included, and each comparison adds 0 or 1.
        int count = 0;
        for (int id = ThermoProbeTrendUI::kFirstPane; id <= ThermoProbeTrendUI::kLastPane; ++id)
            count += ui->GetTrendWindow(id) != nullptr;
        return count;
    }
    std::string Record()
    {
        // The temporary persistent object is told nothing about the trends and finds the open ones
        // itself. With no trend open the text stays empty.
        COStreamText out;
        ThermoProbeTrendPersistent().Save(&out);
        return out.GetString().GetString();
    }
    void Restore(const std::string& text)
    {
        // Follows the path of a collection read: the record's name selects the factory, and the
        // factory reads the rest from the same stream. A failed ASSERT here ends only this helper,
        // not the calling test.
        CIStreamText in;
        in.OpenFromString(CString(text.c_str()), "test");
        CString name;
        ASSERT_TRUE(in.BeginRecordIn(name));
        IPersistentFactory* factory = IPersistentFactory::Find(name);
        ASSERT_NE(nullptr, factory) << name.GetString();
        // The object read is only a carrier. It goes back to its factory at once, while the trend
        // windows it opened stay. Null is accepted for damaged records, and callers judge the
        // outcome by the windows.
        if (IPersistent* read = IPersistentFactory::Create(factory, &in, nullptr))
            factory->DeleteEmptyObject(read);
    }

    // Members are built in this order and destroyed in reverse, so the root and the temporary
    // folder outlive the application.
    test::ScopedQuarnetRoot root;
    test::TempDir dir;
    App app;
    CMainFrame* frame = nullptr;
    HWND frameHwnd = nullptr;
    ThermoProbeTrendUI* ui = nullptr;
};

// A plain application that carries just the program's name, for the tests that need nothing from
// KorvalisApp.
class KorvalisNamedApp : public CWinApp
{
public:
    KorvalisNamedApp() : CWinApp("Korvalis") {}
};
using TrendPanesTest = TrendPanesFixture<KorvalisNamedApp>;

// Runs without a measurement chooser, so the file's two spots are both shown.
TEST_F(TrendPanesTest, AFileTrendOpensTitledInAFreePaneAndClosesOnlyWhenTheUserSaysYes)
{
    ASSERT_TRUE(ui->OpenTrendFile(TrendFile("PLANT.IRTREND")));
    ThermoProbeTrendMeWindow* window = ui->GetTrendWindow(8);
    ASSERT_NE(nullptr, window);
    // The title is the file name without its extension, followed by the shortened spot names:
    // "point Spot 1" and "point Spot 2" give S1S2.
    EXPECT_EQ("PLANT: S1S2", window->GetTitle());
    EXPECT_EQ("PLANT: S1S2", Pane(8)->GetTitle());
    EXPECT_TRUE(ui->IsTrendPane(Pane(8)));
    // Pane 9 is the next free one, but it holds no trend yet and so does not count as a trend
    // pane.
    EXPECT_FALSE(ui->IsTrendPane(Pane(9)));
    EXPECT_EQ(9, ui->FindFreePaneId());
    // The pane is brought to the front and the queue emptied so that the picture shows the trend.
    Pane(8)->Select();
    Pump();
    EXPECT_TRUE(test::SaveGalleryWindow(*frame, "trend_file_in_pane.png"));

    {
        // The script lives only for this block and supplies the one answer that closing the pane
        // asks for.
        test::ModalScript script;
        script.MessageBox(IDNO);
        Pane(8)->Close();
    }
    // The same window object must still be there, not a reopened copy.
    EXPECT_EQ(window, ui->GetTrendWindow(8));
    {
        test::ModalScript script;
        script.MessageBox(IDYES);
        Pane(8)->Close();
    }
    EXPECT_EQ(nullptr, ui->GetTrendWindow(8));
    EXPECT_EQ(8, ui->FindFreePaneId());
}

// As in the program, the measurements of a file are chosen in the trend dialog's file mode: a
// cancelled dialog opens nothing, and the chosen spot alone is shown.
TEST_F(TrendPanesTest, TheProgramChoosesAFilesMeasurementsInTheTrendDialog)
{
    // The chooser is set by a free function and not on this fixture's objects, so the end of the
    // test clears it again for the tests that open files without a dialog.
    UseTrendDialogForFileTrends();
    const CString path = TrendFile("PLANT.IRTREND");
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL);
        EXPECT_FALSE(ui->OpenTrendFile(path));
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ(static_cast<UINT>(ThermoProbeTrendDialog::IDD), script.Requests()[0].templateId);
    }
    EXPECT_EQ(0, TrendCount());
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& window)
                      {
                          // An ASSERT in this callback returns from the callback only; the title
                          // check at the end of the test still shows whether the choice took
                          // effect.
                          auto* dialog = dynamic_cast<ThermoProbeTrendDialog*>(&window);
                          ASSERT_NE(nullptr, dialog);
                          COptionsTreeCtrl& tree = dialog->GetTree();
                          // Depth first over the tree: the second spot's maximum gets its check.
                          std::vector<HTREEITEM> items{tree.GetRootItem()};
                          while (!items.empty())
                          {
                              HTREEITEM item = items.back();
                              items.pop_back();
                              if (!item)
                                  continue;
                              const ThermoProbeMeasurementId* id = dialog->GetItemId(item);
                              // Not every tree item stands for a measurement, so the id may be
                              // null and is tested first.
                              if (id && id->source == "point Spot 2" && id->measurement == 2)
                              {
                                  ASSERT_TRUE(tree.ToggleCheck(item));
                              }
                              // The stack gives back the last item pushed, so the child goes on
                              // after the sibling and is visited first. Null handles are pushed
                              // too and skipped when popped.
                              items.push_back(tree.GetNextSiblingItem(item));
                              items.push_back(tree.GetChildItem(item));
                          }
                      });
        ASSERT_TRUE(ui->OpenTrendFile(path));
    }
    ThermoProbeTrendMeWindow* window = ui->GetTrendWindow(8);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ("PLANT: S2", window->GetTitle());
    SetFileTrendMeasurementChooser({});
}

// Opens the same file sixteen times; each opening takes a pane of its own even though the path
// repeats.
TEST_F(TrendPanesTest, WithEveryPaneHoldingATrendAFileOpensNothing)
{
    const CString path = TrendFile("a.irtrend", 3);
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(ui->OpenTrendFile(path)) << i;
    // Zero means that no pane is free, so it can never serve as a trend pane's id.
    EXPECT_EQ(0, ui->FindFreePaneId());
    EXPECT_FALSE(ui->OpenTrendFile(path));
    EXPECT_EQ(16, TrendCount());

    // Loading another collection closes all without a question (the script allows none).
    test::ModalScript none;
    ui->OnAppMessage({AppMsg::CollectionReadBegin, 0, nullptr, nullptr});
    EXPECT_EQ(0, TrendCount());
}

TEST_F(TrendPanesTest, BadFilesOpenNothingAndSayWhy)
{
    const std::string text = dir.File("notes.irtrend");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is opened as a trend.
    std::ofstream(text) << "not a trend";
    test::ModalScript script;
    // One message box for each of the two files: the one with the wrong content and the one that
    // does not exist.
    script.MessageBox(IDOK).MessageBox(IDOK);
    EXPECT_FALSE(ui->OpenTrendFile(text.c_str()));
    EXPECT_FALSE(ui->OpenTrendFile(dir.File("missing.irtrend").c_str()));
    EXPECT_EQ(0, TrendCount());
}

TEST_F(TrendPanesTest, TheCollectionRecordRestoresFileTrendsAndItsBadInputRestoresNothing)
{
    EXPECT_EQ("", Record()) << "no trend, no record";
    const CString path = TrendFile("plant.irtrend.csv", 5);
    ASSERT_TRUE(ui->OpenTrendFile(path));
    const std::string record = Record();
    EXPECT_NE(std::string::npos, record.find("thermo_probe_trends")) << record;
    EXPECT_NE(std::string::npos, record.find("thermo_probe_file_trend_window")) << record;
    EXPECT_NE(std::string::npos, record.find("point Spot 2 :max")) << record;

    // Pane 8 must be free again, since the restored trend is looked for there.
    ui->CloseAllTrends();
    ASSERT_EQ(0, TrendCount());
    Restore(record);
    ASSERT_EQ(1, TrendCount());
    auto* restored = dynamic_cast<ThermoProbeFileTrendWindow*>(ui->GetTrendWindow(8));
    ASSERT_NE(nullptr, restored);
    EXPECT_EQ(path, restored->GetPath());
    EXPECT_EQ(2u, restored->GetMeasurementIds().size());
    // The title loses both endings of "plant.irtrend.csv", not just the last one.
    EXPECT_EQ("plant: S1S2", Pane(8)->GetTitle());
    ui->CloseAllTrends();

    // A moved file: one error entry in the log, no window.
    const std::string log = dir.File("events.txt");
    SystemLog::Instance().SetLogFilePath(log.c_str());
    std::string moved = record;
    const std::string from = path.GetString();
    // Only the path changes. The measurements in the record stay valid, so the missing file alone
    // is the reason for the failure.
    moved.replace(moved.find(from), from.size(), dir.File("gone.irtrend"));
    Restore(moved);
    SystemLog::Instance().SetLogFilePath(CString());
    EXPECT_EQ(0, TrendCount());
    std::ifstream in(log);
    int errors = 0;
    // Counts lines that carry the error mark, so a second entry for the same file would fail the
    // test.
    for (std::string line; std::getline(in, line);)
        errors += line.find(") e: ") != std::string::npos;
    EXPECT_EQ(1, errors);

    // Damaged records: values of the wrong kind, unknown measurements, a live trend in analysis mode.
    for (const char* text :
         {"thermo_probe_trends { thermo_probe_file_trend_window { file_path int {5} probe { x int {1} } } }\n",
          "thermo_probe_trends { thermo_probe_file_trend_window string {x} }\n",
          "thermo_probe_trends { thermo_probe_trend_collector_window { display_period string {1h} } }\n"})
        Restore(text);
    std::string unknown = record;
    // Each name is 17 characters long and is replaced in place. One gets an unknown measurement
    // and the other an unknown spot, which leaves nothing to show from the file.
    unknown.replace(unknown.find("point Spot 1 :max"), 17, "point Spot 1 :xyz");
    unknown.replace(unknown.find("point Spot 2 :max"), 17, "point Spot 9 :max");
    Restore(unknown);
    EXPECT_EQ(0, TrendCount());
}

// Live trends need the program's application, whose mode decides which trends a collection restores.
class LiveTrendPanesTest : public TrendPanesFixture<KorvalisApp>
{
protected:
    // Does nothing of its own; the tests only need the document to have a supply.
    class StandInSupply : public RealtimeSupply
    {
    public:
        StandInSupply() : RealtimeSupply(RealtimeSupplySettings{}) {}
    };

    void TearDown() override
    {
        // Live trends were created with a pointer to the document, so they close first, while the
        // frame and its trend UI exist. The base then destroys the frame, and the supply goes
        // last.
        if (::IsWindow(frameHwnd))
            ui->CloseAllTrends();
        TrendPanesFixture<KorvalisApp>::TearDown();
        document.SetRealtimeSupply(nullptr);
    }
    ThermoProbeTrendMeWindow* OpenLive(const char* spot)
    {
        const int id = ui->FindFreePaneId();
        ThermoProbeTrendCollectorWindowParameters parameters;
        // Builds the window directly over the test's document instead of through NewLiveTrend, so
        // the spot can be chosen. The pane's id also serves as the window's child id.
        auto* window = new ThermoProbeTrendCollectorWindow(
            &document, CreateActionMeasurementSet({{spot, e_ThermoProbeMax}}), parameters);
        // EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(window->CreateEx(WS_EX_STATICEDGE, WS_CHILD, CRect(), frame, static_cast<UINT>(id)));
        EXPECT_TRUE(ui->AttachWindowToPane(window, id));
        return window;
    }
    std::vector<std::string> Tags()
    {
        // Collects, in pane order, the record tag of each open trend, which tells live trends from
        // file trends.
        std::vector<std::string> tags;
        for (int id = ThermoProbeTrendUI::kFirstPane; id <= ThermoProbeTrendUI::kLastPane; ++id)
            if (ThermoProbeTrendMeWindow* window = ui->GetTrendWindow(id))
            {
                CRefcountPtr<ThermoProbeTrendMeWindowPersist> persist;
                EXPECT_TRUE(window->CreatePersist(persist));
                tags.push_back(persist->GetTag().GetString());
            }
        return tags;
    }

    ThermoDoc document;
};

TEST_F(LiveTrendPanesTest, TheRealtimeTrendCommandNeedsASupplyAndAFreePane)
{
    EXPECT_FALSE(ui->CanNewLiveTrend()) << "no supply";
    EXPECT_FALSE(ui->NewLiveTrend());
    document.SetRealtimeSupply(new StandInSupply);
    EXPECT_TRUE(ui->CanNewLiveTrend());

    // Closing a live trend changes the document's collection; a file trend does not.
    OpenLive("point Spot 1");
    // The flag is cleared after opening, so that only the closing can set it again.
    document.SetModifiedFlag(FALSE);
    {
        test::ModalScript script;
        script.MessageBox(IDYES);
        Pane(8)->Close();
    }
    EXPECT_EQ(0, TrendCount());
    EXPECT_TRUE(document.IsModified());

    const CString path = TrendFile("a.irtrend", 3);
    // The supply is still set here, so the lack of a free pane is the only thing left to refuse a
    // live trend.
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(ui->OpenTrendFile(path)) << i;
    EXPECT_FALSE(ui->CanNewLiveTrend()) << "every pane holds a trend";
}

TEST_F(LiveTrendPanesTest, ACollectionRestoresItsLiveTrendsInRealtimeModeAndItsFileTrendOtherwise)
{
    document.SetRealtimeSupply(new StandInSupply);
    // The trends are opened as live, file, live in panes 8, 9 and 10, so that restoring has to
    // leave one out from the middle.
    OpenLive("point Spot 1");
    ASSERT_TRUE(ui->OpenTrendFile(TrendFile("plant.irtrend", 5)));
    OpenLive("point Spot 2");
    const std::string record = Record();
    ui->CloseAllTrends();

    app.GetApplicationMode().SetMode(CApplicationMode::Realtime, 1);
    Restore(record);
    EXPECT_EQ((std::vector<std::string>{"thermo_probe_trend_collector_window", "thermo_probe_trend_collector_window"}),
              Tags());
    EXPECT_EQ("Trend S1", Pane(8)->GetTitle());
    // The second live trend was saved from pane 10 and returns in pane 9, because the file trend
    // between them is left out and free panes are filled from the lowest.
    EXPECT_EQ("Trend S2", Pane(9)->GetTitle());
    ui->CloseAllTrends();

    app.GetApplicationMode().SetMode(CApplicationMode::Analysis, 0);
    Restore(record);
    EXPECT_EQ((std::vector<std::string>{"thermo_probe_file_trend_window"}), Tags());
    ui->CloseAllTrends();

    // An unknown display period fails the collection's read: nothing is restored.
    app.GetApplicationMode().SetMode(CApplicationMode::Realtime, 1);
    std::string unknown = record;
    const size_t at = unknown.find("display_period");
    // The record need not contain a display period. If it does, the bad one is placed in front of
    // it and is read first; otherwise it goes before the first probe id.
    if (at == std::string::npos)
        unknown.insert(unknown.find("thermo_probe_id"), "display_period string {fortnight} ");
    else
        unknown.insert(at, "display_period string {fortnight} ");
    bool archive = false;
    try
    {
        Restore(unknown);
    }
    catch (CException* e)
    {
        // The type is checked before Delete frees the exception object.
        archive = dynamic_cast<CArchiveException*>(e) != nullptr;
        e->Delete();
    }
    EXPECT_TRUE(archive);
    EXPECT_EQ(0, TrendCount());
}
} // namespace
