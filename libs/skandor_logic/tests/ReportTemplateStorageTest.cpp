// Report templates as the hosts manage them: the preview a template package carries, the storage
// folder, the user's operations (new, rename, delete, install), editing through a working copy that
// replaces the template only when it kept the report pictures and data, and a finished report
// saved into the documents folder and handed to the host's opener.
#include "skandor_logic/ReportTemplateStorage.h"
#include "skandor_logic/ReportFactory.h"
#include "skandor_logic/ReportTemplate.h"
#include "skandor_logic/ReportTemplateContent.h"
#include "skandor_logic/ReportTemplateEditor.h"
#include "skandor_logic/ReportTemplateUI.h"
#include "skandor_logic/WordReportServer.h"

#include "afx/Wnd.h"
#include "com/ComError.h"
#include "com/ErrnoResult.h"
#include "com/Storage.h"
#include "gdi/GdiPlus.h"
#include "gdi/Picture.h"
#include "skandor_logic/tests/support/TestReportProviders.h"
#include "testsupport/FifoWatchdog.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"
#include "word/Model.h"
#include "word/Package.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
namespace fs = std::filesystem;

// StorageTestTemplate writes this class id into the controls it makes. The tests that expect a
// saved copy to be accepted need it to be the class the editor counts as a report picture.
constexpr const char* kStorageTestClipartClass = "{5F8FB53F-58A6-4DF1-8B3B-47E3F00D1631}";

// Makes a PNG of a single colour. Blue and green are fixed and red is the caller's, so a test can
// tell from one pixel's red value which picture it got back.
std::string StorageTestPng(int width, int height, uint8_t red)
{
    gdi::Picture picture;
    EXPECT_TRUE(picture.Allocate(width, height, gdi::PictureFormat::Bgr24));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Rows are reached through the stride, which can be larger than width * 3 because of
            // padding. Pixel (5, 5) starts at 5 * stride + 15, and its three bytes are in the
            // order blue, green, red.
            uint8_t* p = &picture.pixels[size_t(y) * size_t(picture.stride) + size_t(x) * 3];
            p[0] = 40;
            p[1] = 80;
            p[2] = red;
        }
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(gdi::EncodePicture(picture, gdi::PictureType::Png, bytes));
    return std::string(bytes.begin(), bytes.end());
}

// A template package: a title, then the infrared report pictures (controls of the report
// picture class) and ADDIN fields with or without their stored data; a thumbnail when given.
std::string StorageTestTemplate(int pictures, int addinWithData, int addinWithoutData, const std::string& thumbnail)
{
    word::Document document;
    document.main.InsertText(0, u"Title\r");
    for (int i = 0; i < pictures; ++i)
    {
        word::InlineInfo info;
        info.control = word::ControlInfo{kStorageTestClipartClass, "persistStreamInit", "state", "Test.Clipart", {}};
        info.control->picture = word::PictureInfo{StorageTestPng(4, 3, 200), "image/png", 381000, 285750};
        // The same picture is set on the control and on the inline object that holds it, so both
        // describe one image.
        info.picture = info.control->picture;
        word::Unit unit;
        unit.ch = word::kInline;
        unit.object = document.AddObject(info);
        // Inserting at Length() - 1 puts the new unit before the last character, so that one stays
        // at the end and the objects follow one another in the order they are made.
        document.main.Insert(document.main.Length() - 1, {unit});
    }
    for (int i = 0; i < addinWithData + addinWithoutData; ++i)
    {
        word::FieldInfo field;
        // The first addinWithData fields get data and the rest stay without. With 2 and 1, fields
        // 0 and 1 carry a record and field 2 has none.
        if (i < addinWithData)
            field.data = "<record/>";
        // A field is a run of units: the begin mark, which refers to the field object, the
        // instruction text one character at a time, the separator and the end mark. Nothing stands
        // between the last two, so the field has an empty result.
        std::vector<word::Unit> units;
        word::Unit begin;
        begin.ch = word::kFieldBegin;
        begin.object = document.AddObject(field);
        units.push_back(begin);
        for (char16_t c : std::u16string(u"ADDIN %DATA%"))
            units.push_back(word::Unit{c});
        units.push_back(word::Unit{word::kFieldSeparator});
        units.push_back(word::Unit{word::kFieldEnd});
        document.main.Insert(document.main.Length() - 1, units);
    }
    // The thumbnail belongs to the package and not to the document, so the document is written
    // first and its bytes are opened again as a package to which the thumbnail can be added.
    word::Package package = word::Package::FromBytes(word::WriteDocx(document, true));
    if (!thumbnail.empty())
        SetThumbnail(package, thumbnail);
    return package.ToBytes();
}

