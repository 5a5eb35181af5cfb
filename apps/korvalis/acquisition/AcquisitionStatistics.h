#pragma once
// The acquisition statistics of a realtime supply, as far as the frame loop calls them. Rates,
// accuracy and the statistics report come with the statistics' own work; until then the
// statistics only know whether the source received any frames.

namespace quarnet
{
class CThermo;
class RealtimeSupply;

// The record observers receive with OnStatistics.
struct AcquisitionStatisticsInfo
{
    double frameRate = 0;
};

class AcquisitionStatistics
{
public:
    // At construction of the supply and at every start of acquisition.
    void Restart() {}
    // A frame the window presented.
    void OnPresented(const CThermo*, bool /*processing*/, bool /*displayed*/) {}
    // After every batch of the window.
    void EndOfBatch(RealtimeSupply*) {}
    // Whether the supply's source reports that it received any frames.
    static bool ReceivedAnyFrames(RealtimeSupply* supply);
};

// Watches a running supply's connection; only while the supply acquires. Checks come with the
// health monitor's own work: until then it never fails.
class RealtimeSupplyHealth
{
public:
    explicit RealtimeSupplyHealth(RealtimeSupply*) {}
    void OnFrame(const CThermo*) {}
    void RereadSettings() {}
    void Pause() {}
    void Resume() {}
    bool HasFailed() const { return false; }
};
} // namespace quarnet
