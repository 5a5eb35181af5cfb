// The program's trend windows: the summary labels of their titles, cursor messages between trend
// windows, the close request that outlives its window, the export's mode, the history-frame marks
// (merged bands, repaints at most every three seconds) and the title of a file trend.
#include "korvalis/probes/HistoryFramePresentDiagramData.h"
#include "korvalis/probes/ThermoProbeFileTrendWindow.h"
#include "korvalis/probes/ThermoProbeTrendMeWindow.h"

#include "basalt/OleDate.h"
#include "basalt/RunLaterQueue.h"
#include "feedcore/ThermoProbeTrendFile.h"
#include "testsupport/ModalScript.h"
#include "testsupport/RecordingDC.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace quarnet
{
namespace
{
using gdi::Primitive;

// A time between 12:00 and 13:00 on one fixed day as an OLE date; At(3, 0) is 12:03:00.
double At(int minute, int second)
{
    double date = 0;
    MakeOleDate(&date, 2024, 5, 17, 12, minute, second, 0);
    return date;
}

// Builds one column per source name, with the same type and value in each, so that the cases
// differ by name alone.
std::vector<KaloMeasurementValue> FormatOf(std::vector<const char*> sources)
{
    std::vector<KaloMeasurementValue> format;
    for (const char* source : sources)
        format.push_back({source, 2, 0});
    return format;
}

TEST(TrendWindowTitles, SummariesLabelEachSourceCompactly)
{
    // The word before the first space does not show in the label: "point Spot 1" gives S1. The
    // hyphen in "12-3" is dropped, and equal sources are not merged, so two of Spot 1 give S1S1.
    const struct
    {
        std::vector<const char*> sources;
        const char* summary;
    } cases[] = {
        {{"point Spot 1"}, "S1"},
        {{"line Line 12-3"}, "L123"},
        {{"area Area A"}, "AA"},
        {{"delta Delta"}, "DD"},
        {{"point Spot 1", "point Spot 2"}, "S1S2"},
        {{"point Spot 1", "point Spot 1"}, "S1S1"},
        // Names that do not parse contribute nothing.
        {{"Spot 1", "point ", ""}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.summary, ThermoProbeTrendMeWindow::SummaryOf(FormatOf(c.sources))) << c.summary;

    ThermoProbeTrendMeWindow window;
    CRefcountPtr<ThermoProbeTrend> trend = new ThermoProbeTrend(nullptr, FormatOf({"point Spot 1"}));
    CRefcountPtr<ThermoProbeTrendPeriod> period = new ThermoProbeTrendPeriod(trend, e_ThermoProbeTrendPeriod1Hour);
    window.ApplyTrend(*period, FormatOf({"point Spot 1"}));
    EXPECT_EQ("Trend S1", window.GetTitle());
}

TEST(TrendWindowTitles, FileTrendsStripTheTrendExtension)
{
    // The extension is matched as a whole and regardless of letter case, while the rest of the
    // name keeps its case. A bare "irtrend" has no dot before it and stays, as does a plain
    // ".csv".
    const struct
    {
        const char* name;
        const char* stripped;
    } cases[] = {{"plant.irtrend.csv", "plant"}, {"plant.irtrend", "plant"}, {"PLANT.IRTREND", "PLANT"},
                 {"irtrend", "irtrend"},         {"plant.csv", "plant.csv"}, {"a.irtrend.CSV", "a"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.stripped, ThermoProbeFileTrendWindow::StripTrendExtension(c.name)) << c.name;
}

class Observer : public ThermoProbeTrendMeWindowEventSink
{
public:
    void OnTitleChanged(ThermoProbeTrendMeWindow*) override { ++titles; }
    void OnClosableChanged(ThermoProbeTrendMeWindow*) override {}
    void OnCloseRequested(ThermoProbeTrendMeWindow* window) override { closes.push_back(window); }
    int titles = 0;
    // Kept for comparing addresses; a window in this list may already be deleted, so the entries
    // must not be dereferenced.
    std::vector<ThermoProbeTrendMeWindow*> closes;
};

// Makes the close command callable from a test and lets the test decide whether the window can be
// closed.
class TestWindow : public ThermoProbeTrendMeWindow
{
public:
    using ThermoProbeTrendMeWindow::OnCloseCommand;
    bool closable = true;
    bool IsClosable() const override { return closable; }
};

// Ties the shared queue to a scope, so it is disposed of even when a failed ASSERT leaves the test
// early. Declared first in the test, it also outlives the observer and the window made there on
// the stack.
class RunLaterScope
{
public:
    RunLaterScope() { CRunLaterQueue::Create(); }
    ~RunLaterScope() { CRunLaterQueue::Dispose(); }
};

TEST(TrendWindowClosing, AQueuedCloseRequestDoesNothingOnceTheWindowIsGone)
{
    RunLaterScope queue;
    Observer observer;
    // Held by a plain pointer because the test deletes the window itself while a request is still
    // queued.
    auto* window = new TestWindow;
    window->AddEventSink(observer);
    window->OnCloseCommand();
    EXPECT_TRUE(observer.closes.empty()) << "never inside its own command";
    CRunLaterQueue::RunPending();
    ASSERT_EQ(1u, observer.closes.size());
    EXPECT_EQ(window, observer.closes[0]);

    window->OnCloseCommand();
    // Deleted between queueing and running: the pending entry must notice this and neither touch
    // the window nor call the observer, so the count stays at 1.
    delete window;
    CRunLaterQueue::RunPending();
    EXPECT_EQ(1u, observer.closes.size());

    // A window that cannot be closed ignores the command.
    TestWindow fixed;
    fixed.closable = false;
    fixed.AddEventSink(observer);
    fixed.OnCloseCommand();
    CRunLaterQueue::RunPending();
    EXPECT_EQ(1u, observer.closes.size());
}

// A window showing a fixed period of an empty trend, so that it follows cursor moves.
struct FixedWindow
{
    FixedWindow()
    {
        // The period runs from 12:00 to 12:10, so the cursor times used in the tests, 12:03 to
        // 12:05, lie inside it.
        period->SetFixedTrendPeriod(At(0, 0), At(10, 0), false);
        window.ApplyTrend(*period, FormatOf({"point Spot 1"}));
    }
    // Gives 0 when there is no cursor, which can't be mistaken for a real position, as dates from
    // At are tens of thousands of days.
    double Cursor()
    {
        double time = 0;
        return window.GetDiagram().GetCursorPosition(&time) ? time : 0;
    }
    ThermoProbeTrendMeWindow window;
    CRefcountPtr<ThermoProbeTrend> trend = new ThermoProbeTrend(nullptr, FormatOf({"point Spot 1"}));
    CRefcountPtr<ThermoProbeTrendPeriod> period = new ThermoProbeTrendPeriod(trend, e_ThermoProbeTrendPeriod1Hour);
};

TEST(TrendWindowCursor, OtherWindowsFollowTheBroadcastAndAWindowIgnoresItsOwn)
{
    // Both windows exist at the same time, so a broadcast from one can reach the other.
    FixedWindow first, second;
    double time = At(3, 0);
    // The first window's timer broadcasts its cursor: the second follows, the first ignores its own.
    first.window.ShowCursor(time, false);
    // Called directly in place of waiting for a real timer.
    first.window.OnTimer(ThermoProbeTrendMeWindow::kCursorTimer);
    EXPECT_EQ(At(3, 0), second.Cursor());
    EXPECT_EQ(0, second.window.IsCursorHeldElsewhere());

    // Message 7 from another window holds the cursor against frame selections until its 8.
    double other = At(4, 0);
    // The last field names the sender, which is how a window tells its own messages from those of
    // others. This message only sets the hold: the cursor is still at 12:03 below, although 12:04
    // was sent.
    first.window.OnAppMessage({AppMsg::TrendCursorMoving, 0, &other, &second.window});
    EXPECT_EQ(1, first.window.IsCursorHeldElsewhere());
    // Carries the window itself as sender, so it neither moves the cursor nor releases the hold.
    first.window.OnAppMessage({AppMsg::TrendCursorPlaced, 0, &other, &first.window});
    EXPECT_EQ(At(3, 0), first.Cursor());
    EXPECT_EQ(1, first.window.IsCursorHeldElsewhere());
    // The same message from the other window does both: the cursor goes to 12:04 and the hold
    // ends.
    first.window.OnAppMessage({AppMsg::TrendCursorPlaced, 0, &other, &second.window});
    EXPECT_EQ(At(4, 0), first.Cursor());
    EXPECT_EQ(0, first.window.IsCursorHeldElsewhere());

    // A sliding period does not take cursor moves.
    first.period->SwitchToSlidingTrendPeriod();
    first.window.MoveCursorTo(At(5, 0));
    EXPECT_EQ(At(4, 0), first.Cursor());
}

TEST(TrendWindowExport, TheCsvKindExportsCommaSeparated)
{
    test::ScopedQuarnetRoot root;
    test::TempDir dir;
    FixedWindow shown;
    ThermoProbeTrendDataBuffer records(FormatOf({"point Spot 1"}));
    const double value = 21.5;
    records.AddRecord(At(1, 0), &value, 1);
    shown.trend->AddRecords(records, 0, 1);
    const std::string csv = dir.File("t.csv"), text = dir.File("t.txt");
    {
        // Filter entries: 1 text (code 4), 2 CSV (code 8).
        test::ModalScript script;
        // The answers are used up in order, one for each export. CSV comes first, so the text
        // export also shows that the comma does not carry over from the previous one.
        script.FileDialog({csv.c_str()}, 2).FileDialog({text.c_str()}, 1);
        shown.window.OnExport();
        shown.window.OnExport();
    }
    std::ifstream csvIn(csv), textIn(text);
    std::string csvHeader, textHeader;
    // The header line is enough to tell the separators apart.
    std::getline(csvIn, csvHeader);
    std::getline(textIn, textHeader);
    EXPECT_NE(std::string::npos, csvHeader.find(",")) << csvHeader;
    EXPECT_EQ(std::string::npos, textHeader.find(",")) << textHeader;
    EXPECT_NE(std::string::npos, textHeader.find("\t")) << textHeader;
}

// Supplies nodes from a plain list of x values. The constant y will do because a mark spans the
// full height of the plot.
class NodeIterator : public IGraphDiagramDataIterator
{
public:
    explicit NodeIterator(std::vector<double> x) : m_x(std::move(x)) {}
    int64_t GetNodeCount() const override { return static_cast<int64_t>(m_x.size()); }
    void SelectNode(int64_t node) override { m_node = node; }
    // A node must be selected first; the initial -1 is no valid index.
    double GetX() const override { return m_x[m_node]; }
    double GetY() const override { return 1; }

private:
    std::vector<double> m_x;
    int64_t m_node = -1;
};

// Plots into a recording device and returns the filled rectangles in drawing order, leaving out
// other primitives.
std::vector<RECT> Fills(HistoryFramePresentPlotter& plotter, std::vector<double> x, bool hidden = false)
{
    test::RecordingDC dc(300, 200);
    CDiagramAxis axis;
    axis.Set(0, 100, 10, 110); // one pixel per unit from x 10
    NodeIterator nodes(std::move(x));
    plotter.Plot(hidden, dc.Dc(), nodes, CRect(10, 20, 110, 120), axis, axis);
    std::vector<RECT> fills;
    for (const Primitive& p : dc.Primitives())
        if (p.kind == Primitive::Kind::FillRect)
            fills.push_back(p.rect);
    return fills;
}

TEST(HistoryFrameMarks, BandsMergeIntoRunsInsideThePlot)
{
    HistoryFramePresentPlotter plotter;
    // Two frames whose bands (x - 2 .. x + 3) overlap: one rectangle.
    std::vector<RECT> fills = Fills(plotter, {50, 53});
    ASSERT_EQ(1u, fills.size());
    // 50 and 53 land on pixels 60 and 63, so their bands are 58 to 63 and 61 to 66, joined as 58
    // to 66.
    EXPECT_EQ(58, fills[0].left);
    EXPECT_EQ(66, fills[0].right);
    EXPECT_EQ(20, fills[0].top);
    EXPECT_EQ(120, fills[0].bottom);
    // Apart: two; outside the range: none; cut at the edge: clipped.
    EXPECT_EQ(2u, Fills(plotter, {10, 50}).size());
    // Pixels -40 and 310 lie outside the plot's 10 to 110.
    EXPECT_TRUE(Fills(plotter, {-50, 300}).empty());
    fills = Fills(plotter, {0});
    ASSERT_EQ(1u, fills.size());
    // The band around pixel 10 would run from 8 to 13; its left part is cut at the plot's edge.
    EXPECT_EQ(10, fills[0].left);
    EXPECT_EQ(13, fills[0].right);
    EXPECT_TRUE(Fills(plotter, {}).empty());
    EXPECT_TRUE(Fills(plotter, {50}, true).empty());
}

TEST(HistoryFrameMarks, ChangesRepaintAtMostEveryThreeSeconds)
{
    test::SettableClock clock;
    CRefcountPtr<HistoryFramePresentDiagramData> marks = new HistoryFramePresentDiagramData();
    GraphDiagram diagram;
    diagram.AddGraph(marks);
    EXPECT_FALSE(marks->HasValues());
    // Later checks count from here, so repaints caused by adding the graph don't matter.
    const uint64_t start = diagram.GetPaintChangeCount();

    marks->OnAppMessage({AppMsg::ImagesInserted, 0, nullptr, nullptr});
    // One millisecond short of the interval: the change is remembered but not yet painted.
    clock.Advance(2999);
    marks->OnAppMessage({AppMsg::Idle, 0, nullptr, nullptr});
    EXPECT_EQ(start, diagram.GetPaintChangeCount());
    // Exactly 3000 ms is enough, so the limit itself counts as elapsed.
    clock.Advance(1);
    marks->OnAppMessage({AppMsg::Idle, 0, nullptr, nullptr});
    EXPECT_EQ(start + 1, diagram.GetPaintChangeCount());
    EXPECT_FALSE(marks->IsChanged());

    // Without a change idle time repaints nothing; other messages mark nothing.
    clock.Advance(5000);
    marks->OnAppMessage({AppMsg::FrameIndexChanged, 0, nullptr, nullptr});
    marks->OnAppMessage({AppMsg::Idle, 0, nullptr, nullptr});
    EXPECT_EQ(start + 1, diagram.GetPaintChangeCount());
    // Each of these codes marks a change by itself, and each pass waits out the interval, giving
    // one repaint apiece: 1 + 3 = 4.
    for (int code : {AppMsg::ImagesRemoved, AppMsg::FirstFramePresenting, AppMsg::ImageSetRestarted})
    {
        marks->OnAppMessage({code, 0, nullptr, nullptr});
        EXPECT_TRUE(marks->IsChanged()) << code;
        clock.Advance(3000);
        marks->OnAppMessage({AppMsg::Idle, 0, nullptr, nullptr});
    }
    EXPECT_EQ(start + 4, diagram.GetPaintChangeCount());
}
} // namespace
} // namespace quarnet
