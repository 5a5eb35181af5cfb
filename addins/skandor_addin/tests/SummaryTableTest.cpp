// Summary tables: the column and structure records (keys, defaults, editing, matching), the field
// scheme with its special group, and tables built and refilled in real documents of the word
// processor from a data source of three frames on pages of their own.
#include "skandor_addin/content/SummaryTable.h"
#include "skandor_addin/content/SummaryTableFieldScheme.h"
#include "skandor_addin/content/SummaryTableStructure.h"
#include "skandor_addin/word/AddinFieldStorage.h"
#include "skandor_addin/word/WordCalls.h"

#include "TableTestSupport.h"

#include "basalt/ProgramLogger.h"
#include "com/ComError.h"
#include "com/DispatchProxy.h"
#include "skandor_logic/ReportFieldValues.h"
#include "skandor_logic/XmlSerializer.h"
#include "testsupport/TempRoot.h"
#include "word/Word.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
using wordcall::Arg;
namespace wd = word::dispid;

// Builds a column from the values a test cares about. Image index 0 stands for the first image of
// a frame and -1 for the last, as the rows filled in the documents below show; a column that
// belongs to no spot keeps the empty field index.
CRefcountPtr<CSummaryTableColumn> SummaryColumn(const char* id, int image = 0,
                                                CReportFieldIndex index = CReportFieldIndex(),
                                                const char* caption = "Caption")
{
    CRefcountPtr<CSummaryTableColumn> column(new CSummaryTableColumn);
    column->SetFieldId(id);
    column->SetImageIndex(image);
    column->SetFieldIndex(index);
    column->SetCaption(caption);
    return column;
}

// Reduces a structure to its field ids in column order, so that one comparison checks both which
// columns are there and how they are arranged.
std::vector<std::string> SummaryIds(const CSummaryTableStructure& structure)
{
    std::vector<std::string> ids;
    for (const auto& column : structure.GetColumns())
        ids.emplace_back(column->GetFieldId().GetString());
    return ids;
}

// A prefix brings a blank after it even when nothing follows, hence "Spot " for an empty caption,
// while an empty prefix or index leaves no blank behind. With spot 1 the index is written as "s1",
// which gives "Spot s1 Value".
TEST(SummaryTableStructure, HeaderTextJoinsPrefixIndexAndCaption)
{
    struct Case
    {
        const char* prefix;
        CReportFieldIndex index;
        const char* caption;
        const char* expected;
    };
    const Case cases[] = {
        {"Spot", {e_ReportFieldIndexSpot, 1}, "Value", "Spot s1 Value"},
        {"", {}, "Caption", "Caption"},
        {"Spot", {}, "", "Spot "},
        {"", {}, "", ""},
    };
    for (const Case& c : cases)
    {
        CSummaryTableColumn column;
        column.SetCaptionPrefix(c.prefix);
        column.SetFieldIndex(c.index);
        column.SetCaption(c.caption);
        EXPECT_EQ(CString(c.expected), column.GetFullCaption()) << c.prefix << "|" << c.caption;
    }
}

// Follows one column from its field traits through the stored XML and into a clone. The field
// supplies the index type, the sample "36.6" and the width 2.5; the image starts as 0, the first
// image.
TEST(SummaryTableStructure, RecordsKeepEveryFieldAndAFreshColumnTakesItsField)
{
    CReportFieldTraits traits("SPOT_T", e_ReportFieldIndexSpot, "", "", "Spot", "Temperature", "", "36.6", 2.5);
    CRefcountPtr<CSummaryTableColumn> picked(new CSummaryTableColumn(traits));
    EXPECT_EQ(0, picked->GetImageIndex());
    EXPECT_EQ(e_ReportFieldIndexSpot, picked->GetFieldIndex().GetType());
    EXPECT_EQ(CString("36.6"), picked->GetSampleValue());
    EXPECT_DOUBLE_EQ(2.5, picked->GetPreferredWidth());
    EXPECT_TRUE(picked->NeedsImageIndex());

    // The values set here differ from those of a fresh column: image -1 instead of 0, the flag
    // false instead of true. A key lost on the way through the XML would come back as its default
    // and fail the checks below.
    picked->SetImageIndex(-1);
    picked->SetFieldIndex(CReportFieldIndex(e_ReportFieldIndexSpot, 3));
    picked->SetNeedsImageIndex(false);
    // One third has no finite binary or decimal form, so a width written with too few digits would
    // not compare equal after loading. That is why the check below uses exact equality and not a
    // tolerance.
    picked->SetPreferredWidth(1.0 / 3.0);
    CSummaryTableStructure structure;
    structure.InsertColumn(0, picked);
    structure.InsertColumn(1, SummaryColumn("_IMAGE_NAME"));

    const CString xml = CXmlSerializer::Serialize(structure);
    EXPECT_NE(-1, xml.Find("\"preffered_width\"")) << "the stored key keeps its spelling";
    CSummaryTableStructure read;
    // The target already holds a column, to show that loading does not append: two stored columns
    // must give a count of 2, not 3.
    read.InsertColumn(0, SummaryColumn("STALE"));
    ASSERT_TRUE(CXmlSerializer::Deserialize(xml, read));
    ASSERT_EQ(2u, read.GetColumnCount()) << "loading replaces the columns";
    const CSummaryTableColumn& column = *read.GetColumn(0);
    EXPECT_EQ(-1, column.GetImageIndex());
    EXPECT_EQ(CString("SPOT_T"), column.GetFieldId());
    EXPECT_EQ(CReportFieldIndex(e_ReportFieldIndexSpot, 3), column.GetFieldIndex());
    EXPECT_EQ(CString("Spot"), column.GetCaptionPrefix());
    EXPECT_EQ(CString("Temperature"), column.GetCaption());
    EXPECT_EQ(CString("36.6"), column.GetSampleValue());
    EXPECT_EQ(1.0 / 3.0, column.GetPreferredWidth()) << "every digit of the width";
    EXPECT_FALSE(column.NeedsImageIndex());
    EXPECT_EQ(CString("_IMAGE_NAME"), read.GetColumn(1)->GetFieldId());

    CRefcountPtr<CSummaryTableStructure> copy = read.Clone();
    ASSERT_EQ(2u, copy->GetColumnCount());
    EXPECT_NE(read.GetColumn(0), copy->GetColumn(0)) << "a clone shares no column";
    // Changing the clone and then reading the source shows that the columns were copied and not
    // just held by a second list.
    copy->GetColumn(0)->SetCaption("Changed");
    EXPECT_EQ(CString("Temperature"), read.GetColumn(0)->GetCaption());
}

