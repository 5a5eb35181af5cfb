// The object-creating tools of the thermogram view, driven through the frame's tool commands and
// Qt's mouse and key events on the view.
#include "korvalis/document/AnaToolObject.h"
#include "korvalis/document/AnaToolSet.h"
#include "korvalis/document/ThermoCommandTarget.h"
#include "korvalis/document/ThermoFrame.h"

#include "afx/CmdTarget.h"
#include "afx/MDIFrameWnd.h"
#include "afx/MultiDocTemplate.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/CoordinateSystem.h"
#include "basalt/ScreenDPIInfo.h"
#include "korvalis/analysis/AnaBaseLineObj.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/analysis/AnaRulerObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/analysis/CProfCrossObj.h"
#include "korvalis/analysis/MeasureObj.h"
#include "korvalis/analysis/UndoHistory.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/document/tests/view/ViewMainFrame.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "testsupport/TempRoot.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QStyleHints>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace quarnet;
using quarnet::testing::GradientImage;

namespace
{
class ObjectToolApp : public CWinApp
{
public:
    ObjectToolApp() : CWinApp("AnaToolObjectTest") {}
};

// Keeps the messages it receives in order of arrival. A log starts empty, so a test creates it
// just before the step whose messages it wants to count.
class MessageLog : public AppMessageSubscriber
{
public:
    MessageLog() : AppMessageSubscriber(2) {}
    void OnAppMessage(const AppMessage& m) override { sent.push_back(m); }
    // A negative param and a null data each match anything. Count(ObjectAdded) counts every such
    // message, while Count(ObjectAdded, 0, line) counts only those with param 0 that carry this
    // very object, compared by address.
    int Count(int code, int param = -1, const void* data = nullptr) const
    {
        int n = 0;
        for (const AppMessage& s : sent)
            n += s.code == code && (param < 0 || s.param == param) && (!data || s.data == data);
        return n;
    }
    std::vector<AppMessage> sent;
};

struct CommandState : CCmdUI
{
    explicit CommandState(UINT id) { m_nID = id; }
};

// A thermogram frame whose view shows a 160 × 120 image at 200 %, scrolled to its top left.
struct ObjectToolFrame : test::ViewTestApp<ObjectToolApp>, test::ViewMainFrame
{
    // labels: whether the label defaults ask for a label on every new object.
    explicit ObjectToolFrame(bool labels = false) : test::ViewMainFrame(app)
    {
        // Written on every construction, so a test does not depend on the show setting that an
        // earlier one left behind. The other label defaults are kept as they were loaded.
        LabelAppearance defaults = GetLabelDefaults();
        defaults.show = labels;
        SaveLabelDefaults(defaults);
        // ASSERT_* cannot be used in a constructor; without a document the rest of the setup is
        // skipped, and each test checks f.doc first.
        if (!doc)
            return;
        frame->MoveWindow(0, 0, 600, 500);
        doc->ShowLiveImage(GradientImage::Make(160, 120), 1);
        afx::PumpPending();
        // Fitting to the window is turned off before the zoom is set, so that the view keeps the
        // fixed 200 %. An image pixel is then 2 view pixels wide, and the whole image 320 x 240.
        view->SetFitToWindow(false);
        doc->GetDisplay().SetZoomPercent(200);
        afx::PumpPending();
        view->ScrollToPosition(CPoint(0, 0));
        view->SetFocus();
        afx::PumpPending();
    }

