// The toolkit's MDI frame: a menu bar, a tool bar and a status bar around the MDI client with two
// children; a tool-bar button routes its command through the active child's view and frame, command UI
// follows the active child, and the framework's prompts land in the status bar's message pane.
#include "afx/Document.h"
#include "afx/MDIChildWnd.h"
#include "afx/MultiDocTemplate.h"
#include "afx/Resource.h"
#include "afx/View.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "xtp/FrameWnd.h"
#include "xtp/MdiButtons.h"
#include "xtp/StatusBar.h"

#include "testsupport/MdiFrameProbe.h"
#include "testsupport/TempRoot.h"

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

// A child frame with a close button at its caption's right end and a minimise button before it, as the
// programs' child frames draw them.
class CaptionChild : public CMDIChildWnd
{
    DECLARE_DYNCREATE(CaptionChild)
public:
    static constexpr int kCloseSize = 16;
    LRESULT OnNcHitTest(POINT point)
    {
        const LRESULT hit = CMDIChildWnd::OnNcHitTest(point);
        CRect window;
        GetWindowRect(&window);
        if (hit == HTCAPTION && point.x >= window.right - 4 - kCloseSize)
            return HTCLOSE;
        if (hit == HTCAPTION && point.x >= window.right - 4 - 2 * kCloseSize)
            return HTMINBUTTON;
        return hit;
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CaptionChild, CMDIChildWnd)
BEGIN_MESSAGE_MAP(CaptionChild, CMDIChildWnd)
ON_WM_NCHITTEST()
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

namespace
{
// A main frame with its command bars whose picture template opens child frames with a caption, shown at
// 800 x 600; the template through tmpl.
ToolkitMain* ShowCaptionedMdiMain(CWinApp& app, CMultiDocTemplate*& tmpl)
{
    quarnet::afx::RegisterMenu(nullptr, IDR_PICTURE, {{"&Picture", 0, MF_POPUP, {{"&View pick", ID_PICK_VIEW}}}});
    quarnet::afx::RegisterStrings(nullptr,
                                  {{IDR_PICTURE, "\nPicture\nPicture\n\n\n\n"}, {IDS_KIND, "Individual Frames"}});
    tmpl = new CMultiDocTemplate(IDR_PICTURE, RUNTIME_CLASS(PictureDoc), RUNTIME_CLASS(CaptionChild),
                                 RUNTIME_CLASS(PictureView));
    app.AddDocTemplate(tmpl);
    auto* main = new ToolkitMain;
    if (!main->LoadFrame(IDR_PICTURE))
        return nullptr;
    app.m_pMainWnd = main;
    main->MoveWindow(0, 0, 800, 600);
    main->ShowWindow(SW_SHOW);
    return main;
}

void CloseCaptionedMdiMain(CWinApp& app, CFrameWnd* main)
{
    app.CloseAllDocuments(TRUE);
    main->DestroyWindow();
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
    }
}

void ClickMaximisedChildButton(const CXTPMenuBar& bar, int button)
{
    const CRect r = quarnet::xtp::detail::MdiButtonRect(bar, button);
    quarnet::test::ClickWindowAt(bar.m_hWnd, r.CenterPoint());
}
} // namespace

