// Camera link settings: where each stored key is read and written (project and master project),
// numbers independent of the user's locale, the clamps and kept values of Load, the driver's own
// settings, the auto-start log entries, and connecting the configured camera without the user
// (through the synthetic pattern plug-in) with its retries and the cancellable wait box.

#include "LogText.h"
#include "afx/WinApp.h"
#include "basalt/AppConfig.h"
#include "basalt/SettingsProfile.h"
#include "basalt/SpecialInterfaceRegistry.h"
#include "basalt_desk/WaitBox.h"
#include "feedcore/RealtimeFactory.h"
#include "feedcore/SourceSettingsText.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/acquisition/CameraLinkConnection.h"
#include "korvalis/acquisition/CameraLinkSettings.h"
#include "korvalis/acquisition/CameraLinkSetupDialog.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/RealtimeAutoStart.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "korvalis/shell/KorvalisProgramInfo.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"
#include "testsupport/UserLocaleScope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <utility>
#include <vector>

using namespace quarnet;
namespace fs = std::filesystem;

namespace
{
// Exercises the camera link with project files, a log file and dialogs that a script operates.
// MakeProject writes the values, Open makes the project current, the settings and connection
// functions work on it, and the results are read back with Stored, from the log or from the
// supply. The fixtures build on each other: CameraLink gives the project and log,
// ConnectCameraTest the plug-in source with its image, CameraLinkSetup the factories for the
// dialog. The project manager, log, factories and AppConfig are shared by the process, so set-up
// and tear-down have to keep one test's state from the next. Retry periods run on replaced clocks.
class TypesEnvironment : public testing::Environment
{
public:
    // The synthetic source reads the test types' linear images.
    void SetUp() override { test::RegisterTestTypes(true); }
};
// The test framework takes ownership of the environment, so nothing deletes it here. The variable
// exists to make the registration happen during static initialization, before the tests run.
[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new TypesEnvironment);

// A source that connects when its settings hold "ok" = "1", and reports what it was given.
class FakeFactory;
// Keeps a plain pointer to its factory, so the factory has to outlive the sources it makes.
class FakeSource : public ThermoImageSource
{
public:
    explicit FakeSource(FakeFactory* factory) : m_factory(factory) {}
    ThermoImageSourceFactory* GetFactory() const override;
    int GetInfo(e_ThermoImageSourceProperty, VARIANT*) override { return 0; }
    // The settings are recorded before they are judged, so connectedWith also shows what a refused
    // attempt was given. A missing "ok", or any value but "1", leaves the source disconnected even
    // if it was connected before.
    int Connect(const ThermoSourceSettings& settings, int) override
    {
        connectedWith = settings;
        auto it = settings.find("ok");
        m_connected = it != settings.end() && it->second == "1";
        return m_connected;
    }
    int ConnectInteractive(HWND) override { return 0; }
    int ShowSetupDialog(HWND) override { return 0; }
    int IsConnected() const override { return m_connected; }
    // Overwrites the caller's map in either case, but reports success only when there is something
    // in it. A source with an empty own thus plays a driver that has no settings to store.
    int GetSettings(ThermoSourceSettings& settings) override
    {
        settings = own;
        return !own.empty();
    }
    int Start(ThermoWriteBuffer*) override { return 0; }
    void Stop() override {}
    HWND OpenControlWindow(HWND, int) override { return nullptr; }
    void CloseControlWindow() override {}
    void Disconnect() override { m_connected = false; }

    ThermoSourceSettings connectedWith;
    ThermoSourceSettings own;

private:
    FakeFactory* m_factory;
    bool m_connected = false;
};

class FakeFactory : public ThermoImageSourceFactory
{
public:
    CString GetName() const override { return "Fake"; }
    CString GetDisplayName() const override { return "Fake camera"; }
    // The caller owns the new source.
    ThermoImageSource* CreateSource() override { return new FakeSource(this); }
    void Cleanup() override {}
};

// Defined down here because turning a FakeFactory pointer into its base class needs the complete
// class.
ThermoImageSourceFactory* FakeSource::GetFactory() const
{
    return m_factory;
}

// Gives each test a temporary root with a projects folder, a fresh project manager and its own log
// file. No project is opened here, so a test that skips Open sees the behaviour without one.
class CameraLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterKorvalisProgramInfo();
        // Drops the manager a former test may have left, so the next Instance() does not start
        // with that test's project.
        ProjectManager::ReleaseInstance();
        fs::create_directories(Folder());
        SystemLog::Instance().SetLogFilePath(CString((m_root.Path() + "/events.txt").c_str()));
    }
    void TearDown() override
    {
        // The log outlives the fixture, so it lets go of its file before the temporary root is
        // removed.
        SystemLog::Instance().SetLogFilePath(CString());
        ProjectManager::ReleaseInstance();
        CSpecialInterfaceRegistry::Instance().Unregister(GetSpecialIID(ApplicationInfoCategory), IID_IApplicationInfo);
    }
    // Open passes a bare project name, so the files have to lie here, below the temporary root, to
    // be found.
    std::string Folder() const { return m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects"; }
    // A project file with the given CameraLinkSettings values ("key=value" lines) and master.
    void MakeProject(const std::string& name, const std::string& values, const std::string& master = "")
    {
        std::ofstream out(Folder() + "/" + name + ".pproj");
        // The master is given by its bare name. Without one the key is still written, but with an
        // empty value.
        out << "; settings profile 1\nProject\\MasterProject=" << master << "\n";
        std::istringstream lines(values);
        // A line is split at its first equals sign and the later ones stay in the value:
        // "NoSuchLink=Path=x" stores "Path=x" under NoSuchLink. Each line has to contain one, as
        // the key would come out empty otherwise.
        for (std::string line; std::getline(lines, line);)
        {
            // Backslashes of a value are written doubled in the file.
            const size_t equals = line.find('=');
            std::string value = line.substr(equals + 1);
            // Going on two characters further skips the pair just made. A step of one would find
            // the second backslash of the pair and double it again without end.
            for (size_t at = value.find('\\'); at != std::string::npos; at = value.find('\\', at + 2))
                value.insert(at, 1, '\\');
            out << "CameraLinkSettings\\" << line.substr(0, equals + 1) << value << "\n";
        }
    }
    // A failed ASSERT here leaves only this helper: the calling test is marked as failed but runs
    // on.
    void Open(const std::string& name)
    {
        CString error;
        ProjectManager::Instance().OpenProject(name.c_str(), &error);
        ASSERT_TRUE(error.IsEmpty()) << error.GetString();
    }
    // Reads the open project's own section and not the master's. The default "(none)" sets a
    // missing key apart from one stored with an empty value.
    static CString Stored(const CString& key)
    {
        return ProjectManager::Instance().GetProjectSection("CameraLinkSettings")->GetProfileString(key, "(none)");
    }
    std::string Log() const { return test::ReadLogFile(m_root.Path() + "/events.txt"); }
    static int Count(const std::string& text, const std::string& what) { return test::CountOf(text, what); }

    test::ScopedQuarnetRoot m_root;
    CWinApp m_app{"Korvalis"};
};
} // namespace

