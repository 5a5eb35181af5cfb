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

#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr UINT IDR_TESTTYPE = 7101;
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
    static std::vector<std::string> log;
    return log;
}

class RouteDoc : public CDocument
{
    DECLARE_DYNCREATE(RouteDoc)
public:
    CString m_text;
    int m_number = 0;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << m_text << m_number;
        else
            ar >> m_text >> m_number;
    }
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
    POSITION pos = doc->GetFirstViewPosition();
    CView* view = pos ? doc->GetNextView(pos) : nullptr;
    return view ? view->GetParentFrame() : nullptr;
}

// An application with an MDI main frame and a template for RouteDoc.
struct MdiFixture
{
    quarnet::test::ScopedQuarnetRoot root;
    RouteApp app;
    RouteMain* main = new RouteMain;
    CMultiDocTemplate* tmpl = nullptr;

    MdiFixture()
    {
        quarnet::afx::RegisterStrings(nullptr, {{IDR_TESTTYPE, "\nRoute\nRoute\nRoute files (*.rte)\n.rte\n\n"}});
        tmpl = new CMultiDocTemplate(IDR_TESTTYPE, RUNTIME_CLASS(RouteDoc), RUNTIME_CLASS(RouteChild),
                                     RUNTIME_CLASS(RouteView));
        app.AddDocTemplate(tmpl);
        EXPECT_TRUE(main->LoadFrame(IDR_TESTTYPE));
        app.m_pMainWnd = main;
        main->MoveWindow(0, 0, 800, 600);
        main->ShowWindow(SW_SHOW);
        Log().clear();
    }
    ~MdiFixture()
    {
        if (app.m_pMainWnd)
        {
            app.CloseAllDocuments(TRUE);
            main->DestroyWindow();
        }
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) // the quit the main window posted
        {
        }
    }
    BOOL Command(UINT id) { return static_cast<BOOL>(main->SendMessage(WM_COMMAND, id, 0)); }
};

TEST(MdiFrame, RoutesCommandsThroughTheActiveChildsViewDocumentAndFrameThenItselfAndTheApplication)
{
    MdiFixture f;
    RouteDoc* first = static_cast<RouteDoc*>(f.tmpl->OpenDocumentFile(nullptr));
    RouteDoc* second = static_cast<RouteDoc*>(f.tmpl->OpenDocumentFile(nullptr));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->GetTitle().GetString(), "Route1");
    EXPECT_STREQ(second->GetTitle().GetString(), "Route2");

    BOOL maximized = TRUE;
    CMDIChildWnd* active = f.main->MDIGetActive(&maximized);
    ASSERT_NE(active, nullptr);
    EXPECT_FALSE(maximized);
    EXPECT_EQ(active->GetActiveDocument(), second); // the newest child is the active one
    EXPECT_EQ(f.main->GetActiveDocument(), second);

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
    ui.m_nID = ID_ONLY_DOC;
    ui.DoUpdate(f.main, TRUE);
    EXPECT_TRUE(ui.m_bEnabled);
    ui.m_nID = ID_NOBODY;
    ui.DoUpdate(f.main, TRUE);
    EXPECT_FALSE(ui.m_bEnabled);
}
} // namespace
