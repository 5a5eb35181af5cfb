/*
 * Encodes frames from video devices with FFmpeg and serves them over RTSP through GStreamer. Start
 * checks the whole configuration, mounts one path per stream plus an optional path with all of
 * them, and runs the main loop on its own thread. When a media is set up, its appsrc elements are
 * registered with the stream states, and the first user of a state subscribes it to its device.
 * Each frame event then converts, encodes and pushes one picture to every registered source. The
 * states are shared between server, factories and media, so the destructor closes them explicitly
 * rather than relying on their release.
 */
#include "omnikit/VideoServer.h"

#include "gdi/Gdi.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

namespace quarnet
{
// Part of the hashed text in ComputeRtspPasswordDigest, of the line AddDigestUser writes and of
// what Start announces to clients. The three must agree, so a changed realm makes digests computed
// with the former one useless.
const char* const kRtspAuthenticationRealm = "quarnet";

namespace
{
// How a stored codec number is served: the FFmpeg codec, the encoder tried first (its option names
// are those of the default parameter texts), the stream's caps and the RTP payloader.
struct VideoServerCodecEntry
{
    e_VideoServerCodecId id;
    AVCodecID codec;
    const char* preferredEncoder;
    const char* display;
    const char* caps;
    const char* payloader;
    // Selects both the conversion formula and the encoder's pixel format; the two must match or
    // the colours shift.
    bool fullRange;
};

// A null preferred encoder leaves the choice to FFmpeg's default for the codec. The caps must
// describe what the encoder really emits, since the payloader relies on them.
const VideoServerCodecEntry kVideoServerCodecs[] = {
    {e_VideoServerCodecMjpeg, AV_CODEC_ID_MJPEG, nullptr, "Motion JPEG", "image/jpeg", "rtpjpegpay", true},
    {e_VideoServerCodecMpeg2, AV_CODEC_ID_MPEG2VIDEO, nullptr, "MPEG-2", "video/mpeg,mpegversion=2,systemstream=false",
     "rtpmpvpay", false},
    {e_VideoServerCodecMpeg4, AV_CODEC_ID_MPEG4, nullptr, "MPEG-4", "video/mpeg,mpegversion=4,systemstream=false",
     "rtpmp4vpay config-interval=1", false},
    {e_VideoServerCodecH264, AV_CODEC_ID_H264, "libopenh264", "H.264",
     "video/x-h264,stream-format=byte-stream,alignment=au", "rtph264pay config-interval=-1", false},
    {e_VideoServerCodecHevc, AV_CODEC_ID_HEVC, "libx265", "H.265 (HEVC)",
     "video/x-h265,stream-format=byte-stream,alignment=au", "rtph265pay config-interval=-1", false},
};

const VideoServerCodecEntry* FindVideoServerCodec(int id)
{
    for (const VideoServerCodecEntry& entry : kVideoServerCodecs)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

CString VideoServerTrimmed(const std::string& text)
{
    CString value(text.c_str());
    value.Trim();
    return value;
}

void InitGStreamerOnce()
{
    static std::once_flag once;
    static bool ok = false;
    // The outcome is remembered: after a failed initialisation each later call throws again
    // without another attempt.
    std::call_once(once, [] { ok = gst_init_check(nullptr, nullptr, nullptr) != FALSE; });
    if (!ok)
        throw std::runtime_error("GStreamer cannot be initialised.");
}

bool IsLoopbackAddress(const std::string& address)
{
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

// An IP address as it stands, or the first IPv4 address of the named interface; empty when it is
// neither.
std::string ResolveListenAddress(const std::string& text)
{
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1 || inet_pton(AF_INET6, text.c_str(), &v6) == 1)
        return text;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    std::string found;
    // Interfaces can be listed without an address, hence the null test before the family is read.
    // An interface that has only IPv6 addresses is not found.
    for (ifaddrs* it = list; it; it = it->ifa_next)
        if (it->ifa_addr && it->ifa_addr->sa_family == AF_INET && text == it->ifa_name)
        {
            char buffer[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr, buffer, sizeof buffer);
            found = buffer;
            break;
        }
    // The name and address strings belong to this list, so the result is copied out before it is
    // freed.
    freeifaddrs(list);
    return found;
}

// 32-bit BGRA rows (top-down) to planar YUV 4:2:0 of even size.
void ConvertBgraToYuv420(const uint8_t* bgra, int width, int height, int stride, AVFrame* frame, bool fullRange)
{
    // Brightness has one value per pixel. The full range weights add up to 256, so white gives
    // (256 * 255 + 128) >> 8 = 255. The limited range ones add up to 220, so white gives 219 + 16
    // = 235 and black gives 16.
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* row = bgra + static_cast<size_t>(y) * static_cast<size_t>(stride);
        uint8_t* out = frame->data[0] + static_cast<size_t>(y) * static_cast<size_t>(frame->linesize[0]);
        for (int x = 0; x < width; ++x)
        {
            const int b = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2];
            out[x] = fullRange ? static_cast<uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8)
                               : static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        }
    }
    // Colour has one value per 2x2 block, taken from the block's average. Width and height must be
    // even, or the second row or column of the last block would not belong to the picture.
    for (int y = 0; y < height / 2; ++y)
    {
        uint8_t* u = frame->data[1] + static_cast<size_t>(y) * static_cast<size_t>(frame->linesize[1]);
        uint8_t* v = frame->data[2] + static_cast<size_t>(y) * static_cast<size_t>(frame->linesize[2]);
        for (int x = 0; x < width / 2; ++x)
        {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                {
                    const uint8_t* p = bgra + static_cast<size_t>(2 * y + dy) * static_cast<size_t>(stride) +
                                       static_cast<size_t>(4 * (2 * x + dx));
                    b += p[0];
                    g += p[1];
                    r += p[2];
                }
            r /= 4;
            g /= 4;
            b /= 4;
            if (fullRange)
            {
                // The clamp is needed: pure blue gives (128 * 255 + 128) / 256 + 128 = 256, which
                // would wrap to 0 in a byte.
                u[x] = static_cast<uint8_t>(std::clamp((-43 * r - 85 * g + 128 * b + 128) / 256 + 128, 0, 255));
                v[x] = static_cast<uint8_t>(std::clamp((128 * r - 107 * g - 21 * b + 128) / 256 + 128, 0, 255));
            }
            else
            {
                u[x] = static_cast<uint8_t>(std::clamp(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128, 0, 255));
                v[x] = static_cast<uint8_t>(std::clamp(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128, 0, 255));
            }
        }
    }
}

