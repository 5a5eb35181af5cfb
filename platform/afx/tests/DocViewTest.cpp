// Documents, views and frames: an MDI frame with its children routing commands, templates opening and
// closing documents, documents saved and read back through archives.
#include "afx/Archive.h"
#include "afx/DocTemplate.h"
#include "afx/Document.h"
#include "afx/MDIChildWnd.h"
#include "afx/MDIFrameWnd.h"
#include "afx/MultiDocTemplate.h"
#include "afx/Resource.h"
#include "afx/View.h"
#include "afx/WinApp.h"
#include "win/Exception.h"
#include "win/File.h"

#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr UINT IDR_TESTTYPE = 7101;
// Each ID_ONLY_ command stands in exactly one message map, so its log entry proves how far the
// routing went. ID_VIEW_AND_MAIN stands in two, to show who comes first, and ID_NOBODY in none.
constexpr UINT ID_ONLY_VIEW = 33001;
constexpr UINT ID_ONLY_DOC = 33002;
constexpr UINT ID_ONLY_CHILD = 33003;
constexpr UINT ID_ONLY_MAIN = 33004;
constexpr UINT ID_ONLY_APP = 33005;
constexpr UINT ID_VIEW_AND_MAIN = 33006;
constexpr UINT ID_NOBODY = 33007;

// Who handled what, in order.
std::vector<std::string>& Log()
{
    // One log for the whole program, because the handlers have no other way to reach the running
    // test. The fixture empties it, and a test clears it again before a second round.
    static std::vector<std::string> log;
    return log;
}

