/*
 * Keeps one trend-file writer open and replaces it when the current file has to end. StartFile
 * stores the frame tag, record format and file format, and the later rollovers open the next file
 * from these stored settings. CheckRollover applies the size, frame-tag and hour rules and reports
 * the new path, while AddRecords repeats only the size test before it writes. Until StartFile has
 * opened a writer, AddRecords drops the records it is given.
 */
#include "korvalis/probes/TrendFileState.h"

#include "basalt/AppConfig.h"
#include "basalt/CustomException.h"
#include "basalt/OleDate.h"
#include "feedcore/ThermoProbeTrendFile.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/probes/TrendFiles.h"
#include "win/Time.h"

#include <cmath>

namespace quarnet
{
namespace
{
double LocalNow()
{
    FILETIME utc{}, local{};
    GetSystemTimeAsFileTime(&utc);
    FileTimeToLocalFileTime(&utc, &local);
    double date = 0;
    FileTimeToOleDate(&date, local);
    return date;
}

// Compares calendar hours, not elapsed time: 10:01 and 10:59 match, 10:59 and 11:01 do not.
bool SameHour(double a, double b)
{
    int y1, m1, d1, h1, mi1, s1, ms1, y2, m2, d2, h2, mi2, s2, ms2;
    SplitOleDate(&a, &y1, &m1, &d1, &h1, &mi1, &s1, &ms1);
    SplitOleDate(&b, &y2, &m2, &d2, &h2, &mi2, &s2, &ms2);
    return y1 == y2 && m1 == m2 && d1 == d2 && h1 == h2;
}

uint64_t SizeLimit()
{
    const double megabytes = AppConfig::GetDouble("RealtimeSupply", "TrendMaxFileSizeMB", 256);
    if (!std::isfinite(megabytes) || megabytes <= 0)
        return 256ull * 1024 * 1024;
    // A setting of 0.5 gives 524288 bytes. The cut at 1.8e19 lies just below 2^64, because
    // converting a double outside the range of uint64_t is undefined.
    const double bytes = megabytes * 1024.0 * 1024.0;
    return bytes >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(bytes);
}
} // namespace

TrendFileState::TrendFileState(const CRefcountPtr<RecordingLocation>& location, int append)
    : m_location(new RunningRecordingLocation(location)), m_append(append), m_sizeLimit(SizeLimit())
{
    m_location->FindNextIndex(append != 0);
}

// Defined here because the header only forward-declares the writer, and unique_ptr needs the
// complete type to delete it.
TrendFileState::~TrendFileState() = default;

CString TrendFileState::GetPath() const
{
    return m_writer ? m_writer->GetPath() : CString();
}

// Tested between batches, so a file can exceed the limit by part of its last batch. False while no
// writer is open.
bool TrendFileState::IsFull() const
{
    return m_writer && m_writer->GetWrittenSize() >= m_sizeLimit;
}

void TrendFileState::StartFile(const CString& sourceName, const std::vector<KaloMeasurementValue>& format,
                               int fileFormat, CString* path)
{
    m_writer.reset();
    m_startTime = LocalNow();
    m_sourceName = sourceName;
    m_format = format;
    m_fileFormat = fileFormat;
    OpenWriter(true, path);
    m_timeName = m_location->MakeFileName(m_startTime, m_sourceName);
}

void TrendFileState::OpenWriter(bool retryAllowed, CString* path)
{
    const CString filePath =
        m_location->MakeFilePath(m_startTime, m_sourceName) + "." + GetTrendFileExtension(m_fileFormat);
    try
    {
        m_writer.reset();
        m_writer = std::make_unique<ThermoProbeTrendFilePathWriter>(filePath, m_format, m_fileFormat, m_append);
    }
    catch (CCustomException* e)
    {
        if (e->GetCode() != kTrendFileCannotAppend || !retryAllowed || !m_append)
            throw;
        // The file there holds other measurements: the location gives a fresh name.
        e->Delete();
        OpenWriter(false, path);
        return;
    }
    if (path)
        *path = filePath;
}

bool TrendFileState::CheckRollover(const CString& sourceName, CString* path)
{
    // The size rule holds in both modes; the rules further down need append mode.
    if (IsFull())
    {
        StartFile(sourceName, m_format, m_fileFormat, path);
        return true;
    }
    if (!m_append)
        return false;
    const RecordingLocation& location = *m_location->GetLocation();
    if (sourceName.CompareNoCase(m_sourceName) != 0 && location.HasFrameTagTag())
    {
        StartFile(sourceName, m_format, m_fileFormat, path);
        return true;
    }
    if (location.HasTimeTag())
    {
        const double now = LocalNow();
        if (SameHour(now, m_startTime))
            return false;
        // A new hour is not enough: if the names hold only the date, 10:59 and 11:01 give the same
        // name and the file goes on.
        if (m_location->MakeFileName(now, m_sourceName).CompareNoCase(m_timeName) == 0)
            return false;
        const CString source = m_sourceName;
        StartFile(source, m_format, m_fileFormat, path);
        return true;
    }
    return false;
}

void TrendFileState::AddRecords(const ThermoProbeTrendDataBuffer& buffer, size_t first, size_t count)
{
    if (IsFull())
    {
        const CString source = m_sourceName;
        const std::vector<KaloMeasurementValue> format = m_format;
        // No path is reported from here; GetPath gives the new one.
        StartFile(source, format, m_fileFormat, nullptr);
    }
    if (m_writer)
        m_writer->AddRecords(buffer, first, count);
}
} // namespace quarnet
