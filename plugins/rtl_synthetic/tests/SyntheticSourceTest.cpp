// The synthetic pattern source: the plug-in's export and factory, the pattern and its frames, the
// settings and their bad values, delivery from the worker thread and the source's dialog.
#include "afx/Controls.h"
#include "basalt/WindowLayer.h"
#include "com/Bstr.h"
#include "com/Variant.h"
#include "feedcore/RealtimeFactory.h"
#include "feedcore/RealtimeSource.h"
#include "kalo/core/KaloAllocator.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "rtl_synthetic/ConnectDialog.h"
#include "rtl_synthetic/FramePacer.h"
#include "rtl_synthetic/RealtimePattern.h"
#include "rtl_synthetic/SourceFactoryPattern.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "win/Module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace quarnet
{
namespace
{
class TypesEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        test::RegisterTestTypes(true);
        InstallBasaltIntoWindowLayer(); // dialogs translate their texts
    }
};
// The initialiser registers the environment before main starts the tests. Googletest takes
// ownership of the object, so nothing here deletes it.
[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new TypesEnvironment);

const std::string kPlugin = std::string(RTL_PLUGIN_FOLDER) + "/RtlSynthetic.so";

// A linear image whose raw values run from low to high (both reached).
std::string WriteImage(const test::TempDir& dir, const char* name, int width, int height, uint16_t low, uint16_t high)
{
    // Needs at least two pixels, because the ramp below divides by the pixel count less one.
    std::vector<uint16_t> raw(static_cast<size_t>(width) * height);
    // For 16 x 8 pixels from 1000 to 3000 the index runs from 0 to 127: pixel 0 gets 1000, pixel
    // 127 gets 1000 + 2000 * 127 / 127 = 3000. Integer division cuts the values in between.
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<uint16_t>(low + (high - low) * i / (raw.size() - 1));
    const std::string path = dir.File(name);
    test::ByteBuilder b;
    b.Raw(test::LinearImage(static_cast<uint16_t>(width), static_cast<uint16_t>(height), raw));
    b.WriteFile(path);
    return path;
}

// Takes every frame it is offered unless told to refuse; wakes a waiting test per frame.
class CollectingBuffer : public ThermoWriteBuffer
{
public:
    // Read without the lock, so a test that wants another rate sets it before Start.
    double GetFrameRate() const override { return rate; }
    int AcceptFrame() override
    {
        std::lock_guard<std::mutex> guard(lock);
        return refuse ? 0 : 1;
    }
    // The list holds a counted reference to each frame, so a test can still look at it after the
    // push returns. It is filled under the lock because both the worker and a test calling
    // BuildFrame end up here.
    void PushFrame(CThermo* frame, int flag) override
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(flag, 1);
        frames.emplace_back(frame);
        arrived.notify_all();
    }
    void PushImagerEvent(const ImagerEvent&) override {}

    // The condition is tested before the first wait, so frames that arrived earlier count as well.
    // False means that ten seconds passed without enough frames, which keeps a dead worker from
    // hanging the test.
    bool WaitForFrames(size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return arrived.wait_for(guard, std::chrono::seconds(10), [&] { return frames.size() >= count; });
    }
    // Returns a copy of the list, made under the lock: the caller can walk it while further frames
    // are pushed, and its references keep the frames alive.
    std::vector<CRefcountPtr<CThermo>> Frames()
    {
        std::lock_guard<std::mutex> guard(lock);
        return frames;
    }
    void Refuse(bool yes)
    {
        std::lock_guard<std::mutex> guard(lock);
        refuse = yes;
    }

    double rate = 0; // the worker builds its first frame at once and then waits for a rate
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<CRefcountPtr<CThermo>> frames;
    bool refuse = false;
};

// Rows lie RawDataWidth() values apart, which need not be the visible width m_width; indexing by
// m_width would be wrong for an image whose rows are stored wider.
WORD At(const CThermo& t, int row, int column)
{
    return t.m_raw[static_cast<size_t>(row) * t.RawDataWidth() + column];
}

