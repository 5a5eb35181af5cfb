#pragma once
// The kinds of measurement source and the measurement numbers of the realtime framework, with the
// internal (stored, never translated) names that condition sets, trend files and offset scripts use.
// Every measurement that has a value scale exists twice: on the temperature scale and on the raw
// scale of images without temperatures; ScalarCouterpart crosses between the two.

#include "win/String.h"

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
} // namespace quarnet