CString AvErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}
} // namespace

// Codec list, display texts, parameter texts, digests -------------------------------------------

const std::vector<e_VideoServerCodecId>& AllVideoServerCodecIds()
{
    static const std::vector<e_VideoServerCodecId> ids = {e_VideoServerCodecMjpeg, e_VideoServerCodecMpeg2,
                                                          e_VideoServerCodecMpeg4, e_VideoServerCodecH264,
                                                          e_VideoServerCodecHevc};
    return ids;
}

bool IsVideoServerCodecId(int codec)
{
    return FindVideoServerCodec(codec) != nullptr;
}

CString ToDisplayString(e_VideoServerCodecId codec)
{
    // A number outside the table is shown as its decimal digits, so a stored but unknown codec can
    // still be displayed.
    if (const VideoServerCodecEntry* entry = FindVideoServerCodec(codec))
        return entry->display;
    CString text;
    text.Format("%d", static_cast<int>(codec));
    return text;
}

void VideoServerSettingsReader::ReadFromString(const CString& text, VideoCodecParameters& parameters)
{
    // Earlier content is dropped even when the text holds no usable line.
    parameters.clear();
    const std::string& s = text.str();
    size_t start = 0;
    while (start < s.size())
    {
        size_t end = s.find('\n', start);
        if (end == std::string::npos)
            end = s.size();
        const CString line = VideoServerTrimmed(s.substr(start, end - start));
        // Steps over the line feed; after a last line without one, start lies past the end and the
        // loop finishes.
        start = end + 1;
        if (line.IsEmpty() || line[0] == ';')
            continue;
        // The first equals sign separates, so "params=a=1" gives the name "params" and the value
        // "a=1". Lines without one, or starting with one, are ignored. An empty value is kept.
        const int equals = line.Find('=');
        if (equals <= 0)
            continue;
        CString name = line.Left(equals);
        CString value = line.Mid(equals + 1);
        name.Trim();
        value.Trim();
        if (!name.IsEmpty())
            parameters.emplace_back(name, value);
    }
}