TEST_F(CameraLink, LoadGivesTheDefaultsWithoutStoredSettings)
{
    // No project is open at this point, so Load has to manage without one as well as without keys.
    CameraLinkSettings settings;
    settings.Load();
    EXPECT_TRUE(settings.DriverId.IsEmpty());
    EXPECT_EQ(e_FrameRateUnit_FPS, settings.FrameRateUnit);
    EXPECT_EQ(e_FrameRateUnit_FPS, settings.ProcessingFrameRateUnit);
    EXPECT_EQ(60.0, settings.FrameRate);
    EXPECT_EQ(60.0, settings.ProcessingFrameRate);
    EXPECT_EQ(100, settings.BufferLengthInFrames);
    EXPECT_EQ(1, settings.FramesToAverage);
    ThermoSourceSettings map;
    EXPECT_FALSE(LoadSourceSettings("Fake", map));
}

// Each row gets a project of its own, p1, p2 and so on, so it cannot inherit values from the row
// before. What a row does not store must come out as 60 fps, 100 frames and an averaging of 1,
// except that the processing rate and its unit follow the frame rate.
TEST_F(CameraLink, LoadReadsRatesWithDefaultsClampsAndKeptValues)
{
    // An empty FrameRate counts as no number and leaves 60, while the blanks around 7.5 are passed
    // over. Trailing letters spoil a number: 12x does not give 12 but keeps the value from before.
    // A buffer length that does not read, such as "many", likewise keeps its 100.
    const struct
    {
        const char* stored;
        e_FrameRateUnit unit;
        double rate;
        e_FrameRateUnit processingUnit;
        double processingRate;
        int buffer;
        int average;
    } cases[] = {
        // One rate alone sets both: every frame is processed.
        {"FrameRate=25", e_FrameRateUnit_FPS, 25, e_FrameRateUnit_FPS, 25, 100, 1},
        {"FrameRateUnit=mpf\nFrameRate=2", e_FrameRateUnit_MinutesPerFrame, 2, e_FrameRateUnit_MinutesPerFrame, 2, 100,
         1},
        {"FrameRate=30\nProcessingFrameRateUnit=spf\nProcessingFrameRate=4", e_FrameRateUnit_FPS, 30,
         e_FrameRateUnit_SecondsPerFrame, 4, 100, 1},
        // Texts that are no finite number keep what stood before.
        {"FrameRate=abc\nProcessingFrameRate=12x", e_FrameRateUnit_FPS, 60, e_FrameRateUnit_FPS, 60, 100, 1},
        {"FrameRate=nan\nProcessingFrameRate=inf", e_FrameRateUnit_FPS, 60, e_FrameRateUnit_FPS, 60, 100, 1},
        {"FrameRate=\nProcessingFrameRate= 7.5 ", e_FrameRateUnit_FPS, 60, e_FrameRateUnit_FPS, 7.5, 100, 1},
        // An unknown unit name reads as unit 0.
        {"FrameRateUnit=furlongs\nFrameRate=9", e_FrameRateUnit_FPS, 9, e_FrameRateUnit_FPS, 9, 100, 1},
        // Averaging is kept within 1..10; the buffer is taken as stored.
        {"FramesToAverage=0\nBufferLengthInFrames=0", e_FrameRateUnit_FPS, 60, e_FrameRateUnit_FPS, 60, 0, 1},
        {"FramesToAverage=25", e_FrameRateUnit_FPS, 60, e_FrameRateUnit_FPS, 60, 100, 10},
        {"FramesToAverage=-4\nBufferLengthInFrames=7", e_FrameRateUnit_FPS, 60, e_FrameRateUnit_FPS, 60, 7, 1},
        {"FramesToAverage=5\nBufferLengthInFrames=many", e_FrameRateUnit_FPS, 60, e_FrameRateUnit_FPS, 60, 100, 5},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string name = "p" + std::to_string(++n);
        MakeProject(name, c.stored);
        Open(name);
        CameraLinkSettings s;
        s.Load();
        EXPECT_EQ(c.unit, s.FrameRateUnit) << c.stored;
        EXPECT_EQ(c.rate, s.FrameRate) << c.stored;
        EXPECT_EQ(c.processingUnit, s.ProcessingFrameRateUnit) << c.stored;
        EXPECT_EQ(c.processingRate, s.ProcessingFrameRate) << c.stored;
        EXPECT_EQ(c.buffer, s.BufferLengthInFrames) << c.stored;
        EXPECT_EQ(c.average, s.FramesToAverage) << c.stored;
    }
}

