/*
 * Writes the descriptive values of a thermogram as named records to a stream and reads them back
 * one record at a time. The thermogram holds temperatures in the current unit and the stream holds
 * Kelvin, so a file does not depend on the unit in use when it was written. Presence bits link the
 * two directions: saving skips most values whose bit is clear, and loading a value that has a bit
 * sets it. The loader is driven by the caller, which reads a record's name and offers it here.
 */
#include "kalo/types/ThermoHeader.h"

#include "basalt/Stream.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"

namespace quarnet
{

namespace
{

bool Has(const CThermo* thermo, uint32_t flag)
{
    // Values without their bit were never set, so they must not be written as if they were known.
    return (thermo->m_presence & flag) != 0;
}
void Set(CThermo* thermo, uint32_t flag)
{
    thermo->m_presence |= flag;
}

void WriteBool(IOStream* out, const char* name, int value)
{
    // The name has to go out before its value, as it is what the loader picks the field by.
    out->BeginRecordOut(name);
    out->WriteBool(value);
}

void WriteDouble(IOStream* out, const char* name, double value)
{
    out->BeginRecordOut(name);
    out->WriteDbl(value, -1);
}

void WriteKelvin(IOStream* out, const char* name, double value)
{
    // For absolute temperatures only, as the conversion includes the unit's zero point. With
    // Celsius as the current unit, 26.85 is written as 300.
    WriteDouble(out, name, CurrentTemperatureUnit().ToKelvin(&value));
}

} // namespace

// The counterpart of WriteKelvin: takes one number from the stream and returns it in the current
// unit, so 300 becomes 26.85 with Celsius.
double ReadKelvin(IIStream* in)
{
    const double kelvin = in->ReadDbl();
    return CurrentTemperatureUnit().FromKelvin(&kelvin);
}

// The short form ends after the date. The full form adds the full range, the texts, the
// sensitivity, the range of interest and the coefficients. The names are the contract with
// LoadThermoHeaderValue: a renamed record would no longer be recognised there.
void SaveThermoHeader(const CThermo* thermo, IOStream* out, BOOL shortForm)
{
    const auto& unit = CurrentTemperatureUnit();
    // The flags have no presence bit and are written even when clear, so a reader can tell "off"
    // from "not stated".
    WriteBool(out, "temperature_metric", (thermo->m_valueFlags & CThermo::vfTemperatureMetric) != 0);
    WriteBool(out, "value_difference", (thermo->m_valueFlags & CThermo::vfValueDifference) != 0);
    if (Has(thermo, CThermo::pfCorrectionMode))
    {
        out->BeginRecordOut("correction_mode");
        out->WriteInt(thermo->m_correctionMode);
    }
    if (Has(thermo, CThermo::pfEmissivity))
        WriteDouble(out, "emissivity", thermo->m_emissivity);
    if (Has(thermo, CThermo::pfAmbient))
        WriteKelvin(out, "ambient_k", thermo->m_ambient);
    if (Has(thermo, CThermo::pfAtmosphere))
        WriteKelvin(out, "atmosphere_k", thermo->m_atmosphere);
    if (Has(thermo, CThermo::pfTransmission))
        WriteDouble(out, "transmission", thermo->m_transmission);
    if (Has(thermo, CThermo::pfHumidity))
        WriteDouble(out, "humidity", thermo->m_humidity);
    if (Has(thermo, CThermo::pfDistance))
        WriteDouble(out, "distance", thermo->m_distance);
    if (Has(thermo, CThermo::pfExtOptTemperature))
        WriteKelvin(out, "extopt_temperature", thermo->m_extOptTemperature);
    if (Has(thermo, CThermo::pfExtOptTransmission))
        WriteDouble(out, "extopt_transmission", thermo->m_extOptTransmission);
    // One bit stands for both ends of a range, so the two records are written together or not at
    // all.
    if (Has(thermo, CThermo::pfCurrentRange))
    {
        WriteKelvin(out, "current_min_k", thermo->m_currentMin);
        WriteKelvin(out, "current_max_k", thermo->m_currentMax);
    }
    if (Has(thermo, CThermo::pfDisplayRange))
    {
        // Signal values: they follow the calibration, not the temperature unit.
        WriteDouble(out, "dspl_min_intensity", thermo->m_displayMin);
        WriteDouble(out, "dspl_max_intensity", thermo->m_displayMax);
    }
    if (Has(thermo, CThermo::pfDateTime))
        WriteDouble(out, "datetime", thermo->m_dateTime);
    if (shortForm)
        return;

    if (Has(thermo, CThermo::pfFullRange))
    {
        WriteKelvin(out, "fullmin_k", thermo->m_fullMin);
        WriteKelvin(out, "fullmax_k", thermo->m_fullMax);
    }
    if (Has(thermo, CThermo::pfMessage))
    {
        out->BeginRecordOut("message");
        out->WriteStr(thermo->m_message);
    }
    if (Has(thermo, CThermo::pfUnitText))
    {
        out->BeginRecordOut("unit");
        out->WriteStr(thermo->m_unit);
    }
    // A sensitivity is a temperature difference, so only the scale is converted and no zero point
    // added. A step of 0.05 degrees Celsius is 0.05 K, not 273.2 K.
    if (Has(thermo, CThermo::pfSensitivity))
        WriteDouble(out, "sensitivity_k", unit.DeltaToKelvin(&thermo->m_sensitivity));
    // This range has no presence bit: a maximum above the minimum is what marks it as set. An
    // empty or reversed range is left out.
    if (thermo->m_roiMax > thermo->m_roiMin)
    {
        WriteKelvin(out, "range_oi_min_k", thermo->m_roiMin);
        WriteKelvin(out, "range_oi_max_k", thermo->m_roiMax);
    }
    // Writes A0, B0, A1, B1 up to A4, B4 without a condition. The buffer is a two-character name
    // with its terminating zero, and only the letter changes between the two writes.
    for (int i = 0; i < 5; ++i)
    {
        char name[3] = {'A', static_cast<char>('0' + i), 0};
        WriteDouble(out, name, thermo->m_A[i]);
        name[0] = 'B';
        WriteDouble(out, name, thermo->m_B[i]);
    }
}

// Takes the value of the record whose name the caller has just read. FALSE means the name is not
// one of these and nothing was taken from the stream, so the caller can still read or skip the
// value itself. Records may come in any order, as each branch stands alone.
BOOL LoadThermoHeaderValue(CThermo* thermo, IIStream* in, const CString& key)
{
    const auto& unit = CurrentTemperatureUnit();
    if (key == "temperature_metric")
    {
        // Clears as well as sets, because the thermogram may already carry the flag from before.
        if (in->ReadBool())
            thermo->m_valueFlags |= CThermo::vfTemperatureMetric;
        else
            thermo->m_valueFlags &= ~uint32_t(CThermo::vfTemperatureMetric);
    }
    else if (key == "correction_mode")
    {
        thermo->m_correctionMode = in->ReadInt();
        Set(thermo, CThermo::pfCorrectionMode);
    }
    else if (key == "emissivity")
    {
        thermo->m_emissivity = in->ReadDbl();
        Set(thermo, CThermo::pfEmissivity);
    }
    else if (key == "ambient_k")
    {
        thermo->m_ambient = ReadKelvin(in);
        Set(thermo, CThermo::pfAmbient);
    }
    else if (key == "atmosphere_k")
    {
        thermo->m_atmosphere = ReadKelvin(in);
        Set(thermo, CThermo::pfAtmosphere);
    }
    else if (key == "transmission")
    {
        thermo->m_transmission = in->ReadDbl();
        Set(thermo, CThermo::pfTransmission);
    }
    else if (key == "humidity")
    {
        thermo->m_humidity = in->ReadDbl();
        Set(thermo, CThermo::pfHumidity);
    }
    else if (key == "distance")
    {
        thermo->m_distance = in->ReadDbl();
        Set(thermo, CThermo::pfDistance);
    }
    else if (key == "extopt_temperature")
    {
        thermo->m_extOptTemperature = ReadKelvin(in);
        Set(thermo, CThermo::pfExtOptTemperature);
    }
    else if (key == "extopt_transmission")
    {
        thermo->m_extOptTransmission = in->ReadDbl();
        Set(thermo, CThermo::pfExtOptTransmission);
    }
    else if (key == "current_min_k" || key == "current_max_k")
    {
        (key == "current_min_k" ? thermo->m_currentMin : thermo->m_currentMax) = ReadKelvin(in);
        // Either end sets the bit for the pair. If a stream brings only one of them, the other
        // keeps the value the thermogram had.
        Set(thermo, CThermo::pfCurrentRange);
    }
    else if (key == "dspl_min_intensity" || key == "dspl_max_intensity")
    {
        (key == "dspl_min_intensity" ? thermo->m_displayMin : thermo->m_displayMax) = in->ReadDbl();
        // Read without conversion, as these are signal values and not temperatures.
        Set(thermo, CThermo::pfDisplayRange);
    }
    else if (key == "datetime")
    {
        thermo->m_dateTime = in->ReadDbl();
        Set(thermo, CThermo::pfDateTime);
    }
    else if (key == "fullmin_k" || key == "fullmax_k")
    {
        (key == "fullmin_k" ? thermo->m_fullMin : thermo->m_fullMax) = ReadKelvin(in);
        Set(thermo, CThermo::pfFullRange);
    }
    else if (key == "message")
    {
        // The text in a stream can be of any length, so the copy is given the size of the field.
        CopyTextField(in->ReadStr().GetString(), thermo->m_message, CThermo::kMessageSize);
        Set(thermo, CThermo::pfMessage);
    }
    else if (key == "unit")
    {
        CopyTextField(in->ReadStr().GetString(), thermo->m_unit, CThermo::kUnitSize);
        Set(thermo, CThermo::pfUnitText);
    }
    else if (key == "sensitivity_k")
    {
        const double kelvin = in->ReadDbl();
        // Converted as a difference, the reverse of the saving side. ReadKelvin would shift it by
        // the unit's zero point.
        thermo->m_sensitivity = unit.DeltaFromKelvin(&kelvin);
        Set(thermo, CThermo::pfSensitivity);
    }
    else if (key == "range_oi_min_k")
        thermo->m_roiMin = ReadKelvin(in);
    else if (key == "range_oi_max_k")
        thermo->m_roiMax = ReadKelvin(in);
    else if (key.GetLength() == 2 && (key[0] == 'A' || key[0] == 'B') && key[1] >= '0' && key[1] <= '4')
        (key[0] == 'A' ? thermo->m_A : thermo->m_B)[key[1] - '0'] = static_cast<float>(in->ReadDbl());
    else
        return FALSE;
    // One value has been consumed on every way here. The range of interest and the A and B
    // coefficients set no presence bit, in line with how they are saved.
    return TRUE;
}

} // namespace quarnet
