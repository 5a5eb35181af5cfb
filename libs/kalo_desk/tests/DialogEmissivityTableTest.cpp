// The material table, driven as a person would: rows clicked and double-clicked through Qt, the
// dialog run through the modal hook.
#include "kalo_desk/DialogEmissivityTable.h"

#include "afx/CommonControls.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/WindowLayer.h"
#include "testsupport/ModalScript.h"

#include <QtTest/QTest>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

using namespace quarnet;
using D = CDialogEmissivityTable;

namespace
{
// Gives null both when the dialog has no such control and when its widget is not a tree, so
// callers assert on the result before using it.
QTreeWidget* ListOf(CWnd& dialog)
{
    CWnd* item = dialog.GetDlgItem(D::kMaterialList);
    return item ? qobject_cast<QTreeWidget*>(afx::detail::WidgetOf(item->m_hWnd)) : nullptr;
}

// The row of the material in the table.
int RowOf(const char* name)
{
    const auto& materials = D::Materials();
    for (size_t i = 0; i < materials.size(); ++i)
        if (CString(materials[i].name) == name)
            return static_cast<int>(i);
    // The -1 is caught by ASSERT_GE in ClickRow, so a misspelt material fails there instead of
    // clicking some other row. The index is also the row on screen, as the list shows the
    // materials in the order of Materials().
    return -1;
}

// A failed ASSERT leaves only this helper; the calling test goes on and reports its own failures.
void ClickRow(CWnd& dialog, int row, bool twice = false)
{
    QTreeWidget* list = ListOf(dialog);
    ASSERT_NE(nullptr, list);
    ASSERT_GE(row, 0);
    QTreeWidgetItem* item = list->topLevelItem(row);
    ASSERT_NE(nullptr, item);
    // The row must be in view first: visualItemRect answers in viewport coordinates, and for a row
    // scrolled away the click would land outside the viewport.
    list->scrollToItem(item);
    const QPoint at = list->visualItemRect(item).center();
    if (twice)
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    else
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    afx::PumpPending();
}

void Click(CWnd& dialog, UINT id)
{
    QWidget* widget = afx::detail::WidgetOf(dialog.GetDlgItem(static_cast<int>(id))->m_hWnd);
    ASSERT_NE(nullptr, widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    afx::PumpPending();
}

// A missing control counts as disabled, so an EXPECT_FALSE alone does not show that the button
// exists; the click test also expects true for the same id later.
bool Enabled(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    return item && item->IsWindowEnabled();
}
} // namespace

TEST(DialogEmissivityTable, TheTableListsDistinctMaterialsWithUsableEmissivities)
{
    const auto& materials = D::Materials();
    ASSERT_GE(materials.size(), 10u);
    for (size_t i = 0; i < materials.size(); ++i)
    {
        EXPECT_GE(materials[i].emissivity, 0.01) << materials[i].name;
        EXPECT_LE(materials[i].emissivity, 1.0) << materials[i].name;
        if (i > 0)
        {
            // Strictly rising neighbours are enough for the whole table: order carries on from
            // pair to pair, and two equal names would compare as 0 and fail.
            EXPECT_LT(CString(materials[i - 1].name).Compare(materials[i].name), 0) << "sorted, no duplicates";
        }
    }
}

TEST(DialogEmissivityTable, ClickingARowAndOkGivesItsEmissivityAndOkWaitsForAChoice)
{
    CWinApp app("kalo_desk");
    InstallBasaltIntoWindowLayer();
    test::ModalScript script;
    // The steps are queued before DoModal, which blocks until the dialog ends; the lambda does its
    // work while the dialog is open.
    script.Dialog(IDOK,
                  [](CWnd& dialog)
                  {
                      QTreeWidget* list = ListOf(dialog);
                      ASSERT_NE(nullptr, list);
                      EXPECT_EQ(static_cast<int>(D::Materials().size()), list->topLevelItemCount());
                      EXPECT_FALSE(Enabled(dialog, IDOK)) << "nothing chosen yet";
                      ClickRow(dialog, RowOf("Concrete"));
                      EXPECT_TRUE(Enabled(dialog, IDOK));
                      // A second click must replace the first choice: the result below has to be
                      // Wood with 0.90, not Concrete.
                      ClickRow(dialog, RowOf("Wood"));
                      // The folder has to exist before the picture is saved, because QPixmap::save
                      // does not create it.
                      std::filesystem::create_directories(QUARNET_GALLERY_DIR);
                      QWidget* window = afx::detail::WidgetOf(dialog.m_hWnd);
                      EXPECT_TRUE(window->grab().save(QString(QUARNET_GALLERY_DIR) + "/dialog_material_table.png", "PNG"));
                      Click(dialog, IDOK);
                  });
    D dialog(nullptr);
    // -1.0 stands for no choice; it cannot be mistaken for a material, whose emissivities lie from
    // 0.01 to 1.
    EXPECT_EQ(-1.0, dialog.GetEmissivity());
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_DOUBLE_EQ(0.90, dialog.GetEmissivity());
    EXPECT_EQ(CString("Wood"), dialog.GetMaterial());
}

TEST(DialogEmissivityTable, ADoubleClickChoosesTheCurrentValueIsPreselectedAndCancelGivesNothing)
{
    CWinApp app("kalo_desk");
    InstallBasaltIntoWindowLayer();
    test::ModalScript script;
    // No click on OK follows; the double click is the only input, and it must both select the row
    // and accept it.
    script.Dialog(IDOK, [](CWnd& dialog) { ClickRow(dialog, RowOf("Human skin"), true); });
    D chosen(nullptr);
    EXPECT_EQ(IDOK, chosen.DoModal());
    EXPECT_DOUBLE_EQ(0.98, chosen.GetEmissivity());

    script.Dialog(IDCANCEL,
                  [](CWnd& dialog)
                  {
                      QTreeWidget* list = ListOf(dialog);
                      ASSERT_NE(nullptr, list);
                      const QList<QTreeWidgetItem*> selected = list->selectedItems();
                      // The dialog is given only the number 0.95, no name, and must still mark
                      // exactly one row. With a row marked, OK is enabled from the start.
                      ASSERT_EQ(1, selected.size()) << "the material of the current emissivity";
                      EXPECT_EQ(RowOf("Asphalt"), list->indexOfTopLevelItem(selected[0]));
                      EXPECT_TRUE(Enabled(dialog, IDOK));
                      Click(dialog, IDCANCEL);
                  });
    D cancelled(nullptr, 0.95);
    EXPECT_EQ(IDCANCEL, cancelled.DoModal());
    // Cancelling gives -1.0 although 0.95 was passed in and its row was selected, so a caller must
    // keep its old value itself when the answer is not IDOK.
    EXPECT_EQ(-1.0, cancelled.GetEmissivity());
}
