// The memory filter's dialog (158) and the structuring element's dialog (157), driven through Qt's
// own mouse clicks and answered through the modal hook; a gallery picture of each.

#include "korvalis/filters/AnaFilterMemory.h"
#include "korvalis/filters/AnaFilterMorphology.h"
#include "korvalis/filters/DialogFilterMemory.h"
#include "korvalis/filters/DialogStructItem.h"

#include "afx/Controls.h"
#include "afx/WndCore.h"
#include "afx/WndImpl.h"
#include "basalt/WindowLayer.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>

using namespace quarnet;

namespace
{
// The parent is a real window, made anew for each test, because the filters' Create and Edit calls
// take it as the owner of their dialogs. The tests that build a dialog directly do not use it.
struct DialogSetup : ::testing::Test
{
    void SetUp() override
    {
        InstallBasaltIntoWindowLayer();
        // A popup needs no parent of its own. If creating it fails, the ASSERT keeps the test body
        // from running, but TearDown is still called.
        ASSERT_TRUE(parent.CreateEx(0, "Static", "", WS_POPUP | WS_VISIBLE, CRect(200, 200, 400, 250), nullptr, 0));
    }
    void TearDown() override { parent.DestroyWindow(); }
    CWnd parent;
};

// Counts change notifications.
struct ChangeCounter : AnaFilterEventSink
{
    // The filter that reports is ignored, so one counter should be attached to one filter at a
    // time.
    void OnFilterChanged(AnaFilter*) override { ++changes; }
    int changes = 0;
};

// Checks the control and its widget separately, so a failure tells whether the id is unknown to
// the dialog or has no Qt widget behind it.
void Click(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    ASSERT_NE(item, nullptr) << id;
    QWidget* widget = afx::detail::WidgetOf(item->m_hWnd);
    ASSERT_NE(widget, nullptr) << id;
    // The point near the left edge falls on the mark of a radio button or check box; Qt ignores a
    // click beyond the label.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(5, widget->height() / 2));
    afx::PumpPending();
}

bool Checked(CWnd& dialog, UINT id)
{
    return dialog.IsDlgButtonChecked(static_cast<int>(id)) == BST_CHECKED;
}

bool Enabled(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    return item && item->IsWindowEnabled();
}

bool SaveGallery(CWnd& window, const char* name)
{
    return test::SaveGalleryWindow(window, name);
}

// Selects one memory action (the clicks themselves are tested on the dialog alone).
void Choose(CWnd& dialog, UINT id)
{
    // Checks the given button and clears the others from kLoad to kReset, which needs the ids to
    // be consecutive. No mouse click is involved.
    dialog.CheckRadioButton(CDialogFilterMemory::kLoad, CDialogFilterMemory::kReset, static_cast<int>(id));
}

// Cells are numbered row by row with five to a row, even for a 3 x 3 element: (1, 3) is 5 * 1 + 3
// = 8, so kFirstCell + 8. StructuringElement::cells uses the same index.
UINT Cell(int r, int c)
{
    return CDialogStructItem::kFirstCell + static_cast<UINT>(5 * r + c);
}
} // namespace

using MemoryDialog = DialogSetup;

