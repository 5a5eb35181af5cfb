// The alarm range of an area in a document on show: the object command edits a copy in the
// imaging library's dialog beside the view, OK gives it to the object, and the collection keeps it.
#include "kalo/core/DialogKaloAlarmRange.h"

#include "afx/MDIFrameWnd.h"
#include "afx/MultiDocTemplate.h"
#include "afx/Resource.h"
#include "afx/WndImpl.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/Collection.h"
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
using D = CDialogKaloAlarmRange;

namespace
{
class AlarmTestApp : public KorvalisApp
{
};

// Bases are constructed in the order written, so the app comes before the main frame that is given
// it.
struct AlarmFixture : test::ViewTestApp<AlarmTestApp>, test::ViewMainFrame
{
    AlarmFixture() : test::ViewMainFrame(app, {true, false})
    {
        test::RegisterTestTypes();
        // ASSERT_* cannot be used in a constructor, so a missing document just ends the setup; the
        // test checks f.doc before it uses the fixture.
        if (!doc)
            return;
        doc->ShowLiveImage(GradientImage::Make(32, 24, test::kLinearTypeId), 1);
        afx::PumpPending();
    }
};

void Click(CWnd& dialog, UINT id)
{
    QWidget* widget = afx::detail::WidgetOf(dialog.GetDlgItem(static_cast<int>(id))->m_hWnd);
    // Clicks near the left end at half height, where a radio button has its mark, instead of at
    // the widget's centre.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
    afx::PumpPending();
}

void Type(CWnd& dialog, UINT id, const char* text)
{
    QWidget* widget = afx::detail::WidgetOf(dialog.GetDlgItem(static_cast<int>(id))->m_hWnd);
    widget->setFocus();
    // Select all and delete first, so that the typed text replaces the field's old value and is
    // not joined to it.
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    QTest::keyClicks(widget, text);
    afx::PumpPending();
}
} // namespace

TEST(AlarmRangeCommand, AnAreasRangeSetInTheDialogIsSavedInTheCollectionAndReadBack)
{
    AlarmFixture f;
    ASSERT_NE(nullptr, f.doc);
    auto* area = new AnaHistObj(f.doc->GetAnaObjectOwner(), 0, e_HistRect, CRect(4, 4, 12, 10));
    f.doc->GetAnalysisObjects()->AddObject(area);
    // The area lies within the 32 x 24 image that the fixture shows.
    area->UpdateGeometry(f.doc->GetImageRect());
    f.doc->GetAnalysisObjects()->SetActiveObject(area);

    // The answers are used up in order: the first command below meets Cancel, the second meets OK.
    test::ModalScript script;
    CString caption;
    // Cancel leaves the object without alarm; OK gives it the edited range.
    script.Dialog(IDCANCEL, [](CWnd& dialog) { Click(dialog, D::kModeOutside); })
        .Dialog(IDOK,
                [&](CWnd& dialog)
                {
                    // Copied out while the dialog exists, since the caption is checked only after
                    // it has closed.
                    dialog.GetDlgItemText(D::kCaptionText, caption);
                    // The mode has to be chosen again, because the first dialog's click was
                    // dropped with Cancel.
                    Click(dialog, D::kModeOutside);
                    Type(dialog, D::kLowerEdit, "20");
                    Type(dialog, D::kUpperEdit, "25");
                });
    f.view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_THERMO_ALARM_RANGE, 0), 0);
    afx::PumpPending();
    EXPECT_FALSE(area->GetAlarmRange().IsAlarmEnabled());
    f.view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_THERMO_ALARM_RANGE, 0), 0);
    afx::PumpPending();
    EXPECT_FALSE(caption.IsEmpty());
    // A reference into the area itself, which f.doc still holds when the range is compared with
    // the loaded one at the end.
    const CAlarmRange& range = area->GetAlarmRange();
    EXPECT_TRUE(range.IsLowerEnabled() && range.IsUpperEnabled());
    EXPECT_DOUBLE_EQ(20.0, range.GetLower());
    EXPECT_DOUBLE_EQ(25.0, range.GetUpper());

    test::TempDir folder;
    const CString path = folder.File("alarm.clt").c_str();
    ASSERT_TRUE(f.doc->GetCollection()->SaveToText(path, false)) << f.doc->GetCollection()->GetLastError().GetString();
    // A second document, so the range found in it can only have come from the file.
    ThermoDoc target;
    ASSERT_TRUE(target.GetCollection()->LoadFromText(path)) << target.GetCollection()->GetLastError().GetString();
    // Stays null if the file brought no object of the area's type, which the ASSERT below catches
    // before the pointer is used.
    const AnaObject* read = nullptr;
    for (AnaObject* object : target.GetAnalysisObjects()->GetObjects())
        if (object->GetType() == area->GetType())
            read = object;
    ASSERT_NE(nullptr, read);
    EXPECT_TRUE(read->GetAlarmRange() == range);
}
