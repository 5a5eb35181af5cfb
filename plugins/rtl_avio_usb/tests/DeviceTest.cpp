// The camera device: opening, the choice of family, frame modes and their commands, ranges,
// the calibration block and what a destroyed camera is left in.
#include "kalo/formats/flir_nec/NecCalibration.h"
#include "rtl_avio_usb/RUSBDevice.h"
#include "rtl_avio_usb/RUSBImageComposer.h"
#include "rtl_avio_usb/tests/SimulatedCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <typeinfo>

namespace quarnet
{
namespace
{
using Strings = std::vector<std::string>;

// Fixture for a device on the simulated camera. Sent() hands over the commands logged since its
// last call, so each comparison covers only the steps since the one before it.
class Device : public test::CameraTest
{
protected:
    // Call this before Open(), because the device picks its model while it is being constructed.
    void UseR550(int width = 32, int height = 24) { Use("R550", "R550-0007", "2.1,3001", width, height); }
    // The opening commands are thrown away here, so a test's first Sent() shows only what the test
    // itself caused.
    CRefcountPtr<RUSBDevice> Open()
    {
        CRefcountPtr<RUSBDevice> device = new RUSBDevice();
        device->GetComposer().AddSink(sink);
        Sent();
        return device;
    }
    // Looks the mode up by id in the device's own list. ADD_FAILURE marks the test as failed but
    // lets it run on, hence the default mode returned at the end.
    static RUSBFrameMode Mode(const RUSBDevice& device, int id)
    {
        std::vector<RUSBFrameMode> modes;
        int index = 0;
        device.GetFrameModes(modes, index);
        for (const RUSBFrameMode& mode : modes)
            if (mode.id == id)
                return mode;
        ADD_FAILURE() << "no mode " << id;
        return RUSBFrameMode();
    }
    test::CollectingSink sink;
};

TEST_F(Device, OpeningReadsTheBlocksStopsStreamingAndRuns)
{
    // Drops anything logged before the device exists, as the next comparison is of the whole list.
    Sent();
    CRefcountPtr<RUSBDevice> device = new RUSBDevice();
    EXPECT_EQ(Sent(), (Strings{"cancel", "RCNJ", "RTCD", "STMW 0", "STRM 0", "RUNS", "RVER 1"}));
    EXPECT_STREQ(device->GetCameraName(), "R300 - R300-0042");
    // Bound to a base reference first: typeid then names the dynamic type of the model behind it.
    const RUSBDeviceModel& model = device->GetModel();
    EXPECT_EQ(typeid(model), typeid(RUSBDeviceModelLegacy));
    EXPECT_STREQ(device->GetFrameMode().name, "IR+Visual");
    EXPECT_GE(device->GetComposer().GetCalibrationIndex(), 0);
}

TEST_F(Device, AnUnreadableCalibrationFailsWithTheCameraStatus)
{
    // RTCD is the second of the two block reads, so the failure comes in the middle of the
    // constructor.
    test::Camera().FailCommand("RTCD");
    test::Camera().SetStatus(7);
    try
    {
        RUSBDevice device;
        FAIL() << "opened";
    }
    catch (const RUSBException& e)
    {
        EXPECT_EQ(e.code, 1002);
        EXPECT_EQ(e.status, 7);
    }
    // An object whose constructor threw normally gets no destructor call, so the camera has to be
    // closed on the way out of the failed opening.
    EXPECT_FALSE(test::Camera().IsOpen());
}

TEST(DeviceModelChoice, FollowsSerialAndVersion)
{
    // The serial counts in either letter case. With an R550 serial, 300 and 3001 after the comma
    // give the R550 model, 75 its own variant and 30 the legacy one. A version without a comma, or
    // any other serial tried here, also ends at the legacy model.
    const struct
    {
        const char* serial;
        const char* version;
        // Held by reference because type_info cannot be copied; the typeid objects live as long as
        // the program.
        const std::type_info& model;
    } cases[] = {
        {"r550-1", "x,3001", typeid(RUSBDeviceModelR550)},  {"R550-1", "1,2,300", typeid(RUSBDeviceModelR550)},
        {"r550-1", "x,75", typeid(RUSBDeviceModelR550_75)}, {"R550-1", "3001", typeid(RUSBDeviceModelLegacy)},
        {"R550-1", "x,30", typeid(RUSBDeviceModelLegacy)},  {"R300-1", "x,3001", typeid(RUSBDeviceModelLegacy)},
        {"R55", "x,3001", typeid(RUSBDeviceModelLegacy)},
    };
    for (const auto& c : cases)
    {
        const RUSBDeviceModel& model = RUSBDevice::ChooseModel(c.serial, c.version);
        EXPECT_EQ(typeid(model), c.model) << c.serial << " " << c.version;
    }
}

TEST_F(Device, R550ModesSendTheirCommandsAndReloadTheCalibration)
{
    UseR550();
    CRefcountPtr<RUSBDevice> device = Open();
    const RUSBDeviceModel& model = device->GetModel();
    EXPECT_EQ(typeid(model), typeid(RUSBDeviceModelR550));
    EXPECT_TRUE(device->SetFrameMode(Mode(*device, 120)));
    // The order is part of the check: SWDM comes last on the way into 120 Hz and first on the way
    // back to 30 Hz. Both calibration blocks are read again after either change.
    EXPECT_EQ(Sent(), (Strings{"SWDG 2", "SDSP 1", "SWDM 2", "RCNJ", "RTCD"}));
    EXPECT_TRUE(device->SetFrameMode(Mode(*device, 30)));
    EXPECT_EQ(Sent(), (Strings{"SWDM 0", "SWDG 0", "SDSP 0", "RCNJ", "RTCD"}));
    // Each completed change reports 4 and then 5, so two changes give two pairs.
    EXPECT_EQ(sink.statuses, (std::vector<int32_t>{4, 5, 4, 5}));
    // The current mode again: nothing sent, no event.
    sink.statuses.clear();
    EXPECT_TRUE(device->SetFrameMode(Mode(*device, 30)));
    EXPECT_EQ(Sent(), Strings{});
    EXPECT_TRUE(sink.statuses.empty());
    // A mode no camera can select.
    EXPECT_FALSE(device->SetFrameMode(RUSBFrameMode::Parse("a:b")));
}

TEST_F(Device, AModeTheCameraRefusedIsNotTakenAndTheStreamGoesOnInTheOldOne)
{
    UseR550(320, 240);
    CRefcountPtr<RUSBDevice> device = Open();
    ASSERT_TRUE(device->StartStreaming(0));
    EXPECT_EQ(Sent(), Strings{"STRM 4"});
    // This is the last of the three commands that select 120 Hz, so SWDG 2 and SDSP 1 have already
    // gone out when the camera refuses.
    test::Camera().FailCommand("SWDM 2");
    EXPECT_FALSE(device->SetFrameMode(Mode(*device, 120)));
    EXPECT_EQ(device->GetFrameMode().id, 30);
    // The refused command is logged too. No RCNJ or RTCD follows, since the mode was not taken,
    // and the stream is started again with the STRM 4 of the old mode.
    EXPECT_EQ(Sent(), (Strings{"STRM 0", "SWDG 2", "SDSP 1", "SWDM 2", "STRM 4"}));
    ASSERT_TRUE(device->GetComposer().IsRunning());
    test::Camera().Pump();
    ASSERT_EQ(sink.frames.size(), 1u);
    // In four parts, as 120 Hz is cut, the frame would be 240 / 4 = 60 rows high; the full 240
    // shows that the composer went back to the old mode as well.
    EXPECT_EQ(sink.frames[0]->m_height, 240); // cut as the camera still sends
    // The camera switched but its calibration could not be read: the new mode stays.
    test::Camera().FailCommand("RTCD");
    // False does not by itself mean that the old mode is still on: a caller has to ask
    // GetFrameMode().
    EXPECT_FALSE(device->SetFrameMode(Mode(*device, 60)));
    EXPECT_EQ(device->GetFrameMode().id, 60);
}

TEST_F(Device, ADestroyedR550IsLeftInItsVisualMode)
{
    UseR550();
    CRefcountPtr<RUSBDevice> device = Open();
    ASSERT_TRUE(device->SetFrameMode(Mode(*device, 60)));
    ASSERT_TRUE(device->StartStreaming(0));
    Sent();
    // Gives up the only reference, which runs the destructor and its closing commands.
    device = nullptr;
    // The stream is stopped before the mode is changed. The other three commands are those of the
    // change from 120 to 30 Hz, but the calibration is not read again.
    EXPECT_EQ(Sent(), (Strings{"STMW 0", "SWDM 0", "SWDG 0", "SDSP 0"}));
    EXPECT_FALSE(test::Camera().IsOpen());
}

TEST_F(Device, RangesComeFromTheCameraOrTheFixedTable)
{
    CRefcountPtr<RUSBDevice> device = Open();
    std::vector<CString> ranges;
    device->GetRanges(ranges); // the camera's two ranges
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].Find("-20"), 0) << ranges[0].GetString();
    EXPECT_NE(ranges[0].Find(" - 60"), -1) << ranges[0].GetString();
    EXPECT_NE(ranges[1].Find(" - 500"), -1) << ranges[1].GetString();

