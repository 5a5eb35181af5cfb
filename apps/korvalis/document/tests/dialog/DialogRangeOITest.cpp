// The range-of-interest dialog on a document and on its areas, driven as a person would: boxes
// clicked and numbers typed through Qt, the preview timed by the settable clock, OK and Cancel
// answered through the modal hook.

#include "korvalis/analysis/DialogRangeOI.h"

#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/WindowLayer.h"
#include "kalo/core/PalScale.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/ImageRangeOI.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/document/tests/dialog/DialogInput.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace quarnet;
using D = DialogRangeOI;

namespace
{
// The object-changed messages of the document: (parameter, object).
class ChangeLog : public AppMessageSubscriber
{
public:
    ChangeLog() : AppMessageSubscriber(2) {}
    void OnAppMessage(const AppMessage& m) override
    {
        // Messages with other codes are dropped, so the sizes the tests compare count object
        // changes alone. The parameter tells them apart: these tests meet 4 for a preview and 1
        // for the final change when the dialog closes.
        if (m.code == D::kMessageObjectChanged)
            changes.push_back({m.param, m.data});
    }
    std::vector<std::pair<int, void*>> changes;
};

// A document showing a 40 x 30 gradient (280 K to 340 K) with a rectangle area.
struct AreaDocument
{
    // The members already exist when this body runs, so the window layer is installed after the
    // document is built but before it shows its image.
    AreaDocument()
    {
        InstallBasaltIntoWindowLayer();
        EXPECT_TRUE(doc.ShowLiveImage(quarnet::testing::GradientImage::Make(40, 30), 1));
        // The rectangle lies wholly inside the 40 x 30 image. The document's object list takes it
        // in, and the fixture keeps only a plain pointer that it never deletes.
        area = new AnaHistObj(doc.GetAnaObjectOwner(), 0, e_HistRect, CRect(5, 5, 25, 20));
        doc.GetAnalysisObjects()->AddObject(area);
    }
    // Declaration order matters: the application and the clock are built before the document and
    // outlive it.
    CWinApp app{"Korvalis"};
    test::SettableClock clock;
    ThermoDoc doc;
    AnaHistObj* area = nullptr;
};

// Gives null when the area has no mask or one of another type. The tests use that to tell whether
// the dialog's pair is on the area.
PixelMaskPair* PairOf(AnaHistObj* area)
{
    return dynamic_cast<PixelMaskPair*>(area->GetPixelMask());
}
} // namespace

