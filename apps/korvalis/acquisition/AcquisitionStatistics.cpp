/*
 * Measures how fast and how evenly frames arrive, and turns the figures into report and status
 * texts. Raw frames feed one accuracy collector per image index, which compares time stamps with
 * camera counters batch by batch. Presented frames feed counters that EndOfBatch turns into rates
 * once enough frame time has passed; the results gather in m_data and go to the supply's event
 * sinks at a limited pace. Processing rates come from the supply thread's statistics, compared
 * with a stored snapshot that Restart renews. The formatting functions work on values passed to
 * them and change no counters.
 */
#include "korvalis/acquisition/AcquisitionStatistics.h"

#include "basalt/OleDate.h"
#include "basalt/TranslatorCSV.h"
#include "com/Bstr.h"
#include "com/Variant.h"
#include "feedcore/FrameRateUnit.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/CompositeThermo.h"
#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/RealtimeFrameQueue.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "win/Time.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
constexpr double kSecondsPerDay = 86400.0;
constexpr int64_t kReadyMs = 4000;
constexpr int64_t kSendPeriodMs = 2000;
constexpr size_t kBatchSamples = 30;
constexpr int64_t kBatchMs = 2000;
constexpr int kBatchesPerRound = 5;

// Frame times are stamped in milliseconds, but a date in days carries them only to about a
// microsecond: compared in whole milliseconds, equal steps stay equal.
int64_t DaysToMs(double days)
{
    // The bound keeps llround within int64_t and the result within the whole numbers a double
    // holds exactly. Dates that are not finite or lie beyond it become 0, so callers get a defined
    // value.
    const double ms = days * kSecondsPerDay * 1e3;
    if (!std::isfinite(ms) || std::fabs(ms) > 9e15)
        return 0;
    return std::llround(ms);
}

double SecondsBetween(double first, double last)
{
    // Both ends are rounded to milliseconds before subtracting, so the rounding noise of a date in
    // days does not reach the difference: stamps 40 ms apart give 0.04 s.
    return static_cast<double>(DaysToMs(last) - DaysToMs(first)) / 1e3;
}

uint64_t FrameNumberOf(const CThermo* image)
{
    // An image without automation state gets number 0, which OnPresented can never find greater
    // than a camera's last number, so such an image adds nothing to the camera rates.
    const KaloAutomationState* state = GetThermoAutomationState(image);
    return state ? state->GetFrameNumber() : 0;
}

uint16_t CameraCounterOf(const CThermo* image)
{
    // 0 stands for no counter here; BatchAccuracy skips each pair of samples in which either
    // counter is 0.
    const KaloAutomationState* state = GetThermoAutomationState(image);
    return state ? state->GetAcquisitionFrameIndex() : 0;
}

double LocalNow()
{
    // This is local time, meant for the report's start line. Frame times are UTC, so the two must
    // not be subtracted from each other.
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    double date = 0;
    MakeOleDate(&date, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return date;
}

// A property of the source as a variant the caller clears.
VARIANT SourceInfo(ThermoImageSource* source, e_ThermoImageSourceProperty id)
{
    VARIANT answer;
    VariantInit(&answer);
    // After a failed query the variant is cleared to VT_EMPTY, so callers can test vt alone and
    // may clear the answer in either case.
    if (!source->GetInfo(id, &answer))
        VariantClear(&answer);
    return answer;
}

void AppendSourceReport(ThermoImageSource* source, CString& text)
{
    VARIANT received = SourceInfo(source, e_TISP_ReceivedFrames);
    VARIANT incomplete = SourceInfo(source, e_TISP_IncompleteFrames);
    VARIANT name = SourceInfo(source, e_TISP_ConnectedName);
    if (received.vt == VT_UI8 || incomplete.vt == VT_UI8)
    {
        const CString caption = name.vt == VT_BSTR ? com::StringFromBstr(name.bstrVal) : CString();
        if (!caption.IsEmpty())
            text += caption + ":\n";
        // The percentage below divides by the received count, so it is written just when that
        // count is known and not zero. With 200 received and 5 incomplete frames the line ends in
        // (2.5 %).
        const bool anyReceived = received.vt == VT_UI8 && received.ullVal != 0;
        CString line;
        if (anyReceived)
        {
            line.Format(TranslateText("QV002279", "Received frames: %d").GetString(),
                        static_cast<int>(received.ullVal));
            text += line + "\n";
        }
        if (incomplete.vt == VT_UI8)
        {
            line.Format(TranslateText("QV002280", "Incomplete frames: %d").GetString(),
                        static_cast<int>(incomplete.ullVal));
            text += line;
            if (anyReceived)
            {
                line.Format(" (%.1f %%)",
                            static_cast<double>(incomplete.ullVal) * 100.0 / static_cast<double>(received.ullVal));
                text += line;
            }
            text += "\n";
        }
    }
    VariantClear(&received);
    VariantClear(&incomplete);
    VariantClear(&name);
}

double Share(uint64_t part, uint64_t total)
{
    return total ? static_cast<double>(part) * 100.0 / static_cast<double>(total) : 0.0;
}
} // namespace

