// Trends over the frames: the x axis by frame and by time, the frame walk and its messages, the
// per-frame values with their statistics, cancelling and unreadable frames, the trend window with
// its cursor, menu and export, and the area trend.
#include "TrendTestSupport.h"

#include "afx/Menu.h"
#include "basalt/CSV.h"
#include "basalt/StreamMemory.h"
#include "kalo/core/TemperatureUnit.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/diagrams/ZpTrendCursor.h"
#include "korvalis/diagrams/ZpTrendMinMax.h"
#include "korvalis/diagrams/ZpTrendTime.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/UserLocaleScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace quarnet;
using namespace quarnet::trendtest;
namespace fs = std::filesystem;

namespace
{
// A collector of nothing: the trend core's behaviour alone.
class PlainCollector : public TrendDataCollector
{
public:
    using TrendDataCollector::TrendDataCollector;
    // The records carry no data: the tests that use this collector compare them by address and
    // test for null, so a bare object is enough.
    IDestroyable* CreateFrameData() override { return new IDestroyable; }
};

// The axis, the labels, the frame walk and the message handling come unchanged from the base
// class; only the info line is answered here, with "none".
class PlainSource : public CZpTrendSource
{
public:
    using CZpTrendSource::CZpTrendSource;
    bool GetInfoLine(int, CString&, CString&, COLORREF&, int) override { return false; }
};

// For the object messages, data carries the object concerned and param the kind of change; a null
// data names no particular object.
AppMessage Message(int code, int param = 0, void* data = nullptr, AppMessageSender* source = nullptr)
{
    AppMessage m;
    m.code = code;
    m.param = param;
    m.data = data;
    m.source = source;
    return m;
}

// The fallback -7 is a value that no source stores, so "nothing stored yet" can be told apart from
// the real types 0 and 1.
int StoredAxisType(CWinApp& app)
{
    return static_cast<int>(app.GetProfileInt(kTrendConfigSection, kTrendTimeAxisEntry, -7));
}

// Row 0 is the header and row n holds frame index n - 1. The first three cells are frame number,
// time and milliseconds; the values of the trended objects follow.
std::vector<std::vector<std::string>> WriteTable(TrendDataCollectorMultiObject& collector)
{
    MemoryCsv csv;
    collector.WriteCsv(csv);
    return csv.Rows();
}
} // namespace

// ---- trend core

TEST(TrendCore, FramesByFrameRunFromOneWithFrameLabels)
{
    TrendFrameWindow w;
    w.OpenFrames(10);
    PlainCollector collector(w.doc);
    PlainSource source(nullptr, &collector);
    double lo = 0, hi = 0;
    ASSERT_TRUE(source.GetAxisRange(lo, hi, 0));
    EXPECT_EQ(1, lo);
    EXPECT_EQ(10, hi);
    int flags = 0;
    // The unit starts as "x" so that the empty string expected below proves that GetAxisInfo
    // clears it and does not merely leave it alone.
    CString unit("x"), caption;
    source.GetAxisInfo(0, &flags, &unit, &caption);
    EXPECT_EQ(0x40000, flags);
    EXPECT_EQ("", unit);
    EXPECT_EQ("Frame Index", caption);
    std::vector<double> xs;
    // BeginPoints hands out a handle that NextPoint moves on and clears after the last point; that
    // clearing is the only thing that ends the loop. The plain collector has no values, so a and b
    // are not looked at.
    for (DiagramPointHandle h = source.BeginPoints(); h;)
    {
        double x = 0, a = 0, b = 0;
        source.NextPoint(h, x, a, b);
        xs.push_back(x);
    }
    // This must be an ASSERT: the loop below indexes xs up to 9 and would run past the end of a
    // shorter walk.
    ASSERT_EQ(10u, xs.size());
    for (int i = 0; i < 10; ++i)
    {
        // Two countings meet here: x and the label text start at one, while GetXLabel takes an
        // index from zero. Index 0 therefore has x 1 and the label "1".
        EXPECT_EQ(i + 1, xs[static_cast<size_t>(i)]);
        CString value, name;
        EXPECT_TRUE(source.GetXLabel(i, value, name));
        EXPECT_EQ("Frame", name);
        EXPECT_EQ(CString(std::to_string(i + 1).c_str()), value);
    }
}

TEST(TrendCore, RelativeTimeTakesTheUnitOfTheWholeSpan)
{
    TrendFrameWindow w;
    // Seven frames 300 seconds apart span 6 * 300 = 1800 seconds, which falls in the range shown
    // in minutes. Frame 3 then lies at 900 seconds, or 15.0 minutes.
    w.OpenFrames(7, 300.0);
    ImageSequence& frames = *w.doc->GetImageSequence();
    // Sort order 1 is by time and 0 by frame; the relative times are checked with the frames in
    // time order.
    frames.SetSortOrder(1);
    CZpTrendTimeAxisMakerRelative relative;
    EXPECT_EQ("(minutes)", relative.GetUnitText(frames));
    EXPECT_DOUBLE_EQ(15.0, relative.GetTime(3, frames));
    EXPECT_EQ("15.0", relative.FormatTime(3, frames));
    EXPECT_EQ(0, relative.FindFrame(-4.0, frames)) << "before the first frame";
    EXPECT_EQ(6, relative.FindFrame(1000.0, frames)) << "after the last frame";
    // Frame 3 is at 15.0 and so much nearer to 14.9 than frame 2 at 10.0, yet the answer is 2: the
    // search takes the last frame that is not later than the given time.
    EXPECT_EQ(2, relative.FindFrame(14.9, frames));

    PlainCollector collector(w.doc);
    PlainSource source(nullptr, &collector);
    // Type 0 is relative and type 1 absolute time. Both report an empty or shared caption slot
    // through the same three outputs, so the variables are reused between the two calls.
    source.SetTimeAxisType(0);
    int flags = 0;
    CString unit, caption;
    source.GetAxisInfo(0, &flags, &unit, &caption);
    EXPECT_EQ(0x40000, flags);
    EXPECT_EQ("Time Difference", caption);
    source.SetTimeAxisType(1);
    source.GetAxisInfo(0, &flags, &unit, &caption);
    EXPECT_EQ(0x40001, flags);
    EXPECT_EQ("Time", caption);
    EXPECT_EQ("", unit);
}

