// The trend recorder: files begun on start and by rollover, records written through its collector,
// and how failures end a recording.
#include "korvalis/probes/ThermoProbeTrendRecorder.h"

#include "FakeProbedData.h"
#include "basalt/AppConfig.h"
#include "basalt/CustomException.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/OleDate.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/ThermoProbeTrendFile.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/automation/SystemLog.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
// Turns the recorder's callbacks into one list of strings, so a test can check the order of file,
// stop and frame events against each other and not just how often each came.
class Observer : public ThermoProbeTrendRecorderEventSink
{
public:
    std::vector<std::string> events;
    void OnFileStarted(ThermoProbeTrendRecorder*, const CString& path) override
    {
        const std::string text = path.GetString();
        // Keeps just the file name, so expected values don't depend on the temporary folder.
        // Without a separator find_last_of gives npos, which wraps to 0 when 1 is added, and the
        // whole text stays.
        events.push_back("file " + text.substr(text.find_last_of("/\\") + 1));
    }
    void OnStopped(ThermoProbeTrendRecorder*, int reason) override
    {
        events.push_back("stopped " + std::to_string(reason));
    }
    void OnFrame(ThermoProbeTrendRecorder*, const CRefcountPtr<CThermo>&, int sampled) override
    {
        events.push_back("frame " + std::to_string(sampled));
    }
};

// Drives a recorder by handing frames straight to its collector. The member order matters: data is
// built from image, and the recorder from parameters and data.
class TrendRecorderTest : public ::testing::Test
{
protected:
    TrendRecorderTest()
    {
        parameters.location = new RecordingLocation(dir.Path().c_str(), "t_<counter>", 0);
        // With zero, each presented frame becomes a record of its own, which the record counts in
        // the tests rely on.
        parameters.aggregateTimeS = 0;
        // The recorder member was built before this body ran, from parameters that still had their
        // defaults, so the filled ones are passed here.
        recorder.SetParameters(parameters);
        recorder.AddSink(observer);
    }
    ~TrendRecorderTest() override
    {
        // The observer is declared after the recorder and so is destroyed before it; it has to be
        // off the sink list by then.
        recorder.RemoveSink(observer);
        // The size limit some tests set is shared configuration and would otherwise reach the next
        // test.
        AppConfig::Clear();
    }

    // Delivers one frame synchronously, so its effects can be checked as soon as the call returns.
    // The time is given in seconds after a fixed start, 10:00:00.
    void Present(double seconds, double value, const char* tag = "")
    {
        CRefcountPtr<CThermo> frame = CThermo::Create();
        double date = 0;
        MakeOleDate(&date, 2026, 5, 4, 10, 0, 0, 0);
        // OLE dates count in days, so 6 seconds add 6 / 86400, about 0.00007.
        frame->m_dateTime = date + seconds / 86400.0;
        frame->SetMessageText(tag);
        CRefcountPtr<KaloAutomationState> state(new KaloAutomationState);
        state->SetProcessingFrame(1);
        // Source and type match the entry in the set that the tests start the recorder with.
        state->GetMeasurementValues().push_back({"spot S1", e_ThermoProbeValue, value});
        frame->m_automationState = static_cast<KaloAutomationState*>(state);
        PresentedFrameInfo info;
        info.frame = frame;
        recorder.GetCollector().OnFrame(info);
    }
    std::string Folder(const char* name) const { return dir.Path() + "/" + name; }

    test::TempDir dir;
    test::SettableClock clock;
    CRefcountPtr<CThermo> image = CThermo::Create();
    CRefcountPtr<ThermoDocProbedData> data{new test::FakeProbedData(image)};
    ThermoProbeTrendRecorderParameters parameters;
    ThermoProbeTrendRecorder recorder{nullptr, parameters, data};
    Observer observer;
    CRefcountPtr<ActionMeasurementSet> set = CreateActionMeasurementSet({{"spot S1", e_ThermoProbeValue}});
};

