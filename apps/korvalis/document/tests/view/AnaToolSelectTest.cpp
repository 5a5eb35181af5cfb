// The selection tool on a thermogram view in a frame of its own, driven offscreen through Qt's own
// mouse, key and wheel events: click and rubber-band selection, moves with their messages and undo
// steps, Escape, the Ctrl-drag copy, arrow keys, panning, the wheel, the cursor and the value
// tooltip with its delay on the settable clock.
#include "korvalis/document/AnaToolSelect.h"

#include "afx/Cursor.h"
#include "afx/FrameWnd.h"
#include "afx/Messages.h"
#include "afx/PaintDC.h"
#include "afx/Resource.h"
#include "afx/SingleDocTemplate.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/WindowLayer.h"
#include "kalo_desk/DynamicEmissivity.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/document/AnaToolSet.h"
#include "korvalis/document/CorrectionTarget.h"
#include "korvalis/document/SelectionCommands.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/document/tests/view/ScopedObjectClass.h"
#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/DynamicEAByTemperature.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/KorvalisResources.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

using namespace quarnet;
using quarnet::testing::GradientImage;

namespace
{
constexpr UINT IDR_TOOL_TEST = 7341;

class ToolTestDoc : public ThermoDoc
{
    DECLARE_DYNCREATE(ToolTestDoc)
};
IMPLEMENT_DYNCREATE(ToolTestDoc, CDocument)

// A frame that gives its view a tool set, as the thermogram frame does.
class ToolTestFrame : public CFrameWnd, public IThermoViewFrame
{
    DECLARE_DYNCREATE(ToolTestFrame)
public:
    void ShowPixelInfo(ThermoDoc*, const CPoint&, bool) override {}
    void UpdatePixelInfoFromCursor(ThermoDoc*) override {}
    void PlaceInitially() override {}
    AnaToolSet* GetViewToolSet() override { return &tools; }
    AnaToolSet tools;
};
IMPLEMENT_DYNCREATE(ToolTestFrame, CFrameWnd)

class ToolTestApp : public CWinApp
{
public:
    ToolTestApp() : CWinApp("AnaToolSelectTest") {}
};

struct Sent
{
    int code;
    int param;
    void* data;
};

class MessageLog : public AppMessageSubscriber
{
public:
    MessageLog() : AppMessageSubscriber(2) {}
    void OnAppMessage(const AppMessage& m) override { sent.push_back({m.code, m.param, m.data}); }
    int Count(int code, int param = -1, void* data = nullptr) const
    {
        int n = 0;
        for (const Sent& s : sent)
            n += s.code == code && (param < 0 || s.param == param) && (!data || s.data == data);
        return n;
    }
    std::vector<Sent> sent;
};

// An object whose caption box is a fixed rectangle of the view.
class BoxObject : public AnaObject
{
public:
    BoxObject(AnaObjectOwner* owner, const CRect& viewBox)
        : AnaObject(owner, -1, e_HistRect, CRect(0, 0, 8, 8)), m_box(viewBox)
    {
    }
    CRect GetCaptionBox(CDC*) override { return m_box; }

private:
    CRect m_box;
};

// A spot that remembers the view points of its last move.
class RecordingSpot : public AnaPointObj
{
public:
    using AnaPointObj::AnaPointObj;
    bool Move(const CRect& start, const CPoint& from, const CPoint& to) override
    {
        lastStep = CSize(to.x - from.x, to.y - from.y);
        return AnaPointObj::Move(start, from, to);
    }
    CSize lastStep{0, 0};
};

// Labels, until their own class exists: an object that stands for the object its record names.
class TestLabel : public AnaLabelObj
{
public:
    TestLabel(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index) : AnaLabelObj(info, owner, index) {}
};

struct ToolFixture
{
    test::ScopedQuarnetRoot root;
    ToolTestApp app;
    ToolTestFrame* frame = nullptr;
    ThermoView* view = nullptr;
    ThermoDoc* doc = nullptr;
    AnaToolSelect* tool = nullptr;
    QWidget* widget = nullptr;