TEST(TrendCore, RelativeTimeShowsTheUserDecimalSeparator)
{
    // A German number format (decimal comma) compiled into a folder the C library searches while
    // LOCPATH names it.
    test::TempDir dir;
    {
        // U+002C is the comma and U+002E the full stop, the reverse of the POSIX number format.
        // Only the number format matters here; the other categories are plain copies of POSIX.
        std::ofstream source(dir.File("german"));
        source << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\nEND LC_NUMERIC\n";
        for (const char* category : {"LC_CTYPE", "LC_COLLATE", "LC_MONETARY", "LC_TIME", "LC_MESSAGES"})
            source << category << "\ncopy \"POSIX\"\nEND " << category << "\n";
    }
    const std::string german = dir.File("de_DE.UTF-8");
    // With -c localedef writes its output even after warnings, so the exit status says little; the
    // existence of the compiled LC_NUMERIC decides below whether the test can run.
    const std::string command =
        "localedef -c -f UTF-8 -i '" + dir.File("german") + "' '" + german + "' >/dev/null 2>&1";
    [[maybe_unused]] const int compiled = std::system(command.c_str());
    if (!fs::exists(german + "/LC_NUMERIC"))
        GTEST_SKIP() << "this system cannot compile locale data";
    // The skip above comes before the environment is touched, so a skipped test has nothing to
    // restore.
    const char* old = std::getenv("LOCPATH");
    // The text is copied because the pointer from getenv may become invalid once setenv runs. The
    // pointer itself still tells "was set" from "was not set", which an empty string could not.
    const std::string previous = old ? old : "";
    // The system folder stays in the search path, so locales other than the compiled one can still
    // be found.
    setenv("LOCPATH", (dir.Path() + ":/usr/lib/locale").c_str(), 1);

    TrendFrameWindow w;
    w.OpenFrames(7, 300.0);
    ImageSequence& frames = *w.doc->GetImageSequence();
    frames.SetSortOrder(1);
    CZpTrendTimeAxisMakerRelative relative;
    {
        // 1031 is the Windows language identifier of German (Germany). The scope ends with the
        // block, and the same call after it must give a point again, so the separator has to be
        // looked up at each formatting and not kept in the axis maker.
        test::UserLocaleScope germanUser(1031);
        EXPECT_EQ("15,0", relative.FormatTime(3, frames));
    }
    EXPECT_EQ("15.0", relative.FormatTime(3, frames));
    // The checks above are EXPECTs, which do not return from the test, so a mismatch still reaches
    // this restoring step. A variable that was not set before is removed, not set to an empty
    // text.
    if (old)
        setenv("LOCPATH", previous.c_str(), 1);
    else
        unsetenv("LOCPATH");
}

TEST(TrendCore, RelativeUnitThresholds)
{
    struct Case
    {
        double span;
        int unit;
        const char* word;
    };
    // Each larger unit starts at eight of itself: 8 * 60 = 480 seconds for minutes, 8 * 3600 =
    // 28800 for hours, 8 * 86400 = 691200 for days and 8 * 2592000 = 20736000 for months of 30
    // days. The rows sit on each limit and, except for hours to days, just below it as well.
    const Case cases[] = {{479.9, 1, "seconds"},        {480, 60, "minutes"},    {28799, 60, "minutes"},
                          {28800, 3600, "hours"},       {691200, 86400, "days"}, {20735999, 86400, "days"},
                          {20736000, 2592000, "months"}};
    for (const Case& c : cases)
    {
        ImageSequence frames;
        frames.SetSortOrder(1);
        // Two frames are enough, since the unit depends on the span from the first to the last;
        // here that is exactly c.span seconds.
        frames.AppendFrames({CRefcountPtr<CPreloadImage>(new TrendFrame(0, 0, 300)),
                             CRefcountPtr<CPreloadImage>(new TrendFrame(1, c.span, 300))},
                            1);
        CString word;
        EXPECT_EQ(c.unit, CZpTrendTimeAxisMakerRelative::GetUnit(frames, &word)) << c.span;
        EXPECT_EQ(CString(c.word), word) << c.span;
    }
}

TEST(TrendCore, TimeAxisTypeIsTheDefaultOfNewSources)
{
    TrendFrameWindow w;
    w.OpenFrames(3);
    PlainCollector collector(w.doc);
    EXPECT_EQ(-7, StoredAxisType(w.app));
    {
        // Creating a source is enough to store the type: it reads the default 1 while nothing is
        // stored and writes that back. The inner block ends this source before the next one is
        // created.
        PlainSource source(nullptr, &collector);
        EXPECT_EQ(1, source.GetTimeAxisType());
        EXPECT_EQ(1, StoredAxisType(w.app)) << "a new source writes the type it read back";
        source.SetTimeAxisType(0);
        EXPECT_EQ(0, StoredAxisType(w.app));
    }
    // This source gets its type from the stored entry alone, since the one that set it to 0 no
    // longer exists.
    PlainSource later(nullptr, &collector);
    EXPECT_EQ(0, later.GetTimeAxisType());
    later.SetTimeAxisType(5);
    EXPECT_EQ(0, later.GetTimeAxisType()) << "any type but 1 is relative";
}