// --- frame-time accuracy ---

void FrameTimeAccuracyCollector::AddSample(uint64_t frameNumber, double utcTime, uint16_t counter)
{
    // Within a batch the frame numbers must rise; a repeated or older frame would add a zero or
    // negative interval. The first sample of a batch is taken whatever its number.
    if (!m_samples.empty() && frameNumber <= m_samples.back().number)
        return;
    if (m_samples.capacity() < kBatchSamples)
        m_samples.reserve(kBatchSamples);
    m_samples.push_back(Sample{frameNumber, DaysToMs(utcTime), counter});
    // A batch needs both enough samples and enough time. At 10 frames per second it closes with
    // sample 30, which is 2.9 s after the first; at 100 per second it runs on to sample 201, where
    // 2 s are reached.
    if (m_samples.size() < kBatchSamples || m_samples.back().timeMs - m_samples.front().timeMs < kBatchMs)
        return;
    // The reset comes before the new batch is merged, so the fifth batch already opens the next
    // round. Without it one bad batch would hold the maximum for good.
    if (++m_batches == kBatchesPerRound)
    {
        m_batches = 0;
        m_accuracy = kNoFrameTimeAccuracy;
    }
    // The greatest deviation wins: a steadier batch does not lower the value until the next reset.
    m_accuracy = std::max(m_accuracy, BatchAccuracy());
    m_samples.clear();
}

double FrameTimeAccuracyCollector::BatchAccuracy() const
{
    std::vector<double> intervals;
    for (size_t i = 1; i < m_samples.size(); ++i)
    {
        const Sample& a = m_samples[i - 1];
        const Sample& b = m_samples[i];
        if (a.counter == 0 || b.counter == 0)
            continue;
        const uint16_t d = CameraCounterDelta(a.counter, b.counter);
        if (d == 0)
            continue;
        // Dividing by the counter step spreads the time over frames that were lost in between:
        // counters 10 and 12 with stamps 80 ms apart give 0.04 s, not a false jitter of 40 ms.
        intervals.push_back(static_cast<double>(b.timeMs - a.timeMs) / 1e3 / d);
    }
    // More than a third as many intervals as samples must be usable. Of 30 samples, 10 intervals
    // are too few and 11 are enough. The test for empty also protects the division and the
    // dereferenced extremes below.
    if (intervals.empty() || intervals.size() * 3 <= m_samples.size())
        return kNoFrameTimeAccuracy;
    double sum = 0;
    for (double v : intervals)
        sum += v;
    const double mean = sum / static_cast<double>(intervals.size());
    // The result is the larger distance from the mean to either extreme: intervals of 39, 40 and
    // 44 ms have a mean of 41 ms and give 0.003 s.
    const auto [low, high] = std::minmax_element(intervals.begin(), intervals.end());
    // Kept to the microsecond: equal steps give exactly 0, not the rounding noise of the mean.
    return std::round(std::max(*high - mean, mean - *low) * 1e6) / 1e6;
}

