// The sequence player and editor, driven as a person would: buttons clicked through Qt, entry
// dialogs and menus answered through the modal hook, playback timed by the settable clock.

#include "korvalis/document/ImageSequenceDialog.h"

#include "afx/FrameWnd.h"
#include "afx/WinApp.h"
#include "afx/WndCore.h"
#include "afx/WndImpl.h"
#include "basalt/AppConfig.h"
#include "basalt/DialogEnter.h"
#include "basalt/FPSToString.h"
#include "basalt/WindowLayer.h"
#include "kalo/core/PreSequenceImage.h"
#include "kalo/tests/support/TestSequence.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/TestImages.h"
#include "korvalis/shell/ApplicationMode.h"
#include "korvalis/document/tests/dialog/DialogInput.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quarnet;
using quarnet::testing::TestImage;
using D = ImageSequenceDialog;

namespace
{
// Frame names seen through message 6 (the document's frame changes).
class FrameLog : public AppMessageSubscriber
{
public:
    explicit FrameLog(ThermoDoc& doc) : AppMessageSubscriber(2), m_doc(doc) {}
    void OnAppMessage(const AppMessage& m) override
    {
        // Messages with the same code from another sender are left out. The cast yields the
        // address of the document's sender base, which may differ from that of the document
        // itself.
        if (m.code == AppMsg::FrameIndexChanged && m.source == static_cast<AppMessageSender*>(&m_doc))
            frames.push_back(m.param);
    }
    std::vector<int> frames;

private:
    // A reference, so the log must not outlive the document; the tests declare it after the
    // document for that reason.
    ThermoDoc& m_doc;
};

// Frames are named f0, f1 and so on, which lets the tests tell after a deletion which ones are
// left. Their times are in days, so i / 86400 puts them one second apart. Frame 0 is selected at
// the end, so each test starts from a known place.
void Fill(ThermoDoc& doc, int count)
{
    PreloadImageVector frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(
            TestImage::Make(CString("f") + CString(std::to_string(i).c_str()), 45000.0 + i / 86400.0, "sequence"));
    ASSERT_TRUE(doc.GetImageSequence()->AppendFrames(frames, 1));
    ASSERT_EQ(1, doc.SelectFrame(0));
}

void Click(CWnd& dialog, UINT id)
{
    CWnd* item = dialog.GetDlgItem(static_cast<int>(id));
    ASSERT_NE(item, nullptr);
    QWidget* widget = afx::detail::WidgetOf(item->m_hWnd);
    ASSERT_NE(widget, nullptr);
    // The click lands 6 pixels from the left edge because a check box has its box there; the
    // centre of a wide one may lie beyond its label and miss.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
    afx::PumpPending();
}

// Sends the menu command straight to the dialog without opening a menu. SendMessage returns after
// the command is handled, so the answers to an entry dialog it opens must be queued beforehand.
void Command(CWnd& dialog, UINT id)
{
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    afx::PumpPending();
}

CString Text(CWnd& dialog, UINT id)
{
    CString text;
    dialog.GetDlgItemText(static_cast<int>(id), text);
    return text;
}

// Answers an entry dialog with a text typed into its edit.
std::function<void(CWnd&)> Type(const char* text)
{
    // The lambda keeps the pointer, not a copy of the text, so the text must live until the dialog
    // is answered. The string literals passed by the tests do.
    return [text](CWnd& dialog) { dialog.SetDlgItemText(CDialogEnter::kEditId, text); };
}

// Declared first in a test, so it is destroyed last, after the dialogs and documents. The mode
// source is static state shared between tests; resetting it keeps a later test from using the mode
// object of an earlier one.
struct PlayerSetup
{
    PlayerSetup() { InstallBasaltIntoWindowLayer(); }
    ~PlayerSetup() { D::SetModeSource(nullptr); }
    test::ScopedQuarnetRoot root;
    CWinApp app{"Korvalis"};
};
} // namespace