TEST(TrendCore, MessagesAnswerUpdateKinds)
{
    TrendFrameWindow w;
    w.OpenFrames(3);
    AnaPointObj* own = w.AddSpot(2, 2);
    // Same class as the trended spot but not part of the source, to show that changes and removals
    // are matched by object and not by type.
    AnaPointObj* other = w.AddSpot(3, 3);
    // This spot is created but not added to the document's object list, unlike those from AddSpot,
    // so the test owns it and deletes it at the end.
    auto* hot = static_cast<AnaPointObj*>(
        AnaPointObj::GetClassInfoStatic().Create(w.doc->GetAnaObjectOwner(), AnaPointObj::kFirstHotIndex));
    PlainCollector collector(w.doc);
    PlainSource source(own, &collector);
    struct Case
    {
        AppMessage message;
        int kind;
    };
    // For ObjectChanged a null object concerns the source as much as its own object does, while
    // another object does not. The param then decides: 0 and 2 ask for new data, 4 and 6 for
    // nothing. A presented frame counts for nothing here because the application is not in
    // realtime mode.
    const Case cases[] = {
        {Message(AppMsg::ImagesInserted), e_UpdateAppearance},
        {Message(AppMsg::ImagesRemoved), e_UpdateAppearance},
        {Message(AppMsg::SortOrderChanged), e_UpdateData},
        {Message(AppMsg::FramePresented), e_UpdateNothing},
        {Message(AppMsg::ModeChanged), e_UpdateAppearance},
        {Message(AppMsg::ObjectChanged, 0, nullptr), e_UpdateData},
        {Message(AppMsg::ObjectChanged, 0, own), e_UpdateData},
        {Message(AppMsg::ObjectChanged, 4, own), e_UpdateNothing},
        {Message(AppMsg::ObjectChanged, 6, nullptr), e_UpdateNothing},
        {Message(AppMsg::ObjectChanged, 2, own), e_UpdateData},
        {Message(AppMsg::ObjectChanged, 0, other), e_UpdateNothing},
        {Message(AppMsg::ObjectRemoving, 0, own), e_UpdateRemove},
        {Message(AppMsg::ObjectRemoving, 0, other), e_UpdateNothing},
        {Message(AppMsg::CompositeOrMaskChanged), e_UpdateData},
        {Message(AppMsg::Idle), e_UpdateNothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.kind, source.OnAppMessage(c.message)) << "message " << c.message.code << " " << c.message.param;

    PlainSource hotSource(hot, &collector);
    EXPECT_EQ(e_UpdateNothing, hotSource.OnAppMessage(Message(AppMsg::ObjectChanged, 0, hot)))
        << "an automatic spot moving is no change of data";

    // In realtime mode the two frame messages swap roles compared with the table above: the
    // insertion is ignored and the presented frame brings the update, so one new frame leads to
    // one update and not two.
    w.app.GetApplicationMode().SetMode(CApplicationMode::Realtime, 1);
    EXPECT_EQ(e_UpdateNothing, source.OnAppMessage(Message(AppMsg::ImagesInserted)));
    EXPECT_EQ(e_UpdateAppearance, source.OnAppMessage(Message(AppMsg::FramePresented)));
    // Both ends of the range are removed, so one of the three frames is left. That is too few for
    // a trend, and the answer is removal, in realtime mode too.
    w.doc->GetImageSequence()->RemoveFrames(1, 2);
    EXPECT_EQ(e_UpdateRemove, source.OnAppMessage(Message(AppMsg::ImagesRemoved)));
    delete hot;
}

TEST(TrendCore, CollectorRecordsLiveOnTheFramesAndGoWithTheCollector)
{
    TrendFrameWindow w;
    w.OpenFrames(4);
    ImageSequence& frames = *w.doc->GetImageSequence();
    // Held by pointer so that this collector can be ended in the middle of the test while the
    // second one lives on over the same frames.
    auto first = std::make_unique<PlainCollector>(w.doc);
    PlainCollector second(w.doc);
    EXPECT_NE(first->GetKey(), second.GetKey());
    // Starting at -1 shows that the call really writes the flag: 1 for a record just made, 0 for
    // one that was there already.
    int created = -1;
    IDestroyable* record = first->GetOrCreateFrameData(2, &created);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(1, created);
    EXPECT_EQ(record, first->GetOrCreateFrameData(2, &created));
    EXPECT_EQ(0, created);
    EXPECT_EQ(nullptr, first->GetOrCreateFrameData(9)) << "out of range";
    EXPECT_EQ(nullptr, second.FindFrameData(2)) << "each collector has its own key";
    // FindFrameData above only looks and does not create, whereas this call leaves a record on
    // frame 3 for the second collector. It is needed for the last check of the test.
    ASSERT_NE(nullptr, second.GetSampledFrameData(3));
    first.reset();
    // The first collector can no longer be asked for its key, so it is taken as one below the
    // second's. This holds only while keys are handed out in sequence and no other collector is
    // created between the two.
    EXPECT_EQ(nullptr, frames.GetFrameData(2, second.GetKey() - 1));
    EXPECT_NE(nullptr, second.FindFrameData(3)) << "the other collector's records stay";
}

// ---- value collection

TEST(TrendValues, PositionsOffsetsAndCurveColours)
{
    TrendFrameWindow w;
    w.OpenFrames(3);
    AnaHistObj* area = w.AddRect(CRect(1, 1, 9, 9));
    AnaPointObj* spot = w.AddSpot(2, 2);
    // The area is passed first on purpose. After sorting, the spot takes one value at offset 0 and
    // the area three from offset 1, which makes a total of four.
    TrendDataCollectorMultiObject collector(w.doc, {area, spot});
    const TrendDataObjectList& list = collector.GetList();
    ASSERT_EQ(2, list.GetCount());
    EXPECT_EQ(spot, list.GetObject(0)) << "spots sort before areas";
    EXPECT_EQ(0, list.GetOffset(0));
    EXPECT_EQ(area, list.GetObject(1));
    EXPECT_EQ(1, list.GetOffset(1));
    EXPECT_EQ(4, list.GetTotal());

    TrendDataObjectArea first(area);
    // The first argument is the object's position and the second the value: 0 minimum, 1 maximum,
    // 2 average. COLORREF keeps red in the lowest byte, so 0x4040C1 is red, 0x40C040 green and
    // 0xC04040 blue.
    EXPECT_EQ(COLORREF(0x4040C1), first.GetCurveStyle(0, 1).color);
    EXPECT_EQ(COLORREF(0x40C040), first.GetCurveStyle(0, 2).color);
    EXPECT_EQ(COLORREF(0xC04040), first.GetCurveStyle(0, 0).color);
    EXPECT_EQ(1.4, first.GetCurveStyle(0, 0).width);
    // Worked by channel, with the sum cut to a whole number: blue 0.6 * 127 + 0.4 * 64 = 101.8
    // gives 0x65, green 0.6 * 163 + 0.4 * 64 = 123.4 gives 0x7B, red 0.4 * 193 = 77.2 gives 0x4D.
    // Rounding would give 0x66 for blue.
    EXPECT_EQ(COLORREF(0x657B4D), first.GetCurveStyle(1, 1).color) << "0.6 of 0x7FA300 and 0.4 of 0x4040C1";
    TrendDataObjectPoint point(spot);
    EXPECT_EQ(COLORREF(0x007FFF), point.GetCurveStyle(6, 0).color);
    EXPECT_EQ(1.0, point.GetCurveStyle(6, 0).width);

    // A spot has a single value and goes by its bare name; an area needs the suffix to tell its
    // three values apart.
    EXPECT_EQ(CString("A"), collector.GetValueName(0, 0, false));
    EXPECT_EQ(GetObjectName(area) + "-Max", collector.GetValueName(1, 1, false));
    std::vector<CString> captions, names;
    collector.GetObjectNames(captions, names);
    ASSERT_EQ(2u, names.size());
    EXPECT_EQ("A", names[0]);
}

TEST(TrendValues, AutomaticSpotKeepsItsPositionWhenItsPlaceIsNotFound)
{
    TrendFrameWindow w;
    w.OpenFrames(3);
    // Places count from zero, so first index + 2 is the third hot spot, reported below as place 2.
    auto* hot = static_cast<AnaPointObj*>(
        AnaPointObj::GetClassInfoStatic().Create(w.doc->GetAnaObjectOwner(), AnaPointObj::kFirstHotIndex + 2));
    hot->SetPosition(POINT{5, 5});
    w.doc->GetAnalysisObjects()->AddObject(hot);
    TrendDataCollectorMultiObject collector(w.doc, std::vector<AnaObject*>{hot});
    bool isHot = false;
    int place = -1;
    ASSERT_TRUE(collector.GetList().GetTrended(0)->GetAutoSpotKind(isHot, place));
    EXPECT_TRUE(isHot);
    EXPECT_EQ(2, place);
    collector.CollectAll();
    auto* clone = dynamic_cast<AnaPointObj*>(collector.GetList().GetTrended(0)->GetClone());
    ASSERT_NE(nullptr, clone);
    // The clone is what gets placed, not the user's spot. (7, 3) occurs in neither list, so
    // finding it afterwards proves that the position was kept.
    clone->SetPosition(POINT{7, 3});
    collector.PlaceAutomaticSpots({CPoint(1, 1), CPoint(2, 2)}, {});
    EXPECT_EQ(CPoint(7, 3), clone->GetPosition()) << "only two hot spots on this frame";
    // The first list serves hot spots and is indexed by place: entry 2 is (9, 4). The point in the
    // second list must not be taken for a hot spot.
    collector.PlaceAutomaticSpots({CPoint(1, 1), CPoint(2, 2), CPoint(9, 4)}, {CPoint(0, 0)});
    EXPECT_EQ(CPoint(9, 4), clone->GetPosition());
}

TEST(TrendValues, StatisticsAndTheOverallAverage)
{
    TrendFrameWindow w;
    // Frames alternate 300 K and 310 K uniformly; the area sees a 10 K ramp on top.
    w.OpenFrames(
        10, 1.0, [](int i) { return i % 2 ? 310.0 : 300.0; }, 0);
    AnaPointObj* spot = w.AddSpot(3, 3);
    TrendDataCollectorMultiObject collector(w.doc, std::vector<AnaObject*>{spot});
    double lo = 0, hi = 0, avg = 0;
    // Five frames at 300 K and five at 310 K differ by 10 and average halfway between. Only
    // differences and the middle are checked, so the zero point of the temperature unit in use
    // does not matter.
    ASSERT_TRUE(collector.GetStatistics(0, 0, lo, hi, avg));
    EXPECT_NEAR(hi - lo, 10.0, 1e-6);
    EXPECT_NEAR(avg, (lo + hi) / 2, 1e-6);
    // The argument maps an object's position to the indexes of its values that take part; here
    // that is the single value of the spot at position 0.
    ASSERT_TRUE(collector.GetOverallStatistics({{0, {0}}}, lo, hi, avg));
    EXPECT_FALSE(collector.GetStatistics(3, 0, lo, hi, avg)) << "no such position";
    EXPECT_FALSE(collector.GetOverallStatistics({{5, {0}}}, lo, hi, avg));
    // A failed request still writes its output: the average from the successful call before is
    // replaced by 0.
    EXPECT_EQ(0, avg);
}

TEST(TrendValues, OverallAverageCountsEachCurveOnce)
{
    TrendFrameWindow w;
    w.OpenFrames(
        4, 1.0, [](int) { return 300.0; }, 20.0);
    AnaPointObj* spot = w.AddSpot(0, 0);
    AnaHistObj* area = w.AddRect(CRect(0, 0, 16, 12));
    TrendDataCollectorMultiObject collector(w.doc, {spot, area});
    double spotLo = 0, spotHi = 0, spotAvg = 0, areaLo = 0, areaHi = 0, areaAvg = 0;
    ASSERT_TRUE(collector.GetStatistics(0, 0, spotLo, spotHi, spotAvg));
    ASSERT_TRUE(collector.GetStatistics(1, 2, areaLo, areaHi, areaAvg));
    EXPECT_NEAR(areaAvg - spotAvg, 10.0, 0.2) << "the spot sits on the cold edge, the area averages the ramp";
    double lo = 0, hi = 0, avg = 0;
    // Each curve has the same weight however many pixels it covers. With averages of about 300 K
    // and 310 K the result is about 305 K; weighting by pixels would pull it almost to the area's
    // 310 K.
    ASSERT_TRUE(collector.GetOverallStatistics({{0, {0}}, {1, {2}}}, lo, hi, avg));
    EXPECT_NEAR((spotAvg + areaAvg) / 2, avg, 1e-9);
}

TEST(TrendValues, CancellingEndsCurvesStatisticsAndTable)
{
    TrendFrameWindow w;
    w.OpenFrames(10);
    AnaPointObj* spot = w.AddSpot(1, 1);
    TrendDataCollectorMultiObject collector(w.doc, std::vector<AnaObject*>{spot});
    CZpTrendSourceObjectValue source(&collector, 0, 0, {{0, {0}}});
    w.main->cancelAfter = 3; // the answer after frame 3 is "cancelled"
    // Walking the points is what evaluates the frames, so the cancel takes effect here: frames 0
    // to 3 give four points and the walk ends.
    EXPECT_EQ(4u, Points(source).size());
    ASSERT_EQ(1u, w.main->texts.size());
    EXPECT_EQ("Plotting", w.main->texts[0]);
    double lo = 0, hi = 0, avg = 0;
    // Statistics after a cancel still succeed but use only what was collected. The values rise
    // from frame to frame, so the lowest must be frame 0 and the highest frame 3; a silently
    // resumed collection would give a higher maximum.
    ASSERT_TRUE(collector.GetStatistics(0, 0, lo, hi, avg));
    double v0 = 0, v3 = 0;
    ASSERT_TRUE(collector.GetValue(0, 0, 0, v0));
    ASSERT_TRUE(collector.GetValue(3, 0, 0, v3));
    EXPECT_DOUBLE_EQ(v0, lo);
    EXPECT_DOUBLE_EQ(v3, hi) << "the statistics cover frames 0 to 3";
    double v = 0;
    // The cancelled state also covers single requests: frame 4 is readable, but it is not
    // evaluated until the data is invalidated.
    EXPECT_FALSE(collector.GetValue(4, 0, 0, v));
    const auto rows = WriteTable(collector);
    EXPECT_EQ(5u, rows.size()) << "header and 4 lines";

    // The next change of data collects everything again.
    w.main->cancelAfter = -1;
    // Lifting the cancel in the main window is not enough, because the collector remembers that it
    // was cancelled; the invalidation clears that.
    collector.Invalidate(e_UpdateData);
    EXPECT_EQ(10u, Points(source).size());
}

TEST(TrendValues, AFrameThatCannotBeReadHasNoValueAndIsTriedAgain)
{
    TrendFrameWindow w;
    std::vector<TrendFrame*> frames = w.OpenFrames(10);
    // Index 4 is the fifth frame, so its x would be 5 and its table line is row 5.
    frames[4]->SetBroken(true);
    AnaPointObj* spot = w.AddSpot(1, 1);
    TrendDataCollectorMultiObject collector(w.doc, std::vector<AnaObject*>{spot});
    CZpTrendSourceObjectValue source(&collector, 0, 0, {{0, {0}}});
    const std::vector<DiagramPoint> points = Points(source);
    ASSERT_EQ(9u, points.size()) << "the curve goes on past the frame";
    for (const DiagramPoint& p : points)
    {
        EXPECT_NE(5.0, p.x);
        // A failed read taken as 0 K would be below 20 in Kelvin, Celsius and Fahrenheit alike, so
        // this limit catches it whatever unit is set.
        EXPECT_GT(p.low, 20.0) << "no 0 K";
    }
    double v = 0;
    // Set to the opposite of the expected answer, so the check shows that GetValue reports the
    // reason along with its failure.
    TrendDataCollectorMultiObject::FrameState state = TrendDataCollectorMultiObject::FrameValues;
    EXPECT_FALSE(collector.GetValue(4, 0, 0, v, &state));
    EXPECT_EQ(TrendDataCollectorMultiObject::FrameUnreadable, state);
    double lo = 0, hi = 0, avg = 0;
    ASSERT_TRUE(collector.GetStatistics(0, 0, lo, hi, avg));
    double v0 = 0;
    ASSERT_TRUE(collector.GetValue(0, 0, 0, v0));
    // Frame 0 is the coldest. Had the unreadable frame counted as zero, the minimum would lie
    // below it.
    EXPECT_DOUBLE_EQ(v0, lo) << "the statistics pass over the frame";

    // Unlike a cancel, which cuts the table short, an unreadable frame keeps its line: number,
    // time and milliseconds are known and only the value cell stays empty.
    const auto rows = WriteTable(collector);
    ASSERT_EQ(11u, rows.size()) << "header and 10 lines";
    ASSERT_EQ(4u, rows[5].size());
    EXPECT_EQ("5", rows[5][0]);
    EXPECT_FALSE(rows[5][1].empty()) << "time";
    EXPECT_FALSE(rows[5][2].empty()) << "milliseconds";
    EXPECT_EQ("", rows[5][3]);

    // The failed attempts above loaded the frame too, so the count is taken here; only a rise
    // after this point proves a new read, not a remembered failure.
    const int loads = frames[4]->loads;
    frames[4]->SetBroken(false);
    ASSERT_TRUE(collector.GetValue(4, 0, 0, v)) << "tried again at the next request";
    EXPECT_GT(frames[4]->loads, loads);
}

TEST(TrendValues, ALateLiveFrameIsEvaluatedOnceWithoutACollection)
{
    TrendFrameWindow w;
    w.OpenFrames(5);
    AnaPointObj* spot = w.AddSpot(1, 1);
    TrendDataCollectorMultiObject collector(w.doc, std::vector<AnaObject*>{spot});
    CZpTrendSourceObjectValue source(&collector, 0, 0, {{0, {0}}});
    double lo = 0, hi = 0, avg = 0;
    // This first request collects all five frames and shows one progress text. The two counts that
    // follow are the base for the checks after the live frame.
    ASSERT_TRUE(collector.GetStatistics(0, 0, lo, hi, avg));
    EXPECT_EQ(5, collector.GetEvaluationCount());
    ASSERT_EQ(1u, w.main->texts.size());

    w.app.GetApplicationMode().SetMode(CApplicationMode::Realtime, 1);
    // At 400 K the late frame is far hotter than the others, so the maximum can equal its value
    // only if the statistics took it in.
    auto* late = new TrendFrame(5, 5.0, 400.0);
    w.doc->GetImageSequence()->AppendFrame(CRefcountPtr<CPreloadImage>(late), 1);
    EXPECT_EQ(e_UpdateNothing, source.OnAppMessage(Message(AppMsg::ImagesInserted)));
    // The message goes straight to the source. Presenting the frame marks the data as changed, and
    // the statistics request after it then evaluates frame 5 alone: five evaluations become six.
    EXPECT_EQ(e_UpdateData, source.OnAppMessage(Message(AppMsg::FramePresented, 1)));
    ASSERT_TRUE(collector.GetStatistics(0, 0, lo, hi, avg));
    double newest = 0;
    ASSERT_TRUE(collector.GetValue(5, 0, 0, newest));
    EXPECT_DOUBLE_EQ(newest, hi) << "the statistics include the new frame";
    EXPECT_EQ(6, collector.GetEvaluationCount()) << "only the new frame was evaluated";
    EXPECT_EQ(1u, w.main->texts.size()) << "no full collection";
    Points(source);
    EXPECT_EQ(6, collector.GetEvaluationCount()) << "values stay on the frame";
}

TEST(TrendValues, RemovingATrendedObjectDropsItsColumnOnly)
{
    TrendFrameWindow w;
    w.OpenFrames(3);
    AnaPointObj* a = w.AddSpot(1, 1);
    AnaPointObj* b = w.AddSpot(2, 2);
    AnaHistObj* area = w.AddRect(CRect(0, 0, 4, 4));
    TrendDataCollectorMultiObject collector(w.doc, {a, b, area});
    auto rows = WriteTable(collector);
    // Three fixed columns plus one value for each spot and three for the area.
    ASSERT_EQ(3u + 5u, rows[0].size());
    // Columns 0 to 2 are fixed and column 3 belongs to a, so b is at 4. Once a is gone the same
    // heading has to appear at 3.
    const std::string bColumn = rows[0][4];
    collector.OnAppMessage(Message(AppMsg::ObjectRemoving, 0, a));
    // The slot is emptied, not closed up, so positions held by sources and statistics requests
    // still mean the same objects.
    EXPECT_EQ(nullptr, collector.GetObject(0));
    EXPECT_EQ(b, collector.GetObject(1)) << "positions stay";
    // The offset still counts the removed spot's value: 0 for a, 1 for b, 2 for the area. Closing
    // the gap would make it 1 and no longer match the places given out before the removal. Only
    // the table leaves the column out.
    EXPECT_EQ(2, collector.GetList().GetOffset(2));
    rows = WriteTable(collector);
    ASSERT_EQ(3u + 4u, rows[0].size());
    EXPECT_EQ(bColumn, rows[0][3]);
    EXPECT_EQ(4u, rows.size());
    EXPECT_EQ(7u, rows[1].size());
}

// ---- trend window and cursor

namespace
{
// Callers do not delete the returned window. The check is an EXPECT because an ASSERT cannot be
// used in a function that returns a value, and the pump lets queued messages be handled before the
// test goes on.
CZpTrendWndMinMax* OpenAreaTrend(TrendFrameWindow& w, AnaObject* object)
{
    auto* window = new CZpTrendWndMinMax(w.doc, object);
    EXPECT_TRUE(window->CreateAndShow(SWP_SHOWWINDOW));
    TrendFrameWindow::Pump();
    return window;
}

// Null means either that the diagram has no cursor or that its first one is of another class; the
// tests use it to see whether the cursor is shown.
CZpTrendCursor* CursorOf(CZpTrendWindow* window)
{
    const auto& cursors = window->GetDiagram()->GetCursors();
    return cursors.empty() ? nullptr : dynamic_cast<CZpTrendCursor*>(cursors.front());
}

// Joins caption and value with a bar, so that an empty part remains visible: "Time|" has no value
// and "|..." no caption. The limit of 20 ends the loop even if the cursor never reports its last
// row.
std::vector<std::string> InfoRows(CZpTrendCursor& cursor)
{
    std::vector<std::string> rows;
    CString caption, value;
    COLORREF color = 0;
    for (int i = 0; i < 20 && cursor.GetInfoString(i, caption, value, color); ++i)
        rows.push_back(std::string(caption.GetString()) + "|" + value.GetString());
    return rows;
}
} // namespace

TEST(TrendWindow, DraggingTheCursorSelectsOneFrameAfterItRests)
{
    // The clock is moved by hand, so the rest period can be checked to within milliseconds without
    // real waiting. It stands before the windows so that their timing runs on it from the start.
    test::SettableClock clock;
    TrendFrameWindow w;
    w.OpenFrames(30);
    AnaHistObj* area = w.AddRect(CRect(0, 0, 8, 8));
    CZpTrendWndMinMax* first = OpenAreaTrend(w, area);
    CZpTrendWndMinMax* second = OpenAreaTrend(w, area);
    CZpTrendCursor* cursor = CursorOf(first);
    ASSERT_NE(nullptr, cursor);
    first->UpdateWindow();
    TrendFrameWindow::Pump();
    CRect client;
    first->GetClientRect(&client);
    const CDiagramAxis& x = first->GetDiagram()->GetXAxis();

    std::vector<int> selected;
    // Notes the frame of each selection message. It is created before the first move, so a
    // selection sent too early would be noticed.
    struct Recorder : AppMessageSubscriber
    {
        explicit Recorder(std::vector<int>& out) : AppMessageSubscriber(2), m_out(out) {}
        void OnAppMessage(const AppMessage& m) override
        {
            if (m.code == AppMsg::FrameIndexChanged)
                m_out.push_back(m.param);
        }
        std::vector<int>& m_out;
    } recorder(selected);

    for (int frame = 0; frame < 30; ++frame)
    {
        // Frame index f lies at x = f + 1, and the added 0.4 keeps the mouse off the exact point
        // while f is still the nearest frame. The last move goes to 30.4, beyond the last point,
        // and must give index 29.
        cursor->Move(CPoint(x.ValueToPixel(frame + 1.4), client.CenterPoint().y));
        // Every move starts the rest period anew. Thirty moves 30 ms apart take 900 ms, far more
        // than the rest period, and still no frame may be selected.
        clock.Advance(30);
        TrendFrameWindow::Pump();
    }
    EXPECT_TRUE(selected.empty()) << "nothing while the mouse moves";
    EXPECT_EQ(29, static_cast<int>(cursor->GetPosition()));
    clock.Advance(169); // 199 ms after the last move
    TrendFrameWindow::Pump();
    EXPECT_TRUE(selected.empty());
    // 199 ms after the last move nothing has happened and at 201 ms the selection is sent, which
    // brackets a rest period of 200 ms. The pump is needed each time, since advancing the clock
    // alone does not deliver the timer.
    clock.Advance(2);
    TrendFrameWindow::Pump();
    ASSERT_EQ(1u, selected.size());
    EXPECT_EQ(29, selected[0]);
    EXPECT_FALSE(cursor->IsSelectionPending());
    ASSERT_NE(nullptr, CursorOf(second));
    EXPECT_EQ(29, static_cast<int>(CursorOf(second)->GetPosition())) << "every trend window follows";
    // The second window moved its cursor because of the selection. Waiting on shows that this does
    // not send a selection of its own, which could go back and forth between the windows.
    clock.Advance(1000);
    TrendFrameWindow::Pump();
    EXPECT_EQ(1u, selected.size());
}

TEST(TrendWindow, RealtimeKeepsTheCursorOnTheNewestFrame)
{
    TrendFrameWindow w;
    w.OpenFrames(5);
    CZpTrendWndMinMax* window = OpenAreaTrend(w, w.AddRect(CRect(0, 0, 8, 8)));
    CZpTrendCursor* cursor = CursorOf(window);
    ASSERT_NE(nullptr, cursor);
    cursor->SetPosition(1);
    EXPECT_EQ(1, cursor->GetPosition());
    // Changing the mode is enough to move the cursor from 1 to the newest frame, index 4; no new
    // frame is needed for it.
    w.app.GetApplicationMode().SetMode(CApplicationMode::Realtime, 1);
    EXPECT_FALSE(cursor->IsMovable());
    EXPECT_EQ(4, cursor->GetPosition());
    w.doc->GetImageSequence()->AppendFrame(CRefcountPtr<CPreloadImage>(new TrendFrame(5, 5, 300)), 1);
    EXPECT_EQ(5, cursor->GetPosition());
    for (UINT id : {UINT(CZpTrendWindow::kCmdSortByFrame), UINT(CZpTrendWindow::kCmdSortByTime)})
    {
        bool enabled = true, checked = false;
        // The return value says that the window knows the command, while enabled says whether it
        // may be used now. It starts as true, so false can only come from the call.
        ASSERT_TRUE(window->QueryCommand(id, enabled, checked));
        EXPECT_FALSE(enabled) << id;
    }
}

TEST(TrendWindow, CursorRowsAndXLabels)
{
    TrendFrameWindow w;
    w.OpenFrames(20, 3600.0);
    CZpTrendWndMinMax* window = OpenAreaTrend(w, w.AddRect(CRect(0, 0, 8, 8)));
    CZpTrendCursor* cursor = CursorOf(window);
    ASSERT_NE(nullptr, cursor);
    // Positions count from zero, so position 11 is shown as frame 12.
    cursor->SetPosition(11);
    std::vector<std::string> rows = InfoRows(*cursor);
    ASSERT_EQ(4u, rows.size()) << "three values and one x row";
    EXPECT_EQ("Frame|12", rows[3]);
    // A find result of 0 means that the row begins with this text; the value after the bar is left
    // open.
    EXPECT_EQ(0u, rows[0].find(std::string(GetObjectName(window->GetDiagram()->GetObject()).GetString()) + "-Max|"));

    // The absolute time is shown only with the frames sorted by time, so the order is switched
    // before the axis type.
    w.doc->GetImageSequence()->SetSortOrder(1);
    window->ApplyTimeAxisType(1);
    rows = InfoRows(*cursor);
    ASSERT_EQ(5u, rows.size()) << "a time with its name is 13 characters or more: two rows";
    EXPECT_EQ("Time|", rows[3]);
    EXPECT_EQ(0u, rows[4].find("|"));
    // Twelve characters, as in 08:30:15.250, plus the bar that InfoRows puts in front.
    EXPECT_EQ(12u + 1u, rows[4].size()) << "the time with its milliseconds";
}

TEST(TrendWindow, ContextMenuFromPositionFour)
{
    TrendFrameWindow w;
    w.OpenFrames(5);
    CZpTrendWndMinMax* window = OpenAreaTrend(w, w.AddRect(CRect(0, 0, 8, 8)));
    const auto read = [&]()
    {
        CMenu menu;
        menu.CreatePopupMenu();
        // Four items before and one after stand for a menu that is already filled. The window has
        // to insert its own from position 4, which pushes "after" to the end of the list read
        // back.
        for (UINT i = 0; i < 4; ++i)
            menu.AppendMenu(MF_STRING, 900 + i, "before");
        menu.AppendMenu(MF_STRING, 999, "after");
        window->BuildContextMenu(menu);
        std::vector<std::string> items;
        for (UINT i = 4; i < menu.GetMenuItemCount(); ++i)
        {
            CString text;
            menu.GetMenuString(i, text, MF_BYPOSITION);
            // A separator has the command identifier 0 and no text, so it is written as "-".
            items.push_back(menu.GetMenuItemID(static_cast<int>(i)) == 0 ? "-" : text.GetString());
        }
        return items;
    };
    // The two time axis entries and their separator are offered only while the frames are sorted
    // by time; the second read, in frame order, lacks exactly these.
    w.doc->GetImageSequence()->SetSortOrder(1);
    EXPECT_EQ(
        (std::vector<std::string>{"-", "D0282_Sort by Frame", "D0283_Sort by Time", "-", "QV000115_Relative Trend Time",
                                  "QV000114_Absolute Trend Time", "-", "S0174_Show Cursor", "after"}),
        read());
    w.doc->GetImageSequence()->SetSortOrder(0);
    EXPECT_EQ(
        (std::vector<std::string>{"-", "D0282_Sort by Frame", "D0283_Sort by Time", "-", "S0174_Show Cursor", "after"}),
        read());
}

TEST(TrendWindow, CommandsAndTheLastFrameLeft)
{
    TrendFrameWindow w;
    w.OpenFrames(6);
    AnaHistObj* area = w.AddRect(CRect(0, 0, 8, 8));
    CZpTrendWndMinMax* first = OpenAreaTrend(w, area);
    // The second window is there for the count at the end: it takes no commands itself but has to
    // close along with the first.
    OpenAreaTrend(w, area);
    ImageSequence& frames = *w.doc->GetImageSequence();

    // The sort order belongs to the document's image sequence, not to the window, so the command
    // is checked there.
    ASSERT_TRUE(first->RunCommand(CZpTrendWindow::kCmdSortByTime));
    EXPECT_EQ(1, frames.GetSortOrder());
    ASSERT_TRUE(first->RunCommand(CZpTrendWindow::kCmdRelativeTime));
    EXPECT_EQ(0, first->GetTimeAxisType());
    EXPECT_EQ(0, StoredAxisType(w.app)) << "the default of trends opened later";
    bool enabled = false, checked = false;
    ASSERT_TRUE(first->QueryCommand(CZpTrendWindow::kCmdRelativeTime, enabled, checked));
    EXPECT_TRUE(checked);
    // A double click on the axes toggles the sort order; inside the plot it does not.
    first->UpdateWindow();
    TrendFrameWindow::Pump();
    const CPoint inside = first->GetDiagram()->GetPlotRect().CenterPoint();
    first->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(inside.x, inside.y));
    EXPECT_EQ(1, frames.GetSortOrder());
    // (1, 1) is in the window's corner, outside the plot rectangle. The second double click here
    // shows that it switches both ways, from time to frame and back.
    first->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(1, 1));
    EXPECT_EQ(0, frames.GetSortOrder());
    first->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(1, 1));
    EXPECT_EQ(1, frames.GetSortOrder());

    // The command is a toggle: the cursor is shown at first, the first run removes it and the
    // second creates it again.
    ASSERT_TRUE(first->RunCommand(CZpTrendWindow::kCmdShowCursor));
    EXPECT_EQ(nullptr, CursorOf(first));
    ASSERT_TRUE(first->RunCommand(CZpTrendWindow::kCmdShowCursor));
    EXPECT_NE(nullptr, CursorOf(first));

    const auto trendWindows = []
    {
        int n = 0;
        // The factory lists diagram windows of every kind; the comparison adds 1 for each trend
        // window and 0 for the others.
        for (CZpDiagramWindow* window : CZpDiagramFactory::Instance()->GetWindows())
            n += dynamic_cast<CZpTrendWindow*>(window) != nullptr;
        return n;
    };
    EXPECT_EQ(2, trendWindows());
    // Both ends are included, so removing 0 to 3 takes four of the six frames. Removing 0 to 0
    // below takes one more and leaves a single frame.
    frames.RemoveFrames(0, 3);
    TrendFrameWindow::Pump();
    EXPECT_EQ(2, trendWindows()) << "two frames are enough";
    frames.RemoveFrames(0, 0);
    TrendFrameWindow::Pump();
    EXPECT_EQ(0, trendWindows()) << "one frame left closes every trend window";
}

