/*
 * Maps measurement and source kind numbers to their stored words, display names and units, and
 * supplies the functions that combine a group's values. The tables are indexed directly by the
 * enum value, so their order is part of the stored format, and range checks come before each
 * lookup by number. Parsing a stored measurement goes through the same word table that builds it,
 * which keeps the two in step. The last functions compare and prefix the names of automation
 * functions.
 */
#include "feedcore/ThermoProbeNames.h"

#include "basalt/TranslatorCSV.h"

#include <array>
#include <strings.h>

namespace quarnet
{
namespace
{
// The position is the e_ThermoProbeType value, so "point" must stay at 0 and "condition" at 6.
constexpr std::array<const char*, e_ThermoProbeTypeCount> kTypeNames = {"point", "area",     "line",     "delta",
                                                                        "all",   "metadata", "condition"};

// The position is the measurement number. The empty entries for 29 and 30 keep the array at full
// length and match no word.
constexpr std::array<const char*, e_ThermoProbeMeasurementCount> kMeasurementNames = {
    "val",    "min",    "max",    "avr",       "dev",       "std",      "count",  "percent",
    "meta1",  "meta2",  "rawval", "rawmin",    "rawmax",    "rawavr",   "rawdev", "rawstd",
    "meta3",  "minmax", "maxmin", "rawminmax", "rawmaxmin", "timespan", "number", "state",
    "value1", "value2", "flag",   "peaks",     "valleys",   "",         ""};

// An empty table entry matches nothing; otherwise an empty word would be read as measurement 29.
bool SameWord(const CString& word, const char* name)
{
    return *name != '\0' && strcasecmp(word.GetString(), name) == 0;
}
} // namespace

CString InternalName(e_ThermoProbeType type)
{
    if (type < 0 || type >= e_ThermoProbeTypeCount)
        return CString();
    return kTypeNames[type];
}

CString InternalName(e_ThermoProbeMeasurement measurement)
{
    if (measurement < 0 || measurement >= e_ThermoProbeMeasurementCount)
        return CString();
    return kMeasurementNames[measurement];
}

bool FromInternalName(const CString& word, e_ThermoProbeType& type)
{
    for (int i = 0; i < e_ThermoProbeTypeCount; ++i)
        if (SameWord(word, kTypeNames[i]))
        {
            type = static_cast<e_ThermoProbeType>(i);
            return true;
        }
    return false;
}

// "avg" is accepted for reading only. InternalName writes "avr", so a text read with "avg" is
// stored again as "avr".
bool FromInternalName(const CString& word, e_ThermoProbeMeasurement& measurement)
{
    if (SameWord(word, "avg"))
    {
        measurement = e_ThermoProbeAverage;
        return true;
    }
    for (int i = 0; i < e_ThermoProbeMeasurementCount; ++i)
        if (SameWord(word, kMeasurementNames[i]))
        {
            measurement = static_cast<e_ThermoProbeMeasurement>(i);
            return true;
        }
    return false;
}

// Applying this twice gives the starting number: 2 becomes 12 and 12 becomes 2, 17 becomes 19 and
// 19 becomes 17. Numbers such as 6 (count) or 21 (time span) fall through unchanged.
e_ThermoProbeMeasurement ScalarCouterpart(e_ThermoProbeMeasurement measurement)
{
    const int m = measurement;
    if (m >= 0 && m <= 5)
        return static_cast<e_ThermoProbeMeasurement>(m + 10);
    if (m >= 10 && m <= 15)
        return static_cast<e_ThermoProbeMeasurement>(m - 10);
    if (m == 17 || m == 18)
        return static_cast<e_ThermoProbeMeasurement>(m + 2);
    if (m == 19 || m == 20)
        return static_cast<e_ThermoProbeMeasurement>(m - 2);
    return measurement;
}
} // namespace quarnet

