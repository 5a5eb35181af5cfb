/*
 * Streams the program's live document over RTSP as an infrared and a visible picture. Start stores
 * the settings and enables the binding; when a supply attaches, the devices and then the server
 * are built from those settings. Each presented frame passes a display and hold-time test, then
 * goes to the devices with subscribers, which render at most once per slot of the frame rate. Stop
 * or a detach drops the server before the devices, because it holds plain pointers to them.
 */
#include "korvalis/acquisition/RtspImageStreamer.h"

#include "basalt/CustomException.h"
#include "basalt/DIBWrapper.h"
#include "gdi/Gdi.h"
#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/ThermoDocRealtimeSupply.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDrawer.h"
#include "korvalis/document/ViewTransform.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <cmath>
#include <exception>

namespace quarnet
{
namespace
{
// The streams' names and the path that offers both.
constexpr char kRtspInfraredStream[] = "ir";
constexpr char kRtspVisibleStream[] = "vis";
constexpr char kRtspBothStreams[] = "ir+vis";
constexpr double kRtspSecondsPerDay = 86400.0;

FILETIME RtspStreamerUtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}
} // namespace

// Devices ---------------------------------------------------------------------------------------

RtspStreamDevice::~RtspStreamDevice()
{
    // A frame that nobody took still belongs to the device.
    if (m_frame)
        DeleteObject(m_frame);
}

HBITMAP RtspStreamDevice::TakeFrame()
{
    // Ownership passes to the caller, who must delete the bitmap. A second call before the next
    // frame returns null; the frame index stays, so the same slot is not rendered again.
    HBITMAP frame = m_frame;
    m_frame = nullptr;
    return frame;
}

void RtspStreamDevice::Update(ThermoDoc* document, double time)
{
    // Zero means not started. The first call sets the start and so falls into slot 0, which is
    // later than the initial index of -1 and gets rendered.
    if (m_startTime == 0)
        m_startTime = time;
    // Whole slots of 1/rate seconds since the start. Dates in days carry about a microsecond of
    // rounding, so an allowance of a thousandth of a slot keeps exact slot boundaries from
    // rounding down.
    const double rate = m_timeBase.first > 0 ? static_cast<double>(m_timeBase.second) / m_timeBase.first : 15.0;
    // With a time base of 1/15 the rate is 15: a frame 0.2 s after the start falls into slot 3,
    // and one at 0.25 s gives 3.75, also slot 3, and is skipped. Slots may be jumped over when
    // frames come late.
    const int64_t index = static_cast<int64_t>(std::floor((time - m_startTime) * rate * kRtspSecondsPerDay + 1e-3));
    if (index < 0 || index <= m_frameIndex)
        return;
    // A failed rendering leaves the old frame and index in place, so the next frame in this slot
    // gets another try.
    HBITMAP bitmap = Render(document);
    if (!bitmap)
        return;
    if (m_frame)
        DeleteObject(m_frame);
    // Frame and index are both set before the notification, so a subscriber that reads them during
    // the call finds a matching pair.
    m_frame = bitmap;
    m_frameIndex = index;
    NotifyFrameReady();
}

RtspInfraredDevice::RtspInfraredDevice(ThermoDoc* document, std::pair<int, int> timeBase)
    : RtspStreamDevice(timeBase), m_drawer(std::make_unique<ThermoDrawerStandard>(document, 3, 0))
{
    CRect out;
    // No device context is given; the call serves to obtain the picture's size, which becomes the
    // size of the stream. Render uses the same drawer.
    m_drawer->Draw(out, nullptr, true);
    m_width = out.Width();
    m_height = out.Height();
}

RtspInfraredDevice::~RtspInfraredDevice() = default;

HBITMAP RtspInfraredDevice::Render(ThermoDoc* document)
{
    return document->GetDisplay().RenderToBitmap(*m_drawer, true);
}

RtspVisibleDevice::RtspVisibleDevice(std::pair<int, int> timeBase) : RtspStreamDevice(timeBase)
{
    m_width = kWidth;
    m_height = kHeight;
}

HBITMAP RtspVisibleDevice::Render(ThermoDoc* document)
{
    CThermo* thermo = document->GetThermo();
    CDIBWrapper* visual = thermo ? thermo->m_visual : nullptr;
    // Without a photo there is no new frame, and Update keeps what it has.
    if (!visual || visual->IsEmpty())
        return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = m_width;
    // The negative height makes the bitmap top-down, its first row in memory being the top of the
    // picture.
    info.bmiHeader.biHeight = -m_height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    const RECT dest{0, 0, m_width, m_height};
    visual->Draw(dc, dest, SRCCOPY);
    // The bitmap must be out of the device context before that is deleted and before the caller
    // gets it, since a bitmap can be selected into only one context at a time.
    SelectObject(dc, previous);
    DeleteDC(dc);
    return bitmap;
}

// The streamer -----------------------------------------------------------------------------------

RtspImageStreamer::RtspImageStreamer() : m_binding(std::make_unique<ThermoDocRealtimeSupply>(this))
{
    // The first presented frame after a start is streamed at once.
    m_streamTimer.MoveStartBack(10000);
}

RtspImageStreamer::~RtspImageStreamer()
{
    // Left to themselves, the members would be destroyed in reverse order of declaration, the
    // devices before the server that points to them.
    Stop();
}

