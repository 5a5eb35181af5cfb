// The report document over real documents of the word processor: the provider that serves it
// (linked, the only one, or chosen by the user, kept while it answers), its flags, its save
// format, the scheme of its formulas, and the events its editors hear as the word processor saves
// and closes it.
#include "skandor_addin/word/ReportDocument.h"

#include "ClipartTestSupport.h"
#include "skandor_addin/content/ClipartShape.h"
#include "skandor_addin/word/ReportDocumentManager.h"
#include "skandor_addin/word/ReportFormula.h"
#include "skandor_addin/word/ReportSection.h"
#include "skandor_addin/word/WordAppEventManager.h"
#include "skandor_addin/word/WordCalls.h"

#include "afx/Messages.h"
#include "com/Activation.h"
#include "com/Bstr.h"
#include "com/ClassFactory.h"
#include "com/ComError.h"
#include "com/DispatchProxy.h"
#include "gdi/GdiPlus.h"
#include "gdi/Picture.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_addin/content/SummaryTable.h"
#include "skandor_logic/ComReportDataProvider.h"
#include "skandor_logic/ReportClient.h"
#include "skandor_logic/ReportFieldScheme.h"
#include "skandor_logic/ReportTemplate.h"
#include "skandor_logic/WordInternalClientLinker.h"
#include "skandor_logic/WordPreviewWriter.h"
#include "skandor_logic/tests/support/TestReportProviders.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "win/Error.h"
#include "win/Guid.h"
#include "win/Registry.h"
#include "word/Layout.h"
#include "word/Model.h"
#include "word/Word.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
using namespace word::dispid;
using wordcall::Arg;

// Providers made before the program "exits" stop answering; those made after answer again.
int g_programRun = 0;

using ProviderFactory = test::FakeProviderFactory<>;

// Writes one string value, creating the key if needed. A null name creates just the key and writes
// no value, while an empty name writes the key's default value. The assertion returns from this
// helper alone, so a calling test goes on after a failure here.
void SetText(HKEY root, const std::string& path, const char* name, const std::string& text)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
    // The size includes the closing zero, as REG_SZ data requires, so "16.0" is written as 5
    // bytes.
    if (name)
        RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
    RegCloseKey(key);
}

