// The box-line trend: boxes along the scan, the envelope over the frames, positions along the
// object, frame curves, the cursor's marker, updates, the saved frame curves and the commands.
#include "TrendTestSupport.h"

#include "afx/Menu.h"
#include "basalt/CoordinateSystem.h"
#include "basalt/StreamMemory.h"
#include "korvalis/analysis/AnaLineObj.h"
#include "korvalis/diagrams/ThermoCommandTargetDiagrams.h"
#include "korvalis/diagrams/ZpTrendWndBoxLine.h"
#include "testsupport/Gallery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace quarnet;
using namespace quarnet::trendtest;

namespace
{
// A frame whose pixel temperatures (Kelvin) a function of the column and row gives.
class PatternFrame : public CPreloadImage
{
public:
    // Takes the pixel function by value and moves it into the member, so a lambda passed in must
    // own what it captures. OpenBoxFrames relies on this: its lambdas run later, when a frame is
    // loaded.
    PatternFrame(int index, int width, int height, std::function<double(int, int)> kelvin)
        : m_index(index), m_width(width), m_height(height), m_kelvin(std::move(kelvin))
    {
        // The test thermogram types are registered here because LoadThermo names one of them by
        // kLinearTypeId. Constructing a frame is therefore enough preparation for loading it.
        quarnet::test::RegisterTestTypes();
    }
    CString GetPreImageClassId() override { return "sequence"; }
    int IsValid() override { return 1; }
    // Fills the thermogram from the pixel function on each load instead of reading a file. It
    // returns 0 when the raw buffer cannot be allocated and 1 once the pixels and their range are
    // set.
    int LoadThermo(CThermo* thermo, unsigned) override
    {
        ++loads;
        // Type, width and height go in before AllocRawData, which takes no arguments and so has to
        // find the size in the thermogram.
        thermo->m_typeId = quarnet::test::kLinearTypeId;
        thermo->m_width = m_width;
        thermo->m_height = m_height;
        if (!thermo->AllocRawData())
            return 0;
        // Rows are addressed by the allocated row width, which need not equal m_width. Using
        // m_width instead would shift each row after the first whenever the two differ.
        const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
        // The limits start crossed, so the first pixel replaces both. With 3000 as the first raw
        // value, lo drops from 65535 to 3000 and hi rises from 0 to 3000.
        WORD lo = 0xFFFF, hi = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
            {
                // Raw values are tenths of a kelvin. Adding 0.5 before the truncating cast rounds
                // to the nearest tenth: 300.06 gives 3001.1 and is stored as 3001, 300.04 gives
                // 3000.9 and is stored as 3000. The function must stay between 0 and about 6553 K
                // to fit a WORD.
                const auto raw = static_cast<WORD>(m_kelvin(x, y) * 10 + 0.5);
                thermo->m_raw[static_cast<size_t>(y) * stride + x] = raw;
                lo = std::min(lo, raw);
                hi = std::max(hi, raw);
            }
        // The range has to match the pixels just written, so it is set after the loops and from
        // the rounded raw values, not from the kelvin values.
        thermo->m_rawMin = lo;
        thermo->m_rawMax = hi;
        return 1;
    }
    CSize GetSize() override { return CSize(m_width, m_height); }
    CString GetPath(int* isFile = nullptr) override
    {
        // The flag is optional, hence the null check. It is set to 0 because the path is only a
        // name and no file stands behind it.
        if (isFile)
            *isFile = 0;
        return CString(("*pattern" + std::to_string(m_index) + ".irsu").c_str());
    }
    CString GetStoragePath(int* isFile = nullptr) override { return GetPath(isFile); }
    CString GetFileName() override { return CString(("pattern" + std::to_string(m_index) + ".irsu").c_str()); }
    DATE GetDateTime() override { return kEpoch + m_index / kDay; }
    const CThermo* GetHeader() override { return nullptr; }
    int HasAnnex() override { return 0; }
    int IsReserved() override { return 0; }
    int loads = 0;

private:
    int m_index, m_width, m_height;
    std::function<double(int, int)> m_kelvin;
};

// Creates the window, shows it and pumps the messages, so that work posted while opening is done
// before the caller looks at it. A failed CreateAndShow is recorded with EXPECT, since ASSERT
// cannot be used in a function that returns a value, and the pointer is returned all the same.
CZpTrendWndBoxLine* OpenBoxLine(TrendFrameWindow& w, AnaObject* object)
{
    auto* window = new CZpTrendWndBoxLine(w.doc, object);
    EXPECT_TRUE(window->CreateAndShow(SWP_SHOWWINDOW));
    TrendFrameWindow::Pump();
    return window;
}

// Runs a window command as its menu would.
void Command(CZpTrendWndBoxLine* window, UINT id)
{
    // CN_COMMAND with no extra data and no handler info runs the command instead of asking about
    // it. OnCmdMsg is virtual, so the call through CCmdTarget still reaches the window's own
    // handling. The result is dropped, and callers judge the command by its effect.
    static_cast<CCmdTarget*>(window)->OnCmdMsg(id, static_cast<int>(CN_COMMAND), nullptr, nullptr);
    TrendFrameWindow::Pump();
}

// Asks for the state a menu would show. The query itself must succeed for the id; if it does not,
// the failure names the id and the result stays at unchecked.
bool Checked(CZpTrendWndBoxLine* window, UINT id)
{
    bool enabled = false, checked = false;
    EXPECT_TRUE(window->QueryCommand(id, enabled, checked)) << id;
    return checked;
}

// Rows 0 to 2 of a box: three columns per frame with the minimum, a middle value and the maximum,
// so that each row's minimum, maximum and average are the frame's.
struct BoxValues
{
    // avg has to be chosen so that the middle value 3 * avg - min - max lies between min and max.
    // Otherwise the middle column would become the extreme itself.
    double min, max, avg;
};

// Builds one 8 x 6 frame per entry, appends them together and leaves the first frame on show. The
// returned pointers are plain ones: the references are held by the image list handed to the
// sequence, so callers must not delete the frames.
std::vector<PatternFrame*> OpenBoxFrames(TrendFrameWindow& w, const std::vector<BoxValues>& values)
{
    PreloadImageVector images;
    std::vector<PatternFrame*> frames;
    for (size_t i = 0; i < values.size(); ++i)
    {
        // A copy, because the lambda below captures it by value and is called long after this loop
        // has ended.
        const BoxValues v = values[i];
        auto* frame = new PatternFrame(static_cast<int>(i), 8, 6,
                                       [v](int x, int)
                                       {
                                           if (x == 0)
                                               return v.min;
                                           if (x == 2)
                                               return v.max;
                                           // Solves the average for the third value. For 299, 311
                                           // and 304 it gives 912 - 610 = 302, and (299 + 302 +
                                           // 311) / 3 is 304 again. Columns 3 to 7 get this value
                                           // too, so the average holds only for a box over exactly
                                           // columns 0 to 2.
                                           return 3 * v.avg - v.min - v.max;
                                       });
        frames.push_back(frame);
        images.push_back(CRefcountPtr<CPreloadImage>(frame));
    }
    w.doc->GetImageSequence()->AppendFrames(images, 1);
    w.doc->SelectFrame(0);
    TrendFrameWindow::Pump();
    return frames;
}

// Starts from NaN, so a value that could not be read also fails the comparisons made with it
// instead of passing as a plausible zero.
double Value(CZpTrendSourceBoxLines& source, int box)
{
    double v = std::nan("");
    EXPECT_TRUE(source.GetBoxValue(box, v)) << box;
    return v;
}
} // namespace

