// Labels in the real document and view: the create-label command opens the label's dialog, the
// label's dialog hides (deletes) it and undo gives it back, the selection tool's tooltip writes
// values as labels write them, and a label follows its object's handle drag.
#include "afx/MDIFrameWnd.h"
#include "afx/MultiDocTemplate.h"
#include "afx/Resource.h"
#include "afx/WndImpl.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/WindowLayer.h"
#include "kalo/core/ReferenceTemperature.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/analysis/LabelObjectDialog.h"
#include "korvalis/analysis/UndoHistory.h"
#include "korvalis/document/AnaToolSelect.h"
#include "korvalis/document/SelectionCommands.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoFrame.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/document/tests/view/ViewMainFrame.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/KorvalisResources.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace quarnet;
using quarnet::testing::GradientImage;

namespace
{
constexpr UINT kLabelProperties = 1015;

class LabelSeamsApp : public KorvalisApp
{
};

// A document and view with a live 64 × 48 image, plus helpers that act on them as a user would.
// The object list and the widget stay null when the document could not be made, so tests check the
// document first.
struct LabelFixture : test::ViewTestApp<LabelSeamsApp>, test::ViewMainFrame
{
    AnalysisObjects* objects = nullptr;
    QWidget* widget = nullptr;

    LabelFixture() : test::ViewMainFrame(app, {true, true})
    {
        if (!doc)
            return;
        objects = doc->GetAnalysisObjects();
        doc->ShowLiveImage(GradientImage::Make(64, 48), 1);
        Pump();
        // Fitting is turned off before the zoom is set, so that the 200 percent stays in force
        // whatever the window's size.
        view->SetFitToWindow(false);
        doc->GetDisplay().SetZoomPercent(200);
        // The simulated mouse events go to the Qt widget behind the view's window.
        widget = afx::detail::WidgetOf(view->m_hWnd);
        view->SetFocus();
        Pump();
    }
    void Command(UINT id)
    {
        // The zero high word marks the command as coming from a menu. Pumping afterwards lets
        // posted follow-up work finish before the test looks at the result.
        view->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        Pump();
    }
    // Null when the current tool is not the selection tool.
    AnaToolSelect* Tool() { return dynamic_cast<AnaToolSelect*>(frame->GetToolSet().GetCurrentTool()); }
    template <class T> T* Add(T* object)
    {
        objects->AddObject(object);
        return object;
    }
    AnaPointObj* Spot(CPoint at)
    {
        AnaPointObj* spot = Add(new AnaPointObj(doc->GetAnaObjectOwner(), -1, at));
        // The spot is calculated at once, so it has values before a label or the tooltip asks for
        // them.
        spot->Calculate(doc->GetThermo());
        return spot;
    }
    AnaLabelObj* LabelOf(AnaObject* object) { return dynamic_cast<AnaLabelObj*>(objects->FindLabel(object)); }
    int UndoSteps() const { return doc->GetUndoHistory()->GetUndoCount(); }
    // The client point of an image point.
    QPoint ClientAt(CPoint image)
    {
        CPoint point;
        // The image point is first turned into view coordinates, at the centre of its pixel, then
        // into client coordinates, which the mouse events and the tooltip use.
        doc->GetAnaObjectOwner()->ImageToViewPixelCenter(point, image);
        POINT p = point;
        view->ViewToClient(p);
        return QPoint(p.x, p.y);
    }
};

void Click(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_NE(item, nullptr) << id;
    QWidget* widget = afx::detail::WidgetOf(item->m_hWnd);
    // The click lands near the left edge at half height, where a check box has its box, and not in
    // the middle of the control.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
    afx::PumpPending();
}
} // namespace

