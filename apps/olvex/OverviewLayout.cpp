/*
 * Supplies the fixed shares, texts, visibility rules and filters behind the layouts of the data
 * organiser view. The horizontal member of a pair carries nearly everything, and the vertical one
 * derives from it and changes only its id and which splitters are stacked, so an edit to a
 * horizontal layout reaches both. COverviewLayoutSet builds the pairs once and hands out
 * references into them, which stay valid as long as the set. A share becomes a pixel size through
 * ProportionalPaneSize.
 */
#include "olvex/OverviewLayout.h"

#include "basalt/TranslatorCSV.h"
#include "ovlogic_desk/OvShell.h"

#include <cmath>

namespace quarnet
{
namespace
{
// Shares per pane number, alike for both members of a pair.
constexpr double kStandardShares[] = {0.35, 0.65, 0.525, 0.475, 1.0, 0.0, 0.0};
// In all three tables the entries 0 and 1, 2 and 3, and 4 and 5 add up to 1, which a changed share
// has to keep. A share of 0.0 does not mean hidden: the file area has it here while IsPaneVisible
// still reports that pane as shown.
constexpr double kFilmstripShares[] = {1.0, 0.0, 0.6, 0.4, 1.0, 0.0, 0.0};
constexpr double kDualShares[] = {1.0 / 3.0, 2.0 / 3.0, 0.525, 0.475, 0.5, 0.5, 0.0};

// Taking the table as a reference to exactly seven entries makes a table of another length fail to
// compile.
double Share(const double (&shares)[7], int pane)
{
    // A pane number outside the table, such as -1 or 7, gets the share 0.0.
    return pane >= 0 && pane < 7 ? shares[pane] : 0.0;
}

bool Stacked(const bool (&stacked)[3], int splitter)
{
    return splitter >= 0 && splitter < 3 && stacked[splitter];
}

void FillTexts(const char* key, const char* name, const char* description, CString& outKey, CString& outName,
               CString& outDescription)
{
    outKey = key;
    outName = name;
    // The description's text key is the layout's key with a suffix, "OV0211" giving "OV0211-1".
    // The name stays English here because GetName translates it with the plain key.
    outDescription = TranslateText(CString(key) + "-1", description);
}

bool IsInfraredImage(const CShellItem& item)
{
    return CShiCriterionItemWithMeasurement().Check(item) != FALSE;
}
} // namespace

CString IOverviewLayout::GetName() const
{
    CString key, name, description;
    GetTexts(key, name, description);
    return TranslateText(key, name);
}

CString CShowKaloFilter::GetDisplayName() const
{
    return TranslateText("OV0209", "infrared images");
}

BOOL CShowKaloFilter::IsItemHidden(const CShellItem& item) const
{
    // Exact opposite of CHideKaloFilter::IsItemHidden, so each item passes one of the two filters
    // and no item passes both.
    return !IsInfraredImage(item);
}

CString CHideKaloFilter::GetDisplayName() const
{
    return TranslateText("OV0210", "other files");
}

BOOL CHideKaloFilter::IsItemHidden(const CShellItem& item) const
{
    return IsInfraredImage(item);
}

// Standard: one file pane beside or below the info view.
void CStandartLayoutH::GetTexts(CString& key, CString& name, CString& description) const
{
    FillTexts("OV0211", "Standard", "Folder contents view and the preview window at the left or the top.", key, name,
              description);
}

bool CStandartLayoutH::IsStacked(int splitter) const
{
    static constexpr bool stacked[] = {true, false, false};
    return Stacked(stacked, splitter);
}

bool CStandartLayoutH::IsPaneVisible(int pane) const
{
    // Tests for the one hidden pane only, so an unknown pane number counts as visible.
    return pane != kPaneSecondFiles;
}

double CStandartLayoutH::GetProportion(int pane) const
{
    return Share(kStandardShares, pane);
}

IOvFolderViewFilter* CStandartLayoutH::GetFilter(int filePane) const
{
    // The filter is a member of the layout: the caller must not delete it or use it after the
    // layout is gone.
    return filePane == 1 ? &m_hideAll : nullptr;
}

bool CStandartLayoutV::IsStacked(int splitter) const
{
    // Swaps the main and the info view splitter against the horizontal member; the other two pairs
    // differ in other splitters.
    static constexpr bool stacked[] = {false, true, false};
    return Stacked(stacked, splitter);
}

// Filmstrip: the files in a single row, the preview taking the rest.
void CFilmstripLayoutH::GetTexts(CString& key, CString& name, CString& description) const
{
    FillTexts("OV0212", "Filmstrip", "Images appear in a single row, leaving more space for the preview.", key, name,
              description);
}

bool CFilmstripLayoutH::IsStacked(int splitter) const
{
    static constexpr bool stacked[] = {true, true, true};
    return Stacked(stacked, splitter);
}

bool CFilmstripLayoutH::IsPaneVisible(int pane) const
{
    return pane != kPaneSecondFiles;
}

double CFilmstripLayoutH::GetProportion(int pane) const
{
    return Share(kFilmstripShares, pane);
}

IOvFolderViewFilter* CFilmstripLayoutH::GetFilter(int filePane) const
{
    return filePane == 1 ? &m_hideAll : nullptr;
}

bool CFilmstripLayoutV::IsStacked(int splitter) const
{
    static constexpr bool stacked[] = {true, false, false};
    return Stacked(stacked, splitter);
}

// Dual: infrared images in the first file pane, every other file in the second.
void CConnectionLayoutH::GetTexts(CString& key, CString& name, CString& description) const
{
    FillTexts("OV0213", "Dual", "Files are separated into two views: infrared images and the rest.", key, name,
              description);
}

bool CConnectionLayoutH::IsStacked(int splitter) const
{
    static constexpr bool stacked[] = {true, false, true};
    return Stacked(stacked, splitter);
}

bool CConnectionLayoutH::IsPaneVisible(int pane) const
{
    return pane != kPaneInformation && pane != kPaneScale;
}

double CConnectionLayoutH::GetProportion(int pane) const
{
    return Share(kDualShares, pane);
}

IOvFolderViewFilter* CConnectionLayoutH::GetFilter(int filePane) const
{
    if (filePane == 0)
        return &m_showKalo;
    if (filePane == 1)
        return &m_hideKalo;
    return nullptr;
}

bool CConnectionLayoutV::IsStacked(int splitter) const
{
    static constexpr bool stacked[] = {true, false, false};
    return Stacked(stacked, splitter);
}

COverviewLayoutSet::COverviewLayoutSet()
{
    m_pairs.emplace_back(std::make_unique<CStandartLayoutH>(), std::make_unique<CStandartLayoutV>());
    m_pairs.emplace_back(std::make_unique<CFilmstripLayoutH>(), std::make_unique<CFilmstripLayoutV>());
    m_pairs.emplace_back(std::make_unique<CConnectionLayoutH>(), std::make_unique<CConnectionLayoutV>());
}

const IOverviewLayout& COverviewLayoutSet::GetLayout(int pair, int orientation) const
{
    // Clamping first means that no pair index can read outside the vector.
    const auto& members = m_pairs[static_cast<size_t>(ClampPairIndex(pair))];
    // Anything but 1 selects the vertical member, 0 included.
    return orientation == 1 ? *members.first : *members.second;
}

int COverviewLayoutSet::ClampPairIndex(int stored) const
{
    const int last = GetPairCount() - 1;
    // With three pairs the last index is 2: 1 stays 1, while -1 and 3 both become 2.
    return stored < 0 || stored > last ? last : stored;
}

int ProportionalPaneSize(const IOverviewLayout& layout, int pane, int total)
{
    // Each pane is rounded on its own, so two neighbours can exceed the total by one: the dual
    // layout's file panes get 201 each out of 401.
    return static_cast<int>(std::lround(layout.GetProportion(pane) * total));
}
} // namespace quarnet