// Two windows are opened on one area and commands go to the first only. What the second one shows
// then proves that the scan direction belongs to the area and not to the window.
TEST(BoxLineTrend, BoxesFollowTheScanInEveryWindowOfTheAreaAndTheAxisRunsAlongIt)
{
    TrendFrameWindow w;
    w.OpenFrames(
        3, 1.0, [](int i) { return 300.0 + i; }, 4.0, 48, 16);
    // Right and bottom are exclusive, so the area is 42 - 2 = 40 columns wide and 12 - 2 = 10 rows
    // high. These are the box counts expected for the horizontal and the vertical scan.
    AnaHistObj* area = w.AddRect(CRect(2, 2, 42, 12));
    CZpTrendWndBoxLine* first = OpenBoxLine(w, area);
    CZpTrendWndBoxLine* second = OpenBoxLine(w, area);
    EXPECT_EQ("Box Line Trend", first->GetBoxLine().GetTitle());

    Command(first, CZpTrendWndBoxLine::kCmdHorizontalScan);
    for (CZpTrendWndBoxLine* window : {first, second})
        EXPECT_EQ(40, window->GetBoxLine().GetCollector()->GetBoxCount());
    EXPECT_TRUE(Checked(first, CZpTrendWndBoxLine::kCmdHorizontalScan));
    // Read after GetBoxCount above, when the horizontal scan is already collected, so that the
    // difference below counts the change of direction alone.
    const int evaluations = second->GetBoxLine().GetCollector()->GetEvaluationCount();

    Command(first, CZpTrendWndBoxLine::kCmdVerticalScan);
    for (CZpTrendWndBoxLine* window : {first, second})
    {
        EXPECT_EQ(10, window->GetBoxLine().GetCollector()->GetBoxCount()) << "every window of the area follows";
        EXPECT_TRUE(Checked(window, CZpTrendWndBoxLine::kCmdVerticalScan));
        EXPECT_FALSE(Checked(window, CZpTrendWndBoxLine::kCmdHorizontalScan));
    }
    // Boxes made of columns cannot be turned into rows, so each of the three frames has to be
    // evaluated once more.
    EXPECT_EQ(evaluations + 3, second->GetBoxLine().GetCollector()->GetEvaluationCount()) << "all frames again";
    EXPECT_TRUE(w.doc->IsModified());

    // Pixels: 1 to 40; half a millimetre per pixel: 0 to 20, box 39 at 20.
    Command(first, CZpTrendWndBoxLine::kCmdHorizontalScan);
    CZpTrendSourceBoxLines* main = first->GetBoxLine().GetMainBoxSource();
    ASSERT_NE(nullptr, main);
    // Start values that no axis here can have, so outputs left unset would show.
    double min = -1, max = -1;
    main->GetAxisRange(min, max, 0);
    EXPECT_EQ(1.0, min);
    EXPECT_EQ(40.0, max);
    // On the pixel axis box 9 stands at 10 and keeps the stretch up to 11. The position 10.7
    // therefore still gives 9, although 11 is nearer.
    EXPECT_EQ(9, main->PositionToBox(10.7));
    ASSERT_TRUE(w.doc->GetCoordinateSystem()->SetCoordinateSystem(0.5, 0.5, CCoordinateSystem::unitMillimeter));
    main->GetAxisRange(min, max, 0);
    EXPECT_EQ(0.0, min);
    EXPECT_DOUBLE_EQ(20.0, max);
    EXPECT_DOUBLE_EQ(20.0, main->BoxPosition(39));
    // The axis now runs from 0 to 20 for 40 boxes. A position just short of the middle belongs to
    // box 19, the last one of the first half.
    EXPECT_EQ(19, main->PositionToBox(9.99));
    EXPECT_EQ(39, main->PositionToBox(25.0)) << "beyond the end: the last box";
    CString caption, value;
    COLORREF color = 0;
    ASSERT_TRUE(main->GetInfoLine(1, caption, value, color, 1));
    EXPECT_EQ("Len:", caption);
    // Find must return 0, meaning the text starts with the number. The blank in the pattern keeps
    // a value such as 200 or 20.5 from matching.
    EXPECT_EQ(0, value.Find("20 ")) << value.GetString();

    // A single box in a length unit sits at the start of the axis (no division by zero).
    AnaHistObj* column = w.AddRect(CRect(5, 2, 6, 12));
    CZpTrendWndBoxLine* narrow = OpenBoxLine(w, column);
    // The area is one column wide, so only the horizontal scan brings it down to a single box;
    // scanned vertically it would have ten.
    Command(narrow, CZpTrendWndBoxLine::kCmdHorizontalScan);
    CZpTrendSourceBoxLines* single = narrow->GetBoxLine().GetMainBoxSource();
    ASSERT_EQ(1, narrow->GetBoxLine().GetCollector()->GetBoxCount());
    EXPECT_EQ(0.0, single->BoxPosition(0));
    single->GetAxisRange(min, max, 0);
    // Dividing by the number of gaps between boxes, here zero, would give NaN or infinity, and
    // both fail this check.
    EXPECT_TRUE(std::isfinite(min) && std::isfinite(max));
}

