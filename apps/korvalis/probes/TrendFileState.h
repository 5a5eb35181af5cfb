#pragma once
// The trend file a recording writes now, and when the next one begins: when the file reached the
// size limit ("RealtimeSupply"/"TrendMaxFileSizeMB", 256 MB); in append mode also when the frame tag
// changes (letter case aside) and the location's names hold a frame-tag tag, or when a new hour
// begins and the location's names hold a time tag (unless the name for the new time is the same).
// Files are named by the recording location and carry the trend-file extension of their format.

#include "basalt/RefCount.h"
#include "kalo/core/AutomationState.h"
#include "win/String.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quarnet
{
class RecordingLocation;
class RunningRecordingLocation;
class ThermoProbeTrendDataBuffer;
class ThermoProbeTrendFilePathWriter;

class TrendFileState
{
public:
    // Finds the location's next free file index (the last used one in append mode).
    TrendFileState(const CRefcountPtr<RecordingLocation>& location, int append);
    ~TrendFileState();
    TrendFileState(const TrendFileState&) = delete;
    TrendFileState& operator=(const TrendFileState&) = delete;

    // Closes the current file and begins one for the frame tag, record format and file format (0
    // binary, 1 CSV); its path goes to path when given. Throws what the writer throws.
    void StartFile(const CString& sourceName, const std::vector<KaloMeasurementValue>& format, int fileFormat,
                   CString* path);
    // Begins the next file when one is due for the frame tag of the records to come; true then,
    // with its path.
    bool CheckRollover(const CString& sourceName, CString* path);
    // Writes records, beginning a new file first when the current one is full.
    void AddRecords(const ThermoProbeTrendDataBuffer& buffer, size_t first, size_t count);

    uint64_t GetSizeLimit() const { return m_sizeLimit; }
    // The path of the open file; empty when none is open.
    CString GetPath() const;
    const CString& GetSourceName() const { return m_sourceName; }

private:
    void OpenWriter(bool retryAllowed, CString* path);
    bool IsFull() const;

    double m_startTime = 0; // local OLE date
    CString m_sourceName;
    std::vector<KaloMeasurementValue> m_format;
    int m_fileFormat = 0;
    CString m_timeName;
    CRefcountPtr<RunningRecordingLocation> m_location;
    int m_append;
    uint64_t m_sizeLimit;
    std::unique_ptr<ThermoProbeTrendFilePathWriter> m_writer;
};
} // namespace quarnet
