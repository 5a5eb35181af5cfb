// The automation client of the analysis program against a server that stands for it.
#include "InteropTestSupport.h"

#include "korvalis_interop/KorvalisApplication.h"
#include "korvalis_interop/KorvalisSequence.h"

#include "basalt/ExtentionModule.h"
#include "com/Activation.h"
#include "com/ComUtil.h"
#include "com/Remote.h"
#include "win/Exception.h"
#include "win/Module.h"

#include <gtest/gtest.h>

using quarnet::CRefcountPtr;
using quarnet::KorvalisApplication;
using quarnet::KorvalisSequence;
using quarnet::test::ServerLog;

namespace
{
// m_server stays 0 in the tests that never call Start, and TearDown then has no process to wait
// for.
class KorvalisInterop : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
    void TearDown() override
    {
        if (m_server)
        {
            EXPECT_TRUE(quarnet::test::WaitForProcessEnd(m_server)) << "the server did not end";
        }
        CoUninitialize();
    }

    // Registers and starts the server; the log so far goes to log.
    void Start(CRefcountPtr<KorvalisApplication>& app, CRefcountPtr<KorvalisSequence>& sequence)
    {
        // Registration comes first, because the creation looks the program up by its ProgID. The
        // process id is read last, once the server is running.
        ASSERT_TRUE(quarnet::test::RegisterTestServer("interop_test_korvalis"));
        KorvalisApplication::CreateInstance(app);
        ASSERT_TRUE(app);
        app->GetSequence(sequence);
        ASSERT_TRUE(sequence);
        ServerLog(u"Korvalis.Application", &m_server);
    }

    pid_t m_server = 0;
};

HRESULT g_seen = S_OK;
// Stands in for the default handler of COM errors. Like that one it must not return, since the
// failed call would otherwise carry on as if it had succeeded; so it notes the code and throws.
void Recording(HRESULT hr, IErrorInfo* info)
{
    g_seen = hr;
    throw _com_error(hr, info);
}
} // namespace

TEST_F(KorvalisInterop, OpenImagesSendsOneArrayOfTextsFromLowerBoundZero)
{
    CRefcountPtr<KorvalisApplication> app;
    CRefcountPtr<KorvalisSequence> sequence;
    Start(app, sequence);

    // The bytes C3 84 are one character in UTF-8. Finding them unchanged in the log shows that the
    // path survives the way to UTF-16 and back.
    sequence->OpenImages({"/data/a.irx", "/data/b \xC3\x84.irx"});
    EXPECT_EQ(ServerLog(u"Korvalis.Application"),
              "OpenFrames vt=2008 dims=1 lb=0 n=2 /data/a.irx|/data/b \xC3\x84.irx;");

    // An empty list is refused before anything is sent.
    try
    {
        sequence->OpenImages({});
        ADD_FAILURE() << "no exception";
    }
    catch (COleException* e)
    {
        // An empty list raises the framework's exception, thrown by pointer, while the bad path
        // below raises _com_error. A caller of OpenImages has to be ready for both.
        EXPECT_EQ(e->m_sc, E_INVALIDARG);
        e->Delete();
    }
    // So is a path that is not text of the system code page.
    try
    {
        // The first path is good on purpose: one bad path stops the whole list, and no shorter
        // array is sent.
        sequence->OpenImages({"/data/ok.irx", CString("/data/\xFF\xFE.irx")});
        ADD_FAILURE() << "no exception";
    }
    catch (const _com_error& e)
    {
        EXPECT_EQ(e.Error(), E_INVALIDARG);
    }
    // C3 opens a character of two bytes, but the second is missing.
    EXPECT_THROW(sequence->OpenSequenceFile(CString("\xC3")), _com_error);
    // The same log as after the first call, so none of the three refused calls arrived.
    EXPECT_EQ(ServerLog(u"Korvalis.Application"),
              "OpenFrames vt=2008 dims=1 lb=0 n=2 /data/a.irx|/data/b \xC3\x84.irx;");

    // The text is split because a hex escape takes every hex digit that follows: unsplit, the C
    // would be read as part of the number after \x.
    sequence->OpenSequenceFile("/data/run \xC2\xB0"
                               "C.seq");
    sequence->CloseAll();
    // Searches instead of comparing, as the log still begins with the OpenFrames entry.
    EXPECT_NE(ServerLog(u"Korvalis.Application")
                  .find("OpenSequence /data/run \xC2\xB0"
                        "C.seq;Clear;"),
              std::string::npos);
}

