/*
 * Supplies the extension, label and dialog patterns of trend files; the dialog patterns are built
 * from GetTrendFileExtension, so they follow the extension that file names get.
 */
#include "korvalis/probes/TrendFiles.h"

#include "basalt/TranslatorCSV.h"

namespace quarnet
{
CString GetTrendFileExtension(int format)
{
    return format == 1 ? "irtrend.csv" : "irtrend";
}

CString GetTrendFormatName(int format)
{
    return format == 1 ? TranslateText("S0011", "Excel Files") : TranslateText("QV001785", "Binary Files");
}

CString BuildTrendFileFilter()
{
    return "*." + GetTrendFileExtension(0) + ";*." + GetTrendFileExtension(1);
}

CString BuildTrendOpenFilter()
{
    const CString patterns = BuildTrendFileFilter();
    CString entry;
    // The first copy of the patterns is the visible label, the second does the filtering.
    entry.Format("%s (%s)|%s", TranslateText("QV002261", "Trends").GetString(), patterns.GetString(),
                 patterns.GetString());
    return entry;
}
} // namespace quarnet
