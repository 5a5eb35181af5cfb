// The command processor over real documents: the checks every command makes in its order (an
// open document, no elements of the old report system, a finished report, an infrared clipart, a
// data provider) with their messages, the element found at the insertion point, double clicks,
// the frame editor, the section commands, the provider's commands, and COM errors shown in the
// error dialog.
#include "skandor_addin/word/UserInterfaceProccessor.h"

#include "CommandTestSupport.h"
#include "skandor_addin/content/ClipartShape.h"
#include "skandor_addin/content/ComNativeReportClipart.h"
#include "skandor_addin/content/NotationsTable.h"
#include "skandor_addin/content/ReportTable.h"
#include "skandor_addin/content/SummaryTable.h"
#include "skandor_addin/content/SummaryTableStructure.h"
#include "skandor_addin/word/DocPropertyField.h"
#include "skandor_addin/word/DocPropertyFieldDialog.h"
#include "skandor_addin/word/FormulasDialog.h"
#include "skandor_addin/word/ReportDocument.h"
#include "skandor_addin/word/ReportFormula.h"
#include "skandor_addin/word/ReportField.h"
#include "skandor_addin/word/ReportSection.h"
#include "skandor_addin/word/ReportSelection.h"

#include "basalt/WindowLayer.h"
#include "com/ComError.h"
#include "shell/ShellExecute.h"
#include "skandor_logic/ReportFieldTree.h"
#include "skandor_logic/ReportFieldValues.h"
#include "skandor_logic/ReportFrameEditorManager.h"
#include "testsupport/ModalScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
using namespace word::dispid;
using test::RegisteredClipart;
using test::ReportWord;
using test::Traits;
using wordcall::Arg;

// These texts are compared whole with what the message box shows, so rewording a message in the
// processor means changing it here too.
const char kNoDocument[] = "This command is not available, because no document is open.";
const char kOldReport[] =
    "This command is not available, because the document was created by the old version of report system.";
// The one question among these texts: it is shown with Yes and No, and the answer decides whether
// the command goes on or ends.
const char kConvert[] = "This report template should be converted into the new format. This will make it "
                        "incompatible with the old report system. Proceed?";
const char kTemplate[] = "This command is only available in finished reports, it cannot be executed for templates.";
const char kNoPlaceholder[] = "This command needs image placeholders. Current section does not have any placeholder.";
// The field command's own wording for the missing infrared clipart; the table and browse commands
// answer the same situation with kNoPlaceholder.
const char kFieldNeedsPlaceholder[] = "Report Field needs IR placeholder to take values from. Use Document Property "
                                      "Field to create fields not linked to any image.";


// The provider's fields: two spot values.
CRefcountPtr<CReportFieldScheme> SpotFields()
{
    // Both fields are indexed by image, so a reference to one names the image before the key, as
    // in [0:SP1]. The spot numbers 1 and 2 are part of the keys SP1 and SP2.
    CRefcountPtr<CReportFieldGroup> spots = new CReportFieldGroup("Spots", "");
    spots->AppendField(new CReportFieldTraits("SP1", e_ReportFieldIndexImage, "", "", "", "Spot 1", "", "1", 2.0));
    spots->AppendField(new CReportFieldTraits("SP2", e_ReportFieldIndexImage, "", "", "", "Spot 2", "", "2", 2.0));
    CRefcountPtr<CReportFieldScheme> scheme = new CReportFieldScheme;
    scheme->AppendGroup(spots);
    // Only SP1 becomes image information. A report table inserted with kind 0 takes its rows from
    // this list, which is why the table test expects exactly one row, SP1.
    scheme->AppendImageInfoField(spots->GetFields()[0]);
    return scheme;
}

// A provider that records what it is asked to do.
class RecordingProvider : public test::FakeReportProvider
{
public:
    RecordingProvider() : test::FakeReportProvider("Recording.ReportDataProvider") {}
    CString GetHomePage() override
    {
        // _com_issue_error throws a _com_error, so the return below is not reached. The exception
        // leaves through the processor's OnHomePage, which has to turn it into the error dialog.
        if (homePageFails)
            _com_issue_error(E_ACCESSDENIED);
        return homePage;
    }
    int ShowAbout(CWnd* parent) override
    {
        // The pointer is kept only to be counted and compared with null. The window itself may be
        // gone by the time a test looks, so don't call through it.
        aboutParents.push_back(parent);
        return 1;
    }
    // The scheme is shared through its reference count, not copied: what a test appends to
    // cliparts after Provide is in the object handed out at the next call.
    void GetClipartScheme(CRefcountPtr<CReportClipartScheme>& out) override { out = cliparts; }
    void GetGlobalFieldScheme(CRefcountPtr<CReportFieldScheme>& out) override { out = fields; }
    int SelectNotationFieldScheme(CWnd*, CRefcountPtr<CReportFieldScheme>& out) override
    {
        // With notations left null the answer is 0, which stands for a user who chose nothing; a
        // test sets a scheme to get the answer 1.
        out = notations;
        return notations ? 1 : 0;
    }
    void StartFrameEditor(const CReportFrameEditorStartupInfo& startup, IReportFrameEditorFeedback* feedback,
                          CRefcountPtr<IReportFrameEditor>&) override
    {
        // The startup information is copied, so a test can examine it after the command has
        // returned. The editor out parameter is left as it came: no editor object is handed back.
        starts.push_back(startup);
        // Not kept: the feedback holds the document, which holds this provider.
        feedbacks.push_back(feedback != nullptr);
    }

    CString homePage;
    // Set to true to make GetHomePage fail with E_ACCESSDENIED instead of answering homePage.
    bool homePageFails = false;
    std::vector<CWnd*> aboutParents;
    // Empty but not null, so a test that needs placeholders only has to append them.
    CRefcountPtr<CReportClipartScheme> cliparts = new CReportClipartScheme;
    // A test may set this to null to play a provider that offers no fields.
    CRefcountPtr<CReportFieldScheme> fields = SpotFields();
    CRefcountPtr<CReportFieldScheme> notations;
    std::vector<CReportFrameEditorStartupInfo> starts;
    // Runs parallel to starts: entry i tells whether start i came with a feedback object.
    std::vector<bool> feedbacks;
};