// Hand-made records: missing keys take their defaults, unknown keys and records are skipped, a
// value of the wrong kind is refused.
TEST(SummaryTableStructure, StoredRecordsLoadWithDefaultsAndSkipWhatIsUnknown)
{
    // Wraps column records in the outer records of a stored structure. The "future" record stands
    // before "columns" on purpose: a loader that stopped at the first unknown name would find no
    // columns.
    const auto wrap = [](const std::string& columns)
    {
        return CString(("<skandor><record name=\"summary_table_structure\"><composite>"
                        "<record name=\"future\"><int>7</int></record>"
                        "<record name=\"columns\"><composite>" +
                        columns + "</composite></record></composite></record></skandor>")
                           .c_str());
    };
    CSummaryTableStructure read;
    // The first record has an id, an unknown "colour" key and none of the other keys. The second
    // has a well-formed body but another tag, so the count must be 1 although two records are
    // stored.
    ASSERT_TRUE(CXmlSerializer::Deserialize(
        wrap("<record name=\"summary_table_column\"><composite>"
             "<record name=\"id\"><string>MAX</string></record>"
             "<record name=\"colour\"><string>red</string></record>"
             "</composite></record>"
             "<record name=\"other_column\"><composite><record name=\"id\"><string>X</string></record></composite>"
             "</record>"),
        read));
    ASSERT_EQ(1u, read.GetColumnCount()) << "a record of another tag is no column";
    EXPECT_EQ(CString("MAX"), read.GetColumn(0)->GetFieldId());
    EXPECT_TRUE(read.GetColumn(0)->NeedsImageIndex()) << "without the key the image can be chosen";
    EXPECT_EQ(0.0, read.GetColumn(0)->GetPreferredWidth()) << "without the key the width is automatic";
    EXPECT_EQ(0, read.GetColumn(0)->GetImageIndex());

    // Unknown names are passed over, but a known key with a value of another kind makes the whole
    // load return false. Here "ir_index" holds a string, while the column keeps its image index as
    // a number.
    EXPECT_FALSE(CXmlSerializer::Deserialize(
        wrap("<record name=\"summary_table_column\"><composite>"
             "<record name=\"ir_index\"><string>last</string></record></composite></record>"),
        read))
        << "a value of the wrong kind is an error";
}

// The order matters to the document tests below, which insert their own columns at 1 and 2 and so
// rely on the number staying first and the page being pushed to the end.
TEST(SummaryTableStructure, DefaultStructureIsTheNumberThenThePage)
{
    CRefcountPtr<CSummaryTableStructure> structure = CSummaryTableStructure::CreateDefault();
    EXPECT_EQ((std::vector<std::string>{"_SUMMARYTABLE_NUMBER", "_SUMMARYTABLE_PAGE_NUMBER"}), SummaryIds(*structure));
    for (const auto& column : structure->GetColumns())
    {
        EXPECT_EQ(CString("1"), column->GetSampleValue());
        EXPECT_DOUBLE_EQ(1.0, column->GetPreferredWidth());
        // The number and the page do not come from an image, so there is no image to choose for
        // them.
        EXPECT_FALSE(column->NeedsImageIndex());
    }
    EXPECT_EQ(CString("Number"), structure->GetColumn(0)->GetFullCaption());
    EXPECT_EQ(CString("Page"), structure->GetColumn(1)->GetFullCaption());
}

