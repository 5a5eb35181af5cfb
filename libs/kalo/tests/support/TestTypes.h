#pragma once
// Image types and cameras that exist for the tests only. RegisterTestTypes registers them once,
// before the first type lookup of the process (the global test environment and the fuzz target
// call it).
//
// The linear format: "LINTEST1", camera id (u32 LE), width and height (u16 LE each), a serial
// number field of 12 bytes, then width x height raw values (u16 LE). Its temperature in Kelvin is
// raw / 10.

#include "kalo/types/KaloCamera.h"
#include "kalo/types/KaloType.h"
#include "testsupport/ByteBuilder.h"

#include <string>
#include <vector>

namespace quarnet::test
{

constexpr ETPicFileType kLinearTypeId = 9001;
constexpr ETPicFileType kNoExtensionTypeId = 9002;
constexpr ETPicFileType kBrokenTypeId = 9003;
constexpr ETPicFileType kLateKeyTypeId = 9004;
constexpr ETPicFileType kCalibratedTypeId = 9005;
constexpr ECameraId kLinearCameraId = 7;
constexpr ECameraId kOtherCameraId = 8;

// Registers every test type and camera; later calls do nothing. With ownFormats the library's own
// stream formats (universal, super frame) are registered after them, as the programs register them;
// a process that must run without them (the base behaviour of stream operations) passes false.
void RegisterTestTypes(bool ownFormats = false);

CKaloType& LinearType();
CKaloType& NoExtensionType();
CKaloType& BrokenType();
CKaloType& LateKeyType();
// A type of document streams only (sequence frames), named "Calibrated": a composite of "camera",
// "width", "height", "serial", "time" (an OLE date) and "pixels" (u16 LE). Its calibration (a
// composite with the double "gain") is kept in the type, as real types keep theirs, and every
// frame it loads carries the gain current at that moment as its signal base (the calibration it
// was read with); frames are saved with their signal base as the gain.
CKaloType& CalibratedType();
// How many frames the type has loaded so far in this process.
int CalibratedTypeLoads();

// A dead-pixel map file for the serial number with the given map words.
std::vector<uint8_t> DeadPixelMapFile(const std::string& serial, const std::vector<uint16_t>& words);

// The bytes of a linear image; raw holds width x height values (row after row).
std::vector<uint8_t> LinearImage(uint16_t width, uint16_t height, const std::vector<uint16_t>& raw,
                                 const std::string& serial = "AB12", uint32_t camera = kLinearCameraId,
                                 const char* magic = "LINTEST1");

} // namespace quarnet::test
