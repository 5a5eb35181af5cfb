// The image streams of automation mode: the RTP settings text, RTP frames on a loopback socket
// with their records, the RTSP streamer's start and stop entries, and the streaming settings page
// with its defaults, codec texts and stream addresses.
#include "AutomationFixture.h"
#include "LogText.h"
#include "RoutineTestFrames.h"
#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "basalt/DialogEnter.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/SettingsProfile.h"
#include "basalt/SpecialInterfaceRegistry.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/ImageStreamerSetupDialog.h"
#include "korvalis/acquisition/RawImageStreamer.h"
#include "korvalis/acquisition/RtspImageStreamer.h"
#include "korvalis/automation/KaloAutomationExtra.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProcessControlSetupDialog.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "korvalis/shell/KorvalisProgramInfo.h"
#include "omnikit/ImageServer.h"
#include "testsupport/FrameworkExceptions.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace quarnet
{
namespace
{
// Each search resumes two characters past the last hit, so a pair counts once and a lone LF does
// not count at all. When the result equals the number of LF characters, every line end in the text
// is a CR LF.
int CountOfCrLf(const std::string& text)
{
    int count = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++count;
    return count;
}

// Runs the action and returns the message of the framework exception it throws, or an empty text
// when it throws none. An exception of another type passes through and fails the test.
CString StreamerCaught(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (CException* e)
    {
        char text[512] = {};
        e->GetErrorMessage(text, sizeof text);
        // The exception arrives by pointer and must be released with Delete. Its message is
        // already in the local buffer by then, so the returned text does not depend on it.
        e->Delete();
        return text;
    }
    return CString();
}

// A UDP socket on 127.0.0.1 at a free port of 1024 or above.
// The status line of an RTSP DESCRIBE of the path on the loopback port; empty when no answer came.
std::string RtspDescribeStatus(int port, const std::string& path)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // A refused connection is a normal answer here: it means that nothing listens on the port, and
    // the caller sees it as the empty string.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        close(fd);
        return {};
    }
    // A server may hold back its answer to DESCRIBE until the stream has a picture, so the wait is
    // long, but it ends after 60 seconds instead of hanging the test.
    timeval wait{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const std::string request =
        "DESCRIBE rtsp://127.0.0.1:" + std::to_string(port) + "/" + path + " RTSP/1.0\r\nCSeq: 1\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the peer into a failed send; without it SIGPIPE
    // would end the whole test process.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[512] = {};
    const ssize_t size = recv(fd, buffer, sizeof buffer - 1, 0);
    close(fd);
    // recv gives 0 on a closed connection and -1 on a timeout; both become an empty answer. The
    // find below then returns npos, and substr hands back the whole empty text.
    const std::string answer(buffer, size > 0 ? static_cast<size_t>(size) : 0);
    return answer.substr(0, answer.find("\r\n"));
}

// The receiving end of an RTP stream. It holds its port from construction to destruction, so the
// port can be written into the stream settings before the streamer starts.
struct StreamerUdpReceiver
{
    int fd = -1;
    int port = 0;
    StreamerUdpReceiver()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the address is still zero, which asks the system to choose a free one. Only
        // getsockname can tell afterwards which one it was.
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~StreamerUdpReceiver() { close(fd); }
    // One reassembled frame (fragments in order on loopback); empty after a generous wait.
    std::vector<uint8_t> ReceiveFrame()
    {
        std::vector<uint8_t> frame;
        // Collects packet payloads until one carries the marker bit. Each pass waits up to 10
        // seconds, so a frame whose last packet never comes ends as an empty vector and not as a
        // partial one.
        for (;;)
        {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10000) != 1)
                return {};
            // Larger than the biggest possible UDP datagram, so recv cannot cut a packet short.
            uint8_t packet[70000];
            const ssize_t size = recv(fd, packet, sizeof packet, 0);
            // The payload starts at byte 24 and the frame's total size sits in bytes 16 to 19, so
            // a shorter packet could not be taken apart. A failed recv, which gives -1, leaves
            // here as well.
            if (size < 24)
                return {};
            uint32_t total = 0;
            std::memcpy(&total, packet + 16, 4);
            frame.insert(frame.end(), packet + 24, packet + size);
            // The top bit of the second byte is the RTP marker bit, which closes a frame here. The
            // total in that last packet must match the bytes gathered, so a lost fragment shows up
            // as a test failure.
            if (packet[1] & 0x80)
            {
                EXPECT_EQ(total, frame.size());
                return frame;
            }
        }
    }
};

// An even free port for the sending side.
int FreeEvenPort()
{
    // BasePort has to be even: the parser refuses 7103 and takes 7102. Each probe lets the system
    // pick a port and frees it again at the end of the pass, so the returned port is open for the
    // streamer to bind. After 50 odd picks the fixed even number is used.
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        StreamerUdpReceiver probe;
        if (probe.port % 2 == 0)
            return probe.port;
    }
    return 40000;
}