CString ComputeRtspPasswordDigest(const CString& user, const CString& password)
{
    // This is the user:realm:password hash of digest authentication, in the form an htdigest file
    // stores it, so AddDigestUser can pass it on without knowing the password.
    const std::string input = user.str() + ":" + kRtspAuthenticationRealm + ":" + password.str();
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_MD5, input.c_str(), static_cast<gssize>(input.size()));
    CString result(digest);
    g_free(digest);
    return result;
}

// Devices -----------------------------------------------------------------------------------------

void VideoStreamDevice::Subscribe(VideoStreamDeviceEventSink& sink)
{
    m_events.AddSink(sink);
    // Counted per call, not per distinct sink: each Subscribe must be matched by exactly one
    // Unsubscribe, which lowers the count without checking that the sink was there.
    // VideoServerStreamState keeps to this with its subscribed flag.
    ++m_subscribers;
}

void VideoStreamDevice::Unsubscribe(VideoStreamDeviceEventSink& sink)
{
    m_events.RemoveSink(sink);
    --m_subscribers;
}

void VideoStreamDevice::NotifyFrameReady()
{
    // The reference wrapper hands sinks the device itself, because they take the frame from it.
    m_events.Fire(&VideoStreamDeviceEventSink::OnFrameReady, std::ref(*this));
}

// The server ----------------------------------------------------------------------------------------

namespace
{
// One stream: the sources of the media playing it, its device subscription and its encoder. Shared
// with the media callbacks, so a media released after the server is gone finds it still valid.
struct VideoServerStreamState : VideoStreamDeviceEventSink
{
    VideoStream stream;
    const VideoServerCodecEntry* codec = nullptr;

    // Guards sources, which media callbacks change while the device's thread reads them in Push.
    std::mutex sourcesLock;
    std::vector<GstElement*> sources; // counted references
    // Set when a source joins and taken by the next encoded frame, so that a new viewer gets a
    // picture it can decode without earlier ones.
    std::atomic<bool> needKeyFrame{true};

    // Subscription, changed by media callbacks and the server's destruction.
    std::mutex subscribeLock;
    // Counts registered sources; the device is subscribed only while there is at least one, so an
    // unwatched stream encodes nothing.
    int users = 0;
    bool subscribed = false;
    // Once set it stays set: a media configured during or after shutdown can still register its
    // source but no longer subscribes to the device.
    bool closed = false;

    // The encoder, used on the device's thread only.
    AVCodecContext* encoder = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int64_t lastPts = -1;
    // Kept between frames, so pictures of an unchanged size need no new allocation.
    std::vector<uint8_t> pixels;
    // Tells the server's observers what is worth knowing but does not stop the stream.
    std::function<void(const CString&)> warn;

    static void CopyEncoderSettings(const AVCodecContext& from, AVCodecContext& to)
    {
        // Must cover every field OpenEncoder sets by hand. One left out here would be missing when
        // the encoder is reopened with its defaults.
        to.width = from.width;
        to.height = from.height;
        to.time_base = from.time_base;
        to.framerate = from.framerate;
        to.pix_fmt = from.pix_fmt;
        to.gop_size = from.gop_size;
        to.max_b_frames = from.max_b_frames;
    }

    ~VideoServerStreamState() override
    {
        // Only references are dropped here. Close or the last RemoveUser must already have
        // unsubscribed the state, or the device would keep a sink that no longer exists.
        for (GstElement* source : sources)
            gst_object_unref(source);
        CloseEncoder();
    }