    AnaToolSet& Tools() { return frame->GetToolSet(); }
    AnaTool* Current() { return Tools().GetCurrentTool(); }
    // Gives 0 when no tool is current, so a comparison with a tool's id fails instead of reading
    // through null.
    UINT CurrentKind() { return Current() ? Current()->GetKind() : 0; }
    void Command(UINT id)
    {
        frame->SendMessage(WM_COMMAND, id, 0);
        afx::PumpPending();
    }
    AnalysisObjects* Objects() { return doc->GetAnalysisObjects(); }
    UndoHistory* Undo() { return doc->GetUndoHistory(); }
    std::vector<AnaObject*> OfType(int type)
    {
        std::vector<AnaObject*> found;
        Objects()->CollectObjects(found, [type](const AnaObject* o) { return o->GetType() == type; });
        return found;
    }
    QWidget* Widget() const { return afx::detail::WidgetOf(view->m_hWnd); }
    // The client point at the centre of an image pixel.
    QPoint At(int x, int y) const
    {
        CPoint p;
        doc->ImageToViewPoint(p, CPoint(x, y));
        // ImageToViewPoint gives the pixel's corner. Half the zoom factor, 1 at 200 %, moves the
        // point into the pixel, so that rounding on the way back does not land on its neighbour.
        const double zoom = doc->GetDisplay().GetZoomFactor();
        POINT client{p.x + static_cast<int>(zoom / 2), p.y + static_cast<int>(zoom / 2)};
        view->ViewToClient(client);
        return QPoint(client.x, client.y);
    }
    void Press(QPoint p, Qt::MouseButton button = Qt::LeftButton)
    {
        // Pending messages are pumped after each event, so the tool's reaction is complete before
        // the test looks at it or sends the next event.
        QTest::mousePress(Widget(), button, {}, p);
        afx::PumpPending();
    }
    void MoveTo(QPoint p)
    {
        QTest::mouseMove(Widget(), p);
        afx::PumpPending();
    }
    void Release(QPoint p, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(Widget(), button, {}, p);
        afx::PumpPending();
    }
    void Click(QPoint p)
    {
        Press(p);
        Release(p);
        // Far enough apart in time that two clicks are never one double click.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);
    }
    void Drag(QPoint from, QPoint to)
    {
        // Goes through the halfway point, so the tool sees an intermediate position as well as the
        // last one. Unlike Click, it does not wait out the double-click interval afterwards.
        Press(from);
        MoveTo(QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
        MoveTo(to);
        Release(to);
    }
    void Key(Qt::Key key)
    {
        QTest::keyClick(Widget(), key);
        afx::PumpPending();
    }
};

// Returns a copy of the points, or an empty vector for null and for objects that are no
// AnaBaseLineObj. Callers therefore assert the size before they index.
std::vector<POINT> PointsOf(AnaObject* object)
{
    auto* line = dynamic_cast<AnaBaseLineObj*>(object);
    return line ? line->GetPoints() : std::vector<POINT>();
}

bool Same(const POINT& a, const POINT& b)
{
    return a.x == b.x && a.y == b.y;
}
} // namespace

TEST(AnaToolObject, ToolSetMakesEachToolForItsObjectType)
{
    AnaToolSet set;
    const struct
    {
        UINT kind;
        int type;
    } cases[] = {{33517, e_ClipRect},
                 {33518, e_Point},
                 {33, 4},
                 {30, 3},
                 {31, 5},
                 {32, 6},
                 {34, e_ProfCross},
                 {41, e_HistPolygon},
                 {38, e_HistRect},
                 {39, e_HistEllipse},
                 {40, e_HistCircle},
                 {43, e_Ruler},
                 {44, e_RulerHorizontal},
                 {45, e_RulerVertical},
                 {46, e_MeasureLine},
                 {47, e_MeasureAngle},
                 {222, e_DrawArrow},
                 {225, e_DrawRect},
                 {226, e_DrawEllipse},
                 {228, e_DrawText}};
    for (const auto& c : cases)
    {
        // The cast gives null both for an unknown id and for a tool that creates no objects, so
        // one check covers the two cases.
        auto* tool = dynamic_cast<AnaToolObject*>(set.FindTool(c.kind));
        ASSERT_NE(nullptr, tool) << c.kind;
        EXPECT_EQ(c.type, tool->GetObjectType()) << c.kind;
    }
    // Tools 41 and 47 report mode 4 and take a further point with a later press; 38 reports 3 and
    // is done after one drag. The casts need no null check, as the loop has already asserted all
    // three tools.
    EXPECT_EQ(4, dynamic_cast<AnaToolPolyline*>(set.FindTool(41))->GetPointMode());
    EXPECT_EQ(3, dynamic_cast<AnaToolPolyline*>(set.FindTool(38))->GetPointMode());
    EXPECT_EQ(4, dynamic_cast<AnaToolPolyline*>(set.FindTool(47))->GetPointMode());
}

TEST(AnaToolObject, TwoClicksMakeAFreeLineAndAPressOutsideTheImageMakesNone)
{
    ObjectToolFrame f;
    ASSERT_NE(nullptr, f.doc);
    f.Command(30);
    ASSERT_EQ(30u, f.CurrentKind());
    auto* tool = dynamic_cast<AnaToolPolyline*>(f.Current());
    ASSERT_NE(nullptr, tool);

    // Below the image: nothing is made.
    f.Click(f.At(20, 130));
    // The image's last row is 119, so row 130 is off it. The tool stays current, and the next
    // click, inside the image, starts a line.
    EXPECT_EQ(0, f.Objects()->GetCount());

    MessageLog log;
    f.Click(f.At(10, 20));
    ASSERT_EQ(1, f.Objects()->GetCount());
    AnaObject* line = f.Objects()->GetAt(0);
    EXPECT_EQ(line, tool->GetObject()) << "a click leaves the line waiting for its end";
    // The unfinished line is already in the collection but does not count as added: the undo step
    // and the ObjectAdded message come only when its end is set.
    EXPECT_EQ(0, f.Undo()->GetUndoCount());
    EXPECT_EQ(0, log.Count(AppMsg::ObjectAdded));

    f.Click(f.At(60, 40));
    const std::vector<POINT> points = PointsOf(line);
    // The first click leaves the start point in twice, and the second click appends the end:
    // (10,20), (10,20), (60,40). The drag further down gives just two points.
    ASSERT_EQ(3u, points.size());
    EXPECT_TRUE(Same(points[0], points[1]));
    EXPECT_TRUE(Same(POINT{10, 20}, points[0]));
    EXPECT_TRUE(Same(POINT{60, 40}, points[2]));
    EXPECT_EQ(e_ProfLine, line->GetType());
    EXPECT_EQ(nullptr, tool->GetObject()) << "a two-point line is done at its release";
    EXPECT_EQ(1, log.Count(AppMsg::ObjectAdded, 0, line));
    EXPECT_EQ(1, f.Undo()->GetUndoCount());
    EXPECT_EQ(line, f.Objects()->GetActiveObject());

    // A drag makes the next one at once.
    f.Drag(f.At(100, 100), f.At(140, 60));
    ASSERT_EQ(2, f.Objects()->GetCount());
    // Both lines have the same type, so this relies on the collection listing the newer one last.
    const std::vector<POINT> dragged = PointsOf(f.OfType(e_ProfLine).back());
    ASSERT_EQ(2u, dragged.size());
    EXPECT_TRUE(Same(POINT{100, 100}, dragged[0]));
    EXPECT_TRUE(Same(POINT{140, 60}, dragged[1]));
    EXPECT_EQ(2, f.Undo()->GetUndoCount());
}

TEST(AnaToolObject, HorizontalLineOnATurnedViewIsAVerticalProfile)
{
    ObjectToolFrame f;
    ASSERT_NE(nullptr, f.doc);
    f.Command(ID_THERMO_ROTATE_RIGHT);
    ASSERT_TRUE(f.doc->GetTransform()->IsAxisSwitch());
    f.Command(31);
    // Along the screen's x axis, which is the image's y axis now.
    const QPoint start = f.At(50, 20);
    // The drag moves 60 client pixels to the right, which is 30 image pixels at 200 %. On the
    // turned view they run along the image's y axis, so both end points share one x.
    f.Drag(start, start + QPoint(60, 0));
    const std::vector<AnaObject*> lines = f.OfType(e_ProfVertical);
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(f.OfType(e_ProfHorizontal).empty());
    const std::vector<POINT> points = PointsOf(lines[0]);
    ASSERT_EQ(2u, points.size());
    EXPECT_EQ(points[0].x, points[1].x);
}

TEST(AnaToolObject, EscapeRemovesOnlyAnObjectNotYetAdded)
{
    ObjectToolFrame f;
    ASSERT_NE(nullptr, f.doc);
    // A free line waiting for its end goes with Escape.
    f.Command(30);
    f.Click(f.At(10, 10));
    ASSERT_EQ(1, f.Objects()->GetCount());
    f.Key(Qt::Key_Escape);
    EXPECT_EQ(0, f.Objects()->GetCount());
    // Escape drops the unfinished object but leaves the tool current and ready for the next one.
    EXPECT_EQ(nullptr, dynamic_cast<AnaToolObject*>(f.Current())->GetObject());

    // An open polyline once added keeps its points; its further points are undo steps of their own.
    f.Command(33);
    // The pointer is kept to ask this tool again after the selection tool has taken over; it
    // relies on the tool set keeping the tool alive.
    auto* tool = dynamic_cast<AnaToolPolyline*>(f.Current());
    f.Drag(f.At(10, 10), f.At(40, 10));
    f.Click(f.At(40, 50));
    ASSERT_EQ(1, f.Objects()->GetCount());
    AnaObject* polyline = f.Objects()->GetAt(0);
    EXPECT_TRUE(tool->IsAdded());
    EXPECT_EQ(polyline, tool->GetObject());
    EXPECT_EQ(3u, PointsOf(polyline).size());
    // One step for the drag that added the polyline with two points, and one for the click that
    // appended the third.
    EXPECT_EQ(2, f.Undo()->GetUndoCount());
    f.Key(Qt::Key_Escape);
    ASSERT_EQ(1, f.Objects()->GetCount());
    EXPECT_EQ(3u, PointsOf(polyline).size());

    // The right button returns to the selection tool, which ends the polyline.
    f.Press(f.At(80, 80), Qt::RightButton);
    f.Release(f.At(80, 80), Qt::RightButton);
    // 42 is the selection tool. Changing to it makes the polyline tool let go of its object, which
    // stays in the collection.
    EXPECT_EQ(42u, f.CurrentKind());
    EXPECT_EQ(nullptr, tool->GetObject());
    EXPECT_EQ(1, f.Objects()->GetCount());

    // A click alone is degenerate: the tool change takes it away.
    f.Command(30);
    f.Click(f.At(70, 70));
    // The finished polyline and the new line that has only its start. Choosing tool 38 removes the
    // second one, which brings the count back to 1.
    ASSERT_EQ(2, f.Objects()->GetCount());
    f.Command(38);
    EXPECT_EQ(1, f.Objects()->GetCount());
}

TEST(AnaToolObject, SecondClipRectangleReplacesTheFirst)
{
    ObjectToolFrame f;
    ASSERT_NE(nullptr, f.doc);
    f.Command(33517);
    f.Drag(f.At(10, 10), f.At(50, 40));
    ASSERT_EQ(1u, f.OfType(e_ClipRect).size());
    f.Drag(f.At(60, 60), f.At(100, 90));
    const std::vector<AnaObject*> clips = f.OfType(e_ClipRect);
    ASSERT_EQ(1u, clips.size());
    // CRect's right and bottom are exclusive: the drag ends on pixel (100, 90), so the rectangle
    // ends at 101 and 91.
    EXPECT_EQ(CRect(60, 60, 101, 91), clips[0]->GetRect());
    EXPECT_EQ(0, f.Undo()->GetUndoCount()) << "the clip rectangle is no undo step";
}

TEST(AnaToolObject, SpotFollowsTheDragAndIsOneUndoStep)
{
    ObjectToolFrame f;
    ASSERT_NE(nullptr, f.doc);
    f.Command(33518);
    MessageLog log;
    f.Drag(f.At(20, 20), f.At(30, 25));
    ASSERT_EQ(1, f.Objects()->GetCount());
    auto* spot = dynamic_cast<AnaPointObj*>(f.Objects()->GetAt(0));
    ASSERT_NE(nullptr, spot);
    // The spot ends up where the button was released, not where it was pressed.
    EXPECT_EQ(CPoint(30, 25), spot->GetPosition());
    EXPECT_EQ(1, log.Count(AppMsg::ObjectAdded, 0, spot));
    // Means at least one change message. The exact number depends on how many moves the tool
    // reports, so it is left open.
    EXPECT_LE(1, log.Count(AppMsg::ObjectChanged, 0, spot));
    EXPECT_EQ(1, f.Undo()->GetUndoCount());
    // A single undo must take the spot away altogether, and not merely move it back to where the
    // drag began.
    f.Undo()->Undo();
    EXPECT_EQ(0, f.Objects()->GetCount());
}

TEST(AnaToolObject, CrossLineChangesReachItsTwoLines)
{
    ObjectToolFrame f;
    ASSERT_NE(nullptr, f.doc);
    f.Command(34);
    f.Drag(f.At(20, 20), f.At(40, 30));
    ASSERT_EQ(1, f.Objects()->GetCount());
    auto* cross = dynamic_cast<CProfCrossObj*>(f.Objects()->GetAt(0));
    ASSERT_NE(nullptr, cross);
    // The two lines cross at the point where the drag ended.
    EXPECT_EQ(CPoint(40, 30), cross->GetCrossPoint());
    EXPECT_EQ(1, f.Undo()->GetUndoCount());

    // Created after the drag, so the log holds only what follows from the message sent by hand
    // below.
    MessageLog log;
    f.doc->SendAppMessage(AppMsg::ObjectChanged, 1, cross);
    // The lines' messages, horizontal first, with the cross's code and param.
    std::vector<const void*> lines;
    for (const AppMessage& m : log.sent)
        if (m.code == AppMsg::ObjectChanged && m.param == 1 && m.data != cross)
            lines.push_back(m.data);
    // Compares addresses and order at once: a missing, doubled or swapped message makes the
    // vectors differ.
    EXPECT_EQ((std::vector<const void*>{&cross->GetHorizontalProfile(), &cross->GetVerticalProfile()}), lines);
}

TEST(AnaToolObject, MeasureLineEndsAtItsSecondPointAndTheAngleAtItsThirdClick)
{
    ObjectToolFrame f;
    ASSERT_NE(nullptr, f.doc);
    f.Command(46);
    auto* tool = dynamic_cast<AnaToolPolyline*>(f.Current());
    ASSERT_NE(nullptr, tool);
    f.Click(f.At(10, 10));
    EXPECT_NE(nullptr, tool->GetObject());
    f.Click(f.At(40, 50));
    EXPECT_EQ(nullptr, tool->GetObject());
    const std::vector<AnaObject*> lines = f.OfType(e_MeasureLine);
    ASSERT_EQ(1u, lines.size());
    // From (10,10) to (40,50) is 30 across and 40 down, so the length is the square root of 900 +
    // 1600, which is 50.
    EXPECT_DOUBLE_EQ(50.0, dynamic_cast<CMeasureLineObj*>(lines[0])->GetValue());

    // Clicks: apex, first arm, second arm; the angle is done only with the third.
    f.Command(47);
    tool = dynamic_cast<AnaToolPolyline*>(f.Current());
    f.Click(f.At(10, 80));
    f.Click(f.At(30, 80));
    ASSERT_NE(nullptr, tool->GetObject());
    auto* angle = dynamic_cast<CMeasureAngleObj*>(tool->GetObject());
    ASSERT_NE(nullptr, angle);
    // Apex and first arm only. The angle does not keep its start point twice, as the free line
    // does after two clicks.
    EXPECT_EQ(2, angle->GetPointCount());
    f.Click(f.At(10, 100));
    EXPECT_EQ(nullptr, tool->GetObject());
    // The angle can still be read after the tool has let go of it, because the collection holds
    // it.
    ASSERT_EQ(3, angle->GetPointCount());
    // The points are not stored in the order of the clicks: the second arm's end goes in front, so
    // the apex stands in the middle. Clicks at (10,80), (30,80), (10,100) give (10,100), (10,80),
    // (30,80), and the arms run straight down and straight right, 90 degrees apart.
    EXPECT_TRUE(Same(POINT{10, 100}, angle->GetPoints()[0]));
    EXPECT_TRUE(Same(POINT{10, 80}, angle->GetPoints()[1]));
    EXPECT_TRUE(Same(POINT{30, 80}, angle->GetPoints()[2]));
    EXPECT_NEAR(90.0, angle->GetAngle(), 1e-9);

    // A press dragged to the first arm's end, then a press for the second arm.
    f.Drag(f.At(60, 10), f.At(80, 10));
    // Tool 47 stayed current after the first angle, so this drag began a second one. It sets the
    // apex and the first arm together, and one more click completes the angle.
    auto* dragged = dynamic_cast<CMeasureAngleObj*>(tool->GetObject());
    ASSERT_NE(nullptr, dragged);
    f.Click(f.At(60, 30));
    EXPECT_EQ(nullptr, tool->GetObject());
    ASSERT_EQ(3, dragged->GetPointCount());
    EXPECT_TRUE(Same(POINT{60, 30}, dragged->GetPoints()[0]));
    EXPECT_TRUE(Same(POINT{60, 10}, dragged->GetPoints()[1]));
    EXPECT_TRUE(Same(POINT{80, 10}, dragged->GetPoints()[2]));
    EXPECT_NEAR(90.0, dragged->GetAngle(), 1e-9);
    EXPECT_EQ(2u, f.OfType(e_MeasureAngle).size());
}

TEST(AnaToolObject, ArrowGainsAPointPerPressAndBoxesDragTheirCorner)
{
    ObjectToolFrame f;
    ASSERT_NE(nullptr, f.doc);
    f.Command(222);
    f.Drag(f.At(10, 10), f.At(40, 10));
    f.Click(f.At(40, 40));
    // An arrow takes points without limit, so a change of tool is what ends it. The text tool
    // chosen here is also the one used next.
    f.Command(228);
    const std::vector<AnaObject*> arrows = f.OfType(e_DrawArrow);
    ASSERT_EQ(1u, arrows.size());
    EXPECT_EQ(3u, PointsOf(arrows[0]).size());

    f.Drag(f.At(50, 50), f.At(90, 70));
    const std::vector<AnaObject*> notes = f.OfType(e_DrawText);
    ASSERT_EQ(1u, notes.size());
    EXPECT_EQ(CRect(50, 50, 91, 71), notes[0]->GetRect());
    // A box is complete when its drag is released, so the tool holds no object any more.
    EXPECT_EQ(nullptr, dynamic_cast<AnaToolObject*>(f.Current())->GetObject());
}

TEST(AnaToolObject, RulersHandOverToTheNextToolAndCalibrateTheDocument)
{
    ObjectToolFrame f;
    ASSERT_NE(nullptr, f.doc);
    const CCoordinateSystem* system = f.doc->GetAnaObjectOwner()->GetCoordinateSystem();
    ASSERT_NE(nullptr, system);
    const auto state = [&](UINT id)
    {
        CommandState item(id);
        // The values are preset to show what the handler did: a check still at -1 was never set,
        // which differs from both 0 and 1. An item that no handler disables stays TRUE.
        item.m_bEnabled = TRUE;
        item.m_nCheck = -1;
        f.frame->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &item, nullptr);
        return std::pair<BOOL, int>(item.m_bEnabled, item.m_nCheck);
    };

