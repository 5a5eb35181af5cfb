/*
 * Answers three questions about a contrast method for user interfaces, each from the enum value
 * alone and without shared state.
 */
#include "kalo/core/ContrastMethodInfo.h"

#include "basalt/TranslatorCSV.h"

namespace quarnet
{
CString GetContrastMethodDisplayText(e_ContrastEnhancementMethod method)
{
    switch (method)
    {
    case e_ContrastNone:
        return TranslateText("No contrast enhancement");
    case e_HistogramProjection:
        return TranslateText("Histogram projection");
    case e_HistogramEqualization:
        return TranslateText("Histogram equalization");
    case e_RecursivePlateauEqualization:
        return TranslateText("Recursive plateau equalization");
    case e_PlateauEqualization:
        return TranslateText("Plateau equalization");
    default:
        // A value outside the enum gets an empty text, whereas ContrastEnhancement::ToString
        // answers "none" for it.
        return CString();
    }
}

bool IsContrastMethodVisible(e_ContrastEnhancementMethod method)
{
    // Depends on the enum's values being contiguous from e_ContrastNone to e_PlateauEqualization.
    return method >= e_ContrastNone && method <= e_PlateauEqualization;
}

bool ContrastMethodTakesParameter(e_ContrastEnhancementMethod method)
{
    return method == e_PlateauEqualization;
}
} // namespace quarnet
