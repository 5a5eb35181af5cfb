// Recording live frames: the synthetic source at 640 x 480 and 60 frames a second into a live
// supply of the thermogram document (every frame a processing frame, measurements on every frame,
// an area and a spot on the image), with the image recorder writing every frame into a sequence
// for 10 s of real time. Printed: the frames the source offered to the frame buffer against the
// nominal 600, the frames in the written sequence and their ratio (1.0 when no frame was lost on the
// way), and the process's CPU time and page faults per offered frame over the timed 10 s alone
// (start-up, the first frame's wait and the last writes left out). Run under
// valgrind --tool=callgrind, the timed span's instructions go to a dump of their own.
//
// Every offered frame is accounted for: the acquisition thread's counts are printed (lost in the
// buffer, still buffered, read as processing frames or skipped by the processing-rate sieve,
// dropped from a full queue, taken by the window, still queued), and the bench fails when they do
// not add up, when the file holds other than the processing frames presented, and when a frame is
// missing from the file while none was lost, skipped, dropped or left queued.
//
//     out/bench/korvalis_image_recorder
#include "afx/WinApp.h"
#include "basalt/AppConfig.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/KaloSq.h"
#include "kalo/types/KaloSqCandid.h"
#include "korvalis/acquisition/ImageRecorder.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/acquisition/RealtimeSupplyThread.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessageSender.h"
#include "rtl_synthetic/RealtimePattern.h"
#include "rtl_synthetic/SourceFactoryPattern.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace quarnet;

constexpr int kSeconds = 10;
bool g_accountingFailed = false;
constexpr double kRate = 60;

// The process's CPU time (user and system, all threads) in ms and its minor page faults.
struct ProcessUsage
{
    double cpuMs = 0;
    long faults = 0;
    static ProcessUsage Now()
    {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
        return ProcessUsage{ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_minflt};
    }
};

// Counts the frames the source offers to the supply's frame buffer, on the source's thread.
class CountingPattern : public CRealtimePattern
{
public:
    using CRealtimePattern::CRealtimePattern;
    int Start(ThermoWriteBuffer* buffer) override
    {
        m_counter.target = buffer;
        return CRealtimePattern::Start(&m_counter);
    }
    uint64_t Offered() const { return m_counter.offered; }
    void Close() { m_counter.closed = true; }

private:
    struct Counter : ThermoWriteBuffer
    {
        // Closed: the source is asked for no more frames, and what it already offered still flows.
        double GetFrameRate() const override { return closed ? 0 : target->GetFrameRate(); }
        int AcceptFrame() override { return closed ? 0 : target->AcceptFrame(); }
        void PushFrame(CThermo* frame, int owned) override
        {
            ++offered;
            target->PushFrame(frame, owned);
        }
        void PushImagerEvent(const ImagerEvent& event) override { target->PushImagerEvent(event); }
        ThermoWriteBuffer* target = nullptr;
        std::atomic<uint64_t> offered{0};
        std::atomic<bool> closed{false};
    };
    Counter m_counter;
};

std::string SourceImage(const std::string& folder)
{
    std::vector<uint16_t> raw(64 * 48);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<uint16_t>(2900 + 400 * i / (raw.size() - 1));
    const std::string file = folder + "/pattern.lin";
    test::ByteBuilder b;
    b.Raw(test::LinearImage(64, 48, raw));
    b.WriteFile(file);
    return file;
}

