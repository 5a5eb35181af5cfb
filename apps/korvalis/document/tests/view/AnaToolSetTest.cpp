// The tool set, the frame's tool and group commands and the view's hand-over of messages to the
// current tool, driven through the frame's commands and Qt's input events on the view.
#include "korvalis/document/AnaToolSet.h"
#include "korvalis/document/AnaToolDelta.h"
#include "korvalis/document/AnaToolObject.h"
#include "korvalis/document/AnaToolZoom.h"
#include "korvalis/document/ThermoFrame.h"

#include "afx/MDIFrameWnd.h"
#include "afx/MultiDocTemplate.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/ScreenDPIInfo.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ViewTransform.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/document/tests/view/ViewMainFrame.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "testsupport/TempRoot.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"
#include "xtp/StatusBar.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <vector>

using namespace quarnet;
using quarnet::testing::GradientImage;

namespace
{
class ToolTestApp : public CWinApp
{
public:
    ToolTestApp() : CWinApp("AnaToolSetTest") {}
};

// A thermogram frame with its view showing a 320 × 240 image.
struct ToolFrame : test::ViewTestApp<ToolTestApp>, test::ViewMainFrame
{
    ToolFrame() : test::ViewMainFrame(app)
    {
        if (doc)
            doc->ShowLiveImage(GradientImage::Make(320, 240), 1);
        afx::PumpPending();
    }

    AnaToolSet& Tools() { return frame->GetToolSet(); }
    UINT CurrentKind() { return Tools().GetCurrentTool() ? Tools().GetCurrentTool()->GetKind() : 0; }
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
    CXTPControl* Button(UINT group)
    {
        CXTPToolBar* bar = frame->GetCommandBars()->GetToolBar(ThermoFrame::kAnalysisBarId);
        return bar ? bar->GetControls()->FindControl(static_cast<int>(group)) : nullptr;
    }
    QWidget* Widget() const { return afx::detail::WidgetOf(view->m_hWnd); }
    // The view at a fixed zoom, scrolled to its top left, without fitting itself to the window.
    void SetZoom(int percent)
    {
        view->SetFitToWindow(false);
        doc->GetDisplay().SetZoomPercent(percent);
        afx::PumpPending();
        view->ScrollToPosition(CPoint(0, 0));
    }
};

struct CommandState : CCmdUI
{
    explicit CommandState(UINT id) { m_nID = id; }
};
} // namespace

TEST(AnaToolSet, ToolsAndGroupsFollowTheTables)
{
    AnaToolSet set;
    std::vector<UINT> kinds;
    for (const auto& tool : set.GetTools())
        kinds.push_back(tool->GetKind());
    const std::vector<UINT> expected{42, 33515, 33516, 33517, 33518, 33, 30, 31,  32,  34,  41, 38,
                                     39, 40,    43,    44,    45,    46, 47, 222, 225, 226, 228};
    EXPECT_EQ(expected, kinds);
    EXPECT_NE(nullptr, dynamic_cast<AnaToolDelta*>(set.FindTool(33515)));
    EXPECT_NE(nullptr, dynamic_cast<AnaToolZoom*>(set.FindTool(33516)));
    EXPECT_NE(nullptr, dynamic_cast<AnaToolPolyline*>(set.FindTool(30)));
    EXPECT_EQ(nullptr, dynamic_cast<AnaToolPolyline*>(set.FindTool(34))) << "the cross line is no line tool";
    EXPECT_EQ(42u, set.GetCurrentTool()->GetKind());

    const struct
    {
        UINT id;
        int menuIndex;
        UINT lastKind;
        std::vector<UINT> kinds;
    } groups[] = {
        {33509, 0, 42, {42, 33515, 33516, 33517}}, {33510, 1, 33518, {33518}},
        {33511, 2, 30, {30, 31, 32, 33, 34}},      {33512, 3, 38, {38, 39, 40, 41}},
        {33513, 4, 43, {43, 44, 45, 46, 47}},      {33514, 5, 222, {222, 225, 226, 228}},
    };
    ASSERT_EQ(std::size(groups), set.GetGroups().size());
    for (size_t i = 0; i < std::size(groups); ++i)
    {
        const AnaToolGroup& group = *set.GetGroups()[i];
        EXPECT_EQ(groups[i].id, group.GetCommandId());
        EXPECT_EQ(groups[i].menuIndex, group.GetMenuIndex());
        EXPECT_EQ(groups[i].lastKind, group.GetLastKind());
        EXPECT_EQ(&group, set.FindGroup(groups[i].id));
        for (UINT kind : groups[i].kinds)
            EXPECT_EQ(&group, set.FindGroupOfKind(kind)) << kind;
    }
    EXPECT_EQ(set.GetGroups()[0].get(), set.GetCurrentGroup());
    for (UINT unknown : {0u, 35u, 227u, 33468u})
    {
        EXPECT_EQ(nullptr, set.FindTool(unknown)) << unknown;
        EXPECT_EQ(nullptr, set.FindGroup(unknown)) << unknown;
        EXPECT_EQ(nullptr, set.FindGroupOfKind(unknown)) << unknown;
    }
}

