#pragma once
// Filter strings of the program's open and save dialogs ("entry|patterns|...|" ending in a second
// "|"): every format the program reads, and for one thermogram the formats it can be saved in,
// with the completion of a file name by a fitting extension.

#include "win/String.h"

#include <vector>

namespace quarnet
{
class CThermo;

// Parts of the open filter (bits).
enum OpenFilterParts : unsigned
{
    OpenInfraredImages = 1, // single infrared images of every type, and analysed infrared files
    OpenVisualImages = 2,   // daylight photos
    OpenSequences = 4,      // multi-frame sequence files
    OpenTrends = 8,         // trend files
    OpenAll = 0xFFFF,
};

// Appends the filter of the selected parts to `filter`; allSupportedIndex receives the one-based
// position of the "All supported files" entry (the one a dialog should preselect).
void BuildOpenFileFilter(unsigned parts, CString& filter, int& allSupportedIndex);

// The save filter of a thermogram (its own type unless skipOwnType, the universal type, the
// analysed-infrared file); 0 when it has no entry, else 1 with the filter and its entry count.
int BuildThermogramSaveFilter(const CThermo* thermo, int skipOwnType, CString& filter, int& count);
// The extensions (without dot) the thermogram can be saved with, in order.
void ListThermogramSaveExtensions(const CThermo* thermo, std::vector<CString>& extensions);
// Keeps a path that ends in a listed extension (in any letter case); otherwise appends "." and the
// last listed extension (a path whose extension is not listed keeps it in front).
void AppendSaveExtension(const CThermo* thermo, CString& path);
// Whether Save Image As can save the thermogram: its type saves in its own format or as an
// analysed-infrared file.
bool CanSaveThermogram(const CThermo* thermo);

// The extension of analysed-infrared files (image streams), without dot.
CString GetImageStreamFileExt();
} // namespace quarnet