class RouteDoc : public CDocument
{
    // The template creates documents, views and child frames from their runtime classes, so each
    // of them needs this macro, its IMPLEMENT_DYNCREATE partner and a constructor without
    // arguments.
    DECLARE_DYNCREATE(RouteDoc)
public:
    CString m_text;
    int m_number = 0;
    // Reading must take the fields in the order they were written, as the archive stores no field
    // names. m_text comes first, which the damaged file in a later test depends on.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << m_text << m_number;
        else
            ar >> m_text >> m_number;
    }
    // The title is logged along with the class, so the tests can tell which of several open
    // documents handled the command.
    void OnOnlyDoc() { Log().push_back(std::string("doc:") + GetTitle().GetString()); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(RouteDoc, CDocument)
BEGIN_MESSAGE_MAP(RouteDoc, CDocument)
ON_COMMAND(ID_ONLY_DOC, OnOnlyDoc)
END_MESSAGE_MAP()

class RouteView : public CView
{
    DECLARE_DYNCREATE(RouteView)
public:
    // CView leaves this one pure virtual; without a body the template could not create the view.
    void OnDraw(CDC*) override {}
    void OnOnlyView() { Log().push_back(std::string("view:") + GetDocument()->GetTitle().GetString()); }
    void OnViewAndMain() { Log().push_back(std::string("view:") + GetDocument()->GetTitle().GetString()); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(RouteView, CView)
BEGIN_MESSAGE_MAP(RouteView, CView)
ON_COMMAND(ID_ONLY_VIEW, OnOnlyView)
ON_COMMAND(ID_VIEW_AND_MAIN, OnViewAndMain)
END_MESSAGE_MAP()

class RouteChild : public CMDIChildWnd
{
    DECLARE_DYNCREATE(RouteChild)
public:
    void OnOnlyChild() { Log().push_back(std::string("child:") + GetActiveDocument()->GetTitle().GetString()); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(RouteChild, CMDIChildWnd)
BEGIN_MESSAGE_MAP(RouteChild, CMDIChildWnd)
ON_COMMAND(ID_ONLY_CHILD, OnOnlyChild)
END_MESSAGE_MAP()

class RouteMain : public CMDIFrameWnd
{
public:
    void OnOnlyMain() { Log().push_back("main"); }
    void OnViewAndMain() { Log().push_back("main"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(RouteMain, CMDIFrameWnd)
ON_COMMAND(ID_ONLY_MAIN, OnOnlyMain)
ON_COMMAND(ID_VIEW_AND_MAIN, OnViewAndMain)
END_MESSAGE_MAP()

class RouteApp : public CWinApp
{
public:
    RouteApp() : CWinApp("RouteTest") {}
    void OnOnlyApp() { Log().push_back("app"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(RouteApp, CWinApp)
ON_COMMAND(ID_ONLY_APP, OnOnlyApp)
END_MESSAGE_MAP()

CFrameWnd* FrameOf(CDocument* doc)
{
    // Only the first view is looked at, which is enough here because each document gets one. A
    // document without views gives null.
    POSITION pos = doc->GetFirstViewPosition();
    CView* view = pos ? doc->GetNextView(pos) : nullptr;
    return view ? view->GetParentFrame() : nullptr;
}

// An application with an MDI main frame and a template for RouteDoc.
struct MdiFixture
{
    // The order of the members matters: root is built before the application and destroyed after
    // it, so the application has it for its whole life.
    quarnet::test::ScopedQuarnetRoot root;
    RouteApp app;
    // Created with new and not deleted here, because an MFC frame window deletes itself when its
    // window is destroyed. After that the pointer must not be used.
    RouteMain* main = new RouteMain;
    CMultiDocTemplate* tmpl = nullptr;

    MdiFixture()
    {
        // The fields of the document string are separated by line breaks: an empty window title,
        // the document name, the name for new files, the filter, the extension and two empty ones.
        // The document name "Route" is the source of the titles Route1 and Route2. It has to be
        // registered before the template and the frame look it up.
        quarnet::afx::RegisterStrings(nullptr, {{IDR_TESTTYPE, "\nRoute\nRoute\nRoute files (*.rte)\n.rte\n\n"}});
        tmpl = new CMultiDocTemplate(IDR_TESTTYPE, RUNTIME_CLASS(RouteDoc), RUNTIME_CLASS(RouteChild),
                                     RUNTIME_CLASS(RouteView));
        // The application takes over the template and deletes it, so the fixture only keeps a
        // pointer to it.
        app.AddDocTemplate(tmpl);
        EXPECT_TRUE(main->LoadFrame(IDR_TESTTYPE));
        app.m_pMainWnd = main;
        main->MoveWindow(0, 0, 800, 600);
        main->ShowWindow(SW_SHOW);
        Log().clear();
    }
    ~MdiFixture()
    {
        // A test may have closed the main frame itself. The application's pointer is asked rather
        // than main, because main may then point to a frame that has deleted itself.
        if (app.m_pMainWnd)
        {
            // The documents go first, while the main frame that holds their child windows still
            // exists.
            app.CloseAllDocuments(TRUE);
            main->DestroyWindow();
        }
        MSG msg;
        // A quit message left in the queue would end the first message loop of the next test.
        // PeekMessage hands it over like other messages, so the loop runs until the queue is
        // empty.
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) // the quit the main window posted
        {
        }
    }
    // SendMessage returns only after the command has been handled, so the log can be read straight
    // afterwards.
    BOOL Command(UINT id) { return static_cast<BOOL>(main->SendMessage(WM_COMMAND, id, 0)); }
};

TEST(MdiFrame, RoutesCommandsThroughTheActiveChildsViewDocumentAndFrameThenItselfAndTheApplication)
{
    MdiFixture f;
    // A null path asks for a new, empty document, with its own child frame and view.
    RouteDoc* first = static_cast<RouteDoc*>(f.tmpl->OpenDocumentFile(nullptr));
    RouteDoc* second = static_cast<RouteDoc*>(f.tmpl->OpenDocumentFile(nullptr));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->GetTitle().GetString(), "Route1");
    EXPECT_STREQ(second->GetTitle().GetString(), "Route2");

    // Starts as TRUE so that the FALSE checked below must have been written by the call.
    BOOL maximized = TRUE;
    CMDIChildWnd* active = f.main->MDIGetActive(&maximized);
    ASSERT_NE(active, nullptr);
    EXPECT_FALSE(maximized);
    EXPECT_EQ(active->GetActiveDocument(), second); // the newest child is the active one
    EXPECT_EQ(f.main->GetActiveDocument(), second);

    // Each command is handled further out than the one before: view, document, child frame, main
    // frame, application. The last is known to both the view and the main frame, yet gives a
    // single entry, because routing stops at the first handler.
    for (UINT id : {ID_ONLY_VIEW, ID_ONLY_DOC, ID_ONLY_CHILD, ID_ONLY_MAIN, ID_ONLY_APP, ID_VIEW_AND_MAIN})
        f.Command(id);
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"view:Route2", "doc:Route2", "child:Route2", "main", "app", "view:Route2"}));
    EXPECT_FALSE(f.main->OnCmdMsg(ID_NOBODY, CN_COMMAND, nullptr, nullptr));

    // Activating the other child moves the routing with it.
    Log().clear();
    f.main->MDIActivate(FrameOf(first));
    EXPECT_EQ(f.main->MDIGetActive()->GetActiveDocument(), first);
    f.Command(ID_ONLY_VIEW);
    f.Command(ID_ONLY_CHILD);
    EXPECT_EQ(Log(), (std::vector<std::string>{"view:Route1", "child:Route1"}));

    // Command state follows the same routing: a command somebody handles is enabled, one nobody does is not.
    CCmdUI ui;
    // No class here has an update handler, so the state depends only on whether the routing finds
    // a command handler. TRUE in DoUpdate asks for the item to be disabled when there is none.
    ui.m_nID = ID_ONLY_DOC;
    ui.DoUpdate(f.main, TRUE);
    EXPECT_TRUE(ui.m_bEnabled);
    ui.m_nID = ID_NOBODY;
    ui.DoUpdate(f.main, TRUE);
    EXPECT_FALSE(ui.m_bEnabled);
}
} // namespace

namespace
{
// ---- archives

class Shape : public CObject
{
    DECLARE_SERIAL(Shape)
public:
    int m_kind = 0;
    CString m_name;
    // Not owned: there is no destructor, so whoever loads a chain must delete each object in it.
    Shape* m_next = nullptr;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
        {
            // WriteObject stores the next shape through its own Serialize, so one call writes the
            // whole chain. A null pointer is stored as well and ends it.
            ar << m_kind << m_name;
            ar.WriteObject(m_next);
        }
        else
        {
            ar >> m_kind >> m_name;
            ar >> m_next;
        }
    }
};
// The last argument is the schema number. It is written next to the class name, and loading
// refuses data that carries another one.
IMPLEMENT_SERIAL(Shape, CObject, 2)

class NotAShape : public CObject
{
    // A properly registered class that is not derived from Shape, used to store an object that is
    // valid but of the wrong type.
    DECLARE_SERIAL(NotAShape)
};
IMPLEMENT_SERIAL(NotAShape, CObject, 1)

std::string Stored(const std::function<void(CArchive&)>& write)
{
    // The archive buffers its output, so it is closed in an inner scope before the length is
    // taken; otherwise the last bytes could still be missing. The file position is at the end
    // after writing, hence the seek before reading.
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        write(ar);
        ar.Close();
    }
    const ULONGLONG n = mem.GetLength();
    std::string bytes(static_cast<size_t>(n), '\0');
    mem.SeekToBegin();
    mem.Read(bytes.data(), static_cast<UINT>(n));
    return bytes;
}

// Reads bytes through an archive; the archive exception's cause, or -1 when reading succeeded.
int LoadCause(const std::string& bytes, const std::function<void(CArchive&)>& read)
{
    CMemFile mem;
    mem.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    // The archive reads from the current position, which the write above left at the end; without
    // the seek even good data would look truncated.
    mem.SeekToBegin();
    CArchive ar(&mem, CArchive::load);
    try
    {
        read(ar);
    }
    catch (CArchiveException* e)
    {
        // The cause is copied first because Delete frees the exception object. Exceptions of other
        // types are not caught and go on to the test.
        const int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}

TEST(Archive, NumbersTextsAndSharedObjectsRoundTripInTheFrameworksLayout)
{
    Shape tail;
    tail.m_kind = 7;
    tail.m_name = "tail";
    Shape head;
    head.m_kind = 1;
    head.m_name = CString('x', 300); // long enough for the 16-bit length form
    head.m_next = &tail;
    // Storing head also stores tail through m_next. That is why the separate WriteObject for tail
    // needs only a reference, and why loading must give the same object twice.
    const std::string bytes = Stored(
        [&](CArchive& ar)
        {
            ar << static_cast<BYTE>(0xAB) << static_cast<WORD>(0x1234) << 2.5 << CString("Ä°");
            ar.WriteObject(&head);
            ar.WriteObject(&tail); // the second time a back reference
            ar.WriteObject(nullptr);
        });
    // The byte layout: numbers little-endian, short texts with one length byte, long ones 0xFF + WORD.
    EXPECT_EQ(bytes.substr(0, 3), std::string("\xAB\x34\x12", 3));
    // The text begins at offset 11: one byte, two for the WORD and eight for the double. Its
    // length byte is 4, not 2, since it counts bytes and each of the two characters takes two in
    // UTF-8.
    EXPECT_EQ(bytes.substr(11, 5), std::string("\x04\xC3\x84\xC2\xB0", 5));
    // The first object of a class is stored as the tag 0xFFFF, the schema 2, the name length 5 and
    // the name, 11 bytes in all. The length is given explicitly because the zero bytes would
    // otherwise end the literal early.
    EXPECT_NE(bytes.find(std::string("\xFF\xFF\x02\x00\x05\x00Shape", 11)), std::string::npos);

    BYTE b = 0;
    WORD w = 0;
    double d = 0;
    CString s;
    Shape* first = nullptr;
    CObject* again = nullptr;
    // Starts as something other than null, so the check below proves that the stored null was
    // really read into it.
    CObject* none = reinterpret_cast<CObject*>(1);
    EXPECT_EQ(LoadCause(bytes,
                        [&](CArchive& ar)
                        {
                            ar >> b >> w >> d >> s >> first;
                            ar >> again >> none;
                        }),
              -1);
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(d, 2.5);
    EXPECT_STREQ(s.GetString(), "Ä°");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_name.GetLength(), 300);
    ASSERT_NE(first->m_next, nullptr);
    EXPECT_STREQ(first->m_next->m_name.GetString(), "tail");
    EXPECT_EQ(again, first->m_next); // one object, read once
    EXPECT_EQ(none, nullptr);
    // The tail goes first, since its address is reached through first.
    delete first->m_next;
    delete first;
}

TEST(Archive, DamagedInputIsRefusedWithTheArchivesError)
{
    Shape one;
    const std::string good = Stored([&](CArchive& ar) { ar.WriteObject(&one); });
    auto readShape = [](CArchive& ar)
    {
        Shape* p = nullptr;
        ar >> p;
        delete p;
    };
    struct Case
    {
        const char* what;
        std::string bytes;
        int cause;
    };
    std::string otherSchema = good;
    // Bytes 0 and 1 are the new-class tag, so byte 2 is the low byte of the schema: 2 becomes 9
    // and everything else stays valid.
    otherSchema[2] = 9;
    std::string unknownClass = good;
    // The replacement has the same length, so the stored length still fits and only the search for
    // the class fails.
    unknownClass.replace(unknownClass.find("Shape"), 5, "Shapf");
    // The truncated row loses the tag of m_next, which is written last. The long text has 0xFF,
    // then 0xFFFF, then the 32-bit length 0x7FFFFFFF with no text behind it. The references name
    // object 5 and, with the high bit marking a class, class 3, neither of which has been read.
    // The long class name is complete with its 255 letters, so the refusal comes from the length
    // and not from the end of the data.
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() - 2), CArchiveException::endOfFile},
        {"text longer than the file", std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 7), CArchiveException::endOfFile},
        {"other schema", otherSchema, CArchiveException::badSchema},
        {"unknown class", unknownClass, CArchiveException::badClass},
        {"reference to nothing", std::string("\x05\x00", 2), CArchiveException::badIndex},
        {"class reference to nothing", std::string("\x03\x80", 2), CArchiveException::badIndex},
        {"class name too long", std::string("\xFF\xFF\x02\x00\xFF\x00", 6) + std::string(255, 'a'),
         CArchiveException::badClass},
    };
    for (const Case& c : cases)
    {
        // This row holds a bare text and no object tag, so it is read as a CString instead of
        // through readShape.
        if (std::string(c.what) == "text longer than the file")
        {
            EXPECT_EQ(LoadCause(c.bytes,
                                [](CArchive& ar)
                                {
                                    CString s;
                                    ar >> s;
                                }),
                      c.cause)
                << c.what;
            continue;
        }
        EXPECT_EQ(LoadCause(c.bytes, readShape), c.cause) << c.what;
    }
    // An object of another class where a Shape is expected.
    NotAShape other;
    // These bytes are well formed and their class and schema are known; only the type asked for by
    // the reader does not match.
    const std::string wrong = Stored([&](CArchive& ar) { ar.WriteObject(&other); });
    EXPECT_EQ(LoadCause(wrong, readShape), CArchiveException::badClass);
}