TEST(TrendWindow, ExportWritesTitleEmptyLineAndTable)
{
    TrendFrameWindow w;
    w.OpenFrames(3);
    CZpTrendWndMinMax* window = OpenAreaTrend(w, w.AddRect(CRect(0, 0, 8, 8)));
    const fs::path path = fs::path(w.root.Path()) / "trend.txt";
    ASSERT_TRUE(window->ExportData(CString(path.string().c_str()), true));
    std::ifstream in(path);
    std::vector<std::string> lines;
    // Cuts a carriage return at the line's end, if there is one. Without it find gives npos and
    // the whole line is kept.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(0, line.find('\r')));
    // Title and empty line, the table's header, and one line for each of the three frames.
    ASSERT_EQ(2u + 1u + 3u, lines.size());
    EXPECT_EQ("Area Trend", lines[0]);
    EXPECT_EQ("", lines[1]);
    EXPECT_EQ(0u, lines[2].find("Frame\tTime\tms\t"));
    EXPECT_EQ(6, std::count(lines[2].begin(), lines[2].end(), '\t') + 1) << "3 columns and the area's 3 values";
    EXPECT_EQ(0u, lines[3].find("1\t"));

    EXPECT_FALSE(window->ExportData("/nonexistent/folder/trend.txt", true)) << "a failure is reported, not success";
}

