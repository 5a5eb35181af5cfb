// The automation server inside the program: the one application object with its lock, the
// deferred opens, the members on a document and without one, and wrong input.

#include "afx/Ole.h"
#include "afx/RecentFileList.h"
#include "com/Activation.h"
#include "com/Bstr.h"
#include "com/ComBSTR.h"
#include "com/ComPtr.h"
#include "com/ComVariant.h"
#include "com/HGlobal.h"
#include "com/SafeArray.h"
#include "kalo/tests/support/GradientThermogram.h"
#include "kalo/tests/support/TestSequence.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/CoApplicationImpl.h"
#include "korvalis/shell/KorvalisApp.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace quarnet;
using Korvalis::IApplication;
using Korvalis::IFrameWork;
using Korvalis::ISequence;

namespace
{
// Hands the deferred open requests to the application as its loop would; how many there were.
int HandleOpenRequests(KorvalisApp& app)
{
    // The equal lower and upper bounds make PeekMessage take this one message kind, so other
    // queued messages stay for the real loop. PM_REMOVE is what ends the loop: a message left in
    // the queue would be found again on every pass. The count lets a test tell one request from
    // two, and none from some.
    int handled = 0;
    MSG msg{};
    while (::PeekMessage(&msg, nullptr, kOpenLaterMessage, kOpenLaterMessage, PM_REMOVE))
    {
        app.PreTranslateMessage(&msg);
        ++handled;
    }
    return handled;
}

// Builds a one-dimensional, zero-based array of BSTRs, so two texts land at indices 0 and 1. The
// returned variant owns the array and destroys it when it is cleared.
CComVariant PathArray(const std::vector<std::u16string>& texts)
{
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
    for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i)
    {
        // The explicit length keeps line feeds and unpaired surrogates exactly as the test wrote
        // them. SafeArrayPutElement stores its own copy of a BSTR, so the local one has to be
        // freed on each pass or it leaks.
        BSTR text = SysAllocStringLen(texts[static_cast<size_t>(i)].data(),
                                      static_cast<UINT>(texts[static_cast<size_t>(i)].size()));
        SafeArrayPutElement(psa, &i, text);
        SysFreeString(text);
    }
    CComVariant v;
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = psa;
    return v;
}

std::u16string Wide(const std::string& utf8)
{
    return com::Utf8ToUtf16(utf8);
}

// Gives an empty structured storage that lives in memory, for the frame storage calls. The caller
// owns the returned reference and must release it. TRUE ties the memory block to the byte array's
// lifetime, and the storage holds its own reference to that array, so the local reference can go
// before returning.
IStorage* MemoryStorage()
{
    ILockBytes* bytes = nullptr;
    IStorage* storage = nullptr;
    EXPECT_EQ(S_OK, CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes));
    EXPECT_EQ(S_OK,
              StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage));
    bytes->Release();
    return storage;
}

// Starts a whole application for each test and reaches it as a client would, through the three
// interface pointers. Members are destroyed in reverse order, so the interfaces go before the
// application and the application before the temporary root its files live in.
class AutomationServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::RegisterTestTypes();
        // The argument list holds the program name alone, so no file to open is named at start and
        // each test begins without a document.
        const char* argv[] = {"Korvalis"};
        m_app.SetCommandLine(1, argv);
        ASSERT_TRUE(m_app.InitInstance());
        ASSERT_EQ(m_application.CoCreateInstance(Korvalis::CLSID_Application, nullptr, CLSCTX_LOCAL_SERVER), S_OK);
        ASSERT_EQ(m_application->get_Sequence(&m_sequence), S_OK);
        ASSERT_EQ(m_application->get_ActiveFrameWork(&m_frameWork), S_OK);
        m_folder = m_root.Path() + "/roof";
        std::filesystem::create_directories(m_folder);
    }
    // The client's references go first, so the program shuts down with no interface of this
    // fixture still held. The command is posted before Run because Run blocks: it has to be
    // waiting in the queue for the loop to find it. Releasing a CComPtr that a test has already
    // emptied does nothing.
    void TearDown() override
    {
        m_frameWork.Release();
        m_sequence.Release();
        m_application.Release();
        AfxOleSetUserCtrl(TRUE);
        m_app.m_pMainWnd->PostMessage(WM_COMMAND, 403, 0);
        m_app.Run();
    }
    // Writes a small 16 by 12 thermogram into the test folder and returns its full path. A failed
    // write marks the test as failed but still returns the path.
    std::string Image(const std::string& name)
    {
        const std::string path = m_folder + "/" + name;
        EXPECT_TRUE(test::WriteGradientThermogram(path, 16, 12));
        return path;
    }

    test::ScopedQuarnetRoot m_root;
    KorvalisApp m_app;
    CComPtr<IApplication> m_application;
    CComPtr<ISequence> m_sequence;
    CComPtr<IFrameWork> m_frameWork;
    std::string m_folder;
};
} // namespace

