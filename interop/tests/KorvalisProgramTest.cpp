// The automation client against the analysis program itself: the first activation starts the
// built program, which serves the client from its main thread and ends with the last reference
// once the client hid it. One program start serves every check, to keep the run short.
#include "InteropTestSupport.h"

#include "korvalis_interop/KorvalisApplication.h"
#include "korvalis_interop/KorvalisSequence.h"

#include "com/Activation.h"
#include "com/ComBSTR.h"
#include "com/ComPtr.h"
#include "com/ComVariant.h"
#include "com/Remote.h"
#include "com/SafeArray.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/tests/support/GradientThermogram.h"
#include "skandor_logic/ComReportDataProvider.h"
#include "skandor_logic/ReportClipartScheme.h"
#include "skandor_logic/ReportFieldScheme.h"
#include "testsupport/TempRoot.h"
#include "win/Error.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

using namespace quarnet;
using Korvalis::IApplication;
using Korvalis::IFrameWork;
using Korvalis::ISequence;

namespace
{
// Writes one text value and makes the key first where it is missing. An empty name addresses the
// key's default value, which is where COM looks for a class id or a server path.
bool SetString(HKEY root, const std::string& path, const char* name, const std::string& value)
{
    HKEY key = nullptr;
    if (RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The stored size counts the terminating null, as REG_SZ data should.
    const LONG rc = RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// Failures come back as marker texts rather than an error code, so a failed comparison in a test
// prints whether the key or the value was missing.
std::string GetString(HKEY root, const std::string& path, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<no key>";
    char buffer[1024] = {};
    // One byte of the zeroed buffer is held back, so the text ends in a null even when the stored
    // data has none. A value longer than 1023 bytes fails the query and reads as "<no value>".
    DWORD type = 0, size = sizeof(buffer) - 1;
    const LONG rc = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::string(buffer) : "<no value>";
}

// The program as the class's server, in this test's root (what its installation writes).
bool RegisterProgram()
{
    const std::string clsid = "{3F1C8E60-6B2D-4E4B-9C07-5A8D2E1F0A01}";
    return SetString(HKEY_CLASSES_ROOT, "Korvalis.Application\\CLSID", "", clsid) &&
           SetString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\LocalServer32", "", KORVALIS_PROGRAM);
}

// The program as the report data provider's server, reached by the provider's ProgID.
bool RegisterReportDataProvider()
{
    const std::string clsid = "{CBDB87BD-5E2C-4F64-99FE-60B1225B28C2}";
    return SetString(HKEY_CLASSES_ROOT, "Korvalis.ReportDataProvider\\CLSID", "", clsid) &&
           SetString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\LocalServer32", "", KORVALIS_PROGRAM);
}

// Environment of the started program: no display, a home of the test's own.
class ProgramEnvironment
{
public:
    // Has to exist before the first activation, because a process takes its environment over when
    // it starts; later changes here would not reach it.
    explicit ProgramEnvironment(const std::string& root)
    {
        Set("QT_QPA_PLATFORM", "offscreen");
        Set("HOME", root + "/home");
        Set("XDG_CONFIG_HOME", root + "/home/.config");
        std::filesystem::create_directories(root + "/home/.config");
    }
    ~ProgramEnvironment()
    {
        // A variable that was not set before is removed again rather than left behind empty, since
        // programs may tell the two apart.
        for (auto& [name, value] : m_old)
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
    }

private:
    void Set(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        // The old value is copied before setenv runs, which may invalidate the pointer getenv
        // returned. Setting one name twice would record the first override as the old value, so
        // each name is set once.
        m_old[name] = {old != nullptr, old ? old : ""};
        setenv(name, value.c_str(), 1);
    }
    // For each name, whether it was set before and, if so, its value.
    std::map<std::string, std::pair<bool, std::string>> m_old;
};

// Ended: no such process, or one that ended and waits for its parent to collect it.
bool Ended(pid_t pid)
{
    // A process that has ended but was not collected still has its /proc entry, so the state
    // letter has to be read as well; the existence of the pid alone would keep the wait going.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return true;
    // The command name stands in parentheses and may itself hold spaces or a ')', so the last one
    // is searched. In "4711 (korvalis) S 1" it is at index 14 and the state letter at 16.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && (text[close + 2] == 'Z' || text[close + 2] == 'X');
}

// Polls every 10 ms, so 30 seconds make 3000 looks. A process still alive after that is killed,
// which keeps a failed test from leaving it running, and the answer is false.
bool Gone(pid_t pid, int seconds)
{
    for (int i = 0; i < seconds * 100; ++i)
    {
        if (Ended(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    return false;
}
} // namespace

TEST(KorvalisProgram, AClientStartsItOpensImagesSavesTheCollectionAndItsLastReleaseEndsIt)
{
    // Declared before the environment and the COM objects, so it is destroyed after them.
    test::ScopedQuarnetRoot root;
    ProgramEnvironment environment(root.Path());
    ASSERT_TRUE(RegisterProgram());
    const std::string folder = root.Path() + "/roof";
    std::filesystem::create_directories(folder);
    RegisterBuiltinTypes();
    ASSERT_TRUE(test::WriteGradientThermogram(folder + "/a.irsu", 32, 24));
    ASSERT_TRUE(test::WriteGradientThermogram(folder + "/b.irsu", 32, 24));
    ASSERT_EQ(CoInitialize(nullptr), S_OK);

    // Kept outside the block below, because the process is looked up after all references to it
    // are gone.
    pid_t pid = 0;
    {
        CRefcountPtr<KorvalisApplication> app;
        KorvalisApplication::CreateInstance(app);
        ASSERT_TRUE(app);
        // The window handle carries the id of the process that owns it, which spares the interface
        // a member for it.
        pid = static_cast<pid_t>(com::ProcessOfWindow(app->GetMainWnd()));
        ASSERT_NE(pid, ::getpid()) << "the program runs in a process of its own";
        EXPECT_EQ(app->IsVisible(), 0) << "a program started by a client stays hidden";

        // Every activation reaches the same running program.
        CComPtr<IApplication> again;
        // From here the raw interfaces are used beside the wrapper classes, so both ways into the
        // program are covered.
        ASSERT_EQ(again.CoCreateInstance(Korvalis::CLSID_Application, nullptr, CLSCTX_LOCAL_SERVER), S_OK);
        CComPtr<ISequence> sequence;
        ASSERT_EQ(again->get_Sequence(&sequence), S_OK);
        CComPtr<IFrameWork> frameWork;
        ASSERT_EQ(again->get_ActiveFrameWork(&frameWork), S_OK);

        // A single text is no list of paths.
        EXPECT_EQ(sequence->OpenFrames(CComVariant(CComBSTR("/roof/a.irsu"))), E_INVALIDARG);

        CRefcountPtr<KorvalisSequence> images;
        app->GetSequence(images);
        // The first entry carries a note after a line break; the path read back further down must
        // end before it.
        images->OpenImages({CString((folder + "/a.irsu\nnorth wall").c_str()), CString((folder + "/b.irsu").c_str())});
        int length = 0;
        // Waits up to about 20 seconds (2000 times 10 ms) for both images to be counted, and stops
        // at once if a call fails.
        for (int i = 0; i < 2000 && length != 2; ++i)
        {
            ASSERT_EQ(sequence->get_Length(&length), S_OK);
            if (length != 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(length, 2);
        CComBSTR path;
        ASSERT_EQ(frameWork->get_Path(&path), S_OK);
        EXPECT_EQ(std::string(com::StringFromBstr(path).GetString()), folder + "/a.irsu") << "the note is no part";

        // Report tags of the image on show, answered across the process boundary.
        const auto tag = [&frameWork](const char* text)
        {
            CComBSTR answer;
            // EXPECT and not ASSERT: the fatal form returns without a value, which a lambda
            // returning a string does not allow.
            EXPECT_EQ(frameWork->ReplaceTag(CComBSTR(text), &answer), S_OK) << text;
            return std::string(com::StringFromBstr(answer).GetString());
        };
        // The date itself is not known here, so this answer is only checked for being replaced and
        // then serves as the reference for the next spelling.
        const std::string date = tag("%image_date%");
        EXPECT_NE(date, "%image_date%");
        EXPECT_FALSE(date.empty());
        // Neither case nor blanks inside the percent signs matter.
        EXPECT_EQ(tag("% IMAGE_DATE %"), date);
        // Without both percent signs a text is no tag and comes back unchanged.
        EXPECT_EQ(tag("IMAGE_DATE"), "IMAGE_DATE");
        EXPECT_EQ(tag("%IMAGE_DATE"), "%IMAGE_DATE");
        EXPECT_EQ(tag("%IMAGE_FILENAME%"), "a.irsu");
        EXPECT_EQ(tag("%NOTE%"), "");
        EXPECT_EQ(tag("%SPOT VALUE SP1%"), "%SPOT VALUE SP1%") << "the image has no spot";
        EXPECT_EQ(tag("%AREA MEAN AR1%"), "%AREA MEAN AR1%");

        const std::string collection = folder + "/inspection.clt";
        EXPECT_EQ(frameWork->SaveCollection(CComBSTR(collection.c_str())), S_OK);
        EXPECT_TRUE(std::filesystem::is_regular_file(collection));

        // Hidden again, the program ends when its clients let go; until then the sequence alone
        // keeps the object and the program.
        app->SetVisible(0);
        // Everything but the sequence is let go, in the open block, so the last reference falls
        // when the block closes.
        app = nullptr;
        images = nullptr;
        again.Release();
        frameWork.Release();
        // Gives a program that would end too early the time to do so; the call after it would then
        // fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(sequence->get_Length(&length), S_OK);
        EXPECT_EQ(length, 2);
    }
    EXPECT_TRUE(Gone(pid, 30)) << "the program did not end with its last reference";
    // Read once the process is gone. One entry holds the folder and then the file names, separated
    // by semicolons.
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, "Software\\Vantrel\\Korvalis\\Recent File List", "File1"),
              folder + ";a.irsu;b.irsu");
    CoUninitialize();
}

// The test process is no COM client here; it only starts one and watches the program that one
// leaves behind.
TEST(KorvalisProgram, AClientThatVanishesWithoutLettingGoStillLetsTheHiddenProgramEnd)
{
    test::ScopedQuarnetRoot root;
    ProgramEnvironment environment(root.Path());
    ASSERT_TRUE(RegisterProgram());
    FILE* client = ::popen(VANISHING_CLIENT, "r");
    ASSERT_NE(client, nullptr);
    unsigned pid = 0;
    // Reads the number before pclose, which closes the stream and waits for the client to exit.
    // The result is asserted afterwards, so a failure cannot skip the closing.
    const int read = std::fscanf(client, "%u", &pid);
    ::pclose(client);
    ASSERT_EQ(read, 1);
    // The client prints 0 when it caught an exception. That must stop the test, because
    // /proc/0/stat does not exist and Gone would take the missing entry for success.
    ASSERT_NE(pid, 0u) << "the client could not start the program";
    EXPECT_TRUE(Gone(static_cast<pid_t>(pid), 30)) << "the references of the vanished client were not released";
}

TEST(KorvalisProgram, TheReportDataProvidersProgIdStartsTheProgramWhichAnswersForIt)
{
    test::ScopedQuarnetRoot root;
    ProgramEnvironment environment(root.Path());
    ASSERT_TRUE(RegisterReportDataProvider());
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    CLSID clsid{};
    // The class id comes from the registry entry just written, so the lookup by name is part of
    // the check.
    ASSERT_EQ(CLSIDFromProgID(u"Korvalis.ReportDataProvider", &clsid), S_OK);
    {
        CComPtr<IComReportDataProvider> provider;
        ASSERT_EQ(provider.CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER), S_OK);
        CComBSTR text;
        ASSERT_EQ(provider->get_ClientId(&text), S_OK);
        EXPECT_EQ(std::string(com::StringFromBstr(text).GetString()), "Korvalis.ReportDataProvider");
        // Frees the previous answer, since the next call writes a new string over the pointer.
        text.Empty();
        ASSERT_EQ(provider->get_DisplayName(&text), S_OK);
        EXPECT_EQ(std::string(com::StringFromBstr(text).GetString()), "Korvalis (64 bit)");
        text.Empty();
        ASSERT_EQ(provider->GetClipartScheme(&text), S_OK);
        CReportClipartScheme cliparts;
        ASSERT_TRUE(cliparts.FromText(com::StringFromBstr(text)));
        // Fatal on a wrong count, because the next line indexes the third entry.
        ASSERT_EQ(cliparts.GetCliparts().size(), 11u);
        EXPECT_EQ(cliparts.GetCliparts()[2]->GetId(), "Infrared");
        text.Empty();
        ASSERT_EQ(provider->GetGlobalFieldScheme(&text), S_OK);
        CReportFieldScheme scheme;
        ASSERT_TRUE(scheme.FromText(com::StringFromBstr(text)));
        EXPECT_EQ(scheme.GetGroups().size(), 8u);
        // Compares the order of the fields as well as their names.
        EXPECT_EQ(scheme.GetAnalysisInfoFields(), (std::vector<CString>{"SPT_VAL", "LN_MAX", "AR_MAX", "CNX_DIF"}));
    }
    CoUninitialize();
}