TEST(LabelSeams, CreateLabelFromTheContextMenuOpensTheLabelsDialog)
{
    LabelFixture f;
    ASSERT_NE(f.doc, nullptr);
    AnaPointObj* spot = f.Spot(CPoint(20, 20));
    f.objects->SetActiveObject(spot, true, false);
    f.objects->SetSelection({spot});
    const int steps = f.UndoSteps();
    AnaLabelObj* seen = nullptr;
    test::ModalScript script;
    // The answers are used in order: first the popup menu picks the command, then the dialog that
    // it opens is edited and accepted. The menu message below carries the position -1, -1, which
    // in Windows stands for a menu opened from the keyboard.
    script.PopupMenu(ID_SELECTION_CREATE_LABEL)
        .Dialog(IDOK,
                [&](CWnd& dialog)
                {
                    // The label exists while its dialog is open, so that it previews the edits.
                    seen = f.LabelOf(spot);
                    ASSERT_NE(seen, nullptr);
                    dialog.SetDlgItemText(LabelObjectDialog::kCaptionEdit, "Hot");
                    afx::PumpPending();
                });
    ::SendMessage(f.view->GetSafeHwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(f.view->GetSafeHwnd()),
                  MAKELPARAM(-1, -1));
    LabelFixture::Pump();
    ASSERT_EQ(script.Requests().size(), 2u);
    // Request 0 is the popup menu and request 1 the dialog.
    EXPECT_EQ(script.Requests()[1].templateId, LabelObjectDialog::IDD);
    AnaLabelObj* label = f.LabelOf(spot);
    ASSERT_NE(label, nullptr);
    // The dialog edited the label that stays, not a temporary one.
    EXPECT_EQ(label, seen);
    EXPECT_EQ(CString("Hot"), label->GetCaption());
    EXPECT_EQ(f.UndoSteps(), steps + 2) << "the new label, then its edit";

    // Without the dialog (the selection tool's copy) nothing is asked.
    AnaPointObj* other = f.Spot(CPoint(40, 30));
    // The last argument turns the dialog off.
    EXPECT_NE(CreateObjectLabel(f.doc, f.view, other, false), nullptr);
}

TEST(LabelSeams, HidingALabelInItsDialogDeletesItAndUndoBringsItBack)
{
    LabelFixture f;
    ASSERT_NE(f.doc, nullptr);
    AnaPointObj* spot = f.Spot(CPoint(20, 20));
    ASSERT_NE(CreateObjectLabel(f.doc, f.view, spot, false), nullptr);
    AnaLabelObj* label = f.LabelOf(spot);
    ASSERT_NE(label, nullptr);

    // A caption: one step, undone as one.
    const int steps = f.UndoSteps();
    test::ModalScript script;
    script.Dialog(IDOK,
                  [](CWnd& dialog)
                  {
                      dialog.SetDlgItemText(LabelObjectDialog::kCaptionEdit, "Checked");
                      afx::PumpPending();
                  });
    // The call returns once the scripted dialog has closed, so the caption can be checked right
    // away.
    label->ExecuteCommand(kLabelProperties);
    EXPECT_EQ(CString("Checked"), label->GetCaption());
    EXPECT_EQ(f.UndoSteps(), steps + 1);
    f.Command(ID_THERMO_UNDO);
    // The label is looked up again instead of keeping the old pointer, as undo may bring back
    // another object.
    label = f.LabelOf(spot);
    ASSERT_NE(label, nullptr);
    // The label was made without a caption, so one undo leads back to an empty one.
    EXPECT_EQ(CString(), label->GetCaption());

    // Hidden and OK: the label goes; undo brings it back.
    script.Dialog(IDOK, [](CWnd& dialog) { Click(dialog, LabelObjectDialog::kHideCheck); });
    label->ExecuteCommand(kLabelProperties);
    EXPECT_EQ(f.LabelOf(spot), nullptr);
    // The label must be gone from the object list as well, not just no longer tied to the spot.
    EXPECT_FALSE(f.objects->Contains(label));
    f.Command(ID_THERMO_UNDO);
    EXPECT_NE(f.LabelOf(spot), nullptr);
}

