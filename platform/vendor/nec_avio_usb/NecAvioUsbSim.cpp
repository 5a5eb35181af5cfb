// The simulated USB control library: one scripted R-series camera (see NecAvioUsbSim.h).
#include "vendor/nec_avio_usb/NecAvioUsbSim.h"
#include "vendor/nec_avio_usb/NecAvioUsb.h"
#include "win/Time.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#define NEC_EXPORT extern "C" __attribute__((visibility("default")))

namespace necavio
{
namespace
{
constexpr uint64_t kHandle = 0x4E45430001ull;
constexpr size_t kInfoSize = 1024;
constexpr size_t kCalibrationSize = 1040;
constexpr size_t kSmallPacket = 95999; // the largest packet without a header in the fast modes
constexpr size_t kFirstPacketData = 150000;

enum class Stream
{
    None,
    Header640, // "STRM 1": 640-byte headers, the visual stream too
    Header1280 // "STRM 4" and "STMW 1": 1280-byte headers, sub-frames in the fast modes
};

void Put16LE(uint8_t* p, unsigned v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put16BE(uint8_t* p, unsigned v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// Shifts fix the byte order whatever the host's: 25.0f is 0x41C80000 and is stored as 00 00 C8 41.
void PutFloatLE(uint8_t* p, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// A calibration table in host order: two points, 0 °C and 100 °C apart by range.
std::vector<uint8_t> DefaultCalibration(int range)
{
    std::vector<uint8_t> block(kCalibrationSize, 0);
    Put16LE(&block[4], 2);
    auto point = [&](int i, int celsius, unsigned signal)
    {
        uint8_t* p = &block[8 + 8 * i];
        // -40 is 0xFFD8 in two's complement and is stored as D8 FF.
        Put16LE(p, static_cast<uint16_t>(static_cast<int16_t>(celsius)));
        Put16LE(p + 2, signal);
    };
    point(0, -40, 1000);
    point(1, 500 + 100 * range, 60000);
    return block;
}

// Host order to the order the camera sends: the same fields the plug-in swaps back.
std::vector<uint8_t> ToBigEndian(std::vector<uint8_t> block)
{
    // A shorter block from a test is padded with zeros and a longer one cut, so each index below
    // exists. The block is a copy; the stored calibration stays in host order.
    block.resize(kCalibrationSize, 0);
    std::swap(block[0], block[1]);
    std::swap(block[4], block[5]);
    // 129 records of 8 bytes: two 16-bit fields, then a 32-bit field reversed as a whole. Bytes 2,
    // 3, 6 and 7 keep their place.
    for (size_t r = 8; r + 8 <= kCalibrationSize; r += 8)
    {
        std::swap(block[r], block[r + 1]);
        std::swap(block[r + 2], block[r + 3]);
        std::swap(block[r + 4], block[r + 7]);
        std::swap(block[r + 5], block[r + 6]);
    }
    return block;
}

// Send passes a command to Answer, which changes the state and queues replies; Receive hands those
// out one by one. Frames go separately, from Pump to the callbacks. The lock order is m_pumpLock
// before m_lock, and neither may be held while StopWorker joins the worker, which takes both
// inside Pump.
class Camera final : public SimulatedCamera
{
public:
    Camera() { Reset("R300", "R300-00001", "1.00", 64, 48); }

    void Reset(const std::string& model, const std::string& serial, const std::string& version, int width,
               int height) override
    {
        // Before the lock: the worker takes m_lock on each turn, so joining it with the lock held
        // could wait for ever.
        StopWorker();
        std::lock_guard guard(m_lock);
        m_model = model;
        m_serial = serial;
        m_version = version;
        m_width = width > 0 ? width : 1;
        m_height = height > 0 ? height : 1;
        m_openError = 0;
        m_freeRunning = true;
        m_scripts.clear();
        m_replies.clear();
        m_status = 0;
        m_ranges.clear();
        m_calibrations.clear();
        m_log.clear();
        m_pending.clear();
        m_range = 0;
        m_focus = 512;
        m_displayMode = m_displayGroup = 0;
        // The open state and the callbacks are left alone: a connected client stays connected but
        // needs a new start command for frames.
        m_stream = Stream::None;
        m_parts = 1;
        m_frameNumber = 0;
    }
    void SetOpenError(int32_t code) override
    {
        std::lock_guard guard(m_lock);
        m_openError = code;
    }
    // Switching off ends the worker but leaves the stream on, so Pump still sends frames.
    // Switching on starts nothing by itself: the worker comes with the next start command.
    void SetFreeRunning(bool on) override
    {
        {
            std::lock_guard guard(m_lock);
            m_freeRunning = on;
        }
        if (!on)
            StopWorker();
    }
    // A command has one script: failing and silencing replace each other, and both win over bytes
    // from SetReply.
    void FailCommand(const std::string& command) override
    {
        std::lock_guard guard(m_lock);
        m_scripts[command] = kFail;
    }
    void SilenceCommand(const std::string& command) override
    {
        std::lock_guard guard(m_lock);
        m_scripts[command] = kSilent;
    }
    void SetReply(const std::string& command, const std::string& bytes) override
    {
        std::lock_guard guard(m_lock);
        m_replies[command] = bytes;
    }
    void SetStatus(int status) override
    {
        std::lock_guard guard(m_lock);
        m_status = status;
    }
    void SetRanges(const std::string& reply) override
    {
        std::lock_guard guard(m_lock);
        m_ranges = reply;
    }
    void SetCalibration(int range, const std::vector<uint8_t>& block) override
    {
        std::lock_guard guard(m_lock);
        m_calibrations[range] = block;
    }
    std::vector<std::string> Log() override
    {
        std::lock_guard guard(m_lock);
        return m_log;
    }
    void ClearLog() override
    {
        std::lock_guard guard(m_lock);
        m_log.clear();
    }
    bool IsOpen() override
    {
        std::lock_guard guard(m_lock);
        return m_open;
    }
    bool IsStreaming() override
    {
        std::lock_guard guard(m_lock);
        return m_open && m_stream != Stream::None;
    }
    int FocusPosition() override
    {
        std::lock_guard guard(m_lock);
        return m_focus;
    }
    void SetFrameNumber(uint16_t number) override
    {
        std::lock_guard guard(m_lock);
        m_frameNumber = number;
    }

    int Pump(uint16_t base, uint8_t y, uint8_t c) override;
    void SendPackets(int stream, const std::vector<std::vector<uint8_t>>& packets) override;

    // The library's operations.
    int32_t Open(uint64_t* handle, StreamCallback infrared, StreamCallback visual, int32_t* error);
    int32_t Close(uint64_t handle);
    int32_t Send(uint64_t handle, const uint8_t* bytes, uint32_t count, int32_t* status);
    int32_t Receive(uint64_t handle, uint8_t* buffer, uint32_t size, uint32_t* received, uint32_t timeoutMs,
                    int32_t* status);
    int32_t CancelReply(uint64_t handle, int32_t* status);

private:
    enum Script
    {
        kFail = 1,
        kSilent = 2
    };

    // Under m_lock: the replies and effects of one command.
    void Answer(const std::string& command, bool* startWorker, bool* stopWorker);
    std::string InfoBlock() const;
    std::string RangeReply() const;
    void StartWorker();
    void StopWorker();
    void Deliver(StreamCallback callback, const std::vector<std::vector<uint8_t>>& packets);

    std::mutex m_lock;
    std::mutex m_pumpLock; // one stream frame at a time
    std::string m_model, m_serial, m_version;
    int m_width = 0, m_height = 0;
    int32_t m_openError = 0;
    bool m_freeRunning = true;
    std::map<std::string, Script> m_scripts;
    std::map<std::string, std::string> m_replies;
    int m_status = 0;
    std::string m_ranges;
    std::map<int, std::vector<uint8_t>> m_calibrations;
    std::vector<std::string> m_log;
    std::deque<std::string> m_pending;
    bool m_open = false;
    StreamCallback m_infrared = nullptr;
    StreamCallback m_visual = nullptr;
    int m_range = 0;
    int m_focus = 512;
    int m_displayMode = 0, m_displayGroup = 0;
    Stream m_stream = Stream::None;
    int m_parts = 1;
    uint16_t m_frameNumber = 0;
    std::thread m_worker;
    // Read by the worker without m_lock, hence atomic.
    std::atomic<bool> m_stopWorker{false};
};

std::string Camera::InfoBlock() const
{
    std::string block(kInfoSize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(block.data());
    // At most 16 bytes, which keeps the model out of the serial's field at 32; a text of 16 or
    // more gets no terminating zero.
    std::memcpy(p + 16, m_model.data(), std::min<size_t>(m_model.size(), 16));
    std::memcpy(p + 32, m_serial.data(), std::min<size_t>(m_serial.size(), 16));
    Put16LE(p + 128, static_cast<unsigned>(m_width));
    Put16LE(p + 130, static_cast<unsigned>(m_height));
    // Counted from 0 here, while "RNGS" and "RSTS 2" count from 1: "RNGS 2" stores 1.
    Put16LE(p + 132, static_cast<unsigned>(m_range));
    PutFloatLE(p + 136, 25.0f); // temperature of raw value 8192, °C
    PutFloatLE(p + 140, 0.05f); // °C per raw step
    return block;
}

std::string Camera::RangeReply() const
{
    if (!m_ranges.empty())
        return m_ranges;
    return "2,-20,0,60,0,0,0,0,0,0,0,0,500,0,0,0,0,0,0";
}

// Checks silence first, then failure, queries, a scripted reply and last the plain commands. An
// early return also skips the effect, so a failed "RNGS 2" leaves the range alone. The worker is
// only requested through the flags, because the caller holds m_lock.
void Camera::Answer(const std::string& command, bool* startWorker, bool* stopWorker)
{
    const auto script = m_scripts.find(command);
    if (script != m_scripts.end() && script->second == kSilent)
        return;
    if (script != m_scripts.end() && script->second == kFail)
    {
        m_pending.push_back("1\r");
        return;
    }
    const auto reply = m_replies.find(command);
    // Queues three replies, so the caller needs three receives. A scripted reply replaces only the
    // middle one.
    auto query = [&](const std::string& data)
    {
        m_pending.push_back("0\r");
        m_pending.push_back(reply != m_replies.end() ? reply->second : data);
        m_pending.push_back("\r\n");
    };
    if (command == "RCNJ")
        return query(InfoBlock());
    if (command == "RTCD")
    {
        const auto found = m_calibrations.find(m_range);
        const std::vector<uint8_t> block =
            ToBigEndian(found != m_calibrations.end() ? found->second : DefaultCalibration(m_range));
        return query(std::string(block.begin(), block.end()));
    }
    if (command == "RVER 1")
        return query(m_version);
    if (command == "RSTS 2")
        return query(std::to_string(m_range + 1));
    if (command == "RSTS 6")
        return query(std::to_string(m_focus));
    if (command == "RSTS 10")
        return query(std::to_string(m_status));
    if (command == "RRNG")
        return query(RangeReply());
    // Only commands that are no query get here: the scripted bytes are the sole reply and the
    // effects below do not happen.
    if (reply != m_replies.end())
    {
        m_pending.push_back(reply->second);
        return;
    }
    // Commands that are no query of this camera answer one acknowledgement; their effects.
    auto number = [&](size_t at) { return std::atoi(command.c_str() + std::min(at, command.size())); };
    if (command.rfind("RNGS ", 0) == 0)
        m_range = number(5) - 1;
    else if (command.rfind("FCUS ", 0) == 0)
        m_focus = number(5);
    else if (command == "SAFC")
        m_focus = 300;
    else if (command.rfind("SWDM ", 0) == 0)
        m_displayMode = number(5);
    else if (command.rfind("SWDG ", 0) == 0)
        m_displayGroup = number(5);
    else if (command == "STRM 1" || command == "STRM 4" || command == "STMW 1")
    {
        m_stream = command == "STRM 1" ? Stream::Header640 : Stream::Header1280;
        // The display group is read at this moment: group 1 gives 2 sub-frames, group 2 gives 4,
        // others 1. A later "SWDG" has no effect until the next "STMW 1".
        m_parts = command == "STMW 1" ? (m_displayGroup == 1 ? 2 : m_displayGroup == 2 ? 4 : 1) : 1;
        *startWorker = m_freeRunning;
    }
    else if (command == "STRM 0" || command == "STMW 0")
    {
        m_stream = Stream::None;
        *stopWorker = true;
    }
    m_pending.push_back("0\r");
}

// The scripted error hides an occupied camera, and that hides a missing callback. A failure
// returns 1 and leaves an existing connection untouched. Success drops old replies and waits for a
// start command, but range, focus and frame number carry on from before.
int32_t Camera::Open(uint64_t* handle, StreamCallback infrared, StreamCallback visual, int32_t* error)
{
    std::lock_guard guard(m_lock);
    int32_t code = m_openError;
    if (!code && m_open)
        code = kErrorInUse;
    if (!code && (!infrared || !visual))
        code = kErrorNullCallback;
    if (code)
    {
        if (error)
            *error = code;
        return 1;
    }
    m_open = true;
    m_infrared = infrared;
    m_visual = visual;
    m_pending.clear();
    m_stream = Stream::None;
    *handle = kHandle;
    if (error)
        *error = 0;
    return 0;
}

// Stops the worker, then waits on m_pumpLock for a frame another thread may be sending, and only
// then drops the callbacks. A stream callback must not call this, as its own frame holds
// m_pumpLock. Closing twice with the same handle answers 0 both times.
int32_t Camera::Close(uint64_t handle)
{
    if (handle != kHandle)
        return kErrorNotConnected;
    StopWorker();
    std::lock_guard pump(m_pumpLock); // no stream frame after close
    std::lock_guard guard(m_lock);
    m_open = false;
    m_stream = Stream::None;
    m_infrared = m_visual = nullptr;
    m_pending.clear();
    return 0;
}

// A 0 here only means that the text was taken: a scripted failure or silence shows up in Receive.
int32_t Camera::Send(uint64_t handle, const uint8_t* bytes, uint32_t count, int32_t* status)
{
    bool start = false, stop = false;
    {
        std::lock_guard guard(m_lock);
        if (status)
            *status = 0;
        if (handle != kHandle || !m_open)
            return kErrorNotConnected;
        std::string line(reinterpret_cast<const char*>(bytes), count);
        // The line end is required and then cut off: "RVER 1\r\n" is logged and matched as "RVER
        // 1".
        if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0)
            return kErrorCommunication;
        line.resize(line.size() - 2);
        m_log.push_back(line);
        Answer(line, &start, &stop);
    }
    // Outside the lock, since both calls may join the worker.
    if (stop)
        StopWorker();
    if (start)
        StartWorker();
    return 0;
}

int32_t Camera::Receive(uint64_t handle, uint8_t* buffer, uint32_t size, uint32_t* received, uint32_t timeoutMs,
                        int32_t* status)
{
    std::string reply;
    {
        std::lock_guard guard(m_lock);
        if (status)
            *status = 0;
        if (handle != kHandle || !m_open)
            return kErrorNotConnected;
        if (!m_pending.empty())
        {
            // The reply leaves the queue even when the buffer is too small: a 1024-byte block read
            // into 100 bytes stores 100, reports 1024, and the rest is gone.
            reply = std::move(m_pending.front());
            m_pending.pop_front();
            if (buffer && size)
                std::memcpy(buffer, reply.data(), std::min<size_t>(size, reply.size()));
            if (received)
                *received = static_cast<uint32_t>(reply.size());
            return 0;
        }
    }
    ::Sleep(timeoutMs); // nothing comes: the wait runs out on the process clock
    // The wait ran without m_lock, so other calls could go on. The queue is not looked at again: a
    // reply queued meanwhile is left for the next receive.
    if (received)
        *received = 0;
    return kErrorTimeout;
}

int32_t Camera::CancelReply(uint64_t handle, int32_t* status)
{
    std::lock_guard guard(m_lock);
    if (status)
        *status = 0;
    if (handle != kHandle || !m_open)
        return kErrorNotConnected;
    // Drops the whole queue, so a query given up after its acknowledgement does not leave its data
    // for the next command.
    m_pending.clear();
    m_log.push_back("cancel");
    return 0;
}

// Builds the parallel pointer and size arrays of the callback. The arrays end with this call and
// the packets belong to the caller, so a receiver must copy what it keeps. A null callback, as
// after close, sends nothing.
void Camera::Deliver(StreamCallback callback, const std::vector<std::vector<uint8_t>>& packets)
{
    if (!callback || packets.empty())
        return;
    std::vector<const uint8_t*> pointers;
    std::vector<uint32_t> sizes;
    for (const auto& packet : packets)
    {
        pointers.push_back(packet.data());
        sizes.push_back(static_cast<uint32_t>(packet.size()));
    }
    callback(kStreamBatch, static_cast<int32_t>(packets.size()), pointers.data(), sizes.data(), 0);
}

// Needs an open camera but no running stream, and passes the packets on unchecked. The callback is
// called without m_lock, while m_pumpLock makes Close wait for it.
void Camera::SendPackets(int stream, const std::vector<std::vector<uint8_t>>& packets)
{
    std::lock_guard pump(m_pumpLock);
    StreamCallback callback = nullptr;
    {
        std::lock_guard guard(m_lock);
        callback = stream == 1 ? m_infrared : m_visual;
    }
    Deliver(callback, packets);
}

// Copies the state under m_lock, then builds and sends the frame under m_pumpLock alone, so frames
// of the worker and of a test do not mix.
int Camera::Pump(uint16_t base, uint8_t y, uint8_t c)
{
    std::lock_guard pump(m_pumpLock);
    Stream stream;
    int width, height, parts;
    uint16_t number;
    StreamCallback infrared, visual;
    {
        std::lock_guard guard(m_lock);
        if (!m_open || m_stream == Stream::None)
            return -1;
        stream = m_stream;
        width = m_width;
        height = m_height;
        parts = m_parts;
        number = m_frameNumber;
        // Each sub-frame uses one number: from 65534, 4 parts take 65534, 65535, 0 and 1, and the
        // next frame starts at 2.
        m_frameNumber = static_cast<uint16_t>(m_frameNumber + parts);
        infrared = m_infrared;
        visual = m_visual;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 2;
    std::vector<uint8_t> pixels(rowBytes * height);
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < width; ++x)
            Put16BE(&pixels[r * rowBytes + 2 * x], static_cast<unsigned>(base + x + r) & 0xFFFF);

    std::vector<std::vector<uint8_t>> packets;
    if (stream == Stream::Header640)
    {
        std::vector<uint8_t> packet(640, 0);
        Put16BE(packet.data(), number);
        packet.insert(packet.end(), pixels.begin(), pixels.end());
        packets.push_back(std::move(packet));
        Deliver(infrared, packets);

        std::vector<uint8_t> picture(640, 0);
        Put16BE(picture.data(), number);
        // A quad covers two pixels, chroma before luma. With an odd pixel count the last quad is
        // cut to 2 bytes, so both pictures have the same length.
        for (size_t i = 0; i < pixels.size(); i += 4)
        {
            const uint8_t quad[4] = {c, y, c, y};
            picture.insert(picture.end(), quad, quad + std::min<size_t>(4, pixels.size() - i));
        }
        Deliver(visual, {picture});
        return number;
    }
    // The stream frame: the sub-frames, each after the first preceded by a 1280-byte header.
    std::vector<uint8_t> data;
    // At 64x48 the 6144 bytes make 4 parts of 1536 bytes, 12 rows each; with three headers between
    // them the data is 9984 bytes.
    const size_t subBytes = pixels.size() / parts;
    for (int k = 0; k < parts; ++k)
    {
        if (k > 0)
        {
            std::vector<uint8_t> header(1280, 0);
            Put16BE(header.data(), static_cast<uint16_t>(number + k));
            data.insert(data.end(), header.begin(), header.end());
        }
        data.insert(data.end(), pixels.begin() + k * subBytes, pixels.begin() + (k + 1) * subBytes);
    }
    // A first packet with the header, then short packets (each resets the packet counter).
    const size_t first = std::min(data.size(), kFirstPacketData);
    std::vector<uint8_t> head(1280, 0);
    Put16BE(head.data(), number);
    head.insert(head.end(), data.begin(), data.begin() + first);
    packets.push_back(std::move(head));
    size_t at = first;
    const size_t rest = data.size() - first;
    // Rounded up, and 0 when the first packet took everything. At 640x480 in one part, 614400
    // bytes leave 464400, which makes 5 packets of 92880.
    const size_t chunks = (rest + kSmallPacket - 1) / kSmallPacket;
    for (size_t i = 0; i < chunks; ++i)
    {
        const size_t length = i + 1 == chunks ? data.size() - at : rest / chunks;
        packets.emplace_back(data.begin() + at, data.begin() + at + length);
        at += length;
    }
    Deliver(infrared, packets);
    return number;
}

// Ends an old worker first, because assigning to a std::thread that is still joinable terminates
// the program. The flag is cleared before the new thread exists, or its loop could end at once.
void Camera::StartWorker()
{
    StopWorker();
    m_stopWorker = false;
    m_worker = std::thread(
        [this]
        {
            while (!m_stopWorker)
            {
                // Read again on each turn, so a changed mode needs no restart. With 4 parts the
                // rate is 120, a period of 8333 microseconds, counted from the end of Pump.
                double rate = 15;
                {
                    std::lock_guard guard(m_lock);
                    if (m_stream == Stream::Header1280)
                        rate = 30.0 * m_parts;
                }
                Pump(1000, 128, 128);
                // Real time, not the process clock: a test's clock does not hurry the camera.
                const auto period = std::chrono::microseconds(static_cast<int64_t>(1e6 / rate));
                const auto until = std::chrono::steady_clock::now() + period;
                // Short sleeps let the worker notice a stop early instead of after a whole period,
                // which is 66 ms at the lowest rate.
                while (!m_stopWorker && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
}

// When another thread calls this, the worker has ended on return and sends no more frames. On the
// worker itself it does nothing, since a thread cannot join itself.
void Camera::StopWorker()
{
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id())
    {
        m_stopWorker = true;
        m_worker.join();
    }
}

// The exports share this one camera, so what a test scripts is what the five operations see. The
// local static is set up once even when first calls coincide.
Camera& TheCamera()
{
    static Camera* camera = new Camera; // lives as long as the process: its thread may outlast unloading
    return *camera;
}
} // namespace
} // namespace necavio

using namespace necavio;

NEC_EXPORT int32_t NecAvioUsbOrdinal1(uint64_t* handle, StreamCallback infrared, StreamCallback visual, int32_t* error)
{
    // Open writes through this pointer unchecked, so null is refused here.
    if (!handle)
        return kErrorInvalidBufferSize;
    return TheCamera().Open(handle, infrared, visual, error);
}

NEC_EXPORT int32_t NecAvioUsbOrdinal2(uint64_t handle)
{
    return TheCamera().Close(handle);
}

NEC_EXPORT int32_t NecAvioUsbOrdinal3(uint64_t handle, const uint8_t* bytes, uint32_t count, uint32_t /*timeoutMs*/,
                                      int32_t* status)
{
    // Send builds a string straight from the pointer, so null must not reach it.
    if (!bytes)
        return kErrorInvalidBufferSize;
    return TheCamera().Send(handle, bytes, count, status);
}

NEC_EXPORT int32_t NecAvioUsbOrdinal4(uint64_t handle, uint8_t* buffer, uint32_t size, uint32_t* received,
                                      uint32_t timeoutMs, int32_t* status)
{
    return TheCamera().Receive(handle, buffer, size, received, timeoutMs, status);
}

NEC_EXPORT int32_t NecAvioUsbOrdinal5(uint64_t handle, int32_t* status)
{
    return TheCamera().CancelReply(handle, status);
}

// Hands out the camera itself without ownership; the interface's protected destructor keeps a
// caller from deleting it.
NEC_EXPORT SimulatedCamera* NecAvioUsbSimulatedCamera()
{
    return &TheCamera();
}