TEST(BoxLineTrend, EnvelopeTableAndFrameCurves)
{
    TrendFrameWindow w;
    // The extremes are spread over different frames on purpose: the lowest minimum, 299, is in the
    // third frame and the highest maximum, 312, in the second. An envelope taken from a single
    // frame could not pass.
    OpenBoxFrames(w, {{300, 310, 305}, {301, 312, 306}, {299, 311, 304}});
    AnaHistObj* area = w.AddRect(CRect(0, 0, 3, 3));
    // The vertical scan is set before the window opens, so the first collection already gives one
    // box per row.
    area->SetVerticalScan(true);
    CZpTrendWndBoxLine* window = OpenBoxLine(w, area);
    CZpTrendBoxLine& boxLine = window->GetBoxLine();
    ASSERT_EQ(3, boxLine.GetCollector()->GetBoxCount());

    // Kelvin or the display unit: the offset from the first frame's minimum.
    boxLine.SetFrameCurve(0, true);
    CZpTrendSourceBoxLines* frameMin = boxLine.FindFrameCurve(0);
    ASSERT_NE(nullptr, frameMin);
    // Kelvin and Celsius differ by a constant, so one offset converts the expected values below.
    // It must be taken while the first frame is on show, whose minimum is 300.
    const double offset = Value(*frameMin, 0) - 300.0;

    BoxLineBox box;
    ASSERT_TRUE(boxLine.GetCollector()->GetEnvelopeBox(0, box));
    // Over the three frames the minimum is min(300, 301, 299) = 299, the maximum max(310, 312,
    // 311) = 312 and the average (305 + 306 + 304) / 3 = 305.
    EXPECT_NEAR(299 + offset, box.min, 1e-6);
    EXPECT_NEAR(312 + offset, box.max, 1e-6);
    EXPECT_NEAR(305 + offset, box.avg, 1e-6);
    double lo = 0, hi = 0, avg = 0;
    // The rows are all alike, so the overall extremes equal those of any one box.
    boxLine.GetCollector()->GetOverallStats(lo, hi, avg);
    EXPECT_NEAR(299 + offset, lo, 1e-6);
    EXPECT_NEAR(312 + offset, hi, 1e-6);

    // The table: the overall values, then the description lines.
    CZpTrendSourceBoxLines* main = boxLine.GetMainBoxSource();
    std::vector<std::string> captions;
    CString caption, value;
    COLORREF color = 0;
    // Each group is read until GetInfoLine returns false. Group 0 gives the values and group 1 the
    // description, so the captions land in the order of the table.
    for (int group : {0, 1})
        for (int i = 0; main->GetInfoLine(i, caption, value, color, group); ++i)
            captions.push_back(caption.GetString());
    // Asserted before the comparison, because begin() + 5 needs at least five captions. The sixth
    // line is counted but its caption is not compared.
    ASSERT_EQ(6u, captions.size());
    EXPECT_EQ((std::vector<std::string>{"Max", "Min", "Avg", "Scan:", "Len:"}),
              std::vector<std::string>(captions.begin(), captions.begin() + 5));
    ASSERT_TRUE(main->GetInfoLine(0, caption, value, color, 1));
    EXPECT_EQ("vertical", value);

    // Names at the cursor: a frame curve is starred.
    CString name;
    ASSERT_TRUE(frameMin->GetValueAtBox(0, value, name, color));
    EXPECT_EQ("Min*", name);
    EXPECT_EQ(COLORREF(0xC05050), color);
    // The envelope's own minimum has the same kind, 0, as the frame curve, so it is told apart by
    // IsFrameCurve. The cast passes over sources of any other type in the list.
    CZpTrendSourceBoxLines* envelopeMin = nullptr;
    for (IDiagramDataSource* s : boxLine.GetSourceList().GetSourcesList())
        if (auto* source = dynamic_cast<CZpTrendSourceBoxLines*>(s);
            source && !source->IsFrameCurve() && source->GetKind() == 0)
            envelopeMin = source;
    ASSERT_NE(nullptr, envelopeMin);
    ASSERT_TRUE(envelopeMin->GetValueAtBox(0, value, name, color));
    EXPECT_EQ("Min", name);
    EXPECT_FALSE(value.IsEmpty());

    // The frame curve shows the frame on show.
    w.doc->SelectFrame(1);
    TrendFrameWindow::Pump();
    // The pointer fetched before the change of frame is used again: the curve takes the new
    // frame's values, and with them the minimum 301, without being replaced.
    EXPECT_NEAR(301 + offset, Value(*frameMin, 0), 1e-6);

    // The menu offers the area's frame curves and scan, and toggles them.
    EXPECT_TRUE(Checked(window, CZpTrendWndBoxLine::kCmdFrameMin));
    // The command toggles. The curve was switched on by SetFrameCurve above, so this removes it,
    // and frameMin must not be used from here on.
    Command(window, CZpTrendWndBoxLine::kCmdFrameMin);
    EXPECT_EQ(nullptr, boxLine.FindFrameCurve(0));
    Command(window, CZpTrendWndBoxLine::kCmdFrameMax);
    EXPECT_NE(nullptr, boxLine.FindFrameCurve(1));
    // enabled starts as true so that the query has to clear it; a query that wrote nothing would
    // fail the test.
    bool enabled = true, checked = false;
    window->QueryCommand(CZpTrendWndBoxLine::kCmdFrameProfile, enabled, checked);
    EXPECT_FALSE(enabled) << "the value curve is a line's";
    CMenu menu;
    menu.CreatePopupMenu();
    // Five base entries, 900 to 904, give the window something to insert into. Its own entries are
    // expected after the fourth, with 904 staying last.
    for (int i = 0; i < 5; ++i)
        menu.AppendMenu(MF_STRING, 900 + i, "base");
    window->BuildContextMenu(menu);
    std::vector<UINT> ids;
    // Reads positions 4 to 13: nine inserted entries and then the last base entry. GetMenuItemID
    // gives 0 for a separator, which explains the zeros in the expected list. The value curve,
    // 1031, is missing because the object is an area.
    for (int i = 4; i < 14; ++i)
        ids.push_back(menu.GetMenuItemID(i));
    EXPECT_EQ((std::vector<UINT>{0, 1024, 1023, 0, 1021, 0, 1030, 1029, 1028, 904}), ids);
}

