#pragma once
// The common camera tags of a JPEG file's Exif block (its APP1 segment), GPS position included.
// Every offset and count inside the block is checked against the buffer before it is read, so a
// crafted file gives a result code, never a read outside the buffer.

#include <cstdint>
#include <string>

namespace quarnet
{

class ExifInfo
{
public:
    // Results of ParseFrom.
    enum
    {
        e_Success = 0,
        e_NoExif = 1983,           // no APP1 segment with the "Exif" identifier
        e_UnknownByteOrder = 1984, // neither "II" nor "MM"
        e_Corrupt = 1985
    };

    // Degrees, minutes and seconds of one coordinate, as stored.
    struct Angle
    {
        double degrees = 0;
        double minutes = 0;
        double seconds = 0;
    };

    ExifInfo() { Clear(); }

    // 0 on success, otherwise one of the codes above; fields filled before a failure keep their
    // values. Never throws for bad data.
    int ParseFrom(const unsigned char* data, unsigned length);
    // Texts empty, numbers 0.
    void Clear();

    // Texts hold the stored bytes, as many as the entry counts (a camera's terminating NUL
    // included).
    bool intelByteOrder;            // true for "II", false for "MM"
    std::string imageDescription;   // IFD0 0x010E
    std::string make;               // IFD0 0x010F
    std::string model;              // IFD0 0x0110
    uint16_t orientation;           // IFD0 0x0112
    uint16_t bitsPerSample;         // IFD0 0x0102
    std::string software;           // IFD0 0x0131
    std::string dateTime;           // IFD0 0x0132
    std::string dateTimeOriginal;   // Exif 0x9003
    std::string dateTimeDigitized;  // Exif 0x9004
    std::string subSecTimeOriginal; // Exif 0x9291
    std::string copyright;          // IFD0 0x8298
    double exposureTime;            // Exif 0x829A
    double fNumber;                 // Exif 0x829D
    uint16_t isoSpeed;              // Exif 0x8827
    double shutterSpeedValue;       // Exif 0x9201
    double exposureBias;            // Exif 0x9204
    double subjectDistance;         // Exif 0x9206
    double focalLength;             // Exif 0x920A
    uint16_t focalLengthIn35mm;     // Exif 0xA405
    bool flash;                     // Exif 0x9209, non-zero
    uint16_t meteringMode;          // Exif 0x9207
    uint32_t imageWidth;            // Exif 0xA002
    uint32_t imageHeight;           // Exif 0xA003

    bool hasGps;          // a GPS IFD was found and its entries fit
    double latitude;      // degrees, negative in the south
    double longitude;     // degrees, negative in the west
    Angle latitudeAngle;  // GPS 0x0002
    char latitudeRef;     // GPS 0x0001, 'N' or 'S'
    Angle longitudeAngle; // GPS 0x0004
    char longitudeRef;    // GPS 0x0003, 'E' or 'W'
    double altitude;      // GPS 0x0006, negative below sea level
    char altitudeRef;     // GPS 0x0005, 1 = below sea level
};

} // namespace quarnet