void FrameTimeAccuracyCollectors::OnRawFrame(const CThermo* frame)
{
    if (!frame)
        return;
    const CompositeThermo composite = CompositeThermo::Of(frame);
    for (int i = 0; i < composite.GetImageCount(); ++i)
    {
        const CThermo* image = composite.GetImage(i);
        if (!image)
            continue;
        // Collectors are addressed by image index, so a missing image keeps its place and the
        // later ones still reach their own collector. GetAccuracies returns the values in the same
        // order.
        if (m_collectors.size() <= static_cast<size_t>(i))
            m_collectors.resize(static_cast<size_t>(i) + 1);
        m_collectors[static_cast<size_t>(i)].AddSample(FrameNumberOf(image), image->UTCDateTime(),
                                                       CameraCounterOf(image));
    }
}

std::vector<double> FrameTimeAccuracyCollectors::GetAccuracies() const
{
    std::vector<double> accuracies;
    accuracies.reserve(m_collectors.size());
    for (const FrameTimeAccuracyCollector& collector : m_collectors)
        accuracies.push_back(collector.GetAccuracy());
    return accuracies;
}

// --- frame counters ---

void AcquisitionStatistics::FrameCounter::Add(double t)
{
    if (count == 0)
        first = t;
    last = t;
    ++count;
}

bool AcquisitionStatistics::FrameCounter::IsReady() const
{
    // Readiness is measured in frame time, not clock time: at least two frames whose first and
    // last stamps lie 4 s or more apart.
    return count >= 2 && DaysToMs(last) - DaysToMs(first) >= kReadyMs;
}

double AcquisitionStatistics::FrameCounter::Rate(double elapsed) const
{
    // Frames enclose one interval fewer than their count: 101 frames over 4 s give 25 per second.
    // With a single frame, or stamps that do not advance, the count is divided by the caller's
    // elapsed seconds instead, and by nothing at all if those are not positive.
    if (count >= 2)
    {
        const double span = SecondsBetween(first, last);
        if (span > 0.000001)
            return (count - 1) / span;
    }
    return elapsed > 0 ? count / elapsed : 0.0;
}

// --- statistics ---

AcquisitionStatistics::AcquisitionStatistics(RealtimeSupply* supply) : m_supply(supply)
{
    Restart();
}

RealtimeSupplyThread::Stats AcquisitionStatistics::ReadThreadStats() const
{
    RealtimeSupplyThread* thread = m_supply ? m_supply->GetThread() : nullptr;
    return thread ? thread->GetStats() : RealtimeSupplyThread::Stats{};
}

void AcquisitionStatistics::Restart()
{
    m_startTime = LocalNow();
    m_presented = FrameCounter{};
    m_processingPresented = FrameCounter{};
    m_displayed = FrameCounter{};
    m_cameras.clear();
    m_data = AcquisitionStatisticsData{};
    m_rateTimer.Reset();
    m_processingTimer.Reset();
    // The thread's counters are totals that go on running, so their present state becomes the
    // baseline; the next processing rate then covers just the frames since this restart.
    const RealtimeSupplyThread::Stats stats = ReadThreadStats();
    m_snapshotCount = stats.processingFrames;
    m_snapshotTime = stats.lastProcessingTime;
}

void AcquisitionStatistics::OnPresented(const CThermo* frame, bool processing, bool displayed)
{
    if (!frame)
        return;
    const double t = frame->UTCDateTime();
    if (processing)
        m_processingPresented.Add(t);
    if (displayed)
        m_displayed.Add(t);
    // A frame counts here whether or not it was processed or displayed. This counter decides when
    // ComputeWindowRates closes the window for the display and camera rates too.
    m_presented.Add(t);
    const CompositeThermo composite = CompositeThermo::Of(frame);
    for (int i = 0; i < composite.GetImageCount(); ++i)
    {
        const CThermo* image = composite.GetImage(i);
        if (!image)
            continue;
        if (m_cameras.size() <= static_cast<size_t>(i))
            m_cameras.resize(static_cast<size_t>(i) + 1);
        CameraCounter& camera = m_cameras[static_cast<size_t>(i)];
        const uint64_t number = FrameNumberOf(image);
        // An image shown again, or older than one already seen, is not counted, so the camera rate
        // reflects new frames and not repeated presentation.
        if (number > camera.greatest)
        {
            camera.greatest = number;
            camera.frames.Add(image->UTCDateTime());
        }
    }
}