// Providers entered as their programs enter them; a class object only for those that start.
class Providers
{
public:
    // Starts from an empty list, because the number of registered providers decides whether one is
    // linked silently or the user is asked. An entry left over from elsewhere would change the
    // outcome.
    Providers() { test::DeleteRegistryTree(HKEY_LOCAL_MACHINE, CReportClientRegistry::kProvidersKey); }
    // Enters a provider under its id in the list of providers, then gives that id a new class id
    // under the classes root, so the id leads to the class and the class to the factory. With
    // starts false both entries exist but no class object is registered, which is a provider that
    // is known and yet cannot be created.
    ProviderFactory& Add(const char* id, bool starts)
    {
        SetText(HKEY_LOCAL_MACHINE, std::string(CReportClientRegistry::kProvidersKey) + "\\" + id, nullptr, "");
        GUID clsid{};
        CoCreateGuid(&clsid);
        SetText(HKEY_CLASSES_ROOT, std::string(id) + "\\CLSID", "", CString(win::GuidToString(clsid)).GetString());
        m_ids.emplace_back(id);
        // The factory is given the address of the run counter and not its value, so a later
        // increment reaches providers it has already made. Holding factories by pointer keeps
        // their addresses fixed as the vector grows, which matters for the reference returned here
        // and for the registered class object.
        m_factories.push_back(std::make_unique<ProviderFactory>(id, &g_programRun));
        // Zero stands for a provider without a class object, and the destructor skips it. It is
        // stored all the same.
        DWORD cookie = 0;
        if (starts)
            CoRegisterClassObject(clsid, m_factories.back().get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        m_cookies.push_back(cookie);
        return *m_factories.back();
    }
    ~Providers()
    {
        // Class objects are revoked first, while the factories they point to still exist. The
        // vector of factories is destroyed after this body has run.
        for (DWORD cookie : m_cookies)
            if (cookie)
                CoRevokeClassObject(cookie);
        for (const std::string& id : m_ids)
            test::DeleteRegistryTree(HKEY_CLASSES_ROOT, id);
        test::DeleteRegistryTree(HKEY_LOCAL_MACHINE, CReportClientRegistry::kProvidersKey);
    }

private:
    std::vector<std::string> m_ids;
    std::vector<std::unique_ptr<ProviderFactory>> m_factories;
    std::vector<DWORD> m_cookies;
};

// The word processor of a version with one new document; it quits at the end.
class Word
{
public:
    explicit Word(const char* version = "16.0")
    {
        // The version is written before the application is asked for, so that the word processor
        // starts with it.
        SetText(HKEY_CURRENT_USER, "Software\\quarnet\\WordProcessor", "Version", version);
        // EXPECT is used because ASSERT returns from the function and cannot stand in a
        // constructor.
        EXPECT_EQ(word::GetApplication(&application), S_OK);
        document = NewDocument();
    }
    ~Word()
    {
        com::InvokeByDispid(application, AppQuit, DISPATCH_METHOD, nullptr, 0, nullptr);
        // Puts back the usual version, so a test that asked for "11.0" does not leave it to the
        // tests after it.
        SetText(HKEY_CURRENT_USER, "Software\\quarnet\\WordProcessor", "Version", "16.0");
    }
    CComPtr<IDispatch> NewDocument() { return wordcall::Object(wordcall::Object(application, AppDocuments), DocsAdd); }
    // The word processor's own changed state, turned into a bool. It is true for a new document
    // and false once something was modified.
    bool Saved(IDispatch* doc) { return wordcall::Long(doc, DocSaved) != 0; }

    CComPtr<IDispatch> application;
    CComPtr<IDispatch> document;
};

TEST(ReportDocumentProvider, TwoProvidersAreChosenByTheUserOnceAndTheChoiceIsKept)
{
    Providers providers;
    providers.Add("First.ReportDataProvider", true);
    providers.Add("Second.ReportDataProvider", true);
    Word word;
    CRefcountPtr<CReportDocument> report(new CReportDocument(word.document));
    CRefcountPtr<IReportDataProvider> provider;
    {
        test::ModalScript script;
        // Both providers would start, so neither can be taken without asking. Cancelling must make
        // the lookup fail and also leave no trace in the document, or the next lookup would not
        // ask again.
        script.Dialog(IDCANCEL);
        EXPECT_FALSE(report->GetDataProvider(provider));
    }
    EXPECT_EQ(provider, nullptr);
    EXPECT_TRUE(CWordInternalClientLinker::GetLinkedClientId(word.document).IsEmpty()) << "cancel links nothing";
    {
        test::ModalScript script;
        script.Dialog(IDOK); // the first row is chosen
        ASSERT_TRUE(report->GetDataProvider(provider));
    }
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->GetId(), CString("First.ReportDataProvider"));
    EXPECT_EQ(CWordInternalClientLinker::GetLinkedClientId(word.document), CString("First.ReportDataProvider"));

    test::ModalScript none; // the next lookup asks nobody
    CRefcountPtr<IReportDataProvider> again;
    ASSERT_TRUE(report->GetDataProvider(again));
    // Pointers are compared, not ids: the same object has to come back, not another one made by
    // the same program.
    EXPECT_EQ(again, provider) << "the cached provider";

    // A document linked to a registered provider finds it without a question.
    CRefcountPtr<CReportDocument> reopened(new CReportDocument(word.document));
    CRefcountPtr<IReportDataProvider> linked;
    // The new report object has no cached provider, so the id stored in the document is what leads
    // it to the first one. The empty script is still in force, so a dialog here would have no
    // answer prepared.
    ASSERT_TRUE(reopened->GetDataProvider(linked));
    EXPECT_EQ(linked->GetId(), CString("First.ReportDataProvider"));
}