// Steps to the row by the stored width but copies only the m_width visible values, so rows of two
// frames can be compared as vectors.
std::vector<WORD> Row(const CThermo& t, int row)
{
    const WORD* p = t.m_raw + static_cast<size_t>(row) * t.RawDataWidth();
    return std::vector<WORD>(p, p + t.m_width);
}

// A source connected to a file and started on a buffer whose worker built the first frame.
struct Delivering
{
    // Uses EXPECT, since the ASSERT macros return from the function and cannot stand in a
    // constructor. With the buffer's rate left at 0 the worker builds one frame and then waits, so
    // each later frame comes from the test's own BuildFrame calls and the counts are exact.
    explicit Delivering(const std::string& path)
    {
        EXPECT_EQ(source.Connect({{"Path", path.c_str()}}, 0), 1);
        EXPECT_EQ(source.Start(&buffer), 1);
        EXPECT_TRUE(buffer.WaitForFrames(1));
    }
    CSourceFactoryPattern factory;
    CRealtimePattern source{&factory};
    CollectingBuffer buffer;
};

// Checks the export first on the module loaded directly, then through the framework's search of a
// plug-in folder, and expects the same factory object both ways.
TEST(SyntheticPlugin, HandsOutOneFactoryAndTheFrameworkSkipsModulesWithoutOne)
{
    HMODULE module = LoadLibrary(kPlugin.c_str());
    ASSERT_NE(module, nullptr);
    auto get = reinterpret_cast<RTLGetSourceFactoryFunction>(GetProcAddress(module, "RTLGetSourceFactory"));
    ASSERT_NE(get, nullptr);
    ThermoImageSourceFactory* first = nullptr;
    ThermoImageSourceFactory* second = nullptr;
    EXPECT_EQ(get(&first), 1);
    EXPECT_EQ(get(&second), 1);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first->GetName(), "TestPattern");
    EXPECT_STREQ(first->GetDisplayName(), "Test Pattern");
    EXPECT_EQ(first->IsTestSource(), 1);
    EXPECT_EQ(first->QueryExtra(), 0);
    EXPECT_NE(first->GetSettingsHelp().Find("'Path'"), -1);

    test::TempDir folder;
    namespace fs = std::filesystem;
    // The link leads to the file that is already loaded, so the loader hands out the same module
    // and the framework finds the same static factory; a copied file would have an instance of its
    // own.
    fs::create_symlink(kPlugin, folder.File("RtlSynthetic.so"));
    fs::create_symlink(std::string(RTL_PLUGIN_FOLDER) + "/../tests/rtl_no_factory.so", folder.File("AOther.so"));
    std::ofstream(folder.File("notes.txt")) << "not a module";
    RealtimeFactory& framework = RealtimeFactory::Instance();
    framework.SetPluginFolder(folder.Path().c_str());
    const std::vector<ThermoImageSourceFactory*> factories = framework.GetSourceFactories();
    // Three entries lie in the folder, but the module without the export and the text file add
    // nothing.
    ASSERT_EQ(factories.size(), 1u);
    EXPECT_EQ(factories[0], first);
    EXPECT_EQ(framework.FindSourceFactory("TestPattern"), first);
    EXPECT_EQ(framework.FindSourceFactory("NecAvioRLink"), nullptr);

    ThermoImageSource* source = first->CreateSource();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetFactory(), first);
    EXPECT_EQ(source->IsConnected(), 0);
    // Destroy also sets the caller's pointer to null, which the next line checks.
    Destroy(source);
    EXPECT_EQ(source, nullptr);
    // The framework object is shared by the whole process, so its folder is reset before the
    // temporary one goes away.
    framework.SetPluginFolder("");
    // Comes last because the factory and its code live in the module: no pointer from it may be
    // used after this.
    FreeLibrary(module);
}