    void CloseEncoder()
    {
        // Each of these calls accepts null and resets its pointer, so closing twice is harmless,
        // and OnFrameReady reads a null encoder as one still to be opened.
        avcodec_free_context(&encoder);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    void AddUser(GstElement* source)
    {
        {
            // The source is registered and the key frame requested before the device is
            // subscribed, so the first frame already finds both. This lock is released first, so
            // it is not held during the call into the device.
            std::lock_guard lock(sourcesLock);
            sources.push_back(GST_ELEMENT(gst_object_ref(source)));
        }
        needKeyFrame = true;
        std::lock_guard lock(subscribeLock);
        if (++users == 1 && !closed && !subscribed)
        {
            stream.device->Subscribe(*this);
            subscribed = true;
        }
    }

    void RemoveUser(GstElement* source)
    {
        {
            std::lock_guard lock(sourcesLock);
            auto it = std::find(sources.begin(), sources.end(), source);
            // A source that is not registered leaves the user count alone; otherwise a repeated
            // removal could unsubscribe a device others still watch.
            if (it == sources.end())
                return;
            gst_object_unref(*it);
            sources.erase(it);
        }
        std::lock_guard lock(subscribeLock);
        // After Close the flag is already false, so the last user leaving does not unsubscribe a
        // second time.
        if (--users == 0 && subscribed)
        {
            stream.device->Unsubscribe(*this);
            subscribed = false;
        }
    }

    void Close()
    {
        // Users and sources stay as they are: media still alive remove themselves later through
        // RemoveUser, which then no longer touches the device.
        std::lock_guard lock(subscribeLock);
        closed = true;
        if (subscribed)
            stream.device->Unsubscribe(*this);
        subscribed = false;
    }

    void OpenEncoder(int width, int height)
    {
        CloseEncoder();
        const AVCodec* encoderCodec =
            codec->preferredEncoder ? avcodec_find_encoder_by_name(codec->preferredEncoder) : nullptr;
        // The preferred encoder may not be built into the installed FFmpeg; any other encoder of
        // the same codec will do.
        if (!encoderCodec)
            encoderCodec = avcodec_find_encoder(codec->codec);
        if (!encoderCodec)
            throw std::runtime_error(std::string("RTSP server: no encoder for ") + codec->display + ".");
        encoder = avcodec_alloc_context3(encoderCodec);
        const auto [num, den] = stream.device->GetTimeBase();
        encoder->width = width;
        encoder->height = height;
        // An unusable numerator or denominator is replaced by itself alone: 1/0 becomes 1/15. The
        // frame rate is the inverse, here 15 frames a second.
        encoder->time_base = AVRational{num > 0 ? num : 1, den > 0 ? den : 15};
        encoder->framerate = AVRational{encoder->time_base.den, encoder->time_base.num};
        encoder->pix_fmt = codec->fullRange ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
        // At 15 frames a second a regular key frame comes every 0.8 seconds. Clients joining a
        // media that already plays depend on it, as AddUser runs only when a media is set up.
        encoder->gop_size = 12;
        // Packets are pushed without their timestamps and stamped on arrival, so they have to
        // leave the encoder in display order.
        encoder->max_b_frames = 0;
        AVDictionary* options = nullptr;
        // A name given twice keeps its last value, because setting an entry without flags replaces
        // the earlier one.
        for (const auto& [name, value] : stream.parameters)
            av_dict_set(&options, name.GetString(), value.GetString(), 0);
        // A spare context for a second attempt, since one whose opening failed is not to be opened
        // again. It is filled before the first attempt, so the stream's parameters cannot have
        // altered it.
        AVCodecContext* configured = avcodec_alloc_context3(encoderCodec);
        CopyEncoderSettings(*encoder, *configured);
        int result = avcodec_open2(encoder, encoderCodec, &options);
        av_dict_free(&options);
        // Without parameters a second attempt would only repeat the first, so the failure goes
        // straight to the exception below.
        if (result < 0 && !stream.parameters.empty())
        {
            // The parameters name options of another encoder than the one installed (or values
            // it refuses): the stream still runs, with the encoder's defaults, and says so.
            if (warn)
                warn(CString("RTSP server: the encoder ") + encoderCodec->name + " of " + codec->display +
                     " refused the codec parameters (" + AvErrorText(result) + "); it runs with its defaults.");
            avcodec_free_context(&encoder);
            encoder = configured;
            // Ownership has moved to encoder; the null keeps the call below from freeing the
            // context in use.
            configured = nullptr;
            result = avcodec_open2(encoder, encoderCodec, nullptr);
        }
        avcodec_free_context(&configured);
        if (result < 0)
        {
            CloseEncoder();
            throw std::runtime_error(std::string("RTSP server: the encoder of ") + codec->display +
                                     " cannot be opened: " + AvErrorText(result).str());
        }
        frame = av_frame_alloc();
        frame->format = encoder->pix_fmt;
        frame->width = width;
        frame->height = height;
        if (av_frame_get_buffer(frame, 0) < 0)
            throw std::runtime_error("RTSP server: out of memory.");
        packet = av_packet_alloc();
        // A new encoder starts its own time line, so the previous one's last timestamp no longer
        // binds it.
        lastPts = -1;
    }

    void Push(const uint8_t* data, size_t size)
    {
        // The lock is held only while references are collected. Those references keep each element
        // alive even if RemoveUser drops the state's own one before the push.
        std::vector<GstElement*> targets;
        {
            std::lock_guard lock(sourcesLock);
            for (GstElement* source : sources)
                targets.push_back(GST_ELEMENT(gst_object_ref(source)));
        }
        for (GstElement* source : targets)
        {
            // The push takes over the buffer, so each source gets its own copy; the packet's
            // memory is reused for the next one.
            gst_app_src_push_buffer(GST_APP_SRC(source), gst_buffer_new_memdup(data, size));
            gst_object_unref(source);
        }
    }

    void OnFrameReady(VideoStreamDevice& device) override
    {
        // The bitmap belongs to this method from here on, and each way out deletes it.
        HBITMAP bitmap = device.TakeFrame();
        if (!bitmap)
            return;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        // Without a pixel buffer this call only fills in the header, which gives the size needed
        // for the real read below.
        if (!GetDIBits(nullptr, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS))
        {
            DeleteObject(bitmap);
            return;
        }
        // Odd sizes lose their last column or row: 641x481 is encoded as 640x480. The stride stays
        // 641 * 4 = 2564 bytes and all 481 rows are read, because the buffer holds the whole
        // bitmap.
        const int width = info.bmiHeader.biWidth & ~1;
        const int height = std::abs(info.bmiHeader.biHeight) & ~1;
        const int fullHeight = std::abs(info.bmiHeader.biHeight);
        const int stride = info.bmiHeader.biWidth * 4;
        if (width <= 0 || height <= 0)
        {
            DeleteObject(bitmap);
            return;
        }
        pixels.resize(static_cast<size_t>(stride) * static_cast<size_t>(fullHeight));
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // A negative height asks for the top row first, the order ConvertBgraToYuv420 expects.
        info.bmiHeader.biHeight = -fullHeight;
        const int lines =
            GetDIBits(nullptr, bitmap, 0, static_cast<UINT>(fullHeight), pixels.data(), &info, DIB_RGB_COLORS);
        DeleteObject(bitmap);
        if (lines <= 0)
            return;
        // The first frame opens the encoder; a device that changes its picture size gets a new one
        // in the middle of the stream.
        if (!encoder || encoder->width != width || encoder->height != height)
            OpenEncoder(width, height);
        // The encoder may still hold a reference to the previous picture's buffer; writing into it
        // directly would alter a frame being encoded.
        if (av_frame_make_writable(frame) < 0)
            throw std::runtime_error("RTSP server: out of memory.");
        ConvertBgraToYuv420(pixels.data(), width, height, stride, frame, codec->fullRange);
        // Timestamps must rise strictly. If the device reports the indexes 5, 5, 3, the frames get
        // 5, 6, 7.
        frame->pts = std::max(device.GetFrameIndex(), lastPts + 1);
        lastPts = frame->pts;
        // Read and cleared in one step, so a request made by AddUser just after this is kept for
        // the next frame.
        const bool key = needKeyFrame.exchange(false);
        // The frame object is reused, so the type has to be set back after a forced key frame;
        // otherwise each later frame would be one as well.
        frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        int result = avcodec_send_frame(encoder, frame);
        if (result < 0)
            throw std::runtime_error("RTSP server: encoding failed: " + AvErrorText(result).str());
        // One frame can yield no packet or several. The loop ends normally with EAGAIN, when the
        // encoder wants more input.
        while ((result = avcodec_receive_packet(encoder, packet)) >= 0)
        {
            Push(packet->data, static_cast<size_t>(packet->size));
            av_packet_unref(packet);
        }
        if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
            throw std::runtime_error("RTSP server: encoding failed: " + AvErrorText(result).str());
    }
};

using StreamStatePtr = std::shared_ptr<VideoServerStreamState>;

// The streams a media plays, kept with the media until it is released.
struct VideoServerMediaBinding
{
    // Each entry owns one reference to its element, apart from the one the state holds, and keeps
    // the state alive through its shared pointer.
    std::vector<std::pair<StreamStatePtr, GstElement*>> sources;

