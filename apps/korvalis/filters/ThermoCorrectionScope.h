#pragma once
// Puts correction parameters (an emissivity filter's parameter set, its emissivity and ambient
// temperature) into a thermogram for the length of a scope, so that conversions and saves in it
// use them; the thermogram's own parameters come back when the scope ends, also when an exception
// leaves it.

#include "kalo/core/ThermoRestorePoint.h"

namespace quarnet
{
class AnaFilterEmissivity;
class CThermo;

class ThermoCorrectionScope
{
public:
    // Without thermogram or parameters nothing changes.
    ThermoCorrectionScope(CThermo* thermo, const AnaFilterEmissivity* parameters);
    ~ThermoCorrectionScope();
    ThermoCorrectionScope(const ThermoCorrectionScope&) = delete;
    ThermoCorrectionScope& operator=(const ThermoCorrectionScope&) = delete;

private:
    CThermo* m_thermo;
    ThermoRestorePoint m_restore;
};
} // namespace quarnet
