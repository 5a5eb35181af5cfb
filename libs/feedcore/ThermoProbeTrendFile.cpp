/*
 * Writes, recognises and reads trend files in a binary and a CSV layout. The path writer checks
 * the format, decides whether an existing file may be continued, puts a header into an empty file
 * and then appends batches of records. The reader loads a file whole, picks the layout by its
 * first bytes and parses header and rows into a ThermoProbeTrendDataBuffer. Each header or text
 * builder has a parser that mirrors it, so a change to one side needs the same change to the
 * other. Errors leave through Fail as thrown pointers.
 */
#include "feedcore/ThermoProbeTrendFile.h"

#include "basalt/CheckedReader.h"
#include "basalt/CustomException.h"
#include "basalt/OleDate.h"
#include "feedcore/ThermoProbeNames.h"
#include "win/FileSystem.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include <sys/stat.h>

namespace quarnet
{
namespace
{
// An array of exactly 8 characters without a terminating zero, so sizeof gives the length to write
// and compare.
constexpr char kMagic[8] = {'Q', 'N', 'I', 'R', 'T', 'R', 'N', 'D'};
// The reader accepts this number alone, so files written under a changed number are refused by
// programs that still have the old one.
constexpr uint32_t kVersion = 1;
constexpr uint32_t kMaxMeasurements = 4096;
// The limit must stay below 65536, because the binary header stores a name's length in 16 bits.
constexpr size_t kMaxNameBytes = 4096;
// This text is written as the first cell, tells the layout in IsCsvStart and is compared again in
// ParseCsvHeader; changing it makes existing CSV files unreadable.
constexpr const char* kTimeHeader = "Time (UTC)";
// Files larger than this are not read whole.
constexpr uint64_t kMaxReadSize = uint64_t{1} << 30;
// The last day an OLE date may name (31 December 9999).
constexpr double kLastDay = 2958466.0;
constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

// Throws a pointer, so a handler must catch by pointer and call Delete. Being noreturn, it may
// also end a function that has to return a value, as in ThermoProbeTrendFileReader::Create.
[[noreturn]] void Fail(const CString& message, int code = 0)
{
    throw new CCustomException(message, code);
}

CString Quoted(const CString& path)
{
    return "'" + path + "'";
}

// Zero, negative, infinite and NaN times are refused. The upper bound is exclusive, so
// 2958465.999, late on the last day, still passes.
bool ValidTime(double time)
{
    return std::isfinite(time) && time > 0 && time < kLastDay;
}

// The number may come straight from a file as a signed integer, so negative values are checked as
// well as those past the last measurement.
bool ValidMeasurement(int measurement)
{
    return measurement >= 0 && measurement < e_ThermoProbeMeasurementCount;
}

// ----- binary layout

std::string BinaryHeader(const std::vector<KaloMeasurementValue>& format)
{
    // The length is passed explicitly because kMagic has no terminating zero.
    std::string bytes(kMagic, sizeof kMagic);
    uint8_t word[4];
    StoreU32(word, kVersion, false);
    bytes.append(reinterpret_cast<char*>(word), 4);
    StoreU32(word, static_cast<uint32_t>(format.size()), false);
    bytes.append(reinterpret_cast<char*>(word), 4);
    for (const KaloMeasurementValue& column : format)
    {
        StoreU32(word, static_cast<uint32_t>(column.measurement), false);
        bytes.append(reinterpret_cast<char*>(word), 4);
        // The cast cannot cut the length: the writer's constructor refuses names longer than
        // kMaxNameBytes before it builds a header.
        StoreU16(word, static_cast<uint16_t>(column.source.GetLength()), false);
        bytes.append(reinterpret_cast<char*>(word), 2);
        bytes.append(column.source.GetString(), static_cast<size_t>(column.source.GetLength()));
    }
    return bytes;
}

// Shifting the bits out from the lowest byte makes the file little endian on any host. The value
// 1.0, bits 3FF0000000000000 in hex, becomes six zero bytes, then F0 and 3F.
void AppendF64(std::string& bytes, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<char>(bits >> (8 * i)));
}

// The format of a binary header; the reader stands after it.
std::vector<KaloMeasurementValue> ReadBinaryHeader(CheckedReader& in)
{
    char magic[sizeof kMagic];
    in.Bytes(magic, sizeof magic);
    if (std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        Fail("The file is not a binary trend file.");
    const uint32_t version = in.U32();
    if (version != kVersion)
    {
        CString text;
        text.Format("The binary trend file has version %u, which this program cannot read.", version);
        Fail(text);
    }
    const uint32_t count = in.U32();
    // The count is bounded before it is used, so a damaged header cannot make reserve ask for a
    // huge block.
    if (count > kMaxMeasurements)
    {
        CString text;
        text.Format("The trend file names %u measurements; at most %u are read.", count, kMaxMeasurements);
        Fail(text);
    }
    std::vector<KaloMeasurementValue> format;
    format.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        KaloMeasurementValue column;
        column.measurement = in.I32();
        const uint16_t length = in.U16();
        // Has is asked before the name is allocated and read, so a length that runs past the data
        // is reported as a damaged list and not as a short read.
        if (!ValidMeasurement(column.measurement) || length == 0 || length > kMaxNameBytes || !in.Has(length))
            Fail("The measurement list of the trend file is damaged.");
        std::string name(length, '\0');
        in.Bytes(name.data(), length);
        // The name goes on as a C string, which would end silently at an embedded zero and give
        // another source.
        if (name.find('\0') != std::string::npos)
            Fail("The measurement list of the trend file is damaged.");
        column.source = CString(name.c_str());
        format.push_back(column);
    }
    return format;
}

// Expects the reader to stand right after the header and takes all that remains as records, since
// the file stores no record count.
void ReadBinaryRecords(CheckedReader& in, ThermoProbeTrendDataBuffer& records)
{
    const size_t n = records.ValueCount();
    // One time and n values of 8 bytes each: with n = 2 a record takes 24 bytes, so 48 remaining
    // bytes are two records and 50 are refused. After this check the loop cannot stop in the
    // middle of a record.
    const size_t recordSize = 8 * (n + 1);
    if (in.Remaining() % recordSize != 0)
        Fail("The trend file is truncated: its last record is incomplete.");
    std::vector<double> values(n);
    while (in.Remaining() > 0)
    {
        const double time = in.F64();
        if (!ValidTime(time))
            Fail("The trend file holds a record with an invalid time.");
        for (size_t v = 0; v < n; ++v)
        {
            values[v] = in.F64();
            // Infinity is folded into NaN, so users of the buffer have one kind of undefined value
            // to test for.
            if (std::isinf(values[v]))
                values[v] = kUndefined;
        }
        records.AddRecord(time, values.data(), n);
    }
}

// ----- CSV layout

std::string CsvCell(const CString& text)
{
    return TrendCsvCell(text.GetString());
}

// A measurement with an internal name gets its usual text form. One without is written as its
// source, a blank, a colon and the number, which ParseColumnName takes as its second choice.
CString ColumnName(const KaloMeasurementValue& column)
{
    ThermoProbeMeasurementId id;
    id.source = column.source;
    id.measurement = static_cast<e_ThermoProbeMeasurement>(column.measurement);
    if (!InternalName(id.measurement).IsEmpty())
        return MakeThermoProbeMeasurementSource(id);
    CString text;
    text.Format("%s :%d", column.source.GetString(), column.measurement);
    return text;
}

// Tries the usual form first and then the numbered one. In "area A1 :12" the last colon is at 8,
// the source is the 7 characters before the blank, and the number is 12.
bool ParseColumnName(const CString& text, KaloMeasurementValue& column)
{
    ThermoProbeMeasurementId id;
    if (ParseThermoProbeMeasurementSource(text, id))
    {
        column.source = id.source;
        column.measurement = id.measurement;
        return true;
    }
    // Measurements without a word are stored by number.
    const int at = text.ReverseFind(':');
    // A colon below position 2 leaves no room for a source and the blank; this also covers -1,
    // when there is no colon.
    if (at < 2 || text[at - 1] != ' ')
        return false;
    const std::string number(text.Mid(at + 1).GetString());
    int measurement = -1;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), measurement);
    CString source = text.Left(at - 1);
    source.Trim();
    // The end pointer must reach the end of the text, otherwise "12x" would pass as 12.
    if (error != std::errc() || end != number.data() + number.size() || !ValidMeasurement(measurement) ||
        source.IsEmpty())
        return false;
    column.source = source;
    column.measurement = measurement;
    return true;
}

