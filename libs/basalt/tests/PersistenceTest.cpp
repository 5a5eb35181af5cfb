// Persistent objects through every stream kind: the order of records, nested composites, skipping
// of unknown records, typed reads and seeking by path.
#include "StreamTestSupport.h"
#include "basalt/IOStreamBinary.h"
#include "basalt/IStreamBinary.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamBinary.h"
#include "basalt/OStreamText.h"
#include "basalt/Persistent.h"
#include "basalt/StreamMemory.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

using namespace quarnet;
using namespace quarnet::test;

namespace
{
// A small object that serves both as a composite inside Record and, saved alone, as an object with
// the wrong tag for it.
class Inner : public IPersistentStatic
{
public:
    CString GetPersistID() const override { return "inner"; }
    void SaveImpl(IOStream* s) const override
    {
        s->BeginRecordOut("level");
        s->WriteInt(level);
        s->BeginRecordOut("note");
        s->WriteStr(note);
    }
    // Goes by the name, so the order of the records does not matter. For an unknown name it
    // returns 0 without having read the value, which leaves the value for the caller to skip.
    int LoadImpl(IIStream* s, const CString& name) override
    {
        if (name == "level")
            level = s->ReadInt();
        else if (name == "note")
            note = s->ReadStr();
        else
            return 0;
        return 1;
    }
    int level = 0;
    CString note;
};

// Holds a field for each kind of value the streams carry, so one round trip covers them together.
// A new field needs a line in SaveImpl, LoadImpl, Fill and ExpectSame, or its loss goes unnoticed.
class Record : public IPersistentStatic
{
public:
    CString GetPersistID() const override { return "record"; }
    void SaveImpl(IOStream* s) const override
    {
        // Runs before the known records, so a loader that goes astray in the extra ones cannot
        // read the rest correctly.
        SaveExtra(s);
        s->BeginRecordOut("count");
        s->WriteInt(count);
        s->BeginRecordOut("ratio");
        s->WriteDbl(ratio);
        s->BeginRecordOut("flag");
        s->WriteBool(flag);
        s->BeginRecordOut("label");
        s->WriteStr(label);
        // No BeginRecordOut here: Save writes the object's own tag, "inner", which LoadImpl then
        // finds as the record name.
        inner.Save(s);
        s->BeginRecordOut("nothing");
        s->WriteValue(quarnet::IStream::e_Nothing, nullptr, 0, 0);
        s->BeginRecordOut("block");
        s->WriteBin(block.data(), static_cast<int>(block.size()), IOStream::e_PackZlib);
        s->BeginRecordOut("plane");
        s->WriteBin(plane.data(), static_cast<int>(plane.size()));
    }
    int LoadImpl(IIStream* s, const CString& name) override
    {
        if (name == "count")
            count = s->ReadInt();
        else if (name == "ratio")
            ratio = s->ReadDbl();
        else if (name == "flag")
            flag = s->ReadBool();
        else if (name == "label")
            label = s->ReadStr();
        else if (name == "inner")
            inner.Load(s);
        else if (name == "nothing")
        {
            // Start values that no correct read leaves behind: all three must be overwritten for
            // the check below to mean anything.
            int kind = -5, length = -5;
            const void* data = this;
            s->ReadValue(kind, data, length);
            s->Check(kind == quarnet::IStream::e_Nothing && length == 0);
            sawNothing = true;
        }
        else if (name == "block" || name == "plane")
        {
            const void* data = nullptr;
            int length = 0;
            // The pointer is only borrowed: the bytes are copied at once, before another read from
            // the stream, and nothing is freed here.
            s->ReadBin(data, length);
            auto& target = name == "block" ? block : plane;
            target.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + length);
        }
        else
            return 0;
        return 1;
    }
    virtual void SaveExtra(IOStream*) const {}

    int count = 0;
    double ratio = 0;
    int flag = 0;
    CString label;
    Inner inner;
    // A record without a value leaves no field to compare, so this flag notes that it arrived. It
    // is set while loading and is never saved.
    bool sawNothing = false;
    std::vector<unsigned char> block;
    std::vector<unsigned char> plane;
};