// With a single provider registered there is nothing to choose, so the link is made without a
// dialog. The factory's count of objects made shows when a provider is really created: 1 after the
// first lookup and 2 after the restart.
TEST(ReportDocumentProvider, TheOnlyProviderIsLinkedSilentlyAndSoughtAgainAfterItsProgramExited)
{
    Providers providers;
    ProviderFactory& program = providers.Add("Only.ReportDataProvider", true);
    Word word;
    CRefcountPtr<CReportDocument> report(new CReportDocument(word.document));
    test::ModalScript none;
    CRefcountPtr<IReportDataProvider> first;
    ASSERT_TRUE(report->GetDataProvider(first));
    EXPECT_EQ(CWordInternalClientLinker::GetLinkedClientId(word.document), CString("Only.ReportDataProvider"));
    EXPECT_EQ(program.made, 1);

    // The first provider is still held by this test, so its memory cannot be reused and the
    // comparison of pointers below is a real one. The link in the document outlives the program
    // and leads to the replacement, again without a question.
    ++g_programRun; // the program exits: the cached provider stops answering
    CRefcountPtr<IReportDataProvider> second;
    ASSERT_TRUE(report->GetDataProvider(second));
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetId(), CString("Only.ReportDataProvider"));
    EXPECT_EQ(program.made, 2);
}

TEST(ReportDocumentProvider, WithoutAProviderThatStartsTheUserIsAskedAndNothingBreaks)
{
    struct Case
    {
        bool registered;
    };
    // The dialog comes up both with an empty list and with one provider that cannot be created. In
    // the second case a single registered provider does not suffice for the silent link, since it
    // does not start.
    for (const Case c : {Case{false}, Case{true}})
    {
        Providers providers;
        if (c.registered)
            providers.Add("Silent.ReportDataProvider", false);
        Word word;
        CRefcountPtr<CReportDocument> report(new CReportDocument(word.document));
        test::ModalScript script;
        if (c.registered) // OK on a provider that does not start: told, and the dialog stays
            script.Dialog(IDOK).MessageBox(IDOK);
        else // OK with nothing to choose does nothing
            script.Dialog(IDOK);
        // OK has not closed the dialog in either case, so cancel is what ends it and makes the
        // lookup return false.
        script.Dialog(IDCANCEL);
        CRefcountPtr<IReportDataProvider> provider;
        EXPECT_FALSE(report->GetDataProvider(provider)) << c.registered;
        CRefcountPtr<CReportFieldScheme> scheme;
        // The failed lookup was not remembered, so asking for the provider's part of the scheme
        // brings the dialog up once more and needs its own cancel.
        script.Dialog(IDCANCEL);
        EXPECT_FALSE(report->GetFieldScheme(scheme, 1)) << "the provider's part needs the provider";
    }
}