// ---- documents

TEST(Documents, SaveOpenAndCloseThroughTheTemplate)
{
    MdiFixture f;
    quarnet::test::TempDir dir;
    const std::string path = dir.File("first.rte");
    auto* doc = static_cast<RouteDoc*>(f.tmpl->OpenDocumentFile(nullptr));
    ASSERT_NE(doc, nullptr);
    doc->m_text = "kept";
    doc->m_number = 42;
    // The path is given, so no file dialog is needed. Success also names the document after the
    // file and clears its modified flag.
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    EXPECT_STREQ(doc->GetTitle().GetString(), "first.rte");
    EXPECT_FALSE(doc->IsModified());

    // Opening the same file again brings its frame forward instead of a second copy.
    EXPECT_EQ(f.app.OpenDocumentFile(path.c_str()), doc);
    EXPECT_EQ(f.app.GetOpenDocumentCount(), 1);

    // A modified document asks before its frame closes; Cancel keeps it, No lets it go.
    doc->SetModifiedFlag();
    CFrameWnd* frame = FrameOf(doc);
    quarnet::test::ModalScript script;
    // Two answers for the two WM_CLOSE messages below, used in this order: the first close is
    // called off, the second goes through without saving.
    script.MessageBox(IDCANCEL).MessageBox(IDNO);
    frame->SendMessage(WM_CLOSE);
    EXPECT_EQ(f.app.GetOpenDocumentCount(), 1);
    EXPECT_TRUE(::IsWindow(frame->m_hWnd));
    frame->SendMessage(WM_CLOSE);
    // From here on doc and frame are gone with the closed document, so neither pointer may be used
    // again; the file is opened into a new object below.
    EXPECT_EQ(f.app.GetOpenDocumentCount(), 0);
    EXPECT_EQ(f.main->MDIGetActive(), nullptr);

    // Read back through the template and the document's Serialize.
    auto* back = static_cast<RouteDoc*>(f.app.OpenDocumentFile(path.c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->m_text.GetString(), "kept");
    EXPECT_EQ(back->m_number, 42);
    EXPECT_STREQ(back->GetPathName().GetString(), path.c_str());
}

TEST(Documents, AFailedOpenReportsAndAFailedSaveKeepsTheOldFile)
{
    MdiFixture f;
    quarnet::test::TempDir dir;
    const std::string path = dir.File("damaged.rte");
    // The length byte 0x10 belongs to m_text, the first field RouteDoc reads, so its Serialize
    // meets the end of the file. The stream is a temporary and closes at the end of this
    // statement, so the byte is on disk before the file is opened.
    std::ofstream(path, std::ios::binary) << std::string("\x10", 1); // a text claiming 16 bytes, then nothing
    quarnet::test::ModalScript script;
    script.MessageBox(IDOK);
    EXPECT_EQ(f.app.OpenDocumentFile(path.c_str()), nullptr);
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_NE(script.Requests()[0].text.Find("past its end"), -1) << script.Requests()[0].text.GetString();
    // The document and frame begun for the failed open must have been taken away again, not left
    // as an empty window.
    EXPECT_EQ(f.app.GetOpenDocumentCount(), 0);
    EXPECT_EQ(f.main->MDIGetActive(), nullptr);

    // Saving into a folder that does not exist fails and says so; nothing is left behind.
    auto* doc = static_cast<RouteDoc*>(f.tmpl->OpenDocumentFile(nullptr));
    // The earlier answer was used up by the failed open, so the failed save needs one of its own.
    script.MessageBox(IDOK);
    EXPECT_FALSE(doc->DoSave(dir.File("missing/x.rte").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

TEST(MdiFrame, WindowMessagesMaximiseCycleAndActivateTheNextChildWhenOneCloses)
{
    MdiFixture f;
    RouteDoc* docs[3];
    for (auto& d : docs)
        d = static_cast<RouteDoc*>(f.tmpl->OpenDocumentFile(nullptr));
    CFrameWnd* frames[3] = {FrameOf(docs[0]), FrameOf(docs[1]), FrameOf(docs[2])};
    const HWND client = f.main->m_hWndMDIClient;
    EXPECT_EQ(f.main->MDIGetActive(), frames[2]);

    // Maximised stays with whichever child is active.
    f.main->MDIMaximize(frames[2]);
    BOOL maximized = FALSE;
    EXPECT_EQ(f.main->MDIGetActive(&maximized), frames[2]);
    EXPECT_TRUE(maximized);
    CRect c, w;
    ::GetClientRect(client, &c);
    frames[2]->GetClientRect(&w);
    // Activating another child carries the maximised state over: frame 0 takes it and frame 2
    // gives it up.
    f.main->MDIActivate(frames[0]);
    EXPECT_TRUE(frames[0]->IsZoomed());
    EXPECT_FALSE(frames[2]->IsZoomed());
    f.main->MDIRestore(frames[0]);
    EXPECT_FALSE(frames[0]->IsZoomed());

    // WM_MDINEXT visits every child and comes back to the first.
    std::vector<CWnd*> seen;
    for (int i = 0; i < 3; ++i)
    {
        // The active child is noted before each step, so the list holds the starting child and the
        // two after it. The third step must lead back to frame 0.
        seen.push_back(f.main->MDIGetActive());
        ::SendMessage(client, WM_MDINEXT, 0, 0);
    }
    EXPECT_EQ(f.main->MDIGetActive(), frames[0]);
    // std::unique only finds equal neighbours, so the pointers are sorted first. It returns the
    // end when there were no duplicates, which means three different children were visited.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());

    // Closing the active child activates another; the frame's title follows the active document.
    frames[0]->SendMessage(WM_CLOSE);
    CMDIChildWnd* now = f.main->MDIGetActive();
    ASSERT_NE(now, nullptr);
    // The closed frame's pointer is only compared here, never followed.
    EXPECT_NE(now, frames[0]);
    CString title;
    f.main->GetWindowText(title);
    EXPECT_NE(title.Find(now->GetActiveDocument()->GetTitle()), -1) << title.GetString();
}
} // namespace

namespace
{
TEST(MdiFrame, ClosingTheMainFrameAsksEveryModifiedDocument)
{
    MdiFixture f;
    auto* a = static_cast<RouteDoc*>(f.tmpl->OpenDocumentFile(nullptr));
    auto* b = static_cast<RouteDoc*>(f.tmpl->OpenDocumentFile(nullptr));
    a->SetModifiedFlag();
    b->SetModifiedFlag();
    // The handle is copied because the frame object deletes itself on closing; IsWindow can still
    // be asked about a handle that is no longer valid.
    const HWND main = f.main->m_hWnd;
    quarnet::test::ModalScript script;
    // The first answer cancels: nothing closes.
    script.MessageBox(IDCANCEL);
    f.main->SendMessage(WM_CLOSE);
    EXPECT_TRUE(::IsWindow(main));
    EXPECT_EQ(f.app.GetOpenDocumentCount(), 2);
    // Both are asked, then everything closes.
    script.MessageBox(IDNO).MessageBox(IDNO);
    f.main->SendMessage(WM_CLOSE);
    // One question from the cancelled attempt, where the second document was never reached, and
    // two from this one. The first document is asked again, since cancelling left it modified.
    EXPECT_EQ(script.Requests().size(), 3u);
    EXPECT_FALSE(::IsWindow(main));
    EXPECT_EQ(f.app.GetOpenDocumentCount(), 0);
}
} // namespace
