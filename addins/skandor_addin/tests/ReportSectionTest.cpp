// Report sections over real documents: text and frame sections, their ranges, filling a frame
// section from a frame's data (cliparts, their values, formula values, fields), refreshing one
// clipart from the provider, cleaning, the report and notations tables filled and cleared with the
// section, and the frame sections a summary table lists.
#include "skandor_addin/word/ReportSection.h"

#include "ClipartTestSupport.h"
#include "TableTestSupport.h"
#include "skandor_addin/content/ClipartShape.h"
#include "skandor_addin/content/NotationsTable.h"
#include "skandor_addin/content/ReportTable.h"
#include "skandor_addin/content/SummaryTable.h"
#include "skandor_addin/word/ReportDocument.h"
#include "skandor_addin/word/ReportField.h"
#include "skandor_addin/word/ReportFormula.h"
#include "skandor_logic/ReportFieldScheme.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace quarnet
{
namespace
{
using namespace word::dispid;
using test::RecordingFrameData;
using test::RegisteredClipart;
using test::Traits;
using test::WordDocument;
using wordcall::Arg;

CRefcountPtr<CReportSection> SectionOf(IDispatch* document, long index)
{
    return new CReportSection(wordcall::Object(wordcall::Object(document, DocSections), SectionsItem, {Arg(index)}));
}

// The results of the range's report fields in order.
std::vector<std::string> FieldResults(IDispatch* range)
{
    struct Collect : IReportFieldOperation
    {
        int Apply(CReportField* field) override
        {
            results.emplace_back(
                wordcall::Text(wordcall::Object(field->GetWordField(), FieldResult), RangeText).GetString());
            return 1;
        }
        std::vector<std::string> results;
    } collect;
    ForEachReportField(range, collect);
    return collect.results;
}

// A document of two sections: text, then a frame with the cliparts of images 0 and 1 and fields
// of both images and of a formula.
class FrameDocument
{
public:
    FrameDocument()
    {
        wordcall::Put(doc.Content(), RangeText, Arg("text\rframe"));
        InsertEmptyWordDocumentSection(doc.document, 2, true);
        CComPtr<IDispatch> frame = SectionOf(doc.document, 2)->GetStartRange();
        wordcall::Put(frame, RangeText, Arg("abcdef"));
        const long start = wordcall::Long(frame, RangeStart);
        CRefcountPtr<CReportField> field;
        CReportField::Insert(doc.Range(start + 5, start + 5), "[0:F1]", ReportFieldValueSet(), field);
        CReportField::Insert(doc.Range(start + 4, start + 4), "[1:SP1]", ReportFieldValueSet(), field);
        CReportField::Insert(doc.Range(start + 3, start + 3), "[0:SP1]", ReportFieldValueSet(), field);
        InsertClipartShape(doc.Range(start + 2, start + 2), Traits("Infrared", 1));
        InsertClipartShape(doc.Range(start + 1, start + 1), Traits("Infrared", 0));
        data->values = new CReportFieldValueCollection;
        data->values->AddFieldValue(0, "SP1", 0, "Spot 1", "30");
        data->values->AddFieldValue(1, "SP1", 0, "Spot 1", "12");
        data->notations = new CNotationsTableData;
        data->notations->Add(0, "Place", "Hall");
        data->notations->Add(1, "Place", "Roof");
        formulas = new ReportFormulaCollection;
        ReportFormula formula;
        formula.m_name = "F1";
        formula.m_script = "value('SP1', 1) * 2";
        formula.m_precision = 0;
        formulas->m_formulas.push_back(formula);
    }

    RegisteredClipart registered;
    WordDocument doc;
    CRefcountPtr<RecordingFrameData> data = new RecordingFrameData;
    CRefcountPtr<CReportFieldScheme> scheme = new CReportFieldScheme;
    CRefcountPtr<ReportFormulaCollection> formulas;
};

// Counts the frame data it is asked for; it has none.
class CountingProvider : public test::FakeReportProvider
{
public:
    CountingProvider() : test::FakeReportProvider("Counting.ReportDataProvider") {}
    int GetFrameData(const CString&, CRefcountPtr<IReportFrameData>&) override
    {
        ++asked;
        return 0;
    }
    int asked = 0;
};
} // namespace

TEST(ReportSection, ATextSectionHasNoInfraredImageAndAFillChangesNothing)
{
    FrameDocument frame;
    CRefcountPtr<CReportSection> text = SectionOf(frame.doc.document, 1);
    EXPECT_TRUE(text->IsTextSection());
    EXPECT_EQ(0, text->GetInfraredCount());
    const CString before = wordcall::Text(text->GetRange(), RangeText);
    text->FillFrame({"A.irt"}, frame.data, frame.scheme, frame.formulas);
    EXPECT_EQ(before, wordcall::Text(text->GetRange(), RangeText));
    CRefcountPtr<CReportFieldValueCollection> values;
    EXPECT_FALSE(text->GetFieldValues(-1, values));
    EXPECT_TRUE(frame.data->requests.empty());

    // The range without its break ends one character earlier; the start range is empty.
    CComPtr<IDispatch> whole = text->GetRange(true);
    CComPtr<IDispatch> inner = text->GetRange(false);
    EXPECT_EQ(wordcall::Long(whole, RangeEnd) - 1, wordcall::Long(inner, RangeEnd));
    CComPtr<IDispatch> start = text->GetStartRange();
    EXPECT_EQ(wordcall::Long(whole, RangeStart), wordcall::Long(start, RangeStart));
    EXPECT_EQ(wordcall::Long(start, RangeStart), wordcall::Long(start, RangeEnd));
    EXPECT_EQ(1, text->GetIndex());
}

TEST(ReportSection, EachClipartKeepsItsImagesValuesWithEveryFormulaValueAndTheFieldsShowBoth)
{
    FrameDocument frame;
    CRefcountPtr<CReportSection> section = SectionOf(frame.doc.document, 2);
    EXPECT_FALSE(section->IsTextSection());
    EXPECT_EQ(2, section->GetInfraredCount());
    section->FillFrame({"A.irt", "B.irt"}, frame.data, frame.scheme, frame.formulas);
    EXPECT_EQ(CString("A.irt"), section->GetFrameId(0));
    EXPECT_EQ(CString("B.irt"), section->GetFrameId(1));
    EXPECT_EQ(CString(), section->GetFrameId(2));

    for (int image : {0, 1})
    {
        IComNativeReportClipart* clipart = nullptr;
        ASSERT_TRUE(section->FindInfraredClipart(image, clipart));
        CRefcountPtr<CReportFieldValueCollection> own;
        ASSERT_TRUE(clipart->GetFieldValues(own));
        ASSERT_EQ(2u, own->GetValues().size()) << image;
        EXPECT_EQ(image, own->GetValues()[0].GetImageNumber());
        EXPECT_EQ(CString(image == 0 ? "30" : "12"), own->GetValues()[0].GetValue().GetValue());
        EXPECT_EQ(-1, own->GetValues()[1].GetImageNumber());
        EXPECT_EQ(CString("24"), own->GetValues()[1].GetValue().GetValue());
        CRefcountPtr<CNotationsTableData> notations;
        ASSERT_TRUE(section->GetNotationsTableData(image, notations));
        EXPECT_EQ(CString(image == 0 ? "Hall" : "Roof"), notations->GetImageData(image).rows.at(0).second);
        EXPECT_TRUE(notations->GetImageData(1 - image).rows.empty());
    }
    EXPECT_EQ((std::vector<std::string>{"30", "12", "24"}), FieldResults(section->GetRange()));
    // The filled report as a document other word processors open.
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    const std::string gallery = std::string(QUARNET_GALLERY_DIR) + "/report_section_filled.docx";
    wordcall::Method(frame.doc.document, DocSaveAs, {Arg(gallery.c_str()), Arg(long(word::kFormatXmlDocument))});

    CRefcountPtr<CReportFieldValueCollection> all;
    ASSERT_TRUE(section->GetFieldValues(-1, all));
    CReportFieldValue value;
    EXPECT_TRUE(all->FindFieldValue(1, "SP1", 0, value));
    EXPECT_EQ(CString("12"), value.GetValue());

    // Recalculating from what the cliparts keep gives the same fields.
    section->RecalculateFormulas(frame.scheme, frame.formulas);
    EXPECT_EQ((std::vector<std::string>{"30", "12", "24"}), FieldResults(section->GetRange()));

    // Cleaning empties the cliparts and the fields show their names again.
    section->Clean();
    EXPECT_EQ((std::vector<std::string>{"[0:SP1]", "[1:SP1]", "[0:F1]"}), FieldResults(section->GetRange()));
    EXPECT_EQ(CString(), section->GetFrameId(0));
    EXPECT_FALSE(section->GetFieldValues(-1, all));
    EXPECT_EQ(2, section->GetInfraredCount());
}

// Formulas of a document that loop for ever, backtrack for ever or do not compile do not stop the
// frame: it is filled in a bounded time, each of those fields shows its formula's error and the
// other fields their values.
TEST(ReportSection, AFrameIsFilledWhateverItsFormulasDoAndEachFailingFieldShowsItsError)
{
    FrameDocument frame;
    struct Bad
    {
        const char* name;
        const char* script;
        const char* shown;
    };
    const Bad bad[] = {
        {"LOOP", "while true do pcall(function() while true do end end) end", "#ERROR: the formula takes too long"},
        {"MATCH", "string.find(string.rep('a', 20000), '.-.-.-.-b')", "#ERROR: the formula takes too long"},
        {"BROKEN", "value('SP1' +", "#ERROR: formula:1: "},
    };
    CRefcountPtr<CReportSection> section = SectionOf(frame.doc.document, 2);
    const long end = wordcall::Long(section->GetRange(false), RangeEnd);
    CRefcountPtr<CReportField> field;
    for (const Bad& b : bad)
    {
        ReportFormula formula;
        formula.m_name = b.name;
        formula.m_script = b.script;
        frame.formulas->m_formulas.push_back(formula);
    }
    for (auto b = std::rbegin(bad); b != std::rend(bad); ++b)
        CReportField::Insert(frame.doc.Range(end, end), CString("[0:") + b->name + "]", ReportFieldValueSet(), field);
    // The same as a template, kept in the gallery for report runs by hand.
    CRefcountPtr<CReportDocument>(new CReportDocument(frame.doc.document))->SetFormulas(frame.formulas);
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    wordcall::Method(frame.doc.document, DocSaveAs,
                     {Arg((std::string(QUARNET_GALLERY_DIR) + "/Failing formulas.dotx").c_str()),
                      Arg(long(word::kFormatXmlTemplate))});

    const auto started = std::chrono::steady_clock::now();
    section->FillFrame({"A.irt", "B.irt"}, frame.data, frame.scheme, frame.formulas);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 20.0);
    const std::vector<std::string> shown = FieldResults(section->GetRange());
    ASSERT_EQ(6u, shown.size());
    EXPECT_EQ((std::vector<std::string>{"30", "12", "24"}), std::vector<std::string>(shown.begin(), shown.begin() + 3));
    for (size_t i = 0; i < std::size(bad); ++i)
        EXPECT_EQ(0u, shown[3 + i].find(bad[i].shown)) << bad[i].name << ": " << shown[3 + i];
    wordcall::Method(frame.doc.document, DocSaveAs,
                     {Arg((std::string(QUARNET_GALLERY_DIR) + "/report_section_failing_formulas.docx").c_str()),
                      Arg(long(word::kFormatXmlDocument))});
}