TEST_F(AutomationServer, OneObjectWhoseMembersKeepItAndTheProgramsLock)
{
    // Every activation answers the same object; the lock is held while a client holds any part.
    CComPtr<IApplication> again;
    ASSERT_EQ(again.CoCreateInstance(Korvalis::CLSID_Application, nullptr, CLSCTX_LOCAL_SERVER), S_OK);
    EXPECT_TRUE(again.IsEqualObject(m_application));
    again.Release();
    // Application, sequence and framework are all held here, yet the count is 1: the lock belongs
    // to the one object and is not taken again per interface.
    EXPECT_EQ(AfxOleLockCount(), 1);
    m_application.Release();
    m_frameWork.Release();
    EXPECT_EQ(AfxOleLockCount(), 1) << "the sequence alone keeps the object and the lock";
    VARIANT_BOOL support = VARIANT_FALSE;
    EXPECT_EQ(m_sequence->SupportFrameStorage(&support), S_OK);
    EXPECT_EQ(support, VARIANT_TRUE);
    // A member leads to its own interfaces only.
    CComPtr<IApplication> back;
    EXPECT_EQ(m_sequence->QueryInterface(Korvalis::IID_IApplication, reinterpret_cast<void**>(&back)), E_NOINTERFACE);
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(m_sequence->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    dispatch.Release();
    // This is the last reference of the client, so the count has to fall from 1 to 0 here.
    m_sequence.Release();
    EXPECT_EQ(AfxOleLockCount(), 0);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(Korvalis::CLSID_Application, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    IUnknown* inner = nullptr;
    // Any non-null outer object asks for aggregation, so the factory itself serves as one.
    EXPECT_EQ(factory->CreateInstance(factory, IID_IUnknown, reinterpret_cast<void**>(&inner)), CLASS_E_NOAGGREGATION);
    factory->Release();
}

TEST_F(AutomationServer, WithoutADocument)
{
    // The odd start value shows that the call really writes the 0. An empty sequence has a length,
    // but no active frame, hence success here and E_FAIL for the index.
    int value = -5;
    EXPECT_EQ(m_sequence->get_Length(&value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(m_sequence->get_ActiveFrame(&value), E_FAIL);
    EXPECT_EQ(m_sequence->LoadFrameByIndex(0), E_FAIL);
    EXPECT_EQ(m_sequence->Clear(), S_OK);
    CComBSTR text;
    EXPECT_EQ(m_frameWork->get_Path(&text), E_FAIL);
    EXPECT_EQ(m_frameWork->get_Collection(&text), E_FAIL);
    EXPECT_EQ(m_frameWork->SaveCollection(CComBSTR((m_folder + "/a.clt").c_str())), E_FAIL);
    // The empty path succeeds once a document is open, as a reset; with none there is nothing to
    // reset.
    EXPECT_EQ(m_frameWork->LoadCollection(CComBSTR("")), E_FAIL);
    VARIANT_BOOL available = VARIANT_TRUE;
    EXPECT_EQ(m_frameWork->get_Available(&available), S_OK);
    EXPECT_EQ(available, VARIANT_FALSE);
    EXPECT_EQ(m_sequence->LoadFrameByPath(CComBSTR((m_folder + "/missing.irsu").c_str())), E_FAIL);
    IStorage* storage = MemoryStorage();
    EXPECT_EQ(m_sequence->SaveFrameToStorage(storage), E_FAIL);
    storage->Release();
    int major = 0, minor = 0, build = 0;
    EXPECT_EQ(m_application->GetVersion(&major, &minor, &build), S_OK);
    // The parts are packed as 8 bits major, 8 bits minor and 16 bits build: 2, 5 and 300 would
    // give 0x0205012C.
    EXPECT_EQ(static_cast<DWORD>(major << 24 | minor << 16 | build), m_app.GetProgramVersion());
    EXPECT_EQ(m_application->GetVersion(&major, nullptr, &build), E_POINTER);
    LONG_PTR window = 0;
    EXPECT_EQ(m_application->get_MainWnd(&window), S_OK);
    EXPECT_EQ(reinterpret_cast<HWND>(window), m_app.m_pMainWnd->m_hWnd);
    // Without a thermogram document a report tag answers itself.
    CComBSTR tag;
    EXPECT_EQ(m_frameWork->ReplaceTag(CComBSTR("%IMAGE_FILENAME%"), &tag), S_OK);
    EXPECT_TRUE(tag == CComBSTR("%IMAGE_FILENAME%"));
}

TEST_F(AutomationServer, WrongFrameArraysAreRefusedAndNothingIsQueued)
{
    // A lone text is not taken as a list of one; the argument must be an array.
    CComVariant single(CComBSTR("a.irsu"));
    EXPECT_EQ(m_sequence->OpenFrames(single), E_INVALIDARG);

    CComVariant empty;
    empty.vt = VT_ARRAY | VT_BSTR;
    empty.parray = nullptr;
    EXPECT_EQ(m_sequence->OpenFrames(empty), E_INVALIDARG);
    // Back to VT_EMPTY, so the variant's destructor does not go looking for an array behind the
    // null pointer.
    empty.vt = VT_EMPTY;

    // Numbers passed off as texts.
    CComVariant numbers;
    // The variant's tag claims texts while the array was created with VT_I4. The refusal has to
    // come from the array's own element type, since trusting the tag would read integers as string
    // pointers.
    numbers.vt = VT_ARRAY | VT_BSTR;
    numbers.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    EXPECT_EQ(m_sequence->OpenFrames(numbers), E_INVALIDARG);

    // Two dimensions of two elements each, both starting at 0: the element type is right and the
    // shape alone is wrong.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    CComVariant square;
    square.vt = VT_ARRAY | VT_BSTR;
    square.parray = SafeArrayCreate(VT_BSTR, 2, bounds);
    EXPECT_EQ(m_sequence->OpenFrames(square), E_INVALIDARG);

    // An unpaired surrogate cannot be a path: the whole request is refused.
    const std::u16string broken{u'a', char16_t(0xD800), u'.', u'i'};
    // The first path names a real file, so a partial open would show up below as a queued request.
    // 0xD800 needs a low surrogate after it, and a full stop follows instead.
    EXPECT_EQ(m_sequence->OpenFrames(PathArray({Wide(Image("a.irsu")), broken})), E_INVALIDARG);
    EXPECT_EQ(m_sequence->OpenSequence(CComBSTR(static_cast<int>(broken.size()), broken.data())), E_INVALIDARG);
    // Reading an array's data normally locks it, and a locked array cannot be destroyed, so the
    // refusals must leave the count at 0.
    for (const CComVariant* v : {&numbers, &square})
        EXPECT_EQ(v->parray->cLocks, 0u) << "no array stays locked";
    EXPECT_EQ(HandleOpenRequests(m_app), 0);
    EXPECT_EQ(m_app.GetThermoDoc(), nullptr);
}

TEST_F(AutomationServer, OpenedFramesAnswerAsTheDocumentDoes)
{
    const std::string a = Image("a.irsu");
    const std::string b = Image("b \xE2\x84\xA6.irsu"); // a name beyond any single-byte code page
    // The first element carries more text after its path. The line feed ends the path, as the
    // recent file entry below shows by listing plain a.irsu.
    ASSERT_EQ(m_sequence->OpenFrames(PathArray({Wide(a) + u"\nnote\nmore", Wide(b)})), S_OK);
    int length = -1;
    EXPECT_EQ(m_sequence->get_Length(&length), S_OK);
    EXPECT_EQ(length, 0) << "the call returns before anything opens";
    // Two frames in one call make one request, not one per frame.
    EXPECT_EQ(HandleOpenRequests(m_app), 1);
    ThermoDoc* doc = m_app.GetThermoDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(m_sequence->get_Length(&length), S_OK);
    EXPECT_EQ(length, 2);
    // A set of frames is one recent entry: the folder, then the bare file names, joined by
    // semicolons.
    EXPECT_EQ(std::string((*m_app.m_pRecentFileList)[0].GetString()), m_folder + ";a.irsu;b \xE2\x84\xA6.irsu");

    int active = -1;
    EXPECT_EQ(m_sequence->get_ActiveFrame(&active), S_OK);
    EXPECT_EQ(active, 0);
    // A path of the set in other letters selects that frame; the text comes back unchanged.
    std::string upper = b;
    // Raises ASCII letters alone, so the three UTF-8 bytes of the special character stay intact.
    // The folder part is raised too, which makes the whole path differ in case.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    // Frame 0 was active before, so an answer of 1 below proves that the path picked the second
    // frame. Both temporaries from Wide live until the statement ends, long enough for the BSTR to
    // be built from them.
    EXPECT_EQ(m_sequence->LoadFrameByPath(CComBSTR(static_cast<int>(Wide(upper).size()), Wide(upper).data())), S_OK);
    EXPECT_EQ(m_sequence->get_ActiveFrame(&active), S_OK);
    EXPECT_EQ(active, 1);
    CComBSTR path;
    ASSERT_EQ(m_frameWork->get_Path(&path), S_OK);
    EXPECT_EQ(std::u16string(path.m_str, path.Length()), Wide(b));
    // A missing file opens nothing and says so.
    EXPECT_EQ(m_sequence->LoadFrameByPath(CComBSTR((m_folder + "/gone.irsu").c_str())), E_FAIL);
    EXPECT_EQ(m_sequence->get_Length(&length), S_OK);
    EXPECT_EQ(length, 2);

    // The collection: written where the client says, a missing file refused, an empty path resets.
    const std::string collection = m_folder + "/set.clt";
    // Saving comes first because the successful load further down reads this same file.
    EXPECT_EQ(m_frameWork->SaveCollection(CComBSTR(collection.c_str())), S_OK);
    EXPECT_TRUE(std::filesystem::exists(collection));
    EXPECT_EQ(m_frameWork->LoadCollection(CComBSTR((m_folder + "/none.clt").c_str())), E_FAIL);
    EXPECT_EQ(m_frameWork->LoadCollection(CComBSTR(collection.c_str())), S_OK);
    EXPECT_EQ(m_frameWork->LoadCollection(CComBSTR("")), S_OK);

    // The storage round trip, announced as supported.
    VARIANT_BOOL support = VARIANT_FALSE;
    EXPECT_EQ(m_sequence->SupportFrameStorage(&support), S_OK);
    EXPECT_EQ(support, VARIANT_TRUE);
    IStorage* storage = MemoryStorage();
    // The save must precede the load, which reads the frame back from the same storage.
    EXPECT_EQ(m_sequence->SaveFrameToStorage(storage), S_OK);
    EXPECT_EQ(m_sequence->LoadFrameFromStorage(storage), S_OK);
    EXPECT_EQ(m_sequence->LoadFrameFromStorage(nullptr), E_INVALIDARG);
    storage->Release();

    // Outside the analysis mode nothing is loaded, and the client hears it.
    m_app.GetApplicationMode().SetMode(1, 0);
    IStorage* other = MemoryStorage();
    EXPECT_EQ(m_sequence->LoadFrameFromStorage(other), E_FAIL);
    other->Release();
    m_app.GetApplicationMode().SetMode(0, 0);

    CComBSTR replaced;
    EXPECT_EQ(m_frameWork->ReplaceTag(CComBSTR("<<Unknown>>"), &replaced), S_OK);
    EXPECT_TRUE(replaced == CComBSTR("<<Unknown>>"));
    // Report tags of the frame on show, in and out of the program's 8-bit text.
    CComBSTR name;
    // Lower case and blanks inside the percent signs still match the tag. The answer is the file
    // name without its folder, from the second frame, which is still the one on show.
    EXPECT_EQ(m_frameWork->ReplaceTag(CComBSTR("% image_filename %"), &name), S_OK);
    EXPECT_EQ(std::u16string(name.m_str, name.Length()), Wide("b \xE2\x84\xA6.irsu"));
    CComBSTR note;
    // A known tag with nothing to say answers an empty text, unlike an unknown tag, which comes
    // back as it was given.
    EXPECT_EQ(m_frameWork->ReplaceTag(CComBSTR("%NOTE%"), &note), S_OK);
    EXPECT_EQ(note.Length(), 0u);
    EXPECT_EQ(m_frameWork->ReplaceTag(CComBSTR("%U%"), nullptr), E_POINTER);
    // A lone surrogate is no text: refused, with no answer.
    const char16_t broken[] = {u'%', 0xD800, u'%'};
    // The array has no terminating zero, so the length of 3 has to be passed along.
    CComBSTR invalid(3, broken);
    BSTR answer = nullptr;
    EXPECT_EQ(m_frameWork->ReplaceTag(invalid, &answer), E_INVALIDARG);
    EXPECT_EQ(answer, nullptr);
}

TEST_F(AutomationServer, ClearAsksBeforeUnsavedAnalysisIsLost)
{
    ASSERT_EQ(m_sequence->OpenFrames(PathArray({Wide(Image("a.irsu"))})), S_OK);
    HandleOpenRequests(m_app);
    ThermoDoc* doc = m_app.GetThermoDoc();
    ASSERT_NE(doc, nullptr);
    // Marks the document as changed without a real edit, which is what makes Clear ask.
    doc->SetModifiedFlag(TRUE);
    {
        test::ModalScript script;
        // Cancel reaches the client as E_ABORT, and the same document stays open, still marked as
        // changed. Each script has its own block, so the first is gone before the second supplies
        // its answer.
        script.MessageBox(IDCANCEL);
        EXPECT_EQ(m_sequence->Clear(), E_ABORT);
    }
    EXPECT_EQ(m_app.GetThermoDoc(), doc);
    EXPECT_TRUE(doc->IsModified());
    {
        test::ModalScript script;
        // No discards the changes: Clear then succeeds and the document is closed.
        script.MessageBox(IDNO);
        EXPECT_EQ(m_sequence->Clear(), S_OK);
    }
    EXPECT_EQ(m_app.GetThermoDoc(), nullptr);
}

TEST_F(AutomationServer, ClipartPlaceholdersAnswerEmptyValues)
{
    BSTR caption = SysAllocString(u"left over");
    BSTR description = nullptr;
    LONG back = 7, text = 7, width = 7, height = 7;
    VARIANT_BOOL autoX = VARIANT_TRUE, autoY = VARIANT_TRUE, multiple = VARIANT_TRUE;
    // The call overwrites caption with null, so this second pointer is kept to free the old string
    // afterwards.
    BSTR keep = caption;
    EXPECT_EQ(m_frameWork->GetClipartInfo(CComBSTR("Logo"), &caption, &description, &back, &text, &width, &height,
                                          &autoX, &autoY, &multiple),
              S_OK);
    SysFreeString(keep);
    EXPECT_EQ(caption, nullptr);
    EXPECT_EQ(description, nullptr);
    EXPECT_EQ(back + text + width + height, 0);
    // VARIANT_TRUE is -1, with all bits set, so the combined value is 0 only if all three flags
    // came back false.
    EXPECT_EQ(autoX | autoY | multiple, VARIANT_FALSE);
    BSTR id = SysAllocString(u"Logo");
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(m_frameWork->EnumCliparts(0, &id, &result), S_OK);
    EXPECT_EQ(id, nullptr);
    EXPECT_EQ(result, VARIANT_FALSE);
    result = VARIANT_TRUE;
    EXPECT_EQ(m_frameWork->SupportClipart(CComBSTR("Logo"), &result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    result = VARIANT_TRUE;
    EXPECT_EQ(m_frameWork->TestClipartByID(CComBSTR("Logo"), 0, &result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    BSTR path = SysAllocString(u"/tmp/x.png");
    EXPECT_EQ(m_frameWork->SaveClipartByID(CComBSTR("Logo"), 0, &path), S_OK);
    EXPECT_EQ(path, nullptr);
}

TEST_F(AutomationServer, TwoQuickSequenceRequestsOpenTheSecondOnce)
{
    // Three frames of 6 by 4 pixels, each pixel 500, with times rising by 0.1 from 45000.0.
    std::vector<test::TestSequenceFrame> frames(3, test::TestSequenceFrame{45000.0, std::vector<uint16_t>(6 * 4, 500)});
    frames[1].time = 45000.1;
    frames[2].time = 45000.2;
    const std::vector<uint8_t> bytes = test::TestSequenceFile(6, 4, frames);
    // Both files get the same bytes, so the name alone tells which one was opened. Each stream is
    // a temporary that closes at the end of its statement, so the data is on disk before the open
    // requests are made.
    for (const char* name : {"/first.tsq", "/second.tsq"})
        std::ofstream(m_folder + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(m_sequence->OpenSequence(CComBSTR((m_folder + "/first.tsq").c_str())), S_OK);
    EXPECT_EQ(m_sequence->OpenSequence(CComBSTR((m_folder + "/second.tsq").c_str())), S_OK);
    EXPECT_EQ(m_app.GetThermoDoc(), nullptr);
    // Both messages are still delivered, yet the recent list below ends up with a single entry,
    // the second file. A repeated open or a late open of the first would fill or reorder that
    // list.
    EXPECT_EQ(HandleOpenRequests(m_app), 2);
    ASSERT_NE(m_app.GetThermoDoc(), nullptr);
    EXPECT_EQ(std::string((*m_app.m_pRecentFileList)[0].GetString()), m_folder + "/second.tsq");
    EXPECT_TRUE((*m_app.m_pRecentFileList)[1].IsEmpty()) << "opened once, the first never";
}