    // A measure line of 30 pixels follows the calibration.
    auto* measure = new CMeasureLineObj(f.doc->GetAnaObjectOwner(), CRect(10, 100, 41, 101));
    f.Objects()->AddObject(measure);
    // The rectangle's right side, 41, is exclusive, so the line runs from pixel 10 to pixel 40, a
    // length of 30. Without calibration that is its value.
    ASSERT_DOUBLE_EQ(30.0, measure->GetValue());

    f.Command(44);
    EXPECT_EQ(std::make_pair(TRUE, 1), state(44));
    f.Drag(f.At(10, 10), f.At(60, 10));
    EXPECT_EQ(45u, f.CurrentKind()) << "the vertical ruler comes next";
    const std::vector<AnaObject*> horizontal = f.OfType(e_RulerHorizontal);
    ASSERT_EQ(1u, horizontal.size());
    auto* h = dynamic_cast<AnaRulerObj*>(horizontal[0]);
    // As long as it is the only ruler, it sets the scale for both axes.
    EXPECT_EQ(AnaRulerObj::roleBoth, h->GetAxisRole());
    // The drag covers x 10 to 60, 50 pixels for the ruler's value of 100. That makes 2 units a
    // pixel, so the 30-pixel line must read 60 although nobody touched it.
    EXPECT_TRUE(system->IsCalibrated());
    // 50 pixels stand for the ruler's 100.
    EXPECT_DOUBLE_EQ(60.0, measure->GetValue());
    EXPECT_EQ(std::make_pair(FALSE, 0), state(44)) << "one horizontal ruler at most";
    EXPECT_EQ(std::make_pair(TRUE, 1), state(45));

