#pragma once
// The frame header that every Optris file carries (98 bytes, little-endian), the extra record of
// the native file (26 bytes) and the metadata object with the camera's own temperatures. The
// native files, the TIFF maker note and the radiometric AVI frames share these helpers.

#include "basalt/RefCount.h"
#include "kalo/core/KaloMetadata.h"
#include "kalo/types/KaloIds.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstdint>

namespace quarnet
{

class CThermo;
class CKaloType;

constexpr size_t kOptrisHeaderSize = 98;
constexpr size_t kOptrisExtraSize = 26;
constexpr ETPicFileType kOptrisTypeId = 33;
constexpr ECameraId kOptrisCameraId = 46;

// The camera's internal temperatures (Kelvin, -1000 when the camera gives none), shown as the
// thermogram's metadata items.
class OptrisKaloMetadata : public IRefCounterT<CRefCountMultiThreadModel>, public IKaloMetadata
{
public:
    static constexpr double kNotAvailable = -1000;

    int GetCount() const override { return 3; }
    // "Internal temp.", "Chip temp.", "Reference temp."; another index leaves the text alone.
    void GetLabel(int index, CString& text) const override;
    // The value in the current unit, "-" when not available.
    void GetValue(int index, CString& text) const override;

    double m_reference = kNotAvailable;
    double m_chip = kNotAvailable;
    double m_internal = kNotAvailable;
};

// Applies a frame header to the thermogram (type, camera, size, parameters, calibration and a new
// metadata object). False for sizes no camera makes: width and height both 0, or either above
// 16000.
bool ParseOptrisHeader(const uint8_t* header, CThermo* thermo);
// The 98 header bytes of a thermogram (header version 1007).
void BuildOptrisHeader(const CThermo* thermo, uint8_t* header);
// The atmosphere and the current range of the native file's extra record; the display range
// follows from the current range.
void ApplyOptrisExtra(const uint8_t* extra, CThermo* thermo);
void BuildOptrisExtra(const CThermo* thermo, uint8_t* extra);
// The raw minimum and maximum of the pixels, the current range when there is none yet, and the
// display range.
void UpdateOptrisRawRange(CThermo* thermo);
// Fills a thermogram from a header and, when given, width x height signed pixels (rows of width
// values, little-endian): validity flags cleared, header applied, raw buffer filled as offset
// binary. False, with the type's last error set, when the header is refused or memory is short.
bool ReadOptrisPixels(CKaloType& type, CThermo* thermo, const uint8_t* header, const uint8_t* signedPixels);

// Temperature encodings of the header: degrees Celsius x 10 + 1000.
double OptrisC10ToKelvin(uint16_t value);
uint16_t OptrisKelvinToC10(double kelvin);

} // namespace quarnet
