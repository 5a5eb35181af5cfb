#pragma once
// The one temperature unit of the whole library (Kelvin, Celsius or Fahrenheit) and the texts of
// values. Thermograms hold temperatures in the current unit; files hold Kelvin and convert on the
// way in and out. The unit and the precision are settled at start-up, before any thermogram is
// loaded, and only read afterwards.

#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{

class CThermo;

namespace _unit
{

class Unit
{
public:
    constexpr explicit Unit(int index) : m_index(index) {}
    virtual ~Unit() = default;

    virtual double FromKelvin(const double* value) const = 0;
    virtual double ToKelvin(const double* value) const = 0;
    // Differences (a sensitivity, a span) have no offset.
    virtual double DeltaFromKelvin(const double* difference) const = 0;
    virtual double DeltaToKelvin(const double* difference) const = 0;
    // plain: the bare letter ("K", "C", "F"); else the translated symbol with its degree sign.
    virtual CString GetSymbol(int plain) const = 0;
    virtual CString GetName() const = 0;

    int GetIndex() const { return m_index; }

private:
    int m_index; // 0 Kelvin, 1 Celsius, 2 Fahrenheit
};

class Kelvin : public Unit
{
public:
    constexpr Kelvin() : Unit(0) {}
    double FromKelvin(const double* value) const override;
    double ToKelvin(const double* value) const override;
    double DeltaFromKelvin(const double* difference) const override;
    double DeltaToKelvin(const double* difference) const override;
    CString GetSymbol(int plain) const override;
    CString GetName() const override;
};

class Celsius : public Unit
{
public:
    constexpr Celsius() : Unit(1) {}
    double FromKelvin(const double* value) const override;
    double ToKelvin(const double* value) const override;
    double DeltaFromKelvin(const double* difference) const override;
    double DeltaToKelvin(const double* difference) const override;
    CString GetSymbol(int plain) const override;
    CString GetName() const override;
};

class Fahrenheit : public Unit
{
public:
    constexpr Fahrenheit() : Unit(2) {}
    double FromKelvin(const double* value) const override;
    double ToKelvin(const double* value) const override;
    double DeltaFromKelvin(const double* difference) const override;
    double DeltaToKelvin(const double* difference) const override;
    CString GetSymbol(int plain) const override;
    CString GetName() const override;
};

} // namespace _unit

// Reads the profile integer "Precision" of a section of the application's profile; the
// application hands its own reader to LoadTemperatureSettings (this library has no application
// object of its own).
typedef int (*PFN_PROFILE_INT)(LPCTSTR section, LPCTSTR entry, int defaultValue);

// Celsius and precision 1, the state every process starts in (it is constant-initialised, so no
// static initialiser has to run first); calling it restores those defaults.
void InitTemperatureUnits();
// Called once when the application starts: the unit and precision from
// HKEY_CURRENT_USER "SOFTWARE\Vantrel\Common\Temperature" ("Unit", "Precision"); without a
// "Precision" value the profile's "CONFIG\General" "Precision" (no reader: 1). Clamped to 0..2.
void LoadTemperatureSettings(PFN_PROFILE_INT profileInt = nullptr);

// The unit objects by index (0..2), and the current one.
const _unit::Unit& GetTemperatureUnit(int index);
const _unit::Unit& CurrentTemperatureUnit();
int CurrentTemperatureUnitIndex();
// Decimals of temperature texts, 0..2.
int TemperaturePrecision();

// One value from Kelvin into the current unit, and back.
double KelvinToCurrentUnit(double kelvin);
double CurrentUnitToKelvin(double value);

// Converts Kelvin values in place into the current unit: element (x, y) is
// values[y * stride + x] for x in [left, right) and y in [top, bottom).
void ConvertTemperatureArray(double* values, int stride, const RECT& rect);

// The arithmetic of the unit with index UnitIndex (0 Kelvin, 1 Celsius, 2 Fahrenheit) from Kelvin,
// for loops over many values that know the unit before they start; the unit objects use the same.
template <int UnitIndex> inline double KelvinToUnit(double kelvin)
{
    if constexpr (UnitIndex == 1)
        return kelvin - 273.15;
    else if constexpr (UnitIndex == 2)
        return (kelvin - 273.15) * 9.0 / 5.0 + 32.0;
    else
        return kelvin;
}

// The value with the display precision's decimals for kind 1, without decimals otherwise.
CString FormatNumber(int kind, double value);
// FormatNumber with the thermogram's value kind when it has one, else kind 1.
CString T2S(const CThermo* thermo, double value);
// The unit text of the thermogram's values; the current unit's symbol for a null thermogram.
CString ValueUnit(const CThermo* thermo);
// Puts one space in front of a unit that starts with neither the degree text nor a space.
CString PrepareUnit(const CString& unit);
CString T2SU(const CThermo* thermo, double value, int reserved, int withUnit);
// The value with its unit, or "INVALID", "OVER" or "UNDER".
CString FormatThermoValue(const CThermo* thermo, double value);
// The label of the ambient temperature (a reflected temperature for image type 19).
CString AmbientPropName(const CThermo* thermo, int shortName);

} // namespace quarnet
