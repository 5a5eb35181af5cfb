// The registered report data providers: listed from the registry, started through their COM class,
// chosen in the data-provider dialog; the provider link and template information kept inside a
// document; the report factory's automation stub and the frame editors stopped at the end.
#include "skandor_logic/ComReportDataProvider.h"
#include "skandor_logic/DialogReportDataProviders.h"
#include "skandor_logic/ReportClient.h"
#include "skandor_logic/ReportFactory.h"
#include "skandor_logic/ReportFrameEditorManager.h"
#include "skandor_logic/ReportTemplate.h"
#include "skandor_logic/WordInternalClientLinker.h"
#include "skandor_logic/WordPreviewWriter.h"

#include "afx/WndImpl.h"
#include "basalt/WindowLayer.h"
#include "com/Activation.h"
#include "com/BstrT.h"
#include "com/ClassFactory.h"
#include "com/ComError.h"
#include "com/ComPtr.h"
#include "com/DispatchProxy.h"
#include "com/Storage.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_logic/tests/support/TestReportProviders.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "win/Error.h"
#include "win/Guid.h"
#include "win/Registry.h"
#include "word/Word.h"

#include <QtWidgets/QListWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
// A provider whose global scheme holds one group.
class Provider : public test::FakeReportProvider
{
public:
    using FakeReportProvider::FakeReportProvider;
    // The one group, "Image", gives a test something to recognise after the call has gone through
    // a started client. The caller's pointer is replaced by a new scheme at each call.
    void GetGlobalFieldScheme(CRefcountPtr<CReportFieldScheme>& out) override
    {
        out = new CReportFieldScheme;
        out->AppendGroup(new CReportFieldGroup("Image", ""));
    }
};
using ProviderFactory = test::FakeProviderFactory<Provider>;

// Opens or creates the key and writes the text as its default value. The ASSERT leaves just this
// helper when the key cannot be made: the failure is reported, but the caller goes on.
void SetText(HKEY root, const std::string& path, const std::string& text)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
    // An empty text leaves the key without a default value, which is how a provider without a
    // description is entered; the size counts the closing zero, as REG_SZ data should.
    if (!text.empty())
        RegSetValueEx(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
    RegCloseKey(key);
}