TEST(ImageSequenceDialog, PeriodsRatesAndSliderPositionsFollowTheirRules)
{
    struct Period
    {
        double rate;
        UINT period;
    };
    // The period is 1000 / rate in whole milliseconds, cut off rather than rounded: 15 fps gives
    // 66.67 and becomes 66, and 10000 fps gives 0.1 and becomes 0.
    for (const Period& c : {Period{25, 40}, Period{0.1, 10000}, Period{10000, 0}, Period{15, 66}, Period{30, 33}})
        EXPECT_EQ(c.period, D::PlayPeriod(c.rate)) << c.rate;

    struct Delay
    {
        double delay;
        double rate;
    };
    // The rate is 1000 / delay, held between 0.1 and 10000: 20000 ms would give 0.05 and is raised
    // to 0.1, while 0.05 ms would give 20000 and is lowered to 10000. Zero and negative delays end
    // at the upper limit too.
    for (const Delay& c : {Delay{20000, 0.1}, Delay{40, 25}, Delay{0, 10000}, Delay{-5, 10000}, Delay{0.05, 10000}})
        EXPECT_DOUBLE_EQ(c.rate, D::RateFromDelay(c.delay)) << c.delay;

    // The slider runs from 0 to 31999 and the last frame sits at its end, so the position is frame
    // x 31999 / (count - 1), truncated: frame 4 of 10 gives 127996 / 9 = 14221. A single frame
    // would divide by zero and has to yield 0.
    EXPECT_EQ(0, D::FrameToSliderPos(0, 10));
    EXPECT_EQ(14221, D::FrameToSliderPos(4, 10));
    EXPECT_EQ(31999, D::FrameToSliderPos(9, 10));
    EXPECT_EQ(31999, D::FrameToSliderPos(40, 10)) << "clamped to the last frame";
    EXPECT_EQ(0, D::FrameToSliderPos(0, 1));
    EXPECT_EQ(9, D::SliderPosToFrame(31999, 10));
    // Both directions truncate, so a round trip can lose a frame: frame 4 sits at 14221, but 14221
    // x 9 / 31999 is just under 4 and gives 3.
    EXPECT_EQ(3, D::SliderPosToFrame(14221, 10));
    EXPECT_EQ(0, D::SliderPosToFrame(-7, 10));
    EXPECT_EQ(9, D::SliderPosToFrame(99999, 10));
    EXPECT_EQ(0, D::SliderPosToFrame(20000, 1));
    EXPECT_EQ(9999, D::SliderPosToFrame(31999, 10000)) << "no overflow with many frames";

    // Past either end without repeat: playback ends on frame 0 going forward, on the last going back.
    int end = -5;
    // 1000 ms at 10 fps is ten frames. From frame 5 that leads to 15 going forward and to -5 going
    // back, both outside 0 to 9, so the result is -1 and the closing frame is passed out through
    // end.
    EXPECT_EQ(-1, D::PlayFrame(1000, 10, 1, 5, 10, 0, &end));
    EXPECT_EQ(0, end);
    EXPECT_EQ(-1, D::PlayFrame(1000, 10, -1, 5, 10, 0, &end));
    EXPECT_EQ(9, end);
    EXPECT_EQ(5, D::PlayFrame(1000, 10, 1, 5, 10, 1, &end)) << "15 wraps to 5";
    // 500 ms is five frames, and 2 - 5 = -3. A plain remainder would stay negative in C++, so the
    // wrap has to add the count.
    EXPECT_EQ(7, D::PlayFrame(500, 10, -1, 2, 10, 1, &end)) << "-3 wraps to 7";
    EXPECT_EQ(0, D::PlayFrame(1e300, 10000, 1, 0, 1, 1, &end)) << "a huge elapsed time stays in range";

    // Decimals appear just where the rate has them: 25 is shown without any, 29.97 with both.
    EXPECT_EQ(CString("25 fps"), FPSToString(25));
    EXPECT_EQ(CString("0.1 fps"), FPSToString(0.1));
    EXPECT_EQ(CString("29.97 fps"), FPSToString(29.97));
}