    f.Drag(f.At(100, 20), f.At(100, 80));
    EXPECT_EQ(46u, f.CurrentKind()) << "with two rulers the measure line comes next";
    const std::vector<AnaObject*> vertical = f.OfType(e_RulerVertical);
    ASSERT_EQ(1u, vertical.size());
    auto* v = dynamic_cast<AnaRulerObj*>(vertical[0]);
    // The second ruler changes the role of the first: each now calibrates just its own axis.
    EXPECT_EQ(AnaRulerObj::roleX, h->GetAxisRole());
    EXPECT_EQ(AnaRulerObj::roleY, v->GetAxisRole());
    // With both axes taken, none of the three ruler commands is on offer, not even the free ruler,
    // 43.
    for (const UINT id : {43u, 44u, 45u})
        EXPECT_EQ(std::make_pair(FALSE, 0), state(id)) << id;

    // Removing one leaves the other as the only axis; removing the last one goes back to pixels.
    f.Objects()->RemoveObject(v);
    EXPECT_EQ(AnaRulerObj::roleBoth, h->GetAxisRole());
    EXPECT_TRUE(system->IsCalibrated());
    f.Objects()->RemoveObject(h);
    EXPECT_FALSE(system->IsCalibrated());
    EXPECT_DOUBLE_EQ(30.0, measure->GetValue());
    // Enabled again because no ruler is left, and not checked because the measure line tool, 46,
    // is still current.
    EXPECT_EQ(std::make_pair(TRUE, 0), state(43));
}