    explicit ToolFixture(int zoomPercent = 200)
    {
        // The program's fonts (the tooltip's fixed-pitch one among them).
        InstallBasaltIntoWindowLayer();
        CScreenDPIInfo::Instance().SetDPI(96, 96);
        afx::RegisterStrings(nullptr, {{IDR_TOOL_TEST, "Tool\nTool\nTool\n\n\n\n"}});
        app.AddDocTemplate(new CSingleDocTemplate(IDR_TOOL_TEST, RUNTIME_CLASS(ToolTestDoc),
                                                  RUNTIME_CLASS(ToolTestFrame), RUNTIME_CLASS(ThermoView)));
        app.OnFileNew();
        frame = dynamic_cast<ToolTestFrame*>(app.m_pMainWnd);
        view = frame ? dynamic_cast<ThermoView*>(frame->GetActiveView()) : nullptr;
        doc = view ? view->GetThermoDocument() : nullptr;
        if (!doc)
            return;
        view->SetFitToWindow(false);
        frame->MoveWindow(0, 0, 500, 400);
        frame->ShowWindow(SW_SHOW);
        doc->ShowLiveImage(GradientImage::Make(160, 120), 1);
        afx::PumpPending();
        doc->GetDisplay().SetZoomPercent(zoomPercent);
        afx::PumpPending();
        tool = dynamic_cast<AnaToolSelect*>(frame->tools.GetCurrentTool());
        widget = afx::detail::WidgetOf(view->m_hWnd);
        view->SetFocus();
        afx::PumpPending();
    }
    ~ToolFixture()
    {
        if (app.m_pMainWnd)
        {
            app.CloseAllDocuments(TRUE);
            if (app.m_pMainWnd)
                app.m_pMainWnd->DestroyWindow();
        }
        afx::PumpPending();
    }
    bool Ready() const { return tool && widget && tool->GetView() == view; }
    AnalysisObjects* Objects() const { return doc->GetAnalysisObjects(); }
    int UndoSteps() const { return doc->GetUndoHistory()->GetUndoCount(); }