// A conversion that followed the user's locale would write 12,5 here, or stop at the point when
// reading. The large rate is stored as 1e+06, so Load has to take the exponent form too.
TEST_F(CameraLink, NumbersAreStoredAndReadIndependentOfTheUserLocale)
{
    test::UserLocaleScope german(0x0407); // decimal comma
    MakeProject("Line", "");
    Open("Line");
    CameraLinkSettings s;
    s.DriverId = "Fake";
    s.FrameRate = 12.5;
    s.ProcessingFrameRate = 1e6;
    s.ProcessingFrameRateUnit = e_FrameRateUnit_HoursPerFrame;
    s.BufferLengthInFrames = 250;
    s.FramesToAverage = 3;
    s.Save();
    EXPECT_EQ(CString("Fake"), Stored("DriverId"));
    EXPECT_EQ(CString("fps"), Stored("FrameRateUnit"));
    EXPECT_EQ(CString("12.5"), Stored("FrameRate"));
    EXPECT_EQ(CString("hpf"), Stored("ProcessingFrameRateUnit"));
    EXPECT_EQ(CString("1e+06"), Stored("ProcessingFrameRate"));
    EXPECT_EQ(CString("250"), Stored("BufferLengthInFrames"));
    EXPECT_EQ(CString("3"), Stored("FramesToAverage"));
    // A new object starts from the defaults, and each value checked below differs from its
    // default, so a key that Load passed over would show.
    CameraLinkSettings back;
    back.Load();
    EXPECT_EQ(CString("Fake"), back.DriverId);
    EXPECT_EQ(12.5, back.FrameRate);
    EXPECT_EQ(1e6, back.ProcessingFrameRate);
    EXPECT_EQ(e_FrameRateUnit_HoursPerFrame, back.ProcessingFrameRateUnit);
    EXPECT_EQ(250, back.BufferLengthInFrames);
    EXPECT_EQ(3, back.FramesToAverage);
}

// With a master the settings have two homes: the driver and its map belong to the master, while
// the rates stay with the project, for reading and for writing.
TEST_F(CameraLink, AProjectWithAMasterTakesItsCameraFromTheMasterAndWritesNoDriverData)
{
    // The port value contains an equals sign and a semicolon, so the map comes back equal only if
    // its text form keeps such characters apart from its own marks.
    ThermoSourceSettings masterMap{{"ok", "1"}, {"Port", "a=b;c"}};
    MakeProject("Plant", "DriverId=Fake\nFake=" + std::string(WriteToString(masterMap).GetString()) + "\nFrameRate=5");
    // The project names a driver of its own, Other, which has to give way to the master's Fake.
    MakeProject("Line", "DriverId=Other\nFrameRate=25", "Plant");
    Open("Line");

    CameraLinkSettings s;
    s.Load();
    EXPECT_EQ(CString("Fake"), s.DriverId);
    EXPECT_EQ(25.0, s.FrameRate); // the rates are the project's own
    ThermoSourceSettings map;
    ASSERT_TRUE(LoadSourceSettings("Fake", map));
    EXPECT_EQ(masterMap, map);

    s.DriverId = "Changed";
    s.FrameRate = 8;
    // Saves both changes at once to show the split: the driver stays at Other, not Changed, while
    // the rate goes from 25 to 8.
    s.Save();
    EXPECT_EQ(CString("Other"), Stored("DriverId"));
    EXPECT_EQ(CString("8"), Stored("FrameRate"));

    FakeFactory factory;
    FakeSource source(&factory);
    source.own = {{"ok", "1"}, {"Port", "mine"}};
    // The source does have settings to give, so the missing key shows that it is the master that
    // prevents the write.
    SaveSourceSettings(&source);
    EXPECT_EQ(CString("(none)"), Stored("Fake"));

    // Connecting with the stored settings uses the master's map.
    EXPECT_TRUE(ConnectWithStoredSettings(&source));
    EXPECT_EQ(masterMap, source.connectedWith);
}

TEST_F(CameraLink, AProjectWithoutMasterStoresTheDriverAndItsSettings)
{
    MakeProject("Line", "");
    Open("Line");
    FakeFactory factory;
    FakeSource source(&factory);
    EXPECT_FALSE(ConnectWithStoredSettings(&source)); // nothing stored yet

    // The backslash and the semicolon in the path both have to survive the text form of the map.
    source.own = {{"ok", "1"}, {"Path", "C:\\frames;1"}};
    SaveSourceSettings(&source);
    ThermoSourceSettings map;
    ASSERT_TRUE(LoadSourceSettings("Fake", map));
    EXPECT_EQ(source.own, map);
    EXPECT_TRUE(ConnectWithStoredSettings(&source));

    // A source that gives no settings leaves the stored ones alone.
    FakeSource empty(&factory);
    // Here GetSettings returns 0. Storing its empty map all the same would wipe out the working
    // connection saved above.
    SaveSourceSettings(&empty);
    ASSERT_TRUE(LoadSourceSettings("Fake", map));
    EXPECT_EQ(source.own, map);

    // A stored text that does not read is no settings at all.
    ProjectManager::Instance().GetProjectSection("CameraLinkSettings")->WriteProfileString("Fake", "broken\\");
    // The text holds no key with a value and ends in a lone backslash. The answer is the same
    // false as for a driver that was never stored, and connecting fails with it.
    EXPECT_FALSE(LoadSourceSettings("Fake", map));
    EXPECT_FALSE(ConnectWithStoredSettings(&source));

    // A null factory is allowed and gives no source. A source that is created belongs to the
    // caller, hence the unique_ptr.
    EXPECT_EQ(nullptr, CreateSourceFromFactory(nullptr));
    std::unique_ptr<ThermoImageSource> created(CreateSourceFromFactory(&factory));
    ASSERT_NE(nullptr, created);
    EXPECT_EQ(&factory, created->GetFactory());
}

