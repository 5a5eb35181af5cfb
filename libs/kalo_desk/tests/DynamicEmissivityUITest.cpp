// The list of adaptive-emissivity tables: kept (added, edited, deleted) and chosen from, driven
// through Qt as a person would, with the nested dialogs answered through the modal hook.
#include "kalo_desk/DynamicEmissivityUI.h"

#include "afx/MessageBox.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/DialogEnter.h"
#include "basalt/WindowLayer.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "kalo_desk/DialogDynamicEmissivity.h"
#include "testsupport/FifoWatchdog.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <QtTest/QTest>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace quarnet;
using T = CDialogDynamicEmissivityTables;
using Table = CDynamicEmissivityUI::Table;

namespace
{
// Leads from a control's id to the Qt widget behind it, so that input takes the same way as a
// user's; null when the dialog has no such control.
QWidget* Widget(CWnd& dialog, int id)
{
    CWnd* item = dialog.GetDlgItem(id);
    return item ? afx::detail::WidgetOf(item->m_hWnd) : nullptr;
}

// A failed ASSERT returns from this helper only, so the surrounding script continues. When the
// button opens a nested dialog, that dialog is answered from the script before the next step here
// runs.
void Click(CWnd& dialog, int id)
{
    QWidget* widget = Widget(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    afx::PumpPending();
}

void ClickRow(CWnd& dialog, int row)
{
    auto* list = qobject_cast<QTreeWidget*>(Widget(dialog, T::IDC_TABLES));
    ASSERT_NE(nullptr, list);
    QTreeWidgetItem* item = list->topLevelItem(row);
    ASSERT_NE(nullptr, item) << row;
    // Item views take mouse input on their viewport, and visualItemRect is relative to it;
    // clicking the tree widget itself would miss the row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    afx::PumpPending();
}

// Selects everything and deletes it before typing, so the old text never mixes with the new, and
// the control sees real key strokes.
void Type(CWnd& dialog, int id, const char* text)
{
    QWidget* widget = Widget(dialog, id);
    ASSERT_NE(widget, nullptr) << id;
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    QTest::keyClicks(widget, text);
    afx::PumpPending();
}

// Keeps the order of the tables, so comparing the result checks their order as well as their
// names.
std::vector<CString> Names(const std::vector<Table>& tables)
{
    std::vector<CString> names;
    for (const Table& t : tables)
        names.push_back(t.name);
    return names;
}

void SaveGallery(CWnd& window, const char* name)
{
    EXPECT_TRUE(test::SaveGalleryWindow(window, name)) << name;
}

// The members are made in the order written and destroyed in reverse: the root is there before the
// application and outlives it. The constructor's body runs once all three exist.
struct Fixture
{
    Fixture() { InstallBasaltIntoWindowLayer(); }
    test::ScopedQuarnetRoot root;
    CWinApp app{"kalo_desk"};
    test::TemperatureSettingsScope celsius{"C"};
};
} // namespace

TEST(DynamicEmissivityTables, ManageAddsEditsAndDeletesAndTheListIsStored)
{
    Fixture f;
    ASSERT_TRUE(CDynamicEmissivityUI::SaveTables({{"Steel", {{300, 0.3}, {600, 0.6}}}}, nullptr));
    test::ModalScript script;
    // Answers are queued in the order in which the windows appear, not as they are nested: the
    // list, then name and rows for Add, name and rows for Edit, and at last the delete question.
    // Moving a click in the list dialog means moving its answers too.
    script.Dialog(IDCANCEL,
                  [](CWnd& open)
                  {
                      // Add: a name, then the rows of the new table.
                      Click(open, T::IDC_ADD);
                      // Edit the first table: a new name and one more row.
                      ClickRow(open, 0);
                      Click(open, T::IDC_EDIT);
                      // Taken here because this is the moment when both tables are in the list,
                      // after the edit and before the deletion.
                      SaveGallery(open, "kalo_desk-adaptive-emissivity-tables.png");
                      // Delete the new table, answering the question.
                      ClickRow(open, 1);
                      Click(open, T::IDC_DELETE);
                      Click(open, IDCANCEL);
                  });
    script.Dialog(IDOK,
                  [](CWnd& enter)
                  {
                      Type(enter, CDialogEnter::kEditId, "Brick");
                      Click(enter, IDOK);
                  });
    script.Dialog(IDOK,
                  [](CWnd& rows)
                  {
                      // FIRST + n addresses row n, counted from 0, so this fills the second row;
                      // temperature and emissivity of a row use the same n.
                      Type(rows, CDialogDynamicEmissivity::IDC_TEMPERATURE_FIRST + 1, "100");
                      Type(rows, CDialogDynamicEmissivity::IDC_EMISSIVITY_FIRST + 1, "0.8");
                      Click(rows, IDOK);
                  });
    script.Dialog(IDOK,
                  [](CWnd& enter)
                  {
                      Type(enter, CDialogEnter::kEditId, "Steel, oxidised");
                      Click(enter, IDOK);
                  });
    script.Dialog(IDOK,
                  [](CWnd& rows)
                  {
                      // Steel already has two points, in rows 0 and 1, so row 2 is the first empty
                      // one.
                      Type(rows, CDialogDynamicEmissivity::IDC_TEMPERATURE_FIRST + 2, "500");
                      Type(rows, CDialogDynamicEmissivity::IDC_EMISSIVITY_FIRST + 2, "0.7");
                      Click(rows, IDOK);
                  });
    script.MessageBox(IDYES);
    CDynamicEmissivityUI::Manage(nullptr);

    // Read again from the file, so the checks below cover what was stored and not just what the
    // dialog showed.
    const std::vector<Table> tables = CDynamicEmissivityUI::LoadTables();
    ASSERT_EQ(1u, tables.size()) << "Brick was added and deleted again";
    EXPECT_EQ(CString("Steel, oxidised"), tables[0].name);
    ASSERT_EQ(3u, tables[0].points.size());
    EXPECT_DOUBLE_EQ(300, tables[0].points[0].temperature) << "rows left as shown keep their exact values";
    EXPECT_DOUBLE_EQ(600, tables[0].points[1].temperature);
    // Typed as 500 °C and converted to 773.15 K, hence the tolerance; the untouched rows are
    // compared as exact values. It is last because 773.15 is above 600.
    EXPECT_NEAR(500 + 273.15, tables[0].points[2].temperature, 1e-9);
    EXPECT_DOUBLE_EQ(0.7, tables[0].points[2].emissivity);
}

TEST(DynamicEmissivityTables, NamesMustBeGivenAndDistinct)
{
    Fixture f;
    ASSERT_TRUE(CDynamicEmissivityUI::SaveTables({{"Steel", {{300, 0.3}}}}, nullptr));
    test::ModalScript script;
    // One click on Add leads to everything that follows, since a refused name is asked for again.
    // The requests are then: 0 the list, 1 the name, 2 the message, 3 the name, 4 the message, 5
    // the name, cancelled. The indexes checked below depend on this.
    script.Dialog(IDCANCEL, [](CWnd& open) { Click(open, T::IDC_ADD); });
    script.Dialog(IDOK); // no name
    script.MessageBox(IDOK);
    script.Dialog(IDOK,
                  [](CWnd& enter)
                  {
                      // Differs from the stored \"Steel\" only in case and must still be refused,
                      // so names are compared without regard to case.
                      Type(enter, CDialogEnter::kEditId, "STEEL");
                      Click(enter, IDOK);
                  });
    script.MessageBox(IDOK);
    script.Dialog(IDCANCEL); // asked again, then given up
    CDynamicEmissivityUI::Manage(nullptr);
    EXPECT_EQ(CString("Please enter a name."), script.Requests()[2].text);
    EXPECT_EQ(CString("A table of this name exists already."), script.Requests()[4].text);
    // Giving up on the name adds nothing: the stored list is as it was before.
    EXPECT_EQ(std::vector<CString>{"Steel"}, Names(CDynamicEmissivityUI::LoadTables()));
}

TEST(DynamicEmissivityTables, SelectAnswersTheChosenTableAndStartsAtThePresentOne)
{
    Fixture f;
    ASSERT_TRUE(CDynamicEmissivityUI::SaveTables(
        {{"Steel", {{300, 0.3}, {600, 0.6}}}, {"Brick", {{283.15, 0.93}}}, {"Skin", {{305, 0.98}}}}, nullptr));
    CRefcountPtr<CDynamicEmissivity> present(new CDynamicEmissivity(1));
    // The same point as Brick's. A component carries no table name here, so the points are all
    // that can lead to the row to select.
    present->SetPoints({{283.15, 0.93}});
    CRefcountPtr<CDynamicEmissivity> chosen;
    {
        // The block ends this script before the next one is made further down.
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& open)
                      {
                          CString title;
                          open.GetWindowText(title);
                          EXPECT_EQ(CString("Apply Adaptive Emissivity - Area 1"), title);
                          auto* list = qobject_cast<QTreeWidget*>(Widget(open, T::IDC_TABLES));
                          ASSERT_NE(nullptr, list);
                          EXPECT_EQ(3, list->topLevelItemCount());
                          ASSERT_NE(nullptr, list->currentItem());
                          EXPECT_EQ(QString("Brick"), list->currentItem()->text(0)) << "the table the object has";
                          // 283.15 K is shown as 10.0 in Celsius, with one decimal, and the
                          // emissivity with three. The degree sign is taken out so that the
                          // expected text can stay plain ASCII.
                          EXPECT_EQ(QString("10.0 C: 0.930"), list->currentItem()->text(1).replace(QChar(0xB0), ""));
                          SaveGallery(open, "kalo_desk-adaptive-emissivity-select.png");
                          // Chooses Skin, not the preselected Brick, so the 0.98 below can only
                          // come from this click.
                          ClickRow(open, 2);
                          Click(open, IDOK);
                      });
        EXPECT_EQ(1, CDynamicEmissivityUI::Select("Area 1", chosen, nullptr, present));
    }
    ASSERT_NE(nullptr, chosen);
    ASSERT_EQ(1u, chosen->GetPoints().size());
    EXPECT_DOUBLE_EQ(0.98, chosen->GetPoints()[0].emissivity);

    // Cancel answers nothing and leaves the out value alone.
    test::ModalScript script;
    script.Dialog(IDCANCEL);
    CRefcountPtr<CDynamicEmissivity> none;
    EXPECT_EQ(0, CDynamicEmissivityUI::Select("Image", none, nullptr));
    EXPECT_EQ(nullptr, none);
}

