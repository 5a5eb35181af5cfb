#pragma once
// Trend files: a writer that creates or appends to a file for a path, and a reader of whole files.
// Two layouts, both chosen here:
//
// Binary ("irtrend"), little endian:
//   8 bytes "QNIRTRND", u32 version 1, u32 measurement count n (at most 4096);
//   n times: i32 measurement number (0..30), u16 byte count (at most 4096), the source name (UTF-8);
//   then records up to the end of the file: f64 time (OLE date, UTC), n times f64 value (NaN:
//   undefined).
// Excel CSV ("irtrend.csv"), UTF-8, comma separated, lines ending in CR LF:
//   "Time (UTC)" and one column per measurement, headed by its stored form ("area A1 :max", quoted
//   when it holds a comma, a quote or a line end);
//   then one line per record: "YYYY-MM-DD hh:mm:ss.mmm" (UTC) and the values (shortest text that
//   reads back exactly, "." as decimal point; empty: undefined).
//
// A writer in append mode continues an existing file only when it has the same layout and the same
// measurements in the same order and ends with a whole record; otherwise it throws code 6, so that
// the caller can choose a fresh path. Without append mode it begins a new file and throws code 6
// for a file that is there and not empty, which it never replaces. Failures are thrown as
// CCustomException*.

#include "feedcore/ThermoProbeTrendDataBuffer.h"
#include "win/String.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace quarnet
{
enum e_ThermoProbeTrendFileFormat : int
{
    e_ThermoProbeTrendFileBinary = 0,
    e_ThermoProbeTrendFileExcel = 1,
};

// The code of a path the writer cannot use: a file of another layout or other measurements in
// append mode, a file that is there otherwise.
constexpr int kTrendFileCannotAppend = 6;

class ThermoProbeTrendFileWriter
{
public:
    virtual ~ThermoProbeTrendFileWriter() = default;
    // Appends the records [first, first + count) of the buffer.
    virtual void AddRecords(const ThermoProbeTrendDataBuffer& buffer, size_t first, size_t count) = 0;
    // The size of the file in bytes so far.
    virtual uint64_t GetWrittenSize() const = 0;
};

class ThermoProbeTrendFilePathWriter : public ThermoProbeTrendFileWriter
{
public:
    // Creates the file or, in append mode, continues it.
    ThermoProbeTrendFilePathWriter(const CString& path, const std::vector<KaloMeasurementValue>& format, int fileFormat,
                                   int append);
    ~ThermoProbeTrendFilePathWriter() override;
    ThermoProbeTrendFilePathWriter(const ThermoProbeTrendFilePathWriter&) = delete;
    ThermoProbeTrendFilePathWriter& operator=(const ThermoProbeTrendFilePathWriter&) = delete;

    void AddRecords(const ThermoProbeTrendDataBuffer& buffer, size_t first, size_t count) override;
    uint64_t GetWrittenSize() const override { return m_size; }
    const CString& GetPath() const { return m_path; }

private:
    void Write(const std::string& bytes);

    CString m_path;
    std::vector<KaloMeasurementValue> m_format;
    int m_fileFormat;
    std::FILE* m_file = nullptr;
    uint64_t m_size = 0;
};

class ThermoProbeTrendFileReader
{
public:
    // Reads the file whole; its layout is told by its first bytes.
    static std::unique_ptr<ThermoProbeTrendFileReader> Create(const CString& path);
    // Reads the bytes of a file of the given layout.
    static std::unique_ptr<ThermoProbeTrendFileReader> FromBytes(const void* data, size_t size, int fileFormat);

    int GetFileFormat() const { return m_fileFormat; }
    const std::vector<KaloMeasurementValue>& GetFormat() const { return m_records.GetFormat(); }
    const ThermoProbeTrendDataBuffer& GetRecords() const { return m_records; }

private:
    int m_fileFormat = e_ThermoProbeTrendFileBinary;
    ThermoProbeTrendDataBuffer m_records;
};

// Whether the file begins as a trend file of either layout.
bool IsTrendFile(const CString& path);

// The texts of trend tables (the CSV layout and the exports): an OLE date in UTC as
// "YYYY-MM-DD hh:mm:ss.mmm", and a value in its shortest exact form, empty when undefined.
std::string TrendTimeText(double time);
std::string TrendNumberText(double value);
// A CSV cell: quoted, with quotes doubled, when it holds a comma, a quote or a line end.
std::string TrendCsvCell(const std::string& cell);
} // namespace quarnet