TEST(SummaryTableStructure, ColumnsAreInsertedRemovedAndMoved)
{
    CSummaryTableStructure s;
    for (const char* id : {"0", "1", "2", "3"})
        s.InsertColumn(s.GetColumnCount(), SummaryColumn(id));
    // The target is the place the column has after the move, counted without its old place. Moving
    // 0 to 2 turns 0,1,2,3 into 1,2,0,3, and moving 3 to 0 then gives 3,1,2,0.
    s.MoveColumn(0, 2);
    EXPECT_EQ((std::vector<std::string>{"1", "2", "0", "3"}), SummaryIds(s));
    s.MoveColumn(3, 0);
    EXPECT_EQ((std::vector<std::string>{"3", "1", "2", "0"}), SummaryIds(s));
    s.InsertColumn(1, SummaryColumn("new"));
    // Insertion treats a large index differently from the other edits: 99 in a list of five
    // appends the column, whereas removing or moving with an index out of range leaves the list as
    // it was.
    s.InsertColumn(99, SummaryColumn("end"));
    // A null column is ignored, so code that walks the columns does not meet an empty entry from
    // this call.
    s.InsertColumn(0, nullptr);
    EXPECT_EQ((std::vector<std::string>{"3", "new", "1", "2", "0", "end"}), SummaryIds(s));
    s.RemoveColumn(1);
    s.RemoveColumn(42);
    // Both ends of a move are checked: first a valid source with a target of 7 in a list of five,
    // then a source of 9 with a valid target.
    s.MoveColumn(0, 7);
    s.MoveColumn(9, 0);
    EXPECT_EQ((std::vector<std::string>{"3", "1", "2", "0", "end"}), SummaryIds(s)) << "indexes out of range do nothing";
}

// Matching decides which columns of an edited structure count as the old ones. It compares the
// field id, the field index and the image; the caption is left out, so a renamed column is still
// found.
TEST(SummaryTableStructure, FindColumnMatchesFieldIndexAndImageNotCaption)
{
    CSummaryTableStructure s;
    s.InsertColumn(0, SummaryColumn("MAX", 0, {e_ReportFieldIndexSpot, 1}, "Max"));
    s.InsertColumn(1, SummaryColumn("MAX", 0, {e_ReportFieldIndexSpot, 2}, "Max"));
    s.InsertColumn(2, SummaryColumn("MAX", -1, {e_ReportFieldIndexSpot, 2}, "Max"));
    // The id is written in lower case and the caption differs, yet column 1 is found. Column 0 has
    // the same id and image but belongs to spot 1, so the index must have been compared.
    EXPECT_EQ(1, s.FindColumn(*SummaryColumn("max", 0, {e_ReportFieldIndexSpot, 2}, "Renamed")));
    EXPECT_EQ(2, s.FindColumn(*SummaryColumn("MAX", -1, {e_ReportFieldIndexSpot, 2})));
    // Spot 1 exists for image 0 and image -1 exists for spot 2, but no column has both. A match on
    // just some of the parts would return 0 or 2 here.
    EXPECT_EQ(-1, s.FindColumn(*SummaryColumn("MAX", -1, {e_ReportFieldIndexSpot, 1}))) << "First is not Last";
    EXPECT_EQ(-1, s.FindColumn(*SummaryColumn("MIN", 0, {e_ReportFieldIndexSpot, 1})));
}

TEST(SummaryTableFieldScheme, CopiesTheSchemeAndAppendsTheSpecialGroup)
{
    CRefcountPtr<CReportFieldScheme> scheme(new CReportFieldScheme);
    CRefcountPtr<CReportFieldGroup> group(new CReportFieldGroup("Image", ""));
    CRefcountPtr<CReportFieldTraits> name(
        new CReportFieldTraits("_IMAGE_NAME", e_ReportFieldIndexImage, "", "", "", "Name", "", "a.irt", 3));
    group->AppendField(name);
    scheme->AppendGroup(group);
    scheme->AppendImageInfoField(name);

    // The result is a scheme of its own that shares the field objects: the lookup below returns
    // the very pointer that was put into the source scheme. Appending the special group must
    // therefore not change the source, which keeps its one group.
    CRefcountPtr<CSummaryTableFieldScheme> summary = CSummaryTableFieldScheme::Create(scheme);
    EXPECT_EQ(1u, scheme->GetGroups().size()) << "the document's scheme is left alone";
    ASSERT_EQ(2u, summary->GetGroups().size());
    EXPECT_EQ(summary->FindField("_IMAGE_NAME"), name.operator->());
    EXPECT_EQ(scheme->GetImageInfoFields(), summary->GetImageInfoFields());
    const CReportFieldGroup& special = *summary->GetGroups().back();
    EXPECT_EQ(CString("Special"), special.GetCaption());
    ASSERT_EQ(2u, special.GetFields().size());
    const CReportFieldTraits& number = *special.GetFields()[0];
    EXPECT_EQ(CString("_SUMMARYTABLE_NUMBER"), number.GetId());
    EXPECT_EQ(CString("Number of the image in the report. Corresponds to the row number in the summary table."),
              number.GetDescription());
    // The two special fields are filled by the table itself and not from an image, so the number
    // asks for no image index.
    EXPECT_FALSE(number.NeedsIrIndex());
    EXPECT_EQ(CString("_SUMMARYTABLE_PAGE_NUMBER"), special.GetFields()[1]->GetId());
    EXPECT_EQ(CString("Page number."), special.GetFields()[1]->GetDescription());
    // Without a source scheme there is still a usable result, holding just the special group.
    EXPECT_EQ(1u, CSummaryTableFieldScheme::Create(nullptr)->GetGroups().size());
}

// ---------------------------------------------------------------------------------------------
// Tables in documents

