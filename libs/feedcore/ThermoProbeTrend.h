#pragma once
// A trend held in memory, the part of it that a window shows (a period that slides with the newest
// record or is fixed between two times), and the export of a shown part as a text table.
// Times are OLE dates in days, UTC, as in the records.

#include "basalt/RefCount.h"
#include "feedcore/ThermoProbeTrendDataBuffer.h"
#include "feedcore/ThermoProbeTrendPeriod.h"
#include "win/String.h"

#include <cstdint>
#include <vector>

namespace quarnet
{
class ThermoProbeNameConverter;

class ThermoProbeTrend : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // An empty trend of the format; with a previous trend its records are taken over, each value
    // by the measurement of the same source and number (undefined for a measurement that trend
    // did not hold).
    ThermoProbeTrend(const ThermoProbeTrend* previous, const std::vector<KaloMeasurementValue>& format);

    const std::vector<KaloMeasurementValue>& GetFormat() const { return m_records.GetFormat(); }
    const ThermoProbeTrendDataBuffer& GetRecords() const { return m_records; }
    // Records of a buffer of the same format; the records [first, first + count).
    void AddRecords(const ThermoProbeTrendDataBuffer& buffer, size_t first, size_t count);
    // Drops the records older than the time.
    void EraseBefore(double time);

    size_t RecordCount() const { return m_records.RecordCount(); }
    // The time of the first and of the last record; 0 without records.
    double FirstRecord() const { return m_records.Empty() ? 0 : m_records.GetTime(0); }
    double LastRecord() const { return m_records.LastRecordTime(); }
    // Grows with every change of the records, so that views know when to draw again.
    uint64_t GetChangeCount() const { return m_changes; }

private:
    ThermoProbeTrendDataBuffer m_records;
    uint64_t m_changes = 0;
};

// The shown part of a trend. Sliding: the period's length up to the newest record. Fixed: between
// two times that only the user or the program moves.
class ThermoProbeTrendPeriod : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Sliding over the given period (17, none, is taken as the shortest period).
    ThermoProbeTrendPeriod(ThermoProbeTrend* trend, e_ThermoProbeTrendPeriod sliding);
    // The same state as another period, over a (possibly other) trend.
    ThermoProbeTrendPeriod(ThermoProbeTrend* trend, const ThermoProbeTrendPeriod& other);

    ThermoProbeTrend* GetTrend() const { return m_trend; }

    bool IsSliding() const { return m_sliding; }
    // The length of the sliding period, also kept while the period is fixed.
    e_ThermoProbeTrendPeriod GetSlidingTrendPeriod() const { return m_period; }
    // A new length; the period slides.
    void SetSlidingTrendPeriod(e_ThermoProbeTrendPeriod period);
    void SwitchToSlidingTrendPeriod();
    // Fixes the period where it slides now, its end moved on by the given seconds (the interval of
    // the frames that are still to come, so that the newest one stays inside).
    void SwitchToFixedTrendPeriod(double intervalS);
    // Fixes the period between two times (in either order). With adjustLength the sliding length
    // becomes the shortest period that covers them.
    void SetFixedTrendPeriod(double start, double end, bool adjustLength);

    // The shown times.
    double GetStart() const;
    double GetEnd() const;
    // Grows with every change of the period or of the trend's records.
    uint64_t GetChangeCount() const { return m_changes + (m_trend ? m_trend->GetChangeCount() : 0); }

private:
    CRefcountPtr<ThermoProbeTrend> m_trend;
    e_ThermoProbeTrendPeriod m_period;
    bool m_sliding = true;
    double m_start = 0, m_end = 0;
    uint64_t m_changes = 0;
};

// Export modes of ExportAsText: comma-separated values and tab-separated text.
enum e_ThermoProbeTrendExportMode : int
{
    e_ThermoProbeTrendExportCsv = 5,
    e_ThermoProbeTrendExportText = 6,
};

// Writes the records of the shown period as a table: a header line ("Time (UTC)" and the display
// name of each measurement, through the converter) and one line per record. The columns are those
// of the format given (the measurements of the trend that it names, in its order), or all of the
// trend's without one. The file is replaced only once the whole table is written. Throws
// CCustomException* for an unknown mode or a file that cannot be written.
void ExportAsText(const ThermoProbeTrendPeriod& period, const std::vector<KaloMeasurementValue>* format, int mode,
                  const CString& path, const ThermoProbeNameConverter& converter);
} // namespace quarnet