TEST_F(CameraLink, SupplyParametersComeFromTheStoredSettingsOnlyWithADriver)
{
    RealtimeSupplySettings parameters;
    // No project is open yet, so there is no driver id and the parameters are refused.
    EXPECT_FALSE(GetConfiguredSupplyParameters(parameters));
    MakeProject("Line", "DriverId=Fake\nFrameRateUnit=spf\nFrameRate=2\nProcessingFrameRate=8\nBufferLengthInFrames=9\n"
                        "FramesToAverage=3");
    Open("Line");
    // The address is merely something other than null; it is compared and not followed. The
    // function fills in the numbers and leaves it to its caller to make the source.
    parameters.source = reinterpret_cast<ThermoImageSource*>(&parameters); // any earlier value is cleared
    ASSERT_TRUE(GetConfiguredSupplyParameters(parameters));
    EXPECT_EQ(nullptr, parameters.source);
    EXPECT_EQ(2.0, parameters.FrameRate);
    EXPECT_EQ(e_FrameRateUnit_SecondsPerFrame, parameters.FrameRateUnit);
    EXPECT_EQ(8.0, parameters.ProcessingFrameRate);
    // The project stores FrameRateUnit alone, yet the processing side has seconds per frame as
    // well: it takes over the unit even though it has a rate of its own, 8 instead of 2.
    EXPECT_EQ(e_FrameRateUnit_SecondsPerFrame, parameters.ProcessingFrameRateUnit);
    EXPECT_EQ(9, parameters.BufferLengthInFrames);
    EXPECT_EQ(3, parameters.FramesToAverage);
}

TEST_F(CameraLink, AutoStartFailuresGoToTheSystemLogAsErrors)
{
    LogAutoStartFailure("Could not connect to the camera.");
    const std::string log = Log();
    // The search text begins with the " e: " that stands between an entry's time and its message,
    // so the entry's kind is checked along with its words.
    EXPECT_NE(std::string::npos, log.find(" e: Image acquisition auto-start failed. Error:\n'Could not connect to the "
                                          "camera.'"))
        << log;
}

namespace
{
using test::ScriptedClock;

// Adds what a connection through the plug-in needs. SetUp does not write the image, so the
// configured source refuses to connect until a test calls WriteImage; that is how the tests choose
// between a failing and an answering camera.
class ConnectCameraTest : public CameraLink
{
protected:
    void SetUp() override
    {
        CameraLink::SetUp();
        // The configuration is shared by the process. Clearing it before and after keeps a
        // reconnect period set by one test out of the others.
        AppConfig::Clear();
        RealtimeFactory::Instance().SetPluginFolder(RTL_PLUGIN_FOLDER);
    }
    void TearDown() override
    {
        AppConfig::Clear();
        CameraLink::TearDown();
    }
    // A project that connects the pattern source to the image path.
    void Configure(const std::string& path)
    {
        // The size has to agree with the 32 by 24 pixels that WriteImage puts into the file.
        const ThermoSourceSettings map{{"Path", path.c_str()}, {"Width", "32"}, {"Height", "24"}};
        MakeProject("Line", "DriverId=TestPattern\nTestPattern=" + std::string(WriteToString(map).GetString()) +
                                "\nFrameRate=10\nBufferLengthInFrames=5");
        Open("Line");
    }
    std::string ImagePath() const { return m_root.Path() + "/scene.lin"; }
    void WriteImage() const
    {
        // One value for all 32 * 24 = 768 pixels, as the tests need a readable image and do not
        // look at what it shows.
        std::vector<uint16_t> raw(32 * 24, 2000);
        test::ByteBuilder b;
        b.Raw(test::LinearImage(32, 24, raw));
        b.WriteFile(ImagePath());
    }
    // The seconds of the times of the log entries that hold the text.
    std::vector<int> SecondsOf(const std::string& text) const
    {
        std::vector<int> seconds;
        const std::string log = Log();
        // The two groups catch the minutes and seconds, so an entry at 10:02:05 gives 125. The
        // hour is left out, so the results can be compared only within the same hour.
        const std::regex entry(R"(\(\d{4}-\d\d-\d\d \d\d:(\d\d):(\d\d)\) e: )");
        // The text has to begin exactly where the entry's head ends; an entry that contains it
        // further on is not taken.
        for (auto it = std::sregex_iterator(log.begin(), log.end(), entry); it != std::sregex_iterator(); ++it)
            if (log.compare(static_cast<size_t>(it->position() + it->length()), text.size(), text) == 0)
                seconds.push_back(std::stoi((*it)[1]) * 60 + std::stoi((*it)[2]));
        return seconds;
    }
};

// The two texts tell the outcomes apart: this one stands for a project in which there was nothing
// to try, the next one for an attempt that was made and failed. Both run over two lines, just as
// the log has them.
const char kNotConfigured[] =
    "Image acquisition auto-start failed. Error:\n'Connection to a camera is not configured.'";
const char kNoConnection[] = "Image acquisition auto-start failed. Error:\n'Could not connect to the camera.'";
} // namespace