TEST_F(TrendRecorderTest, RecordsGoIntoTheFileBegunOnStartAndEveryFiveSeconds)
{
    for (int fileFormat : {0, 1})
    {
        // Both passes use the same recorder and location, so the second also shows that a stopped
        // recorder can be started again.
        parameters.fileFormat = fileFormat;
        recorder.SetParameters(parameters);
        observer.events.clear();
        recorder.Start(set);
        ASSERT_TRUE(recorder.IsRecording());
        const CString path = recorder.GetFilePath();
        ASSERT_EQ(1u, observer.events.size());
        // The location's counter moves on with each start, so the binary pass gets t_1 and the CSV
        // pass t_2; fileFormat + 1 merely happens to give that number.
        EXPECT_EQ(fileFormat ? "file t_" + std::to_string(fileFormat + 1) + ".irtrend.csv" : "file t_1.irtrend",
                  observer.events[0]);
        for (int s = 0; s <= 6; ++s)
            Present(s, 20 + s);
        // Read while the recording still runs: of the seven frames, seconds 0 to 4 are in the file
        // and 5 and 6 are pending.
        EXPECT_EQ(5u, ThermoProbeTrendFileReader::Create(path)->GetRecords().RecordCount())
            << "the records of five seconds are written, the newest held back";
        recorder.Stop(0);
        EXPECT_FALSE(recorder.IsRecording());
        EXPECT_EQ("stopped 0", observer.events.back());
        EXPECT_EQ("frame 1", observer.events[1]);
        std::unique_ptr<ThermoProbeTrendFileReader> reader = ThermoProbeTrendFileReader::Create(path);
        ASSERT_EQ(7u, reader->GetRecords().RecordCount()) << "stopping writes what was pending";
        // Index 6 is the last frame, presented with 20 + 6.
        EXPECT_DOUBLE_EQ(26, reader->GetRecords().GetValue(6, 0));
        EXPECT_EQ(fileFormat, reader->GetFileFormat());
        EXPECT_EQ(CString("spot S1"), reader->GetFormat()[0].source);
    }
}

TEST_F(TrendRecorderTest, ADeliveryPastTheSizeLimitBeginsTheNextFile)
{
    // The setting is in megabytes, so this is a limit of 60 bytes. A 29-byte header and two
    // 16-byte records already pass it, yet a delivery is not split: five records make a file of
    // 109 bytes.
    AppConfig::SetDouble("RealtimeSupply", "TrendMaxFileSizeMB", 60.0 / (1024 * 1024));
    recorder.Start(set);
    // Thirteen frames arrive as deliveries of five and five, and Stop flushes the last three,
    // hence three files.
    for (int s = 0; s <= 12; ++s)
        Present(s, s);
    recorder.Stop(0);
    std::vector<std::string> files;
    // A match of rfind at position 0 is a prefix test; frame and stop events are left out.
    for (const std::string& event : observer.events)
        if (event.rfind("file ", 0) == 0)
            files.push_back(event);
    // Five records fill a file; the final flush after the second delivery begins a third. The
    // location numbers a name it already gave in this run with a repeat count.
    EXPECT_EQ((std::vector<std::string>{"file t_1.irtrend", "file t_1_1.irtrend", "file t_1_2.irtrend"}), files);
    size_t total = 0;
    for (const char* name : {"t_1.irtrend", "t_1_1.irtrend", "t_1_2.irtrend"})
        total += ThermoProbeTrendFileReader::Create(Folder(name).c_str())->GetRecords().RecordCount();
    EXPECT_EQ(13u, total) << "no record lost at the change of file";
}

TEST_F(TrendRecorderTest, AStartThatCannotBeginItsFileThrowsAndLeavesTheRecorderIdle)
{
    // Without a location.
    ThermoProbeTrendRecorder nowhere(nullptr, ThermoProbeTrendRecorderParameters(), data);
    bool invalid = false;
    try
    {
        nowhere.Start(set);
    }
    catch (CInvalidArgException* e)
    {
        invalid = true;
        // These exceptions are thrown as pointers, so the handler that ends their journey has to
        // free them.
        e->Delete();
    }
    EXPECT_TRUE(invalid);
    EXPECT_FALSE(nowhere.IsRecording());

    // A file that is there, without append mode: code 6 is not retried on another path.
    {
        std::ofstream(Folder("fixed.irtrend")) << "not a trend";
    }
    parameters.location = new RecordingLocation(dir.Path().c_str(), "fixed", 0);
    recorder.SetParameters(parameters);
    // Stays 0 if nothing is thrown, so a start that wrongly succeeds fails the check below.
    int code = 0;
    try
    {
        recorder.Start(set);
    }
    catch (CCustomException* e)
    {
        code = e->GetCode();
        e->Delete();
    }
    EXPECT_EQ(kTrendFileCannotAppend, code);
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_TRUE(observer.events.empty()) << "neither a file nor a stop is announced";
    // Still one entry in the folder, so no file was begun under another name before the failure.
    EXPECT_EQ(1u, static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.Path()),
                                                    std::filesystem::directory_iterator())));

    // In append mode the same file is left alone and a fresh one begun.
    parameters.append = 1;
    // The recorder that just failed is used again, which shows that the failed start left nothing
    // behind that blocks a new one.
    recorder.SetParameters(parameters);
    recorder.Start(set);
    EXPECT_EQ((std::vector<std::string>{"file fixed_1.irtrend"}), observer.events);
}

