#pragma once
// The USB control library of the NEC Avio R-series cameras, as the plug-in calls it: five
// operations, which the maker's library offers by ordinal. Modules here export by name only, so
// each ordinal is exported under a fixed name. Every operation answers 0 on success.
//
// The two stream callbacks are called on the library's own threads from a successful open until
// close returns: kind 1 passes a batch (count, packet pointers, packet sizes), kind 2 a status
// report (the status in the last argument).

#include <cstdint>

namespace necavio
{
// The file the plug-in loads, beside the programs or where the dynamic loader looks.
inline constexpr const char* kLibraryName = "NecAvioUsb.so";

enum StreamEventKind : int32_t
{
    kStreamBatch = 1,
    kStreamStatus = 2
};

using StreamCallback = void (*)(int32_t kind, int32_t count, const uint8_t* const* packets, const uint32_t* sizes,
                                int32_t status);

// Ordinal 1: opens the camera; on failure the error code goes to *error.
using OpenFunction = int32_t (*)(uint64_t* handle, StreamCallback infrared, StreamCallback visual, int32_t* error);
// Ordinal 2: releases the camera; no callbacks arrive afterwards.
using CloseFunction = int32_t (*)(uint64_t handle);
// Ordinal 3: sends bytes within the timeout.
using SendFunction = int32_t (*)(uint64_t handle, const uint8_t* bytes, uint32_t count, uint32_t timeoutMs,
                                 int32_t* status);
// Ordinal 4: receives one reply: at most size bytes are stored, *received is the reply's length.
using ReceiveFunction = int32_t (*)(uint64_t handle, uint8_t* buffer, uint32_t size, uint32_t* received,
                                    uint32_t timeoutMs, int32_t* status);
// Ordinal 5: discards a pending reply.
using CancelReplyFunction = int32_t (*)(uint64_t handle, int32_t* status);

// The names of ordinals 1 to 5.
inline constexpr const char* kOpenName = "NecAvioUsbOrdinal1";
inline constexpr const char* kCloseName = "NecAvioUsbOrdinal2";
inline constexpr const char* kSendName = "NecAvioUsbOrdinal3";
inline constexpr const char* kReceiveName = "NecAvioUsbOrdinal4";
inline constexpr const char* kCancelReplyName = "NecAvioUsbOrdinal5";

// Error codes of the library.
enum ErrorCode : int32_t
{
    kErrorInUse = 16,
    kErrorNotConnected = 17,
    kErrorResponseBufferTooSmall = 18,
    kErrorInvalidBufferSize = 19,
    kErrorStreamMemory = 20,
    kErrorNullCallback = 21,
    kErrorCommunication = 22,
    kErrorCancelled = 23,
    kErrorOverrun = 24,
    kErrorTimeout = 25
};
} // namespace necavio