TEST(SyntheticSource, AnswersItsPropertiesAndNoOthers)
{
    test::TempDir dir;
    CSourceFactoryPattern factory;
    CRealtimePattern source(&factory);
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(source.GetInfo(e_TISP_MaxFrameRate, &v), 1);
    EXPECT_EQ(v.vt, VT_R8);
    EXPECT_EQ(v.dblVal, 100000.0);
    VariantClear(&v);
    EXPECT_TRUE(GetSourceBoolProperty(&source, e_TISP_HasSetupDialog));
    // Asked before any file is connected, so the two name properties, 3 and 4, also answer 0 here.
    // An unanswered property must leave the variant empty.
    for (int id : {2, 3, 4, 5, 6, 7, 42})
    {
        VariantInit(&v);
        EXPECT_EQ(source.GetInfo(static_cast<e_ThermoImageSourceProperty>(id), &v), 0) << id;
        EXPECT_EQ(v.vt, VT_EMPTY) << id;
    }

    // A fresh source's settings; with a file the name (no folder) answers ids 3 and 4.
    ThermoSourceSettings settings{{"Other", "kept"}};
    EXPECT_EQ(source.GetSettings(settings), 1);
    // GetSettings writes its three keys into the map it is given and leaves foreign keys such as
    // 'Other' in place.
    EXPECT_EQ(settings, (ThermoSourceSettings{{"Height", "240"}, {"Other", "kept"}, {"Path", ""}, {"Width", "320"}}));
    const std::string path = WriteImage(dir, "scene.lin", 16, 8, 1000, 3000);
    // An unknown key such as 'Colour' does not make the connection fail.
    ASSERT_EQ(source.Connect({{"Path", path.c_str()}, {"Colour", "blue"}}, 0), 1);
    EXPECT_STREQ(GetConnectedImagerName(&source), "scene.lin");
    VariantInit(&v);
    EXPECT_EQ(source.GetInfo(e_TISP_LastAttemptName, &v), 1);
    // The text is copied out first, because VariantClear frees the string inside the variant.
    CString name;
    com::BstrToText(v.bstrVal, &name);
    EXPECT_STREQ(name, "scene.lin");
    VariantClear(&v);
}

// Row r of frame k (counted from 0) shows pattern row r - k, wrapped at the height. The 240 extra
// frames make one full turn of the 240 rows, so frame 240 equals frame 0.
TEST(SyntheticSource, FramesScrollTheSinePatternDownOneRowEach)
{
    test::TempDir dir;
    Delivering d(WriteImage(dir, "scene.lin", 16, 8, 1000, 3000));
    for (int i = 0; i < 240; ++i)
        d.source.BuildFrame();
    const std::vector<CRefcountPtr<CThermo>> frames = d.buffer.Frames();
    // One frame from the worker at the start and 240 from the loop.
    ASSERT_EQ(frames.size(), 241u);
    const CThermo& first = *frames[0];
    EXPECT_EQ(first.m_width, 320);
    EXPECT_EQ(first.m_height, 240);
    EXPECT_STREQ(first.m_fileTitle, "i000001");
    EXPECT_STREQ(frames[1]->m_fileTitle, "i000002");
    EXPECT_STREQ(frames[240]->m_fileTitle, "i000241");
    EXPECT_TRUE(first.m_presence & CThermo::pfDateTime);
    // The range 1000 to 3000 has its middle at 2000 and an amplitude of 1000. At row 30 of 240 the
    // factors are sin(22.5 degrees) = 0.3827 and sin(90 degrees) = 1, so the value is 2000 +
    // 382.7, expected as 2383.
    EXPECT_EQ(At(first, 30, 0), 2383);
    EXPECT_EQ(Row(first, 0), std::vector<WORD>(320, 2000));
    EXPECT_EQ(Row(first, 120), std::vector<WORD>(320, 2000)); // sin(pi i / H) sin(4 pi i / H) is 0
    EXPECT_EQ(Row(*frames[1], 31), Row(first, 30));
    // The wrap: the last row of one frame comes in at the top of the next.
    EXPECT_EQ(Row(*frames[1], 0), Row(first, 239));
    EXPECT_EQ(Row(*frames[240], 30), Row(first, 30));
    EXPECT_EQ(std::memcmp(frames[240]->m_raw, first.m_raw, 320 * 240 * sizeof(WORD)), 0);
    // The pattern keeps the file's radiometry.
    EXPECT_EQ(first.m_typeId, test::kLinearTypeId);
}