// The test framework builds a new fixture for each test, so the recordings of the provider and the
// conversion counter start afresh. No document is open until a test calls word.Open.
class Processor : public ::testing::Test
{
protected:
    Processor()
    {
        // The dialogs translate their captions through the window layer: the tests read them
        // translated whatever ran before in the process.
        InstallBasaltIntoWindowLayer();
        editors = new CReportFrameEditorManager;
        // The processor gets the same documents object that the tests ask for report documents.
        // What a test sets on a report through word.documents is therefore what the commands find.
        processor = new CUserInterfaceProccessor(word.application, word.documents, editors);
    }

    // The open document is served by the recording provider.
    void Provide()
    {
        // Call this after word.Open: the provider is set on the document open at that moment, and
        // a document opened later needs its own call. The provider object stays the same, so its
        // recordings run on across documents.
        CRefcountPtr<CReportDocument> report;
        word.documents->GetReportDocument(word.document, report);
        report->SetDataProvider(provider);
    }
    // Every content holds elements of the old report system until it is converted.
    void OldElements()
    {
        // The first function answers the check for old elements, the second one the conversion,
        // and the counter links them: at 0 every content reports one element, and after the first
        // conversion every content reports none. The content passed in is ignored, so converting
        // one document clears them all.
        CLegacyConverterManager::SetStandIn([this](IDispatch*) { return converted ? 0 : 1; },
                                            [this](IDispatch*)
                                            {
                                                ++converted;
                                                return 1;
                                            });
    }
    // An infrared clipart at the start of the text, showing a frame.
    IComNativeReportClipart* InfraredClipart(int imageIndex, const char* frameId)
    {
        // An inline shape takes one character, so the clipart lies from 0 to 1 and the text behind
        // it moves up by one. A second call inserts at 0 again and therefore puts its clipart
        // before the earlier one.
        CRefcountPtr<CClipartShape> shape =
            CClipartShape::FromInlineShape(InsertClipartShape(word.Range(0, 0), Traits("Infrared", imageIndex)));
        IComNativeReportClipart* clipart = nullptr;
        // An ASSERT macro needs a function that returns nothing, so a failure is only recorded
        // here and the code goes on. That is why the pointer is checked for null before its next
        // use.
        EXPECT_TRUE(shape->GetControl(clipart));
        // With a null frameId the clipart stays without a frame, as the template tests need it.
        if (clipart && frameId)
            clipart->SetFrame(frameId, 0, 40, 30, nullptr);
        return clipart;
    }
    // Runs the command and answers the message boxes it shows (OK unless told); their texts.
    std::vector<std::string> Messages(const std::function<void()>& command, std::vector<int> answers = {})
    {
        // The log has to live while the command runs, so it is created before the call and its
        // texts are returned after it. The answers are moved in and are used for the message
        // boxes.
        test::MessageLog log(std::move(answers));
        // A dialog the command opens is then cancelled and noted as "dialog: " with its caption. A
        // test can so tell which dialog was reached, while an empty list means that neither a
        // message nor a dialog appeared.
        log.cancelDialogs = true;
        command();
        return log.texts;
    }
    // The operations by name, as the ribbon and the command bar reach them.
    std::vector<std::pair<std::string, std::function<void()>>> Commands()
    {
        // The lambdas hold this plain pointer, not a counted one, so the list must not outlive the
        // fixture.
        CUserInterfaceProccessor* p = processor;
        return {
            {"OnSectionBrowse", [p] { p->OnSectionBrowse(); }},
            {"OnSectionInsertBreak", [p] { p->OnSectionInsertBreak(); }},
            {"OnSectionDelete", [p] { p->OnSectionDelete(); }},
            {"OnSectionDuplicate", [p] { p->OnSectionDuplicate(); }},
            {"OnSectionPrevious", [p] { p->OnSectionPrevious(); }},
            {"OnSectionNext", [p] { p->OnSectionNext(); }},
            {"OnDocumentProperties", [p] { p->OnDocumentProperties(); }},
            {"OnPlaceholderInsert", [p] { p->OnPlaceholderInsert("Infrared"); }},
            {"OnPlaceholderAll", [p] { p->OnPlaceholderAll(); }},
            {"OnInsertField", [p] { p->OnInsertField(); }},
            {"OnInsertDocPropertyField", [p] { p->OnInsertDocPropertyField(); }},
            {"OnInsertReportTable", [p] { p->OnInsertReportTable(0); }},
            {"OnInsertNotationsTable", [p] { p->OnInsertNotationsTable(); }},
            {"OnInsertSummaryTable", [p] { p->OnInsertSummaryTable(); }},
            {"OnUpdateSummaryTable", [p] { p->OnUpdateSummaryTable(); }},
            {"OnEditElement", [p] { p->OnEditElement(); }},
            {"OnDeleteElement", [p] { p->OnDeleteElement(); }},
            {"OnSelectNotations", [p] { p->OnSelectNotations(); }},
            {"OnEditFormulas", [p] { p->OnEditFormulas(); }},
            {"OnSettings", [p] { p->OnSettings(); }},
            {"OnAbout", [p] { p->OnAbout(); }},
            {"OnHomePage", [p] { p->OnHomePage(); }},
        };
    }
    VARIANT_BOOL DoubleClick()
    {
        // Starts as false, so a true answer can only come from the processor. True tells Word to
        // leave out its own handling of the double click.
        VARIANT_BOOL cancel = VARIANT_FALSE;
        processor->OnWindowBeforeDoubleClick(word.Selection(), &cancel);
        return cancel;
    }