TEST(ReportDocumentFlags, WritingTheCachedFlagsChangesNothingAndOthersMarkTheDocumentChanged)
{
    Word word;
    CRefcountPtr<CReportDocument> report(new CReportDocument(word.document));
    ASSERT_TRUE(word.Saved(word.document));
    // This read also fills the cache with 0, the value for a document without the property. The
    // write of 0 that follows then matches the cache and is dropped: the document stays unchanged
    // and no property appears.
    EXPECT_EQ(report->ReadReportFlags(), 0) << "no property";
    report->WriteReportFlags(0);
    EXPECT_TRUE(word.Saved(word.document));
    VARIANT none;
    VariantInit(&none);
    EXPECT_FALSE(Office::GetDocumentProperty(word.document, "ReportFlags", &none));

    // The flag has the value 1. Setting it differs from the cached 0, so it is written through to
    // the document, which then counts as changed.
    report->SetReportFlag(CReportDocument::e_FramesSharePages, true);
    EXPECT_FALSE(word.Saved(word.document));
    EXPECT_TRUE(report->HasReportFlags(1));
    // A second report object on the same document has no cache yet, so its answer comes from the
    // stored property.
    CRefcountPtr<CReportDocument> reread(new CReportDocument(word.document));
    EXPECT_EQ(reread->ReadReportFlags(), 1) << "kept in the document";

    struct Case
    {
        const char* text;
        int flags; // -1: the conversion error is raised
    };
    // The property may hold text and not a number. "3" is converted to 3, while "frames" has no
    // numeric meaning and the conversion error reaches the caller instead of being read as 0.
    for (const Case& c : {Case{"3", 3}, Case{"frames", -1}})
    {
        CComPtr<IDispatch> doc = word.NewDocument();
        VARIANT text;
        VariantInit(&text);
        text.vt = VT_BSTR;
        text.bstrVal = com::BstrFromString(c.text);
        Office::SetDocumentProperty(doc, "ReportFlags", text);
        // Frees the string allocated above. This is done only after the property has been set from
        // it.
        VariantClear(&text);
        CRefcountPtr<CReportDocument> other(new CReportDocument(doc));
        if (c.flags < 0)
            EXPECT_THROW(other->ReadReportFlags(), _com_error) << c.text;
        else
            EXPECT_EQ(other->ReadReportFlags(), c.flags) << c.text;
    }
}

TEST(ReportDocumentFormats, TheSaveFormatFollowsTheKindOfDocumentAndTheVersion)
{
    struct Case
    {
        const char* version;
        bool asTemplate;
        long format;
    };
    test::TempDir folder;
    // The version picks the pair of formats and the kind of document picks within it: 14 for a
    // template and 12 for a document in 16.0, 1 and 0 in 11.0.
    for (const Case& c :
         {Case{"16.0", true, 14}, Case{"16.0", false, 12}, Case{"11.0", false, 0}, Case{"11.0", true, 1}})
    {
        Word word(c.version);
        // A new document is an ordinary one, and saving it in format 14 is what turns it into a
        // template. This happens in the 11.0 case too, where the file is in the newer format and
        // yet the answer is 1, so the format of the current file does not decide it.
        if (c.asTemplate)
            wordcall::Method(word.document, DocSaveAs, {Arg(folder.File("report.dotx").c_str()), Arg(14L)});
        CRefcountPtr<CReportDocument> report(new CReportDocument(word.document));
        EXPECT_EQ(report->IsNotTemplate(), !c.asTemplate);
        EXPECT_EQ(report->GetSaveFormat(), c.format) << c.version << " " << c.asTemplate;
        CRefcountPtr<ISummaryTableDataSource> source;
        // The source is handed out even for a document with nothing to summarise, so callers get
        // an object with no rows and not null. Asking for row 0 is then out of range and returns
        // false.
        report->GetSummaryTableDataSource(source);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->GetRowCount(), 0) << "text sections only";
        CRefcountPtr<CReportFieldValueCollection> first, last;
        EXPECT_FALSE(source->GetRowValues(0, first, last));
    }
}

// A formula with a name and a script. Its style, precision and keep-unit flag stay as a new one
// has them, since the scheme tests do not look at them.
ReportFormula Formula(const char* name, const char* script)
{
    ReportFormula f;
    f.m_name = name;
    f.m_script = script;
    return f;
}

