#pragma once
// Puts a correction set into a thermogram for the length of a scope, so that conversions and
// saves in it use it; the thermogram's own parameters and its intensity offset come back when the
// scope ends, also when an exception leaves it. The composite scope does the same for a
// composite image and each of its component images.

#include "kalo/core/CompositeThermo.h"
#include "kalo/core/ThermoRestorePoint.h"

#include <vector>

namespace quarnet
{
class AnaFilterEmissivity;
class CCorrectParameterSet;
class CThermo;

class ThermoCorrectionScope
{
public:
    // Without a thermogram nothing changes; without a set only the intensity offset is kept.
    ThermoCorrectionScope(CThermo* thermo, const CCorrectParameterSet* set);
    ThermoCorrectionScope(CThermo* thermo, const CCorrectParameterSet& set) : ThermoCorrectionScope(thermo, &set) {}
    // The filter's correction set (nothing without a filter).
    ThermoCorrectionScope(CThermo* thermo, const AnaFilterEmissivity* filter);
    ~ThermoCorrectionScope();
    ThermoCorrectionScope(const ThermoCorrectionScope&) = delete;
    ThermoCorrectionScope& operator=(const ThermoCorrectionScope&) = delete;

private:
    void Apply(const CCorrectParameterSet* set);

    CThermo* m_thermo;
    ThermoRestorePoint m_restore;
};

class CompositeCorrectionScope
{
public:
    CompositeCorrectionScope(CThermo* thermo, const CCorrectParameterSet& set);
    ~CompositeCorrectionScope();
    CompositeCorrectionScope(const CompositeCorrectionScope&) = delete;
    CompositeCorrectionScope& operator=(const CompositeCorrectionScope&) = delete;

private:
    CThermo* m_thermo;
    CompositeThermo m_composite;
    // Point 0: the main image; point i + 1: component image i.
    std::vector<ThermoRestorePoint> m_points;
};
} // namespace quarnet
