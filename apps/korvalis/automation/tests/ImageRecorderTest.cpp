// The image recorder: frames before and after, pausing, cycles into one file, frame folders, the
// frame counter as stop trigger with a recording rate, triggers from other threads, the rates it
// reports, its state texts, failures at start and the written files read back.

#include "korvalis/acquisition/ImageRecorder.h"
#include "afx/SysParams.h"
#include "basalt/AppConfig.h"
#include "feedcore/ActionTrigger.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloSq.h"
#include "kalo/types/KaloSqCandid.h"
#include "korvalis/acquisition/AcquisitionStatistics.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "rtl_synthetic/RealtimePattern.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"
#include "testsupport/UnwritablePath.h"
#include "win/FileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace quarnet;

namespace
{
// Empties the calling thread's message queue and returns at once when nothing is left, because
// PeekMessage does not wait. The null window handle takes thread messages as well as those of this
// thread's windows. The trigger test calls it to let the recorder act on what other threads
// posted.
void Pump()
{
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

std::string Native(const CString& path)
{
    return win::ToNativePath(path).GetString();
}

// What the recorder told, in order.
class Events : public ImageRecorderEventSink
{
public:
    void OnStarted(ImageRecorder*) override { Add("started"); }
    void OnStopped(ImageRecorder*) override { Add("stopped"); }
    void OnRecordingStarted(ImageRecorder*) override { Add("recording"); }
    // The count of frames still to come is reduced to a flag, so "stopped:1" means that at least
    // one frame after the stop is pending, not exactly one.
    void OnRecordingStopped(ImageRecorder*, int pending) override { Add(pending ? "stopped:1" : "stopped:0"); }
    void OnRecordingAfterStopFinished(ImageRecorder*) override { Add("after done"); }
    void OnPausedChanged(ImageRecorder*, int paused) override { Add(paused ? "paused" : "resumed"); }
    // An empty path reports that the file was closed. Only paths that are not empty go into files,
    // so its size is the number of files or folders opened.
    void OnFileChanged(ImageRecorder*, const CString& path) override
    {
        Add(path.IsEmpty() ? "closed" : "file");
        if (!path.IsEmpty())
            files.push_back(path);
    }
    // Rates and errors are kept out of the log, so the exact strings the tests compare with Log()
    // hold only the changes of state and file.
    void OnFrameRate(ImageRecorder*, double fps) override { rates.push_back(fps); }
    void OnError(ImageRecorder*, const CString& message) override { errors.push_back(message); }

    void Add(const char* what) { log.push_back(what); }
    std::string Log() const
    {
        std::string text;
        for (const std::string& s : log)
            text += (text.empty() ? "" : " ") + s;
        return text;
    }

    std::vector<std::string> log;
    std::vector<CString> files;
    std::vector<double> rates;
    std::vector<CString> errors;
};

// A trigger a test fires by hand, from any thread.
class HandTrigger : public ActionTriggerImpl
{
public:
    // The tests pass 1 for a trigger that starts a recording and 0 for one that stops it, as they
    // do for the first argument of the built-in triggers.
    explicit HandTrigger(int start) : ActionTriggerImpl(start) {}
    CString GetName() override { return "Hand"; }
    CString GetId() override { return "Hand"; }
    void Fire() { OnTrigger(); }
    void Fail(const CString& message) { OnTriggerError(message); }
};

// A recorder tells its sinks "closed" and "stopped" even from its destructor, so a test that adds
// events must declare the recorder after the fixture or in an inner scope. Otherwise the sink
// would be gone before the last calls.
struct RecorderFixture
{
    RecorderFixture()
    {
        const int width = 16;
        const int height = 12;
        // All 192 pixels are 2000 but the last, which is 3000. Frame() later overwrites the first
        // pixel with the frame number, while the second stays as loaded and serves the tests as
        // proof that the picture itself survived.
        std::vector<uint16_t> raw(static_cast<size_t>(width) * height, 2000);
        raw.back() = 3000;
        const std::string path = dir.File("source.irtest");
        test::ByteBuilder b;
        b.Raw(test::LinearImage(width, height, raw));
        b.WriteFile(path);
        CRealtimePattern::Record record;
        record.path = path.c_str();
        record.width = width;
        record.height = height;
        pattern = CRealtimePattern::MakePattern(record);
        EXPECT_TRUE(pattern);
        // Only the path is set; nothing in the fixture makes the folder.
        out = (dir.Path() + "/out").c_str();
    }

    // Frame n at n * stepMs after the start; its first pixel carries n.
    PresentedFrameInfo Frame(int n, int stepMs = 40)
    {
        CRefcountPtr<CThermo> frame = CThermo::Create();
        frame->Assign(pattern);
        EXPECT_TRUE(frame->AllocRawData());
        // The pixels are copied before the number is written. The other way round the copy would
        // replace the number with the pattern's first pixel.
        std::memcpy(frame->m_raw, pattern->m_raw,
                    static_cast<size_t>(pattern->RawDataWidth()) * pattern->m_height * sizeof(WORD));
        // The number has to fit a 16-bit pixel, so n may run from 0 to 65535.
        frame->m_raw[0] = static_cast<WORD>(n);
        // Times are in days, hence the division by the 86400000 ms of a day. Frame 25 at 40 ms a
        // step lies 1000 ms, about 0.0000116 days, after kStart.
        frame->m_dateTime = kStart + n * stepMs / 86400000.0;
        frame->m_presence |= CThermo::pfDateTime;
        // Sequences hold frames of a stream type; frame files those of the linear file type.
        if (sequenceFrames)
            frame->m_typeId = test::kCalibratedTypeId;
        PresentedFrameInfo info;
        info.frame = frame;
        CRefcountPtr<CPreMemoryImage> image = CPreMemoryImage::Create(frame);
        info.image = static_cast<CPreloadImage*>(static_cast<CPreMemoryImage*>(image));
        info.processing = true;
        return info;
    }
    // Hands over the frames first to last, both included, on the calling thread, as if an
    // acquisition had shown them. Recordings that SequenceFrames reads back need the default step,
    // since that method checks the times against 40 ms a frame.
    void Present(ImageRecorder& recorder, int first, int last, int stepMs = 40)
    {
        for (int n = first; n <= last; ++n)
            recorder.OnFramePresented(nullptr, Frame(n, stepMs));
    }
    // Fills the document's sequence, from which the recorder takes its frames before the start. It
    // must run before the recording starts to have an effect on it.
    void AddHistory(int first, int last)
    {
        for (int n = first; n <= last; ++n)
            doc.GetImageSequence()->AppendFrame(Frame(n).image, 1);
    }

    // Each call makes a new running location, so two recorders with parameters from separate calls
    // both begin at the first counter value, rec001. Copies of one result share the location and
    // with it the counter.
    ImageRecorderParameters Parameters(int flags, const char* pattern = "rec<counter:3>")
    {
        ImageRecorderParameters p;
        p.location = CRefcountPtr<RunningRecordingLocation>(
            new RunningRecordingLocation(CRefcountPtr<RecordingLocation>(new RecordingLocation(out, pattern, flags))));
        return p;
    }

    // The first pixel of every frame of the sequence, each frame's time checked against its number.
    std::vector<int> SequenceFrames(const CString& path)
    {
        // The checks here do not end the test: a file that cannot be opened gives a failure and an
        // empty list, and a frame without pixels is listed as -1, so the caller's comparison fails
        // too.
        std::vector<int> numbers;
        CRefcountPtr<CKaloSq> sequence = GetKaloSqCandidFactory().Create(path);
        EXPECT_TRUE(sequence) << path.GetString();
        for (size_t i = 0; sequence && i < sequence->GetFrameCount(); ++i)
        {
            CRefcountPtr<CThermo> frame = CThermo::Create();
            EXPECT_TRUE(sequence->ReadFrame(i, frame, CKalo::lfPixels));
            const int n = frame->m_raw ? frame->m_raw[0] : -1;
            // The tolerance of 1e-8 days is about 0.9 ms, far below the 40 ms between two frames,
            // so a frame stored with its neighbour's time is found out.
            EXPECT_NEAR(kStart + n * 40 / 86400000.0, frame->m_dateTime, 1e-8) << "frame " << n;
            EXPECT_EQ(pattern->m_raw[1], frame->m_raw ? frame->m_raw[1] : 0);
            numbers.push_back(n);
        }
        return numbers;
    }

    static constexpr double kStart = 45000.5; // 2023-03-15 noon, local time
    // Has to agree with the recording flags: true for one sequence file, false when each frame
    // gets a file of its own. Set it before the first call of Frame.
    bool sequenceFrames = true;
    // Declared ahead of the temporary folder and the document, so it is in place before them and
    // goes after them.
    test::ScopedQuarnetRoot root;
    test::TempDir dir;
    CString out;
    CRefcountPtr<CThermo> pattern;
    ThermoDoc doc;
    Events events;
};

// What a recording tells, errors among the rest, in order.
struct Told : ImageRecorderEventSink
{
    void OnFileChanged(ImageRecorder*, const CString& path) override
    {
        log.push_back(path.IsEmpty() ? "closed" : "file");
        if (!path.IsEmpty())
            files.push_back(path);
    }
    void OnError(ImageRecorder*, const CString& message) override
    {
        // Errors go into the log here, unlike in Events, so a test can check that an error was
        // told before "closed" and "stopped". The events not overridden leave no entry.
        log.push_back("error");
        errors.push_back(message);
    }
    void OnStopped(ImageRecorder*) override { log.push_back("stopped"); }
    std::vector<std::string> log;
    std::vector<CString> files;
    std::vector<CString> errors;
};

// Both ends are included: Range(1, 3) is 1, 2, 3. A first above last gives an empty list.
std::vector<int> Range(int first, int last)
{
    std::vector<int> r;
    for (int n = first; n <= last; ++n)
        r.push_back(n);
    return r;
}

std::vector<int> Joined(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST(ImageRecorder, FramesBeforeTheStartComeFromTheHistoryUpToOneHundred)
{
    RecorderFixture f;
    f.AddHistory(1, 3);
    ImageRecorderParameters p = f.Parameters(RecordingLocation::kFramesInOneFile);
    // The history holds only three frames, so asking for five yields those three and is no error.
    p.framesBefore = 5;
    {
        ImageRecorder recorder(p);
        recorder.AddSink(f.events);
        ASSERT_TRUE(recorder.Start(&f.doc, nullptr));
        EXPECT_EQ(e_RecorderWaiting, recorder.GetState());
        f.Present(recorder, 4, 5); // waiting: not stored
        recorder.StartRecording();
        EXPECT_EQ(e_RecorderRecording, recorder.GetState());
        f.Present(recorder, 6, 8);
        recorder.StopRecording(true);
        recorder.Stop();
        EXPECT_EQ(e_RecorderNotStarted, recorder.GetState());
    }
    // StartRecording reports "closed" first, though no file is open yet. The file opens before
    // "recording" because the frames from the history are written at once; without such frames it
    // opens with the first frame presented. StopRecording then gives "closed stopped:0", and Stop
    // adds a second "closed" before "stopped".
    EXPECT_EQ("started closed file recording closed stopped:0 closed stopped", f.events.Log());
    ASSERT_EQ(1u, f.events.files.size());
    EXPECT_EQ(f.out + "/rec001.irs", f.events.files[0]);
    // Frames 4 and 5 were shown while the recorder waited. They are missing from the file, which
    // runs 1, 2, 3, 6, 7, 8.
    EXPECT_EQ(Joined(Range(1, 3), Range(6, 8)), f.SequenceFrames(f.events.files[0]));
    EXPECT_TRUE(f.events.errors.empty());

    // 150 frames before are 100 at most.
    RecorderFixture g;
    g.AddHistory(1, 102);
    p = g.Parameters(RecordingLocation::kFramesInOneFile);
    p.framesBefore = 150;
    {
        ImageRecorder recorder(p);
        recorder.AddSink(g.events);
        ASSERT_TRUE(recorder.Start(&g.doc, nullptr));
        recorder.StartRecording();
        recorder.StopRecording(false);
    }
    ASSERT_EQ(1u, g.events.files.size());
    // Of the 102 frames in the history the newest 100 are taken, so 1 and 2 drop out. No frame was
    // presented, so the file holds nothing but history.
    EXPECT_EQ(Range(3, 102), g.SequenceFrames(g.events.files[0]));
}

TEST(ImageRecorder, FramesAfterTheStopAndPausing)
{
    RecorderFixture f;
    ImageRecorderParameters p = f.Parameters(RecordingLocation::kFramesInOneFile);
    p.framesAfter = 2;
    ImageRecorder recorder(p);
    recorder.AddSink(f.events);
    ASSERT_TRUE(recorder.Start(&f.doc, nullptr));

    // Two frames after the stop, then the file closes.
    recorder.StartRecording();
    f.Present(recorder, 1, 2);
    // Two frames are still wanted, so the stop is reported as "stopped:1" and the file stays open.
    // Frames 3 and 4 fill it, frame 4 closes it, and frame 5 comes too late.
    recorder.StopRecording(true);
    EXPECT_TRUE(recorder.IsRecordingAfterStop());
    f.Present(recorder, 3, 5);
    EXPECT_FALSE(recorder.IsRecordingAfterStop());
    EXPECT_EQ("started closed recording file stopped:1 closed after done", f.events.Log());

    // Paused: nothing stored, and a stop while paused leaves out the frames after.
    f.events.log.clear();
    recorder.StartRecording();
    f.Present(recorder, 6, 6);
    recorder.SetPaused(true);
    EXPECT_TRUE(recorder.IsPaused());
    EXPECT_EQ(e_RecorderPaused, recorder.GetState());
    f.Present(recorder, 7, 8);
    recorder.SetPaused(false);
    f.Present(recorder, 9, 9);
    recorder.SetPaused(true);
    // framesAfter is still 2, but a stop out of a pause waits for nothing: the file closes at
    // once, the pause ends, and frames 10 to 12 are not stored.
    recorder.StopRecording(true);
    EXPECT_FALSE(recorder.IsRecordingAfterStop());
    EXPECT_FALSE(recorder.IsPaused());
    f.Present(recorder, 10, 12);
    recorder.SetPaused(true); // waiting: no effect
    EXPECT_EQ("closed recording file paused resumed paused closed stopped:0", f.events.Log());
    recorder.Stop();
    ASSERT_EQ(2u, f.events.files.size());
    EXPECT_EQ(Range(1, 4), f.SequenceFrames(f.events.files[0]));
    // Frames 7 and 8 fell into the first pause. The second pause was ended by the stop, so 9 is
    // the last frame.
    EXPECT_EQ((std::vector<int>{6, 9}), f.SequenceFrames(f.events.files[1]));

    // Without frames after, the stop closes at once.
    f.events.log.clear();
    p.framesAfter = 0;
    ImageRecorder plain(p);
    plain.AddSink(f.events);
    ASSERT_TRUE(plain.Start(&f.doc, nullptr));
    plain.StartRecording();
    f.Present(plain, 20, 20);
    plain.StopRecording(true);
    EXPECT_EQ("started closed recording file closed stopped:0", f.events.Log());
}

TEST(ImageRecorder, CyclesTogetherFillOneFileAndFramesBeforeComeOnce)
{
    RecorderFixture f;
    f.AddHistory(1, 1);
    // kCyclesTogether keeps one file open across the repeated recordings. That is why the log
    // below has a single "file" and a single "closed" around three recordings.
    ImageRecorderParameters p = f.Parameters(RecordingLocation::kFramesInOneFile | RecordingLocation::kCyclesTogether);
    p.cycle = 1;
    p.framesBefore = 1;
    // The instant trigger starts each recording, and the frame counter ends it after two frames.
    // The six frames presented therefore make three recordings: 2 and 3, 4 and 5, 6 and 7.
    p.startTrigger = CRefcountPtr<ActionTrigger>(new CRTLTriggerInstant(1));
    p.stopTrigger = CRefcountPtr<ActionTrigger>(new CRTLTriggerFrameCounter(0, 2));
    {
        ImageRecorder recorder(p);
        recorder.AddSink(f.events);
        ASSERT_TRUE(recorder.Start(&f.doc, nullptr));
        // Each frame that finds the recorder waiting starts a recording of two frames.
        f.Present(recorder, 2, 7);
        EXPECT_FALSE(recorder.IsRecording());
    }
    // No Stop is called: the closing "closed stopped" comes from the recorder's destructor, so the
    // log is compared only after the inner block.
    EXPECT_EQ("started file recording stopped:0 recording stopped:0 recording stopped:0 closed stopped",
              f.events.Log());
    ASSERT_EQ(1u, f.events.files.size());
    // Frame 1 comes from the history and appears once. Had the frames before been added for every
    // cycle, the list would hold further frames between the recordings.
    EXPECT_EQ(Range(1, 7), f.SequenceFrames(f.events.files[0]));
}

TEST(ImageRecorder, SeparateFramesGoIntoAFolderPerRecordingWithTheCollection)
{
    RecorderFixture f;
    f.sequenceFrames = false;
    // Without flags every recording gets a folder, with one file for each frame.
    ImageRecorder recorder(f.Parameters(0));
    recorder.AddSink(f.events);
    ASSERT_TRUE(recorder.Start(&f.doc, nullptr));
    for (int run = 0; run < 2; ++run)
    {
        recorder.StartRecording();
        // Run 0 presents frames 1 to 3 and run 1 frames 4 to 6, so the numbers read back show
        // which run a folder belongs to.
        f.Present(recorder, 1 + 3 * run, 3 + 3 * run);
        recorder.StopRecording(true);
    }
    recorder.Stop();
    ASSERT_EQ(2u, f.events.files.size());
    EXPECT_EQ(f.out + "/rec001", f.events.files[0]);
    EXPECT_EQ(f.out + "/rec001_1", f.events.files[1]) << "the same counter, told apart";
    int run = 0;
    for (const CString& folder : f.events.files)
    {
        std::vector<int> numbers;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Native(folder)))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no fixed order. After sorting, the collection's name comes
        // first, because a dot sorts before digits and letters, and the three frame files follow
        // from index 1.
        std::sort(names.begin(), names.end());
        ASSERT_EQ(4u, names.size()) << folder.GetString();
        EXPECT_EQ(".cltsq", names[0]);
        // Each frame file opens again with its pixels.
        for (size_t i = 1; i < names.size(); ++i)
        {
            CRefcountPtr<CThermo> frame = CThermo::Create();
            const CString path = folder + "/" + names[i].c_str();
            ASSERT_TRUE(CKalo::Load(frame, path, CKalo::lfPixels, nullptr, nullptr)) << path.GetString();
            EXPECT_EQ(f.pattern->m_raw[1], frame->m_raw[1]);
            numbers.push_back(frame->m_raw[0]);
        }
        // Sorted again, since this test makes no claim that the order of the names is the order of
        // the frames.
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(Range(1 + 3 * run, 3 + 3 * run), numbers);
        ++run;
    }
}

// Every file under a folder with its bytes, by path relative to the folder.
std::map<std::string, std::string> FilesUnder(const std::string& folder)
{
    // Read in binary mode so that no line ends are converted and two snapshots can be compared
    // byte for byte. Folders have no entry of their own, so an empty one leaves no trace in the
    // result.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
        {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            files[std::filesystem::relative(entry.path(), folder).string()] = bytes.str();
        }
    return files;
}

// A recorder started again over a folder whose recordings carry the name it computes (its next
// index was not above them) leaves them as they are and records under the name with the next
// repeat count, in one sequence file and in a folder of frame files alike.
TEST(ImageRecorder, ARecordingNeverOverwritesAnEarlierOneOfTheSameName)
{
    for (const int flags : {static_cast<int>(RecordingLocation::kFramesInOneFile), 0})
    {
        RecorderFixture f;
        f.sequenceFrames = flags != 0;
        // Makes one complete recording with a recorder and a running location of its own, so the
        // counter starts over each time and the second call computes the name of the first again.
        // It returns a value, which rules out the ASSERT macros; a failure is noted and an empty
        // path returned.
        const auto record = [&](int first, int last)
        {
            Events events;
            ImageRecorder recorder(f.Parameters(flags));
            recorder.AddSink(events);
            EXPECT_TRUE(recorder.Start(&f.doc, nullptr));
            recorder.StartRecording();
            f.Present(recorder, first, last);
            recorder.StopRecording(true);
            recorder.Stop();
            EXPECT_TRUE(events.errors.empty()) << (events.errors.empty() ? "" : events.errors[0].GetString());
            EXPECT_EQ(1u, events.files.size());
            return events.files.empty() ? CString() : events.files[0];
        };
        const std::string extension = flags ? ".irs" : "";
        const CString first = record(1, 3);
        EXPECT_EQ(f.out + "/rec001" + extension.c_str(), first);
        const auto before = FilesUnder(Native(f.out));

        const CString second = record(4, 5);
        // The repeat count goes between the name and the extension: rec001_1.irs for a sequence
        // file, rec001_1 for a folder.
        EXPECT_EQ(f.out + "/rec001_1" + extension.c_str(), second) << "flags " << flags;
        auto after = FilesUnder(Native(f.out));
        // Only the earlier files are compared, so the new recording may add its own. A file that
        // vanished fails both checks unless it was empty, because after[name] then creates an
        // empty entry.
        for (const auto& [name, bytes] : before)
        {
            EXPECT_TRUE(after.count(name)) << name;
            EXPECT_EQ(bytes, after[name]) << name << " was changed";
        }
        if (flags)
            EXPECT_EQ(Range(4, 5), f.SequenceFrames(second));
        else
        {
            size_t frames = 0;
            for (const auto& entry : std::filesystem::directory_iterator(Native(second)))
                frames += entry.path().filename().string() != ".cltsq";
            EXPECT_EQ(2u, frames);
        }
    }
}

TEST(ImageRecorder, AFrameCounterEndsTheRecordingWithItsLastStoredFrame)
{
    RecorderFixture f;
    ImageRecorderParameters p = f.Parameters(RecordingLocation::kFramesInOneFile);
    p.frameRate = 5; // of 25 frames a second
    p.stopTrigger = CRefcountPtr<ActionTrigger>(new CRTLTriggerFrameCounter(0, 10));
    ImageRecorder recorder(p);
    recorder.AddSink(f.events);
    ASSERT_TRUE(recorder.Start(&f.doc, nullptr));
    recorder.StartRecording();
    int n = 0;
    // The limit of 200 frames ends the loop should the counter not stop the recording. At 40 ms a
    // frame, ten stored frames at five a second need only about 46.
    while (recorder.IsRecording() && n < 200)
        recorder.OnFramePresented(nullptr, f.Frame(++n));
    recorder.Stop();
    // Ten frames at most five a second, the last one the frame that ended the recording.
    const std::vector<int> stored = f.SequenceFrames(f.events.files.at(0));
    ASSERT_EQ(10u, stored.size());
    EXPECT_EQ(1, stored.front());
    // n is the frame during which the recording ended, so the counter must stop it with the frame
    // that is stored tenth and not with a later one.
    EXPECT_EQ(n, stored.back());
    // Nine periods of 200 ms on a grid of 40 ms frames.
    EXPECT_NEAR(45, stored.back() - stored.front(), 2);
}

TEST(ImageRecorder, TriggersAndTheirErrorsFromOtherThreadsAreHandledOnTheMainThread)
{
    RecorderFixture f;
    CRefcountPtr<HandTrigger> start(new HandTrigger(1));
    CRefcountPtr<HandTrigger> stop(new HandTrigger(0));
    ImageRecorderParameters p = f.Parameters(RecordingLocation::kFramesInOneFile);
    p.startTrigger = static_cast<ActionTrigger*>(static_cast<HandTrigger*>(start));
    p.stopTrigger = static_cast<ActionTrigger*>(static_cast<HandTrigger*>(stop));
    ImageRecorder recorder(p);
    recorder.AddSink(f.events);
    ASSERT_TRUE(recorder.Start(&f.doc, nullptr));

    // The thread is joined before the check, so the trigger has certainly fired. That the recorder
    // still waits shows the start is only posted, not carried out on the foreign thread.
    std::thread([&] { start->Fire(); }).join();
    EXPECT_FALSE(recorder.IsRecording()) << "not before the main thread handles message 1225";
    Pump();
    EXPECT_TRUE(recorder.IsRecording());

    // An error and a stop from the acquisition thread: both reach observers on the main thread, in order.
    std::thread(
        [&]
        {
            // The error is sent ahead of the stop. Until Pump runs, neither may show: no error has
            // been told and the recording goes on.
            stop->Fail("device lost");
            stop->Fire();
        })
        .join();
    EXPECT_TRUE(f.events.errors.empty());
    EXPECT_TRUE(recorder.IsRecording());
    Pump();
    ASSERT_EQ(1u, f.events.errors.size());
    // The recorder puts the trigger's "Hand" in front of the message. Name and id are the same
    // here, so the text does not tell which of the two it uses.
    EXPECT_EQ(CString("Hand trigger error: device lost"), f.events.errors[0]);
    EXPECT_FALSE(recorder.IsRecording());
}

TEST(ImageRecorder, RatesComeFromTheStatisticsUntilTheSaverMeasures)
{
    RecorderFixture f;
    test::SettableClock clock;
    ImageRecorderParameters p = f.Parameters(RecordingLocation::kFramesInOneFile);
    p.frameRate = 5;
    ImageRecorder recorder(p);
    recorder.AddSink(f.events);
    ASSERT_TRUE(recorder.Start(&f.doc, nullptr));
    AcquisitionStatisticsData statistics;
    statistics.windowFrameRate = 25;
    // Statistics that arrive while the recorder waits must report no rate; otherwise the list
    // below would have a third entry.
    recorder.OnStatistics(nullptr, statistics); // not recording
    recorder.StartRecording();
    recorder.OnStatistics(nullptr, statistics);
    statistics.windowFrameRate = 3;
    recorder.OnStatistics(nullptr, statistics);
    // The lower of the measured and the wanted rate is told: 25 against a limit of 5 gives 5, and
    // 3 against 5 gives 3.
    EXPECT_EQ((std::vector<double>{5, 3}), f.events.rates);

    // The saver's rate, once measured, is the only one.
    f.Present(recorder, 1, 1, 200);
    clock.Advance(1000);
    f.Present(recorder, 2, 2, 200);
    ASSERT_EQ(3u, f.events.rates.size());
    EXPECT_LE(f.events.rates[2], 2.0) << "at most the frames written in the second that passed";
    // The statistics still say 3 frames a second, but once the saver has measured they add no
    // entry.
    recorder.OnStatistics(nullptr, statistics);
    EXPECT_EQ(3u, f.events.rates.size());
}

TEST(ImageRecorder, StateTextsAndColours)
{
    const COLORREF white = RGB(255, 255, 255);
    const struct
    {
        int state;
        const char* text;
        COLORREF background;
    } cases[] = {
        {0, "Stopped", ::GetSysColor(COLOR_BTNFACE)},
        {1, "Waiting", ::GetSysColor(COLOR_BTNFACE)},
        {2, "Waiting", RGB(82, 125, 117)},
        {3, "Recording", RGB(89, 89, 171)},
        {4, "Recording P.S.", RGB(89, 89, 171)},
        {5, "Paused", RGB(89, 89, 171)},
        {6, "Error", RGB(193, 64, 64)},
        {9, "Stopped", ::GetSysColor(COLOR_BTNFACE)},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CString(c.text), GetImageRecorderStateName(c.state)) << c.state;
        COLORREF text = 0;
        COLORREF background = 0;
        GetImageRecorderStateColors(c.state, text, background);
        EXPECT_EQ(c.background, background) << c.state;
        // White text goes with the coloured backgrounds of states 2 to 6; the states on the plain
        // button face use the system's button text colour.
        EXPECT_EQ(c.state >= 2 && c.state <= 6 ? white : ::GetSysColor(COLOR_BTNTEXT), text) << c.state;
    }
}

