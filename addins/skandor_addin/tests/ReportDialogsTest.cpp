// The add-in's dialogs driven as the user drives them: the field dialog (names, references,
// image and index controls), the placeholder list, a clipart's settings, the notations and report
// table editors, the progress window and the report settings.
#include "skandor_addin/word/ClipartSettingsDialog.h"
#include "skandor_addin/word/DialogNotationsTable.h"
#include "skandor_addin/word/DialogProgressIndicator.h"
#include "skandor_addin/word/DialogReportCliparts.h"
#include "skandor_addin/word/DialogReportFields.h"
#include "skandor_addin/word/DialogReportSettings.h"
#include "skandor_addin/word/DialogReportTable.h"
#include "skandor_addin/word/ReportDocument.h"

#include "CommandTestSupport.h"
#include "skandor_addin/content/ComNativeReportClipart.h"

#include "afx/Messages.h"
#include "basalt/WindowLayer.h"
#include "com/Bstr.h"
#include "com/ComError.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_logic/ReportClipartScheme.h"
#include "skandor_logic/ReportFieldScheme.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnet
{
namespace
{
// Spot values (indexed, of one image), the spot's emissivity, and a frame-wide formula.
CRefcountPtr<CReportFieldScheme> DialogScheme()
{
    // The order matters: SPT_VAL is the first field of the first group, so the dialogs fall back
    // to it, and this group is the tree's root item that SelectFirstGroup picks.
    CRefcountPtr<CReportFieldGroup> spot = new CReportFieldGroup("Spot", "Values of the spots");
    spot->AppendField(new CReportFieldTraits("SPT_VAL", e_ReportFieldIndexSpot, "*", "", "Spot", "Value",
                                             "The temperature at the spot", "36.6", 2.0));
    spot->AppendField(new CReportFieldTraits("SPT_EMIS", e_ReportFieldIndexSpot, "*", "", "Spot", "Emissivity",
                                             "The emissivity at the spot", "0.95", 2.0));
    CRefcountPtr<CReportFieldGroup> formulas = new CReportFieldGroup("Formulas", "");
    CRefcountPtr<CReportFieldTraits> ratio =
        new CReportFieldTraits("RATIO", e_ReportFieldIndexImage, "", "", "", "Ratio", "A formula", "1", 2.0);
    // Without an image the name carries -1 in its place, "[-1:RATIO]", and the script reference
    // leaves the image out, value("RATIO").
    ratio->SetNeedsIrIndex(false);
    formulas->AppendField(ratio);
    CRefcountPtr<CReportFieldScheme> scheme = new CReportFieldScheme;
    scheme->AppendGroup(spot);
    scheme->AppendGroup(formulas);
    return scheme;
}

HWND ItemOf(CWnd& dialog, UINT id)
{
    // An id the dialog lacks gives a null handle, which IsWindowEnabled in turn answers with
    // FALSE.
    return ::GetDlgItem(dialog.m_hWnd, static_cast<int>(id));
}
bool EnabledIn(CWnd& dialog, UINT id)
{
    return ::IsWindowEnabled(ItemOf(dialog, id)) != FALSE;
}
std::string TextIn(CWnd& dialog, UINT id)
{
    CString text;
    dialog.GetDlgItemText(static_cast<int>(id), text);
    return text.GetString();
}
// Sends the command straight to the dialog, not to the button, so the handler has finished when
// this returns. It arrives even while the button is disabled, which the table editor tests use to
// check that the handlers guard themselves.
void Click(CWnd& dialog, UINT id)
{
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(ItemOf(dialog, id)));
}
CReportFieldTree& TreeIn(CWnd& dialog, UINT id)
{
    // The permanent map holds the object the dialog itself attached to the control. A temporary
    // wrapper from FromHandle would be a plain CWnd, and the cast to the tree class would yield
    // null.
    auto* tree = dynamic_cast<CReportFieldTree*>(CWnd::FromHandlePermanent(ItemOf(dialog, id)));
    EXPECT_NE(nullptr, tree);
    return *tree;
}
void SelectField(CWnd& dialog, UINT treeId, const char* fieldId)
{
    CReportFieldTree& tree = TreeIn(dialog, treeId);
    const HTREEITEM item = tree.FindFieldItem(fieldId);
    // A failed ASSERT leaves this helper alone; the calling callback goes on with the old
    // selection.
    ASSERT_NE(nullptr, item) << fieldId;
    // Selecting makes the tree notify the dialog, so the name, the description and the enabled
    // buttons can be checked right after this call.
    tree.SelectItem(item);
}
void SelectFirstGroup(CWnd& dialog, UINT treeId)
{
    CReportFieldTree& tree = TreeIn(dialog, treeId);
    tree.SelectItem(tree.GetRootItem());
}
// The rows a list box shows.
std::vector<std::string> ListRows(CWnd& dialog, UINT id)
{
    std::vector<std::string> rows;
    const HWND list = ItemOf(dialog, id);
    // LB_GETCOUNT answers -1 on an error; the loop then runs zero times and the result is an empty
    // list.
    const int count = static_cast<int>(::SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
    {
        CString text;
        static_cast<CListBox*>(CWnd::FromHandle(list))->GetText(i, text);
        rows.emplace_back(text.GetString());
    }
    return rows;
}
void SelectListRow(CWnd& dialog, UINT id, int row)
{
    ::SendMessage(ItemOf(dialog, id), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    // LB_SETCURSEL moves the selection without a notification, so LBN_SELCHANGE is sent by hand.
    // Without it the dialog would not learn of the new row and its Up and Down buttons would keep
    // their old state.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(ItemOf(dialog, id)));
}

class DialogFixture : public ::testing::Test
{
protected:
    // The window layer needs its implementation before a test creates its first dialog, so this
    // belongs in the fixture's constructor and not in the single tests.
    DialogFixture() { InstallBasaltIntoWindowLayer(); }
    // Built anew for each test, as gtest makes one fixture object per test.
    CRefcountPtr<CReportFieldScheme> scheme = DialogScheme();
};
} // namespace

TEST_F(DialogFixture, TheFieldDialogBuildsTheNameFromFieldImageAndIndexAndEnablesWhatTheFieldUses)
{
    using D = CDialogReportFields;
    // The script has to stand before DoModal, which blocks until the dialog closes. The callback
    // runs inside that call while the dialog is open, and the id given with it is the answer that
    // closes the dialog afterwards.
    test::ModalScript script;
    bool saved = false;
    script.Dialog(
        IDOK,
        [&](CWnd& d)
        {
            // A new field starts on the scheme's first field, image 1, index 0.
            EXPECT_EQ("[0:SPT_VAL:s0]", TextIn(d, D::IDC_NAME));
            EXPECT_EQ("The temperature at the spot", TextIn(d, D::IDC_DESCRIPTION));
            EXPECT_EQ("1", TextIn(d, D::IDC_IR_IMAGE));
            // The spin's range is in the one-based numbers the user sees, so 1 to 100 stands for
            // the indexes 0 to 99.
            int lower = 0, upper = 0;
            static_cast<CSpinButtonCtrl*>(CWnd::FromHandle(ItemOf(d, D::IDC_IR_SPIN)))->GetRange32(lower, upper);
            EXPECT_EQ(1, lower);
            EXPECT_EQ(100, upper);
            // Setting the text raises the edit control's change notification, as typing does, and
            // the dialog rebuilds the name from it at once.
            d.SetDlgItemText(D::IDC_IR_IMAGE, "3");
            EXPECT_EQ("[2:SPT_VAL:s0]", TextIn(d, D::IDC_NAME)) << "image number 3 is index 2";
            d.SetDlgItemText(D::IDC_INDEX, "4");
            EXPECT_EQ("[2:SPT_VAL:s4]", TextIn(d, D::IDC_NAME));

            // A frame-wide field without index: neither image nor index can be chosen.
            SelectField(d, D::IDC_TREE, "RATIO");
            EXPECT_EQ("[-1:RATIO]", TextIn(d, D::IDC_NAME));
            // The casts give the braced list one element type, which the range-for needs to deduce
            // it.
            for (UINT id : {UINT(D::IDC_IR_IMAGE), UINT(D::IDC_IR_SPIN), UINT(D::IDC_INDEX), UINT(D::IDC_INDEX_SPIN),
                            UINT(D::IDC_INDEX_LABEL)})
                EXPECT_FALSE(EnabledIn(d, id)) << id;
            EXPECT_TRUE(EnabledIn(d, IDOK));

            // A group alone is no field: nothing to confirm, the group's description.
            SelectFirstGroup(d, D::IDC_TREE);
            EXPECT_EQ("", TextIn(d, D::IDC_NAME));
            EXPECT_EQ("Values of the spots", TextIn(d, D::IDC_DESCRIPTION));
            EXPECT_FALSE(EnabledIn(d, IDOK));

            // The image number outlives the detour over RATIO and the group: only the index is set
            // again below, yet the name comes out with image index 2, from the "3" entered
            // earlier.
            SelectField(d, D::IDC_TREE, "SPT_EMIS");
            for (UINT id : {UINT(D::IDC_IR_IMAGE), UINT(D::IDC_INDEX), UINT(IDOK)})
                EXPECT_TRUE(EnabledIn(d, id)) << id;
            d.SetDlgItemText(D::IDC_INDEX, "2");
            EXPECT_EQ("[2:SPT_EMIS:s2]", TextIn(d, D::IDC_NAME));
            saved = test::SaveGalleryWindow(d, "skandor_addin_report_field_dialog.png");
        });
    CDialogReportFields dialog(scheme);
    ASSERT_EQ(IDOK, dialog.DoModal());
    EXPECT_TRUE(saved);
    // Read after the dialog has closed, so the answer must come from what the dialog object stored
    // and not from its controls.
    EXPECT_EQ(CString("[2:SPT_EMIS:s2]"), dialog.GetFieldText());
    EXPECT_EQ(2, dialog.GetIrImageIndex());
}

TEST_F(DialogFixture, TheFieldDialogOpensOnANamedFieldAndAnswersTheScriptReferenceInReferenceMode)
{
    using D = CDialogReportFields;
    struct Case
    {
        // The bracketed name handed to the constructor; its image index counts from 0.
        const char* name;
        // 0 answers the bracketed name, 1 the script reference.
        int referenceMode;
        const char* shown;    // the name field when the dialog opens
        const char* irNumber; // the image number shown
        const char* result;
    };
    // In the first two cases index 1 is shown as image number 2, while the reference keeps the
    // zero-based 1: value("SPT_EMIS", 1, 5). RATIO has no image, index -1, and the number control
    // then rests on 1 instead of showing 0.
    for (const Case& c : {Case{"[1:SPT_EMIS:s5]", 0, "[1:SPT_EMIS:s5]", "2", "[1:SPT_EMIS:s5]"},
                          Case{"[1:SPT_EMIS:s5]", 1, "value(\"SPT_EMIS\", 1, 5)", "2", "value(\"SPT_EMIS\", 1, 5)"},
                          Case{"[-1:RATIO]", 1, "value(\"RATIO\")", "1", "value(\"RATIO\")"},
                          // A name of a field the scheme lacks, or no name at all: the first field.
                          Case{"[0:GONE]", 0, "[0:SPT_VAL:s0]", "1", "[0:SPT_VAL:s0]"},
                          Case{"not a name", 0, "[0:SPT_VAL:s0]", "1", "[0:SPT_VAL:s0]"}})
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [&](CWnd& d)
                      {
                          EXPECT_EQ(c.shown, TextIn(d, D::IDC_NAME)) << c.name;
                          EXPECT_EQ(c.irNumber, TextIn(d, D::IDC_IR_IMAGE)) << c.name;
                      });
        CDialogReportFields dialog(scheme, c.name);
        // Must come before DoModal, because the name control already shows the reference form when
        // the dialog opens.
        dialog.SetReferenceMode(c.referenceMode);
        ASSERT_EQ(IDOK, dialog.DoModal());
        EXPECT_EQ(CString(c.result), dialog.GetFieldText()) << c.name;
    }

    // A double click on a field confirms it at once; on a group it does nothing.
    test::ModalScript script;
    // IDCANCEL is the answer for a dialog still open after the callback. DoModal returning IDOK
    // therefore proves that the double click itself closed it.
    script.Dialog(IDCANCEL,
                  [&](CWnd& d)
                  {
                      SelectFirstGroup(d, D::IDC_TREE);
                      // The notification names the tree but no item, so one structure serves both
                      // clicks; the selection at the time of the message decides what is
                      // confirmed.
                      NMHDR click{ItemOf(d, D::IDC_TREE), D::IDC_TREE, NM_DBLCLK};
                      d.SendMessage(WM_NOTIFY, D::IDC_TREE, reinterpret_cast<LPARAM>(&click));
                      EXPECT_TRUE(::IsWindow(d.m_hWnd)) << "a group is not confirmed";
                      SelectField(d, D::IDC_TREE, "RATIO");
                      d.SendMessage(WM_NOTIFY, D::IDC_TREE, reinterpret_cast<LPARAM>(&click));
                  });
    CDialogReportFields dialog(scheme);
    EXPECT_EQ(IDOK, dialog.DoModal()) << "the double click closed it as OK";
    EXPECT_EQ(CString("[-1:RATIO]"), dialog.GetFieldText());
}

