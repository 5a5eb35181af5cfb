#pragma once
// What a chain's temperature-offset filters left after its last run, as the emissivity correction
// and the image information read it.

#include "win/String.h"

namespace quarnet
{
class AnaFilterList;
class CThermo;
class FilterOutsideAccess;

// The sum of the temperature offsets the chain applied; 0 without a record (or a chain).
double GetChainTempOffset(const AnaFilterList* chain);
// intensity(reference) - intensity(measured) of the reference pair of the chain's main offset,
// else of the parent chain's; 0 without a pair or when the access cannot convert the temperatures.
double GetReferenceIntensityOffset(const AnaFilterList* chain, const AnaFilterList* parentChain,
                                   FilterOutsideAccess& access);
// The offset text of image information: "measured->reference" of a reference script, then the
// temperature offset with unit ("+" in front of a positive one) when it is not 0 or nothing else
// was said.
CString FormatTemperatureOffset(const AnaFilterList* chain, const CThermo* thermo);
} // namespace quarnet
