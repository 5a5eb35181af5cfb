// The realtime framework's frame buffer, averager, frame-rate units, stored settings texts and the
// helpers the host calls on a source.
#include "afx/Wnd.h"
#include "com/Bstr.h"
#include "com/Variant.h"
#include "feedcore/FrameRateUnit.h"
#include "feedcore/RealtimeSource.h"
#include "feedcore/SourceSettingsText.h"
#include "feedcore/ThermoFrameBuffer.h"
#include "feedcore/ThermoImageAverager.h"
#include "kalo/core/Thermo.h"
#include "win/Sync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace quarnet
{
namespace
{
// Writes the values one after another without regard to the row width, which fits because the
// frames of these tests are a single row high. There must be no more values than the frame has
// room for.
CRefcountPtr<CThermo> Frame(int width, int height, std::vector<WORD> raw, const char* name = "")
{
    CRefcountPtr<CThermo> t = CThermo::Create();
    t->m_width = width;
    t->m_height = height;
    EXPECT_TRUE(t->AllocRawData());
    for (size_t i = 0; i < raw.size(); ++i)
        t->m_raw[i] = raw[i];
    CopyTextField(name, t->m_fileTitle, CThermo::kFileTitleSize);
    return t;
}

// Copies the values out, so that a comparison doesn't depend on the frame's buffer.
std::vector<WORD> Pixels(const CThermo& t)
{
    return std::vector<WORD>(t.m_raw, t.m_raw + static_cast<size_t>(t.RawDataWidth()) * t.m_height);
}

TEST(FrameBufferTest, FramesAndEventsComeOutInOrderAndWakeTheNotifyThread)
{
    MSG msg;
    // A thread has no message queue until it first uses one, and messages posted to it before that
    // are lost. This has to run before the other thread pushes anything.
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE); // this thread gets its queue
    ThermoFrameBuffer buffer;
    buffer.SetNotifyThread(GetCurrentThreadId());
    // Sets the rate and also empties the buffer and its counters, so it belongs before the first
    // push.
    buffer.Reset(25);
    EXPECT_EQ(buffer.GetFrameRate(), 25);

    // Pushed from another thread, as a source does.
    std::thread source(
        [&]
        {
            buffer.PushFrame(Frame(2, 1, {1, 2}, "i000001"), 1);
            buffer.PushImagerEvent(ImagerEvent{4, ""});
            buffer.PushFrame(Frame(2, 1, {3, 4}, "i000002"), 1);
        });
    // After the join all three notifications are in the queue, so the loop below can stop at the
    // first empty look.
    source.join();

    std::vector<UINT> posted;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        posted.push_back(msg.message);
    // 1125 announces a frame and 1126 an imager event, posted in the order of the pushes.
    EXPECT_EQ(posted, (std::vector<UINT>{1125, 1126, 1125}));

    // Frames and events are read separately. The second frame comes straight after the first,
    // although an event was pushed between them, and an empty buffer gives null.
    EXPECT_STREQ(buffer.ReadNextFrame()->m_fileTitle, "i000001");
    EXPECT_STREQ(buffer.ReadNextFrame()->m_fileTitle, "i000002");
    EXPECT_EQ(buffer.ReadNextFrame(), nullptr);
    ImagerEvent event;
    EXPECT_TRUE(buffer.ReadNextImagerEvent(event));
    EXPECT_EQ(event.code, 4);
    EXPECT_FALSE(buffer.ReadNextImagerEvent(event));
    // Counts the frames pushed since Reset. Reading them doesn't lower it, and the event isn't
    // included.
    EXPECT_EQ(buffer.GetStats().totalFrames, 2u);
}

TEST(FrameBufferTest, AFullBufferRefusesFramesAndLosesTheOldestOfAForcedOne)
{
    ThermoFrameBuffer buffer(2);
    buffer.PushFrame(Frame(1, 1, {1}, "a"), 1);
    // One of two places is taken, so there is room. After "b" the answer turns to 0.
    EXPECT_EQ(buffer.AcceptFrame(), 1);
    buffer.PushFrame(Frame(1, 1, {2}, "b"), 1);
    EXPECT_EQ(buffer.AcceptFrame(), 0);
    // AcceptFrame only advises: a push into a full buffer still goes in and drops the oldest
    // frame, "a". Of 3 frames in total, 1 is lost and 2 are buffered.
    buffer.PushFrame(Frame(1, 1, {3}, "c"), 1);
    const ThermoFrameBuffer::Stats stats = buffer.GetStats();
    EXPECT_EQ(stats.totalFrames, 3u);
    EXPECT_EQ(stats.lostFrames, 1u);
    EXPECT_EQ(stats.bufferedFrames, 2);
    EXPECT_STREQ(buffer.ReadNextFrame()->m_fileTitle, "b");

    // A rate that isn't a number is stored as 0. The same call throws away the buffered frame "c"
    // and clears the counters.
    buffer.Reset(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(buffer.GetFrameRate(), 0);
    EXPECT_EQ(buffer.GetStats().bufferedFrames, 0);
    EXPECT_EQ(buffer.GetStats().totalFrames, 0u);
}

TEST(ImageAveragerTest, AveragesOverASlidingWindowOfAtMostNFrames)
{
    ThermoImageAverager averager;
    averager.SetSize(3);
    CRefcountPtr<CThermo> a = Frame(2, 1, {10, 100});
    CRefcountPtr<CThermo> b = Frame(2, 1, {20, 101});
    CRefcountPtr<CThermo> c = Frame(2, 1, {60, 102});
    CRefcountPtr<CThermo> d = Frame(2, 1, {100, 103});
    // AverageImage overwrites the frame it is given with the average, so the averager must keep
    // the original values itself. Averaging the results instead would give c (10 + 15 + 60) / 3,
    // about 28, where 30 is right.
    averager.AverageImage(a);
    averager.AverageImage(b);
    averager.AverageImage(c);
    averager.AverageImage(d);
    EXPECT_EQ(Pixels(*a), (std::vector<WORD>{10, 100}));
    EXPECT_EQ(Pixels(*b), (std::vector<WORD>{15, 101})); // 100.5 rounds up
    EXPECT_EQ(Pixels(*c), (std::vector<WORD>{30, 101}));
    // (20 + 60 + 100) / 3 = 60 and (101 + 102 + 103) / 3 = 102.
    EXPECT_EQ(Pixels(*d), (std::vector<WORD>{60, 102})); // the first frame has left the window
    // The window keeps sliding, the frames' own values leaving it in the order they came.
    CRefcountPtr<CThermo> e = Frame(2, 1, {130, 0});
    CRefcountPtr<CThermo> f = Frame(2, 1, {10, 0});
    averager.AverageImage(e);
    averager.AverageImage(f);
    // 290 / 3 = 96.67 rounds up to 97, while 205 / 3 = 68.33 rounds down to 68.
    EXPECT_EQ(Pixels(*e), (std::vector<WORD>{97, 68})); // 60, 100, 130 and 102, 103, 0
    EXPECT_EQ(Pixels(*f), (std::vector<WORD>{80, 34})); // 100, 130, 10 and 103, 0, 0
    // A new run starts the window afresh.
    averager.Clear();
    CRefcountPtr<CThermo> g = Frame(2, 1, {33, 44});
    averager.AverageImage(g);
    // Had the window survived Clear, the first pixel would be (130 + 10 + 33) / 3, about 58.
    EXPECT_EQ(Pixels(*g), (std::vector<WORD>{33, 44}));

    // Another size starts afresh; a size of 1 leaves frames alone.
    CRefcountPtr<CThermo> other = Frame(1, 1, {7});
    averager.AverageImage(other);
    // A frame of one pixel can't be averaged with the two-pixel frame before it, so the window is
    // dropped without a call of Clear.
    EXPECT_EQ(Pixels(*other), (std::vector<WORD>{7}));
    averager.SetSize(1);
    CRefcountPtr<CThermo> single = Frame(1, 1, {9});
    averager.AverageImage(single);
    // The frame before had the same size, so a window still in use would give (7 + 9) / 2 = 8.
    EXPECT_EQ(Pixels(*single), (std::vector<WORD>{9}));
}

TEST(FrameRateUnitTest, ConvertsBetweenUnitsAndNeverDividesByNothing)
{
    // Unit 0 is frames per second; 1 to 4 are seconds, minutes, hours and days per frame. The
    // value 2 in unit 3 is one frame in two hours, 1/7200 fps. Zero, negative, NaN and infinite
    // values and unknown units all give 0.
    struct Case
    {
        double value;
        int unit;
        double fps;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : {Case{25, 0, 25}, Case{2, 1, 0.5}, Case{1, 2, 1.0 / 60}, Case{2, 3, 1.0 / 7200},
                          Case{1, 4, 1.0 / 86400}, Case{0, 0, 0}, Case{0, 1, 0}, Case{-5, 0, 0}, Case{-5, 1, 0},
                          Case{nan, 1, 0}, Case{inf, 0, 0}, Case{inf, 1, 0}, Case{10, 5, 0}, Case{10, -1, 0}})
    {
        SCOPED_TRACE(testing::Message() << c.value << " in unit " << c.unit);
        EXPECT_DOUBLE_EQ(FrameRateWithUnitToFPS(c.value, c.unit), c.fps);
        // A usable rate must convert back to the value it came from. In the other cases the value
        // itself is passed as the fps, and the result must be 0 because the value isn't positive
        // and finite or the unit lies outside 0 to 4.
        if (c.fps > 0)
            EXPECT_DOUBLE_EQ(FPSToFrameRate(c.fps, c.unit), c.value);
        else
            EXPECT_EQ(FPSToFrameRate(c.value, c.unit) == 0,
                      !(c.value > 0 && std::isfinite(c.value)) || c.unit < 0 || c.unit > 4);
    }
}

TEST(FrameRateUnitTest, StoredNamesReadBackAndTextsAreLocaleIndependent)
{
    for (int unit = 0; unit < 5; ++unit)
    {
        EXPECT_EQ(StringToFrameRateUnit(FrameRateUnitToString(unit)), unit);
        EXPECT_FALSE(FrameRateUnitToDisplayString(unit).IsEmpty());
    }
    // Surrounding blanks and letter case don't matter when a stored name is read. An unknown name
    // falls back to unit 0, whereas an unknown number gives an empty text.
    EXPECT_EQ(StringToFrameRateUnit(" SPF "), 1);
    EXPECT_EQ(StringToFrameRateUnit("furlongs"), 0);
    EXPECT_TRUE(FrameRateUnitToString(5).IsEmpty());

    CString text;
    FrameRateWithUnitToString(29.97, 0, text, 0);
    EXPECT_STREQ(text, "29.97");
    // The last argument decides whether the unit follows the number; with 0, as above, the number
    // stands alone.
    FrameRateWithUnitToString(2.5, 1, text, 1);
    EXPECT_STREQ(text, "2.5 s/frame");

    struct Case
    {
        double frames, fps;
        const char* text;
    };
    // The length is frames divided by fps, shown in at most two units: 100/60 s is "1.7 s", 200 s
    // is 3 min 20 s, 100 minutes are 1 h 40 min, and 100 hours are 4 d 4 h. A rate of zero or
    // below has no length and gives "-".
    for (const Case& c : {Case{100, 60, "1.7 s"}, Case{200, 1, "3 min 20 s"}, Case{100, 1.0 / 60, "1 h 40 min"},
                          Case{100, 1.0 / 3600, "4 d 4 h"}, Case{100, 0, "-"}, Case{100, -2, "-"}})
        EXPECT_STREQ(TimeLengthString(c.frames, c.fps), c.text) << c.frames << " at " << c.fps;
}

TEST(SettingsTextTest, AnyKeysAndValuesReadBackAsWritten)
{
    // The separators '=' and ';' and the backslash occur inside keys and values, so writing has to
    // escape them. An empty key with an empty value must survive as well.
    const ThermoSourceSettings settings{
        {"Path", "C:\\images\\a=b;c.irt"}, {"Width", "320"}, {"", ""}, {"odd;key=", "\\"}};
    // The stale entry must be gone afterwards: a successful read replaces the map and doesn't
    // merge into it.
    ThermoSourceSettings read{{"stale", "1"}};
    ASSERT_TRUE(ReadFromString(WriteToString(settings), read, "CameraLinkSettings"));
    EXPECT_EQ(read, settings);

    ThermoSourceSettings empty{{"stale", "1"}};
    // An empty text is valid and means no settings.
    EXPECT_TRUE(ReadFromString("", empty, "x"));
    EXPECT_TRUE(empty.empty());
}

TEST(SettingsTextTest, MalformedTextsLeaveTheMapAndSayWhere)
{
    // In turn: no '=', a second item without one, a backslash with nothing after it, a key given
    // twice, a second bare '=', and empty items.
    for (const char* text : {"Path", "a=1;b", "a=1\\", "a=1;a=2", "a=b=c", ";"})
    {
        ThermoSourceSettings settings{{"kept", "yes"}};
        CString error;
        EXPECT_FALSE(ReadFromString(text, settings, "Lab 3", &error)) << text;
        // "a=1;b" starts with a good item, so the map may be changed only once the whole text has
        // been read.
        EXPECT_EQ(settings, (ThermoSourceSettings{{"kept", "yes"}})) << text;
        // The third argument names the settings being read, and the message must carry it.
        EXPECT_NE(error.Find("Lab 3"), -1) << error.GetString();
    }
}

// A source that answers what a test sets and records what it is asked to do.
class ScriptedSource : public ThermoImageSource
{
public:
    ThermoImageSourceFactory* GetFactory() const override { return nullptr; }
    // An empty name counts as not answered and returns 0, as do the properties not listed here.
    // That lets the tests tell a missing answer from a false one.
    int GetInfo(e_ThermoImageSourceProperty id, VARIANT* answer) override
    {
        if (id == e_TISP_ConnectedName && !name.IsEmpty())
        {
            answer->vt = VT_BSTR;
            answer->bstrVal = com::BstrFromString(name.GetString());
            return 1;
        }
        if (id == e_TISP_HasSetupDialog)
        {
            answer->vt = VT_BOOL;
            answer->boolVal = setupAnswer;
            return 1;
        }
        if (id == e_TISP_HasControlWindow)
        {
            answer->vt = VT_I4; // a wrong type reads as false
            // The low 16 bits equal VARIANT_TRUE, so reading boolVal without checking vt would
            // give true.
            answer->lVal = -1;
            return 1;
        }
        return 0;
    }
    int Connect(const ThermoSourceSettings& s, int) override
    {
        // Looks up "Path" with at(), which throws if the key is missing, so a test has to pass
        // one.
        calls += "connect(" + s.at("Path") + ") ";
        return connects;
    }
    int ConnectInteractive(HWND) override { return 0; }
    int ShowSetupDialog(HWND) override { return 0; }
    int IsConnected() const override { return 1; }
    int GetSettings(ThermoSourceSettings&) override { return 1; }
    int Start(ThermoWriteBuffer*) override
    {
        calls += "start ";
        return 1;
    }
    void Stop() override { calls += "stop "; }
    HWND OpenControlWindow(HWND, int) override { return nullptr; }
    void CloseControlWindow() override {}
    void Disconnect() override { calls += "disconnect "; }

    CString name;
    VARIANT_BOOL setupAnswer = VARIANT_TRUE;
    int connects = 1;
    CString calls;
};

TEST(SourceHelpersTest, NamesPropertiesReconnectionAndDestruction)
{
    // Made with new and held by a plain pointer, because the test ends its life through Destroy.
    ScriptedSource* source = new ScriptedSource;
    EXPECT_STREQ(GetConnectedImagerName(source), "");
    source->name = "pattern.lin";
    EXPECT_STREQ(GetConnectedImagerName(source), "pattern.lin");
    EXPECT_TRUE(GetSourceBoolProperty(source, e_TISP_HasSetupDialog));
    source->setupAnswer = VARIANT_FALSE;
    EXPECT_FALSE(GetSourceBoolProperty(source, e_TISP_HasSetupDialog));
    EXPECT_FALSE(GetSourceBoolProperty(source, e_TISP_HasControlWindow));
    // GetInfo doesn't answer this property, and no answer reads as false.
    EXPECT_FALSE(GetSourceBoolProperty(source, e_TISP_ControlCommandEnabled));
    EXPECT_EQ(source->IsConnectedToCamera({}), 1);

    ThermoFrameBuffer buffer;
    EXPECT_EQ(Reconnect(source, 0, {{"Path", "a"}}, &buffer), 1);
    // The old connection is stopped and released before the new one is made, and Start comes last.
    EXPECT_STREQ(source->calls, "stop disconnect connect(a) start ");
    source->connects = 0;
    source->calls.Empty();
    EXPECT_EQ(Reconnect(source, 0, {{"Path", "b"}}, &buffer), 0);
    // When Connect fails, Start is not called and the failure is returned. The source is then left
    // stopped and disconnected, since the old connection was given up first.
    EXPECT_STREQ(source->calls, "stop disconnect connect(b) ");

    ThermoImageSource* held = source;
    // Destroy takes the pointer by reference and sets it to null, which makes the second call
    // harmless. The source variable still holds the old address and must not be used after this.
    Destroy(held);
    EXPECT_EQ(held, nullptr);
    Destroy(held); // nothing left to destroy
}
} // namespace
} // namespace quarnet