// Replaces the file's whole content. The stream is a temporary that closes at the end of the
// statement, so the bytes are in the file when the function returns.
void StorageTestWrite(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, so a caller for whom that matters has to
// check for it.
std::string StorageTestRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The host's opener as a recorder of what it was handed.
class RecordedOpener
{
public:
    // Registers with the process-wide server and captures this, so the recorder must outlive
    // whatever may open a document. The answer is what the server is told about the success of
    // opening.
    explicit RecordedOpener(bool answer = true)
    {
        CWordReportServer::Instance().SetDocumentOpener(
            [this, answer](const CString& path)
            {
                opened.push_back(path.GetString());
                return answer;
            });
    }
    // The server outlives the test, so the callback is taken out here; left in place it would
    // write into a destroyed vector.
    ~RecordedOpener() { CWordReportServer::Instance().SetDocumentOpener({}); }
    std::vector<std::string> opened;
};

// Counts the editor's reports. With unadviseOnEvent set it leaves from inside the callback, which
// makes the editor's list of listeners change while the editor is going through it.
class EditorListener : public CStaticReportEditorEventSink
{
public:
    void OnReportEditorReportedBack(CReportTemplateEditor*) override
    {
        ++heard;
        if (unadviseOnEvent)
            Unadvise();
    }
    int heard = 0;
    bool unadviseOnEvent = false;
};

// Runs the call and turns a COM error into its code, with S_OK when nothing was thrown. Exceptions
// of other types pass through and fail the test.
HRESULT StorageTestErrorOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const _com_error& error)
    {
        return error.Error();
    }
    return S_OK;
}

// A report document of the fake add-in: saving writes a small template; the calls are kept.
class StorageTestEditor : public IReportEditor, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    bool IsVisible() override { return visible; }
    void SetVisible(bool on) override { visible = on; }
    HWND GetWindowHandle() override { return nullptr; }
    void Save(const CString& path) override
    {
        // The call is noted before the file is opened, so a save that fails is listed too.
        calls.push_back("Save " + std::string(path.GetString()));
        std::ofstream file(path.GetString(), std::ios::binary);
        // A path that cannot be written raises a COM error, as callers of this interface have to
        // expect from a save.
        if (!file)
            _com_issue_error(STG_E_ACCESSDENIED);
        // The saved template has no thumbnail of its own, so a preview found on it later must have
        // been carried over from somewhere else.
        file << StorageTestTemplate(1, 1, 0, {});
    }
    void Close(bool noPrompt) override { calls.push_back(noPrompt ? "Close quietly" : "Close"); }
    void AddEventSink(IReportEditorEventSink*, DWORD& cookie) override { cookie = 0; }
    void RemoveEventSink(DWORD) override {}
    bool visible = false;
    std::vector<std::string> calls;
};

// Counts the frames it is given and, at the end, hands out the editor it was made with. The
// factory keeps that same editor, so a test can read the calls made on it after the report maker
// has let go.
class StorageTestCreator : public IReportFileCreator, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit StorageTestCreator(StorageTestEditor* editor) : m_editor(editor) {}
    bool IsVisible() override { return false; }
    void SetVisible(bool) override {}
    HWND GetWindowHandle() override { return nullptr; }
    void AddFrame(const ReportFrameIds&, IReportFrameData*) override { ++frames; }
    void Finish(CRefcountPtr<IReportEditor>& editor) override { editor = static_cast<StorageTestEditor*>(m_editor); }
    void Abort() override { aborted = true; }
    int frames = 0;
    bool aborted = false;

private:
    CRefcountPtr<StorageTestEditor> m_editor;
};

class StorageTestFactory : public IReportFactory, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The factory registers itself while it is being constructed, so making one is enough to put
    // the fake in place. StorageTestServer takes it out again.
    StorageTestFactory() { CWordReportServer::Instance().SetFactory(this); }
    ~StorageTestFactory() override = default;
    bool IsWordVisible() override { return false; }
    void SetWordVisible(bool) override {}
    void QuitWord() override {}
    void CreateTemplate(IReportDataProvider* provider, const CString& source,
                        CRefcountPtr<IReportEditor>& made) override
    {
        // The failure comes before anything is recorded or made, so the caller gets an error and
        // no editor.
        if (failing)
            _com_issue_error(RPC_E_DISCONNECTED);
        // Kept as a plain pointer without a reference, because the tests just compare it with the
        // provider they passed.
        linkedProvider = provider;
        sources.push_back(source.GetString());
        // A new editor replaces the previous one on each call, so editor->calls holds the calls
        // for the latest template and not for the whole test.
        editor = new StorageTestEditor;
        made = static_cast<StorageTestEditor*>(editor);
    }
    void OpenReport(const CString&, CRefcountPtr<IReportEditor>&) override {}
    void CreateFileCreator(IReportDataProvider*, const CString&, CRefcountPtr<IReportFileCreator>& made) override
    {
        // The editor is made before the creator because the creator keeps it and gives it out in
        // Finish.
        editor = new StorageTestEditor;
        creator = new StorageTestCreator(editor);
        made = static_cast<StorageTestCreator*>(creator);
    }
    void OpenTemplate(const CString&, CRefcountPtr<IReportEditor>&) override {}
    bool failing = false;
    IReportDataProvider* linkedProvider = nullptr;
    std::vector<std::string> sources;
    CRefcountPtr<StorageTestEditor> editor;
    CRefcountPtr<StorageTestCreator> creator;
};

