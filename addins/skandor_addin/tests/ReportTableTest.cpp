// Report tables in a real document: sample, empty and data rows, the ordering of indexed values
// of fields that share a prefix, formula values over data values, the styled value cell, header
// rows and a user's third column, a table that cannot be worked row by row, the walk over nested
// tables, the structure records with their editing operations, and a page of the add-in's tables
// as another word processor shows it.
#include "skandor_addin/content/ReportTable.h"

#include "skandor_addin/content/NotationsTable.h"
#include "skandor_addin/content/SummaryTable.h"
#include "skandor_addin/content/SummaryTableStructure.h"
#include "skandor_addin/word/ReportSection.h"
#include "skandor_addin/word/ReportSummaryTableDataSource.h"

#include "CommandTestSupport.h"
#include "TableTestSupport.h"

#include "skandor_logic/ReportFieldScheme.h"
#include "skandor_logic/ReportFieldValues.h"
#include "skandor_logic/XmlSerializer.h"
#include "testsupport/OfficeReadBack.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <regex>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>

namespace quarnet
{
namespace
{
using test::ReadTableTexts;
using test::ReportWord;
using test::TableTexts;
using test::TableUndoEntries;

// The index names the image whose values the table shows: when the table is filled from data,
// values added under another image index are passed over.
CReportTableStructure ReportStructure(int irIndex, std::vector<CReportTableRow> rows)
{
    CReportTableStructure structure;
    structure.m_irIndex = irIndex;
    structure.m_rows = std::move(rows);
    return structure;
}

// Derives both texts from the id, so a sample row can be told from a data row in the expected
// tables: "A" gives "A caption" and "A sample".
CReportTableRow ReportRow(const char* id)
{
    return CReportTableRow(id, CString(id) + " caption", CString(id) + " sample");
}

// Position 6 is the end of the first paragraph in "Before\rAfter", the text each caller opens.
// Without values the new table shows its sample rows; with them it is filled at once.
CRefcountPtr<CReportTable> InsertReport(ReportWord& word, const CReportTableStructure& structure,
                                        CReportFieldValueCollection* values = nullptr)
{
    CRefcountPtr<CReportTable> table;
    CReportTable::Insert(word.Range(6, 6), structure, values, table);
    return table;
}

// The cells by (row, column) through the table's range: works where rows cannot be reached.
std::map<std::pair<long, long>, std::string> ReadCellsByPlace(IDispatch* table)
{
    using namespace word::dispid;
    // Keys are Word's own row and column numbers, counted from 1. A cell merged down a column
    // appears once, under its top row, so the size of the map is the number of real cells.
    std::map<std::pair<long, long>, std::string> cells;
    CComPtr<IDispatch> all = wordcall::Object(wordcall::Object(table, TableRange), RangeCells);
    for (long i = 1; i <= wordcall::Long(all, CellsCount); ++i)
    {
        CComPtr<IDispatch> cell = wordcall::Object(all, CellsItem, {wordcall::Arg(i)});
        cells[{wordcall::Long(cell, CellRowIndex), wordcall::Long(cell, CellColumnIndex)}] =
            test::VisibleCellText(wordcall::Text(wordcall::Object(cell, CellRange), RangeText));
    }
    return cells;
}

// Bold and colour of a cell's text (its end mark left out).
std::pair<long, long> ReportCellFont(IDispatch* table, long row, long column)
{
    using namespace word::dispid;
    CComPtr<IDispatch> cell = test::TableCellRange(table, row, column);
    // One position less than the cell's end leaves out the end mark. If the mark were formatted
    // differently from the text, Word would report a mixed value instead of the text's own bold
    // and colour. The table's parent is the document, which makes the range.
    CComPtr<IDispatch> text = wordcall::Object(wordcall::Object(table, TableParent), DocRange,
                                               {wordcall::Long(cell, RangeStart), wordcall::Long(cell, RangeEnd) - 1});
    CComPtr<IDispatch> font = wordcall::Object(text, RangeFont);
    return {wordcall::Long(font, FontBold), wordcall::Long(font, FontColor)};
}

// The style flag has to be set along with bold and colour, because a value without it leaves the
// cell's formatting alone.
CReportFieldValue StyledFieldValue(const char* caption, const char* text, bool bold, int color)
{
    CReportFieldValue value(caption, text);
    value.SetHasStyle(true);
    value.SetBold(bold);
    value.SetColor(color);
    return value;
}

// Notes the image index of each table the walk hands over, in order, and changes nothing. The list
// shows which tables were reached, which the walk's return value cannot.
class ReportTableRecorder : public IReportTableOperation
{
public:
    int Apply(CReportTable* table) override
    {
        seen.push_back(table->GetStructure().m_irIndex);
        // The walk gives back 1 even after two tables have each returned 1, so the result is not a
        // count of tables.
        return 1;
    }
    std::vector<int> seen;
};
} // namespace

// A fill chooses its rows in steps. Without a data collection it shows the samples, even if
// formula values are there; with a collection that has nothing for the table's fields and image,
// it shows one empty row. Otherwise fields with the same prefix form a group whose values are
// sorted by index, and on equal indexes the field earlier in the structure comes first.
TEST(ReportTable, RowsComeFromSamplesDataOrFormulaValuesInIndexOrder)
{
    CRefcountPtr<CReportFieldValueCollection> data(new CReportFieldValueCollection);
    // Values come in any order; rows of fields sharing "SPT" interleave by index.
    for (int index : {3, 1, 2})
        data->AddFieldValue(0, "SPT_", index, CString(("Spot " + std::to_string(index)).c_str()),
                            CString(("T" + std::to_string(index)).c_str()));
    for (int index : {2, 3, 1})
        data->AddFieldValue(0, "SPT_VAL", index, CString(("Value " + std::to_string(index)).c_str()),
                            CString(("V" + std::to_string(index)).c_str()));
    // Ids without "_" share the empty key; equal indexes keep their order.
    data->AddFieldValue(0, "Emissivity", 2, "Emissivity 2", "0.95");
    data->AddFieldValue(0, "Distance", 1, "Distance", "1 m");
    data->AddFieldValue(0, "Distance", 2, "Distance b", "2 m");
    // The only value for image 1. In the case for that image the SPT_ field finds nothing and
    // gives no row, and image 0's values must not slip in.
    data->AddFieldValue(1, "Emissivity", 1, "Emissivity", "0.9");
    CRefcountPtr<CReportFieldValueCollection> formulas(new CReportFieldValueCollection);
    // Added under image index -1, yet it applies to a table of image 0. There it replaces all
    // three data values of SPT_ with a single row, while Distance, which has no formula value,
    // keeps its data rows.
    formulas->AddFieldValue(-1, "SPT_", 0, "Formula", "F");
    CRefcountPtr<CReportFieldValueCollection> empty(new CReportFieldValueCollection);

    const struct
    {
        const char* what;
        CReportTableStructure structure;
        ReportFieldValueSet values;
        // The rows as they have to read after the fill. In the case of the empty key, Distance has
        // index 1 and comes first; "Emissivity 2" and "Distance b" both have index 2, and
        // Emissivity leads because its field stands first in the structure.
        TableTexts expected;
    } cases[] = {
        {"no values: sample rows",
         ReportStructure(0, {ReportRow("SPT_"), ReportRow("Emissivity")}),
         ReportFieldValueSet(),
         {{"SPT_ caption", "SPT_ sample"}, {"Emissivity caption", "Emissivity sample"}}},
        {"formula values alone: sample rows",
         ReportStructure(0, {ReportRow("SPT_")}),
         ReportFieldValueSet(nullptr, formulas),
         {{"SPT_ caption", "SPT_ sample"}}},
        {"no rows: the empty row", ReportStructure(0, {}), ReportFieldValueSet(), {{"", ""}}},
        {"no values of the fields: the empty row",
         ReportStructure(0, {ReportRow("Missing")}),
         ReportFieldValueSet(empty, nullptr),
         {{"", ""}}},
        {"interleaved by index",
         ReportStructure(0, {ReportRow("SPT_"), ReportRow("SPT_VAL")}),
         ReportFieldValueSet(data, nullptr),
         {{"Spot 1", "T1"},
          {"Value 1", "V1"},
          {"Spot 2", "T2"},
          {"Value 2", "V2"},
          {"Spot 3", "T3"},
          {"Value 3", "V3"}}},
        {"the empty key, equal indexes in order",
         ReportStructure(0, {ReportRow("Emissivity"), ReportRow("Distance")}),
         ReportFieldValueSet(data, nullptr),
         {{"Distance", "1 m"}, {"Emissivity 2", "0.95"}, {"Distance b", "2 m"}}},
        {"the table's image",
         ReportStructure(1, {ReportRow("Emissivity"), ReportRow("SPT_")}),
         ReportFieldValueSet(data, nullptr),
         {{"Emissivity", "0.9"}}},
        {"formula values replace data values",
         ReportStructure(0, {ReportRow("SPT_"), ReportRow("Distance")}),
         ReportFieldValueSet(data, formulas),
         {{"Formula", "F"}, {"Distance", "1 m"}, {"Distance b", "2 m"}}},
    };
    for (const auto& c : cases)
    {
        ReportWord word;
        word.Open("Before\rAfter");
        // Inserted without values, so that the rows checked below come from the Fill call alone.
        CRefcountPtr<CReportTable> table = InsertReport(word, c.structure);
        ASSERT_TRUE(table) << c.what;
        table->Fill(c.values);
        EXPECT_EQ(c.expected, ReadTableTexts(table->GetWordTable())) << c.what;
        EXPECT_EQ(0L, TableUndoEntries(table->GetWordTable())) << c.what;

        // Cleared, the table shows its sample rows again (the empty row only without rows).
        table->Clear();
        // The structure is read back from the Word table itself, not from the object at hand. This
        // shows that the record kept in the table outlives both the fill and the clear, although
        // each of them rewrites the rows.
        CRefcountPtr<CReportTable> found;
        ASSERT_TRUE(CReportTable::FromWordTable(table->GetWordTable(), found)) << c.what;
        EXPECT_EQ(c.structure.m_irIndex, found->GetStructure().m_irIndex) << c.what;
        ASSERT_EQ(c.structure.m_rows.size(), found->GetStructure().m_rows.size()) << c.what;
        const TableTexts cleared = ReadTableTexts(table->GetWordTable());
        // A structure without rows still leaves one row, as a table cannot have none; that is why
        // the expected number is at least 1.
        EXPECT_EQ(std::max<size_t>(1, c.structure.m_rows.size()), cleared.size()) << c.what;
        // Without rows in the structure there is no first caption to compare with.
        if (!c.structure.m_rows.empty())
        {
            EXPECT_EQ(std::string(c.structure.m_rows[0].m_caption.GetString()), cleared[0][0]) << c.what;
        }
    }

    // Insert with values fills at once.
    ReportWord word;
    word.Open("Before\rAfter");
    CRefcountPtr<CReportTable> table = InsertReport(word, ReportStructure(1, {ReportRow("Emissivity")}), data);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((TableTexts{{"Emissivity", "0.9"}}), ReadTableTexts(table->GetWordTable()));
}

// Only the value cell of a data row is styled, and only by a value that carries a style; its
// bold flag switches bold on and off.
TEST(ReportTable, OnlyTheValueCellTakesTheValuesStyle)
{
    // Word keeps a colour with red in the lowest byte and blue in the third, so 255 is pure red
    // and 0xFF0000 pure blue.
    constexpr long kRed = 255, kBlue = 0xFF0000;
    CRefcountPtr<CReportFieldValueCollection> first(new CReportFieldValueCollection);
    // The two ids have no "_" and so share one group, and both values have index 1. The order of
    // the structure decides: SP1 is row 1 and SP2 is row 2.
    first->AddFieldValue(0, "SP1", 1, StyledFieldValue("Spot 1", "41.5", true, kRed));
    first->AddFieldValue(0, "SP2", 1, "Spot 2", "30.0");
    ReportWord word;
    word.Open("Before\rAfter");
    CRefcountPtr<CReportTable> table =
        InsertReport(word, ReportStructure(0, {ReportRow("SP1"), ReportRow("SP2")}), first);
    IDispatch* wordTable = table->GetWordTable();
    // The value in row 2 has no style, so its cell shows the colour text has by default here.
    // Reading it gives a baseline without assuming a number.
    const long automatic = ReportCellFont(wordTable, 2, 2).second;
    // Word reports bold as -1 when it is on and 0 when it is off.
    EXPECT_EQ((std::pair<long, long>{-1, kRed}), ReportCellFont(wordTable, 1, 2));
    EXPECT_EQ((std::pair<long, long>{0, automatic}), ReportCellFont(wordTable, 1, 1))
        << "the caption cell keeps its style";
    // Were the baseline red itself, the caption check above could not tell an untouched colour
    // from a styled one.
    EXPECT_NE(kRed, automatic);

    // The second fill reverses the styles. Row 1 was bold red and must become plain blue, so a
    // false flag has to clear bold actively; row 2 had no style and becomes bold red, with its
    // caption still not bold.
    CRefcountPtr<CReportFieldValueCollection> second(new CReportFieldValueCollection);
    second->AddFieldValue(0, "SP1", 1, StyledFieldValue("Spot 1", "39.0", false, kBlue));
    second->AddFieldValue(0, "SP2", 1, StyledFieldValue("Spot 2", "31.0", true, kRed));
    table->Fill(ReportFieldValueSet(second, nullptr));
    EXPECT_EQ((std::pair<long, long>{0, kBlue}), ReportCellFont(wordTable, 1, 2)) << "bold switched off";
    EXPECT_EQ((std::pair<long, long>{-1, kRed}), ReportCellFont(wordTable, 2, 2));
    EXPECT_EQ(0L, ReportCellFont(wordTable, 2, 1).first);
}

// Rows above the record's row keep their texts; below the rendered rows nothing stays; a third
// column a user added is emptied below the header rows.
TEST(ReportTable, HeaderRowsStayAndAThirdColumnIsEmptied)
{
    ReportWord word;
    word.Open("Before\rAfter");
    // Four rows of three columns: row 1 is to be the header, and rows 2 to 4 hold "old" in each
    // cell, so a text that wrongly stays can be seen.
    CComPtr<IDispatch> wordTable = word.AddTable(word.Range(6, 6), 4, 3);
    const char* header[] = {"Caption", "Value", "Note"};
    for (long c = 1; c <= 3; ++c)
    {
        test::SetTableCellText(wordTable, 1, c, header[c - 1]);
        for (long r = 2; r <= 4; ++r)
            test::SetTableCellText(wordTable, r, c, "old");
    }
    // The last argument is the row that carries the record, counted from 0, whereas Word's cells
    // are counted from 1. Row 1 here is the table's second row, which leaves one header row above
    // it.
    AddinFieldStorage::WriteTableAddinField(wordTable, CReportTable::kRecordName,
                                            ReportStructure(0, {ReportRow("SP1"), ReportRow("SP2")}), 1);
    CRefcountPtr<CReportTable> table;
    ASSERT_TRUE(CReportTable::FromWordTable(wordTable, table));
    EXPECT_EQ(1L, table->GetFieldRow());
    ASSERT_EQ(2u, table->GetStructure().m_rows.size());

    // Two structure rows need two of the three rows below the header, so the last "old" row has to
    // go. The third column becomes empty there but keeps "Note" in the header.
    table->Clear();
    EXPECT_EQ((TableTexts{
                  {"Caption", "Value", "Note"}, {"SP1 caption", "SP1 sample", ""}, {"SP2 caption", "SP2 sample", ""}}),
              ReadTableTexts(wordTable));

    // An edited structure is stored and adopted; the table grows below the header.
    table->Update(ReportStructure(2, {ReportRow("A"), ReportRow("B"), ReportRow("C")}), ReportFieldValueSet());
    EXPECT_EQ(2, table->GetStructure().m_irIndex);
    EXPECT_EQ(3u, table->GetStructure().m_rows.size());
    // With no values given, the update shows samples. Three structure rows now need one row more
    // than the table had, and the new row must also have an empty third cell.
    EXPECT_EQ((TableTexts{{"Caption", "Value", "Note"},
                          {"A caption", "A sample", ""},
                          {"B caption", "B sample", ""},
                          {"C caption", "C sample", ""}}),
              ReadTableTexts(wordTable));
    // Reading the table afresh shows that the update wrote the new structure into the document,
    // and that the record is still in the row below the header.
    CRefcountPtr<CReportTable> found;
    ASSERT_TRUE(CReportTable::FromWordTable(wordTable, found));
    EXPECT_EQ(2, found->GetStructure().m_irIndex);
    EXPECT_EQ(1L, found->GetFieldRow());
    EXPECT_EQ(0L, TableUndoEntries(wordTable));
}

// A table whose rows cannot be reached one by one (cells merged down a column) keeps its rows:
// the rows the structure fills get their texts, the others are emptied, no cell is made up.
TEST(ReportTable, ATableMergedDownAColumnIsFilledWhereItFits)
{
    using namespace word::dispid;
    ReportWord word;
    word.Open("Before\rAfter");
    CComPtr<IDispatch> wordTable = word.AddTable(word.Range(6, 6), 3, 2);
    for (long r = 1; r <= 3; ++r)
        test::SetTableCellText(wordTable, r, 2, "old");
    // Merging the second column leaves three cells on the left and one tall cell on the right,
    // four in all.
    CComPtr<IDispatch> column = wordcall::Object(wordcall::Object(wordTable, TableColumns), ColumnsItem, {2L});
    wordcall::Method(wordcall::Object(column, ColumnCells), CellsMerge);
    // Four structure rows for a table of three. The record is written after the merge, so the
    // merge cannot disturb it.
    AddinFieldStorage::WriteTableAddinField(
        wordTable, CReportTable::kRecordName,
        ReportStructure(0, {ReportRow("A"), ReportRow("B"), ReportRow("C"), ReportRow("D")}), 0);
    // A precondition of the whole test: if the rows could still be reached singly, the ordinary
    // way of filling would run and the checks below would prove nothing about merged tables.
    ASSERT_FALSE(Word::TestWordTablePerRowAccess(wordTable));

    CRefcountPtr<CReportTable> table;
    ASSERT_TRUE(CReportTable::FromWordTable(wordTable, table));
    table->Clear();
    const auto cells = ReadCellsByPlace(wordTable);
    // Still four cells, so neither a row for D nor separate value cells for B and C have been
    // made.
    EXPECT_EQ(4u, cells.size());
    EXPECT_EQ("A caption", cells.at({1, 1}));
    // The merged cell counts as row 1 and takes A's sample in place of the "old" texts. B and C
    // have no value cell in their rows, so only their captions appear.
    EXPECT_EQ("A sample", cells.at({1, 2}));
    EXPECT_EQ("B caption", cells.at({2, 1}));
    EXPECT_EQ("C caption", cells.at({3, 1}));
}

TEST(ReportTable, TheWalkFindsNestedTablesAndFillsTheTablesOfItsImage)
{
    ReportWord word;
    word.Open("Before\rAfter");
    CComPtr<IDispatch> outer = word.AddTable(word.Range(0, 0), 2, 2);
    // The outer table gets a valid record with image index 9, a number no other table here has; if
    // the walk handed this table over, 9 would turn up in the recorded list.
    AddinFieldStorage::WriteTableAddinField(outer, CReportTable::kRecordName, ReportStructure(9, {ReportRow("A")}), 0);
    CComPtr<IDispatch> inner = word.AddTable(test::TableCellRange(outer, 2, 2), 1, 2);
    AddinFieldStorage::WriteTableAddinField(inner, CReportTable::kRecordName, ReportStructure(1, {ReportRow("A")}), 0);
    // Measured only after the inner table is in place, because adding that one moves the end of
    // the outer table.
    const long end = ReportWord::TableEnd(outer);
    CRefcountPtr<CReportTable> second;
    CReportTable::Insert(word.Range(end + 1, end + 1), ReportStructure(0, {ReportRow("A")}), nullptr, second);

    CRefcountPtr<CReportTable> none;
    // The record alone is not enough: a table that holds another one is refused. The walk still
    // goes into it, which gives the inner table (1) first and then the table behind it (0).
    EXPECT_FALSE(CReportTable::FromWordTable(outer, none));
    CComPtr<IDispatch> content = wordcall::Object(word.document, word::dispid::DocContent);
    ReportTableRecorder all;
    EXPECT_EQ(1, ApplyToReportTables(content, all));
    EXPECT_EQ((std::vector<int>{1, 0}), all.seen);

    CRefcountPtr<CReportFieldValueCollection> data(new CReportFieldValueCollection);
    data->AddFieldValue(0, "A", 0, "A of 0", "0");
    data->AddFieldValue(1, "A", 0, "A of 1", "1");
    // An operation made for image 1 fills the tables of that image and leaves the others alone, so
    // the second table still shows its sample row.
    CReportTableFillOperation fillOne(1, ReportFieldValueSet(data, nullptr));
    EXPECT_EQ(1, ApplyToReportTables(content, fillOne));
    EXPECT_EQ((TableTexts{{"A of 1", "1"}}), ReadTableTexts(inner));
    EXPECT_EQ((TableTexts{{"A caption", "A sample"}}), ReadTableTexts(second->GetWordTable()));
    // -1 stands for the tables of all images. Each table still takes the values of its own image,
    // so the second one gets "A of 0" and not "A of 1".
    CReportTableFillOperation fillAll(-1, ReportFieldValueSet(data, nullptr));
    EXPECT_EQ(1, ApplyToReportTables(content, fillAll));
    EXPECT_EQ((TableTexts{{"A of 0", "0"}}), ReadTableTexts(second->GetWordTable()));
    CReportTableClearOperation clear;
    EXPECT_EQ(1, ApplyToReportTables(content, clear));
    EXPECT_EQ((TableTexts{{"A caption", "A sample"}}), ReadTableTexts(inner));
}

TEST(ReportTableStructure, TheRecordReadsBackAndSkipsWhatItDoesNotKnow)
{
    const CReportTableStructure structure = ReportStructure(2, {ReportRow("SP1"), CReportTableRow("AR_MAX", "", "")});
    // The target starts with another index and a row of its own. Reading has to replace both,
    // since an appended row would make the count 3 instead of 2.
    CReportTableStructure read = ReportStructure(5, {ReportRow("old")});
    ASSERT_TRUE(CXmlSerializer::Deserialize(CXmlSerializer::Serialize(structure), read));
    EXPECT_EQ(2, read.m_irIndex);
    ASSERT_EQ(2u, read.m_rows.size());
    EXPECT_EQ(CString("SP1"), read.m_rows[0].m_fieldId);
    EXPECT_EQ(CString("SP1 caption"), read.m_rows[0].m_caption);
    EXPECT_EQ(CString("SP1 sample"), read.m_rows[0].m_sampleValue);
    EXPECT_EQ(CString("AR_MAX"), read.m_rows[1].m_fieldId);
    // The prefix is the part of the id before the "_": AR_MAX gives AR, and SP1, which has none,
    // gives an empty prefix. Fill groups its rows by this key.
    EXPECT_EQ(CString("AR"), read.m_rows[1].GetFieldPrefix());
    EXPECT_EQ(CString(), read.m_rows[0].GetFieldPrefix());

    // Puts hand-written members into the envelope of a structure record, so that each case spells
    // out only the part that matters.
    const auto record = [](const char* inner)
    {
        return CString((std::string("<skandor><record name=\"report_table_structure\"><composite>") + inner +
                        "</composite></record></skandor>")
                           .c_str());
    };
    // Unknown records stand at three levels: beside the rows, among the rows and inside a row.
    // Each is passed over, and the one known row is still read.
    ASSERT_TRUE(CXmlSerializer::Deserialize(
        record("<record name=\"colour\"><int>1</int></record><record name=\"rows\"><composite>"
               "<record name=\"other_row\"><composite/></record>"
               "<record name=\"report_table_row\"><composite><record name=\"field_id\"><string>SP2</string></record>"
               "<record name=\"width\"><int>3</int></record></composite></record>"
               "</composite></record>"),
        read));
    EXPECT_EQ(0, read.m_irIndex) << "a missing key takes its default";
    ASSERT_EQ(1u, read.m_rows.size());
    EXPECT_EQ(CString("SP2"), read.m_rows[0].m_fieldId);
    EXPECT_EQ(CString(), read.m_rows[0].m_caption);
    // A known key with a value of the wrong type makes the whole read fail, unlike an unknown key,
    // which is skipped.
    EXPECT_FALSE(CXmlSerializer::Deserialize(record("<record name=\"rows\"><int>3</int></record>"), read));
    EXPECT_FALSE(CXmlSerializer::Deserialize(record("<record name=\"ir_index\"><bool>1</bool></record>"), read));
}

TEST(ReportTableStructure, RowsAreInsertedRemovedMovedAndFound)
{
    // Joins the ids into one string, so that with ids of one letter the order of the rows can be
    // read at a glance.
    const auto ids = [](const CReportTableStructure& s)
    {
        std::string out;
        for (const CReportTableRow& row : s.m_rows)
            out += row.m_fieldId.GetString();
        return out;
    };
    CReportTableStructure s = ReportStructure(0, {ReportRow("A"), ReportRow("B"), ReportRow("C"), ReportRow("D")});
    // The target is the row's index after the move: A is taken out of ABCD, leaving BCD, and put
    // back at 2, which gives BCAD.
    s.MoveRow(0, 2);
    EXPECT_EQ("BCAD", ids(s));
    s.MoveRow(3, 0);
    EXPECT_EQ("DBCA", ids(s));
    // A target beyond the last row changes nothing; the row is neither moved to the end nor lost.
    s.MoveRow(1, 9);
    EXPECT_EQ("DBCA", ids(s));
    // An index equal to the number of rows appends, so E goes behind DBCA; F then goes in at 0.
    s.InsertRow(4, ReportRow("E"));
    s.InsertRow(0, ReportRow("F"));
    EXPECT_EQ("FDBCAE", ids(s));
    // Takes out D, which F has pushed to position 1. The index 17 in the next call matches no row
    // and is ignored.
    s.RemoveRow(1);
    s.RemoveRow(17);
    EXPECT_EQ("FBCAE", ids(s));
    size_t at = 99;
    // Ids are compared without regard to case, so "c" finds C, which is at 2 in FBCAE. A failed
    // search leaves the position as it was, which is why it is still 2 after the search for the
    // removed D.
    EXPECT_TRUE(s.FindRow("c", at));
    EXPECT_EQ(2u, at);
    EXPECT_FALSE(s.FindRow("D", at));
    EXPECT_EQ(2u, at);

    // From a scheme: the image or analysis information fields in order, nothing for other kinds.
    CRefcountPtr<CReportFieldScheme> scheme(new CReportFieldScheme);
    CRefcountPtr<CReportFieldGroup> group(new CReportFieldGroup("Image", ""));
    CRefcountPtr<CReportFieldTraits> date(
        new CReportFieldTraits("IMG_DATE", e_ReportFieldIndexImage, "", "", "Image", "date", "", "2024-01-01", 0));
    CRefcountPtr<CReportFieldTraits> spot(
        new CReportFieldTraits("SPT_MAX", e_ReportFieldIndexSpot, "", "", "", "Spot max", "", "41.5", 0));
    group->AppendField(date);
    group->AppendField(spot);
    scheme->AppendGroup(group);
    // The two lists are separate from the group. The analysis list gets spot before date, the
    // reverse of the group, so the order expected below can come only from the list.
    scheme->AppendImageInfoField(date);
    scheme->AppendAnalysisInfoField(spot);
    scheme->AppendAnalysisInfoField(date);
    const CReportTableStructure image(3, CReportTableStructure::e_ImageInfo, *scheme);
    EXPECT_EQ(3, image.m_irIndex);
    ASSERT_EQ(1u, image.m_rows.size());
    // The caption is put together from the "Image" and "date" given to the field, and the sample
    // value is the field's own.
    EXPECT_EQ(CString("Image date"), image.m_rows[0].m_caption);
    EXPECT_EQ(CString("2024-01-01"), image.m_rows[0].m_sampleValue);
    EXPECT_EQ("SPT_MAXIMG_DATE", ids(CReportTableStructure(0, CReportTableStructure::e_AnalysisInfo, *scheme)));
    EXPECT_TRUE(CReportTableStructure(0, 2, *scheme).m_rows.empty());
}
} // namespace quarnet