TEST(AnaToolObject, ClickInTheHorizontalRulerToolSwitchesAndLeavesNoRuler)
{
    ObjectToolFrame f;
    ASSERT_NE(nullptr, f.doc);
    f.Command(44);
    f.Click(f.At(30, 30));
    // The release of a mere click also counts as the end of the ruler, so the tool moves on
    // although the ruler has no length.
    EXPECT_EQ(45u, f.CurrentKind());
    EXPECT_EQ(0, f.Objects()->GetCount()) << "the tool change takes the degenerate ruler away";
    EXPECT_FALSE(f.doc->GetAnaObjectOwner()->GetCoordinateSystem()->IsCalibrated());
}

TEST(AnaToolObject, AutomaticLabelComesWithTheSpotAndOneUndoTakesBoth)
{
    ObjectToolFrame f(true);
    ASSERT_NE(nullptr, f.doc);
    f.Command(33518);
    f.Drag(f.At(20, 20), f.At(25, 30));
    const std::vector<AnaObject*> spots = f.OfType(e_Point);
    const std::vector<AnaObject*> labels = f.OfType(e_Label);
    ASSERT_EQ(1u, spots.size());
    ASSERT_EQ(1u, labels.size());
    EXPECT_EQ(labels[0], f.Objects()->FindLabel(spots[0]));
    // The label is created along with the spot but does not take over as the active object.
    EXPECT_EQ(spots[0], f.Objects()->GetActiveObject());
    // Spot and label share one undo step, so undoing once empties the collection.
    EXPECT_EQ(1, f.Undo()->GetUndoCount());
    f.Undo()->Undo();
    EXPECT_EQ(0, f.Objects()->GetCount());
}