// Providers entered as their programs enter them; a class object only for those that start.
class Providers
{
public:
    // The members are built before this body runs, so the root is in place before COM starts, and
    // COM is started before Add makes class ids or registers class objects.
    Providers() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    // Enters the id in the providers' list, then its description and its class id under the
    // classes root. With starts false the entries are just as complete, but no class object stands
    // behind them, so the client is listed and found and fails when it is started.
    void Add(const char* id, bool starts, const char* description = "")
    {
        SetText(HKEY_LOCAL_MACHINE, std::string(CReportClientRegistry::kProvidersKey) + "\\" + id, "");
        GUID clsid{};
        CoCreateGuid(&clsid);
        SetText(HKEY_CLASSES_ROOT, id, description);
        SetText(HKEY_CLASSES_ROOT, std::string(id) + "\\CLSID", CString(win::GuidToString(clsid)).GetString());
        // A factory and a cookie are stored even for a provider that does not start, so both
        // vectors keep the same length. COM is handed the bare pointer, while the vector's
        // unique_ptr stays the owner for as long as the registration lasts.
        m_factories.push_back(std::make_unique<ProviderFactory>(id));
        DWORD cookie = 0;
        if (starts)
            CoRegisterClassObject(clsid, m_factories.back().get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        m_cookies.push_back(cookie);
    }
    // The class objects are revoked while their factories still exist, since members are destroyed
    // after this body, and COM is closed last because revoking needs it.
    ~Providers()
    {
        // A cookie of 0 marks a provider that was never registered, or whose registration failed;
        // there is nothing to revoke for it.
        for (DWORD cookie : m_cookies)
            if (cookie)
                CoRevokeClassObject(cookie);
        CoUninitialize();
    }

private:
    // Declared first, so destroyed last: the root outlasts the factories and the cookies.
    test::ScopedQuarnetRoot m_root;
    std::vector<std::unique_ptr<ProviderFactory>> m_factories;
    std::vector<DWORD> m_cookies;
};

// The providers are added with Olvex first and expected with Korvalis first, so the order comes
// from the names and not from the order of entry.
TEST(ReportClients, TheRegisteredProvidersAreListedByNameAndFoundWithoutRegardToCase)
{
    Providers providers;
    CReportClientRegistry registry;
    registry.Load();
    EXPECT_EQ(registry.GetCount(), 0u) << "none registered";

    providers.Add("Olvex.ReportDataProvider", true);
    providers.Add("Korvalis.ReportDataProvider", true, "Korvalis Report Data");
    registry.Load();
    ASSERT_EQ(registry.GetCount(), 2u);
    EXPECT_EQ(registry.GetClient(0)->GetId(), CString("Korvalis.ReportDataProvider"));
    EXPECT_EQ(registry.GetClient(0)->GetDisplayName(), CString("Korvalis Report Data"));
    // Olvex was entered without a description, so its id stands in as the name shown.
    EXPECT_EQ(registry.GetClient(1)->GetDisplayName(), CString("Olvex.ReportDataProvider"));
    // The pointers are compared, not the ids: the search answers the registry's own entry, the
    // same one the index gives.
    EXPECT_EQ(registry.FindClient("olvex.reportdataprovider"), registry.GetClient(1));
    EXPECT_EQ(registry.FindClient("Other"), nullptr);
    // With two clients the valid indexes are 0 and 1; one past the end answers null instead of
    // raising.
    EXPECT_EQ(registry.GetClient(2), nullptr);
}

TEST(ReportClients, AStartedClientAnswersThroughItsProgramAndAnAbsentOneRaises)
{
    Providers providers;
    providers.Add("Korvalis.ReportDataProvider", true);
    providers.Add("Silent.ReportDataProvider", false);
    CReportClientRegistry registry;
    registry.Load();

    CRefcountPtr<IReportDataProvider> provider;
    // The second class was entered without a class object, so this start depends on the one Add
    // registered for this id.
    registry.FindClient("Korvalis.ReportDataProvider")->StartApplication(provider, 1);
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->GetId(), CString("Korvalis.ReportDataProvider"));
    CRefcountPtr<CReportFieldScheme> scheme;
    provider->GetGlobalFieldScheme(scheme);
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->GetGroups().size(), 1u) << "the scheme crossed in its text form";
    // The caption is the one Provider::GetGlobalFieldScheme sets, which shows that the call
    // reached the test's own provider and its answer came back.
    EXPECT_EQ(scheme->GetGroups()[0]->GetCaption(), CString("Image"));
    CRefcountPtr<IReportFrameData> frame;
    EXPECT_EQ(provider->GetFrameData("a.irsu", frame), 0);

    CRefcountPtr<IReportDataProvider> silent;
    // The registry knows this client, so the search succeeds and the error comes from the start
    // itself. The out pointer stays null, so a caller that catches the error holds no half-started
    // provider.
    EXPECT_THROW(registry.FindClient("Silent.ReportDataProvider")->StartApplication(silent, 1), _com_error);
    EXPECT_EQ(silent, nullptr);
    // A client built by hand for an id with no registry entries raises the same type of error, so
    // callers need one catch for both cases.
    EXPECT_THROW(CReportClient("Not.Registered", "").StartApplication(silent, 1), _com_error);
}

// Answers null when the dialog has no such item or the item's widget is not a list.
QListWidget* ListOf(CWnd& dialog)
{
    CWnd* item = dialog.GetDlgItem(CDialogReportDataProviders::IDC_PROVIDERS);
    return item ? qobject_cast<QListWidget*>(afx::detail::WidgetOf(item->m_hWnd)) : nullptr;
}

// Pending events are handled before the function returns, so the dialog has taken in the new row
// by the time the script presses a button.
void SelectRow(CWnd& dialog, int row)
{
    QListWidget* list = ListOf(dialog);
    ASSERT_NE(list, nullptr);
    list->setCurrentRow(row);
    afx::PumpPending();
}

