// The reference temperature in a document on show: the image command edits it in its dialog
// beside the view and adds or removes the box, the box's own command edits it too, the box shows
// the value after the change, and copying the selection leaves the box behind.
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaReferenceTempObj.h"
#include "korvalis/analysis/DialogReferenceTemperature.h"

#include "afx/Clipboard.h"
#include "afx/MDIFrameWnd.h"
#include "afx/MultiDocTemplate.h"
#include "afx/Resource.h"
#include "afx/WndImpl.h"
#include "basalt/ScreenDPIInfo.h"
#include "kalo/core/ReferenceTemperature.h"
#include "kalo/core/TemperatureUnit.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/document/SelectionCommands.h"
#include "korvalis/document/ThermoCommandTarget.h"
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

using namespace quarnet;
using quarnet::testing::GradientImage;
using D = CDialogReferenceTemperature;

namespace
{

class ReferenceTestApp : public KorvalisApp
{
};

// The app base comes before the frame because the frame's constructor is given app, and bases are
// built in the order listed. The constructor returns early when no document was made, so a test
// must assert doc before it uses anything else here.
struct ReferenceFixture : test::ViewTestApp<ReferenceTestApp>, test::ViewMainFrame
{
    ReferenceFixture() : test::ViewMainFrame(app, {true, false})
    {
        test::RegisterTestTypes();
        if (!doc)
            return;
        doc->ShowLiveImage(GradientImage::Make(32, 24, test::kLinearTypeId), 1);
        afx::PumpPending();
        ::OpenClipboard(nullptr);
        ::EmptyClipboard();
        ::CloseClipboard();
    }
    // SendMessage returns only after the view has handled the command, so a modal dialog it opens
    // is answered by the ModalScript inside this call. The pump then handles what was posted
    // meanwhile, before the test looks at the results.
    void Command(UINT id)
    {
        view->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        afx::PumpPending();
    }
    // Gives null when the document has no such object. The cast relies on the predicate accepting
    // only reference temperature objects.
    AnaReferenceTempObj* Box() const
    {
        return static_cast<AnaReferenceTempObj*>(doc->GetAnalysisObjects()->FindActiveOrFirst(&IsReferenceTempObject));
    }
    int Count(int type) const
    {
        int n = 0;
        // Each comparison adds 1 for a match and 0 otherwise.
        for (AnaObject* object : doc->GetAnalysisObjects()->GetObjects())
            n += object->GetType() == type;
        return n;
    }
};

// Clicks near the left edge at half height, where a check box has its mark; the middle of a wide
// control can lie beyond its text and toggle nothing.
void Click(CWnd& dialog, UINT id)
{
    QWidget* widget = afx::detail::WidgetOf(dialog.GetDlgItem(static_cast<int>(id))->m_hWnd);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
    afx::PumpPending();
}

void Type(CWnd& dialog, UINT id, const char* text)
{
    QWidget* widget = afx::detail::WidgetOf(dialog.GetDlgItem(static_cast<int>(id))->m_hWnd);
    widget->setFocus();
    // Select all and delete first, or the new text would be added to the value already in the
    // field.
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    QTest::keyClicks(widget, text);
    afx::PumpPending();
}
} // namespace

