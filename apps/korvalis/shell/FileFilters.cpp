/*
 * Builds the filter strings for file dialogs and picks the extensions for saving thermograms. For
 * opening, it gathers patterns from the requested groups, then adds an entry with the joined
 * patterns and one for all files. For saving, the filter, the extension list and CanSaveThermogram
 * rest on the same two questions: whether the type names a default extension and whether it
 * supports image streams. AppendSaveExtension works from that list.
 */
#include "korvalis/shell/FileFilters.h"

#include "basalt/FileDialogFilters.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloSq.h"
#include "kalo/types/KaloType.h"
#include "kalo/types/VisualType.h"
#include "korvalis/probes/TrendFiles.h"

#include <set>

namespace quarnet
{
namespace
{
// "*.a;*.b" from "a;b" (empty items, the marker of files without extension, are left out); each
// pattern once.
CString PatternsOf(const CString& extensions)
{
    CString patterns;
    std::set<CString> seen;
    int start = 0;
    // "JPG;;jpg; png" becomes "*.jpg;*.png". Trimming and lowering come before the set test, so
    // spellings that differ only in case or blanks count as one.
    while (start <= extensions.GetLength())
    {
        int end = extensions.Find(';', start);
        if (end < 0)
            end = extensions.GetLength();
        CString item = extensions.Mid(start, end - start);
        item.Trim();
        item.MakeLower();
        if (!item.IsEmpty() && seen.insert(item).second)
        {
            if (!patterns.IsEmpty())
                patterns += ";";
            patterns += "*." + item;
        }
        start = end + 1;
    }
    return patterns;
}

CString Entry(const CString& name, const CString& patterns)
{
    // A name A with the patterns "*.a;*.b" gives "A (*.a;*.b)|*.a;*.b|": the label, then the
    // pattern, each closed by a bar.
    return name + " (" + patterns + ")|" + patterns + "|";
}

CKaloType* TypeOf(const CThermo* thermo)
{
    return thermo ? CKalo::GetType(thermo->m_typeId) : nullptr;
}

CString DefaultExtensionOf(CKaloType* type, const CThermo* thermo)
{
    CString defaultExtension;
    type->GetExtensions(thermo, nullptr, &defaultExtension);
    defaultExtension.MakeLower();
    return defaultExtension;
}

// A type saves files of its own format when it names the extension they get.
bool SavesOwnFormat(CKaloType* type, const CThermo* thermo)
{
    // The null test must come first, since DefaultExtensionOf calls straight into the type.
    return type && !DefaultExtensionOf(type, thermo).IsEmpty();
}

bool SavesAsImageStream(CKaloType* type)
{
    return type && type->IsFeatureSupported(CKaloType::featureStream);
}

CString SaveFilterOf(CKaloType* type, const CThermo* thermo)
{
    const CString extension = DefaultExtensionOf(type, thermo);
    return extension.IsEmpty() ? CString() : Entry(type->GetDisplayName(), "*." + extension);
}

CString ImageStreamEntry()
{
    return Entry(TranslateText("QV002014", "Analysed infrared images"), "*." + GetImageStreamFileExt());
}

// The infrared image entries of every registered type that names extensions, and their joined patterns.
void InfraredOpenFilter(CString& entries, CString& patterns)
{
    // Two sets because the rules differ: types with different names keep their own entries even if
    // they share a pattern, while the joined list takes that pattern once.
    std::set<CString> seen, seenEntries;
    for (CKaloType* type : GetRegisteredTypes())
    {
        CString list;
        type->GetExtensions(nullptr, &list, nullptr);
        const CString own = PatternsOf(list);
        // Types of one family may share name and extensions: one entry for them.
        const CString entry = Entry(type->GetDisplayName(), own);
        if (own.IsEmpty() || !seenEntries.insert(entry).second)
            continue;
        entries += entry;
        int start = 0;
        while (start < own.GetLength())
        {
            int end = own.Find(';', start);
            if (end < 0)
                end = own.GetLength();
            const CString pattern = own.Mid(start, end - start);
            if (seen.insert(pattern).second)
                patterns += (patterns.IsEmpty() ? "" : ";") + pattern;
            start = end + 1;
        }
    }
}
} // namespace

CString GetImageStreamFileExt()
{
    return CImageStreamInfo::GetImageStreamFileExt();
}

void BuildOpenFileFilter(unsigned parts, CString& filter, int& allSupportedIndex)
{
    // Patterns of groups that were not requested stay empty. The entries are appended to filter,
    // so text already in it stays in front and counts towards the index.
    CString irPatterns, seqPatterns, visPatterns, airPatterns, trendPatterns;
    if (parts & OpenInfraredImages)
    {
        CString entries;
        InfraredOpenFilter(entries, irPatterns);
        filter += entries;
    }
    if (parts & OpenSequences)
    {
        seqPatterns = CKaloSqManager::EnumExtensions();
        filter += TranslateText("S0003", "Sequence files") + "|" + seqPatterns + "|";
    }
    if (parts & OpenVisualImages)
    {
        visPatterns = PatternsOf(EnumVisualExtensions());
        if (!visPatterns.IsEmpty())
            filter += Entry(TranslateText("QV002015", "Visual images"), visPatterns);
    }
    if (parts & OpenInfraredImages)
    {
        airPatterns = "*." + GetImageStreamFileExt();
        filter += ImageStreamEntry();
    }
    if (parts & OpenTrends)
    {
        trendPatterns = BuildTrendFileFilter();
        filter += BuildTrendOpenFilter() + "|";
    }
    filter += TranslateText("S0070", "All supported files") + "|" + irPatterns + ";" + airPatterns + ";" + seqPatterns +
              ";" + visPatterns + ";" + trendPatterns + "|";
    filter += TranslateText("**(S0071_All files) (*.*)") + "|*.*||";
    // The entry for all files is last and the one for all supported files stands just before it,
    // so count - 1 is its position counted from one: 4 when there are 5 entries.
    allSupportedIndex = CountFileDialogFilters(filter) - 1;
}

int BuildThermogramSaveFilter(const CThermo* thermo, int skipOwnType, CString& filter, int& count)
{
    filter.Empty();
    count = 0;
    CKaloType* type = TypeOf(thermo);
    if (!skipOwnType && type)
        filter += SaveFilterOf(type, thermo);
    CKaloType* universal = CKalo::GetType(kTypeUniversal);
    // Offered beside the type's own format. If the thermogram is itself of the universal type
    // nothing is added here, so skipOwnType holds for that case too.
    if (universal && universal != type)
        filter += SaveFilterOf(universal, thermo);
    if (SavesAsImageStream(type))
        filter += ImageStreamEntry();
    // Without an entry the caller gets 0 and an empty string rather than a lone bar.
    if (filter.IsEmpty())
        return 0;
    // The last entry already ends with a bar; this second one closes the whole list.
    filter += "|";
    count = CountFileDialogFilters(filter);
    return 1;
}

void ListThermogramSaveExtensions(const CThermo* thermo, std::vector<CString>& extensions)
{
    extensions.clear();
    CKaloType* type = TypeOf(thermo);
    if (!type)
        return;
    // The order matters: AppendSaveExtension takes the last item, so the image stream extension
    // wins over the type's own when both are present.
    if (SavesOwnFormat(type, thermo))
        extensions.push_back(DefaultExtensionOf(type, thermo));
    if (SavesAsImageStream(type))
        extensions.push_back(GetImageStreamFileExt());
}

void AppendSaveExtension(const CThermo* thermo, CString& path)
{
    std::vector<CString> extensions;
    ListThermogramSaveExtensions(thermo, extensions);
    CString extension;
    SplitName2(path, nullptr, &extension);
    if (!extension.IsEmpty())
        for (const CString& listed : extensions)
            if (extension.CompareNoCase(listed) == 0)
                return;
    // An extension that is not listed is kept and the new one follows it: "a.xyz" becomes
    // "a.xyz.abc" when the last listed one is abc. With an empty list the path stays unchanged.
    if (!extensions.empty())
        path += "." + extensions.back();
}

bool CanSaveThermogram(const CThermo* thermo)
{
    CKaloType* type = TypeOf(thermo);
    // A null thermogram or an unknown type yields a null type, which both tests answer with false.
    return SavesOwnFormat(type, thermo) || SavesAsImageStream(type);
}
} // namespace quarnet