// Follows one collector through a stopped collection, a full one, an added frame and a removed
// frame, using the merged and evaluation counts to tell how much work each step took.
TEST(BoxLineTrend, InsertedFramesMergeAloneAndAStopSkipsTheRest)
{
    TrendFrameWindow w;
    w.OpenFrames(10);
    AnaHistObj* area = w.AddRect(CRect(0, 0, 4, 4));
    w.main->cancelAfter = 1; // stopped at the second frame
    CZpTrendWndBoxLine* window = OpenBoxLine(w, area);
    TrendDataCollectorBoxEnvelope* collector = window->GetBoxLine().GetCollector();
    // Called for its effect, not its result: asking for the boxes makes the collector bring itself
    // up to date.
    collector->GetBoxCount();
    EXPECT_EQ(2, collector->GetMergedCount());
    int skipped = 0;
    // Adds up the flags of all ten frames. The frames after the stop must have a record as well,
    // since each one is read without a null check; with two merged, eight remain.
    for (int i = 0; i < 10; ++i)
        skipped += static_cast<BoxSetFrameData*>(collector->FindFrameData(i))->skipped;
    EXPECT_EQ(8, skipped);

    // Collected again in full; then a new frame is evaluated and merged alone.
    w.main->cancelAfter = -1;
    // Only marks the data as outdated. The collecting happens in the GetBoxCount call that
    // follows, so the stop has to be lifted before that.
    collector->CombineUpdateKind(false, e_UpdateData);
    collector->GetBoxCount();
    EXPECT_EQ(10, collector->GetMergedCount());
    // Taken after the full collection, as the base for counting the one evaluation the new frame
    // may cost.
    const int evaluations = collector->GetEvaluationCount();
    auto* hot = new TrendFrame(10, 10.0, 400.0);
    w.doc->GetImageSequence()->AppendFrame(CRefcountPtr<CPreloadImage>(hot), 1);
    ASSERT_EQ(1u, w.doc->GetImageSequence()->GetChangedIndices().size());
    // Sorted by name, the new frame need not come last.
    const int at = w.doc->GetImageSequence()->GetChangedIndices()[0];
    TrendFrameWindow::Pump();
    EXPECT_EQ(11, collector->GetMergedCount());
    // Adding a frame can only widen the minimum and maximum, so the ten frames already merged need
    // not be evaluated again.
    EXPECT_EQ(evaluations + 1, collector->GetEvaluationCount()) << "only the new frame";
    BoxLineBox box;
    ASSERT_TRUE(collector->GetEnvelopeBox(0, box));
    EXPECT_NEAR(100.0, box.max - box.min, 0.2) << "300 K to 400 K";

    // Removing frames outside realtime mode accumulates the remaining ones.
    w.doc->GetImageSequence()->RemoveFrames(at, at);
    TrendFrameWindow::Pump();
    ASSERT_TRUE(collector->GetEnvelopeBox(0, box));
    EXPECT_NEAR(9.0, box.max - box.min, 0.2) << "300 K to 309 K";
}