// The frames of a report: each with a range in the document and the values of its first and
// last image ("MAX" of spot 1, styled on the last image).
class SummaryFramesSource : public ISummaryTableDataSource, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The start is a character position in the document. Both collections may be null, which
    // stands for a frame without values; a collection that is present but empty lacks just the
    // value looked up in it.
    struct Frame
    {
        long start;
        CRefcountPtr<CReportFieldValueCollection> first, last;
    };

    // The count of data rows, without the header. With 0 the table falls back to a single row of
    // samples.
    long GetRowCount() override { return long(frames.size()); }
    // The row counts from 0 and is used as an index without a check, so the caller must stay below
    // GetRowCount. Both outputs are set even when the result is false, and a missing first
    // collection is what makes it false.
    bool GetRowValues(long row, CRefcountPtr<CReportFieldValueCollection>& first,
                      CRefcountPtr<CReportFieldValueCollection>& last) override
    {
        ++valueCalls;
        first = frames[size_t(row)].first;
        last = frames[size_t(row)].last;
        return first != nullptr;
    }
    // The range covers five characters from the start of the frame; its start is where the page
    // reference's bookmark must stand. Returning null imitates a frame that has no place in the
    // document.
    CComPtr<IDispatch> GetRowRange(long row) override
    {
        if (!withRanges)
            return nullptr;
        const long start = frames[size_t(row)].start;
        return wordcall::Object(document, wd::DocRange, {Arg(start), Arg(start + 5)});
    }

    std::vector<Frame> frames;
    // A plain pointer that holds no reference. SummaryDocument owns both the document and this
    // source, so it must outlive the tables that use the source.
    IDispatch* document = nullptr;
    bool withRanges = true;
    // Counts the fetches, so that a test can tell one fetch per frame from one fetch per column.
    int valueCalls = 0;
};

// A document whose frames stand on pages 2, 3 and 4, the table going to the end.
class SummaryDocument
{
public:
    // Failures are reported with EXPECT because the ASSERT macros return from the function, which
    // a constructor does not allow.
    SummaryDocument()
    {
        EXPECT_EQ(word::GetApplication(&application), S_OK);
        doc = wordcall::Object(wordcall::Object(application, wd::AppDocuments), wd::DocsAdd);
        // The positions of the breaks come from this text. "Title" and its paragraph mark fill 0
        // to 5, so the frames start at 6, 16 and 26; changing a word here means changing those
        // numbers too.
        wordcall::Put(Content(), wd::RangeText, Arg("Title\rFrame one\rFrame two\rFrame three\r"));
        // Breaks from the last frame up, so the earlier places stay.
        const long starts[] = {6, 16, 26};
        for (int i = 2; i >= 0; --i)
            wordcall::Method(wordcall::Object(doc, wd::DocRange, {Arg(starts[i]), Arg(starts[i])}), wd::RangeInsertBreak,
                             {Arg(7L)});
        source = new SummaryFramesSource;
        source->document = doc;
        // Each break adds one character ahead of the frames that follow it, and a frame begins
        // after its own break. So 6, 16 and 26 become 6+0+1 = 7, 16+1+1 = 18 and 26+2+1 = 29.
        for (int i = 0; i < 3; ++i)
            AddFrame(starts[i] + i + 1, i);
    }
    // Quits the application in the destructor's body, while the members still hold their
    // references. The result is ignored, since a destructor should not throw.
    ~SummaryDocument() { com::InvokeByDispid(application, wd::AppQuit, DISPATCH_METHOD, nullptr, 0, nullptr); }

    // The number counts from 0 and shows up in the texts plus one: number 0 gives "first 1" and
    // "last 1". The start is stored as it is, so it must already allow for the breaks in the
    // document.
    void AddFrame(long start, int number)
    {
        SummaryFramesSource::Frame frame{start, new CReportFieldValueCollection, new CReportFieldValueCollection};
        const std::string first = "first " + std::to_string(number + 1);
        const std::string last = "last " + std::to_string(number + 1);
        frame.first->AddFieldValue(0, "MAX", 1, "Max", first.c_str());
        CReportFieldValue styled("Max", last.c_str());
        styled.SetHasStyle(true);
        // Bold alternates between neighbouring frames: numbers 0 and 2 are bold, 1 is not. A style
        // that leaked from one row into the next would therefore be seen.
        styled.SetBold(number % 2 == 0);
        styled.SetColor(0x0000FF);
        frame.last->AddFieldValue(1, "MAX", 1, styled);
        source->frames.push_back(frame);
    }

    CComPtr<IDispatch> Content() { return wordcall::Object(doc, wd::DocContent); }
    // Collapses a newly fetched content range to its end, giving an empty range where a table can
    // be inserted after the last frame.
    CComPtr<IDispatch> End()
    {
        CComPtr<IDispatch> range = Content();
        wordcall::Method(range, wd::RangeCollapse, {Arg(0L)});
        return range;
    }
    // The structure: number, the maximum of spot 1 from the first and from the last image, page.
    static CRefcountPtr<CSummaryTableStructure> Structure()
    {
        // The default has the number at 0 and the page at 1. Inserting at 1 and then at 2 pushes
        // the page to 3, so the cells of a row read number, first, last, page.
        CRefcountPtr<CSummaryTableStructure> s = CSummaryTableStructure::CreateDefault();
        s->InsertColumn(1, SummaryColumn("MAX", 0, {e_ReportFieldIndexSpot, 1}, "first"));
        s->InsertColumn(2, SummaryColumn("MAX", -1, {e_ReportFieldIndexSpot, 1}, "last"));
        s->GetColumn(1)->SetCaptionPrefix("Spot");
        s->GetColumn(2)->SetCaptionPrefix("Spot");
        // The "last" column is left without a sample, so the sample row shows both a given value
        // and an empty cell.
        s->GetColumn(1)->SetSampleValue("12.5");
        return s;
    }

