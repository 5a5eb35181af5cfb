// Trend records and trend files: aggregation of records, both file layouts written and read back,
// appending only to a file of the same layout and measurements, and damaged files refused.
#include "feedcore/ThermoProbeNames.h"
#include "feedcore/ThermoProbeTrendFile.h"

#include "basalt/CustomException.h"
#include "basalt/OleDate.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

namespace quarnet
{
namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The second source name holds a comma and quotes on purpose, so each CSV written with this format
// also exercises the quoting of its header.
std::vector<KaloMeasurementValue> Format()
{
    return {{"area A1", e_ThermoProbeMax, 0}, {"spot S1, \"west\"", e_ThermoProbeValue, 0}};
}

// OLE dates count in days, with the time of day as the fraction. One second is about 1.157e-5,
// which is the scale of the time tolerances used below.
double At(int hour, int minute, int second, int millisecond = 0)
{
    double date = 0;
    MakeOleDate(&date, 2024, 5, 17, hour, minute, second, millisecond);
    return date;
}

// Three records from 12:00:09.125 to 12:00:11.999. The second lacks the first value and the third
// lacks the second, so both columns have a gap. The values include a negative, a very small and a
// many-digit number to test exact writing.
ThermoProbeTrendDataBuffer Records()
{
    ThermoProbeTrendDataBuffer buffer(Format());
    const double first[] = {31.25, -4.5};
    const double second[] = {kNaN, 1e-7};
    const double third[] = {1234.5678, kNaN};
    buffer.AddRecord(At(12, 0, 9, 125), first, 2);
    buffer.AddRecord(At(12, 0, 10), second, 2);
    buffer.AddRecord(At(12, 0, 11, 999), third, 2);
    return buffer;
}

// Binary mode keeps carriage returns and all other bytes as they are on disk, which the size and
// text comparisons rely on.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // when the function returns. A file already there is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The message of the exception a call throws, with its code; empty when it throws none.
template <typename Call> CString Failure(Call call, int* code = nullptr)
{
    try
    {
        call();
    }
    catch (CCustomException* e)
    {
        // The exception arrives as a pointer that this handler has to give up with Delete, so the
        // message and code are taken out first.
        const CString message = e->m_message;
        if (code)
            *code = e->GetCode();
        e->Delete();
        return message;
    }
    // When nothing is thrown, code keeps the caller's value. Callers that check it set it to 0
    // first.
    return CString();
}

// Times may differ by the tolerance, values may not differ at all. A failed ASSERT here leaves
// this function but not the test that called it. The count checks come first because the loops
// index both buffers with the expected sizes.
void ExpectSameRecords(const ThermoProbeTrendDataBuffer& expected, const ThermoProbeTrendDataBuffer& actual,
                       double timeTolerance)
{
    ASSERT_EQ(expected.ValueCount(), actual.ValueCount());
    for (size_t i = 0; i < expected.ValueCount(); ++i)
    {
        EXPECT_EQ(expected.GetFormat()[i].source, actual.GetFormat()[i].source);
        EXPECT_EQ(expected.GetFormat()[i].measurement, actual.GetFormat()[i].measurement);
    }
    ASSERT_EQ(expected.RecordCount(), actual.RecordCount());
    for (size_t r = 0; r < expected.RecordCount(); ++r)
    {
        EXPECT_NEAR(expected.GetTime(r), actual.GetTime(r), timeTolerance) << r;
        for (size_t v = 0; v < expected.ValueCount(); ++v)
        {
            // NaN compares unequal even to itself, so undefined values need their own check.
            if (std::isnan(expected.GetValue(r, v)))
                EXPECT_TRUE(std::isnan(actual.GetValue(r, v))) << r << "," << v;
            else
                EXPECT_EQ(expected.GetValue(r, v), actual.GetValue(r, v)) << r << "," << v;
        }
    }
}

TEST(TrendDataBuffer, AggregatesMeansOfDefinedValuesAndErasesRanges)
{
    ThermoProbeTrendDataBuffer buffer = Records();
    // TimeSpan is in seconds although the record times are in days: 11.999 - 9.125 = 2.874.
    EXPECT_NEAR(2.874, buffer.TimeSpan(), 1e-6);
    EXPECT_DOUBLE_EQ(At(12, 0, 11, 999), buffer.LastRecordTime());
    // Folds the last two of the three records into one. In the first column NaN and 1234.5678 give
    // 1234.5678, in the second 1e-7 and NaN give 1e-7. The time is the mean of both records, about
    // 12:00:10.9995, even though each has an undefined value.
    buffer.Aggregate(1, 2);
    ASSERT_EQ(2u, buffer.RecordCount());
    EXPECT_DOUBLE_EQ(1234.5678, buffer.GetValue(1, 0)) << "the undefined value takes no part";
    EXPECT_DOUBLE_EQ(1e-7, buffer.GetValue(1, 1));
    EXPECT_NEAR((At(12, 0, 10) + At(12, 0, 11, 999)) / 2, buffer.GetTime(1), 1e-12);

    ThermoProbeTrendDataBuffer copy(Format());
    copy.AddRecords(buffer, 0, 10); // a count beyond the end takes what is there
    EXPECT_EQ(2u, copy.RecordCount());
    // Taking out the first record moves the aggregated one to index 0.
    copy.EraseRecords(0, 1);
    EXPECT_DOUBLE_EQ(1234.5678, copy.GetValue(0, 0));
    // A single record is not changed by aggregating it.
    copy.Aggregate();
    EXPECT_EQ(1u, copy.RecordCount());
    EXPECT_DOUBLE_EQ(1234.5678, copy.GetValue(0, 0));
    copy.Clear();
    EXPECT_TRUE(copy.Empty());
    // Clear removes the records but keeps the format, so the buffer can be filled again with the
    // same two columns.
    EXPECT_EQ(2u, copy.ValueCount());
}

// One file layout with what differs between layouts, so that the parameterised tests below can run
// the same steps on each.
struct LayoutCase
{
    int fileFormat;
    const char* name;
    double timeTolerance; // CSV keeps times to the millisecond
    const char* corpus;
};

class TrendFileLayouts : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(TrendFileLayouts, WhatIsWrittenReadsBackAndAppendsContinueTheSameFile)
{
    const LayoutCase& layout = GetParam();
    test::TempDir dir;
    const std::string path = dir.File(layout.name);
    const ThermoProbeTrendDataBuffer records = Records();
    {
        ThermoProbeTrendFilePathWriter writer(path.c_str(), Format(), layout.fileFormat, 0);
        writer.AddRecords(records, 0, 2);
        // The writer is still open here. The bytes must already be in the file after AddRecords,
        // not held back until the writer is destroyed.
        EXPECT_EQ(ReadBytes(path).size(), writer.GetWrittenSize());
    }
    // Saved once the first writer is gone, so the seed is a complete file with two records.
    test::SaveFuzzSeed(layout.corpus, "two_records", ReadBytes(path));
    {
        // Append mode continues the file; its size counts what was there.
        ThermoProbeTrendFilePathWriter writer(path.c_str(), Format(), layout.fileFormat, 1);
        const uint64_t before = writer.GetWrittenSize();
        EXPECT_EQ(ReadBytes(path).size(), before);
        // Adds the one record the first writer left out, starting at index 2. The file then has to
        // read back as all three records, without a second header between them.
        writer.AddRecords(records, 2, 1);
        EXPECT_GT(writer.GetWrittenSize(), before);
    }
    EXPECT_TRUE(IsTrendFile(path.c_str()));
    auto reader = ThermoProbeTrendFileReader::Create(path.c_str());
    EXPECT_EQ(layout.fileFormat, reader->GetFileFormat());
    ExpectSameRecords(records, reader->GetRecords(), layout.timeTolerance);

