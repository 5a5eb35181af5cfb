#pragma once
// A value as files keep it: the number with the unit it is written in, so that a file read under
// another display unit still gives the same temperature. Temperatures are kept in Kelvin.

#include "win/String.h"

namespace quarnet
{
class CThermo;
class IIStream;
class IOStream;

class ValueWithUnit
{
public:
    ValueWithUnit() = default;
    ValueWithUnit(double value, const CString& unit) : m_value(value), m_unit(unit) {}

    double GetValue() const { return m_value; }
    const CString& GetUnit() const { return m_unit; }

    // Writes the current record's value: a composite of "value" (double) and "unit" (text).
    void Save(IOStream* stream) const;
    // Reads the current record's value as Save writes it. A missing or non-finite "value" raises
    // the stream's format error.
    static ValueWithUnit Load(IIStream* stream);

    bool operator==(const ValueWithUnit& o) const { return m_value == o.m_value && m_unit == o.m_unit; }

private:
    double m_value = 0;
    CString m_unit;
};

// The unit text under which temperatures are stored.
inline const char* StoredTemperatureUnit()
{
    return "K";
}
// A value of the thermogram (current display unit for temperatures) as stored: temperatures in
// Kelvin, other value kinds unchanged with the thermogram's unit text.
ValueWithUnit T2Stored(const CThermo* thermo, double value);
// Back: a stored Kelvin value into the current unit when the thermogram holds temperatures; any
// other stored value unchanged.
double Stored2T(const CThermo* thermo, const ValueWithUnit& stored);

// The range of values an entry for the thermogram's values accepts, and its decimals.
double ValueMin(const CThermo* thermo);
double ValueMax(const CThermo* thermo);
int ValuePrecision(const CThermo* thermo);
} // namespace quarnet
