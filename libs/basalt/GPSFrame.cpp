#include "basalt/GPSFrame.h"

#include "basalt/OleDate.h"
#include "win/Time.h"

#include <cmath>

namespace quarnet
{

CGPSFrame::CGPSFrame(double latitude, double longitude) : m_latitude(latitude), m_longitude(longitude)
{
    SYSTEMTIME now;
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