    // Without append a file that is there is refused, never replaced.
    const std::string before = ReadBytes(path);
    // Set to 0 so that a constructor that does not throw fails the comparison.
    int code = 0;
    Failure([&] { ThermoProbeTrendFilePathWriter(path.c_str(), Format(), layout.fileFormat, 0); }, &code);
    EXPECT_EQ(kTrendFileCannotAppend, code);
    EXPECT_EQ(before, ReadBytes(path));
}

TEST_P(TrendFileLayouts, AppendingToOtherMeasurementsOrAnotherLayoutFailsWithCodeSix)
{
    const LayoutCase& layout = GetParam();
    test::TempDir dir;
    const std::string path = dir.File(layout.name);
    {
        ThermoProbeTrendFilePathWriter writer(path.c_str(), Format(), layout.fileFormat, 0);
        writer.AddRecords(Records(), 0, 3);
    }
    const std::string before = ReadBytes(path);
    std::vector<KaloMeasurementValue> other = Format();
    // The sources stay the same and a single measurement differs, which must be enough to refuse
    // the append.
    other[1].measurement = e_ThermoProbeMin;
    // Switches to the other layout. This works as long as the two layouts are numbered 0 and 1.
    const int otherLayout = 1 - layout.fileFormat;
    for (auto attempt : {std::make_pair(other, layout.fileFormat), std::make_pair(Format(), otherLayout)})
    {
        int code = 0;
        // Only the constructor runs here. The refusal has to come from opening the file, before
        // any record is offered.
        const CString message =
            Failure([&] { ThermoProbeTrendFilePathWriter(path.c_str(), attempt.first, attempt.second, 1); }, &code);
        EXPECT_EQ(kTrendFileCannotAppend, code) << message.GetString();
        EXPECT_EQ(before, ReadBytes(path)) << "the file is left as it was";
    }
    // A file whose last record is cut short is not continued either.
    WriteBytes(path, before.substr(0, before.size() - 3));
    // Three bytes less cut into the last record in both layouts. In the CSV they are the line end
    // and the comma before the empty second value, which leaves one value where two are expected.
    int code = 0;
    Failure([&] { ThermoProbeTrendFilePathWriter(path.c_str(), Format(), layout.fileFormat, 1); }, &code);
    EXPECT_EQ(kTrendFileCannotAppend, code);
}

// Binary times must come back exactly, hence a tolerance of 0. The CSV tolerance of 1.2e-8 days is
// about 1.04 ms, just above the one millisecond that its text can express.
INSTANTIATE_TEST_SUITE_P(Layouts, TrendFileLayouts,
                         ::testing::Values(LayoutCase{e_ThermoProbeTrendFileBinary, "plant.irtrend", 0,
                                                      "libs/feedcore/fuzz/corpus/trend_binary"},
                                           LayoutCase{e_ThermoProbeTrendFileExcel, "plant.irtrend.csv", 1.2e-8,
                                                      "libs/feedcore/fuzz/corpus/trend_csv"}),
                         [](const auto& info) { return info.param.fileFormat ? "Csv" : "Binary"; });

TEST(TrendFile, TheCsvLayoutIsPlainText)
{
    test::TempDir dir;
    const std::string path = dir.File("t.irtrend.csv");
    {
        ThermoProbeTrendFilePathWriter writer(path.c_str(), Format(), e_ThermoProbeTrendFileExcel, 0);
        writer.AddRecords(Records(), 0, 2);
    }
    // The header field with a comma and quotes is quoted as a whole with its inner quotes doubled;
    // the plain one is not. An undefined value is an empty field, milliseconds always have three
    // digits, and lines end in a carriage return and line feed.
    EXPECT_EQ("Time (UTC),area A1 :max,\"spot S1, \"\"west\"\" :val\"\r\n"
              "2024-05-17 12:00:09.125,31.25,-4.5\r\n"
              "2024-05-17 12:00:10.000,,1e-07\r\n",
              ReadBytes(path));
}

TEST(TrendFile, DamagedFilesAreRefusedWithATextOfTheirOwn)
{
    test::TempDir dir;
    const std::string binaryPath = dir.File("b.irtrend");
    {
        ThermoProbeTrendFilePathWriter writer(binaryPath.c_str(), Format(), e_ThermoProbeTrendFileBinary, 0);
        writer.AddRecords(Records(), 0, 1);
    }
    // A valid file with one record, from which the damaged binary cases are made by changing or
    // cutting bytes. Each case thus has one fault and the rest is well formed.
    const std::string good = ReadBytes(binaryPath);
    auto binary = [&](std::string bytes) { return std::make_pair(bytes, int(e_ThermoProbeTrendFileBinary)); };
    auto csv = [&](std::string bytes) { return std::make_pair(bytes, int(e_ThermoProbeTrendFileExcel)); };
    std::string hugeCount = good;
    hugeCount[12] = '\xFF';
    hugeCount[13] = '\xFF';
    hugeCount[14] = '\xFF';
    // The four bytes from offset 12 now read, low byte first, as 0x7FFFFFFF, a count of 2147483647
    // that the short file cannot possibly hold.
    hugeCount[15] = '\x7F';
    std::string nanTime = good;
    const double nan = kNaN;
    // A record here takes 24 bytes: 8 for the time and 8 for each of two values. Since it is the
    // only record, its time starts 24 bytes before the end of the file.
    std::memcpy(nanTime.data() + good.size() - 24, &nan, 8);
    std::string badMeasurement = good;
    // One above the highest measurement number allowed.
    badMeasurement[16] = 31;
    const std::string header = "Time (UTC),area A1 :max,spot S1 :val\r\n";
    struct Case
    {
        const char* what;
        std::pair<std::string, int> file;
    } cases[] = {
        {"another kind of file", binary("GIF89a..........")},
        {"a header cut short", binary(good.substr(0, 20))},
        {"a record cut short", binary(good.substr(0, good.size() - 1))},
        {"a measurement count beyond reason", binary(hugeCount)},
        {"a time that is not a number", binary(nanTime)},
        {"a measurement number outside 0..30", binary(badMeasurement)},
        {"an empty text", csv("")},
        {"a CSV without the time column", csv("When,area A1 :max\r\n")},
        {"an unknown measurement word", csv("Time (UTC),area A1 :hottest\r\n")},
        {"a line with too few values", csv(header + "2024-05-17 12:00:09.125,1\r\n")},
        {"a line with too many values", csv(header + "2024-05-17 12:00:09.125,1,2,3\r\n")},
        {"a time out of range", csv(header + "2024-13-17 12:00:09.125,1,2\r\n")},
        {"a value that is not a number", csv(header + "2024-05-17 12:00:09.125,1,warm\r\n")},
        {"an open quote", csv(header + "\"2024-05-17 12:00:09.125,1,2\r\n")},
    };
    for (const Case& c : cases)
    {
        // The bytes are read straight from memory, with the layout given and not detected from the
        // contents.
        const CString message = Failure(
            [&] { ThermoProbeTrendFileReader::FromBytes(c.file.first.data(), c.file.first.size(), c.file.second); });
        EXPECT_FALSE(message.IsEmpty()) << c.what;
        if (std::string(c.what) == "a line with too few values")
        {
            // Both the line number and the two counts are fixed here. The time column is not
            // counted as a value.
            EXPECT_EQ(CString("Line 2 of the trend file has 1 values where 2 are expected."), message);
            test::SaveFuzzSeed("libs/feedcore/fuzz/corpus/trend_csv", "short_line", c.file.first);
        }
        if (std::string(c.what) == "a record cut short")
            test::SaveFuzzSeed("libs/feedcore/fuzz/corpus/trend_binary", "cut_short", c.file.first);
    }
    // A file that is not there, and one of another kind, are not trend files.
    EXPECT_FALSE(IsTrendFile(dir.File("missing.irtrend").c_str()));
    EXPECT_FALSE(Failure([&] { ThermoProbeTrendFileReader::Create(dir.File("missing.irtrend").c_str()); }).IsEmpty());
    WriteBytes(dir.File("text.irtrend"), "plain text");
    EXPECT_FALSE(IsTrendFile(dir.File("text.irtrend").c_str()));
    // Find gives -1 when the text is absent. That also covers a call that throws nothing, since
    // Failure then returns an empty string.
    EXPECT_NE(-1, Failure([&] { ThermoProbeTrendFileReader::Create(dir.File("text.irtrend").c_str()); })
                      .Find("is not a trend file"));
}
} // namespace
} // namespace quarnet
