/*
 * Converts a value between the temperature, signal and count scales by way of the signal, and
 * saves and loads it together with its scale. ConvertTo takes both the target scale and the
 * conversion functions from one thermogram, so the two halves of a conversion use the same
 * parameters. In memory a temperature is in the current unit; Save and Load turn it into Kelvin
 * and back, without the offset for differences.
 */
#include "kalo/core/TValue.h"

#include "basalt/Stream.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"

#include <cmath>

namespace quarnet
{
namespace
{
// Every scale goes through the signal, the one scale all image types convert to and from.
double ToSignal(const CThermo& thermo, int type, double value)
{
    switch (type)
    {
    case e_PixelTemperature:
        return thermo.T2D(value);
    case e_PixelCounts:
        return thermo.T2D(thermo.I2T(value));
    default:
        return value;
    }
}

// Walks the path of ToSignal backwards: counts are reached through the temperature. A type that is
// neither temperature nor counts passes through as signal.
double FromSignal(const CThermo& thermo, int type, double signal)
{
    switch (type)
    {
    case e_PixelTemperature:
        return thermo.D2T(signal);
    case e_PixelCounts:
        return thermo.T2I(thermo.D2T(signal));
    default:
        return signal;
    }
}
} // namespace

int GetPixelValueType(const CThermo* thermo)
{
    if (thermo == nullptr || (thermo->m_presence & CThermo::pfValueKind) == 0)
        return e_PixelTemperature;
    return thermo->m_valueKind;
}

t_value::t_value(double value, const CThermo* thermo, bool flag)
    : m_value(value), m_type(GetPixelValueType(thermo)), m_flag(flag)
{
}

t_value t_value::ConvertTo(const CThermo* thermo) const
{
    const int target = GetPixelValueType(thermo);
    // Without a thermogram there are no conversion functions, so the number is kept and merely
    // labelled as a temperature.
    if (thermo == nullptr || target == m_type)
        return t_value(m_value, target, m_flag);
    double converted = 0.0;
    if (m_flag)
    {
        // A difference depends on where on the scale it is taken: the middle of the display range.
        const double baseSignal = (thermo->m_displayMin + thermo->m_displayMax) / 2;
        const double base = FromSignal(*thermo, m_type, baseSignal);
        // Converting both ends and subtracting cancels the target's offset: with a base of 30
        // degrees, a difference of 5 becomes the signal at 35 less the signal at 30.
        converted = FromSignal(*thermo, target, ToSignal(*thermo, m_type, base + m_value)) -
                    FromSignal(*thermo, target, baseSignal);
    }
    else
        converted = FromSignal(*thermo, target, ToSignal(*thermo, m_type, m_value));
    // An image type that cannot convert leaves the number as it was entered.
    return t_value(std::isfinite(converted) ? converted : m_value, target, m_flag);
}

int t_value::Precision() const
{
    return m_type == e_PixelTemperature ? TemperaturePrecision() : 0;
}

void t_value::Save(IOStream* stream) const
{
    double stored = m_value;
    if (m_type == e_PixelTemperature)
    {
        const _unit::Unit& unit = CurrentTemperatureUnit();
        stored = m_flag ? unit.DeltaToKelvin(&m_value) : unit.ToKelvin(&m_value);
    }
    stream->BeginCompositeOut();
    stream->BeginRecordOut("value");
    stream->WriteDbl(stored);
    stream->BeginRecordOut("type");
    stream->WriteInt(m_type);
    stream->BeginRecordOut("flag");
    stream->WriteBool(m_flag ? 1 : 0);
    stream->EndCompositeOut();
}

void t_value::Load(IIStream* stream)
{
    double stored = 0.0;
    bool haveValue = false;
    int type = e_PixelTemperature;
    bool flag = false;
    stream->BeginCompositeIn();
    CString key;
    while (stream->BeginRecordIn(key))
    {
        if (key == "value")
        {
            stored = stream->ReadDbl();
            haveValue = true;
        }
        else if (key == "type")
            type = stream->ReadInt();
        else if (key == "flag")
            flag = stream->ReadBool() != 0;
        else
            stream->SkipRecord();
    }
    // Waits for the end of the loop because type and flag choose the conversion and may follow the
    // value. Without a value record the 0 stays 0 in the current unit; read as 0 K it would become
    // -273.15 in Celsius.
    if (type == e_PixelTemperature && haveValue)
    {
        const _unit::Unit& unit = CurrentTemperatureUnit();
        stored = flag ? unit.DeltaFromKelvin(&stored) : unit.FromKelvin(&stored);
    }
    m_value = stored;
    m_type = type;
    m_flag = flag;
}

CString T2S(int type, double value, int precision)
{
    const int decimals = precision >= 0 ? precision : t_value(0.0, type).Precision();
    CString text;
    text.Format("%.*f", decimals, value);
    return text;
}
} // namespace quarnet
