// The hot and cold spots dialog driven as a person would: numbers typed and boxes clicked through
// Qt, the deferred apply timed by the settable clock, OK and Cancel answered through the modal hook.

#include "korvalis/document/ExtremaDialog.h"

#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/WindowLayer.h"
#include "kalo/core/CompositeThermo.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/UndoHistory.h"
#include "korvalis/document/AnalysisExtrema.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/dialog/DialogInput.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"

#include <QtTest/QTest>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>

using namespace quarnet;
using D = ExtremaDialog;
using P = ExtremaPageDialog;

namespace
{
// Counts the spots among the document's objects, so a test sees the result of the search and not
// just the stored settings.
int CountSpots(ThermoDoc& doc)
{
    return doc.GetAnalysisObjects()->CountObjects([](const AnaObject* o) { return IsExtremaSpot(o); });
}

// A document showing a 40 x 30 gradient, seeking its hottest spot, with one rectangle area.
struct DialogDocument
{
    explicit DialogDocument(bool composite = false)
    {
        InstallBasaltIntoWindowLayer();
        EXPECT_TRUE(doc.ShowLiveImage(quarnet::testing::GradientImage::Make(40, 30), 1));
        // The two layouts split the 40-pixel width at 20 into a left and a right half, which gives
        // the dialog two images to offer tabs for.
        if (composite)
            doc.SetCompositeImage(std::make_unique<CompositeThermo>(
                doc.GetThermo(), std::vector<ThermoLayout>{{true, CRect(0, 0, 20, 30)}, {true, CRect(20, 0, 40, 30)}}));
        // The 3 is the area's number. The tests expect it as the combo box item data and as
        // seekArea once the area is chosen.
        doc.GetAnalysisObjects()->AddObject(new AnaHistObj(doc.GetAnaObjectOwner(), 3, e_HistRect, CRect(5, 5, 25, 20)));
        ExtremaParameters p;
        p.common.seekHot = 1;
        p.common.spotsNumber = 1;
        p.common.minDistance = 4;
        doc.GetAnalysisExtrema()->SetParameters(p);
        // Cleared last, because the steps above may mark the document and the tests check
        // IsModified to judge the dialog.
        doc.SetModifiedFlag(FALSE);
    }
    // Returns a reference to the current settings, so each call shows what the dialog has applied
    // so far. A test that needs the old values must copy them.
    const ExtremaParameters& Settings() { return doc.GetAnalysisExtrema()->GetParameters(); }

    CWinApp app{"Korvalis"};
    test::SettableClock clock;
    ThermoDoc doc;
};
} // namespace

// Covers both ways of applying: typed numbers wait for half a second without a key, a check box
// does not wait. Cancel then has to undo both.
TEST(ExtremaDialog, OneImageHasNoTabsTypedNumbersApplyLateAndCancelRestores)
{
    DialogDocument s;
    // A copy, not a reference: the dialog changes the settings while it is open, and the
    // comparison after Cancel needs the old values.
    const ExtremaParameters opening = s.Settings();
    ASSERT_EQ(1, CountSpots(s.doc));
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd& window)
                  {
                      // A cast to a reference throws when the window is of another type, so a
                      // wrong dialog fails the test at once.
                      auto& dialog = dynamic_cast<ExtremaDialog&>(window);
                      EXPECT_FALSE(test::DialogItemVisible(dialog, D::kIndividualCheck));
                      EXPECT_FALSE(test::DialogItemVisible(dialog, D::kTabs));
                      EXPECT_EQ(0, dialog.GetCurrentPage());
                      P& page = dialog.GetPage();
                      EXPECT_EQ("1", test::DialogItemText(page, P::kSpotsEdit));
                      EXPECT_EQ("4", test::DialogItemText(page, P::kDistanceEdit));
                      EXPECT_EQ(BST_CHECKED, page.IsDlgButtonChecked(P::kHotCheck));
                      auto* combo = dynamic_cast<CComboBox*>(page.GetDlgItem(P::kAreaCombo));
                      ASSERT_NE(nullptr, combo);
                      ASSERT_EQ(2, combo->GetCount()) << "the image, then the area";
                      EXPECT_EQ(0, combo->GetCurSel());
                      // The item data holds the area's number 3, not its place in the list, which
                      // is 1.
                      EXPECT_EQ(3, static_cast<int>(combo->GetItemData(1)));
                      EXPECT_TRUE(test::SaveDialogGallery(dialog, "extrema_dialog_one_image.png"));

                      // "3" typed as "1", "3" ... each key restarts the half second.
                      test::TypeIntoDialogItem(page, P::kSpotsEdit, "3");
                      // The last key started the wait, so 499 ms is one short of it and the next 1
                      // ms completes the 500.
                      s.clock.Advance(499);
                      afx::PumpPending();
                      EXPECT_EQ(1, s.Settings().common.spotsNumber) << "nothing before 500 ms";
                      EXPECT_EQ(1, CountSpots(s.doc));
                      s.clock.Advance(1);
                      afx::PumpPending();
                      EXPECT_EQ(3, s.Settings().common.spotsNumber);
                      EXPECT_EQ(3, CountSpots(s.doc));

                      // A check box applies at once.
                      test::ClickDialogItem(page, P::kColdCheck);
                      // No time passes between the click and this check. With three spots of each
                      // kind the count becomes 3 hot + 3 cold = 6.
                      EXPECT_EQ(1, s.Settings().common.seekCold);
                      EXPECT_EQ(6, CountSpots(s.doc));
                  });
    D(&s.doc).DoModal();
    EXPECT_EQ(opening, s.Settings());
    EXPECT_EQ(1, CountSpots(s.doc)) << "Cancel brings the spots of the opening settings back";
    EXPECT_FALSE(s.doc.IsModified());
}

