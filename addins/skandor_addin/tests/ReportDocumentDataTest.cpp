// The document's own data: formulas with their styles and the notation scheme, as records that
// come back in order, and as the one record at the start of a real document's main text.
#include "skandor_addin/word/ReportDocumentData.h"
#include "skandor_addin/word/AddinFieldStorage.h"
#include "skandor_addin/word/WordCalls.h"

#include "com/DispatchProxy.h"
#include "skandor_logic/ReportFieldScheme.h"
#include "skandor_logic/ReportFieldValues.h"
#include "skandor_logic/XmlSerializer.h"
#include "word/Word.h"

#include <gtest/gtest.h>

#include <string>

namespace quarnet
{
namespace
{
using namespace word::dispid;
using wordcall::Arg;

// Builds a formula in one call. Precision and the keep-unit flag are left at what a new
// ReportFormula has, so a test that needs other values sets them on the result. With the last
// three arguments left out, the style has no condition, no bold and the automatic color, and its
// IsEmpty holds.
ReportFormula Formula(const char* name, const char* script, const char* condition = "", int bold = 0,
                      int color = ConditionalFieldStyle::kAutomaticColor)
{
    ReportFormula f;
    f.m_name = name;
    f.m_script = script;
    f.m_fieldStyle.m_condition = condition;
    f.m_fieldStyle.m_makeBold = bold;
    f.m_fieldStyle.m_color = color;
    return f;
}

TEST(ReportFormulas, ANewFormulaAndItsStyleHaveTheDefaults)
{
    const ReportFormula f;
    EXPECT_EQ(f.m_precision, 1);
    EXPECT_EQ(f.m_keepUnit, 1);
    EXPECT_TRUE(f.m_fieldStyle.m_condition.IsEmpty());
    EXPECT_EQ(f.m_fieldStyle.m_makeBold, 0);
    // Spelled as a number and not through kAutomaticColor, so a change to the constant fails here.
    EXPECT_EQ(f.m_fieldStyle.m_color, -16777216);
    EXPECT_TRUE(f.m_fieldStyle.IsEmpty());

    struct Case
    {
        const char* condition;
        int bold;
        int color;
        bool empty;
    };
    // A style counts once it has both a condition and something to apply, either bold or a color
    // other than the automatic one. "a > 1" with neither is empty, and so is bold with color 255
    // when the condition is blank, while "a > 1" with just one of the two is not.
    for (const Case& c : {Case{"a > 1", 0, -16777216, true}, Case{"", 1, 255, true}, Case{"a > 1", 1, -16777216, false},
                          Case{"a > 1", 0, 255, false}})
    {
        const ReportFormula styled = Formula("F", "", c.condition, c.bold, c.color);
        EXPECT_EQ(styled.m_fieldStyle.IsEmpty(), c.empty) << c.condition << " " << c.bold << " " << c.color;
    }
}

TEST(ReportFormulas, ACollectionComesBackInOrderWithItsStyles)
{
    ReportFormulaCollection written;
    // "B" stands before "A" so that sorting by name during the round trip would show. The second
    // formula gets a precision and keep-unit flag that differ from the defaults of 1 and 1, since
    // a field lost on the way would otherwise read back as its default and pass unnoticed.
    written.m_formulas = {Formula("B", "return 2", "b > 0", 1, 255), Formula("A", "return 1")};
    written.m_formulas[1].m_precision = 3;
    written.m_formulas[1].m_keepUnit = 0;

    ReportFormulaCollection read;
    read.m_formulas = {Formula("old", "")};
    ASSERT_TRUE(CXmlSerializer::Deserialize(CXmlSerializer::Serialize(written), read));
    ASSERT_EQ(read.m_formulas.size(), 2u) << "the old list is emptied first";
    EXPECT_EQ(read.m_formulas[0].m_name, CString("B"));
    EXPECT_EQ(read.m_formulas[0].m_fieldStyle.m_condition, CString("b > 0"));
    EXPECT_EQ(read.m_formulas[0].m_fieldStyle.m_makeBold, 1);
    EXPECT_EQ(read.m_formulas[0].m_fieldStyle.m_color, 255);
    EXPECT_EQ(read.m_formulas[1].m_name, CString("A"));
    EXPECT_EQ(read.m_formulas[1].m_script, CString("return 1"));
    EXPECT_EQ(read.m_formulas[1].m_precision, 3);
    EXPECT_EQ(read.m_formulas[1].m_keepUnit, 0);
}

TEST(ReportFormulas, OtherRecordsAmongTheFormulasAreSkippedAndWrongKindsRefused)
{
    // Two formulas with a foreign "other" record between them, and an "unknown" key inside the
    // second. Neither formula gives a precision, so the value checked below must come from the
    // defaults of a new formula and not from the text.
    const char* xml = "<skandor><record name=\"report_formula_collection\"><composite><record name=\"formulas\">"
                      "<composite><record name=\"report_formula\"><composite><record name=\"name\"><string>A</string>"
                      "</record></composite></record><record name=\"other\"><int>5</int></record>"
                      "<record name=\"report_formula\"><composite><record name=\"name\"><string>B</string></record>"
                      "<record name=\"unknown\"><int>1</int></record></composite></record></composite></record>"
                      "</composite></record></skandor>";
    ReportFormulaCollection read;
    ASSERT_TRUE(CXmlSerializer::Deserialize(xml, read));
    ASSERT_EQ(read.m_formulas.size(), 2u);
    EXPECT_EQ(read.m_formulas[0].m_name, CString("A"));
    EXPECT_EQ(read.m_formulas[1].m_name, CString("B"));
    EXPECT_EQ(read.m_formulas[1].m_precision, 1);

    std::string wrongKind = xml;
    // The length 18 is that of the replaced text: 8 for the opening tag, 1 for the letter and 9
    // for the closing tag. The first match is the name of formula A, so a known key now holds an
    // int where a string is expected, which fails the whole read, unlike an unknown key.
    wrongKind.replace(wrongKind.find("<string>A</string>"), 18, "<int>7</int>");
    EXPECT_FALSE(CXmlSerializer::Deserialize(wrongKind.c_str(), read));
}

TEST(ReportFormulas, FormulaValuesComeInOrderWithTheirStylesAndSeeOnlyTheDataValues)
{
    CRefcountPtr<CReportFieldValueCollection> data(new CReportFieldValueCollection);
    data->AddFieldValue(0, "SP1", 0, CReportFieldValue("Spot 1", "36.5 °C"));
    data->AddFieldValue(0, "SP2", 0, CReportFieldValue("Spot 2", "30.5 °C"));
    CRefcountPtr<CReportFieldScheme> scheme(new CReportFieldScheme);
    CRefcountPtr<ReportFormulaCollection> formulas(new ReportFormulaCollection);
    // With SP1 at 36.5 and SP2 at 30.5, the first condition holds and its script gives 6.0,
    // written with one decimal and the unit because of the default precision and keep-unit flag.
    // The second condition compares 30.5 with 40 and fails. The third formula asks for the text of
    // the first, which is no data value, and its condition holds without any bold or color to
    // apply.
    formulas->m_formulas = {Formula("Delta", "value('SP1') - value('SP2')", "value('SP1') > 30", 1, 255),
                            Formula("Cold", "value('SP2')", "value('SP2') > 40", 1, 255),
                            Formula("Plain", "text('Delta')", "value('SP1') > 30")};

    CRefcountPtr<CReportFieldValueCollection> result;
    CalculateFormulaValues(data, scheme, formulas, result);
    ASSERT_NE(result, nullptr);
    const auto& values = result->GetValues();
    ASSERT_EQ(values.size(), 3u);
    // Formula values belong to no image, which the number -1 expresses, whereas the data values
    // above were added under image 0.
    EXPECT_EQ(values[0].GetImageNumber(), -1);
    EXPECT_EQ(values[0].GetFieldId(), CString("Delta"));
    EXPECT_EQ(values[0].GetValue().GetValue(), CString("6.0 °C"));
    EXPECT_TRUE(values[0].GetValue().HasStyle());
    EXPECT_EQ(values[0].GetValue().GetColor(), 255);
    EXPECT_TRUE(values[0].GetValue().IsBold());

    EXPECT_TRUE(values[1].GetValue().HasStyle()) << "a condition that does not hold keeps the flag";
    EXPECT_EQ(values[1].GetValue().GetColor(), ConditionalFieldStyle::kAutomaticColor);
    EXPECT_FALSE(values[1].GetValue().IsBold());

    EXPECT_EQ(values[2].GetValue().GetValue(), CString()) << "another formula's result is not visible";
    EXPECT_FALSE(values[2].GetValue().HasStyle()) << "a condition alone is no style";

    // The result still holds the three values of the first call, so this also shows that the call
    // replaces what it is given. The caller gets an empty collection and not null.
    CalculateFormulaValues(nullptr, scheme, formulas, result);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->GetValues().empty()) << "no data values, no formula values";
}

// Data with both parts filled: two formulas in a known order and a scheme with one image info
// field. The tests below recognise the parts by the names "First" and "Second" and by the field id
// "_IMAGE_NAME".
CRefcountPtr<CReportDocumentData> SampleData()
{
    CRefcountPtr<CReportDocumentData> data(new CReportDocumentData);
    CRefcountPtr<ReportFormulaCollection> formulas(new ReportFormulaCollection);
    formulas->m_formulas = {Formula("First", "return 1"), Formula("Second", "return 2")};
    data->SetFormulas(formulas);
    CRefcountPtr<CReportFieldScheme> scheme(new CReportFieldScheme);
    CRefcountPtr<CReportFieldTraits> field(
        new CReportFieldTraits("_IMAGE_NAME", e_ReportFieldIndexImage, "", "", "", "Name", "", "IR0001.jpg", 3.0));
    scheme->AppendImageInfoField(field);
    data->SetFieldScheme(scheme);
    return data;
}

TEST(ReportDocumentData, UnknownKeysAreSkippedAndTheTwoPartsRead)
{
    std::string xml = CXmlSerializer::Serialize(*SampleData()).GetString();
    const std::string head = "<record name=\"report_document_data\"><composite>";
    const size_t at = xml.find(head);
    ASSERT_NE(at, std::string::npos) << xml;
    // The foreign record goes in directly after the opening of the composite, ahead of both real
    // parts. A reader that stopped at the first key it does not know would therefore return
    // neither the formulas nor the scheme.
    xml.insert(at + head.size(), "<record name=\"third_key\"><int>3</int></record>");

    CReportDocumentData read;
    ASSERT_TRUE(CXmlSerializer::Deserialize(xml.c_str(), read));
    ASSERT_EQ(read.GetFormulas()->m_formulas.size(), 2u);
    EXPECT_EQ(read.GetFormulas()->m_formulas[0].m_name, CString("First"));
    EXPECT_EQ(read.GetFormulas()->m_formulas[1].m_name, CString("Second"));
    ASSERT_EQ(read.GetFieldScheme()->GetImageInfoFields().size(), 1u);
    EXPECT_EQ(read.GetFieldScheme()->GetImageInfoFields()[0], CString("_IMAGE_NAME"));

    // Setting null must not leave null behind, so callers can use what the getters return, as the
    // checks above do, without testing it first.
    read.SetFieldScheme(nullptr);
    read.SetFormulas(nullptr);
    EXPECT_NE(read.GetFieldScheme(), nullptr) << "the data always has a scheme";
    EXPECT_NE(read.GetFormulas(), nullptr);
}

TEST(ReportDocumentData, WrittenTwiceItIsOneRecordAtTheStartOfTheMainText)
{
    CComPtr<IDispatch> application;
    ASSERT_EQ(word::GetApplication(&application), S_OK);
    CComPtr<IDispatch> document = wordcall::Object(wordcall::Object(application, AppDocuments), DocsAdd);
    CComPtr<IDispatch> content = wordcall::Object(document, DocContent);
    wordcall::Method(content, RangeInsertAfter, {Arg("Report of the plant.")});

    CRefcountPtr<CReportDocumentData> none;
    // A document that has text but no record yet gives false and leaves the caller's pointer null.
    EXPECT_FALSE(ReadReportDocumentData(document, none));
    EXPECT_EQ(none, nullptr);

    WriteReportDocumentData(document, *SampleData());
    // The second write has to find the field of the first and replace its contents. Adding another
    // would make the field count below 2.
    WriteReportDocumentData(document, *SampleData());
    CComPtr<IDispatch> fields = wordcall::Object(wordcall::Object(document, DocContent), RangeFields);
    ASSERT_EQ(wordcall::Long(fields, FieldsCount), 1);
    CComPtr<IDispatch> field = wordcall::Object(fields, FieldsItem, {Arg(1L)});
    EXPECT_TRUE(AddinFieldStorage::IsNamedAddinField(field, "REPORT_DOCUMENT"));
    // Position 0 is taken by the mark that opens the field, so the code of a field at the very
    // start of the text begins at 1. Had the field been put after the inserted sentence, the
    // number would be larger.
    EXPECT_EQ(wordcall::Long(wordcall::Object(field, FieldCode), RangeStart), 1) << "the field begins the text";

    CRefcountPtr<CReportDocumentData> read;
    ASSERT_TRUE(ReadReportDocumentData(document, read));
    ASSERT_EQ(read->GetFormulas()->m_formulas.size(), 2u);
    EXPECT_EQ(read->GetFormulas()->m_formulas[1].m_name, CString("Second"));
    com::InvokeByDispid(application, AppQuit, DISPATCH_METHOD, nullptr, 0, nullptr);
}
} // namespace
} // namespace quarnet