// The same record written by newer code: an unknown record with a nested composite comes first.
class NewerRecord : public Record
{
public:
    // The inner "count" has the name of a known record. A skip that ended inside the composite
    // would hand its -1 to Record. The text "} {" does the same for a skip that counts braces
    // without regard to strings. The tag stays "record", so a plain Record accepts the object.
    void SaveExtra(IOStream* s) const override
    {
        s->BeginRecordOut("future");
        s->BeginCompositeOut();
        s->BeginRecordOut("deeper");
        s->BeginCompositeOut();
        s->BeginRecordOut("count");
        s->WriteInt(-1);
        s->EndCompositeOut();
        s->BeginRecordOut("text");
        s->WriteStr("} {");
        s->EndCompositeOut();
    }
};

void Fill(Record& r)
{
    r.count = -42;
    r.ratio = 0.1 + 0.2; // needs all 17 digits to come back
    r.flag = 1;
    // Braces, a tab and backslashes have a meaning in the text format or need an escape there, so
    // they must come back unchanged.
    r.label = "a {braced} value\twith a tab, \\n and \\";
    r.inner.level = 3;
    r.inner.note = "inner note";
    r.block.assign(100000, 0);
    r.plane.clear();
    // Odd bytes are 0x1E, so the 320 words lie in 0x1E00 to 0x1EFF. Their span fits 8 bits, which
    // suits the 16-bit packing; the zeros above suit zlib.
    for (int i = 0; i < 640; ++i)
        r.plane.push_back(static_cast<unsigned char>(i % 2 ? 0x1E : i * 13));
}

// The first record is the one saved, the second the one loaded, so only the second can have seen
// the empty record. The ratio is compared exactly, without a tolerance.
void ExpectSame(const Record& a, const Record& b)
{
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.ratio, b.ratio);
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.label, b.label);
    EXPECT_EQ(a.inner.level, b.inner.level);
    EXPECT_EQ(a.inner.note, b.inner.note);
    EXPECT_TRUE(b.sawNothing);
    EXPECT_EQ(a.block, b.block);
    EXPECT_EQ(a.plane, b.plane);
}

// One stream kind: writes with a writer over a fresh output, then reads it back.
struct StreamKind
{
    const char* name;
    // Takes the folder for files, then the writing and the reading callback. Writing has to be
    // complete before reading starts, and each kind sees to that in its own way.
    std::function<void(const TempDir&, const std::function<void(IOStream*)>&, const std::function<void(IIStream*)>&)>
        roundTrip;
};

std::vector<char> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The written file as a seed of the reader's fuzz target, named after the test; large files make
// slow seeds and add nothing the small ones lack.
void SaveSeed(const char* corpus, const std::vector<char>& bytes)
{
    if (bytes.size() > 16384)
        return;
    // In a parameterized test the name reads like "CompositeRecordRoundTrips/memory". The part
    // from the slash on is cut off, as the corpus folder already tells the kinds apart; a name
    // without a slash is kept whole. There must be a running test, otherwise there is no test
    // info.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    name = name.substr(0, name.find('/'));
    SaveFuzzSeed(corpus, name, std::string_view(bytes.data(), bytes.size()));
}

const StreamKind kKinds[] = {
    {"memory",
     [](const TempDir&, const auto& write, const auto& read)
     {
         CStreamMemory stream;
         write(&stream);
         // FALSE keeps the block with the stream, which still needs it for reading. Without a
         // block only the seed is left out; the round trip goes on.
         if (HGLOBAL block = stream.GetHGlobal(FALSE))
         {
             const char* bytes = static_cast<const char*>(GlobalLock(block));
             // The length comes from the stream, because a global block can be larger than what
             // was written to it. The bytes are copied while the lock is held.
             SaveSeed("libs/basalt/fuzz/corpus/memory_stream", std::vector<char>(bytes, bytes + stream.GetSize()));
             GlobalUnlock(block);
         }
         // Writing left the position behind the last item, where there is nothing to read.
         stream.SeekBegin();
         read(&stream);
     }},
    {"binary",
     [](const TempDir& dir, const auto& write, const auto& read)
     {
         const std::string path = dir.File("record.bin");
         {
             // The inner scope destroys the writer before the file is read, so nothing is still
             // held back in it.
             COStreamBinary out(path.c_str());
             write(&out);
         }
         SaveSeed("libs/basalt/fuzz/corpus/binary_items", FileBytes(path));
         CIStreamBinary in(path.c_str());
         read(&in);
     }},
    {"text",
     [](const TempDir& dir, const auto& write, const auto& read)
     {
         const std::string path = dir.File("record.txt");
         {
             COStreamText out(path.c_str());
             write(&out);
             // The text writer leaves the target file alone until it is closed, so this has to
             // come before the file is read.
             out.Close();
         }
         SaveSeed("libs/basalt/fuzz/corpus/text_stream", FileBytes(path));
         CIStreamText in(path.c_str());
         read(&in);
     }},
};

