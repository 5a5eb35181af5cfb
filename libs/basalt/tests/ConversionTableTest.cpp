// Conversion tables: interpolation and extrapolation both ways, monotony, persistence and
// malformed stored tables.
#include "basalt/ConversionTable.h"
#include "basalt/OStreamBinary.h"
#include "basalt/StreamMemory.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include "StreamTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace quarnet;
using namespace quarnet::test;

namespace
{
// Puts the pair in for both directions, with the arguments swapped for the reverse one. A test
// that calls AddPoint itself gives one direction only.
void Add(CConversionTable& table, double x, double y)
{
    table.AddPoint(CConversionTable::e_Forward, x, y);
    table.AddPoint(CConversionTable::e_Reverse, y, x);
}

// Gives the line y = x + 10 through two points, so a forward result is v + 10 and a reverse one v
// - 10, between the points and beyond them.
CConversionTable Rising()
{
    CConversionTable table;
    Add(table, 0, 10);
    Add(table, 10, 20);
    return table;
}

// Keeps a stored table, written as a binary record file, as a seed of the table target.
void SaveTableSeed(const std::string& name, const std::function<void(IOStream&)>& write)
{
    TempDir dir;
    const std::string path = dir.File("table.bin");
    {
        // The inner block ends the stream's life before the file is read back, so anything it
        // writes out on destruction is in the file by then.
        COStreamBinary out(path.c_str());
        out.BeginRecordOut("table");
        write(out);
    }
    std::ifstream in(path, std::ios::binary);
    SaveFuzzSeed("libs/basalt/fuzz/corpus/conversion_table", name,
                 std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

double Forward(const CConversionTable& t, double v)
{
    return t.Convert(CConversionTable::e_Forward, v);
}
double Reverse(const CConversionTable& t, double v)
{
    return t.Convert(CConversionTable::e_Reverse, v);
}
} // namespace

TEST(ConversionTable, InterpolatesAndExtrapolatesBothWays)
{
    const CConversionTable table = Rising();
    const struct
    {
        double in, forward, reverse;
    } cases[] = {{5, 15, -5}, {20, 30, 10}, {-10, 0, -20}, {0, 10, -10}, {15, 25, 5}, {12.5, 22.5, 2.5}};
    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ(c.forward, Forward(table, c.in)) << c.in;
        EXPECT_DOUBLE_EQ(c.reverse, Reverse(table, c.in)) << c.in;
    }

    CConversionTable empty;
    // Without points a conversion gives 0. With a single point there is no slope, so its y comes
    // back even for an input far away.
    EXPECT_EQ(0, Forward(empty, 3));
    Add(empty, 2, 7);
    EXPECT_EQ(7, Forward(empty, 100));

    // A falling table.
    CConversionTable falling;
    falling.SetDirection(0);
    Add(falling, 0, 100);
    Add(falling, 10, 50);
    Add(falling, 5, 110); // would rise from x = 0: dropped
    Add(falling, 5, 70);
    EXPECT_DOUBLE_EQ(70, Forward(falling, 5));
    // 60 lies halfway between y = 70 at x = 5 and y = 50 at x = 10, hence 7.5. The last slope of
    // -4 per unit then carries x = 20 down to 50 - 40 = 10.
    EXPECT_DOUBLE_EQ(7.5, Reverse(falling, 60));
    EXPECT_DOUBLE_EQ(10, Forward(falling, 20));
}

TEST(ConversionTable, KeepsItsDirectionAndWidensRepeatedPoints)
{
    CConversionTable table = Rising();
    Add(table, 5, 5); // y falls between 0 and 10: dropped
    EXPECT_EQ(2u, table.GetPointCount(CConversionTable::e_Forward));
    EXPECT_DOUBLE_EQ(15, Forward(table, 5));

    // A second y for an existing x adds no point but widens that x to the range [20, 22], and
    // conversion uses its middle, 21.
    table.AddPoint(CConversionTable::e_Forward, 10, 22);
    EXPECT_DOUBLE_EQ(21, Forward(table, 10));
    table.AddPoint(CConversionTable::e_Forward, 0, 21); // above the range at 10: dropped
    EXPECT_DOUBLE_EQ(10, Forward(table, 0));

    std::vector<std::pair<double, double>> listed;
    // The walk keeps its position in the table itself, and GetPoint gives the middle of a widened
    // point.
    for (table.Begin(CConversionTable::e_Forward); !table.AtEnd(); table.Next())
    {
        double x = 0, y = 0;
        table.GetPoint(&x, &y);
        listed.emplace_back(x, y);
    }
    EXPECT_EQ((std::vector<std::pair<double, double>>{{0, 10}, {10, 21}}), listed);
}

TEST(ConversionTable, SurvivesPersistence)
{
    CConversionTable table = Rising();
    Add(table, 30, 25);
    table.AddPoint(CConversionTable::e_Forward, 10, 22);
    CStreamMemory stream;
    stream.BeginRecordOut("table");
    table.Save(&stream);
    stream.SeekBegin();
    // The seed goes through a stream of its own, so the memory stream stays at its beginning for
    // the load below.
    SaveTableSeed("widened", [&](IOStream& out) { table.Save(&out); });
    CString name;
    ASSERT_TRUE(stream.BeginRecordIn(name));
    CConversionTable loaded;
    loaded.Load(&stream);
    // The middle of a widened range is what is stored.
    for (double v : {-5.0, 0.0, 5.0, 10.0, 20.0, 30.0, 40.0})
        EXPECT_DOUBLE_EQ(Forward(table, v), Forward(loaded, v)) << v;
    // The loaded reverse conversion follows the stored middles: 23 is halfway between 21 at x = 10
    // and 25 at x = 30, which gives 20. With 20 at x = 10 it would have been 22.
    EXPECT_DOUBLE_EQ(Reverse(loaded, 23), 20);
    EXPECT_FALSE(loaded.SameAs(table)); // [20, 22] became 21
    CConversionTable copy = loaded;
    EXPECT_TRUE(copy.SameAs(loaded));
}

TEST(ConversionTable, MalformedStoredTablesThrow)
{
    // Writes the records into a composite, rewinds, loads them and returns the cause of the
    // exception, -1 standing for none. The table comes in by reference so that the caller can see
    // what a failed load left in it.
    auto load = [](const std::function<void(IOStream&)>& write, CConversionTable& table)
    {
        CStreamMemory stream;
        stream.BeginCompositeOut();
        write(stream);
        stream.EndCompositeOut();
        stream.SeekBegin();
        return ArchiveCause([&] { table.Load(&stream); });
    };
    const std::vector<double> pair = {1, 2};
    const struct
    {
        const char* name;
        std::function<void(IOStream&)> write;
        int cause;
    } cases[] = {
        {"17 bytes",
         [](IOStream& s)
         {
             s.BeginRecordOut("size");
             s.WriteInt(1);
             s.BeginRecordOut("data");
             // One point takes two doubles, 16 bytes, so 17 can't match a size of 1.
             const char bytes[17] = {};
             s.WriteBin(bytes, 17);
         },
         kBadIndex},
        {"size as double",
         [](IOStream& s)
         {
             s.BeginRecordOut("size");
             s.WriteDbl(1);
         },
         kBadIndex},
        {"data as text",
         [](IOStream& s)
         {
             s.BeginRecordOut("size");
             s.WriteInt(1);
             s.BeginRecordOut("data");
             // The text is 16 characters long, just what one point needs, so the refusal comes
             // from the kind of value and not from its length.
             s.WriteStr("0123456789abcdef");
         },
         kBadIndex},
        {"data before size",
         [&](IOStream& s)
         {
             s.BeginRecordOut("data");
             s.WriteBin(pair.data(), 16);
             s.BeginRecordOut("size");
             s.WriteInt(1);
         },
         kBadIndex},
        {"negative size",
         [](IOStream& s)
         {
             s.BeginRecordOut("size");
             s.WriteInt(-1);
             s.BeginRecordOut("data");
             s.WriteBin("", 0);
         },
         kBadIndex},
        {"unknown records skipped",
         [&](IOStream& s)
         {
             s.BeginRecordOut("comment");
             s.WriteStr("calibrated");
             s.BeginRecordOut("size");
             s.WriteInt(1);
             s.BeginRecordOut("data");
             s.WriteBin(pair.data(), 16);
         },
         -1},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SaveTableSeed("malformed" + std::to_string(n++),
                      [&](IOStream& out)
                      {
                          out.BeginCompositeOut();
                          c.write(out);
                          out.EndCompositeOut();
                      });
        // The target starts with two points. A refused load must leave both, while the accepted
        // one replaces them with the single point (1, 2), so that 5 converts to 2 instead of 15.
        CConversionTable table = Rising();
        EXPECT_EQ(c.cause, load(c.write, table)) << c.name;
        if (c.cause != -1)
            EXPECT_EQ(2u, table.GetPointCount(CConversionTable::e_Forward)) << c.name; // kept
        else
            EXPECT_EQ(2, Forward(table, 5)) << c.name;
    }
}