    // Members are built in this order and destroyed in reverse: the processor and the editors are
    // released before Word goes, and Word goes before the clipart registration. Keep the order
    // when adding members.
    RegisteredClipart registered;
    ReportWord word;
    CRefcountPtr<CReportFrameEditorManager> editors;
    CRefcountPtr<CUserInterfaceProccessor> processor;
    CRefcountPtr<RecordingProvider> provider = new RecordingProvider;
    // Counts the conversions run by OldElements and is also its state: any value but 0 means that
    // no old elements are left.
    int converted = 0;
};
} // namespace

TEST_F(Processor, EveryCommandWithoutADocumentAnswersThatNoDocumentIsOpen)
{
    // Comparing with a list of exactly one text also proves that each command stops there: a
    // second message or a dialog would make the list longer.
    for (const auto& [name, command] : Commands())
        EXPECT_EQ((std::vector<std::string>{kNoDocument}), Messages(command)) << name;
}

TEST_F(Processor, ATemplateWithOldElementsIsConvertedFirstAndNoLeavesItUntouched)
{
    // The second argument opens the document as a template; left out, the document is a finished
    // report.
    word.Open("text", true);
    OldElements();
    {
        // The log is used directly here because Messages hands back only the texts, and this step
        // also checks the buttons and the icon of the question.
        test::MessageLog log({IDNO});
        processor->OnSectionInsertBreak();
        EXPECT_EQ((std::vector<std::string>{kConvert}), log.texts);
        EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), log.types.at(0));
    }
    EXPECT_EQ(0, converted);
    EXPECT_EQ(1, word.SectionCount());

    // After Yes the same command goes on with its work: the one call converts the template and
    // adds the break, which takes the document from one section to two.
    EXPECT_EQ((std::vector<std::string>{kConvert}), Messages([this] { processor->OnSectionInsertBreak(); }, {IDYES}));
    EXPECT_EQ(1, converted);
    EXPECT_EQ(2, word.SectionCount());
    // Converted once, the template asks no more.
    EXPECT_TRUE(Messages([this] { processor->OnSectionInsertBreak(); }).empty());
    EXPECT_EQ(3, word.SectionCount());
}

TEST_F(Processor, AFinishedReportWithOldElementsRefusesAllButTheDocumentWideCommands)
{
    word.Open("text");
    OldElements();
    // About and the home page are the provider's commands, so they need a provider to get past
    // their checks.
    Provide();
    provider->homePage = "https://example.com/thermography";
    std::vector<std::string> opened;
    // The hook records what would be opened and answers true, so no browser starts during the
    // test.
    const shell::OpenHook previous = shell::SetOpenHook(
        [&](const CString& verb, const CString& file)
        {
            opened.push_back(std::string(verb.GetString()) + " " + file.GetString());
            return true;
        });
    // The commands that run in spite of old elements, with what each one shows. An empty list
    // means that it ran without a message or a dialog; a command missing from this map must answer
    // kOldReport and nothing else.
    const std::map<std::string, std::vector<std::string>> runs = {
        {"OnDocumentProperties", {"dialog: Document Properties"}},
        {"OnInsertDocPropertyField", {"dialog: Document Property Field"}},
        {"OnSettings", {"dialog: Report Settings"}},
        {"OnAbout", {}},
        {"OnHomePage", {}},
    };
    for (const auto& [name, command] : Commands())
    {
        const auto run = runs.find(name);
        EXPECT_EQ(run == runs.end() ? std::vector<std::string>{kOldReport} : run->second, Messages(command)) << name;
    }
    // The hook refers to the local vector opened, so the previous hook has to be back before this
    // test ends.
    shell::SetOpenHook(previous);
    EXPECT_EQ(1u, provider->aboutParents.size());
    EXPECT_NE(nullptr, provider->aboutParents.at(0)) << "the about window's parent is the report's window";
    EXPECT_EQ((std::vector<std::string>{"open https://example.com/thermography"}), opened);
    // A finished report is refused, not offered a conversion, so the counter stays at 0 and the
    // section commands have changed nothing.
    EXPECT_EQ(0, converted);
    EXPECT_EQ(1, word.SectionCount());
}

TEST_F(Processor, BrowsingInATemplateIsRefusedBeforeAnyOtherCheck)
{
    word.Open("text", true);
    OldElements();
    // The document also has old elements, so if the order of the checks changed, the conversion
    // question would show up here in place of or next to the refusal.
    test::MessageLog log;
    processor->OnSectionBrowse();
    EXPECT_EQ((std::vector<std::string>{kTemplate}), log.texts);
    EXPECT_EQ(UINT(MB_OK | MB_ICONINFORMATION), log.types.at(0));
    EXPECT_EQ(0, converted);
}

TEST_F(Processor, TablesNeedAnInfraredClipartInTheSectionAndAFieldSaysItItsOwnWay)
{
    word.Open("text");
    // No provider is set yet. The refusals name the missing clipart, which shows that the clipart
    // is checked before the provider.
    EXPECT_EQ((std::vector<std::string>{kNoPlaceholder}), Messages([this] { processor->OnInsertReportTable(0); }));
    EXPECT_EQ((std::vector<std::string>{kNoPlaceholder}), Messages([this] { processor->OnInsertReportTable(1); }));
    EXPECT_EQ((std::vector<std::string>{kNoPlaceholder}), Messages([this] { processor->OnInsertNotationsTable(); }));
    EXPECT_EQ((std::vector<std::string>{kFieldNeedsPlaceholder}), Messages([this] { processor->OnInsertField(); }));
    // Browsing a finished report's section says the same.
    EXPECT_EQ((std::vector<std::string>{kNoPlaceholder}), Messages([this] { processor->OnSectionBrowse(); }));

    // With one, the commands reach their dialogs.
    InfraredClipart(0, nullptr);
    // From here on both conditions hold, a clipart in the section and a provider on the document,
    // so the commands get as far as their dialogs, which the log cancels.
    Provide();
    EXPECT_EQ((std::vector<std::string>{"dialog: Report Table Editor"}),
              Messages([this] { processor->OnInsertReportTable(1); }));
    EXPECT_EQ((std::vector<std::string>{"dialog: Report Field"}), Messages([this] { processor->OnInsertField(); }));
    EXPECT_EQ((std::vector<std::string>{"dialog: Notations Table Editor"}),
              Messages([this] { processor->OnInsertNotationsTable(); }));
    // Without fields to choose from, the field commands end silently.
    provider->fields = nullptr;
    // The provider now hands out a null field scheme. The empty list shows that the command
    // neither opens its dialog with nothing to choose nor complains.
    EXPECT_TRUE(Messages([this] { processor->OnInsertField(); }).empty());
}

