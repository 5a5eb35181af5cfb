#pragma once
// Raw-buffer and time-stamp helpers of a thermogram that live sources use on every frame.

namespace quarnet
{
class CThermo;

// Frees the raw pixels (and the histograms built from them); the size is kept.
void FreeRawData(CThermo& thermo);
// Stamps the thermogram with the current system time (kept as local time) and marks the date as
// present.
void SetDateTimeToSystemTime(CThermo& thermo);
} // namespace quarnet
