/*
 * Drives the dialog that shows and hides analysis objects by family, and checks the undo steps it
 * leaves. Objects fills a document with test objects of chosen types, and RunDialog then opens the
 * dialog on it and runs a callback while the modal loop is active. Inside the callback, clicks go
 * through the real widgets, and their effect is read from the objects' hidden state and the undo
 * count. The undo history belongs to the document, so the tests call Undo after the dialog has
 * closed.
 */
#include "korvalis/document/UnhideObjectsDialog.h"

#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"
#include "testsupport/ModalScript.h"

#include <QtTest/QTest>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

using namespace quarnet;

namespace
{
// An object that keeps its links.
class LinkingObject : public AnaObject
{
public:
    using AnaObject::AnaObject;
    // Serves both directions: add tells SetLinked whether to make or drop the link.
    bool Link(AnaObject* object, bool add) override { return SetLinked(object, add); }
};

// Objects of the given types: each type id gets its own class info.
struct Objects
{
    std::map<int, std::unique_ptr<AnaObjectClassInfoImpl<LinkingObject>>> infos;

    AnaObject* Add(ThermoDoc& doc, int type, int index, bool hidden = false)
    {
        // The first use of a type inserts a null entry. Holding it by reference lets the line
        // below fill it in place, and later objects of that type reuse the same class info.
        auto& info = infos[type];
        if (!info)
            info = std::make_unique<AnaObjectClassInfoImpl<LinkingObject>>("test", type, nullptr);
        AnaObject* object = info->Create(doc.GetAnaObjectOwner(), index);
        // Set before the object joins the analysis objects, so it is already hidden when it is
        // added.
        object->SetHidden(hidden);
        doc.GetAnalysisObjects()->AddObject(object);
        return object;
    }
};

QListWidget* ListOf(CWnd& dialog)
{
    // Gives null if the control is not backed by a QListWidget; ClickCheck asserts on that before
    // using it.
    return qobject_cast<QListWidget*>(afx::detail::WidgetOf(dialog.GetDlgItem(UnhideObjectsDialog::kList)->m_hWnd));
}

// A click on the check box of a row, as the user makes it.
void ClickCheck(CWnd& dialog, int row)
{
    QListWidget* list = ListOf(dialog);
    ASSERT_NE(list, nullptr);
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = list->visualItemRect(list->item(row));
    // The style leaves room for a check box only when this flag is set; without it the click would
    // miss the box.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    afx::PumpPending();
}

// Returns the row texts in list order. States are appended to checks, not written over it, so pass
// an empty vector to keep index i the same row in both.
std::vector<CString> Rows(CWnd& dialog, std::vector<int>* checks = nullptr)
{
    auto* list = static_cast<CCheckListBox*>(dialog.GetDlgItem(UnhideObjectsDialog::kList));
    std::vector<CString> rows;
    for (int i = 0; i < list->GetCount(); ++i)
    {
        CString text;
        list->GetText(i, text);
        rows.push_back(text);
        if (checks)
            checks->push_back(list->GetCheck(i));
    }
    return rows;
}

// Runs the dialog of the document; act works on the open dialog, then Close ends it.
void RunDialog(ThermoDoc& doc, std::function<void(CWnd&)> act)
{
    // The script must exist before DoModal, which blocks until the callback has closed the dialog.
    test::ModalScript script;
    script.Dialog(IDOK,
                  [act](CWnd& dialog)
                  {
                      // A failed ASSERT inside act returns from act alone, so the click on the
                      // button still follows and the modal loop ends.
                      act(dialog);
                      QTest::mouseClick(afx::detail::WidgetOf(dialog.GetDlgItem(IDOK)->m_hWnd), Qt::LeftButton);
                      afx::PumpPending();
                  });
    UnhideObjectsDialog dialog(&doc);
    EXPECT_EQ(IDOK, dialog.DoModal());
}
} // namespace