TEST(AnaToolSet, SelectingAndActivating)
{
    AnaToolSet set;
    EXPECT_EQ(set.FindTool(31), set.SelectTool(31));
    AnaToolGroup* lines = set.FindGroup(33511);
    EXPECT_EQ(lines, set.GetCurrentGroup());
    EXPECT_EQ(31u, lines->GetLastKind());

    // A kind no tool has keeps the tool but leaves no group current; activating an unknown group
    // then does nothing.
    EXPECT_EQ(set.FindTool(31), set.SelectTool(35));
    EXPECT_EQ(nullptr, set.GetCurrentGroup());
    set.ActivateGroup(33468);
    EXPECT_EQ(31u, set.GetCurrentTool()->GetKind());
    EXPECT_EQ(nullptr, set.GetCurrentGroup());

    // A group brings back its last kind; an unknown id re-selects the current group's.
    set.SelectTool(39);
    set.ActivateGroup(33511);
    EXPECT_EQ(31u, set.GetCurrentTool()->GetKind());
    set.SelectTool(42);
    set.SelectTool(33516);
    set.ActivateGroup(33468);
    EXPECT_EQ(33516u, set.GetCurrentTool()->GetKind());
    EXPECT_EQ(set.FindGroup(33509), set.GetCurrentGroup());
}

TEST(AnaToolSet, AToolWithoutAViewConsumesNothing)
{
    AnaToolZoom zoom;
    LRESULT result = 0;
    EXPECT_FALSE(zoom.OnWndMsg(WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), &result));
    EXPECT_FALSE(zoom.OnWndMsg(WM_CONTEXTMENU, 0, 0, &result));
    CommandState state(371);
    EXPECT_FALSE(zoom.OnCmdMsg(371, CN_UPDATE_COMMAND_UI, &state, nullptr));
}

TEST(ThermoFrameTools, GroupButtonsRememberTheirToolsAndReturnToSelection)
{
    ToolFrame f;
    ASSERT_NE(nullptr, f.doc);
    CXTPControl* select = f.Button(33509);
    CXTPControl* lines = f.Button(33511);
    ASSERT_NE(nullptr, select);
    ASSERT_NE(nullptr, lines);

    // A tool from the lines drop-down makes that group current and shows on its button.
    f.Command(32);
    EXPECT_EQ(32u, f.CurrentKind());
    EXPECT_EQ(f.Tools().FindGroup(33511), f.Tools().GetCurrentGroup());
    EXPECT_EQ(32, lines->GetIconId());
    // The current group's button returns to the selection tool; the lines button keeps its tool.
    f.Command(33511);
    EXPECT_EQ(42u, f.CurrentKind());
    EXPECT_EQ(f.Tools().FindGroup(33509), f.Tools().GetCurrentGroup());
    EXPECT_EQ(42, select->GetIconId());
    EXPECT_EQ(32, lines->GetIconId());
    // Pressing it later selects the same tool again.
    f.Command(33511);
    EXPECT_EQ(32u, f.CurrentKind());
    // The zoom tool from the select drop-down shows on the select button; that button then returns
    // to the selection tool itself.
    f.Command(33516);
    EXPECT_EQ(33516, select->GetIconId());
    f.Command(33509);
    EXPECT_EQ(42u, f.CurrentKind());
    EXPECT_EQ(42, select->GetIconId());
    // A tool asks the frame by kind.
    f.frame->SelectTool(225);
    EXPECT_EQ(225, f.Button(33514)->GetIconId());
}

