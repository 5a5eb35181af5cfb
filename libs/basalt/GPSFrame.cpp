/*
 * Holds one position with its time and motion data, stores it as named records and formats it for
 * display. SaveImpl writes a name before each value, and LoadImpl handles one record per call,
 * choosing the member by that name. The text functions check the coordinate ranges themselves
 * instead of calling IsValid, so a position without a time can still be shown.
 */
#include "basalt/GPSFrame.h"
#include "basalt/GPSCoordinates.h"

#include "basalt/OleDate.h"
#include "win/Time.h"

#include <cmath>

namespace quarnet
{

CGPSFrame::CGPSFrame(double latitude, double longitude) : m_latitude(latitude), m_longitude(longitude)
{
    SYSTEMTIME now;
    // This is UTC, not the local time of the user.
    GetSystemTime(&now);
    double date = 0;
    MakeOleDate(&date, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    m_time = FormatOleDateTime(&date, " ");
}

int CGPSFrame::IsValid() const
{
    return !m_time.IsEmpty() && std::fabs(m_latitude) <= 90 && std::fabs(m_longitude) <= 180;
}

void CGPSFrame::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("time");
    stream->WriteStr(m_time);
    stream->BeginRecordOut("bearing");
    stream->WriteDbl(m_bearing);
    stream->BeginRecordOut("speed");
    stream->WriteDbl(m_speed);
    stream->BeginRecordOut("height");
    stream->WriteDbl(m_height);
    stream->BeginRecordOut("satellites");
    stream->WriteInt(m_satellites);
    // The coordinate goes out with its sign and before its hemisphere. LoadImpl applies the letter
    // to the value it already holds, so this order has to stay.
    stream->BeginRecordOut("latitude");
    stream->WriteDbl(m_latitude);
    stream->BeginRecordOut("latitude_hemisphere");
    stream->WriteInt(m_latitude < 0 ? 'S' : 'N');
    stream->BeginRecordOut("longitude");
    stream->WriteDbl(m_longitude);
    stream->BeginRecordOut("longitude_hemisphere");
    stream->WriteInt(m_longitude < 0 ? 'W' : 'E');
    stream->BeginRecordOut("quality");
    stream->WriteInt(m_quality);
}

int CGPSFrame::LoadImpl(IIStream* stream, const CString& name)
{
    // The result is 1 when the record was read. An unknown name gives 0 and takes nothing from the
    // stream.
    if (name == "time")
        m_time = stream->ReadStr();
    else if (name == "bearing")
        m_bearing = static_cast<float>(stream->ReadDbl());
    else if (name == "speed")
        m_speed = static_cast<float>(stream->ReadDbl());
    else if (name == "height")
        m_height = static_cast<float>(stream->ReadDbl());
    else if (name == "satellites")
        m_satellites = stream->ReadInt();
    else if (name == "quality")
        m_quality = stream->ReadInt();
    else if (name == "latitude")
        m_latitude = stream->ReadDbl();
    else if (name == "longitude")
        m_longitude = stream->ReadDbl();
    else if (name == "latitude_hemisphere")
    {
        // Only a positive value is turned, so a signed coordinate is not flipped twice: 33.5 with
        // 'S' becomes -33.5, while -33.5 with 'S' stays. The letter travels as its character code.
        if (stream->ReadInt() == 'S' && m_latitude > 0)
            m_latitude = -m_latitude;
    }
    else if (name == "longitude_hemisphere")
    {
        if (stream->ReadInt() == 'W' && m_longitude > 0)
            m_longitude = -m_longitude;
    }
    else
        return 0;
    return 1;
}

} // namespace quarnet

namespace quarnet
{
namespace
{
// "N 28 18.600" for 28.31 (positive) or "S ..." (negative), rounded to thousandths of a minute.
CString DegreesMinutes(double value, char positive, char negative)
{
    // Rounding the total first keeps the minutes below 60: 27.9999999 gives 1680000, written as 28
    // degrees and 0.000 minutes.
    const long long thousandths = std::llround(std::fabs(value) * 60000.0);
    CString text;
    text.Format("%c %lld %.3f", value < 0 ? negative : positive, thousandths / 60000,
                static_cast<double>(thousandths % 60000) / 1000.0);
    return text;
}
} // namespace

CString CGPSFrame::GetLatLongString(int style) const
{
    // Written as a negated range test, so that NaN also ends up here.
    if (!(std::fabs(m_latitude) <= 90 && std::fabs(m_longitude) <= 180))
        return "No position";
    // Any style other than 1 gives signed decimal degrees.
    if (style == 1)
        return DegreesMinutes(m_latitude, 'N', 'S') + " " + DegreesMinutes(m_longitude, 'E', 'W');
    CString text;
    text.Format("%.6f %.6f", m_latitude, m_longitude);
    return text;
}

CString CGPSFrame::GetLatString() const
{
    // Each coordinate is checked alone, so a bad longitude does not blank the latitude.
    return std::fabs(m_latitude) <= 90 ? LatitudeToDMS(m_latitude).ToString() : CString();
}

CString CGPSFrame::GetLongString() const
{
    return std::fabs(m_longitude) <= 180 ? LongitudeToDMS(m_longitude).ToString() : CString();
}

CString CGPSFrame::GetHeightString() const
{
    CString text;
    text.Format("%.1f m", static_cast<double>(m_height));
    return text;
}
} // namespace quarnet
