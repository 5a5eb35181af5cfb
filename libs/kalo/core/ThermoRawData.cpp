/*
 * Drops a thermogram's raw pixels and stamps its acquisition time.
 */
#include "kalo/core/ThermoRawData.h"

#include "basalt/OleDate.h"
#include "kalo/core/Thermo.h"
#include "win/Time.h"

namespace quarnet
{
void FreeRawData(CThermo& thermo)
{
    if (thermo.m_raw && thermo.m_allocator)
        thermo.m_allocator->Free(thermo.m_raw);
    thermo.m_raw = nullptr;
    // The cached histograms would otherwise describe pixels that are gone.
    thermo.ResetHistograms();
}

void SetDateTimeToSystemTime(CThermo& thermo)
{
    FILETIME utc{};
    GetSystemTimeAsFileTime(&utc);
    FILETIME local{};
    // The system clock gives UTC, but m_dateTime holds local time.
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToOleDate(&thermo.m_dateTime, local);
    thermo.m_presence |= CThermo::pfDateTime;
}
} // namespace quarnet