TEST_F(DialogFixture, ThePlaceholderListAnswersTheFocusedKindOrNone)
{
    CRefcountPtr<CReportClipartScheme> cliparts = new CReportClipartScheme;
    // The arguments begin with id, name and description. The list shows the name in column 0 and
    // the description in column 1, while the id is what the test reads from the chosen traits.
    cliparts->Append(
        new CReportClipartTraits("Infrared", "Infrared image", "The thermogram", 0, 0, SIZE{40, 30}, 0, 0));
    cliparts->Append(new CReportClipartTraits("Profile", "Profile", "A line profile", 0, 0, SIZE{40, 30}, 0, 0));
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& d)
                      {
                          auto* list =
                              static_cast<CListCtrl*>(CWnd::FromHandle(ItemOf(d, CDialogReportCliparts::IDC_LIST)));
                          ASSERT_EQ(2, list->GetItemCount());
                          EXPECT_EQ(CString("Infrared image"), list->GetItemText(0, 0));
                          EXPECT_EQ(CString("A line profile"), list->GetItemText(1, 1));
                          EXPECT_NE(0u, list->GetItemState(0, LVIS_FOCUSED)) << "row 0 starts focused";
                          // The second argument is the new state, the third the mask of bits to
                          // change. A list control has one focused row, so this also takes the
                          // focus from row 0.
                          list->SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                      });
        CDialogReportCliparts dialog(cliparts);
        ASSERT_EQ(IDOK, dialog.DoModal());
        CRefcountPtr<CReportClipartTraits> chosen;
        // Asked after the dialog has closed, so the choice has to be kept in the dialog object
        // when OK is handled.
        ASSERT_TRUE(dialog.GetSelectedTraits(chosen));
        EXPECT_EQ(CString("Profile"), chosen->GetId());
    }
    // The array holds raw pointers; each is taken over by a counted pointer in the loop. The empty
    // scheme is freed at the end of its round, while the other is still held by cliparts.
    for (CReportClipartScheme* offered :
         {static_cast<CReportClipartScheme*>(new CReportClipartScheme), static_cast<CReportClipartScheme*>(cliparts)})
    {
        // Nothing to focus, or a cancelled choice: no traits, and the caller's stay.
        CRefcountPtr<CReportClipartScheme> kept(offered);
        test::ModalScript script;
        // The empty scheme is confirmed with OK, so the missing row alone must lead to no answer.
        // The full one has row 0 focused from the start, so there it is the cancel that must do
        // so.
        script.Dialog(kept->GetCliparts().empty() ? IDOK : IDCANCEL);
        CDialogReportCliparts dialog(kept);
        dialog.DoModal();
        // Starts with an object instead of null, so that the last check can tell an untouched
        // argument from one that was cleared.
        CRefcountPtr<CReportClipartTraits> chosen = new CReportClipartTraits;
        EXPECT_FALSE(dialog.GetSelectedTraits(chosen));
        EXPECT_NE(nullptr, static_cast<CReportClipartTraits*>(chosen));
    }
}