// Starts close to the front, so four ticks are enough to pass the wrap from frame 0 to the last
// frame.
TEST(ImageSequenceDialog, BackwardAutoRepeatPlaysThroughTheTimerAndWrapsAround)
{
    PlayerSetup setup;
    test::SettableClock clock;
    ThermoDoc doc;
    Fill(doc, 10);
    ASSERT_EQ(1, doc.SelectFrame(2));
    D player(0, 0);
    ASSERT_TRUE(player.Create(0, &doc));
    {
        test::ModalScript script;
        // The answer is queued before the command is sent, because the command does not return
        // until its modal dialog is closed.
        script.Dialog(IDOK, Type("10"));
        Command(player, D::kFrameRateCommand);
    }
    EXPECT_DOUBLE_EQ(10.0, player.GetRate());
    Command(player, D::kPlayBackwardCommand);
    Command(player, D::kAutoRepeatCommand);
    EXPECT_EQ(CString("10 fps - Backward - Auto Repeat"), Text(player, D::kSpeedLabel));

    // Created after the set-up has chosen frame 2, so the log holds nothing but the changes made
    // by playback.
    FrameLog log(doc);
    Click(player, D::kPlayButton);
    ASSERT_EQ(1, player.IsPlaying());
    EXPECT_EQ(100u, player.GetPlayPeriod());
    EXPECT_TRUE(player.GetDlgItem(D::kStopButton)->IsWindowEnabled());
    EXPECT_FALSE(player.GetDlgItem(D::kNextButton)->IsWindowEnabled()) << "no stepping while playing";
    // At 10 fps one frame lasts 100 ms. Each turn moves the clock by one period and then lets the
    // timer run: from 2 to 1, 0, then -1 wrapped to 9, then 8.
    for (int step = 0; step < 4; ++step)
    {
        clock.Advance(100);
        afx::PumpPending();
    }
    EXPECT_EQ((std::vector<int>{1, 0, 9, 8}), log.frames);

    Click(player, D::kStopButton);
    EXPECT_EQ(0, player.IsPlaying());
    EXPECT_FALSE(player.GetDlgItem(D::kStopButton)->IsWindowEnabled());
    player.DestroyWindow();
}

TEST(ImageSequenceDialog, ForwardPlaybackWithoutRepeatEndsOnTheFirstFrame)
{
    PlayerSetup setup;
    test::SettableClock clock;
    ThermoDoc doc;
    Fill(doc, 3);
    D player(0, 0);
    ASSERT_TRUE(player.Create(0, &doc));
    {
        test::ModalScript script;
        // A delay of 40 ms is stored as a rate, 1000 / 40 = 25 fps, from which the play period of
        // 40 ms is worked out again.
        script.Dialog(IDOK, Type("40"));
        Command(player, D::kDelayCommand);
    }
    EXPECT_DOUBLE_EQ(25.0, player.GetRate());
    FrameLog log(doc);
    Click(player, D::kPlayButton);
    EXPECT_EQ(40u, player.GetPlayPeriod());
    // The third tick would lead to frame 3 of 3, past the end. Without repeat, playback goes to
    // frame 0 and stops.
    for (int step = 0; step < 3; ++step)
    {
        clock.Advance(40);
        afx::PumpPending();
    }
    // The assertion guards the range built on the next line, which needs three entries. Further
    // messages after those three are allowed.
    ASSERT_GE(log.frames.size(), 3u);
    EXPECT_EQ((std::vector<int>{1, 2, 0}), std::vector<int>(log.frames.begin(), log.frames.begin() + 3));
    EXPECT_EQ(0, doc.GetCurrentFrameIndex());
    EXPECT_EQ(0, player.IsPlaying());
    EXPECT_FALSE(player.GetDlgItem(D::kStopButton)->IsWindowEnabled());
    player.DestroyWindow();
}