// The edit is still waiting when the area is chosen, so this shows that an immediate change takes
// the pending number along and loses nothing.
TEST(ExtremaDialog, AnEditFollowedByOkIsAppliedAndMarksTheDocument)
{
    DialogDocument s;
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& window)
                  {
                      auto& dialog = dynamic_cast<ExtremaDialog&>(window);
                      test::TypeIntoDialogItem(dialog.GetPage(), P::kDistanceEdit, "12");
                      // The area chosen in the combo box applies at once, the typed distance with it.
                      auto* combo = dynamic_cast<CComboBox*>(dialog.GetPage().GetDlgItem(P::kAreaCombo));
                      ASSERT_NE(nullptr, combo);
                      combo->SetCurSel(1);
                      // Setting the selection from code sends no notification, unlike a choice by
                      // the user. The message is therefore sent by hand, with the control's id in
                      // the low word and the code in the high word.
                      dialog.GetPage().SendMessage(WM_COMMAND, MAKEWPARAM(P::kAreaCombo, CBN_SELCHANGE),
                                                   reinterpret_cast<LPARAM>(combo->m_hWnd));
                      EXPECT_EQ(3, s.Settings().common.seekArea);
                      EXPECT_EQ(12, s.Settings().common.minDistance);
                  });
    // Taken after the script is queued but before DoModal runs it, so these are still the settings
    // from before the dialog.
    const ExtremaParameters opening = s.Settings();
    D(&s.doc).DoModal();
    EXPECT_EQ(3, s.Settings().common.seekArea);
    EXPECT_EQ(12, s.Settings().common.minDistance);
    EXPECT_TRUE(s.doc.IsModified());
    // The whole session is one undo step.
    UndoHistory& undo = *s.doc.GetUndoHistory();
    // The distance and the area were changed separately, yet one Undo must bring both back.
    ASSERT_EQ(1, undo.GetUndoCount());
    undo.Undo();
    EXPECT_EQ(opening, s.Settings());
}

// Walks from common to per-image settings and back, and checks that neither set of values spills
// into the other.
TEST(ExtremaDialog, ACompositeImageGetsOneTabPerImageForPerImageSettings)
{
    DialogDocument s(true);
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& window)
                  {
                      auto& dialog = dynamic_cast<ExtremaDialog&>(window);
                      EXPECT_TRUE(test::DialogItemVisible(dialog, D::kIndividualCheck));
                      EXPECT_TRUE(test::DialogItemVisible(dialog, D::kTabs));
                      auto* tabs = dynamic_cast<CTabCtrl*>(dialog.GetDlgItem(D::kTabs));
                      ASSERT_NE(nullptr, tabs);
                      EXPECT_EQ(0, tabs->GetItemCount()) << "common settings: no tabs";

                      test::ClickDialogItem(dialog, D::kIndividualCheck);
                      // Page 0 stands for the common settings; the images count from 1, so the
                      // first tab is page 1 and the second is page 2.
                      EXPECT_EQ(1, dialog.GetCurrentPage());
                      ASSERT_EQ(2, tabs->GetItemCount());
                      // Position 0 means that the label begins with the image's number; the rest
                      // of the label is left open.
                      EXPECT_EQ(0, tabs->GetItemText(0).Find("1: "));
                      EXPECT_EQ(0, tabs->GetItemText(1).Find("2: "));
                      EXPECT_EQ(1, s.Settings().individualImages);
                      ASSERT_EQ(2u, s.Settings().images.size());
                      EXPECT_EQ(s.Settings().common, s.Settings().images[1]) << "new sets copy the common one";
                      EXPECT_TRUE(test::SaveDialogGallery(dialog, "extrema_dialog_composite.png"));

                      // The second tab, clicked, shows and edits the second image's set.
                      auto* bar = qobject_cast<QTabBar*>(test::DialogItemWidget(dialog, D::kTabs));
                      ASSERT_NE(nullptr, bar);
                      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
                      afx::PumpPending();
                      EXPECT_EQ(2, dialog.GetCurrentPage());
                      // The page is asked for again after the switch, so that the click goes to
                      // the page now showing.
                      test::ClickDialogItem(dialog.GetPage(), P::kColdCheck);
                      // The cold box was ticked on the second tab only, so the first image and the
                      // common set must still have it off.
                      EXPECT_EQ(0, s.Settings().images[0].seekCold);
                      EXPECT_EQ(1, s.Settings().images[1].seekCold);
                      EXPECT_EQ(0, s.Settings().common.seekCold);

                      // Back to common settings: the tabs go, the page shows the common set.
                      test::ClickDialogItem(dialog, D::kIndividualCheck);
                      EXPECT_EQ(0, dialog.GetCurrentPage());
                      EXPECT_EQ(0, tabs->GetItemCount());
                      EXPECT_EQ(BST_UNCHECKED, dialog.GetPage().IsDlgButtonChecked(P::kColdCheck));
                      // Switches per-image settings on again before OK. The checks below then show
                      // that the second image's cold setting outlived the time spent on the common
                      // page.
                      test::ClickDialogItem(dialog, D::kIndividualCheck);
                  });
    D(&s.doc).DoModal();
    EXPECT_EQ(1, s.Settings().individualImages);
    ASSERT_EQ(2u, s.Settings().images.size());
    EXPECT_EQ(1, s.Settings().images[1].seekCold) << "the per-image sets are kept while common settings show";
}