// A maximised image window with a photo window shown on top of it without activation. The menu bar shows
// no buttons while the photo covers the image (they would act on the image under it); a click on the
// photo's close button closes the photo, and the image stays maximised. A click on the image brings it back
// to the front, and with it the buttons, which act on it; its close hands the maximised state on.
TEST(XtpMdiFrame, TheMaximisedChildsButtonsStandInTheMenuBarOnlyWhileItIsInFront)
{
    quarnet::test::ScopedQuarnetRoot root;
    CWinApp app("XtpMdiMax");
    CMultiDocTemplate* tmpl = nullptr;
    ToolkitMain* main = ShowCaptionedMdiMain(app, tmpl);
    ASSERT_NE(main, nullptr);
    CXTPMenuBar* menuBar = main->GetCommandBars()->GetMenuBar();
    ASSERT_NE(menuBar, nullptr);
    using quarnet::xtp::detail::MaximizedMdiChild;
    const auto buttonsInk = [&] { return quarnet::test::MdiButtonsInk(*main, *menuBar); };

    CDocument* image = tmpl->OpenDocumentFile(nullptr);
    CDocument* photo = tmpl->OpenDocumentFile(nullptr);
    CDocument* other = tmpl->OpenDocumentFile(nullptr);
    ASSERT_TRUE(image && photo && other);
    CFrameWnd* imageFrame = FrameOf(image);
    main->MDIActivate(imageFrame);
    imageFrame->ShowWindow(SW_MAXIMIZE);
    // A window shown over the maximised one without activation, its caption holding its close button.
    const auto showOnTop = [&](CDocument* doc, int x, int y)
    {
        CFrameWnd* frame = FrameOf(doc);
        if (frame->IsZoomed())
            frame->ShowWindow(SW_RESTORE);
        frame->ModifyStyle(0, WS_CAPTION, SWP_FRAMECHANGED);
        frame->MoveWindow(x, y, 300, 220);
        ::SetWindowPos(frame->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        quarnet::afx::PumpPending();
        return frame;
    };
    CFrameWnd* otherFrame = showOnTop(other, 420, 250);
    CFrameWnd* photoFrame = showOnTop(photo, 40, 30);
    ASSERT_EQ(main->MDIGetActive(), imageFrame);
    ASSERT_TRUE(imageFrame->IsZoomed());
    ASSERT_FALSE(photoFrame->IsZoomed());
    EXPECT_EQ(MaximizedMdiChild(*menuBar), nullptr) << "the image is covered";
    EXPECT_EQ(buttonsInk(), 0) << "no buttons in the menu bar";
    const HWND photoWnd = photoFrame->m_hWnd;

    // One click on the photo's close button closes it; the image stays maximised and active.
    CRect photoRect;
    photoFrame->GetWindowRect(&photoRect);
    QWidget* photoWidget = quarnet::afx::detail::WidgetOf(photoWnd);
    ASSERT_NE(photoWidget, nullptr);
    const QPoint closeAt(photoRect.Width() - 4 - CaptionChild::kCloseSize / 2, 10);
    ASSERT_EQ(photoFrame->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(photoRect.left + closeAt.x(), photoRect.top + 10)),
              HTCLOSE);
    QTest::mousePress(photoWidget, Qt::LeftButton, {}, closeAt);
    quarnet::afx::PumpPending();
    ASSERT_TRUE(::IsWindow(photoWnd));
    EXPECT_FALSE(photoFrame->IsZoomed()) << "the press left the photo as it stands";
    EXPECT_EQ(main->MDIGetActive(), imageFrame);
    QTest::mouseRelease(photoWidget, Qt::LeftButton, {}, closeAt);
    quarnet::afx::PumpPending();
    EXPECT_FALSE(::IsWindow(photoWnd)) << "the close button closed the photo";
    EXPECT_EQ(main->MDIGetActive(), imageFrame);
    EXPECT_TRUE(imageFrame->IsZoomed()) << "the image stays maximised";
    EXPECT_EQ(MaximizedMdiChild(*menuBar), nullptr) << "the other window still covers the image";

    // A click on the image, active but covered, brings it to the front, and the buttons with it.
    QWidget* imageWidget = quarnet::afx::detail::WidgetOf(imageFrame->m_hWnd);
    ASSERT_NE(imageWidget, nullptr);
    QTest::mouseClick(imageWidget, Qt::LeftButton, {}, QPoint(100, 60));
    quarnet::afx::PumpPending();
    EXPECT_EQ(::GetWindow(main->m_hWndMDIClient, GW_CHILD), imageFrame->m_hWnd) << "raised";
    EXPECT_TRUE(imageFrame->IsZoomed());
    EXPECT_EQ(MaximizedMdiChild(*menuBar), imageFrame->m_hWnd);
    EXPECT_GT(buttonsInk(), 2) << "the three buttons, painted over the bar's background";
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    if (QWidget* frameWidget = quarnet::afx::detail::WidgetOf(main->m_hWnd))
        frameWidget->grab().save(QString(QUARNET_GALLERY_DIR) + "/mdi-maximised-child-buttons.png", "PNG");

    // Restore acts on the active child; maximised again, the close button closes it, and the window that
    // becomes active takes the maximised state.
    const HWND imageWnd = imageFrame->m_hWnd;
    ClickMaximisedChildButton(*menuBar, quarnet::xtp::detail::kMdiRestore);
    EXPECT_FALSE(imageFrame->IsZoomed());
    EXPECT_EQ(MaximizedMdiChild(*menuBar), nullptr);
    EXPECT_EQ(quarnet::xtp::detail::MdiButtonAt(*menuBar,
                                                CRect(quarnet::xtp::detail::MdiButtonRect(*menuBar, 2)).CenterPoint()),
              -1)
        << "no maximised child, no buttons";
    imageFrame->ShowWindow(SW_MAXIMIZE);
    ClickMaximisedChildButton(*menuBar, quarnet::xtp::detail::kMdiClose);
    EXPECT_FALSE(::IsWindow(imageWnd)) << "the close button closed the image";
    EXPECT_EQ(main->MDIGetActive(), otherFrame);
    EXPECT_TRUE(otherFrame->IsZoomed());
    EXPECT_EQ(MaximizedMdiChild(*menuBar), otherFrame->m_hWnd);

    CloseCaptionedMdiMain(app, main);
}

