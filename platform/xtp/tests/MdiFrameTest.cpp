// The toolkit's MDI frame: a menu bar, a tool bar and a status bar around the MDI client with two
// children; a tool-bar button routes its command through the active child's view and frame, command UI
// follows the active child, and the framework's prompts land in the status bar's message pane.
#include "afx/Document.h"
#include "afx/MDIChildWnd.h"
#include "afx/MultiDocTemplate.h"
#include "afx/Resource.h"
#include "afx/View.h"
#include "afx/WinApp.h"
#include "xtp/FrameWnd.h"
#include "xtp/StatusBar.h"

#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr UINT IDR_PICTURE = 7201;
constexpr UINT ID_PICK_VIEW = 33011;   // handled by the views
constexpr UINT ID_PICK_CHILD = 33012;  // handled by the child frames
constexpr UINT ID_PICK_NOBODY = 33013; // handled by nobody
constexpr UINT IDS_KIND = 33442;

std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

class PictureDoc : public CDocument
{
    DECLARE_DYNCREATE(PictureDoc)
};
IMPLEMENT_DYNCREATE(PictureDoc, CDocument)

class PictureView : public CView
{
    DECLARE_DYNCREATE(PictureView)
public:
    void OnDraw(CDC*) override {}
    void OnPick() { Log().push_back(std::string("view:") + GetDocument()->GetTitle().GetString()); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(PictureView, CView)
BEGIN_MESSAGE_MAP(PictureView, CView)
ON_COMMAND(ID_PICK_VIEW, OnPick)
END_MESSAGE_MAP()

class PictureChild : public CMDIChildWnd
{
    DECLARE_DYNCREATE(PictureChild)
public:
    void OnPick() { Log().push_back(std::string("child:") + GetActiveDocument()->GetTitle().GetString()); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(PictureChild, CMDIChildWnd)
BEGIN_MESSAGE_MAP(PictureChild, CMDIChildWnd)
ON_COMMAND(ID_PICK_CHILD, OnPick)
END_MESSAGE_MAP()

class ToolkitMain : public CXTPMDIFrameWnd
{
public:
    CXTPStatusBar statusBar;
    CXTPToolBar* toolBar = nullptr;
    int OnCreate(LPCREATESTRUCT cs)
    {
        if (CXTPMDIFrameWnd::OnCreate(cs) == -1)
            return -1;
        const UINT indicators[] = {ID_SEPARATOR, IDS_KIND};
        if (!statusBar.Create(this) || !statusBar.SetIndicators(indicators, 2))
            return -1;
        statusBar.SetPaneInfo(0, ID_SEPARATOR, SBPS_STRETCH, 0);
        if (!InitCommandBars() || !GetCommandBars()->SetMenu("Menu Bar", IDR_PICTURE))
            return -1;
        toolBar = GetCommandBars()->Add("Main", xtpBarTop);
        toolBar->SetBarID(6);
        const UINT buttons[] = {ID_PICK_VIEW, ID_PICK_CHILD, 0, ID_PICK_NOBODY};
        toolBar->SetButtons(buttons, 4);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ToolkitMain, CXTPMDIFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

CFrameWnd* FrameOf(CDocument* doc)
{
    POSITION pos = doc->GetFirstViewPosition();
    CView* view = pos ? doc->GetNextView(pos) : nullptr;
    return view ? view->GetParentFrame() : nullptr;
}

CRect RectIn(CWnd& parent, HWND child)
{
    CRect r;
    ::GetWindowRect(child, &r);
    parent.ScreenToClient(&r);
    return r;
}

void Click(CXTPToolBar* bar, UINT id)
{
    const CPoint p = bar->GetControls()->FindControl(static_cast<int>(id))->GetRect().CenterPoint();
    bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    bar->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}
} // namespace

TEST(XtpMdiFrame, BarsAroundTheClientAndCommandsThroughTheActiveChild)
{
    quarnet::test::ScopedQuarnetRoot root;
    CWinApp app("XtpMdi");
    using quarnet::afx::MenuItemTemplate;
    quarnet::afx::RegisterMenu(
        nullptr, IDR_PICTURE,
        {{"&Picture", 0, MF_POPUP, {{"&View pick", ID_PICK_VIEW}, {"&Child pick", ID_PICK_CHILD}}}});
    quarnet::afx::RegisterStrings(nullptr, {{IDR_PICTURE, "\nPicture\nPicture\n\n\n\n"},
                                            {IDS_KIND, "Individual Frames WWider"},
                                            {ID_PICK_VIEW, "Picks in the view\nView pick"}});
    auto* tmpl = new CMultiDocTemplate(IDR_PICTURE, RUNTIME_CLASS(PictureDoc), RUNTIME_CLASS(PictureChild),
                                       RUNTIME_CLASS(PictureView));
    app.AddDocTemplate(tmpl);
    auto* main = new ToolkitMain;
    ASSERT_TRUE(main->LoadFrame(IDR_PICTURE));
    app.m_pMainWnd = main;
    main->MoveWindow(0, 0, 800, 600);
    main->ShowWindow(SW_SHOW);

    CDocument* first = tmpl->OpenDocumentFile(nullptr);
    CDocument* second = tmpl->OpenDocumentFile(nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // The MDI client takes what the menu bar, the tool bar and the status bar leave.
    CXTPMenuBar* menuBar = main->GetCommandBars()->GetMenuBar();
    ASSERT_NE(menuBar, nullptr);
    const CRect menuRect = RectIn(*main, menuBar->m_hWnd), toolRect = RectIn(*main, main->toolBar->m_hWnd);
    const CRect statusRect = RectIn(*main, main->statusBar.m_hWnd), clientRect = RectIn(*main, main->m_hWndMDIClient);
    CRect frameClient;
    main->GetClientRect(&frameClient);
    EXPECT_EQ(menuRect.top, 0);
    // The frame holds its menu for the command bars: the window layer adds no menu strip of its own.
    ASSERT_NE(main->GetMenu(), nullptr);
    CRect frameWindow;
    main->GetWindowRect(&frameWindow);
    EXPECT_EQ(frameClient.Height(), frameWindow.Height());
    EXPECT_EQ(toolRect.top, menuRect.bottom);
    EXPECT_EQ(statusRect.bottom, frameClient.bottom);
    EXPECT_EQ(clientRect, CRect(0, toolRect.bottom, frameClient.right, statusRect.top));

    // Buttons route through the active child's view, then its frame.
    Log().clear();
    Click(main->toolBar, ID_PICK_VIEW);
    Click(main->toolBar, ID_PICK_CHILD);
    main->MDIActivate(FrameOf(first));
    Click(main->toolBar, ID_PICK_VIEW);
    EXPECT_EQ(Log(), (std::vector<std::string>{"view:Picture2", "child:Picture2", "view:Picture1"}));

    // Command UI: what the active child handles is enabled, the rest not.
    main->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    CXTPControls* controls = main->toolBar->GetControls();
    EXPECT_TRUE(controls->FindControl(ID_PICK_VIEW)->GetEnabled());
    EXPECT_TRUE(controls->FindControl(ID_PICK_CHILD)->GetEnabled());
    EXPECT_FALSE(controls->FindControl(ID_PICK_NOBODY)->GetEnabled());

    // The frame's prompts go to the message pane.
    EXPECT_EQ(main->GetMessageBar(), &main->statusBar);
    main->SetMessageText(ID_PICK_VIEW);
    EXPECT_EQ(main->statusBar.GetPaneText(0), "Picks in the view");
    main->SetMessageText("Ready");
    EXPECT_EQ(main->statusBar.GetPaneText(0), "Ready");

    app.CloseAllDocuments(TRUE);
    main->DestroyWindow();
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
    }
}
