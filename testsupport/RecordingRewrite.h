#pragma once
// Rewrites recordings of the programs' own sequence format, as its sequence writer makes them, and
// thermogram documents, for tests that need frames the writers never make. Works on the bytes alone: every item of the
// binary stream is a 32-bit kind, a 32-bit length and the value's bytes.

#include <cstdint>
#include <string>

namespace quarnet::test
{
// The bytes of one int record (name item and value item) as the binary stream writes it.
std::string IntRecordBytes(const std::string& name, int32_t value);

// The recording with the records (their item bytes) added inside every image frame's record, right
// after its "imagebits" record; the jumps from frame to frame and the frame table are moved with
// the frames. A file that is no such recording throws std::logic_error.
std::string AddRecordsAfterPixels(const std::string& recording, const std::string& records);
// The same for a stream without frames (a thermogram document): the records are added after every
// "imagebits" record.
std::string AddRecordsAfterPixelsInStream(const std::string& stream, const std::string& records);
} // namespace quarnet::test
