// What lies at a selection of a real document: fields from their opening mark to the end of their
// result, the one table of the selection (loosely or wholly selected) and the add-in's kinds of
// tables, the one selected clipart inline or floating, the report window, and the codes of
// document-property fields.
#include "skandor_addin/word/ReportSelection.h"

#include "CommandTestSupport.h"
#include "skandor_addin/content/ClipartShape.h"
#include "skandor_addin/content/NotationsTable.h"
#include "skandor_addin/content/ReportTable.h"
#include "skandor_addin/content/SummaryTable.h"
#include "skandor_addin/word/DocPropertyField.h"
#include "skandor_addin/word/ReportDocument.h"
#include "skandor_addin/word/ReportField.h"
#include "skandor_addin/word/ReportSection.h"
#include "skandor_addin/word/ReportWindow.h"

#include <gtest/gtest.h>

namespace quarnet
{
namespace
{
using namespace word::dispid;
using test::FloatingClipart;
using test::RegisteredClipart;
using test::ReportWord;
using test::ScriptedDispatch;
using test::Traits;
using wordcall::Arg;

// Wraps Word's selection in a fresh CReportSelection on each call, so a case first moves the
// selection with word.Select and then asks again; no answer is carried over from an earlier
// position.
CRefcountPtr<CReportSelection> SelectionOf(ReportWord& word)
{
    return new CReportSelection(word.Selection(), word.documents);
}
} // namespace

TEST(ReportSelection, AFieldIsFoundFromItsOpeningMarkToTheEndOfItsResultAndTheFirstOfTheSectionWins)
{
    ReportWord word;
    // Character positions are counted from 0: "first" takes 0 to 4, its paragraph mark 5, and
    // "second" starts at 6. The field below therefore goes in between "fi" and "rst".
    word.Open("first\rsecond");
    CRefcountPtr<CReportField> reportField;
    CReportField::Insert(word.Range(2, 2), "[0:SP1]", ReportFieldValueSet(), reportField);
    // The code range begins just behind the field's opening mark, so one less is the mark itself.
    // With the field inserted at 2, this has to give 2.
    const long open = wordcall::Long(wordcall::Object(reportField->GetWordField(), FieldCode), RangeStart) - 1;
    const long behind = wordcall::Long(wordcall::Object(reportField->GetWordField(), FieldResult), RangeEnd);
    ASSERT_EQ(2, open);

    const struct
    {
        // The hit range is half open, from the opening mark up to but not including the end of the
        // result: position 2 hits, 1 does not, and the last position inside the result hits while
        // `behind` itself does not.
        long at;
        bool found;
    } cases[] = {{open - 1, false}, {open, true}, {open + 3, true}, {behind - 1, true}, {behind, false}};
    for (const auto& c : cases)
    {
        word.Select(c.at, c.at);
        CRefcountPtr<CReportField> field;
        EXPECT_EQ(c.found, SelectionOf(word)->GetReportField(field)) << c.at;
        // The name is read only for a hit, since a miss gives no field to ask.
        if (c.found)
        {
            EXPECT_EQ(CString("[0:SP1]"), field->GetName());
        }
        CRefcountPtr<DocPropertyField> property;
        EXPECT_FALSE(SelectionOf(word)->GetDocPropertyField(property)) << c.at;
    }

    // A document-property field is found as one, and is no report field.
    CComPtr<IDispatch> fields = wordcall::Object(wordcall::Object(word.document, DocContent), RangeFields);
    // 85 is Word's field type for a document property, and the quoted text becomes the name in its
    // code. Going in at 0, the field pushes the report field back, so `open` and `behind` no
    // longer hold from here on; later positions are read from the fields again.
    CComPtr<IDispatch> added =
        wordcall::Object(fields, FieldsAdd, {Arg(word.Range(0, 0).p), Arg(85L), Arg("\"Customer\""), Arg(true)});
    word.Select(0, 0);
    CRefcountPtr<DocPropertyField> property;
    ASSERT_TRUE(SelectionOf(word)->GetDocPropertyField(property));
    EXPECT_EQ(CString("Customer"), property->GetPropertyName());
    CRefcountPtr<CReportField> none;
    EXPECT_FALSE(SelectionOf(word)->GetReportField(none));

    // The section is the one the selection begins in.
    InsertEmptyWordDocumentSection(word.document, 2, true);
    CRefcountPtr<CReportSection> section;
    word.Select(0, 0);
    SelectionOf(word)->GetSection(section);
    EXPECT_EQ(1, section->GetIndex());
    // The second section's start is asked from Word, because the inserted fields and the section
    // break have moved everything behind them.
    CComPtr<IDispatch> second = wordcall::Object(wordcall::Object(word.document, DocSections), SectionsLast);
    const long secondStart = wordcall::Long(wordcall::Object(second, SectionRange), RangeStart);
    word.Select(secondStart, secondStart);
    SelectionOf(word)->GetSection(section);
    EXPECT_EQ(2, section->GetIndex());
    CRefcountPtr<CReportDocument> report;
    SelectionOf(word)->GetDocument(report);
    EXPECT_EQ(word.document.p, report->GetWordDocument());

    // A field nested in another's result: the outer one comes first in the section's list.
    CRefcountPtr<CReportField> inner;
    // The inner field goes into the outer one's result, so its opening mark lies inside the hit
    // ranges of both fields. Selecting that mark makes the order of the search decide which one is
    // returned.
    CReportField::Insert(wordcall::Object(reportField->GetWordField(), FieldResult), "[0:SP2]", ReportFieldValueSet(),
                         inner);
    const long innerOpen = wordcall::Long(wordcall::Object(inner->GetWordField(), FieldCode), RangeStart) - 1;
    word.Select(innerOpen, innerOpen);
    CRefcountPtr<CReportField> found;
    ASSERT_TRUE(SelectionOf(word)->GetReportField(found));
    // The start of the code identifies a field by its place in the document, so the comparison
    // does not depend on getting the same wrapper object back. The unequal check below proves that
    // the two places differ, without which the equal one would say little.
    auto codeStart = [](CReportField* field)
    { return wordcall::Long(wordcall::Object(field->GetWordField(), FieldCode), RangeStart); };
    EXPECT_EQ(codeStart(reportField), codeStart(found));
    EXPECT_NE(codeStart(inner), codeStart(found));
}

TEST(ReportSelection, TheOneTableIsFoundLooselyFromInsideAndStrictlyWhenWhollySelected)
{
    ReportWord word;
    word.Open("first\rsecond\rthird");
    // The table at 13, before "third", goes in first; the other way round, the table at 6 would
    // have shifted that position.
    CComPtr<IDispatch> second = word.AddTable(word.Range(13, 13), 1, 2, CSummaryTable::kRecordName);
    CComPtr<IDispatch> first = word.AddTable(word.Range(6, 6), 2, 2, CReportTable::kRecordName);
    const long start = ReportWord::TableStart(first), end = ReportWord::TableEnd(first);

    const struct
    {
        // `loose` is the expected answer when the selection only has to lie in the table, `strict`
        // when it has to cover the table wholly. A selection over both tables fails either way,
        // although it covers each of them, because there is no single table to return.
        long from, to;
        bool loose, strict;
    } cases[] = {
        {start, start, true, false},                         // the insertion point in its first cell
        {start + 1, start + 1, true, false},                 // further inside
        {start, end, true, true},                            // the whole table
        {start - 1, start - 1, false, false},                // before it
        {start, ReportWord::TableEnd(second), false, false}, // over both tables: none
    };
    for (const auto& c : cases)
    {
        word.Select(c.from, c.to);
        CComPtr<IDispatch> table;
        EXPECT_EQ(c.loose, SelectionOf(word)->GetTable(false, table)) << c.from << "-" << c.to;
        EXPECT_EQ(c.strict, SelectionOf(word)->GetTable(true, table)) << c.from << "-" << c.to;
        // The first table is a report table, and no case selects the second one alone, so the
        // search by kind has to agree with the plain loose search in each case.
        CRefcountPtr<CReportTable> reportTable;
        EXPECT_EQ(c.loose, SelectionOf(word)->GetReportTable(false, reportTable)) << c.from << "-" << c.to;
    }

    // Each kind is known by its own record only.
    word.Select(start + 1, start + 1);
    CRefcountPtr<CNotationsTable> notations;
    CRefcountPtr<CSummaryTable> summary;
    EXPECT_FALSE(SelectionOf(word)->GetNotationsTable(false, notations));
    EXPECT_FALSE(SelectionOf(word)->GetSummaryTable(false, summary));
    // The same pair of questions is turned round: in the second table the summary kind matches and
    // the report kind does not.
    const long secondStart = ReportWord::TableStart(second);
    word.Select(secondStart, secondStart);
    EXPECT_TRUE(SelectionOf(word)->GetSummaryTable(false, summary));
    CRefcountPtr<CReportTable> reportTable;
    EXPECT_FALSE(SelectionOf(word)->GetReportTable(false, reportTable));

    // A plain table, and a table holding another, are none of the add-in's.
    CComPtr<IDispatch> plain = word.AddTable(word.Range(0, 0), 1, 1);
    word.Select(0, 0);
    EXPECT_FALSE(SelectionOf(word)->GetReportTable(false, reportTable));
    // The nested table goes into the last cell of the report table, well behind the place selected
    // next. The refusal therefore comes from the table holding another one, not from the selection
    // touching the inner table.
    CComPtr<IDispatch> cell = wordcall::Object(first, TableCell, {Arg(2L), Arg(2L)});
    word.AddTable(wordcall::Object(cell, CellRange), 1, 1);
    // Read again, because the plain table put in at 0 has moved this one; the `start` from above
    // is out of date.
    const long firstStart = ReportWord::TableStart(first);
    word.Select(firstStart, firstStart);
    EXPECT_FALSE(SelectionOf(word)->GetReportTable(false, reportTable));
}

TEST(ReportSelection, TheOneSelectedClipartIsFoundInlineOrFloatingAndNoneGivesImageIndexMinusOne)
{
    RegisteredClipart registered;
    ReportWord word;
    word.Open("first\rsecond");
    // The clipart at 8 goes in before the one at 2 so that neither position needs correcting. Each
    // inline shape takes one character: afterwards the infrared one occupies 2 to 3, and the
    // visual one has moved from 8 to 9.
    InsertClipartShape(word.Range(8, 8), Traits("Visual", 3));
    InsertClipartShape(word.Range(2, 2), Traits("Infrared", 1));
    CRefcountPtr<CClipartShape> shape;

    // Only the first inline clipart selected.
    word.Select(2, 3);
    ASSERT_TRUE(SelectionOf(word)->GetClipart(shape));
    EXPECT_TRUE(shape->IsInline());
    EXPECT_EQ(1, SelectionOf(word)->GetClipartImageIndex());

    // Both inline cliparts, no floating shape: none; nothing selected: none.
    word.Select(0, 12);
    EXPECT_FALSE(SelectionOf(word)->GetClipart(shape));
    EXPECT_EQ(-1, SelectionOf(word)->GetClipartImageIndex());
    word.Select(5, 5);
    EXPECT_EQ(-1, SelectionOf(word)->GetClipartImageIndex());

    // Two inline shapes and one floating clipart in the selection: the floating one.
    CComPtr<IDispatch> inlineShapes = wordcall::Object(wordcall::Object(word.document, DocContent), RangeInlineShapes);
    CComPtr<IDispatch> floating = FloatingClipart(Traits("Infrared", 2));
    // A scripted object takes the place of Word's selection and answers with exactly the two
    // collections given here, which sets the number of inline and floating shapes directly.
    CComPtr<IDispatch> selection = ScriptedDispatch::Make(
        {{SelInlineShapes, ScriptedDispatch::Object(inlineShapes)},
         {RangeShapeRange,
          ScriptedDispatch::Object(ScriptedDispatch::Collection(ShapesCount, ShapesItem, {floating}))}});
    CRefcountPtr<CReportSelection> scripted = new CReportSelection(selection, word.documents);
    ASSERT_TRUE(scripted->GetClipart(shape));
    EXPECT_FALSE(shape->IsInline());
    EXPECT_EQ(floating.p, shape->GetWordShape());
    EXPECT_EQ(2, scripted->GetClipartImageIndex());

    // Two floating shapes are no one clipart either.
    CComPtr<IDispatch> two = ScriptedDispatch::Make(
        {{SelInlineShapes, ScriptedDispatch::Object(inlineShapes)},
         {RangeShapeRange, ScriptedDispatch::Object(ScriptedDispatch::Collection(
                               ShapesCount, ShapesItem, {floating, FloatingClipart(Traits("Infrared", 0))}))}});
    EXPECT_EQ(-1, CRefcountPtr<CReportSelection>(new CReportSelection(two, word.documents))->GetClipartImageIndex());
}

// The window is reached through the report document, starts hidden, and follows SetVisible in both
// directions. Both forms of its handle are read while it is shown.
TEST(ReportWindow, TheWindowIsShownOnRequestAndHasAHandle)
{
    ReportWord word;
    word.Open("text");
    CRefcountPtr<CReportDocument> report;
    word.documents->GetReportDocument(word.document, report);
    CRefcountPtr<CReportWindow> window;
    report->GetWindow(window);
    EXPECT_FALSE(window->IsVisible());
    window->SetVisible(true);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_NE(nullptr, window->GetHandle());
    EXPECT_NE(nullptr, window->GetWnd());
    window->SetVisible(false);
    EXPECT_FALSE(window->IsVisible());
}

TEST(DocPropertyField, TheCodeNamesThePropertyPlainOrQuotedWithEscapes)
{
    const struct
    {
        // The keyword is matched in any case and after leading spaces, but must end there, so
        // DOCPROPERTYX fails. In quotes, a backslash keeps the next quote or backslash as text,
        // and a missing closing quote lets the name run to the end. Switches behind the name are
        // dropped. Empty quotes are a recognised empty name, while a keyword with nothing behind
        // it is not recognised.
        const char* code;
        bool recognised;
        const char* name;
    } cases[] = {
        {"docproperty Customer", true, "Customer"},
        {"  DOCPROPERTY \"_Site name\" \\* MERGEFORMAT ", true, "_Site name"},
        {"DOCPROPERTY \"a \\\"quoted\\\" \\\\ name\"", true, "a \"quoted\" \\ name"},
        {"DOCPROPERTY \"unended name", true, "unended name"},
        {"DOCPROPERTY \"\"", true, ""},
        {"DOCPROPERTY", false, ""},
        {"DOCPROPERTYX", false, ""},
        {"DOCVARIABLE Customer", false, ""},
    };
    for (const auto& c : cases)
    {
        // The preset text shows that a recognised code really writes the name: for empty quotes it
        // has to become empty instead of staying "unchanged". For codes that are not recognised,
        // the content is left unchecked.
        CString name = "unchanged";
        EXPECT_EQ(c.recognised, DocPropertyField::ParseFieldCode(c.code, name)) << c.code;
        if (c.recognised)
        {
            EXPECT_EQ(CString(c.name), name) << c.code;
        }
    }
}
} // namespace quarnet