TEST(ReportDocumentSchemes, TheFormulasMakeOneGroupInTheirOrder)
{
    Word word;
    CRefcountPtr<CReportDocument> report(new CReportDocument(word.document));
    CRefcountPtr<CReportFieldScheme> scheme;
    EXPECT_FALSE(report->GetFormulaFieldScheme(scheme)) << "no data";
    CRefcountPtr<ReportFormulaCollection> formulas(new ReportFormulaCollection);
    // An empty collection counts the same as none: there is no scheme, and so no group without
    // fields.
    report->SetFormulas(formulas);
    EXPECT_FALSE(report->GetFormulaFieldScheme(scheme)) << "no formula";

    formulas->m_formulas = {Formula("A", "value('SP1') + 1"), Formula("B", "value('SP2')")};
    // Filled after it was first handed over and therefore set again, so the test does not depend
    // on whether the report shares the collection or keeps its own data.
    report->SetFormulas(formulas);
    ASSERT_TRUE(report->GetFormulaFieldScheme(scheme));
    ASSERT_EQ(scheme->GetGroups().size(), 1u);
    const CReportFieldGroup& group = *scheme->GetGroups()[0];
    EXPECT_EQ(group.GetCaption(), CString("Formulas"));
    ASSERT_EQ(group.GetFields().size(), 2u);
    EXPECT_EQ(group.GetFields()[0]->GetId(), CString("A"));
    // The description is the script behind a fixed prefix, so the user can tell formulas apart by
    // what they compute. The field's id is the formula's name.
    EXPECT_EQ(group.GetFields()[0]->GetDescription(), CString("Formula: value('SP1') + 1"));
    EXPECT_EQ(group.GetFields()[1]->GetId(), CString("B"));
    EXPECT_EQ(group.GetFields()[1]->GetSampleValue(), CString("Sample"));

    CRefcountPtr<CReportFieldScheme> all;
    // Bit 1, the provider's part, is left out. That is why this succeeds with no provider
    // registered and no dialog scripted, unlike the call with 1 in the provider tests.
    ASSERT_TRUE(report->GetFieldScheme(all, 2 | 4)) << "the stored notation scheme and the formulas";
    EXPECT_NE(all->FindField("B"), nullptr);
}

// What an editor of the document hears.
class Editor : public IReportDocumentEventSink
{
public:
    // Each event adds one word, so comparing the list checks the order and the number of events
    // together.
    void OnBeforeSave(CReportDocument*) override { heard.push_back("save"); }
    void OnBeforeClose(CReportDocument*) override { heard.push_back("close"); }
    void OnClosed(CReportDocument*) override { heard.push_back("closed"); }
    std::vector<std::string> heard;
};

// The word processor whose document events reach the add-in's document manager, as after the
// add-in connected.
class ManagedWord : public Word
{
public:
    ManagedWord()
    {
        // The handler is added before the sink is connected, so no event can arrive while there is
        // nobody to pass it to.
        sink.AddHandler(manager);
        EXPECT_EQ(sink.Advise(application), S_OK);
    }
    // Disconnects before the base destructor quits the word processor. Events raised while
    // quitting therefore do not reach a manager that is being taken down.
    ~ManagedWord() { sink.Unadvise(); }

    // Can use the application because the base class is constructed first. The sink is declared
    // after the manager and so is destroyed before it, which keeps the manager alive as long as
    // the sink may refer to it.
    CRefcountPtr<CReportDocumentManager> manager{new CReportDocumentManager(application)};
    CWordAppEventManager sink;
};