// Drawn or resized past an edge of the picture, a rectangle, ellipse or circle area stops at that edge, as
// a move does; a polygon's points stop there too. The picture is 160 x 120 pixels.
TEST(AnaToolObject, AnAreaDrawnOrResizedPastAnEdgeStopsAtIt)
{
    const struct
    {
        UINT tool;
        int type;
    } shapes[] = {{38, e_HistRect}, {39, e_HistEllipse}, {40, e_HistCircle}};
    // Each edge: the pixel a drawing starts from, the pixel far past the edge the mouse ends at, and the
    // handle (as the view shows it) that a resize drags across that edge, with the way it goes.
    const struct
    {
        const char* edge;
        // from lies inside the picture, while past is about 25 pixels beyond one edge only. The
        // other coordinate stays inside, so clamping must change just one side.
        CPoint from, past;
        int handle;
        // In client pixels: 200 are 100 image pixels at 200 %, more than the 30 or 40 between the
        // test area and any edge of the picture.
        QPoint away;
    } edges[] = {{"left", {20, 60}, {-25, 70}, 6, {-200, 0}},
                 {"top", {80, 15}, {90, -25}, 8, {0, -200}},
                 {"right", {140, 60}, {185, 70}, 3, {200, 0}},
                 {"bottom", {80, 105}, {90, 145}, 1, {0, 200}}};
    const CRect image(0, 0, 160, 120);
    // The pixels an area covers, from the two corner pixels its shape is kept as.
    const auto covered = [](AnaObject* area)
    {
        // Both corners are pixels the area includes, so 1 is added to get CRect's exclusive right
        // and bottom: (0,60) and (20,70) give (0, 60, 21, 71). Any other number of points gives an
        // empty rectangle, which fails the comparison.
        const std::vector<POINT> corners = PointsOf(area);
        return corners.size() == 2 ? CRect(corners[0].x, corners[0].y, corners[1].x + 1, corners[1].y + 1) : CRect();
    };
    ObjectToolFrame f;
    ASSERT_NE(nullptr, f.doc);
    for (const auto& shape : shapes)
        for (const auto& edge : edges)
        {
            // Names the edge and the type in a failure message, as the same checks run for twelve
            // combinations.
            SCOPED_TRACE(std::string(edge.edge) + " " + std::to_string(shape.type));
            // Drawn from inside to far past the edge: it ends at the edge.
            f.Command(shape.tool);
            f.Drag(f.At(edge.from.x, edge.from.y), f.At(edge.past.x, edge.past.y));
            std::vector<AnaObject*> drawn = f.OfType(shape.type);
            ASSERT_EQ(1u, drawn.size());
            CRect expected(std::min(edge.from.x, edge.past.x), std::min(edge.from.y, edge.past.y),
                           std::max(edge.from.x, edge.past.x) + 1, std::max(edge.from.y, edge.past.y) + 1);
            // For the left edge, (20,60) to (-25,70) spans (-25, 60, 21, 71); cutting it with the
            // picture leaves (0, 60, 21, 71).
            expected.IntersectRect(expected, image);
            EXPECT_EQ(expected, covered(drawn[0])) << "drawn";
            // Removed so that the next round with this type again finds exactly one area.
            f.Objects()->RemoveObjects({drawn[0]}, true);

            // An area in the middle, its edge's handle dragged far past the picture's edge: the edge stops
            // at the picture's, the other edges stay.
            auto* area = new AnaHistObj(f.doc->GetAnaObjectOwner(), -1, shape.type, CRect(40, 30, 120, 90));
            f.Objects()->AddObject(area);
            // The selection tool has to be current and the area active, so that the press on the
            // handle resizes it and draws nothing new.
            f.Command(42);
            f.Objects()->SetActiveObject(area, true);
            POINT handle = area->GetHandlePoint(edge.handle);
            // The handle is given in view coordinates, while the mouse events need client
            // coordinates.
            f.view->ViewToClient(handle);
            f.Drag(QPoint(handle.x, handle.y), QPoint(handle.x, handle.y) + edge.away);
            // Starts from the area as created and changes only the dragged side, so a shift of the
            // whole area or a moved opposite side shows up as a difference.
            CRect resized(40, 30, 120, 90);
            if (edge.away.x() < 0)
                resized.left = 0;
            if (edge.away.x() > 0)
                resized.right = 160;
            if (edge.away.y() < 0)
                resized.top = 0;
            if (edge.away.y() > 0)
                resized.bottom = 120;
            EXPECT_EQ(resized, covered(area)) << "resized";
            f.Objects()->RemoveObjects({area}, true);
        }

    // A polygon drawn with its second point and a later one far past two edges: both stop at them.
    f.Command(41);
    f.Drag(f.At(100, 60), f.At(190, 70));
    // A later point may be pressed outside the picture, unlike the first press of an object, which
    // makes nothing there.
    f.Click(f.At(120, 150));
    f.Press(f.At(80, 80), Qt::RightButton);
    f.Release(f.At(80, 80), Qt::RightButton);
    const std::vector<AnaObject*> polygons = f.OfType(e_HistPolygon);
    ASSERT_EQ(1u, polygons.size());
    const std::vector<POINT> points = PointsOf(polygons[0]);
    // Each coordinate is limited on its own: (190,70) becomes (159,70) and (120,150) becomes
    // (120,119), the last column and the last row.
    ASSERT_EQ(3u, points.size());
    EXPECT_TRUE(Same(POINT{100, 60}, points[0]));
    EXPECT_TRUE(Same(POINT{159, 70}, points[1]));
    EXPECT_TRUE(Same(POINT{120, 119}, points[2]));
}