TEST(ImageRecorder, BadLocationsFailTheStartAndUnwritableFilesAreReported)
{
    RecorderFixture f;
    {
        ImageRecorderParameters p = f.Parameters(1, "");
        ImageRecorder recorder(p);
        EXPECT_FALSE(recorder.Start(&f.doc, nullptr));
        EXPECT_EQ(CString("Storage location is invalid!"), recorder.GetLastError());
        EXPECT_FALSE(recorder.IsStarted());
    }
    {
        // An ordinary file stands where the path needs a folder, so no folder can be made below
        // it. The unnamed stream closes at the end of the statement, and the file is there before
        // the recorder starts.
        std::ofstream(f.dir.File("blocker")) << "x";
        ImageRecorderParameters p;
        CRefcountPtr<RecordingLocation> location(
            new RecordingLocation(CString(f.dir.File("blocker").c_str()) + "\\sub", "rec", 1));
        p.location = CRefcountPtr<RunningRecordingLocation>(new RunningRecordingLocation(location));
        ImageRecorder recorder(p);
        EXPECT_FALSE(recorder.Start(&f.doc, nullptr));
        EXPECT_EQ("Failed to create directory: '" + location->GetDirectory() + "'.", recorder.GetLastError());
    }
    {
        // The folder takes no new file: the frame is not stored and the error is told; the next
        // frame tries again.
        ImageRecorder recorder(f.Parameters(1, "rec"));
        recorder.AddSink(f.events);
        ASSERT_TRUE(recorder.Start(&f.doc, nullptr));
        recorder.StartRecording();
        // Locked only after the start, which needs its folder. StartRecording opens no file
        // without frames from the history, so the first frame presented is the one that meets the
        // lock.
        test::UnwritablePath locked(Native(f.out));
        // Some accounts and file systems ignore the protection; the test is then skipped, as no
        // write would fail.
        if (!locked.Holds())
            GTEST_SKIP() << locked.Why();
        const std::string reason = locked.NewFileRefusal();
        ASSERT_FALSE(reason.empty()) << "the folder still takes files";
        f.Present(recorder, 1, 1);
        // Lifted before the second frame, whose new attempt has to succeed. Frame 1 is not made up
        // for, so the file holds frame 2 alone.
        locked.Restore();
        ASSERT_EQ(1u, f.events.errors.size());
        EXPECT_EQ("Failed to create file '" + f.out + "/rec.irs': " + reason.c_str() + ".", f.events.errors[0]);
        EXPECT_TRUE(f.events.files.empty());
        f.Present(recorder, 2, 2);
        EXPECT_EQ(1u, f.events.errors.size());
        ASSERT_EQ(1u, f.events.files.size());
        recorder.Stop();
        EXPECT_EQ(Range(2, 2), f.SequenceFrames(f.events.files[0]));
    }
}

