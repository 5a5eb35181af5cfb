/*
 * Runs the aggregation dialog through a modal hook and checks what it shows, what it refuses and
 * what it does to the frames. A dialog test fills a ThermoDoc with small pixel frames, installs
 * the function that Hook returns and calls RunAggregateSequenceDialog. While the dialog is open,
 * that function lists the methods, runs the test's own action, notes the dialog's state in a Seen
 * and presses Aggregate or Escape. The last test leaves the dialog out and calls Aggregate on an
 * ImageSequence with a progress bar. The application object is created before any window, and the
 * dialog tests put the earlier hook back when they end.
 */
#include "korvalis/document/AggregateSequenceDialog.h"

#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "afx/ModalHook.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/WindowLayer.h"
#include "kalo/core/ImageStream.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/SqAggregate.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/AggregateFrames.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace quarnet;
using quarnet::testing::PixelFrame;
using D = AggregateSequenceDialog;

namespace
{
// Frame i is filled with value + i, so a result can be traced back to its frames: ten frames from
// 100 hold 100 to 109. The indexes in unreadable become frames that fail to load. A failed
// assertion leaves only this helper, not the test.
void Fill(ThermoDoc& doc, int count, WORD value = 10, std::vector<int> unreadable = {})
{
    PreloadImageVector frames;
    for (int i = 0; i < count; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "f%05d", i);
        const bool bad = std::find(unreadable.begin(), unreadable.end(), i) != unreadable.end();
        frames.push_back(bad ? PixelFrame::Unreadable(name) : PixelFrame::Flat(name, static_cast<WORD>(value + i)));
    }
    ASSERT_TRUE(doc.GetImageSequence()->AppendFrames(frames, 1));
}

// Gives the Qt widget behind a control so that QTest can send it input. The control must exist, as
// the pointer from GetDlgItem is used at once.
QWidget* Widget(CWnd& dialog, int id)
{
    return afx::detail::WidgetOf(dialog.GetDlgItem(id)->m_hWnd);
}

// What the dialog showed and the message boxes it raised.
struct Seen
{
    std::vector<CString> methods;
    CString resultLength;
    CString frames;
    bool allChecked = false;
    bool allEnabled = false;
    // Boxes add up over the dialogs that share one Seen, whereas methods starts afresh for each
    // dialog. A test that counts boxes a second time resets the whole struct first.
    std::vector<CString> boxes;
    // Set when the dialog is still visible after the click on Aggregate; the hook does not set it
    // back.
    bool stayedOpen = false;
};

// Answers the dialog: reads it, runs act on it, then presses Aggregate (or Escape); message boxes
// are recorded and answered with OK.
afx::ModalHook Hook(Seen& seen, std::function<void(CWnd&)> act, bool aggregate = true,
                    const std::string& picture = std::string())
{
    // The dialog's texts are translated as in the program.
    InstallBasaltIntoWindowLayer();
    // seen is held by reference and must live as long as the hook is installed. The other values
    // are copied, because Hook has returned long before the dialog opens.
    return [&seen, act, aggregate, picture](const afx::ModalRequest& r, afx::ModalAnswer& a)
    {
        // A box raised by the click on Aggregate comes through this same hook while the dialog is
        // still open.
        if (r.kind == afx::ModalKind::MessageBox)
        {
            seen.boxes.push_back(r.text);
            a.result = IDOK;
            return true;
        }
        // Returning false leaves the request unanswered by this hook.
        if (r.kind != afx::ModalKind::Dialog || r.templateId != D::IDD)
            return false;
        // The hook sees only the request; the window arrives later as the parameter of act, so the
        // reading and clicking are stored there.
        a.act = [&seen, act, aggregate, picture](CWnd& dialog)
        {
            auto* list = static_cast<CListBox*>(dialog.GetDlgItem(D::IDC_METHODS));
            seen.methods.clear();
            for (int i = 0; i < list->GetCount(); ++i)
            {
                CString text;
                list->GetText(i, text);
                seen.methods.push_back(text);
            }
            if (act)
                act(dialog);
            // Read after the test's action, to show its effect, and before the button is pressed,
            // since that may close the dialog.
            dialog.GetDlgItemText(D::IDC_RESULT_LENGTH, seen.resultLength);
            dialog.GetDlgItemText(D::IDC_FRAMES, seen.frames);
            seen.allChecked = dialog.IsDlgButtonChecked(D::IDC_ALL) != 0;
            seen.allEnabled = dialog.GetDlgItem(D::IDC_ALL)->IsWindowEnabled() != 0;
            if (!picture.empty())
            {
                std::filesystem::create_directories(QUARNET_GALLERY_DIR);
                ASSERT_TRUE(afx::detail::WidgetOf(dialog.m_hWnd)
                                ->grab()
                                .save(QString::fromStdString(std::string(QUARNET_GALLERY_DIR) + "/" + picture), "PNG"));
            }
            if (!aggregate)
            {
                QTest::keyClick(afx::detail::WidgetOf(dialog.m_hWnd), Qt::Key_Escape);
                return;
            }
            QTest::mouseClick(Widget(dialog, IDOK), Qt::LeftButton);
            // A refusal leaves the dialog open; close it so the test goes on.
            if (dialog.IsWindowVisible())
            {
                seen.stayedOpen = true;
                QTest::keyClick(afx::detail::WidgetOf(dialog.m_hWnd), Qt::Key_Escape);
            }
        };
        return true;
    };
}