TEST_F(Processor, EditingTakesTheFirstElementAtTheInsertionPointAFieldBeforeItsTable)
{
    word.Open("first\rsecond");
    // In "first\rsecond" the word "first" takes positions 0 to 4 and the paragraph mark 5, so 6 is
    // the start of "second" and the table goes between the two paragraphs.
    CComPtr<IDispatch> table = word.AddTable(word.Range(6, 6), 2, 2, CReportTable::kRecordName);
    CComPtr<IDispatch> cell = wordcall::Object(table, TableCell, {Arg(2L), Arg(2L)});
    CComPtr<IDispatch> cellRange = wordcall::Object(cell, CellRange);
    // The value 1 is Word's collapse to the start. It makes an insertion point at the beginning of
    // the cell, so the field does not replace the cell's range.
    wordcall::Method(cellRange, RangeCollapse, {Arg(1L)});
    CRefcountPtr<CReportField> field;
    CReportField::Insert(cellRange, "[0:SP1]", ReportFieldValueSet(), field);
    // The code range begins behind the field's start mark, which takes one character, so one less
    // is the position right in front of the field.
    const long fieldAt = wordcall::Long(wordcall::Object(field->GetWordField(), FieldCode), RangeStart) - 1;

    Provide();
    // This position lies in the field's cell and so in the table as well. Both elements match, and
    // the field must win.
    word.Select(fieldAt, fieldAt);
    EXPECT_EQ((std::vector<std::string>{"dialog: Report Field"}), Messages([this] { processor->OnEditElement(); }));
    const long tableStart = ReportWord::TableStart(table);
    // A position inside the table but away from the field in the last cell, so that only the table
    // is found.
    word.Select(tableStart + 1, tableStart + 1);
    EXPECT_EQ((std::vector<std::string>{"dialog: Report Table Editor"}),
              Messages([this] { processor->OnEditElement(); }));

    // Deleting goes the same order: the field first, then the table; then nothing is left.
    word.Select(fieldAt, fieldAt);
    EXPECT_TRUE(Messages([this] { processor->OnDeleteElement(); }).empty());
    // The table's record is a Word field too. With the inserted field there were two in the table,
    // and the one left after the deletion is the record.
    EXPECT_EQ(1, wordcall::Long(wordcall::Object(wordcall::Object(table, TableRange), RangeFields), FieldsCount))
        << "the table keeps its record";
    word.Select(tableStart + 1, tableStart + 1);
    processor->OnDeleteElement();
    EXPECT_EQ(0, wordcall::Long(wordcall::Object(word.document, DocTables), TablesCount));
    // With the field and the table gone, the edit command finds no element and ends without a
    // message.
    EXPECT_TRUE(Messages([this] { processor->OnEditElement(); }).empty());
}

TEST_F(Processor, ADoubleClickTakesAWholeTableButNotTheInsertionPointInsideIt)
{
    word.Open("first\rsecond");
    CComPtr<IDispatch> table = word.AddTable(word.Range(6, 6), 2, 2, CNotationsTable::kRecordName);
    const long start = ReportWord::TableStart(table), end = ReportWord::TableEnd(table);

    word.Select(start + 1, start + 1);
    // Starts as true so that the check for false below proves that the processor's answer was
    // really taken over.
    VARIANT_BOOL cancel = VARIANT_TRUE;
    EXPECT_TRUE(Messages([&] { cancel = DoubleClick(); }).empty());
    EXPECT_EQ(VARIANT_FALSE, cancel);
    // Selecting the table from start to end is what makes the double click count as one on the
    // table; the insertion point inside it, tried above, leaves the cell to normal text editing.
    word.Select(start, end);
    EXPECT_EQ((std::vector<std::string>{"dialog: Notations Table Editor"}), Messages([&] { cancel = DoubleClick(); }));
    EXPECT_EQ(VARIANT_TRUE, cancel);
    EXPECT_EQ(start, word.SelectionStart()) << "the insertion point goes to the table's start";
    // Start and end both equal the table's start, so the selection of the whole table has been
    // collapsed.
    EXPECT_EQ(start, wordcall::Long(word.Selection(), RangeEnd));

    // Plain text is left to the word processor.
    word.Select(1, 1);
    EXPECT_TRUE(Messages([&] { cancel = DoubleClick(); }).empty());
    EXPECT_EQ(VARIANT_FALSE, cancel);
}