    // A reply is a count followed by nine fields per range: 1 + 2 * 9 = 19 fields in the first
    // case, giving -20 to 60 and 0 to 500. Missing or non-numeric fields lead to the four fixed
    // ranges, but empty ones at the end are accepted. A count of 0 is a valid empty table, as is
    // one too large for 64 bits, while 2088888888888888888, which still fits, is refused.
    const struct
    {
        const char* reply;
        size_t count;
        bool ok;
    } cases[] = {
        {"2,-20,0,60,0,0,0,0,0,0,0,0,500,0,0,0,0,0,0", 2, true},
        {"2,-20,0", 4, false},
        {"", 4, false},
        {"0", 0, true},
        {"1,x,0,60,0,0,0,0,0,0", 4, false},
        {"99999999999999999999,1", 0, true},
        {"2088888888888888888,1", 4, false},
        {"1,-0,5,60,25,,,,,", 1, true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(RUSBDeviceModel::ParseRanges(c.reply, ranges), c.ok) << c.reply;
        // The same vector serves all cases, so each call must replace what the previous one left.
        EXPECT_EQ(ranges.size(), c.count) << c.reply;
    }
    // Reads the result of the last case, which must therefore stay last. The minus sign has to
    // survive a whole part of zero: "-0" and "5" become -0.5.
    EXPECT_EQ(ranges[0].Find("-0.5"), 0) << ranges[0].GetString();
}

TEST_F(Device, ARangeChangeReloadsTheCalibrationAndTakesTheCamerasIndex)
{
    CRefcountPtr<RUSBDevice> device = Open();
    EXPECT_EQ(device->GetRange(), 0);
    EXPECT_EQ(Sent(), Strings{"RSTS 2"});
    const int64_t before = device->GetComposer().GetCalibrationIndex();
    EXPECT_TRUE(device->SetRange(1));
    // Ranges count from 0 here and from 1 at the camera, so range 1 is sent as RNGS 2.
    EXPECT_EQ(Sent(), (Strings{"RNGS 2", "RCNJ", "RTCD"}));
    EXPECT_EQ(device->GetRange(), 1);
    EXPECT_NE(device->GetComposer().GetCalibrationIndex(), before);
    EXPECT_TRUE(device->SetRange(1));
    // Covers the GetRange() above as well: once the index is known, neither reading it nor setting
    // the same range asks the camera.
    EXPECT_EQ(Sent(), Strings{});
    test::Camera().FailCommand("RNGS 1");
    EXPECT_FALSE(device->SetRange(0));
    EXPECT_EQ(device->GetRange(), 1);
}

TEST(DeviceCalibration, TheCamerasBlockConvertsByItsFieldsAndEqualTablesShareAnIndex)
{
    std::vector<uint8_t> block(1040);
    // As 7 is odd, any 256 consecutive bytes differ from one another, so a byte left in the wrong
    // place within a record shows up.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> converted = block;
    RUSBDevice::ConvertCalibration(converted.data());
    const std::vector<uint8_t> head(converted.begin(), converted.begin() + 8);
    // In the 8-byte head only the 16-bit values at 0 and 4 are swapped; bytes 2, 3, 6 and 7 stay.
    EXPECT_EQ(head,
              (std::vector<uint8_t>{block[1], block[0], block[2], block[3], block[5], block[4], block[6], block[7]}));
    // The remaining 1032 bytes are 129 records, each with two 16-bit values to swap and one 32-bit
    // value to reverse.
    for (size_t r = 8; r < 1040; r += 8)
    {
        const std::vector<uint8_t> record(converted.begin() + r, converted.begin() + r + 8);
        ASSERT_EQ(record, (std::vector<uint8_t>{block[r + 1], block[r], block[r + 3], block[r + 2], block[r + 7],
                                                block[r + 6], block[r + 5], block[r + 4]}))
            << r;
    }

    // A valid table: two points, 0 and 100 °C.
    std::vector<uint8_t> table(1040), info(1024);
    table[4] = 2;
    table[16] = 100;
    table[19] = 0xF0;
    RUSBDeviceModelLegacy model;
    RUSBImageComposer a(model), b(model);
    ASSERT_TRUE(a.LoadCalibration(info, table));
    ASSERT_TRUE(b.LoadCalibration(info, table));
    EXPECT_EQ(a.GetCalibrationIndex(), b.GetCalibrationIndex());
    EXPECT_NE(FindNecCalibrationTable(a.GetCalibrationIndex()), nullptr);
    table[16] = 120;
    ASSERT_TRUE(b.LoadCalibration(info, table));
    EXPECT_NE(a.GetCalibrationIndex(), b.GetCalibrationIndex());
    // Short blocks are not taken.
    EXPECT_FALSE(b.LoadCalibration(std::vector<uint8_t>(1023), table));
    EXPECT_FALSE(b.LoadCalibration(info, std::vector<uint8_t>(1039)));
}

TEST(DeviceFrameMode, StoredTextsReadBackAsTheyWereWritten)
{
    EXPECT_STREQ((RUSBFrameMode{120, 4, 0, "x"}.Format()), "120:4:0");
    // An id of 0 is written as an empty text, which reads back as id -1, so only modes with a
    // positive id survive storing. The name is never part of the text.
    EXPECT_STREQ((RUSBFrameMode{0, 1, 1, "x"}.Format()), "");
    const struct
    {
        const char* text;
        // Fewer than three fields give the default mode -1, 1, 0. With three, each is read as a
        // number and letters count as 0; a fourth field is ignored.
        int id, parts, visual;
    } cases[] = {{"15:1:1", 15, 1, 1}, {"a:b", -1, 1, 0}, {"", -1, 1, 0}, {"a:b:c", 0, 0, 0}, {"60:2:0:9", 60, 2, 0}};
    for (const auto& c : cases)
    {
        const RUSBFrameMode mode = RUSBFrameMode::Parse(c.text);
        EXPECT_EQ(mode.id, c.id) << c.text;
        EXPECT_EQ(mode.parts, c.parts) << c.text;
        EXPECT_EQ(mode.visual, c.visual) << c.text;
    }
}
} // namespace
} // namespace quarnet
