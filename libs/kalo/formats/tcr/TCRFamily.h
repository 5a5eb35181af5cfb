#pragma once
// The four camera families that write TC2 segment containers, told apart by what a file holds
// (not by its name): the platform number the reader gives, the pixel segment and its header, and
// the camera description. Also the rules the later families share: the packed capture time, the
// limits of a raw value computed on save, and where the infrared picture sits in the photo.

#include "win/Types.h"

#include <cstdint>

class CFile;

namespace quarnet::tcr
{

class CTCRSegmentFile;

enum class TcrFamily
{
    Unknown = 0,
    Brisavo,  // platform 0, pixel segment 16, camera info 1
    Vomtar,   // platform 0 (stored below 2, big-endian), pixel segment 23 of version 1, camera info 3
    Ostrane,  // platform 2, pixel segment 23 of version 2, camera description 3 of 372 bytes
    Delcaro   // platform 3, pixel segment 48 of version 2, camera description 3 of 372 bytes
};

// The family of an open reader's file by its content; Unknown when no family's layout fits.
// Reads only headers; never throws. The file position afterwards is unspecified.
TcrFamily DetectTcrFamily(CTCRSegmentFile& reader);
// The same on an open file, from its current position, which is restored afterwards. A file that
// is no TC2 container at all is Unknown.
TcrFamily DetectTcrFamily(CFile& file);

// The packed 64-bit capture time of the later families (milliseconds since midnight in bits 0-31,
// day of the month in 32-39, month in 40-47, year in 48-63). True when the value carries a date:
// milliseconds below one day, the year from 1990, the month 1 to 12 and the day 1 to 31; *date is
// then the OLE date, or 0 when the fields name no calendar day (30 February). False leaves *date
// unchanged.
bool DecodeTcrCaptureTime(uint64_t packed, double* date);
// The packed form of an OLE date (the inverse of the decoding; 0 for a date of 0).
uint64_t EncodeTcrCaptureTime(double date);

// A raw value computed on save: rounded half away from zero and held to 0 to 65535, so that an
// out-of-range temperature is stored at the nearest end instead of wrapping round. NaN gives 0.
uint16_t TcrClampRaw(double value);

// Where the infrared picture of a Vomtar file sits in its photo of width x height: the centre
// half of the photo moved by the image description's shifts, dx held to -160..160 and dy to
// -120..120, both taken with the opposite sign.
RECT VomtarInfraredRect(int width, int height, int dx, int dy);
// The infrared area a photo header of the Ostrane layout describes (photo width x height, area
// w x h offset by dx, dy from the centre, dy upwards); the centred default of 400 x 300 parts of
// 640 x 480 when the area does not fit, is empty or covers the whole photo.
RECT TcrCentredInfraredArea(int width, int height, int w, int h, int dx, int dy);
// The opacity of the infrared layer of the Ostrane and Delcaro image descriptions: the blend
// level when both overlay indicators are set and the overlay mode is not 1025, else opaque.
uint8_t TcrOverlayAlpha(uint32_t indicator1, uint32_t indicator2, uint32_t overlayMode, uint8_t blendLevel);

} // namespace quarnet::tcr
