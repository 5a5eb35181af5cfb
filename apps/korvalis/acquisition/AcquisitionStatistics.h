#pragma once
// The acquisition statistics of a realtime supply: rates measured over the frames the supply's
// window presents and over the processing frames its acquisition thread marks (sent to the
// supply's observers at most every 2000 ms), the frame-time accuracy collectors of the acquisition
// thread, the statistics report and the rate texts of the status pages.

#include "basalt/TickCounter.h"
#include "korvalis/acquisition/RealtimeSupplyThread.h"
#include "win/String.h"

#include <cstdint>
#include <vector>

namespace quarnet
{
class CThermo;
class RealtimeSupply;
class ThermoImageSource;

// The record observers receive with OnStatistics; every rate in frames per second, 0 until first
// computed after a restart.
struct AcquisitionStatisticsData
{
    double windowFrameRate = 0;           // frames presented by the window
    std::vector<double> cameraFrameRates; // new frames of each image source, by source index
    double displayFrameRate = 0;          // frames displayed
    double processingFrameRate = 0;       // processing frames marked by the acquisition thread
    double presentedProcessingRate = 0;   // processing frames presented by the window
};

// Seconds; the mark of a frame-time accuracy that has no value (also the start value).
constexpr double kNoFrameTimeAccuracy = -0.001;

// How evenly one image source's frames arrive: the largest deviation of the time per camera frame
// from its mean over batches of at least 30 samples spanning at least 2 s, the greatest batch
// kept; every fifth batch starts the kept value anew.
class FrameTimeAccuracyCollector
{
public:
    // A frame's number, UTC time (days) and 16-bit camera frame counter (0: not counted).
    void AddSample(uint64_t frameNumber, double utcTime, uint16_t counter);
    double GetAccuracy() const { return m_accuracy; }

private:
    struct Sample
    {
        uint64_t number = 0;
        int64_t timeMs = 0; // whole milliseconds, so equal steps compare equal
        uint16_t counter = 0;
    };
    double BatchAccuracy() const;

    int m_batches = 0;
    std::vector<Sample> m_samples;
    double m_accuracy = kNoFrameTimeAccuracy;
};

// One collector per image source of the raw frames, by source index.
class FrameTimeAccuracyCollectors
{
public:
    void Reset() { m_collectors.clear(); }
    // Feeds each image of the frame (taken as a composite) to its source's collector.
    void OnRawFrame(const CThermo* frame);
    // The accuracy of each source (seconds, or the no-value mark).
    std::vector<double> GetAccuracies() const;

private:
    std::vector<FrameTimeAccuracyCollector> m_collectors;
};

// What the statistics report reads: the start time and the acquisition thread's counters.
struct AcquisitionStatisticsSnapshot
{
    double startTime = 0; // local time of the last restart (OLE date)
    RealtimeSupplyThread::Stats stats;
};

class AcquisitionStatistics
{
public:
    explicit AcquisitionStatistics(RealtimeSupply* supply);

    // At construction of the supply and at every start of acquisition.
    void Restart();
    // A frame the window presented.
    void OnPresented(const CThermo* frame, bool processing, bool displayed);
    // After every batch of the window: computes the rates and, at most every 2000 ms, tells the
    // supply's observers.
    void EndOfBatch();
    void GetData(AcquisitionStatisticsData& data) const { data = m_data; }
    void GetSnapshot(AcquisitionStatisticsSnapshot& snapshot) const;

    // Whether the supply's source reports that it received any frames.
    static bool ReceivedAnyFrames(RealtimeSupply* supply);
    // The counters, the frame-time accuracy and what the source reports, one line each.
    static void StatisticsReport(RealtimeSupply* supply, CString& text);
    // The report of a snapshot and a source (which may be null).
    static void FormatReport(const AcquisitionStatisticsSnapshot& snapshot, ThermoImageSource* source, CString& text);

    // A counter of frames: how many, and the UTC times (days) of the first and the last.
    struct FrameCounter
    {
        int count = 0;
        double first = 0;
        double last = 0;
        void Add(double t);
        // At least 2 frames at least 4.0 s apart.
        bool IsReady() const;
        // Frames per second over the frames' own times, or over `elapsed` seconds when they
        // span no time.
        double Rate(double elapsed) const;
    };

private:
    struct CameraCounter
    {
        FrameCounter frames;
        uint64_t greatest = 0;
    };
    bool ComputeWindowRates();
    bool ComputeProcessingRates();
    RealtimeSupplyThread::Stats ReadThreadStats() const;

    RealtimeSupply* m_supply;
    double m_startTime = 0;
    FrameCounter m_presented;
    FrameCounter m_processingPresented;
    FrameCounter m_displayed;
    std::vector<CameraCounter> m_cameras;
    CTickCounter m_rateTimer;
    CTickCounter m_processingTimer;
    CTickCounter m_sendTimer;
    uint64_t m_snapshotCount = 0;
    double m_snapshotTime = 0;
    AcquisitionStatisticsData m_data;
};

// Rate texts of the status pages; units are e_FrameRateUnit values.
void FormatRequestedRate(double rate, int unit, CString& text);
// "--" without data or without a processing rate above 0.
void FormatProcessingRate(const AcquisitionStatisticsData* data, int unit, CString& text);
void FormatAcquisitionRates(const AcquisitionStatisticsData& data, int unit, bool noValues, CString& acquisition,
                            CString& display);
} // namespace quarnet