// The collector is used directly, without a window. The middle frame is made unreadable before the
// collector exists, so no earlier value of it can be kept.
TEST(BoxLineTrend, AFrameThatCannotBeReadDoesNotLowerTheAverage)
{
    TrendFrameWindow w;
    std::vector<TrendFrame*> frames = w.OpenFrames(3);
    frames[1]->SetBroken(true);
    AnaHistObj* area = w.AddRect(CRect(0, 0, 4, 4));
    TrendDataCollectorBoxEnvelope collector(w.doc, area);
    BoxLineBox box;
    ASSERT_TRUE(collector.GetEnvelopeBox(0, box));
    // The unreadable frame still counts as merged, so this number must not be used as the divisor
    // of the average.
    EXPECT_EQ(3, collector.GetMergedCount());
    EXPECT_NEAR(2.0, box.max - box.min, 1e-6) << "300 K and 302 K";
    // The mean is (300 + 302) / 2 = 301, which is 1 above the minimum. Dividing by three frames
    // would give about 200.7, far below it.
    EXPECT_NEAR(1.0, box.avg - box.min, 1e-6) << "the mean of the two frames read";
}

TEST(BoxLineTrend, FrameCurvesAreSavedAndBadValuesSkipped)
{
    TrendFrameWindow w;
    w.OpenFrames(3);
    AnaHistObj* area = w.AddRect(CRect(0, 0, 4, 4));
    CZpTrendWndBoxLine* window = OpenBoxLine(w, area);
    // Kinds 0 and 3 are the first and the last, with a gap between them, so a reader that only
    // kept a count would be caught.
    window->GetBoxLine().SetFrameCurve(0, true);
    window->GetBoxLine().SetFrameCurve(3, true);
    CStreamMemory stream;
    window->Save(&stream);
    stream.SeekBegin();
    // Made without an object, because the saved record has to supply it when AttachSavedObject
    // runs.
    auto* restored = new CZpTrendWndBoxLine(w.doc, nullptr);
    CString tag;
    // The tag is read first: Load expects the stream to stand behind it, at the record's content.
    ASSERT_TRUE(stream.BeginRecordIn(tag));
    EXPECT_EQ("boxline_trend_window", tag);
    restored->IPersistent::Load(&stream);
    // Loading only notes the kinds. The curves are made when the window gets its object in
    // AttachSavedObject, so they are looked up after that call.
    EXPECT_EQ((std::vector<int>{0, 3}), restored->GetPendingFrameCurves());
    ASSERT_TRUE(restored->AttachSavedObject(SWP_NOACTIVATE));
    TrendFrameWindow::Pump();
    EXPECT_NE(nullptr, restored->GetBoxLine().FindFrameCurve(0));
    EXPECT_NE(nullptr, restored->GetBoxLine().FindFrameCurve(3));
    EXPECT_EQ(nullptr, restored->GetBoxLine().FindFrameCurve(1));

    // Values that are no booleans are passed over, the records after them still read.
    CStreamMemory bad;
    bad.BeginRecordOut("boxline_trend_window");
    bad.BeginCompositeOut();
    // The four values are a string, a composite with a record inside, an integer and a boolean.
    // The composite is the hard case, as the reader has to pass over its inner record as well to
    // find the next key.
    bad.BeginRecordOut("frame_curve_min");
    bad.WriteStr("yes");
    bad.BeginRecordOut("frame_curve_max");
    bad.BeginCompositeOut();
    bad.BeginRecordOut("inner");
    bad.WriteInt(1);
    bad.EndCompositeOut();
    bad.BeginRecordOut("frame_curve_avr");
    // Even the integer 1 does not count as true; only a value written as a boolean switches a
    // curve on.
    bad.WriteInt(1);
    bad.BeginRecordOut("frame_curve_val");
    bad.WriteBool(1);
    bad.EndCompositeOut();
    bad.SeekBegin();
    // This window is never created on screen, so it can live on the stack.
    CZpTrendWndBoxLine loaded(w.doc, nullptr);
    ASSERT_TRUE(bad.BeginRecordIn(tag));
    loaded.IPersistent::Load(&bad);
    // Only frame_curve_val had a boolean, and its kind is 3. Finding it also shows that the reader
    // was still in step after the three bad values.
    EXPECT_EQ((std::vector<int>{3}), loaded.GetPendingFrameCurves());
}