// The rows follow the names: 0 is Korvalis, 1 is Olvex and 2 is Silent, the one that cannot start.
TEST(ReportClients, TheDialogStartsTheChosenProviderAndCancelChoosesNone)
{
    InstallBasaltIntoWindowLayer();
    Providers providers;
    providers.Add("Korvalis.ReportDataProvider", true, "Korvalis Report Data");
    providers.Add("Olvex.ReportDataProvider", true, "Olvex Report Data");
    providers.Add("Silent.ReportDataProvider", false, "Silent Report Data");
    CReportClientRegistry registry;
    registry.Load();
    {
        // The script has to stand before DoModal, which does not return until something answers
        // the dialog.
        test::ModalScript script;
        script.Dialog(IDCANCEL);
        CDialogReportDataProviders dialog(registry);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        CRefcountPtr<IReportDataProvider> none;
        dialog.GetProvider(none);
        EXPECT_EQ(none, nullptr);
        EXPECT_TRUE(dialog.GetClientId().IsEmpty());
    }
    {
        test::ModalScript script;
        bool saved = false;
        // The provider that does not start is told and the dialog stays open for another choice.
        script.Dialog(IDOK, [](CWnd& d) { SelectRow(d, 2); })
            .MessageBox(IDOK)
            .Dialog(IDOK,
                    [&](CWnd& d)
                    {
                        // DoModal is called once, so this second step meets the same dialog that
                        // stayed open after the message box. Row 1 is Olvex, the provider expected
                        // after OK.
                        SelectRow(d, 1);
                        QListWidget* list = ListOf(d);
                        ASSERT_EQ(list->count(), 3);
                        EXPECT_EQ(list->item(0)->text().toStdString(), "Korvalis Report Data");
                        // The flag also proves that this step ran: if the script never came here,
                        // or the count above was wrong, it stays false and the check after DoModal
                        // fails.
                        saved = test::SaveGalleryWindow(d, "skandor_logic_report_data_providers.png");
                    });
        CDialogReportDataProviders dialog(registry);
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_TRUE(saved);
        EXPECT_EQ(dialog.GetClientId(), CString("Olvex.ReportDataProvider"));
        CRefcountPtr<IReportDataProvider> provider;
        dialog.GetProvider(provider);
        ASSERT_NE(provider, nullptr);
        EXPECT_EQ(provider->GetId(), CString("Olvex.ReportDataProvider"));
    }
}

// Each kind of data is looked for before it is stored, written, and read back from the same open
// document; nothing is saved to a file here.
TEST(ReportDocumentLinks, TheProviderLinkAndTemplateInformationTravelInsideTheDocument)
{
    test::ScopedQuarnetRoot root;
    CComPtr<IDispatch> application;
    ASSERT_EQ(word::GetApplication(&application), S_OK);
    VARIANT docs;
    VariantInit(&docs);
    ASSERT_EQ(com::InvokeByDispid(application, word::dispid::AppDocuments, DISPATCH_PROPERTYGET, nullptr, 0, &docs),
              S_OK);
    VARIANT doc;
    VariantInit(&doc);
    ASSERT_EQ(com::InvokeByDispid(docs.pdispVal, word::dispid::DocsAdd, DISPATCH_METHOD, nullptr, 0, &doc), S_OK);
    // A borrowed pointer: the variant holds the reference, so the document may be used just until
    // the variant is cleared at the end.
    IDispatch* document = doc.pdispVal;

    // A document without a link answers an empty id and raises nothing.
    EXPECT_TRUE(CWordInternalClientLinker::GetLinkedClientId(document).IsEmpty());
    CWordInternalClientLinker::SetLinkedClientId(document, "Olvex.ReportDataProvider");
    EXPECT_EQ(CWordInternalClientLinker::GetLinkedClientId(document), CString("Olvex.ReportDataProvider"));

    ReportTemplateInfo info;
    EXPECT_FALSE(WordPreviewWriter::GetTemplateInfo(document, info)) << "none stored yet";
    info.m_sections = {{2}, {1}};
    WordPreviewWriter::SetTemplateInfo(document, info);
    // A fresh object, so the sections checked below can have come just from the document.
    ReportTemplateInfo read;
    ASSERT_TRUE(WordPreviewWriter::GetTemplateInfo(document, read));
    ASSERT_EQ(read.m_sections.size(), 2u);
    EXPECT_EQ(read.m_sections[0].infraredCount, 2);
    EXPECT_EQ(read.m_sections[1].infraredCount, 1);

    // The zero byte would cut the data short if it were kept as a zero-terminated text, and 0xFF
    // cannot occur in UTF-8, so the picture has to travel as bytes.
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', 0x00, 0xFF};
    WordPreviewWriter::SetPreview(document, &png);
    std::vector<uint8_t> back;
    ASSERT_TRUE(WordPreviewWriter::GetPreview(document, back));
    EXPECT_EQ(back, png);
    // A null pointer means no preview and removes the stored one, which differs from leaving it
    // alone.
    WordPreviewWriter::SetPreview(document, nullptr);
    EXPECT_FALSE(WordPreviewWriter::GetPreview(document, back)) << "an older picture is dropped";

    // The references to the document and the collection are given up before the application is
    // told to quit.
    VariantClear(&doc);
    VariantClear(&docs);
    com::InvokeByDispid(application, word::dispid::AppQuit, DISPATCH_METHOD, nullptr, 0, nullptr);
}