TEST(UnhideObjectsDialog, RowsFollowTheFamiliesOnTheImageAndTheirHiddenObjects)
{
    CWinApp app("unhide");
    // A document without objects must still open the dialog, with no rows at all.
    ThermoDoc empty;
    RunDialog(empty, [](CWnd& dialog) { EXPECT_TRUE(Rows(dialog).empty()); });

    ThermoDoc doc;
    Objects objects;
    // In the document's order: by type id, then index.
    objects.Add(doc, 1, 0);        // spot
    objects.Add(doc, 2, 0);        // line
    objects.Add(doc, 3, 1, true);  // another line, hidden
    objects.Add(doc, 12, 0, true); // ruler, hidden
    objects.Add(doc, 17, 0);       // drawing
    objects.Add(doc, 22, 0);       // a label: no row
    objects.Add(doc, 23, 0);       // the reference marker: no row
    RunDialog(doc,
              [](CWnd& dialog)
              {
                  std::vector<int> checks;
                  const std::vector<CString> rows = Rows(dialog, &checks);
                  // Seven objects give four rows. Types 2 and 3 share "Lines", and one hidden
                  // member is enough to uncheck the row, so Lines is off although the type 2
                  // object is visible. Rulers has a row even though its only object is hidden.
                  EXPECT_EQ((std::vector<CString>{"Spots", "Lines", "Rulers", "Drawings"}), rows);
                  EXPECT_EQ((std::vector<int>{BST_CHECKED, BST_UNCHECKED, BST_UNCHECKED, BST_CHECKED}), checks);
              });
}

TEST(UnhideObjectsDialog, UncheckingAreasHidesAreasAndTheirLabelsInOneUndoStep)
{
    CWinApp app("unhide");
    ThermoDoc doc;
    Objects objects;
    AnaObject* spot = objects.Add(doc, 1, 0);
    AnaObject* hiddenLine = objects.Add(doc, 2, 0, true);
    AnaObject* line = objects.Add(doc, 2, 1);
    AnaObject* area = objects.Add(doc, 8, 0);
    AnaObject* ellipse = objects.Add(doc, 9, 0);
    AnaObject* label = objects.Add(doc, 22, 0);
    // Only the area gets a label; the ellipse shares its row but has none. The label must
    // therefore follow through its link, as labels have no row to click.
    doc.GetAnalysisObjects()->AttachLabel(area, label);
    UndoHistory* undo = doc.GetUndoHistory();
    // Taken after the setup, so the checks below count the steps of the clicks alone.
    const int steps = undo->GetUndoCount();
    // Cleared here so that IsModified inside the dialog can only be the result of the click.
    doc.SetModifiedFlag(FALSE);

    RunDialog(doc,
              [&](CWnd& dialog)
              {
                  // Fixes the row numbers used by the clicks: 1 is Lines and 2 is Areas, which
                  // covers types 8 and 9.
                  ASSERT_EQ((std::vector<CString>{"Spots", "Lines", "Areas"}), Rows(dialog));
                  // Checking the partly hidden lines shows the hidden one and leaves the visible one be.
                  ClickCheck(dialog, 1);
                  EXPECT_FALSE(hiddenLine->TestState(AnaObject::e_StateHidden));
                  EXPECT_FALSE(line->TestState(AnaObject::e_StateHidden));
                  ASSERT_EQ(steps + 1, undo->GetUndoCount());
                  EXPECT_TRUE(doc.IsModified());

                  // Areas starts checked because neither of its objects is hidden, so this click
                  // hides, whereas the click on Lines showed.
                  ClickCheck(dialog, 2);
                  EXPECT_TRUE(area->TestState(AnaObject::e_StateHidden));
                  EXPECT_TRUE(ellipse->TestState(AnaObject::e_StateHidden));
                  EXPECT_TRUE(label->TestState(AnaObject::e_StateHidden)) << "the label goes with its area";
                  EXPECT_FALSE(spot->TestState(AnaObject::e_StateHidden));
                  EXPECT_FALSE(line->TestState(AnaObject::e_StateHidden));
                  ASSERT_EQ(steps + 2, undo->GetUndoCount()) << "two clicks, two steps";

                  std::filesystem::create_directories(QUARNET_GALLERY_DIR);
                  afx::detail::WidgetOf(dialog.m_hWnd)
                      ->grab()
                      .save(
                          QString::fromStdString(std::string(QUARNET_GALLERY_DIR) + "/korvalis-hide-show-objects.png"),
                          "PNG");
              });

    // Each click is undone on its own objects: the areas with the label, then the line.
    undo->Undo();
    // Undo runs newest first, so the areas come back while the line shown by the first click stays
    // visible.
    EXPECT_FALSE(area->TestState(AnaObject::e_StateHidden));
    EXPECT_FALSE(ellipse->TestState(AnaObject::e_StateHidden));
    EXPECT_FALSE(label->TestState(AnaObject::e_StateHidden)) << "the label's state is recorded with its area";
    EXPECT_FALSE(hiddenLine->TestState(AnaObject::e_StateHidden));
    undo->Undo();
    // The second undo returns the line to its state from before the dialog, hidden. The other line
    // was visible throughout and must stay so.
    EXPECT_TRUE(hiddenLine->TestState(AnaObject::e_StateHidden));
    EXPECT_FALSE(line->TestState(AnaObject::e_StateHidden));
}