// Picks a method by the text shown in the list. An unknown name fails the test but returns only
// from this helper.
void SelectMethod(CWnd& dialog, const char* name)
{
    auto* list = static_cast<CListBox*>(dialog.GetDlgItem(D::IDC_METHODS));
    for (int i = 0; i < list->GetCount(); ++i)
    {
        CString text;
        list->GetText(i, text);
        if (text == name)
        {
            list->SetCurSel(i);
            // SetCurSel sends no notification, so the message a user's click would cause is sent
            // by hand. Without it the dialog would not learn of the new method and its bounds.
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(D::IDC_METHODS, LBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(list->m_hWnd));
            return;
        }
    }
    FAIL() << "no method " << name;
}

// Types the frame count as the user would.
void TypeFrames(CWnd& dialog, int n)
{
    QWidget* edit = Widget(dialog, D::IDC_FRAMES);
    edit->setFocus();
    // Selects the old count so that the digits replace it; otherwise typing 3 would add to the
    // number already there.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QString::number(n));
}

// Counts the messages that say the document's image as a whole has changed. Messages from another
// source or about a single object are passed over. It keeps a reference, so the document must
// outlive it.
class ChangeRecorder : public AppMessageSubscriber
{
public:
    explicit ChangeRecorder(ThermoDoc& doc) : AppMessageSubscriber(2), m_doc(doc) {}
    void OnAppMessage(const AppMessage& m) override
    {
        // The image as a whole changed (no object, parameter 0).
        if (m.code == AppMsg::ObjectChanged && m.param == 0 && m.data == nullptr && m.source == &m_doc)
            ++changes;
    }
    int changes = 0;

private:
    ThermoDoc& m_doc;
};
} // namespace

// Ten frames in groups of three make three full groups and one lone frame, hence a length of 4.
TEST(AggregateSequenceDialog, MethodsInRegistryOrderAndTheLengthTheWalkLeaves)
{
    CWinApp app("aggregatedialog");
    ThermoDoc doc;
    Fill(doc, 10);
    Seen seen;
    // Keeps the hook from before the test. The later calls of SetModalHook return this test's own
    // hooks, so their results are dropped.
    auto previous = afx::SetModalHook(Hook(
        seen, [](CWnd& dialog) { TypeFrames(dialog, 3); }, false, "korvalis-aggregate-sequence-dialog.png"));
    EXPECT_EQ(IDCANCEL, RunAggregateSequenceDialog(&doc));
    // The vectors are compared whole, so a method in another position fails as much as a missing
    // one.
    const std::vector<CString> expected{"Median",  "Maximum",  "Minimum",
                                        "Average", "Thin out", "Enhance resolution (RE)"};
    EXPECT_EQ(expected, seen.methods);
    EXPECT_EQ(CString("Result Length: 4"), seen.resultLength) << "0-2, 3-5, 6-8 and the lone 9";
    EXPECT_FALSE(seen.allChecked);
    EXPECT_TRUE(seen.allEnabled);
    EXPECT_EQ(10, doc.GetImageSequence()->GetFrameCount()) << "cancel changes nothing";

    ThermoDoc eleven;
    Fill(eleven, 11);
    afx::SetModalHook(Hook(
        seen, [](CWnd& dialog) { TypeFrames(dialog, 3); }, false));
    RunAggregateSequenceDialog(&eleven);
    // Eleven frames leave a last group of two instead of one, which still makes one result: 3 + 1
    // = 4.
    EXPECT_EQ(CString("Result Length: 4"), seen.resultLength);
    afx::SetModalHook(previous);
}