    // The texts of one row, as the user sees them.
    static std::vector<std::string> RowTexts(IDispatch* table, long row)
    {
        // Rows count from 1 in the word processor and from 0 in the vector. The checked access
        // turns a missing row into an exception instead of a read past the end.
        return test::ReadTableTexts(table).at(size_t(row - 1));
    }
    static long Rows(IDispatch* table) { return wordcall::Long(wordcall::Object(table, wd::TableRows), wd::RowsCount); }
    // The codes of the fields in a cell other than the table's record.
    static std::vector<std::string> CellFieldCodes(IDispatch* table, long row, long column)
    {
        // The table keeps its structure in an add-in field inside one of its cells. Such fields
        // are skipped by type, so the codes returned belong to the visible content.
        CComPtr<IDispatch> fields = wordcall::Object(test::TableCellRange(table, row, column), wd::RangeFields);
        std::vector<std::string> codes;
        for (long i = 1; i <= wordcall::Long(fields, wd::FieldsCount); ++i)
        {
            CComPtr<IDispatch> field = wordcall::Object(fields, wd::FieldsItem, {Arg(i)});
            if (wordcall::Long(field, wd::FieldType) != AddinFieldStorage::kAddinFieldType)
                codes.emplace_back(wordcall::Text(wordcall::Object(field, wd::FieldCode), wd::RangeText).Trim().GetString());
        }
        return codes;
    }
    CComPtr<IDispatch> Table(long index = 1)
    {
        return wordcall::Object(wordcall::Object(doc, wd::DocTables), wd::TablesItem, {Arg(index)});
    }

    CComPtr<IDispatch> application;
    CComPtr<IDispatch> doc;
    CRefcountPtr<SummaryFramesSource> source;
};

// The sample row takes its texts from the structure, so the source is not asked for values. The
// table is then opened again from the Word table alone, which shows that the structure was stored
// in it.
TEST(SummaryTable, WithoutFramesTheTableShowsTheHeaderAndOneSampleRow)
{
    SummaryDocument d;
    d.source->frames.clear();
    CRefcountPtr<CSummaryTable> table;
    CSummaryTable::Insert(d.End(), SummaryDocument::Structure(), d.source, table);
    ASSERT_TRUE(table);
    IDispatch* t = table->GetWordTable();
    EXPECT_EQ(2, SummaryDocument::Rows(t));
    EXPECT_EQ((std::vector<std::string>{"Number", "Spot s1 first", "Spot s1 last", "Page"}), SummaryDocument::RowTexts(t, 1));
    EXPECT_EQ((std::vector<std::string>{"1", "12.5", "", "1"}), SummaryDocument::RowTexts(t, 2));
    EXPECT_EQ(0, d.source->valueCalls);

    CRefcountPtr<CSummaryTable> found;
    ASSERT_TRUE(CSummaryTable::FromWordTable(t, found));
    ASSERT_TRUE(found->GetStructure());
    EXPECT_EQ(4u, found->GetStructure()->GetColumnCount()) << "the structure is read back from the table";
}

// Three frames give four rows with the header. Row n shows frame n-1, and its page is a reference
// to a bookmark, so the cell holds a field and not typed text.
TEST(SummaryTable, ThreeFramesGiveNumberedRowsValuesAndPageReferences)
{
    SummaryDocument d;
    // Clears the log before the table is inserted, so a line found at the end must come from this
    // insertion and not from an earlier test.
    CProgramLogger::ClearRecentLines();
    CRefcountPtr<CSummaryTable> table;
    CSummaryTable::Insert(d.End(), SummaryDocument::Structure(), d.source, table);
    IDispatch* t = table->GetWordTable();
    ASSERT_EQ(4, SummaryDocument::Rows(t));
    EXPECT_EQ(-1, wordcall::Long(wordcall::Object(wordcall::Object(t, wd::TableRows), wd::RowsFirst), wd::RowHeadingFormat))
        << "the header row repeats on every page";
    EXPECT_EQ(0L, test::TableUndoEntries(t)) << "nothing of the table is left to undo";
    EXPECT_EQ(CSummaryTableColumnLayout::kWidthAuto, wordcall::Long(t, wd::TablePreferredWidthType));
    // Two columns show values of a frame, so fetching for each column would give 6 calls instead
    // of 3.
    EXPECT_EQ(3, d.source->valueCalls) << "the values of a frame are fetched once for all its columns";
    EXPECT_EQ((std::vector<std::string>{"1", "first 1", "last 1", "2"}), SummaryDocument::RowTexts(t, 2));
    EXPECT_EQ((std::vector<std::string>{"2", "first 2", "last 2", "3"}), SummaryDocument::RowTexts(t, 3));
    EXPECT_EQ((std::vector<std::string>{"3", "first 3", "last 3", "4"}), SummaryDocument::RowTexts(t, 4));
    CComPtr<IDispatch> bookmarks = wordcall::Object(d.doc, wd::DocBookmarks);
    for (long row = 2; row <= 4; ++row)
    {
        // Bookmarks count from 1 and data starts in row 2, so row 2 belongs to "Section1" and to
        // frames[0].
        const std::string name = "Section" + std::to_string(row - 1);
        EXPECT_EQ((std::vector<std::string>{"PAGEREF " + name + " \\h"}), SummaryDocument::CellFieldCodes(t, row, 4));
        CComPtr<IDispatch> mark = wordcall::Object(bookmarks, wd::BookmarksItem, {Arg(name.c_str())});
        EXPECT_EQ(d.source->frames[size_t(row - 2)].start,
                  wordcall::Long(wordcall::Object(mark, wd::BookmarkRange), wd::RangeStart))
            << "the bookmark stands at the start of the frame's section";
    }

    // The last image's values carry their style into the cell; the first image's have none.
    const auto font = [&](long row, long column)
    {
        CComPtr<IDispatch> text = test::TableCellRange(t, row, column);
        // The range of a cell includes its end-of-cell mark. Leaving that out by one character
        // keeps the mark's formatting from mixing with that of the text.
        wordcall::Put(text, wd::RangeEnd, Arg(wordcall::Long(text, wd::RangeEnd) - 1));
        return wordcall::Object(text, wd::RangeFont);
    };
    // The word processor reports true as -1 here. Row 2 shows frame 0, which is bold; row 3 shows
    // frame 1, which is not; column 2 holds the unstyled value of the first image.
    EXPECT_EQ(-1, wordcall::Long(font(2, 3), wd::FontBold));
    EXPECT_EQ(0x0000FF, wordcall::Long(font(2, 3), wd::FontColor));
    EXPECT_EQ(0, wordcall::Long(font(3, 3), wd::FontBold));
    EXPECT_EQ(0, wordcall::Long(font(2, 2), wd::FontBold));

    bool logged = false;
    for (const auto& line : CProgramLogger::GetRecentLines())
        logged = logged || line.text.Find("Summary Table:") >= 0;
    EXPECT_TRUE(logged);
}