namespace
{
// A clipart that keeps its traits and counts the times it was handed new ones.
class SettingsClipart : public IComNativeReportClipart
{
public:
    // Copies the traits, so edits made through the dialog never reach the caller's object.
    explicit SettingsClipart(const CReportClipartTraits& start) : traits(new CReportClipartTraits(start)) {}
    // The counts are kept but nothing is deleted at zero, so the clipart can live on the stack. It
    // has to be declared before the dialogs that refer to it, so that it is destroyed after them.
    long AddRef() override { return ++refs; }
    long Release() override { return --refs; }
    unsigned long GetVersion() override { return 1; }
    CReportClipartTraits* GetTraits() override { return traits; }
    void SetTraits(const CReportClipartTraits& changed) override
    {
        // Puts a new object in place of the old one instead of changing it. A raw pointer taken
        // from GetTraits before this call may be dangling afterwards.
        traits = new CReportClipartTraits(changed);
        ++changes;
    }
    // From here on the members answer "nothing there" or ignore their input: the settings dialog
    // is tested through the traits alone.
    bool HasFrame() override { return false; }
    CString GetFrameId() override { return CString(); }
    int GetIndex() override { return 0; }
    void SetFrame(const CString&, int, int, int, ::IStream*) override {}
    void Clear() override {}
    void SetFieldValues(CReportFieldValueCollection*) override {}
    bool GetFieldValues(CRefcountPtr<CReportFieldValueCollection>&) override { return false; }
    void SetNotationsTableData(CNotationsTableData*) override {}
    bool GetNotationsTableData(CRefcountPtr<CNotationsTableData>&) override { return false; }
    void SetEditorData(const CString&) override {}
    CString GetEditorData() override { return CString(); }