    template <class T> T* Add(T* object)
    {
        Objects()->AddObject(object);
        return object;
    }
    AnaPointObj* AddSpot(CPoint imagePoint) { return Add(new AnaPointObj(doc->GetAnaObjectOwner(), -1, imagePoint)); }
    // A spot with its temperature measured, so that its tip has a value to show.
    AnaPointObj* AddMeasuredSpot(CPoint imagePoint)
    {
        AnaPointObj* spot = AddSpot(imagePoint);
        spot->Calculate(doc->GetThermo());
        return spot;
    }
    // The client point at the middle of the object's caption box.
    QPoint At(AnaObject* object) const
    {
        CClientDC dc(view);
        CRect box = object->GetCaptionBox(&dc);
        POINT p = box.CenterPoint();
        view->ViewToClient(p);
        return QPoint(p.x, p.y);
    }
    void Press(QPoint p, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(widget, button, mods, p);
        afx::PumpPending();
    }
    void MoveTo(QPoint p)
    {
        QTest::mouseMove(widget, p);
        afx::PumpPending();
    }
    void Release(QPoint p, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(widget, button, mods, p);
        afx::PumpPending();
    }
    void Key(Qt::Key key)
    {
        QTest::keyClick(widget, key);
        afx::PumpPending();
    }
    void Wheel(QPoint at, int delta)
    {
        QWheelEvent e(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &e);
        afx::PumpPending();
    }
};

TEST(AnaToolSelect, ClicksSelectShiftAddsAndAPressOnNothingClears)
{
    ToolFixture f;
    ASSERT_TRUE(f.Ready());
    AnaPointObj* a = f.AddSpot(CPoint(20, 20));
    AnaPointObj* b = f.AddSpot(CPoint(80, 60));
    MessageLog log;

    f.Press(f.At(a));
    f.Release(f.At(a));
    EXPECT_EQ(f.Objects()->GetActiveObject(), a);
    EXPECT_EQ(f.Objects()->GetSelection(), std::vector<AnaObject*>{a});
    EXPECT_EQ(log.Count(AppMsg::CurrentObjectChanged, -1, a), 1);

    // Shift adds; a plain click on a selected object keeps the others.
    f.Press(f.At(b), Qt::ShiftModifier);
    f.Release(f.At(b), Qt::ShiftModifier);
    EXPECT_EQ(f.Objects()->GetSelection(), (std::vector<AnaObject*>{a, b}));
    f.Press(f.At(a));
    f.Release(f.At(a));
    EXPECT_EQ(f.Objects()->GetSelection().size(), 2u);
    EXPECT_EQ(f.Objects()->GetActiveObject(), a);

    // The right button selects too, but without Shift only the object pressed on... once the
    // selection was cleared by a press on nothing.
    f.Press(QPoint(5, 300));
    f.Release(QPoint(5, 300));
    EXPECT_TRUE(f.Objects()->GetSelection().empty());
    EXPECT_EQ(f.Objects()->GetActiveObject(), nullptr);
    f.Press(f.At(b), {}, Qt::RightButton);
    f.Release(f.At(b), {}, Qt::RightButton);
    EXPECT_EQ(f.Objects()->GetSelection(), std::vector<AnaObject*>{b});
    EXPECT_FALSE(f.tool->IsAnyButtonPressed());
}

TEST(AnaToolSelect, ADragMovesTheObjectWithTrackingMessagesAndOneUndoStep)
{
    ToolFixture f; // 200 %: two view pixels to an image pixel
    ASSERT_TRUE(f.Ready());
    AnaPointObj* spot = f.AddSpot(CPoint(40, 30));
    const CRect start = spot->GetRect();
    const QPoint from = f.At(spot);
    MessageLog log;

    f.Press(from);
    f.MoveTo(from + QPoint(10, 0));
    f.MoveTo(from + QPoint(20, 10));
    // A spot follows live: every step refreshes and is announced as tracking (28), not as done.
    EXPECT_GE(log.Count(AppMsg::ObjectTracking, 0, spot), 2);
    EXPECT_EQ(log.Count(AppMsg::ObjectChanged, -1, spot), 0);
    f.Release(from + QPoint(20, 10));

    EXPECT_EQ(spot->GetRect(), CRect(start.left + 10, start.top + 5, start.right + 10, start.bottom + 5));
    EXPECT_EQ(log.Count(AppMsg::ObjectChanged, 0, spot), 1);
    EXPECT_EQ(f.UndoSteps(), 1);
    EXPECT_TRUE(f.doc->IsModified());
    EXPECT_FALSE(f.tool->IsAnyButtonPressed());

    // A click without moving records nothing.
    f.Press(f.At(spot));
    f.Release(f.At(spot));
    EXPECT_EQ(f.UndoSteps(), 1);
}

TEST(AnaToolSelect, AHandleDragResizesAndIsTrackedLiveOnlyWhereUpdatesAreCheap)
{
    const struct
    {
        const char* what;
        bool dragUpdated;       // the object refreshes while dragged
        bool dynamicEmissivity; // the image's correction walks a dynamic emissivity
        bool live;
    } cases[] = {{"an area", false, false, false},
                 {"an area updated while dragged", true, false, true},
                 {"the same under a dynamic emissivity", true, true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ToolFixture f;
        ASSERT_TRUE(f.Ready());
        if (c.dynamicEmissivity)
        {
            CRefcountPtr<CDynamicEmissivity> component(new CDynamicEmissivity(0));
            component->SetPoints({{280.0, 0.8}, {320.0, 0.6}});
            CRefcountPtr<CDynamicEAByTemperature> dynamic(new CDynamicEAByTemperature(component));
            CorrectionTarget(f.doc).SetDynamicEmissivity(dynamic, 0);
            ASSERT_TRUE(f.doc->GetFilterList()->GetEmissivityFilterEx()->HasDynamicEmissivity());
            f.doc->SetModifiedFlag(FALSE);
        }
        auto* area = f.Add(new AnaHistObj(f.doc->GetAnaObjectOwner(), -1, e_HistRect, CRect(20, 20, 60, 50)));
        area->SetStateBit(AnaObject::e_StateDragUpdated, c.dragUpdated);
        f.Objects()->SetActiveObject(area);
        const CRect start = area->GetRect();
        // The handle furthest to the bottom right: the rectangle's corner there.
        int handle = 1;
        for (int i = 2; i <= area->GetHandleCount(); ++i)
        {
            const CPoint p = area->GetHandlePoint(i), best = area->GetHandlePoint(handle);
            if (p.x + p.y > best.x + best.y)
                handle = i;
        }
        POINT corner = area->GetHandlePoint(handle);
        f.view->ViewToClient(corner);
        MessageLog log;

        f.Press(QPoint(corner.x, corner.y));
        EXPECT_EQ(f.tool->GetTrack(AnaToolSelect::e_Left).handle, handle);
        f.MoveTo(QPoint(corner.x + 20, corner.y + 10));
        EXPECT_EQ(log.Count(AppMsg::ObjectTracking, 1, area) > 0, c.live);
        f.Release(QPoint(corner.x + 20, corner.y + 10));

        EXPECT_EQ(area->GetRect().TopLeft(), start.TopLeft());
        EXPECT_EQ(area->GetRect().BottomRight(), start.BottomRight() + CSize(10, 5));
        EXPECT_EQ(log.Count(AppMsg::ObjectTracking, 0), 0);
        EXPECT_EQ(log.Count(AppMsg::ObjectChanged, 1, area), 1);
        EXPECT_EQ(f.UndoSteps(), 1);
        EXPECT_TRUE(f.doc->IsModified());
    }
}

// An area dragged past the image's edge stops at it, and its label goes as far as the area went; an
// area resized by a handle takes its label along, the box standing to the new shape as it stood to the
// old one.
TEST(AnaToolSelect, AnAreaStopsAtTheImagesEdgeAndItsLabelGoesWithItMovedOrResized)
{
    ToolFixture f; // 200 %: two view pixels to an image pixel; the image is 160 x 120
    ASSERT_TRUE(f.Ready());
    auto* area = f.Add(new AnaHistObj(f.doc->GetAnaObjectOwner(), -1, e_HistRect, CRect(100, 70, 140, 100)));
    area->SetStateBit(AnaObject::e_StateComplete, true);
    auto* label = dynamic_cast<AnaLabelObj*>(CreateObjectLabel(f.doc, f.view, area, false, false));
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(f.doc->GetAnaObjectOwner()->FindLabel(area), label);
    const auto clientOf = [&](CPoint image)
    {
        CPoint view;
        f.doc->ImageToViewPoint(view, image);
        f.view->ViewToClient(view);
        return QPoint(view.x, view.y);
    };

    // Pressed on its top edge and dragged 30 image pixels right and down: it stops 20 pixels on, at
    // the image's right and bottom edges.
    const CGeoPoint anchor = label->GetAnchor().point;
    const CGeoPoint offset = label->GetBoxOffset();
    const QPoint from = clientOf(CPoint(110, 70));
    f.Press(from);
    ASSERT_EQ(f.tool->GetTrack(AnaToolSelect::e_Left).object, area);
    ASSERT_EQ(f.tool->GetTrack(AnaToolSelect::e_Left).handle, 0);
    f.MoveTo(from + QPoint(30, 30));
    f.MoveTo(from + QPoint(60, 60));
    f.Release(from + QPoint(60, 60));
    EXPECT_EQ(area->GetRect(), CRect(120, 90, 160, 120));
    EXPECT_NEAR(anchor.x + 20, label->GetAnchor().point.x, 1e-9);
    EXPECT_NEAR(anchor.y + 20, label->GetAnchor().point.y, 1e-9);
    EXPECT_NEAR(offset.x, label->GetBoxOffset().x, 1e-9);
    EXPECT_NEAR(offset.y, label->GetBoxOffset().y, 1e-9);

    // The top-left corner dragged 20 image pixels up and left: the label's point on the area goes
    // where the resize takes it, and the box with it.
    const CRect before = area->GetRect();
    const CGeoPoint on = label->GetAnchor().point;
    int handle = 1;
    for (int i = 2; i <= area->GetHandleCount(); ++i)
    {
        const CPoint p = area->GetHandlePoint(i), best = area->GetHandlePoint(handle);
        if (p.x + p.y < best.x + best.y)
            handle = i;
    }
    POINT corner = area->GetHandlePoint(handle);
    f.view->ViewToClient(corner);
    f.Press(QPoint(corner.x, corner.y));
    ASSERT_EQ(f.tool->GetTrack(AnaToolSelect::e_Left).handle, handle);
    f.MoveTo(QPoint(corner.x - 20, corner.y - 20));
    f.MoveTo(QPoint(corner.x - 40, corner.y - 40));
    f.Release(QPoint(corner.x - 40, corner.y - 40));
    const CRect after = area->GetRect();
    ASSERT_EQ(after, CRect(100, 70, 160, 120));
    const double x = after.left + (on.x - before.left) * after.Width() / before.Width();
    const double y = after.top + (on.y - before.top) * after.Height() / before.Height();
    EXPECT_NEAR(x, label->GetAnchor().point.x, 1e-9);
    EXPECT_NEAR(y, label->GetAnchor().point.y, 1e-9);
    EXPECT_NEAR(offset.x, label->GetBoxOffset().x, 1e-9) << "the box went with its point";
    EXPECT_NEAR(offset.y, label->GetBoxOffset().y, 1e-9);
}

TEST(AnaToolSelect, DraggingPastTheWindowsEdgeScrollsOnTheAutoscrollTimer)
{
    test::SettableClock clock;
    ToolFixture f(400); // 640 × 480
    ASSERT_TRUE(f.Ready());
    AnaPointObj* spot = f.AddSpot(CPoint(60, 50));
    const QPoint from = f.At(spot);
    CRect client;
    f.view->GetClientRect(&client);
    f.Press(from);
    f.MoveTo(QPoint(client.right + 15, from.y()));
    const CRect dragged = spot->GetRect();
    EXPECT_EQ(f.view->GetDeviceScrollPosition(), CPoint(0, 0));
    clock.Advance(AnaToolSelect::kAutoScrollMs);
    afx::PumpPending();
    const CPoint scrolled = f.view->GetDeviceScrollPosition();
    EXPECT_GT(scrolled.x, 0);
    EXPECT_EQ(scrolled.y, 0);
    // The spot follows the mouse over the part of the image that came into sight.
    EXPECT_GT(spot->GetRect().left, dragged.left);
    f.Release(QPoint(client.right + 15, from.y()));
    clock.Advance(AnaToolSelect::kAutoScrollMs);
    afx::PumpPending();
    EXPECT_EQ(f.view->GetDeviceScrollPosition(), scrolled) << "the timer ends with the drag";
}

TEST(AnaToolSelect, EscapeInAMoveRestoresTheStartAndRecordsNothing)
{
    ToolFixture f;
    ASSERT_TRUE(f.Ready());
    AnaPointObj* spot = f.AddSpot(CPoint(40, 30));
    const CRect start = spot->GetRect();
    const QPoint from = f.At(spot);

    f.Press(from);
    f.MoveTo(from + QPoint(30, 20));
    ASSERT_NE(spot->GetRect(), start);
    f.Key(Qt::Key_Escape);
    EXPECT_EQ(spot->GetRect(), start);
    EXPECT_TRUE(f.tool->IsCancelled());
    // The capture went with Escape, which ended the gesture.
    EXPECT_FALSE(f.tool->IsAnyButtonPressed());
    f.Release(from + QPoint(30, 20));
    EXPECT_EQ(spot->GetRect(), start);
    EXPECT_EQ(f.UndoSteps(), 0);
    EXPECT_FALSE(f.doc->IsModified());
}

TEST(AnaToolSelect, CtrlClickLeavesNoCopyCtrlDragLeavesAConnectedCopyWithItsLabel)
{
    ToolFixture f;
    ASSERT_TRUE(f.Ready());
    const AnaObjectClassInfoImpl<TestLabel> labels(GetObjectTypeKey(e_Label), e_Label, nullptr);
    auto labelClass = std::make_unique<test::ScopedObjectClass>(labels);
    AnaPointObj* source = f.AddSpot(CPoint(40, 30));
    const CRect start = source->GetRect();
    const QPoint from = f.At(source);

    f.Press(from, Qt::ControlModifier);
    EXPECT_TRUE(f.tool->IsCopyMade());
    EXPECT_EQ(f.Objects()->GetCount(), 2);
    f.Release(from, Qt::ControlModifier);
    EXPECT_EQ(f.Objects()->GetCount(), 1);
    EXPECT_FALSE(f.tool->IsCopyMade());
    EXPECT_EQ(f.UndoSteps(), 0);

    MessageLog log;
    f.Press(from, Qt::ControlModifier);
    f.MoveTo(from + QPoint(20, 20));
    f.Release(from + QPoint(20, 20), Qt::ControlModifier);
    labelClass.reset();
    // Qt keeps the modifiers of the last input event for the whole process: Ctrl is let go, as the
    // user's hand would, or the next test's plain mouse moves would still count as Ctrl held.
    QTest::keyRelease(f.widget, Qt::Key_Control);
    afx::PumpPending();

    ASSERT_EQ(f.Objects()->CountObjects(&IsPointObject), 2);
    AnaObject* copy = f.Objects()->GetActiveObject();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, source);
    EXPECT_EQ(source->GetRect(), start);
    EXPECT_EQ(copy->GetRect(), CRect(start.left + 10, start.top + 10, start.right + 10, start.bottom + 10));
    EXPECT_TRUE(IsLinkedTo(copy, source));
    EXPECT_EQ(log.Count(AppMsg::ObjectAdded, 0, copy), 1);
    EXPECT_EQ(log.Count(AppMsg::ObjectsConnected, 0, copy), 1);
    EXPECT_EQ(log.Count(AppMsg::ObjectsConnected, 1, source), 1);
    EXPECT_NE(f.doc->GetAnaObjectOwner()->FindLabel(copy), nullptr);
    EXPECT_EQ(f.doc->GetAnaObjectOwner()->FindLabel(source), nullptr);
    // The copy and its label are recorded as added in one step (the move is part of it).
    EXPECT_EQ(f.UndoSteps(), 1);
    EXPECT_TRUE(f.doc->IsModified());
    f.doc->GetUndoHistory()->Undo();
    EXPECT_EQ(f.Objects()->CountObjects(&IsPointObject), 1);
    EXPECT_EQ(f.doc->GetAnaObjectOwner()->FindLabel(source), nullptr);
    EXPECT_EQ(source->GetRect(), start);
    EXPECT_EQ(f.Objects()->GetCount(), 1);
}

TEST(AnaToolSelect, ARubberBandSelectsOnlyCaptionBoxesItCoversByMoreThanThreeQuarters)
{
    ToolFixture f;
    ASSERT_TRUE(f.Ready());
    const CPoint scroll = f.view->GetDeviceScrollPosition();
    ASSERT_EQ(scroll, CPoint(0, 0));
    AnaObject* box = f.Add(new BoxObject(f.doc->GetAnaObjectOwner(), CRect(100, 100, 140, 120)));
    const struct
    {
        int left; // the band runs from (left, 90) to (150, 130)
        bool selected;
    } cases[] = {{110, false}, {109, true}, {130, false}, {90, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.left);
        f.Press(QPoint(c.left, 90));
        EXPECT_TRUE(f.view->IsSelecting());
        f.MoveTo(QPoint(150, 130));
        EXPECT_EQ(f.view->GetSelectionRect(), CRect(c.left, 90, 150, 130));
        f.Release(QPoint(150, 130));
        EXPECT_FALSE(f.view->IsSelecting());
        EXPECT_EQ(f.Objects()->GetActiveObject() == box, c.selected);
    }
}

TEST(AnaToolSelect, ArrowKeysStepTheCeilingOfTheZoomInViewPixels)
{
    const struct
    {
        int zoom;
        int step;
    } cases[] = {{50, 1}, {100, 1}, {320, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.zoom);
        ToolFixture f(c.zoom);
        ASSERT_TRUE(f.Ready());
        auto* spot = f.Add(new RecordingSpot(f.doc->GetAnaObjectOwner(), -1, CPoint(40, 30)));
        f.Objects()->SetActiveObject(spot);
        const CPoint scroll = f.view->GetDeviceScrollPosition();
        f.Key(Qt::Key_Right);
        EXPECT_EQ(spot->lastStep, CSize(c.step, 0));
        f.Key(Qt::Key_Up);
        EXPECT_EQ(spot->lastStep, CSize(0, -c.step));
        // The keys moved the selection instead of scrolling the view.
        EXPECT_EQ(f.view->GetDeviceScrollPosition(), scroll);
        EXPECT_EQ(f.UndoSteps(), 2);
        EXPECT_TRUE(f.doc->IsModified());
    }
}

TEST(AnaToolSelect, ArrowKeysRecordNothingForALockedSelectionAndScrollWithoutOne)
{
    ToolFixture f(400); // 640 × 480: the view scrolls
    ASSERT_TRUE(f.Ready());
    auto* spot = f.Add(new RecordingSpot(f.doc->GetAnaObjectOwner(), -1, CPoint(40, 30)));
    spot->SetLocked(true);
    f.Objects()->SetActiveObject(spot);
    const CRect start = spot->GetRect();
    f.Key(Qt::Key_Right);
    EXPECT_EQ(spot->GetRect(), start);
    EXPECT_EQ(f.UndoSteps(), 0);
    EXPECT_EQ(f.view->GetDeviceScrollPosition(), CPoint(0, 0));

    f.Objects()->SetActiveObject(nullptr);
    f.Key(Qt::Key_Right);
    EXPECT_GT(f.view->GetDeviceScrollPosition().x, 0);
}

TEST(AnaToolSelect, TheMiddleButtonPansAndALostCaptureEndsADrag)
{
    ToolFixture f(400);
    ASSERT_TRUE(f.Ready());
    f.Press(QPoint(200, 200), {}, Qt::MiddleButton);
    f.MoveTo(QPoint(150, 170));
    EXPECT_EQ(f.view->GetDeviceScrollPosition(), CPoint(50, 30));
    EXPECT_EQ(::GetCursor(), AnaToolSelect::LoadToolCursor(AnaToolSelect::kCursorPan));
    f.Release(QPoint(150, 170), {}, Qt::MiddleButton);
    EXPECT_FALSE(f.tool->IsAnyButtonPressed());

    AnaPointObj* spot = f.AddSpot(CPoint(60, 50));
    const CRect start = spot->GetRect();
    const QPoint from = f.At(spot);
    f.Press(from);
    f.MoveTo(from + QPoint(8, 0));
    ::ReleaseCapture();
    afx::PumpPending();
    EXPECT_FALSE(f.tool->IsAnyButtonPressed());
    EXPECT_EQ(spot->GetRect(), CRect(start.left + 2, start.top, start.right + 2, start.bottom));
    EXPECT_EQ(f.UndoSteps(), 1);
}

TEST(AnaToolSelect, TheCursorShowsMoveOverAnObjectAndCopyWithCtrl)
{
    ToolFixture f;
    ASSERT_TRUE(f.Ready());
    AnaPointObj* spot = f.AddSpot(CPoint(40, 30));
    f.MoveTo(QPoint(5, 300));
    const HCURSOR outside = ::GetCursor();
    EXPECT_NE(outside, AnaToolSelect::LoadToolCursor(AnaToolSelect::kCursorMove));
    f.MoveTo(f.At(spot));
    EXPECT_EQ(::GetCursor(), AnaToolSelect::LoadToolCursor(AnaToolSelect::kCursorMove));
    QTest::keyPress(f.widget, Qt::Key_Control);
    afx::PumpPending();
    EXPECT_EQ(::GetCursor(), AnaToolSelect::LoadToolCursor(AnaToolSelect::kCursorCopy));
    QTest::keyRelease(f.widget, Qt::Key_Control);
    afx::PumpPending();
    EXPECT_EQ(::GetCursor(), AnaToolSelect::LoadToolCursor(AnaToolSelect::kCursorMove));
    spot->SetLocked(true);
    f.MoveTo(f.At(spot) + QPoint(1, 0));
    EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_ARROW));
}