TEST(BoxLineTrend, ShowCursorPutsTheMarkerWhereADragWouldAndTheWindowFollowsIt)
{
    TrendFrameWindow w;
    w.OpenFrames(
        3, 1.0, [](int i) { return 300.0 + i; }, 4.0, 48, 16);
    AnaHistObj* area = w.AddRect(CRect(2, 2, 42, 12));
    CZpTrendWndBoxLine* window = OpenBoxLine(w, area);
    // The window is sized and painted before the plot is used, since the axis can turn a value
    // into a pixel only after a layout.
    window->MoveWindow(0, 0, 640, 320);
    window->UpdateWindow();
    TrendFrameWindow::Pump();
    CZpTrendBoxLine& boxLine = window->GetBoxLine();
    ASSERT_EQ(40, boxLine.GetCollector()->GetBoxCount());
    const CRect plot = boxLine.GetPlotRect();
    ASSERT_FALSE(plot.IsRectEmpty());

    // The pixel of x = 10.5 lies over box 9 (pixels 1 to 40 stand for boxes 0 to 39).
    const CPoint point(boxLine.GetXAxis().ValueToPixel(10.5), plot.CenterPoint().y);
    // The command has no coordinates of its own. It uses the point the context menu was opened at,
    // which must therefore be set first.
    window->SetContextPoint(point);
    Command(window, CZpTrendWndBoxLine::kCmdShowCursor);
    ASSERT_EQ(1, area->GetMarkerCount());
    EXPECT_EQ(9, area->GetMarker(0)->GetPosition()) << "the box under the pointer, not the axis value";
    ASSERT_EQ(1u, boxLine.GetCursors().size());
    auto* cursor = dynamic_cast<TrendBoxLineCursor*>(boxLine.GetCursors().front());
    ASSERT_NE(nullptr, cursor);
    // The cursor's position is the box index held by the marker, not the axis value, which would
    // be 10 for this box.
    EXPECT_EQ(9.0, cursor->GetPosition());
    EXPECT_TRUE(Checked(window, CZpTrendWndBoxLine::kCmdShowCursor));
    CString caption, value;
    COLORREF color = 0;
    ASSERT_TRUE(cursor->GetInfoString(0, caption, value, color));
    EXPECT_EQ("Max", caption);
    // Rows 0 to 2 belong to the three envelope curves, and row 3 is the first one past the end.
    EXPECT_FALSE(cursor->GetInfoString(3, caption, value, color)) << "three curves";

    // A double click on the plot takes the cursor away again.
    window->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(point.x, point.y));
    TrendFrameWindow::Pump();
    EXPECT_EQ(0, area->GetMarkerCount());
    EXPECT_TRUE(boxLine.GetCursors().empty());
    EXPECT_FALSE(Checked(window, CZpTrendWndBoxLine::kCmdShowCursor));
}