TEST(ThermoFrameTools, CommandStatesOfToolsAndGroups)
{
    ToolFrame f;
    ASSERT_NE(nullptr, f.doc);
    f.Command(31);
    const struct
    {
        UINT id;
        BOOL enabled;
        int checked;
    } cases[] = {
        {31, TRUE, 1},    // the current tool
        {30, TRUE, 0},    // another tool of its group
        {42, TRUE, 0},    // a tool of another group
        {33511, TRUE, 1}, // the current group holding the current tool
        {33512, TRUE, 0}, // another group
    };
    for (const auto& c : cases)
    {
        CommandState state(c.id);
        state.m_bEnabled = FALSE;
        state.m_nCheck = -1;
        EXPECT_TRUE(f.frame->OnCmdMsg(c.id, CN_UPDATE_COMMAND_UI, &state, nullptr)) << c.id;
        EXPECT_EQ(c.enabled, state.m_bEnabled) << c.id;
        EXPECT_EQ(c.checked, state.m_nCheck) << c.id;
    }
}

TEST(ThermoFrameTools, OnImageProfilesReachLinesAndToolsAndLeaveTheLineGroup)
{
    ToolFrame f;
    ASSERT_NE(nullptr, f.doc);
    auto* profile = new AnaProfObj(f.doc->GetAnaObjectOwner(), 0, e_ProfLine, CRect(0, 0, 1, 1));
    profile->SetEndPoints(POINT{10, 10}, POINT{100, 50});
    f.doc->GetAnalysisObjects()->AddObject(profile);
    auto* profiles = dynamic_cast<AnaToolGroupProfile*>(f.Tools().FindGroup(33511));
    ASSERT_NE(nullptr, profiles);
    auto* freeLine = dynamic_cast<AnaToolPolyline*>(f.Tools().FindTool(30));
    ASSERT_NE(nullptr, freeLine);

    // On while the line group is current: back to the selection tool.
    f.Command(33);
    f.Command(33532);
    EXPECT_TRUE(profiles->GetOnImageProfiles());
    EXPECT_TRUE(freeLine->GetOnImageProfiles());
    EXPECT_TRUE(profile->GetShowOnImageProfile());
    EXPECT_EQ(42u, f.CurrentKind());
    CommandState state(33532);
    f.frame->OnCmdMsg(33532, CN_UPDATE_COMMAND_UI, &state, nullptr);
    EXPECT_EQ(1, state.m_nCheck);

    // Off changes no tool; on from another group presses the line group's button.
    f.Command(33532);
    EXPECT_FALSE(profiles->GetOnImageProfiles());
    EXPECT_FALSE(freeLine->GetOnImageProfiles());
    EXPECT_FALSE(profile->GetShowOnImageProfile());
    EXPECT_EQ(42u, f.CurrentKind());
    f.Command(33532);
    EXPECT_EQ(33u, f.CurrentKind());
}