    void Release()
    {
        for (auto& [state, source] : sources)
        {
            state->RemoveUser(source);
            gst_object_unref(source);
        }
        // Release runs when the media is unprepared and again when it is freed; the emptied list
        // makes the second run do nothing.
        sources.clear();
    }
};

void OnVideoServerMediaUnprepared(GstRTSPMedia* media, gpointer)
{
    // Releasing here, rather than when the media object finally goes, lets the device be
    // unsubscribed as soon as playing has ended.
    if (auto* binding = static_cast<VideoServerMediaBinding*>(g_object_get_data(G_OBJECT(media), "quarnet-binding")))
        binding->Release();
}

void FreeVideoServerMediaBinding(gpointer data)
{
    auto* binding = static_cast<VideoServerMediaBinding*>(data);
    // Covers a media that goes away without having been unprepared.
    binding->Release();
    delete binding;
}

// The states a factory serves, in the order of its sources (src0, src1 ...).
struct VideoServerFactoryStreams
{
    std::vector<StreamStatePtr> states;
};

void FreeVideoServerFactoryStreams(gpointer data, GClosure*)
{
    // Called when the signal handler is removed, at the latest with its factory, which ends the
    // factory's hold on the states.
    delete static_cast<VideoServerFactoryStreams*>(data);
}

void OnVideoServerMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer data)
{
    auto* streams = static_cast<VideoServerFactoryStreams*>(data);
    GstElement* element = gst_rtsp_media_get_element(media);
    auto* binding = new VideoServerMediaBinding;
    for (size_t i = 0; i < streams->states.size(); ++i)
    {
        // The names must match those MakeFactory puts into the launch text, and the index ties
        // each element to its stream.
        const std::string name = "src" + std::to_string(i);
        GstElement* source = gst_bin_get_by_name(GST_BIN(element), name.c_str());
        if (!source)
            continue;
        const StreamStatePtr& state = streams->states[i];
        GstCaps* caps = gst_caps_from_string(state->codec->caps);
        // Push sends buffers without timestamps, so the source stamps them with their arrival
        // time. At most 30 are queued, which is two seconds at 15 frames a second.
        g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE,
                     "max-buffers", static_cast<guint64>(30), nullptr);
        // A client that stalls loses its oldest frames instead of making the queue grow.
        gst_util_set_object_arg(G_OBJECT(source), "leaky-type", "downstream");
        gst_caps_unref(caps);
        // The state takes its own reference; the one from the lookup passes to the binding on the
        // next line.
        state->AddUser(source);
        binding->sources.emplace_back(state, source);
    }
    gst_object_unref(element);
    g_object_set_data_full(G_OBJECT(media), "quarnet-binding", binding, FreeVideoServerMediaBinding);
    g_signal_connect(media, "unprepared", G_CALLBACK(OnVideoServerMediaUnprepared), nullptr);
}