TEST(SummaryTable, RowsFollowTheFramesAndMissingValuesShowDashes)
{
    SummaryDocument d;
    CRefcountPtr<CSummaryTable> table;
    CSummaryTable::Insert(d.End(), SummaryDocument::Structure(), d.source, table);
    IDispatch* t = table->GetWordTable();

    // Makes the table shrink to two data rows and covers two kinds of gap: frame 1 has no
    // collections at all, while frame 0 has a last collection without "MAX". Both show "--", and
    // the numbers and pages stay filled.
    d.source->frames.pop_back();
    d.source->frames[1].first = nullptr; // a frame without values
    d.source->frames[1].last = nullptr;
    d.source->frames[0].last = new CReportFieldValueCollection;
    table->Refresh(d.source);
    EXPECT_EQ(0L, test::TableUndoEntries(t));
    ASSERT_EQ(3, SummaryDocument::Rows(t));
    EXPECT_EQ((std::vector<std::string>{"1", "first 1", "--", "2"}), SummaryDocument::RowTexts(t, 2));
    EXPECT_EQ((std::vector<std::string>{"2", "--", "--", "3"}), SummaryDocument::RowTexts(t, 3));

    // Grows the table again. The loop gives the third frame the start of the second, 18, so the
    // line after it sets the real place, 29, without which its page would read 3 and not 4.
    d.source->frames.clear();
    for (int i = 0; i < 3; ++i)
        d.AddFrame(d.source->frames.empty() ? 7 : 18, i);
    d.source->frames[2].start = 29;
    // The table as the next command finds it: its structure comes from its record.
    CRefcountPtr<CSummaryTable> found;
    ASSERT_TRUE(CSummaryTable::FromWordTable(t, found));
    found->Refresh(d.source);
    ASSERT_EQ(4, SummaryDocument::Rows(t));
    EXPECT_EQ((std::vector<std::string>{"3", "first 3", "last 3", "4"}), SummaryDocument::RowTexts(t, 4));
}

