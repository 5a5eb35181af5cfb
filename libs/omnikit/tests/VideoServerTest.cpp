// The RTSP video server: a libavformat client plays and decodes a stream on a loopback port,
// Digest authentication refuses a client without credentials and serves one with them, and the
// access rules refuse a network address without a user and an address that is no interface.
#include "omnikit/VideoServer.h"

#include "gdi/Gdi.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quarnet
{
namespace
{
// A device that publishes a 64 x 48 picture whenever the test asks.
class VideoTestDevice : public VideoStreamDevice
{
public:
    int GetWidth() const override { return 64; }
    int GetHeight() const override { return 48; }
    std::pair<int, int> GetTimeBase() const override { return {1, 15}; }
    double GetStartTime() const override { return 46000.0; }
    int64_t GetFrameIndex() const override { return m_index; }
    HBITMAP TakeFrame() override { return std::exchange(m_frame, nullptr); }
    ~VideoTestDevice() override
    {
        if (m_frame)
            DeleteObject(m_frame);
    }
    void Publish()
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 64;
        info.bmiHeader.biHeight = -48;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        auto* pixels = static_cast<uint32_t*>(bits);
        for (int i = 0; i < 64 * 48; ++i)
            pixels[i] = (i % 64 < 32) ? 0x00FF2000u : 0x000020FFu;
        if (m_frame)
            DeleteObject(m_frame);
        m_frame = bitmap;
        ++m_index;
        NotifyFrameReady();
    }

private:
    HBITMAP m_frame = nullptr;
    int64_t m_index = -1;
};

struct VideoTestSink : VideoServerEventSink
{
    std::vector<VideoServerError> errors;
    std::vector<std::string> messages;
    void OnServerError(const VideoServerError& error) override { errors.push_back(error); }
    void OnServerMessage(const CString& text) override { messages.push_back(text.str()); }
};

int FreeVideoTestPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Opens the URL over TCP and decodes one picture; its size, or 0 x 0 when none came.
std::pair<int, int> DecodeOnePicture(const std::string& url)
{
    AVFormatContext* input = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "rtsp_transport", "tcp", 0);
    av_dict_set(&options, "timeout", "30000000", 0);
    const int opened = avformat_open_input(&input, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return {0, 0};
    std::pair<int, int> size{0, 0};
    const AVCodecParameters* parameters = input->nb_streams > 0 ? input->streams[0]->codecpar : nullptr;
    const AVCodec* codec = parameters ? avcodec_find_decoder(parameters->codec_id) : nullptr;
    AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (decoder && avcodec_parameters_to_context(decoder, parameters) >= 0 &&
        avcodec_open2(decoder, codec, nullptr) >= 0)
    {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        for (int i = 0; i < 300 && size.first == 0 && av_read_frame(input, packet) >= 0; ++i)
        {
            if (packet->stream_index == 0 && avcodec_send_packet(decoder, packet) >= 0 &&
                avcodec_receive_frame(decoder, frame) >= 0)
                size = {frame->width, frame->height};
            av_packet_unref(packet);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
    return size;
}

// The status line the server answers a DESCRIBE without credentials with.
std::string DescribeStatus(int port, const std::string& path)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        close(fd);
        return {};
    }
    timeval wait{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const std::string request =
        "DESCRIBE rtsp://127.0.0.1:" + std::to_string(port) + "/" + path + " RTSP/1.0\r\nCSeq: 1\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[512] = {};
    const ssize_t size = recv(fd, buffer, sizeof buffer - 1, 0);
    close(fd);
    const std::string answer(buffer, size > 0 ? static_cast<size_t>(size) : 0);
    return answer.substr(0, answer.find("\r\n"));
}

// Plays the URL on a client thread while this thread publishes frames for as long as someone
// subscribed to the device.
std::pair<int, int> PlayWhilePublishing(VideoTestDevice& device, const std::string& url)
{
    std::atomic<bool> done{false};
    std::pair<int, int> size{0, 0};
    std::thread client(
        [&]
        {
            size = DecodeOnePicture(url);
            done = true;
        });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!done && std::chrono::steady_clock::now() < end)
    {
        if (device.GetSubscriberCount() > 0)
            device.Publish();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    client.join();
    return size;
}

VideoStream TestStream(const char* name, VideoTestDevice& device)
{
    VideoStream stream;
    stream.name = name;
    stream.codec = e_VideoServerCodecH264;
    stream.device = &device;
    return stream;
}
} // namespace

TEST(VideoServerCodecs, TheOfferedListDisplayTextsAndParameterTexts)
{
    const std::vector<e_VideoServerCodecId> expected = {e_VideoServerCodecMjpeg, e_VideoServerCodecMpeg2,
                                                        e_VideoServerCodecMpeg4, e_VideoServerCodecH264,
                                                        e_VideoServerCodecHevc};
    EXPECT_EQ(expected, AllVideoServerCodecIds());
    EXPECT_STREQ("H.264", ToDisplayString(e_VideoServerCodecH264).GetString());
    EXPECT_STREQ("99", ToDisplayString(static_cast<e_VideoServerCodecId>(99)).GetString());
    EXPECT_FALSE(IsVideoServerCodecId(99));

    VideoCodecParameters parameters;
    VideoServerSettingsReader::ReadFromString("; comment\r\n\r\nb = 1000000\r\n;   g = 12\r\ncrf=22\r\nstray line\r\n",
                                              parameters);
    ASSERT_EQ(2u, parameters.size());
    EXPECT_STREQ("b", parameters[0].first.GetString());
    EXPECT_STREQ("1000000", parameters[0].second.GetString());
    EXPECT_STREQ("crf", parameters[1].first.GetString());
    EXPECT_STREQ("22", parameters[1].second.GetString());

    // The stored form of a password: the digest of user, realm and password, never the password.
    const CString digest = ComputeRtspPasswordDigest("op", "secret");
    EXPECT_EQ(32, digest.GetLength());
    EXPECT_EQ(-1, digest.Find("secret"));
    EXPECT_NE(digest, ComputeRtspPasswordDigest("other", "secret"));
}

TEST(VideoServer, ALibavformatClientDecodesTheInfraredStreamOnLoopback)
{
    VideoTestDevice infrared, visible;
    VideoServerConfig config;
    config.port = FreeVideoTestPort();
    config.path = "ir+vis";
    VideoTestSink sink;
    {
        // The options of the stored default H.264 parameters.
        VideoStream ir = TestStream("ir", infrared);
        ir.parameters = {{"profile", "constrained_baseline"},
                         {"coder", "default"},
                         {"rc_mode", "quality"},
                         {"b", "1000000"},
                         {"bt", "250000"},
                         {"allow_skip_frames", "1"},
                         {"max_nal_size", "16000"},
                         {"loopfilter", "1"}};
        VideoServer server(config, {ir, TestStream("vis", visible)});
        server.AddSink(sink);
        server.Start();
        ASSERT_TRUE(server.IsServing()) << (sink.errors.empty() ? "" : sink.errors[0].text.str());
        EXPECT_EQ(0, infrared.GetSubscriberCount()) << "nobody plays yet";
        const auto size = PlayWhilePublishing(infrared, "rtsp://127.0.0.1:" + std::to_string(config.port) + "/ir");
        EXPECT_EQ(64, size.first);
        EXPECT_EQ(48, size.second);
        EXPECT_EQ(0, visible.GetSubscriberCount()) << "the visible stream was not played";
    }
    EXPECT_EQ(0, infrared.GetSubscriberCount()) << "the server's end drops its subscriptions";
    // The installed encoder may not know the parameters' option names: that is said, not fatal.
    for (const VideoServerError& error : sink.errors)
        EXPECT_FALSE(error.flag) << error.text.str();
}

TEST(VideoServer, WithAUserAClientNeedsTheCredentials)
{
    VideoTestDevice infrared;
    VideoServerConfig config;
    config.port = FreeVideoTestPort();
    config.user = "op";
    config.passwordDigest = ComputeRtspPasswordDigest("op", "s3cret");
    VideoServer server(config, {TestStream("ir", infrared)});
    VideoTestSink sink;
    server.AddSink(sink);
    server.Start();
    ASSERT_TRUE(server.IsServing());
    EXPECT_EQ("RTSP/1.0 401 Unauthorized", DescribeStatus(config.port, "ir"));
    EXPECT_EQ(0, infrared.GetSubscriberCount());
    const auto size =
        PlayWhilePublishing(infrared, "rtsp://op:s3cret@127.0.0.1:" + std::to_string(config.port) + "/ir");
    EXPECT_EQ(64, size.first);
    for (const std::string& message : sink.messages)
        EXPECT_EQ(std::string::npos, message.find("s3cret"));
}

TEST(VideoServer, ANetworkAddressWithoutUserAndAnUnknownAddressAreRefused)
{
    struct Case
    {
        const char* address;
        const char* user;
        const char* expected;
    };
    const Case cases[] = {
        {"0.0.0.0", "", "needs a user"},
        {"no-such-interface-9", "", "neither an IP address nor a network interface"},
        {"127.0.0.1", "op", "has no password"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.address);
        VideoTestDevice device;
        VideoServerConfig config;
        config.port = FreeVideoTestPort();
        config.address = c.address;
        config.user = c.user;
        VideoServer server(config, {TestStream("ir", device)});
        VideoTestSink sink;
        server.AddSink(sink);
        server.Start();
        EXPECT_FALSE(server.IsServing());
        ASSERT_EQ(1u, sink.errors.size());
        EXPECT_TRUE(sink.errors[0].flag);
        EXPECT_NE(std::string::npos, sink.errors[0].text.str().find(c.expected)) << sink.errors[0].text.str();
    }
}

TEST(VideoServer, APortInUseIsReportedWithItsNumber)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, 1);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    VideoTestDevice device;
    VideoServerConfig config;
    config.port = ntohs(address.sin_port);
    VideoServer server(config, {TestStream("ir", device)});
    VideoTestSink sink;
    server.AddSink(sink);
    server.Start();
    close(fd);
    EXPECT_FALSE(server.IsServing());
    ASSERT_EQ(1u, sink.errors.size());
    EXPECT_TRUE(sink.errors[0].flag);
    EXPECT_NE(std::string::npos, sink.errors[0].text.str().find(std::to_string(config.port)));
}
} // namespace quarnet
