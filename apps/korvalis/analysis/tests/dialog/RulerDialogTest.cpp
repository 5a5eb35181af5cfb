// The ruler dialog: the length and unit shown, a length that stands for nothing refused with a
// message, a new length and unit committed as one object change.
#include "korvalis/analysis/AnaRulerObj.h"
#include "afx/Controls.h"
#include "afx/WndImpl.h"
#include "basalt/CoordinateSystem.h"
#include "basalt/WindowLayer.h"
#include "korvalis/analysis/DialogRulerObj.h"
#include "korvalis/analysis/tests/PlainObjectOwner.h"
#include "testsupport/ModalScript.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quarnet
{
namespace
{
// Hands the ruler the address of its own coordinate system, so a test can set the scale and unit
// before it creates a ruler.
class Owner : public test::PlainObjectOwner
{
public:
    CCoordinateSystem coordinates;
    CCoordinateSystem* GetCoordinateSystem() override { return &coordinates; }
};

// Null when the control is missing or is no combo box; the callers assert on it before use.
CComboBox* Units(CWnd& dialog)
{
    return dynamic_cast<CComboBox*>(dialog.GetDlgItem(static_cast<int>(CDialogRulerObj::kUnitCombo)));
}

// Selects the unit of the index in the units combo.
void ChooseUnit(CWnd& dialog, int unitIndex)
{
    // Finds the entry by its item data, which holds the unit's index. The position in the list
    // cannot stand for it, because the pixel is left out. If no entry matches, the selection stays
    // as it was.
    CComboBox* combo = Units(dialog);
    ASSERT_NE(combo, nullptr);
    for (int i = 0; i < combo->GetCount(); ++i)
        if (static_cast<int>(combo->GetItemData(i)) == unitIndex)
            combo->SetCurSel(i);
}
} // namespace

TEST(RulerDialog, RefusesALengthOfNothingAndCommitsANewLengthAndUnit)
{
    InstallBasaltIntoWindowLayer();
    Owner owner;
    // The rectangle is 101 wide and the ruler's length is 100, as the dialog shows below.
    AnaRulerObj ruler(&owner, e_Ruler, CRect(0, 0, 101, 1));
    test::ModalScript script;

    // 0, a negative length and text that is no number: each refused with the message, the
    // dialog stays open; then Cancel changes nothing.
    script
        .Dialog(IDOK,
                [](CWnd& dialog)
                {
                    CString caption, shown;
                    dialog.GetWindowText(caption);
                    dialog.GetDlgItemText(CDialogRulerObj::kLengthEdit, shown);
                    EXPECT_EQ(caption, "Ruler Properties");
                    EXPECT_EQ(shown, "100");
                    CComboBox* combo = Units(dialog);
                    ASSERT_NE(combo, nullptr);
                    EXPECT_EQ(combo->GetCount(), CCoordinateSystem::unitCount - 1) << "every unit but the pixel";
                    CString chosen;
                    combo->GetLBText(combo->GetCurSel(), chosen);
                    EXPECT_EQ(chosen, "m") << "a new ruler in pixels takes the metre";
                    // The folder has to exist before the picture is saved into it. The picture is
                    // taken before the texts below are put in, so it shows the dialog as it opens.
                    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
                    afx::detail::WidgetOf(dialog.m_hWnd)
                        ->grab()
                        .save(QString::fromStdString(std::string(QUARNET_GALLERY_DIR) + "/korvalis-ruler-dialog.png"),
                              "PNG");
                    dialog.SetDlgItemText(CDialogRulerObj::kLengthEdit, "0");
                    // SendMessage returns only after the OK handler has run, together with the
                    // message box it opens. The dialog can therefore be checked, and the next text
                    // set, right afterwards.
                    dialog.SendMessage(WM_COMMAND, IDOK);
                    EXPECT_TRUE(dialog.IsWindowVisible()) << "refused: the dialog stays";
                    dialog.SetDlgItemText(CDialogRulerObj::kLengthEdit, "-3");
                    dialog.SendMessage(WM_COMMAND, IDOK);
                    // No OK is sent for this text here: the step's own IDOK tries it and brings
                    // the third message box. The dialog is still open after that, so the last
                    // answer, Cancel, goes to the same dialog.
                    dialog.SetDlgItemText(CDialogRulerObj::kLengthEdit, "ten");
                })
        .MessageBox(IDOK)
        .MessageBox(IDOK)
        .MessageBox(IDOK)
        .Dialog(IDCANCEL);
    ruler.ExecuteCommand(AnaObject::kCommandProperties);
    // The script answered the dialog's own OK (with "ten") by a message too; the dialog's
    // answers to IDOK came from within.
    int messages = 0;
    // The list holds the dialogs as well as the message boxes, so the kind has to be checked
    // before the text is compared.
    for (const afx::ModalRequest& request : script.Requests())
        if (request.kind == afx::ModalKind::MessageBox)
        {
            ++messages;
            EXPECT_EQ(request.text, "Invalid input.");
        }
    EXPECT_EQ(messages, 3);
    EXPECT_EQ(ruler.GetLength(), 100.0);
    // Unlike the arrow and box dialogs, this one begins its change only once there is a valid new
    // value to commit, so refusals and Cancel leave the count at 0.
    EXPECT_EQ(owner.changesBegun, 0);
}

// Four dialogs work on one ruler and owner: an OK without edits, a new length with a new unit, a
// new unit alone, and a Cancel. The counts of begun changes run 0, 1, 2 and 2.
TEST(RulerDialog, ANewLengthAndUnitAreOneObjectChange)
{
    Owner owner;
    // The unit is set before the ruler is created, because the ruler takes the selected unit over
    // at that moment; the check below makes sure it did.
    ASSERT_TRUE(owner.coordinates.SetCoordinateSystem(0.1, 0.1, CCoordinateSystem::unitCentimeter));
    AnaRulerObj ruler(&owner, e_RulerHorizontal, CRect(0, 0, 101, 1));
    ASSERT_EQ(ruler.GetUnit(), CCoordinateSystem::unitCentimeter) << "the selected unit";
    ASSERT_TRUE(ruler.SetLength(7.5));
    test::ModalScript script;

    // OK without a change: nothing is begun.
    script.Dialog(IDOK,
                  [](CWnd& dialog)
                  {
                      CString shown;
                      dialog.GetDlgItemText(CDialogRulerObj::kLengthEdit, shown);
                      EXPECT_EQ(shown, "7.5");
                  });
    ruler.ExecuteCommand(AnaObject::kCommandProperties);
    EXPECT_EQ(owner.changesBegun, 0);
    // Nothing has been sent up to here, so the first message found after the next dialog belongs
    // to that dialog.
    EXPECT_TRUE(owner.messages.empty());

    script.Dialog(IDOK,
                  [](CWnd& dialog)
                  {
                      // The leading blank is intended: the text is still read as 12.5.
                      dialog.SetDlgItemText(CDialogRulerObj::kLengthEdit, " 12.5");
                      ChooseUnit(dialog, CCoordinateSystem::unitInch);
                  });
    ruler.ExecuteCommand(AnaObject::kCommandProperties);
    EXPECT_EQ(ruler.GetLength(), 12.5);
    EXPECT_EQ(ruler.GetUnit(), CCoordinateSystem::unitInch);
    EXPECT_EQ(owner.changesBegun, 1);
    EXPECT_EQ(owner.changesEnded, 1);
    // Length and unit changed together, but the owner hears of one change only, with the ruler
    // itself as its data.
    ASSERT_EQ(owner.messages.size(), 1u);
    EXPECT_EQ(owner.messages[0].code, 27);
    EXPECT_EQ(owner.messages[0].parameter, CDialogRulerObj::kChangeParameter);
    EXPECT_EQ(owner.messages[0].data, &ruler);

    // Only the unit changes: a change too. Cancel after typing changes nothing.
    script.Dialog(IDOK, [](CWnd& dialog) { ChooseUnit(dialog, CCoordinateSystem::unitFoot); });
    ruler.ExecuteCommand(AnaObject::kCommandProperties);
    EXPECT_EQ(ruler.GetUnit(), CCoordinateSystem::unitFoot);
    EXPECT_EQ(owner.changesBegun, 2);
    script.Dialog(IDCANCEL, [](CWnd& dialog) { dialog.SetDlgItemText(CDialogRulerObj::kLengthEdit, "99"); });
    ruler.ExecuteCommand(AnaObject::kCommandProperties);
    // The length of the second dialog is still there: the change of unit alone did not convert it,
    // and the 99 typed before Cancel was dropped.
    EXPECT_EQ(ruler.GetLength(), 12.5);
    EXPECT_EQ(owner.changesBegun, 2);
}
} // namespace quarnet
