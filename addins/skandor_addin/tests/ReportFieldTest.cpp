// Report fields over real documents of the word processor: which fields are report fields, what
// a field shows for its name and values, how a bad name is refused, and the order in which the
// fields of the text, of text boxes and of grouped drawings are visited.
#include "skandor_addin/word/ReportField.h"
#include "skandor_addin/word/WordCalls.h"

#include "FakeShapes.h"
#include "com/BstrT.h"
#include "com/ComError.h"
#include "com/DispatchProxy.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_logic/ReportFieldValues.h"
#include "word/Word.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnet
{
namespace
{
using namespace word::dispid;
using wordcall::Arg;

// Owns one running word processor and one new document for the length of a test. Positions passed
// to its methods are character offsets from 0, and an empty range such as Range(1, 1) in "ab" is
// the insertion point between the two letters.
class WordDocument
{
public:
    WordDocument()
    {
        // A failed start is recorded without ending the test, as a constructor cannot use the
        // ASSERT macros, which return from the function.
        EXPECT_EQ(word::GetApplication(&m_application), S_OK);
        document = wordcall::Object(wordcall::Object(m_application, AppDocuments), DocsAdd);
    }
    // The application quits with the test, so that the next one starts its own.
    ~WordDocument()
    {
        // The document is closed first, so the application has no open document left when it is
        // told to quit.
        SilentCloseWordDocument(document);
        com::InvokeByDispid(m_application, AppQuit, DISPATCH_METHOD, nullptr, 0, nullptr);
    }
    CComPtr<IDispatch> Range(long start, long end) { return wordcall::Object(document, DocRange, {start, end}); }
    CComPtr<IDispatch> Content() { return wordcall::Object(document, DocContent); }
    // A field of the type with the code text at the position; its result as the word processor
    // computes it unless one is given.
    CComPtr<IDispatch> AddField(IDispatch* range, long type, const char* code, const char* result = nullptr)
    {
        // Fields.Add replaces a range that is not empty, so callers pass an empty one to keep the
        // surrounding text.
        CComPtr<IDispatch> field =
            wordcall::Object(wordcall::Object(range, RangeFields), FieldsAdd, {Arg(range), Arg(type), Arg(code)});
        // Only the result text is overwritten and the code stays as it was, which lets a case give
        // a field a code and a result that disagree.
        if (result)
            wordcall::Put(wordcall::Object(field, FieldResult), RangeText, Arg(result));
        return field;
    }
    CComPtr<IDispatch> AddTextBox(long at)
    {
        // The numbers after the first are left, top, width and height in points. The empty range
        // is the anchor, which decides the paragraph the box belongs to and so which range's
        // shapes include it.
        return wordcall::Object(wordcall::Object(document, DocShapes), ShapesAddTextbox,
                                {Arg(1L), Arg(10L), Arg(10L), Arg(100L), Arg(40L), Arg(Range(at, at).p)});
    }

    CComPtr<IDispatch> document;

private:
    CComPtr<IDispatch> m_application;
};

CString ResultOf(IDispatch* field)
{
    return wordcall::Text(wordcall::Object(field, FieldResult), RangeText);
}

// Fetches the shape's text range anew on each call, so it covers the text as it is now and not as
// it was before an edit.
CComPtr<IDispatch> TextOf(IDispatch* shape)
{
    return wordcall::Object(wordcall::Object(shape, ShapeTextFrame), TextFrameTextRange);
}

CString CodeOf(IDispatch* field)
{
    return wordcall::Text(wordcall::Object(field, FieldCode), RangeText);
}

// Values of two images. SPT_VAL at index 1 differs between images 0 and 1, so a mix-up of image
// numbers shows up as the wrong temperature.
CRefcountPtr<CReportFieldValueCollection> FrameValues()
{
    CRefcountPtr<CReportFieldValueCollection> values = new CReportFieldValueCollection;
    values->AddFieldValue(0, "SPT_VAL", 1, "Spot 1", "20.5 °C");
    values->AddFieldValue(1, "SPT_VAL", 1, "Spot 1", "31.0 °C");
    // Shares its key with the formula F1 that the tests add, to show which of the two wins.
    values->AddFieldValue(0, "F1", 0, "F1", "data, not formula");
    return values;
}

// Records the names of the fields it is handed; stops at the given count.
class Recorder : public IReportFieldOperation
{
public:
    // The default is far above the number of fields in these documents, so a recorder made without
    // a count never ends the visit.
    explicit Recorder(size_t stopAfter = 1000) : m_stopAfter(stopAfter) {}
    int Apply(CReportField* field) override
    {
        // The name is stored before the decision, so the field that stops the visit is recorded
        // too: with a count of 2, the first call returns 1 and the second returns 0, leaving two
        // names.
        names.push_back(std::string(field->GetName().GetString()));
        return names.size() < m_stopAfter ? 1 : 0;
    }
    std::vector<std::string> names;

private:
    size_t m_stopAfter;
};
} // namespace

TEST(ReportField, AQuoteFieldIsAReportFieldByItsResultOrElseByItsCodeAndNoOtherFieldEverIs)
{
    WordDocument doc;
    wordcall::Put(doc.Content(), RangeText, Arg("...."));
    struct Case
    {
        long type;
        const char* code;
        const char* result;
        const char* name; // null: no report field
    };
    const Case cases[] = {
        {35, "\"[0:A]\"", nullptr, "[0:A]"},          // as inserted
        {35, "\"anything\"", "[1:B:s2]", "[1:B:s2]"}, // a template's field, recognised by its result
        {35, "\"[2:C]\"", "12.5", "[2:C]"},           // a filled field, recognised by its code
        {35, "\"plain\"", "plain", nullptr},          // neither
        {85, "\"[0:A]\"", "[0:A]", nullptr},          // a document-property field never
    };
    for (const Case& c : cases)
    {
        // The field goes between the first two dots, so it has plain text on both sides.
        CComPtr<IDispatch> field = doc.AddField(doc.Range(1, 1), c.type, c.code, c.result);
        CRefcountPtr<CReportField> reportField;
        const bool recognised = CReportField::FromWordField(field, reportField);
        EXPECT_EQ(c.name != nullptr, recognised) << c.code;
        // The name is read only when a field was recognised, as reportField may be empty
        // otherwise; the mismatch itself has already been reported above.
        if (c.name && recognised)
        {
            EXPECT_EQ(CString(c.name), reportField->GetName()) << c.code;
        }
        // Removed so that position 1 is plain text again and the next case's field is not put
        // inside this one.
        wordcall::Method(field, FieldDelete);
    }
}

TEST(ReportField, AFieldShowsItsNameWithoutDataTheFormulaFirstAndDashesForAnUnknownKey)
{
    WordDocument doc;
    wordcall::Put(doc.Content(), RangeText, Arg("ab"));
    CRefcountPtr<CReportFieldValueCollection> data = FrameValues();
    CRefcountPtr<CReportFieldValueCollection> formulas = new CReportFieldValueCollection;
    // Formula values carry image number -1 as they belong to no single image, yet the field [0:F1]
    // still has to find this one.
    formulas->AddFieldValue(-1, "F1", 0, "F1", "formula");
    const ReportFieldValueSet values(data, formulas);

    struct Case
    {
        const char* name;
        ReportFieldValueSet set;
        const char* shown;
    };
    // Without frame data the name is shown, even when formulas are present. With data,
    // [1:SPT_VAL:s1] takes image 1, index 1 and gives 31.0 °C, while index 7 does not exist and
    // gives dashes. F1 falls back to the data value only when there are no formulas.
    const Case cases[] = {
        {"[1:SPT_VAL:s1]", ReportFieldValueSet(), "[1:SPT_VAL:s1]"},
        {"[1:SPT_VAL:s1]", ReportFieldValueSet(nullptr, formulas), "[1:SPT_VAL:s1]"},
        {"[1:SPT_VAL:s1]", values, "31.0 °C"},
        {"[0:F1]", values, "formula"},
        {"[0:F1]", ReportFieldValueSet(data, nullptr), "data, not formula"},
        {"[0:UNKNOWN]", values, "--"},
        {"[0:SPT_VAL:s7]", values, "--"},
    };
    for (const Case& c : cases)
    {
        CRefcountPtr<CReportField> field;
        CReportField::Insert(doc.Range(1, 1), c.name, c.set, field);
        EXPECT_EQ(CString(c.shown), ResultOf(field->GetWordField())) << c.name;
        EXPECT_EQ(CString("QUOTE \"") + c.name + "\"", CodeOf(field->GetWordField())) << c.name;
        // -1 is the word processor's True. A locked field is skipped when fields are updated;
        // otherwise an update would compute the QUOTE code again and put the name back over the
        // value.
        EXPECT_EQ(-1, wordcall::Long(field->GetWordField(), FieldLocked)) << c.name;
        EXPECT_EQ(CReportField::kQuoteFieldType, wordcall::Long(field->GetWordField(), FieldType));
        // What is written is read back as the same report field.
        CRefcountPtr<CReportField> back;
        // For a filled field the result is a value such as "31.0 °C", so the name can only come
        // back from the code. The assertion is fatal because back is used on the next line.
        ASSERT_TRUE(CReportField::FromWordField(field->GetWordField(), back));
        EXPECT_EQ(CString(c.name), back->GetName());
        field->Delete();
    }
    // Every inserted field has been deleted with its code and result, which leaves the original
    // text and the document's closing paragraph mark.
    EXPECT_EQ(CString("ab\r"), wordcall::Text(doc.Content(), RangeText));
}

TEST(ReportField, AStyleWhoseConditionFailedStillSetsNotBoldAndItsColour)
{
    WordDocument doc;
    wordcall::Put(doc.Content(), RangeText, Arg("ab"));
    CRefcountPtr<CReportFieldValueCollection> formulas = new CReportFieldValueCollection;
    CReportFieldValue held("F1", "hot");
    held.SetHasStyle(true);
    held.SetBold(true);
    // The word processor keeps colours as blue, green, red from the high byte down, so this is
    // pure red.
    held.SetColor(0x0000FF);
    formulas->AddFieldValue(-1, "F1", 0, held);
    CReportFieldValue failed("F2", "cold");
    failed.SetHasStyle(true); // the condition did not hold: automatic colour, not bold
    formulas->AddFieldValue(-1, "F2", 0, failed);

    CRefcountPtr<CReportField> field;
    // The frame values are needed although the shown value comes from the formula: with formulas
    // alone the field would show its name and have no value to style.
    CReportField::Insert(doc.Range(1, 1), "[0:F1]", ReportFieldValueSet(FrameValues(), formulas), field);
    CComPtr<IDispatch> font = wordcall::Object(wordcall::Object(field->GetWordField(), FieldResult), RangeFont);
    EXPECT_EQ(-1, wordcall::Long(font, FontBold));
    EXPECT_EQ(0x0000FF, wordcall::Long(font, FontColor));

    // The same field goes from a bold red value to a plain one. New text can take over the
    // formatting of what it replaces, so not bold and the automatic colour have to be set
    // explicitly.
    field->SetValue("[0:F2]", ReportFieldValueSet(FrameValues(), formulas));
    EXPECT_EQ(CString("cold"), ResultOf(field->GetWordField()));
    // Fetched again so that the font is that of the new result text.
    font = wordcall::Object(wordcall::Object(field->GetWordField(), FieldResult), RangeFont);
    EXPECT_EQ(0, wordcall::Long(font, FontBold));
    EXPECT_EQ(CReportFieldValue::kAutomaticColor, wordcall::Long(font, FontColor));
    EXPECT_EQ(CString("[0:F2]"), field->GetName());
}

TEST(ReportField, ABadNameIsRefusedWithItsTextBeforeTheFieldIsTouched)
{
    WordDocument doc;
    wordcall::Put(doc.Content(), RangeText, Arg("ab"));
    CRefcountPtr<CReportField> field;
    CReportField::Insert(doc.Range(1, 1), "[0:A]", ReportFieldValueSet(), field);
    // Run once without data, where the field would show the name, and once with data, where it
    // would look up a value; the name has to be refused on both paths.
    for (const ReportFieldValueSet& set : {ReportFieldValueSet(), ReportFieldValueSet(FrameValues(), nullptr)})
    {
        try
        {
            field->SetValue("[0:A", set);
            // Reached only when SetValue does not throw.
            ADD_FAILURE() << "no error";
        }
        catch (const _com_error& e)
        {
            EXPECT_EQ(E_FAIL, e.Error());
            EXPECT_STREQ("Specified report field name has a bad format. ([0:A)",
                         static_cast<const char*>(e.Description()));
        }
        // Code, result and name still hold the old text, so the refusal came before any of them
        // was written.
        EXPECT_EQ(CString("QUOTE \"[0:A]\""), CodeOf(field->GetWordField()));
        EXPECT_EQ(CString("[0:A]"), ResultOf(field->GetWordField()));
        EXPECT_EQ(CString("[0:A]"), field->GetName());
    }
}

TEST(ReportFieldTraversal, MainTextFirstThenTextBoxesThenGroupsAndAStopEndsIt)
{
    WordDocument doc;
    wordcall::Put(doc.Content(), RangeText, Arg("first\rsecond"));
    CComPtr<IDispatch> box = doc.AddTextBox(0);
    CComPtr<IDispatch> boxText = wordcall::Object(wordcall::Object(box, ShapeTextFrame), TextFrameTextRange);
    wordcall::Put(boxText, RangeText, Arg("box"));
    // The text range is taken again after its text was replaced, so that collapsing it starts from
    // the box's present content.
    boxText = wordcall::Object(wordcall::Object(box, ShapeTextFrame), TextFrameTextRange);
    CRefcountPtr<CReportField> field;
    // Collapse without an argument goes to the start of the range, so the field is put before
    // "box" instead of replacing it.
    wordcall::Method(boxText, RangeCollapse);
    CReportField::Insert(boxText, "[0:IN_BOX]", ReportFieldValueSet(), field);
    // A second box whose text is reached only as a member of a grouped drawing.
    CComPtr<IDispatch> grouped = doc.AddTextBox(7);
    CComPtr<IDispatch> groupedText = wordcall::Object(wordcall::Object(grouped, ShapeTextFrame), TextFrameTextRange);
    wordcall::Put(groupedText, RangeText, Arg("grp"));
    groupedText = wordcall::Object(wordcall::Object(grouped, ShapeTextFrame), TextFrameTextRange);
    wordcall::Method(groupedText, RangeCollapse);
    CReportField::Insert(groupedText, "[1:IN_GROUP]", ReportFieldValueSet(), field);
    // Fields of the main text, in text order, one of them no report field.
    // (Each goes before the ones inserted already, so none lands inside another.)
    CReportField::Insert(doc.Range(9, 9), "[1:MAIN_2]", ReportFieldValueSet(), field);
    // In "first\rsecond" positions 2 and 3 lie in "first" and 9 in "second". This field ends up
    // between the two report fields, so the visit has to pass over it and go on.
    doc.AddField(doc.Range(3, 3), 35, "\"just text\"");
    CReportField::Insert(doc.Range(2, 2), "[0:MAIN_1]", ReportFieldValueSet(), field);

    using test::ScriptedDispatch;
    // Stands for the text frame of a group, which reports no text of its own, so the text has to
    // be reached through the group's items.
    CComPtr<IDispatch> noText = ScriptedDispatch::Make({{TextFrameHasText, ScriptedDispatch::Long(0)}});
    CComPtr<IDispatch> group = ScriptedDispatch::Make(
        {{ShapeTextFrame, ScriptedDispatch::Object(noText)},
         {ShapeGroupItems,
          ScriptedDispatch::Object(ScriptedDispatch::Collection(GroupItemsCount, GroupItemsItem, {grouped}))}});
    CComPtr<IDispatch> realShapes;
    // Attach takes over the returned pointer without adding a reference. The range stays within
    // the first paragraph, so it yields the first box and not the one anchored at 7 in the second.
    realShapes.Attach(Word::SafeGetShapeRange(doc.Range(0, 5)));
    ASSERT_TRUE(realShapes);
    CComPtr<IDispatch> shapes = ScriptedDispatch::Collection(
        ShapesCount, ShapesItem, {wordcall::Object(realShapes, ShapesItem, {Arg(1L)}), group});
    CComPtr<IDispatch> content = doc.Content();
    // Real fields of the text are combined with a shape list of one real box and one scripted
    // group, whose only item is the real second box.
    CComPtr<IDispatch> range =
        ScriptedDispatch::Make({{RangeFields, ScriptedDispatch::Object(wordcall::Object(content, RangeFields))},
                                {RangeShapeRange, ScriptedDispatch::Object(shapes)}});

    Recorder all;
    EXPECT_EQ(1, ForEachReportField(range, all));
    EXPECT_EQ((std::vector<std::string>{"[0:MAIN_1]", "[1:MAIN_2]", "[0:IN_BOX]", "[1:IN_GROUP]"}), all.names);
    // Stops at 1 and 2 fall in the main text, 3 in the text box and 4 in the group, so a stop has
    // to be passed up from each level. A stop at the very last field still returns 0.
    for (size_t stop = 1; stop <= 4; ++stop)
    {
        Recorder stopping(stop);
        EXPECT_EQ(0, ForEachReportField(range, stopping));
        EXPECT_EQ(stop, stopping.names.size());
    }

    // Filling one image changes only its fields; cleaning shows every name again.
    CReportFieldValueCollection* none = nullptr;
    CRefcountPtr<CReportFieldValueCollection> data = new CReportFieldValueCollection;
    data->AddFieldValue(1, "IN_GROUP", 0, "g", "grouped value");
    // A value for image 0 that the fill for image 1 must leave unused, so that the box keeps
    // showing its name below.
    data->AddFieldValue(0, "IN_BOX", 0, "b", "box value");
    CReportFieldFillOperation fill(1, ReportFieldValueSet(data, none));
    EXPECT_EQ(1, ForEachReportField(range, fill));
    CRefcountPtr<CReportField> inGroup;
    ASSERT_TRUE(CReportField::FromWordField(
        wordcall::Object(wordcall::Object(TextOf(grouped), RangeFields), FieldsItem, {Arg(1L)}), inGroup));
    EXPECT_EQ(CString("grouped value"), ResultOf(inGroup->GetWordField()));
    CRefcountPtr<CReportField> inBox;
    ASSERT_TRUE(CReportField::FromWordField(
        wordcall::Object(wordcall::Object(TextOf(box), RangeFields), FieldsItem, {Arg(1L)}), inBox));
    EXPECT_EQ(CString("[0:IN_BOX]"), ResultOf(inBox->GetWordField()));
    // Item 3 counts the plain quote field as well: MAIN_1, the plain one, then MAIN_2. It belongs
    // to image 1 but has no value in the data, so the fill leaves dashes.
    CRefcountPtr<CReportField> main2;
    ASSERT_TRUE(CReportField::FromWordField(
        wordcall::Object(wordcall::Object(content, RangeFields), FieldsItem, {Arg(3L)}), main2));
    EXPECT_EQ(CString("[1:MAIN_2]"), main2->GetName());
    EXPECT_EQ(CString("--"), ResultOf(main2->GetWordField()));

    CReportFieldCleanOperation clean;
    EXPECT_EQ(1, ForEachReportField(range, clean));
    // The fill overwrote the result with a value, so the name shown again comes from what the
    // field kept beside its result.
    EXPECT_EQ(CString("[1:IN_GROUP]"), ResultOf(inGroup->GetWordField()));
    EXPECT_EQ(CString("[1:MAIN_2]"), ResultOf(main2->GetWordField()));
}

TEST(ReportFieldTraversal, ARealRangeWithoutShapesVisitsItsTextOnly)
{
    WordDocument doc;
    wordcall::Put(doc.Content(), RangeText, Arg("text"));
    CRefcountPtr<CReportField> field;
    CReportField::Insert(doc.Range(1, 1), "[0:A]", ReportFieldValueSet(), field);
    Recorder all;
    // Here nothing is scripted: a real range whose document has no shapes must still complete and
    // return 1.
    EXPECT_EQ(1, ForEachReportField(doc.Content(), all));
    EXPECT_EQ(std::vector<std::string>{"[0:A]"}, all.names);
}
} // namespace quarnet