    CRefcountPtr<CReportClipartTraits> traits;
    long refs = 0;
    int changes = 0;
};
} // namespace

// Each case opens the dialog on given option bits, flips both boxes, sets the image and confirms,
// then compares the traits handed back. A second, cancelled dialog on the same clipart must add no
// further change.
TEST_F(DialogFixture, ClipartSettingsEditTheImageAndOnlyTheOptionsTheKindSupports)
{
    using D = ClipartSettingsDialog;
    struct Case
    {
        // The bits set at the start, and the bits the kind supports. A box whose bit is not in
        // allowed is disabled.
        DWORD options, allowed;
        bool scaleEnabled, scaleChecked, pipEnabled, pipChecked;
        bool clickScale, clickPip;
        // Case 1: 0x14 has 0x10 and 0x4 set; flipping both boxes clears 0x10 and adds 0x20, and
        // 0x4 stays, giving 0x24. Case 2: 0x20 loses 0x20 and gains 0x10, giving 0x10. Case 3
        // supports neither option, so both boxes show unchecked, the flips are ignored and 0x34
        // comes back unchanged.
        DWORD stored;
    };
    // 0x10 drawn without scale (the box is its inverse), 0x20 picture in picture; 0x4 is no box's.
    for (const Case& c : {Case{0x14, 0x30, true, false, true, false, true, true, 0x24},
                          Case{0x20, 0x30, true, true, true, true, true, true, 0x10},
                          Case{0x34, 0x00, false, false, false, false, true, true, 0x34}})
    {
        CReportClipartTraits traits("Infrared", "Infrared", "", 0, 0, SIZE{40, 30}, c.options, c.allowed);
        traits.SetImageIndex(0);
        SettingsClipart clipart(traits);
        {
            test::ModalScript script;
            script.Dialog(IDOK,
                          [&](CWnd& d)
                          {
                              EXPECT_EQ("1", TextIn(d, D::IDC_IR_IMAGE));
                              EXPECT_EQ(c.scaleEnabled, EnabledIn(d, D::IDC_SCALE));
                              EXPECT_EQ(c.scaleChecked, d.IsDlgButtonChecked(D::IDC_SCALE) != 0);
                              EXPECT_EQ(c.pipEnabled, EnabledIn(d, D::IDC_PICTURE_IN_PICTURE));
                              EXPECT_EQ(c.pipChecked, d.IsDlgButtonChecked(D::IDC_PICTURE_IN_PICTURE) != 0);
                              // CheckDlgButton changes a disabled box as well, and that is wanted:
                              // in the last case the stored options must not follow boxes the kind
                              // does not support.
                              if (c.clickScale)
                                  d.CheckDlgButton(D::IDC_SCALE, c.scaleChecked ? BST_UNCHECKED : BST_CHECKED);
                              if (c.clickPip)
                                  d.CheckDlgButton(D::IDC_PICTURE_IN_PICTURE,
                                                   c.pipChecked ? BST_UNCHECKED : BST_CHECKED);
                              d.SetDlgItemText(D::IDC_IR_IMAGE, "1000");
                          });
            ClipartSettingsDialog dialog(&clipart);
            ASSERT_EQ(IDOK, dialog.DoModal());
        }
        // One OK hands the traits over exactly once, although three controls were changed.
        EXPECT_EQ(1, clipart.changes);
        EXPECT_EQ(999, clipart.traits->GetImageIndex()) << "the number goes up to 1000";
        EXPECT_EQ(c.stored, clipart.traits->GetOptions()) << std::hex << c.options;

        // Cancel hands nothing to the clipart; a number out of range keeps the last good one.
        test::ModalScript script;
        script.Dialog(IDCANCEL);
        ClipartSettingsDialog cancelled(&clipart);
        cancelled.DoModal();
        // Still the one change from the confirmed dialog above.
        EXPECT_EQ(1, clipart.changes);
    }
}