// The process's report server with the fake add-in, released at the end of a test.
class StorageTestServer
{
public:
    StorageTestServer() : factory(new StorageTestFactory) {}
    // Puts the server back to no factory and no reports folder, since it is shared by the whole
    // process and the next test would inherit both. The factory member is released after this body
    // has run, so it is still alive while the server drops it.
    ~StorageTestServer()
    {
        CWordReportServer::Instance().SetFactory(nullptr);
        CWordReportServer::Instance().SetReportsFolder(CString());
    }
    CRefcountPtr<StorageTestFactory> factory;
};

// Gives a dialog script the step that types a name into control 1000. Just the pointer is
// captured, so the text must live until the dialog runs, as a string literal does.
std::function<void(CWnd&)> EnterName(const char* name)
{
    return [name](CWnd& dialog) { dialog.SetDlgItemText(1000, name); };
}

// Saving the working copy as another word processor would: new bytes and a later time.
void SaveWorkingCopy(const CString& copy, const std::string& bytes)
{
    StorageTestWrite(copy.GetString(), bytes);
    // The time is set five seconds ahead so that the save stands out from the time the copy was
    // made, even when both happen within one tick of the file system's clock.
    fs::last_write_time(fs::path(copy.GetString()), fs::file_time_type::clock::now() + std::chrono::seconds(5));
}
} // namespace

TEST(ReportTemplatePreview, TheThumbnailIsThePreviewAndEveryFaultIsItsComError)
{
    test::ScopedQuarnetRoot root;
    test::TempDir folder;
    const std::string good = folder.File("good.dotx");
    // The size 30 x 20 and the red value 250 are looked for again below and show that the preview
    // is this thumbnail.
    StorageTestWrite(good, StorageTestTemplate(1, 1, 0, StorageTestPng(30, 20, 250)));
    CRefcountPtr<CReportTemplate> reportTemplate = CReportTemplate::CreateObject(good.c_str());
    EXPECT_EQ(CString("good"), reportTemplate->GetName());
    EXPECT_EQ(CString(good.c_str()), reportTemplate->GetSystemPath());
    std::unique_ptr<Gdiplus::Bitmap> preview = reportTemplate->GetPreview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(30u, preview->GetWidth());
    Gdiplus::Color pixel;
    ASSERT_EQ(Gdiplus::Ok, preview->GetPixel(5, 5, &pixel));
    EXPECT_EQ(250, pixel.GetR());

    // A package without a thumbnail, one whose thumbnail is damaged, a file that became no package
    // and one that is gone.
    word::Package damaged = word::Package::FromBytes(StorageTestTemplate(1, 0, 0, {}));
    // The eight bytes of the PNG signature are right but no picture follows, so the damage shows
    // up on decoding and not on a look at the first bytes.
    SetThumbnail(damaged, std::string("\x89PNG\r\n\x1a\n broken", 16));
    struct Case
    {
        const char* what;
        std::string bytes;
        HRESULT error;
        bool fifo = false; // a FIFO in the file's place
    } cases[] = {
        {"no thumbnail", StorageTestTemplate(1, 0, 0, {}), E_FAIL},
        {"damaged thumbnail", damaged.ToBytes(), E_FAIL},
        {"no package", "plain text", STG_E_INVALIDHEADER},
        {"gone", {}, STG_E_FILENOTFOUND},
        {"a FIFO", {}, STG_E_INVALIDHEADER, true},
    };
    for (const Case& c : cases)
    {
        const std::string path = folder.File("case.dotx");
        // The object is made from a good file that is exchanged afterwards. This way the error has
        // to come from GetPreview, which must read the file as it is now and not an earlier state.
        StorageTestWrite(path, StorageTestTemplate(1, 0, 0, StorageTestPng(4, 4, 1)));
        CRefcountPtr<CReportTemplate> changed = CReportTemplate::CreateObject(path.c_str());
        std::optional<test::FifoWatchdog> fifo;
        // Empty bytes stand for a removed file. The FIFO case uses this too, because its path must
        // be free before the FIFO is put there.
        if (c.bytes.empty())
            fs::remove(path);
        else
            StorageTestWrite(path, c.bytes);
        if (c.fifo)
            fifo.emplace(path);
        EXPECT_EQ(c.error, StorageTestErrorOf([&] { changed->GetPreview(); })) << c.what;
        if (c.fifo)
        {
            // Making a template object from a FIFO must fail as well, and without blocking:
            // opening a FIFO for reading normally waits until somebody opens it for writing.
            EXPECT_EQ(STG_E_INVALIDHEADER, StorageTestErrorOf([&] { CReportTemplate::CreateObject(path.c_str()); }));
            EXPECT_FALSE(fifo->Fired()) << "the template's reader waited for a writer";
        }
    }
}

