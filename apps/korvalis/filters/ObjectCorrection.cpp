#include "korvalis/filters/ObjectCorrection.h"


namespace quarnet
{
std::vector<CString> GetExtraCorrectionParameterNames(const CCorrectParameterSet* /*set*/)
{
    return {};
}

bool GetExtraCorrectionParameterTexts(const CCorrectParameterSet* /*set*/, const CString& /*name*/,
                                      CString& /*caption*/, CString& /*shortCaption*/, CString& /*value*/)
{
    return false;
}
} // namespace quarnet