GstRTSPFilterResult RemoveEveryVideoServerClient(GstRTSPServer*, GstRTSPClient*, gpointer)
{
    return GST_RTSP_FILTER_REMOVE;
}
} // namespace

struct VideoServer::Impl
{
    VideoServerConfig config;
    std::vector<StreamStatePtr> states;
    // A private context keeps the server's events off the application's default main loop.
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GstRTSPServer* server = nullptr;
    // Stays 0 until the server is attached, which tells the destructor whether there is a source
    // to remove.
    guint sourceId = 0;
    std::thread thread;
    bool serving = false;

    GstRTSPMediaFactory* MakeFactory(const std::vector<StreamStatePtr>& served, GstRTSPAuth* auth)
    {
        std::string launch = "(";
        // An H.264 and a Motion JPEG stream give "( appsrc name=src0 ! rtph264pay
        // config-interval=-1 name=pay0 pt=96 appsrc name=src1 ! rtpjpegpay name=pay1 pt=97 )". The
        // RTSP library finds the payloaders by the names pay0, pay1 and so on; payload types from
        // 96 are the dynamic ones.
        for (size_t i = 0; i < served.size(); ++i)
            launch += " appsrc name=src" + std::to_string(i) + " ! " + served[i]->codec->payloader + " name=pay" +
                      std::to_string(i) + " pt=" + std::to_string(96 + i);
        launch += " )";
        GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
        gst_rtsp_media_factory_set_launch(factory, launch.c_str());
        // All clients of a path share one media, so they add one source to the stream however many
        // they are.
        gst_rtsp_media_factory_set_shared(factory, TRUE);
        // The role must bear the same name as in the token AddDigestUser creates, or authenticated
        // users would be refused.
        if (auth)
            gst_rtsp_media_factory_add_role(factory, "viewer", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                            GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
        g_signal_connect_data(factory, "media-configure", G_CALLBACK(OnVideoServerMediaConfigure),
                              new VideoServerFactoryStreams{served}, FreeVideoServerFactoryStreams, GConnectFlags(0));
        return factory;
    }

    // The digest goes to the authentication through a private file that lives only while it is read.
    static bool AddDigestUser(GstRTSPAuth* auth, const CString& user, const CString& digest)
    {
        char path[] = "/tmp/quarnet-rtsp-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0)
            return false;
        const std::string line = user.str() + ":" + kRtspAuthenticationRealm + ":" + digest.str() + "\n";
        // A short write counts as failure, so a truncated digest is never parsed.
        const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        close(fd);
        bool parsed = false;
        if (written)
        {
            GstRTSPToken* token =
                gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, "viewer", nullptr);
            parsed = gst_rtsp_auth_parse_htdigest(auth, path, token) != FALSE;
            gst_rtsp_token_unref(token);
        }
        // Reached whether or not writing and parsing succeeded, so the digest does not stay on
        // disk.
        unlink(path);
        return parsed;
    }
};