TEST_F(DialogFixture, TheNotationsEditorShowsTheImageOneBasedAndStoresItZeroBased)
{
    using D = CDialogNotationsTable;
    CNotationsTableStructure structure;
    structure.m_irIndex = 0;
    structure.m_showComments = true;
    test::ModalScript script;
    // The two answers are used in order: the first for the first DoModal, the second for the next
    // one.
    script
        .Dialog(IDOK,
                [](CWnd& d)
                {
                    EXPECT_EQ("1", TextIn(d, D::IDC_IR_IMAGE));
                    EXPECT_TRUE(d.IsDlgButtonChecked(D::IDC_SHOW_COMMENTS));
                    d.SetDlgItemText(D::IDC_IR_IMAGE, "5");
                    d.CheckDlgButton(D::IDC_SHOW_COMMENTS, BST_UNCHECKED);
                })
        .Dialog(IDCANCEL, [](CWnd& d) { d.SetDlgItemText(D::IDC_IR_IMAGE, "9"); });
    CDialogNotationsTable dialog(structure);
    ASSERT_EQ(IDOK, dialog.DoModal());
    // Entered as number 5, stored as index 4.
    EXPECT_EQ(4, dialog.GetStructure().m_irIndex);
    EXPECT_FALSE(dialog.GetStructure().m_showComments);
    EXPECT_EQ(0, structure.m_irIndex) << "the dialog edits its own copy";
    // Starts from the result of the first dialog, so index 4 is the value to keep. Had Cancel
    // stored the "9", the index would be 8.
    CDialogNotationsTable cancelled(dialog.GetStructure());
    EXPECT_EQ(IDCANCEL, cancelled.DoModal());
    EXPECT_EQ(4, cancelled.GetStructure().m_irIndex);
}