TEST(ReportTemplateStorage, TemplatesAreListedByNameInstalledOnceAndTheBaseIsDelivered)
{
    test::ScopedQuarnetRoot root;
    test::TempDir delivered, storageFolder;
    // The folder for the base exists from the start but its file does not, so the first attempt to
    // load the base shows a message and gives 0. Once the file is written, the same storage finds
    // it.
    fs::create_directories(delivered.File("Base"));
    StorageTestWrite(delivered.File("Standard.dotx"), StorageTestTemplate(1, 1, 0, {}));
    StorageTestWrite(delivered.File("Pairs.dotx"), StorageTestTemplate(2, 1, 0, {}));
    // The test never makes this folder itself; the files it writes there later rely on the storage
    // having done so.
    CReportTemplateStorage storage(CString(storageFolder.File("templates").c_str()));
    storage.SetDeliveredFolder(delivered.Path().c_str());

    CRefcountPtr<CReportTemplate> base;
    {
        test::ModalScript script;
        script.MessageBox(IDOK);
        EXPECT_EQ(0, storage.LoadBaseTemplate(base)) << "no base delivered";
        EXPECT_FALSE(base);
    }
    StorageTestWrite(delivered.File("Base/Base.dotx"), StorageTestTemplate(1, 0, 0, {}));
    EXPECT_EQ(1, storage.LoadBaseTemplate(base));
    ASSERT_TRUE(base);

    ASSERT_TRUE(storage.InstallTemplates());
    // A template the user changed stays as it is when the templates are installed again.
    const std::string userChanged = StorageTestTemplate(3, 1, 0, {});
    // The changed template has three pictures and the delivered one has one, so a second install
    // that overwrote it would change the bytes compared at the end.
    StorageTestWrite(storageFolder.File("templates/Standard.dotx"), userChanged);
    StorageTestWrite(storageFolder.File("templates/notes.txt"), "not a template");
    StorageTestWrite(storageFolder.File("templates/Broken.dotx"), "not a package");
    ASSERT_TRUE(storage.InstallTemplates());
    EXPECT_FALSE(fs::exists(storageFolder.File("templates/Base.dotx"))) << "the base is no template to choose";

    std::vector<CRefcountPtr<CReportTemplate>> templates;
    storage.LoadTemplates(templates);
    // Four files lie in the folder: Pairs, Standard, Broken and the notes. Two of them remain, in
    // order of name, although Standard was written first.
    ASSERT_EQ(2u, templates.size()) << "the unreadable template and the text file are left out";
    EXPECT_EQ(CString("Pairs"), templates[0]->GetName());
    EXPECT_EQ(CString("Standard"), templates[1]->GetName());
    EXPECT_EQ(userChanged, StorageTestRead(storageFolder.File("templates/Standard.dotx")));
}

