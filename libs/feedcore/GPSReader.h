#pragma once
// A GPS receiver on a serial port: a thread of its own reads the port and decodes the receiver's
// NMEA 0183 sentences, telling a listener each position fix and each loss of the position.

#include "basalt/GPSFrame.h"
#include "win/String.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace quarnet
{
// Told by the reader, on the reader's thread. The slot order is fixed.
class IGPSListener
{
public:
    virtual ~IGPSListener() = default;
    virtual void OnPosition(const CGPSFrame& fix) = 0;
    virtual void OnPositionLost() = 0;
};

// Decodes NMEA 0183 sentences from a byte stream: fixes of "GGA" (time, position, quality,
// satellites, height) and "RMC" (date, time, status, position, speed, bearing) sentences of any
// talker. A line whose checksum does not match, that is longer than a sentence can be or whose
// fields do not read is ignored.
class CNmeaDecoder
{
public:
    explicit CNmeaDecoder(IGPSListener* listener) : m_listener(listener) {}
    void Feed(const char* data, size_t size);
    // The receiver went away: a position it gave is lost.
    void ReceiverGone() { Report(false); }

    // The longest line taken as a sentence (the standard allows 82 characters).
    static constexpr size_t kMaxLine = 120;

private:
    void OnLine(std::string_view line);
    void OnGGA(const std::string_view* fields, size_t count);
    void OnRMC(const std::string_view* fields, size_t count);
    void Report(bool valid);

    IGPSListener* m_listener;
    std::string m_line;
    bool m_discarding = false; // the rest of an overlong line
    CGPSFrame m_fix;
    CString m_date; // "YYYY-MM-DD" of the last RMC sentence, empty until one came
    bool m_hasFix = false;
};

class CGPSReader
{
public:
    CGPSReader() = default;
    ~CGPSReader();
    CGPSReader(const CGPSReader&) = delete;
    CGPSReader& operator=(const CGPSReader&) = delete;

    // "COMn" names the n-th serial port (/dev/ttyS<n-1>); any other text is a device path.
    void SetComPort(const CString& port);
    const CString& GetComPort() const { return m_port; }
    // Opens the port and starts reading for the listener; false (nothing reported) when the port
    // does not open. A running reader is stopped first.
    bool Start(IGPSListener* listener);
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

    // The device path of a port name; empty for an empty name.
    static CString DevicePath(const CString& port);

private:
    void Run(IGPSListener* listener);

    CString m_port;
    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
} // namespace quarnet