// Runs the dialog once per row of the table. The callback compares the buttons on opening and
// clicks if the row asks for it; the action is read after DoModal has returned.
TEST_F(MemoryDialog, ShowsTheActionAndTakesTheClickedOneOnOk)
{
    struct Case
    {
        int opened;    // the action the dialog opens with
        UINT selected; // the button checked on opening
        UINT click;    // 0: none
        INT_PTR answer;
        // Compared with GetAction only when the answer is IDOK.
        int chosen;
    };
    // Action n belongs to button kLoad + n: clicking kLoad + 3 in the first row gives action 3,
    // and opening with 4 selects kReset.
    const Case cases[] = {
        {4, CDialogFilterMemory::kReset, CDialogFilterMemory::kLoad + 3, IDOK, 3},
        {1, CDialogFilterMemory::kLoad + 1, 0, IDOK, 1},
        {9, CDialogFilterMemory::kLoad, 0, IDOK, 0}, // outside 0..4: the first is selected
        {2, CDialogFilterMemory::kLoad + 2, CDialogFilterMemory::kLoad, IDCANCEL, 2},
    };
    // Declared outside the loop so that one picture is enough; a round whose picture could not be
    // saved leaves it to the next.
    bool galleryDone = false;
    for (const Case& c : cases)
    {
        test::ModalScript script;
        script.Dialog(c.answer,
                      [&](CWnd& dialog)
                      {
                          CString caption;
                          dialog.GetWindowText(caption);
                          EXPECT_EQ(CString("Memory Filter"), caption);
                          CString plus;
                          dialog.GetDlgItemText(CDialogFilterMemory::kLoad + 1, plus);
                          EXPECT_EQ(CString("Plus"), plus);
                          // Goes through the whole group, which shows that the expected button is
                          // checked and that no other one is.
                          for (UINT id = CDialogFilterMemory::kLoad; id <= CDialogFilterMemory::kReset; ++id)
                              EXPECT_EQ(id == c.selected, Checked(dialog, id)) << c.opened << " " << id;
                          if (!galleryDone)
                              galleryDone = SaveGallery(dialog, "korvalis-filter-memory-dialog.png");
                          if (c.click)
                          {
                              Click(dialog, c.click);
                              EXPECT_TRUE(Checked(dialog, c.click));
                              // Holds because the rows with a click choose a button other than the
                              // one selected on opening.
                              EXPECT_FALSE(Checked(dialog, c.selected));
                          }
                      });
        CDialogFilterMemory dialog(c.opened);
        EXPECT_EQ(c.answer, dialog.DoModal());
        if (c.answer == IDOK)
        {
            EXPECT_EQ(c.chosen, dialog.GetAction()) << c.opened;
        }
    }
    EXPECT_TRUE(galleryDone);
}

TEST_F(MemoryDialog, WithNoButtonSelectedKeepsTheAction)
{
    test::ModalScript script;
    script.Dialog(IDOK,
                  [](CWnd& dialog)
                  {
                      // Clears the whole group, a state that clicking radio buttons does not lead
                      // to, so that OK finds no button to read an action from.
                      for (UINT id = CDialogFilterMemory::kLoad; id <= CDialogFilterMemory::kReset; ++id)
                          dialog.CheckDlgButton(static_cast<int>(id), BST_UNCHECKED);
                  });
    // 7 lies outside 0..4, so the dialog opens with the first button selected. Getting 7 back, and
    // not 0, shows that the action was left alone.
    CDialogFilterMemory dialog(7);
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(7, dialog.GetAction());
}

using StructItemDialog = DialogSetup;

TEST_F(StructItemDialog, ShowsTheCellsAndDisablesTheOuterOnesForThreeByThree)
{
    StructuringElement element;
    // A new element has its 3 x 3 cells set, so they are cleared first; the size stays at its
    // default of 3.
    element.cells.fill(0);
    element.cells[0] = 1;         // (0, 0)
    element.cells[5 * 4 + 4] = 1; // (4, 4), outside the 3 x 3 part
    // Index 8 is (1, 3). Its column lies outside the 3 x 3 part, so this box must be checked and
    // disabled at once.
    element.cells[5 * 1 + 3] = 7; // non-zero counts as set
    bool galleryDone = false;
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd& dialog)
                  {
                      CString caption;
                      dialog.GetWindowText(caption);
                      EXPECT_EQ(CString("Structure Item"), caption);
                      EXPECT_TRUE(Checked(dialog, CDialogStructItem::kSize3));
                      EXPECT_FALSE(Checked(dialog, CDialogStructItem::kSize5));
                      for (int r = 0; r < 5; ++r)
                          for (int c = 0; c < 5; ++c)
                          {
                              // The mark follows the cell and the enabled state follows the size,
                              // independently: (4, 4) is checked but disabled, (1, 1) is enabled
                              // but not checked.
                              EXPECT_EQ(element.IsSet(r, c), Checked(dialog, Cell(r, c))) << r << "," << c;
                              EXPECT_EQ(r < 3 && c < 3, Enabled(dialog, Cell(r, c))) << r << "," << c;
                          }
                      galleryDone = SaveGallery(dialog, "korvalis-filter-structure-item-dialog.png");
                  });
    CDialogStructItem dialog(element);
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(element, dialog.GetElement()) << "Cancel changes nothing";
    EXPECT_TRUE(galleryDone);
}