TEST(ReportTemplateUI, NewRenameDeleteAndInstallAskWhatTheyNeedAndRefuseWhatWouldLoseAFile)
{
    test::ScopedQuarnetRoot root;
    test::TempDir folder, outside;
    // Made once: a package made a second later carries another time stamp.
    const std::string otherTemplate = StorageTestTemplate(1, 1, 0, {});
    StorageTestServer server;
    RecordedOpener opener;
    const CString templates(folder.Path().c_str());
    const std::string source = outside.File("Source.dotx");
    StorageTestWrite(source, StorageTestTemplate(1, 1, 0, StorageTestPng(6, 4, 77)));
    CRefcountPtr<test::FakeReportProvider> provider(new test::FakeReportProvider("Test.Provider"));
    CRefcountPtr<CReportTemplate> made, renamed;
    CRefcountPtr<CReportTemplateEditor> editor;
    {
        test::ModalScript script;
        // The answers are set before the call because the dialog runs inside it, and CreateNew
        // does not return until the dialog is closed.
        script.Dialog(IDOK, EnterName("Site A"));
        ASSERT_EQ(1, CReportTemplateUI::CreateNew(provider, CWordReportServer::Instance(), source.c_str(), templates,
                                                  made, editor));
        ASSERT_TRUE(made);
        EXPECT_EQ(folder.File("Site A.dotx"), std::string(made->GetPath().GetString()));
        EXPECT_EQ(static_cast<IReportDataProvider*>(provider), server.factory->linkedProvider);
        EXPECT_EQ(std::vector<std::string>{source}, server.factory->sources);
        // The new template is saved straight to its final path and closed without a prompt, so the
        // add-in no longer holds the file when the editor makes its working copy.
        EXPECT_EQ((std::vector<std::string>{"Save " + folder.File("Site A.dotx"), "Close quietly"}),
                  server.factory->editor->calls);
        ASSERT_TRUE(editor) << "the new template opens for editing";
        EXPECT_EQ(std::vector<std::string>{editor->GetCopyPath().GetString()}, opener.opened);
        // The fake editor saves without a thumbnail, so the preview can come just from the source
        // file, whose picture was carried over.
        EXPECT_NO_THROW(made->GetPreview()) << "the source's preview until it is saved anew";
    }
    {
        test::ModalScript script;
        // The answers are used up in order by the three calls below: a taken name and its message,
        // a cancelled dialog, and Site B, for which the factory is made to fail.
        script.Dialog(IDOK, EnterName("Site A")).MessageBox(IDOK);
        script.Dialog(IDCANCEL);
        script.Dialog(IDOK, EnterName("Site B"));
        CRefcountPtr<CReportTemplate> again;
        CRefcountPtr<CReportTemplateEditor> none;
        EXPECT_EQ(
            0, CReportTemplateUI::CreateNew(provider, CWordReportServer::Instance(), CString(), templates, again, none))
            << "the name is taken";
        EXPECT_EQ(
            0, CReportTemplateUI::CreateNew(provider, CWordReportServer::Instance(), CString(), templates, again, none))
            << "cancelled";
        server.factory->failing = true;
        script.MessageBox(IDOK);
        EXPECT_EQ(0, CReportTemplateUI::CreateNew(provider, CWordReportServer::Instance(), CString(), templates, again,
                                                  none));
        // Find gives the position of the text, so 0 means that the message begins with it. The COM
        // error ends up in this message and does not leave CreateNew.
        EXPECT_EQ(0, script.Requests().back().text.Find("Report server error has happened."));
        EXPECT_FALSE(fs::exists(folder.File("Site B.dotx"))) << "no half template";
        server.factory->failing = false;
    }
    {
        test::ModalScript script;
        script.Dialog(IDOK, EnterName("Site C"));
        // Renaming gives back a new object for the new file; made still stands for the path that
        // is gone, so the steps below go on with renamed.
        ASSERT_EQ(1, CReportTemplateUI::Rename(made, renamed));
        EXPECT_EQ(CString("Site C"), renamed->GetName());
        EXPECT_FALSE(fs::exists(folder.File("Site A.dotx")));
        EXPECT_FALSE(editor->IsRunning()) << "the editor of the old file stops";
        StorageTestWrite(folder.File("Other.dotx"), otherTemplate);
        // The name belongs to another template, so a message is shown, the result is 0 and the
        // file keeps its old name instead of overwriting Other.dotx.
        script.Dialog(IDOK, EnterName("Other")).MessageBox(IDOK);
        CRefcountPtr<CReportTemplate> clash;
        EXPECT_EQ(0, CReportTemplateUI::Rename(renamed, clash));
        EXPECT_TRUE(fs::exists(folder.File("Site C.dotx")));
    }
    {
        test::ModalScript script;
        // The first question is answered with no and the second with yes: the file must survive
        // the first Delete and be gone after the second.
        script.MessageBox(IDNO).MessageBox(IDYES);
        EXPECT_EQ(0, CReportTemplateUI::Delete(renamed, 1));
        EXPECT_TRUE(fs::exists(folder.File("Site C.dotx")));
        EXPECT_EQ(1, CReportTemplateUI::Delete(renamed, 1));
        EXPECT_FALSE(fs::exists(folder.File("Site C.dotx")));
    }
    {
        test::ModalScript script;
        const std::string junk = outside.File("Junk.dotx");
        StorageTestWrite(junk, "no package");
        // This file has two pictures and the installed one of the same name has one, so the
        // comparison of bytes below would show a replacement.
        StorageTestWrite(outside.File("Other.dotx"), StorageTestTemplate(2, 1, 0, {}));
        // The damaged file is refused, the one of a taken name replaced only when the user says so.
        script.FileDialog(
            {CString(source.c_str()), CString(junk.c_str()), CString(outside.File("Other.dotx").c_str())});
        // Of the three files chosen, Source goes in without a question, Junk brings a message, and
        // Other asks whether to replace and is told no. That leaves one installed template.
        script.MessageBox(IDOK).MessageBox(IDNO);
        std::vector<CRefcountPtr<CReportTemplate>> installed;
        ASSERT_EQ(1, CReportTemplateUI::Install(templates, CWordReportServer::Instance(), installed));
        ASSERT_EQ(1u, installed.size());
        EXPECT_EQ(CString("Source"), installed[0]->GetName());
        EXPECT_FALSE(fs::exists(folder.File("Junk.dotx")));
        EXPECT_EQ(otherTemplate, StorageTestRead(folder.File("Other.dotx")));
        script.FileDialog({});
        EXPECT_EQ(0, CReportTemplateUI::Install(templates, CWordReportServer::Instance(), installed));
    }
}

