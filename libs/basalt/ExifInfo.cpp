/*
 * Finds the first APP1 marker in a byte buffer, takes the byte order from the TIFF header behind
 * it and reads up to three directories: the main one, then the Exif and GPS ones it points to.
 * Block does the reads in the right byte order, ParseEntry decodes single entries of the first two
 * directories, and ParseFrom copies the wanted values into the fields. The byte order must be set
 * before the first multi-byte read through Block, and DirectoryFits must pass before a directory's
 * entries are touched.
 */
#include "basalt/ExifInfo.h"

#include "basalt/CheckedReader.h"
#include <cstring>

namespace quarnet
{
namespace
{
// TIFF field types that ParseEntry knows; an entry with another code ends in its default branch.
enum ExifFormat : uint16_t
{
    e_Byte = 1,
    e_Ascii = 2,
    e_Short = 3,
    e_Long = 4,
    e_Rational = 5,
    e_Undefined = 7,
    e_SLong = 9,
    e_SRational = 10
};

// Reads the block in its own byte order. Every read is given a position that the caller has
// checked to lie inside the buffer; At answers whether a range does, without wrap-around.
class Block
{
public:
    Block(const unsigned char* data, uint64_t length) : m_data(data), m_length(length) {}

    // The subtraction is reached only when pos <= m_length, so it cannot go below zero. With a
    // length of 100, pos 98 and size 4 compare 4 with 2 and fail.
    bool Fits(uint64_t pos, uint64_t size) const { return pos <= m_length && size <= m_length - pos; }
    uint16_t U16(uint64_t pos) const { return LoadU16(m_data + pos, !m_intel); }
    uint32_t U32(uint64_t pos) const { return LoadU32(m_data + pos, !m_intel); }
    // numerator / denominator, 0 for a zero denominator; 0 too when the 8 bytes lie outside.
    bool Rational(uint64_t pos, double* value) const
    {
        // Leaves before writing, so the caller's variable keeps the value it had.
        if (!Fits(pos, 8))
            return false;
        const uint32_t num = U32(pos);
        const uint32_t den = U32(pos + 4);
        *value = den == 0 ? 0.0 : double(num) / double(den);
        return true;
    }
    const unsigned char* Data() const { return m_data; }
    uint64_t Length() const { return m_length; }
    void SetIntel(bool intel) { m_intel = intel; }

private:
    const unsigned char* m_data;
    uint64_t m_length;
    bool m_intel = true;
};

// One parsed 12-byte directory entry.
struct ExifEntry
{
    uint16_t tag = 0;
    uint16_t format = 0;
    uint32_t count = 0;
    // The last four bytes as one number: the value itself for a Long, an offset from the TIFF
    // header for data that does not fit in four bytes.
    uint32_t valueField = 0;
    // From here on only the member that goes with the format is filled; the others keep these
    // empty or zero defaults, so callers test the format before they use one.
    std::string text;
    uint16_t shortValue = 0;
    uint32_t longValue = 0;
    double rational = 0;
};

// The 12 bytes at p lie inside the block (the callers checked the whole directory); t is the
// start of the TIFF header, the base of every offset.
ExifEntry ParseEntry(const Block& b, uint64_t p, uint64_t t)
{
    ExifEntry e;
    e.tag = b.U16(p);
    e.format = b.U16(p + 2);
    e.count = b.U32(p + 4);
    e.valueField = b.U32(p + 8);
    switch (e.format)
    {
    case e_Byte:
        e.shortValue = b.Data()[p + 8];
        break;
    case e_Ascii:
        // Up to four characters are stored in the entry itself, longer texts at the offset. A text
        // that reaches outside the buffer stays empty and the entry is still returned.
        if (e.count <= 4)
            e.text.assign(reinterpret_cast<const char*>(b.Data() + p + 8), e.count);
        else if (b.Fits(t + e.valueField, e.count))
            e.text.assign(reinterpret_cast<const char*>(b.Data() + t + e.valueField), e.count);
        break;
    case e_Short:
        // Short values sit at the start of the four-byte field, so they are read there and not
        // taken from valueField. In an "MM" block the bytes 00 06 00 00 give 6 here, but
        // 0x00060000 as a 32-bit number.
        e.shortValue = b.U16(p + 8);
        break;
    case e_Long:
        e.longValue = e.valueField;
        break;
    case e_Rational:
        // The result can be ignored because rational is still 0 if the read fails.
        b.Rational(t + e.valueField, &e.rational);
        break;
    case e_Undefined:
    case e_SLong:
    case e_SRational:
        break;
    default:
        e.tag = 0xFF; // no caller looks at this tag
        break;
    }
    return e;
}

// Whether a directory of n entries, its 2-byte count and its 4-byte link fit from pos.
bool DirectoryFits(const Block& b, uint64_t pos, uint32_t n)
{
    // n comes from a 16-bit count, so the sum stays small: 2 entries need 30 bytes, 65535 need
    // 786426.
    return b.Fits(pos, 2 + 12 * uint64_t(n) + 4);
}

// Degrees, minutes and seconds at pos; false (nothing changed) when they lie outside.
bool ReadAngle(const Block& b, uint64_t pos, ExifInfo::Angle* angle)
{
    // One check covers three rationals of 8 bytes each, so the reads below cannot fail and the
    // angle is never half filled.
    if (!b.Fits(pos, 24))
        return false;
    b.Rational(pos, &angle->degrees);
    b.Rational(pos + 8, &angle->minutes);
    b.Rational(pos + 16, &angle->seconds);
    return true;
}

double AngleDegrees(const ExifInfo::Angle& a)
{
    // For example 48 degrees, 51 minutes, 30 seconds give 48 + 0.85 + 0.00833 = 48.85833.
    return a.degrees + a.minutes / 60 + a.seconds / 3600;
}
} // namespace

// The numeric fields have no initialisers of their own. The constructor and ParseFrom rely on this
// method, so a new field has to be reset here too.
void ExifInfo::Clear()
{
    intelByteOrder = false;
    imageDescription.clear();
    make.clear();
    model.clear();
    orientation = 0;
    bitsPerSample = 0;
    software.clear();
    dateTime.clear();
    dateTimeOriginal.clear();
    dateTimeDigitized.clear();
    subSecTimeOriginal.clear();
    copyright.clear();
    exposureTime = 0;
    fNumber = 0;
    isoSpeed = 0;
    shutterSpeedValue = 0;
    exposureBias = 0;
    subjectDistance = 0;
    focalLength = 0;
    focalLengthIn35mm = 0;
    flash = false;
    meteringMode = 0;
    imageWidth = 0;
    imageHeight = 0;
    hasGps = false;
    latitude = 0;
    longitude = 0;
    latitudeAngle = Angle();
    latitudeRef = 0;
    longitudeAngle = Angle();
    longitudeRef = 0;
    altitude = 0;
    altitudeRef = 0;
}

int ExifInfo::ParseFrom(const unsigned char* data, unsigned length)
{
    // Leaves before Clear, so the results of an earlier parse survive this one failure; later
    // failures start from cleared fields.
    if (data == nullptr || length == 0)
        return e_NoExif;
    Clear();
    Block b(data, length);

    // A plain search for the APP1 marker, not a walk over the JPEG segments.
    uint64_t i = 0;
    // The bound on i + 1 keeps both compared bytes inside the buffer. If nothing matches, i ends
    // at length - 1 and the next test reports e_NoExif.
    while (i + 1 < length && !(data[i] == 0xFF && data[i + 1] == 0xE1))
        ++i;
    if (i + 1 >= length || !b.Fits(i, 4))
        return e_NoExif;
    // JPEG lengths are big-endian whatever the byte order of the Exif block, so this is put
    // together by hand.
    const uint64_t segment = uint64_t(data[i + 2]) << 8 | data[i + 3];
    // The length counts its own two bytes. The smallest one accepted, 16, reaches from i + 2 to i
    // + 18, exactly the end of the 8-byte TIFF header at i + 10, so the fixed reads below need no
    // further check.
    if (segment <= 15 || !b.Fits(i + 2, segment))
        return e_Corrupt;
    if (std::memcmp(data + i + 4, "Exif\0\0", 6) != 0)
        return e_NoExif;

    // Skips the marker (2 bytes), the length (2) and the identifier (6).
    const uint64_t t = i + 10;
    if (data[t] == 'I' && data[t + 1] == 'I')
        intelByteOrder = true;
    else if (data[t] == 'M' && data[t + 1] == 'M')
        intelByteOrder = false;
    else
        return e_UnknownByteOrder;
    b.SetIntel(intelByteOrder);
    if (b.U16(t + 2) != 42)
        return e_Corrupt;

    // Adding in 64 bits keeps a large 32-bit offset from wrapping round to a position that would
    // pass the check.
    const uint64_t ifd0 = t + b.U32(t + 4);
    if (!b.Fits(ifd0, 2))
        return e_Corrupt;
    const uint32_t n = b.U16(ifd0);
    if (!DirectoryFits(b, ifd0, n))
        return e_Corrupt;

    // The two pointers are only noted in the loop and followed after it; if one occurs twice, the
    // last counts.
    uint64_t exifPos = 0, gpsPos = 0;
    bool hasExif = false, hasGpsPos = false;
    for (uint32_t k = 0; k < n; ++k)
    {
        const ExifEntry e = ParseEntry(b, ifd0 + 2 + 12 * uint64_t(k), t);
        if (e.format == e_Ascii)
        {
            switch (e.tag)
            {
            case 0x010E:
                imageDescription = e.text;
                break;
            case 0x010F:
                make = e.text;
                break;
            case 0x0110:
                model = e.text;
                break;
            case 0x0131:
                software = e.text;
                break;
            case 0x0132:
                dateTime = e.text;
                break;
            case 0x8298:
                copyright = e.text;
                break;
            }
        }
        else if (e.format == e_Short && e.tag == 0x0112)
            orientation = e.shortValue;
        else if (e.format == e_Short && e.tag == 0x0102)
            bitsPerSample = e.shortValue;
        // Pointers are recognised by tag alone, since valueField is filled for every format. An
        // entry of an unknown format has lost its tag in ParseEntry and is not followed.
        if (e.tag == 0x8769)
        {
            exifPos = t + e.valueField;
            hasExif = true;
        }
        else if (e.tag == 0x8825)
        {
            gpsPos = t + e.valueField;
            hasGpsPos = true;
        }
    }

    // An Exif directory that is absent or starts outside the buffer is skipped and the GPS part is
    // still read; one that starts inside but does not fit ends the parse.
    if (hasExif && b.Fits(exifPos, 4))
    {
        const uint32_t m = b.U16(exifPos);
        if (!DirectoryFits(b, exifPos, m))
            return e_Corrupt;
        for (uint32_t k = 0; k < m; ++k)
        {
            // Offsets in this directory also count from the TIFF header, not from the directory.
            const ExifEntry e = ParseEntry(b, exifPos + 2 + 12 * uint64_t(k), t);
            if (e.format == e_Rational)
            {
                switch (e.tag)
                {
                case 0x829A:
                    exposureTime = e.rational;
                    break;
                case 0x829D:
                    fNumber = e.rational;
                    break;
                case 0x9201:
                    shutterSpeedValue = e.rational;
                    break;
                case 0x9204:
                    exposureBias = e.rational;
                    break;
                case 0x9206:
                    subjectDistance = e.rational;
                    break;
                case 0x920A:
                    focalLength = e.rational;
                    break;
                }
            }
            else if (e.format == e_Short)
            {
                switch (e.tag)
                {
                case 0x8827:
                    isoSpeed = e.shortValue;
                    break;
                case 0xA405:
                    focalLengthIn35mm = e.shortValue;
                    break;
                case 0x9209:
                    flash = e.shortValue != 0;
                    break;
                case 0x9207:
                    meteringMode = e.shortValue;
                    break;
                case 0xA002:
                    imageWidth = e.shortValue;
                    break;
                case 0xA003:
                    imageHeight = e.shortValue;
                    break;
                }
            }
            else if (e.format == e_Long)
            {
                // The image size may be stored as Short or Long, hence the same two tags in both
                // branches.
                if (e.tag == 0xA002)
                    imageWidth = e.longValue;
                else if (e.tag == 0xA003)
                    imageHeight = e.longValue;
            }
            else if (e.format == e_Ascii)
            {
                switch (e.tag)
                {
                case 0x9003:
                    dateTimeOriginal = e.text;
                    break;
                case 0x9004:
                    dateTimeDigitized = e.text;
                    break;
                case 0x9291:
                    subSecTimeOriginal = e.text;
                    break;
                }
            }
        }
    }

    if (!hasGpsPos || !b.Fits(gpsPos, 4))
        return e_Success;
    const uint32_t g = b.U16(gpsPos);
    if (!DirectoryFits(b, gpsPos, g))
        return e_Corrupt;
    // Set before the entries are read, so it does not promise that a latitude or longitude was
    // found.
    hasGps = true;
    bool haveLatitude = false, haveLongitude = false;
    for (uint32_t k = 0; k < g; ++k)
    {
        const uint64_t p = gpsPos + 2 + 12 * uint64_t(k);
        // Entries are taken apart here because ParseEntry would deliver only the first of an
        // angle's three rationals.
        const uint16_t tag = b.U16(p);
        const uint16_t format = b.U16(p + 2);
        const uint32_t count = b.U32(p + 4);
        const uint32_t value = b.U32(p + 8);
        switch (tag)
        {
        case 1:
            // The reference is a single byte at the start of the value field, so byte order does
            // not matter.
            latitudeRef = static_cast<char>(data[p + 8]);
            break;
        case 3:
            longitudeRef = static_cast<char>(data[p + 8]);
            break;
        case 5:
            altitudeRef = static_cast<char>(data[p + 8]);
            break;
        case 2:
            // An angle of another format or count is ignored, and the coordinate stays 0.
            if (format == e_Rational && count == 3 && ReadAngle(b, t + value, &latitudeAngle))
                haveLatitude = true;
            break;
        case 4:
            if (format == e_Rational && count == 3 && ReadAngle(b, t + value, &longitudeAngle))
                haveLongitude = true;
            break;
        case 6:
            if (format == e_Rational)
                b.Rational(t + value, &altitude);
            break;
        }
    }
    // The signs are applied once every entry is known, so a reference may come before or after
    // its value.
    if (haveLatitude)
        latitude = AngleDegrees(latitudeAngle);
    if (haveLongitude)
        longitude = AngleDegrees(longitudeAngle);
    // Only the decimal value gets the sign: 48.5 with 'S' becomes -48.5, while latitudeAngle stays
    // as stored.
    if (latitudeRef == 'S')
        latitude = -latitude;
    if (longitudeRef == 'W')
        longitude = -longitude;
    // Compares with the number 1, not the character '1'.
    if (altitudeRef == 1)
        altitude = -altitude;
    return e_Success;
}

} // namespace quarnet