TEST(AggregateSequenceDialog, BoundsFollowTheMethodAndAllRemembersTheCount)
{
    CWinApp app("aggregatedialog");
    ThermoDoc doc;
    Fill(doc, 2);
    Seen seen;
    // Median needs three frames and the set has two: the bounds swap and the count ends between them.
    auto previous = afx::SetModalHook(Hook(seen, nullptr, false));
    RunAggregateSequenceDialog(&doc);
    // Either end of the swapped bounds is accepted; the test fixes only the range.
    EXPECT_TRUE(seen.frames == "2" || seen.frames == "3") << seen.frames.GetString();

    ThermoDoc ten;
    Fill(ten, 10);
    // Filled inside the action, as the dialog's controls can no longer be read once the call
    // returns.
    CString afterAll;
    CString afterUncheck;
    bool editDisabled = false;
    afx::SetModalHook(Hook(
        seen,
        [&](CWnd& dialog)
        {
            SelectMethod(dialog, "Average");
            TypeFrames(dialog, 4);
            // Tells the dialog that the edit lost the focus with 4 in it, before the box is
            // clicked. That 4 is the count expected back after unchecking.
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(D::IDC_FRAMES, EN_KILLFOCUS), 0);
            // The point near the corner hits the box's indicator instead of the middle of a wide
            // control.
            QTest::mouseClick(Widget(dialog, D::IDC_ALL), Qt::LeftButton, {}, QPoint(6, 6));
            dialog.GetDlgItemText(D::IDC_FRAMES, afterAll);
            editDisabled = !dialog.GetDlgItem(D::IDC_FRAMES)->IsWindowEnabled();
            QTest::mouseClick(Widget(dialog, D::IDC_ALL), Qt::LeftButton, {}, QPoint(6, 6));
            dialog.GetDlgItemText(D::IDC_FRAMES, afterUncheck);
        },
        false));
    RunAggregateSequenceDialog(&ten);
    // Checking the box shows the number of frames and locks the edit; unchecking brings back the
    // typed 4.
    EXPECT_EQ(CString("10"), afterAll);
    EXPECT_TRUE(editDisabled);
    EXPECT_EQ(CString("4"), afterUncheck);
    EXPECT_FALSE(seen.allChecked);
    afx::SetModalHook(previous);
}