// Minimise on a child goes to its icon place along the bottom of the workspace, where a click brings it back
// as it was. A photo minimised over a maximised image: its icon covers the image, so the menu bar shows no
// buttons, and the image stays maximised and active. The maximised image minimised from the menu bar comes
// back maximised; a restored child minimised takes the next place along the bottom.
TEST(XtpMdiFrame, MinimisedChildrenStandAtTheirIconPlacesAndAClickBringsThemBack)
{
    quarnet::test::ScopedQuarnetRoot root;
    CWinApp app("XtpMdiMin");
    CMultiDocTemplate* tmpl = nullptr;
    ToolkitMain* main = ShowCaptionedMdiMain(app, tmpl);
    ASSERT_NE(main, nullptr);
    CXTPMenuBar* menuBar = main->GetCommandBars()->GetMenuBar();
    ASSERT_NE(menuBar, nullptr);
    QWidget* mainWidget = quarnet::afx::detail::WidgetOf(main->m_hWnd);
    ASSERT_NE(mainWidget, nullptr);
    using quarnet::xtp::detail::MaximizedMdiChild;
    const auto buttonsInk = [&] { return quarnet::test::MdiButtonsInk(*main, *menuBar); };
    const auto clickAt = [](HWND window, QPoint at) {
        ASSERT_TRUE(quarnet::test::ClickWindowAt(window, {at.x(), at.y()}));
    };
    CRect workspace;
    ::GetClientRect(main->m_hWndMDIClient, &workspace);
    const int iconWidth = GetSystemMetrics(SM_CXMINIMIZED), iconHeight = GetSystemMetrics(SM_CYMINIMIZED);
    const auto iconPlace = [&](int slot)
    { return CRect(slot * iconWidth, workspace.bottom - iconHeight, (slot + 1) * iconWidth, workspace.bottom); };
    // What the main window shows at a child's place is that child's own picture: nothing covers it.
    const auto inFront = [&](CFrameWnd* frame)
    {
        const QImage whole = mainWidget->grab().toImage();
        const QImage own = quarnet::afx::detail::WidgetOf(frame->m_hWnd)->grab().toImage();
        CRect r;
        frame->GetWindowRect(&r);
        main->ScreenToClient(&r);
        int differ = 0;
        for (int y = 0; y < own.height(); y += 3)
            for (int x = 0; x < own.width(); x += 3)
                differ += whole.pixel(r.left + x, r.top + y) != own.pixel(x, y) ? 1 : 0;
        return differ == 0;
    };

    CDocument* image = tmpl->OpenDocumentFile(nullptr);
    CDocument* photo = tmpl->OpenDocumentFile(nullptr);
    ASSERT_TRUE(image && photo);
    CFrameWnd* imageFrame = FrameOf(image);
    CFrameWnd* photoFrame = FrameOf(photo);
    main->MDIActivate(imageFrame);
    imageFrame->ShowWindow(SW_MAXIMIZE);
    for (CFrameWnd* frame : {imageFrame, photoFrame})
        frame->ModifyStyle(0, WS_CAPTION, SWP_FRAMECHANGED);
    // The photo over the maximised image, shown without activation.
    if (photoFrame->IsZoomed())
        photoFrame->ShowWindow(SW_RESTORE);
    photoFrame->MoveWindow(40, 30, 300, 220);
    ::SetWindowPos(photoFrame->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    quarnet::afx::PumpPending();
    ASSERT_EQ(main->MDIGetActive(), imageFrame);
    ASSERT_TRUE(imageFrame->IsZoomed());
    EXPECT_EQ(buttonsInk(), 0);

    // The photo's own minimise button: it goes to the first icon place, above the image, which stays
    // maximised and active without buttons in the menu bar.
    CWnd& client = *CWnd::FromHandle(main->m_hWndMDIClient);
    const CRect photoPlace = RectIn(client, photoFrame->m_hWnd);
    const QPoint minimiseAt(photoPlace.Width() - 4 - CaptionChild::kCloseSize * 3 / 2, 10);
    clickAt(photoFrame->m_hWnd, minimiseAt);
    ASSERT_TRUE(photoFrame->IsIconic());
    EXPECT_EQ(iconPlace(0), RectIn(client, photoFrame->m_hWnd));
    EXPECT_EQ(::GetWindow(main->m_hWndMDIClient, GW_CHILD), photoFrame->m_hWnd) << "the icon stays in front";
    EXPECT_TRUE(inFront(photoFrame)) << "the icon is drawn over the image";
    EXPECT_EQ(main->MDIGetActive(), imageFrame);
    EXPECT_TRUE(imageFrame->IsZoomed());
    EXPECT_EQ(MaximizedMdiChild(*menuBar), nullptr) << "the icon covers the image";
    EXPECT_EQ(buttonsInk(), 0) << "no buttons while the icon covers the image";

    // A click on the icon brings the photo back where it was, over the maximised image.
    clickAt(photoFrame->m_hWnd, QPoint(20, iconHeight / 2));
    EXPECT_FALSE(photoFrame->IsIconic());
    EXPECT_EQ(photoPlace, RectIn(client, photoFrame->m_hWnd));
    EXPECT_TRUE(inFront(photoFrame));
    EXPECT_EQ(main->MDIGetActive(), imageFrame);
    EXPECT_TRUE(imageFrame->IsZoomed()) << "the image keeps its maximised state";
    EXPECT_EQ(buttonsInk(), 0);

    // The image brought to the front, minimised by the menu bar's button: its icon takes the first place and
    // the buttons go; a click on it brings it back maximised, with the buttons.
    QTest::mouseClick(quarnet::afx::detail::WidgetOf(imageFrame->m_hWnd), Qt::LeftButton, {}, QPoint(400, 300));
    quarnet::afx::PumpPending();
    ASSERT_GT(buttonsInk(), 2);
    ClickMaximisedChildButton(*menuBar, quarnet::xtp::detail::kMdiMinimize);
    ASSERT_TRUE(imageFrame->IsIconic());
    EXPECT_FALSE(imageFrame->IsZoomed());
    EXPECT_EQ(iconPlace(0), RectIn(client, imageFrame->m_hWnd));
    EXPECT_TRUE(inFront(imageFrame));
    EXPECT_EQ(buttonsInk(), 0) << "nothing maximised on show";

    // The photo, a restored child, minimised too: the next place along the bottom.
    clickAt(photoFrame->m_hWnd, minimiseAt);
    ASSERT_TRUE(photoFrame->IsIconic());
    EXPECT_EQ(iconPlace(1), RectIn(client, photoFrame->m_hWnd));
    EXPECT_TRUE(inFront(photoFrame));
    EXPECT_TRUE(inFront(imageFrame));
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    mainWidget->grab().save(QString(QUARNET_GALLERY_DIR) + "/mdi-minimised-children.png", "PNG");

    clickAt(imageFrame->m_hWnd, QPoint(20, iconHeight / 2));
    EXPECT_FALSE(imageFrame->IsIconic());
    EXPECT_TRUE(imageFrame->IsZoomed()) << "back as it went: maximised";
    EXPECT_EQ(main->MDIGetActive(), imageFrame);
    EXPECT_EQ(MaximizedMdiChild(*menuBar), imageFrame->m_hWnd);
    EXPECT_GT(buttonsInk(), 2);
    EXPECT_TRUE(photoFrame->IsIconic()) << "the other icon stays, behind the maximised image";

    CloseCaptionedMdiMain(app, main);
}