TEST(ImageSequenceDialog, DraggingTheSliderLoadsTheFrameAfterTheThumbRestsOrAtOnceOnRelease)
{
    PlayerSetup setup;
    test::SettableClock clock;
    ThermoDoc doc;
    Fill(doc, 10);
    D player(0, 0);
    ASSERT_TRUE(player.Create(0, &doc));
    auto* slider = static_cast<CSliderCtrl*>(player.GetDlgItem(D::kSlider));
    FrameLog log(doc);
    // Setting the position does not notify the parent, so the scroll message is sent by hand. Its
    // high word is 0, so the dialog has to take the position from the slider, which must be set
    // first.
    auto scroll = [&](int code, int pos)
    {
        slider->SetPos(pos);
        player.SendMessage(WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(slider->m_hWnd));
        afx::PumpPending();
    };
    // While the thumb moves only the title follows; the frame loads 200 ms after it rests.
    scroll(TB_THUMBTRACK, 12000);
    scroll(TB_THUMBTRACK, 24000); // frame 6 (24000 x 9 / 31999, truncated)
    // 150 ms is still inside the 200 ms of rest; the 60 ms added below make 210 and pass it. Frame
    // 3, which belongs to the first position of 12000, is not loaded at all, since the second move
    // came before the wait was over.
    clock.Advance(150);
    afx::PumpPending();
    EXPECT_TRUE(log.frames.empty());
    EXPECT_EQ(0, doc.GetCurrentFrameIndex());
    clock.Advance(60);
    afx::PumpPending();
    EXPECT_EQ(std::vector<int>{6}, log.frames);
    // The end of the drag is reported without loading anything: the log still holds just frame 6
    // before the release below adds 8.
    scroll(TB_ENDTRACK, 24000);
    // Released on a position: at once, and the slider moves to the frame's own position.
    scroll(TB_THUMBPOSITION, 28500);
    EXPECT_EQ((std::vector<int>{6, 8}), log.frames);
    // 28500 x 9 / 31999 is 8.02, so frame 8 is chosen. Its own position is 8 x 31999 / 9 = 28443,
    // and the thumb goes back there from 28500.
    EXPECT_EQ(D::FrameToSliderPos(8, 10), slider->GetPos());
    player.DestroyWindow();
}

TEST(ImageSequenceDialog, DelayAndRateEntriesAreClampedAndNonNumbersRefused)
{
    PlayerSetup setup;
    ThermoDoc doc;
    Fill(doc, 2);
    D player(0, 0);
    ASSERT_TRUE(player.Create(0, &doc));
    // The default rate is read rather than written down, so the checks below hold whatever the
    // player starts with.
    const double start = player.GetRate();
    {
        test::ModalScript script;
        // The delay entry is pre-filled with the current period; a text that is no number is
        // refused with a message and the dialog stays until cancelled.
        script
            .Dialog(IDOK,
                    [&](CWnd& dialog)
                    {
                        CString shown;
                        dialog.GetDlgItemText(CDialogEnter::kEditId, shown);
                        EXPECT_EQ(CString(std::to_string(static_cast<unsigned>(1000.0 / start)).c_str()), shown);
                        dialog.SetDlgItemText(CDialogEnter::kEditId, "fast");
                    })
            .MessageBox(IDOK)
            .Dialog(IDCANCEL);
        // One command uses up three answers: OK on the text "fast", the message refusing it, and
        // Cancel on the dialog that is still open.
        Command(player, D::kDelayCommand);
        EXPECT_DOUBLE_EQ(start, player.GetRate());

        // 20000 ms would be 0.05 fps, below the lowest rate, so 0.1 is kept and shown in the
        // label.
        script.Dialog(IDOK, Type("20000"));
        Command(player, D::kDelayCommand);
        EXPECT_DOUBLE_EQ(0.1, player.GetRate());
        EXPECT_EQ(CString("0.1 fps"), Text(player, D::kSpeedLabel));

        script.Dialog(IDOK, Type("-3"));
        Command(player, D::kDelayCommand);
        EXPECT_DOUBLE_EQ(10000, player.GetRate()) << "a delay of 0 or less counts as 0.01 ms";

        // Frame rate: 0 or less leaves the rate; above the range it is clamped.
        script.Dialog(IDOK, Type("0"));
        Command(player, D::kFrameRateCommand);
        EXPECT_DOUBLE_EQ(10000, player.GetRate());
        // Digits followed by a letter are refused as a whole; the leading 12 is not taken as the
        // rate.
        script.Dialog(IDOK, Type("12x")).MessageBox(IDOK).Dialog(IDCANCEL);
        Command(player, D::kFrameRateCommand);
        EXPECT_DOUBLE_EQ(10000, player.GetRate());
        // Unlike 0, this is a positive rate, so it counts as an entry and is raised to the lower
        // limit of 0.1.
        script.Dialog(IDOK, Type("0.01"));
        Command(player, D::kFrameRateCommand);
        EXPECT_DOUBLE_EQ(0.1, player.GetRate());
    }
    Command(player, D::kOriginalSpeedCommand);
    EXPECT_DOUBLE_EQ(player.GetNativeRate(), player.GetRate());
    player.DestroyWindow();
}