TEST(ReportMaker, AFinishedReportIsSavedIntoTheDocumentsAndOpenedElseClosedWithItsError)
{
    test::ScopedQuarnetRoot root;
    test::TempDir folder;
    StorageTestServer server;
    RecordedOpener opener;
    StorageTestWrite(folder.File("Standard.dotx"), StorageTestTemplate(1, 1, 0, {}));
    CRefcountPtr<CReportTemplate> reportTemplate = CReportTemplate::CreateObject(folder.File("Standard.dotx").c_str());
    CRefcountPtr<test::FakeReportProvider> provider(new test::FakeReportProvider("Test.Provider"));
    const std::string documents = folder.File("documents");
    CWordReportServer::Instance().SetReportsFolder(documents.c_str());
    // The second pass repeats the first with the same template. The name is now taken in the
    // documents folder, so the report gets a number and the first one is not overwritten.
    for (const char* name : {"Standard report.docx", "Standard report (2).docx"})
    {
        CRefcountPtr<CReportMaker> maker(new CReportMaker);
        maker->StartReport(reportTemplate, provider);
        maker->AddFrame({"a.irt"}, nullptr, 1);
        maker->FinishReportAndEdit();
        const std::string path = documents + "/" + name;
        EXPECT_EQ(path, std::string(maker->GetSavedPath().GetString()));
        EXPECT_TRUE(fs::exists(path));
        EXPECT_EQ(path, opener.opened.back());
        EXPECT_TRUE(maker->GetEditor()->IsVisible());
    }

    // A documents folder that cannot be made: the report is closed, nothing is saved or opened, and
    // the error is the system's.
    StorageTestWrite(folder.File("blocker"), "a file");
    CWordReportServer::Instance().SetReportsFolder(folder.File("blocker/documents").c_str());
    CRefcountPtr<CReportMaker> maker(new CReportMaker);
    maker->StartReport(reportTemplate, provider);
    EXPECT_EQ(com::HResultFromErrno(ENOTDIR), StorageTestErrorOf([&] { maker->FinishReportAndEdit(); }));
    // There is no Save among the calls: the folder is tried before the report is written. The
    // calls are read through the factory because the maker has already dropped its editor.
    EXPECT_EQ(std::vector<std::string>{"Close quietly"}, server.factory->editor->calls);
    EXPECT_FALSE(maker->GetEditor());
    // The two openings come from the loop above, so the failed report added none.
    EXPECT_EQ(2u, opener.opened.size());
}

// The templates delivered with the programs: one and two infrared pictures a frame, each with its
// preview and report pictures, and the base new templates start from.
TEST(DeliveredReportTemplates, OneAndTwoInfraredPicturesAFrameEachWithItsPreview)
{
    test::ScopedQuarnetRoot root;
    // The folder comes from a macro set by the build, so the test looks at the real delivered
    // files and not at ones made here.
    const std::string folder = QUARNET_REPORT_TEMPLATES_DIR;
    const struct
    {
        const char* file;
        int images;
    } delivered[] = {{"Standard.dotx", 1}, {"Two images.dotx", 2}, {"Base/Base.dotx", 1}};
    for (const auto& d : delivered)
    {
        CRefcountPtr<CReportTemplate> reportTemplate = CReportTemplate::CreateObject((folder + "/" + d.file).c_str());
        EXPECT_EQ(d.images, GetIRImagesCountPerReportFrame(reportTemplate)) << d.file;
        EXPECT_NO_THROW(reportTemplate->GetPreview()) << d.file;
        const ReportTemplateContent content =
            ReportTemplateContent::Of(word::Package::FromFile(reportTemplate->GetPath().GetString()));
        // The controls are counted by kind. A single kind is expected, and its count must equal
        // the number of pictures per frame, so a stray control of another kind is noticed.
        ASSERT_EQ(1u, content.controls.size()) << d.file;
        EXPECT_EQ(d.images, content.controls.begin()->second) << d.file;
    }
}

