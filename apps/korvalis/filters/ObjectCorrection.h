#pragma once
// The correction that applies to an analysis object (its own chain's emissivity filter, else the
// image's) and the texts value tables and labels show of it.

#include "win/String.h"

#include <vector>

namespace quarnet
{
class AnaFilterEmissivity;
class AnaFilterList;
class AnaObject;
class CCorrectParameterSet;
class CThermo;

// The emissivity filter of the object's own chain, else the owner's image correction; null when
// neither exists.
AnaFilterEmissivity* FindEmissivityFilter(const AnaObject* object);
// The emissivity range of the filter (a dynamic emissivity's smallest and largest value, else the
// fixed value twice); false without a filter.
bool GetEmissivityRange(const AnaFilterEmissivity* filter, const CThermo* thermo, double& minimum, double& maximum);
// The same for the ambient temperature (current unit).
bool GetAmbientRange(const AnaFilterEmissivity* filter, const CThermo* thermo, double& minimum, double& maximum);
// "minimum - maximum": temperatures with the thermogram's value texts, emissivities with two
// decimals.
CString FormatCorrectionRange(const CThermo* thermo, double minimum, double maximum, bool temperature);
// The correction parameters beyond emissivity and ambient that objects show as properties: their
// names in the set's order, and the texts of one of them (false for a name the set lacks).
std::vector<CString> GetExtraCorrectionParameterNames(const CCorrectParameterSet* set);
bool GetExtraCorrectionParameterTexts(const CCorrectParameterSet* set, const CString& name, CString& caption,
                                      CString& shortCaption, CString& value);
} // namespace quarnet
