#pragma once
// The file-dialog filter of a set of export kinds, with the kind last chosen preselected.

#include "win/String.h"

#include <vector>

namespace quarnet
{
// Export kinds as bits (the export formats' own): 1 PNG picture, 2 JPEG picture, 4 tab-separated
// text, 8 CSV table, 16 binary data, 32 AVI video, 64 metafile picture, 128 MATLAB file. Tables
// offer 79 (pictures and tables).
namespace ExportKind
{
enum : int
{
    Png = 1,
    Jpeg = 2,
    Text = 4,
    Csv = 8,
    Binary = 16,
    Avi = 32,
    Metafile = 64,
    Matlab = 128,
    Table = Png | Jpeg | Text | Csv | Metafile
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