// Each test of each kind gets a fixture of its own and with it a new folder, so files of the same
// name do not meet.
class EveryStream : public ::testing::TestWithParam<StreamKind>
{
protected:
    TempDir m_dir;
};

// Becomes the part of the test name behind the slash, so the names must be unique and made of
// letters, digits or underscores.
std::string KindName(const ::testing::TestParamInfo<StreamKind>& info)
{
    return info.param.name;
}

// GoogleTest finds this by the type's namespace. Without it a failure would print the parameter as
// raw bytes.
void PrintTo(const StreamKind& kind, std::ostream* os)
{
    *os << kind.name;
}
} // namespace

TEST_P(EveryStream, CompositeRecordRoundTrips)
{
    Record original;
    Fill(original);
    Record loaded;
    GetParam().roundTrip(
        m_dir, [&](IOStream* out) { original.Save(out); }, [&](IIStream* in) { loaded.LoadKnown(in); });
    ExpectSame(original, loaded);
}

TEST_P(EveryStream, UnknownRecordsAreSkippedWhole)
{
    NewerRecord newer;
    Fill(newer);
    Record loaded;
    GetParam().roundTrip(
        m_dir, [&](IOStream* out) { newer.Save(out); }, [&](IIStream* in) { loaded.LoadKnown(in); });
    ExpectSame(newer, loaded);
}

TEST_P(EveryStream, LoadKnownRefusesAnotherTag)
{
    Inner inner;
    Record record;
    GetParam().roundTrip(
        m_dir, [&](IOStream* out) { inner.Save(out); },
        [&](IIStream* in) { EXPECT_EQ(kBadIndex, ArchiveCause([&] { record.LoadKnown(in); })); });
}

TEST_P(EveryStream, TypedReadsCheckTheKindAndCompositesReadAsMinusOne)
{
    GetParam().roundTrip(
        m_dir,
        [](IOStream* out)
        {
            out->BeginRecordOut("d");
            out->WriteDbl(2.5);
            out->BeginRecordOut("c");
            out->BeginCompositeOut();
            out->BeginRecordOut("i");
            out->WriteInt(4);
            out->EndCompositeOut();
            out->BeginRecordOut("s");
            out->WriteStr("text");
        },
        [](IIStream* in)
        {
            CString name;
            ASSERT_TRUE(in->BeginRecordIn(name));
            EXPECT_EQ("d", name);
            // A double read as an int: memory streams report it as invalid data, the others as a
            // malformed archive.
            try
            {
                in->ReadInt();
                ADD_FAILURE() << "an int read from a double";
            }
            catch (CException* e)
            {
                EXPECT_TRUE(dynamic_cast<CArchiveException*>(e) || dynamic_cast<COleException*>(e));
                // MFC exceptions caught by pointer are released with Delete.
                e->Delete();
            }
            // The failed read does not spoil the stream: the next call still finds the record
            // after "d".
            ASSERT_TRUE(in->BeginRecordIn(name));
            int kind = 0, length = -1;
            const void* data = nullptr;
            in->ReadValue(kind, data, length);
            // For a composite ReadValue reports the kind and enters it, so the next record read is
            // "i" inside.
            EXPECT_EQ(quarnet::IStream::e_Composite, kind);
            ASSERT_TRUE(in->BeginRecordIn(name));
            EXPECT_EQ(4, in->ReadInt());
            // The first false marks the end of the composite and also leaves it, so the call after
            // it finds "s". The last false in this test is the end of the stream.
            EXPECT_FALSE(in->BeginRecordIn(name));
            ASSERT_TRUE(in->BeginRecordIn(name));
            EXPECT_EQ("text", in->ReadStr());
            EXPECT_FALSE(in->BeginRecordIn(name));
        });
}