TEST_F(StructItemDialog, SwitchingToThreeAndBackKeepsTheOuterCellsAndOkTakesEveryBox)
{
    StructuringElement element;
    element.size = 5;
    element.cells.fill(0);
    element.cells[5 * 3 + 4] = 1; // (3, 4)
    // One script serves two dialogs: its first step answers the DoModal of dialog, its second that
    // of again.
    test::ModalScript script;
    script
        .Dialog(IDOK,
                [&](CWnd& dialog)
                {
                    EXPECT_TRUE(Checked(dialog, CDialogStructItem::kSize5));
                    EXPECT_TRUE(Enabled(dialog, Cell(4, 4)));
                    // Has to come before the switch to size 3, since this box is disabled from
                    // then on and would ignore the click.
                    Click(dialog, Cell(4, 0)); // set (4, 0)
                    Click(dialog, CDialogStructItem::kSize3);
                    EXPECT_FALSE(Enabled(dialog, Cell(3, 4)));
                    EXPECT_FALSE(Enabled(dialog, Cell(4, 0)));
                    EXPECT_TRUE(Enabled(dialog, Cell(2, 2)));
                    Click(dialog, Cell(1, 1)); // set the centre
                    Click(dialog, CDialogStructItem::kSize5);
                    EXPECT_TRUE(Enabled(dialog, Cell(3, 4)));
                    // The boxes keep their marks while disabled: (3, 4) came with the element and
                    // (4, 0) was clicked in this dialog.
                    EXPECT_TRUE(Checked(dialog, Cell(3, 4)));
                    EXPECT_TRUE(Checked(dialog, Cell(4, 0)));
                })
        .Dialog(IDOK, [](CWnd& dialog) { Click(dialog, CDialogStructItem::kSize3); });
    CDialogStructItem dialog(element);
    ASSERT_EQ(IDOK, dialog.DoModal());
    // Three cells are expected: index 19 from the element given, 20 from the click at size 5 and 6
    // from the click at size 3.
    StructuringElement expected;
    expected.cells.fill(0);
    expected.cells[5 * 3 + 4] = 1;
    expected.cells[5 * 4 + 0] = 1;
    expected.cells[5 * 1 + 1] = 1;
    expected.size = 5;
    EXPECT_EQ(expected, dialog.GetElement());

    // Disabled boxes still give their cells, with size 3.
    CDialogStructItem again(dialog.GetElement());
    ASSERT_EQ(IDOK, again.DoModal());
    // Only the size differs from the first result; cells 19 and 20 stay set although they lie
    // outside the 3 x 3 part.
    expected.size = 3;
    EXPECT_EQ(expected, again.GetElement());
}

using FilterDialogs = DialogSetup;

// The four scripted steps are used up in the order of the calls: CreateByCommand, Create, and two
// calls of Edit. Adding or moving a call that opens a dialog shifts the later answers.
TEST_F(FilterDialogs, MemoryFiltersAreCreatedAndEditedThroughTheirDialog)
{
    const auto& info = AnaFilterMemory::ClassInfo::Instance();
    test::ModalScript script;
    script
        .Dialog(IDOK,
                [](CWnd& dialog)
                {
                    EXPECT_TRUE(Checked(dialog, CDialogFilterMemory::kReset)) << "a new filter offers Reset";
                    Choose(dialog, CDialogFilterMemory::kLoad + 3);
                })
        .Dialog(IDCANCEL)
        .Dialog(IDOK,
                [](CWnd& dialog)
                {
                    EXPECT_TRUE(Checked(dialog, CDialogFilterMemory::kLoad + 3));
                    Choose(dialog, CDialogFilterMemory::kLoad + 1);
                })
        .Dialog(IDCANCEL, [](CWnd& dialog) { Choose(dialog, CDialogFilterMemory::kLoad); });
    CRefcountPtr<AnaFilter> created = info.CreateByCommand(&parent, nullptr, nullptr, 1000);
    ASSERT_TRUE(created);
    // The inner cast takes the plain pointer out of the smart pointer, as dynamic_cast cannot work
    // on the smart pointer itself. The result owns nothing and is good as long as created holds
    // the filter.
    auto* memory = dynamic_cast<AnaFilterMemory*>(static_cast<AnaFilter*>(created));
    ASSERT_NE(nullptr, memory);
    // The callback chose kLoad + 3, which is action 3, the swap.
    EXPECT_EQ(e_MemorySwap, memory->GetAction());
    EXPECT_EQ(CString("Memory: <->"), memory->GetName());
    EXPECT_FALSE(info.Create(&parent, nullptr, nullptr)) << "Cancel creates nothing";

    ChangeCounter counter;
    // Attached after creation, so the count covers the edits only.
    memory->AddSink(counter);
    EXPECT_TRUE(memory->Edit(nullptr, &parent, nullptr, nullptr));
    EXPECT_EQ(e_MemoryPlus, memory->GetAction());
    EXPECT_EQ(1, counter.changes);
    // Load was chosen in this dialog before the cancel; neither the action nor the count may show
    // it.
    EXPECT_FALSE(memory->Edit(nullptr, &parent, nullptr, nullptr));
    EXPECT_EQ(e_MemoryPlus, memory->GetAction());
    EXPECT_EQ(1, counter.changes);
    // counter is declared after created and is therefore destroyed first; it must be detached
    // before that, or the filter would keep a sink that no longer exists.
    memory->RemoveSink(counter);
}