TEST(ReportDocumentManager, SavesAndClosesReachTheEditorsAndAClosedDocumentIsForgotten)
{
    ManagedWord word;
    test::TempDir folder;
    CReportDocumentManager* manager = word.manager;

    CRefcountPtr<CReportDocument> report;
    // Finding never creates a report object, whereas getting one makes it on the first call and
    // returns the same one afterwards. The test needs both: an unknown document is not found, then
    // two gets give one object.
    EXPECT_FALSE(manager->FindReportDocument(word.document, report));
    manager->GetReportDocument(word.document, report);
    CRefcountPtr<CReportDocument> same;
    manager->GetReportDocument(word.document, same);
    EXPECT_EQ(same, report);
    Editor editor, removed;
    report->AddEventSink(&removed);
    // Two sinks are added and the first is taken out again, to show that removal affects that one
    // alone and leaves the other hearing events.
    report->AddEventSink(&editor);
    report->RemoveEventSink(&removed);

    ReportTemplateInfo info;
    // Editors hear of this save although nothing was modified. The preview depends on the changed
    // state and is skipped, so an unchanged document is not altered by being saved.
    wordcall::Method(word.document, DocSaveAs, {Arg(folder.File("unchanged.docx").c_str())});
    EXPECT_EQ(editor.heard, std::vector<std::string>{"save"});
    EXPECT_FALSE(WordPreviewWriter::GetTemplateInfo(word.document, info)) << "no preview for an unchanged document";

    wordcall::Method(wordcall::Object(word.document, DocContent), RangeInsertAfter, {Arg("Inspection")});
    wordcall::Method(word.document, DocSaveAs, {Arg(folder.File("changed.docx").c_str())});
    EXPECT_TRUE(WordPreviewWriter::GetTemplateInfo(word.document, info)) << "a changed document's preview";

    // Drops the entries of the two saves, so the comparison below sees nothing but the closing.
    editor.heard.clear();
    // The argument 0 closes without saving, so no "save" may come before "close". The second event
    // follows when the document is gone, and by then the manager has dropped its report object.
    wordcall::Method(word.document, DocClose, {Arg(0L)});
    EXPECT_EQ(editor.heard, (std::vector<std::string>{"close", "closed"}));
    EXPECT_TRUE(removed.heard.empty());
    // The pointer still held here serves only as the key of the search. It must no longer lead to
    // a report object, and the count of 0 shows that no other entry remained.
    EXPECT_FALSE(manager->FindReportDocument(word.document, same));
    EXPECT_EQ(manager->GetDocumentCount(), 0u);
}

// A saved document as the word processor's layout sets it.
std::unique_ptr<word::Document> ReadSaved(const std::string& path)
{
    // Binary mode keeps the bytes as they are. A docx file is a zip archive, and translating line
    // ends would damage it.
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as the
    // declaration of a function.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return word::ReadDocx(bytes);
}

// A new document or template of a title section and a second section of text lines, with an
// infrared picture between them when it is to be a frame section.
CComPtr<IDispatch> TwoSectionDocument(IDispatch* application, bool isTemplate, bool withClipart)
{
    CComPtr<IDispatch> documents = wordcall::Object(application, AppDocuments);
    // The first argument is the template to base the document on, left empty, and the second makes
    // the new document itself a template.
    CComPtr<IDispatch> document = wordcall::Object(documents, DocsAdd, {Arg(""), Arg(isTemplate)});
    wordcall::Put(wordcall::Object(document, DocContent), RangeText, Arg("Inspection report"));
    InsertEmptyWordDocumentSection(document, 2, true);
    CComPtr<IDispatch> at =
        CReportSection(wordcall::Object(wordcall::Object(document, DocSections), SectionsItem, {Arg(2L)}))
            .GetStartRange();
    // Read before the text is put in, because setting the text can move the range, and the place
    // of the picture is counted from here.
    const long start = wordcall::Long(at, RangeStart);
    // The literal is split after the degree sign, whose last byte is written as a hex escape. An
    // escape takes in every hex digit that follows, so a "C" in the same literal would become part
    // of it. The third paragraph is left empty to receive the picture.
    const char* text = "Spot temperatures\rMaximum 35.2 \xC2\xB0"
                       "C\r\rA long note that the layout wraps onto a "
                       "second line, since it runs further than the text column of the page is wide.";
    wordcall::Put(at, RangeText, Arg(text));
    if (withClipart)
    {
        // Counted in characters and not bytes: "Spot temperatures" with its paragraph mark is 18,
        // and "Maximum 35.2 °C" with its mark is 16, the degree sign being one character. Together
        // that is 34, so a change to the text above changes this number.
        const long paragraph3 = start + 34; // the empty third paragraph
        InsertClipartShape(wordcall::Object(document, DocRange, {Arg(paragraph3), Arg(paragraph3)}),
                           test::Traits("Infrared", 0));
    }
    return document;
}