TEST(DynamicEmissivityTables, UnreadableLinesAreLeftOutAndReported)
{
    Fixture f;
    const CString path = CDynamicEmissivityUI::GetTablesPath();
    ASSERT_FALSE(path.IsEmpty());
    {
        std::ofstream out(path.GetString());
        // A line is a name followed by temperature:emissivity pairs, all separated by tabs. Of
        // these seven lines two are usable. The others have no points, a word for a number, an
        // emissivity above 1, one temperature twice and no name, which makes the five counted
        // below. The carriage return at the end of the last line must not spoil it.
        out << "Good\t300:0.5\t400:0.6\n"
            << "NoPoints\n"
            << "Word\twarm:0.5\n"
            << "Too high\t300:1.5\n"
            << "Twice\t300:0.5\t300:0.6\n"
            << "\t300:0.5\n"
            << "Also good\t310:0.9\r\n";
    }
    int skipped = 0;
    EXPECT_EQ((std::vector<CString>{"Good", "Also good"}), Names(CDynamicEmissivityUI::LoadTables(&skipped)));
    EXPECT_EQ(5, skipped);

    // The dialog says so while it opens.
    test::ModalScript script;
    // Queued ahead of the dialog's answer because the message is raised while the list is still
    // opening; it is therefore request 0.
    script.MessageBox(IDOK);
    script.Dialog(IDCANCEL);
    CDynamicEmissivityUI::Manage(nullptr);
    ASSERT_EQ(2u, script.Requests().size());
    EXPECT_NE(-1, script.Requests()[0].text.Find("cannot be read")) << script.Requests()[0].text.GetString();

    // A FIFO in the file's place: no table, counted as left out, and nothing waits for a writer.
    std::filesystem::remove(path.GetString());
    // The old file has to be removed first, as a FIFO cannot be made where a file exists. Opening
    // a FIFO for reading normally blocks until someone opens it for writing, which would hang the
    // program here.
    test::FifoWatchdog fifo(path.GetString());
    ASSERT_TRUE(fifo.Made());
    EXPECT_TRUE(CDynamicEmissivityUI::LoadTables(&skipped).empty());
    // The count is set afresh by each call: it was 5 after the text file and is 1 now, not 6.
    EXPECT_EQ(1, skipped);
    EXPECT_FALSE(fifo.Fired()) << "the tables' reader waited for a writer";
}