VideoServer::VideoServer(const VideoServerConfig& config, const std::vector<VideoStream>& streams)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->config = config;
    for (const VideoStream& stream : streams)
    {
        auto state = std::make_shared<VideoServerStreamState>();
        state->stream = stream;
        // Null for an unknown codec; Start reports that, as the constructor opens nothing and
        // raises no error event.
        state->codec = FindVideoServerCodec(stream.codec);
        // Called from OpenEncoder, so observers hear it on the device's thread. The false sets it
        // apart from Start's failures, which pass true.
        state->warn = [this](const CString& text) {
            Fire(&VideoServerEventSink::OnServerError, VideoServerError{false, text});
        };
        m_impl->states.push_back(state);
    }
}

VideoServer::~VideoServer()
{
    Impl& impl = *m_impl;
    // The order matters: clients are closed first, then the loop is stopped and its thread joined,
    // and only then are the objects that thread was using taken apart.
    if (impl.server)
        gst_rtsp_server_client_filter(impl.server, RemoveEveryVideoServerClient, nullptr);
    if (impl.loop)
    {
        g_main_loop_quit(impl.loop);
        // A Start that failed after creating the loop leaves no thread to join.
        if (impl.thread.joinable())
            impl.thread.join();
    }
    if (impl.sourceId)
        if (GSource* source = g_main_context_find_source_by_id(impl.context, impl.sourceId))
            g_source_destroy(source);
    // A media may keep its state beyond this point, so the device is unsubscribed explicitly
    // instead of waiting for the state's destructor.
    for (const StreamStatePtr& state : impl.states)
        state->Close();
    if (impl.server)
        g_object_unref(impl.server);
    if (impl.loop)
        g_main_loop_unref(impl.loop);
    if (impl.context)
        g_main_context_unref(impl.context);
}

bool VideoServer::IsServing() const
{
    return m_impl->serving;
}