void PumpFor(std::chrono::milliseconds span, AppMessageSender& idle)
{
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end)
    {
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
        // The application's idle pass between batches, as its message loop makes it.
        idle.SendAppMessage(AppMsg::Idle, 0, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void BM_RecordLiveFrames(benchmark::State& state)
{
    test::RegisterTestTypes(true);
    CWinApp app{"ImageRecorderBench"};
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "korvalis_image_recorder_bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    AppConfig::SetInt("RealtimeSupply", "MeasurementUpdateRateMs", 0);

    uint64_t offered = 0;
    uint64_t offeredInSpan = 0;
    size_t stored = 0;
    RealtimeSupplyThread::Stats stats;
    uint64_t presentedProcessing = 0, presentedAll = 0;
    ProcessUsage used;
    for (auto _ : state)
    {
        ThermoDoc doc;
        CSourceFactoryPattern factory;
        auto* pattern = new CountingPattern(&factory);
        pattern->Connect({{"Path", SourceImage(folder.string()).c_str()}, {"Width", "640"}, {"Height", "480"}}, 0);
        RealtimeSupplySettings settings;
        settings.source = pattern;
        settings.FrameRate = kRate;
        // Every frame is a processing frame: the processing rate is the source's top rate. (A source
        // that woke up late delivers its next frame at once, which a sieve at 1000 frames/s thins.)
        settings.ProcessingFrameRate = 100000;
        settings.BufferLengthInFrames = 100;
        RealtimeSupply* supply = CreateRealtimeSupply(settings);

        AnaObject* area = AnaHistObj::GetRectClassInfo().Create(doc.GetAnaObjectOwner(), -1);
        area->SetRect(CRect(200, 150, 440, 330));
        doc.GetAnalysisObjects()->AddObject(area);
        area->OnAdded();
        auto* spot = static_cast<AnaPointObj*>(AnaPointObj::GetClassInfoStatic().Create(doc.GetAnaObjectOwner(), -1));
        spot->SetPosition(POINT{320, 240});
        doc.GetAnalysisObjects()->AddObject(spot);
        spot->OnAdded();

        ImageRecorderParameters parameters;
        const CString out = folder.string().c_str();
        parameters.location = CRefcountPtr<RunningRecordingLocation>(new RunningRecordingLocation(
            CRefcountPtr<RecordingLocation>(new RecordingLocation(out, "run", RecordingLocation::kFramesInOneFile))));
        CString path;
        {
            struct FileName : ImageRecorderEventSink
            {
                void OnFileChanged(ImageRecorder*, const CString& p) override
                {
                    if (!p.IsEmpty())
                        path = p;
                }
                CString path;
            } file;
            ImageRecorder recorder(parameters);
            recorder.AddSink(file);
            AppMessageSender idle;
            struct Processing : RealtimeSupplyEventSink
            {
                void OnFramePresented(RealtimeSupply*, const PresentedFrameInfo& info) override
                {
                    ++all;
                    if (info.processing)
                        ++count;
                }
                uint64_t count = 0;
                uint64_t all = 0;
            } presented;
            supply->AddSink(presented);
            recorder.Start(&doc, supply);
            recorder.StartRecording();
            // Counted from a fresh start of the acquisition, so that every offered frame can reach
            // the recording.
            supply->StopAcquisition();
            PumpFor(std::chrono::milliseconds(200), idle);
            const uint64_t before = pattern->Offered();
            const ProcessUsage atStart = ProcessUsage::Now();
            // Under callgrind the timed span alone is written out (a file of its own).
            CALLGRIND_ZERO_STATS;
            supply->StartAcquisition();
            PumpFor(std::chrono::seconds(kSeconds), idle);
            CALLGRIND_DUMP_STATS_AT("timed span");
            const ProcessUsage atEnd = ProcessUsage::Now();
            offeredInSpan = pattern->Offered() - before;
            used = ProcessUsage{atEnd.cpuMs - atStart.cpuMs, atEnd.faults - atStart.faults};
            pattern->Close();
            // Frames already offered are still presented and stored.
            PumpFor(std::chrono::milliseconds(500), idle);
            offered = pattern->Offered() - before;
            stats = supply->GetThread()->GetStats();
            recorder.StopRecording(false);
            supply->StopAcquisition();
            presentedProcessing = presented.count;
            presentedAll = presented.all;
            supply->RemoveSink(presented);
            recorder.Stop(); // waits for the last writes
            path = file.path;
        }
        doc.SetRealtimeSupply(nullptr);
        CRefcountPtr<CKaloSq> sequence = GetKaloSqCandidFactory().Create(path);
        stored = sequence ? sequence->GetFrameCount() : 0;
    }
    using ull = unsigned long long;
    std::printf("acquisition thread: %llu frames, %llu lost, %d buffered, %llu drained, %llu processing, %llu skipped "
                "by the sieve, %llu dropped from a full queue, %llu taken by the window, %llu still queued; "
                "presented %llu, of them processing %llu\n",
                ull(stats.totalFrames), ull(stats.lostFrames), stats.bufferedFrames, ull(stats.drainedFrames),
                ull(stats.processingFrames), ull(stats.skippedFrames), ull(stats.droppedFrames), ull(stats.takenFrames),
                ull(stats.queueSize), ull(presentedAll), ull(presentedProcessing));
    const uint64_t read =
        stats.totalFrames - stats.lostFrames - static_cast<uint64_t>(stats.bufferedFrames) - stats.drainedFrames;
    const char* fault = nullptr;
    if (offered != stats.totalFrames)
        fault = "the buffer counted other than the frames the source offered";
    else if (read != stats.processingFrames + stats.skippedFrames)
        fault = "frames read by the acquisition thread are neither processing frames nor skipped";
    else if (stats.processingFrames + stats.skippedFrames != stats.takenFrames + stats.queueSize + stats.droppedFrames)
        fault = "frames read by the acquisition thread are neither taken, queued nor dropped";
    else if (stored != presentedProcessing)
        fault = "the file holds other than the processing frames presented";
    else if (stored < offered && stats.lostFrames == 0 && stats.bufferedFrames == 0 && stats.skippedFrames == 0 &&
             stats.droppedFrames == 0 && stats.queueSize == 0)
        fault = "a frame is missing from the file while none was lost, skipped, dropped or left queued";
    if (fault)
    {
        std::printf("frame accounting: %s\n", fault);
        g_accountingFailed = true;
        state.SkipWithError(fault);
    }
    state.counters["offered"] = static_cast<double>(offered);
    state.counters["skipped"] = static_cast<double>(stats.skippedFrames);
    state.counters["dropped"] = static_cast<double>(stats.droppedFrames);
    state.counters["stored"] = static_cast<double>(stored);
    state.counters["ratio"] = offered ? static_cast<double>(stored) / static_cast<double>(offered) : 0;
    const double nominal = kRate * kSeconds;
    const double frames = offeredInSpan ? static_cast<double>(offeredInSpan) : 1.0;
    state.counters["offered_per_nominal"] = static_cast<double>(offeredInSpan) / nominal;
    state.counters["cpu_ms_per_frame"] = used.cpuMs / frames;
    state.counters["faults_per_frame"] = static_cast<double>(used.faults) / frames;
    std::printf("frames offered to the buffer: %llu, frames in the file: %zu, ratio %.4f\n",
                static_cast<unsigned long long>(offered), stored,
                offered ? static_cast<double>(stored) / static_cast<double>(offered) : 0.0);
    std::printf("timed %d s: %llu frames offered of %.0f nominal (%.4f); CPU %.0f ms, %.2f ms per frame; "
                "%ld page faults, %.1f per frame\n",
                kSeconds, static_cast<unsigned long long>(offeredInSpan), nominal,
                static_cast<double>(offeredInSpan) / nominal, used.cpuMs, used.cpuMs / frames, used.faults,
                static_cast<double>(used.faults) / frames);
    std::filesystem::remove_all(folder);
}
} // namespace

BENCHMARK(BM_RecordLiveFrames)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_accountingFailed ? 1 : 0;
}
