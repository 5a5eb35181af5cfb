// Thermogram document streams: finding "zvk_document" among the first top-level records, the
// image type record inside it, loading failures, and rewriting with the host's annex records
// while every other record keeps its place.
#include "kalo/core/StreamDocument.h"

#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/KaloType.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace
{
using namespace quarnet;
using namespace quarnet::test;

using Writer = std::function<void(IOStream&)>;

const char kCorpus[] = "libs/kalo/fuzz/corpus/stream_document";

// The stream file is read back in binary mode, so the seed holds its exact bytes; text mode on
// Windows would turn CR LF pairs into single line feeds and stop at a 0x1A byte.
void SaveSeed(const CString& path, const std::string& name)
{
    std::ifstream in(path.GetString(), std::ios::binary);
    SaveFuzzSeed(kCorpus, name, std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}});
}

// Writes a stream file in the test's directory and returns its path. The callback supplies the
// top-level records, and a callback that writes none gives the stream without records that the
// recognition test needs.
CString WriteStream(const TempDir& dir, const std::string& name, const Writer& write)
{
    const std::string path = dir.File(name);
    {
        // The inner block destroys the writer before the path is returned, so a test does not open
        // the file while its writer still exists.
        COStreamBinary out(path.c_str());
        write(out);
    }
    return CString(path.c_str());
}

// Brackets whatever the callback writes between the begin and end calls, after the record's name.
// The callback has to close the composites it opens itself, which nested calls of this helper do,
// or the end call here would close the wrong level.
void Composite(IOStream& out, const char* name, const Writer& inner)
{
    out.BeginRecordOut(name);
    out.BeginCompositeOut();
    inner(out);
    out.EndCompositeOut();
}

void IntRecord(IOStream& out, const char* name, int value)
{
    out.BeginRecordOut(name);
    out.WriteInt(value);
}

// The records of a stream as text: name=value, composites as name{...}, separated by commas.
std::string DumpLevel(CIStreamBinary& in)
{
    std::string text;
    CString name;
    // BeginRecordIn answers false after the last record of the current level. That ends this loop,
    // and with it the recursive call for a composite.
    while (in.BeginRecordIn(name))
    {
        if (!text.empty())
            text += ",";
        text += name.GetString();
        int kind = 0;
        const void* data = nullptr;
        int length = 0;
        // For a composite this is the one call made before the recursion, so it is also what
        // enters the composite. When the nested call returns, the outer loop goes on with the next
        // record beside it.
        in.ReadValue(kind, data, length);
        char number[32] = {};
        switch (kind)
        {
        case IStream::e_Composite:
            text += "{" + DumpLevel(in) + "}";
            break;
        // Int and bool share one form, so a flag written with WriteBool(1) reads as flag=1. The
        // dump therefore does not tell the two kinds apart.
        case IStream::e_Int:
        case IStream::e_Bool:
            text += "=" + std::to_string(*static_cast<const int*>(data));
            break;
        // to_chars without a precision gives the shortest text that reads back as the same double,
        // so 0.1 appears as 0.1 whatever the locale. It writes no terminator: one byte of the
        // buffer is held back for the zero stored at the returned end.
        case IStream::e_Double:
            *std::to_chars(number, number + sizeof number - 1, *static_cast<const double*>(data)).ptr = 0;
            text += std::string("=") + number;
            break;
        // The data is taken as zero-terminated text and the length is ignored, unlike the binary
        // case below.
        case IStream::e_String:
            text += "=\"" + std::string(static_cast<const char*>(data)) + "\"";
            break;
        // The length is both printed and used to build the string, because binary data may contain
        // zero bytes. Three bytes appear as bin3: followed by the bytes themselves.
        case IStream::e_Binary:
            text += "=bin" + std::to_string(length) + ":" +
                    std::string(static_cast<const char*>(data), static_cast<size_t>(length));
            break;
        // An unexpected kind is printed with its number, so that it breaks the comparison with the
        // expected text instead of disappearing from the dump.
        default:
            text += "=?" + std::to_string(kind);
        }
    }
    return text;
}

// Reduces a whole file to one line, which lets the rewrite tests compare names, nesting, order and
// values in a single string comparison.
std::string Dump(const CString& path)
{
    CIStreamBinary in(path.GetString());
    return DumpLevel(in);
}