// The frames hold 100 to 109. Groups of three under Maximum give 102, 105, 108 and, from the lone
// last frame, 109: four frames, the first with 102.
TEST(AggregateSequenceDialog, AggregatingReducesTheSetAndTellsTheProgram)
{
    CWinApp app("aggregatedialog");
    ThermoDoc doc;
    Fill(doc, 10, 100);
    ChangeRecorder changes(doc);
    Seen seen;
    auto previous = afx::SetModalHook(Hook(seen,
                                           [](CWnd& dialog)
                                           {
                                               SelectMethod(dialog, "Maximum");
                                               TypeFrames(dialog, 3);
                                           }));
    EXPECT_EQ(IDOK, RunAggregateSequenceDialog(&doc));
    EXPECT_TRUE(seen.boxes.empty());
    ImageSequence* set = doc.GetImageSequence();
    ASSERT_EQ(4, set->GetFrameCount());
    // The result of a group is an image held in memory, a different class from the frames that
    // Fill made, so the cast also shows that frame 0 was replaced.
    auto* first = dynamic_cast<CPreMemoryImage*>(set->GetFrame(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(102, first->GetThermo()->m_raw[0]);
    EXPECT_EQ(0, doc.GetCurrentFrameIndex());
    // The program is told once for the whole operation, not once for each of the four groups.
    EXPECT_EQ(1, changes.changes);

    // "All" makes one frame.
    ThermoDoc all;
    Fill(all, 7);
    afx::SetModalHook(Hook(seen,
                           [](CWnd& dialog)
                           {
                               SelectMethod(dialog, "Minimum");
                               QTest::mouseClick(Widget(dialog, D::IDC_ALL), Qt::LeftButton, {}, QPoint(6, 6));
                           }));
    EXPECT_EQ(IDOK, RunAggregateSequenceDialog(&all));
    EXPECT_EQ(1, all.GetImageSequence()->GetFrameCount());
    afx::SetModalHook(previous);
}

TEST(AggregateSequenceDialog, RefusalsKeepTheDialogOpenAndUnreadableFramesAreReported)
{
    CWinApp app("aggregatedialog");
    ThermoDoc compound;
    // One compound frame next to a plain one is enough for the refusal.
    PreloadImageVector frames{PixelFrame::Flat("a", 1), PixelFrame::Flat("b", 2, 4, 3, 0, PreloadImageInfo::kCompound)};
    ASSERT_TRUE(compound.GetImageSequence()->AppendFrames(frames, 1));
    Seen seen;
    auto previous = afx::SetModalHook(Hook(seen, nullptr));
    // Aggregate is pressed, the box is answered and the dialog stays. The hook then closes it with
    // Escape, which is where IDCANCEL comes from.
    EXPECT_EQ(IDCANCEL, RunAggregateSequenceDialog(&compound));
    EXPECT_TRUE(seen.stayedOpen);
    ASSERT_EQ(1u, seen.boxes.size());
    EXPECT_EQ(CString("Compound images cannot be aggregated."), seen.boxes[0]);
    EXPECT_EQ(2, compound.GetImageSequence()->GetFrameCount());

    ThermoDoc three;
    Fill(three, 3);
    // Assigning in place empties the struct, and hooks that refer to it stay valid.
    seen = Seen();
    afx::SetModalHook(Hook(seen, [](CWnd& dialog) { SelectMethod(dialog, "Enhance resolution (RE)"); }));
    RunAggregateSequenceDialog(&three);
    // Three frames are too few for this method, and again the only box is the refusal.
    ASSERT_EQ(1u, seen.boxes.size());
    EXPECT_EQ(CString("There are not enough images in the sequence."), seen.boxes[0]);

    // Frames 2 and 3 form a group of which nothing can be read: they stay, and the user is told.
    ThermoDoc partly;
    // Groups of two over six frames: 0-1 and 4-5 become one frame each, while 2 and 3 stay as they
    // are, so 1 + 2 + 1 = 4 frames remain.
    Fill(partly, 6, 10, {2, 3});
    seen = Seen();
    afx::SetModalHook(Hook(seen,
                           [](CWnd& dialog)
                           {
                               SelectMethod(dialog, "Average");
                               TypeFrames(dialog, 2);
                           }));
    EXPECT_EQ(IDOK, RunAggregateSequenceDialog(&partly));
    EXPECT_EQ(4, partly.GetImageSequence()->GetFrameCount());
    ASSERT_EQ(1u, seen.boxes.size());
    // The run still ends with IDOK; the box is a report and not a refusal. Find returns -1 when
    // the text is missing.
    EXPECT_NE(seen.boxes[0].Find("2 frames could not be read"), -1) << seen.boxes[0].GetString();
    afx::SetModalHook(previous);
}

TEST(AggregateSequenceDialog, ProgressRangeCoversEveryStepBeyondSixteenBits)
{
    CWinApp app("aggregatedialog");
    CWnd parent;
    // The progress bar is a child window and needs a parent, which this bare popup provides.
    ASSERT_TRUE(parent.CreateEx(0, "Static", "", WS_POPUP, CRect(0, 0, 200, 50), nullptr, 0));
    CProgressCtrl bar;
    ASSERT_TRUE(bar.Create(WS_CHILD, CRect(0, 0, 100, 10), &parent, 425));

    // Frames that all fail to read: the walk runs through without changing the set.
    ImageSequence set;
    PreloadImageVector frames;
    for (int i = 0; i < 40000; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "f%05d", i);
        frames.push_back(PixelFrame::Unreadable(name));
    }
    ASSERT_TRUE(set.AppendFrames(frames, 1));
    CRefcountPtr<CSqAggregate> max = SqAggregateMaxClassInfo().Create();
    set.Aggregate(2, max, &bar);
    int lower = -1;
    int upper = -1;
    bar.GetRange(lower, upper);
    EXPECT_EQ(0, lower);
    // Two steps for each of the 40000 frames make 80000, more than the 65535 that sixteen bits can
    // hold.
    EXPECT_EQ(80000, upper);
    EXPECT_EQ(40000, bar.GetPos()) << "one step per frame read";
    EXPECT_EQ(40000, set.GetFrameCount());

    // A group larger than a frame's pixel count: one step per pixel of the combination.
    ImageSequence big;
    PreloadImageVector many;
    for (int i = 0; i < 20; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "g%02d", i);
        // Frames of 2 by 2 pixels, so that the group of 20 is larger than the 4 pixels of a frame.
        many.push_back(PixelFrame::Flat(name, 5, 2, 2));
    }
    ASSERT_TRUE(big.AppendFrames(many, 1));
    CRefcountPtr<CSqAggregate> median = SqAggregateMedianClassInfo().Create();
    big.Aggregate(20, median, &bar);
    EXPECT_EQ(1, big.GetFrameCount());
    // 20 steps for reading and 4 for the pixels. The bar stood at 40000 after the first walk, so
    // 24 also shows that Aggregate starts it anew.
    EXPECT_EQ(20 + 4, bar.GetPos());
}
