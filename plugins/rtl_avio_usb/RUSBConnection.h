#pragma once
// The link to an R-series camera through the maker's USB control library: opening and closing
// the camera, the three ways a command is exchanged (plain, remembered, data query) and the one
// callback target that receives the camera's streams.

#include "win/String.h"

#include <cstdint>
#include <vector>

namespace quarnet
{
// Receives the camera's stream packets, on the library's threads.
class RUSBControlCallback
{
public:
    virtual ~RUSBControlCallback() = default;
    virtual void OnInfraredData(int count, const uint8_t* const* packets, const uint32_t* sizes) = 0;
    virtual void OnVisualData(int count, const uint8_t* const* packets, const uint32_t* sizes) = 0;
    // stream: 1 infrared, 0 visual.
    virtual void OnStreamStatus(int stream, int32_t status) = 0;
};

// A failure of the camera: a code of the USB library or one of our own, and the camera status.
class RUSBException
{
public:
    static constexpr int32_t kCalibrationUnreadable = 1002;
    static constexpr int32_t kAnotherCameraOpen = 1003;

    RUSBException(int32_t code, int32_t status) : code(code), status(status) {}
    // The text shown to the user: the code's line, and the camera status when there is one.
    CString GetErrorText() const;

    int32_t code;
    int32_t status;
};

class RUSBConnection
{
public:
    // Opens the camera; throws RUSBException with the library's error code. Only one camera is
    // open at a time.
    RUSBConnection();
    ~RUSBConnection();
    RUSBConnection(const RUSBConnection&) = delete;
    RUSBConnection& operator=(const RUSBConnection&) = delete;

    // Releases the camera and, when it is this connection's, the callback target.
    void Close();
    // A command whose reply is one acknowledgement: true when it begins with '0' and has at least
    // two bytes.
    bool ExecuteRaw(const CString& command);
    // As ExecuteRaw, but a command whose effect the camera already has is not sent.
    bool Execute(const CString& command);
    // A command whose reply carries data: the buffer (1024 bytes when empty) receives it and is
    // cut to its length.
    bool Query(const CString& command, std::vector<uint8_t>& buffer);
    // Makes the target receive the streams of this connection's camera (null: none).
    void SetCallbackTarget(RUSBControlCallback* target);

    // The library's file (for tests); an empty name goes back to the maker's.
    static void SetLibraryName(const char* name);

    uint64_t handle = 0;
    int32_t runState = -1;   // 1 after "RUNS", 0 after "FRZE", -1 none yet
    int32_t displayMode = 0; // the last "SWDM"
};
} // namespace quarnet