TEST(ThermoViewTools, TheViewAttachesTheToolsAndTheCurrentToolSeesMessagesFirst)
{
    ToolFrame f;
    ASSERT_NE(nullptr, f.doc);
    for (const auto& tool : f.Tools().GetTools())
    {
        EXPECT_EQ(f.view, tool->GetView());
        EXPECT_EQ(f.doc, tool->GetThermoDocument());
        EXPECT_EQ(f.view->GetSafeHwnd(), tool->GetSafeHwnd());
    }
    EXPECT_EQ(f.view, CWnd::FromHandlePermanent(f.view->GetSafeHwnd())) << "the view keeps its window";

    // The zoom tool consumes the cursor message; the selection tool leaves an empty place to the view.
    f.Command(33516);
    EXPECT_EQ(f.Tools().GetCurrentTool(), f.view->GetCurrentTool());
    ::SetCursor(nullptr);
    f.view->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(f.view->GetSafeHwnd()),
                        MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_TRUE(f.Tools().GetCurrentTool()->IsHandled());
    EXPECT_NE(nullptr, ::GetCursor());
    // A mouse move goes on to the view, which shows the pixel under the mouse.
    f.SetZoom(100);
    QWidget* w = f.Widget();
    ASSERT_NE(nullptr, w);
    QTest::mouseMove(w, QPoint(20, 30));
    afx::PumpPending();
    EXPECT_FALSE(f.Tools().GetCurrentTool()->IsHandled());
    EXPECT_FALSE(f.frame->GetStatusBar()->GetPaneText(1).IsEmpty());
}

namespace
{
// The connection messages of the documents: (parameter, object).
class ConnectionLog : public AppMessageSubscriber
{
public:
    ConnectionLog() : AppMessageSubscriber(2) {}
    void OnAppMessage(const AppMessage& m) override
    {
        if (m.code == AppMsg::ObjectsConnected)
            connections.push_back({m.param, m.data});
    }
    std::vector<std::pair<int, void*>> connections;
};

// The client point of an image point.
QPoint ClientOf(ToolFrame& f, CPoint imagePoint)
{
    CPoint view;
    f.doc->ImageToViewPoint(view, imagePoint);
    POINT client = view;
    f.view->ViewToClient(client);
    return QPoint(client.x, client.y);
}

CPoint ImageUnder(ToolFrame& f, QPoint client)
{
    POINT view{client.x(), client.y()};
    f.view->ClientToView(view);
    CPoint image;
    f.doc->ViewToImagePoint(image, view);
    return image;
}

void SendWheel(QWidget* w, QPoint at, int delta)
{
    const QPointF local(at);
    QWheelEvent event(local, w->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &event);
    afx::PumpPending();
}
} // namespace

TEST(ThermoViewTools, TheWheelStaysWithTheToolAndKeysWithoutSelectionScrollTheView)
{
    ToolFrame f;
    ASSERT_NE(nullptr, f.doc);
    f.SetZoom(400);
    QWidget* w = f.Widget();
    ASSERT_NE(nullptr, w);
    w->setFocus();
    // A third of a notch: the tool keeps it (no zoom yet) and the view does not scroll by it.
    SendWheel(w, QPoint(100, 100), -40);
    EXPECT_EQ(CPoint(0, 0), f.view->GetScrollPosition());
    EXPECT_EQ(400, f.doc->GetDisplay().GetZoomPercent());
    // An arrow key with nothing selected is left to the view, which scrolls.
    QTest::keyClick(w, Qt::Key_Down);
    afx::PumpPending();
    EXPECT_GT(f.view->GetScrollPosition().y, 0);
}

