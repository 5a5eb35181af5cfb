/*
 * Saves and loads the two named records of a reference temperature, shifting the Kelvin member to
 * degrees Celsius on the way out and back on the way in.
 */
#include "kalo/core/ReferenceTemperature.h"

#include "basalt/Stream.h"

namespace quarnet
{
namespace
{
constexpr double kCelsiusZero = 273.15;
}

void CReferenceTemperature::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("enabled");
    stream->WriteBool(m_enabled);
    stream->BeginRecordOut("temperature");
    // 300 K is written as 26.85.
    stream->WriteDbl(m_kelvin - kCelsiusZero, -1);
}

int CReferenceTemperature::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "enabled")
        m_enabled = stream->ReadBool() ? 1 : 0;
    else if (name == "temperature")
        m_kelvin = stream->ReadDbl() + kCelsiusZero;
    else
        return 0;
    return 1;
}
} // namespace quarnet
