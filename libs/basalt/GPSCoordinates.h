#pragma once
// A position on the earth in decimal degrees, read from what a user types and written as degrees,
// minutes and seconds; distances along the earth's surface in metres.

#include "win/String.h"

namespace quarnet
{
// A coordinate as degrees, minutes and seconds with its hemisphere ('N', 'S', 'E' or 'W').
struct CDMSCoord
{
    int degrees = 0;
    int minutes = 0;
    double seconds = 0; // rounded to hundredths
    char hemisphere = 'N';
    // "48°07'02.28\" N" (the degree sign in the system code page).
    CString ToString() const;
};

CDMSCoord LatitudeToDMS(double latitude);
CDMSCoord LongitudeToDMS(double longitude);

class CGPSCoordinates
{
public:
    CGPSCoordinates() = default;
    CGPSCoordinates(double latitude, double longitude);

    // A latitude within ±90° and a longitude within ±180°.
    bool IsValid() const;
    double GetLatitude() const { return m_latitude; }
    double GetLongitude() const { return m_longitude; }
    // The great-circle distance in metres; negative when either position is not valid.
    double DistanceTo(const CGPSCoordinates& other) const;

    // Reads a latitude and a longitude typed as decimal degrees ("48.1173", "-11.5"), degrees and
    // minutes ("48 07.038 N") or degrees, minutes and seconds ("48°07'02.28\" N", "N 48 7 2.28"),
    // the hemisphere letter before or after the numbers (N/S for the latitude, E/W for the
    // longitude) or a sign instead. False, leaving the coordinates unchanged, when either does not
    // read.
    bool Parse(const CString& latitude, const CString& longitude);

private:
    double m_latitude = 1000; // not a position until set
    double m_longitude = 1000;
};
} // namespace quarnet