// A template being edited: each save of the working copy is looked at once.
class TemplateEditing
{
public:
    // Starts from a template with two pictures, two data fields and a thumbnail of red 100. The
    // checks are EXPECT because ASSERT cannot return from a constructor, so each test asserts the
    // editor itself before using it.
    TemplateEditing()
    {
        original = StorageTestTemplate(2, 2, 0, StorageTestPng(8, 6, 100));
        path = folder.File("Standard.dotx");
        StorageTestWrite(path, original);
        reportTemplate = CReportTemplate::CreateObject(path.c_str());
        EXPECT_EQ(1, CReportTemplateUI::StartEditor(reportTemplate, editor));
        EXPECT_TRUE(editor);
    }
    ~TemplateEditing()
    {
        // A test may have stopped the editor already, so Stop has to bear a second call.
        if (editor)
            editor->Stop();
    }
    // The order matters: members are made from top to bottom and destroyed in reverse. The opener
    // is registered before the constructor's body starts the editor, and the folder is removed
    // after the editor and the template have been released.
    test::ScopedQuarnetRoot root;
    test::TempDir folder;
    RecordedOpener opener;
    std::string original, path;
    CRefcountPtr<CReportTemplate> reportTemplate;
    CRefcountPtr<CReportTemplateEditor> editor;
};

TEST(ReportTemplateEditor, ACopyOpensThroughTheOpenerAndEachSaveReplacesTheTemplateOnlyWhenItKeptItsReportContent)
{
    TemplateEditing editing;
    ASSERT_TRUE(editing.editor);
    ASSERT_EQ(1u, editing.opener.opened.size());
    const CString copy = editing.editor->GetCopyPath();
    EXPECT_EQ(std::string(copy.GetString()), editing.opener.opened[0]);
    EXPECT_EQ("Standard.docx", fs::path(copy.GetString()).filename().string());
    // The copy opens as a document (a template would open as a new untitled document).
    EXPECT_EQ("application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
              word::Package::FromFile(copy.GetString()).ContentType("word/document.xml"));
    EXPECT_FALSE(editing.editor->CheckSaved()) << "not saved yet";

    EditorListener listener;
    listener.Advise(editing.editor);
    // The cases build on one another. An accepted save becomes the template the next one is
    // measured against, so after the first case the template has one picture and one data field,
    // not two.
    struct Case
    {
        const char* what;
        std::string saved;
        bool replaced;
    } cases[] = {
        {"a picture and the data removed but one of each kept", StorageTestTemplate(1, 1, 0, {}), true},
        {"every report picture lost", StorageTestTemplate(0, 2, 0, {}), false},
        {"the report data lost", StorageTestTemplate(2, 0, 2, {}), false},
        {"ADDIN fields without their data added", StorageTestTemplate(2, 2, 1, {}), false},
        {"no document", "plain text", false},
        {"a frame added, with a thumbnail of its own", StorageTestTemplate(3, 3, 0, StorageTestPng(9, 6, 30)), true},
    };
    int heard = 0;
    for (const Case& c : cases)
    {
        // Read anew on each pass, because an earlier case may have replaced the template.
        const std::string before = StorageTestRead(editing.path);
        test::ModalScript script;
        // A refusal tells the user with one message box; an accepted save shows none, so no answer
        // is prepared for it.
        if (!c.replaced)
            script.MessageBox(IDOK);
        SaveWorkingCopy(copy, c.saved);
        EXPECT_EQ(c.replaced, editing.editor->CheckSaved()) << c.what;
        // The second look finds the same save and must do nothing, also after a refusal; otherwise
        // the user would get the same message at each check.
        EXPECT_FALSE(editing.editor->CheckSaved()) << c.what << ": a save is looked at once";
        // Listeners hear of a replacement and not of a refusal. The count goes to 1 with the first
        // case, stays there through the four refused ones and ends at 2.
        heard += c.replaced ? 1 : 0;
        EXPECT_EQ(heard, listener.heard) << c.what;
        if (!c.replaced)
        {
            EXPECT_EQ(before, StorageTestRead(editing.path)) << c.what << ": the template stays as it was";
            continue;
        }
        word::Package replaced = word::Package::FromFile(editing.path);
        // The working copy has the content type of a document, so it must be turned back to that
        // of a template when it replaces the file.
        EXPECT_EQ("application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
                  replaced.ContentType("word/document.xml"))
            << c.what;
        ASSERT_FALSE(FindThumbnailPart(replaced).empty()) << c.what << ": a copy without one keeps the old preview";
    }
    // The last copy brought a thumbnail of red 30. A value of 100 would mean that the original
    // preview had been kept over the newer one.
    EXPECT_EQ(30,
              [&]
              {
                  Gdiplus::Color pixel;
                  editing.reportTemplate->GetPreview()->GetPixel(1, 1, &pixel);
                  return int(pixel.GetR());
              }())
        << "the last save's own thumbnail";

    // Stopped, the editor looks no more and its working copy is gone.
    editing.editor->Stop();
    EXPECT_FALSE(fs::exists(copy.GetString()));
    EXPECT_FALSE(editing.editor->CheckSaved());
    EXPECT_EQ(0u, CReportTemplateEditor::GetRunningCount());
}

