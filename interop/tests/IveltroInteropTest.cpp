// The client of the outside stitching application against a server that stands for it.
#include "InteropTestSupport.h"

#include "iveltro_interop/ApplicationIVeltro.h"

#include "basalt/ExtentionModule.h"
#include "com/Activation.h"
#include "com/ComUtil.h"
#include "com/Remote.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

using quarnet::ApplicationIVeltro;
using quarnet::CRefcountPtr;
using quarnet::test::ServerLog;

namespace
{
// Each test starts the server through Start, and TearDown waits for its end. The client objects
// are local to the test bodies, so they are already released by then.
class IveltroInterop : public ::testing::Test
{
protected:
    // Exactly S_OK: S_FALSE would mean that COM was still initialised on this thread from before.
    void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
    void TearDown() override
    {
        if (m_server)
        {
            EXPECT_TRUE(quarnet::test::WaitForProcessEnd(m_server)) << "the server did not end";
        }
        CoUninitialize();
    }
    // A failed ASSERT leaves only this function, not the test that called it.
    void Start(CRefcountPtr<ApplicationIVeltro>& app)
    {
        ASSERT_TRUE(quarnet::test::RegisterTestServer("interop_test_iveltro"));
        EXPECT_EQ(ApplicationIVeltro::IsInstalled(), 1);
        ApplicationIVeltro::CreateInstance(app);
        ASSERT_TRUE(app);
        // Called for the process id alone; the log is not used.
        ServerLog(u"iVeltro.Application", &m_server);
    }
    pid_t m_server = 0;
};
} // namespace

TEST_F(IveltroInterop, OpenSendsOneArrayAndEmptyListThrowsBeforeAnyCall)
{
    CRefcountPtr<ApplicationIVeltro> app;
    Start(app);
    try
    {
        app->Open({});
        ADD_FAILURE() << "no exception";
    }
    catch (COleException* e)
    {
        // The framework throws this exception by pointer, so the handler has to delete it.
        EXPECT_EQ(e->m_sc, E_INVALIDARG);
        e->Delete();
    }
    // The empty log proves that the refused call never reached the server.
    EXPECT_EQ(ServerLog(u"iVeltro.Application"), "");
    app->Open({"/pano/1.jpg", "/pano/2.jpg", "/pano/3.jpg"});
    app->SetResultPath("/pano/result.jpg");
    app->SetResultFolderPath("/pano/out");
    EXPECT_EQ(ServerLog(u"iVeltro.Application"),
              "Open vt=2008 lb=0 n=3 /pano/1.jpg|/pano/2.jpg|/pano/3.jpg;ResultPath /pano/result.jpg;"
              "ResultFolderPath /pano/out;");
    // The byte 0x80 cannot start a character in UTF-8, so the path is not valid text.
    EXPECT_THROW(app->SetResultPath(CString("/pano/\x80.jpg")), _com_error);
}

TEST_F(IveltroInterop, ShowingLeavesTheWindowAloneUntilBroughtToTheFront)
{
    CRefcountPtr<ApplicationIVeltro> app;
    Start(app);
    app->SetVisible(1);
    EXPECT_EQ(app->IsVisible(), 1);
    // -1 is VARIANT_TRUE. No MainWnd follows, so showing alone did not ask for the window.
    EXPECT_EQ(ServerLog(u"iVeltro.Application"), "Visible -1;");
    app->SetForeground();
    EXPECT_EQ(ServerLog(u"iVeltro.Application"), "Visible -1;MainWnd;Show 9;Foreground;");
}

TEST(IveltroInteropModule, InstallationTestOnceAndExtensionModule)
{
    // Has to be the first question in this process and asked before the registration; otherwise
    // the stored answer would be 1 and the second check would prove nothing.
    EXPECT_EQ(ApplicationIVeltro::IsInstalled(), 0);
    ASSERT_TRUE(quarnet::test::RegisterTestServer("interop_test_iveltro"));
    EXPECT_EQ(ApplicationIVeltro::IsInstalled(), 0);
    EXPECT_NE(quarnet::CExtentionModule::Find("iveltro_interop.dll"), nullptr);
    EXPECT_NE(quarnet::CExtentionModule::Find("korvalis_interop.dll"), nullptr); // both live side by side
}
