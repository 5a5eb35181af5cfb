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

int FormatByExt(const CString& extension)
{
    CString ext = extension;
    if (!ext.IsEmpty() && ext[0] == '.')
        ext = ext.Mid(1);
    ext.MakeLower();
    if (ext == "png")
        return 1;
    if (ext == "jpg" || ext == "jpeg")
        return 2;
    if (ext == "avi")
        return 32;
    return 0;
}
} // namespace quarnet