TEST_F(TrendRecorderTest, AFailureWhileWritingEndsTheRecordingWithALoggedError)
{
    const std::string log = dir.Path() + "-log.txt";
    SystemLog::Instance().SetLogFilePath(log.c_str());
    AppConfig::SetDouble("RealtimeSupply", "TrendMaxFileSizeMB", 60.0 / (1024 * 1024));
    std::filesystem::create_directory(Folder("sub"));
    parameters.location = new RecordingLocation(Folder("sub").c_str(), "t_<counter>", 0);
    recorder.SetParameters(parameters);
    recorder.Start(set);
    ASSERT_TRUE(recorder.IsRecording());
    // The folder becomes a file: the next file cannot be made there.
    std::filesystem::rename(Folder("sub"), Folder("moved"));
    std::ofstream(Folder("sub")) << "x";
    // The delivery at second 5 fills t_1 past the limit; the one at second 10 needs a new file and
    // fails. Seconds 11 and 12 arrive after the recording has ended.
    for (int s = 0; s <= 12; ++s)
        Present(s, s);
    EXPECT_FALSE(recorder.IsRecording());
    const auto stopped = std::find(observer.events.begin(), observer.events.end(), "stopped 1");
    // Fatal on failure, because the next checks dereference the iterator.
    ASSERT_NE(observer.events.end(), stopped);
    EXPECT_EQ(1, std::count(observer.events.begin(), observer.events.end(), "stopped 1"));
    // The stop is announced from inside the delivery, so it comes before the frame event of the
    // same frame.
    EXPECT_EQ("frame 1", *(stopped + 1)) << "the frame whose delivery failed";
    EXPECT_EQ("frame 0", observer.events.back()) << "the collector dropped its set";
    // What was written before the failure stays readable under the renamed folder.
    EXPECT_EQ(5u, ThermoProbeTrendFileReader::Create(Folder("moved/t_1.irtrend").c_str())->GetRecords().RecordCount());
    SystemLog::Instance().SetLogFilePath("");
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find(") e: ")) << text.str();
    std::filesystem::remove(log);
}

// Parameters as the windows store them; reading starts from the defaults, so a record without a
// location has none.
void LoadParameters(ThermoProbeTrendRecorderParameters& target, const ThermoProbeTrendRecorderParameters& source)
{
    COStreamText out;
    out.BeginRecordOut("trend_recording");
    source.SaveNoTag(&out);
    CIStreamText in;
    in.OpenFromString(out.GetString(), "record");
    CString name;
    // A failed ASSERT leaves just this helper; the calling test runs on with an unloaded target.
    ASSERT_TRUE(in.BeginRecordIn(name));
    target.Load(&in);
}

TEST_F(TrendRecorderTest, ParametersReadBackAndStartFromTheDefaults)
{
    parameters.fileFormat = 1;
    parameters.append = 1;
    parameters.aggregateTimeS = 2.5;
    ThermoProbeTrendRecorderParameters back;
    // Neither the default nor the saved value, so finding 2.5 afterwards proves that the field was
    // read.
    back.aggregateTimeS = 9;
    LoadParameters(back, parameters);
    EXPECT_EQ(1, back.fileFormat);
    EXPECT_EQ(1, back.append);
    EXPECT_DOUBLE_EQ(2.5, back.aggregateTimeS);
    ASSERT_TRUE(back.location);
    // Compares patterns and not pointers, since the location read back is an object of its own.
    EXPECT_EQ(parameters.location->GetPathPattern(), back.location->GetPathPattern());

    // Loads into the already filled object: the location and the 2.5 from the first load must give
    // way to the defaults.
    LoadParameters(back, ThermoProbeTrendRecorderParameters());
    EXPECT_FALSE(back.location);
    EXPECT_DOUBLE_EQ(1, back.aggregateTimeS);
    EXPECT_EQ(0, back.append);
}
} // namespace
} // namespace quarnet
