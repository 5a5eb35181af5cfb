#pragma once
// Lists of measurement ids (ThermoProbeMeasurementId of ThermoProbeNames.h): their stored text,
// and the ids behind a list of measured values or a measurement set.

#include "feedcore/ThermoProbeNames.h"
#include "kalo/core/AutomationState.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class ActionMeasurementSet;

// The stored form of each id ("area A1 :max"), joined by ";". A ";" or "\" inside a source name is
// written with a "\" before it. Empty for an empty list.
CString ToString(const std::vector<ThermoProbeMeasurementId>& ids);
// The ids of a stored text, in order; an empty text is an empty list. False, the output untouched,
// when an item is not the stored form of a measurement.
bool FromString(const CString& text, std::vector<ThermoProbeMeasurementId>& ids);
// The ids of measured values, in order; values whose measurement number lies outside 0-30 have no
// id and are left out.
std::vector<ThermoProbeMeasurementId> FromMeasurementValues(const std::vector<KaloMeasurementValue>& values);
// The ids a measurement set measures, in its order.
std::vector<ThermoProbeMeasurementId> GetMeasureIds(const ActionMeasurementSet& set);
} // namespace quarnet
