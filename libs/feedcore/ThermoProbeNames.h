#pragma once
// The kinds of measurement source and the measurement numbers of the realtime framework, with the
// internal (stored, never translated) names that condition sets, trend files and offset scripts use.
// Every measurement that has a value scale exists twice: on the temperature scale and on the raw
// scale of images without temperatures; ScalarCouterpart crosses between the two.

#include "kalo/core/MeasurementUnit.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
enum e_ThermoProbeType : int
{
    e_ThermoProbeTypeSpot = 0,
    e_ThermoProbeTypeArea = 1,
    e_ThermoProbeTypeLine = 2,
    e_ThermoProbeTypeDelta = 3,
    e_ThermoProbeTypeGroup = 4,
    e_ThermoProbeTypeMetadata = 5,
    e_ThermoProbeTypeCondition = 6,
    e_ThermoProbeTypeCount = 7
};

enum e_ThermoProbeMeasurement : int
{
    e_ThermoProbeValue = 0,
    e_ThermoProbeMin = 1,
    e_ThermoProbeMax = 2,
    e_ThermoProbeAverage = 3,
    e_ThermoProbeMaxDeviation = 4,
    e_ThermoProbeStdDeviation = 5,
    e_ThermoProbeHistogramCount = 6,
    e_ThermoProbeHistogramPercent = 7,
    e_ThermoProbeMetadata0 = 8,
    e_ThermoProbeMetadata1 = 9,
    e_ThermoProbeRawValue = 10,
    e_ThermoProbeRawMin = 11,
    e_ThermoProbeRawMax = 12,
    e_ThermoProbeRawAverage = 13,
    e_ThermoProbeRawMaxDeviation = 14,
    e_ThermoProbeRawStdDeviation = 15,
    e_ThermoProbeMetadata2 = 16,
    e_ThermoProbeMinOfMax = 17,
    e_ThermoProbeMaxOfMin = 18,
    e_ThermoProbeRawMinOfMax = 19,
    e_ThermoProbeRawMaxOfMin = 20,
    e_ThermoProbeTimeSpan = 21,
    e_ThermoProbeMetadataNumber = 22,
    e_ThermoProbeConditionState = 23,
    e_ThermoProbeConditionValue1 = 24,
    e_ThermoProbeConditionValue2 = 25,
    e_ThermoProbeImageFlag = 26,
    e_ThermoProbePeaks = 27,
    e_ThermoProbeValleys = 28,
    // Measurement numbers run from 0 to 30; 29 and 30 carry no measurement yet.
    e_ThermoProbeMeasurementCount = 31
};

// The internal word of a kind ("point", "area", "line" ...); empty outside the enumeration.
CString InternalName(e_ThermoProbeType type);
// The internal word of a measurement ("val", "min", "max", "avr" ...); empty for a number without one.
CString InternalName(e_ThermoProbeMeasurement measurement);
// The kind or measurement of an internal word, compared without regard to case; "avg" is also read
// as the average. False, the output untouched, for a word that names none.
bool FromInternalName(const CString& word, e_ThermoProbeType& type);
bool FromInternalName(const CString& word, e_ThermoProbeMeasurement& measurement);
// The same measurement on the other scale (temperature <-> raw): 0-5 <-> 10-15, 17 <-> 19,
// 18 <-> 20; a measurement without a scale is its own counterpart.
e_ThermoProbeMeasurement ScalarCouterpart(e_ThermoProbeMeasurement measurement);

// The translated name of a measurement ("Maximum", "Raw Maximum" ...); with flags bit 0 the short
// form ("max"), the internal word. Empty for a number without a measurement.
CString DisplayName(e_ThermoProbeMeasurement measurement, int flags);
// The unit a measurement's values are stored in.
e_MeasurementUnit MeasurementUnit(e_ThermoProbeMeasurement measurement);
// The translated name of a group of objects by kind (0 spots, 1 lines, 2 areas); empty otherwise.
CString ProbeGroupDisplayName(int groupKind);

// One measurement of one source: the source's internal name and the measurement number.
struct ThermoProbeMeasurementId
{
    CString source;
    e_ThermoProbeMeasurement measurement = e_ThermoProbeValue;
    bool operator==(const ThermoProbeMeasurementId& other) const
    {
        return measurement == other.measurement && source == other.source;
    }
};

// The stored form of a measurement of a source: the source name, a blank, a colon and the
// measurement's internal word ("area A1 :max").
CString MakeThermoProbeMeasurementSource(const ThermoProbeMeasurementId& id);
// The measurement of a stored form: the text after the last " :" must be a measurement word and
// the source before it must not be blank. False, the output untouched, otherwise.
bool ParseThermoProbeMeasurementSource(const CString& text, ThermoProbeMeasurementId& id);
// What a measurement of a source is shown as: the source's display name, then the measurement's
// display name in parentheses.
CString ThermoProbeMeasurementDisplayName(const CString& sourceDisplayName, e_ThermoProbeMeasurement measurement);

// How the values of a group's members combine into one.
enum e_ThermoProbeAggregateMethod : int
{
    e_ThermoProbeAggregateAverage = 1,
    e_ThermoProbeAggregateMaximum = 2,
    e_ThermoProbeAggregateMinimum = 3,
    e_ThermoProbeAggregateSum = 4
};
// Called once per member in order with the member's value, the accumulator so far (0 before the
// first), whether this is the first member and the member count; answers the new accumulator.
typedef double (*ThermoProbeAggregateFunction)(double value, double accumulator, bool first, int count);
// The function of a method; the maximum for a method outside 1..4.
ThermoProbeAggregateFunction AggregateFunction(e_ThermoProbeAggregateMethod method);

// Names of automation functions (conditions, measurements): whether two names name the same
// function (names are compared exactly, after surrounding blanks are removed), and whether a
// function is one the automation keeps for itself (its name begins with an underscore) and never
// lists.
bool IsSameActionFunction(const CString& first, const CString& second);
bool IsHiddenActionFunction(const CString& name);
// The name as it stands among the names of another origin ("C" the image recomposer's conditions,
// "P" project loading's), so that states of two sets attached to one frame stay apart:
// "<space>:<name>"; a name already in that space stays as it is.
CString AddActionFunctionNamespace(const CString& space, const CString& name);
} // namespace quarnet