// ---- area trend

TEST(AreaTrend, ThreeCurvesOfOneAreaOrLine)
{
    TrendFrameWindow w;
    // Minimum averages 300 K, maximum 310 K: a 10 K ramp over uniform frames.
    w.OpenFrames(
        3, 1.0, [](int) { return 300.0; }, 10.0);
    AnaHistObj* area = w.AddRect(CRect(0, 0, 16, 12));
    AnaPointObj* spot = w.AddSpot(1, 1);
    CZpTrendWndMinMax* window = OpenAreaTrend(w, area);
    CZpTrendMinMax& trend = window->GetMinMax();
    const auto& sources = trend.GetSourceList().GetSourcesList();
    ASSERT_EQ(3u, sources.size());
    std::vector<int> indexes;
    // The cast relies on the area trend creating only sources of this class.
    for (IDiagramDataSource* s : sources)
        indexes.push_back(static_cast<CZpTrendSourceObjectValue*>(s)->GetValueIndex());
    // The order of the curves is maximum, average, minimum, which differs from the order of the
    // values in the collector and its table: minimum, maximum, average.
    EXPECT_EQ((std::vector<int>{1, 2, 0}), indexes);
    EXPECT_EQ(sources[0], trend.GetSourceList().GetMainSource()) << "the maximum is the main curve";
    EXPECT_EQ(COLORREF(0x4040C1), sources[0]->GetPlotter()->GetColor());
    EXPECT_EQ("Area Trend - " + GetObjectCaption(area, true), trend.GetCaption());

    CString caption, value;
    COLORREF color = 0;
    ASSERT_TRUE(sources[0]->GetInfoLine(2, caption, value, color, 0));
    EXPECT_EQ("Avg", caption);
    double lo = 0, hi = 0, avg = 0, mean = 0, minimum = 0;
    for (int v = 0; v < 3; ++v)
    {
        ASSERT_TRUE(trend.GetCollector()->GetStatistics(0, v, lo, hi, avg));
        // Adds a third of each curve's average, and keeps that of value 0, the minimum, as the
        // base for the check against the ramp.
        mean += avg / 3;
        if (v == 0)
            minimum = avg;
    }
    double overall = 0;
    ASSERT_TRUE(trend.GetCollector()->GetOverallStatistics({{0, {1, 2, 0}}}, lo, hi, overall));
    EXPECT_NEAR(mean, overall, 1e-9) << "the mean of the three curves' averages";
    // The minimum lies at the cold end, so the mean of the three is half the 10 K ramp above it.
    // The tolerance of 0.1 is wider than the one above because this figure comes from the picture,
    // not from the collector's own averages.
    EXPECT_NEAR(minimum + 5.0, overall, 0.1) << "300 K, 305 K and 310 K give 305 K";

    // The key tells whether the collector was replaced. Comparing addresses would not do, since a
    // new collector may be given the memory of the old one.
    const int key = trend.GetCollector()->GetKey();
    window->ShowObject(spot);
    EXPECT_EQ(key, trend.GetCollector()->GetKey()) << "a spot changes nothing";
    EXPECT_EQ(area, trend.GetObject());
    EXPECT_EQ(nullptr, window->CreateWindowFor(w.doc, spot, 0));

    MemoryCsv csv;
    trend.WriteData(csv);
    const auto rows = csv.Rows();
    ASSERT_EQ(4u, rows.size());
    EXPECT_EQ(6u, rows[0].size());
    // The heading's last word is cut off before the comparison, so only the area's caption and the
    // name of the value are compared.
    EXPECT_EQ(std::string((GetObjectCaption(area, true) + " Min").GetString()),
              rows[0][3].substr(0, rows[0][3].rfind(' ')));

    window->ShowObject(area);
    EXPECT_NE(key, trend.GetCollector()->GetKey()) << "the same area again rebuilds the collector";
}