void RtspImageStreamer::Start(const RtspServerSettings& server, const RtspCodecSettings& codec, int frameRate)
{
    // A stored port outside the range opens nothing: the server would otherwise take a port of
    // the system's choice (0) or the wrapped number.
    if (server.port < 1 || server.port > 65535)
    {
        CString text;
        text.Format("The RTSP port %d is not within the range 1 to 65535.", server.port);
        throw new CCustomException(text);
    }
    // The settings must be stored before Enable, because OnAttachSupply reads them when it builds
    // the server.
    m_serverSettings = server;
    m_codecSettings = codec;
    m_frameRate = frameRate > 0 ? frameRate : 15;
    m_binding->Enable(ThermoDoc::GetLastCreated());
    SystemLog::Instance().AddInfo("RTSP server started.", RtspStreamerUtcNow());
}

void RtspImageStreamer::Stop()
{
    // Read before the teardown, which clears m_server; the stop is logged only if a server
    // existed.
    const bool running = IsRunning();
    m_binding->Disable();
    // Detaching normally drops the server; a binding that never attached leaves nothing behind.
    OnDetachSupply(nullptr);
    if (running)
        SystemLog::Instance().AddInfo("RTSP server stopped.", RtspStreamerUtcNow());
}

void RtspImageStreamer::OnAttachSupply(RealtimeSupply* supply)
{
    // A supply made before its document was bound belongs to the document the binding follows.
    ThermoDoc* document = supply ? supply->GetDocument() : nullptr;
    if (!document && supply)
        document = m_binding->GetDocument();
    // With no document to draw, a server that is already there is left alone.
    if (!document)
        return;
    // The old server goes first, so two never exist side by side for the same port.
    OnDetachSupply(supply);
    const std::pair<int, int> timeBase{1, m_frameRate};
    m_infrared = std::make_unique<RtspInfraredDevice>(document, timeBase);
    VideoStream infrared;
    infrared.name = kRtspInfraredStream;
    infrared.title = m_codecSettings.title;
    infrared.info = m_codecSettings.info;
    infrared.codec = m_codecSettings.codec;
    infrared.parameters = m_codecSettings.parameters;
    infrared.device = m_infrared.get();

    m_visible = std::make_unique<RtspVisibleDevice>(timeBase);
    // The copy shares title, info, codec and parameters; only name and device differ.
    VideoStream visible = infrared;
    visible.name = kRtspVisibleStream;
    visible.device = m_visible.get();

    VideoServerConfig config;
    config.port = m_serverSettings.port;
    config.path = kRtspBothStreams;
    config.address = m_serverSettings.address;
    config.user = m_serverSettings.user;
    config.passwordDigest = m_serverSettings.passwordDigest;

    m_server = std::make_unique<VideoServer>(config, std::vector<VideoStream>{infrared, visible});
    // The sink is added before Start so that messages and errors raised while starting reach the
    // log.
    m_server->AddSink(*static_cast<VideoServerEventSink*>(this));
    m_server->Start();
}

void RtspImageStreamer::OnDetachSupply(RealtimeSupply*)
{
    m_server.reset();
    m_infrared.reset();
    m_visible.reset();
}

void RtspImageStreamer::OnFramePresented(RealtimeSupply*, const PresentedFrameInfo& info)
{
    if (!info.frame)
        return;
    // A displayed frame always passes. An undisplayed one 400 ms after the last streaming is
    // dropped, one after 1000 ms passes.
    if (info.displayed || m_streamTimer.GetElapsed() >= kHoldIntervalMs)
        StreamFrame(info.frame->UTCDateTime());
}

void RtspImageStreamer::StreamFrame(double time)
{
    ThermoDoc* document = m_binding->GetDocument();
    if (!m_server || !document)
        return;
    SystemLog& log = SystemLog::Instance();
    CString error;
    try
    {
        if (m_infrared->GetSubscriberCount() > 0)
            m_infrared->Update(document, time);
        if (m_visible->GetSubscriberCount() > 0)
            m_visible->Update(document, time);
        // Reached also when no client plays or no new slot began; only an exception skips it. An
        // exception from the infrared device also skips the visible one for this frame.
        m_streamTimer.Reset();
        if (log.GetStateMask() & kStreamErrorLogId)
            log.ClearStateBits(kStreamErrorLogId);
        return;
    }
    catch (CException* e)
    {
        char text[1024] = {};
        e->GetErrorMessage(text, sizeof text);
        // MFC exceptions are caught by pointer and must be deleted by the handler, here after
        // their text is copied.
        e->Delete();
        error = text;
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    log.AddRepeated(kStreamErrorLogId, error, RtspStreamerUtcNow());
    // The bit stays set until a later StreamFrame call gets through without an exception and
    // clears it.
    log.SetStateBits(kStreamErrorLogId);
}

void RtspImageStreamer::OnServerError(const VideoServerError& error)
{
    SystemLog& log = SystemLog::Instance();
    log.AddError(error.text, RtspStreamerUtcNow());
    // Only flagged errors set the state bit, the same one that StreamFrame clears; the others are
    // just logged.
    if (error.flag)
        log.SetStateBits(kStreamErrorLogId);
}

void RtspImageStreamer::OnServerMessage(const CString& text)
{
    SystemLog::Instance().AddInfo(text, RtspStreamerUtcNow());
}
} // namespace quarnet