// The text is a list of counts with semicolons between them: "3;0;12" is three sections, and
// writing it out again gives the same text.
TEST(ReportDocumentLinks, TemplateInformationTextIsReadStrictly)
{
    ReportTemplateInfo info;
    ASSERT_TRUE(info.FromText("3;0;12"));
    EXPECT_EQ(info.ToText(), CString("3;0;12"));
    // An empty part at the end, at the start and in the middle, a letter, a sign, and a number
    // above 2147483647, the largest a 32-bit int holds.
    for (const char* bad : {"3;", ";3", "3;x", "-1", "1;;2", "99999999999"})
    {
        EXPECT_FALSE(info.FromText(bad)) << bad;
        // A refused text leaves the three sections read before in place, so a caller never sees a
        // list that is half replaced.
        EXPECT_EQ(info.m_sections.size(), 3u) << bad;
    }
    // An empty text is valid and means no sections; it is not the same as "0", which is one
    // section without images.
    EXPECT_TRUE(info.FromText(""));
    EXPECT_TRUE(info.m_sections.empty());
}

// Keeps just the visibility flag, enough to see a call arrive through the stub. The methods that
// create or open leave their out pointers as they were.
class Factory : public IReportFactory, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    bool IsWordVisible() override { return visible; }
    void SetWordVisible(bool on) override { visible = on; }
    // Raises so that the stub test can see how a C++ exception comes out on the COM side.
    void QuitWord() override { _com_issue_error(RPC_E_DISCONNECTED); }
    void CreateTemplate(IReportDataProvider*, const CString&, CRefcountPtr<IReportEditor>&) override {}
    void OpenReport(const CString&, CRefcountPtr<IReportEditor>&) override {}
    void CreateFileCreator(IReportDataProvider*, const CString&, CRefcountPtr<IReportFileCreator>&) override {}
    void OpenTemplate(const CString&, CRefcountPtr<IReportEditor>&) override {}
    bool visible = false;
};

TEST(ReportFactoryStub, ItForwardsByDispatchIdKeepsItsFactoryAndReturnsFailures)
{
    // The missing out pointer is reported before the missing factory: both are null here and the
    // answer is E_POINTER.
    EXPECT_EQ(IReportFactory::CreateComStub(nullptr, nullptr), E_POINTER);
    // A value that is neither null nor a real object and is never followed; it shows that a failed
    // call sets the out pointer to null.
    IDispatch* none = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(IReportFactory::CreateComStub(nullptr, &none), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);

    CRefcountPtr<Factory> factory(new Factory);
    CComPtr<IDispatch> stub;
    ASSERT_EQ(IReportFactory::CreateComStub(factory, &stub), S_OK);
    // Holds no reference. After the next line the stub alone keeps the factory alive, so this
    // pointer is good for as long as the stub is.
    Factory* const raw = factory;
    factory = nullptr; // the stub keeps it

    VARIANT on;
    VariantInit(&on);
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    // Dispatch id 2 reaches SetWordVisible, as the flag read next shows.
    EXPECT_EQ(com::InvokeByDispid(stub, 2, DISPATCH_METHOD, &on, 1, nullptr), S_OK);
    EXPECT_TRUE(raw->visible);
    CComPtr<IComReportFactory> typed;
    ASSERT_EQ(stub->QueryInterface(IID_IComReportFactory, reinterpret_cast<void**>(&typed)), S_OK);
    VARIANT_BOOL visible = VARIANT_FALSE;
    EXPECT_EQ(typed->IsWordVisible(&visible), S_OK);
    // VARIANT_TRUE is -1, so a C++ true passed on as 1 would fail here.
    EXPECT_EQ(visible, VARIANT_TRUE);
    // The _com_error raised in Factory::QuitWord comes back as the return value with its code
    // unchanged; an exception must not cross a COM interface.
    EXPECT_EQ(typed->QuitWord(), RPC_E_DISCONNECTED);
}