TEST_F(DialogFixture, TheReportTableEditorAddsRemovesAndMovesRowsAndDropsRowsOfLostFields)
{
    using D = CDialogReportTable;
    CReportTableStructure structure;
    structure.m_irIndex = 1;
    // SPT_EMIS is in the scheme and GONE is not, so one of the two rows survives the opening.
    structure.m_rows = {CReportTableRow("SPT_EMIS", "Spot Emissivity", "0.95"), CReportTableRow("GONE", "Gone", "")};
    test::ModalScript script;
    // Set by the callback's last step. A failed ASSERT inside the callback leaves only the
    // callback, and the flag then stays false and fails the test after DoModal.
    bool saved = false;
    script.Dialog(
        IDOK,
        [&](CWnd& d)
        {
            EXPECT_EQ("2", TextIn(d, D::IDC_IR_IMAGE));
            EXPECT_EQ(std::vector<std::string>{"Spot Emissivity"}, ListRows(d, D::IDC_ROWS))
                << "the row of a field the provider no longer has is gone";
            CReportFieldTree& tree = TreeIn(d, D::IDC_TREE);
            ASSERT_NE(nullptr, tree.GetSelectedField());
            EXPECT_EQ(CString("SPT_EMIS"), tree.GetSelectedField()->GetId()) << "the first row's field";

            // A whole group: every field, even one already in the table.
            SelectFirstGroup(d, D::IDC_TREE);
            EXPECT_TRUE(EnabledIn(d, D::IDC_ADD));
            EXPECT_EQ("Values of the spots", TextIn(d, D::IDC_DESCRIPTION));
            // The group's fields are appended in scheme order, value before emissivity, behind the
            // row that was there. The table may hold the same field twice.
            Click(d, D::IDC_ADD);
            EXPECT_EQ((std::vector<std::string>{"Spot Emissivity", "Spot Value", "Spot Emissivity"}),
                      ListRows(d, D::IDC_ROWS));
            EXPECT_FALSE(EnabledIn(d, D::IDC_DOWN)) << "the last added row is selected";
            EXPECT_TRUE(EnabledIn(d, D::IDC_UP));

            // Moves the selected last row, the added emissivity, from position 2 to 1, so the
            // value row becomes the last.
            Click(d, D::IDC_UP);
            EXPECT_EQ((std::vector<std::string>{"Spot Emissivity", "Spot Emissivity", "Spot Value"}),
                      ListRows(d, D::IDC_ROWS));
            SelectListRow(d, D::IDC_ROWS, 0);
            EXPECT_FALSE(EnabledIn(d, D::IDC_UP));
            // The button is disabled here, but the command is sent all the same; the handler must
            // leave row 0 in place.
            Click(d, D::IDC_UP); // nothing above the first
            Click(d, D::IDC_REMOVE);
            EXPECT_EQ((std::vector<std::string>{"Spot Emissivity", "Spot Value"}), ListRows(d, D::IDC_ROWS));

            // A double click in the tree adds the one field.
            SelectField(d, D::IDC_TREE, "RATIO");
            NMHDR click{ItemOf(d, D::IDC_TREE), D::IDC_TREE, NM_DBLCLK};
            d.SendMessage(WM_NOTIFY, D::IDC_TREE, reinterpret_cast<LPARAM>(&click));
            // A row's label joins the field's two name parts, as in "Spot Value". RATIO has an
            // empty first part, so its label is "Ratio" without a leading blank.
            EXPECT_EQ((std::vector<std::string>{"Spot Emissivity", "Spot Value", "Ratio"}), ListRows(d, D::IDC_ROWS));
            d.SetDlgItemText(D::IDC_IR_IMAGE, "3");
            saved = test::SaveGalleryWindow(d, "skandor_addin_report_table_dialog.png");
        });
    CDialogReportTable dialog(scheme, structure);
    ASSERT_EQ(IDOK, dialog.DoModal());
    EXPECT_TRUE(saved);
    // A reference into the dialog object, valid as long as the dialog lives.
    const CReportTableStructure& edited = dialog.GetStructure();
    EXPECT_EQ(2, edited.m_irIndex);
    ASSERT_EQ(3u, edited.m_rows.size());
    // Compares the ids as well as the labels, since the id is what ties a row to its field.
    EXPECT_EQ(CString("SPT_EMIS"), edited.m_rows[0].m_fieldId);
    EXPECT_EQ(CString("SPT_VAL"), edited.m_rows[1].m_fieldId);
    EXPECT_EQ(CString("RATIO"), edited.m_rows[2].m_fieldId);
    EXPECT_EQ(2u, structure.m_rows.size()) << "the caller's structure is untouched";
}