TEST_F(KorvalisInterop, ApplicationAnswersAndShowsItselfInFront)
{
    CRefcountPtr<KorvalisApplication> app;
    CRefcountPtr<KorvalisSequence> sequence;
    Start(app, sequence);

    EXPECT_STREQ(app->GetDisplayName(), "Korvalis \xC3\x84rztlich");
    EXPECT_STREQ(app->GetApplicationDirectory(), "/opt/korvalis");
    int major = 0;
    int minor = 0;
    int build = 0;
    app->GetVersion(&major, &minor, &build);
    // Packs the three numbers into one comparison: 7, 5 and 237, for example, give 70000 + 5000 +
    // 237 = 75237.
    EXPECT_EQ(major * 10000 + minor * 1000 + build, 75237);

    // Hiding does not ask for the window.
    app->SetVisible(0);
    EXPECT_EQ(app->IsVisible(), 0);
    EXPECT_EQ(ServerLog(u"Korvalis.Application"), "Visible 0;");
    // Showing restores the minimised window and brings it to the front, in the program's own
    // process.
    app->SetVisible(1);
    EXPECT_EQ(app->IsVisible(), 1);
    // The order matters: the program is made visible before its window is fetched, restored and
    // put in front.
    EXPECT_EQ(ServerLog(u"Korvalis.Application"), "Visible 0;Visible -1;MainWnd;Show 9;Foreground;");
    app->SetVisible(1);
    // The second time there is no "Show 9", because the window is no longer minimised; it is only
    // brought to the front.
    EXPECT_EQ(ServerLog(u"Korvalis.Application"),
              "Visible 0;Visible -1;MainWnd;Show 9;Foreground;Visible -1;MainWnd;Foreground;");
    // The handle names a window of the server's process, not one of the test.
    EXPECT_EQ(quarnet::com::ProcessOfWindow(app->GetMainWnd()), static_cast<DWORD>(m_server));
}

TEST_F(KorvalisInterop, FailuresThrowComErrorsThroughTheHandler)
{
    CRefcountPtr<KorvalisApplication> app;
    CRefcountPtr<KorvalisSequence> sequence;
    Start(app, sequence);

    // The handler is set for the whole process, so it is installed only after the start and taken
    // out again at the end.
    _set_com_error_handler(&Recording);
    try
    {
        sequence->OpenSequenceFile("fail");
        ADD_FAILURE() << "no exception";
    }
    catch (const _com_error& e)
    {
        EXPECT_EQ(e.Error(), E_FAIL);
        // The text comes from the server and shows that the error details cross the process
        // boundary along with the code.
        EXPECT_STREQ(static_cast<const char*>(e.Description()), "The sequence cannot be opened.");
    }
    EXPECT_EQ(g_seen, E_FAIL);

    // Building the wrapper on null succeeds; the error appears with the first call.
    KorvalisSequence empty(nullptr);
    try
    {
        empty.CloseAll();
        ADD_FAILURE() << "no exception";
    }
    catch (const _com_error& e)
    {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
    _set_com_error_handler(nullptr);
}

TEST_F(KorvalisInterop, InstallationTestIsMadeOncePerProcess)
{
    // Asked before the registration, so that 0 is the answer that gets stored. This needs a
    // process in which nobody has asked before.
    EXPECT_EQ(KorvalisApplication::IsInstalled(), 0);
    CRefcountPtr<KorvalisApplication> app;
    // Without a registration there is no class to create, and the failure arrives as an exception,
    // not as a null pointer.
    EXPECT_THROW(KorvalisApplication::CreateInstance(app), _com_error);
    ASSERT_TRUE(quarnet::test::RegisterTestServer("interop_test_korvalis"));
    EXPECT_EQ(KorvalisApplication::IsInstalled(), 0); // the first answer stays
}

TEST_F(KorvalisInterop, InstalledWhenRegistered)
{
    ASSERT_TRUE(quarnet::test::RegisterTestServer("interop_test_korvalis"));
    // The opposite case: the first question comes after the registration, so 1 is stored. It needs
    // a process of its own for the same reason.
    EXPECT_EQ(KorvalisApplication::IsInstalled(), 1);
}

TEST(KorvalisInteropModule, RegistersAsExtensionModule)
{
    quarnet::CExtentionModule* module = quarnet::CExtentionModule::Find("korvalis_interop.dll");
    ASSERT_NE(module, nullptr);
    // IsInstalled is static, so its address is an ordinary function pointer that can be cast and
    // looked up.
    EXPECT_EQ(module->GetInstanceHandle(),
              quarnet::win::ModuleOfAddress(reinterpret_cast<const void*>(&KorvalisApplication::IsInstalled)));
}