// Cancel must leave no trace beyond messages: the area's first mask returns and no undo entry
// stays, even though a preview had already changed the area.
TEST(DialogRangeOI, AnAreaGetsARangeAndEdgePairPreviewedLateAndCancelGivesItsOwnMaskBack)
{
    AreaDocument s;
    // Holding a reference here keeps the first mask alive while the dialog puts its pair on the
    // area, so the pointer comparison at the end is about the same object.
    CRefcountPtr<PixelMask> own(new CPixelMaskAuto);
    s.area->SetPixelMask(own);
    ChangeLog log;
    test::ModalScript script;
    // The callback is queued now and runs later, inside RunDialogRangeOI while the dialog is open.
    // Only after it returns is the dialog answered with Cancel.
    script.Dialog(IDCANCEL,
                  [&](CWnd& dialog)
                  {
                      PixelMaskPair* pair = PairOf(s.area);
                      // An ASSERT in this callback leaves only the callback, so the checks after
                      // RunDialogRangeOI still run when it fails.
                      ASSERT_NE(nullptr, pair) << "the area edits a range-and-edges pair";
                      EXPECT_TRUE(dynamic_cast<PixelMaskRangeOI*>(pair->GetLeft()));
                      EXPECT_TRUE(dynamic_cast<PixelMaskEdges*>(pair->GetRight()));
                      // The right side is negated: the pair selects pixels that are in the range
                      // and not on an edge. The description in the next test shows it as " && !E".
                      EXPECT_TRUE(pair->GetNotRight());
                      EXPECT_FALSE(test::DialogItemEnabled(dialog, D::kStrengthEdit)) << "no limit checked: no edge cut";
                      EXPECT_FALSE(test::DialogItemEnabled(dialog, D::kStrengthLabel));
                      EXPECT_FALSE(test::DialogItemEnabled(dialog, D::kLowerEdit));

                      // One checked limit is enough to enable the strength controls, since edges
                      // are cut only together with a limit.
                      test::ClickDialogItem(dialog, D::kLowerCheck);
                      EXPECT_TRUE(test::DialogItemEnabled(dialog, D::kLowerEdit));
                      EXPECT_TRUE(test::DialogItemEnabled(dialog, D::kStrengthEdit));
                      EXPECT_TRUE(test::DialogItemEnabled(dialog, D::kStrengthSpin));
                      test::TypeIntoDialogItem(dialog, D::kLowerEdit, "40");
                      // Time moves only by these calls. 199 ms leaves the preview pending and the
                      // next 1 ms makes it due at exactly 200; pumping after each step delivers
                      // whatever is due.
                      s.clock.Advance(199);
                      afx::PumpPending();
                      EXPECT_TRUE(log.changes.empty()) << "nothing before 200 ms";
                      s.clock.Advance(1);
                      afx::PumpPending();
                      // One message covers the check box click and both typed digits: the changes
                      // are gathered into a single preview, not sent one by one.
                      ASSERT_EQ(1u, log.changes.size());
                      EXPECT_EQ(4, log.changes[0].first) << "a preview";
                      EXPECT_EQ(s.area, log.changes[0].second);
                      double min = 0, max = 0;
                      auto* range = static_cast<PixelMaskRangeOI*>(pair->GetLeft());
                      // The result tells which limits are set: 1 here for the lower alone, 2 in
                      // the next test for the upper alone.
                      EXPECT_EQ(1, range->GetLimits(s.doc.GetThermo(), min, max));
                      EXPECT_NEAR(40.0, min, 1e-9);
                      EXPECT_FALSE(s.area->GetPixelMask()->SelectsAll());
                  });
    EXPECT_EQ(IDCANCEL, RunDialogRangeOI(s.doc.GetAnaObjectOwner(), s.area, nullptr));
    EXPECT_EQ(static_cast<PixelMask*>(own), s.area->GetPixelMask()) << "Cancel gives the area its own mask back";
    // The preview came first; the second message reports the mask put back by Cancel.
    ASSERT_EQ(2u, log.changes.size());
    EXPECT_EQ(1, log.changes[1].first);
    EXPECT_EQ(0, s.doc.GetUndoHistory()->GetUndoCount()) << "the pending undo entry is dropped";
}