TEST_F(DialogFixture, RemovingTheOnlyRowLeavesNothingToConfirmOrMove)
{
    using D = CDialogReportTable;
    CReportTableStructure structure;
    structure.m_rows = {CReportTableRow("SPT_VAL", "Spot Value", "")};
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [](CWnd& d)
                  {
                      EXPECT_TRUE(EnabledIn(d, IDOK));
                      EXPECT_TRUE(EnabledIn(d, D::IDC_REMOVE));
                      // A double click in the row list removes the selected row, the counterpart
                      // to the double click in the tree, which adds one. The first row is already
                      // selected when the dialog opens, so none has to be chosen here.
                      d.SendMessage(WM_COMMAND, MAKEWPARAM(D::IDC_ROWS, LBN_DBLCLK),
                                    reinterpret_cast<LPARAM>(ItemOf(d, D::IDC_ROWS)));
                      EXPECT_TRUE(ListRows(d, D::IDC_ROWS).empty());
                      // An empty table cannot be confirmed, so OK goes off together with the row
                      // buttons.
                      for (UINT id : {UINT(IDOK), UINT(D::IDC_REMOVE), UINT(D::IDC_UP), UINT(D::IDC_DOWN)})
                          EXPECT_FALSE(EnabledIn(d, id)) << id;
                      Click(d, D::IDC_REMOVE); // inert
                  });
    CDialogReportTable dialog(scheme, structure);
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
}

// This window is modeless: the constructor creates and shows it, the destructor destroys it, and
// no modal script is needed.
TEST_F(DialogFixture, TheProgressWindowStaysOpenOnEnterAndEscapeAndLivesAsLongAsItsObject)
{
    HWND window = nullptr;
    {
        CDialogProgressIndicator progress("Building summary table ...", nullptr);
        // The handle is copied out because the object is gone when the last check asks whether the
        // window still exists.
        window = progress.GetSafeHwnd();
        ASSERT_NE(nullptr, window);
        EXPECT_TRUE(::IsWindowVisible(window));
        EXPECT_EQ("Building summary table ...", TextIn(progress, CDialogProgressIndicator::IDC_MESSAGE));
        // Dialogs receive Enter and Escape as the commands IDOK and IDCANCEL, so these two
        // messages stand for the keys.
        progress.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        progress.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_TRUE(::IsWindow(window)) << "Enter and Escape leave it open";
        progress.SetMessage("Updating summary table ...");
        EXPECT_EQ("Updating summary table ...", TextIn(progress, CDialogProgressIndicator::IDC_MESSAGE));
    }
    EXPECT_FALSE(::IsWindow(window));
}

namespace
{
// A report provider that counts how often its settings are opened and fails on request. The test
// changes fails on the same object between two dialogs.
class SettingsProvider : public test::FakeReportProvider
{
public:
    SettingsProvider() : test::FakeReportProvider("Settings.ReportDataProvider") {}
    int ShowSettings(CWnd*) override
    {
        // Counted before the failure, so a call that throws counts too.
        ++shown;
        if (fails)
            _com_issue_error(E_ACCESSDENIED);
        return 0; // the user cancelled the provider's dialog
    }
    int shown = 0;
    bool fails = false;
};
} // namespace