class Editor : public IReportFrameEditor, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit Editor(bool fails) : m_fails(fails) {}
    void Stop() override
    {
        // Counted before the error is raised, so a stop that fails is counted too.
        ++stopped;
        if (m_fails)
            _com_issue_error(RPC_E_DISCONNECTED);
    }
    int stopped = 0;

private:
    bool m_fails;
};

// The failing editor is added first, so an error that escaped the loop would leave the other one
// running. The editor added twice and the null one do not count: four calls give two editors.
TEST(ReportFrameEditors, StopAllStopsEachEditorOnceEvenWhenOneFails)
{
    CRefcountPtr<CReportFrameEditorManager> manager(new CReportFrameEditorManager);
    CRefcountPtr<Editor> gone(new Editor(true)), running(new Editor(false));
    manager->AddEditor(gone);
    manager->AddEditor(running);
    manager->AddEditor(running);
    manager->AddEditor(nullptr);
    EXPECT_EQ(manager->GetEditorCount(), 2u);
    manager->StopAllEditors();
    EXPECT_EQ(gone->stopped, 1);
    EXPECT_EQ(running->stopped, 1);
    // The list is emptied even of the editor that failed, so the second StopAllEditors finds
    // nothing and the count of stops remains 1.
    EXPECT_EQ(manager->GetEditorCount(), 0u);
    manager->StopAllEditors();
    EXPECT_EQ(running->stopped, 1);
}

// A provider whose frame editor starts (or not) and records what it was started with.
class EditingProvider : public test::FakeReportProvider
{
public:
    explicit EditingProvider(bool starts) : test::FakeReportProvider("Editing.ReportDataProvider"), m_starts(starts) {}
    // The key and the feedback are recorded before the choice, so a refused start is recorded as
    // well. A refusal raises nothing and leaves out untouched, which the manager has to take as no
    // editor.
    void StartFrameEditor(const CReportFrameEditorStartupInfo& startup, IReportFrameEditorFeedback* feedback,
                          CRefcountPtr<IReportFrameEditor>& out) override
    {
        keys.emplace_back(startup.GetImageKey().GetString());
        fed = feedback;
        if (m_starts)
            out = new Editor(false);
    }
    std::vector<std::string> keys;
    // Kept for comparing addresses and not counted, so it must not be used once the test's
    // feedback is gone.
    IReportFrameEditorFeedback* fed = nullptr;

private:
    bool m_starts;
};

class Feedback : public IReportFrameEditorFeedback, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    void Apply(const CReportFrameEditorResultInfo&) override {}
    void Cancel() override {}
    void ActivateWindow() override {}
};

TEST(ReportFrameEditors, StartingKeepsTheEditorTheProviderStartedUntilAllStop)
{
    CRefcountPtr<CReportFrameEditorManager> manager(new CReportFrameEditorManager);
    CRefcountPtr<EditingProvider> starts(new EditingProvider(true)), refuses(new EditingProvider(false));
    CRefcountPtr<Feedback> feedback(new Feedback);
    EXPECT_TRUE(manager->StartEditor(starts, CReportFrameEditorStartupInfo("C:/a.irt"), feedback));
    EXPECT_EQ(std::vector<std::string>{"C:/a.irt"}, starts->keys);
    // Feedback has two base classes, so it is cast to the interface the provider was given before
    // the addresses are compared.
    EXPECT_EQ(static_cast<IReportFrameEditorFeedback*>(feedback), starts->fed);
    // A provider that gives no editor and a missing provider both answer false and add nothing, so
    // the count below stays at 1.
    EXPECT_FALSE(manager->StartEditor(refuses, CReportFrameEditorStartupInfo("C:/b.irt"), feedback));
    EXPECT_FALSE(manager->StartEditor(nullptr, CReportFrameEditorStartupInfo("C:/c.irt"), feedback));
    EXPECT_EQ(manager->GetEditorCount(), 1u);
    manager->StopAllEditors();
    EXPECT_EQ(manager->GetEditorCount(), 0u);
}