// A host whose annexes are written, or kept from the source, as the test says.
class FakeSaver : public ConnexionSaver
{
public:
    // Nonzero makes the matching save method return 1 without writing. The counters below show how
    // often the rewrite asked for each annex.
    int keepCollection = 0;
    int keepPreview = 0;
    int collectionCalls = 0;
    int previewCalls = 0;

    // The tags must equal the record names that the save methods below write and that the source
    // documents use. Otherwise an old annex would not be matched with its replacement.
    CString GetCollectionTag() override { return "plenarix_collection"; }
    CString GetPreviewTag() override { return "preview_picture"; }
    void SaveCollection(const CString&) override {}
    // The result tells the rewrite what to do with the source's record: 0 means a new one has been
    // written in its place, 1 means nothing was written and the old one is to stay. The value 2
    // differs from the 1 in the source document, so the dump shows which of them survived.
    int SaveCollection(IOStream* stream) override
    {
        ++collectionCalls;
        if (keepCollection)
            return 1;
        IntRecord(*stream, "plenarix_collection", 2);
        return 0;
    }
    int SavePreview(IOStream* stream) override
    {
        ++previewCalls;
        if (keepPreview)
            return 1;
        // The inner record is called new_preview, while the source document has old_preview, so
        // the two pictures can be told apart in the dump.
        Composite(*stream, "preview_picture", [](IOStream& o) { IntRecord(o, "new_preview", 1); });
        return 0;
    }
    CString GetVisualImagePath() override { return ""; }
};

void Document(IOStream& out, const Writer& inner)
{
    Composite(out, "zvk_document", inner);
}

// The document follows the given number of other records. With 4 before it, it is the fifth record
// and is recognised; with 5 before it, it is the sixth and the answer is 0. Running up to 6 covers
// both sides of the limit.
TEST(StreamDocumentTest, DocumentIsRecognisedAmongTheFirstFiveTopLevelRecords)
{
    TempDir dir;
    for (int before = 0; before <= 6; ++before)
    {
        const CString path = WriteStream(dir, "d" + std::to_string(before) + ".zvk",
                                         [&](IOStream& out)
                                         {
                                             for (int i = 0; i < before; ++i)
                                                 Composite(out, "other", [](IOStream& o) { IntRecord(o, "x", 1); });
                                             Document(out, [](IOStream& o) { IntRecord(o, "y", 1); });
                                         });
        EXPECT_EQ(IsStreamDocumentFile(path), before < 5 ? 1 : 0) << before << " records before";
    }

    // Anything that is not a readable document answers 0 rather than throwing.
    ByteBuilder garbage;
    // The second group of four bytes is a little-endian name length of 0x7FFFFFFF, with a single
    // byte of name behind it. The length has to be checked against the file before it is used to
    // allocate or read.
    garbage.Raw(std::vector<uint8_t>{7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'z'});
    garbage.WriteFile(dir.File("garbage.zvk"));
    // Four different ways to have no document: no path at all, a path without a file, unreadable
    // content, and a stream that was written without records.
    const CString notDocuments[] = {"", dir.File("missing.zvk").c_str(), dir.File("garbage.zvk").c_str(),
                                    WriteStream(dir, "empty.zvk", [](IOStream&) {})};
    for (const CString& path : notDocuments)
        EXPECT_EQ(IsStreamDocumentFile(path), 0) << path.GetString();
}

// The type is found by the name of a record inside the document. The search has to pass over
// "leading" outside the document and "Unknown" inside it before "Linear" matches a type.
TEST(StreamDocumentTest, ReaderFindsTheTypeRecordAndNamedRecords)
{
    TempDir dir;
    const CString path =
        WriteStream(dir, "doc.zvk",
                    [](IOStream& out)
                    {
                        IntRecord(out, "leading", 1);
                        Document(out,
                                 [](IOStream& o)
                                 {
                                     IntRecord(o, "Unknown", 3);
                                     Composite(o, "Linear", [](IOStream& t) { IntRecord(t, "notes", 4); });
                                     IntRecord(o, "plenarix_collection", 5);
                                 });
                    });
    CIStreamBinary in(path.GetString());
    StreamDocumentReader reader(&in);
    EXPECT_EQ(reader.FindDocumentType(), &LinearType());

    // The reader works on the same stream object as the test and leaves it at the value of the
    // record it found, so the value can be read directly from the stream. The record lies behind
    // the type's composite, which the search has to skip as a whole.
    reader.SeekRecord("plenarix_collection");
    EXPECT_EQ(in.ReadInt(), 5);
    reader.SeekRecord("Unknown"); // from the start of the document again
    EXPECT_EQ(in.ReadInt(), 3);

    try
    {
        reader.SeekRecord("preview_picture");
        FAIL() << "a missing record must throw";
    }
    catch (CArchiveException* e)
    {
        // The missing name is reported as badIndex, the same cause the broken source gives in the
        // last test. The exception is thrown as a pointer, so the handler that ends its journey
        // has to release it with Delete.
        EXPECT_EQ(e->m_cause, CArchiveException::badIndex);
        e->Delete();
    }
}

