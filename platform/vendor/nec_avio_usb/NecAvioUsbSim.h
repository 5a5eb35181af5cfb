#pragma once
// The scripted R-series camera behind the simulated USB control library. Tests and the developer
// reach it through the library's extra export kSimulatedCameraName; everything else talks to it
// only through the five operations of NecAvioUsb.h.
//
// The camera answers the command vocabulary of the plug-in: "RCNJ" (the information block),
// "RTCD" (the calibration block, big-endian), "RVER 1", "RSTS n", "RRNG", and every other
// command with the two-byte acknowledgement "0\r". A data query is answered with three replies:
// an acknowledgement, the data and an end mark. A command may be scripted to fail, to stay
// unanswered (its receive times out after its timeout, on the process clock) or to answer other
// bytes. The streams start with "STRM 1", "STRM 4" or "STMW 1" and stop with "STRM 0" or
// "STMW 0"; a free-running camera sends stream frames from its own threads at the mode's rate,
// otherwise the test sends them with Pump.

#include <cstdint>
#include <string>
#include <vector>

namespace necavio
{
inline constexpr const char* kSimulatedCameraName = "NecAvioUsbSimulatedCamera";

class SimulatedCamera
{
public:
    // Back to a plugged-in, free-running camera of the given identity, image size and ranges,
    // with no script, no log and focus 512.
    virtual void Reset(const std::string& model, const std::string& serial, const std::string& version, int width,
                       int height) = 0;
    // Open answers this error code (0: opens normally; 17 unplugged, 16 in use).
    virtual void SetOpenError(int32_t code) = 0;
    // Whether stream frames come from the camera's threads (true) or only from Pump.
    virtual void SetFreeRunning(bool on) = 0;

    // Scripts for a command, matched on the whole command text: a failing acknowledgement
    // ("1\r"), no answer at all, or these reply bytes in place of the acknowledgement (a plain
    // command) or the data (a query).
    virtual void FailCommand(const std::string& command) = 0;
    virtual void SilenceCommand(const std::string& command) = 0;
    virtual void SetReply(const std::string& command, const std::string& bytes) = 0;
    // The camera status that "RSTS 10" reports.
    virtual void SetStatus(int status) = 0;
    // The "RRNG" answer (empty: two ranges, -20..60 and 0..500).
    virtual void SetRanges(const std::string& reply) = 0;
    // The calibration block the camera sends for a range (host order; sent big-endian).
    virtual void SetCalibration(int range, const std::vector<uint8_t>& block) = 0;

    // What reached the camera, in order: each command's text, "cancel" for each cancel reply.
    virtual std::vector<std::string> Log() = 0;
    virtual void ClearLog() = 0;
    virtual bool IsOpen() = 0;
    virtual bool IsStreaming() = 0;
    virtual int FocusPosition() = 0;

    // Sends one stream frame now on the calling thread: the infrared frame (its sub-frames in the
    // fast modes) and, in the visual modes, a visual frame. The pixel values of the infrared frame
    // are base + column + row; the visual frame has luma y and both chroma bytes c. Returns the
    // camera's frame number of the frame; -1 when the camera is not streaming.
    virtual int Pump(uint16_t base = 1000, uint8_t y = 128, uint8_t c = 128) = 0;
    // The camera's next frame number.
    virtual void SetFrameNumber(uint16_t number) = 0;
    // Sends raw packets on a stream (1 infrared, 0 visual) as one batch.
    virtual void SendPackets(int stream, const std::vector<std::vector<uint8_t>>& packets) = 0;

protected:
    ~SimulatedCamera() = default;
};

using SimulatedCameraFunction = SimulatedCamera* (*)();
} // namespace necavio