// The label of an area drawn at the bottom edge of the picture, whose place under the area lies outside
// it, stands above the area, whole inside the picture, and the view draws it there.
TEST(AnaToolObject, TheLabelOfAnAreaAtTheBottomEdgeStandsAboveItInsideThePicture)
{
    LabelAppearance look = GetLabelDefaults();
    const LabelAppearance before = look;
    look.fillColor = 0xFFFF00FF; // opaque magenta, a colour of its own
    // Has to come before the frame is made: its constructor loads the defaults, changes only show
    // and saves them again, so the fill colour set here survives.
    SaveLabelDefaults(look);
    {
        ObjectToolFrame f(true);
        ASSERT_NE(nullptr, f.doc);
        f.Command(38);
        // The area covers rows 96 to 118, which leaves one image row, 2 view pixels, beneath it.
        // That is too little for a label.
        f.Drag(f.At(50, 96), f.At(110, 118));
        const std::vector<AnaObject*> areas = f.OfType(e_HistRect);
        const std::vector<AnaObject*> labels = f.OfType(e_Label);
        ASSERT_EQ(1u, areas.size());
        ASSERT_EQ(1u, labels.size());
        auto* label = dynamic_cast<AnaLabelObj*>(labels[0]);
        ASSERT_NE(nullptr, label);
        // The picture and the area in view pixels.
        CRect picture;
        f.doc->ImageToViewRect(picture, CRect(0, 0, 160, 120));
        CRect area;
        f.doc->ImageToViewRect(area, areas[0]->GetRect());
        const CRect box = label->GetBoxRect();
        EXPECT_GE(box.left, picture.left);
        EXPECT_GE(box.top, picture.top);
        EXPECT_LE(box.right, picture.right);
        EXPECT_LE(box.bottom, picture.bottom);
        // The bottom is exclusive, so equality means that the box touches the area without
        // covering any of it.
        EXPECT_LE(box.bottom, area.top) << "above the area";

        // On screen: the box's fill is drawn, all of it inside the picture.
        f.view->Invalidate();
        ::UpdateWindow(f.view->m_hWnd);
        afx::PumpPending();
        const QImage shown = f.Widget()->grab().toImage();
        // The grabbed image is in client pixels and the picture rectangle in view pixels. Where
        // the view's (0, 0) falls in the client area is the offset between them.
        POINT origin{0, 0};
        f.view->ViewToClient(origin);
        int inside = 0, outside = 0;
        // The alpha byte is masked off before the comparison with magenta, and each match is
        // counted on one side of the picture's border.
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if ((shown.pixel(x, y) & 0xFFFFFF) == 0xFF00FF)
                    (picture.PtInRect(CPoint(x - origin.x, y - origin.y)) ? inside : outside) += 1;
        // Half the box is enough, since the label's text covers part of the fill.
        EXPECT_GT(inside, box.Width() * box.Height() / 2) << "the label is drawn";
        EXPECT_EQ(0, outside);
    }
    // Puts back the fill colour, and also the show setting that the frame's constructor saved. The
    // frame has gone out of scope by then.
    SaveLabelDefaults(before);
}
