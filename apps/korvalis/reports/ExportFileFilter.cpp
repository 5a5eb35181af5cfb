/*
 * Builds the file dialog's filter from a mask of export kinds and keeps the last choice in the
 * profile. The kind is stored instead of its position, so the choice still fits when another mask
 * lists other entries.
 */
#include "korvalis/reports/ExportFileFilter.h"

#include "afx/WinApp.h"

namespace quarnet
{
namespace
{
const char kSection[] = "CONFIG";
const char kEntry[] = "LastFileFilter";

struct KindEntry
{
    int kind;
    const char* text;
};
const KindEntry kEntries[] = {
    {ExportKind::Png, "PNG Files (*.png)|*.png|"},
    {ExportKind::Jpeg, "JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg|"},
    {ExportKind::Text, "Text Files (*.txt)|*.txt|"},
    {ExportKind::Csv, "CSV Files (*.csv)|*.csv|"},
    {ExportKind::Binary, "Binary Files (*.bin)|*.bin|"},
    {ExportKind::Avi, "Avi Files (*.avi)|*.avi|"},
    {ExportKind::Metafile, "Metafiles (*.emf)|*.emf|"},
    {ExportKind::Matlab, "MATLAB Files (*.mat)|*.mat|"},
};
} // namespace

ExportFileFilter CreateExportFileFilter(int kinds)
{
    ExportFileFilter result;
    for (const KindEntry& entry : kEntries)
        if (kinds & entry.kind)
        {
            result.filter += entry.text;
            result.kinds.push_back(entry.kind);
        }
    result.filter += "|";
    // Without an application object or a stored value this is 0, which matches no entry, and index
    // stays 1. With mask 79 and 64 stored, the metafile is the fifth entry and index becomes 5.
    const int last = AfxGetApp() ? static_cast<int>(AfxGetApp()->GetProfileInt(kSection, kEntry, 0)) : 0;
    for (size_t i = 0; i < result.kinds.size(); ++i)
        if (result.kinds[i] == last)
            result.index = static_cast<int>(i) + 1;
    return result;
}

void ExportFileFilter::Remember(int chosenIndex) const
{
    // An index outside the entries leaves the stored kind unchanged.
    if (chosenIndex >= 1 && chosenIndex <= static_cast<int>(kinds.size()) && AfxGetApp())
        AfxGetApp()->WriteProfileInt(kSection, kEntry, kinds[size_t(chosenIndex) - 1]);
}
} // namespace quarnet