void VideoServer::Start()
{
    Impl& impl = *m_impl;
    if (impl.serving)
        return;
    auto fail = [this](const CString& text) {
        Fire(&VideoServerEventSink::OnServerError, VideoServerError{true, text});
    };
    try
    {
        InitGStreamerOnce();
    }
    catch (const std::exception& e)
    {
        fail(CString("RTSP server: ") + e.what());
        return;
    }
    // One unusable stream stops the whole server. These checks come before any server object is
    // created, so a refused configuration leaves nothing to undo.
    for (const StreamStatePtr& state : impl.states)
        if (!state->codec || !state->stream.device)
        {
            CString text;
            text.Format("RTSP server: the stream '%s' has no codec %d; the server was not started.",
                        state->stream.name.GetString(), state->stream.codec);
            fail(text);
            return;
        }
    CString addressText = impl.config.address;
    addressText.Trim();
    if (addressText.IsEmpty())
        addressText = "127.0.0.1";
    const std::string address = ResolveListenAddress(addressText.str());
    if (address.empty())
    {
        fail("RTSP server: '" + addressText +
             "' is neither an IP address nor a network interface; the server was not started.");
        return;
    }
    CString user = impl.config.user;
    user.Trim();
    if (user.IsEmpty() && !IsLoopbackAddress(address))
    {
        fail("RTSP server: listening on '" + addressText +
             "' needs a user for authentication (\"RtspUser\"); the server was not started.");
        return;
    }
    if (!user.IsEmpty() && impl.config.passwordDigest.IsEmpty())
    {
        fail("RTSP server: the user '" + user + "' has no password; the server was not started.");
        return;
    }

    impl.context = g_main_context_new();
    impl.loop = g_main_loop_new(impl.context, FALSE);
    impl.server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(impl.server, address.c_str());
    gst_rtsp_server_set_service(impl.server, std::to_string(impl.config.port).c_str());

    GstRTSPAuth* auth = nullptr;
    if (!user.IsEmpty())
    {
        auth = gst_rtsp_auth_new();
        gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_DIGEST);
        gst_rtsp_auth_set_realm(auth, kRtspAuthenticationRealm);
        // The context, loop and server created so far stay in the Impl, and the destructor
        // releases them.
        if (!Impl::AddDigestUser(auth, user, impl.config.passwordDigest))
        {
            g_object_unref(auth);
            fail("RTSP server: the user's password cannot be set up; the server was not started.");
            return;
        }
        gst_rtsp_server_set_auth(impl.server, auth);
    }

    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(impl.server);
    // Streams "a" and "b" with the path "all" give /a, /b and /all. The mount points take over
    // each factory, and every factory for the same stream shares one state and thus one encoder.
    for (const StreamStatePtr& state : impl.states)
        gst_rtsp_mount_points_add_factory(mounts, ("/" + state->stream.name.str()).c_str(),
                                          impl.MakeFactory({state}, auth));
    if (!impl.config.path.IsEmpty())
        gst_rtsp_mount_points_add_factory(mounts, ("/" + impl.config.path.str()).c_str(),
                                          impl.MakeFactory(impl.states, auth));
    g_object_unref(mounts);
    if (auth)
        g_object_unref(auth);

    // The port is opened here; 0 means that it could not be.
    impl.sourceId = gst_rtsp_server_attach(impl.server, impl.context);
    if (impl.sourceId == 0)
    {
        CString text;
        if (impl.config.port < 1024)
            text.Format("RTSP server: port %d cannot be opened. Ports below 1024 need the administrator's permission "
                        "(net.ipv4.ip_unprivileged_port_start); use a port such as 8554 instead.",
                        impl.config.port);
        else
            text.Format("RTSP server: port %d cannot be opened (it may be in use).", impl.config.port);
        fail(text);
        return;
    }
    GMainLoop* loop = impl.loop;
    GMainContext* context = impl.context;
    // The thread gets plain pointers; they stay valid because the destructor joins it before
    // releasing loop and context.
    impl.thread = std::thread(
        [loop, context]
        {
            g_main_context_push_thread_default(context);
            g_main_loop_run(loop);
            g_main_context_pop_thread_default(context);
        });
    impl.serving = true;
    CString text;
    text.Format("RTSP server listening on %s port %d.", address.c_str(), impl.config.port);
    Fire(&VideoServerEventSink::OnServerMessage, text);
}
} // namespace quarnet
