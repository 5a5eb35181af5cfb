#pragma once
// Identifiers of image types and camera models. Both are plain integers so that files, streams and
// the registry can carry them unchanged; 0 means "none" for both.

namespace quarnet
{

// An image file type (201 the universal format, 203 super frame, 204 composition ...).
typedef int ETPicFileType;
// A camera model: up to 64 real cameras, above 64 the system's own pseudo-cameras.
typedef int ECameraId;

constexpr ETPicFileType kNoType = 0;
constexpr ETPicFileType kTypeUniversal = 201;
constexpr ETPicFileType kTypeSuperFrame = 203;
constexpr ETPicFileType kTypeComposition = 204;

constexpr ECameraId kNoCamera = 0;
constexpr ECameraId kLastRealCamera = 64;
constexpr ECameraId kCameraAny = 1000;
constexpr ECameraId kCameraSample = 1001;
constexpr ECameraId kCameraLineScanner = 1002;
constexpr ECameraId kCameraComposition = 1003;

} // namespace quarnet
