// The threshold entry of profiles: pre-filled with the threshold, an empty text removes it, a
// number outside the values' range is refused, Cancel changes nothing.
#include "korvalis/analysis/AnaProfObj.h"
#include "afx/WndImpl.h"
#include "basalt/DialogEnter.h"
#include "kalo/core/TemperatureUnit.h"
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
// The returned handler keeps the bare pointer and reads it when the dialog opens, so the text has
// to outlive the script. String literals do.
std::function<void(CWnd&)> Type(const char* text)
{
    return [text](CWnd& dialog) { dialog.SetDlgItemText(CDialogEnter::kEditId, text); };
}
} // namespace

TEST(ThresholdDialog, SetsChangesAndRemovesTheThreshold)
{
    test::PlainObjectOwner owner; // temperatures 100 y + x
    AnaProfObj profile(&owner, 0, e_ProfLine, CRect(0, 1, 64, 2));
    profile.UpdateGeometry(CRect(0, 0, 64, 64));
    profile.Calculate(owner.thermo);
    test::ModalScript script;

    // The script entries are queued before the command runs, because the dialog is modal and
    // ExecuteCommand does not return until it has been answered.
    script.Dialog(IDOK,
                  [](CWnd& dialog)
                  {
                      CString caption, shown;
                      dialog.GetWindowText(caption);
                      dialog.GetDlgItemText(CDialogEnter::kEditId, shown);
                      EXPECT_EQ(CString("Threshold"), caption);
                      EXPECT_EQ(CString(), shown) << "no threshold yet";
                      dialog.SetDlgItemText(CDialogEnter::kEditId, "130.5");
                      // QPixmap::save does not create missing directories, so the directory has to
                      // exist first. The picture is taken after the text was set and shows 130.5
                      // in the field.
                      std::filesystem::create_directories(QUARNET_GALLERY_DIR);
                      afx::detail::WidgetOf(dialog.m_hWnd)
                          ->grab()
                          .save(QString::fromStdString(std::string(QUARNET_GALLERY_DIR) +
                                                       "/korvalis-profile-threshold.png"),
                                "PNG");
                  });
    profile.ExecuteCommand(AnaProfObj::kCommandThreshold);
    EXPECT_TRUE(profile.HasThreshold());
    // 130.5 is 261/2 and exact in binary, so an exact comparison works.
    EXPECT_EQ(130.5, profile.GetThreshold());
    EXPECT_EQ(1, owner.modified);
    CString key, text;
    UINT flags = 0;
    ASSERT_TRUE(profile.GetCommandInfo(AnaProfObj::kCommandThreshold, key, text, flags));
    EXPECT_EQ(8u, flags) << "checked while a threshold is set";

    // Beyond the highest value of the unit: refused with a message, the dialog stays.
    script
        .Dialog(IDOK,
                [](CWnd& dialog)
                {
                    // The second opening starts from the stored threshold, where the first one
                    // started empty.
                    CString shown;
                    dialog.GetDlgItemText(CDialogEnter::kEditId, shown);
                    EXPECT_EQ(CString("130.5"), shown);
                    dialog.SetDlgItemText(CDialogEnter::kEditId, "1e7");
                })
        .MessageBox(IDOK)
        .Dialog(IDCANCEL);
    // This single call uses up three entries: OK with 1e7, the message box, and the dialog again,
    // which is left with Cancel.
    profile.ExecuteCommand(AnaProfObj::kCommandThreshold);
    EXPECT_EQ(130.5, profile.GetThreshold());
    EXPECT_EQ(1, owner.modified) << "Cancel changes nothing";

    // Two blanks instead of no text at all, so the test also covers that blanks count as empty.
    script.Dialog(IDOK, Type("  "));
    profile.ExecuteCommand(AnaProfObj::kCommandThreshold);
    EXPECT_FALSE(profile.HasThreshold()) << "an empty text removes the threshold";
    // The counter went 0, 1, 1, 2: setting and removing each count once, the cancelled entry not
    // at all.
    EXPECT_EQ(2, owner.modified);
}
} // namespace quarnet