std::string CsvHeader(const std::vector<KaloMeasurementValue>& format)
{
    std::string line = kTimeHeader;
    for (const KaloMeasurementValue& column : format)
        line += "," + CsvCell(ColumnName(column));
    return line + "\r\n";
}

// Splits one line into cells; false for a quote that is not closed or text after a closing quote.
bool SplitCsvLine(std::string_view line, std::vector<std::string>& cells)
{
    // Cells are cleared first and filled as parsing goes on, so after a false return they hold
    // just the cells completed before the error.
    cells.clear();
    size_t i = 0;
    while (true)
    {
        std::string cell;
        if (i < line.size() && line[i] == '"')
        {
            ++i;
            while (true)
            {
                if (i >= line.size())
                    return false;
                if (line[i] == '"')
                {
                    // Two quotes inside a quoted cell stand for one: the line "a,""b""",3 gives
                    // the cells a,"b" and 3.
                    if (i + 1 < line.size() && line[i + 1] == '"')
                    {
                        cell += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell += line[i++];
            }
            if (i < line.size() && line[i] != ',')
                return false;
        }
        else
        {
            const size_t end = std::min(line.find(',', i), line.size());
            cell.assign(line.substr(i, end - i));
            i = end;
        }
        cells.push_back(std::move(cell));
        // The end is tested before the comma is skipped, so "a," yields two cells, the second
        // empty. A trailing undefined value therefore keeps its column.
        if (i >= line.size())
            return true;
        ++i; // the comma
    }
}

// Reads exactly the given number of digits, with no sign or blank allowed, so the result is never
// negative and callers need to check just upper limits and zero.
bool ParseFixed(std::string_view text, size_t at, size_t digits, int& value)
{
    if (at + digits > text.size())
        return false;
    value = 0;
    for (size_t i = at; i < at + digits; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// "YYYY-MM-DD hh:mm:ss.mmm" to an OLE date; false for any other text or an impossible time.
bool ParseTime(std::string_view text, double& time)
{
    int year, month, day, hour, minute, second, millisecond;
    // The length is tested first, which makes the fixed positions after it valid to index.
    if (text.size() != 23 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':' || text[19] != '.' || !ParseFixed(text, 0, 4, year) || !ParseFixed(text, 5, 2, month) ||
        !ParseFixed(text, 8, 2, day) || !ParseFixed(text, 11, 2, hour) || !ParseFixed(text, 14, 2, minute) ||
        !ParseFixed(text, 17, 2, second) || !ParseFixed(text, 20, 3, millisecond))
        return false;
    // This check does not know the lengths of months: 31 April passes here, and the result of
    // MakeOleDate decides.
    if (year < 100 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return false;
    return MakeOleDate(&time, year, month, day, hour, minute, second, millisecond) != 0 && ValidTime(time);
}

// Reverses TrendNumberText: an empty cell becomes NaN. The number must fill the whole cell, and
// from_chars uses "." as decimal point whatever the locale.
bool ParseValue(const std::string& cell, double& value)
{
    if (cell.empty())
    {
        value = kUndefined;
        return true;
    }
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (error != std::errc() || end != cell.data() + cell.size())
        return false;
    // from_chars also accepts words such as "inf" and "nan"; they count as undefined and not as
    // errors.
    if (!std::isfinite(value))
        value = kUndefined;
    return true;
}

// The next line without its end; false at the end of the text.
bool NextLine(std::string_view text, size_t& at, std::string_view& line)
{
    if (at >= text.size())
        return false;
    const size_t end = std::min(text.find('\n', at), text.size());
    line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // Steps past the line feed. After a last line without one, this lands beyond the end, which
    // the first test of the next call handles; a final line feed does not produce an extra empty
    // line.
    at = end + 1;
    return true;
}

std::vector<KaloMeasurementValue> ParseCsvHeader(std::string_view line)
{
    std::vector<std::string> cells;
    if (!SplitCsvLine(line, cells) || cells.empty() || cells[0] != kTimeHeader)
        Fail("The file is not a trend file in CSV form.");
    if (cells.size() - 1 > kMaxMeasurements)
        Fail("The trend file names too many measurements.");
    std::vector<KaloMeasurementValue> format;
    for (size_t i = 1; i < cells.size(); ++i)
    {
        KaloMeasurementValue column;
        // An embedded zero is refused because c_str would cut the name there.
        if (cells[i].find('\0') != std::string::npos || !ParseColumnName(CString(cells[i].c_str()), column))
        {
            CString text;
            // Columns are counted from 1 with the time as the first, so cells[1] is reported as
            // column 2.
            text.Format("Column %u of the trend file does not name a measurement.", static_cast<unsigned>(i + 1));
            Fail(text);
        }
        format.push_back(column);
    }
    return format;
}

// Any bad line fails the whole read. The header must come first, since it sets the number of cells
// each later line needs.
void ReadCsv(std::string_view text, ThermoProbeTrendDataBuffer& records)
{
    size_t at = 0;
    std::string_view line;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        at = 3;
    if (!NextLine(text, at, line))
        Fail("The trend file is empty.");
    records.Recreate(ParseCsvHeader(line));
    const size_t n = records.ValueCount();
    std::vector<std::string> cells;
    std::vector<double> values(n);
    for (unsigned number = 2; NextLine(text, at, line); ++number)
    {
        if (line.empty())
            continue;
        CString error;
        double time = 0;
        if (!SplitCsvLine(line, cells) || cells.size() != n + 1)
            error.Format("Line %u of the trend file has %u values where %u are expected.", number,
                         static_cast<unsigned>(cells.empty() ? 0 : cells.size() - 1), static_cast<unsigned>(n));
        else if (!ParseTime(cells[0], time))
            error.Format("Line %u of the trend file has no valid time.", number);
        else
            for (size_t v = 0; v < n && error.IsEmpty(); ++v)
                if (!ParseValue(cells[v + 1], values[v]))
                    error.Format("Line %u of the trend file holds a value that is not a number.", number);
        if (!error.IsEmpty())
            Fail(error);
        records.AddRecord(time, values.data(), n);
    }
}

// Order matters, because records hold values by position and carry no column names. Just the
// measurement and the source are compared, not the value in the format entry.
bool SameFormat(const std::vector<KaloMeasurementValue>& a, const std::vector<KaloMeasurementValue>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].measurement != b[i].measurement || a[i].source != b[i].source)
            return false;
    return true;
}

std::string ReadWhole(const CString& path, uint64_t limit)
{
    std::FILE* file = std::fopen(win::ToNativePath(path).GetString(), "rb");
    if (!file)
        Fail("The trend file " + Quoted(path) + " cannot be opened: " + CString(std::strerror(errno)) + ".");
    std::string bytes;
    char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
    {
        bytes.append(block, got);
        // The limit is checked after each block and not from a size asked beforehand, so memory
        // use stays within one block of 65536 bytes above it.
        if (bytes.size() > limit)
        {
            std::fclose(file);
            Fail("The trend file " + Quoted(path) + " is too large to be read.");
        }
    }
    // The error state has to be taken before fclose, after which the stream may not be used.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        Fail("The trend file " + Quoted(path) + " cannot be read.");
    return bytes;
}

bool IsBinaryStart(const std::string& bytes)
{
    return bytes.size() >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0;
}

bool IsCsvStart(std::string_view bytes)
{
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    // The header text must be followed by a comma, a line end or the end of the data, so "Time
    // (UTC)x" is not taken for a trend file.
    const std::string_view header(kTimeHeader);
    return bytes.substr(0, header.size()) == header && (bytes.size() == header.size() || bytes[header.size()] == ',' ||
                                                        bytes[header.size()] == '\r' || bytes[header.size()] == '\n');
}

// Whether the existing file can be continued with records of the format; its size when it can.
bool CanAppend(const CString& path, const std::vector<KaloMeasurementValue>& format, int fileFormat, uint64_t& size)
{
    // This read stands outside the try block, so a file that cannot be opened or is too large is
    // reported as such and not as one with another format.
    const std::string bytes = ReadWhole(path, kMaxReadSize);
    size = bytes.size();
    // An empty file fits any format; the size of 0 makes the constructor write the header.
    if (bytes.empty())
        return true;
    try
    {
        if (fileFormat == e_ThermoProbeTrendFileExcel)
        {
            // Without a final line feed, the next record would be joined to an unfinished line.
            // This test also guarantees that the search for the first line feed finds one.
            if (!IsCsvStart(bytes) || bytes.back() != '\n')
                return false;
            const size_t end = bytes.find('\n');
            std::string_view header(bytes.data(), end);
            if (!header.empty() && header.back() == '\r')
                header.remove_suffix(1);
            if (header.substr(0, 3) == "\xEF\xBB\xBF")
                header.remove_prefix(3);
            return SameFormat(ParseCsvHeader(header), format);
        }
        CheckedReader in(bytes.data(), bytes.size());
        const std::vector<KaloMeasurementValue> existing = ReadBinaryHeader(in);
        // A partial record at the end would shift all records appended after it, so the rest must
        // divide evenly by the record size.
        return SameFormat(existing, format) && in.Remaining() % (8 * (format.size() + 1)) == 0;
    }
    catch (CException* e)
    {
        // A header that cannot be parsed just means the file cannot be continued. The exception
        // was thrown as a pointer, so it is released here.
        e->Delete();
        return false;
    }
}
} // namespace

ThermoProbeTrendFilePathWriter::ThermoProbeTrendFilePathWriter(const CString& path,
                                                               const std::vector<KaloMeasurementValue>& format,
                                                               int fileFormat, int append)
    : m_path(path), m_format(format),
      m_fileFormat(fileFormat == e_ThermoProbeTrendFileExcel ? e_ThermoProbeTrendFileExcel
                                                             : e_ThermoProbeTrendFileBinary)
{
    // The format is checked before the file is touched, so a bad one leaves no empty or
    // half-written file behind.
    if (format.size() > kMaxMeasurements)
        Fail("A trend file holds at most 4096 measurements.");
    // These are the same bounds ReadBinaryHeader applies, so a header that gets past here is not
    // refused for its names or numbers on reading.
    for (const KaloMeasurementValue& column : format)
        if (!ValidMeasurement(column.measurement) || column.source.IsEmpty() ||
            static_cast<size_t>(column.source.GetLength()) > kMaxNameBytes)
            Fail("A measurement of the trend cannot be stored in a trend file.");
    struct stat info
    {
    };
    const CString native = win::ToNativePath(path);
    const bool exists = ::stat(native.GetString(), &info) == 0;
    uint64_t size = 0;
    // A recording never replaces a trend file that is there: its records would be lost.
    if (!append && exists && info.st_size > 0)
        Fail("The trend file " + Quoted(path) + " already exists and is not replaced.", kTrendFileCannotAppend);
    if (append && exists)
    {
        if (!CanAppend(path, format, m_fileFormat, size))
            Fail("The trend file " + Quoted(path) +
                     " holds other measurements or another layout and cannot be continued.",
                 kTrendFileCannotAppend);
    }
    // Mode "wb" empties its file, but it is reached just for a path where nothing was found or,
    // without append mode, for a file of size 0.
    m_file = std::fopen(native.GetString(), append && exists ? "ab" : "wb");
    if (!m_file)
        Fail("The trend file " + Quoted(path) + " cannot be created: " + CString(std::strerror(errno)) + ".");
    m_size = size;
    // True for a new file and for an empty one being continued. A file with content already has a
    // header, which CanAppend has compared.
    if (m_size == 0)
        Write(m_fileFormat == e_ThermoProbeTrendFileExcel ? CsvHeader(m_format) : BinaryHeader(m_format));
}

ThermoProbeTrendFilePathWriter::~ThermoProbeTrendFilePathWriter()
{
    if (m_file)
        std::fclose(m_file);
}

// Each call flushes, so a finished batch has left the program's own buffer before the next one
// starts. m_size grows after both steps succeed.
void ThermoProbeTrendFilePathWriter::Write(const std::string& bytes)
{
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size() || std::fflush(m_file) != 0)
        Fail("The trend file " + Quoted(m_path) + " cannot be written: " + CString(std::strerror(errno)) + ".");
    m_size += bytes.size();
}

// Values are matched to columns by position alone. A narrower buffer is filled up with undefined
// values, and columns beyond the file's format are dropped. The batch is built in memory and goes
// out in one Write.
void ThermoProbeTrendFilePathWriter::AddRecords(const ThermoProbeTrendDataBuffer& buffer, size_t first, size_t count)
{
    if (first >= buffer.RecordCount())
        return;
    count = std::min(count, buffer.RecordCount() - first);
    const size_t n = m_format.size();
    std::string bytes;
    for (size_t r = first; r < first + count; ++r)
    {
        if (m_fileFormat == e_ThermoProbeTrendFileExcel)
        {
            bytes += TrendTimeText(buffer.GetTime(r));
            for (size_t v = 0; v < n; ++v)
                bytes += "," + (v < buffer.ValueCount() ? TrendNumberText(buffer.GetValue(r, v)) : std::string());
            bytes += "\r\n";
        }
        else
        {
            AppendF64(bytes, buffer.GetTime(r));
            for (size_t v = 0; v < n; ++v)
                AppendF64(bytes, v < buffer.ValueCount() ? buffer.GetValue(r, v) : kUndefined);
        }
    }
    Write(bytes);
}

// The binary mark is tested first, then the CSV header; the file name and its extension play no
// part.
std::unique_ptr<ThermoProbeTrendFileReader> ThermoProbeTrendFileReader::Create(const CString& path)
{
    const std::string bytes = ReadWhole(path, kMaxReadSize);
    if (IsBinaryStart(bytes))
        return FromBytes(bytes.data(), bytes.size(), e_ThermoProbeTrendFileBinary);
    if (IsCsvStart(bytes))
        return FromBytes(bytes.data(), bytes.size(), e_ThermoProbeTrendFileExcel);
    Fail("The file " + Quoted(path) + " is not a trend file.");
}

// Any layout number other than the Excel one is read as binary, the same rule the writer's
// constructor follows.
std::unique_ptr<ThermoProbeTrendFileReader> ThermoProbeTrendFileReader::FromBytes(const void* data, size_t size,
                                                                                  int fileFormat)
{
    auto reader = std::unique_ptr<ThermoProbeTrendFileReader>(new ThermoProbeTrendFileReader);
    if (fileFormat == e_ThermoProbeTrendFileExcel)
    {
        reader->m_fileFormat = e_ThermoProbeTrendFileExcel;
        ReadCsv(std::string_view(static_cast<const char*>(data), size), reader->m_records);
        return reader;
    }
    try
    {
        CheckedReader in(data, size);
        reader->m_records.Recreate(ReadBinaryHeader(in));
        ReadBinaryRecords(in, reader->m_records);
    }
    catch (CArchiveException* e)
    {
        e->Delete();
        Fail("The trend file is truncated.");
    }
    return reader;
}

bool IsTrendFile(const CString& path)
{
    std::FILE* file = std::fopen(win::ToNativePath(path).GetString(), "rb");
    if (!file)
        return false;
    // 16 bytes are enough: the longest start needed is a 3-byte mark, the 10 characters of "Time
    // (UTC)" and one separator, 14 in all.
    char start[16] = {};
    const size_t got = std::fread(start, 1, sizeof start, file);
    std::fclose(file);
    const std::string bytes(start, got);
    return IsBinaryStart(bytes) || IsCsvStart(bytes);
}
// For a four-digit year the text has 23 characters, the exact length ParseTime demands.
std::string TrendTimeText(double time)
{
    int year, month, day, hour, minute, second, millisecond;
    SplitOleDate(&time, &year, &month, &day, &hour, &minute, &second, &millisecond);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day, hour, minute, second,
                  millisecond);
    return text;
}

std::string TrendNumberText(double value)
{
    if (!std::isfinite(value))
        return std::string();
    char text[32];
    // Without a format argument, to_chars gives the shortest text that reads back to the same
    // double, so 0.1 stays "0.1". It takes at most 24 characters and fits the array; it adds no
    // terminating zero, hence the end pointer.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// A cell without special characters is returned as it is. The text area "A" becomes "area ""A""",
// which SplitCsvLine turns back.
std::string TrendCsvCell(const std::string& cell)
{
    if (cell.find_first_of(",\"\r\n") == std::string::npos)
        return cell;
    std::string quoted = "\"";
    for (char c : cell)
    {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}
} // namespace quarnet
