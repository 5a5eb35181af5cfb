/*
 * Keeps one switch capacity per measurement unit, read from a settings profile into m_cache.
 * GetSwitchCapacity answers from the cache and converts to display units, while
 * WriteSwitchCapacity changes only the profile, so a written value is returned after the next
 * ReloadSwitchCapacities.
 */
#include "feedcore/ThermoProbeGlobalParameters.h"

#include "korvalis/automation/ProjectManager.h"

namespace quarnet
{
namespace
{
CString KeyOf(int unit)
{
    // The unit's text is part of the key, so a change to that text would leave stored values
    // unfound.
    return "SwitchCapacity_" + ToString(static_cast<e_MeasurementUnit>(unit));
}

bool IsUnit(int unit)
{
    return unit >= 0 && unit < e_MeasurementUnitCount;
}
} // namespace

CRefcountPtr<SettingsProfile> ThermoProbeGlobalParameters::Profile()
{
    return ProjectManager::Instance().GetProjectSection("ThermoProbeGlobalParams");
}

ThermoProbeGlobalParameters::ThermoProbeGlobalParameters(SettingsProfile* profile)
    : m_profile(profile ? CRefcountPtr<SettingsProfile>(profile) : Profile())
{
    ReloadSwitchCapacities();
}

double ThermoProbeGlobalParameters::ReadSwitchCapacity(int unit)
{
    if (!IsUnit(unit) || !m_profile)
        return 0;
    // The undefined value serves as the default and so marks a missing entry, which is then
    // reported as 0.
    const double undefined = ValueUndef(e_MeasurementUnitTemperature);
    const double value = m_profile->GetProfileDouble(KeyOf(unit), undefined);
    return value == undefined ? 0 : value;
}

void ThermoProbeGlobalParameters::ReloadSwitchCapacities()
{
    for (int unit = 0; unit < e_MeasurementUnitCount; ++unit)
        m_cache[static_cast<size_t>(unit)] = ReadSwitchCapacity(unit);
}

void ThermoProbeGlobalParameters::WriteSwitchCapacity(int unit, double value)
{
    if (IsUnit(unit) && m_profile)
        m_profile->WriteProfileDouble(KeyOf(unit), value);
}

double ThermoProbeGlobalParameters::GetSwitchCapacity(int unit) const
{
    if (!IsUnit(unit))
        return 0;
    const auto u = static_cast<e_MeasurementUnit>(unit);
    return StorageToDisplay(m_cache[static_cast<size_t>(unit)], DeltaUnit(u));
}
} // namespace quarnet
