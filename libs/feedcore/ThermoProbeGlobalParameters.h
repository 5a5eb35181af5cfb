#pragma once
// The per-unit switch capacities of the current project, which the automation engine reads: one
// value per measurement unit, stored in the project section "ThermoProbeGlobalParams" under
// "SwitchCapacity_" + the unit's name and kept in a cache until reloaded.
//
// The automation library hands these out (ActionFunctionSurrounding) and so needs the whole
// class; its members are the program's, which knows the current project
// (korvalis/probes/ThermoProbeGlobalParameters.cpp).

#include "basalt/RefCount.h"
#include "basalt/SettingsProfile.h"
#include "kalo/core/MeasurementUnit.h"

#include <array>

namespace quarnet
{
class ThermoProbeGlobalParameters : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Over the profile given, else the current project's section; the values are read at once.
    explicit ThermoProbeGlobalParameters(SettingsProfile* profile = nullptr);

    // The current project's section of the parameters.
    static CRefcountPtr<SettingsProfile> Profile();
    // The stored value of a unit (0-6); missing, unreadable or undefined values read as 0.
    double ReadSwitchCapacity(int unit);
    void ReloadSwitchCapacities();
    // Stored at once; the cache follows on the next reload.
    void WriteSwitchCapacity(int unit, double value);
    // The cached value of the unit shown in the unit's difference unit; 0 outside 0..6.
    double GetSwitchCapacity(int unit) const;

private:
    CRefcountPtr<SettingsProfile> m_profile;
    std::array<double, e_MeasurementUnitCount> m_cache{};
};
} // namespace quarnet