// The collection's write fails while the sequence file is written: with a recording name of 251
// characters the sequence file's name is 255 characters long, the most a folder entry holds, and
// the collection's longer extension makes its name too long for any file system.
TEST(ImageRecorder, ACollectionThatCannotBeSavedIsLoggedAndRecordingGoesOn)
{
    RecorderFixture f;
    const CString log = CString(f.dir.File("events.txt").c_str());
    // The log is one object for the whole process, so its path is set for this test and changed
    // again below, before the file is read.
    SystemLog::Instance().SetLogFilePath(log);
    const std::string name(251, 'r');
    {
        // The inner block destroys the recorder, which stops it and finishes its files before the
        // log is read.
        ImageRecorder recorder(f.Parameters(1, name.c_str()));
        recorder.AddSink(f.events);
        ASSERT_TRUE(recorder.Start(&f.doc, nullptr));
        recorder.StartRecording();
        f.Present(recorder, 1, 2);
    }
    SystemLog::Instance().SetLogFilePath("");
    std::ifstream in(Native(log));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find("e: Failed to save the analysis objects of the recording to '"))
        << text.str();
    // The failed collection goes to the system log only; observers get no error, and the sequence
    // file is complete.
    EXPECT_TRUE(f.events.errors.empty());
    ASSERT_EQ(1u, f.events.files.size());
    EXPECT_EQ(Range(1, 2), f.SequenceFrames(f.events.files[0]));
}

