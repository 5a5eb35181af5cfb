// The open and save filters of the program's file dialogs over the registered image types, and the
// completion of a file name by a fitting extension.

#include "korvalis/shell/FileFilters.h"
#include "basalt/FileDialogFilters.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloSq.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quarnet;

namespace
{
// The registry's type cache is built at the first lookup: the program's registration comes first.
class ImagingTypes : public testing::Environment
{
public:
    // GoogleTest calls this once before the first test, so no lookup made by a test can build the
    // type cache too early.
    void SetUp() override
    {
        LoadTemperatureSettings();
        RegisterBuiltinTypes();
        RegisterVendorTypes();
        RegisterVendorVisualTypes();
    }
};
// Registered while static objects are initialised, so the file needs no main of its own.
// GoogleTest takes ownership of the environment; the variable exists only to make the call happen.
[[maybe_unused]] testing::Environment* const g_types = testing::AddGlobalTestEnvironment(new ImagingTypes);

// The entry texts of a filter string, in order.
std::vector<CString> EntryNames(const CString& filter)
{
    std::vector<CString> names;
    int start = 0;
    // Names and pattern lists alternate between the bars, so the flag flips at each one. For
    // "A|*.a||" the first bar yields "A", the second ends a pattern list, and the third finds an
    // empty name, which is skipped. That last bar is the terminator of the whole string.
    bool name = true;
    for (int i = 0; i < filter.GetLength(); ++i)
        if (filter[i] == '|')
        {
            if (name && i > start)
                names.push_back(filter.Mid(start, i - start));
            name = !name;
            start = i + 1;
        }
    return names;
}

// The pattern list of the entry with that name.
CString PatternsOf(const CString& filter, const CString& name)
{
    const int at = filter.Find(name + "|");
    // An absent entry gives a text no pattern list equals, so a comparison fails with a readable
    // value.
    if (at < 0)
        return "<none>";
    const int from = at + name.GetLength() + 1;
    return filter.Mid(from, filter.Find('|', from) - from);
}
} // namespace

TEST(FileFilters, InfraredOnlyLeavesThreeEmptyPartsAndTheIndexNamesAllSupported)
{
    // Twelve characters of earlier content show that the builder appends and does not overwrite.
    CString filter = "Earlier|*.x|";
    // Starts outside the valid range, so a builder that never sets the index is caught by the
    // checks below.
    int index = -1;
    BuildOpenFileFilter(OpenInfraredImages, filter, index);
    ASSERT_EQ(filter.Left(12), "Earlier|*.x|") << "appended to what was there";
    const std::vector<CString> names = EntryNames(filter);
    ASSERT_GE(index, 1);
    ASSERT_LE(index, static_cast<int>(names.size()));
    // The index counts from 1, as file dialogs expect, hence the subtraction for the vector.
    EXPECT_EQ(names[index - 1], "All supported files");
    EXPECT_EQ(names.back(), "All files (*.*)");
    EXPECT_EQ(filter.Right(6), "|*.*||");
    const CString all = PatternsOf(filter, "All supported files");
    // The parts for sequences, trends and the like are joined by semicolons even when they are
    // empty, so three absent parts leave three semicolons at the end.
    EXPECT_EQ(all.Right(3), ";;;");
    EXPECT_NE(all.Find("*.irsu"), -1);
    // The semicolons on both sides make this match a whole pattern and not part of a longer one.
    EXPECT_NE(all.Find(";*.zvki;"), -1) << all.GetString();
    EXPECT_EQ(filter.Find("Sequence files"), -1);
    EXPECT_EQ(filter.Find("Trends"), -1);
    // "All supported files" is the last entry but one, before "All files". The count includes the
    // "Earlier" entry, so the index refers to the complete string.
    EXPECT_EQ(index, CountFileDialogFilters(filter) - 1);
}

TEST(FileFilters, AllPartsListSequencesTrendsAndEveryPatternUnderAllSupported)
{
    CString filter;
    int index = -1;
    BuildOpenFileFilter(OpenAll, filter, index);
    const std::vector<CString> names = EntryNames(filter);
    ASSERT_LE(index, static_cast<int>(names.size()));
    EXPECT_EQ(names[index - 1], "All supported files");
    const CString sequences = CKaloSqManager::EnumExtensions();
    EXPECT_EQ(PatternsOf(filter, "Sequence files"), sequences);
    EXPECT_NE(filter.Find("Trends (*.irtrend;*.irtrend.csv)|*.irtrend;*.irtrend.csv|"), -1);
    const CString all = PatternsOf(filter, "All supported files");
    EXPECT_NE(all.Find(";" + sequences + ";"), -1);
    // The trend patterns close the list, with no empty part after them; the text is 24 characters
    // long.
    EXPECT_EQ(all.Right(24), ";*.irtrend;*.irtrend.csv");
    // Types that share a name and patterns give one entry.
    for (size_t i = 1; i < names.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(names[i], names[j]);
}

TEST(FileFilters, SaveExtensionsOfAUniversalThermogram)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_typeId = kTypeUniversal;
    std::vector<CString> extensions;
    ListThermogramSaveExtensions(thermo, extensions);
    // The order matters here: the list has "irsu" first, yet the completion below appends "zvki".
    EXPECT_EQ(extensions, (std::vector<CString>{"irsu", "zvki"}));
    EXPECT_TRUE(CanSaveThermogram(thermo));

    struct Case
    {
        const char* path;
        const char* completed;
    };
    // A fitting extension is recognised in any case and left as typed. Another extension is not
    // replaced but kept as part of the name, so "roof.png" becomes "roof.png.zvki".
    const Case cases[] = {
        {"/data/roof.IRSU", "/data/roof.IRSU"},
        {"/data/roof.ZvKi", "/data/roof.ZvKi"},
        {"/data/roof.png", "/data/roof.png.zvki"},
        {"/data/roof", "/data/roof.zvki"},
    };
    for (const Case& c : cases)
    {
        CString path = c.path;
        AppendSaveExtension(thermo, path);
        EXPECT_EQ(path, c.completed) << c.path;
    }

    CString filter;
    int count = 0;
    ASSERT_EQ(BuildThermogramSaveFilter(thermo, 0, filter, count), 1);
    EXPECT_EQ(count, 2) << filter.GetString();
    EXPECT_EQ(filter.Right(2), "||");
    // Skipping its own type leaves the analysed-infrared entry: the universal type is its own.
    ASSERT_EQ(BuildThermogramSaveFilter(thermo, 1, filter, count), 1);
    // The same counter is passed again and drops from 2 to 1, so each call sets the count and does
    // not add to it.
    EXPECT_EQ(count, 1);
    EXPECT_NE(filter.Find("*.zvki"), -1);
}

TEST(FileFilters, AThermogramWithoutTypeGetsNoExtension)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    // The path has no extension, so an unchanged result shows that nothing was appended, not that
    // a fitting extension was found.
    CString path = "/data/roof";
    AppendSaveExtension(thermo, path);
    EXPECT_EQ(path, "/data/roof");
    EXPECT_FALSE(CanSaveThermogram(thermo));
    // It can still be saved in the universal format.
    CString filter;
    int count = 0;
    EXPECT_EQ(BuildThermogramSaveFilter(thermo, 0, filter, count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_NE(filter.Find("*.irsu"), -1);
}