TEST(AreaTrend, SavedAndRestoredWithItsTimeAxis)
{
    TrendFrameWindow w;
    w.OpenFrames(4);
    AnaHistObj* area = w.AddRect(CRect(0, 0, 8, 8));
    CZpTrendWndMinMax* window = OpenAreaTrend(w, area);
    // Type 0 differs from the default 1 of a new trend, so it has to be written to the stream
    // explicitly.
    window->ApplyTimeAxisType(0);
    CStreamMemory stream;
    window->Save(&stream);
    stream.SeekBegin();
    // Created without an object and never shown: only what is read from the stream is checked.
    CZpTrendWndMinMax restored(w.doc, nullptr);
    CString tag;
    // The tag has to be read before Load, which continues from this place in the stream.
    ASSERT_TRUE(stream.BeginRecordIn(tag));
    EXPECT_EQ("area_trend_window", tag);
    restored.IPersistent::Load(&stream);
    EXPECT_EQ(0, restored.GetStoredTimeAxisType());
}

TEST(AreaTrend, Gallery)
{
    TrendFrameWindow w;
    // The mean swings by 6 K around 300 K. The last frame reaches sin(23 / 3), a little more than
    // one full wave, and the ramp of 8 K keeps the three curves apart.
    w.OpenFrames(
        24, 5.0, [](int i) { return 300.0 + 6 * std::sin(i / 3.0); }, 8.0);
    AnaHistObj* area = w.AddRect(CRect(2, 2, 14, 10));
    CZpTrendWndMinMax* window = OpenAreaTrend(w, area);
    // Size and cursor frame are fixed so that the picture does not depend on the default window
    // placement. Index 9 puts the cursor on the tenth frame.
    window->MoveWindow(0, 0, 640, 320);
    window->SetCursorFrame(9);
    EXPECT_TRUE(test::SaveGalleryWindow(*window, "trend_area.png"));
}
