/*
 * Keeps the process-wide temperature unit and number of decimals, converts between Kelvin and that
 * unit, and builds the texts of values. LoadTemperatureSettings reads the registry, with the
 * profile as a fallback for the precision, and publishes both in atomics that the conversion and
 * text functions read. The unit is an index into a table of three constant objects, so an index
 * stored in the atomic has to lie in 0 to 2. RememberSettings changes the precision at once but
 * puts a new unit in a separate variable. FormatThermoValue builds its text through T2SU, which
 * joins T2S and ValueUnit.
 */
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/TemperatureUnitConverter.h"

#include "basalt/TranslatorCSV.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloRegistry.h"
#include "win/CodePage.h"
#include "win/Error.h"
#include "win/Parallel.h"
#include "win/Registry.h"

#include <atomic>
#include <charconv>
#include <cstring>
#include <limits>
#include <mutex>

namespace quarnet
{

namespace _unit
{

namespace
{
constexpr double kZeroCelsius = 273.15;

CString DegreeSymbol(const char* letter)
{
    // The sign comes from the code-page helper because its bytes depend on the system code page; a
    // literal would fit just some of them.
    CString text(quarnet::win::DegreeSign());
    text += letter;
    return text;
}
} // namespace

double Kelvin::FromKelvin(const double* value) const
{
    return *value;
}
double Kelvin::ToKelvin(const double* value) const
{
    return *value;
}
double Kelvin::DeltaFromKelvin(const double* difference) const
{
    return *difference;
}
double Kelvin::DeltaToKelvin(const double* difference) const
{
    return *difference;
}
CString Kelvin::GetSymbol(int plain) const
{
    return plain ? CString("K") : TranslateText("ID001", "K");
}
CString Kelvin::GetName() const
{
    return TranslateText("ID004", "Kelvin");
}

double Celsius::FromKelvin(const double* value) const
{
    return KelvinToUnit<1>(*value);
}
double Celsius::ToKelvin(const double* value) const
{
    return *value + kZeroCelsius;
}
double Celsius::DeltaFromKelvin(const double* difference) const
{
    return *difference;
}
double Celsius::DeltaToKelvin(const double* difference) const
{
    return *difference;
}
CString Celsius::GetSymbol(int plain) const
{
    return plain ? CString("C") : TranslateText("ID002", DegreeSymbol("C"));
}
CString Celsius::GetName() const
{
    return TranslateText("ID005", "Celsius");
}

double Fahrenheit::FromKelvin(const double* value) const
{
    return KelvinToUnit<2>(*value);
}
double Fahrenheit::ToKelvin(const double* value) const
{
    // The 32 is taken off before scaling and the Kelvin offset added after it: 212 gives 180 * 5 /
    // 9 = 100, then 373.15 K.
    return (*value - 32.0) * 5.0 / 9.0 + kZeroCelsius;
}
double Fahrenheit::DeltaFromKelvin(const double* difference) const
{
    // A difference takes the scale factor alone: a span of 10 K is 18 degrees Fahrenheit, not 50.
    return *difference * 9.0 / 5.0;
}
double Fahrenheit::DeltaToKelvin(const double* difference) const
{
    return *difference * 5.0 / 9.0;
}
CString Fahrenheit::GetSymbol(int plain) const
{
    return plain ? CString("F") : TranslateText("ID003", DegreeSymbol("F"));
}
CString Fahrenheit::GetName() const
{
    return TranslateText("ID006", "Fahrenheit");
}

} // namespace _unit

namespace
{

// The unit objects need no construction at run time, so they are usable from any static
// initialiser whatever the order.
constinit const _unit::Kelvin g_kelvin;
constinit const _unit::Celsius g_celsius;
constinit const _unit::Fahrenheit g_fahrenheit;
// The position is the unit's index, so the order has to match the indices passed to the Unit
// constructors, the numbers set in LoadTemperatureSettings and the letters in RememberSettings.
const _unit::Unit* const g_units[3] = {&g_kelvin, &g_celsius, &g_fahrenheit};

// Constant-initialised to Celsius and one decimal, so they hold their start values before any
// static initialiser of any library runs (one that ran InitTemperatureUnits later could undo an
// early LoadTemperatureSettings). Written at start-up only; atomics keep later readers on other
// threads well defined.
constinit std::atomic<int> g_unitIndex{1};
constinit std::atomic<int> g_precision{1};
// The unit stored for the next start, -1 while none was.
constinit std::atomic<int> g_settingsUnit{-1};

// A string value of the key (REG_SZ or REG_EXPAND_SZ), false when there is none.
bool ReadStringValue(HKEY key, const char* name, CString& text)
{
    DWORD type = 0;
    DWORD size = 0;
    // Asks for the type without a buffer, so a value of another type, such as a DWORD, is refused
    // before its bytes are read as text.
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return false;
    // A settings value is a few characters; anything longer is cut rather than trusted.
    char buffer[256] = {};
    // One byte is held back because registry strings may be stored without a NUL; the zero-filled
    // rest of the buffer then ends the text.
    DWORD length = sizeof(buffer) - 1;
    LONG result = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &length);
    if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA)
        return false;
    buffer[sizeof(buffer) - 1] = 0;
    text = buffer;
    return true;
}

