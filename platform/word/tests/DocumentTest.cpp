// Documents built through the object model, saved as .docx and opened again.

#include "TestControl.h"
#include "WordTestHelpers.h"

#include "com/ErrorInfo.h"
#include "gdi/Picture.h"

#include "testsupport/FifoWatchdog.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/Error.h"
#include "win/Registry.h"
#include "word/Model.h"
#include "word/Package.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quarnet::word::test
{
namespace
{
using namespace dispid;

// Returns the application object with exactly one reference, owned by the CComPtr. If
// GetApplication fails, the expectation is recorded, the result is empty and no reference is
// dropped.
CComPtr<IDispatch> App()
{
    IDispatch* app = nullptr;
    EXPECT_EQ(GetApplication(&app), S_OK);
    CComPtr<IDispatch> result(app);
    // The CComPtr has taken its own reference, so the one GetApplication handed out is given back
    // here. Without this every call would leak one.
    if (app)
        app->Release();
    return result;
}

// Reads in binary mode so that packages and pictures come back byte for byte. A file that cannot
// be opened gives an empty string rather than an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

CComPtr<IDispatch> NewDocument()
{
    auto docs = Obj(App(), AppDocuments);
    return Obj(docs, DocsAdd);
}

// Positions count characters from 0 and end is exclusive: in "alpha beta", 6 to 10 is "beta".
// Equal start and end make a caret, which the tests use as an insertion point.
CComPtr<IDispatch> Range(IDispatch* doc, long start, long end)
{
    return Obj(doc, DocRange, {start, end});
}

long StartOf(IDispatch* range)
{
    return Get(range, RangeStart).Long();
}
long EndOf(IDispatch* range)
{
    return Get(range, RangeEnd).Long();
}

// Everything the test compares between the document written and the document read back.
std::string Describe(IDispatch* doc)
{
    // One line of text per object, with positions as well as contents, so that a single string
    // comparison covers the whole document and a failure prints what differs. Collections are
    // indexed from 1, as in the object model.
    std::ostringstream out;
    auto content = Obj(doc, DocContent);
    out << "text=" << Utf8(Get(content, RangeText).Text()) << "\n";
    auto sections = Obj(doc, DocSections);
    const long count = Get(sections, SectionsCount).Long();
    for (long i = 1; i <= count; ++i)
    {
        auto section = Obj(sections, SectionsItem, {i});
        auto range = Obj(section, SectionRange);
        out << "section " << Get(section, SectionIndex).Long() << " [" << StartOf(range) << "," << EndOf(range)
            << ") start=" << Get(section, SectionStartKind).Long() << "\n";
    }
    auto fields = Obj(content, RangeFields);
    for (long i = 1; i <= Get(fields, FieldsCount).Long(); ++i)
    {
        // The printed span runs from the start of the code to the end of the result, so a field
        // whose code or result changes length on reopening shows up in the positions too.
        auto field = Obj(fields, FieldsItem, {i});
        auto code = Obj(field, FieldCode);
        auto result = Obj(field, FieldResult);
        out << "field type=" << Get(field, FieldType).Long() << " code=" << Utf8(Get(code, RangeText).Text())
            << " result=" << Utf8(Get(result, RangeText).Text()) << " data=" << Get(field, FieldData).Utf8() << " at ["
            << StartOf(code) << "," << EndOf(result) << ")\n";
    }
    auto tables = Obj(content, RangeTables);
    for (long t = 1; t <= Get(tables, TablesCount).Long(); ++t)
    {
        auto table = Obj(tables, TablesItem, {t});
        auto rows = Obj(table, TableRows);
        for (long r = 1; r <= Get(rows, RowsCount).Long(); ++r)
        {
            // Cells are reached through their rows, so the numbers printed are table, row and
            // cell: "cell 1.2.1" is the first cell of the second row of the first table.
            auto cells = Obj(Obj(rows, RowsItem, {r}), RowCells);
            for (long c = 1; c <= Get(cells, CellsCount).Long(); ++c)
            {
                auto cellRange = Obj(Obj(cells, CellsItem, {c}), CellRange);
                out << "cell " << t << "." << r << "." << c << "=" << Utf8(Get(cellRange, RangeText).Text()) << " ["
                    << StartOf(cellRange) << "," << EndOf(cellRange) << ")\n";
            }
        }
        auto nested = Obj(table, TableTables);
        out << "nested tables=" << Get(nested, TablesCount).Long() << "\n";
        // Of the nested tables only the first is described in detail; the count above still shows
        // whether others appeared or went missing.
        if (Get(nested, TablesCount).Long() > 0)
        {
            auto inner = Obj(nested, TablesItem, {1});
            out << "nested level=" << Get(inner, TableNestingLevel).Long()
                << " text=" << Utf8(Get(Obj(inner, TableRange), RangeText).Text()) << "\n";
        }
    }
    auto shapes = Obj(doc, DocShapes);
    for (long s = 1; s <= Get(shapes, ShapesCount).Long(); ++s)
    {
        auto shape = Obj(shapes, ShapesItem, {s});
        auto frame = Obj(shape, ShapeTextFrame);
        auto text = Obj(frame, TextFrameTextRange);
        out << "shape " << Get(shape, ShapeLeft).Double() << "," << Get(shape, ShapeTop).Double() << " "
            << Get(shape, ShapeWidth).Double() << "x" << Get(shape, ShapeHeight).Double()
            << " text=" << Utf8(Get(text, RangeText).Text());
        // Fields in a text box are read from the box's own text range; the loop over the content's
        // fields above is a separate list. Only the first one is printed.
        auto boxFields = Obj(text, RangeFields);
        if (Get(boxFields, FieldsCount).Long() > 0)
        {
            auto field = Obj(boxFields, FieldsItem, {1});
            out << " field=" << Get(field, FieldType).Long() << ":"
                << Utf8(Get(Obj(field, FieldCode), RangeText).Text());
        }
        out << "\n";
    }
    auto props = Obj(doc, DocCustomProperties);
    for (long p = 1; p <= Get(props, PropsCount).Long(); ++p)
    {
        auto prop = Obj(props, PropsItem, {p});
        // The value is printed with its variant type next to its text form, because the text alone
        // would not tell the number 42 from the string "42".
        Var value = Get(prop, PropValue);
        VARIANT text;
        // VariantChangeType clears its destination before writing, so the variant has to be
        // initialised first. The string it then holds is released by VariantClear below.
        VariantInit(&text);
        VariantChangeType(&text, &value.v, 0, VT_BSTR);
        out << "property " << Get(prop, PropName).Utf8() << " type=" << Get(prop, PropType).Long()
            << " vt=" << value.v.vt
            << " value=" << com::Utf16ToUtf8(std::u16string(text.bstrVal, SysStringLen(text.bstrVal))) << "\n";
        VariantClear(&text);
    }
    return out.str();
}

// Three sections (next page, continuous), a QUOTE field, an ADDIN field with data, a table with a
// table nested in a cell, and a text box holding a DOCPROPERTY field.
CComPtr<IDispatch> BuildReport()
{
    auto doc = NewDocument();
    auto content = Obj(doc, DocContent);
    // The title takes positions 0 to 9 and its paragraph mark position 10; "Measurements" takes 11
    // to 22 and its mark 23. Each break below replaces one mark with one character, so the second
    // offset still holds after the first break.
    Put(content, RangeText, Var(u"Title page\rMeasurements\rSummary"));
    // Breaks after "Title page" and after "Measurements".
    Get(Range(doc, 10, 11), RangeInsertBreak, {2});
    Get(Range(doc, 23, 24), RangeInsertBreak, {3});

    auto props = Obj(doc, DocCustomProperties);
    // The property has to exist before the DOCPROPERTY field at the end of this function names it,
    // since no later call here updates the fields.
    Get(props, PropsAdd, {Var(u"Customer"), Var(0), Var(4), Var(u"ACME Kilns")});

    // A QUOTE field at the start of section 1.
    auto fields = Obj(content, RangeFields);
    // The field text ends in a space, and that space stays part of the code. This is why the test
    // expects two blanks between the QUOTE code and "result=".
    auto quote = Obj(fields, FieldsAdd, {Var(Range(doc, 0, 0)), Var(35), Var(u"\"Inspection report\" ")});
    // An ADDIN field with data, made as an empty field whose code and data are then written.
    auto s2 = Obj(Obj(Obj(doc, DocSections), SectionsItem, {2}), SectionRange);
    // The section's start is read now and not worked out from the original text, because the QUOTE
    // field inserted before it has moved everything behind it.
    auto at = Range(doc, StartOf(s2), StartOf(s2));
    auto addin = Obj(fields, FieldsAdd, {Var(at.p)});
    Put(Obj(addin, FieldCode), RangeText, Var(u"ADDIN REPORT_SECTION"));
    // The accented letter checks the way through the encodings: U+00E9 goes in as UTF-16 and must
    // come out as the UTF-8 bytes C3 A9.
    Put(addin, FieldData, Var(u"<section images=\"3\">\u00e9</section>"));

    // A 2x2 table at the start of section 3, a 2x1 table nested in its last cell.
    auto s3 = Obj(Obj(Obj(doc, DocSections), SectionsItem, {3}), SectionRange);
    auto tables = Obj(doc, DocTables);
    auto table = Obj(tables, TablesAdd, {Var(Range(doc, StartOf(s3), StartOf(s3)).p), Var(2), Var(2)});
    // The texts fill the table row by row: index 2 gives row 2, column 1, so "Sp1" stands below
    // "Spot". The fourth stays empty because its cell receives the nested table.
    const char16_t* texts[] = {u"Spot", u"Max", u"Sp1", u""};
    for (long i = 0; i < 4; ++i)
        Put(Obj(Obj(table, TableCell, {i / 2 + 1, i % 2 + 1}), CellRange), RangeText, Var(texts[i]));
    // Passing a cell's range to the same Add call is what makes the new table a nested one; there
    // is no separate call for nesting.
    auto last = Obj(Obj(table, TableCell, {2, 2}), CellRange);
    auto inner = Obj(tables, TablesAdd, {Var(last.p), Var(2), Var(1)});
    Put(Obj(Obj(inner, TableCell, {1, 1}), CellRange), RangeText, Var(u"41.5"));
    Put(Obj(Obj(inner, TableCell, {2, 1}), CellRange), RangeText, Var(u"degC"));

    // A text box anchored in section 3 with a DOCPROPERTY field.
    const long summary = EndOf(Obj(doc, DocContent)) - 8; // "Summary\r"
    // The four doubles are left, top, width and height, which Describe prints as "72,36 144x48".
    auto box = Obj(Obj(doc, DocShapes), ShapesAddTextbox,
                   {Var(1), Var(72.0), Var(36.0), Var(144.0), Var(48.0), Var(Range(doc, summary, summary).p)});
    auto boxText = Obj(Obj(box, ShapeTextFrame), TextFrameTextRange);
    Put(boxText, RangeText, Var(u"Client: "));
    // Positions in a text box count from the start of its own text, not the document's. "Client: "
    // is 8 characters long, so start and end at 8 make a caret right behind it, and the field
    // follows the label.
    auto end = Obj(Obj(box, ShapeTextFrame), TextFrameTextRange);
    Put(end, RangeStart, Var(8));
    Put(end, RangeEnd, Var(8));
    Get(Obj(end, RangeFields), FieldsAdd, {Var(end.p), Var(85), Var(u"Customer")});
    (void)quote;
    return doc;
}

// The description is taken before the document is closed and compared with one taken from the
// reopened file, so whatever the writer drops or the reader moves makes the strings differ. The
// searches in between make sure that the round trip is not merely comparing two equally incomplete
// documents.
TEST(WordDocument, ReportReopensWithSameTextsFieldsTablesAndPositions)
{
    quarnet::test::TempDir dir;
    auto doc = BuildReport();
    const std::string before = Describe(doc);
    // What the build must have made before the round trip means anything.
    EXPECT_NE(before.find("field type=35 code=QUOTE \"Inspection report\"  result=Inspection report"),
              std::string::npos)
        << before;
    // No type was passed when this field was added; the 81 comes from the code text written
    // afterwards, which begins with ADDIN. The result stays empty, so the data has to survive by
    // itself.
    EXPECT_NE(
        before.find("field type=81 code=ADDIN REPORT_SECTION result= data=<section images=\"3\">\xC3\xA9</section>"),
        std::string::npos)
        << before;
    EXPECT_NE(before.find("nested tables=1"), std::string::npos) << before;
    // Each cell ends in \r\a and each row adds another \r\a. Two rows of one cell therefore read
    // as "41.5", two marks, "degC", two marks.
    EXPECT_NE(before.find("nested level=2 text=41.5\r\a\r\adegC\r\a\r\a"), std::string::npos) << before;
    EXPECT_NE(before.find("text=Client: ACME Kilns"), std::string::npos) << before;
    EXPECT_NE(before.find("field=85:DOCPROPERTY Customer"), std::string::npos) << before;
    EXPECT_NE(before.find("section 3"), std::string::npos) << before;
    EXPECT_NE(before.find("start=0"), std::string::npos) << before; // the continuous section

    const std::u16string path = com::Utf8ToUtf16(dir.File("report.docx"));
    Get(doc, DocSaveAs, {Var(path)});
    // The document is closed before it is opened again, so that the second description comes from
    // the file and not from the document still in memory.
    Get(doc, DocClose, {Var(0)});
    auto reopened = Obj(Obj(App(), AppDocuments), DocsOpen, {Var(path)});
    EXPECT_EQ(Describe(reopened), before);
    quarnet::test::SaveFuzzSeed("platform/word/fuzz/corpus/package", "report", ReadFile(dir.File("report.docx")));
    Get(reopened, DocClose, {Var(0)});
}

// Page numbers depend on the kind of section break: the first starts a new page and the second
// does not. A is thus on page 1, and B and C are both on page 2, although C is in section 3.
TEST(WordDocument, PageReferencesFollowTheirBookmarksThroughTheSectionBreaks)
{
    quarnet::test::TempDir dir;
    auto doc = NewDocument();
    Put(Obj(doc, DocContent), RangeText, Var(u"A\rB\rC refs: "));
    Get(Range(doc, 1, 2), RangeInsertBreak, {2}); // B starts a new page
    Get(Range(doc, 3, 4), RangeInsertBreak, {3}); // C follows B on its page
    auto bookmarks = Obj(doc, DocBookmarks);
    // Positions after the breaks: A is at 0, B at 2 and C at 4, the breaks having taken the places
    // of the paragraph marks at 1 and 3.
    Get(bookmarks, BookmarksAdd, {Var(u"Section1"), Var(Range(doc, 0, 0).p)});
    Get(bookmarks, BookmarksAdd, {Var(u"Section3"), Var(Range(doc, 4, 4).p)});
    auto fields = Obj(Obj(doc, DocContent), RangeFields);
    for (const char16_t* name : {u"Section3", u"Section1", u"Missing"})
    {
        // Worked out anew on each pass, because every field added makes the document longer. One
        // less than the end lies before the final paragraph mark, so the fields line up in the
        // order of the names.
        const long end = EndOf(Obj(doc, DocContent)) - 1;
        Get(fields, FieldsAdd, {Var(Range(doc, end, end).p), Var(37), Var(name)});
    }
    // Joins the field results in document order with a bar after each. It takes the document as a
    // parameter so that the same check serves the original and the reopened one.
    auto results = [](IDispatch* document)
    {
        std::string text;
        auto all = Obj(Obj(document, DocContent), RangeFields);
        for (long i = 1; i <= Get(all, FieldsCount).Long(); ++i)
            text += Get(Obj(Obj(all, FieldsItem, {i}), FieldResult), RangeText).Utf8() + "|";
        return text;
    };
    EXPECT_EQ(results(doc), "2|1|Error! Bookmark not defined.|");
    const std::u16string path = com::Utf8ToUtf16(dir.File("pageref.docx"));
    Get(doc, DocSaveAs, {Var(path)});
    Get(doc, DocClose, {Var(0)});
    // Written dirty, so that a word processor repaginates them.
    EXPECT_NE(Package::FromFile(dir.File("pageref.docx")).Get("word/document.xml").find("w:dirty=\"true\""),
              std::string::npos);
    auto reopened = Obj(Obj(App(), AppDocuments), DocsOpen, {Var(path)});
    auto kept = Obj(reopened, DocBookmarks);
    // Two, not three: referring to "Missing" gives an error text as the field's result but creates
    // no bookmark.
    EXPECT_EQ(Get(kept, BookmarksCount).Long(), 2);
    EXPECT_EQ(StartOf(Obj(Obj(kept, BookmarksItem, {Var(u"Section3")}), BookmarkRange)), 4);
    EXPECT_EQ(results(reopened), "2|1|Error! Bookmark not defined.|");
    // The check before this one reads the results as they stand after opening; this update makes
    // the fields work them out again, and both ways must agree, the error text included.
    Get(Obj(reopened, DocFields), FieldsUpdate);
    EXPECT_EQ(results(reopened), "2|1|Error! Bookmark not defined.|");
    Get(reopened, DocClose, {Var(0)});
}

// Ranges are live: they move with edits before them, do not take in text inserted at their end,
// and shrink when part of them is deleted. The three edits build on each other, so each later
// offset counts the text as the earlier ones left it.
TEST(WordDocument, RangesKeepStartAndEndUnderEdits)
{
    auto doc = NewDocument();
    Put(Obj(doc, DocContent), RangeText, Var(u"alpha beta gamma"));
    auto beta = Range(doc, 6, 10);
    // The range and the caret start at the same position, 11, so that the edits below show both an
    // ordinary range and an empty one being carried along.
    auto gamma = Range(doc, 11, 16);
    auto caret = Range(doc, 11, 11);
    // Two characters at the front move beta to 8-12, and gamma and the caret to 13.
    Get(Range(doc, 0, 0), RangeInsertBefore, {Var(u">>")}); // before every range
    EXPECT_EQ(Get(beta, RangeText).Utf8(), "beta");
    EXPECT_EQ(StartOf(gamma), 13);
    EXPECT_EQ(EndOf(caret), 13);
    Get(Range(doc, 12, 12), RangeInsertBefore, {Var(u"!")}); // at beta's end: beta does not grow
    EXPECT_EQ(Get(beta, RangeText).Utf8(), "beta");
    EXPECT_EQ(Get(gamma, RangeText).Utf8(), "gamma");
    // The text is now ">>alpha beta! gamma", with beta at 8-12 and gamma at 14-19. Deleting 10-16
    // cuts beta's end back to 10 and pulls gamma's start there, leaving "be" and "mma". The caret
    // at 14 lay inside the deleted part and collapses to 10.
    Get(Range(doc, 10, 16), RangeDelete); // "ta! ga": from inside beta into gamma
    EXPECT_EQ(Get(beta, RangeText).Utf8(), "be");
    EXPECT_EQ(Get(gamma, RangeText).Utf8(), "mma");
    EXPECT_EQ(StartOf(caret), 10);
    Get(doc, DocClose, {Var(0)});
}

// One open document is saved under each name in turn. The format comes from the number if one is
// given and otherwise from the extension, and a refused save must leave no file behind.
TEST(WordDocument, SaveAsChoosesFormatByExtensionAndRefusesBinaryFormats)
{
    quarnet::test::TempDir dir;
    auto doc = NewDocument();
    Put(Obj(doc, DocContent), RangeText, Var(u"x"));
    struct Case
    {
        const char* name;
        long format; // -1: none given
        bool ok;
        const char* mainType;
    } cases[] = {
        {"a.docx", -1, true, "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
        {"b.dotx", -1, true, "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml"},
        {"c.docx", 12, true, "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
        {"d.dotx", 14, true, "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml"},
        {"e.doc", 0, false, nullptr},
        {"f.dot", 1, false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::u16string path = com::Utf8ToUtf16(dir.File(c.name));
        // For -1 the format argument is left out of the call altogether, which is the case where
        // the extension decides. Invoke is used so that a refusal comes back as a result to
        // inspect.
        Result r = c.format < 0 ? Invoke(doc, DocSaveAs, DISPATCH_METHOD, {Var(path)})
                                : Invoke(doc, DocSaveAs, DISPATCH_METHOD, {Var(path), Var(c.format)});
        if (!c.ok)
        {
            EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
            EXPECT_NE(r.error.find(".docx or .dotx"), std::string::npos) << r.error;
            // A find result of 0 means that the message begins with the member's name, not merely
            // that it contains it somewhere.
            EXPECT_EQ(0u, r.error.find("Document.SaveAs: ")) << "the text names the member: " << r.error;
            EXPECT_FALSE(std::ifstream(dir.File(c.name)).good());
            continue;
        }
        ASSERT_EQ(r.hr, S_OK) << r.error;
        EXPECT_EQ(Package::FromFile(dir.File(c.name)).ContentType("word/document.xml"), c.mainType);
        // The open document takes on the type of its latest save: 1 for a template, 0 for a
        // document. Over the four accepted cases it goes 0, 1, 0, 1, so the change back from
        // template to document is covered as well.
        EXPECT_EQ(Get(doc, DocType).Long(), c.format == 14 || std::string(c.name).ends_with(".dotx") ? 1 : 0);
    }
    Get(doc, DocClose, {Var(0)});
}

// Each property type is added once, saved and read back, and both the property's type number and
// the variant type of its value must come back as expected.
TEST(WordDocument, CustomPropertiesKeepTheirTypes)
{
    quarnet::test::TempDir dir;
    auto doc = NewDocument();
    auto props = Obj(doc, DocCustomProperties);
    Var date;
    // An Automation date is a double counting days from 30 December 1899, with the time of day as
    // the fraction; .5 is noon. The variant is filled in by hand to mark the number as a date.
    date.v.vt = VT_DATE;
    date.v.date = 46000.5; // 2025-12-09 12:00 UTC
    Get(props, PropsAdd, {Var(u"Count"), Var(0), Var(1), Var(42)});
    // The value goes in as the number 1 but is expected back as vt=11, a Boolean: the declared
    // property type decides how a value is stored, not the type the caller passed.
    Get(props, PropsAdd, {Var(u"Checked"), Var(0), Var(2), Var(1)});
    Get(props, PropsAdd, {Var(u"Taken"), Var(0), Var(3), date});
    // The angle brackets, ampersand and quotes have a meaning in XML, so this value only comes
    // back unchanged if it is escaped on writing and unescaped on reading.
    Get(props, PropsAdd, {Var(u"Site"), Var(0), Var(4), Var(u"Hall <3> & \"B\"")});
    Get(props, PropsAdd, {Var(u"Emissivity"), Var(0), Var(5), Var(0.95)});
    // A value that does not suit the type is refused, and no property is left behind.
    EXPECT_TRUE(FAILED(Invoke(props, PropsAdd, DISPATCH_METHOD, {Var(u"Bad"), Var(0), Var(1), Var(u"many")}).hr));
    const std::u16string path = com::Utf8ToUtf16(dir.File("props.docx"));
    Get(doc, DocSaveAs, {Var(path)});
    Get(doc, DocClose, {Var(0)});
    auto reopened = Obj(Obj(App(), AppDocuments), DocsOpen, {Var(path)});
    const std::string text = Describe(reopened);
    EXPECT_NE(text.find("property Count type=1 vt=3 value=42\n"), std::string::npos) << text;
    EXPECT_NE(text.find("property Checked type=2 vt=11 value="), std::string::npos) << text;
    // Only the types are matched here, not the date's text form; the exact value is compared as a
    // number at the end of the test.
    EXPECT_NE(text.find("property Taken type=3 vt=7 "), std::string::npos) << text;
    EXPECT_NE(text.find("property Site type=4 vt=8 value=Hall <3> & \"B\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("property Emissivity type=5 vt=5 value=0.95\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Bad"), std::string::npos);
    // Added as "Taken" and looked up as "taken": finding a property by name ignores case.
    auto taken = Obj(Obj(reopened, DocCustomProperties), PropsItem, {Var(u"taken")});
    EXPECT_DOUBLE_EQ(Get(taken, PropValue).v.date, 46000.5);
    Get(reopened, DocClose, {Var(0)});
}

// The test still holds references to the document and its range after Close, so the pointers stay
// usable. What ends is their validity in the object model: IsObjectValid turns from -1, the
// Automation value for true, to 0, and reading the range fails with an exception.
TEST(WordDocument, ClosedDocumentIsNoLongerValid)
{
    auto doc = NewDocument();
    auto range = Obj(doc, DocContent);
    auto app = App();
    EXPECT_EQ(Get(app, AppIsObjectValid, {Var(doc.p)}).Long(), -1);
    Get(doc, DocClose, {Var(0)});
    EXPECT_EQ(Get(app, AppIsObjectValid, {Var(doc.p)}).Long(), 0);
    EXPECT_EQ(Get(app, AppIsObjectValid, {Var(range.p)}).Long(), 0);
    Result r = Invoke(range, RangeText, DISPATCH_PROPERTYGET, {});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
}

// A FIFO named like a document is no document: the reader says so at once instead of waiting for
// a writer.
TEST(WordDocument, AFifoNamedLikeADocumentIsRefusedAtOnce)
{
    quarnet::test::TempDir dir;
    // Opening a FIFO for reading normally blocks until someone opens it for writing, so a reader
    // that does not check the kind of file first would hang here. Fired tells at the end whether
    // that happened.
    quarnet::test::FifoWatchdog fifo(dir.File("report.docx"));
    ASSERT_TRUE(fifo.Made());
    const std::string reason = "cannot be opened: it is not a regular file.";
    Result r = Invoke(Obj(App(), AppDocuments), DocsOpen, DISPATCH_METHOD, {Var(com::Utf8ToUtf16(fifo.Path()))});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_NE(r.error.find(reason), std::string::npos) << r.error;
    try
    {
        // The same file is given to the package reader directly, past the object model, and the
        // same reason must appear. Returning without an exception is recorded as a failure on the
        // next line.
        Package::FromFile(fifo.Path());
        ADD_FAILURE() << "read without error";
    }
    catch (const PackageError& e)
    {
        EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fifo.Fired()) << "a reader waited for a writer";
}

// A failed call's text names the object and the member that failed, in the exception record and in
// the thread's error object, so that whoever shows the error says what failed.
TEST(WordDocument, AFailedCallNamesTheObjectAndTheMember)
{
    auto doc = NewDocument();
    auto content = Obj(doc, DocContent);
    struct Case
    {
        // Plain pointers that hold no reference; the CComPtr variables outside the loop keep both
        // objects alive while the cases run.
        IDispatch* object;
        DISPID id;
        std::vector<long> args;
        HRESULT hr;
        const char* text;
    };
    auto sections = Obj(doc, DocSections);
    for (const Case& c :
         {Case{sections,
               SectionsItem,
               {7},
               DISP_E_BADINDEX,
               "Sections.Item: The requested member of the collection does not exist."},
          Case{content, RangeCells, {}, static_cast<HRESULT>(0x800A1211), "Range.Cells: This is not a table."}})
    {
        SCOPED_TRACE(c.text);
        // Empties the thread's error object first. Otherwise the text left by the previous case
        // could be mistaken for one set by this call.
        SetErrorInfo(0, nullptr);
        Result r = c.args.empty() ? Invoke(c.object, c.id, DISPATCH_PROPERTYGET, {})
                                  : Invoke(c.object, c.id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Var(c.args[0])});
        EXPECT_EQ(DISP_E_EXCEPTION, r.hr);
        EXPECT_EQ(c.text, r.error);
        IErrorInfo* info = nullptr;
        // GetErrorInfo hands the error object over to the caller and clears it for the thread, so
        // it has to be released here. The description is a string the caller must free as well.
        ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
        BSTR description = nullptr;
        info->GetDescription(&description);
        EXPECT_EQ(c.text, com::StringFromBstr(description).str());
        SysFreeString(description);
        info->Release();
    }
    Get(doc, DocClose, {Var(0)});
    // The range has outlived its document. The text still names the object and the member, but the
    // reason is now the deleted object.
    Result deleted = Invoke(content, RangeText, DISPATCH_PROPERTYGET, {});
    EXPECT_EQ("Range.Text: The object has been deleted.", deleted.error);
}

// Another word processor opens what we write: LibreOffice turns the report into PDF, whose text
// shows the field results and both tables but none of the ADDIN data, and whose first page shows
// the control's picture at its place and size.
TEST(WordDocument, AnotherWordProcessorShowsTheReport)
{
    // Both commands are looked up in the shell, where a status other than 0 means not found. The
    // test is then skipped and not failed, since these programs are not part of the build.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0 ||
        std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice (soffice) or poppler-utils is not installed";
    quarnet::test::ScopedQuarnetRoot root;
    quarnet::test::TempDir dir;
    RegisteredTestControls classes;
    auto doc = BuildReport();
    // The control at the end of the title page's text: 2 by 1 inches, red then blue.
    auto titleEnd = Range(doc, 0, 0);
    auto s1 = Obj(Obj(Obj(doc, DocSections), SectionsItem, {1}), SectionRange);
    // One less than the section's end lies before the break that closes it, so the picture stays
    // on page 1. The position is read from the section because the QUOTE field has lengthened the
    // text.
    Put(titleEnd, RangeStart, Var(EndOf(s1) - 1));
    Put(titleEnd, RangeEnd, Var(EndOf(s1) - 1));
    // Arguments are matched by position: the class name is first and the range eighth, so the six
    // optional ones between them are passed as missing.
    Get(Obj(doc, DocInlineShapes), InlineShapesAddOLEObject,
        {Var(u"Quarnet.TestStorageControl"), Var::Missing(), Var::Missing(), Var::Missing(), Var::Missing(),
         Var::Missing(), Var::Missing(), Var(titleEnd.p)});
    const std::string docx = dir.File("report.docx");
    Get(doc, DocSaveAs, {Var(com::Utf8ToUtf16(docx))});
    Get(doc, DocClose, {Var(0)});

    const auto started = std::chrono::steady_clock::now();
    // The profile lies in the test's own directory, which keeps the run apart from the user's
    // settings and from an instance already open. A conversion that hangs is ended after 300
    // seconds with a status other than 0, and the log is then shown with the failure.
    const std::string convert = "cd '" + dir.Path() + "' && timeout 300 soffice -env:UserInstallation=file://" +
                                dir.Path() + "/profile --headless --convert-to pdf --outdir '" + dir.Path() +
                                "' report.docx >convert.log 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0) << ReadFile(dir.File("convert.log"));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count() /
        1000.0;
    std::printf("conversion took %.1f s\n", seconds);
    ASSERT_EQ(
        std::system(("pdftotext -layout '" + dir.File("report.pdf") + "' '" + dir.File("report.txt") + "'").c_str()),
        0);
    const std::string text = ReadFile(dir.File("report.txt"));
    for (const char* shown : {"Inspection report", "Title page", "Measurements", "Summary", "Client: ACME Kilns",
                              "Spot", "Max", "Sp1", "41.5", "degC"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " missing from:\n" << text;
    // Field codes and ADDIN data belong in the file but not on the page; finding one of these in
    // the PDF's text would mean that it was written as ordinary text.
    for (const char* hidden : {"REPORT_SECTION", "section images", "QUOTE", "DOCPROPERTY"})
        EXPECT_EQ(text.find(hidden), std::string::npos) << hidden << " shown in:\n" << text;

    // Rendered at 96 dpi so that one inch is 96 pixels in the measurements below; only the first
    // page is needed.
    ASSERT_EQ(
        std::system(
            ("pdftoppm -png -r 96 -f 1 -l 1 '" + dir.File("report.pdf") + "' '" + dir.File("page") + "'").c_str()),
        0);
    std::string png;
    // The tool adds a page number to the given prefix, and how many digits it has depends on the
    // document's page count, so the file is found by its prefix.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().filename().string().starts_with("page"))
            png = ReadFile(entry.path().string());
    gdi::Picture page;
    ASSERT_TRUE(gdi::DecodePicture(reinterpret_cast<const uint8_t*>(png.data()), png.size(), page));
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    std::ofstream(std::string(QUARNET_GALLERY_DIR) + "/word-report-page1.png", std::ios::binary) << png;
    // The bounding boxes of the red and the blue half.
    const int step = page.format == gdi::PictureFormat::Bgra32 ? 4 : 3;
    auto box = [&](bool red)
    {
        // The limits start inside out, so that the first matching pixel sets all four of them and
        // later ones only widen the box.
        int left = page.width, top = page.height, right = -1, bottom = -1;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
            {
                const uint8_t* p = &page.pixels[static_cast<size_t>(y) * static_cast<size_t>(page.stride) +
                                                static_cast<size_t>(x) * static_cast<size_t>(step)];
                // The limits accept strong red or blue only and leave out the blended pixels at
                // the picture's edges, which is one reason why the sizes below allow a few pixels
                // either way.
                const bool match =
                    red ? (p[2] > 200 && p[1] < 60 && p[0] < 60) : (p[0] > 200 && p[1] < 60 && p[2] < 60);
                if (match)
                {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
            }
        // Right and bottom are returned one past the last matching pixel, so a plain subtraction
        // gives the size: columns 80 to 175 give 176 - 80 = 96.
        return std::array<int, 4>{left, top, right + 1, bottom + 1};
    };
    const auto red = box(true);
    const auto blue = box(false);
    ASSERT_GE(red[2], 0) << "no control picture on page 1";
    EXPECT_NEAR(red[2] - red[0], 96, 3); // 1 inch at 96 dpi
    EXPECT_NEAR(red[3] - red[1], 96, 3);
    EXPECT_NEAR(blue[0], red[2], 2);       // right beside it
    EXPECT_NEAR(blue[2] - red[0], 192, 3); // 2 inches in all
    EXPECT_GE(red[0], 75);                 // inside the left margin of 0.79 inch
    EXPECT_LT(red[3], page.height / 2);    // with the title page's text, near the top
}

// The scoped root comes first, so that the setting written here goes to the test's own registry.
// The version is asked for again after the change, and must follow the setting within the same
// process.
TEST(WordApplication, VersionComesFromTheSettingAndAnEmptyOneMeansNoWordProcessor)
{
    quarnet::test::ScopedQuarnetRoot root;
    EXPECT_EQ(Get(App(), AppVersion).Utf8(), "16.0");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\quarnet\\WordProcessor", &key), ERROR_SUCCESS);
    // For REG_SZ the size counts the terminating zero: four characters and one more make 5. The
    // empty text below therefore has size 1.
    RegSetValueEx(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("15.0"), 5);
    EXPECT_EQ(Get(App(), AppVersion).Utf8(), "15.0");
    RegSetValueEx(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    RegCloseKey(key);
    IDispatch* none = nullptr;
    // Called directly because App() expects success. The error is the one COM gives for a class
    // that is not registered, and the output pointer must stay null.
    EXPECT_EQ(GetApplication(&none), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(none, nullptr);
}
} // namespace
} // namespace quarnet::word::test