TEST(AnaToolZoom, ClickZoomsInAroundThePointAndRightClickZoomsOut)
{
    ToolFrame f;
    ASSERT_NE(nullptr, f.doc);
    f.SetZoom(400);
    f.Command(AnaToolZoom::kKind);
    auto* zoom = dynamic_cast<AnaToolZoom*>(f.Tools().GetCurrentTool());
    ASSERT_NE(nullptr, zoom);
    QWidget* w = f.Widget();
    ASSERT_NE(nullptr, w);
    w->setFocus();

    const QPoint at(200, 160);
    const CPoint image = ImageUnder(f, at);
    const int larger = f.doc->GetDisplay().GetNextZoomLevel();
    ASSERT_GT(larger, 400);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
    afx::PumpPending();
    EXPECT_EQ(larger, zoom->GetTargetZoom());
    // The preview: the window's share at the larger zoom, centred on the point, inside the view.
    const CRect preview = zoom->GetPreviewRect(CPoint(at.x(), at.y()));
    CRect client;
    f.view->GetClientRect(&client);
    EXPECT_NEAR(client.Width() * 400.0 / larger, preview.Width(), 1);
    EXPECT_GE(preview.left, 0);
    EXPECT_GE(preview.top, 0);
    EXPECT_TRUE(f.view->IsSelecting());
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
    afx::PumpPending();
    EXPECT_FALSE(f.view->IsSelecting());
    EXPECT_EQ(larger, f.doc->GetDisplay().GetZoomPercent());
    EXPECT_FALSE(f.view->IsFitToWindow());
    EXPECT_EQ(0, zoom->GetTargetZoom());
    const CPoint after = ImageUnder(f, at);
    EXPECT_NEAR(image.x, after.x, 1);
    EXPECT_NEAR(image.y, after.y, 1);

    // The context menu is the zoom tool's to swallow: no menu.
    f.view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(f.view->GetSafeHwnd()), MAKELPARAM(300, 300));
    EXPECT_TRUE(zoom->IsHandled());
    // The right button zooms out around its point.
    const int smaller = f.doc->GetDisplay().GetPreviousZoomLevel();
    QTest::mouseClick(w, Qt::RightButton, Qt::NoModifier, at);
    afx::PumpPending();
    EXPECT_EQ(smaller, f.doc->GetDisplay().GetZoomPercent());
    EXPECT_EQ(zoom, f.Tools().GetCurrentTool());
    const CPoint back = ImageUnder(f, at);
    EXPECT_NEAR(image.x, back.x, 1);
    EXPECT_NEAR(image.y, back.y, 1);

    // Escape while pressed: no zoom at the release.
    const int before = f.doc->GetDisplay().GetZoomPercent();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
    afx::PumpPending();
    QTest::keyClick(w, Qt::Key_Escape);
    afx::PumpPending();
    EXPECT_EQ(0, zoom->GetTargetZoom());
    EXPECT_FALSE(f.view->IsSelecting());
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
    afx::PumpPending();
    EXPECT_EQ(before, f.doc->GetDisplay().GetZoomPercent());
}

