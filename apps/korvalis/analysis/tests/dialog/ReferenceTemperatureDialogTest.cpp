// The reference-temperature dialog through Qt input, opened by the box's command: edit and spin
// follow the Enable box (the edit gets the focus with its text selected), OK writes box and value
// (in the current unit, kept to 0 K at the lowest) into the owner's reference temperature, Cancel
// leaves it as it was.
#include "korvalis/analysis/DialogReferenceTemperature.h"

#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/DialogPosition.h"
#include "basalt/WindowLayer.h"
#include "kalo/core/ReferenceTemperature.h"
#include "korvalis/analysis/AnaReferenceTempObj.h"
#include "korvalis/analysis/tests/PlainObjectOwner.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <QtGui/QPixmap>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quarnet
{
namespace
{
using D = CDialogReferenceTemperature;

// Holds the reference temperature by value and hands out its address, so each command sees what
// the last one wrote. It also gives the dialog a position object that counts how often it is asked
// to place something.
class ReferenceOwner : public test::PlainObjectOwner
{
public:
    CReferenceTemperature reference;
    int placed = 0;
    const CReferenceTemperature* GetReferenceTemperature() override { return &reference; }
    void SetReferenceTemperature(const CReferenceTemperature& r) override { reference = r; }
    // The position stays owned by this object; the caller gets only a pointer to the member.
    IDialogPosition* GetDialogPosition(AnaObject* object) override
    {
        EXPECT_EQ(nullptr, object) << "the dialog is placed for no object";
        return &m_position;
    }

private:
    // Counts into the owner's own field, which the test can read after the dialog is gone. The
    // window must already exist when the dialog is placed, which the handle check makes sure of.
    struct Position : IDialogPosition
    {
        explicit Position(int& count) : m_count(count) {}
        void PlaceDialog(CWnd* dialog) override
        {
            ++m_count;
            EXPECT_TRUE(dialog && dialog->GetSafeHwnd());
        }
        int& m_count;
    };
    Position m_position{placed};
};

// Gives the Qt widget of a control for input and for reading its selection, or null when the
// dialog has none with that id.
QWidget* Item(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    return item ? afx::detail::WidgetOf(item->m_hWnd) : nullptr;
}

bool Enabled(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    return item && item->IsWindowEnabled();
}

// Compares the CWnd objects by address. No focus at all counts as false, so a missing control
// cannot match by both being null.
bool HasFocus(CWnd& dialog, UINT id)
{
    CWnd* focus = CWnd::GetFocus();
    return focus && focus == dialog.GetDlgItem(static_cast<int>(id));
}

// The text "<no edit>" keeps a missing or different control apart from an edit in which nothing is
// selected; that one gives an empty string.
QString Selected(CWnd& dialog)
{
    auto* edit = qobject_cast<QLineEdit*>(Item(dialog, D::kValueEdit));
    return edit ? edit->selectedText() : QString("<no edit>");
}

// Presses near the left edge, on the mark of the Enable box, since a click far to the right of its
// text would not switch it.
void Click(CWnd& dialog, UINT id)
{
    QWidget* widget = Item(dialog, id);
    ASSERT_NE(nullptr, widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
    afx::PumpPending();
}

// Deletes the old value before typing, so the result does not depend on whether the dialog had
// selected the text.
void Type(CWnd& dialog, UINT id, const char* text)
{
    QWidget* widget = Item(dialog, id);
    ASSERT_NE(nullptr, widget);
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    QTest::keyClicks(widget, text);
    afx::PumpPending();
}

void SaveGallery(CWnd& dialog, const char* name)
{
    EXPECT_TRUE(test::SaveGalleryWindow(dialog, name)) << name;
}
} // namespace

TEST(ReferenceTemperatureDialog, OpenedOffTheValueWaitsForTheBoxAndCancelChangesNothing)
{
    CWinApp app("ReferenceTemperature");
    InstallBasaltIntoWindowLayer();
    ReferenceOwner owner;
    // The first argument is the on/off state and the second the temperature in kelvin, here off
    // with 300 K.
    owner.reference = CReferenceTemperature(0, 300.0);
    AnaReferenceTempObj box(&owner);
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [](CWnd& dialog)
                  {
                      CString caption, box;
                      dialog.GetWindowText(caption);
                      dialog.GetDlgItemText(D::kEnableCheck, box);
                      EXPECT_EQ(CString("Reference Temperature"), caption);
                      EXPECT_EQ(CString("Enable"), box);
                      EXPECT_EQ(BST_UNCHECKED, dialog.IsDlgButtonChecked(D::kEnableCheck));
                      EXPECT_FALSE(Enabled(dialog, D::kValueEdit));
                      EXPECT_FALSE(Enabled(dialog, D::kValueSpin));
                      EXPECT_TRUE(HasFocus(dialog, D::kEnableCheck));
                      CString value;
                      dialog.GetDlgItemText(D::kValueEdit, value);
                      // 300 - 273.15 is 26.85, which is rounded to 26.9 for display.
                      EXPECT_EQ(CString("26.9"), value) << "300 K in degrees Celsius, one decimal";

                      Click(dialog, D::kEnableCheck);
                      EXPECT_EQ(BST_CHECKED, dialog.IsDlgButtonChecked(D::kEnableCheck));
                      EXPECT_TRUE(Enabled(dialog, D::kValueEdit));
                      EXPECT_TRUE(Enabled(dialog, D::kValueSpin));
                      EXPECT_TRUE(HasFocus(dialog, D::kValueEdit));
                      EXPECT_EQ(QString("26.9"), Selected(dialog)) << "ticking selects the whole value";
                      // Gives Cancel something to throw away: by now both the box and the value
                      // differ from the owner's reference.
                      Type(dialog, D::kValueEdit, "40");
                      SaveGallery(dialog, "dialog_reference_temperature.png");
                  });
    box.ExecuteCommand(AnaReferenceTempObj::kCommandEdit);
    EXPECT_TRUE(owner.reference == CReferenceTemperature(0, 300.0)) << "the dialog edits a copy";
    // Cancel does not even write the same value back, so the analysis is not marked as modified.
    EXPECT_EQ(0, owner.modified);
    EXPECT_EQ(1, owner.placed) << "placed through the owner's view";
}

// Two commands run one after the other on the same owner. The second dialog starts from what the
// first one wrote, 0 K and switched on.
TEST(ReferenceTemperatureDialog, OkWritesTheBoxAndTheValueKeptWithinTheRange)
{
    CWinApp app("ReferenceTemperature");
    ReferenceOwner owner;
    owner.reference = CReferenceTemperature(1, 300.0);
    AnaReferenceTempObj box(&owner);
    test::ModalScript script;
    script
        .Dialog(IDOK,
                [](CWnd& dialog)
                {
                    EXPECT_TRUE(Enabled(dialog, D::kValueEdit));
                    EXPECT_TRUE(HasFocus(dialog, D::kValueEdit)) << "opened on: the value has the focus";
                    EXPECT_EQ(QString("26.9"), Selected(dialog));
                    // -500 degrees Celsius would be -226.85 K, below the lowest value allowed, so
                    // OK stores 0 K.
                    Type(dialog, D::kValueEdit, "-500");
                })
        .Dialog(IDOK,
                [](CWnd& dialog)
                {
                    // The value is typed before the box is cleared, because the edit is disabled
                    // afterwards. The focus then has to move to the box, as a disabled edit cannot
                    // keep it.
                    Type(dialog, D::kValueEdit, "35");
                    Click(dialog, D::kEnableCheck);
                    EXPECT_FALSE(Enabled(dialog, D::kValueEdit));
                    EXPECT_FALSE(Enabled(dialog, D::kValueSpin));
                    EXPECT_TRUE(HasFocus(dialog, D::kEnableCheck));
                });
    box.ExecuteCommand(AnaReferenceTempObj::kCommandEdit);
    EXPECT_EQ(1, owner.reference.GetEnabled());
    EXPECT_NEAR(0.0, owner.reference.GetTemperature(), 1e-9) << "below 0 K the value stops at 0 K";
    EXPECT_EQ(1, owner.modified) << "a changed reference is saved with the analysis";

    box.ExecuteCommand(AnaReferenceTempObj::kCommandEdit);
    EXPECT_EQ(0, owner.reference.GetEnabled());
    // 35 degrees Celsius is 308.15 K. The value is read from the edit at OK even though the edit
    // is disabled.
    EXPECT_NEAR(308.15, owner.reference.GetTemperature(), 1e-9) << "switched off, the value typed is kept";
    // One for each OK that changed the reference.
    EXPECT_EQ(2, owner.modified);
}
} // namespace quarnet