TEST(ReportSection, OneClipartIsRefreshedFromTheProviderOnlyWhenItShowsAFrame)
{
    FrameDocument frame;
    CRefcountPtr<CReportSection> section = SectionOf(frame.doc.document, 2);
    CRefcountPtr<CountingProvider> provider = new CountingProvider;
    section->FillFromProvider(0, provider, frame.scheme, frame.formulas);
    EXPECT_EQ(0, provider->asked);

    // A single clipart's frame carries its image at index 0, whatever the clipart's own index.
    CRefcountPtr<RecordingFrameData> single = new RecordingFrameData;
    single->values = new CReportFieldValueCollection;
    single->values->AddFieldValue(0, "SP1", 0, "Spot 1", "7");
    section->FillClipart(1, "C.irt", single, frame.scheme, frame.formulas);
    EXPECT_EQ(CString("C.irt"), section->GetFrameId(1));
    EXPECT_EQ(CString(), section->GetFrameId(0));
    EXPECT_EQ((std::vector<std::string>{"--", "7", "14"}), FieldResults(section->GetRange()));

    section->FillFromProvider(1, provider, frame.scheme, frame.formulas);
    EXPECT_EQ(1, provider->asked);
}

// The frame's tables are filled with the section and cleared with it: report tables for every
// image, notations tables from the frame's notations; a single clipart's notations (carried at
// index 0) reach the notations tables of the clipart's own image.
TEST(ReportSection, TheTablesOfAFrameSectionAreFilledAndCleared)
{
    FrameDocument frame;
    CRefcountPtr<CReportSection> section = SectionOf(frame.doc.document, 2);
    const auto atEnd = [&]
    {
        const long end = wordcall::Long(section->GetRange(false), RangeEnd) - 1;
        return frame.doc.Range(end, end);
    };
    CNotationsTableStructure second;
    second.m_irIndex = 1;
    second.m_showComments = false;
    CRefcountPtr<CNotationsTable> notations;
    CNotationsTable::Insert(atEnd(), second, nullptr, true, notations);
    CReportTableStructure spots;
    spots.m_rows.emplace_back("SP1", "Spot", "12.3");
    CRefcountPtr<CReportTable> report;
    CReportTable::Insert(atEnd(), spots, nullptr, report);

    section->FillFrame({"A.irt", "B.irt"}, frame.data, frame.scheme, frame.formulas);
    EXPECT_EQ((test::TableTexts{{"Place", "Roof"}}), test::ReadTableTexts(notations->GetWordTable()));
    EXPECT_EQ((test::TableTexts{{"Spot 1", "30"}}), test::ReadTableTexts(report->GetWordTable()));

    CRefcountPtr<RecordingFrameData> single = new RecordingFrameData;
    single->notations = new CNotationsTableData;
    single->notations->Add(0, "Place", "Cellar");
    section->FillClipart(1, "C.irt", single, frame.scheme, frame.formulas);
    EXPECT_EQ((test::TableTexts{{"Place", "Cellar"}}), test::ReadTableTexts(notations->GetWordTable()));

    section->Clean();
    EXPECT_EQ((test::TableTexts{{"Category 1", "Value 1"}, {"Category 2", "Value 2"}, {"Category 3", "Value 3"}}),
              test::ReadTableTexts(notations->GetWordTable()));
    EXPECT_EQ((test::TableTexts{{"Spot", "12.3"}}), test::ReadTableTexts(report->GetWordTable()));
}

TEST(ReportSection, ASummaryTableListsTheFrameSectionsOnly)
{
    FrameDocument frame;
    InsertWordDocumentSectionCopy(frame.doc.document, 3, true, frame.doc.document, 2);
    CRefcountPtr<CReportDocument> report = new CReportDocument(frame.doc.document);
    InsertEmptyWordDocumentSection(frame.doc.document, report->GetSectionCount() + 1, true);
    // Text, frame, frame, text.
    EXPECT_TRUE(SectionOf(frame.doc.document, report->GetSectionCount())->IsTextSection());
    std::vector<CRefcountPtr<CReportSection>> frames;
    report->GetFrameSections(frames);
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(2, frames[0]->GetIndex());
    EXPECT_EQ(3, frames[1]->GetIndex());
    CRefcountPtr<ISummaryTableDataSource> source;
    report->GetSummaryTableDataSource(source);
    EXPECT_EQ(2, source->GetRowCount());
}
} // namespace quarnet