TEST_P(EveryStream, SeekRecordPathEntersComposites)
{
    GetParam().roundTrip(
        m_dir,
        [](IOStream* out)
        {
            out->BeginRecordOut("b"); // same name as the inner one, at the top level
            out->WriteInt(1);
            out->BeginRecordOut("a");
            out->BeginCompositeOut();
            out->BeginRecordOut("x");
            out->WriteInt(2);
            out->BeginRecordOut("b");
            out->WriteInt(3);
            out->EndCompositeOut();
        },
        [](IIStream* in)
        {
            CRefcountPtr<IStreamPosition> start;
            // Taken before any record, so each search below can start from the same place.
            in->GetPosition(start);
            in->SeekRecordPath("a\\b");
            EXPECT_EQ(3, in->ReadInt());
            // The stream now stands inside "a". Going back also leaves the composite, so a plain
            // "b" means the top-level record with 1, not the inner one with 3.
            in->SetPosition(start);
            in->SeekRecordPath("b");
            EXPECT_EQ(1, in->ReadInt());
            in->SetPosition(start);
            EXPECT_NE(-1, ArchiveCause([&] { in->SeekRecordPath("a\\missing"); }));
        });
}

TEST_P(EveryStream, PositionsRewindAndSkipLandsOnTheNextRecord)
{
    GetParam().roundTrip(
        m_dir,
        [](IOStream* out)
        {
            out->BeginRecordOut("first");
            out->BeginCompositeOut();
            out->BeginRecordOut("nested");
            out->BeginCompositeOut();
            out->EndCompositeOut();
            out->EndCompositeOut();
            out->BeginRecordOut("second");
            out->WriteInt(9);
        },
        [](IIStream* in)
        {
            CString name;
            ASSERT_TRUE(in->BeginRecordIn(name));
            // Taken between name and value. SkipRecord has to pass the whole composite, including
            // the empty one nested in it, to land on "second". After returning here the name is
            // already read, so BeginCompositeIn comes next, without another BeginRecordIn.
            CRefcountPtr<IStreamPosition> atValue;
            in->GetPosition(atValue);
            in->SkipRecord();
            ASSERT_TRUE(in->BeginRecordIn(name));
            EXPECT_EQ("second", name);
            in->SetPosition(atValue);
            in->BeginCompositeIn();
            ASSERT_TRUE(in->BeginRecordIn(name));
            EXPECT_EQ("nested", name);
        });
}

INSTANTIATE_TEST_SUITE_P(Streams, EveryStream, ::testing::ValuesIn(kKinds), KindName);

TEST(Persistent, ObjectWithoutTagIsSavedBare)
{
    // Neither a composite nor tagged, so its int stands in the stream without a name, and LoadImpl
    // is called with an empty one.
    class Bare : public IPersistent
    {
    public:
        int IsComposite() const override { return 0; }
        void SaveImpl(IOStream* s) const override { s->WriteInt(11); }
        int LoadImpl(IIStream* s, const CString& name) override
        {
            EXPECT_TRUE(name.IsEmpty());
            value = s->ReadInt();
            return 1;
        }
        int value = 0;
    };
    CStreamMemory stream;
    Bare bare;
    bare.Save(&stream);
    // The int takes 4 of the 12 bytes, which leaves 8 for the item's header.
    EXPECT_EQ(12u, stream.GetSize()) << "one int item, no name record";
    stream.SeekBegin();
    Bare loaded;
    loaded.Load(&stream);
    EXPECT_EQ(11, loaded.value);
}

TEST(CopyRecord, CopiesCompositesAndKeepsEveryDigitOfDoubles)
{
    Record original;
    Fill(original);
    CStreamMemory memory;
    original.Save(&memory);
    memory.SeekBegin();

    COStreamText text;
    CString name;
    // CopyRecord takes the name as an argument and copies the value from the current position, so
    // the name has to be read first.
    ASSERT_TRUE(memory.BeginRecordIn(name));
    CopyRecord(name, &memory, &text);

    // The copy passed through text, so 0.1 + 0.2 comes back equal only if it was written as
    // 0.30000000000000004.
    CIStreamText in;
    in.OpenFromString(text.GetString(), "copy");
    Record loaded;
    loaded.LoadKnown(&in);
    ExpectSame(original, loaded);
}

