// The summary table editor driven as the user drives it: columns added before a last page-number
// column, moved and removed, the object index and the First/Last choice of the selected column,
// and the buttons that an empty list leaves inert.
#include "skandor_addin/word/DialogSummaryTable.h"

#include "skandor_addin/content/SummaryTableFieldScheme.h"
#include "skandor_addin/content/SummaryTableStructure.h"

#include "afx/Messages.h"
#include "basalt/WindowLayer.h"
#include "skandor_logic/ReportFieldScheme.h"
#include "skandor_logic/ReportFieldTree.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnet
{
namespace
{
using D = CDialogSummaryTable;

// The document's fields as the summary dialog offers them: spot values (indexed), the image name,
// and the special group.
CRefcountPtr<CSummaryTableFieldScheme> SummaryDialogScheme()
{
    CRefcountPtr<CReportFieldGroup> spot = new CReportFieldGroup("Spot", "Values of the spots");
    // The id, the names and the width matter to the tests: a column made from this field shows as
    // "Spot s0 Value" and takes 2.0 as its preferred width.
    spot->AppendField(new CReportFieldTraits("SPT_VAL", e_ReportFieldIndexSpot, "*", "", "Spot", "Value",
                                             "The temperature at the spot", "36.6", 2.0));
    CRefcountPtr<CReportFieldGroup> image = new CReportFieldGroup("Image", "Values of the image");
    image->AppendField(
        new CReportFieldTraits("_IMAGE_NAME", e_ReportFieldIndexImage, "", "", "", "Name", "File name", "a.irt", 3.0));
    CRefcountPtr<CReportFieldScheme> scheme = new CReportFieldScheme;
    scheme->AppendGroup(spot);
    scheme->AppendGroup(image);
    return CSummaryTableFieldScheme::Create(scheme);
}

HWND SummaryDialogItem(CWnd& dialog, UINT id)
{
    return ::GetDlgItem(dialog.m_hWnd, static_cast<int>(id));
}
bool SummaryDialogEnabled(CWnd& dialog, UINT id)
{
    return ::IsWindowEnabled(SummaryDialogItem(dialog, id)) != FALSE;
}
void SummaryDialogCommand(CWnd& dialog, UINT id, UINT code)
{
    // Sent rather than posted, so the handler has finished when this returns. The id goes in the
    // low word and the notification code in the high word, as a control would send them.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(SummaryDialogItem(dialog, id)));
}
void SummaryDialogSelectField(CWnd& dialog, const char* fieldId)
{
    // The lookup returns just the object already attached to the window. A temporary wrapper would
    // be a plain CWnd, and the cast to the tree class would give null.
    auto* tree = dynamic_cast<CReportFieldTree*>(CWnd::FromHandlePermanent(SummaryDialogItem(dialog, D::IDC_FIELD_TREE)));
    // A failed assertion leaves this helper but not the test that called it, so the later
    // expectations still run with the old selection.
    ASSERT_NE(nullptr, tree);
    // A null id stands for the first top-level item, which is a group and not a field.
    const HTREEITEM item = fieldId ? tree->FindFieldItem(fieldId) : tree->GetRootItem();
    ASSERT_NE(nullptr, item);
    tree->SelectItem(item);
}
void SummaryDialogSelectRow(CWnd& dialog, int row)
{
    ::SendMessage(SummaryDialogItem(dialog, D::IDC_COLUMN_LIST), LB_SETCURSEL, WPARAM(row), 0);
    // LB_SETCURSEL moves the selection without notifying the parent, so the notification is sent
    // by hand. Without it the dialog would keep its buttons and inputs set for the previous row.
    SummaryDialogCommand(dialog, D::IDC_COLUMN_LIST, LBN_SELCHANGE);
}
std::vector<std::string> SummaryDialogRows(CWnd& dialog)
{
    std::vector<std::string> rows;
    auto* list = static_cast<CListBox*>(CWnd::FromHandle(SummaryDialogItem(dialog, D::IDC_COLUMN_LIST)));
    for (int i = 0; i < list->GetCount(); ++i)
    {
        CString text;
        list->GetText(i, text);
        rows.emplace_back(text.GetString());
    }
    return rows;
}
int SummaryDialogSelectedRow(CWnd& dialog)
{
    // LB_GETCURSEL gives LB_ERR, which is -1, when no row is selected.
    return int(::SendMessage(SummaryDialogItem(dialog, D::IDC_COLUMN_LIST), LB_GETCURSEL, 0, 0));
}

// The dialogs translate their texts as they open, as in the programs.
class DialogSummaryTable : public testing::Test
{
protected:
    void SetUp() override { InstallBasaltIntoWindowLayer(); }
};

TEST_F(DialogSummaryTable, NewColumnsGoBeforeALastPageColumnAndTheCallerKeepsItsStructure)
{
    CRefcountPtr<CSummaryTableStructure> given = CSummaryTableStructure::CreateDefault();
    CRefcountPtr<CSummaryTableFieldScheme> scheme = SummaryDialogScheme();
    D dialog(scheme, given);
    bool saved = false;
    test::ModalScript script;
    // The callback runs while DoModal has the dialog open, and the dialog then closes with the
    // given result. The script must therefore be filled before DoModal is called.
    script.Dialog(IDOK,
                  [&](CWnd& d)
                  {
                      EXPECT_EQ((std::vector<std::string>{"Number", "Page"}), SummaryDialogRows(d));
                      EXPECT_EQ(0, SummaryDialogSelectedRow(d));
                      SummaryDialogSelectField(d, nullptr);
                      EXPECT_FALSE(SummaryDialogEnabled(d, D::IDC_ADD)) << "a group alone adds nothing";
                      SummaryDialogSelectField(d, "SPT_VAL");
                      EXPECT_TRUE(SummaryDialogEnabled(d, D::IDC_ADD));
                      SummaryDialogCommand(d, D::IDC_ADD, BN_CLICKED);
                      // The page column was last at index 1, so the new column takes index 1 and
                      // pushes it to 2. The new column is selected and starts with object index 0,
                      // shown as s0.
                      EXPECT_EQ((std::vector<std::string>{"Number", "Spot s0 Value", "Page"}), SummaryDialogRows(d));
                      EXPECT_EQ(1, SummaryDialogSelectedRow(d));

                      // The page column moved up: new columns go to the end.
                      SummaryDialogSelectRow(d, 2);
                      // Row 2 is the page column. Moving it up swaps it with the spot column, and
                      // the selection follows it to row 1.
                      SummaryDialogCommand(d, D::IDC_UP, BN_CLICKED);
                      EXPECT_EQ(1, SummaryDialogSelectedRow(d));
                      SummaryDialogSelectField(d, "_IMAGE_NAME");
                      SummaryDialogCommand(d, D::IDC_ADD, BN_CLICKED);
                      // Page now stands at index 1 of three, so it is no longer last and the name
                      // column is appended at index 3.
                      EXPECT_EQ((std::vector<std::string>{"Number", "Page", "Spot s0 Value", "Name"}),
                                SummaryDialogRows(d));
                      EXPECT_FALSE(SummaryDialogEnabled(d, D::IDC_DOWN)) << "nothing below the last";
                      EXPECT_TRUE(SummaryDialogEnabled(d, D::IDC_UP));
                      saved = test::SaveGalleryWindow(d, "skandor_addin_summary_table_dialog.png");
                  });
    ASSERT_EQ(IDOK, dialog.DoModal());
    EXPECT_TRUE(saved);
    EXPECT_EQ(2u, given->GetColumnCount()) << "the dialog edits its own copy";
    const CSummaryTableStructure& edited = *dialog.GetStructure();
    // Stops the test here if the count is wrong, since the next lines read columns 1 and 2 by
    // index.
    ASSERT_EQ(4u, edited.GetColumnCount());
    EXPECT_EQ(CString("_SUMMARYTABLE_PAGE_NUMBER"), edited.GetColumn(1)->GetFieldId());
    EXPECT_EQ(CString("SPT_VAL"), edited.GetColumn(2)->GetFieldId());
    // The width comes from the last argument of the field in SummaryDialogScheme, carried over
    // when the column was added.
    EXPECT_DOUBLE_EQ(2.0, edited.GetColumn(2)->GetPreferredWidth());
}

TEST_F(DialogSummaryTable, TheSelectedColumnTakesItsIndexAndImageChoice)
{
    CRefcountPtr<CSummaryTableStructure> given = CSummaryTableStructure::CreateDefault();
    CRefcountPtr<CReportFieldTraits> spot =
        new CReportFieldTraits("SPT_VAL", e_ReportFieldIndexSpot, "*", "", "Spot", "Value", "", "36.6", 2.0);
    // Index 1 lies between the two default columns, so the list opens as number, spot value, page.
    given->InsertColumn(1, new CSummaryTableColumn(*spot));
    D dialog(SummaryDialogScheme(), given);
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& d)
                  {
                      // The number needs neither an image nor an index.
                      EXPECT_FALSE(SummaryDialogEnabled(d, D::IDC_IMAGE_COMBO));
                      EXPECT_FALSE(SummaryDialogEnabled(d, D::IDC_IMAGE_LABEL));
                      EXPECT_FALSE(SummaryDialogEnabled(d, D::IDC_OBJECT_INDEX_EDIT));
                      // The dialog opens with row 0 selected, and nothing lies above it.
                      EXPECT_FALSE(SummaryDialogEnabled(d, D::IDC_UP));

                      SummaryDialogSelectRow(d, 1);
                      EXPECT_TRUE(SummaryDialogEnabled(d, D::IDC_IMAGE_COMBO));
                      EXPECT_TRUE(SummaryDialogEnabled(d, D::IDC_OBJECT_INDEX_EDIT));
                      EXPECT_TRUE(SummaryDialogEnabled(d, D::IDC_OBJECT_INDEX_SPIN));
                      auto* combo = static_cast<CComboBox*>(CWnd::FromHandle(SummaryDialogItem(d, D::IDC_IMAGE_COMBO)));
                      // The choices are First and Last, and a new column starts with the first
                      // image, index 0.
                      ASSERT_EQ(2, combo->GetCount());
                      EXPECT_EQ(0, combo->GetCurSel()) << "First";
                      combo->SetCurSel(1);
                      // Like the list box, a combo box does not notify its parent when the
                      // selection is set by a call, so the change is sent here.
                      SummaryDialogCommand(d, D::IDC_IMAGE_COMBO, CBN_SELCHANGE);
                      d.SetDlgItemText(D::IDC_OBJECT_INDEX_EDIT, "3");
                      // With the command sent here the handler has read the text, whether or not
                      // setting the text notifies by itself.
                      SummaryDialogCommand(d, D::IDC_OBJECT_INDEX_EDIT, EN_CHANGE);
                      // The row text is rebuilt from the new index, s0 becoming s3, while the row
                      // keeps its place and its selection.
                      EXPECT_EQ((std::vector<std::string>{"Number", "Spot s3 Value", "Page"}), SummaryDialogRows(d));
                      EXPECT_EQ(1, SummaryDialogSelectedRow(d));
                  });
    ASSERT_EQ(IDOK, dialog.DoModal());
    const CSummaryTableColumn& column = *dialog.GetStructure()->GetColumn(1);
    EXPECT_EQ(CSummaryTableColumn::kLastImage, column.GetImageIndex());
    // The index is a pair of object type and number, so the typed 3 is stored together with the
    // spot type.
    EXPECT_EQ(CReportFieldIndex(e_ReportFieldIndexSpot, 3), column.GetFieldIndex());
    // The column objects must be copied along with the structure. If the copy shared them, the
    // choice of Last would show up here.
    EXPECT_EQ(0, given->GetColumn(1)->GetImageIndex()) << "the caller's column is untouched";
}

