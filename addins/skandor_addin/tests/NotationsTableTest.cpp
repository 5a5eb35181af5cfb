// Notations tables in a real document: what insert and update write from notation data, the
// sample and the empty row, header rows kept above the record's row, the comments row merged or
// given back as two cells, the walk over nested tables with the fill filter, and the structure
// record read back as it was stored.
#include "skandor_addin/content/NotationsTable.h"

#include "CommandTestSupport.h"
#include "TableTestSupport.h"

#include "basalt/Stream.h"
#include "com/ComError.h"
#include "skandor_logic/ReportFieldValues.h"
#include "skandor_logic/XmlSerializer.h"

#include <gtest/gtest.h>

namespace quarnet
{
namespace
{
using test::ReadTableTexts;
using test::ReportWord;
using test::TableTexts;
using test::TableUndoEntries;

// Builds the structure record that the tests store, pass to an insert or update, and compare with:
// the image index the table belongs to and whether its comments row is shown.
CNotationsTableStructure NotationsStructure(int irIndex, bool showComments)
{
    CNotationsTableStructure structure;
    structure.m_irIndex = irIndex;
    structure.m_showComments = showComments;
    return structure;
}

// Inserts at position 6 of the tests' text "Before\rAfter", which is the end of the first
// paragraph: the six letters take positions 0 to 5. Data may be null. It is passed as a raw
// pointer, so the caller holds the reference while the call runs. The result stays empty if the
// insert hands no table back, so callers that need one check it first.
CRefcountPtr<CNotationsTable> InsertNotations(ReportWord& word, const CNotationsTableStructure& structure,
                                              const CNotationsTableData* data, bool sample)
{
    CRefcountPtr<CNotationsTable> table;
    CNotationsTable::Insert(word.Range(6, 6), structure, data, sample, table);
    return table;
}

// Records every table it is given; stops the walk after stopAfter tables (never for 0).
class NotationsTableRecorder : public INotationsTableOperation
{
public:
    explicit NotationsTableRecorder(int stopAfter = 0) : m_stopAfter(stopAfter) {}
    // The return value steers the walk: nonzero goes on to the next table, 0 stops it. The table
    // is recorded before the check, so with a limit of 1 the first call stores its index, finds 1
    // < 1 false and returns 0.
    int Apply(CNotationsTable* table) override
    {
        seen.push_back(table->GetStructure().m_irIndex);
        return m_stopAfter == 0 || static_cast<int>(seen.size()) < m_stopAfter;
    }
    // Image indexes in the order of the visits, so a test can check the order of the walk as well
    // as which tables it reached.
    std::vector<int> seen;

private:
    int m_stopAfter;
};
} // namespace

// Each case inserts one table into a document of its own and compares all its cell texts. An
// expected row with one text is a merged row; a row of two empty texts is the empty row, which
// keeps its two cells.
TEST(NotationsTable, InsertWritesTheSampleTheEmptyRowOrTheImagesNotations)
{
    // The images cover the shapes a rendering can take: image 0 has items and comments, image 1
    // items only, image 2 comments only. Image 3 is asked for by no case; its "Switch" must not
    // turn up in another image's table.
    CRefcountPtr<CNotationsTableData> data(new CNotationsTableData);
    data->Add(0, "Object", std::vector<CString>{"Transformer", "Phase 2"});
    data->Add(0, "Load", "80 %");
    data->SetComments(0, "Notes", {"Hot joint", "Check again"});
    data->Add(1, "Object", "Cable");
    data->SetComments(2, "Notes", {"Only a comment"});
    data->Add(3, "Object", "Switch");

    const struct
    {
        const char* what;
        CNotationsTableStructure structure;
        // Not owned: the reference held by the local data pointer above keeps the object alive for
        // all cases. Null stands for no data at all, which differs from data that lacks the image.
        const CNotationsTableData* data;
        bool sample;
        TableTexts expected;
    } cases[] = {
        {"sample with comments",
         NotationsStructure(0, true),
         nullptr,
         true,
         {{"Category 1", "Value 1"}, {"Category 2", "Value 2"}, {"Category 3", "Value 3"}, {"Comments"}}},
        {"sample without comments",
         NotationsStructure(0, false),
         nullptr,
         true,
         {{"Category 1", "Value 1"}, {"Category 2", "Value 2"}, {"Category 3", "Value 3"}}},
        {"no data, no sample", NotationsStructure(0, true), nullptr, false, {{"", ""}}},
        {"an image the data lacks, with the sample",
         NotationsStructure(7, false),
         data,
         true,
         {{"Category 1", "Value 1"}, {"Category 2", "Value 2"}, {"Category 3", "Value 3"}}},
        {"several values on lines, comments merged",
         NotationsStructure(0, true),
         data,
         true,
         {{"Object", "Transformer\nPhase 2"}, {"Load", "80 %"}, {"Notes:\nHot joint\nCheck again"}}},
        {"comments switched off", NotationsStructure(0, false), data, false, {{"Object", "Transformer\nPhase 2"}, {"Load", "80 %"}}},
        {"no comment lines: no comments row", NotationsStructure(1, true), data, false, {{"Object", "Cable"}}},
        {"comments only: one row of one column", NotationsStructure(2, true), data, false, {{"Notes:\nOnly a comment"}}},
        {"comments only, switched off: the empty row", NotationsStructure(2, false), data, true, {{"", ""}}},
    };
    for (const auto& c : cases)
    {
        // A fresh document for each case, so that position 6 is the same place every time and no
        // earlier table is in the way.
        ReportWord word;
        word.Open("Before\rAfter");
        CRefcountPtr<CNotationsTable> table = InsertNotations(word, c.structure, c.data, c.sample);
        // A fatal check, because the lines below dereference the table. It ends the whole test, so
        // later cases do not run after a failure here.
        ASSERT_TRUE(table) << c.what;
        EXPECT_EQ(c.expected, ReadTableTexts(table->GetWordTable())) << c.what;
        EXPECT_EQ(0L, TableUndoEntries(table->GetWordTable())) << c.what;
        // Field rows count from 0, while the cell helpers count from 1: an inserted table has no
        // header row, so its record sits in row 0, the first one.
        EXPECT_EQ(0L, table->GetFieldRow()) << c.what;

        // The table is recognised with the structure it was given.
        CRefcountPtr<CNotationsTable> found;
        ASSERT_TRUE(CNotationsTable::FromWordTable(table->GetWordTable(), found)) << c.what;
        EXPECT_EQ(c.structure.m_irIndex, found->GetStructure().m_irIndex) << c.what;
        EXPECT_EQ(c.structure.m_showComments, found->GetStructure().m_showComments) << c.what;
        EXPECT_EQ(0L, found->GetFieldRow()) << c.what;
    }
}

TEST(NotationsTable, FormattedValuesAndCommentsHaveNoLineFeedAtTheirEnds)
{
    CString name, text;
    // The return value is the number of lines in the text: two line feeds separate three values,
    // and a single value such as "80 %" gives 1.
    EXPECT_EQ(3, FormatNotationValues({"Spot", "1\n2\n3"}, name, text));
    EXPECT_EQ(CString("Spot"), name);
    EXPECT_EQ(CString("1\n2\n3"), text);
    EXPECT_EQ(1, FormatNotationValues({"Load", "80 %"}, name, text));

    NotationsTableOneImageData image;
    image.commentsCaption = "Notes";
    // With a caption but no comments the text ends at the colon. The line feed goes in front of
    // each comment, not after it, so two comments give "Notes:\na\nb" with nothing trailing.
    EXPECT_EQ(CString("Notes:"), FormatNotationComments(image));
    image.comments = {"a", "b"};
    EXPECT_EQ(CString("Notes:\na\nb"), FormatNotationComments(image));

    CTableTextGrid grid;
    // Setting one cell grows the grid to reach it: text at row 2, column 3 gives 2 rows and 3
    // columns.
    grid.SetText(2, 3, "x");
    EXPECT_EQ(2L, grid.GetRowCount());
    EXPECT_EQ(3L, grid.GetColumnCount());
    // A cell inside the grid that was never set reads as a null pointer, not as an empty string,
    // so callers must check before they dereference.
    EXPECT_EQ(nullptr, grid.GetText(1, 1));
    EXPECT_EQ(CString("x"), *grid.GetText(2, 3));
    // Rows and columns count from 1. One index below 1 is enough for a refusal, which is why 0 is
    // tried in each place separately.
    for (const auto& [row, column] : std::vector<std::pair<long, long>>{{0, 1}, {1, 0}, {-1, -1}})
    {
        try
        {
            // Must throw; the next line is reached only if the grid accepted the index, and
            // reports that as a failure.
            grid.SetText(row, column, "y");
            ADD_FAILURE() << row << "," << column;
        }
        catch (const _com_error& e)
        {
            EXPECT_EQ(E_INVALIDARG, e.Error());
        }
    }
}

// Rows above the record's row are the user's: an update renders from the record's row on, adds
// and removes rows below it only, and leaves the undo list empty.
TEST(NotationsTable, AnUpdateKeepsTheRowsAboveTheRecordsRow)
{
    ReportWord word;
    word.Open("Before\rAfter");
    CComPtr<IDispatch> wordTable = word.AddTable(word.Range(6, 6), 3, 2);
    test::SetTableCellText(wordTable, 1, 1, "Notations");
    test::SetTableCellText(wordTable, 1, 2, "of the image");
    // The last argument is the record's row counted from 0, so 1 means the second row. That leaves
    // the first row, filled just above, as the user's header and the second and third rows for the
    // rendering.
    AddinFieldStorage::WriteTableAddinField(wordTable, CNotationsTable::kRecordName, NotationsStructure(1, true), 1);

    CRefcountPtr<CNotationsTable> table;
    ASSERT_TRUE(CNotationsTable::FromWordTable(wordTable, table));
    EXPECT_EQ(1L, table->GetFieldRow());
    EXPECT_EQ(1, table->GetStructure().m_irIndex);

    CRefcountPtr<CNotationsTableData> data(new CNotationsTableData);
    data->Add(1, "Object", "Cable");
    data->Add(1, "Load", "40 %");
    data->Add(1, "Ambient", "21 °C");
    data->SetComments(1, "Notes", {"Dry"});
    // Fill takes the image index and the comments switch from the stored structure, here image 1
    // with comments on. Three items and the comments row need four rows below the header, so the
    // table grows from three rows to five.
    table->Fill(data, false);
    EXPECT_EQ((TableTexts{{"Notations", "of the image"},
                          {"Object", "Cable"},
                          {"Load", "40 %"},
                          {"Ambient", "21 °C"},
                          {"Notes:\nDry"}}),
              ReadTableTexts(wordTable));
    EXPECT_EQ(0L, TableUndoEntries(wordTable));

    // Cleared without the sample: the header row and one empty row; the record stays in its row.
    table->Clear(false);
    EXPECT_EQ((TableTexts{{"Notations", "of the image"}, {"", ""}}), ReadTableTexts(wordTable));
    CRefcountPtr<CNotationsTable> again;
    // Reading the table afresh shows that the record itself survived the removal of rows, not just
    // the state held in the first object.
    ASSERT_TRUE(CNotationsTable::FromWordTable(wordTable, again));
    EXPECT_EQ(1L, again->GetFieldRow());

    // An edited structure is stored and adopted.
    table->Update(NotationsStructure(4, false), nullptr, true);
    // Both copies of the structure have to change: the one held by this object, checked here, and
    // the one stored in the document, checked through a second lookup below. With null data and
    // the sample requested, the three sample rows follow, without a comments row because the new
    // structure switches it off.
    EXPECT_EQ(4, table->GetStructure().m_irIndex);
    EXPECT_FALSE(table->GetStructure().m_showComments);
    ASSERT_TRUE(CNotationsTable::FromWordTable(wordTable, again));
    EXPECT_EQ(4, again->GetStructure().m_irIndex);
    EXPECT_FALSE(again->GetStructure().m_showComments);
    EXPECT_EQ((TableTexts{{"Notations", "of the image"},
                          {"Category 1", "Value 1"},
                          {"Category 2", "Value 2"},
                          {"Category 3", "Value 3"}}),
              ReadTableTexts(wordTable));
}

// A merged comments row of an earlier rendering gives way to a row of two cells: split when it
// is the only row, else replaced, also when it was the only row below a header row; rows added
// in its shape get two cells too.
TEST(NotationsTable, AnOldCommentsRowBecomesATwoCellRow)
{
    CRefcountPtr<CNotationsTableData> commentsOnly(new CNotationsTableData);
    commentsOnly->SetComments(0, "Notes", {"Wet"});
    CRefcountPtr<CNotationsTableData> oneItem(new CNotationsTableData);
    oneItem->Add(0, "Object", "Motor");
    CRefcountPtr<CNotationsTableData> threeItems(new CNotationsTableData);
    for (const char* name : {"A", "B", "C"})
        threeItems->Add(0, name, CString(name) + "1");
    // Filter has to hand back a separate object: the comments added to it next must not reach
    // threeItems, which a case below expects to render without a comments row.
    CRefcountPtr<CNotationsTableData> threeWithComments = threeItems->Filter(0, -1);
    threeWithComments->SetComments(0, "Notes", {"Wet"});
    CRefcountPtr<CNotationsTableData> twoItems(new CNotationsTableData);
    twoItems->Add(0, "Object", "Motor");
    twoItems->Add(0, "Load", "60 %");
    twoItems->SetComments(0, "Notes", {"Wet"});

    const struct
    {
        const char* what;
        bool header;
        // Data of the first rendering, which must end in a merged comments row; the second set is
        // what the update then renders over it.
        const CNotationsTableData* first;
        const CNotationsTableData* second;
        TableTexts expected;
    } cases[] = {
        {"only row, split", false, commentsOnly, oneItem, {{"Object", "Motor"}}},
        {"below a header row", true, commentsOnly, oneItem, {{"Head", "er"}, {"Object", "Motor"}}},
        {"last of several", false, twoItems, oneItem, {{"Object", "Motor"}}},
        {"several below a header", true, twoItems, oneItem, {{"Head", "er"}, {"Object", "Motor"}}},
        // Rows added to a table whose last row was merged are two-cell rows.
        {"grown, comments off", false, commentsOnly, threeItems, {{"A", "A1"}, {"B", "B1"}, {"C", "C1"}}},
        {"grown, comments on", true, twoItems, threeWithComments, {{"Head", "er"}, {"A", "A1"}, {"B", "B1"}, {"C", "C1"}, {"Notes:\nWet"}}},
    };
    for (const auto& c : cases)
    {
        ReportWord word;
        word.Open("Before\rAfter");
        CRefcountPtr<CNotationsTable> table;
        if (c.header)
        {
            CComPtr<IDispatch> wordTable = word.AddTable(word.Range(6, 6), 2, 2);
            test::SetTableCellText(wordTable, 1, 1, "Head");
            test::SetTableCellText(wordTable, 1, 2, "er");
            // The record goes into the second row, counted as 1 from 0, so "Head" and "er" lie
            // above it and must come through both renderings unchanged.
            AddinFieldStorage::WriteTableAddinField(wordTable, CNotationsTable::kRecordName,
                                                    NotationsStructure(0, true), 1);
            ASSERT_TRUE(CNotationsTable::FromWordTable(wordTable, table)) << c.what;
            table->Fill(c.first, false);
        }
        else
            table = InsertNotations(word, NotationsStructure(0, true), c.first, false);
        const TableTexts before = ReadTableTexts(table->GetWordTable());
        // Guards the premise of the case: if the first rendering did not end in a merged row, the
        // update would have nothing to turn back and the check after it would prove nothing.
        ASSERT_EQ(1u, before.back().size()) << c.what << ": the comments row is one cell";

        // The structure keeps comments switched on in every case. Where no comments row is
        // expected, that is because the second data holds no comments.
        table->Update(NotationsStructure(0, true), c.second, false);
        // Only the comments row of the new rendering is a single cell.
        EXPECT_EQ(c.expected, ReadTableTexts(table->GetWordTable())) << c.what;
        CRefcountPtr<CNotationsTable> found;
        // The record must outlive the update even where the merged row was the one carrying it, as
        // in the cases that start from comments only.
        EXPECT_TRUE(CNotationsTable::FromWordTable(table->GetWordTable(), found)) << c.what;
    }
}

// The walk finds tables nested in others and never takes a table holding a nested one for a
// notations table; the fill operation fills the tables of its image, or all for -1.
TEST(NotationsTable, TheWalkFindsNestedTablesAndFillsTheTablesOfItsImage)
{
    ReportWord word;
    word.Open("Before\rAfter");
    CComPtr<IDispatch> outer = word.AddTable(word.Range(0, 0), 2, 2);
    // The outer table gets a valid record on purpose. Its index 9 is used nowhere else, so it
    // would stand out in the recorded list if the walk took this table for a notations table.
    AddinFieldStorage::WriteTableAddinField(outer, CNotationsTable::kRecordName, NotationsStructure(9, true), 0);
    CComPtr<IDispatch> inner = word.AddTable(test::TableCellRange(outer, 2, 2), 1, 2);
    AddinFieldStorage::WriteTableAddinField(inner, CNotationsTable::kRecordName, NotationsStructure(1, false), 0);
    // Taken after the nested table is in place, since that table lengthens the outer one and moves
    // its end.
    const long end = ReportWord::TableEnd(outer);
    CRefcountPtr<CNotationsTable> second;
    CNotationsTable::Insert(word.Range(end + 1, end + 1), NotationsStructure(0, false), nullptr, false, second);

    CRefcountPtr<CNotationsTable> none;
    // Refused despite the record written above, because the table holds a nested one; the output
    // pointer is left empty.
    EXPECT_FALSE(CNotationsTable::FromWordTable(outer, none));
    EXPECT_FALSE(none);

    CComPtr<IDispatch> content = wordcall::Object(word.document, word::dispid::DocContent);
    NotationsTableRecorder all;
    // A walk that runs to its end returns 1. The nested table (image 1) comes before the one that
    // follows the outer table (image 0), so the order is that of the document.
    EXPECT_EQ(1, ApplyToNotationsTables(content, all));
    EXPECT_EQ((std::vector<int>{1, 0}), all.seen);
    NotationsTableRecorder first(1);
    // The 0 returned by the operation is passed on as the result of the walk, and the second table
    // is not visited.
    EXPECT_EQ(0, ApplyToNotationsTables(content, first));
    EXPECT_EQ((std::vector<int>{1}), first.seen);

    CRefcountPtr<CNotationsTableData> data(new CNotationsTableData);
    data->Add(0, "Object", "Image 0");
    data->Add(1, "Object", "Image 1");
    CNotationsTableFillOperation fillOne(1, data, false);
    // A table of another image is passed over without ending the walk: the result is still 1, and
    // the table of image 0 keeps its empty row.
    EXPECT_EQ(1, ApplyToNotationsTables(content, fillOne));
    EXPECT_EQ((TableTexts{{"Object", "Image 1"}}), ReadTableTexts(inner));
    EXPECT_EQ((TableTexts{{"", ""}}), ReadTableTexts(second->GetWordTable()));

    // With -1 each table is still filled from its own stored index, so the second table gets
    // "Image 0" and not the data of the nested one.
    CNotationsTableFillOperation fillAll(-1, data, false);
    EXPECT_EQ(1, ApplyToNotationsTables(content, fillAll));
    EXPECT_EQ((TableTexts{{"Object", "Image 0"}}), ReadTableTexts(second->GetWordTable()));

    CNotationsTableClearOperation clear(true);
    EXPECT_EQ(1, ApplyToNotationsTables(content, clear));
    // Three sample rows and no fourth, because both tables were stored with comments switched off.
    EXPECT_EQ(3u, ReadTableTexts(inner).size());
    EXPECT_EQ(3u, ReadTableTexts(second->GetWordTable()).size());
}

// Works on the serialized text alone, without a document: one round trip, then hand-written
// records with missing, unknown and mistyped keys.
TEST(NotationsTable, TheStructureRecordReadsBackSkipsUnknownKeysAndRefusesMistypedValues)
{
    const CString written = CXmlSerializer::Serialize(NotationsStructure(3, false));
    // Starts with values that differ from the written ones in both fields, so a read that left a
    // field untouched would be noticed.
    CNotationsTableStructure read = NotationsStructure(8, true);
    ASSERT_TRUE(CXmlSerializer::Deserialize(written, read));
    EXPECT_EQ(3, read.m_irIndex);
    EXPECT_FALSE(read.m_showComments);

    // Wraps the given keys in the envelope of a structure record, so that each case below spells
    // out only the keys it is about.
    const auto record = [](const char* inner)
    {
        return CString((std::string("<skandor><record name=\"notations_table_structure\"><composite>") + inner +
                        "</composite></record></skandor>")
                           .c_str());
    };
    // Missing keys take their defaults, whatever the object held; unknown ones are skipped.
    read = NotationsStructure(8, false);
    ASSERT_TRUE(CXmlSerializer::Deserialize(
        record("<record name=\"colour\"><string>red</string></record><record name=\"ir_index\"><int>2</int></record>"),
        read));
    EXPECT_EQ(2, read.m_irIndex);
    // The object held false before the read and the record has no key for the switch, so true can
    // only be the default.
    EXPECT_TRUE(read.m_showComments);

    // The index must be stored as an int element; a string in its place makes the whole read fail
    // instead of falling back to the default.
    EXPECT_FALSE(CXmlSerializer::Deserialize(record("<record name=\"ir_index\"><string>two</string></record>"), read));
    // Missing keys are allowed, so the empty composite is no reason to refuse; the record name,
    // which belongs to another kind of structure, is.
    EXPECT_FALSE(CXmlSerializer::Deserialize(
        CString("<skandor><record name=\"report_table_structure\"><composite/></record></skandor>"), read));
}
} // namespace quarnet