bool AcquisitionStatistics::ComputeWindowRates()
{
    if (!m_presented.IsReady())
        return false;
    const int64_t elapsedMs = m_rateTimer.GetElapsed();
    // With no measurable time the counters are kept, and a later call tries again with the same
    // frames.
    if (elapsedMs == 0)
        return false;
    const double x = static_cast<double>(elapsedMs) / 1000.0;
    m_rateTimer.Reset();
    m_data.windowFrameRate = m_presented.Rate(x);
    // The three kinds of counter start over together so that their next rates cover the same
    // window. Clearing m_cameras also forgets the greatest frame numbers.
    m_presented = FrameCounter{};
    m_data.displayFrameRate = m_displayed.Rate(x);
    m_displayed = FrameCounter{};
    m_data.cameraFrameRates.assign(m_cameras.size(), 0.0);
    for (size_t i = 0; i < m_cameras.size(); ++i)
        m_data.cameraFrameRates[i] = m_cameras[i].frames.Rate(x);
    m_cameras.clear();
    return true;
}

bool AcquisitionStatistics::ComputeProcessingRates()
{
    // A count of 0 means that no processed frames were there when the snapshot was taken. It is
    // taken again here, so that the span below starts at a real processing time once there is one.
    if (m_snapshotCount == 0)
    {
        const RealtimeSupplyThread::Stats stats = ReadThreadStats();
        m_snapshotCount = stats.processingFrames;
        m_snapshotTime = stats.lastProcessingTime;
    }
    if (!m_processingPresented.IsReady())
        return false;
    const int64_t elapsedMs = m_processingTimer.GetElapsed();
    if (elapsedMs > 0)
    {
        m_data.presentedProcessingRate = m_processingPresented.Rate(static_cast<double>(elapsedMs) / 1000.0);
        m_processingTimer.Reset();
        m_processingPresented = FrameCounter{};
    }
    const RealtimeSupplyThread::Stats stats = ReadThreadStats();
    const double span = SecondsBetween(m_snapshotTime, stats.lastProcessingTime);
    // The snapshot moves on just when both count and time have advanced; otherwise the old rate
    // stays and the span keeps growing. Going from 100 to 160 frames in 4 s gives 15 per second.
    if (stats.processingFrames > m_snapshotCount && span > 0)
    {
        m_data.processingFrameRate = static_cast<double>(stats.processingFrames - m_snapshotCount) / span;
        m_snapshotCount = stats.processingFrames;
        m_snapshotTime = stats.lastProcessingTime;
    }
    return true;
}

void AcquisitionStatistics::EndOfBatch()
{
    // Both calls are made before the test, because a short-circuited condition would skip the
    // processing rates whenever the window rates were ready.
    const bool window = ComputeWindowRates();
    const bool processing = ComputeProcessingRates();
    // Results that come less than 2 s after the last event stay in m_data and go out with a later
    // batch that again computes a rate.
    if (!(window || processing) || m_sendTimer.GetElapsed() < kSendPeriodMs)
        return;
    m_sendTimer.Reset();
    if (m_supply)
        m_supply->Fire(&RealtimeSupplyEventSink::OnStatistics, m_supply, m_data);
}

void AcquisitionStatistics::GetSnapshot(AcquisitionStatisticsSnapshot& snapshot) const
{
    snapshot.startTime = m_startTime;
    snapshot.stats = ReadThreadStats();
}

bool AcquisitionStatistics::ReceivedAnyFrames(RealtimeSupply* supply)
{
    ThermoImageSource* source = supply ? supply->GetImageSource() : nullptr;
    if (!source)
        return false;
    VARIANT answer = SourceInfo(source, e_TISP_ReceivedFrames);
    const bool received = answer.vt == VT_UI8 && answer.ullVal != 0;
    VariantClear(&answer);
    return received;
}

void AcquisitionStatistics::StatisticsReport(RealtimeSupply* supply, CString& text)
{
    text.Empty();
    if (!supply)
        return;
    AcquisitionStatisticsSnapshot snapshot;
    supply->GetStatistics().GetSnapshot(snapshot);
    FormatReport(snapshot, supply->GetImageSource(), text);
}

