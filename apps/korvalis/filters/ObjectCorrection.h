#pragma once
// The correction parameters beyond emissivity and ambient that objects show as properties (the
// emissivity filter itself, its look-ups and range texts are in AnaFilterEmissivity.h).

#include "win/String.h"

#include <vector>

namespace quarnet
{
class CCorrectParameterSet;

// The correction parameters beyond emissivity and ambient that objects show as properties: their
// names in the set's order, and the texts of one of them (false for a name the set lacks).
std::vector<CString> GetExtraCorrectionParameterNames(const CCorrectParameterSet* set);
bool GetExtraCorrectionParameterTexts(const CCorrectParameterSet* set, const CString& name, CString& caption,
                                      CString& shortCaption, CString& value);
} // namespace quarnet