TEST_F(Processor, ADoubleClickOnTheInfraredClipartOpensItsSettingsInATemplateAndTheFrameEditorInAReport)
{
    word.Open("first", true);
    InfraredClipart(0, nullptr);
    // The clipart takes the one character from 0 to 1, so this selects the picture itself. No
    // provider is set for the template, and its settings open all the same.
    word.Select(0, 1);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    EXPECT_EQ((std::vector<std::string>{"dialog: Placeholder Settings"}), Messages([&] { cancel = DoubleClick(); }));
    EXPECT_EQ(VARIANT_TRUE, cancel);

    word.Open("first\rsecond");
    // word.Open has put a new document in place of the template, so the provider has to be set for
    // this one.
    Provide();
    // The only clipart of this report shows image 1. The index differs from 0 on purpose, so that
    // the checks below can tell the editor's index from the clipart's own.
    IComNativeReportClipart* clipart = InfraredClipart(1, "B.irt");
    clipart->SetEditorData("zoom=2");
    word.Select(0, 1);
    EXPECT_TRUE(Messages([&] { cancel = DoubleClick(); }).empty());
    EXPECT_EQ(VARIANT_TRUE, cancel);
    ASSERT_EQ(1u, provider->starts.size());
    const CReportFrameEditorStartupInfo& startup = provider->starts[0];
    EXPECT_EQ(CString("B.irt"), startup.GetImageKey());
    ASSERT_NE(nullptr, startup.GetClipart());
    EXPECT_EQ(CString("Infrared"), startup.GetClipart()->id);
    // The startup information has traits of its own, in which the index 1 has become 0. The next
    // check makes sure that the change did not reach the clipart in the document.
    EXPECT_EQ(0, startup.GetClipart()->traits->GetImageIndex()) << "the editor sees one image";
    EXPECT_EQ(1, clipart->GetTraits()->GetImageIndex()) << "the clipart keeps its own";
    EXPECT_EQ(CString("zoom=2"), startup.GetClipart()->editorData);
    EXPECT_FALSE(startup.GetClipart()->isTemplate);
    // Where the picture lies on the screen depends on the machine, so only a rectangle with a
    // width and a height is asked for.
    EXPECT_GT(startup.GetClipart()->screenRect.right, startup.GetClipart()->screenRect.left);
    EXPECT_GT(startup.GetClipart()->screenRect.bottom, startup.GetClipart()->screenRect.top);
    EXPECT_TRUE(provider->feedbacks.at(0));

    // Browsing starts the editor of the clipart's image at the insertion point, else of image 0.
    EXPECT_TRUE(Messages([this] { processor->OnSectionBrowse(); }).empty());
    ASSERT_EQ(2u, provider->starts.size());
    EXPECT_EQ(CString("B.irt"), provider->starts[1].GetImageKey());
    // Browsing passes on the key of the frame alone, while the double click also described the
    // clipart it came from.
    EXPECT_EQ(nullptr, provider->starts[1].GetClipart());
    // Position 3 lies in the word "first", behind the picture. With no clipart there the command
    // falls back to image 0, and since the only clipart shows image 1, the key stays empty.
    word.Select(3, 3);
    processor->OnSectionBrowse();
    ASSERT_EQ(3u, provider->starts.size());
    EXPECT_EQ(CString(), provider->starts[2].GetImageKey()) << "image 0 shows no frame";
}

TEST_F(Processor, SummaryTablesAreBuiltAndRefilledWithTheScreenHeldAndOnlyInsideOne)
{
    word.Open("first\rsecond");
    Provide();
    // The insertion point is in plain text, so the update command finds no summary table and must
    // end without a message.
    word.Select(1, 1);
    EXPECT_TRUE(Messages([this] { processor->OnUpdateSummaryTable(); }).empty()) << "no table, nothing to refill";
    {
        test::ModalScript script;
        // OK is pressed with nothing changed in the dialog, so the table is built from the default
        // structure, whose two columns are checked below.
        script.Dialog(IDOK);
        processor->OnInsertSummaryTable();
    }
    CComPtr<IDispatch> tables = wordcall::Object(word.document, DocTables);
    ASSERT_EQ(1, wordcall::Long(tables, TablesCount));
    CComPtr<IDispatch> table = wordcall::Object(tables, TablesItem, {Arg(1L)});
    CRefcountPtr<CSummaryTable> summary;
    ASSERT_TRUE(CSummaryTable::FromWordTable(table, summary));
    // COM writes true as -1, so the value is compared with 0 and not with 1. The command holds the
    // screen while it builds the table and has to let it go again.
    EXPECT_NE(0, wordcall::Long(word.application, AppScreenUpdating)) << "screen updates are back";
    ASSERT_NE(nullptr, summary->GetStructure());
    EXPECT_EQ(2u, summary->GetStructure()->GetColumns().size()) << "the default: number and page";

    const long start = ReportWord::TableStart(table);
    word.Select(start + 1, start + 1);
    EXPECT_TRUE(Messages([this] { processor->OnUpdateSummaryTable(); }).empty());
    // Still one table: the update has refilled the existing one and not added a second.
    EXPECT_EQ(1, wordcall::Long(wordcall::Object(word.document, DocTables), TablesCount));
    EXPECT_NE(0, wordcall::Long(word.application, AppScreenUpdating));
}

// A template's frame section is copied for every reported image, so a new summary table gets a
// section of its own: before the frame section when the insertion point is at its very start.
TEST_F(Processor, ASummaryTableInATemplatesFrameSectionGetsASectionOfItsOwn)
{
    struct Case
    {
        long at;
        long tableSection; // the section that holds the table afterwards
    };
    // At 0 the insertion point is at the very start of the frame section, so the table's section
    // comes first and is number 1. At 4, behind the picture and three letters, it comes after the
    // frame section and is number 2.
    for (const Case& c : {Case{0, 1}, Case{4, 2}})
    {
        // Each case starts from a new document, so the provider and the clipart have to be set up
        // again in each pass.
        word.Open("first\rsecond", true);
        Provide();
        InfraredClipart(0, nullptr);
        word.Select(c.at, c.at);
        {
            test::ModalScript script;
            script.Dialog(IDOK);
            processor->OnInsertSummaryTable();
        }
        ASSERT_EQ(2, word.SectionCount()) << c.at;
        CRefcountPtr<CReportDocument> report;
        word.documents->GetReportDocument(word.document, report);
        CRefcountPtr<CReportSection> holder = report->GetSection(c.tableSection);
        // There are two sections with the numbers 1 and 2, so 3 minus the one gives the other: 3 -
        // 1 = 2 and 3 - 2 = 1.
        CRefcountPtr<CReportSection> frame = report->GetSection(3 - c.tableSection);
        EXPECT_EQ(1, wordcall::Long(wordcall::Object(holder->GetRange(), RangeTables), TablesCount)) << c.at;
        EXPECT_EQ(0, wordcall::Long(wordcall::Object(frame->GetRange(), RangeTables), TablesCount)) << c.at;
        // The picture must stay behind in the frame section and the table must be outside it;
        // otherwise each copy made for an image would bring a copy of the table.
        EXPECT_TRUE(frame->HasClipart(CReportSection::kInfraredClipartId));
        EXPECT_FALSE(holder->HasClipart(CReportSection::kInfraredClipartId));
    }
}