TEST(LabelSeams, TheTooltipWritesEachValueAsLabelsDo)
{
    LabelFixture f;
    ASSERT_NE(f.doc, nullptr);
    AnaToolSelect* tool = f.Tool();
    ASSERT_NE(tool, nullptr);
    AnaPointObj* spot = f.Spot(CPoint(20, 20));
    // With a reference temperature, temperatures read as differences to it.
    f.doc->GetAnaObjectOwner()->SetReferenceTemperature(CReferenceTemperature(1, 293.15));
    // The spot was first calculated before the reference was set, so it is calculated again.
    spot->Calculate(f.doc->GetThermo());
    CString text;
    ASSERT_TRUE(tool->GetToolTipText(CPoint(f.ClientAt(CPoint(20, 20)).x(), f.ClientAt(CPoint(20, 20)).y()), text));
    std::vector<AnaObjectPropertyInfo> properties;
    spot->GetProperties(properties);
    AnaObjectOwner* owner = f.doc->GetAnaObjectOwner();
    int shown = 0;
    for (const AnaObjectPropertyInfo& property : properties)
    {
        // Bit 1 marks the properties expected in the tooltip; the others are skipped.
        if (!(property.flags & 1))
            continue;
        ++shown;
        // The expected text comes from the shared formatting function with the same reference, so
        // the test holds no fixed numbers.
        const CString value = FormatPropertyValue(spot->GetThermo(), owner->GetReferenceTemperature(), property, true);
        // The leading space ties the match to the start of a value: 5.0 would otherwise also be
        // found inside 25.0.
        EXPECT_NE(text.Find(" " + value), -1) << value.GetString() << " in " << text.GetString();
        if (property.flags & 0x20)
        {
            EXPECT_EQ(value.Left(1), CString("/")) << "a temperature framed as a difference";
        }
    }
    // Without this a spot with no marked property would pass without a single comparison.
    EXPECT_GT(shown, 0);
}

TEST(LabelSeams, ALabelPointsToTheNearestPointOfALineWhoseEndIsDragged)
{
    LabelFixture f;
    ASSERT_NE(f.doc, nullptr);
    // The rectangle's corners are the line's two ends, (10, 10) and (30, 10), so its height is
    // zero.
    auto* line = f.Add(new AnaProfObj(f.doc->GetAnaObjectOwner(), -1, e_ProfLine, CRect(10, 10, 30, 10)));
    ASSERT_NE(CreateObjectLabel(f.doc, f.view, line, false), nullptr);
    AnaLabelObj* label = f.LabelOf(line);
    ASSERT_NE(label, nullptr);
    const CRect boxBefore = label->GetBoxRect();
    const CPoint anchorBefore = label->GetRect().TopLeft();
    // How far a point lies from the line as the drag leaves it: from (10, 10) to (30, 40).
    const auto across = [](CPoint p)
    { return std::abs(30.0 * (p.x - 10) - 20.0 * (p.y - 10)) / std::hypot(20.0, 30.0); };
    // An anchor halfway along the old line, at (20, 10), is 300 / 36.06, about 8.3 pixels, from
    // the new one. One at the fixed end (10, 10) would be at distance 0 and would pass the last
    // check without moving.
    ASSERT_GT(across(anchorBefore), 1.5) << "the anchor starts off the line the drag makes";
    // The line is active and selected before the press, so that the press at its end takes the
    // handle.
    f.objects->SetActiveObject(line, true, false);
    f.objects->SetSelection({line});

    // The end at (30, 10) dragged down to (30, 40).
    const QPoint from = f.ClientAt(CPoint(30, 10));
    const QPoint to = f.ClientAt(CPoint(30, 40));
    QTest::mousePress(f.widget, Qt::LeftButton, {}, from);
    afx::PumpPending();
    // The pointer moves in quarters of the way, reaching the target on the fourth, and messages
    // are pumped after each so that the view follows the drag as it goes.
    for (int step = 1; step <= 4; ++step)
    {
        QTest::mouseMove(f.widget, from + (to - from) * step / 4);
        afx::PumpPending();
    }
    QTest::mouseRelease(f.widget, Qt::LeftButton, {}, to);
    afx::PumpPending();
    // If the drag had missed the handle, the checks on the label would say nothing about following
    // the line.
    ASSERT_NE(line->GetRect(), CRect(10, 10, 30, 10)) << "the handle was dragged";
    EXPECT_EQ(label->GetBoxRect(), boxBefore) << "the box stays where it is";
    // The anchor lies on the line as it is now.
    const CPoint anchor = label->GetRect().TopLeft();
    // The anchor has whole pixel coordinates, so it can rarely lie exactly on a slanted line.
    // Rounding alone moves a point by up to about 0.7 pixels, which the limit of 1.5 allows for.
    EXPECT_LE(across(anchor), 1.5) << anchor.x << ", " << anchor.y << " (was " << anchorBefore.x << ", "
                                   << anchorBefore.y << ")";
}