TEST(ImageSequenceDialog, DeletingEveryRowKeepsTheLastFrameAndRunsAreRemovedTogether)
{
    PlayerSetup setup;
    ThermoDoc doc;
    Fill(doc, 3);
    D editor(0, 0);
    ASSERT_TRUE(editor.Create(0, &doc));
    auto* list = static_cast<CListCtrl*>(editor.GetDlgItem(D::kFrameList));
    ASSERT_EQ(3, list->GetItemCount());
    EXPECT_EQ(CString("Length: 3"), Text(editor, D::kLengthLabel));

    Click(editor, D::kSelectAllCheck);
    EXPECT_EQ(3u, list->GetSelectedCount());
    EXPECT_TRUE(editor.GetDlgItem(D::kSaveButton)->IsWindowEnabled());
    // All three rows are selected, but a sequence must keep at least one frame: f0 and f1 go, f2
    // stays.
    Click(editor, D::kDeleteButton);
    ImageSequence* set = doc.GetImageSequence();
    ASSERT_EQ(1, set->GetFrameCount());
    EXPECT_EQ(CString("f2"), set->GetFrame(0)->GetFileName());
    EXPECT_EQ(1, list->GetItemCount());
    EXPECT_EQ(CString("f2"), list->GetItemText(0, 0));
    EXPECT_FALSE(editor.GetDlgItem(D::kDeleteButton)->IsWindowEnabled()) << "one row cannot be deleted";
    // One frame: the slider stays at 0 and no step is allowed.
    EXPECT_EQ(0, static_cast<CSliderCtrl*>(editor.GetDlgItem(D::kSlider))->GetPos());
    for (UINT id : {D::kFirstButton, D::kPreviousButton, D::kNextButton, D::kLastButton})
        EXPECT_FALSE(editor.GetDlgItem(static_cast<int>(id))->IsWindowEnabled()) << id;
    editor.DestroyWindow();
}

TEST(ImageSequenceDialog, DeletingTwoRunsShiftsTheSecondAndShowsTheFrameAfterThem)
{
    PlayerSetup setup;
    ThermoDoc doc;
    Fill(doc, 7);
    D editor(0, 0);
    ASSERT_TRUE(editor.Create(0, &doc));
    auto* list = static_cast<CListCtrl*>(editor.GetDlgItem(D::kFrameList));
    // Row -1 stands for all rows, so this clears the selection before the loop builds its own.
    list->SetItemState(-1, 0, LVIS_SELECTED);
    // Rows 1-2 and 4-5 form two runs with f3 between them. Once the first run is gone, the second
    // sits at rows 2-3, so deleting by the old row numbers would hit the wrong frames.
    for (int row : {1, 2, 4, 5})
        list->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    afx::PumpPending();
    Click(editor, D::kDeleteButton);
    ImageSequence* set = doc.GetImageSequence();
    ASSERT_EQ(3, set->GetFrameCount());
    EXPECT_EQ(CString("f0"), set->GetFrame(0)->GetFileName());
    EXPECT_EQ(CString("f3"), set->GetFrame(1)->GetFileName());
    EXPECT_EQ(CString("f6"), set->GetFrame(2)->GetFileName());
    // The last deleted row was 5, so the frame shown is the old row 6, which now has index 2.
    EXPECT_EQ(CString("f6"), doc.GetFramePreloadImage()->GetFileName()) << "the frame after the last deleted";
    EXPECT_EQ(3, list->GetItemCount());
    editor.DestroyWindow();
}