TEST(SummaryTable, EditsMadeInTheTableSurviveRefreshAndStructureChanges)
{
    SummaryDocument d;
    CRefcountPtr<CSummaryTable> table;
    CRefcountPtr<CSummaryTableStructure> structure = SummaryDocument::Structure();
    structure->GetColumn(1)->SetPreferredWidth(0);
    CSummaryTable::Insert(d.End(), structure, d.source, table);
    IDispatch* t = table->GetWordTable();
    CComPtr<IDispatch> columns = wordcall::Object(t, wd::TableColumns);
    // Columns count from 1 here and from 0 in the structure, so column(2) is the structure's
    // column 1, whose width was set to 0 above.
    const auto column = [&](long i) { return wordcall::Object(columns, wd::ColumnsItem, {Arg(i)}); };
    EXPECT_EQ(CSummaryTableColumnLayout::kWidthAuto, wordcall::Long(column(2), wd::ColumnPreferredWidthType))
        << "a width of 0 is automatic";
    EXPECT_EQ(CSummaryTableColumnLayout::kWidthPoints, wordcall::Long(column(1), wd::ColumnPreferredWidthType));

    // The user renames the third column's header and widens it.
    test::SetTableCellText(t, 1, 3, "Hottest");
    wordcall::Put(column(3), wd::ColumnPreferredWidthType, Arg(3L));
    wordcall::Put(column(3), wd::ColumnPreferredWidth, Arg(90L));
    // The plan combines the current table with the wanted structure. Entry 2 is the "last" column;
    // its caption and width come from what the user did in the table, not from the structure
    // passed in.
    const auto plannedWidth = [&] { return table->PlanColumns(table->GetStructure(), *structure)[2]; };
    EXPECT_EQ(CString("Hottest"), plannedWidth().caption);
    EXPECT_FLOAT_EQ(90.f, plannedWidth().width);

    CRefcountPtr<CSummaryTable> found;
    ASSERT_TRUE(CSummaryTable::FromWordTable(t, found));
    found->Refresh(d.source);
    EXPECT_EQ("Hottest", SummaryDocument::RowTexts(t, 1)[2]);

    // An edited structure: a new column before the page; the kept ones keep the user's header,
    // the table the width the user gave it.
    wordcall::Put(t, wd::TablePreferredWidthType, Arg(3L));
    wordcall::Put(t, wd::TablePreferredWidth, Arg(400L));
    // Works on a clone and passes it to Update, so that the table can compare its old structure
    // with the new one. Inserting "MIN" at 3 and removing 1 leaves number, last, MIN, page.
    CRefcountPtr<CSummaryTableStructure> edited = found->GetStructure()->Clone();
    edited->InsertColumn(3, SummaryColumn("MIN", 0, {}, "Min"));
    edited->RemoveColumn(1);
    found->Update(edited, d.source);
    // "Hottest" has moved from the third column to the second, so a header follows its matched
    // column and not its position. "Min" is new and takes its caption from the structure; the
    // source has no value for it, hence "--".
    EXPECT_EQ((std::vector<std::string>{"Number", "Hottest", "Min", "Page"}), SummaryDocument::RowTexts(t, 1));
    EXPECT_EQ((std::vector<std::string>{"1", "last 1", "--", "2"}), SummaryDocument::RowTexts(t, 2));
    EXPECT_NE(edited.operator->(), found->GetStructure()) << "the table keeps its own copy";
    EXPECT_EQ(3, wordcall::Long(t, wd::TablePreferredWidthType));
    // The width is read as a raw variant because its type is checked too. A float in a variant
    // owns no memory, so nothing has to be cleared afterwards.
    VARIANT width;
    VariantInit(&width);
    wordcall::Invoke(t, wd::TablePreferredWidth, DISPATCH_PROPERTYGET, {}, &width);
    ASSERT_EQ(VT_R4, width.vt);
    EXPECT_FLOAT_EQ(400.f, width.fltVal);

    // A column added by hand breaks the link: every header comes from the structure again.
    wordcall::Method(columns, wd::ColumnsAdd, {Arg::Missing()});
    found->Update(SummaryDocument::Structure(), d.source);
    EXPECT_EQ((std::vector<std::string>{"Number", "Spot s1 first", "Spot s1 last", "Page"}), SummaryDocument::RowTexts(t, 1));
}

TEST(SummaryTable, StoredStructuresThatDoNotFitTheTableRenderWhatFits)
{
    SummaryDocument d;
    CRefcountPtr<CSummaryTable> table;
    CSummaryTable::Insert(d.End(), SummaryDocument::Structure(), d.source, table);
    IDispatch* t = table->GetWordTable();
    // A column added by hand stays, its cells emptied; a structure of no columns keeps one.
    wordcall::Method(wordcall::Object(t, wd::TableColumns), wd::ColumnsAdd, {Arg::Missing()});
    // Text typed into the extra column is lost on refresh: the column stays, but no column of the
    // structure describes it, so its cell must come out empty.
    test::SetTableCellText(t, 2, 5, "typed");
    CRefcountPtr<CSummaryTable> found;
    ASSERT_TRUE(CSummaryTable::FromWordTable(t, found));
    found->Refresh(d.source);
    EXPECT_EQ((std::vector<std::string>{"1", "first 1", "last 1", "2", ""}), SummaryDocument::RowTexts(t, 2));

    // A table cannot exist without columns, so one empty column remains, and the rows still follow
    // the three frames. The stored record nevertheless has no columns, which the count read back
    // below confirms.
    found->Update(new CSummaryTableStructure, d.source);
    EXPECT_EQ(1, wordcall::Long(wordcall::Object(t, wd::TableColumns), wd::ColumnsCount));
    EXPECT_EQ(4, SummaryDocument::Rows(t));
    EXPECT_EQ((std::vector<std::string>{""}), SummaryDocument::RowTexts(t, 3));
    ASSERT_TRUE(CSummaryTable::FromWordTable(t, found));
    EXPECT_EQ(0u, found->GetStructure()->GetColumnCount());
}

// Cells of a row are filled from left to right, and the page is the one that needs the range. The
// error therefore leaves a half-filled table: number and values are there, the page is empty.
TEST(SummaryTable, AFrameWithoutARangeEndsTheUpdateWithAnError)
{
    SummaryDocument d;
    d.source->withRanges = false;
    CRefcountPtr<CSummaryTable> table;
    try
    {
        CSummaryTable::Insert(d.End(), SummaryDocument::Structure(), d.source, table);
        FAIL() << "no error";
    }
    catch (const _com_error& e)
    {
        EXPECT_EQ(E_POINTER, e.Error());
    }
    // The caller can reach the table even though the insertion threw, and here uses the handle to
    // look at what was written before the error.
    ASSERT_TRUE(table) << "the handle is handed out before the table is filled";
    EXPECT_EQ((std::vector<std::string>{"1", "first 1", "last 1", ""}), SummaryDocument::RowTexts(table->GetWordTable(), 2));
}