TEST_F(Processor, ANewFieldShowsItsValueAtOnceDashesForAKeyTheImagesLackAndItsNameInATemplate)
{
    struct Case
    {
        bool isTemplate;
        const char* field;
        const char* shown;
    };
    // SP1 has a value on the clipart and shows it. SP2 is in the provider's scheme but has no
    // value there, so it shows dashes. In a template the field shows its reference, image index
    // and key.
    for (const Case& c : {Case{false, "SP1", "36.5 °C"}, Case{false, "SP2", "--"}, Case{true, "SP1", "[0:SP1]"}})
    {
        word.Open("first\rsecond", c.isTemplate);
        Provide();
        IComNativeReportClipart* clipart = InfraredClipart(0, c.isTemplate ? nullptr : "A.irt");
        if (!c.isTemplate)
        {
            CRefcountPtr<CReportFieldValueCollection> values(new CReportFieldValueCollection);
            // Only SP1 gets a value; leaving SP2 out is what makes the second case.
            values->AddFieldValue(0, "SP1", 0, CReportFieldValue("Spot 1", "36.5 °C"));
            clipart->SetFieldValues(values);
        }
        // The clipart moves the text up by one, so "second" starts at 7 and position 8 is behind
        // its first letter: plain text, away from the picture.
        word.Select(8, 8);
        {
            test::ModalScript script;
            script.Dialog(IDOK,
                          [&](CWnd& d)
                          {
                              // FromHandlePermanent finds only window objects that the program
                              // itself has attached, so it gives the dialog's own tree object and
                              // the cast to its class can succeed. FromHandle could give a
                              // temporary object of a plain type.
                              auto* tree = dynamic_cast<CReportFieldTree*>(
                                  CWnd::FromHandlePermanent(::GetDlgItem(d.m_hWnd, 105)));
                              // A failed ASSERT leaves only this lambda, not the test. The dialog
                              // is still answered, and the checks below then run on whatever was
                              // inserted.
                              ASSERT_NE(nullptr, tree);
                              tree->SelectItem(tree->FindFieldItem(c.field));
                          });
            processor->OnInsertField();
        }
        CComPtr<IDispatch> fields = wordcall::Object(wordcall::Object(word.document, DocContent), RangeFields);
        ASSERT_EQ(1, wordcall::Long(fields, FieldsCount)) << c.field;
        CComPtr<IDispatch> result = wordcall::Object(wordcall::Object(fields, FieldsItem, {Arg(1L)}), FieldResult);
        EXPECT_EQ(std::string(c.shown), wordcall::Text(result, RangeText).GetString()) << c.field;
    }
}

TEST_F(Processor, TablesAreInsertedWithTheDialogsStructureAndEditedInPlace)
{
    word.Open("first\rsecond");
    Provide();
    InfraredClipart(0, "A.irt");
    // The dialog counts images from 1 and the stored structure from 0, so "2" is kept as index 1
    // and "3" as index 2.
    auto setImage = [](const char* number) { return [number](CWnd& d) { d.SetDlgItemText(142, number); }; };
    auto tableAtInsertionPoint = [this]
    {
        CComPtr<IDispatch> tables = wordcall::Object(word.document, DocTables);
        CComPtr<IDispatch> table = wordcall::Object(tables, TablesItem, {Arg(1L)});
        const long start = ReportWord::TableStart(table);
        // Besides returning the table, the helper puts the insertion point inside it. The edit and
        // delete commands that follow rely on that to find the table.
        word.Select(start + 1, start + 1);
        return table;
    };
    word.Select(8, 8);
    {
        test::ModalScript script;
        // The answers are used in order: the first OK belongs to the dialog of the insertion, the
        // second to the dialog opened by OnEditElement.
        script.Dialog(IDOK, setImage("2")).Dialog(IDOK, setImage("3"));
        processor->OnInsertReportTable(0);
        tableAtInsertionPoint();
        processor->OnEditElement();
    }
    CRefcountPtr<CReportTable> report;
    ASSERT_TRUE(CReportTable::FromWordTable(tableAtInsertionPoint(), report));
    // The edit typed "3", which is index 2. The insertion had typed "2", so a 1 here would mean
    // that the edit was lost.
    EXPECT_EQ(2, report->GetStructure().m_irIndex);
    ASSERT_EQ(1u, report->GetStructure().m_rows.size()) << "the scheme's image information rows";
    EXPECT_EQ(CString("SP1"), report->GetStructure().m_rows[0].m_fieldId);
    // The helper called above has left the insertion point in the table, so this deletes it. The
    // notations table can then be the document's first table in the second half.
    processor->OnDeleteElement();

    word.Select(8, 8);
    {
        test::ModalScript script;
        script.Dialog(IDOK, setImage("2")).Dialog(IDOK, setImage("4"));
        processor->OnInsertNotationsTable();
        tableAtInsertionPoint();
        processor->OnEditElement();
    }
    CRefcountPtr<CNotationsTable> notations;
    ASSERT_TRUE(CNotationsTable::FromWordTable(tableAtInsertionPoint(), notations));
    // The last dialog typed "4", which is index 3.
    EXPECT_EQ(3, notations->GetStructure().m_irIndex);
}