// The zoom level the given number of steps away from the current zoom (a level itself).
int LevelStepsAway(int current, int steps)
{
    for (int i = 0; i < ThermoDocDisplay::GetZoomLevelCount(); ++i)
        if (ThermoDocDisplay::GetZoomLevel(i) == current)
            return ThermoDocDisplay::GetZoomLevel(i + steps);
    return 0;
}

TEST(AnaToolSelect, EachNotchOfWheelTravelZoomsOneStepAroundTheMouse)
{
    ToolFixture f(400); // the image is larger than the window at every step, so the view can follow
    ASSERT_TRUE(f.Ready());
    const QPoint at(200, 150);
    // A high-resolution wheel (deltas of 40) zooms on every third event in one direction; one
    // opposite event restarts the count; a delta of two notches zooms two steps.
    const struct
    {
        int delta;
        int steps;
    } events[] = {{40, 0},   {40, 0},    {40, 1},  {40, 0},    {40, 0},    {40, 1},  {-40, 0},
                  {40, 0},   {40, 0},    {40, 1},  {-120, -1}, {120, 1},   {80, 0},  {-40, 0},
                  {-80, -1}, {-240, -2}, {240, 2}, {-100, 0},  {-100, -1}, {-20, 0}, {-20, -1}};
    int n = 0;
    for (const auto& e : events)
    {
        SCOPED_TRACE(n++);
        const int current = f.doc->GetDisplay().GetZoomPercent();
        const int expected = LevelStepsAway(current, e.steps);
        POINT view{at.x(), at.y()};
        f.view->ClientToView(view);
        CPoint before;
        f.doc->ViewToImagePoint(before, view);

        f.Wheel(at, e.delta);
        EXPECT_EQ(f.doc->GetDisplay().GetZoomPercent(), expected);
        // The image point under the mouse stays there.
        view = POINT{at.x(), at.y()};
        f.view->ClientToView(view);
        CPoint after;
        f.doc->ViewToImagePoint(after, view);
        EXPECT_LE(std::abs(after.x - before.x), 1);
        EXPECT_LE(std::abs(after.y - before.y), 1);
    }
    EXPECT_FALSE(f.view->IsFitToWindow());
}