TEST(ImageRecorder, AnObserverMayStopTheRecorderWhileAFrameIsHandled)
{
    // Stops the recorder as soon as the file closes, from inside the frame that closed it.
    struct Stopper : ImageRecorderEventSink
    {
        void OnFileChanged(ImageRecorder* recorder, const CString& path) override
        {
            // StartRecording reports an empty path too, so without the flag the recorder would be
            // stopped before its first frame. The test arms it after StopRecording, when the next
            // close is the one made by frame 2.
            if (path.IsEmpty() && armed)
            {
                // Cleared before Stop, because Stop itself reports "closed" again and would
                // otherwise lead back into this branch.
                armed = false;
                recorder->Stop();
            }
        }
        void OnRecordingAfterStopFinished(ImageRecorder*) override { ++finished; }
        bool armed = false;
        int finished = 0;
    } stopper;
    RecorderFixture f;
    ImageRecorderParameters p = f.Parameters(RecordingLocation::kFramesInOneFile);
    p.framesAfter = 1;
    ImageRecorder recorder(p);
    recorder.AddSink(f.events);
    recorder.AddSink(stopper);
    ASSERT_TRUE(recorder.Start(&f.doc, nullptr));
    recorder.StartRecording();
    f.Present(recorder, 1, 1);
    recorder.StopRecording(true);
    stopper.armed = true;
    // Frame 2 is the one frame after the stop: it closes the file, and the observer stops the
    // recorder inside that call. Frame 3 then reaches a stopped recorder and must do nothing.
    f.Present(recorder, 2, 3);
    EXPECT_FALSE(recorder.IsStarted());
    EXPECT_EQ(0, stopper.finished) << "a stopped recorder tells nothing more of its frames";
    ASSERT_EQ(1u, f.events.files.size());
    EXPECT_EQ(Range(1, 2), f.SequenceFrames(f.events.files[0]));
}

