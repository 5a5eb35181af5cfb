/*
 * Drives the camera through function pointers taken from a library loaded at run time. A
 * connection opens the camera, sends command lines and reads their replies on the caller's thread,
 * while stream packets arrive through two plain callbacks and go to one shared target. The open
 * connection, the target and the library table are process-wide, each under its own lock. Where
 * locks nest, g_openLock is taken first, then g_targetLock or g_libraryLock; keep that order to
 * avoid deadlock.
 */
#include "rtl_avio_usb/RUSBConnection.h"

#include "basalt/TranslatorCSV.h"
#include "vendor/nec_avio_usb/NecAvioUsb.h"
#include "win/Module.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace quarnet
{
namespace
{
constexpr uint32_t kSendTimeoutMs = 2000;
constexpr uint32_t kQueryTimeoutMs = 2000;
// Applies to the acknowledgement of a plain command, so ExecuteRaw may block for up to 2 + 40
// seconds. A query has one send and three receives of 2 seconds each, 8 at most.
constexpr uint32_t kReplyTimeoutMs = 40000;
constexpr size_t kReplyBuffer = 256;
constexpr size_t kScratchBuffer = 100;
constexpr size_t kDefaultQueryBuffer = 1024;

struct UsbLibrary
{
    necavio::OpenFunction open = nullptr;
    necavio::CloseFunction close = nullptr;
    necavio::SendFunction send = nullptr;
    necavio::ReceiveFunction receive = nullptr;
    necavio::CancelReplyFunction cancel = nullptr;
};

std::mutex g_libraryLock;
std::string g_libraryName = necavio::kLibraryName;
UsbLibrary g_library;
bool g_libraryLoaded = false;

// The library, loaded on first use and kept (its threads may still run while the program ends);
// null when it or one of its operations is missing.
const UsbLibrary* Library()
{
    std::lock_guard guard(g_libraryLock);
    if (g_libraryLoaded)
        return &g_library;
    // A failure is not remembered, so a later call tries the load again.
    HMODULE module = LoadLibrary(g_libraryName.c_str());
    if (!module)
        return nullptr;
    // Filled locally and copied to g_library once all five operations are found, so the shared
    // table never holds a partial set.
    UsbLibrary library;
    library.open = reinterpret_cast<necavio::OpenFunction>(GetProcAddress(module, necavio::kOpenName));
    library.close = reinterpret_cast<necavio::CloseFunction>(GetProcAddress(module, necavio::kCloseName));
    library.send = reinterpret_cast<necavio::SendFunction>(GetProcAddress(module, necavio::kSendName));
    library.receive = reinterpret_cast<necavio::ReceiveFunction>(GetProcAddress(module, necavio::kReceiveName));
    library.cancel = reinterpret_cast<necavio::CancelReplyFunction>(GetProcAddress(module, necavio::kCancelReplyName));
    if (!library.open || !library.close || !library.send || !library.receive || !library.cancel)
    {
        FreeLibrary(module);
        return nullptr;
    }
    g_library = library;
    g_libraryLoaded = true;
    return &g_library;
}

// The one camera that may be open and the target of its streams. Stream callbacks hold the lock
// shared while they deliver, so a target is never cleared under a running delivery.
std::mutex g_openLock;
// Set after a successful open and cleared by Close; it decides which connection may change the
// target.
RUSBConnection* g_openConnection = nullptr;
std::shared_mutex g_targetLock;
RUSBControlCallback* g_target = nullptr;

// Passes one library event to the target, or drops it when there is none. The shared lock lets
// both streams deliver at once. A target must not call SetCallbackTarget or Close from its
// handlers: they need the same lock exclusively and would wait for the delivery they are called
// from.
void Dispatch(bool infrared, int32_t kind, int32_t count, const uint8_t* const* packets, const uint32_t* sizes,
              int32_t status)
{
    std::shared_lock guard(g_targetLock);
    if (!g_target)
        return;
    if (kind == necavio::kStreamBatch)
    {
        if (count <= 0 || !packets || !sizes)
            return;
        if (infrared)
            g_target->OnInfraredData(count, packets, sizes);
        else
            g_target->OnVisualData(count, packets, sizes);
    }
    else if (kind == necavio::kStreamStatus)
        g_target->OnStreamStatus(infrared ? 1 : 0, status);
}

// The library's arguments do not say which stream they belong to, so each stream has its own
// function and the flag is added here.
void InfraredCallback(int32_t kind, int32_t count, const uint8_t* const* packets, const uint32_t* sizes, int32_t status)
{
    Dispatch(true, kind, count, packets, sizes, status);
}

void VisualCallback(int32_t kind, int32_t count, const uint8_t* const* packets, const uint32_t* sizes, int32_t status)
{
    Dispatch(false, kind, count, packets, sizes, status);
}

// Ends a command the way it is sent: "RUNS" becomes the six bytes R, U, N, S, CR, LF.
CString Line(const CString& command)
{
    return command + "\r\n";
}

CString Translated(const char* key, const char* text)
{
    return CTranslatorCSV::Instance().Translate(CString(key), CString(text));
}
} // namespace

// Builds the message from the code, then adds a second line for a nonzero status. With
// kAnotherCameraOpen and status 3 the second line reads "Camera status: 3."
CString RUSBException::GetErrorText() const
{
    CString text;
    switch (code)
    {
    case necavio::kErrorInUse:
        text = Translated("QV002655", "Device is in use by other application.");
        break;
    case necavio::kErrorNotConnected:
        text = Translated("QV002656", "Device is not connected.");
        break;
    case necavio::kErrorResponseBufferTooSmall:
        text = "Response buffer size is too small.";
        break;
    case necavio::kErrorInvalidBufferSize:
        text = "Invalid buffer size.";
        break;
    case necavio::kErrorStreamMemory:
        text = "Stream buffer memory allocation failure.";
        break;
    case necavio::kErrorNullCallback:
        text = "Callback function address is NULL.";
        break;
    case necavio::kErrorCommunication:
        text = Translated("QV002657", "USB communication error.");
        break;
    case necavio::kErrorCancelled:
        text = "Cancel the execution was DEVICE_RecvRspCancel.";
        break;
    case necavio::kErrorOverrun:
        text = "Overrun error.";
        break;
    case necavio::kErrorTimeout:
        text = "Timeout occurred waiting for completion.";
        break;
    case kCalibrationUnreadable:
        text = "Cannot not read camera calibration.";
        break;
    case kAnotherCameraOpen:
        text = "Only one R-series camera can be open at a time.";
        break;
    // Keeps an unlisted number visible, as in "Unknown error (77)."
    default:
        text.Format("Unknown error (%d).", code);
        break;
    }
    if (status != 0)
    {
        CString line;
        line.Format("Camera status: %d.", status);
        text += "\n" + line;
    }
    return text;
}

// Empties the table so that the next Library() call loads the new name. Library() hands out a
// pointer to this same table, so call this while no connection is using it.
void RUSBConnection::SetLibraryName(const char* name)
{
    std::lock_guard guard(g_libraryLock);
    g_libraryName = name && *name ? name : necavio::kLibraryName;
    g_libraryLoaded = false;
    g_library = UsbLibrary();
}

// Holds g_openLock from the check to the assignment, so two threads cannot both find the place
// free. When it throws, g_openConnection is still unset and another attempt can follow.
RUSBConnection::RUSBConnection()
{
    std::lock_guard guard(g_openLock);
    // A second camera would take the one stream target from the first.
    if (g_openConnection)
        throw RUSBException(RUSBException::kAnotherCameraOpen, 0);
    const UsbLibrary* library = Library();
    if (!library)
        throw RUSBException(necavio::kErrorNotConnected, 0);
    int32_t error = 0;
    uint64_t opened = 0;
    // A failed open that gives no error code is reported as not connected, so the exception never
    // carries code 0. Packets that arrive before SetCallbackTarget find no target and are dropped.
    if (library->open(&opened, InfraredCallback, VisualCallback, &error) != 0)
        throw RUSBException(error ? error : necavio::kErrorNotConnected, 0);
    handle = opened;
    g_openConnection = this;
    int32_t status = 0;
    // Starts the session with the same cancel that follows a failed exchange; its result is
    // ignored.
    library->cancel(handle, &status);
}

RUSBConnection::~RUSBConnection()
{
    Close();
}

// May be called repeatedly: the zero handle skips the library, and g_openConnection no longer
// matches.
void RUSBConnection::Close()
{
    if (handle)
    {
        // Called with neither g_openLock nor g_targetLock held, so a delivery in progress can
        // finish while the library closes.
        if (const UsbLibrary* library = Library())
            library->close(handle);
        handle = 0;
    }
    // Only this connection's own target goes: another camera's streams stay untouched.
    std::lock_guard open(g_openLock);
    if (g_openConnection != this)
        return;
    // Waits for running deliveries to end; after that the old target is no longer called and its
    // owner may destroy it.
    std::unique_lock guard(g_targetLock);
    g_target = nullptr;
    g_openConnection = nullptr;
}

// Does nothing on a connection that is not the open one. On return the previous target has no
// delivery still running.
void RUSBConnection::SetCallbackTarget(RUSBControlCallback* target)
{
    std::lock_guard open(g_openLock);
    if (g_openConnection != this)
        return;
    std::unique_lock guard(g_targetLock);
    g_target = target;
}

// Leaves runState and displayMode alone, so a "RUNS" or "FRZE" sent directly through here makes
// Execute's memory stale.
bool RUSBConnection::ExecuteRaw(const CString& command)
{
    const UsbLibrary* library = handle ? Library() : nullptr;
    if (!library)
        return false;
    const CString line = Line(command);
    int32_t status = 0;
    if (library->send(handle, reinterpret_cast<const uint8_t*>(line.GetString()),
                      static_cast<uint32_t>(line.GetLength()), kSendTimeoutMs, &status) != 0)
    {
        // Cancelled so that a late reply is not read as the answer to the next command.
        library->cancel(handle, &status);
        return false;
    }
    uint8_t reply[kReplyBuffer] = {};
    uint32_t received = 0;
    if (library->receive(handle, reply, sizeof reply, &received, kReplyTimeoutMs, &status) != 0)
    {
        library->cancel(handle, &status);
        return false;
    }
    // "0" followed by CR and LF passes; "1" with the same ending fails, and so does a lone "0".
    return received >= 2 && reply[0] == '0';
}

bool RUSBConnection::Execute(const CString& command)
{
    // Matches six characters such as "SWDM 2", where index 5 holds the digit, so the mode is 2.
    const bool displayModeCommand = command.GetLength() == 6 && std::strncmp(command.GetString(), "SWDM", 4) == 0;
    // runState starts at -1, so the first "RUNS" or "FRZE" is sent.
    if ((command == "RUNS" && runState == 1) || (command == "FRZE" && runState == 0))
        return true;
    // displayMode starts at 0, so mode 0 on a new connection counts as already set.
    if (displayModeCommand && std::atoi(command.GetString() + 5) == displayMode)
        return true;
    // State changes after an accepted command, so a failed one is sent again when repeated.
    if (!ExecuteRaw(command))
        return false;
    if (command == "RUNS")
        runState = 1;
    else if (command == "FRZE")
        runState = 0;
    else if (displayModeCommand)
        displayMode = std::atoi(command.GetString() + 5);
    return true;
}

// Reads three replies in a fixed order: the first and last go to scratch and are discarded, the
// middle one is the data. On failure the buffer may be partly overwritten, so its content counts
// only when the result is true.
bool RUSBConnection::Query(const CString& command, std::vector<uint8_t>& buffer)
{
    const UsbLibrary* library = handle ? Library() : nullptr;
    if (!library)
        return false;
    const CString line = Line(command);
    int32_t status = 0;
    if (library->send(handle, reinterpret_cast<const uint8_t*>(line.GetString()),
                      static_cast<uint32_t>(line.GetLength()), kSendTimeoutMs, &status) != 0)
    {
        library->cancel(handle, &status);
        return false;
    }
    // The vector's size is the capacity given to the library, so it has to be nonzero before the
    // receive.
    if (buffer.empty())
        buffer.resize(kDefaultQueryBuffer);
    uint8_t scratch[kScratchBuffer];
    uint32_t count = 0, dataCount = 0;
    const bool received = library->receive(handle, scratch, sizeof scratch, &count, kQueryTimeoutMs, &status) == 0 &&
                          library->receive(handle, buffer.data(), static_cast<uint32_t>(buffer.size()), &dataCount,
                                           kQueryTimeoutMs, &status) == 0 &&
                          library->receive(handle, scratch, sizeof scratch, &count, kQueryTimeoutMs, &status) == 0;
    // A count above the capacity is refused, as the resize below would otherwise grow the buffer
    // with bytes that were never received.
    if (!received || dataCount > buffer.size())
    {
        library->cancel(handle, &status);
        return false;
    }
    buffer.resize(dataCount);
    return true;
}
} // namespace quarnet