// Of the three frames built here the buffer refuses two. The third is the second one delivered and
// is titled i000002, so the count must move only for frames that were accepted.
TEST(SyntheticSource, RefusedFramesTakeNoNumber)
{
    test::TempDir dir;
    Delivering d(WriteImage(dir, "scene.lin", 16, 8, 1000, 3000));
    d.buffer.Refuse(true);
    d.source.BuildFrame();
    d.source.BuildFrame();
    d.buffer.Refuse(false);
    d.source.BuildFrame();
    const std::vector<CRefcountPtr<CThermo>> frames = d.buffer.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_STREQ(frames[1]->m_fileTitle, "i000002");
}

// Hands out no pixel memory while failing is set.
class FailingAllocator : public CKaloAllocatorHeap
{
public:
    // Once failing is cleared, requests go to the ordinary heap allocator of the base class.
    WORD* AllocWords(size_t n) override { return failing ? nullptr : CKaloAllocatorHeap::AllocWords(n); }
    bool failing = true;
};

// The first frame is delivered before the allocator is set. Two more then get no pixels and are
// dropped without a push, and the fourth attempt becomes frame i000002.
TEST(SyntheticSource, AFrameWithoutPixelMemoryIsSkippedAndTakesNoNumber)
{
    test::TempDir dir;
    // Declared outside the block so that it outlives the source, which keeps a plain pointer to
    // it, and the frames whose pixels came from it.
    FailingAllocator allocator;
    {
        Delivering d(WriteImage(dir, "scene.lin", 16, 8, 1000, 3000));
        d.source.SetFrameAllocator(&allocator);
        d.source.BuildFrame();
        d.source.BuildFrame();
        allocator.failing = false;
        d.source.BuildFrame();
        d.source.Stop();
        const std::vector<CRefcountPtr<CThermo>> frames = d.buffer.Frames();
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_STREQ(frames[1]->m_fileTitle, "i000002");
        EXPECT_NE(frames[1]->m_raw, nullptr);
    }
}

TEST(SyntheticSource, PatternSpansTheFileRangeAroundItsMiddle)
{
    test::TempDir dir;
    struct Case
    {
        uint16_t low, high;
        int width, height;
    };
    // The cases are a flat image, the full 16-bit range and an odd width. The flat one has
    // amplitude 0, so its pattern must be a single value.
    for (const Case& c : {Case{1000, 1000, 64, 48}, Case{0, 65535, 64, 48}, Case{1000, 3000, 33, 40}})
    {
        SCOPED_TRACE(testing::Message() << c.low << ".." << c.high << " " << c.width << "x" << c.height);
        const std::string path = WriteImage(dir, "range.lin", 8, 4, c.low, c.high);
        CRefcountPtr<CThermo> pattern = CRealtimePattern::MakePattern({path.c_str(), c.width, c.height});
        ASSERT_TRUE(pattern);
        WORD low = 65535, high = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                low = std::min(low, At(*pattern, y, x));
                high = std::max(high, At(*pattern, y, x));
            }
        // The 16-bit limits are added as int, so 0 and 65535 do not overflow: the middle is 32767
        // and the amplitude 32767.
        const int mid = (c.low + c.high) >> 1;
        const int amp = (c.high - c.low) / 2;
        EXPECT_GE(low, mid - amp);
        // The extra 1 makes up for the halves cut off above. For 0 to 65535 the bound is 32767 +
        // 32767 + 1 = 65535, the highest value a pixel can hold.
        EXPECT_LE(high, mid + amp + 1);
        if (c.low == c.high)
        {
            EXPECT_EQ(low, high);
        }
        // The sine is 0 in the first row, so the whole row shows the middle value.
        EXPECT_EQ(Row(*pattern, 0), std::vector<WORD>(c.width, static_cast<WORD>(mid)));
    }
}