TEST(ImageRecorder, ADiskThatFillsDuringTheLastFramesKeepsTheWholeOnesAndSaysSoBeforeTheStop)
{
    RecorderFixture f;
    // Used for both recordings, so their first five frames are the same and the size measured on
    // the first fits the second. An ASSERT in here leaves only the lambda, so the callers check
    // the files themselves.
    auto record = [&](Told& told, int frames)
    {
        ImageRecorder recorder(f.Parameters(RecordingLocation::kFramesInOneFile));
        recorder.AddSink(told);
        ASSERT_TRUE(recorder.Start(&f.doc, nullptr));
        recorder.StartRecording();
        f.Present(recorder, 1, frames);
        recorder.Stop();
    };
    // Where five whole frames end: the frame table of a recording of them follows them.
    Told whole;
    record(whole, 5);
    ASSERT_EQ(1u, whole.files.size());
    std::ifstream in(Native(whole.files[0]), std::ios::binary);
    // The last eight bytes of a sequence file hold the position of its frame table. The table
    // comes right after the frames, so this is also the length of the five frames.
    in.seekg(-8, std::ios::end);
    uint64_t fiveFramesEnd = 0;
    in.read(reinterpret_cast<char*>(&fiveFramesEnd), 8);

    // The same frames and three more on a disk with room for little more than the five.
    Told told;
    {
        // The limit lasts until the recorder has stopped, so it also covers the closing of the
        // file. It is lifted before the file is read back.
        test::FileSizeLimit disk(fiveFramesEnd + 64);
        record(told, 8);
    }
    ASSERT_EQ(1u, told.files.size());
    ASSERT_GE(told.errors.size(), 1u);
    // Guards the comparison below, which steps back three entries from the end of the log.
    ASSERT_GE(told.log.size(), 3u);
    EXPECT_EQ((std::vector<std::string>{"error", "closed", "stopped"}),
              std::vector<std::string>(told.log.end() - 3, told.log.end()));
    const CString last = told.errors.back();
    // Eight frames were presented and five fitted, which leaves three.
    EXPECT_NE(-1, last.Find("The sequence keeps the 5 frames written before; 3 frames could not be written."))
        << last.GetString();
    EXPECT_EQ(Range(1, 5), f.SequenceFrames(told.files[0]));
}