TEST(ImageSequenceDialog, AddAppendsSequenceFramesAndRefusesTruncatedOrUnreadableFiles)
{
    PlayerSetup setup;
    // The test file types have to be registered before a .tsq file can be recognized, both by
    // IsSequence below and by the editor's Add button.
    test::RegisterTestTypes(true);
    // Writes a test sequence with frames one second apart, starting at the given day, and returns
    // its path. A cut above 0 removes that many bytes from the end, so the file announces more
    // than it holds.
    auto write = [&](const std::string& name, int frames, size_t cut, double day = 45000.0)
    {
        std::vector<test::TestSequenceFrame> list;
        for (int i = 0; i < frames; ++i)
            list.push_back({day + i / 86400.0, std::vector<uint16_t>(12 * 8, static_cast<uint16_t>(1000 + i))});
        std::vector<uint8_t> bytes = test::TestSequenceFile(12, 8, list);
        if (cut)
            bytes.resize(bytes.size() - cut);
        const std::string path = setup.root.Path() + "/" + name;
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete on disk before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    const std::string whole = write("whole.tsq", 2, 0);
    // These frames are dated a day after those of whole.tsq, so they come later in time as well as
    // in the list.
    const std::string more = write("xtra.tsq", 3, 0, 45001.0);
    // Five frames announced, the last one and a half missing.
    const std::string truncated = write("cut.tsq", 5, 12 * 8 * 2 + 12 * 8 + 8);

    ThermoDoc doc;
    {
        CKaloSq::factory* factory = CKaloSqManager::IsSequence(whole.c_str());
        ASSERT_NE(factory, nullptr);
        CRefcountPtr<CKaloSq> sequence = factory->Create(whole.c_str());
        PreloadImageVector frames;
        // Both frames refer to the same open sequence and differ just in their index; the counted
        // pointer keeps it alive for as long as a frame needs it.
        for (size_t i = 0; i < 2; ++i)
            frames.push_back(CRefcountPtr<CPreloadImage>(new CPreSequenceImage(sequence, i)));
        ASSERT_TRUE(doc.GetImageSequence()->AppendFrames(frames, 1));
        ASSERT_EQ(1, doc.SelectFrame(0));
    }
    D editor(0, 0);
    ASSERT_TRUE(editor.Create(0, &doc));
    auto* list = static_cast<CListCtrl*>(editor.GetDlgItem(D::kFrameList));
    {
        // The truncated file is refused as a whole, with a message; nothing changes.
        test::ModalScript script;
        script.FileDialog(std::vector<CString>{CString(truncated.c_str())}).MessageBox(IDOK);
        Click(editor, D::kAddButton);
        EXPECT_NE(-1, script.Requests().back().text.Find("not recognized"));
    }
    EXPECT_EQ(2, doc.GetImageSequence()->GetFrameCount());
    EXPECT_EQ(2, list->GetItemCount());
    {
        test::ModalScript script;
        script.FileDialog(std::vector<CString>{CString(more.c_str())});
        Click(editor, D::kAddButton);
    }
    // The two frames from the set-up and the three from the file make five. The selection moves to
    // row 4, the last of the new ones.
    EXPECT_EQ(5, doc.GetImageSequence()->GetFrameCount()) << "every frame of the sequence is appended";
    EXPECT_EQ(5, list->GetItemCount());
    EXPECT_EQ(1u, list->GetSelectedCount());
    EXPECT_EQ(static_cast<UINT>(LVIS_SELECTED), list->GetItemState(4, LVIS_SELECTED)) << "the last inserted row";

    // A file that is no image at all and a path that does not exist add nothing.
    const std::string junk = setup.root.Path() + "/junk.tsq";
    std::ofstream(junk) << "SEQ";
    {
        test::ModalScript script;
        // Both paths are picked in one file dialog, and a single message answers for the two of
        // them.
        script
            .FileDialog(std::vector<CString>{CString(junk.c_str()), CString((setup.root.Path() + "/gone.irb").c_str())})
            .MessageBox(IDOK);
        Click(editor, D::kAddButton);
    }
    EXPECT_EQ(5, doc.GetImageSequence()->GetFrameCount());
    editor.DestroyWindow();
}

TEST(ImageSequenceDialog, EditorIsRefusedWhileLiveClosesWhenLiveStartsAndKeepsItsPlaceOnScreen)
{
    PlayerSetup setup;
    CApplicationMode mode;
    // The mode source is set before any editor is opened, since the mode decides whether one may
    // open at all.
    D::SetModeSource(&mode);
    ThermoDoc doc;
    Fill(doc, 4);

    mode.SetMode(CApplicationMode::Realtime, 1);
    ShowSequenceEditor(&doc);
    EXPECT_EQ(nullptr, GetSequenceEditor());

    // Held realtime: the editor opens; the options menu has no Play Backward or Auto Repeat.
    mode.SetMode(CApplicationMode::Realtime, 0);
    // A place far outside the screens is stored first, so opening the editor has to correct it.
    AppConfig::SetInt("CONFIG\\SqProps", "posLeft", 60000);
    AppConfig::SetInt("CONFIG\\SqProps", "posTop", 50000);
    ShowSequenceEditor(&doc);
    ImageSequenceDialog* editor = GetSequenceEditor();
    ASSERT_NE(editor, nullptr);
    CRect rect, screen(0, 0, ::GetSystemMetrics(SM_CXVIRTUALSCREEN), ::GetSystemMetrics(SM_CYVIRTUALSCREEN));
    editor->GetWindowRect(&rect);
    EXPECT_LT(rect.left, screen.right) << "a stored place off every screen is brought back";
    EXPECT_LT(rect.top, screen.bottom);
    {
        test::ModalScript script;
        script.PopupMenu(0);
        Click(*editor, D::kOptionsButton);
        ASSERT_EQ(1u, script.Requests().size());
        std::vector<UINT> ids;
        // The script records the items the menu offered, so its contents can be checked by command
        // id without choosing one.
        for (const auto& item : script.Requests()[0].menuItems)
            ids.push_back(item.id);
        EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), D::kPlayBackwardCommand));
        EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), D::kAutoRepeatCommand));
        EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), D::kShowEditorCommand)) << "not in the editor";
        EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), D::kDelayCommand));
    }

    // Going live closes the editor, which deletes itself and keeps its place.
    mode.SetMode(CApplicationMode::Realtime, 1);
    // The editor is closed through pending messages, so they must run first. It deletes itself,
    // which leaves the local pointer unusable; the check asks GetSequenceEditor instead.
    afx::PumpPending();
    EXPECT_EQ(nullptr, GetSequenceEditor());
    // The stored 60000 has been replaced by the corrected place at closing.
    EXPECT_LT(AppConfig::GetInt("CONFIG\\SqProps", "posLeft", -1000), screen.right);
}