// The integer of the text's leading digits as atoi reads them (white space, a sign, digits),
// without atoi's undefined overflow: values beyond int are held at its limits.
int LeadingInteger(const CString& text)
{
    const char* p = text.GetString();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        // value is at most 2147483647 before this step, so ten times that plus 9 still fits a long
        // long. For -2147483648 the magnitude passes the int maximum and the lower limit returned
        // is the exact value. Text without digits gives 0, and 2.5 gives 2.
        value = value * 10 + (*p - '0');
        if (value > std::numeric_limits<int>::max())
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return static_cast<int>(negative ? -value : value);
}

int ClampPrecision(int precision)
{
    return precision < 0 ? 0 : (precision > 2 ? 2 : precision);
}

} // namespace

void InitTemperatureUnits()
{
    g_settingsUnit = -1;
    g_unitIndex = 1;
    g_precision = 1;
}

void LoadTemperatureSettings(PFN_PROFILE_INT profileInt)
{
    int unit = 1;
    bool havePrecision = false;
    int precision = 1;
    // The key and value names are the library registry's.
    IKaloRegistry* names = GetKaloRegistry();
    const CString keyName = names->GetKeyName(IKaloRegistry::e_KeyTemperature);
    const CString unitName = names->GetKeyName(IKaloRegistry::e_ValueUnit);
    const CString precisionName = names->GetKeyName(IKaloRegistry::e_ValuePrecision);
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, keyName.GetString(), 0, KEY_READ, &key) == ERROR_SUCCESS)
    {
        CString text;
        if (ReadStringValue(key, unitName.GetString(), text))
        {
            // Other text, C included, leaves the Celsius default in place.
            if (text == "F")
                unit = 2;
            else if (text == "K")
                unit = 0;
        }
        if (ReadStringValue(key, precisionName.GetString(), text))
        {
            // Text without leading digits reads as 0 and still counts as a stored precision, so
            // the profile is not asked.
            precision = LeadingInteger(text);
            havePrecision = true;
        }
        else
        {
            DWORD type = 0;
            DWORD number = 0;
            DWORD size = sizeof(number);
            if (RegQueryValueEx(key, precisionName.GetString(), nullptr, &type, reinterpret_cast<LPBYTE>(&number),
                                &size) == ERROR_SUCCESS &&
                type == REG_DWORD)
            {
                // Limited while still unsigned: 0xFFFFFFFF cast to int first would be -1 and end
                // up as 0 instead of 2.
                precision = static_cast<int>(number > 2 ? 2 : number);
                havePrecision = true;
            }
        }
        RegCloseKey(key);
    }
    // Also reached when the key did not open. The number from the reader is not trusted to be in
    // range; it is clamped below.
    if (!havePrecision)
        precision = profileInt ? profileInt("CONFIG\\General", "Precision", 1) : 1;
    g_unitIndex = unit;
    g_precision = ClampPrecision(precision);
    // The unit just loaded is the one in force, so GetSettingsUnit has to fall back to it and not
    // report an earlier choice.
    g_settingsUnit = -1;
}