// Reads the records of a streamed frame as "group/entry/field=value" lines.
struct StreamedFrameReader
{
    // Only a reference is kept, so the received vector must outlive the reader.
    const std::vector<uint8_t>& bytes;
    // The read position. Each read below moves it past what it took, so the calls must follow the
    // exact order of the fields in the frame.
    size_t at = 0;
    // Takes four bytes in the byte order of the host. The copy through memcpy is needed because
    // texts of odd length leave later numbers unaligned.
    uint32_t U32()
    {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        at += 4;
        return v;
    }
    double F64()
    {
        double v = 0;
        std::memcpy(&v, bytes.data() + at, 8);
        at += 8;
        return v;
    }
    // A text is a 16-bit length, low byte first, followed by that many characters without a
    // terminator. The bytes 03 00 'm' 'a' 'x' give "max" and move the position on by 5.
    std::string Text()
    {
        const uint16_t length = static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
        at += 2;
        std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
        return text;
    }
    // Walks three nested levels, groups, entries and fields, each led by its own count. When it
    // returns, the read position stands on the first byte after the records, which is how a test
    // can check the size of the pixel data that follows.
    std::vector<std::string> Records(uint32_t& pixelType, uint32_t& flag)
    {
        std::vector<std::string> lines;
        EXPECT_EQ(0, std::memcmp(bytes.data(), "QSI1", 4));
        // Jumps over the four signature characters and eight more bytes that the tests do not look
        // at.
        at = 12;
        pixelType = U32();
        flag = U32();
        // Read only to step over the eight bytes before the group count.
        F64();
        // The count is read once, when the loop starts, and then counted down; a count of zero
        // leaves the level empty.
        for (uint32_t g = U32(); g > 0; --g)
        {
            const std::string group = Text();
            for (uint32_t e = U32(); e > 0; --e)
            {
                const std::string entry = Text();
                for (uint32_t f = U32(); f > 0; --f)
                {
                    const std::string field = Text();
                    // A number and a text stand between the field's name and its value. They are
                    // not reported but must be read, or the value would be taken from the wrong
                    // place.
                    U32();
                    Text();
                    // The value is cut to a whole number so that the expected lines stay simple:
                    // 30.0 is listed as "=30".
                    lines.push_back(group + "/" + entry + "/" + field + "=" + std::to_string(static_cast<int>(F64())));
                }
            }
        }
        return lines;
    }
};

// Gives each test an open project in the temporary folder, a log file of its own and a new
// session. The project manager, the log and the mode are singletons, so what a test leaves in them
// could reach the next one.
class ImageStreaming : public test::AutomationFixture
{
protected:
    void SetUp() override
    {
        AutomationFixture::SetUp();
        const std::string folder = m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects";
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before OpenProject runs.
        std::ofstream(folder + "/Plant.pproj") << "; settings profile 1\nProject\\MasterProject=\n";
        CString error;
        ProjectManager::Instance().OpenProject("Plant", &error);
        SystemLog::Instance().SetLogFilePath(CString((m_root.Path() + "/events.txt").c_str()));
        // The state bits live in the singleton and may still be set from an earlier test. Tests
        // that check a single bit need to start with all of them clear.
        SystemLog::Instance().ClearStateBits(~0u);
        session = new ProcessControlSession;
    }
    void TearDown() override
    {
        AutomationFixture::TearDown();
        // The path was set in a singleton and points into this test's temporary folder, so it is
        // taken back and not carried into the next test.
        SystemLog::Instance().SetLogFilePath(CString());
    }
    // Tests store settings through this section, and the code under test reads them back from the
    // same open project.
    CRefcountPtr<SettingsProfile> Section()
    {
        return ProjectManager::Instance().GetProjectSection(kImageStreamerSection);
    }
    // Reads the whole file anew on each call, so the result covers everything logged so far in the
    // test. A check that an entry is absent must therefore come before the step that writes it.
    std::string Log() const { return test::ReadLogFile(m_root.Path() + "/events.txt"); }
    // Builds the text of an enabled stream to this machine. The extra lines go at the end as they
    // are, so they must bring their own line ends.
    static CString RtpText(int destPort, const char* extra)
    {
        CString text;
        text.Format("Enabled = 1\r\nBasePort = %d\r\nDestAddresses = 127.0.0.1\r\nDestPort = %d\r\n%s", FreeEvenPort(),
                    destPort, extra);
        return text;
    }
    // Makes a 4 by 3 frame marked as a processing frame, with every raw value at 3000. The state
    // handed out is a plain pointer for filling in values: the frame holds the reference, so the
    // pointer is good only while the frame keeps that state.
    static CRefcountPtr<CThermo> ProcessingFrame(KaloAutomationState*& state)
    {
        CRefcountPtr<CThermo> frame = CThermo::Create();
        frame->m_width = 4;
        frame->m_height = 3;
        frame->AllocRawData();
        std::fill_n(frame->m_raw, size_t(frame->RawDataWidth()) * 3, WORD(3000));
        state = new KaloAutomationState;
        state->SetProcessingFrame(1);
        frame->m_automationState = static_cast<IRefCounterBase*>(state);
        return frame;
    }
    // Calls the streamer's handler directly, as the end of an acquisition would, so no running
    // frame source is needed.
    static void Deliver(RawImageStreamer& streamer, CThermo* frame)
    {
        FrameAcquisitionInfo info;
        info.phase = 2;
        info.frame = frame;
        streamer.OnFrameAcquisitionDone(nullptr, info);
    }

