// The USB link: remembered commands, the acknowledgement and data-query rules, error texts, the
// one open camera and the missing library.
#include "rtl_avio_usb/RUSBConnection.h"
#include "rtl_avio_usb/tests/SimulatedCamera.h"

#include <gtest/gtest.h>

#include <memory>

namespace quarnet
{
namespace
{
using Strings = std::vector<std::string>;

class Link : public test::CameraTest
{
};

TEST_F(Link, RememberedCommandsSkipWhatTheCameraAlreadyHas)
{
    RUSBConnection link;
    EXPECT_EQ(Sent(), Strings{"cancel"}); // opening starts with an empty reply channel
    EXPECT_TRUE(link.Execute("RUNS"));
    EXPECT_TRUE(link.Execute("RUNS"));
    EXPECT_TRUE(link.Execute("FRZE"));
    EXPECT_TRUE(link.Execute("RUNS"));
    EXPECT_TRUE(link.Execute("SWDM 0")); // the display mode starts at 0
    EXPECT_TRUE(link.Execute("SWDM 1"));
    EXPECT_TRUE(link.Execute("SWDM 1"));
    EXPECT_EQ(Sent(), (Strings{"RUNS", "FRZE", "RUNS", "SWDM 1"}));
    // A failed command is not remembered.
    test::Camera().FailCommand("FRZE");
    EXPECT_FALSE(link.Execute("FRZE"));
    EXPECT_TRUE(link.Execute("RUNS"));
    EXPECT_EQ(Sent(), Strings{"FRZE"});
}

TEST_F(Link, AnAcknowledgementIsTwoBytesBeginningWithZero)
{
    RUSBConnection link;
    const struct
    {
        const char* reply;
        bool ok;
    } cases[] = {{"0", false}, {"0\r", true}, {"0 and more", true}, {"1\r", false}, {"", false}};
    for (const auto& c : cases)
    {
        test::Camera().SetReply("XTST", c.reply);
        EXPECT_EQ(link.ExecuteRaw("XTST"), c.ok) << '"' << c.reply << '"';
    }
    // No answer: the receive runs out after its 40 s and the pending reply is cancelled.
    Sent();
    test::Camera().SilenceCommand("XQUIET");
    const ULONGLONG before = GetTickCount64();
    EXPECT_FALSE(link.ExecuteRaw("XQUIET"));
    EXPECT_EQ(GetTickCount64() - before, 40000u);
    EXPECT_EQ(Sent(), (Strings{"XQUIET", "cancel"}));
}

TEST_F(Link, AQueryTakesThreeRepliesAndRefusesDataBeyondItsBuffer)
{
    RUSBConnection link;
    std::vector<uint8_t> reply;
    ASSERT_TRUE(link.Query("RVER 1", reply));
    EXPECT_EQ(std::string(reply.begin(), reply.end()), "1.23");
    Sent();
    test::Camera().SetReply("RVER 1", std::string(1025, 'v'));
    reply.clear(); // sized to 1024
    EXPECT_FALSE(link.Query("RVER 1", reply));
    EXPECT_EQ(Sent(), (Strings{"RVER 1", "cancel"}));
    // The exchange after a refused one starts clean.
    test::Camera().SetReply("RVER 1", "2.0");
    reply.assign(10, 0);
    ASSERT_TRUE(link.Query("RVER 1", reply));
    EXPECT_EQ(std::string(reply.begin(), reply.end()), "2.0");
    // A command the camera only acknowledges is no query.
    EXPECT_FALSE(link.Query("RUNS", reply));
}

TEST(RUSBExceptionText, NamesTheCodeAndTheCameraStatus)
{
    const struct
    {
        int32_t code, status;
        const char* text;
    } cases[] = {
        {1002, 7, "Cannot not read camera calibration.\nCamera status: 7."},
        {16, 0, "Device is in use by other application."},
        {17, 0, "Device is not connected."},
        {25, 3, "Timeout occurred waiting for completion.\nCamera status: 3."},
        {99, 0, "Unknown error (99)."},
        {RUSBException::kAnotherCameraOpen, 0, "Only one R-series camera can be open at a time."},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(RUSBException(c.code, c.status).GetErrorText(), c.text) << c.code;
}

class CountingTarget : public RUSBControlCallback
{
public:
    void OnInfraredData(int count, const uint8_t* const*, const uint32_t*) override { infrared += count; }
    void OnVisualData(int count, const uint8_t* const*, const uint32_t*) override { visual += count; }
    void OnStreamStatus(int, int32_t) override {}
    int infrared = 0, visual = 0;
};

int ErrorOfOpening()
{
    try
    {
        RUSBConnection link;
    }
    catch (const RUSBException& e)
    {
        EXPECT_EQ(e.status, 0);
        return e.code;
    }
    return 0;
}

TEST_F(Link, ASecondCameraIsRefusedAndLeavesTheFirstStreaming)
{
    CountingTarget target;
    {
        RUSBConnection first;
        first.SetCallbackTarget(&target);
        EXPECT_EQ(ErrorOfOpening(), RUSBException::kAnotherCameraOpen);
        test::Camera().SendPackets(1, {{0, 1, 2}});
        test::Camera().SendPackets(0, {{0, 1}, {2, 3}});
        EXPECT_EQ(target.infrared, 1);
        EXPECT_EQ(target.visual, 2);
    }
    // Closed: no target, and the next camera opens.
    test::Camera().SendPackets(1, {{0, 1, 2}});
    EXPECT_EQ(target.infrared, 1);
    EXPECT_EQ(ErrorOfOpening(), 0);
}

TEST_F(Link, OpeningFailsWithTheLibrarysCode)
{
    test::Camera().SetOpenError(16);
    EXPECT_EQ(ErrorOfOpening(), 16);
    test::Camera().SetOpenError(0);
    // Without the library no camera is connected.
    RUSBConnection::SetLibraryName("NoSuchUsbLibrary.so");
    EXPECT_EQ(ErrorOfOpening(), 17);
    RUSBConnection::SetLibraryName(nullptr);
    EXPECT_EQ(ErrorOfOpening(), 0);
}
} // namespace
} // namespace quarnet