// With several infrared images, a picture that belongs to one of them asks which; a cancelled
// choice takes the new picture out again.
TEST_F(Processor, APictureOfOneOfSeveralInfraredImagesAsksForItsImage)
{
    word.Open("first");
    Provide();
    provider->cliparts->Append(new CReportClipartTraits(Traits("Infrared", 0)));
    provider->cliparts->Append(new CReportClipartTraits("Pip", "Pip", "", 0, 0, SIZE{40, 30}, 4, 0x30));
    InfraredClipart(0, "A.irt");
    // This clipart also goes in at 0, so image 1 stands before image 0 in the text. The index
    // comes from the traits, not from the place.
    InfraredClipart(1, "B.irt");
    word.Select(3, 3);
    std::vector<IComNativeReportClipart*> found;
    {
        test::ModalScript script;
        // Cancels the choice of the image. The picture must not be left in the document without an
        // image it belongs to.
        script.Dialog(IDCANCEL);
        processor->OnPlaceholderInsert("Pip");
    }
    // The search may answer false or give an empty list; either one means that no such picture is
    // left.
    EXPECT_FALSE(FindCliparts(wordcall::Object(word.document, DocContent), "Pip", -1, found) && !found.empty());
    {
        test::ModalScript script;
        script.Dialog(IDOK, [](CWnd& d) { d.SetDlgItemText(142, "2"); });
        processor->OnPlaceholderInsert("Pip");
    }
    found.clear();
    ASSERT_TRUE(FindCliparts(wordcall::Object(word.document, DocContent), "Pip", -1, found));
    ASSERT_EQ(1u, found.size());
    // The "2" typed in the dialog is image index 1, the second infrared image.
    EXPECT_EQ(1, found[0]->GetTraits()->GetImageIndex());

    // The list of all placeholders leads to the same insertion.
    {
        test::ModalScript script;
        script
            .Dialog(IDOK,
                    [](CWnd& d)
                    {
                        // Row 1 is the second row of the list, and the provider's scheme has
                        // Infrared first and Pip second.
                        static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(d.m_hWnd, 103)))
                            ->SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                    })
            .Dialog(IDCANCEL);
        processor->OnPlaceholderAll();
    }
    found.clear();
    FindCliparts(wordcall::Object(word.document, DocContent), "Pip", -1, found);
    // The one picture counted here is from the insertion before; the cancelled one has added
    // nothing.
    EXPECT_EQ(1u, found.size()) << "the settings were cancelled";
}

TEST_F(Processor, SectionsAreAddedDuplicatedWalkedAndDeleted)
{
    word.Open("first\rsecond");
    // Position 2 is inside "first", so the break splits the word: "fi" stays in section one and
    // "rst" begins section two.
    word.Select(2, 2);
    processor->OnSectionInsertBreak();
    ASSERT_EQ(2, word.SectionCount());
    // After the break is inserted, the insertion point is at the start of the new section. The
    // position is kept to check below that OnSectionNext comes back to it.
    const long secondStart = word.SelectionStart();

    processor->OnSectionPrevious();
    EXPECT_EQ(0, word.SelectionStart());
    processor->OnSectionPrevious();
    EXPECT_EQ(0, word.SelectionStart()) << "the first section is the first";
    processor->OnSectionNext();
    EXPECT_EQ(secondStart, word.SelectionStart());

    // A copy of the second section follows it, and the insertion point goes into the copy.
    processor->OnSectionDuplicate();
    ASSERT_EQ(3, word.SectionCount());
    CRefcountPtr<CReportDocument> report;
    word.documents->GetReportDocument(word.document, report);
    EXPECT_EQ(wordcall::Long(report->GetSection(3)->GetRange(), RangeStart), word.SelectionStart());
    EXPECT_EQ(wordcall::Text(report->GetSection(2)->GetRange(false), RangeText),
              wordcall::Text(report->GetSection(3)->GetRange(false), RangeText));

    // The insertion point is still in the copy, so that is the section the command works on, and
    // the count goes from three back to two.
    processor->OnSectionDelete();
    EXPECT_EQ(2, word.SectionCount());
}

TEST_F(Processor, PicturesAreInsertedFromTheProvidersSchemeAfterTheInfraredOne)
{
    word.Open("first");
    Provide();
    provider->cliparts->Append(new CReportClipartTraits(Traits("Infrared", 0)));
    provider->cliparts->Append(new CReportClipartTraits(Traits("Profile", 0)));
    word.Select(1, 1);
    // No infrared picture is in the document yet, but the message names the unknown placeholder:
    // support by the provider is checked before the order of insertion.
    EXPECT_EQ((std::vector<std::string>{"This placeholder is not supported by report data provider."}),
              Messages([this] { processor->OnPlaceholderInsert("Unknown"); }));
    EXPECT_EQ((std::vector<std::string>{"The Infrared Image placeholder must be inserted first."}),
              Messages([this] { processor->OnPlaceholderInsert("Profile"); }));

    EXPECT_TRUE(Messages([this] { processor->OnPlaceholderInsert("Infrared"); }).empty());
    processor->OnPlaceholderInsert("Profile");
    processor->OnPlaceholderInsert("Profile");
    std::vector<IComNativeReportClipart*> profiles;
    // The index -1 does not narrow the search to one image: it returns the profiles of image 0 and
    // image 1 alike.
    ASSERT_TRUE(FindCliparts(wordcall::Object(word.document, DocContent), "Profile", -1, profiles));
    ASSERT_EQ(2u, profiles.size());
    std::vector<int> indexes{profiles[0]->GetTraits()->GetImageIndex(), profiles[1]->GetTraits()->GetImageIndex()};
    // The pictures are found in an order that has nothing to do with their indexes, so the indexes
    // are sorted before they are compared.
    std::sort(indexes.begin(), indexes.end());
    EXPECT_EQ((std::vector<int>{0, 1}), indexes) << "the second profile shows the second image";
}

