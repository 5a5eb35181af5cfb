#pragma once
// What the FLIR FFF and AFF types share on load and save: dates and serial numbers of the records,
// the user data a save needs, and the writer of a new FFF file.

#include "kalo/formats/flir_nec/FlirData.h"
#include "win/File.h"
#include "win/String.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnet
{

class CThermo;
class CKaloType;
class CKaloTypeFlirUserData;
class IUserData;

// The date of a file time (seconds since 1970 read as UTC; 0 when it cannot be split) moved by
// minutes and milliseconds.
double FlirFileDate(int32_t seconds, int minutes, uint32_t milliseconds);
// The serial number of a text field: up to the first NUL, leading white space removed, at most 40
// characters; marked present.
void FlirSerial(const char* field, size_t size, CThermo* thermo);
// Replaces the thermogram's user data (null removes it).
void AttachUserData(CThermo* thermo, IUserData* data);
// The FLIR user data a save needs; null, with the type's error text set, when the thermogram has
// none or when the private copy of its source could not be made.
const CKaloTypeFlirUserData* FlirUserDataForSave(const CKaloType& type, const CThermo* thermo);
// Rounded half away from zero and limited to 0..65535.
uint16_t FlirRawWord(double value);
// The records of a source file that a new FFF file keeps: photo, text annotations, picture in
// picture and parameter list.
const std::vector<uint16_t>& FlirKeptRecordTypes();
// Writes a new FFF file from the template read into data (or an empty one): raw data, camera
// information and the type-33 record, followed by the records kept from the source (at most ten;
// a parameter list gets the thermogram's atmospheric temperature, dew point and humidity).
void WriteFffFile(CFlirData& data, const CKaloTypeFlirUserData& user, const CThermo* thermo, CFile& file,
                  const double* temperatures, std::vector<FlirCopiedRecord> kept = {});

// True when the path names a JPEG picture (extension jpg or jpeg, any case).
bool IsJpegPath(const CString& path);
// The most FFF bytes one APP1 segment carries: the largest segment length less its length field
// and the 8-byte FLIR header ("FLIR", NUL, 1, segment index, index of the last segment).
constexpr size_t kFlirSegmentPayload = 0xFFFF - 2 - 8;
// Segments are numbered by one byte.
constexpr size_t kMaxFlirSegments = 256;
// Writes the JPEG picture of source with its FLIR APP1 segments replaced by fff, split over as
// few segments as hold it, in the place of the first of them; every other segment, the picture
// data and whatever follows are copied as they are. A source without FLIR segments, or fff of
// more than kMaxFlirSegments segments, throws the archive exception (badIndex).
void WriteFlirJpeg(CFile& source, const std::vector<uint8_t>& fff, CFile& target);

} // namespace quarnet
