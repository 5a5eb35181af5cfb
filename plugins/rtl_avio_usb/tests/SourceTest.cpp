// The camera source: the plug-in's export and factory, its properties, settings, the frames and
// visual pictures it hands to the buffer, and its connection messages.
#include "afx/MessageBox.h"
#include "afx/Messages.h"
#include "com/Bstr.h"
#include "com/Variant.h"
#include "feedcore/RealtimeSource.h"
#include "rtl_avio_usb/RUSBDevice.h"
#include "rtl_avio_usb/RealtimeNecAvioR.h"
#include "rtl_avio_usb/SourceFactoryNecAvioR.h"
#include "rtl_avio_usb/tests/SimulatedCamera.h"
#include "testsupport/ModalScript.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarnet
{
namespace
{
const std::string kPlugin = std::string(RTL_PLUGIN_FOLDER) + "/RtlAvioUsb.so";

// Test bodies create their sources as locals, so each source is destroyed before the factory and
// buffer it points to.
class Source : public test::CameraTest
{
protected:
    CSourceFactoryNecAvioR factory;
    test::CollectingBuffer buffer;
};

TEST_F(Source, ThePluginHandsOutOneFactoryAndItsSourcesAnswerTheirProperties)
{
    // Loading the built plug-in and looking the function up by its plain name checks the export
    // itself, which linking against the code would not.
    HMODULE module = LoadLibrary(kPlugin.c_str());
    ASSERT_NE(module, nullptr);
    auto get = reinterpret_cast<RTLGetSourceFactoryFunction>(GetProcAddress(module, "RTLGetSourceFactory"));
    ASSERT_NE(get, nullptr);
    ThermoImageSourceFactory* first = nullptr;
    ThermoImageSourceFactory* second = nullptr;
    EXPECT_EQ(get(&first), 1);
    EXPECT_EQ(get(&second), 1);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first->GetName(), "NecAvioRLink");
    EXPECT_STREQ(first->GetDisplayName(), "NEC-Avio R series");
    EXPECT_EQ(first->IsTestSource(), 0);
    EXPECT_STREQ(first->GetSettingsHelp(), "");
    // The factories belong to the module, so first and second must not be used below this line;
    // the source that follows uses the fixture's own factory.
    FreeLibrary(module);

    CRealtimeNecAvioR source(&factory);
    EXPECT_EQ(source.GetFactory(), &factory);
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(source.GetInfo(e_TISP_MaxFrameRate, &v), 1);
    EXPECT_EQ(v.vt, VT_R8);
    EXPECT_EQ(v.dblVal, 120.0);
    EXPECT_TRUE(GetSourceBoolProperty(&source, e_TISP_HasControlWindow));
    // The variant still holds the frame rate from above, so expecting VT_EMPTY also checks that an
    // unanswered property clears the old answer.
    for (int id : {1, 3, 4, 5, 6, 7, 42})
    {
        EXPECT_EQ(source.GetInfo(static_cast<e_ThermoImageSourceProperty>(id), &v), 0) << id;
        EXPECT_EQ(v.vt, VT_EMPTY) << id;
    }
    // Empty settings name no serial, so the simulated R300 of the fixture is accepted.
    ASSERT_EQ(source.Connect({}, 0), 1);
    EXPECT_STREQ(GetConnectedImagerName(&source), "R300 - R300-0042");
    EXPECT_EQ(source.ShowSetupDialog(nullptr), 0);
}

TEST_F(Source, ConnectChecksTheSerialAndAppliesTheStoredSettings)
{
    // Replaces the R300 set up by the fixture. This model reports a mode, "30:1:0" by default,
    // where the R300 reports an empty one.
    Use("R550", "R550-0007", "2.1,3001", 32, 24);
    CRealtimeNecAvioR source(&factory);
    // A wrong serial fails the connection and must leave the camera closed, or the next Connect
    // would find it taken.
    EXPECT_EQ(source.Connect({{"CameraSerial", "R550-9999"}}, 0), 0);
    EXPECT_EQ(source.IsConnected(), 0);
    EXPECT_FALSE(test::Camera().IsOpen());
    const std::vector<std::string> log = test::Camera().Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "RCNJ"), 1);

    ThermoSourceSettings settings;
    ASSERT_EQ(source.Connect({{"Colour", "blue"}}, 0), 1); // unknown keys are ignored
    EXPECT_EQ(source.GetSettings(settings), 1);
    // The whole map is compared, so a missing or an additional key fails as well as a wrong value.
    EXPECT_EQ(settings, (ThermoSourceSettings{{"CameraSerial", "R550-0007"},
                                              {"EnableVI", "0"},
                                              {"FocusPos", "512"},
                                              {"Mode", "30:1:0"},
                                              {"Range", "0"}}));
    // There is no Disconnect before this call: a connected source must accept a second Connect and
    // apply the new values.
    ASSERT_EQ(
        source.Connect(
            {{"CameraSerial", "R550-0007"}, {"Mode", "15:1:1"}, {"EnableVI", "1"}, {"Range", "1"}, {"FocusPos", "700"}},
            0),
        1);
    source.GetSettings(settings);
    EXPECT_STREQ(settings["Mode"], "15:1:1");
    EXPECT_STREQ(settings["EnableVI"], "1");
    EXPECT_STREQ(settings["Range"], "1");
    EXPECT_STREQ(settings["FocusPos"], "700");
    // Modes the camera does not offer are not set.
    for (const char* mode : {"a:b", "30:4:0", "0:1:1", ""})
    {
        // An unusable mode does not fail the connection. Connect still returns 1 and the mode set
        // above, 15:1:1, stays in force.
        EXPECT_EQ(source.Connect({{"Mode", mode}}, 0), 1) << mode;
        source.GetSettings(settings);
        EXPECT_STREQ(settings["Mode"], "15:1:1") << mode;
    }
    // The map still holds the entries of the last call, so this checks that a disconnected source
    // empties it rather than leaving old values.
    source.Disconnect();
    EXPECT_EQ(source.GetSettings(settings), 0);
    EXPECT_TRUE(settings.empty());
}