TEST(BoxLineTrend, ALineGivesTheProfileTrendEnvelope)
{
    TrendFrameWindow w;
    w.OpenFrames(3);
    auto* line = w.Add(w.classes.line);
    line->SetEndPoints(POINT{1, 1}, POINT{5, 1});
    CZpTrendWndBoxLine* window = OpenBoxLine(w, line);
    CZpTrendBoxLine& boxLine = window->GetBoxLine();
    EXPECT_EQ("Profile Trend Envelope", boxLine.GetTitle());
    // A line has one box per sample, so the expected count comes from the samples and not from the
    // end points.
    EXPECT_EQ(static_cast<int>(line->samples.size()), boxLine.GetCollector()->GetBoxCount());
    CString caption, value;
    COLORREF color = 0;
    // Index 0 is the scan line for an area. A line object leaves it out, and the length moves up
    // to the front.
    ASSERT_TRUE(boxLine.GetMainBoxSource()->GetInfoLine(0, caption, value, color, 1));
    EXPECT_EQ("Len:", caption) << "a line has no scan";
    bool enabled = true, checked = false;
    window->QueryCommand(CZpTrendWndBoxLine::kCmdVerticalScan, enabled, checked);
    EXPECT_FALSE(enabled);
    // enabled is false after the query before, so a true here must come from this query.
    window->QueryCommand(CZpTrendWndBoxLine::kCmdFrameProfile, enabled, checked);
    EXPECT_TRUE(enabled);

    // A line that cannot be copied (it has no end points) leaves the window empty.
    auto* bare = w.Add(w.classes.line);
    // The window still opens for such a line. An empty collector answers with no boxes and a false
    // GetEnvelopeBox, which callers have to check before using the box.
    CZpTrendWndBoxLine* empty = OpenBoxLine(w, bare);
    EXPECT_EQ(0, empty->GetBoxLine().GetCollector()->GetBoxCount());
    BoxLineBox box;
    EXPECT_FALSE(empty->GetBoxLine().GetCollector()->GetEnvelopeBox(0, box));

    // An ellipse is neither: no window takes it.
    auto* ellipse = w.Add(w.classes.area);
    EXPECT_FALSE(boxLine.AcceptsObject(ellipse));
    // A refused object gives a null window, so callers have to test the result.
    EXPECT_EQ(nullptr, window->CreateWindowFor(w.doc, ellipse, 0));
}