namespace quarnet
{
namespace
{
// One row per measurement number; an empty key marks a number that has no display name.
struct MeasurementText
{
    const char* key;
    const char* text;
    e_MeasurementUnit unit;
};

// Display names (text key, English) and units of the measurement numbers 0-30.
constexpr std::array<MeasurementText, e_ThermoProbeMeasurementCount> kMeasurementTexts = {{
    {"FCM000", "Value", e_MeasurementUnitTemperature},
    {"FCM001", "Minimum", e_MeasurementUnitTemperature},
    {"FCM002", "Maximum", e_MeasurementUnitTemperature},
    {"FCM003", "Average", e_MeasurementUnitTemperature},
    {"FCM004", "Max. Deviation", e_MeasurementUnitTemperatureDelta},
    {"FCM005", "Standard Deviation", e_MeasurementUnitTemperatureDelta},
    {"FCM006", "Pixel Count", e_MeasurementUnitNumber},
    {"FCM007", "Pixel Percentage", e_MeasurementUnitPercent},
    {"FCM008", "Metadata 1", e_MeasurementUnitNumber},
    {"FCM009", "Metadata 2", e_MeasurementUnitNumber},
    {"FCM010", "Raw Value", e_MeasurementUnitRaw},
    {"FCM011", "Raw Minimum", e_MeasurementUnitRaw},
    {"FCM012", "Raw Maximum", e_MeasurementUnitRaw},
    {"FCM013", "Raw Average", e_MeasurementUnitRaw},
    {"FCM014", "Raw Max. Deviation", e_MeasurementUnitRawDelta},
    {"FCM015", "Raw Standard Deviation", e_MeasurementUnitRawDelta},
    {"FCM016", "Metadata 3", e_MeasurementUnitNumber},
    {"FCM017", "Lowest Maximum", e_MeasurementUnitTemperature},
    {"FCM018", "Highest Minimum", e_MeasurementUnitTemperature},
    {"FCM019", "Raw Lowest Maximum", e_MeasurementUnitRaw},
    {"FCM020", "Raw Highest Minimum", e_MeasurementUnitRaw},
    {"FCM021", "Time Span", e_MeasurementUnitMilliseconds},
    {"FCM022", "Frame Number", e_MeasurementUnitNumber},
    {"FCM023", "State", e_MeasurementUnitNumber},
    {"FCM024", "Value 1", e_MeasurementUnitNumber},
    {"FCM025", "Value 2", e_MeasurementUnitNumber},
    {"FCM026", "Frame Flag", e_MeasurementUnitNumber},
    {"FCM027", "Peaks", e_MeasurementUnitNumber},
    {"FCM028", "Valleys", e_MeasurementUnitNumber},
    {"", "", e_MeasurementUnitNumber},
    {"", "", e_MeasurementUnitNumber},
}};

// Each member adds its share, so the result is complete only after the last one. With 10, 20 and
// 30 and a count of 3 the shares are 3.33, 6.67 and 10, giving 20. The count must stay the same
// through the whole run; a count of 0 or less adds the value undivided.
double AggregateAverage(double value, double accumulator, bool /*first*/, int count)
{
    return accumulator + (count > 0 ? value / count : value);
}

// The first value replaces the initial accumulator of 0. Without that, -5 and -3 would give 0
// instead of -3.
double AggregateMaximum(double value, double accumulator, bool first, int /*count*/)
{
    return first || value > accumulator ? value : accumulator;
}

// The first value is taken as it is here too, or 5 and 8 would give the initial 0 instead of 5.
double AggregateMinimum(double value, double accumulator, bool first, int /*count*/)
{
    return first || value < accumulator ? value : accumulator;
}

double AggregateSum(double value, double accumulator, bool /*first*/, int /*count*/)
{
    return accumulator + value;
}

const char kMeasurementSeparator[] = " :";
} // namespace

CString DisplayName(e_ThermoProbeMeasurement measurement, int flags)
{
    if (measurement < 0 || measurement >= e_ThermoProbeMeasurementCount)
        return CString();
    if (flags & 1)
        return InternalName(measurement);
    const MeasurementText& entry = kMeasurementTexts[static_cast<size_t>(measurement)];
    // Numbers 29 and 30 end here, before an empty key reaches the translator.
    if (*entry.key == '\0')
        return CString();
    return TranslateText(entry.key, entry.text);
}

e_MeasurementUnit MeasurementUnit(e_ThermoProbeMeasurement measurement)
{
    if (measurement < 0 || measurement >= e_ThermoProbeMeasurementCount)
        return e_MeasurementUnitNumber;
    return kMeasurementTexts[static_cast<size_t>(measurement)].unit;
}

CString ProbeGroupDisplayName(int groupKind)
{
    switch (groupKind)
    {
    case 0:
        return TranslateText("QV002344", "Spots");
    case 1:
        return TranslateText("QV002345", "Lines");
    case 2:
        return TranslateText("QV002346", "Areas");
    default:
        return CString();
    }
}

// A measurement without a word gives a text ending in " :", which
// ParseThermoProbeMeasurementSource rejects. Blanks around the source name are written but trimmed
// on reading.
CString MakeThermoProbeMeasurementSource(const ThermoProbeMeasurementId& id)
{
    return id.source + kMeasurementSeparator + InternalName(id.measurement);
}

bool ParseThermoProbeMeasurementSource(const CString& text, ThermoProbeMeasurementId& id)
{
    // Searching from the end lets a source contain colons itself: "C:Hot :max" gives the source
    // "C:Hot". In "area A1 :max" the colon is at 8, so the word starts at 9 and the source is the
    // first 7 characters. Requiring at least 1 keeps the look at the preceding character inside
    // the text.
    const int at = text.ReverseFind(':');
    if (at < 1 || text[at - 1] != ' ')
        return false;
    e_ThermoProbeMeasurement measurement = e_ThermoProbeValue;
    if (!FromInternalName(text.Mid(at + 1), measurement))
        return false;
    CString source = text.Left(at - 1);
    source.Trim();
    if (source.IsEmpty())
        return false;
    // The output is written only after every check has passed.
    id.source = source;
    id.measurement = measurement;
    return true;
}

CString ThermoProbeMeasurementDisplayName(const CString& sourceDisplayName, e_ThermoProbeMeasurement measurement)
{
    return sourceDisplayName + " (" + DisplayName(measurement, 0) + ")";
}

// The maximum shares the default branch, so a caller gets a callable function for any number.
ThermoProbeAggregateFunction AggregateFunction(e_ThermoProbeAggregateMethod method)
{
    switch (method)
    {
    case e_ThermoProbeAggregateAverage:
        return &AggregateAverage;
    case e_ThermoProbeAggregateMinimum:
        return &AggregateMinimum;
    case e_ThermoProbeAggregateSum:
        return &AggregateSum;
    default:
        return &AggregateMaximum;
    }
}

// Two blank names do not count as the same function, so an unset name matches nothing. Case
// matters, unlike for the internal words.
bool IsSameActionFunction(const CString& first, const CString& second)
{
    CString a = first, b = second;
    a.Trim();
    b.Trim();
    return !a.IsEmpty() && a == b;
}

bool IsHiddenActionFunction(const CString& name)
{
    CString trimmed = name;
    trimmed.TrimLeft();
    return !trimmed.IsEmpty() && trimmed[0] == '_';
}
// Only the requested space is recognised: with "P", " Hot " becomes "P:Hot" and "P:Hot" stays, but
// "C:Hot" becomes "P:C:Hot".
CString AddActionFunctionNamespace(const CString& space, const CString& name)
{
    const CString prefix = space + ":";
    CString trimmed = name;
    trimmed.Trim();
    if (trimmed.Left(prefix.GetLength()) == prefix)
        return trimmed;
    return prefix + trimmed;
}
} // namespace quarnet