// Three stages of loading fail in turn: no record in the document names a type, the type's record
// lacks what the type needs, and a record named like the type stands at the top level without a
// document around it. Each must return 0 and an error text containing the file name.
TEST(StreamDocumentTest, LoadFailuresGiveTheArchiveMessageNamingTheFile)
{
    TempDir dir;
    const struct
    {
        const char* name;
        Writer write;
    } cases[] = {
        {"notype.zvk", [](IOStream& out) { Document(out, [](IOStream& o) { IntRecord(o, "Nobody", 1); }); }},
        {"noimage.zvk", [](IOStream& out)
         { Document(out, [](IOStream& o) { Composite(o, "Linear", [](IOStream& t) { IntRecord(t, "x", 1); }); }); }},
        {"nodocument.zvk", [](IOStream& out) { IntRecord(out, "Linear", 1); }},
    };
    for (const auto& c : cases)
    {
        const CString path = WriteStream(dir, c.name, c.write);
        SaveSeed(path, c.name);
        // Each case gets a fresh thermogram, so nothing a failed load left behind can influence
        // the next one.
        auto thermo = CThermo::Create();
        CString error;
        EXPECT_EQ(LoadStreamDocument(path, thermo, 1, &error), 0) << c.name;
        // Find returns -1 when the text is absent. The case's name is also its file name, which is
        // why it can be searched for in the message.
        EXPECT_NE(error.Find(c.name), -1) << c.name << ": " << error.GetString();
    }
}

// The source has records before and after the document, an image type record with each value kind
// that the dump knows, both annexes, and one record behind them. A rewrite that moved, dropped or
// changed a record would alter the dump.
TEST(StreamDocumentTest, RewriteKeepsOuterRecordsInPlaceAndReplacesTheAnnexes)
{
    TempDir dir;
    const CString source = WriteStream(dir, "source.zvk",
                                       [](IOStream& out)
                                       {
                                           IntRecord(out, "before", 1);
                                           Document(out,
                                                    [](IOStream& o)
                                                    {
                                                        Composite(o, "Linear",
                                                                  [](IOStream& t)
                                                                  {
                                                                      t.BeginRecordOut("header");
                                                                      // 0.1 has no exact binary form. A copy that passed
                                                                      // through a float would show up as
                                                                      // 0.10000000149011612 in the dump.
                                                                      t.WriteDbl(0.1);
                                                                      Composite(t, "nested",
                                                                                [](IOStream& n)
                                                                                {
                                                                                    n.BeginRecordOut("flag");
                                                                                    n.WriteBool(1);
                                                                                    n.BeginRecordOut("text");
                                                                                    n.WriteStr("Halle 3");
                                                                                    n.BeginRecordOut("image");
                                                                                    n.WriteBin("\x01\x02\x03", 3);
                                                                                });
                                                                  });
                                                        IntRecord(o, "plenarix_collection", 1);
                                                        Composite(o, "preview_picture",
                                                                  [](IOStream& p) { IntRecord(p, "old_preview", 1); });
                                                        // Stands behind both annexes, so it shows that
                                                        // replacing them neither ends the copying early nor
                                                        // moves the new records to the end.
                                                        IntRecord(o, "extra", 9);
                                                    });
                                           out.BeginRecordOut("after");
                                           out.WriteStr("tail");
                                       });
    SaveSeed(source, "outer_records_and_annexes");
    // Both cases expect the same text here, because the type's record is copied whatever the host
    // does with its annexes. A hex escape takes in the hex digits that follow it, so the brace
    // after \x03 is harmless where a letter from a to f would change the byte.
    const std::string linear = "Linear{header=0.1,nested{flag=1,text=\"Halle 3\",image=bin3:\x01\x02\x03}}";

    const struct
    {
        int keepCollection;
        int keepPreview;
        std::string expected;
    } cases[] = {
        {0, 0,
         "before=1,zvk_document{" + linear +
             ",plenarix_collection=2,preview_picture{new_preview=1},extra=9},after=\"tail\""},
        {1, 1,
         "before=1,zvk_document{" + linear +
             ",plenarix_collection=1,preview_picture{old_preview=1},extra=9},after=\"tail\""},
    };
    for (const auto& c : cases)
    {
        // A new saver for each case starts the counters at zero. The host must be asked exactly
        // once for each annex, even when it then declines to write.
        FakeSaver saver;
        saver.keepCollection = c.keepCollection;
        saver.keepPreview = c.keepPreview;
        // The second case writes to the same path as the first, so it also shows that an existing
        // target is replaced and not extended.
        const CString target(dir.File("target.zvk").c_str());
        RewriteStreamDocument(source, target, &saver);
        EXPECT_EQ(Dump(target), c.expected);
        EXPECT_EQ(saver.collectionCalls, 1);
        EXPECT_EQ(saver.previewCalls, 1);
        EXPECT_EQ(IsStreamDocumentFile(target), 1);
    }
}