TEST_F(DialogSummaryTable, RemovingTheOnlyColumnDisablesOkRemoveUpAndDown)
{
    CRefcountPtr<CSummaryTableStructure> given(new CSummaryTableStructure);
    CRefcountPtr<CReportFieldTraits> name =
        new CReportFieldTraits("_IMAGE_NAME", e_ReportFieldIndexImage, "", "", "", "Name", "", "a.irt", 3.0);
    // A new structure has no columns, unlike the default one, so this is its single column.
    given->InsertColumn(0, new CSummaryTableColumn(*name));
    D dialog(SummaryDialogScheme(), given);
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd& d)
                  {
                      EXPECT_TRUE(SummaryDialogEnabled(d, IDOK));
                      EXPECT_TRUE(SummaryDialogEnabled(d, D::IDC_IMAGE_COMBO)) << "a field of the image";
                      // A double click on the list removes the selected column, the same as the
                      // Remove button, and here it empties the list.
                      SummaryDialogCommand(d, D::IDC_COLUMN_LIST, LBN_DBLCLK);
                      EXPECT_TRUE(SummaryDialogRows(d).empty());
                      // The casts give the list one element type, which its deduction needs, as
                      // IDOK and the dialog's ids have different types.
                      for (UINT id : {UINT(IDOK), UINT(D::IDC_REMOVE), UINT(D::IDC_UP), UINT(D::IDC_DOWN),
                                      UINT(D::IDC_IMAGE_COMBO)})
                          EXPECT_FALSE(SummaryDialogEnabled(d, id)) << id;
                      // Inert buttons do nothing even when their command arrives.
                      SummaryDialogCommand(d, D::IDC_REMOVE, BN_CLICKED);
                      // A sent command reaches the handler even though the button is disabled, so
                      // the handler itself must cope with having no selected row.
                      SummaryDialogCommand(d, D::IDC_DOWN, BN_CLICKED);
                      EXPECT_TRUE(SummaryDialogRows(d).empty());
                  });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(1u, given->GetColumnCount());

    // Without a structure the dialog starts from the default one.
    D fresh(SummaryDialogScheme());
    // The structure exists from construction on and can be read without opening the dialog.
    EXPECT_EQ(2u, fresh.GetStructure()->GetColumnCount());
}
} // namespace
} // namespace quarnet