namespace quarnet
{
// A page with a notations table, a report table and a summary table, as another word processor
// shows it, goes to the gallery.
TEST(ReportTablesPage, AnotherWordProcessorShowsTheTables)
{
    using namespace word::dispid;
    ReportWord word;
    word.Open("Notations of image 1\r\rMeasured values of image 1\r\rEnd of page");
    CRefcountPtr<CReportFieldValueCollection> values(new CReportFieldValueCollection);
    // The values of one field go in with index 2 before index 1, so the page also depends on the
    // sorting.
    values->AddFieldValue(0, "SPT_MAX", 2, "Sp2 max", "38.2 °C");
    values->AddFieldValue(0, "SPT_MAX", 1, StyledFieldValue("Sp1 max", "71.4 °C", true, 255));
    values->AddFieldValue(0, "SPT_MIN", 1, "Sp1 min", "24.9 °C");
    values->AddFieldValue(0, "SPT_MIN", 2, "Sp2 min", "22.0 °C");
    // Index 0 is the lowest of all, but Emissivity has no prefix and forms a group of its own.
    // Groups follow the order of the structure, so it stays behind the SPT rows.
    values->AddFieldValue(0, "Emissivity", 0, "Emissivity", "0.95");
    // The empty paragraphs after the two captions; the later table goes in first.
    const long at = 49;
    CRefcountPtr<CReportTable> reportTable;
    CReportTable::Insert(word.Range(at, at),
                         ReportStructure(0, {ReportRow("SPT_MAX"), ReportRow("SPT_MIN"), ReportRow("Emissivity")}),
                         values, reportTable);
    // Covers the three forms of notation on one page: a label with several values, a label with a
    // single value, and comments under a heading of their own.
    CRefcountPtr<CNotationsTableData> notations(new CNotationsTableData);
    notations->Add(0, "Object", std::vector<CString>{"Transformer T2", "Phase L3"});
    notations->Add(0, "Load", "80 %");
    notations->SetComments(0, "Comments", {"Hot joint on the upper clamp.", "Check again after repair."});
    CRefcountPtr<CNotationsTable> notationsTable;
    // The first caption takes 0 to 19 and its mark 20, so the empty paragraph is at 21. The second
    // caption runs from 22 to 47 with its mark at 48, which gives the 49 used above. That
    // insertion came later in the text and left 21 valid.
    CNotationsTable::Insert(word.Range(21, 21), CNotationsTableStructure(), notations, false, notationsTable);
    // The summary closes the page; a document without frames shows its sample row.
    CComPtr<IDispatch> end = wordcall::Object(word.document, DocContent);
    // 0 collapses the range to its end, so the summary table goes behind the text instead of
    // replacing the document's content.
    wordcall::Method(end, RangeCollapse, {wordcall::Arg(0L)});
    CRefcountPtr<ISummaryTableDataSource> noFrames(new CReportSummaryTableDataSource({}));
    CRefcountPtr<CSummaryTable> summaryTable;
    CSummaryTable::Insert(end, CSummaryTableStructure::CreateDefault(), noFrames, summaryTable);

    // Index 1 of both SPT fields comes before index 2, and within one index max precedes min, as
    // in the structure. These rows are checked before any outside tool is needed.
    EXPECT_EQ((TableTexts{{"Sp1 max", "71.4 °C"},
                          {"Sp1 min", "24.9 °C"},
                          {"Sp2 max", "38.2 °C"},
                          {"Sp2 min", "22.0 °C"},
                          {"Emissivity", "0.95"}}),
              ReadTableTexts(reportTable->GetWordTable()));

    test::TempDir folder;
    const std::string docx = folder.File("tables.docx");
    wordcall::Method(word.document, DocSaveAs,
                     {wordcall::Arg(docx.c_str()), wordcall::Arg(long(word::kFormatXmlDocument))});
    // The layout checks need both tools. Where one is missing, the test ends here and is reported
    // as skipped, after the checks on the document itself have run.
    if (!test::OfficeReadBackToolsPresent() || std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice (soffice) or poppler-utils is not installed";
    const std::string pdf = test::ConvertToPdf(docx);
    ASSERT_FALSE(pdf.empty());
    // Each table's rows as another word processor lays them out.
    const std::string text = test::PdfText(pdf);
    // The patterns allow one or more spaces between the cells, because their distance depends on
    // the layout. The two hex bytes are the degree sign in UTF-8; the "C" stands in a literal of
    // its own, as it would otherwise be read as one more hex digit.
    for (const char* row :
         {"Sp1 max +71\\.4 \xC2\xB0"
          "C",
          "Sp1 min +24\\.9 \xC2\xB0"
          "C",
          "Sp2 max +38\\.2 \xC2\xB0"
          "C",
          "Sp2 min +22\\.0 \xC2\xB0"
          "C",
          "Emissivity +0\\.95", "Object +Transformer T2", "Load +80 %", "Hot joint on the upper clamp\\."})
        EXPECT_TRUE(std::regex_search(text, std::regex(row))) << row << " in\n" << text;
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    // The path has no extension: with -singlefile, pdftoppm adds ".png" and no page number, which
    // gives the name checked at the end.
    const std::string page = std::string(QUARNET_GALLERY_DIR) + "/report-tables-page";
    // Only the first page is drawn, at 60 dots per inch. The single quotes keep paths with spaces
    // in one piece for the shell.
    ASSERT_EQ(std::system(("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + page + "'").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(page + ".png"));
}
} // namespace quarnet