TEST_F(DialogFixture, ReportSettingsShowAndStoreTheSectionBreakChoiceAndGeneralSettingsKeepsIt)
{
    using D = DialogReportSettings;
    test::ReportWord word;
    word.Open("text");
    CRefcountPtr<CReportDocument> report;
    word.documents->GetReportDocument(word.document, report);
    // Bit 1 is the choice of several sections per page. Bit 4 belongs to neither radio button and
    // is there to show that the dialog leaves foreign bits alone.
    report->WriteReportFlags(1 | 4);
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL,
                      [](CWnd& d)
                      {
                          EXPECT_TRUE(d.IsDlgButtonChecked(D::IDC_SEVERAL_PER_PAGE));
                          EXPECT_FALSE(d.IsDlgButtonChecked(D::IDC_ONE_PER_PAGE));
                          // Changes the choice before the cancel; otherwise unchanged flags would
                          // prove nothing.
                          d.CheckRadioButton(D::IDC_ONE_PER_PAGE, D::IDC_SEVERAL_PER_PAGE, D::IDC_ONE_PER_PAGE);
                      });
        DialogReportSettings dialog(report);
        dialog.DoModal();
    }
    EXPECT_EQ(5, report->ReadReportFlags()) << "Cancel keeps the flags";

    CRefcountPtr<SettingsProvider> provider = new SettingsProvider;
    // The General button calls ShowSettings on this provider, so it must be set before the dialog
    // opens.
    report->SetDataProvider(provider);
    {
        // The provider's dialog is cancelled, yet the choice is stored; other bits stay.
        test::ModalScript script;
        // The scripted answer is Cancel, yet DoModal returns IDOK below: the click on General
        // stores the choice and closes the dialog as OK before the script's answer is needed.
        script.Dialog(IDCANCEL,
                      [](CWnd& d)
                      {
                          d.CheckRadioButton(D::IDC_ONE_PER_PAGE, D::IDC_SEVERAL_PER_PAGE, D::IDC_ONE_PER_PAGE);
                          Click(d, D::IDC_GENERAL);
                      });
        DialogReportSettings dialog(report);
        EXPECT_EQ(IDOK, dialog.DoModal());
    }
    EXPECT_EQ(1, provider->shown);
    // 5 without bit 1 leaves 4.
    EXPECT_EQ(4, report->ReadReportFlags());
    {
        // A provider that fails is told in the error dialog; the choice stays stored.
        provider->fails = true;
        test::ModalScript script;
        script
            .Dialog(IDCANCEL,
                    [](CWnd& d)
                    {
                        d.CheckRadioButton(D::IDC_ONE_PER_PAGE, D::IDC_SEVERAL_PER_PAGE, D::IDC_SEVERAL_PER_PAGE);
                        Click(d, D::IDC_GENERAL);
                    })
            .MessageBox(IDOK);
        DialogReportSettings dialog(report);
        dialog.DoModal();
        // Request 0 is the settings dialog, request 1 the error message. The count is asserted
        // first because the next line reads entry 1.
        ASSERT_EQ(2u, script.Requests().size());
        // A find result of 0 means the text begins with this sentence; what follows it is left
        // open.
        EXPECT_EQ(0u, std::string(script.Requests()[1].text.GetString())
                          .find("This command cannot complete. An unexpected system error has happened."));
    }
    // 4 with bit 1 set again gives 5, so the choice was stored although the provider threw.
    EXPECT_EQ(5, report->ReadReportFlags());

    // Flags edited by hand into no number open as one section per page, and OK replaces them by
    // the choice instead of failing.
    CComPtr<IDispatch> edited = word.Open("edited");
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    // The variant owns this string, and the VariantClear after the property is written frees it.
    text.bstrVal = com::BstrFromString("frames");
    Office::SetDocumentProperty(edited, CReportDocument::kReportFlagsProperty, text);
    VariantClear(&text);
    // Wrapped after the property is written, so the report meets the unreadable flags from its
    // first read.
    CRefcountPtr<CReportDocument> broken(new CReportDocument(edited));
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& d)
                      {
                          EXPECT_TRUE(d.IsDlgButtonChecked(D::IDC_ONE_PER_PAGE));
                          d.CheckRadioButton(D::IDC_ONE_PER_PAGE, D::IDC_SEVERAL_PER_PAGE, D::IDC_SEVERAL_PER_PAGE);
                      });
        DialogReportSettings dialog(broken);
        EXPECT_EQ(IDOK, dialog.DoModal());
    }
    // Reads through a new report object, so the 1 must come from the document's property and not
    // from state kept in broken. The unreadable text contributes no bits; the choice alone is
    // stored.
    EXPECT_EQ(1, CRefcountPtr<CReportDocument>(new CReportDocument(edited))->ReadReportFlags());
}
} // namespace quarnet