TEST_F(ConnectCameraTest, WithoutAConfiguredCameraNothingIsTried)
{
    // The rows fail one step later each time. "TestPattern=Path" stores a text that is no map,
    // while "NoSuchLink=Path=x" stores a readable one for which no factory exists.
    const struct
    {
        const char* name;
        std::string stored;
    } cases[] = {
        {"nothing stored", ""},
        {"no driver settings", "DriverId=TestPattern"},
        {"unreadable driver settings", "DriverId=TestPattern\nTestPattern=Path"},
        {"a driver no plug-in provides", "DriverId=NoSuchLink\nNoSuchLink=Path=x"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string name = "p" + std::to_string(++n);
        MakeProject(name, c.stored);
        Open(name);
        EXPECT_FALSE(ConnectCamera(true)) << c.name; // with retry too: there is nothing to retry
        // The log is not emptied between rows, so after row n it must hold n entries, one more for
        // each.
        EXPECT_EQ(n, Count(Log(), kNotConfigured)) << c.name;
    }
    EXPECT_EQ(0, Count(Log(), "Could not connect"));
    EXPECT_EQ(nullptr, WaitBox::GetCurrent());
}

TEST_F(ConnectCameraTest, ARefusingCameraWithoutRetryIsTriedOnce)
{
    Configure(ImagePath()); // the image is missing: the source refuses to connect
    // Replaces the tick count before the call. It starts at 0, so a wait inside ConnectCamera
    // would show in it.
    test::SettableClock clock;
    EXPECT_FALSE(ConnectCamera(false));
    EXPECT_EQ(1, Count(Log(), kNoConnection));
    EXPECT_EQ(0, Count(Log(), "not configured"));
    EXPECT_EQ(0u, clock.TickCount64()); // no wait before giving up
    EXPECT_EQ(nullptr, WaitBox::GetCurrent());
}

// With a period of 5000 ms the attempts fall at 0, 5000 and 10000 ms and the cancel at 10050,
// inside the third wait. With 2000 ms they fall at 0, 2000 and 4000 and the cancel at 4050. Either
// way three failures are logged.
TEST_F(ConnectCameraTest, RetriesFollowTheReconnectPeriodUntilCancelled)
{
    Configure(ImagePath());
    // The key absent, set, and set to a negative period that would wait for weeks.
    const struct
    {
        int stored; // 0: absent
        int expected;
    } periods[] = {{0, 5000}, {2000, 2000}, {-5, 5000}};
    for (const auto& p : periods)
    {
        SCOPED_TRACE(p.stored);
        // The log goes on through all the rounds, so its state is kept here to tell the old
        // entries from the new.
        const std::string before = Log();
        AppConfig::Clear();
        if (p.stored != 0)
            AppConfig::SetInt("Health", "CameraReconnectPeriodMs", p.stored);
        const int expected = p.expected;
        ScriptedClock clock;
        CString shown;
        // The user cancels during the third wait.
        clock.At(2 * expected + 50,
                 [&]
                 {
                     ASSERT_NE(nullptr, WaitBox::GetCurrent());
                     // The text is copied while the wait is on, because the box is gone by the
                     // time ConnectCamera returns.
                     shown = WaitBox::GetCurrent()->GetText();
                     WaitBox::GetCurrent()->Cancel();
                 });
        EXPECT_FALSE(ConnectCamera(true));
        EXPECT_EQ(CString("Establishing connection with the camera ..."), shown);
        // Attempts at once and a period apart; the cancel ends the wait at once, without an entry.
        std::vector<int> seconds = SecondsOf("Image acquisition auto-start failed. Error:\n'Could not connect");
        // Removes the entries of the earlier rounds from the front, as many as the log held before
        // this one. What remains are this round's attempts.
        seconds.erase(seconds.begin(), seconds.begin() + Count(before, kNoConnection));
        ASSERT_EQ(3u, seconds.size());
        EXPECT_EQ(expected / 1000, seconds[1] - seconds[0]);
        EXPECT_EQ(expected / 1000, seconds[2] - seconds[1]);
        // The cancel comes 50 ms into the last wait and the limit lies 150 ms after it, far less
        // than the rest of either period. A wait that ran to its end in spite of the cancel would
        // go past it.
        EXPECT_LT(clock.TickCount64(), static_cast<ULONGLONG>(2 * expected + 200));
        EXPECT_EQ(nullptr, WaitBox::GetCurrent());
    }
}

TEST(WaitBoxTest, CancelEndsTheWaitAndAZeroPeriodStillLetsTheUserCancel)
{
    test::SettableClock clock;
    // This test has no fixture to clear the configuration, so it does so itself at both ends.
    AppConfig::Clear();
    {
        // The inner block destroys the first box. The second part can then start with a new one
        // that nobody has cancelled.
        WaitBox box("Working ...");
        EXPECT_EQ(&box, WaitBox::GetCurrent());
        ASSERT_NE(nullptr, box.GetWindow());
        // The box's Cancel button cancels it.
        box.GetWindow()->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_TRUE(box.IsCancelled());
        WaitBeforeReconnect(box);
        EXPECT_EQ(0u, clock.TickCount64()); // a cancelled box waits no more
    }
    EXPECT_EQ(nullptr, WaitBox::GetCurrent());

    AppConfig::SetInt("Health", "CameraReconnectPeriodMs", 0);
    WaitBox box("Working ...");
    // A message waiting when the period is over is still dispatched: it is how the user cancels.
    box.GetWindow()->PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // The click above was only posted, so it lies in the queue and the box is not cancelled yet.
    // It becomes so only if the wait dispatches messages even with a period of 0; otherwise a user
    // could not stop the retries.
    WaitBeforeReconnect(box);
    EXPECT_TRUE(box.IsCancelled());
    AppConfig::Clear();
}

TEST_F(ConnectCameraTest, AnAnsweringCameraFeedsALiveSupplyThatTakesNewSettings)
{
    WriteImage();
    Configure(ImagePath());
    // Has to exist before the connection is made, because the new supply is given to a document
    // and does not stay without one.
    ThermoDoc doc;
    ASSERT_TRUE(ConnectCamera(true)); // the first attempt answers: no wait
    EXPECT_EQ(0, Count(Log(), "auto-start failed"));
    EXPECT_EQ(nullptr, WaitBox::GetCurrent());
    RealtimeSupply* supply = doc.GetRealtimeSupply();
    ASSERT_NE(nullptr, supply);
    EXPECT_TRUE(supply->IsAcquiring());
    EXPECT_TRUE(supply->IsLive());
    ASSERT_NE(nullptr, supply->GetImageSource());
    EXPECT_EQ(CString("TestPattern"), supply->GetImageSource()->GetFactory()->GetName());
    EXPECT_EQ(1, supply->GetImageSource()->IsConnected());
    EXPECT_EQ(10.0, supply->GetSettings().FrameRate);
    // The project stores one rate only, and the processing rate takes it over.
    EXPECT_EQ(10.0, supply->GetSettings().ProcessingFrameRate);
    EXPECT_EQ(5, supply->GetSettings().BufferLengthInFrames);

    // Stored settings reach the running supply on reload.
    CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetProjectSection("CameraLinkSettings");
    section->WriteProfileString("ProcessingFrameRate", "2");
    section->WriteProfileString("BufferLengthInFrames", "8");
    // Works on the supply in place: the object is the same as before and is still acquiring
    // afterwards.
    ReloadCameraLinkSettings(*supply);
    EXPECT_EQ(2.0, supply->GetSettings().ProcessingFrameRate);
    EXPECT_EQ(8, supply->GetSettings().BufferLengthInFrames);
    EXPECT_TRUE(supply->IsAcquiring());

    // Applied settings are stored only where they changed something.
    CameraLinkSettings wanted;
    // Takes over what is stored, which after the reload is also what the supply runs with.
    // Applying it unchanged therefore has nothing to do and returns false.
    wanted.Load();
    section->WriteProfileString("FrameRate", "99"); // stays unless the rates are written
    // 99 and 77 are marks written to the project without telling the supply. Had the next call
    // stored anything, they would have been replaced by 10 and 8.
    section->WriteProfileString("BufferLengthInFrames", "77");
    EXPECT_FALSE(ApplyAndStoreSettings(*supply, wanted));
    EXPECT_EQ(CString("99"), Stored("FrameRate"));
    EXPECT_EQ(CString("77"), Stored("BufferLengthInFrames"));
    wanted.FramesToAverage = 4;
    wanted.BufferLengthInFrames = 0; // no history length: ignored, not stored
    // A changed averaging is stored together with the rates, which is why FrameRate goes from the
    // mark 99 back to 10. The length of 0 is dropped on its own without holding up the rest: 77
    // stays in the project and the supply keeps its 8.
    EXPECT_TRUE(ApplyAndStoreSettings(*supply, wanted));
    EXPECT_EQ(CString("10"), Stored("FrameRate"));
    EXPECT_EQ(CString("4"), Stored("FramesToAverage"));
    EXPECT_EQ(CString("77"), Stored("BufferLengthInFrames"));
    EXPECT_EQ(8, supply->GetSettings().BufferLengthInFrames);
    wanted.BufferLengthInFrames = 12;
    // Now the length is usable, so it replaces the mark 77. The averaging set by the call before
    // stays as it is.
    EXPECT_TRUE(ApplyAndStoreSettings(*supply, wanted));
    EXPECT_EQ(CString("12"), Stored("BufferLengthInFrames"));
    EXPECT_EQ(4, supply->GetSettings().FramesToAverage);
    doc.SetRealtimeSupply(nullptr);
}

TEST_F(ConnectCameraTest, WithoutADocumentNoSupplyIsLeftRunning)
{
    WriteImage();
    Configure(ImagePath());
    // Makes sure of the premise. The image is there and the camera would answer, so a document
    // left alive by another test would receive the supply and the connection would succeed.
    ASSERT_EQ(nullptr, ThermoDoc::GetLastCreated());
    // The supply would have no owner: it is stopped with its source (the leak check sees any
    // left behind) and the connection does not count as made.
    EXPECT_FALSE(ConnectCamera(false));
}

// The image is missing in all the rows, so an attempt that is made must fail. Whether Run tried at
// all, and whether it tried with retry, can then be read from the log and the clock.
TEST_F(ConnectCameraTest, TheProgramsAutoStartConnectsTheCameraAsTheProjectSays)
{
    const struct
    {
        const char* name;
        const char* autoStart; // lines of the project file
        int notConfigured;     // entries
        int noConnection;
        bool waited; // retried after a failed attempt
    } cases[] = {
        {"nothing to start", "AutoStart\\StartImageAcquisition=0\nAutoStart\\StartProcessControlMode=0", 0, 0, false},
        {"acquisition by default, without retry", "", 0, 1, false},
        {"automation mode: retried until cancelled",
         "AutoStart\\StartImageAcquisition=0\nAutoStart\\StartProcessControlMode=1", 0, 1, true},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string name = "p" + std::to_string(++n);
        const ThermoSourceSettings map{{"Path", ImagePath().c_str()}};
        MakeProject(name, "DriverId=TestPattern\nTestPattern=" + std::string(WriteToString(map).GetString()));
        // MakeProject puts its keys under CameraLinkSettings, so the AutoStart lines are appended
        // to the file afterwards. The temporary stream closes at the end of the statement, before
        // Open reads the file.
        std::ofstream(Folder() + "/" + name + ".pproj", std::ios::app) << c.autoStart << "\n";
        Open(name);
        const std::string before = Log();
        ScriptedClock clock;
        // The cancel falls into the first wait, well before the default period of 5000 ms is over,
        // so the row with retry also logs a single failure. Without a wait the clock stays at 0
        // and the cancel is not reached.
        clock.At(50, [] { WaitBox::GetCurrent()->Cancel(); });
        RealtimeAutoStart::Instance().Run();
        const std::string log = Log().substr(before.size());
        EXPECT_EQ(c.notConfigured, Count(log, kNotConfigured));
        EXPECT_EQ(c.noConnection, Count(log, kNoConnection));
        // The clock moves only when something waits, so a time above 0 means that a retry was
        // under way.
        EXPECT_EQ(c.waited, clock.TickCount64() > 0);
    }
    EXPECT_TRUE(RealtimeAutoStart::Instance().HasRun());
}

namespace
{
// A factory of the test with its own name, making fake sources.
class NamedFactory : public FakeFactory
{
public:
    NamedFactory(const char* name, const char* display) : m_name(name), m_display(display) {}
    CString GetName() const override { return m_name; }
    CString GetDisplayName() const override { return m_display; }

private:
    CString m_name;
    CString m_display;
};

// A source whose name and last attempt the test sets.
class DescribedSource : public FakeSource
{
public:
    using FakeSource::FakeSource;
    // An empty text is answered with 0, as by a source that does not know the property, so a test
    // switches an answer off by emptying its string. The member empty is left unset and gives the
    // reference something to bind to for all the other properties.
    int GetInfo(e_ThermoImageSourceProperty id, VARIANT* answer) override
    {
        const CString& text = id == e_TISP_ConnectedName ? name : id == e_TISP_LastAttemptName ? attempt : empty;
        if (text.IsEmpty())
            return 0;
        answer->vt = VT_BSTR;
        answer->bstrVal = com::BstrFromString(text.GetString());
        return 1;
    }
    CString name, attempt, empty;
};

class CameraLinkSetup : public ConnectCameraTest
{
protected:
    void TearDown() override
    {
        // The factories are members of the fixture and were registered by address, so they have to
        // leave the list before they are destroyed. Tests that never added them come through here
        // too, so removing an unregistered factory has to be allowed.
        RealtimeFactory::Instance().RemoveSourceFactory(&m_multi);
        RealtimeFactory::Instance().RemoveSourceFactory(&m_zeta);
        ConnectCameraTest::TearDown();
    }
    void AddTestFactories()
    {
        // Zeta is added first, so the place of the camera group at the top of the dialog's list
        // cannot simply come from the order of adding.
        RealtimeFactory::Instance().AddSourceFactory(&m_zeta);
        RealtimeFactory::Instance().AddSourceFactory(&m_multi);
    }
    NamedFactory m_multi{"Multi", "Camera group"};
    NamedFactory m_zeta{"Zeta", "Zeta camera"};
};

class DescribedFactory : public FakeFactory
{
public:
    CString GetName() const override { return "Described"; }
    ThermoImageSource* CreateSource() override
    {
        last = new DescribedSource(this);
        return last;
    }
    // Lets the test reach the source the dialog is using. The dialog holds that source, so the
    // pointer is good only as long as the dialog keeps it.
    DescribedSource* last = nullptr;
};

CString ItemText(CWnd& dialog, int id)
{
    CString text;
    dialog.GetDlgItemText(id, text);
    return text;
}
} // namespace

TEST_F(CameraLinkSetup, WithoutDriversTheDialogEndsWithAMessage)
{
    // The temporary root contains no plug-ins, so no driver is found there.
    RealtimeFactory::Instance().SetPluginFolder(CString(m_root.Path().c_str()));
    // Has to be in place before DoModal: it answers the modal windows in the order given, where a
    // user would otherwise have to.
    test::ModalScript script;
    script.MessageBox(IDOK);
    CameraLinkSetupDialog dialog(nullptr);
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_EQ(CString("No frame sources!"), script.Requests()[0].text);
}

TEST_F(CameraLinkSetup, TheCameraGroupStandsFirstAndAnUnknownDriverSelectsTheFirstEntry)
{
    AddTestFactories();
    MakeProject("Line", "DriverId=Gone\nFrameRate=25");
    Open("Line");
    test::ModalScript script;
    // The checks run inside DoModal, while the dialog's window exists, and the script then closes
    // it with the given result.
    script.Dialog(
        IDCANCEL,
        [&](CWnd& window)
        {
            auto& dialog = dynamic_cast<CameraLinkSetupDialog&>(window);
            CSeparatorComboBox& list = dialog.GetDriverList();
            ASSERT_GE(list.GetCount(), 3); // the plug-ins found, then the test's two
            CString first;
            list.GetLBText(0, first);
            EXPECT_EQ(CString("\tCamera group"), first);
            EXPECT_TRUE(list.HasSeparatorAfter(0));
            EXPECT_FALSE(list.HasSeparatorAfter(1));
            // No driver is called Gone, so the selection falls back to the first entry, and the
            // source is made by that entry's factory.
            EXPECT_EQ(0, list.GetCurSel());
            ASSERT_NE(nullptr, dialog.GetSource());
            EXPECT_EQ(&m_multi, dialog.GetSource()->GetFactory());
            // Compared as a number, so it does not matter whether the field shows 25 or 25.0.
            EXPECT_DOUBLE_EQ(25.0, std::atof(ItemText(dialog, CameraLinkSetupDialog::IDC_FRAME_RATE).GetString()));
            EXPECT_EQ(CString("Not connected to a camera."), ItemText(dialog, CameraLinkSetupDialog::kStatus));
            EXPECT_TRUE(dialog.GetDlgItem(CameraLinkSetupDialog::kDrivers)->IsWindowEnabled());
            EXPECT_TRUE(test::SaveGalleryWindow(dialog, "korvalis-acquisition-setup.png"));
        });
    CameraLinkSetupDialog dialog(nullptr);
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
}

TEST_F(CameraLinkSetup, StatusTellsTheConnectionState)
{
    DescribedFactory described;
    RealtimeFactory::Instance().AddSourceFactory(&described);
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd& window)
                  {
                      auto& dialog = dynamic_cast<CameraLinkSetupDialog&>(window);
                      CSeparatorComboBox& list = dialog.GetDriverList();
                      // The entries carry their factory's address as item data, which finds the
                      // driver wherever the list has put it.
                      for (int i = 0; i < list.GetCount(); ++i)
                          if (list.GetItemData(i) == reinterpret_cast<DWORD_PTR>(&described))
                              list.SetCurSel(i);
                      // Selecting an entry by code sends no CBN_SELCHANGE, so the message is sent
                      // by hand. Without it the dialog would keep the source of the driver
                      // selected before.
                      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CameraLinkSetupDialog::kDrivers, CBN_SELCHANGE), 0);
                      DescribedSource* source = described.last;
                      ASSERT_NE(nullptr, source);
                      ASSERT_EQ(static_cast<ThermoImageSource*>(source), dialog.GetSource());
                      // While not connected, the name of the last attempt decides between the
                      // plain text and FAILED; once connected, the camera's name decides whether
                      // the text says more than "Connected." The button's text depends on the
                      // connection alone.
                      const struct
                      {
                          bool connect;
                          const char* name;
                          const char* attempt;
                          const char* status;
                          const char* button;
                      } cases[] = {
                          {false, "", "", "Not connected to a camera.", "Connect ..."},
                          {false, "", "COM3", "FAILED: COM3", "Connect ..."},
                          {true, "", "", "Connected.", "Reconnect ..."},
                          {true, "Cam1", "", "Connected to: Cam1", "Reconnect ..."},
                      };
                      for (const auto& c : cases)
                      {
                          source->name = c.name;
                          source->attempt = c.attempt;
                          source->Connect({{"ok", c.connect ? "1" : "0"}}, 0);
                          // The dialog is not told that the source was changed behind it, so it
                          // has to be asked to read the state again.
                          dialog.RefreshConnectionStatus();
                          EXPECT_EQ(CString(c.status), ItemText(dialog, CameraLinkSetupDialog::kStatus));
                          EXPECT_EQ(CString(c.button), ItemText(dialog, CameraLinkSetupDialog::kConnect));
                          // Without a master project the user sees the state and can connect.
                          for (int id : {static_cast<int>(CameraLinkSetupDialog::kStatus),
                                         static_cast<int>(CameraLinkSetupDialog::kConnect)})
                              EXPECT_TRUE(dialog.GetDlgItem(id)->GetStyle() & WS_VISIBLE) << id << " " << c.status;
                      }
                  });
    {
        // The inner block ends the dialog, and with it the use of a source that points back to
        // described, before that factory is taken out of the list.
        CameraLinkSetupDialog dialog(nullptr);
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
    }
    RealtimeFactory::Instance().RemoveSourceFactory(&described);
}