const _unit::Unit& GetTemperatureUnit(int index)
{
    // An index outside the table gives Celsius, the same default as at start-up.
    return *g_units[index < 0 || index > 2 ? 1 : index];
}

const _unit::Unit& CurrentTemperatureUnit()
{
    return *g_units[g_unitIndex.load(std::memory_order_relaxed)];
}

int CurrentTemperatureUnitIndex()
{
    return g_unitIndex.load(std::memory_order_relaxed);
}

int TemperaturePrecision()
{
    return g_precision.load(std::memory_order_relaxed);
}

double KelvinToCurrentUnit(double kelvin)
{
    return CurrentTemperatureUnit().FromKelvin(&kelvin);
}

double CurrentUnitToKelvin(double value)
{
    return CurrentTemperatureUnit().ToKelvin(&value);
}

void ConvertTemperatureArray(double* values, int stride, const RECT& rect)
{
    const int unit = CurrentTemperatureUnitIndex();
    if (unit == 0 || values == nullptr || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    auto convertRow = [&](int y)
    {
        // values is the plane's element (0, 0), not the corner of rect, so y counts from the top
        // of the plane. The cast widens the product, which could overflow an int on a large plane.
        double* row = values + static_cast<ptrdiff_t>(y) * stride;
        // The unit is tested once per row, which leaves each inner loop with one fixed formula.
        // Kelvin has already returned above, so the other branch is Fahrenheit.
        if (unit == 1)
        {
            for (int x = rect.left; x < rect.right; ++x)
                row[x] = KelvinToUnit<1>(row[x]);
        }
        else
        {
            for (int x = rect.left; x < rect.right; ++x)
                row[x] = KelvinToUnit<2>(row[x]);
        }
    };
    // A single row leaves nothing to divide and runs on the calling thread. Several rows may run
    // at once as long as stride is at least the width of rect; otherwise they would share elements
    // and some would be converted twice.
    if (rect.bottom - rect.top == 1)
        convertRow(rect.top);
    else
        concurrency::parallel_for(static_cast<int>(rect.top), static_cast<int>(rect.bottom), convertRow);
}

CString FormatNumber(int kind, double value)
{
    const int decimals = kind == 1 ? TemperaturePrecision() : 0;
    CString format;
    // The doubled percent sign leaves one in the result, so one decimal gives the format %.1f.
    format.Format("%%.%df", decimals);
    CString text;
    text.Format(format.GetString(), value);
    return text;
}

CString T2S(const CThermo* thermo, double value)
{
    int kind = 1;
    if (thermo != nullptr && (thermo->m_presence & CThermo::pfValueKind) != 0)
        kind = thermo->m_valueKind;
    return FormatNumber(kind, value);
}

CString ValueUnit(const CThermo* thermo)
{
    if (thermo == nullptr)
        return CurrentTemperatureUnit().GetSymbol(FALSE);
    if ((thermo->m_presence & CThermo::pfValueKind) != 0)
    {
        // The numbers are those of e_PixelValueType: 2 is the object signal, and 4 the digital
        // counts, which are written without a unit.
        if (thermo->m_valueKind == 2)
            return "~E";
        if (thermo->m_valueKind == 4)
            return CString();
    }
    CString unit(thermo->m_unit);
    // The thermogram's own unit text wins. The current symbol steps in when that is empty and the
    // values are flagged as temperatures, so other quantities do not get a degree sign.
    if (unit.IsEmpty() && (thermo->m_valueFlags & CThermo::vfTemperatureMetric) != 0)
        unit = CurrentTemperatureUnit().GetSymbol(FALSE);
    return unit;
}

CString PrepareUnit(const CString& unit)
{
    // Translated on the first call and kept for the life of the process, since this runs for each
    // value written with its unit.
    static const CString degreeText = TranslateText("S0004", quarnet::win::DegreeSign());
    if (unit.IsEmpty() || unit[0] == ' ')
        return unit;
    // The degree sign is one character but may be several bytes in the system code page.
    if (!degreeText.IsEmpty() && std::strncmp(unit.GetString(), degreeText.GetString(), degreeText.GetLength()) == 0)
        return unit;
    // A unit such as K is set off from its number, as in 300.0 K, while one that starts with the
    // degree text follows directly.
    return " " + unit;
}

CString T2SU(const CThermo* thermo, double value, int /*reserved*/, int withUnit)
{
    CString text = T2S(thermo, value);
    if (withUnit)
        text += PrepareUnit(ValueUnit(thermo));
    return text;
}

CString FormatThermoValue(const CThermo* thermo, double value)
{
    CString text = T2SU(thermo, value, 0, 1);
    // The marker has to be caught before the limits: it is a tiny positive number, so with a full
    // range of 20 to 100 it would read as UNDER.
    if (IsInvalidTemperature(value))
        return "INVALID";
    // The limits belong to absolute temperatures; HasFullRangeLimits turns away differences and
    // other quantities, which keep their plain text.
    if (CThermo::HasFullRangeLimits(thermo))
    {
        if (value > thermo->m_fullMax)
            return "OVER";
        if (value < thermo->m_fullMin)
            return "UNDER";
    }
    return text;
}

CString AmbientPropName(const CThermo* thermo, int shortName)
{
    if (shortName)
        return TranslateText("S0120", "Ta");
    if (thermo != nullptr && thermo->m_typeId == 19)
        return TranslateText("QV000122", "Refl. temp.");
    return TranslateText("IR026", "Ambient temp.");
}

bool TemperatureUnitConverter::RememberSettings(int unit, int precision)
{
    static const char* const kLetters[] = {"K", "C", "F"};
    // Refused before the registry is touched, because unit indexes kLetters below.
    if (unit < 0 || unit > 2)
        return false;
    precision = ClampPrecision(precision);
    IKaloRegistry* names = GetKaloRegistry();
    const CString keyName = names->GetKeyName(IKaloRegistry::e_KeyTemperature);
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, keyName.GetString(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const char* letter = kLetters[unit];
    // Clamping has made the precision a single digit, so two bytes hold it with its NUL. It is
    // stored as text, which LoadTemperatureSettings tries before a DWORD.
    const char digits[2] = {static_cast<char>('0' + precision), '\0'};
    // The length of a REG_SZ value includes the terminating NUL, hence the 1 added.
    const LONG a = RegSetValueEx(key, names->GetKeyName(IKaloRegistry::e_ValueUnit).GetString(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(letter), static_cast<DWORD>(std::strlen(letter) + 1));
    const LONG b = RegSetValueEx(key, names->GetKeyName(IKaloRegistry::e_ValuePrecision).GetString(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(digits), 2);
    RegCloseKey(key);
    g_precision = precision;
    // g_unitIndex stays as it is: loaded thermograms hold numbers in that unit, and switching it
    // now would make them be read on the wrong scale.
    g_settingsUnit = unit;
    return a == ERROR_SUCCESS && b == ERROR_SUCCESS;
}

CString TemperatureUnitConverter::GetUnitString() const
{
    return CurrentTemperatureUnit().GetSymbol(FALSE);
}

TemperatureUnitConverter& TempUnitConv()
{
    static TemperatureUnitConverter converter;
    return converter;
}

int TemperatureUnitConverter::GetSettingsUnit()
{
    const int stored = g_settingsUnit.load();
    return stored >= 0 ? stored : CurrentTemperatureUnitIndex();
}

} // namespace quarnet