TEST(ImageSequenceDialog, GalleryOfTheEditorAndTheCompactPlayer)
{
    PlayerSetup setup;
    ThermoDoc doc;
    Fill(doc, 12);
    ASSERT_EQ(1, doc.SelectFrame(5));

    D editor(0, 0);
    ASSERT_TRUE(editor.Create(0, &doc));
    editor.ShowWindow(SW_SHOW);
    Command(editor, D::kAutoRepeatCommand);
    EXPECT_TRUE(test::SaveDialogGallery(editor, "korvalis-sequence-editor.png"));
    editor.DestroyWindow();

    CFrameWnd* panel = new CFrameWnd; // deletes itself with its window
    panel->Create(nullptr, "Sequence Player", WS_OVERLAPPEDWINDOW, CRect(0, 0, 420, 120));
    // The compact form is created inside the panel, while the editor above stands on its own
    // without a parent.
    D player(0, 1);
    ASSERT_TRUE(player.Create(1, &doc, panel));
    player.ShowWindow(SW_SHOW);
    panel->ShowWindow(SW_SHOW);
    EXPECT_EQ(CString("Length: 12"), Text(player, D::kLengthLabel));
    // Frame 5 of 12 sits at 5 x 31999 / 11 = 14545, so a player created later picks up the frame
    // already chosen in the document.
    EXPECT_EQ(D::FrameToSliderPos(5, 12), static_cast<CSliderCtrl*>(player.GetDlgItem(D::kSlider))->GetPos());
    EXPECT_TRUE(test::SaveDialogGallery(player, "korvalis-sequence-player.png"));

    // The compact player follows the document's frame and lets it go when the set restarts.
    ASSERT_EQ(1, doc.SelectFrame(11));
    EXPECT_EQ(31999, static_cast<CSliderCtrl*>(player.GetDlgItem(D::kSlider))->GetPos());
    // Detaching must clear the label too, or the player would go on showing the length of a set it
    // no longer follows.
    player.AttachDocument(nullptr);
    EXPECT_EQ(nullptr, player.GetDocument());
    EXPECT_EQ(CString(), Text(player, D::kLengthLabel));
    // The player is a local object inside the panel, so its window is closed first; the panel then
    // deletes itself with its own window.
    player.DestroyWindow();
    panel->DestroyWindow();
}
