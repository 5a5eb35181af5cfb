/*
 * Exercises the bridge helpers against documents created or opened through the same automation
 * interface. Most tests build a document, run one helper and read the result back with direct
 * calls by dispatch id, so the helper is not checked with itself. Character positions matter
 * throughout: a section break and a paragraph mark take one position each, and the expected ranges
 * are counted from that. The version test differs in that it steers the outcome through a registry
 * value.
 */
#include "officebridge/OfficeBridge.h"

#include "platform/word/tests/DocxFixture.h"
#include "testsupport/TempRoot.h"
#include "win/Error.h"
#include "win/Registry.h"
#include "word/Office.h"

#include <fstream>

namespace quarnet::word::test
{
namespace
{
using namespace dispid;

// Uses EXPECT because a fatal ASSERT is allowed only in functions returning void. The application
// reference is given back once the collection is held.
CComPtr<IDispatch> Documents()
{
    IDispatch* app = nullptr;
    EXPECT_EQ(Word::CreateWordInstance(&app, 1), S_OK);
    auto documents = Obj(app, AppDocuments);
    if (app)
        app->Release();
    return documents;
}

// A document whose sections hold the texts given.
CComPtr<IDispatch> DocumentOfSections(std::initializer_list<const char16_t*> texts)
{
    auto doc = Obj(Documents(), DocsAdd);
    std::u16string all;
    for (const char16_t* t : texts)
        all += std::u16string(t) + u"\r";
    // The document brings a final paragraph mark of its own, so the last one built here would be
    // one too many.
    all.pop_back();
    Put(Obj(doc, DocContent), RangeText, Var(all));
    // Each paragraph mark between two texts is replaced by a section break. For One, Two, Three
    // the ranges are 3 to 4 and 7 to 8; behind Three, 13 + 1 is not less than the end of 14, so
    // the final mark stays.
    long at = 0;
    for (const char16_t* t : texts)
    {
        at += static_cast<long>(std::u16string(t).size());
        if (at + 1 < Get(Obj(doc, DocContent), RangeEnd).Long())
            Get(Obj(doc, DocRange, {at, at + 1}), RangeInsertBreak, {2});
        ++at;
    }
    return doc;
}

// The text includes the closing character: \x0C for a section that ends with a break, \r for the
// last one.
std::string SectionText(IDispatch* doc, long index)
{
    return Get(Obj(Obj(Obj(doc, DocSections), SectionsItem, {index}), SectionRange), RangeText).Utf8();
}

// Runs one long sequence on the same two documents, so each step relies on the section numbers
// left by the one before.
TEST(OfficeBridgeSections, CopyAtTwoRenumbersTheSectionsAndMovesEveryLaterRange)
{
    auto doc = DocumentOfSections({u"One", u"Two", u"Three"});
    auto source = DocumentOfSections({u"Copied ", u"Other"});
    // A field in the copied section comes along with its code.
    auto sourceFirst = Obj(Obj(Obj(source, DocSections), SectionsItem, {1}), SectionRange);
    // Position 7 is right behind the seven characters of "Copied ", still before the section's
    // break.
    auto at = Obj(source, DocRange, {7, 7});
    Get(Obj(sourceFirst, RangeFields), FieldsAdd, {Var(at.p), Var(35), Var(u"\"quoted\"")});

    // These ranges are taken before the insertion and read again afterwards, which shows whether
    // they travel with their text. One fills 0 to 3 and its break 3, so Two starts at 4 and Three
    // at 8.
    auto two = Obj(doc, DocRange, {4, 7});    // "Two"
    auto three = Obj(doc, DocRange, {8, 13}); // "Three"
    auto one = Obj(doc, DocRange, {0, 3});    // before the copy: stays
    InsertWordDocumentSectionCopy(doc, 2, true, source, 1);

    EXPECT_EQ(Get(Obj(doc, DocSections), SectionsCount).Long(), 4);
    // One keeps its place, the copy takes number 2, and the former sections 2 and 3 become 3 and
    // 4.
    EXPECT_EQ(SectionText(doc, 1), "One\x0C");
    EXPECT_EQ(SectionText(doc, 2), "Copied quoted\x0C");
    EXPECT_EQ(SectionText(doc, 3), "Two\x0C");
    EXPECT_EQ(SectionText(doc, 4), "Three\r");
    auto copy = Obj(Obj(Obj(doc, DocSections), SectionsItem, {2}), SectionRange);
    // Measured on the copy itself instead of counted from the text read above, since the copy also
    // contains a field.
    const long length = Get(copy, RangeEnd).Long() - Get(copy, RangeStart).Long();
    EXPECT_EQ(Get(two, RangeStart).Long(), 4 + length);
    EXPECT_EQ(Get(three, RangeStart).Long(), 8 + length);
    EXPECT_EQ(Get(two, RangeText).Utf8(), "Two");
    EXPECT_EQ(Get(three, RangeText).Utf8(), "Three");
    // The range before the insertion point must not move.
    EXPECT_EQ(Get(one, RangeEnd).Long(), 3);
    auto fields = Obj(copy, RangeFields);
    ASSERT_EQ(Get(fields, FieldsCount).Long(), 1);
    // The same type number that was passed when the field was added to the source, so the field
    // was copied as a field and not as plain text.
    EXPECT_EQ(Get(Obj(fields, FieldsItem, {1}), FieldType).Long(), 35);
    // The copy starts a new page; the section after it kept its own start.
    EXPECT_EQ(Get(Obj(Obj(doc, DocSections), SectionsItem, {2}), SectionStartKind).Long(), 2);

    // The last section of the source (no break of its own) copies too, and sections go again.
    InsertWordDocumentSectionCopy(doc, 1, false, source, 2);
    // This source section ends with the document's final mark, so the break seen here is one the
    // helper added.
    EXPECT_EQ(SectionText(doc, 1), "Other\x0C");
    EXPECT_EQ(Get(Obj(Obj(doc, DocSections), SectionsItem, {1}), SectionStartKind).Long(), 0);
    // Five sections exist by now, so 6 is one past the last and appends an empty one.
    InsertEmptyWordDocumentSection(doc, 6, true);
    EXPECT_EQ(Get(Obj(doc, DocSections), SectionsCount).Long(), 6);
    // Takes out One. The appended empty section is then number 5 and the last, so the next call
    // goes through the branch that also removes the break before it.
    DeleteWordDocumentSection(doc, 2);
    DeleteWordDocumentSection(doc, 5);
    EXPECT_EQ(Get(Obj(doc, DocSections), SectionsCount).Long(), 4);
    // Three ends with \r again: the break that had closed it went with the deleted last section.
    EXPECT_EQ(Get(Obj(doc, DocContent), RangeText).Utf8(), "Other\x0C"
                                                           "Copied quoted\x0C"
                                                           "Two\x0C"
                                                           "Three\r");
    // With four sections left, 9 is out of range and is refused before anything is deleted.
    EXPECT_THROW(DeleteWordDocumentSection(doc, 9), _com_error);

    // Appending a copy of the document's own last section, or of another's, adds one section
    // holding its text, and no empty one behind it.
    InsertWordDocumentSectionCopy(doc, 5, true, doc, 4);
    // The document now has five sections, the fifth being the copy of its own last one, so 6
    // appends again.
    InsertWordDocumentSectionCopy(doc, 6, true, source, 2);
    EXPECT_EQ(Get(Obj(doc, DocSections), SectionsCount).Long(), 6);
    // Three was the last section and ended with \r; the appended section turned that into a break.
    // Only the new last section ends with the paragraph mark.
    EXPECT_EQ(SectionText(doc, 4), "Three\x0C");
    EXPECT_EQ(SectionText(doc, 5), "Three\x0C");
    EXPECT_EQ(SectionText(doc, 6), "Other\r");
    SilentCloseWordDocument(doc);
    SilentCloseWordDocument(source);
}

// A table with a cell spanning two columns and a cell merged over two rows:
//     | A     | B |      row 1: 2 cells
//     | C | D | E |      row 2: 3 cells, E starts a vertical merge
//     | F | G | . |      row 3: 2 cells and the continuation of E
std::string MergedTable()
{
    // Builds the XML of one cell; pr goes unescaped into the cell's properties and carries the
    // merge settings.
    auto cell = [](const char* text, const char* pr = "")
    { return std::string("<w:tc><w:tcPr>") + pr + "</w:tcPr><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>"; };
    // A vMerge with "restart" opens a vertical merge, and a bare one in the same column of the
    // next row continues it. The gridSpan of 2 lets A cover two of the three columns.
    return Docx("<w:tbl><w:tr>" + cell("A", "<w:gridSpan w:val=\"2\"/>") + cell("B") + "</w:tr><w:tr>" + cell("C") +
                cell("D") + cell("E", "<w:vMerge w:val=\"restart\"/>") + "</w:tr><w:tr>" + cell("F") + cell("G") +
                cell("", "<w:vMerge/>") + "</w:tr></w:tbl><w:p/>");
}

// Notes each cell as "row,column:text" and the end of the walk as "end", so one comparison checks
// order, count and the closing call.
class Recorder : public Word::IWordTableCellOperation
{
public:
    std::vector<std::string> seen;
    bool OnCell(IDispatch* cell) override
    {
        auto range = Obj(cell, CellRange);
        std::string text = Get(range, RangeText).Utf8();
        // The text of a cell ends with two marker characters, which are cut off: for "A" three
        // characters arrive and one is kept.
        seen.push_back(std::to_string(Get(cell, CellRowIndex).Long()) + "," +
                       std::to_string(Get(cell, CellColumnIndex).Long()) + ":" + text.substr(0, text.size() - 2));
        return true;
    }
    void AfterEnumEnd() override { seen.push_back("end"); }
};

TEST(OfficeBridgeTables, QuickEnumVisitsEachCellOfAMergedTableOnceThenEnds)
{
    quarnet::test::TempDir dir;
    std::ofstream(dir.File("merged.docx"), std::ios::binary) << MergedTable();
    auto doc = Obj(Documents(), DocsOpen, {Var(com::Utf8ToUtf16(dir.File("merged.docx")))});
    auto table = Obj(Obj(doc, DocTables), TablesItem, {1});
    // The vertical merge is what makes the rows unreachable one by one.
    EXPECT_FALSE(Word::TestWordTablePerRowAccess(table));
    Recorder recorder;
    Word::QuickEnumWordTableCells(Obj(table, TableRange), recorder);
    // Seven cells for nine grid positions. B counts as column 2 of its row although A spans two
    // columns, and E appears once, with no entry for 3,3.
    EXPECT_EQ(recorder.seen,
              (std::vector<std::string>{"1,1:A", "1,2:B", "2,1:C", "2,2:D", "2,3:E", "3,1:F", "3,2:G", "end"}));

    // A walk the operation ends early still ends with AfterEnumEnd.
    struct Stopper : Word::IWordTableCellOperation
    {
        int cells = 0;
        bool ended = false;
        // The first call gives 1 < 2 and goes on, the second gives 2 < 2 and stops, so exactly two
        // cells are seen.
        bool OnCell(IDispatch*) override { return ++cells < 2; }
        void AfterEnumEnd() override { ended = true; }
    } stopper;
    Word::QuickEnumWordTableCells(Obj(table, TableRange), stopper);
    EXPECT_EQ(stopper.cells, 2);
    EXPECT_TRUE(stopper.ended);
    SilentCloseWordDocument(doc);
}

// All cases run on one table, so each starts with the row count the previous one left.
TEST(OfficeBridgeTables, RowCountEndsAsAsked)
{
    auto doc = Obj(Documents(), DocsAdd);
    auto table = Obj(Obj(doc, DocTables), TablesAdd, {Var(Obj(doc, DocRange, {0, 0}).p), Var(2), Var(3)});
    EXPECT_TRUE(Word::TestWordTablePerRowAccess(table));
    struct Case
    {
        // From 2 rows: grow to 5, stay at 5, shrink to 1, grow to 4, then shrink to 2 with first
        // 2. In the last case rows 4 and 3 go, and the loop ends because the count is reached.
        long count, first;
    } cases[] = {{5, 0}, {5, 0}, {1, 0}, {4, 2}, {2, 2}};
    for (const Case& c : cases)
    {
        Word::SetWordTableRowCount(table, c.count, c.first);
        EXPECT_EQ(Get(Obj(table, TableRows), RowsCount).Long(), c.count);
        EXPECT_EQ(Get(Obj(table, TableColumns), ColumnsCount).Long(), 3);
    }
    // Rows before the first kept row cannot go.
    EXPECT_THROW(Word::SetWordTableRowCount(table, 1, 3), _com_error);
    EXPECT_THROW(Word::SetWordTableRowCount(table, 0, 0), _com_error);
    SilentCloseWordDocument(doc);
}

// The case without a setting has to come first, because a value written by a later case stays in
// place for those after it.
TEST(OfficeBridgeVersion, VersionHelpersFollowTheInstalledWordProcessor)
{
    quarnet::test::ScopedQuarnetRoot root;
    struct Case
    {
        const char* setting; // nullptr: none
        int version;
        int usable;
        const char* error;
    } cases[] = {
        {nullptr, 16, 1, ""},
        {"12.0", 12, 1, ""},
        {"11.0", 11, 0, "version 11) is too old"},
        {"", 0, 0, "is not installed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setting ? c.setting : "(none)");
        if (c.setting)
        {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\quarnet\\WordProcessor", &key), ERROR_SUCCESS);
            // The size given for a registry string includes its terminating zero.
            RegSetValueEx(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.setting),
                          static_cast<DWORD>(std::strlen(c.setting) + 1));
            RegCloseKey(key);
        }
        EXPECT_EQ(Word::CheckWordVersion(), c.usable);
        EXPECT_NE(std::string(Word::GetWordVersionErrorString().GetString()).find(c.error), std::string::npos);
        IDispatch* app = nullptr;
        const HRESULT hr = Word::CreateWordInstance(&app, 1);
        // Works without an application as well: a null pointer gives version 0. The reference is
        // released only if creation succeeded.
        EXPECT_EQ(Word::GetWordVersion(app), c.version);
        if (SUCCEEDED(hr))
            app->Release();
    }
}

TEST(OfficeBridgeProperties, PropertiesAreAddedWithTheirTypeAndFoundAgain)
{
    auto doc = Obj(Documents(), DocsAdd);
    Var missing;
    // A missing name has to answer false without raising, which is why no exception is expected
    // here.
    EXPECT_FALSE(Office::GetDocumentProperty(doc, "Site", &missing.v));
    Office::SetDocumentProperty(doc, "Site", Var(u"Hall B").v);
    Office::SetDocumentProperty(doc, "Count", Var(7).v);
    Office::SetDocumentProperty(doc, "Count", Var(8).v); // set again: the value changes
    Var site, count;
    // Asks for "site" although "Site" was set: the name is found regardless of case.
    ASSERT_TRUE(Office::GetDocumentProperty(doc, "site", &site.v));
    ASSERT_TRUE(Office::GetDocumentProperty(doc, "Count", &count.v));
    EXPECT_EQ(site.Utf8(), "Hall B");
    EXPECT_EQ(count.v.vt, VT_I4);
    EXPECT_EQ(count.Long(), 8);
    // An integer variant is added as type 1, and setting 8 over 7 has not changed that.
    EXPECT_EQ(Get(Obj(Obj(doc, DocCustomProperties), PropsItem, {Var(u"Count")}), PropType).Long(), 1);
    SilentCloseWordDocument(doc);
}

TEST(OfficeBridgeMacros, MacrosRunWithTheDocumentAndMissingOnesFail)
{
    IDispatch* app = nullptr;
    ASSERT_EQ(Word::CreateWordInstance(&app, 1), S_OK);
    auto doc = Obj(Obj(app, AppDocuments), DocsAdd);
    // Borrowed without a reference; it is only compared, while doc still holds the document.
    IDispatch* seen = nullptr;
    RegisterMacro(u"Report.Start",
                  [&](const std::vector<VARIANT>& arguments, VARIANT*)
                  {
                      seen = arguments.empty() || arguments[0].vt != VT_DISPATCH ? nullptr : arguments[0].pdispVal;
                      return S_OK;
                  });
    // The lambda stores its first argument, which must be the very document pointer passed in and
    // not the macro's name.
    EXPECT_EQ(RunWordMacro(app, "Report.Start", doc), S_OK);
    EXPECT_EQ(seen, doc.p);
    EXPECT_TRUE(FAILED(RunWordMacro(app, "Report.Missing", doc)));
    // The lambda captures a local by reference, so it must not stay registered after this test.
    RegisterMacro(u"Report.Start", nullptr);
    SilentCloseWordDocument(doc);
    app->Release();
}

TEST(OfficeBridgeShapes, ShapeRangeHoldsTheShapesAnchoredInTheRangeAndWindowsHaveHandles)
{
    auto doc = Obj(Documents(), DocsAdd);
    Put(Obj(doc, DocContent), RangeText, Var(u"first\rsecond"));
    auto shapes = Obj(doc, DocShapes);
    // AddTextbox(Orientation, Left, Top, Width, Height, Anchor): one in each paragraph.
    Get(shapes, ShapesAddTextbox, {1, 10.0, 10.0, 50.0, 20.0, Var(Obj(doc, DocRange, {0, 0}).p)});
    Get(shapes, ShapesAddTextbox, {1, 10.0, 10.0, 60.0, 20.0, Var(Obj(doc, DocRange, {7, 7}).p)});
    ASSERT_EQ(Get(shapes, ShapesCount).Long(), 2);

    struct Case
    {
        long start, end, count;
        double firstWidth;
    };
    // A range finds a box only if it contains its anchor: 1 to 6 starts behind the anchor at 0 and
    // finds none, while 0 to 14 holds both.
    for (const Case& c : {Case{0, 6, 1, 50.0}, Case{7, 14, 1, 60.0}, Case{1, 6, 0, 0.0}, Case{0, 14, 2, 50.0}})
    {
        auto range = Obj(doc, DocRange, {c.start, c.end});
        IDispatch* found = Word::SafeGetShapeRange(range);
        // Even the case with count 0 expects a collection, just an empty one; null is kept for
        // objects that have no shape range at all.
        ASSERT_NE(found, nullptr) << c.start;
        EXPECT_EQ(Get(found, ShapesCount).Long(), c.count) << c.start;
        if (c.count > 0)
        {
            EXPECT_DOUBLE_EQ(Get(Obj(found, ShapesItem, {1}), ShapeWidth).Double(), c.firstWidth) << c.start;
        }
        found->Release();
    }
    // What has no shapes to give gives none, without an error.
    EXPECT_EQ(Word::SafeGetShapeRange(nullptr), nullptr);
    // A document does not answer this property, and the failed call has to come back as null.
    EXPECT_EQ(Word::SafeGetShapeRange(doc), nullptr);

    auto window = Obj(doc, DocActiveWindow);
    HWND handle = Word::FindWordWindowHandle(window);
    EXPECT_NE(handle, nullptr);
    // A document gives the handle of its window, the same as the window object does, whereas a
    // range or a null pointer gives none.
    EXPECT_EQ(Word::FindWordWindowHandle(doc), handle);
    EXPECT_EQ(Word::FindWordWindowHandle(Obj(doc, DocContent)), nullptr);
    EXPECT_EQ(Word::FindWordWindowHandle(nullptr), nullptr);
    SilentCloseWordDocument(doc);
}

TEST(OfficeBridgeUnits, CentimetresAndPointsToPixels)
{
    EXPECT_FLOAT_EQ(Word::CentimeterToWordPixel(2.54), 72.0f);
    EXPECT_EQ(Word::WordPixelToDevicePixel(72.0f, 96), 96);
    // 0.375 is exact in binary and 0.375 * 96 / 72 is exactly 0.5, so the tie itself is tested,
    // free of rounding noise.
    EXPECT_EQ(Word::WordPixelToDevicePixel(0.375f, 96), 1); // 0.5 rounds away from zero
    EXPECT_EQ(Word::WordPixelToDevicePixel(-0.375f, 96), -1);
}
} // namespace
} // namespace quarnet::word::test