TEST(DialogRangeOI, OkAppliesTheTypedValuesWithTheStrengthAtMost200AsOneUndoStep)
{
    AreaDocument s;
    // Building the fixture may have marked the document, so the flag is cleared for the check at
    // the end to speak of the dialog alone.
    s.doc.SetModifiedFlag(FALSE);
    ChangeLog log;
    test::ModalScript script;
    // The clock is never advanced here, so the preview delay cannot run out. The typed values
    // reach the area only because OK applies what is still pending.
    script.Dialog(IDOK,
                  [&](CWnd& dialog)
                  {
                      test::ClickDialogItem(dialog, D::kUpperCheck);
                      test::TypeIntoDialogItem(dialog, D::kUpperEdit, "50");
                      test::TypeIntoDialogItem(dialog, D::kStrengthEdit, "250");
                      EXPECT_TRUE(test::SaveDialogGallery(dialog, "dialog_range_oi.png"));
                  });
    EXPECT_EQ(IDOK, RunDialogRangeOI(s.doc.GetAnaObjectOwner(), s.area, nullptr));
    PixelMaskPair* pair = PairOf(s.area);
    ASSERT_NE(nullptr, pair);
    auto* range = static_cast<PixelMaskRangeOI*>(pair->GetLeft());
    auto* edges = static_cast<PixelMaskEdges*>(pair->GetRight());
    double min = 0, max = 0;
    EXPECT_EQ(2, range->GetLimits(s.doc.GetThermo(), min, max));
    EXPECT_NEAR(50.0, max, 1e-9);
    EXPECT_EQ(200, edges->GetStrength()) << "250 typed is applied as 200";
    CString text;
    pair->Describe(text, s.doc.GetThermo());
    // Position 0 means the description starts with the upper limit; -1 would mean that the text is
    // not found.
    EXPECT_EQ(0, text.Find("<50.0")) << text.GetString();
    EXPECT_NE(-1, text.Find(" && !E")) << text.GetString();
    ASSERT_FALSE(log.changes.empty());
    // Only the last message is checked, as the number of previews before it does not matter here.
    EXPECT_EQ(1, log.changes.back().first);
    ASSERT_EQ(1, s.doc.GetUndoHistory()->GetUndoCount());
    EXPECT_TRUE(s.doc.IsModified());

    // Opened again, the dialog edits the same pair and shows its values.
    script.Dialog(IDCANCEL,
                  [&](CWnd& dialog)
                  {
                      EXPECT_EQ(pair, PairOf(s.area));
                      EXPECT_EQ(BST_UNCHECKED, dialog.IsDlgButtonChecked(D::kLowerCheck));
                      EXPECT_EQ(BST_CHECKED, dialog.IsDlgButtonChecked(D::kUpperCheck));
                      CString strength;
                      dialog.GetDlgItemText(D::kStrengthEdit, strength);
                      EXPECT_EQ(CString("200"), strength);
                      // This unchecks the only limit, so the Cancel that follows has a real change
                      // to take back.
                      test::ClickDialogItem(dialog, D::kUpperCheck);
                  });
    RunDialogRangeOI(s.doc.GetAnaObjectOwner(), s.area, nullptr);
    EXPECT_EQ(pair, PairOf(s.area));
    EXPECT_EQ(2, range->GetLimits(s.doc.GetThermo(), min, max)) << "Cancel restores the opening limits";
    EXPECT_EQ(200, edges->GetStrength());
    // The cancelled second session adds no step, so the count is still the one from the first OK.
    EXPECT_EQ(1, s.doc.GetUndoHistory()->GetUndoCount());

    // Undo gives the area the mask it had before the dialog first opened; redo the dialog's pair.
    s.doc.GetUndoHistory()->Undo();
    EXPECT_EQ(nullptr, PairOf(s.area));
    s.doc.GetUndoHistory()->Redo();
    // The pair is looked up again because redo is only required to bring back equal values, not
    // the same object.
    PixelMaskPair* redone = PairOf(s.area);
    ASSERT_NE(nullptr, redone);
    EXPECT_EQ(2, static_cast<PixelMaskRangeOI*>(redone->GetLeft())->GetLimits(s.doc.GetThermo(), min, max));
    EXPECT_NEAR(50.0, max, 1e-9);
    EXPECT_EQ(200, static_cast<PixelMaskEdges*>(redone->GetRight())->GetStrength());
}

TEST(DialogRangeOI, OnALockedAreaOnlyCancelIsEnabled)
{
    AreaDocument s;
    s.area->SetLocked(true);
    test::ModalScript script;
    // The script answers OK although the lock is on, and the expected result below is still
    // Cancel.
    script.Dialog(IDOK,
                  [&](CWnd& dialog)
                  {
                      // The casts give all the elements one type, which a braced list in a
                      // range-based for needs.
                      for (UINT id : {UINT(IDOK), UINT(D::kLowerCheck), UINT(D::kLowerEdit), UINT(D::kLowerSpin),
                                      UINT(D::kUpperCheck), UINT(D::kUpperEdit), UINT(D::kUpperSpin),
                                      UINT(D::kStrengthEdit), UINT(D::kStrengthSpin), UINT(D::kStrengthLabel)})
                          EXPECT_FALSE(test::DialogItemEnabled(dialog, id)) << id;
                      EXPECT_TRUE(test::DialogItemEnabled(dialog, IDCANCEL));
                  });
    // Enter on a locked area closes the dialog as Cancel would.
    EXPECT_EQ(IDCANCEL, RunDialogRangeOI(s.doc.GetAnaObjectOwner(), s.area, nullptr));
    EXPECT_EQ(0, s.doc.GetUndoHistory()->GetUndoCount());
}

