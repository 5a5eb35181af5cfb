#pragma once
// A correction filter for a test thermogram with the given emissivity and ambient temperature
// (current unit). The thermogram must carry both values (presence flags 0x20 and 0x80) for the
// filter's set to hold them; null gives the neutral correction.

#include "kalo/core/CorrectParameterSet.h"
#include "korvalis/filters/AnaFilterEmissivity.h"

namespace quarnet::test
{
inline CRefcountPtr<AnaFilterEmissivity> MakeCorrection(const CThermo* thermo, double emissivity, double ambient)
{
    CRefcountPtr<AnaFilterEmissivity> filter(new AnaFilterEmissivity(thermo));
    CCorrectParameterSet* set = filter->GetCorrectParameterSet();
    set->SetEmissivity(emissivity, thermo, nullptr);
    set->SetAmbient(ambient, nullptr);
    return filter;
}
} // namespace quarnet::test