    CRefcountPtr<ProcessControlSession> session;
};

TEST(RtpSettings, TheContentKeysAndTheServerKeysAreReadOrRefusedWithTheirTexts)
{
    struct Case
    {
        const char* text;
        bool ok;
        RtpStreamContent content;
        const char* message;
    };
    const Case cases[] = {
        {"Measurements = 1\nConditions = 0\nImagePixels = 1\nPixelType = word\n", true, {true, false, 2}, ""},
        {"ImagePixels = 2\nPixelType = Float\n", true, {false, false, 0}, ""},
        {"ImagePixels = 1\nPixelType = Float\n",
         false,
         {},
         "RTP stream: Required field 'PixelType' is missing or has a wrong value."},
        {"ImagePixels = 1\n", false, {}, "RTP stream: Required field 'PixelType' is missing or has a wrong value."},
        {"[Other]\nMeasurements = 1\nImagePixels = 1\n", true, {false, false, 0}, ""},
        {"DestPort = 0\n", false, {}, "RTP stream: Field 'DestPort' is missing or has a wrong value."},
        {"BasePort = 7103\n", false, {}, "RTP stream: Field 'BasePort' is missing or has a wrong value."},
        {"DestAddresses = 127.0.0.1;300.1.1.1\n",
         false,
         {},
         "RTP stream: Field 'DestAddresses' is missing or has a wrong value."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        CString message;
        ImageServerConfiguration configuration;
        // The starting values differ from what the accepted texts give, so a field the parser
        // forgot to set would be noticed. The 7 is no type the table expects and proves that a
        // refusal wrote nothing.
        RtpStreamContent content{true, true, 7};
        EXPECT_EQ(c.ok, ParseRtpSettings(c.text, message, &configuration, &content));
        EXPECT_STREQ(c.message, message.GetString());
        if (c.ok)
        {
            EXPECT_EQ(c.content.measurements, content.measurements);
            EXPECT_EQ(c.content.conditions, content.conditions);
            EXPECT_EQ(c.content.pixelType, content.pixelType);
        }
        else
            EXPECT_EQ(7, content.pixelType) << "a refusal leaves the outputs alone";
    }
    // The stored template: disabled, the destinations and content as written.
    CString message;
    ImageServerConfiguration configuration;
    RtpStreamContent content;
    ASSERT_TRUE(ParseRtpSettings(DefaultRtpSettings(), message, &configuration, &content));
    EXPECT_FALSE(configuration.enabled);
    EXPECT_EQ(7102, configuration.basePort);
    EXPECT_EQ(7104, configuration.destPort);
    EXPECT_EQ(1400, configuration.packetSize);
    ASSERT_EQ(1u, configuration.destAddresses.size());
    EXPECT_STREQ("127.0.0.1", configuration.destAddresses[0].GetString());
    EXPECT_TRUE(content.measurements && content.conditions);
    EXPECT_EQ(0, content.pixelType);
}

TEST_F(ImageStreaming, TheDefaultTemplateStartsNothingAndAnEnabledStreamNeedsADestination)
{
    RawImageStreamer& streamer = ProcessControlMode::Instance().GetRawImageStreamer();
    streamer.Start(session, DefaultRtpSettings());
    EXPECT_FALSE(streamer.IsRunning());
    streamer.Stop();
    // The start and stop entries share this beginning, so one search after both calls shows that
    // neither was written.
    EXPECT_EQ(std::string::npos, Log().find("RTP image stream"));

    // Unlike a disabled stream, which is passed over silently, an enabled one that cannot run
    // makes Start throw. The caller has to catch it, and the streamer stays stopped.
    EXPECT_STREQ("There are no RTP stream destinations defined.",
                 StreamerCaught([&] { streamer.Start(session, "Enabled = 1\r\nDestAddresses =\r\n"); }).GetString());
    EXPECT_FALSE(streamer.IsRunning());
    // The parser's refusal reaches the caller of Start as an exception with the same text.
    EXPECT_STREQ(
        "RTP stream: Required field 'PixelType' is missing or has a wrong value.",
        StreamerCaught([&] { streamer.Start(session, "Enabled = 1\r\nImagePixels = 1\r\nPixelType = Float\r\n"); })
            .GetString());
}

TEST_F(ImageStreaming, ProcessingFramesGoOutWithSourcesInOrderConditionsAndTheAlarmFlag)
{
    StreamerUdpReceiver receiver;
    RawImageStreamer& streamer = ProcessControlMode::Instance().GetRawImageStreamer();
    streamer.Start(session, RtpText(receiver.port,
                                    "Measurements = 1\r\nConditions = 1\r\nImagePixels = 1\r\nPixelType = word\r\n"));
    ASSERT_TRUE(streamer.IsRunning());
    EXPECT_NE(std::string::npos, Log().find("RTP image stream started."));

    KaloAutomationState* state = nullptr;
    CRefcountPtr<CThermo> frame = ProcessingFrame(state);
    // A name is split at " :" into source and value, so "B :max" becomes entry B with field max.
    // The values go in as B, A, B and must come out sorted, A before B. The name without that
    // separator gives no record. Conditions keep the order they were added in, Hot before Cold.
    state->GetMeasurementValues().push_back({"B :max", 0, 40});
    state->GetMeasurementValues().push_back({"A :max", 0, 30});
    state->GetMeasurementValues().push_back({"B :min", 0, 20});
    state->GetMeasurementValues().push_back({"not a source", 0, 1});
    state->GetConditionStates().push_back({"Hot", 1, {}});
    state->GetConditionStates().push_back({"Cold", 0, {}});
    CRefcountPtr<KaloAutomationExtra> extra(new KaloAutomationExtra);
    // One active alarm entry is what makes the flag read back as 2; the frame without automation
    // state further down gives 0.
    extra->alarmEntries.push_back(AlarmActuatorEntry{});
    extra->alarmEntries.back().active = true;
    state->SetExtraData(extra);
    Deliver(streamer, frame);

    const std::vector<uint8_t> bytes = receiver.ReceiveFrame();
    ASSERT_FALSE(bytes.empty());
    StreamedFrameReader reader{bytes};
    uint32_t pixelType = 0, flag = 0;
    EXPECT_EQ((std::vector<std::string>{"Measurements/A/max=30", "Measurements/B/max=40", "Measurements/B/min=20",
                                        "Conditions/Hot/state=1", "Conditions/Cold/state=0"}),
              reader.Records(pixelType, flag));
    EXPECT_EQ(2u, pixelType);
    EXPECT_EQ(2u, flag);
    // The 4 by 3 pixels of two bytes each make 24 bytes, and nothing else may follow the records.
    EXPECT_EQ(bytes.size(), reader.at + 4 * 3 * 2) << "the raw pixels follow the records";

    // A frame that is no processing frame does not go out; one without automation state does,
    // without records, and so does a processing frame with nothing measured.
    KaloAutomationState* skippedState = nullptr;
    CRefcountPtr<CThermo> skipped = ProcessingFrame(skippedState);
    skippedState->SetProcessingFrame(0);
    skippedState->GetMeasurementValues().push_back({"A :max", 0, 1}); // would show in the records
    KaloAutomationState* noState = nullptr;
    CRefcountPtr<CThermo> bare = ProcessingFrame(noState);
    bare->m_automationState = nullptr;
    // The frame that must be held back is delivered first. If it were sent, it would also arrive
    // first, and the next ReceiveFrame would return its A/max record instead of the empty list
    // expected.
    Deliver(streamer, skipped);
    Deliver(streamer, bare);
    const std::vector<uint8_t> second = receiver.ReceiveFrame();
    ASSERT_FALSE(second.empty());
    StreamedFrameReader secondReader{second};
    EXPECT_TRUE(secondReader.Records(pixelType, flag).empty());
    EXPECT_EQ(0u, flag);
    KaloAutomationState* emptyState = nullptr;
    Deliver(streamer, ProcessingFrame(emptyState));
    const std::vector<uint8_t> third = receiver.ReceiveFrame();
    ASSERT_FALSE(third.empty());
    StreamedFrameReader thirdReader{third};
    EXPECT_TRUE(thirdReader.Records(pixelType, flag).empty());

    streamer.Stop();
    EXPECT_FALSE(streamer.IsRunning());
    EXPECT_NE(std::string::npos, Log().find("RTP image stream stopped."));
}

TEST_F(ImageStreaming, RtspStartWithoutASupplyLogsAtOnceAndAStopWithoutServerLogsNothing)
{
    RtspImageStreamer streamer;
    RtspServerSettings server;
    server.port = 8554;
    // No document with a realtime supply exists here, so Start logs its entry but builds no server
    // and IsRunning stays false. Stop then has nothing to end. With a supply present, as in the
    // test of held frames, the same call has the server running at once.
    streamer.Start(server, RtspCodecSettings{}, 15);
    EXPECT_NE(std::string::npos, Log().find("RTSP server started."));
    EXPECT_FALSE(streamer.IsRunning());
    streamer.Stop();
    EXPECT_EQ(std::string::npos, Log().find("RTSP server stopped."));
}

TEST_F(ImageStreaming, ServerErrorsAreLoggedAndFlaggedOnesRaiseTheStateBit)
{
    RtspImageStreamer streamer;
    // The order matters: the unflagged error must leave bit 4096 clear, and that can only be seen
    // before the flagged one sets it.
    streamer.OnServerError(VideoServerError{false, "RTSP server: a client went away."});
    EXPECT_EQ(0u, SystemLog::Instance().GetStateMask() & 4096u);
    streamer.OnServerError(VideoServerError{true, "RTSP server: port 554 cannot be opened."});
    EXPECT_NE(0u, SystemLog::Instance().GetStateMask() & 4096u);
    EXPECT_NE(std::string::npos, Log().find("port 554 cannot be opened"));
}

TEST_F(ImageStreaming, SettingsWithoutTheSectionGiveTheDefaultsAndStoredCodecTextsWin)
{
    CRefcountPtr<SettingsProfile> section = Section();
    // The values start as the opposite of the expected defaults, so a value that was never written
    // would fail the check.
    bool enabled = true;
    RtspServerSettings server;
    RtspCodecSettings codec;
    int frameRate = 0;
    ReadRtspSettings(section, &enabled, &server, &codec, &frameRate);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(554, server.port);
    EXPECT_EQ(28, codec.codec);
    EXPECT_EQ(15, frameRate);
    // The default H.264 text gives its eight options, comments skipped.
    ASSERT_EQ(8u, codec.parameters.size());
    EXPECT_STREQ("profile", codec.parameters[0].first.GetString());
    EXPECT_STREQ("constrained_baseline", codec.parameters[0].second.GetString());
    EXPECT_STREQ("loopfilter", codec.parameters[7].first.GetString());

    // The codec number is part of the key under which its parameter text is stored, so codec 174
    // reads RtspCodecIniParameters174 and each codec can keep a text of its own.
    section->WriteProfileInt("Codec", 174);
    section->WriteProfileString("RtspCodecIniParameters174", "crf = 30\r\n");
    // A null output means the caller does not want that value. The parameter list is replaced and
    // not added to: eight options from the first read become one.
    ReadRtspSettings(section, nullptr, nullptr, &codec, nullptr);
    EXPECT_EQ(174, codec.codec);
    ASSERT_EQ(1u, codec.parameters.size());
    EXPECT_STREQ("30", codec.parameters[0].second.GetString());

    // The templates as stored: 19 and 29 lines, each ended by CR LF.
    const std::string rtp = DefaultRtpSettings().str();
    // Both counts are 19, so no line of the template ends in a bare LF.
    EXPECT_EQ(19, std::count(rtp.begin(), rtp.end(), '\n'));
    EXPECT_EQ(19, CountOfCrLf(rtp));
    EXPECT_EQ(0u, rtp.find("; Enabled: set to 1 to enable RTP stream\r\n"));
    EXPECT_NE(std::string::npos, rtp.find("\r\n\r\nEnabled = 0\r\n"));
    EXPECT_TRUE(rtp.ends_with("PixelType = float\r\n"));
    EXPECT_EQ(29, CountOfCrLf(DefaultCodecParameters(28).str()));
    EXPECT_EQ(5, CountOfCrLf(DefaultCodecParameters(2).str()));
    // Codecs 2 and 13 share one template, and codec 8 has none at all.
    EXPECT_EQ(DefaultCodecParameters(2), DefaultCodecParameters(13));
    EXPECT_EQ(3, CountOfCrLf(DefaultCodecParameters(174).str()));
    EXPECT_TRUE(DefaultCodecParameters(8).IsEmpty());
}
} // namespace
} // namespace quarnet

