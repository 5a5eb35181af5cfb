#pragma once
// The four camera families that write TC2 segment containers, told apart by what a file holds
// (not by its name): the platform number the reader gives, the pixel segment and its header, and
// the camera description. Also the rules the later families share: the packed capture time, the
// limits of a raw value computed on save, and where the infrared picture sits in the photo.

#include "kalo/formats/tcr/TCRSegmentFile.h"
#include "win/Types.h"

#include <array>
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

// Type 66 of the Ostrane layout: the image description, a little-endian record of 356 bytes or
// more of which the first 372 are held (version 1; the record size at offset 4 may not exceed the
// payload). A longer record is written back cut to the 372 bytes held, its size field saying so:
// a write never gives more bytes than it holds.
class CDataSegmentOstraneImageInfo : public IDataSegment
{
public:
    static constexpr int kType = 66;
    static constexpr uint32_t kHeld = 372;
    static constexpr uint32_t kMinimum = 356;

    int GetType() const override { return kType; }
    void Read(ITCRSegmentFile& file, uint32_t length) override;
    // The record size as held: the size read, at most 372.
    uint32_t GetSize() override { return m_size; }
    // The held record, its size field set to GetSize.
    void Write(ITCRSegmentFile& writer) override;

    uint32_t GetIndicator1() const { return LoadU32At(8); }
    uint32_t GetIndicator2() const { return LoadU32At(12); }
    uint64_t GetCaptureTime() const;
    uint8_t GetBlendLevel() const { return m_record[24]; }
    float GetEmissivity() const { return LoadF32At(28); }
    float GetTransmission() const { return LoadF32At(32); }
    // Degrees Celsius.
    float GetReflected() const { return LoadF32At(36); }
    uint32_t GetOverlayMode() const { return LoadU32At(96); }
    const std::array<uint8_t, kHeld>& GetRecord() const { return m_record; }

private:
    uint32_t LoadU32At(size_t offset) const;
    float LoadF32At(size_t offset) const;

    std::array<uint8_t, kHeld> m_record{};
    uint32_t m_size = 0;
};

} // namespace quarnet::tcr