TEST(ReferenceTemperatureCommand, TheImageCommandSwitchesItOnBesideTheViewAndTheBoxShowsTheValue)
{
    ReferenceFixture f;
    ASSERT_NE(nullptr, f.doc);
    f.doc->SetModifiedFlag(FALSE);
    test::ModalScript script;
    CRect dialogRect, viewRect;
    // The answers are used in order, one per dialog. Both click the same check box: the second
    // click switches the reference on only if Cancel really dropped the first tick.
    script.Dialog(IDCANCEL, [](CWnd& dialog) { Click(dialog, D::kEnableCheck); })
        .Dialog(IDOK,
                [&](CWnd& dialog)
                {
                    // Taken while the dialog is open, since its window is gone once the command
                    // returns.
                    dialog.GetWindowRect(&dialogRect);
                    Click(dialog, D::kEnableCheck);
                    Type(dialog, D::kValueEdit, "36");
                });
    f.Command(ID_THERMO_REFERENCE_TEMPERATURE);
    EXPECT_FALSE(f.doc->GetReferenceTemperature().GetEnabled()) << "Cancel after ticking changes nothing";
    EXPECT_EQ(nullptr, f.Box());
    EXPECT_FALSE(f.doc->IsModified());

    f.Command(ID_THERMO_REFERENCE_TEMPERATURE);
    EXPECT_TRUE(f.doc->GetReferenceTemperature().GetEnabled());
    // The dialog takes degrees Celsius and the document holds kelvin: 36 + 273.15 = 309.15.
    EXPECT_NEAR(309.15, f.doc->GetReferenceTemperature().GetTemperature(), 1e-9);
    EXPECT_TRUE(f.doc->IsModified());
    ASSERT_NE(nullptr, f.Box());
    EXPECT_EQ(1, f.Count(AnaReferenceTempObj::kType));
    // Find gives 0 only when the text starts with this, so more text may follow the value.
    EXPECT_EQ(0, f.Box()->GetText().Find("Ref.Temp: 36.0")) << f.Box()->GetText().GetString();
    // Beside the image in the view, not over it.
    f.view->GetWindowRect(&viewRect);
    CRect image;
    f.doc->ImageToViewRect(image, CRect(0, 0, 32, 24));
    // The image rectangle must be in screen coordinates, as the dialog's is, before the two are
    // compared.
    f.view->ClientToScreen(&image);
    EXPECT_TRUE(dialogRect.left >= image.right || dialogRect.right <= image.left)
        << dialogRect.left << " " << image.right;
}

TEST(ReferenceTemperatureCommand, TheBoxsCommandEditsItAndSwitchingOffTakesTheBoxAway)
{
    ReferenceFixture f;
    ASSERT_NE(nullptr, f.doc);
    f.doc->SetReferenceTemperature(CReferenceTemperature(1, 300.0));
    AnaReferenceTempObj* box = f.Box();
    ASSERT_NE(nullptr, box);
    // 300.0 K is 26.85 degrees Celsius, shown with one decimal as 26.9.
    EXPECT_EQ(0, box->GetText().Find("Ref.Temp: 26.9")) << box->GetText().GetString();
    f.doc->GetAnalysisObjects()->SetActiveObject(box);
    f.doc->SetModifiedFlag(FALSE);
    test::ModalScript script;
    // The reference is already on when the second dialog opens, so its click clears the tick.
    script.Dialog(IDOK, [](CWnd& dialog) { Type(dialog, D::kValueEdit, "20"); })
        .Dialog(IDOK, [](CWnd& dialog) { Click(dialog, D::kEnableCheck); });
    f.Command(AnaReferenceTempObj::kCommandEdit);
    EXPECT_NEAR(293.15, f.doc->GetReferenceTemperature().GetTemperature(), 1e-9);
    EXPECT_TRUE(f.doc->IsModified());
    // The edit must keep the same object, not replace it; the next line still reads through the
    // old pointer.
    ASSERT_EQ(box, f.Box());
    EXPECT_EQ(0, box->GetText().Find("Ref.Temp: 20.0")) << box->GetText().GetString();

    f.Command(AnaReferenceTempObj::kCommandEdit);
    EXPECT_FALSE(f.doc->GetReferenceTemperature().GetEnabled());
    EXPECT_EQ(0, f.Count(AnaReferenceTempObj::kType)) << "switched off: the box goes";
}

TEST(ReferenceTemperatureCommand, CopyingTheSelectionLeavesTheBoxBehind)
{
    ReferenceFixture f;
    ASSERT_NE(nullptr, f.doc);
    f.doc->SetReferenceTemperature(CReferenceTemperature(1, 300.0));
    AnalysisObjects* objects = f.doc->GetAnalysisObjects();
    auto* spot = new AnaPointObj(f.doc->GetAnaObjectOwner(), -1, POINT{4, 5});
    objects->AddObject(spot);
    objects->SetActiveObject(spot);
    objects->SetSelection({spot, f.Box()});
    f.Command(ID_SELECTION_COPY);
    f.Command(ID_SELECTION_PASTE);
    // The original spot and its pasted copy make two. The box was selected as well, so a copied
    // box would raise its count to two.
    EXPECT_EQ(2, f.Count(e_Point));
    EXPECT_EQ(1, f.Count(AnaReferenceTempObj::kType)) << "one reference temperature, one box";

    // The box alone cannot be copied.
    objects->SetActiveObject(f.Box());
    CCmdUI ui;
    ui.m_nID = ID_SELECTION_COPY;
    // Runs the view's update handler as a menu would before showing the item, without sending the
    // command.
    ui.DoUpdate(f.view, TRUE);
    EXPECT_FALSE(ui.m_bEnabled);
}