namespace quarnet
{
namespace
{
using StreamerSetup = ProcessControlSetupDialog;

// Opens the setup dialog on the streaming page and runs the check there.
void OnStreamingPage(test::ModalScript& script, const std::function<void(ImageStreamerSetupDialog&)>& check)
{
    // Only queues the step; it runs when the test calls DoModal. The check is copied into the step
    // because it is called after this function has returned, so whatever the check itself refers
    // to must still exist then.
    script.Dialog(IDCANCEL,
                  [check](CWnd& window)
                  {
                      auto& dialog = static_cast<StreamerSetup&>(window);
                      auto* page =
                          static_cast<ImageStreamerSetupDialog*>(dialog.GetPage(StreamerSetup::pageImageStreamer));
                      // A property page usually gets its window when it is first shown, so the
                      // page is selected before the check touches its controls.
                      dialog.SelectPage(page);
                      check(*page);
                  });
}

CString PageText(CWnd& page, UINT id)
{
    CString text;
    page.GetDlgItemText(static_cast<int>(id), text);
    return text;
}

// Sends the page the message a user's action on the control would cause, with the id in the low
// word, the code in the high word and the control's handle beside them. It is needed because
// CheckDlgButton and SetCurSel change a control without notifying its parent. The id must name an
// existing control.
void PageCommand(CWnd& page, UINT id, UINT code)
{
    page.SendMessage(WM_COMMAND, MAKEWPARAM(id, code),
                     reinterpret_cast<LPARAM>(page.GetDlgItem(static_cast<int>(id))->m_hWnd));
}
} // namespace

TEST_F(ImageStreaming, ThePageWithoutTheSectionShowsTheDefaultsAndItsUrlsFollowThePort)
{
    test::ModalScript script;
    OnStreamingPage(script,
                    [&](ImageStreamerSetupDialog& page)
                    {
                        using P = ImageStreamerSetupDialog;
                        EXPECT_EQ(BST_UNCHECKED, page.IsDlgButtonChecked(P::kEnable));
                        // The port follows the RTSP switch, while the RTP settings stay open with
                        // RTSP off, since the two streams are enabled separately.
                        EXPECT_FALSE(page.GetDlgItem(P::kPort)->IsWindowEnabled());
                        EXPECT_TRUE(page.GetDlgItem(P::kRtpSettings)->IsWindowEnabled());
                        EXPECT_STREQ("554", PageText(page, P::kPort).GetString());
                        EXPECT_EQ(DefaultRtpSettings(), page.GetRtpSettings());
                        bool enabled = true;
                        RtspServerSettings server;
                        RtspCodecSettings codec;
                        int rate = 0;
                        page.ReadControls(&enabled, &server, &codec, &rate);
                        EXPECT_FALSE(enabled);
                        EXPECT_EQ(28, codec.codec);
                        EXPECT_EQ(15, rate);
                        // 554 is the standard RTSP port, so the address leaves it out; after the
                        // change to 8554 the port has to appear in it.
                        EXPECT_NE(-1, PageText(page, P::kUrls).Find("rtsp://<address>/ir\n"))
                            << PageText(page, P::kUrls).GetString();
                        EXPECT_STREQ("", PageText(page, P::kPassword).GetString());

                        page.CheckDlgButton(P::kEnable, BST_CHECKED);
                        PageCommand(page, P::kEnable, BN_CLICKED);
                        EXPECT_TRUE(page.GetDlgItem(P::kPort)->IsWindowEnabled());
                        page.SetDlgItemText(P::kPort, "8554");
                        PageCommand(page, P::kPort, EN_CHANGE);
                        EXPECT_NE(-1, PageText(page, P::kUrls).Find("rtsp://<address>:8554/ir\n"));
                        EXPECT_NE(-1, PageText(page, P::kUrls).Find("rtsp://<address>:8554/ir+vis"));
                        EXPECT_TRUE(page.IsModified());
                        test::SaveGalleryWindow(*page.GetParent(), "korvalis-automation-streaming-page.png");
                    });
    // Closing asks about the changes: they are dropped.
    script.MessageBox(IDNO);
    StreamerSetup dialog;
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
}

TEST_F(ImageStreaming, CodecTextsEditedBackToTheDefaultAreStoredEmptyAndAnUnknownCodecFallsBackToTheFirst)
{
    // 99 is no codec in the list, so the page has to fall back to the first item.
    Section()->WriteProfileInt("Codec", 99);
    test::ModalScript script;
    OnStreamingPage(script,
                    [&](ImageStreamerSetupDialog& page)
                    {
                        using P = ImageStreamerSetupDialog;
                        auto* codecs = static_cast<CComboBox*>(page.GetDlgItem(P::kCodec));
                        EXPECT_EQ(0, codecs->GetCurSel());
                        // The item data holds the codec number, not the position in the list: item
                        // 0 is codec 8, and item 3, chosen next, is codec 28.
                        EXPECT_EQ(8u, codecs->GetItemData(0));
                        codecs->SetCurSel(3);
                        PageCommand(page, P::kCodec, CBN_SELCHANGE);
                        // This opens the parameters dialog and returns only when it has closed.
                        // The step that answers it is queued further down, but still before
                        // DoModal runs.
                        PageCommand(page, P::kCodecParameters, BN_CLICKED);
                        EXPECT_TRUE(page.GetCodecTexts().count(28));
                        // The text came back equal to the default except for its line ends, so the
                        // entry exists but is empty, which stands for the default.
                        EXPECT_TRUE(page.GetCodecTexts().at(28).IsEmpty());
                        page.SetDlgItemText(P::kUser, "op");
                        page.SetDlgItemText(P::kPassword, "s3cret");
                        // Commit stores the page while the dialog is open. The dialog can then be
                        // cancelled without a question about changes, and the values are still in
                        // the section afterwards.
                        EXPECT_TRUE(page.Commit());
                        EXPECT_STREQ("", PageText(page, P::kPassword).GetString()) << "the password is never shown";
                    });
    // The parameters dialog gets the default text and gives it back with LF line ends.
    script.Dialog(IDOK,
                  [](CWnd& window)
                  {
                      CString text;
                      window.GetDlgItemText(CDialogEnter::kEditId, text);
                      EXPECT_EQ(DefaultCodecParameters(28), text);
                      text.Replace("\r\n", "\n");
                      window.SetDlgItemText(CDialogEnter::kEditId, text);
                  });
    StreamerSetup dialog;
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    CRefcountPtr<SettingsProfile> section = Section();
    EXPECT_EQ(28, section->GetProfileInt("Codec", 0));
    // The fallback "unset" tells a key that was stored empty from one that was never written.
    EXPECT_STREQ("", section->GetProfileString("RtspCodecIniParameters28", "unset").GetString());
    EXPECT_EQ(554, section->GetProfileInt("RtspPort", 0));
    // Unlike the codec text, the RTP text is stored in full even when it equals the default.
    EXPECT_EQ(DefaultRtpSettings(), section->GetProfileString("IniParameters", CString()));
    EXPECT_STREQ("op", section->GetProfileString("RtspUser", CString()).GetString());
    // The section holds a digest made from user and password, so a new user name needs a new
    // digest too.
    const CString digest = section->GetProfileString("RtspPasswordDigest", CString());
    EXPECT_EQ(ComputeRtspPasswordDigest("op", "s3cret"), digest);
    EXPECT_EQ(std::string::npos, test::ReadLogFile(m_root.Path() + "/events.txt").find("s3cret"));
}

TEST_F(ImageStreaming, AutoStartWithRtspOffStartsOnlyTheRtpStreamAndLogsRtpFailures)
{
    EXPECT_TRUE(AutoStartImageStreaming(*session));
    EXPECT_FALSE(Mode().GetRawImageStreamer().IsRunning());
    EXPECT_EQ(std::string::npos, Log().find("RTSP server started."));

    // This text makes the RTP start throw. The automatic start catches that, writes it to the log
    // and reports false, so nothing reaches the caller as an exception.
    Section()->WriteProfileString("IniParameters", "Enabled = 1\r\nImagePixels = 1\r\nPixelType = Float\r\n");
    EXPECT_FALSE(AutoStartImageStreaming(*session));
    EXPECT_NE(std::string::npos, Log().find("RTP stream auto-start failed."));
    EXPECT_NE(std::string::npos,
              Log().find("'RTP stream: Required field 'PixelType' is missing or has a wrong value.'"));

    // The RTP text is put back to the disabled template, so that this round's result depends on
    // the RTSP side alone.
    Section()->WriteProfileString("IniParameters", DefaultRtpSettings());
    Section()->WriteProfileInt("EnableRtsp", 1);
    Section()->WriteProfileInt("RtspPort", 8554);
    EXPECT_TRUE(AutoStartImageStreaming(*session));
    EXPECT_NE(std::string::npos, Log().find("RTSP server started."));
}

TEST_F(ImageStreaming, AStoredPortOutsideTheRangeFailsTheAutoStartAndNothingListens)
{
    // A live document, so a started server would listen at once.
    ThermoDoc document;
    document.SetRealtimeSupply(new test::RoutineTestSupply);
    Section()->WriteProfileInt("EnableRtsp", 1);
    // 0 and 70000 lie outside the range on either side, and -1 covers a negative number.
    for (int port : {0, -1, 70000})
    {
        SCOPED_TRACE(port);
        Section()->WriteProfileInt("RtspPort", port);
        EXPECT_FALSE(AutoStartImageStreaming(*session));
        EXPECT_FALSE(Mode().GetRtspImageStreamer().IsRunning());
        // The log keeps the entries of earlier rounds, but the port in the text ties the match to
        // this one.
        const std::string expected = "'The RTSP port " + std::to_string(port) + " is not within the range 1 to 65535.'";
        EXPECT_NE(std::string::npos, Log().find(expected)) << Log();
    }
    EXPECT_EQ(3, test::CountOf(Log(), "RTSP server auto-start failed. Error:"));
    // 70000 taken as a 16-bit number would be this port.
    EXPECT_EQ("", RtspDescribeStatus(70000 - 65536, "ir"));
    EXPECT_EQ(std::string::npos, Log().find("RTSP server started."));
    Mode().GetRawImageStreamer().Stop();
}
} // namespace quarnet

