// Tables shaped through the object model as the report tables shape them: cells merged across
// and down, split again, borders coloured, preferred widths of the table and its columns, and
// columns added and deleted; written to the package and reopened with the same cells.

#include "DocxFixture.h"
#include "WordTestHelpers.h"

#include "testsupport/TempRoot.h"
#include "word/Package.h"

#include <pugixml.hpp>

#include <fstream>
#include <sstream>

namespace quarnet::word::test
{
namespace
{
using namespace dispid;

CComPtr<IDispatch> Documents()
{
    IDispatch* app = nullptr;
    EXPECT_EQ(GetApplication(&app), S_OK);
    auto documents = Obj(app, AppDocuments);
    if (app)
        app->Release();
    return documents;
}

// A new document holding one table of rows x columns whose cells read "a", "b", "c" ...
CComPtr<IDispatch> DocumentWithTable(long rows, long columns, CComPtr<IDispatch>& table)
{
    auto doc = Obj(Documents(), DocsAdd);
    table = Obj(Obj(doc, DocTables), TablesAdd, {Var(Obj(doc, DocRange, {0, 0}).p), Var(rows), Var(columns)}).p;
    char16_t letter = u'a';
    for (long r = 1; r <= rows; ++r)
        for (long c = 1; c <= columns; ++c)
            Put(Obj(Obj(table, TableCell, {r, c}), CellRange), RangeText, Var(std::u16string(1, letter++)));
    return doc;
}

// Every cell a reader meets (the continuations of vertical merges left out) with its row,
// column and text, and the table's column count.
std::string Cells(IDispatch* table)
{
    std::ostringstream out;
    out << "columns=" << Get(Obj(table, TableColumns), ColumnsCount).Long() << "\n";
    auto range = Obj(table, TableRange);
    auto cells = Obj(range, RangeCells);
    for (long i = 1; i <= Get(cells, CellsCount).Long(); ++i)
    {
        auto cell = Obj(cells, CellsItem, {i});
        std::string text = Utf8(Get(Obj(cell, CellRange), RangeText).Text());
        for (char& ch : text)
            if (ch == '\r')
                ch = '|';
            else if (ch == '\a')
                ch = '#';
        out << Get(cell, CellRowIndex).Long() << "." << Get(cell, CellColumnIndex).Long() << "=" << text << "\n";
    }
    return out.str();
}

CComPtr<IDispatch> Reopen(CComPtr<IDispatch>& doc, const std::string& path)
{
    Get(doc, DocSaveAs, {Var(com::Utf8ToUtf16(path))});
    Get(doc, DocClose, {Var(0)});
    doc.Release();
    return Obj(Documents(), DocsOpen, {Var(com::Utf8ToUtf16(path))});
}

CComPtr<IDispatch> FirstTable(IDispatch* doc)
{
    return Obj(Obj(doc, DocTables), TablesItem, {1});
}

pugi::xml_document DocumentXml(const std::string& path)
{
    pugi::xml_document xml;
    const std::string text = Package::FromFile(path).Get("word/document.xml");
    EXPECT_TRUE(xml.load_buffer(text.data(), text.size()));
    return xml;
}

// The w:tc elements of each row as "span/merge" words ("2/restart", "1/continue", "1/-").
std::string CellShapes(const pugi::xml_document& xml)
{
    std::ostringstream out;
    for (const pugi::xpath_node& row : xml.select_nodes("//w:tr"))
    {
        for (pugi::xml_node tc : row.node().children("w:tc"))
        {
            const pugi::xml_node pr = tc.child("w:tcPr");
            const int span = pr.child("w:gridSpan") ? pr.child("w:gridSpan").attribute("w:val").as_int() : 1;
            const pugi::xml_node merge = pr.child("w:vMerge");
            out << span << "/"
                << (!merge                                                       ? "-"
                    : std::string(merge.attribute("w:val").value()) == "restart" ? "restart"
                                                                                 : "continue")
                << " ";
        }
        out << "\n";
    }
    return out.str();
}
} // namespace

TEST(WordTables, MergedAndSplitCellsAreWrittenAsSpansAndMergesAndReopenWithTheSameCells)
{
    quarnet::test::TempDir dir;
    CComPtr<IDispatch> table;
    auto doc = DocumentWithTable(4, 3, table);

    // The last row becomes one cell holding the texts of all three, as a comments row does.
    auto lastRowCells = Obj(Obj(Obj(table, TableRows), RowsLast), RowCells);
    Get(lastRowCells, CellsMerge);
    EXPECT_EQ(Get(lastRowCells, CellsCount).Long(), 1);
    // The third column's first three cells merge down into one.
    Get(Obj(Obj(Obj(table, TableColumns), ColumnsItem, {3}), ColumnCells), CellsMerge);
    // The first cell splits into two; the cells of the other rows over it widen.
    Get(Obj(table, TableCell, {1, 1}), CellSplit, {Var::Missing(), Var(2)});

    const std::string expected = "columns=4\n"
                                 "1.1=a|#\n1.2=|#\n1.3=b|#\n1.4=c|f|i|#\n"
                                 "2.1=d|#\n2.2=e|#\n"
                                 "3.1=g|#\n3.2=h|#\n"
                                 "4.1=j|k|l|#\n";
    EXPECT_EQ(Cells(table), expected);
    EXPECT_FALSE(Get(table, TableUniform).Long());

    const std::string path = dir.File("merged.docx");
    auto reopened = Reopen(doc, path);
    EXPECT_EQ(Cells(FirstTable(reopened)), expected);
    EXPECT_EQ(CellShapes(DocumentXml(path)), "1/- 1/- 1/- 1/restart \n"
                                             "2/- 1/- 1/continue \n"
                                             "2/- 1/- 1/continue \n"
                                             "4/- \n");

    // The merged row, first in a table of its own, splits back into two cells over the grid.
    CComPtr<IDispatch> single;
    auto other = DocumentWithTable(1, 2, single);
    Get(Obj(Obj(Obj(single, TableRows), RowsFirst), RowCells), CellsMerge);
    Get(Obj(single, TableCell, {1, 1}), CellSplit, {Var::Missing(), Var(2)});
    EXPECT_EQ(Cells(single), "columns=2\n1.1=a|b|#\n1.2=|#\n");
    Get(other, DocClose, {Var(0)});
    Get(reopened, DocClose, {Var(0)});
}

TEST(WordTables, MergesThatAreNoRectangleAndSplitsIntoRowsAreRefusedWithAClearError)
{
    CComPtr<IDispatch> table;
    auto doc = DocumentWithTable(2, 2, table);
    const std::string before = Cells(table);
    // From the second cell of the first row to the first of the second: no rectangle.
    const long from = Get(Obj(Obj(table, TableCell, {1, 2}), CellRange), RangeStart).Long();
    const long to = Get(Obj(Obj(table, TableCell, {2, 1}), CellRange), RangeEnd).Long();
    auto cells = Obj(Obj(doc, DocRange, {from, to}), RangeCells);
    ASSERT_EQ(Get(cells, CellsCount).Long(), 2);
    Result r = Invoke(cells, CellsMerge, DISPATCH_METHOD, {});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_NE(r.error.find("do not form a rectangle"), std::string::npos) << r.error;

    Result r1 = Invoke(Obj(table, TableCell, {1, 1}), CellSplit, DISPATCH_METHOD, {Var(2), Var(1)});
    EXPECT_EQ(r1.hr, DISP_E_EXCEPTION);
    EXPECT_NE(r1.error.find("number of rows must be 1"), std::string::npos) << r1.error;
    Result r2 = Invoke(Obj(table, TableCell, {1, 1}), CellSplit, DISPATCH_METHOD, {Var(1), Var(0)});
    EXPECT_EQ(r2.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(Cells(table), before); // nothing changed
    Get(doc, DocClose, {Var(0)});
}

TEST(WordTables, BordersAndPreferredWidthsAreWrittenAndReadBack)
{
    quarnet::test::TempDir dir;
    CComPtr<IDispatch> table;
    auto doc = DocumentWithTable(2, 3, table);
    auto borders = Obj(table, TableBorders);
    Put(borders, BordersInsideColorIndex, Var(16));
    Put(borders, BordersOutsideColorIndex, Var(16));
    Put(table, TablePreferredWidthType, Var(3));
    Put(table, TablePreferredWidth, Var(300.0));
    auto columns = Obj(table, TableColumns);
    auto first = Obj(columns, ColumnsItem, {1});
    Put(first, ColumnPreferredWidthType, Var(3));
    Put(first, ColumnPreferredWidth, Var(72.0));
    auto second = Obj(columns, ColumnsItem, {2});
    Put(second, ColumnPreferredWidthType, Var(2));
    Put(second, ColumnPreferredWidth, Var(25.0));
    // A width given to a column of automatic width makes it a width in points.
    Put(Obj(columns, ColumnsItem, {3}), ColumnPreferredWidth, Var(50.0));
    Get(Obj(table, TableCell, {2, 3}), CellSplit, {Var::Missing(), Var(1)}); // one column: nothing changes

    auto check = [](IDispatch* t)
    {
        auto b = Obj(t, TableBorders);
        EXPECT_EQ(Get(b, BordersInsideColorIndex).Long(), 16);
        EXPECT_EQ(Get(b, BordersOutsideColorIndex).Long(), 16);
        EXPECT_EQ(Get(t, TablePreferredWidthType).Long(), 3);
        EXPECT_DOUBLE_EQ(Get(t, TablePreferredWidth).Double(), 300.0);
        auto cols = Obj(t, TableColumns);
        auto c1 = Obj(cols, ColumnsItem, {1}), c2 = Obj(cols, ColumnsItem, {2}), c3 = Obj(cols, ColumnsItem, {3});
        EXPECT_EQ(Get(c1, ColumnPreferredWidthType).Long(), 3);
        EXPECT_DOUBLE_EQ(Get(c1, ColumnPreferredWidth).Double(), 72.0);
        EXPECT_EQ(Get(c2, ColumnPreferredWidthType).Long(), 2);
        EXPECT_DOUBLE_EQ(Get(c2, ColumnPreferredWidth).Double(), 25.0);
        EXPECT_DOUBLE_EQ(Get(c3, ColumnPreferredWidth).Double(), 50.0);
        EXPECT_EQ(Get(c3, ColumnPreferredWidthType).Long(), 3);
    };
    check(table);
    const std::string path = dir.File("widths.docx");
    auto reopened = Reopen(doc, path);
    check(FirstTable(reopened));

    const pugi::xml_document xml = DocumentXml(path);
    const pugi::xml_node tblPr = xml.select_node("//w:tblPr").node();
    EXPECT_STREQ(tblPr.child("w:tblW").attribute("w:w").value(), "6000");
    EXPECT_STREQ(tblPr.child("w:tblW").attribute("w:type").value(), "dxa");
    EXPECT_STREQ(tblPr.child("w:tblBorders").child("w:top").attribute("w:color").value(), "C0C0C0");
    EXPECT_STREQ(tblPr.child("w:tblBorders").child("w:insideV").attribute("w:color").value(), "C0C0C0");
    const pugi::xml_node firstRow = xml.select_node("//w:tr").node();
    auto widthOf = [&](int index)
    {
        pugi::xml_node tc = firstRow.child("w:tc");
        for (int i = 0; i < index; ++i)
            tc = tc.next_sibling("w:tc");
        const pugi::xml_node w = tc.child("w:tcPr").child("w:tcW");
        return std::string(w.attribute("w:w").value()) + " " + w.attribute("w:type").value();
    };
    EXPECT_EQ(widthOf(0), "1440 dxa");
    EXPECT_EQ(widthOf(1), "1250 pct");

    Get(reopened, DocClose, {Var(0)});

    // A table a word processor wrote: widths in percent (one in whole percent), colours in lower
    // case or without an index (undefined), and a column whose cells disagree on their width
    // (undefined). Saved again, the widths keep their kinds and the colours stay.
    const std::string written = dir.File("written.docx");
    std::ofstream(written, std::ios::binary)
        << Docx("<w:tbl><w:tblPr><w:tblW w:w=\"50%\" w:type=\"pct\"/><w:tblBorders>"
                "<w:top w:val=\"single\" w:color=\"c0c0c0\"/><w:insideH w:val=\"dotted\" w:color=\"123456\"/>"
                "</w:tblBorders></w:tblPr>"
                "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"1440\" w:type=\"dxa\"/></w:tcPr><w:p/></w:tc>"
                "<w:tc><w:tcPr><w:tcW w:w=\"1250\" w:type=\"pct\"/></w:tcPr><w:p/></w:tc></w:tr>"
                "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr><w:p/></w:tc>"
                "<w:tc><w:tcPr><w:tcW w:w=\"1250\" w:type=\"pct\"/></w:tcPr><w:p/></w:tc></w:tr>"
                "</w:tbl><w:p/>");
    auto opened = Obj(Documents(), DocsOpen, {Var(com::Utf8ToUtf16(written))});
    auto t = FirstTable(opened);
    auto checkWritten = [](IDispatch* table)
    {
        EXPECT_EQ(Get(table, TablePreferredWidthType).Long(), 2);
        EXPECT_DOUBLE_EQ(Get(table, TablePreferredWidth).Double(), 50.0);
        EXPECT_EQ(Get(Obj(table, TableBorders), BordersOutsideColorIndex).Long(), 16);
        EXPECT_EQ(Get(Obj(table, TableBorders), BordersInsideColorIndex).Long(), kUndefined);
        auto cols = Obj(table, TableColumns);
        EXPECT_DOUBLE_EQ(Get(Obj(cols, ColumnsItem, {1}), ColumnPreferredWidth).Double(), kUndefined);
        EXPECT_EQ(Get(Obj(cols, ColumnsItem, {1}), ColumnPreferredWidthType).Long(), 3);
        EXPECT_EQ(Get(Obj(cols, ColumnsItem, {2}), ColumnPreferredWidthType).Long(), 2);
        EXPECT_DOUBLE_EQ(Get(Obj(cols, ColumnsItem, {2}), ColumnPreferredWidth).Double(), 25.0);
    };
    checkWritten(t);
    const std::string resaved = dir.File("resaved.docx");
    auto again = Reopen(opened, resaved);
    checkWritten(FirstTable(again));
    const pugi::xml_document resavedXml = DocumentXml(resaved);
    const pugi::xml_node resavedPr = resavedXml.select_node("//w:tblPr").node();
    EXPECT_STREQ(resavedPr.child("w:tblW").attribute("w:w").value(), "2500");
    EXPECT_STREQ(resavedPr.child("w:tblW").attribute("w:type").value(), "pct");
    EXPECT_STREQ(resavedPr.child("w:tblBorders").child("w:insideH").attribute("w:val").value(), "dotted");
    EXPECT_STREQ(resavedPr.child("w:tblBorders").child("w:insideH").attribute("w:color").value(), "123456");
    t = FirstTable(again).p;

    // Values out of range are refused and change nothing.
    Result r = Invoke(Obj(t, TableBorders), BordersInsideColorIndex, DISPATCH_PROPERTYPUT, {Var(17)});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_NE(r.error.find("colour index is not valid"), std::string::npos) << r.error;
    Result r3 = Invoke(t, TablePreferredWidthType, DISPATCH_PROPERTYPUT, {Var(4)});
    EXPECT_EQ(r3.hr, DISP_E_EXCEPTION);
    Result r4 = Invoke(t, TablePreferredWidth, DISPATCH_PROPERTYPUT, {Var(-1.0)});
    EXPECT_EQ(r4.hr, DISP_E_EXCEPTION);
    EXPECT_DOUBLE_EQ(Get(t, TablePreferredWidth).Double(), 50.0);
    Get(again, DocClose, {Var(0)});
}

TEST(WordTables, ColumnsAreAddedAtTheEndAndDeletedFromAnyPlace)
{
    quarnet::test::TempDir dir;
    CComPtr<IDispatch> table;
    auto doc = DocumentWithTable(2, 2, table);
    // The second row's cells merge, so its one cell spans both columns.
    Get(Obj(Obj(Obj(table, TableRows), RowsLast), RowCells), CellsMerge);
    auto columns = Obj(table, TableColumns);
    auto added = Obj(columns, ColumnsAdd);
    EXPECT_EQ(Get(columns, ColumnsCount).Long(), 3);
    Put(Obj(Obj(Obj(added, ColumnCells), CellsItem, {1}), CellRange), RangeText, Var(u"new"));
    EXPECT_EQ(Cells(table), "columns=3\n1.1=a|#\n1.2=b|#\n1.3=new|#\n2.1=c|d|#\n2.2=|#\n");

    // The last column goes; then the first, the table staying reachable through its object.
    Get(Obj(columns, ColumnsLast), ColumnDelete);
    Get(Obj(columns, ColumnsItem, {1}), ColumnDelete);
    EXPECT_EQ(Cells(table), "columns=1\n1.1=b|#\n2.1=c|d|#\n");

    Result r = Invoke(columns, ColumnsAdd, DISPATCH_METHOD, {Var(Obj(columns, ColumnsItem, {1}).p)});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_NE(r.error.find("only be added at the end"), std::string::npos) << r.error;
    Result r5 = Invoke(columns, ColumnsItem, DISPATCH_METHOD, {Var(2)});
    EXPECT_EQ(r5.hr, DISP_E_EXCEPTION);

    auto reopened = Reopen(doc, dir.File("columns.docx"));
    EXPECT_EQ(Cells(FirstTable(reopened)), "columns=1\n1.1=b|#\n2.1=c|d|#\n");
    Get(reopened, DocClose, {Var(0)});
}
} // namespace quarnet::word::test

namespace quarnet::word::test
{
// Writing each cell through the cells of the table's range reaches every cell (the collection
// follows the edits); a table object outlives a row added before its first row; the document's
// undo list counts edits until UndoClear.
TEST(WordTables, TheRangesCellsFollowEditsAndATableKeepsItsIdentity)
{
    CComPtr<IDispatch> table;
    auto doc = DocumentWithTable(2, 2, table);
    EXPECT_GT(UndoEntryCount(doc), 0);
    Get(doc, DocUndoClear);
    EXPECT_EQ(0, UndoEntryCount(doc));
    EXPECT_EQ(-1, UndoEntryCount(table));

    auto cells = Obj(Obj(table, TableRange), RangeCells);
    const long count = Get(cells, CellsCount).Long();
    ASSERT_EQ(4, count);
    for (long i = 1; i <= count; ++i)
        Put(Obj(Obj(cells, CellsItem, {i}), CellRange), RangeText, Var(u"longer text " + std::u16string(1, static_cast<char16_t>(u'0' + i))));
    EXPECT_EQ("columns=2\n1.1=longer text 1|#\n1.2=longer text 2|#\n2.1=longer text 3|#\n2.2=longer text 4|#\n",
              Cells(table));
    EXPECT_GT(UndoEntryCount(doc), 0);

    auto rows = Obj(table, TableRows);
    Get(rows, RowsAdd, {Var(Obj(rows, RowsItem, {1}).p)});
    EXPECT_EQ(3, Get(Obj(table, TableRows), RowsCount).Long());
    Put(Obj(Obj(table, TableCell, {1, 1}), CellRange), RangeText, Var(u"new"));
    EXPECT_EQ("new", Utf8(Get(Obj(Obj(table, TableCell, {1, 1}), CellRange), RangeText).Text()).substr(0, 3));
    Get(doc, DocClose, {Var(0)});
}
} // namespace quarnet::word::test