TEST(AnaToolSelect, TheTooltipWaitsASecondAndRearmsOnlyBeyondFiveAcrossOrSixDown)
{
    test::SettableClock clock;
    ToolFixture f;
    ASSERT_TRUE(f.Ready());
    AnaPointObj* spot = f.AddMeasuredSpot(CPoint(40, 30));
    const QPoint p = f.At(spot);

    f.MoveTo(QPoint(5, 300));
    f.MoveTo(p);
    EXPECT_EQ(f.tool->GetLastToolTipPoint(), CPoint(p.x(), p.y()));
    clock.Advance(999);
    afx::PumpPending();
    EXPECT_FALSE(f.tool->IsToolTipShown());
    clock.Advance(1);
    afx::PumpPending();
    ASSERT_TRUE(f.tool->IsToolTipShown());
    CString text;
    f.tool->GetToolTip().GetText(text, f.view);
    EXPECT_EQ(text.Find(GetObjectCaption(spot, true) + "\r\n"), 0) << text.GetString();

    QWidget* tip = afx::detail::WidgetOf(f.tool->GetToolTip().m_hWnd);
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_LE(tip->width(), AnaToolSelect::kToolTipMaxWidth);
    // The view with the tip where it shows, 20 pixels left of and below the mouse.
    f.view->Invalidate();
    afx::PumpPending();
    QImage picture = f.widget->grab().toImage();
    {
        QPainter painter(&picture);
        painter.drawImage(f.widget->mapFromGlobal(tip->pos()), tip->grab().toImage());
    }
    EXPECT_EQ(tip->pos(), f.widget->mapToGlobal(p + QPoint(-20, 20)));
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    EXPECT_TRUE(picture.save(QString(QUARNET_GALLERY_DIR) + "/selection-tool-tooltip.png", "PNG"));

    const struct
    {
        int dx, dy;
        bool rearms;
    } moves[] = {{5, 5, false}, {-5, -5, false}, {0, 6, true}, {6, 0, true}, {0, -6, true}};
    for (const auto& m : moves)
    {
        SCOPED_TRACE(::testing::Message() << m.dx << ", " << m.dy);
        f.MoveTo(QPoint(5, 300));
        f.MoveTo(p);
        clock.Advance(1000);
        afx::PumpPending();
        ASSERT_TRUE(f.tool->IsToolTipShown());
        f.MoveTo(p + QPoint(m.dx, m.dy));
        EXPECT_EQ(f.tool->IsToolTipShown(), !m.rearms);
    }
    // A press hides it, and no tip arms while a button is down.
    f.Press(p);
    clock.Advance(1000);
    afx::PumpPending();
    EXPECT_FALSE(f.tool->IsToolTipShown());
    f.Release(p);
}