namespace quarnet
{
namespace
{
// Counts the frames a device announces. The bitmap from TakeFrame belongs to the caller, so it is
// deleted here; a null one is passed over.
struct StreamerFrameCounter : VideoStreamDeviceEventSink
{
    int frames = 0;
    void OnFrameReady(VideoStreamDevice& device) override
    {
        ++frames;
        if (HBITMAP bitmap = device.TakeFrame())
            DeleteObject(bitmap);
    }
};
} // namespace

TEST_F(ImageStreaming, AtFifteenFramesASecondSixtyPresentedFramesGiveFifteenAndOnlyForSubscribers)
{
    ThermoDoc document;
    ASSERT_TRUE(test::ShowRoutineFrame(document, test::RoutineGradientFrame(32, 24)));
    RtspInfraredDevice device(&document, {1, 15});
    EXPECT_GT(device.GetWidth(), 0);
    StreamerFrameCounter counter;
    const double start = 46000.5;
    // Without a subscriber this first update only fixes the time from which the frame slots are
    // counted.
    device.Update(&document, start);
    EXPECT_EQ(0, device.GetFrameIndex()) << "the first frame starts the time base";
    device.Subscribe(counter);
    // Times are in days, so dividing by 86400 turns seconds into them. The 60 updates cover one
    // second, and at 15 frames a second a slot lasts 4/60 s, so every fourth update yields a
    // frame: 60 / 4 = 15.
    for (int i = 1; i <= 60; ++i)
        device.Update(&document, start + i / 60.0 / 86400.0);
    device.Unsubscribe(counter);
    EXPECT_EQ(15, counter.frames);
    EXPECT_EQ(15, device.GetFrameIndex());
    // Time running backwards renders nothing.
    device.Subscribe(counter);
    // Half a second after the start is earlier than the last update, which was at one full second.
    device.Update(&document, start + 0.5 / 86400.0);
    device.Unsubscribe(counter);
    EXPECT_EQ(15, counter.frames);
}
} // namespace quarnet

