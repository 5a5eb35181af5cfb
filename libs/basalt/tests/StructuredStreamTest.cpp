// Structured frame files with and without a usable frame table, and persistent objects kept as
// byte blocks.
#include "StreamTestSupport.h"
#include "basalt/GPSFrame.h"
#include "basalt/IStreamS.h"
#include "basalt/Persistent.h"
#include "basalt/PersistentBlob.h"
#include "basalt/StreamMemory.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace quarnet;
using namespace quarnet::test;

namespace
{
// The length counts the terminating zero: "nfjump" has 6 characters and is written with length 7.
void NameItem(ByteBuilder& b, const std::string& name)
{
    b.I32(7).I32(static_cast<int32_t>(name.size() + 1)).CStr(name);
}

// Tag 2, then the value's length of 4 bytes, then the value.
void IntItem(ByteBuilder& b, int32_t value)
{
    b.I32(2).I32(4).I32(value);
}

enum class Table
{
    None,
    Good,
    WrongName,
    OffsetPastEnd,
    OddLength
};

// Three frames (jumps L1, L2 and 0), each with the records "index" and "data", then the table.
std::vector<uint8_t> ThreeFrames(Table table, std::vector<uint64_t>* offsets = nullptr, int32_t secondJump = 0)
{
    ByteBuilder b;
    std::vector<uint64_t> starts;
    for (int i = 0; i < 3; ++i)
    {
        // Taken before the jump record is written, so table offsets and jumps both lead to a
        // frame's "nfjump" record.
        starts.push_back(b.Size());
        NameItem(b, "nfjump");
        // The distance to the next frame is not known yet; the placeholder keeps its 4 bytes and
        // is filled in after the loop.
        b.I32(2).I32(4).Placeholder("jump" + std::to_string(i), 4);
        NameItem(b, "index");
        IntItem(b, i);
        NameItem(b, "data");
        // One more star per frame makes the frames 82, 83 and 84 bytes long, so a reader that
        // assumed equal sizes would miss the third one.
        const std::string text = "frame " + std::string(i + 1, '*');
        b.I32(4).I32(static_cast<int32_t>(text.size() + 1)).CStr(text);
    }
    b.Fill("jump0", starts[1] - starts[0]);
    // A secondJump of 0 stands for the true distance. A negative one keeps its bit pattern through
    // the cast and reads back as a backward jump.
    b.Fill("jump1", secondJump ? uint32_t(secondJump) : uint32_t(starts[2] - starts[1]));
    b.Fill("jump2", 0);
    if (table != Table::None)
    {
        const uint64_t at = b.Size();
        NameItem(b, table == Table::WrongName ? "nftablX" : "nftable");
        // An entry is 32 bytes, 8 for the frame's offset and 24 of other data, so three make 96.
        // OddLength declares 97 and adds the extra byte below, which keeps the records consistent
        // and leaves only the length wrong.
        const int entries = 3 * 32 + (table == Table::OddLength ? 1 : 0);
        b.I32(5).I32(entries);
        for (int i = 0; i < 3; ++i)
        {
            b.U64(starts[i]);
            b.Repeat(24, static_cast<uint8_t>(0xA0 + i)); // the sequence format's own data
        }
        if (table == Table::OddLength)
            b.U8(0);
        // The file's last 8 bytes lead back to the table's name item. The size is read before
        // these 8 bytes are added, so the bad offset lies 92 bytes past the end of the finished
        // file.
        b.U64(table == Table::OffsetPastEnd ? b.Size() + 100 : at);
    }
    if (offsets)
        *offsets = starts;
    return b.Bytes();
}

// The bytes are also saved as a fuzz seed under the same name, so each file needs a name of its
// own.
std::string Write(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = dir.File(name);
    ByteBuilder().Raw(bytes).WriteFile(path);
    SaveFuzzSeed("libs/basalt/fuzz/corpus/structured_stream", name,
                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return path;
}

// Expects the stream to stand just behind the frame's jump record, where opening the stream or
// selecting a valid frame leaves it.
int FrameIndex(CIStreamS& s)
{
    CString name;
    EXPECT_TRUE(s.BeginRecordIn(name));
    EXPECT_EQ("index", name);
    return s.ReadInt();
}
} // namespace

TEST(StructuredStream, FrameTableOrScanFindsThreeFrames)
{
    struct Case
    {
        const char* what;
        Table table;
        bool fromTable;
    };
    const Case cases[] = {
        {"a good table", Table::Good, true},
        {"no table", Table::None, false},
        {"a damaged table name", Table::WrongName, false},
        {"a table offset past the file", Table::OffsetPastEnd, false},
        {"a table of 97 bytes", Table::OddLength, false},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint64_t> starts;
        const std::string path =
            Write(dir, "frames" + std::to_string(int(c.table)) + ".irs", ThreeFrames(c.table, &starts));
        CIStreamS s(path.c_str());
        ASSERT_EQ(3u, s.GetFrameCount());
        for (size_t i = 0; i < 3; ++i)
        {
            const auto& entry = s.GetFrameTable()[i];
            EXPECT_EQ(starts[i], entry.GetOffset());
            // Bytes 8 and 31 are the first and last of the 24 behind the offset. With a good table
            // entry 2 holds 0xA2 in both; a scan knows only the offsets and leaves zeros.
            EXPECT_EQ(c.fromTable ? 0xA0 + i : 0, entry.bytes[8]) << "per-frame data";
            EXPECT_EQ(c.fromTable ? 0xA0 + i : 0, entry.bytes[31]);
        }
        // Frame 0 is selected when the stream opens; any frame can be selected after.
        EXPECT_EQ(0, FrameIndex(s));
        s.SelectFrame(2);
        EXPECT_EQ(2, FrameIndex(s));
        s.SelectFrame(1);
        EXPECT_EQ(1, FrameIndex(s));
        s.SelectFrame(3); // past the table: the start of the file
        CString name;
        ASSERT_TRUE(s.BeginRecordIn(name));
        EXPECT_EQ("nfjump", name);
    }
}

TEST(StructuredStream, ScanStopsAtJumpsThatTurnBack)
{
    TempDir dir;
    std::vector<uint64_t> starts;
    // Built once just to learn the offsets. The jump value does not change the layout, so they
    // hold for the second build too.
    ThreeFrames(Table::None, &starts);
    // Frame 1 starts at 82, so a jump of -82 leads from it to frame 0. Following it would go round
    // for ever; the scan keeps the two frames found so far.
    const int32_t back = -static_cast<int32_t>(starts[1]);
    const std::string path = Write(dir, "loop.irs", ThreeFrames(Table::None, nullptr, back));
    CIStreamS s(path.c_str());
    EXPECT_EQ(2u, s.GetFrameCount());
}

TEST(StructuredStream, FilesWithoutFramesOpenEmptyAndBadEntriesThrow)
{
    TempDir dir;
    {
        const std::string path = Write(dir, "empty.irs", {});
        CIStreamS s(path.c_str());
        EXPECT_EQ(0u, s.GetFrameCount());
    }
    {
        // The first record is not a jump, so there are no frames, and the search for them must not
        // move the reading position.
        ByteBuilder b;
        NameItem(b, "zvk_document");
        IntItem(b, 1);
        const std::string path = Write(dir, "plain.irs", b.Bytes());
        CIStreamS s(path.c_str());
        EXPECT_EQ(0u, s.GetFrameCount());
        CString name;
        ASSERT_TRUE(s.BeginRecordIn(name)) << "reading starts at the beginning";
        EXPECT_EQ("zvk_document", name);
    }
    {
        // The table's second entry points into the middle of a frame.
        std::vector<uint8_t> bytes = ThreeFrames(Table::Good);
        // Counted from the end: 8 bytes for the table's offset, and before them the three entries
        // of 32 bytes.
        const size_t tableOffset = bytes.size() - 8 - 3 * 32;
        // Changes the second entry's offset from 82 to 86, which is behind the tag of frame 1's
        // jump record.
        bytes[tableOffset + 32] += 4;
        const std::string path = Write(dir, "badentry.irs", bytes);
        CIStreamS s(path.c_str());
        // Opening does not notice the bad entry; the exception comes when that frame is selected.
        // The stream stays usable, and frame 2 can still be read.
        ASSERT_EQ(3u, s.GetFrameCount());
        EXPECT_EQ(kBadIndex, ArchiveCause([&] { s.SelectFrame(1); }));
        s.SelectFrame(2);
        EXPECT_EQ(2, FrameIndex(s));
    }
}

namespace
{
// Writes a count and then that many bytes, and can fail between the two. The loaded fields start
// at -1, so a test can tell which records arrived.
class Sized : public IPersistentStatic
{
public:
    explicit Sized(size_t bytes = 0, bool failing = false) : m_bytes(bytes), m_failing(failing) {}
    CString GetPersistID() const override { return "sized"; }
    void SaveImpl(IOStream* s) const override
    {
        s->BeginRecordOut("n");
        s->WriteInt(static_cast<int>(m_bytes));
        // Thrown after "n" is already written, so the save breaks off with part of the stream form
        // produced.
        if (m_failing)
            AfxThrowFileException(CFileException::diskFull);
        s->BeginRecordOut("bytes");
        const std::vector<unsigned char> data(m_bytes, 0x5A);
        s->WriteBin(data.data(), static_cast<int>(data.size()));
    }
    // Returns 1 for a record it has taken and 0 for a name it does not know.
    int LoadImpl(IIStream* s, const CString& name) override
    {
        if (name == "n")
            loadedN = s->ReadInt();
        else if (name == "bytes")
        {
            const void* data = nullptr;
            int length = 0;
            s->ReadBin(data, length);
            // Reached only when ReadBin returns, so an exception there leaves loadedBytes at -1.
            loadedBytes = length;
        }
        else
            return 0;
        return 1;
    }
    int loadedN = -1;
    int loadedBytes = -1;

private:
    size_t m_bytes;
    bool m_failing;
};
} // namespace

TEST(PersistentBlob, SaveReportsWhetherTheBlockWasKept)
{
    struct Case
    {
        const char* what;
        size_t bytes;
        bool failing;
        bool kept;
    };
    // In the second case the payload alone is exactly 1,000,000 bytes; the names and headers
    // around it push the stream form over the limit.
    const Case cases[] = {
        {"a small object", 100, false, true},
        {"a stream form of more than 1,000,000 bytes", 1000000, false, false},
        {"a failing save", 10, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Filled beforehand to show that a save which fails or grows too large leaves the caller's
        // block as it was.
        std::vector<unsigned char> blob = {1, 2, 3};
        const Sized object(c.bytes, c.failing);
        EXPECT_EQ(c.kept, SavePersistentToBlob(&object, blob));
        if (!c.kept)
        {
            EXPECT_EQ(std::vector<unsigned char>({1, 2, 3}), blob);
            continue;
        }
        // The block is the object's memory stream form.
        CStreamMemory memory;
        // A second object with the same byte count gives the expected size.
        Sized(c.bytes).Save(&memory);
        EXPECT_EQ(memory.GetSize(), blob.size());
        Sized loaded;
        LoadPersistentFromBlob(&loaded, blob);
        EXPECT_EQ(int(c.bytes), loaded.loadedN);
        EXPECT_EQ(int(c.bytes), loaded.loadedBytes);
    }
}

TEST(PersistentBlob, PositionRecordSurvivesItsBlock)
{
    CGPSFrame frame(48.137154, -11.576124);
    frame.m_time = "2026-12-13T10:15:00Z";
    frame.m_height = 519.5f;
    frame.m_satellites = 9;
    std::vector<unsigned char> blob;
    // Must be an assertion: the shortened seed below steps 7 bytes back from the block's end,
    // which an empty block does not have.
    ASSERT_TRUE(SavePersistentToBlob(&frame, blob));
    SaveFuzzSeed("libs/basalt/fuzz/corpus/persistent_blob", "gps_frame", blob);
    SaveFuzzSeed("libs/basalt/fuzz/corpus/persistent_blob", "gps_frame_cut",
                 std::vector<unsigned char>(blob.begin(), blob.end() - 7));
    CGPSFrame loaded;
    LoadPersistentFromBlob(&loaded, blob);
    EXPECT_DOUBLE_EQ(frame.m_latitude, loaded.m_latitude);
    EXPECT_DOUBLE_EQ(frame.m_longitude, loaded.m_longitude);
    EXPECT_EQ(frame.m_time, loaded.m_time);
    EXPECT_FLOAT_EQ(frame.m_height, loaded.m_height);
    EXPECT_EQ(9, loaded.m_satellites);
}

TEST(PersistentBlob, DamagedBlockKeepsWhatWasReadBefore)
{
    std::vector<unsigned char> blob;
    const Sized original(64);
    ASSERT_TRUE(SavePersistentToBlob(&original, blob));
    // The count record at the front stays whole, while the 64 bytes behind it can no longer be
    // read in full. The load keeps the 64 already read into loadedN and lets no exception out.
    blob.resize(blob.size() - 10);
    SaveFuzzSeed("libs/basalt/fuzz/corpus/persistent_blob", "damaged", blob);
    Sized loaded;
    LoadPersistentFromBlob(&loaded, blob);
    EXPECT_EQ(64, loaded.loadedN);
    EXPECT_EQ(-1, loaded.loadedBytes);
    // An empty block is accepted as well and leaves the object's fields unchanged.
    Sized untouched;
    LoadPersistentFromBlob(&untouched, {});
    EXPECT_EQ(-1, untouched.loadedN);
}