TEST(SyntheticSource, BadSettingsFailAndKeepThePatternItHad)
{
    test::TempDir dir;
    const std::string good = WriteImage(dir, "good.lin", 16, 8, 1000, 3000);
    std::ofstream(dir.File("junk.lin")) << "not an image";
    CSourceFactoryPattern factory;
    CRealtimePattern source(&factory);
    CollectingBuffer buffer;
    EXPECT_EQ(source.Start(&buffer), 0); // no pattern yet
    // Fails for want of a path, and the width 64 must not stick either: the frame checked at the
    // end is still 320 wide.
    EXPECT_EQ(source.Connect({{"Width", "64"}}, 0), 0);
    ASSERT_EQ(source.Connect({{"Path", good.c_str()}, {"Height", "60"}}, 0), 1);

    struct Case
    {
        const char* what;
        ThermoSourceSettings settings;
        const char* attempted; // the name id 4 then gives
    };
    // The attempted name changes only when the settings get as far as trying a file. Without a
    // path, or with a bad height, it stays that of the good connection; an unreadable or missing
    // file leaves its own name.
    const std::vector<Case> cases{
        {"no path", {{"Height", "10"}}, "good.lin"},
        {"height no number", {{"Path", good.c_str()}, {"Height", "abc"}}, "good.lin"},
        {"negative height", {{"Path", good.c_str()}, {"Height", "-5"}}, "good.lin"},
        {"unreadable file", {{"Path", dir.File("junk.lin").c_str()}}, "junk.lin"},
        {"missing file", {{"Path", dir.File("gone.lin").c_str()}}, "gone.lin"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(source.Connect(c.settings, 0), 0) << c.what;
        // Still connected, because a failed attempt leaves the earlier pattern in place.
        EXPECT_EQ(source.IsConnected(), 1) << c.what;
        VARIANT v;
        VariantInit(&v);
        ASSERT_EQ(source.GetInfo(e_TISP_LastAttemptName, &v), 1) << c.what;
        CString name;
        com::BstrToText(v.bstrVal, &name);
        VariantClear(&v);
        EXPECT_STREQ(name, c.attempted) << c.what;
    }
    // The old pattern still delivers: 320 wide from the start, 60 high from the good connection.
    EXPECT_EQ(source.Start(&buffer), 1);
    ASSERT_TRUE(buffer.WaitForFrames(1));
    EXPECT_EQ(buffer.Frames()[0]->m_width, 320);
    EXPECT_EQ(buffer.Frames()[0]->m_height, 60);
    source.Disconnect();
    // Disconnect does not drop the pattern, so the source goes on answering that it is connected.
    EXPECT_EQ(source.IsConnected(), 1);
}

TEST(SyntheticSource, TheWorkerDeliversAtTheBufferRateUntilStopped)
{
    test::TempDir dir;
    CSourceFactoryPattern factory;
    CRealtimePattern source(&factory);
    CollectingBuffer buffer;
    // 200 frames a second is one every 5 ms, so the five frames awaited below take about 20 ms
    // after the first.
    buffer.rate = 200;
    ASSERT_EQ(source.Connect({{"Path", WriteImage(dir, "scene.lin", 16, 8, 1000, 3000).c_str()}}, 0), 1);
    ASSERT_EQ(source.Start(&buffer), 1);
    ASSERT_TRUE(buffer.WaitForFrames(5));
    source.Stop();
    // Taken after Stop, as the base for the second run: one frame more than this shows that the
    // restarted worker delivers.
    const size_t stopped = buffer.Frames().size();
    // Starting again carries the count on.
    ASSERT_EQ(source.Start(&buffer), 1);
    ASSERT_TRUE(buffer.WaitForFrames(stopped + 1));
    source.Stop();
    const std::vector<CRefcountPtr<CThermo>> frames = buffer.Frames();
    // Titles must run without a gap or a repeat across the restart, since the source's counter is
    // not reset by Stop or Start.
    for (size_t i = 0; i < frames.size(); ++i)
    {
        CString name;
        name.Format("i%06d", static_cast<int>(i + 1));
        EXPECT_STREQ(frames[i]->m_fileTitle, name);
    }
}

// The worker's loop on a simulated clock: a frame when one is due, else a wait rounded up to whole
// milliseconds plus the scheduler's lateness. Counts the frames built in the span.
int FramesPacedIn(double spanMs, double periodMs, double wakeLatenessMs, double stallAtMs = -1, double stallMs = 0)
{
    FramePacer pacer;
    double now = 0;
    pacer.Restart(now);
    int frames = 1; // the first one at once
    bool stalled = false;
    while (now < spanMs)
    {
        if (pacer.TakeDue(now, periodMs))
        {
            ++frames;
            // The stall happens once, at the first frame due at or after the given time; a
            // negative time means no stall.
            if (!stalled && stallAtMs >= 0 && now >= stallAtMs)
            {
                stalled = true;
                now += stallMs; // building this frame took that long
            }
            // Looks at the clock again before any wait, so a frame that fell due meanwhile is
            // built at once. That is where a burst after a stall would show.
            continue;
        }
        // Rounding up keeps the wake-up from coming before the frame is due: 16.67 ms left with
        // 0.3 ms lateness moves the clock by 17.3 ms.
        now += std::ceil(pacer.Remaining(now, periodMs)) + wakeLatenessMs;
    }
    return frames;
}

// Ten seconds hold 600 periods of 16.67 ms, which with the first frame makes 601. Wake-ups up to
// 10 ms late, plus under 1 ms of rounding, stay within one period, so the due times keep their
// grid. Timing each frame from the late wake-up instead would give steps of 27 ms and only some
// 370 frames.
TEST(SyntheticSourcePacing, LateWakeUpsKeepTheRateAndAStallIsNotCaughtUp)
{
    const double period = 1000.0 / 60;
    struct Case
    {
        double latenessMs;
        int least, most;
    } cases[] = {{0, 600, 601}, {0.3, 600, 601}, {1.5, 599, 601}, {10, 599, 601}};
    for (const Case& c : cases)
    {
        const int frames = FramesPacedIn(10000, period, c.latenessMs);
        EXPECT_GE(frames, c.least) << "lateness " << c.latenessMs << " ms";
        EXPECT_LE(frames, c.most) << "lateness " << c.latenessMs << " ms";
    }
    // A frame that took 100 ms (six periods) costs the frames of those periods; the ones after it
    // come at the rate again, without a burst.
    const int stalled = FramesPacedIn(10000, period, 0.5, 5000, 100);
    EXPECT_GE(stalled, 593);
    // The upper limit catches a burst: catching up the missed frames would bring the count back to
    // about 600.
    EXPECT_LE(stalled, 596);
}

// Walks the pacer through fixed times in milliseconds. A frame is due as soon as the clock reaches
// the last due time plus the period, the exact moment included, as the calls at 20 and 55 show.
TEST(SyntheticSourcePacing, AFrameDueLaterThanOnePeriodStartsTheTimingAfresh)
{
    FramePacer pacer;
    pacer.Restart(0);
    EXPECT_FALSE(pacer.TakeDue(9.9, 10));
    EXPECT_DOUBLE_EQ(pacer.Remaining(9.9, 10), 10 - 9.9);
    EXPECT_TRUE(pacer.TakeDue(13, 10)); // late by 3: the next is due at 20, not 23
    EXPECT_DOUBLE_EQ(pacer.Remaining(13, 10), 7);
    EXPECT_TRUE(pacer.TakeDue(20, 10));
    EXPECT_FALSE(pacer.TakeDue(29, 10));
    EXPECT_TRUE(pacer.TakeDue(45, 10)); // the frame due at 30 came a whole period late: from 45 on
    EXPECT_FALSE(pacer.TakeDue(50, 10));
    EXPECT_TRUE(pacer.TakeDue(55, 10));
    // A new rate times from the last due frame.
    EXPECT_DOUBLE_EQ(pacer.Remaining(55, 20), 20);
}

TEST(SyntheticSourceDialog, TakesTheChosenFileAndSizes)
{
    test::TempDir dir;
    const std::string path = WriteImage(dir, "chosen.lin", 16, 8, 1000, 3000);
    CSourceFactoryPattern factory;
    CRealtimePattern source(&factory);
    test::ModalScript script;
    // The steps are queued before the dialog opens, because ConnectInteractive returns only after
    // the dialog has closed. The function runs while the dialog is up, and IDOK is the answer that
    // ends it.
    script.Dialog(IDOK,
                  [&](CWnd& dialog)
                  {
                      EXPECT_FALSE(dialog.GetDlgItem(IDOK)->IsWindowEnabled()); // no file yet
                      CWnd* browse = dialog.GetDlgItem(ConnectDialog::kBrowseId);
                      // Sends what a click on the browse button would send. It opens the file
                      // dialog inside the running one, so the answer queued with FileDialog below
                      // is used up here.
                      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(ConnectDialog::kBrowseId, BN_CLICKED),
                                         reinterpret_cast<LPARAM>(browse->m_hWnd));
                      EXPECT_TRUE(dialog.GetDlgItem(IDOK)->IsWindowEnabled());
                      static_cast<CSpinButtonCtrl*>(dialog.GetDlgItem(ConnectDialog::kWidthSpinId))->SetPos32(64);
                      static_cast<CSpinButtonCtrl*>(dialog.GetDlgItem(ConnectDialog::kHeightSpinId))->SetPos32(100);
                      EXPECT_TRUE(test::SaveGalleryWindow(dialog, "rtl_synthetic_test_pattern.png"));
                  });
    script.FileDialog({path.c_str()});
    EXPECT_EQ(source.ConnectInteractive(nullptr), 1);
    // Requests are listed in the order of opening: the source's own dialog first, then the file
    // dialog opened from it.
    ASSERT_EQ(script.Requests().size(), 2u);
    EXPECT_EQ(script.Requests()[0].templateId, ConnectDialog::kTemplateId);
    EXPECT_NE(script.Requests()[1].filter.Find("*.lin"), -1);
    ThermoSourceSettings settings;
    source.GetSettings(settings);
    EXPECT_STREQ(settings["Path"], path.c_str());
    EXPECT_STREQ(settings["Width"], "64");
    EXPECT_STREQ(settings["Height"], "100");

    // Cancel changes nothing; the interactive connection still answers that the source is connected.
    script.Dialog(IDCANCEL).Dialog(IDCANCEL);
    EXPECT_EQ(source.ShowSetupDialog(nullptr), 0);
    EXPECT_EQ(source.ConnectInteractive(nullptr), 1);
    source.GetSettings(settings);
    EXPECT_STREQ(settings["Height"], "100");
}

TEST(SyntheticSourceDialog, BrowsesImageAndSequenceFiles)
{
    // The filter text is made of pairs of description and patterns, parted by bars and ended by
    // two. The entry at position 0 is the one for all supported files.
    const CString filter = ConnectDialog::BrowseFilter();
    EXPECT_EQ(filter.Find("All supported files|"), 0) << filter.GetString();
    EXPECT_NE(filter.Find("*.lin;*.lint"), -1) << filter.GetString();
    EXPECT_NE(filter.Find("|All files (*.*)|*.*||"), -1) << filter.GetString();
}
} // namespace
} // namespace quarnet
