// The trend window's views: one line per shown measurement over the period, thinning of long
// periods, the cursor and its notifications, and dragging a fixed period along the trend.
#include "feedcore/ThermoProbe.h"
#include "feedcore/ThermoProbeNames.h"
#include "feedcore/ThermoProbeTrendView.h"

#include "basalt/OleDate.h"
#include "testsupport/RecordingDC.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarnet
{
namespace
{
using gdi::Primitive;

// The result is an OLE date, which counts in days: one second is 1/86400, about 1.16e-5.
// Differences of two such times have to be multiplied by 86400 to be read as seconds.
double At(int minute, int second)
{
    double date = 0;
    MakeOleDate(&date, 2024, 5, 17, 12, minute, second, 0);
    return date;
}

// The order is the column order of the trend's records. Trend fills its values in the same order,
// and the tests pick a column by its index here, so the two must change together.
std::vector<KaloMeasurementValue> Format()
{
    return {{"area A1", e_ThermoProbeMax, 0}, {"point S1", e_ThermoProbeValue, 0}};
}

// Display and internal names are the same here, so the line names the tests expect consist of the
// plain measurement name and the internal name of its kind, such as "area A1 (max)".
class Names : public ThermoProbeNameConverter
{
public:
    bool GetKind(const CString&, e_ThermoProbeType&) const override { return false; }
    void ToDisplayName(CString& display, const CString& internal) const override { display = internal; }
    void ToInternalName(CString& internal, const CString& display) const override { internal = display; }
    void MeasurementDisplayName(CString& display, int measurement) const override
    {
        display = InternalName(static_cast<e_ThermoProbeMeasurement>(measurement));
    }
};

// Records once a second from 12:00:00.
CRefcountPtr<ThermoProbeTrend> Trend(int records)
{
    CRefcountPtr<ThermoProbeTrend> trend = new ThermoProbeTrend(nullptr, Format());
    ThermoProbeTrendDataBuffer buffer(Format());
    for (int r = 0; r < records; ++r)
    {
        // Column 0 runs through 20 to 26 every seven records, column 1 through 5, 4, 3. Record 3
        // is undefined in column 1 only, which leaves a gap in that line and none in the other.
        const double values[] = {20.0 + (r % 7), r == 3 ? std::nan("") : 5.0 - r % 3};
        // The hour is fixed at 12, so 3600 records, ending at 12:59:59, are the most that keep the
        // minute below 60.
        buffer.AddRecord(At(r / 60, r % 60), values, 2);
    }
    trend->AddRecords(buffer, 0, buffer.RecordCount());
    return trend;
}

// The shown events are kept as a sequence, not as a count, so a repeated notification or a wrong
// order fails the comparison too.
class Sink : public ThermoProbeTrendDiagramEventSink
{
public:
    void OnCursorShown(bool shown) override { shownEvents.push_back(shown); }
    void OnCursorChanged() override { ++changes; }
    std::vector<bool> shownEvents;
    int changes = 0;
};

// A measurement's line may reach the device context as several polylines, one for each unbroken
// stretch. The points are therefore summed over the pieces of one pen colour, and the number of
// pieces is returned through the optional pointer.
size_t PolylinePoints(const test::RecordingDC& dc, COLORREF color, size_t* lines = nullptr)
{
    size_t points = 0, count = 0;
    for (const Primitive& p : dc.Primitives())
        if (p.kind == Primitive::Kind::Polyline && p.pen.color == color && p.clipped)
        {
            points += p.points.size();
            ++count;
        }
    if (lines)
        *lines = count;
    return points;
}

TEST(TrendWindow, ShowsOneLinePerMeasurementOfTheTrend)
{
    ThermoProbeTrendWindow window(500, true);
    CRefcountPtr<ThermoProbeTrend> trend = Trend(60);
    CRefcountPtr<ThermoProbeTrendPeriod> period = new ThermoProbeTrendPeriod(trend, e_ThermoProbeTrendPeriod1Minute);
    period->SetFixedTrendPeriod(trend->FirstRecord(), trend->LastRecord(), true);
    // A measurement the trend does not hold gets no line.
    std::vector<KaloMeasurementValue> shown = {{"point S1", e_ThermoProbeValue, 0}, {"point S9", e_ThermoProbeMin, 0}};
    // The maximum of area A1 is the trend's first column but is asked for last. The expected names
    // thus show that the lines follow the list handed in, not the column order.
    shown.push_back(Format()[0]);
    window.SetTrend(*period, shown, Names());
    EXPECT_EQ(std::vector<CString>({"point S1 (val)", "area A1 (max)"}), window.GetLineNames());
    // The comparison is of addresses: the window must hold the very period it was given, since
    // later changes to that period have to reach it.
    EXPECT_EQ(static_cast<ThermoProbeTrendPeriod*>(period), window.Trend());

    test::RecordingDC dc(500, 300);
    window.PaintTo(dc.Dc(), CRect(0, 0, 500, 300));
    EXPECT_DOUBLE_EQ(trend->FirstRecord(), window.GetDiagram().GetXStart());
    EXPECT_DOUBLE_EQ(trend->LastRecord(), window.GetDiagram().GetXEnd());
    // The first line is broken at its undefined value (record 3).
    size_t lines = 0;
    // Point S1 comes first in the shown list and so has the first line colour. Its 60 records fall
    // into 0 to 2 and 4 to 59, hence two polylines.
    PolylinePoints(dc, RGB(0, 70, 200), &lines);
    EXPECT_EQ(2u, lines);
    EXPECT_GT(PolylinePoints(dc, RGB(210, 40, 30)), 0u);
}

TEST(TrendWindow, LongPeriodsAreThinnedToTheNodeCountKeepingPeaks)
{
    ThermoProbeTrendWindow window(20, true);
    CRefcountPtr<ThermoProbeTrend> trend = Trend(3600);
    CRefcountPtr<ThermoProbeTrendPeriod> period = new ThermoProbeTrendPeriod(trend, e_ThermoProbeTrendPeriod1Hour);
    window.SetTrend(*period, {Format()[0]}, Names());
    test::RecordingDC dc(2000, 600);
    window.PaintTo(dc.Dc(), CRect(0, 0, 2000, 600));
    EXPECT_LE(PolylinePoints(dc, RGB(0, 70, 200)), 20u);
    // The values 20..26 still fill the value axis.
    EXPECT_LT(window.GetDiagram().GetValueAxis().GetStart(), 20);
    // With 20 nodes for 3600 records, one node stands for about 180 of them. Averages would lie
    // near 23 and lose both ends; the bounds ask for an axis that begins just under 20 and ends
    // above 26.
    EXPECT_GT(window.GetDiagram().GetValueAxis().GetStart(), 19.5);
    EXPECT_GT(window.GetDiagram().GetValueAxis().GetEnd(), 26);
}

TEST(TrendWindow, CursorNotifiesItsSink)
{
    ThermoProbeTrendWindow window(500, true);
    Sink sink;
    window.SetEventSink(&sink);
    double time = 0;
    EXPECT_FALSE(window.GetDiagram().GetCursorPosition(&time));
    window.ShowCursor(At(0, 30), false);
    window.ShowCursor(At(0, 31), true);
    ASSERT_TRUE(window.GetDiagram().GetCursorPosition(&time));
    EXPECT_DOUBLE_EQ(At(0, 31), time);
    window.HideCursor();
    window.HideCursor();
    // Two calls to show and two to hide give one event of each kind: showing a visible cursor or
    // hiding a hidden one is not reported as shown or hidden again.
    EXPECT_EQ(std::vector<bool>({true, false}), sink.shownEvents);
    EXPECT_EQ(1, sink.changes);

    // Without a flying cursor there is nothing to show.
    ThermoProbeTrendWindow bare(500, false);
    bare.ShowCursor(At(0, 30), true);
    EXPECT_FALSE(bare.GetDiagram().GetCursorPosition(&time));
}

TEST(TrendWindow, DraggingMovesAFixedPeriodAlongTheTrend)
{
    ThermoProbeTrendWindow window(500, true);
    CRefcountPtr<ThermoProbeTrend> trend = Trend(600); // 12:00:00 .. 12:09:59
    CRefcountPtr<ThermoProbeTrendPeriod> period = new ThermoProbeTrendPeriod(trend, e_ThermoProbeTrendPeriod1Minute);
    // The minute lies in the middle of the ten recorded ones, so the first drag has records on
    // both sides and is not stopped by an end of the trend.
    period->SetFixedTrendPeriod(At(5, 0), At(6, 0), false);
    window.SetTrend(*period, Format(), Names());
    ThermoProbeTrendDiagramDrag drag(&window, e_ThermoProbeTrendPeriod1Hour);
    window.AddMouseHandler(&drag);
    test::RecordingDC dc(500, 300);
    window.PaintTo(dc.Dc(), CRect(0, 0, 500, 300));
    const CRect plot = window.GetDiagram().GetPlotRect();
    const CPoint middle(plot.CenterPoint());

    // Dragging to the left shows later times; the length stays.
    EXPECT_FALSE(drag.OnMouseMessage(WM_LBUTTONDOWN, MK_LBUTTON, middle));
    // Half the plot width is half of the 60 second period, so the start moves from 12:05:00 to
    // 12:05:30.
    EXPECT_TRUE(drag.OnMouseMessage(WM_MOUSEMOVE, MK_LBUTTON, CPoint(middle.x - plot.Width() / 2, middle.y)));
    // The tolerance of 2e-5 days is about 1.7 seconds and leaves room for the rounding to whole
    // pixels. The length below is held to a millisecond, because a drag must not stretch the
    // period.
    EXPECT_NEAR(At(5, 30), period->GetStart(), 2e-5);
    EXPECT_NEAR(60, (period->GetEnd() - period->GetStart()) * 86400, 1e-3);
    EXPECT_TRUE(drag.OnMouseMessage(WM_LBUTTONUP, 0, middle));

    // Far beyond the newest record the period stops with some records in view.
    for (int i = 0; i < 40; ++i)
    {
        // Each pass drags by nearly the whole plot, about one minute. From 12:05:30 some five
        // passes would reach the last record at 12:09:59, so 40 passes press against the limit
        // many times.
        drag.OnMouseMessage(WM_LBUTTONDOWN, MK_LBUTTON, CPoint(plot.right - 2, middle.y));
        drag.OnMouseMessage(WM_MOUSEMOVE, MK_LBUTTON, CPoint(plot.left + 1, middle.y));
        drag.OnMouseMessage(WM_LBUTTONUP, 0, CPoint(plot.left + 1, middle.y));
        window.PaintTo(dc.Dc(), CRect(0, 0, 500, 300));
    }
    EXPECT_LT(period->GetStart(), trend->LastRecord());

    // A click without a move is left to the window (it places the cursor); a sliding period does
    // not drag.
    EXPECT_FALSE(drag.OnMouseMessage(WM_LBUTTONDOWN, MK_LBUTTON, middle));
    EXPECT_FALSE(drag.OnMouseMessage(WM_LBUTTONUP, 0, middle));
    period->SwitchToSlidingTrendPeriod();
    drag.OnMouseMessage(WM_LBUTTONDOWN, MK_LBUTTON, middle);
    EXPECT_FALSE(drag.OnMouseMessage(WM_MOUSEMOVE, MK_LBUTTON, CPoint(middle.x - 50, middle.y)));
    // The refused move must also leave the kind of period alone: dragging does not turn a sliding
    // period into a fixed one.
    EXPECT_TRUE(period->IsSliding());
}
} // namespace
} // namespace quarnet