TEST_F(Source, AnOlderModelWritesAnEmptyMode)
{
    CRealtimeNecAvioR source(&factory);
    ASSERT_EQ(source.Connect({}, 0), 1);
    ThermoSourceSettings settings;
    source.GetSettings(settings);
    EXPECT_STREQ(settings["Mode"], "");
}

TEST_F(Source, FramesCarryTheLatestVisualPictureEachInAnObjectOfItsOwn)
{
    CRealtimeNecAvioR source(&factory);
    ASSERT_EQ(source.Connect({{"EnableVI", "1"}}, 0), 1);
    ASSERT_EQ(source.Start(&buffer), 1);
    // Frame 0 therefore has no picture. The two lone infrared packets become frames 1 and 2 with
    // the first picture, frame 3 still gets it because its own picture arrives after it, and frame
    // 4 gets the picture with value 90.
    test::Camera().Pump(1000, 128, 128); // the infrared frame comes before the visual one
    // Two infrared frames alone: both after the first picture.
    std::vector<uint8_t> infrared(640 + 32 * 24 * 2, 0);
    // A packet is 640 bytes followed by 32 x 24 pixels of two bytes, high byte first: 0x07 * 256 +
    // 0xD0 = 2000.
    infrared[640] = 0x07; // the first pixel 0x07D0 = 2000
    infrared[641] = 0xD0;
    test::Camera().SendPackets(1, {infrared, infrared});
    test::Camera().Pump(3000, 90, 128);
    test::Camera().Pump(4000, 90, 128);
    ASSERT_EQ(buffer.frames.size(), 5u);
    EXPECT_STREQ(buffer.frames[0]->m_fileTitle, "i000001");
    EXPECT_STREQ(buffer.frames[4]->m_fileTitle, "i000005");
    EXPECT_EQ(buffer.frames[0]->m_visual, nullptr);
    std::vector<KaloSolidDib*> pictures;
    for (size_t i = 1; i < 5; ++i)
    {
        // These are plain pointers that hold no reference. Entry i - 1 belongs to frame i and is
        // valid only while that frame keeps its picture.
        pictures.push_back(dynamic_cast<KaloSolidDib*>(buffer.frames[i]->m_visual));
        ASSERT_NE(pictures.back(), nullptr) << i;
        EXPECT_TRUE(buffer.frames[i]->m_presence & CThermo::pfVisualImage);
    }
    // Frames 2 to 4 show the first picture, each through its own object; frame 5 the second.
    EXPECT_NE(pictures[0], pictures[1]);
    // Separate objects may share one pixel block; the equal identifiers below mark them as the
    // same picture.
    EXPECT_TRUE(pictures[0]->SharesPixelsWith(*pictures[1]));
    EXPECT_EQ(pictures[0]->GetUid(), pictures[2]->GetUid());
    EXPECT_NE(pictures[3]->GetUid(), pictures[0]->GetUid());
    EXPECT_EQ(pictures[3]->GetBits()[0], 90);
    EXPECT_EQ(test::Pixel(*buffer.frames[1], 0, 0), 2000);
    // Releases the owners of pictures[0] and pictures[2], so neither may be read from here on.
    // pictures[1] belongs to frame 2, and its shared pixels must survive.
    buffer.frames[1] = nullptr;
    buffer.frames[3] = nullptr;
    EXPECT_EQ(pictures[1]->GetBits()[0], 128);
    // Three bytes per pixel make 2304 bytes, so this reads the last one.
    EXPECT_EQ(pictures[1]->GetBits()[3 * 32 * 24 - 1], 128);

    // A picture that arrives after the visual flag went off is attached to no frame.
    source.GetDevice()->SetVisualEnabled(false);
    // The picture of the previous pump has already arrived, yet this frame must not carry it.
    test::Camera().Pump(5000, 30, 128);
    EXPECT_EQ(buffer.frames[5]->m_visual, nullptr);
    // A refused frame takes no number.
    buffer.refuse = true;
    // The refused frame would have been number 7. It is not pushed, and the next accepted one, at
    // index 6, takes that number.
    test::Camera().Pump();
    buffer.refuse = false;
    test::Camera().Pump();
    ASSERT_EQ(buffer.frames.size(), 7u);
    EXPECT_STREQ(buffer.frames[6]->m_fileTitle, "i000007");

    // Stopped: no frames; the status events of the restart reach the buffer.
    source.Stop();
    EXPECT_EQ(test::Camera().Pump(), -1);
    buffer.events.clear();
    ASSERT_EQ(source.Start(&buffer), 1);
    EXPECT_EQ(buffer.events, (std::vector<int32_t>{4, 5}));
}

