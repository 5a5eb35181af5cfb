#pragma once
// The RTSP video streams of automation mode: the live picture of the program's document as an
// infrared stream ("ir", the thermogram as the document draws it, with its scale), a visible
// stream ("vis", the camera's photo) and both together ("ir+vis"), served by omnikit's video
// server. Two devices feed the server; a device renders a frame only while a client plays its
// stream and the next slot of the frame rate has begun.
//
// Everything here runs on the main thread.

#include "basalt/TickCounter.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "omnikit/VideoServer.h"
#include "win/String.h"

#include <memory>

namespace quarnet
{
class ThermoDoc;
class ThermoDocRealtimeSupply;
class ThermoDrawerStandard;

struct RtspServerSettings
{
    int port = 554;
    CString path; // replaced by "ir+vis" when the server is built
    // Where the server listens (an IP address or an interface; empty: loopback only) and who may
    // watch; passed on unchanged.
    CString address;
    CString user;
    // The password's digest (never the password itself).
    CString passwordDigest;
};

struct RtspCodecSettings
{
    CString streamName; // replaced by "ir" and "vis"
    CString title;
    CString info;
    int codec = e_VideoServerCodecH264;
    VideoCodecParameters parameters;
};

// What both devices share: size, time base, the current frame and its index.
class RtspStreamDevice : public VideoStreamDevice
{
public:
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    std::pair<int, int> GetTimeBase() const override { return m_timeBase; }
    double GetStartTime() const override { return m_startTime; }
    int64_t GetFrameIndex() const override { return m_frameIndex; }
    HBITMAP TakeFrame() override;
    ~RtspStreamDevice() override;

    // A new frame when the slot of the time (UTC days) is later than the current one: rendered,
    // kept and announced to the subscribers.
    void Update(ThermoDoc* document, double time);

protected:
    explicit RtspStreamDevice(std::pair<int, int> timeBase) : m_timeBase(timeBase) {}
    // The frame of the document in a new bitmap; null when there is none.
    virtual HBITMAP Render(ThermoDoc* document) = 0;

    int m_width = 0;
    int m_height = 0;

private:
    std::pair<int, int> m_timeBase;
    double m_startTime = 0;
    HBITMAP m_frame = nullptr;
    int64_t m_frameIndex = -1;
};

class RtspInfraredDevice : public RtspStreamDevice
{
public:
    RtspInfraredDevice(ThermoDoc* document, std::pair<int, int> timeBase);
    ~RtspInfraredDevice() override;

protected:
    HBITMAP Render(ThermoDoc* document) override;

private:
    std::unique_ptr<ThermoDrawerStandard> m_drawer;
};

class RtspVisibleDevice : public RtspStreamDevice
{
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    explicit RtspVisibleDevice(std::pair<int, int> timeBase);

protected:
    HBITMAP Render(ThermoDoc* document) override;
};

class RtspImageStreamer : public ThermoDocRealtimeSupplyEventSink, public VideoServerEventSink
{
public:
    // The system-log id and state bit of streaming errors.
    static constexpr int kStreamErrorLogId = 4096;
    // While frames are presented but not displayed, the streams still get one every second.
    static constexpr int64_t kHoldIntervalMs = 1000;

    RtspImageStreamer();
    ~RtspImageStreamer() override;
    RtspImageStreamer(const RtspImageStreamer&) = delete;
    RtspImageStreamer& operator=(const RtspImageStreamer&) = delete;

    // Throws a CCustomException (allocated) naming the port and the range when the port lies
    // outside 1 to 65535; nothing starts then.
    void Start(const RtspServerSettings& server, const RtspCodecSettings& codec, int frameRate);
    void Stop();
    bool IsRunning() const { return static_cast<bool>(m_server); }

    // Renders the devices that have subscribers for the time (UTC days).
    void StreamFrame(double time);

    RtspInfraredDevice* GetInfraredDevice() const { return m_infrared.get(); }
    RtspVisibleDevice* GetVisibleDevice() const { return m_visible.get(); }

    // ThermoDocRealtimeSupplyEventSink
    void OnAttachSupply(RealtimeSupply* supply) override;
    void OnDetachSupply(RealtimeSupply* supply) override;
    void OnFramePresented(RealtimeSupply* supply, const PresentedFrameInfo& info) override;
    // VideoServerEventSink
    void OnServerError(const VideoServerError& error) override;
    void OnServerMessage(const CString& text) override;

private:
    RtspServerSettings m_serverSettings;
    RtspCodecSettings m_codecSettings;
    int m_frameRate = 15;
    std::unique_ptr<VideoServer> m_server;
    std::unique_ptr<RtspInfraredDevice> m_infrared;
    std::unique_ptr<RtspVisibleDevice> m_visible;
    std::unique_ptr<ThermoDocRealtimeSupply> m_binding;
    CTickCounter m_streamTimer;
};
} // namespace quarnet