TEST(ImageRecorder, AFolderOrFileTurnedReadOnlyMidRecordingKeepsEveryFrameWrittenBefore)
{
    // The frame files of a folder, each read back: the number each carries, in name order.
    auto folderFrames = [](RecorderFixture& f, const CString& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Native(folder)))
            if (entry.path().filename() != ".cltsq")
                names.push_back(entry.path().filename().string());
        // Unlike in the folder test above, the numbers are not sorted afterwards, so here the
        // order of the names has to be the order of the frames.
        std::sort(names.begin(), names.end());
        std::vector<int> numbers;
        for (const std::string& name : names)
        {
            CRefcountPtr<CThermo> frame = CThermo::Create();
            const CString path = folder + "/" + name.c_str();
            EXPECT_TRUE(CKalo::Load(frame, path, CKalo::lfPixels, nullptr, nullptr)) << path.GetString();
            EXPECT_EQ(f.pattern->m_raw[1], frame->m_raw ? frame->m_raw[1] : 0);
            numbers.push_back(frame->m_raw ? frame->m_raw[0] : -1);
        }
        return numbers;
    };
    // Frames need not be on the disk when Present returns, so this polls every 5 ms for up to 20
    // seconds. The condition is asked once more at the end, so work finished during the last sleep
    // still counts.
    auto waitFor = [](const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    };
    enum What
    {
        kSequenceFolder, // the folder of the open sequence file
        kSequenceFile,   // the sequence file itself
        kFramesFolder,   // the folder the frame files go into
    };
    // The file last: only root can stop writes to a file already open, and a skip ends the test.
    for (What what : {kSequenceFolder, kFramesFolder, kSequenceFile})
    {
        SCOPED_TRACE(what);
        RecorderFixture f;
        f.sequenceFrames = what != kFramesFolder;
        const int flags = what == kFramesFolder ? 0 : RecordingLocation::kFramesInOneFile;
        // How large three whole frames are: a sequence's frame table follows them; a frame file is whole
        // when it reaches the size of the first one written.
        uint64_t threeFrames = 0;
        {
            Told reference;
            // The name begins with "ref" to keep the reference clear of the rec files. In the
            // sequence modes it lies in the same folder and is counted there later.
            ImageRecorder recorder(f.Parameters(flags, "ref<counter:3>"));
            recorder.AddSink(reference);
            ASSERT_TRUE(recorder.Start(&f.doc, nullptr));
            recorder.StartRecording();
            f.Present(recorder, 1, 3);
            recorder.Stop();
            ASSERT_EQ(1u, reference.files.size());
            if (what == kFramesFolder)
            {
                for (const auto& entry : std::filesystem::directory_iterator(Native(reference.files[0])))
                    if (entry.path().filename() != ".cltsq")
                        threeFrames = entry.file_size();
            }
            else
            {
                std::ifstream in(Native(reference.files[0]), std::ios::binary);
                in.seekg(-8, std::ios::end);
                in.read(reinterpret_cast<char*>(&threeFrames), 8);
            }
        }
        Told told;
        ImageRecorder recorder(f.Parameters(flags));
        recorder.AddSink(told);
        ASSERT_TRUE(recorder.Start(&f.doc, nullptr));
        recorder.StartRecording();
        f.Present(recorder, 1, 3);
        ASSERT_EQ(1u, told.files.size());
        const std::string written = Native(told.files[0]);
        // The three frames are on the disk before the place turns read-only.
        ASSERT_TRUE(waitFor(
            [&]
            {
                // Both recordings hold the same frames 1 to 3, so the file has them once it
                // reaches the reference's table position. Its own table is not there yet, as the
                // recording is still open.
                if (what != kFramesFolder)
                    return std::filesystem::file_size(written) >= threeFrames;
                // A frame file is written under a passing name and renamed when whole: a name seen
                // in the listing may be gone when its size is asked.
                int whole = 0;
                // With an error code file_size does not throw for a file that has vanished. The
                // code is cleared on success, so a failed entry does not spoil the next one.
                std::error_code gone;
                for (const auto& entry : std::filesystem::directory_iterator(written))
                    whole += entry.path().filename() != ".cltsq" && entry.file_size(gone) == threeFrames && !gone;
                return whole == 3;
            }));
        const std::string folder = what == kFramesFolder ? written : Native(f.out);
        // Protects the open sequence file itself in one mode and in the others the folder: the one
        // with the sequence files, or the one the frame files go into.
        test::UnwritablePath readOnly(what == kSequenceFile ? written : folder);
        if (!readOnly.Holds())
            GTEST_SKIP() << "nothing makes a write fail here: " << readOnly.Why();
        f.Present(recorder, 4, 6);
        recorder.StopRecording(true);
        if (what == kSequenceFolder)
        {
            // The open file takes its frames as before; only a new file cannot be made.
            EXPECT_TRUE(told.errors.empty());
            EXPECT_EQ(Range(1, 6), f.SequenceFrames(told.files[0]));
            // A second recording needs a new file, which the folder refuses. The path list stays
            // at one entry, and no further .irs file may be left behind.
            recorder.StartRecording();
            f.Present(recorder, 7, 8);
            ASSERT_FALSE(told.errors.empty());
            EXPECT_EQ(0, told.errors[0].Find("Failed to create file '" + f.out + "/rec")) << told.errors[0].GetString();
            EXPECT_EQ(1u, told.files.size());
            int sequences = 0; // the reference and the first recording
            for (const auto& entry : std::filesystem::directory_iterator(Native(f.out)))
                sequences += entry.path().extension() == ".irs";
            EXPECT_EQ(2, sequences);
        }
        // Stopped while the place is still read-only, so that closing meets the same refusal; the
        // writing is allowed again only afterwards, before the files are read back.
        recorder.Stop();
        readOnly.Restore();
        if (what == kSequenceFile)
        {
            // Why the frames could not be written and what the file kept, before the stop.
            ASSERT_FALSE(told.errors.empty());
            // A result of 0 means the message starts with this text; further words may follow.
            EXPECT_EQ(0, told.errors[0].Find("Access to " + CString(written.c_str()) + " was denied."))
                << told.errors[0].GetString();
            EXPECT_NE(-1, told.errors.back().Find(
                              "The sequence keeps the 3 frames written before; 3 frames could not be written."))
                << told.errors.back().GetString();
            // Compares the first "error" with the first "stopped". Were no error logged, find
            // would return the end and the check would fail as well.
            EXPECT_LT(std::find(told.log.begin(), told.log.end(), "error"),
                      std::find(told.log.begin(), told.log.end(), "stopped"));
            EXPECT_EQ(Range(1, 3), f.SequenceFrames(told.files[0]));
        }
        if (what == kFramesFolder)
        {
            ASSERT_FALSE(told.errors.empty());
            // Frames 4 to 6 found no place, and the listing must show exactly three readable
            // files, with no partly written one among them.
            EXPECT_EQ(Range(1, 3), folderFrames(f, told.files[0]));
        }
    }
}