// Writes its name and the event to a list the test owns, which must outlive the sink. Several
// sinks share one list, so it also shows the order in which they heard.
class RecordingSink : public IReportEditorEventSink, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    RecordingSink(std::vector<std::string>* heard, const char* name) : m_heard(heard), m_name(name) {}
    void OnBeforeEditorClose(IReportEditor*) override
    {
        m_heard->push_back(m_name + " before");
        // An empty std::function tests false; calling it would throw, so sinks without a hook skip
        // it.
        if (removeOnEvent)
            removeOnEvent();
    }
    void OnAfterEditorClose(IReportEditor*) override { m_heard->push_back(m_name + " after"); }
    std::function<void()> removeOnEvent;

private:
    std::vector<std::string>* m_heard;
    std::string m_name;
};

TEST(ReportEditorSinks, EveryKeptSinkHearsEachEventOnceAndRemovedOnesHearNothing)
{
    CRefcountPtr<CReportEditorEventSinkManager> sinks(new CReportEditorEventSinkManager);
    std::vector<std::string> heard;
    CRefcountPtr<RecordingSink> first(new RecordingSink(&heard, "first")), second(new RecordingSink(&heard, "second"));
    // Starts at 7 so that the 0 found later must have been written by AddEventSink, which gives a
    // null sink the cookie 0.
    DWORD a = 0, b = 0, none = 7;
    sinks->AddEventSink(first, a);
    sinks->AddEventSink(second, b);
    sinks->AddEventSink(nullptr, none);
    EXPECT_EQ(0u, none);
    EXPECT_NE(a, b);
    // The first removes the second while the event goes round: the second hears nothing more.
    first->removeOnEvent = [&] { sinks->RemoveEventSink(b); };
    // The manager must bear a change to its sinks while it is telling them: the hook takes the
    // second out before its turn, so "second before" is never written.
    sinks->FireBeforeEditorClose(nullptr);
    sinks->FireAfterEditorClose(nullptr);
    EXPECT_EQ((std::vector<std::string>{"first before", "first after"}), heard);
    // Already removed by the hook, so a second removal answers false, while the cookie of the
    // first still works.
    EXPECT_FALSE(sinks->RemoveEventSink(b));
    EXPECT_TRUE(sinks->RemoveEventSink(a));
    EXPECT_EQ(0u, sinks->GetSinkCount());
}

TEST(ReportFactoryStub, AStubOfThisProcessGivesItsFactoryBackAndOtherObjectsNone)
{
    CRefcountPtr<Factory> factory(new Factory);
    CComPtr<IDispatch> stub;
    ASSERT_EQ(IReportFactory::CreateComStub(factory, &stub), S_OK);
    CRefcountPtr<IReportFactory> found;
    ASSERT_TRUE(IReportFactory::FromComStub(stub, found));
    // The very factory the stub was made for comes back, not a wrapper around the stub.
    EXPECT_EQ(static_cast<IReportFactory*>(factory), static_cast<IReportFactory*>(found));
    CRefcountPtr<IReportFactory> none;
    EXPECT_FALSE(IReportFactory::FromComStub(nullptr, none));
    CComPtr<IDispatch> application;
    ASSERT_EQ(word::GetApplication(&application), S_OK);
    // A live automation object that is no stub is told apart and answers false, as null does.
    EXPECT_FALSE(IReportFactory::FromComStub(application, none));
    // A word processor without the report add-in has no factory to give, and says so.
    try
    {
        FindWordReportFactory();
        ADD_FAILURE() << "a factory without the add-in";
    }
    catch (const _com_error& error)
    {
        // The code of the failed lookup is kept, while the description adds the add-in's name and
        // the call that failed, so a caller can test the one and show the other.
        EXPECT_EQ(DISP_E_BADINDEX, error.Error());
        const std::string description = static_cast<const char*>(error.Description());
        EXPECT_NE(std::string::npos, description.find("no report add-in \"SkandorAddin.WordConnect\"")) << description;
        EXPECT_NE(std::string::npos, description.find("COMAddIns.Item: ")) << description;
    }
    com::InvokeByDispid(application, word::dispid::AppQuit, DISPATCH_METHOD, nullptr, 0, nullptr);
}