// Notes the tables in the order of the traversal and ends it at a chosen one. Returning false
// stops the walk; a stopAt of 0 lets it run to the end, because the count is at least 1 when it is
// compared.
class SummaryTableCounter : public ISummaryTableOperation
{
public:
    explicit SummaryTableCounter(int stopAt) : m_stopAt(stopAt) {}
    bool Apply(CSummaryTable* table) override
    {
        tables.emplace_back(table->GetWordTable());
        return int(tables.size()) != m_stopAt;
    }
    std::vector<CComPtr<IDispatch>> tables;

private:
    int m_stopAt;
};

TEST(SummaryTable, TraversalFindsNestedTablesButNotTheirOuterTable)
{
    SummaryDocument d;
    d.source->frames.clear();
    CRefcountPtr<CSummaryTable> first, nested;
    CSummaryTable::Insert(d.End(), CSummaryTableStructure::CreateDefault(), d.source, first);
    // An outer table with a record of its own and a summary table inside a cell.
    wordcall::Method(d.Content(), wd::RangeInsertAfter, {Arg("\rgap\r")});
    CComPtr<IDispatch> outer = wordcall::Object(wordcall::Object(d.doc, wd::DocTables), wd::TablesAdd,
                                                {Arg(d.End().p), Arg(2L), Arg(2L)});
    // The outer table gets a record under the same name as a real summary table, so the record
    // alone cannot decide. It must still be refused, while the table in its cell is found.
    AddinFieldStorage::WriteTableAddinField(outer, CSummaryTable::kRecordName, *CSummaryTableStructure::CreateDefault(), 1);
    CComPtr<IDispatch> inCell = test::TableCellRange(outer, 1, 1);
    CSummaryTable::Insert(inCell, CSummaryTableStructure::CreateDefault(), d.source, nested);
    CRefcountPtr<CSummaryTable> none;
    EXPECT_FALSE(CSummaryTable::FromWordTable(outer, none));

    SummaryTableCounter all(0);
    // True means the walk was not stopped. The order is that of the document: the table at the top
    // level first, then the nested one, which has nesting level 2.
    EXPECT_TRUE(ApplyToSummaryTables(d.Content(), all));
    ASSERT_EQ(2u, all.tables.size());
    EXPECT_EQ(2, wordcall::Long(nested->GetWordTable(), wd::TableNestingLevel));
    EXPECT_EQ(2, wordcall::Long(all.tables[1], wd::TableNestingLevel));
    SummaryTableCounter stopped(1);
    EXPECT_FALSE(ApplyToSummaryTables(d.Content(), stopped));
    EXPECT_EQ(1u, stopped.tables.size());

    // The update operation refreshes every table from its source.
    d.AddFrame(7, 0);
    CSummaryTableUpdateValuesOperation update(d.source);
    EXPECT_TRUE(ApplyToSummaryTables(d.Content(), update));
    EXPECT_EQ((std::vector<std::string>{"1", "2"}), SummaryDocument::RowTexts(first->GetWordTable(), 2));
}

// The saved report as another word processor lays it out: the page references show the pages on
// which the frames begin, and the page with the table goes to the gallery.
TEST(SummaryTable, AnotherWordProcessorShowsThePagesOfTheFrames)
{
    SummaryDocument d;
    CRefcountPtr<CSummaryTable> table;
    CSummaryTable::Insert(d.End(), SummaryDocument::Structure(), d.source, table);
    test::TempDir folder;
    wordcall::Method(d.doc, wd::DocSaveAs,
                     {Arg(folder.File("summary.docx").c_str()), Arg(long(word::kFormatXmlDocument))});
    // The tools are checked after the table has been built and saved, so that part still runs on a
    // machine without them; the rest is then skipped and not failed.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0 ||
        std::system("command -v pdftoppm >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice (soffice) or poppler-utils is not installed";
    const std::string dir = folder.Path();
    // The converter gets a user profile inside the temporary folder, so it does not depend on the
    // user's settings or clash with an instance already running. The time limit keeps a hanging
    // conversion from blocking the test run.
    const std::string convert = "cd '" + dir + "' && timeout 300 soffice -env:UserInstallation=file://" + dir +
                                "/profile --headless --convert-to pdf --outdir '" + dir +
                                "' summary.docx >convert.log 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    // The table was inserted after the third frame, which begins on page 4, so that page alone is
    // extracted. The layout option keeps the cells of a row on one line, which the patterns below
    // need.
    ASSERT_EQ(std::system(("pdftotext -f 4 -l 4 -layout '" + dir + "/summary.pdf' '" + dir + "/page4.txt'").c_str()), 0);
    std::ifstream in(dir + "/page4.txt");
    std::stringstream text;
    text << in.rdbuf();
    // Each data row: its number, the two values and the page of its frame.
    for (const char* row : {"1 +first 1 +last 1 +2", "2 +first 2 +last 2 +3", "3 +first 3 +last 3 +4"})
        EXPECT_TRUE(std::regex_search(text.str(), std::regex(row))) << row << " in\n" << text.str();
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    const std::string page = std::string(QUARNET_GALLERY_DIR) + "/summary-table-page";
    // With the single-file option the picture's name gets just ".png" and no page number, which is
    // the name looked for below.
    ASSERT_EQ(std::system(("pdftoppm -png -r 60 -f 4 -l 4 -singlefile '" + dir + "/summary.pdf' '" + page + "'").c_str()),
              0);
    EXPECT_TRUE(std::filesystem::exists(page + ".png"));
}
} // namespace
} // namespace quarnet