TEST(StreamText, WrittenLayoutIsTheDocumentedSyntax)
{
    COStreamText out;
    out.BeginRecordOut("emissivity");
    out.WriteDbl(0.95);
    out.BeginRecordOut("bytes");
    const unsigned char bytes[] = {0xFF, 0x00, 0x12};
    out.WriteBin(bytes, 3);
    out.BeginRecordOut("c");
    out.BeginCompositeOut();
    out.BeginRecordOut("on");
    out.WriteBool(1);
    out.EndCompositeOut();
    // A composite puts its braces on lines of their own and indents its records by one tab. The
    // double appears as 0.95, not as a long row of digits, although other values are written with
    // all 17.
    EXPECT_EQ("emissivity double {0.95}\nbytes binary {ff 00 12}\nc\n{\n\ton bool {true}\n}\n", out.GetString());
}

TEST(StreamText, ValuesAsOtherWritersSpellThem)
{
    // As the reader sees it, the string value is x\\obr\obr\cbr\r. Read from the left, the doubled
    // backslash gives one backslash and the first obr stays plain text; then follow an opening
    // brace, a closing brace and a carriage return. The other records try a hex byte of one digit,
    // a plus sign, an exponent and several records on one line.
    const char* text = "a binary { ff 0 12 }  b int { +7 }\n c string {x\\\\obr\\obr\\cbr\\r} d nothing { }"
                       " e double {-1e3} f bool {false}";
    SaveFuzzSeed("libs/basalt/fuzz/corpus/text_stream", "spellings", text);
    CIStreamText in;
    in.OpenFromString(text, "inline");
    CString name;
    const void* data = nullptr;
    int kind = 0, length = 0;
    ASSERT_TRUE(in.BeginRecordIn(name));
    in.ReadValue(kind, data, length);
    ASSERT_EQ(quarnet::IStream::e_Binary, kind);
    EXPECT_EQ(std::vector<unsigned char>({0xFF, 0x00, 0x12}),
              std::vector<unsigned char>(static_cast<const unsigned char*>(data),
                                         static_cast<const unsigned char*>(data) + length));
    ASSERT_TRUE(in.BeginRecordIn(name));
    EXPECT_EQ(7, in.ReadInt());
    ASSERT_TRUE(in.BeginRecordIn(name));
    EXPECT_EQ("x\\obr{}\r", in.ReadStr()) << "a doubled backslash never starts another escape";
    ASSERT_TRUE(in.BeginRecordIn(name));
    in.ReadValue(kind, data, length);
    EXPECT_EQ(quarnet::IStream::e_Nothing, kind);
    ASSERT_TRUE(in.BeginRecordIn(name));
    EXPECT_EQ(-1000.0, in.ReadDbl());
    ASSERT_TRUE(in.BeginRecordIn(name));
    EXPECT_EQ(0, in.ReadBool());
    EXPECT_FALSE(in.BeginRecordIn(name));
}

TEST(StreamText, FileIsReplacedOnlyWhenClosed)
{
    TempDir dir;
    const std::string path = dir.File("state.txt");
    {
        std::ofstream(path) << "old";
    }
    {
        // No Close here, unlike in the round trip: the end of the scope has to finish the file,
        // which the read below confirms.
        COStreamText out(path.c_str());
        out.BeginRecordOut("n");
        out.WriteInt(1);
        EXPECT_EQ("old", std::string(FileBytes(path).data(), 3));
    }
    CIStreamText in(path.c_str());
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    EXPECT_EQ(1, in.ReadInt());
}