TEST(UnhideObjectsDialog, SelectAllMakesOneClickChangeEveryRow)
{
    CWinApp app("unhide");
    ThermoDoc doc;
    Objects objects;
    AnaObject* spot = objects.Add(doc, 1, 0);
    AnaObject* line = objects.Add(doc, 4, 0);
    // Starts hidden, so its row is unchecked while the other two are checked. The mixed start
    // shows whether rows are set to one state or merely flipped.
    AnaObject* area = objects.Add(doc, 10, 0, true);
    UndoHistory* undo = doc.GetUndoHistory();
    const int steps = undo->GetUndoCount();

    RunDialog(doc,
              [&](CWnd& dialog)
              {
                  QTest::mouseClick(afx::detail::WidgetOf(dialog.GetDlgItem(UnhideObjectsDialog::kSelectAll)->m_hWnd),
                                    Qt::LeftButton);
                  afx::PumpPending();
                  auto* list = static_cast<CListBox*>(dialog.GetDlgItem(UnhideObjectsDialog::kList));
                  EXPECT_EQ(3, list->GetSelCount());
                  // The spots' check goes off: so do all selected rows, as one hide step.
                  ClickCheck(dialog, 0);
                  std::vector<int> checks;
                  Rows(dialog, &checks);
                  // The selected rows take the new state of the clicked row. Areas was already off
                  // and stays off; a flip of each row would have turned it on.
                  EXPECT_EQ((std::vector<int>{BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}), checks);
                  EXPECT_TRUE(spot->TestState(AnaObject::e_StateHidden));
                  EXPECT_TRUE(line->TestState(AnaObject::e_StateHidden));
                  EXPECT_EQ(steps + 1, undo->GetUndoCount());
                  // And on again: every row, one show step with all three.
                  ClickCheck(dialog, 1);
                  // This click lands on row 1, not row 0, and still changes the spot and the area:
                  // the selection has outlived the first click, and another selected row can lead
                  // the change.
                  EXPECT_FALSE(spot->TestState(AnaObject::e_StateHidden));
                  EXPECT_FALSE(area->TestState(AnaObject::e_StateHidden));
                  EXPECT_EQ(steps + 2, undo->GetUndoCount());
              });
    // Takes back the show step only. The state to return to is the one after the first click, when
    // the spot, the line and the area were hidden.
    undo->Undo();
    EXPECT_TRUE(spot->TestState(AnaObject::e_StateHidden));
    EXPECT_TRUE(line->TestState(AnaObject::e_StateHidden));
    EXPECT_TRUE(area->TestState(AnaObject::e_StateHidden)) << "all three were recorded";
}
