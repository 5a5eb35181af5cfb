/*
 * Keeps trend records in memory, works out which time span of them is shown, and exports that span
 * as a table. A period holds a counted reference to its trend and, while sliding, derives its
 * times from the newest record on each call, so new records move it without any notification.
 * Changes to either raise a counter that views can compare. The export builds the whole table in
 * memory first, then writes it through a temporary file.
 */
#include "feedcore/ThermoProbeTrend.h"

#include "basalt/CustomException.h"
#include "basalt/OleDate.h"
#include "basalt/TempSiblingFile.h"
#include "feedcore/ThermoProbe.h"
#include "feedcore/ThermoProbeNames.h"
#include "feedcore/ThermoProbeTrendFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace quarnet
{
namespace
{
constexpr double kSecondsPerDay = 86400.0;

// Source and measurement number alone identify a column; other members of the value are ignored.
bool SameColumn(const KaloMeasurementValue& a, const KaloMeasurementValue& b)
{
    return a.measurement == b.measurement && a.source == b.source;
}

// For each column of the format the column of the records that holds its measurement, or -1.
std::vector<int> MapColumns(const std::vector<KaloMeasurementValue>& format,
                            const std::vector<KaloMeasurementValue>& of)
{
    // For a format of "B max", "A max" over records holding only "A max" the map is -1, 0. If the
    // records hold a column twice, the first one is used.
    std::vector<int> map;
    map.reserve(format.size());
    for (const KaloMeasurementValue& column : format)
    {
        const auto found =
            std::find_if(of.begin(), of.end(), [&](const KaloMeasurementValue& c) { return SameColumn(c, column); });
        map.push_back(found == of.end() ? -1 : static_cast<int>(found - of.begin()));
    }
    return map;
}
} // namespace

ThermoProbeTrend::ThermoProbeTrend(const ThermoProbeTrend* previous, const std::vector<KaloMeasurementValue>& format)
    : m_records(format)
{
    if (!previous)
        return;
    const ThermoProbeTrendDataBuffer& old = previous->GetRecords();
    const std::vector<int> map = MapColumns(format, old.GetFormat());
    // One row buffer serves all records, so every column must be set in each round, including
    // those the old trend lacks.
    std::vector<double> values(format.size());
    for (size_t r = 0; r < old.RecordCount(); ++r)
    {
        for (size_t c = 0; c < map.size(); ++c)
            values[c] = map[c] < 0 ? std::numeric_limits<double>::quiet_NaN() : old.GetValue(r, map[c]);
        m_records.AddRecord(old.GetTime(r), values.data(), values.size());
    }
}

void ThermoProbeTrend::AddRecords(const ThermoProbeTrendDataBuffer& buffer, size_t first, size_t count)
{
    if (first >= buffer.RecordCount() || count == 0)
        return;
    m_records.AddRecords(buffer, first, count);
    ++m_changes;
}

// Counting stops at the first record that is not older, so this relies on records being in time
// order. A record exactly at the given time stays.
void ThermoProbeTrend::EraseBefore(double time)
{
    size_t count = 0;
    while (count < m_records.RecordCount() && m_records.GetTime(count) < time)
        ++count;
    // Nothing dropped means no change count, which spares views a needless redraw.
    if (count == 0)
        return;
    m_records.EraseRecords(0, count);
    ++m_changes;
}

ThermoProbeTrendPeriod::ThermoProbeTrendPeriod(ThermoProbeTrend* trend, e_ThermoProbeTrendPeriod sliding)
    : m_trend(trend),
      m_period(sliding >= 0 && sliding < e_ThermoProbeTrendPeriodCount ? sliding : e_ThermoProbeTrendPeriod10Seconds)
{
}

// The change count is not taken over; the copy starts its own at 0.
ThermoProbeTrendPeriod::ThermoProbeTrendPeriod(ThermoProbeTrend* trend, const ThermoProbeTrendPeriod& other)
    : m_trend(trend), m_period(other.m_period), m_sliding(other.m_sliding), m_start(other.m_start), m_end(other.m_end)
{
}

void ThermoProbeTrendPeriod::SetSlidingTrendPeriod(e_ThermoProbeTrendPeriod period)
{
    if (period < 0 || period >= e_ThermoProbeTrendPeriodCount)
        return;
    m_period = period;
    m_sliding = true;
    ++m_changes;
}

void ThermoProbeTrendPeriod::SwitchToSlidingTrendPeriod()
{
    if (m_sliding)
        return;
    m_sliding = true;
    ++m_changes;
}

void ThermoProbeTrendPeriod::SwitchToFixedTrendPeriod(double intervalS)
{
    // Both times must be read before m_sliding is cleared, because GetStart and GetEnd would then
    // return the old fixed times. An interval of 2 seconds moves the end by 2 / 86400 of a day; an
    // interval that is not finite and positive adds nothing. On a period already fixed, the end is
    // extended again.
    const double start = GetStart();
    const double end = GetEnd() + (std::isfinite(intervalS) && intervalS > 0 ? intervalS / kSecondsPerDay : 0);
    m_start = start;
    m_end = end;
    m_sliding = false;
    ++m_changes;
}

void ThermoProbeTrendPeriod::SetFixedTrendPeriod(double start, double end, bool adjustLength)
{
    // Times that are not finite are ignored as a whole, leaving the period and its change count as
    // they were.
    if (!std::isfinite(start) || !std::isfinite(end))
        return;
    m_start = std::min(start, end);
    m_end = std::max(start, end);
    m_sliding = false;
    // The times are already in order here, so the length passed on is not negative.
    if (adjustLength)
        m_period = GetUpperBoundTrendPeriod((m_end - m_start) * kSecondsPerDay);
    ++m_changes;
}

double ThermoProbeTrendPeriod::GetEnd() const
{
    if (!m_sliding)
        return m_end;
    // Without a trend or without records the end is 0, and a sliding start then lies before 0.
    return m_trend ? m_trend->LastRecord() : 0;
}

double ThermoProbeTrendPeriod::GetStart() const
{
    if (!m_sliding)
        return m_start;
    return GetEnd() - GetTrendPeriodTimeSpan(m_period) / kSecondsPerDay;
}

namespace
{
[[noreturn]] void Fail(const CString& message)
{
    // The exception is thrown as a pointer, so whoever catches it must release it with Delete.
    throw new CCustomException(message);
}

// A cell of the table: CSV cells are quoted when they hold the separator, a quote or a line end;
// text cells lose tabs and line ends, which would break their lines.
std::string Cell(const CString& text, int mode)
{
    std::string cell(text.GetString());
    if (mode == e_ThermoProbeTrendExportText)
    {
        std::replace_if(
            cell.begin(), cell.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
        return cell;
    }
    return TrendCsvCell(cell);
}

CString ColumnTitle(const KaloMeasurementValue& column, const ThermoProbeNameConverter& converter)
{
    CString source;
    converter.ToDisplayName(source, column.source);
    CString measurement;
    converter.MeasurementDisplayName(measurement, column.measurement);
    // A measurement without a display name leaves the source alone as the title, without empty
    // parentheses.
    if (measurement.IsEmpty())
        return source;
    return source + " (" + measurement + ")";
}
} // namespace

void ExportAsText(const ThermoProbeTrendPeriod& period, const std::vector<KaloMeasurementValue>* format, int mode,
                  const CString& path, const ThermoProbeNameConverter& converter)
{
    if (mode != e_ThermoProbeTrendExportCsv && mode != e_ThermoProbeTrendExportText)
        Fail("A trend cannot be exported in this form.");
    const ThermoProbeTrend* trend = period.GetTrend();
    if (!trend)
        Fail("There is no trend to export.");
    const ThermoProbeTrendDataBuffer& records = trend->GetRecords();
    const std::vector<KaloMeasurementValue>& columns = format ? *format : records.GetFormat();
    const std::vector<int> map = MapColumns(columns, records.GetFormat());
    const char separator = mode == e_ThermoProbeTrendExportCsv ? ',' : '\t';

    std::string table = "Time (UTC)";
    // Columns the trend lacks are skipped here and again in each record line. Both loops need the
    // same test, or values would shift under the wrong titles.
    for (size_t c = 0; c < columns.size(); ++c)
        if (map[c] >= 0)
            table += separator + Cell(ColumnTitle(columns[c], converter), mode);
    table += "\r\n";
    const double start = period.GetStart(), end = period.GetEnd();
    for (size_t r = 0; r < records.RecordCount(); ++r)
    {
        const double time = records.GetTime(r);
        // Both ends belong to the period, so the newest record of a sliding period is exported.
        if (time < start || time > end)
            continue;
        table += TrendTimeText(time);
        for (size_t c = 0; c < columns.size(); ++c)
            if (map[c] >= 0)
                table += separator + TrendNumberText(records.GetValue(r, map[c]));
        table += "\r\n";
    }

    CTempSiblingFile temp(path);
    // Binary mode keeps the "\r\n" line ends exactly as they were built.
    std::FILE* file = std::fopen(temp.m_tempPath.GetString(), "wb");
    if (!file)
        Fail("The trend cannot be exported to '" + path + "': " + CString(std::strerror(errno)) + ".");
    const bool written = std::fwrite(table.data(), 1, table.size(), file) == table.size();
    // The error number is saved at once because fclose may overwrite it.
    const int error = written ? 0 : errno;
    // fclose stands first in the condition so that the file is closed even after a failed write.
    // It also flushes buffered data, so a full disk may show up only here; such a failure is
    // reported as EIO.
    if (std::fclose(file) != 0 || !written)
        Fail("The trend cannot be exported to '" + path + "': " + CString(std::strerror(error ? error : EIO)) + ".");
    try
    {
        // The commit comes after the close, when all data has been handed over. Its exception is
        // released and replaced, so callers see one kind of error with the target path in it.
        temp.Commit();
    }
    catch (CException* e)
    {
        e->Delete();
        Fail("The trend cannot be exported to '" + path + "'.");
    }
}
} // namespace quarnet
