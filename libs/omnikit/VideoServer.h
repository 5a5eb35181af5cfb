#pragma once
// The RTSP video server: offers live pictures, taken from video stream devices, as encoded video
// streams. Each stream is reached under its own name, and all of them together under the
// configuration's path. Clients pull frames through the server; a device renders only while it has
// subscribers (the server subscribes to a device while a client plays one of its streams).
//
// Access: the server listens on the configured address (loopback unless told otherwise). With a
// user set, clients must authenticate with RTSP Digest authentication; the server only ever holds
// the password's digest. A network address without a user is refused.

#include "basalt/EventSource.h"
#include "win/String.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct HBITMAP__;
typedef HBITMAP__* HBITMAP;

namespace quarnet
{
// The codecs the server encodes with; the numbers are those of the FFmpeg 4.x codec ids, as
// stored in project settings.
enum e_VideoServerCodecId : int
{
    e_VideoServerCodecMpeg2 = 2,
    e_VideoServerCodecMjpeg = 8,
    e_VideoServerCodecMpeg4 = 13,
    e_VideoServerCodecH264 = 28,
    e_VideoServerCodecHevc = 174,
};

// The codecs offered, in the order they are offered.
const std::vector<e_VideoServerCodecId>& AllVideoServerCodecIds();
// Whether the number is one of the offered codecs.
bool IsVideoServerCodecId(int codec);
// "H.264", "Motion JPEG" ...; the number itself for an unknown codec.
CString ToDisplayString(e_VideoServerCodecId codec);

// Name/value pairs of encoder options.
using VideoCodecParameters = std::vector<std::pair<CString, CString>>;

// Reads codec parameter texts: "name = value" lines; empty lines and lines starting with ";" are
// skipped, as are lines without "=".
struct VideoServerSettingsReader
{
    static void ReadFromString(const CString& text, VideoCodecParameters& parameters);
};

// The digest a password is kept as: MD5 of "user:realm:password" in lowercase hex, with the
// server's realm (RTSP Digest authentication's stored form).
CString ComputeRtspPasswordDigest(const CString& user, const CString& password);
// The realm the server announces to clients.
extern const char* const kRtspAuthenticationRealm;

class VideoStreamDevice;

class VideoStreamDeviceEventSink
{
public:
    virtual ~VideoStreamDeviceEventSink() = default;
    // A new frame is ready to be taken (the device's thread).
    virtual void OnFrameReady(VideoStreamDevice& device) = 0;
};

// The frame provider of one stream.
class VideoStreamDevice
{
public:
    virtual ~VideoStreamDevice() = default;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // (1, frames per second)
    virtual std::pair<int, int> GetTimeBase() const = 0;
    // UTC date-time of the first frame in days; 0 before the first frame.
    virtual double GetStartTime() const = 0;
    // The current frame's index in time-base units since the start time; -1 before the first frame.
    virtual int64_t GetFrameIndex() const = 0;
    // The current frame; the caller owns it and the device forgets it (null when there is none).
    virtual HBITMAP TakeFrame() = 0;

    void Subscribe(VideoStreamDeviceEventSink& sink);
    void Unsubscribe(VideoStreamDeviceEventSink& sink);
    int GetSubscriberCount() const { return m_subscribers.load(); }

protected:
    // Tells the subscribers that a frame is ready.
    void NotifyFrameReady();

private:
    EventSourceT<VideoStreamDeviceEventSink> m_events;
    std::atomic<int> m_subscribers{0};
};

struct VideoStream
{
    CString name;
    CString title;
    CString info;
    int codec = e_VideoServerCodecH264;
    VideoCodecParameters parameters;
    VideoStreamDevice* device = nullptr; // not owned; outlives the server
};

struct VideoServerConfig
{
    int port = 554;
    CString path;
    // Where the server listens: an IPv4 address or an interface name; empty: 127.0.0.1.
    CString address;
    // With a user, clients authenticate with the user and the password of this digest.
    CString user;
    CString passwordDigest;
};

struct VideoServerError
{
    bool flag = false; // the server does not work as configured
    CString text;
};

class VideoServerEventSink
{
public:
    virtual ~VideoServerEventSink() = default;
    virtual void OnServerError(const VideoServerError& error) = 0;
    virtual void OnServerMessage(const CString& text) = 0;
};

class VideoServer : public EventSourceT<VideoServerEventSink>
{
public:
    VideoServer(const VideoServerConfig& config, const std::vector<VideoStream>& streams);
    // Stops the server and drops every subscription.
    ~VideoServer() override;
    VideoServer(const VideoServer&) = delete;
    VideoServer& operator=(const VideoServer&) = delete;

    // Opens the port and serves; what goes wrong is told to the sinks (flagged errors).
    void Start();
    bool IsServing() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
} // namespace quarnet