TEST_F(CameraLinkSetup, WithAMasterProjectTheCameraCannotBeChanged)
{
    AddTestFactories();
    // The master names a driver without storing settings for it, which is enough to decide the
    // choice in the dialog.
    MakeProject("Plant", "DriverId=Zeta");
    MakeProject("Line", "FrameRate=25", "Plant");
    Open("Line");
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd& window)
                  {
                      auto& dialog = dynamic_cast<CameraLinkSetupDialog&>(window);
                      for (int id : {static_cast<int>(CameraLinkSetupDialog::kDrivers),
                                     static_cast<int>(CameraLinkSetupDialog::kConnect)})
                          EXPECT_FALSE(dialog.GetDlgItem(id)->IsWindowEnabled()) << id;
                      CWnd* note = dialog.GetDlgItem(CameraLinkSetupDialog::kMasterNote);
                      EXPECT_TRUE(note->GetStyle() & WS_VISIBLE);
                      EXPECT_EQ(CString("Camera connection settings are configured in the master project."),
                                ItemText(dialog, CameraLinkSetupDialog::kMasterNote));
                      // Line names no driver itself, and an unknown one would select the camera
                      // group, so Zeta can only have come from the master.
                      EXPECT_EQ(&m_zeta, dialog.GetSource()->GetFactory());
                  });
    CameraLinkSetupDialog dialog(nullptr);
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
}