TEST(DialogRangeOI, TheDocumentsUpperLimitShowsIsotherm5AndRemovesIsotherm2)
{
    AreaDocument s;
    ImageRangeOI* range = s.doc.GetRangeOI();
    // A lower limit of 20 is set first so that its isotherm is on and the dialog has something to
    // remove.
    range->SetLimits(s.doc.GetThermo(), PixelMaskRangeOI::kLower, 20, 0, 1);
    KaloPaletteDefinition& palette = s.doc.GetPalScale()->GetDefinition();
    ASSERT_TRUE(palette.GetIsotherm(e_IsothermBottomRangeOfInterest).m_enabled);
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& dialog)
                  {
                      CString name;
                      dialog.GetDlgItemText(D::kObjectName, name);
                      EXPECT_EQ(CString("gradient.irsu"), name) << "the image's name without an area";
                      EXPECT_FALSE(test::DialogItemEnabled(dialog, D::kStrengthEdit)) << "the document has no edge cut";
                      // The lower box opens checked because of the limit of 20, so this click
                      // clears it. The upper box opens unchecked, so the next click sets it.
                      test::ClickDialogItem(dialog, D::kLowerCheck);
                      test::ClickDialogItem(dialog, D::kUpperCheck);
                      test::TypeIntoDialogItem(dialog, D::kUpperEdit, "45");
                  });
    // With no area given, the dialog edits the document's own range instead of an area's mask.
    EXPECT_EQ(IDOK, RunDialogRangeOI(s.doc.GetAnaObjectOwner(), nullptr, nullptr));
    double min = 0, max = 0;
    EXPECT_EQ(PixelMaskRangeOI::kUpper, range->GetLimits(s.doc.GetThermo(), min, max));
    EXPECT_NEAR(45.0, max, 1e-9);
    EXPECT_FALSE(palette.GetIsotherm(e_IsothermBottomRangeOfInterest).m_enabled);
    // This is a copy taken now, whereas palette refers to the document's definition and shows
    // later changes by undo, redo and Reset without being fetched again.
    const IsothermRecord top = palette.GetIsotherm(e_IsothermTopRangeOfInterest);
    EXPECT_TRUE(top.m_enabled);
    EXPECT_NEAR(45.0, top.m_value, 1e-9);
    ASSERT_EQ(1, s.doc.GetUndoHistory()->GetUndoCount()) << "one undo step keeping the old limits";
    s.doc.GetUndoHistory()->Undo();
    // Undo must bring back the limits and the isotherm together, or the image would show a limit
    // that no longer holds.
    EXPECT_EQ(PixelMaskRangeOI::kLower, range->GetLimits(s.doc.GetThermo(), min, max));
    EXPECT_NEAR(20.0, min, 1e-9);
    EXPECT_TRUE(palette.GetIsotherm(e_IsothermBottomRangeOfInterest).m_enabled);
    s.doc.GetUndoHistory()->Redo();
    EXPECT_EQ(PixelMaskRangeOI::kUpper, range->GetLimits(s.doc.GetThermo(), min, max));
    EXPECT_NEAR(45.0, max, 1e-9);

    range->Reset();
    EXPECT_TRUE(range->SelectsAll());
    EXPECT_FALSE(palette.GetIsotherm(e_IsothermTopRangeOfInterest).m_enabled) << "Reset takes the isotherms away";
}