void AcquisitionStatistics::FormatReport(const AcquisitionStatisticsSnapshot& snapshot, ThermoImageSource* source,
                                         CString& text)
{
    text = TranslateText("QV002293", "Start time") + ": " + FormatOleDateTime(&snapshot.startTime, " ") + "\n\n";

    // The shares below are all taken of totalFrames, so without frames this block is left out and
    // the start time stands alone before the source's lines.
    const RealtimeSupplyThread::Stats& s = snapshot.stats;
    if (s.totalFrames > 0)
    {
        CString line;
        line.Format(TranslateText("QV002281", "Total number of frames: %d").GetString(),
                    static_cast<int>(s.totalFrames));
        text += line + "\n";
        // A negative buffer count is raised to 0 for the share, since cast to unsigned it would
        // become a huge number; the count itself is printed unchanged.
        line.Format(TranslateText("QV002282", "Buffered frames: %d (%.1f %%)").GetString(), s.bufferedFrames,
                    Share(static_cast<uint64_t>(std::max(0, s.bufferedFrames)), s.totalFrames));
        text += line + "\n";
        line.Format(TranslateText("QV002283", "Processed frames: %d (%.1f %%)").GetString(),
                    static_cast<int>(s.processingFrames), Share(s.processingFrames, s.totalFrames));
        text += line + "\n";
        line.Format(TranslateText("QV002284", "Acquired frames: %d (%.1f %%)").GetString(),
                    static_cast<int>(s.queuedFrames), Share(s.queuedFrames, s.totalFrames));
        text += line + "\n";
        if (!s.accuracy.empty())
        {
            CString values;
            for (size_t i = 0; i < s.accuracy.size(); ++i)
            {
                if (i > 0)
                    values += "|";
                // Accuracies are in seconds and printed in whole milliseconds, one per image
                // index: 0.0123 and a value not above zero give 12|#.
                if (s.accuracy[i] > 0)
                {
                    CString ms;
                    ms.Format("%d", static_cast<int>(std::lround(s.accuracy[i] * 1000.0)));
                    values += ms;
                }
                else
                    values += "#";
            }
            line.Format(TranslateText("QV002433", "Frame time accuracy: +/- %s ms").GetString(), values.GetString());
            text += line + "\n";
        }
        text += "\n";
    }
    // A camera group reports through its single connection here: no group source exists.
    if (source)
        AppendSourceReport(source, text);
}

// --- rate texts ---

void FormatRequestedRate(double rate, int unit, CString& text)
{
    CString value;
    // The rate is passed on as already being in the given unit, unlike the measured rates below,
    // which are in frames per second and go through FPSToFrameRate first.
    FrameRateWithUnitToString(rate, unit, value, 1);
    text = TranslateText("QV001889", "Requested frame rate") + ": " + value;
}

void FormatProcessingRate(const AcquisitionStatisticsData* data, int unit, CString& text)
{
    CString value = "--";
    // Without data or with a rate not above zero the dashes stay, so a rate not yet measured does
    // not read as a real 0.
    if (data && data->processingFrameRate > 0)
        FrameRateWithUnitToString(FPSToFrameRate(data->processingFrameRate, unit), unit, value, 1);
    text = TranslateText("QV001874", "Processing frame rate") + ": " + value;
}

void FormatAcquisitionRates(const AcquisitionStatisticsData& data, int unit, bool noValues, CString& acquisition,
                            CString& display)
{
    acquisition = TranslateText("**(QV001891_Acq. frame rate):") + " ";
    display = TranslateText("**(QV001891A_Display frame rate):") + " ";
    if (noValues || data.cameraFrameRates.empty())
    {
        acquisition += "--";
        display += "--";
        return;
    }
    // The camera rates follow image-index order, separated by bars, and the unit is added once
    // after the last one. The display rate is a single value and is formatted on its own.
    for (size_t i = 0; i < data.cameraFrameRates.size(); ++i)
    {
        CString value;
        FrameRateWithUnitToString(FPSToFrameRate(data.cameraFrameRates[i], unit), unit, value, 0);
        if (i > 0)
            acquisition += "|";
        acquisition += value;
    }
    acquisition += " " + FrameRateUnitToDisplayString(unit);
    CString value;
    FrameRateWithUnitToString(FPSToFrameRate(data.displayFrameRate, unit), unit, value, 1);
    display += value;
}
} // namespace quarnet
