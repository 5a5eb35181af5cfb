#pragma once
// The file-dialog filter of a set of export kinds, with the kind last chosen preselected.

#include "win/String.h"

#include <vector>

namespace quarnet
{
// Export kinds as bits: 1 PNG picture, 2 JPEG picture, 32 AVI video.
namespace ExportKind
{
enum : int
{
    Png = 1,
    Jpeg = 2,
    Avi = 32
};
} // namespace ExportKind

struct ExportFileFilter
{
    // "PNG Files (*.png)|*.png|...||" with one entry per kind offered, in the order of the bits.
    CString filter;
    // The kind of each entry.
    std::vector<int> kinds;
    // The entry (1-based) of the kind chosen last (profile "CONFIG", "LastFileFilter"), else 1.
    int index = 1;

    // Remembers the kind of the chosen entry (1-based) for the next filter.
    void Remember(int chosenIndex) const;
};

// The filter of the kinds (a bit mask; unknown bits are ignored).
ExportFileFilter CreateExportFileFilter(int kinds);
} // namespace quarnet