TEST(StreamMemory, OverAComStreamWorksFromItsPosition)
{
    ::IStream* com = nullptr;
    // TRUE ties the memory to the stream, so the last Release also frees it.
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &com));
    ULONG written = 0;
    ASSERT_EQ(S_OK, com->Write("head", 4, &written));
    {
        // Starts at the COM stream's position, 4, behind "head". The scope ends the object before
        // the COM stream is used directly again.
        CStreamMemory out(com);
        out.BeginRecordOut("count");
        out.WriteInt(7);
        out.BeginRecordOut("name");
        out.WriteStr("roof");
    }
    // The items follow what the COM stream held, and its position moved behind them.
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    // Moving by zero from the current position changes nothing and returns where the stream
    // stands.
    ASSERT_EQ(S_OK, com->Seek(zero, STREAM_SEEK_CUR, &end));
    EXPECT_GT(end.QuadPart, 4u);
    LARGE_INTEGER four{};
    four.QuadPart = 4;
    // Back to the first item and not to 0, since the reader would take "head" for an item.
    ASSERT_EQ(S_OK, com->Seek(four, STREAM_SEEK_SET, nullptr));
    {
        CStreamMemory in(com);
        CString name;
        ASSERT_TRUE(in.BeginRecordIn(name));
        EXPECT_EQ("count", name);
        EXPECT_EQ(7, in.ReadInt());
        ASSERT_TRUE(in.BeginRecordIn(name));
        EXPECT_EQ("roof", in.ReadStr());
        EXPECT_FALSE(in.BeginRecordIn(name));
    }
    char head[4] = {};
    ASSERT_EQ(S_OK, com->Seek(zero, STREAM_SEEK_SET, nullptr));
    ULONG got = 0;
    ASSERT_EQ(S_OK, com->Read(head, 4, &got));
    EXPECT_EQ(0, std::memcmp(head, "head", 4));
    // Each stream object took and gave back its own reference: this one is the last.
    EXPECT_EQ(0u, com->Release());

    try
    {
        // The cast picks the constructor that takes a COM stream; a bare null pointer does not say
        // which type is meant.
        CStreamMemory none(static_cast<::IStream*>(nullptr));
        ADD_FAILURE() << "a stream object over no COM stream";
    }
    catch (COleException* e)
    {
        EXPECT_EQ(E_POINTER, e->m_sc);
        e->Delete();
    }
}

TEST(IOStreamBinary, ReadsAndAppendsThroughOnePosition)
{
    TempDir dir;
    const std::string path = dir.File("both.bin");
    {
        COStreamBinary out(path.c_str());
        out.BeginRecordOut("first");
        out.WriteInt(1);
    }
    {
        const std::vector<char> first = FileBytes(path);
        SaveFuzzSeed("libs/basalt/fuzz/corpus/binary_io_stream", "first", std::string_view(first.data(), first.size()));
    }
    std::vector<unsigned char> large(100000);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<unsigned char>(i % 2 ? 0x1E : i * 31 % 251); // 16-bit values of 8-bit spread
    {
        CIOStreamBinary both(path.c_str());
        CString name;
        ASSERT_TRUE(both.BeginRecordIn(name));
        EXPECT_EQ(1, both.ReadInt());
        // Marks the end of "first", which is also the end of the file for now. The failed
        // BeginRecordIn below confirms that, and "large" is written from this place on.
        CRefcountPtr<IStreamPosition> end;
        both.GetPosition(end);
        EXPECT_FALSE(both.BeginRecordIn(name));
        // Written behind what was read; the hint asking for no packing is overruled.
        both.BeginRecordOut("large");
        both.WriteBin(large.data(), static_cast<int>(large.size()), IOStream::e_PackNone);
        // Read back although the file has grown past the length it had when the stream was made.
        both.SetPosition(end);
        ASSERT_TRUE(both.BeginRecordIn(name));
        EXPECT_EQ("large", name);
        const void* data = nullptr;
        int length = 0;
        both.ReadBin(data, length);
        // The lengths must agree before memcmp, which reads 100000 bytes from both sides.
        ASSERT_EQ(int(large.size()), length);
        EXPECT_EQ(0, std::memcmp(large.data(), data, large.size()));
    }
    CIStreamBinary in(path.c_str());
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    in.SkipRecord();
    ASSERT_TRUE(in.BeginRecordIn(name));
    // Reads the item as it is stored. ReadBin would return the unpacked bytes and hide which
    // packing was used.
    ASSERT_TRUE(in.ReadItem());
    EXPECT_EQ(quarnet::IStream::e_Packed16, in.GetItemKind()) << "written with the default packing";
}