// The steps go to creating a dilation, a cancelled erosion, a confirmed edit and a cancelled edit,
// in that order.
TEST_F(FilterDialogs, MorphologyFiltersAreCreatedAndEditedThroughTheElementsDialog)
{
    test::ModalScript script;
    script
        .Dialog(IDOK,
                [](CWnd& dialog)
                {
                    for (int r = 0; r < 3; ++r)
                        for (int c = 0; c < 3; ++c)
                            EXPECT_TRUE(Checked(dialog, Cell(r, c))) << "a new element is the full 3 x 3";
                    dialog.CheckRadioButton(CDialogStructItem::kSize3, CDialogStructItem::kSize5,
                                            CDialogStructItem::kSize5);
                })
        .Dialog(IDCANCEL)
        .Dialog(IDOK, [](CWnd& dialog) { dialog.CheckDlgButton(static_cast<int>(Cell(0, 0)), BST_UNCHECKED); })
        .Dialog(IDCANCEL,
                [](CWnd& dialog) {
                    dialog.CheckRadioButton(CDialogStructItem::kSize3, CDialogStructItem::kSize5,
                                            CDialogStructItem::kSize3);
                });
    CRefcountPtr<AnaFilter> dilation =
        AnaFilterDilation::ClassInfo::Instance().CreateByCommand(&parent, nullptr, nullptr, 1001);
    ASSERT_TRUE(dilation);
    auto* morphology = dynamic_cast<AnaFilterMorphology*>(static_cast<AnaFilter*>(dilation));
    ASSERT_NE(nullptr, morphology);
    EXPECT_EQ(5, morphology->GetElement().size);
    // An element of size 5 reaches (5 - 1) / 2 = 2 pixels to each side of its centre, and that is
    // the margin the filter needs.
    EXPECT_EQ(2, dilation->GetMargin());
    EXPECT_FALSE(AnaFilterErosion::ClassInfo::Instance().CreateByCommand(&parent, nullptr, nullptr, 1002));
    // 1001 created the dilation above, so the erosion class must turn it down without opening a
    // dialog. A dialog here would use up the step meant for the first edit.
    EXPECT_FALSE(AnaFilterErosion::ClassInfo::Instance().CreateByCommand(&parent, nullptr, nullptr, 1001))
        << "another class's command";

    ChangeCounter counter;
    dilation->AddSink(counter);
    EXPECT_TRUE(dilation->Edit(nullptr, &parent, nullptr, nullptr));
    EXPECT_FALSE(morphology->GetElement().IsSet(0, 0));
    EXPECT_EQ(1, counter.changes);
    // A copy, not a reference, so that the comparison after the cancelled edit is with the state
    // before it.
    const StructuringElement kept = morphology->GetElement();
    EXPECT_FALSE(dilation->Edit(nullptr, &parent, nullptr, nullptr));
    EXPECT_EQ(kept, morphology->GetElement());
    // Still 1 from the first edit: a cancelled one sends no notification.
    EXPECT_EQ(1, counter.changes);
    dilation->RemoveSink(counter);
}
