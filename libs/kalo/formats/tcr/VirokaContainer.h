#pragma once
// The parts of a Viroka picture: a ZIP archive whose descriptions are protocol-buffer messages,
// each alone in its part, beside the raw infrared pixels, an optional visual photo and optional
// user annotations. Every failure is thrown as a framework exception with the texts below.

#include "win/String.h"
#include "win/Types.h"

#include <cstdint>
#include <vector>

class CFile;

namespace google::protobuf
{
class Message;
}

namespace quarnet
{
class CZipContainer;
}

namespace quarnet::tcr
{

// Part names, written with backslashes as the cameras write them.
extern const char* const kVirokaCalibrationPart; // "CalibrationData.gpbenc"
extern const char* const kVirokaCameraPart;      // "CameraInfo.gpbenc"
extern const char* const kVirokaImageInfoPart;   // "Images\Main\IRImageInfo.gpbenc"
extern const char* const kVirokaPixelsPart;      // "Images\Main\IR.data"
extern const char* const kVirokaVisualInfoPart;  // "Images\Main\VLImageInfo.gpbenc"
extern const char* const kVirokaNotationsPart;   // "PrivateProperties.xml"

// Throws "Not a Viroka zip." unless the four mandatory parts are all there.
void VirokaCheckContainer(CZipContainer& zip);
// "Images\Main\" + width and height as at least four lower-case hex digits each, then ".data" for
// the formats 1 and 3, ".jpg" for 2 and nothing for any other.
CString VirokaVisualPartName(int width, int height, int format);
// Throws "Data file is missing: <name>.".
[[noreturn]] void ThrowVirokaPartMissing(const CString& name);

// The bytes of a part; throws "Data file is missing: <name>." when it is not there.
std::vector<unsigned char> ReadVirokaPart(CZipContainer& zip, const CString& name);
// Parses a part into the message (cleared first; required fields are not checked); throws
// "Bad protobuf data: <name>." when the bytes are not a whole message.
void ReadVirokaMessage(CZipContainer& zip, const CString& name, google::protobuf::Message& message);
// Writes the message as a part; a message that serializes to nothing, or not at all, throws
// "Bad protobuf data: <name>.".
void WriteVirokaMessage(CZipContainer& zip, const CString& name, const google::protobuf::Message& message);
// The pixel part, at least width x height little-endian words; a shorter part (or sizes that do
// not make sense) throws the archive exception naming the file.
std::vector<unsigned char> ReadVirokaPixels(CZipContainer& zip, int width, int height, const CFile& file);

} // namespace quarnet::tcr
