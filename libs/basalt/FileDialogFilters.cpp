#include "basalt/FileDialogFilters.h"

namespace quarnet
{
int CountFileDialogFilters(const CString& filter)
{
    // Every entry holds two bars; the closing bar of the string makes the count odd.
    int bars = 0;
    for (int i = 0; i < filter.GetLength(); ++i)
        if (filter[i] == '|')
            ++bars;
    return bars / 2;
}
} // namespace quarnet