TEST(ReportTemplateEditor, TheTimerLooksAtTheCopyAndAListenerMayLeaveWhileHearing)
{
    // Declared before the editing, so the clock is in place when the editor starts its timer and
    // is still there when the editor is stopped.
    test::SettableClock clock;
    TemplateEditing editing;
    ASSERT_TRUE(editing.editor);
    EditorListener first, second;
    first.unadviseOnEvent = true;
    first.Advise(editing.editor);
    second.Advise(editing.editor);
    SaveWorkingCopy(editing.editor->GetCopyPath(), StorageTestTemplate(2, 2, 0, {}));
    // One millisecond short of the interval nothing may happen. The next millisecond completes it,
    // and pumping the pending messages lets the timer run.
    clock.Advance(CReportTemplateEditor::kCheckIntervalMs - 1);
    afx::PumpPending();
    EXPECT_EQ(0, first.heard);
    clock.Advance(1);
    afx::PumpPending();
    EXPECT_EQ(1, first.heard);
    // The first listener leaves during the same round, and the second must still hear it: removing
    // an entry must not make the editor skip the one after it.
    EXPECT_EQ(1, second.heard);
    EXPECT_FALSE(first.GetAdvisedEditor());
    // The bytes are the same as in the first save, so what marks this as a new one is the later
    // time set below, nine seconds ahead where the first had five.
    SaveWorkingCopy(editing.editor->GetCopyPath(), StorageTestTemplate(2, 2, 0, {}) + "");
    fs::last_write_time(fs::path(editing.editor->GetCopyPath().GetString()),
                        fs::file_time_type::clock::now() + std::chrono::seconds(9));
    clock.Advance(CReportTemplateEditor::kCheckIntervalMs);
    afx::PumpPending();
    EXPECT_EQ(1, first.heard) << "it left";
    EXPECT_EQ(2, second.heard);
}

TEST(ReportTemplateEditor, ACopyReSavedByAnotherWordProcessorIsRefusedAndTheTemplateKept)
{
    // The test needs a real word processor and is skipped, not failed, where the command is not
    // found.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    TemplateEditing editing;
    ASSERT_TRUE(editing.editor);
    const fs::path copy(editing.editor->GetCopyPath().GetString());
    const std::string out = editing.folder.File("out");
    // The conversion runs with a profile and a log inside the test's folder, so the user's own
    // settings are left alone. The result goes to a separate folder because the working copy must
    // stay untouched until SaveWorkingCopy, and a time limit keeps a hanging program from blocking
    // the tests.
    const std::string convert = "cd '" + editing.folder.Path() +
                                "' && timeout 300 soffice -env:UserInstallation=file://" + editing.folder.Path() +
                                "/profile --headless --convert-to docx --outdir '" + out + "' '" + copy.string() +
                                "' >convert.log 2>&1";
    ASSERT_EQ(0, std::system(convert.c_str()));
    const std::string resaved = StorageTestRead(out + "/Standard.docx");
    // An empty result would be refused as well, but for the wrong reason, so the test makes sure
    // that there is a converted document first.
    ASSERT_FALSE(resaved.empty());
    test::ModalScript script;
    script.MessageBox(IDOK);
    SaveWorkingCopy(copy.string().c_str(), resaved);
    EXPECT_FALSE(editing.editor->CheckSaved());
    ASSERT_EQ(1u, script.Requests().size());
    // Find gives -1 when the text does not occur, so this checks that the message contains the
    // sentence anywhere.
    EXPECT_NE(-1, script.Requests()[0].text.Find("The template stays as it was."));
    EXPECT_EQ(editing.original, StorageTestRead(editing.path));
}
} // namespace quarnet