TEST_F(Processor, ANotationsSetChosenAtTheProviderIsKeptInTheDocument)
{
    word.Open("first");
    Provide();
    EXPECT_TRUE(Messages([this] { processor->OnSelectNotations(); }).empty()) << "nothing chosen, nothing said";
    // With a scheme set, the provider's selection answers 1 and the command goes on to store it in
    // the document.
    provider->notations = new CReportFieldScheme;
    EXPECT_EQ((std::vector<std::string>{"Notations set is saved in the document. Notations became available in "
                                        "fields and summary tables."}),
              Messages([this] { processor->OnSelectNotations(); }));
    CRefcountPtr<CReportDocument> report;
    word.documents->GetReportDocument(word.document, report);
    CRefcountPtr<CReportFieldScheme> kept;
    // The scheme is read back from the report document, not from the provider, so this fails if
    // the command only showed its message.
    EXPECT_TRUE(report->GetNotationFieldScheme(kept));
}

TEST_F(Processor, AComErrorEndsTheCommandInTheErrorDialogWithItsDetails)
{
    word.Open("first");
    Provide();
    provider->homePageFails = true;
    const std::vector<std::string> texts = Messages([this] { processor->OnHomePage(); }, {IDOK});
    ASSERT_EQ(1u, texts.size());
    // Found at 0 means that the dialog's text begins with this sentence; the details of the error
    // come after the blank line.
    EXPECT_EQ(0u, texts[0].find("This command cannot complete. An unexpected system error has happened.\n\n"));
    // This is the number of E_ACCESSDENIED, the error thrown by the provider's GetHomePage, so the
    // details belong to the real error.
    EXPECT_NE(std::string::npos, texts[0].find("0x80070005"));
}
TEST_F(Processor, ADocumentPropertyFieldIsInsertedAtTheInsertionPointThenRenamedAndDeleted)
{
    using D = DocPropertyFieldDialog;
    word.Open("Customer: ");
    auto fieldAtStart = [this]
    {
        // The commands may move the insertion point, so it is put back to the start before each
        // look at the field.
        word.Select(0, 0);
        CRefcountPtr<DocPropertyField> field;
        CRefcountPtr<CReportSelection> selection = new CReportSelection(word.Selection(), word.documents);
        // An empty text stands for no field at the start; the last check of this test uses that
        // after the deletion.
        return selection->GetDocPropertyField(field) ? std::string(field->GetPropertyName().GetString()) : "";
    };
    {
        test::ModalScript script;
        script.Dialog(IDOK, [](CWnd& d) { d.SetDlgItemText(D::IDC_PROPERTY, "Customer"); });
        word.Select(0, 0);
        processor->OnInsertDocPropertyField();
    }
    // The property is stored with an underscore in front of the typed name: "Customer" becomes
    // "_Customer".
    EXPECT_EQ("_Customer", fieldAtStart());
    CComPtr<IDispatch> properties = wordcall::Object(word.document, DocCustomProperties);
    // The property did not exist before, so it is created with the typed name in brackets as its
    // value, without the underscore.
    EXPECT_EQ(CString("[Customer]"),
              wordcall::Text(wordcall::Object(properties, PropsItem, {Arg("_Customer")}), PropValue));

    // The same command on the field edits it, as the edit command does.
    {
        test::ModalScript script;
        script
            .Dialog(IDOK,
                    [](CWnd& d)
                    {
                        CString shown;
                        d.GetDlgItemText(D::IDC_PROPERTY, shown);
                        // The dialog shows the name as it was typed, without the stored
                        // underscore.
                        EXPECT_EQ(CString("Customer"), shown);
                        d.SetDlgItemText(D::IDC_PROPERTY, "Site");
                    })
            .Dialog(IDOK, [](CWnd& d) { d.SetDlgItemText(D::IDC_PROPERTY, "_Order"); });
        word.Select(0, 0);
        processor->OnInsertDocPropertyField();
        EXPECT_EQ("_Site", fieldAtStart());
        word.Select(0, 0);
        processor->OnEditElement();
        // A name typed with its underscore is taken as it is: "_Order" does not become "__Order".
        EXPECT_EQ("_Order", fieldAtStart());
    }
    word.Select(0, 0);
    processor->OnDeleteElement();
    EXPECT_EQ("", fieldAtStart());
}

TEST_F(Processor, TheFormulasDialogsResultIsStoredInTheDocumentAndCancelKeepsTheOld)
{
    word.Open("text");
    Provide();
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& d)
                      {
                          // The cast to a reference throws if another dialog comes up, so it also
                          // checks which dialog was opened. A new document has no formulas, so the
                          // list starts empty.
                          EXPECT_EQ(0, dynamic_cast<FormulasDialog&>(d).GetList().GetItemCount());
                          ReportFormula formula;
                          formula.m_name = "Twice";
                          formula.m_script = "2 * value(\"SP1\")";
                          // The formula goes straight into the dialog's result, past its controls:
                          // what is tested is that the processor stores the result after OK.
                          dynamic_cast<FormulasDialog&>(d).GetResult()->m_formulas.push_back(formula);
                      });
        processor->OnEditFormulas();
    }
    CRefcountPtr<CReportDocument> report;
    word.documents->GetReportDocument(word.document, report);
    CRefcountPtr<ReportFormulaCollection> stored;
    // Both the answer and the pointer are checked, because the formulas are read through the
    // pointer right after.
    ASSERT_TRUE(report->GetFormulas(stored) && stored);
    ASSERT_EQ(1u, stored->m_formulas.size());
    EXPECT_EQ(CString("Twice"), stored->m_formulas[0].m_name);

    test::ModalScript script;
    script.Dialog(IDCANCEL);
    processor->OnEditFormulas();
    ASSERT_TRUE(report->GetFormulas(stored) && stored);
    // The collection is read from the document again after the cancelled dialog and still holds
    // the one formula stored before.
    EXPECT_EQ(1u, stored->m_formulas.size());
}
} // namespace quarnet