TEST(BoxLineTrend, CommandsNeedAnObjectOfTheirKindAndOpenThroughTheDocument)
{
    using Cmd = ThermoCommandTargetDiagrams;
    TrendFrameWindow w;
    auto enabled = [&w](UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        // With TRUE, a command that has no handler is disabled too. Expecting DoUpdate to succeed
        // separates that case from one a handler has disabled.
        EXPECT_TRUE(ui.DoUpdate(w.doc, TRUE)) << id;
        return ui.m_bEnabled != FALSE;
    };
    w.OpenFrames(3);
    w.Add(w.classes.area);
    EXPECT_FALSE(enabled(Cmd::kCmdBoxLineTrend)) << "an ellipse is not a rectangle";
    EXPECT_FALSE(enabled(Cmd::kCmdProfileTrendEnvelope)) << "no line";
    // The document still reports the disabled command as handled; that nothing happened is seen
    // only from the empty window list.
    EXPECT_TRUE(w.doc->OnCmdMsg(Cmd::kCmdBoxLineTrend, static_cast<int>(CN_COMMAND), nullptr, nullptr));
    EXPECT_TRUE(w.factory.GetWindows().empty());

    AnaHistObj* rect = w.AddRect(CRect(0, 0, 4, 4));
    auto* line = w.Add(w.classes.line);
    line->SetEndPoints(POINT{1, 1}, POINT{5, 1});
    EXPECT_TRUE(enabled(Cmd::kCmdBoxLineTrend));
    EXPECT_TRUE(enabled(Cmd::kCmdProfileTrendEnvelope));
    // Adding objects may have marked the document as modified. The flag is cleared so that the
    // check at the end speaks for the two commands alone.
    w.doc->SetModifiedFlag(FALSE);
    EXPECT_TRUE(w.doc->OnCmdMsg(Cmd::kCmdBoxLineTrend, static_cast<int>(CN_COMMAND), nullptr, nullptr));
    EXPECT_TRUE(w.doc->OnCmdMsg(Cmd::kCmdProfileTrendEnvelope, static_cast<int>(CN_COMMAND), nullptr, nullptr));
    TrendFrameWindow::Pump();
    ASSERT_EQ(2u, w.factory.GetWindows().size());
    // The ellipse was added first, yet the window takes the rectangle: the command looks for an
    // object of its kind. The windows are listed in the order of the commands.
    EXPECT_EQ(rect, w.factory.GetWindows()[0]->GetDiagram()->GetObject());
    EXPECT_EQ(line, w.factory.GetWindows()[1]->GetDiagram()->GetObject());
    EXPECT_TRUE(w.doc->IsModified());
}

// Produces a picture to look at. The only things checked are that the window opens and the picture
// is saved, so a change in the drawing does not fail here.
TEST(BoxLineTrend, Gallery)
{
    TrendFrameWindow w;
    PreloadImageVector images;
    // Each frame is a wave along the columns that moves on with the frame number, over a slow rise
    // of 0.4 K per frame and 0.25 K per row. This keeps the envelope visibly apart from the curves
    // of a single frame.
    for (int i = 0; i < 12; ++i)
        images.push_back(CRefcountPtr<CPreloadImage>(new PatternFrame(
            i, 48, 16, [i](int x, int y) { return 300.0 + 0.4 * i + 3.0 * std::sin(x / 6.0 + i / 2.0) + 0.25 * y; })));
    w.doc->GetImageSequence()->AppendFrames(images, 1);
    // A frame from the middle of the sequence is on show, so its curves run inside the envelope
    // and not along one end of the rise.
    w.doc->SelectFrame(5);
    TrendFrameWindow::Pump();
    AnaHistObj* area = w.AddRect(CRect(4, 3, 44, 13));
    CZpTrendWndBoxLine* window = OpenBoxLine(w, area);
    window->SetShowTable(true);
    window->MoveWindow(0, 0, 720, 360);
    window->GetBoxLine().SetFrameCurve(0, true);
    window->GetBoxLine().SetFrameCurve(1, true);
    // Painted after the table and the curves are set, since both can change the layout that the
    // plot rectangle and axis are read from next.
    window->UpdateWindow();
    TrendFrameWindow::Pump();
    const CRect plot = window->GetBoxLine().GetPlotRect();
    window->SetContextPoint(CPoint(window->GetBoxLine().GetXAxis().ValueToPixel(24.5), plot.CenterPoint().y));
    Command(window, CZpTrendWndBoxLine::kCmdShowCursor);
    EXPECT_TRUE(test::SaveGalleryWindow(*window, "trend_box_line.png"));
}