TEST_F(Source, ConnectingInteractivelyTellsWhatHappened)
{
    CRealtimeNecAvioR source(&factory);
    test::Camera().SetOpenError(17);
    {
        // Holds one scripted answer for the one message box expected; the inner block ends this
        // script before the next one begins.
        test::ModalScript script;
        script.MessageBox(IDOK);
        EXPECT_EQ(source.ConnectInteractive(nullptr), 0);
        ASSERT_EQ(script.Requests().size(), 1u);
        EXPECT_STREQ(script.Requests()[0].text, "Cannot connect to R-series camera.\nDevice is not connected.");
        EXPECT_EQ(source.Connect({}, 0), 0);
    }
    test::Camera().SetOpenError(0);
    test::ModalScript script;
    script.MessageBox(IDOK).MessageBox(IDOK);
    EXPECT_EQ(source.ConnectInteractive(nullptr), 1);
    // The second call reports the active connection in a box and still returns 1.
    EXPECT_EQ(source.ConnectInteractive(nullptr), 1); // already connected
    ASSERT_EQ(script.Requests().size(), 2u);
    EXPECT_STREQ(script.Requests()[1].text, "Active connection: R300 - R300-0042.");
    // A second source finds the camera taken.
    CRealtimeNecAvioR other(&factory);
    // The open error is 0 by now, so this refusal comes from the first source still holding the
    // camera, and the text differs from the one above.
    script.MessageBox(IDOK);
    EXPECT_EQ(other.ConnectInteractive(nullptr), 0);
    EXPECT_STREQ(script.Requests()[2].text,
                 "Cannot connect to R-series camera.\nOnly one R-series camera can be open at a time.");
}
} // namespace
} // namespace quarnet
