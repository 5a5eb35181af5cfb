#pragma once
// Records of a trend: a time (an OLE date in days, UTC) and one value per measurement of the
// buffer's format, stored row by row in one block that keeps its storage between clears. An
// undefined value is NaN.

#include "kalo/core/AutomationState.h"

#include <cstddef>
#include <vector>

namespace quarnet
{
class ThermoProbeTrendDataBuffer
{
public:
    ThermoProbeTrendDataBuffer() = default;
    explicit ThermoProbeTrendDataBuffer(const std::vector<KaloMeasurementValue>& format) { Recreate(format); }

    // A new format; the records are dropped.
    void Recreate(const std::vector<KaloMeasurementValue>& format);
    const std::vector<KaloMeasurementValue>& GetFormat() const { return m_format; }
    size_t ValueCount() const { return m_format.size(); }

    // A record of the time and the values in format order (values beyond the format are ignored,
    // missing ones are undefined).
    void AddRecord(double time, const std::vector<KaloMeasurementValue>& values);
    void AddRecord(double time, const double* values, size_t count);
    // The records [first, first + count) of a buffer of the same value count.
    void AddRecords(const ThermoProbeTrendDataBuffer& buffer, size_t first, size_t count);

    size_t RecordCount() const { return m_times.size(); }
    bool Empty() const { return m_times.empty(); }
    double GetTime(size_t record) const { return m_times[record]; }
    double GetValue(size_t record, size_t value) const { return m_values[record * ValueCount() + value]; }
    const double* GetValues(size_t record) const { return m_values.data() + record * ValueCount(); }
    // The time of the last record; 0 when empty.
    double LastRecordTime() const { return m_times.empty() ? 0 : m_times.back(); }
    // Seconds from the first record's time to the last one's; 0 when empty.
    double TimeSpan() const;

    // All records into one (see the range form).
    void Aggregate();
    // The records [first, first + count) become one: its time is the mean of their times, each value
    // the mean of the defined values (undefined when none is).
    void Aggregate(size_t first, size_t count);
    void EraseRecords(size_t first, size_t count);
    void Clear();

private:
    std::vector<KaloMeasurementValue> m_format;
    std::vector<double> m_times;
    std::vector<double> m_values;
};
} // namespace quarnet