TEST(ReportTemplates, TheImagesPerFrameAreTheMostAFrameSectionHoldsAtLeastOne)
{
    test::TempDir folder;
    CComPtr<IDispatch> application;
    ASSERT_EQ(word::GetApplication(&application), S_OK);
    CComPtr<IDispatch> documents;
    {
        VARIANT result;
        VariantInit(&result);
        ASSERT_EQ(com::InvokeByDispid(application, word::dispid::AppDocuments, DISPATCH_PROPERTYGET, nullptr, 0, &result),
                  S_OK);
        // The smart pointer takes a reference of its own, so clearing the variant gives up just
        // the variant's.
        documents = result.pdispVal;
        VariantClear(&result);
    }
    struct Case
    {
        const char* info;
        int images;
    };
    // The largest of 2, 1 and 3 is 3. No sections, a section of 0 images and a text that cannot be
    // read all give 1, the least a frame may have.
    for (const Case c : {Case{"2;1;3", 3}, Case{"", 1}, Case{"0", 1}, Case{"x;y", 1}})
    {
        VARIANT result;
        VariantInit(&result);
        ASSERT_EQ(com::InvokeByDispid(documents, word::dispid::DocsAdd, DISPATCH_METHOD, nullptr, 0, &result), S_OK);
        CComPtr<IDispatch> document(result.pdispVal);
        VariantClear(&result);
        ReportTemplateInfo info;
        // FromText refuses "x;y", so no ReportTemplateInfo can hold it and the text is written
        // straight into the document property. That text is fixed below: another unreadable case
        // would need its own.
        if (info.FromText(c.info))
            WordPreviewWriter::SetTemplateInfo(document, info);
        else
        {
            VARIANT text;
            VariantInit(&text);
            text.vt = VT_BSTR;
            text.bstrVal = SysAllocString(u"x;y");
            Office::SetDocumentProperty(document, WordPreviewWriter::kTemplateInfoProperty, text);
            VariantClear(&text);
        }
        // Count and text together keep the names apart: the three cases that expect 1 become
        // t1.dotx, t10.dotx and t1x;y.dotx.
        const std::string path = folder.File(std::string("t") + std::to_string(c.images) + c.info + ".dotx");
        VARIANT args[2];
        VariantInit(&args[0]);
        // The arguments stand in the order of Word's SaveAs, the file name and then the format.
        args[0].vt = VT_BSTR;
        args[0].bstrVal = SysAllocString(com::Utf8ToUtf16(path).c_str());
        VariantInit(&args[1]);
        args[1].vt = VT_I4;
        args[1].lVal = word::kFormatXmlTemplate;
        ASSERT_EQ(com::InvokeByDispid(document, word::dispid::DocSaveAs, DISPATCH_METHOD, args, 2, nullptr), S_OK);
        // Just the first argument owns memory, its string; the second is a plain number.
        VariantClear(&args[0]);
        // The document is closed before the template is made from its path, so the count comes
        // from the saved file.
        SilentCloseWordDocument(document);
        CRefcountPtr<CReportTemplate> reportTemplate = CReportTemplate::CreateObject(path.c_str());
        EXPECT_EQ(c.images, GetIRImagesCountPerReportFrame(reportTemplate)) << c.info;
    }
    // No template at all counts as one image too, so callers need no null check of their own.
    EXPECT_EQ(1, GetIRImagesCountPerReportFrame(nullptr));
    // A file that is missing or no document package is refused.
    try
    {
        CReportTemplate::CreateObject(folder.File("missing.dotx").c_str());
        ADD_FAILURE() << "a missing template was made";
    }
    catch (const _com_error& e)
    {
        EXPECT_EQ(STG_E_FILENOTFOUND, e.Error());
    }
    const std::string junk = folder.File("junk.dotx");
    FILE* file = std::fopen(junk.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Begins with the two letters a zip package begins with, so looking at those alone would not
    // be enough to refuse it.
    std::fputs("PK not really", file);
    // Closing writes out the buffered text; before that the file could still be empty when
    // CreateObject opens it.
    std::fclose(file);
    try
    {
        CReportTemplate::CreateObject(junk.c_str());
        ADD_FAILURE() << "a file that is no document was made a template";
    }
    catch (const _com_error& e)
    {
        EXPECT_EQ(STG_E_INVALIDHEADER, e.Error());
    }
    com::InvokeByDispid(application, word::dispid::AppQuit, DISPATCH_METHOD, nullptr, 0, nullptr);
}
} // namespace
} // namespace quarnet
