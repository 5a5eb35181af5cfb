#pragma once
// The raw image stream of automation mode: every live processing frame of the program's document
// goes out as RTP packets (through omnikit's image server) with the current values of the
// automation measurements and the states of the automation conditions.
//
// Start, Stop and the monitor's notifications run on the main thread; frames arrive on the
// acquisition thread. The lock guards the content settings and the server; a frame is never
// waited for: a busy server skips it.

#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/ActionFunctionMonitor.h"
#include "win/String.h"

#include <memory>
#include <mutex>

namespace quarnet
{
class ImageServer;
struct ImageServerConfiguration;
class ProcessControlSession;
class ThermoDocRealtimeSupply;

// What the stream carries besides the image server's own settings.
struct RtpStreamContent
{
    bool measurements = false;
    bool conditions = false;
    int pixelType = 0; // e_StreamedImagePixelType: 0 none, 1 float, 2 word
};

// Reads the RTP settings text: the image server's keys, then "Measurements", "Conditions",
// "ImagePixels" and "PixelType" of the unnamed leading section. On refusal the message reads
// "RTP stream: " and the reason, and the outputs are untouched.
bool ParseRtpSettings(const CString& text, CString& message, ImageServerConfiguration* configuration,
                      RtpStreamContent* content);
bool ValidateRtpSettings(const CString& text, CString& message);

class RawImageStreamer : public ActionFunctionMonitorEventSink, public ThermoDocRealtimeSupplyEventSink
{
public:
    // The repeated system-log id and state bit of send errors.
    static constexpr int kSendErrorLogId = 2048;

    explicit RawImageStreamer(ActionFunctionMonitor& monitor);
    ~RawImageStreamer() override;
    RawImageStreamer(const RawImageStreamer&) = delete;
    RawImageStreamer& operator=(const RawImageStreamer&) = delete;

    // Expects the streamer stopped. Throws CCustomException on settings that do not parse and when
    // an enabled stream has no destination; a disabled stream leaves it stopped, silently.
    void Start(ProcessControlSession* session, const CString& settings);
    void Stop();
    bool IsRunning() const;

    // ThermoDocRealtimeSupplyEventSink: streams processing frames (acquisition thread).
    void OnFrameAcquisitionDone(RealtimeSupply* supply, const FrameAcquisitionInfo& info) override;
    // ActionFunctionMonitorEventSink: the monitor binds a document; every measurable analysis
    // object's measurements join the session, so the frames carry their values.
    void OnMonitorAttached(ActionFunctionMonitor& monitor, ActionFunctionMonitorAttachment& attachment) override;

private:
    ActionFunctionMonitor& m_monitor;
    RtpStreamContent m_content;
    ProcessControlSession* m_session = nullptr;
    std::unique_ptr<ImageServer> m_server;
    std::unique_ptr<ThermoDocRealtimeSupply> m_binding;
    mutable std::mutex m_lock;
};
} // namespace quarnet