// The preview a template carries is the picture of its first frame section as the word processor
// lays it out, made when the changed template is saved; the clipart draws itself in its place.
// Documents, and templates without a frame section, carry none.
TEST(ReportDocumentPreview, ATemplatesFrameSectionIsPicturedWhereTheLayoutSetsItsLines)
{
    // The clipart class must be registered before the document is built, because inserting the
    // shape creates one, and it has to draw itself when the preview is made.
    test::RegisteredClipart registered;
    ManagedWord word;
    test::TempDir folder;
    CReportDocumentManager* manager = word.manager;

    // The add-in knows the template as a report document once it worked on it.
    CComPtr<IDispatch> reportTemplate = TwoSectionDocument(word.application, true, true);
    CRefcountPtr<CReportDocument> report;
    manager->GetReportDocument(reportTemplate, report);
    const std::string path = folder.File("frame.dotx");
    wordcall::Method(reportTemplate, DocSaveAs, {Arg(path.c_str()), Arg(long(word::kFormatXmlTemplate))});
    std::vector<uint8_t> png;
    ASSERT_TRUE(WordPreviewWriter::GetPreview(reportTemplate, png));
    gdi::Picture picture;
    ASSERT_TRUE(gdi::DecodePicture(png.data(), png.size(), picture));
    // The pixel checks below step 3 bytes a pixel, which holds for this format alone.
    ASSERT_EQ(gdi::PictureFormat::Bgr24, picture.format);

    // Where the layout sets the frame section's lines and its picture, in the preview's pixels
    // (96 an inch) from the top of the section's first line.
    std::unique_ptr<word::Document> saved = ReadSaved(path);
    // One box for each unit of the main text, under the same index, so a section's range of units
    // also selects its boxes.
    const std::vector<word::LayoutBox> boxes = word::FlowLayout(*saved);
    // Sections count from 0 here, so 1 is the second section, the one with the picture. The range
    // includes first and excludes last.
    const auto [first, last] = saved->Sections().at(1);
    // The smallest top is sought over the whole section, because the first unit need not be the
    // highest: a tall picture or letter on a line can start above its neighbours.
    double origin = boxes[size_t(first)].top;
    for (long i = first; i < last; ++i)
        origin = std::min(origin, boxes[size_t(i)].top);
    // The layout measures in points, 72 to the inch, so a box 36 points below the origin lands on
    // pixel row 48.
    const double scale = 96.0 / 72.0;
    std::map<int, std::pair<int, int>> textLines; // top row -> rows [top, bottom) of a line with text
    RECT clipart{};
    for (long i = first; i < last; ++i)
    {
        const word::Unit& u = saved->main.units[size_t(i)];
        const word::LayoutBox& b = boxes[size_t(i)];
        // Both edges are rounded from the origin, not the top and then the height. Lines that
        // touch in the layout thus share a pixel row as border and leave no gap in which ink would
        // seem to lie outside the text.
        const int top = int(std::lround((b.top - origin) * scale)),
                  bottom = int(std::lround((b.top + b.height - origin) * scale));
        if (u.ch == word::kInline)
            clipart =
                RECT{LONG(std::lround(b.left * scale)), top, LONG(std::lround((b.left + b.width) * scale)), bottom};
        else if (u.ch > 0x20 && b.width > 0)
            textLines[top] = {top, bottom};
    }
    ASSERT_EQ(4u, textLines.size()) << "two lines, then the long note wrapped onto two";
    ASSERT_GT(clipart.right, clipart.left);
    // The page width is kept in twentieths of a point. A width of 12240, for example, is 612
    // points and so 816 pixels.
    EXPECT_EQ(int(std::lround(saved->lastSection.pageWidth / 20.0 * scale)), picture.width) << "the page's width";

    // Dark means that the three channels average below 128, that is a sum under 384. The pale
    // edges that smoothing puts around letters are left out this way. Rows are found through the
    // stride, which may be longer than the width times 3.
    auto dark = [&](int x, int y)
    {
        const uint8_t* p = &picture.pixels[size_t(y) * size_t(picture.stride) + size_t(x) * 3];
        return p[0] + p[1] + p[2] < 3 * 128;
    };
    auto inText = [&](int y)
    {
        for (const auto& [top, line] : textLines)
            if (y >= line.first && y < line.second)
                return true;
        return false;
    };
    std::map<int, int> darkInLine;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            // The clipart may use dark colors of its own, so its box is not judged as text. It is
            // checked separately below.
            if (x >= clipart.left && x < clipart.right && y >= clipart.top && y < clipart.bottom)
                continue;
            if (!dark(x, y))
                continue;
            // Stops at the first stray pixel, since a shifted layout would otherwise report
            // thousands. Together with the count per line this checks both directions: no ink
            // outside the lines, and ink in each of them.
            ASSERT_TRUE(inText(y)) << "ink at row " << y << ", outside every line of text";
            for (const auto& [top, line] : textLines)
                if (y >= line.first && y < line.second)
                    ++darkInLine[top];
        }
    for (const auto& [top, line] : textLines)
        EXPECT_GT(darkInLine[top], 20) << "the line at row " << top << " shows its text";
    // The clipart drew itself in its box: not the white page.
    int drawn = 0;
    // The box is cut off at the edges of the picture, because the layout may place it partly
    // beyond them and reading there would run outside the pixels.
    for (int y = clipart.top; y < std::min<int>(clipart.bottom, picture.height); ++y)
        for (int x = clipart.left; x < std::min<int>(clipart.right, picture.width); ++x)
        {
            const uint8_t* p = &picture.pixels[size_t(y) * size_t(picture.stride) + size_t(x) * 3];
            // Adds 1 for a pixel with any channel below full white. A box of 200 by 100 pixels
            // needs more than 5000 of them, a quarter of its area, to pass.
            drawn += p[0] != 255 || p[1] != 255 || p[2] != 255;
        }
    EXPECT_GT(drawn, (clipart.right - clipart.left) * (clipart.bottom - clipart.top) / 4);
    // Kept in the gallery, to be chosen in a report generator by hand.
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    std::filesystem::copy_file(path, std::string(QUARNET_GALLERY_DIR) + "/Template with preview.dotx",
                               std::filesystem::copy_options::overwrite_existing);
    // Read back from the saved file and not from the open document, so the preview must really
    // have been written into it.
    CRefcountPtr<CReportTemplate> listed = CReportTemplate::CreateObject(path.c_str());
    std::unique_ptr<Gdiplus::Bitmap> shown = listed->GetPreview();
    ASSERT_TRUE(shown) << "the template list shows the preview the add-in made";
    EXPECT_EQ(UINT(picture.width), shown->GetWidth());

    // A document with the same frame section, and a template without one, carry no picture.
    for (const auto& [isTemplate, withClipart] : {std::pair{false, true}, std::pair{true, false}})
    {
        CComPtr<IDispatch> other = TwoSectionDocument(word.application, isTemplate, withClipart);
        manager->GetReportDocument(other, report);
        const std::string otherPath = folder.File(isTemplate ? "text.dotx" : "report.docx");
        wordcall::Method(
            other, DocSaveAs,
            {Arg(otherPath.c_str()), Arg(long(isTemplate ? word::kFormatXmlTemplate : word::kFormatXmlDocument))});
        EXPECT_FALSE(WordPreviewWriter::GetPreview(other, png)) << otherPath;
        ReportTemplateInfo info;
        // The template information is still written on these saves. Without this check, the
        // missing picture could also mean that the save handler had not run at all.
        EXPECT_TRUE(WordPreviewWriter::GetTemplateInfo(other, info)) << otherPath;
        EXPECT_TRUE(info.m_sections.empty()) << otherPath;
        wordcall::Method(other, DocClose, {Arg(0L)});
    }
    wordcall::Method(reportTemplate, DocClose, {Arg(0L)});
}
} // namespace
} // namespace quarnet