// A view made for every opened window gives its tools no tip windows: the tip of the tool under the
// mouse is made when it is first to show, for the view the tool then works on.
TEST(AnaToolSelect, ATipWindowIsMadeOnlyWhenItsToolFirstShowsOne)
{
    test::SettableClock clock;
    ToolFixture f;
    ASSERT_TRUE(f.Ready());
    AnaPointObj* spot = f.AddMeasuredSpot(CPoint(40, 30));
    const QPoint p = f.At(spot);
    auto tipWindows = [&]
    {
        int made = 0;
        for (const auto& tool : f.frame->tools.GetTools())
            if (auto* select = dynamic_cast<AnaToolSelect*>(tool.get()); select && select->GetToolTip().m_hWnd)
                ++made;
        return made;
    };
    ASSERT_GT(f.frame->tools.GetTools().size(), 1u);
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        // The second pass gives the tools the view again, as a new window does.
        if (pass == 1)
            f.frame->tools.SetView(f.view);
        EXPECT_EQ(tipWindows(), 0);
        f.MoveTo(QPoint(5, 300));
        f.MoveTo(p);
        clock.Advance(1000);
        afx::PumpPending();
        ASSERT_TRUE(f.tool->IsToolTipShown());
        EXPECT_EQ(tipWindows(), 1);
        QWidget* tip = afx::detail::WidgetOf(f.tool->GetToolTip().m_hWnd);
        ASSERT_NE(tip, nullptr);
        EXPECT_TRUE(tip->isVisible());
        EXPECT_EQ(tip->pos(), f.widget->mapToGlobal(p + QPoint(-20, 20)));
        CString text;
        f.tool->GetToolTip().GetText(text, f.view);
        EXPECT_EQ(text.Find(GetObjectCaption(spot, true) + "\r\n"), 0) << text.GetString();
    }
}
} // namespace

TEST(AnaToolSelect, ARightClickOpensTheMenuOfTheObjectUnderTheMouseAtThatPoint)
{
    RegisterKorvalisResources();
    ToolFixture f;
    ASSERT_TRUE(f.Ready());
    AnaPointObj* spot = f.AddSpot(CPoint(40, 30));
    const QPoint at = f.At(spot);

    test::ModalScript script;
    script.PopupMenu(0);
    f.Press(at, {}, Qt::RightButton);
    f.Release(at, {}, Qt::RightButton);

    // The click made the spot active, and the release asked for its menu where the mouse was.
    EXPECT_EQ(f.Objects()->GetActiveObject(), spot);
    ASSERT_EQ(script.Requests().size(), 1u);
    bool hasDelete = false;
    for (const auto& item : script.Requests()[0].menuItems)
        hasDelete = hasDelete || item.id == 371;
    EXPECT_TRUE(hasDelete);
    EXPECT_EQ(f.view->GetSelectionContext().contextPoint, CPoint(at.x(), at.y()));
}