// Covers sources that lack what the rewrite normally replaces. Where the document has no annexes,
// they are added at its end, the collection first and then the preview.
TEST(StreamDocumentTest, RewriteAppendsMissingAnnexesAndNeverLosesRecords)
{
    TempDir dir;
    FakeSaver saver;
    const CString target(dir.File("target.zvk").c_str());

    const CString bare =
        WriteStream(dir, "bare.zvk", [](IOStream& out) { Document(out, [](IOStream& o) { IntRecord(o, "a", 1); }); });
    RewriteStreamDocument(bare, target, &saver);
    EXPECT_EQ(Dump(target), "zvk_document{a=1,plenarix_collection=2,preview_picture{new_preview=1}}");

    // A file whose document cannot be found still loses nothing: the new document goes first.
    const CString noDocument = WriteStream(dir, "plain.zvk", [](IOStream& out) { IntRecord(out, "a", 1); });
    RewriteStreamDocument(noDocument, target, &saver);
    EXPECT_EQ(Dump(target), "zvk_document{plenarix_collection=2,preview_picture{new_preview=1}},a=1");

    // Writing over the source itself is refused before anything is touched.
    const std::string before = Dump(bare);
    // The library throws pointers, which would leak if EXPECT_THROW caught them. The exception is
    // therefore deleted and replaced by a standard one thrown by value, which the macro can match
    // by type. If the rewrite does not throw, the expectation fails.
    EXPECT_THROW(
        try { RewriteStreamDocument(bare, bare, &saver); } catch (CException* e) {
            e->Delete();
            throw std::runtime_error("refused");
        },
        std::runtime_error);
    EXPECT_EQ(Dump(bare), before);
}

TEST(StreamDocumentTest, RewriteOfABrokenSourceThrows)
{
    TempDir dir;
    // A document whose second record name claims more bytes than the file holds.
    ByteBuilder broken;
    // The 13 is the length of the name that follows: the 12 letters of "zvk_document" and the
    // terminating zero, which the next line includes by passing 13 as well.
    broken.Raw(std::vector<uint8_t>{7, 0, 0, 0, 13, 0, 0, 0});
    broken.Raw("zvk_document", 13);
    // The last length here claims 0x7FFFFFFF bytes for the second name, but only 'a' and a zero
    // follow. The document itself is found, so the failure comes while its contents are being
    // copied.
    broken.Raw(std::vector<uint8_t>{8, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0});
    broken.WriteFile(dir.File("broken.zvk"));
    SaveSeed(CString(dir.File("broken.zvk").c_str()), "name_longer_than_file");
    FakeSaver saver;
    try
    {
        // Unlike the recognition test, where unreadable content just answers 0, a rewrite must
        // report the damage, or the caller would take an incomplete target for a good one.
        RewriteStreamDocument(CString(dir.File("broken.zvk").c_str()), CString(dir.File("t.zvk").c_str()), &saver);
        ADD_FAILURE() << "a broken source must throw";
    }
    catch (CArchiveException* e)
    {
        EXPECT_EQ(e->m_cause, CArchiveException::badIndex);
        e->Delete();
    }
}

} // namespace
