// The .docx reader against packages written by hand: what other word processors write, and what
// damaged or hostile files hold.

#include "DocxFixture.h"

#include "testsupport/Seeds.h"
#include "word/Model.h"
#include "word/Package.h"

#include <zip.h>

namespace quarnet::word::test
{
namespace
{
// Returns the structure characters along with the words, so expected texts below spell out field
// marks, cell marks and anchors as control characters.
std::string Text(const Story& story)
{
    return com::Utf16ToUtf8(story.Text(0, story.Length()));
}

// Makes a file name from a case name: "bad-" and "not a zip" give "bad-not-a-zip".
std::string SeedName(std::string prefix, const char* name)
{
    for (const char* p = name; *p; ++p)
        prefix += *p == ' ' ? '-' : *p;
    return prefix;
}

// Goes straight to libzip, because an archive made through Package gets past the content types
// check, as the "no main part" case shows.
std::string ZipWithoutContentTypes()
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* z = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // zip_close gives up the archive's hold on the source. This extra reference keeps the buffer
    // readable afterwards and is given back by zip_source_free below.
    zip_source_keep(buffer);
    static const char body[] = "<w:document/>";
    // libzip does not copy the body but reads it when the archive is closed, so the array has to
    // live until then; it is static. The size leaves out the closing zero byte.
    zip_file_add(z, "word/document.xml", zip_source_buffer(z, body, sizeof body - 1, 0), 0);
    // The archive is written into the buffer here, so the reading below must come after it.
    zip_close(z);
    std::string bytes;
    zip_source_open(buffer);
    char chunk[4096];
    zip_int64_t got = 0;
    while ((got = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<size_t>(got));
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

TEST(DocxReader, RefusesWhatIsNoDocumentWithAClearError)
{
    // Forty tables, one inside the other. Every cell gets a paragraph after its nested table, so
    // the markup is otherwise in order and the depth alone is the reason for refusal.
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "<w:tbl><w:tr><w:tc>";
    deep += "<w:p/>";
    for (int i = 0; i < 40; ++i)
        deep += "<w:p/></w:tc></w:tr></w:tbl>";
    // The main part stays in the package, but with the package's relationships emptied nothing
    // leads to it.
    Package noMain = Package::FromBytes(Docx("<w:p/>"));
    noMain.SetRelationships("", {});
    // Put and ToBytes run outside the try block below, so they have to let this name through; the
    // refusal is expected from ReadDocx.
    Package badName = Package::FromBytes(Docx("<w:p/>"));
    badName.Put("word/../../evil.xml", "x");
    // The error is a fragment that must occur in the message, so the wording around it may change.
    // Note that an empty file is expected to fail on its content types, not as a broken archive.
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"not a zip", "PK\x03\x04 this is no archive", "no ZIP package"},
        {"empty file", "", "no content types"},
        {"no content types", ZipWithoutContentTypes(), "no content types"},
        {"no main part", noMain.ToBytes(), "holds no word-processing document"},
        {"broken XML", Docx("<w:p><w:r><w:t>open</w:r>"), "no well-formed XML"},
        {"no body", DocxRaw("<w:document xmlns:w=\"x\"/>"), "holds no document body"},
        {"tables nested too deeply", Docx(deep), "nested more deeply"},
        {"part name leaving the package", badName.ToBytes(), "invalid name"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // ADD_FAILURE does not leave the loop, so one input read by mistake does not hide the
        // cases after it. An exception of another type is not caught here and ends the test as
        // failed.
        try
        {
            ReadDocx(c.bytes);
            ADD_FAILURE() << "read without error";
        }
        catch (const PackageError& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        quarnet::test::SaveFuzzSeed("platform/word/fuzz/corpus/package", SeedName("bad-", c.name), c.bytes);
    }
}

TEST(DocxReader, RefusesAPartThatInflatesPastItsCap)
{
    // The extra part is one byte over the cap, the smallest size that must be refused. No
    // relationship names it, so the cap has to hold for parts the document does not use as well.
    Package package = Package::FromBytes(Docx("<w:p/>"));
    package.Put("word/media/huge.bin", std::string(Package::kMaxPartSize + 1, '\0'));
    try
    {
        ReadDocx(package.ToBytes());
        ADD_FAILURE() << "read without error";
    }
    catch (const PackageError& e)
    {
        EXPECT_NE(std::string(e.what()).find("larger than a document part may be"), std::string::npos) << e.what();
    }
}

TEST(DocxReader, ReadsDamagedButUsableDocumentsAndKeepsWhatItCan)
{
    // In the expected texts \x13 and \x15 open and close a field, \x01 stands for an inline
    // object, \x07 ends a cell or a row and \r ends a paragraph. The unended field never had a
    // separator, so "after" directly follows its code and no \x14 appears. The nested table gives
    // four \x07, for the inner cell and row and then the outer cell and row, and the last \r is
    // the paragraph after the table, which the body itself lacks.
    struct Case
    {
        const char* name;
        std::string body;
        const char* text; // the main story's characters after reading
    } cases[] = {
        // A field never ended is closed at the document's end.
        {"unended field",
         "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>QUOTE x</w:instrText></w:r>"
         "<w:r><w:t>after</w:t></w:r></w:p>",
         "\x13QUOTE xafter\x15\r"},
        // Stray separators and ends are dropped.
        {"stray field marks",
         "<w:p><w:r><w:fldChar w:fldCharType=\"end\"/><w:fldChar w:fldCharType=\"separate\"/><w:t>a</w:t></w:r></w:p>",
         "a\r"},
        // A picture whose relationship points nowhere is an empty inline shape.
        {"dangling picture",
         "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"100\" cy=\"200\"/><a:graphic><a:graphicData>"
         "<pic:pic><pic:blipFill><a:blip r:embed=\"rId99\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>"
         "</wp:inline></w:drawing></w:r></w:p>",
         "\x01\r"},
        // Entities are not expanded; the text stays as it is.
        {"internal entity", "<w:p><w:r><w:t>&lt;x&gt;</w:t></w:r></w:p>", "<x>\r"},
        // Control characters inside text become spaces, so they cannot pose as structure.
        {"control characters",
         "<w:p><w:r><w:t>a\x07"
         "b</w:t></w:r></w:p>",
         "a b\r"},
        // A cell holding only a nested table gets its paragraph.
        {"cell without paragraph",
         "<w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl>",
         "\x07\x07\x07\x07\r"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string bytes = Docx(c.body);
        auto doc = ReadDocx(bytes);
        EXPECT_EQ(Text(doc->main), c.text);
        // Whatever was read writes out and reads back the same.
        auto again = ReadDocx(WriteDocx(*doc, false));
        // The second comparison catches a repair that lives in the model but is lost or doubled
        // when written.
        EXPECT_EQ(Text(again->main), c.text);
        // The seed is the damaged input itself, not the repaired package.
        quarnet::test::SaveFuzzSeed("platform/word/fuzz/corpus/package", SeedName("damaged-", c.name), bytes);
    }
}

TEST(DocxReader, KeepsPartsItDoesNotDescribeAndTheControlsOfUnknownClasses)
{
    // Targets are relative to the folder of the part that owns the relationship: "media/p.png" is
    // word/media/p.png, and "activeX1.bin", named by the control's part, is
    // word/activeX/activeX1.bin. The control is therefore reached in two steps, from the document
    // to its XML and from there to its state.
    Package package = Package::FromBytes(Docx(
        "<w:p><w:r><w:object><v:shape style=\"width:90pt;height:45pt\"><v:imagedata r:id=\"rIdPic\"/></v:shape>"
        "<w:control r:id=\"rIdCtl\"/></w:object></w:r></w:p>"
        "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdHdr\"/></w:sectPr>",
        {{"rIdPic", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image", "media/p.png"},
         {"rIdCtl", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/control",
          "activeX/activeX1.xml"},
         {"rIdHdr", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header", "header1.xml"}}));
    const std::string png = TinyPng();
    package.Put("word/media/p.png", png, "image/png");
    package.Put("word/header1.xml", "<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>",
                "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml");
    package.Put(
        "word/activeX/activeX1.xml",
        "<ax:ocx xmlns:ax=\"http://schemas.microsoft.com/office/2006/activeX\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "ax:classid=\"{01234567-89AB-CDEF-0123-456789ABCDEF}\" ax:persistence=\"persistStreamInit\" r:id=\"rId1\"/>",
        "application/vnd.ms-office.activeX+xml");
    package.Put("word/activeX/activeX1.bin", std::string("state\0bytes", 11), "application/vnd.ms-office.activeX");
    package.SetRelationships("word/activeX/activeX1.xml",
                             {{"rId1", "http://schemas.microsoft.com/office/2006/relationships/activeXControlBinary",
                               "activeX1.bin", false}});
    auto doc = ReadDocx(package.ToBytes());
    // The output is opened as a plain package first, so that parts and relationships can be
    // checked without the reader's view of them.
    const Package written = Package::FromBytes(WriteDocx(*doc, false));
    EXPECT_TRUE(written.Has("word/header1.xml"));
    // Having the part is not enough: a header reference names it by relationship id, so the id has
    // to survive together with the target.
    bool headerKept = false;
    for (const Relationship& rel : written.Relationships("word/document.xml"))
        headerKept = headerKept || (rel.id == "rIdHdr" && rel.target == "header1.xml");
    EXPECT_TRUE(headerKept);
    // The control comes back with its class, persistence, state and picture.
    auto again = ReadDocx(written.ToBytes());
    // Asserted, not just expected, because the next line takes the object of this very character.
    ASSERT_EQ(again->main.units.front().ch, kInline);
    const InlineInfo* info = again->ObjectAs<InlineInfo>(again->main.units.front().object);
    ASSERT_TRUE(info && info->control);
    EXPECT_EQ(info->control->classId, "{01234567-89AB-CDEF-0123-456789ABCDEF}");
    EXPECT_EQ(info->control->persistence, "persistStreamInit");
    // The state has a zero byte in the middle. The length 11 (5 + 1 + 5) keeps the bytes after it
    // in the comparison; a plain literal would stop at "state".
    EXPECT_EQ(info->control->state, std::string("state\0bytes", 11));
    EXPECT_EQ(info->picture.bytes, png);
    // The shape's style gives points and the model holds EMU, 12700 to the point: 90pt is 1143000
    // and 45pt is 571500.
    EXPECT_EQ(info->picture.cx, 90 * 12700);
    EXPECT_EQ(info->picture.cy, 45 * 12700);
    // The control is to be written once, under its first name; a second numbered part would be a
    // duplicate.
    EXPECT_FALSE(written.Has("word/activeX/activeX2.xml"));
}
} // namespace
} // namespace quarnet::word::test

namespace quarnet::word::test
{
namespace
{
using namespace dispid;

// A floating group as other word processors write it: a text box holding a field, and a
// picture, inside mc:AlternateContent.
TEST(DocxReader, FloatingGroupsKeepTheirTextBoxesAndPictures)
{
    // Sizes are in EMU: the group sits 1pt across and 2pt down and measures 100pt by 50pt, with
    // the text box and the picture side by side at 50pt each. The Fallback branch holds an empty
    // picture, which must not turn up as a second shape.
    const std::string body =
        "<w:p><w:r><mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
        "xmlns:wpg=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\" "
        "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><mc:Choice Requires=\"wpg\">"
        "<w:drawing><wp:anchor><wp:positionH><wp:posOffset>12700</wp:posOffset></wp:positionH>"
        "<wp:positionV><wp:posOffset>25400</wp:posOffset></wp:positionV><wp:extent cx=\"1270000\" cy=\"635000\"/>"
        "<wp:docPr id=\"1\" name=\"Group 1\"/><a:graphic><a:graphicData><wpg:wgp>"
        "<wps:wsp><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"635000\" cy=\"635000\"/></a:xfrm></wps:spPr>"
        "<wps:txbx><w:txbxContent><w:p><w:r><w:t>Max </w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
        "<w:r><w:instrText>QUOTE 41</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
        "<w:r><w:t>41</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p></w:txbxContent></wps:txbx>"
        "</wps:wsp><pic:pic><pic:blipFill><a:blip r:embed=\"rIdPic\"/></pic:blipFill><pic:spPr><a:xfrm>"
        "<a:off x=\"635000\" y=\"0\"/><a:ext cx=\"635000\" cy=\"635000\"/></a:xfrm></pic:spPr></pic:pic>"
        "</wpg:wgp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>"
        "<mc:Fallback><w:pict/></mc:Fallback></mc:AlternateContent></w:r><w:r><w:t>Body</w:t></w:r></w:p>";
    Package package = Package::FromBytes(
        Docx(body,
             {{"rIdPic", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image", "media/p.png"}}));
    package.Put("word/media/p.png", TinyPng(), "image/png");
    auto doc = ReadDocx(package.ToBytes());
    // Run on the document as read and again after writing. A failed ASSERT leaves just this
    // lambda, so the second round still takes place.
    auto check = [](Document& d)
    {
        // The whole group is one anchor character in the main story; the text of its box must not
        // leak in here.
        EXPECT_EQ(Text(d.main), "\x08"
                                "Body\r");
        // The stored object is itself a shared pointer, so both the lookup and the pointer it
        // finds are tested before use.
        auto* shape = d.ObjectAs<std::shared_ptr<ShapeInfo>>(d.main.units.front().object);
        ASSERT_TRUE(shape && *shape);
        EXPECT_EQ((*shape)->left, 12700);
        EXPECT_EQ((*shape)->top, 25400);
        EXPECT_EQ((*shape)->cx, 1270000);
        // The size is asserted before the members are indexed below. They keep the order of the
        // markup, text box first.
        ASSERT_EQ((*shape)->group.size(), 2u);
        ASSERT_TRUE((*shape)->group[0]->text);
        // The box has a story of its own with a complete field: code, separator \x14, result, end.
        EXPECT_EQ(Text(*(*shape)->group[0]->text), "Max \x13QUOTE 41\x14"
                                                   "41\x15\r");
        ASSERT_TRUE((*shape)->group[1]->picture);
        EXPECT_EQ((*shape)->group[1]->picture->bytes, TinyPng());
        // A member's position is relative to the group: 635000, not 647700 with the group's own
        // 12700 added.
        EXPECT_EQ((*shape)->group[1]->left, 635000);
    };
    check(*doc);
    auto again = ReadDocx(WriteDocx(*doc, false));
    check(*again);
    quarnet::test::SaveFuzzSeed("platform/word/fuzz/corpus/package", "group", package.ToBytes());
}
} // namespace
} // namespace quarnet::word::test