TEST(AnaToolZoom, PreviewIsEmptyWhereTheWindowAtTheLargerZoomExceedsTheImage)
{
    ToolFrame f;
    ASSERT_NE(nullptr, f.doc);
    f.SetZoom(100); // the whole image shows with room to spare
    f.Command(AnaToolZoom::kKind);
    auto* zoom = dynamic_cast<AnaToolZoom*>(f.Tools().GetCurrentTool());
    ASSERT_NE(nullptr, zoom);
    QTest::mousePress(f.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    afx::PumpPending();
    EXPECT_GT(zoom->GetTargetZoom(), 100);
    EXPECT_TRUE(zoom->GetPreviewRect(CPoint(50, 50)).IsRectEmpty());
    QTest::mouseRelease(f.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    afx::PumpPending();
    EXPECT_EQ(zoom->GetTargetZoom(), 0);
}

TEST(AnaToolZoom, AtTheLargestZoomADragOnAHandleChangesNothing)
{
    ToolFrame f;
    ASSERT_NE(nullptr, f.doc);
    f.SetZoom(f.doc->GetDisplay().GetMaxZoomPercent());
    ASSERT_EQ(0, f.doc->GetDisplay().GetNextZoomLevel());
    auto* area = new AnaHistObj(f.doc->GetAnaObjectOwner(), 0, e_HistRect, CRect(4, 4, 12, 10));
    f.doc->GetAnalysisObjects()->AddObject(area);
    area->UpdateGeometry(f.doc->GetImageRect());
    f.doc->GetAnalysisObjects()->SetActiveObject(area);
    const CRect before = area->GetRect();
    const CPoint handle = area->GetHandlePoint(1);
    f.view->ScrollToPosition(CPoint(handle.x - 60, handle.y - 60));
    afx::PumpPending();
    POINT client = handle;
    f.view->ViewToClient(client);
    ASSERT_NE(0, area->HitTestHandle(handle, true));

    f.Command(AnaToolZoom::kKind);
    QWidget* w = f.Widget();
    const QPoint at(client.x, client.y);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
    afx::PumpPending();
    QTest::mouseMove(w, at + QPoint(40, 30));
    afx::PumpPending();
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at + QPoint(40, 30));
    afx::PumpPending();
    EXPECT_EQ(before, area->GetRect());
    EXPECT_EQ(f.doc->GetDisplay().GetMaxZoomPercent(), f.doc->GetDisplay().GetZoomPercent());
}

TEST(AnaToolDelta, DragConnectsTwoObjectsOnce)
{
    ToolFrame f;
    ASSERT_NE(nullptr, f.doc);
    f.SetZoom(200);
    AnalysisObjects* objects = f.doc->GetAnalysisObjects();
    auto* first = new AnaPointObj(f.doc->GetAnaObjectOwner(), 0, POINT{20, 20});
    auto* second = new AnaPointObj(f.doc->GetAnaObjectOwner(), 1, POINT{100, 60});
    for (AnaObject* spot : {static_cast<AnaObject*>(first), static_cast<AnaObject*>(second)})
    {
        objects->AddObject(spot);
        spot->UpdateGeometry(f.doc->GetImageRect());
    }
    f.doc->SetModifiedFlag(FALSE);
    f.Command(AnaToolDelta::kKind);
    auto* delta = dynamic_cast<AnaToolDelta*>(f.Tools().GetCurrentTool());
    ASSERT_NE(nullptr, delta);
    QWidget* w = f.Widget();
    ASSERT_NE(nullptr, w);
    ConnectionLog log;

    const QPoint from = ClientOf(f, CPoint(20, 20)) + QPoint(1, 0);
    const QPoint to = ClientOf(f, CPoint(100, 60));
    auto drag = [&](QPoint a, QPoint b)
    {
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, a);
        afx::PumpPending();
        QTest::mouseMove(w, b);
        afx::PumpPending();
    };
    drag(from, to);
    // The line starts at the first object's centre and follows the mouse.
    CPoint centre;
    f.doc->ImageToViewPoint(centre, first->GetCenter());
    EXPECT_EQ(centre, delta->GetStartPoint());
    POINT current{to.x(), to.y()};
    f.view->ClientToView(current);
    EXPECT_EQ(CPoint(current), delta->GetCurrentPoint());
    EXPECT_TRUE(f.view->IsSelecting());
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
    afx::PumpPending();
    EXPECT_FALSE(f.view->IsSelecting());
    EXPECT_TRUE(AreLinked(first, second));
    const std::vector<std::pair<int, void*>> expected{{0, first}, {1, second}};
    EXPECT_EQ(expected, log.connections);
    EXPECT_TRUE(f.doc->IsModified());

    // Not twice, in neither direction; a drag onto empty image connects nothing.
    f.doc->SetModifiedFlag(FALSE);
    drag(from, to);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
    drag(to, from);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, from);
    drag(from, ClientOf(f, CPoint(200, 200)));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, ClientOf(f, CPoint(200, 200)));
    afx::PumpPending();
    EXPECT_EQ(expected, log.connections);
    EXPECT_FALSE(f.doc->IsModified());

    // The context menu gives way to the selection tool and shows none.
    f.view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(f.view->GetSafeHwnd()), MAKELPARAM(300, 300));
    EXPECT_TRUE(delta->IsHandled());
    EXPECT_EQ(42u, f.CurrentKind());
}
