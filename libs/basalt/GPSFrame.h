#pragma once
// The GPS record of a thermogram: the fix's time as text, movement, height and position.

#include "basalt/Persistent.h"
#include "win/String.h"

namespace quarnet
{

class CGPSFrame : public IPersistentStatic
{
public:
    // -360 in a coordinate means no position.
    static constexpr double kNoPosition = -360.0;

    CGPSFrame() = default;
    // The position, stamped with the current UTC time.
    CGPSFrame(double latitude, double longitude);
    CGPSFrame(const CGPSFrame& other) = default;
    CGPSFrame& operator=(const CGPSFrame& other) = default;

    // A time text and a position within ±90° and ±180°.
    int IsValid() const;
    // The position as text. Style 1: hemisphere, degrees and minutes with three decimals
    // ("N 28 18.600 W 88 43.200"); any other style: signed decimal degrees ("28.310000 -88.720000").
    // "No position" when the coordinates are out of range.
    CString GetLatLongString(int style) const;
    // The latitude and longitude in degrees, minutes and seconds ("48°07'02.28\" N"), the height
    // in metres ("545.4 m"); empty when the position is out of range.
    CString GetLatString() const;
    CString GetLongString() const;
    CString GetHeightString() const;

    CString GetPersistID() const override { return "gps_frame"; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    CString m_time;
    float m_bearing = 0;
    float m_speed = 0;
    float m_height = 0;
    int m_satellites = 0;
    int m_quality = 0;
    double m_latitude = kNoPosition;  // degrees, negative south
    double m_longitude = kNoPosition; // degrees, negative west
};

} // namespace quarnet