namespace quarnet
{
TEST_F(ImageStreaming, HeldFramesUpdateTheStreamsOnceASecondAndTheFirstFrameAtOnce)
{
    // The wait between held frames is measured on this clock, so the test moves it by hand and
    // does not have to sleep.
    test::SettableClock clock;
    ThermoDoc document;
    document.SetRealtimeSupply(new test::RoutineTestSupply);
    ASSERT_TRUE(test::ShowRoutineFrame(document, test::RoutineGradientFrame(32, 24)));
    {
        // The inner scope ends the streamer before the document gives up its supply below.
        RtspImageStreamer streamer;
        RtspServerSettings server;
        StreamerUdpReceiver portProbe; // a port of 1024 or above that is free for TCP as a rule
        // The probe goes on holding this number for UDP. TCP ports are counted separately, so the
        // server can still listen on it.
        server.port = portProbe.port;
        RtspCodecSettings codec;
        codec.streamName = "stored name";
        streamer.Start(server, codec, 15);
        ASSERT_TRUE(streamer.IsRunning()) << "the document's supply builds the server at once";
        StreamerFrameCounter counter;
        streamer.GetInfraredDevice()->Subscribe(counter);
        EXPECT_EQ(0, streamer.GetVisibleDevice()->GetSubscriberCount());

        double time = 46000.5;
        // Shows one new frame stamped with the current value of time, which is captured by
        // reference and moved on between calls.
        auto present = [&](bool displayed)
        {
            PresentedFrameInfo info;
            info.frame = test::RoutineFrame(8, 6, 3000, time);
            info.displayed = displayed;
            streamer.OnFramePresented(nullptr, info);
        };
        present(false);
        EXPECT_EQ(1, counter.frames) << "the first held frame goes out at once";
        // 19 steps of 50 ms make 950 ms, just short of the second; the step after the loop
        // completes it. Clock and frame time move together, so neither of them alone holds the
        // frame back.
        for (int i = 0; i < 19; ++i)
        {
            clock.Advance(50);
            time += 0.05 / 86400.0;
            present(false);
        }
        EXPECT_EQ(1, counter.frames) << "held frames wait a second";
        clock.Advance(50);
        time += 0.05 / 86400.0;
        present(false);
        EXPECT_EQ(2, counter.frames);
        // Only the frame time moves here, not the clock, so the one-second wait of held frames
        // cannot have run out. 0.1 s is longer than a slot of 1/15 s, about 0.067 s, so a
        // displayed frame is due.
        time += 0.1 / 86400.0;
        present(true);
        EXPECT_EQ(3, counter.frames) << "displayed frames go out in their own slot";
        // The counter is destroyed before the streamer, so it has to be unsubscribed first; the
        // frames rendered for the client below would otherwise reach it too.
        streamer.GetInfraredDevice()->Unsubscribe(counter);
        // The streams keep their own names whatever was stored. A description waits for the
        // stream's first picture, which this thread gives while the client asks.
        const auto describe = [&](const std::string& path)
        {
            // The request blocks until it is answered, so it runs on another thread. Made on this
            // one, nobody would supply the picture it waits for.
            std::future<std::string> status = std::async(std::launch::async, RtspDescribeStatus, server.port, path);
            // Each pass waits 30 ms for the answer and then gives a frame stamped 0.03 s later
            // than the last. The stamps must rise, because a device renders nothing when time runs
            // backwards.
            for (int i = 0; status.wait_for(std::chrono::milliseconds(30)) != std::future_status::ready; ++i)
                streamer.StreamFrame(time + (i + 1) * 0.03 / 86400.0);
            return status.get();
        };
        EXPECT_EQ("RTSP/1.0 200 OK", describe("ir"));
        // %20 is the space in the stored name. The 404 shows that setting streamName did not
        // create a path of that name.
        EXPECT_EQ("RTSP/1.0 404 Not Found", describe("stored%20name"));
        streamer.Stop();
        EXPECT_FALSE(streamer.IsRunning());
    }
    // This time a server was running, so Stop writes its entry.
    EXPECT_NE(std::string::npos, Log().find("RTSP server stopped."));
    document.SetRealtimeSupply(nullptr);
}
} // namespace quarnet