// One dialog goes through two rounds. The first OK stores the settings, fails to connect and
// brings up a message box; the script's second dialog step then meets the same dialog, still open,
// and its OK succeeds.
TEST_F(CameraLinkSetup, OkStoresTheSettingsAndConnectsLiveOrStaysOpen)
{
    Configure(ImagePath()); // the image is missing: the stored settings do not connect yet
    ThermoDoc doc;
    // Sets two bits so that the check at the end can tell them apart: connecting has to clear 2
    // and leave 8 alone.
    SystemLog::Instance().SetStateBits(2 | 8);
    test::ModalScript script;
    // Without a connected camera the supply refuses: its text is shown and the dialog stays.
    script
        .Dialog(IDOK,
                [&](CWnd& window)
                {
                    auto& dialog = dynamic_cast<CameraLinkSetupDialog&>(window);
                    ASSERT_NE(nullptr, dialog.GetSource());
                    EXPECT_EQ(0, dialog.GetSource()->IsConnected());
                    // Differs from the 10 that Configure stored, so the later check can tell that
                    // the first OK wrote it.
                    dialog.SetDlgItemText(CameraLinkSetupDialog::IDC_FRAME_RATE, "5");
                })
        .MessageBox(IDOK)
        .Dialog(IDOK,
                [&](CWnd& window)
                {
                    EXPECT_EQ(CString("5"), Stored("FrameRate")) << "stored before connecting";
                    auto& dialog = dynamic_cast<CameraLinkSetupDialog&>(window);
                    // The image appears only between the two rounds, so the very settings that
                    // could not connect before do so now.
                    WriteImage();
                    ASSERT_TRUE(ConnectWithStoredSettings(dialog.GetSource()));
                });
    CameraLinkSetupDialog dialog(nullptr);
    EXPECT_EQ(IDOK, dialog.DoModal());
    // The source has passed to the supply, which holds it from here on; the dialog must not keep
    // it as well.
    EXPECT_EQ(nullptr, dialog.GetSource());
    ASSERT_GE(script.Requests().size(), 2u);
    // Request 0 is the dialog itself, so the message box is number 1.
    EXPECT_EQ(CString("Connection to the camera is not setup, press 'Connect' button."), script.Requests()[1].text);
    EXPECT_EQ(8u, SystemLog::Instance().GetStateMask());
    RealtimeSupply* supply = doc.GetRealtimeSupply();
    ASSERT_NE(nullptr, supply);
    EXPECT_TRUE(supply->IsAcquiring());
    EXPECT_EQ(CString("TestPattern"), supply->GetImageSource()->GetFactory()->GetName());
    EXPECT_EQ(5.0, supply->GetSettings().FrameRate);
    doc.SetRealtimeSupply(nullptr);
    // The log and its bits outlive the test, so all of them are cleared for the next one.
    SystemLog::Instance().ClearStateBits(~0u);
}
