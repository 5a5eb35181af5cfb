/*
 * Keeps trend records in two parallel arrays, one of times and one of values laid out in rows as
 * wide as the format. Recreate sets that width and empties both arrays, since appending, averaging
 * and erasing work out row offsets from it. AddRecord fills each row to the full width, while
 * Aggregate averages a range into its first row and leaves the rest to EraseRecords.
 */
#include "feedcore/ThermoProbeTrendDataBuffer.h"

#include "kalo/core/MeasurementUnit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarnet
{
namespace
{
constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();
}

void ThermoProbeTrendDataBuffer::Recreate(const std::vector<KaloMeasurementValue>& format)
{
    m_format = format;
    // Rows of the old width would be misread under the new one.
    Clear();
}

void ThermoProbeTrendDataBuffer::AddRecord(double time, const std::vector<KaloMeasurementValue>& values)
{
    m_times.push_back(time);
    for (size_t i = 0; i < ValueCount(); ++i)
        m_values.push_back(i < values.size() && !IsValueUndef(values[i].value) ? values[i].value : kUndefined);
}

void ThermoProbeTrendDataBuffer::AddRecord(double time, const double* values, size_t count)
{
    m_times.push_back(time);
    for (size_t i = 0; i < ValueCount(); ++i)
        m_values.push_back(i < count ? values[i] : kUndefined);
}

void ThermoProbeTrendDataBuffer::AddRecords(const ThermoProbeTrendDataBuffer& buffer, size_t first, size_t count)
{
    if (first >= buffer.RecordCount())
        return;
    // Clamping to what is left keeps first + count from overflowing, so a huge count simply means
    // up to the end.
    count = std::min(count, buffer.RecordCount() - first);
    for (size_t r = first; r < first + count; ++r)
        AddRecord(buffer.GetTime(r), buffer.GetValues(r), buffer.ValueCount());
}

double ThermoProbeTrendDataBuffer::TimeSpan() const
{
    // OLE dates count days, so a difference of 0.5 gives 43200 seconds.
    return m_times.empty() ? 0 : (m_times.back() - m_times.front()) * 86400.0;
}

void ThermoProbeTrendDataBuffer::Aggregate()
{
    Aggregate(0, RecordCount());
}

void ThermoProbeTrendDataBuffer::Aggregate(size_t first, size_t count)
{
    if (first >= RecordCount())
        return;
    count = std::min(count, RecordCount() - first);
    if (count < 2)
        return;
    const size_t n = ValueCount();
    double time = 0;
    std::vector<double> sums(n, 0.0);
    std::vector<size_t> defined(n, 0);
    for (size_t r = first; r < first + count; ++r)
    {
        time += m_times[r];
        for (size_t v = 0; v < n; ++v)
        {
            const double value = GetValue(r, v);
            // NaN stays out of both the sum and the count: 2, undefined and 4 give 6 / 2 = 3.
            if (!std::isnan(value))
            {
                sums[v] += value;
                ++defined[v];
            }
        }
    }
    m_times[first] = time / static_cast<double>(count);
    for (size_t v = 0; v < n; ++v)
        m_values[first * n + v] = defined[v] ? sums[v] / static_cast<double>(defined[v]) : kUndefined;
    EraseRecords(first + 1, count - 1);
}

void ThermoProbeTrendDataBuffer::EraseRecords(size_t first, size_t count)
{
    if (first >= RecordCount())
        return;
    count = std::min(count, RecordCount() - first);
    const size_t n = ValueCount();
    m_times.erase(m_times.begin() + static_cast<std::ptrdiff_t>(first),
                  m_times.begin() + static_cast<std::ptrdiff_t>(first + count));
    // Both arrays must lose the same rows: with n = 3, erasing records 2 and 3 removes the values
    // 6 to 11.
    m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(first * n),
                   m_values.begin() + static_cast<std::ptrdiff_t>((first + count) * n));
}

void ThermoProbeTrendDataBuffer::Clear()
{
    m_times.clear();
    m_values.clear();
}
} // namespace quarnet
