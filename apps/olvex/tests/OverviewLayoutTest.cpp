// The data organiser's layouts as fixed tables, and the filters that split a folder between the
// two file panes.
#include "olvex/OverviewLayout.h"

#include "kalo/formats/KaloRegistration.h"
#include "ovlogic_desk/OvShell.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace quarnet;

namespace
{
// One row holds the answers expected for one pair and orientation; the test below asks the layout
// set for that combination and compares every field.
struct LayoutRow
{
    int pair;
    // 1 or 2. In the table the ids for 1 end in _h and those for 2 in _v.
    int orientation;
    const char* id;
    const char* group;
    const char* key;
    const char* name;
    // Indexed by splitter number 0 to 2, the same number that IsStacked takes.
    bool stacked[3];
    bool filmstrip;
};

// The two rows of a pair differ in id and in the stacking flags, while group, key, name and
// filmstrip flag are equal. Changing a shared value therefore means changing both rows.
const LayoutRow kLayouts[] = {
    {0, 1, "standard_h", "standard", "OV0211", "Standard", {true, false, false}, false},
    {0, 2, "standard_v", "standard", "OV0211", "Standard", {false, true, false}, false},
    {1, 1, "filmstrip_h", "filmstrip", "OV0212", "Filmstrip", {true, true, true}, true},
    {1, 2, "filmstrip_v", "filmstrip", "OV0212", "Filmstrip", {true, false, false}, true},
    {2, 1, "connection_h", "connection", "OV0213", "Dual", {true, false, true}, false},
    {2, 2, "connection_v", "connection", "OV0213", "Dual", {true, false, false}, false},
};
} // namespace

TEST(OverviewLayouts, IdsTextsAndStackingFollowTheTable)
{
    COverviewLayoutSet set;
    ASSERT_EQ(set.GetPairCount(), 3);
    for (const LayoutRow& row : kLayouts)
    {
        // Names the layout in every failure of this pass, since the checks below read alike for
        // all six rows.
        SCOPED_TRACE(row.id);
        const IOverviewLayout& layout = set.GetLayout(row.pair, row.orientation);
        EXPECT_EQ(layout.GetId(), row.id);
        EXPECT_EQ(layout.GetGroupId(), row.group) << "both members share one settings folder";
        CString key, name, description;
        layout.GetTexts(key, name, description);
        EXPECT_EQ(key, row.key);
        EXPECT_EQ(name, row.name);
        EXPECT_FALSE(description.IsEmpty());
        EXPECT_EQ(layout.GetName(), row.name) << "no translation loaded: the English name";
        for (int splitter = 0; splitter < 3; ++splitter)
            EXPECT_EQ(layout.IsStacked(splitter), row.stacked[splitter]) << "splitter " << splitter;
        EXPECT_EQ(layout.IsFilmstrip(), row.filmstrip);
    }
    // The loop asks only that a description is not empty; this one is compared word for word.
    CString key, name, description;
    set.GetLayout(2, 2).GetTexts(key, name, description);
    EXPECT_EQ(description, "Files are separated into two views: infrared images and the rest.");
}

// Both tables are indexed by pair and pane and have no orientation, so one row has to fit the
// horizontal and the vertical member alike. In each row of shares the panes go in twos that add up
// to one: 0 with 1, 2 with 3, 4 with 5, for example 0.35 + 0.65. Pane 6 has no share.
TEST(OverviewLayouts, VisibilityAndSharesAreAlikeForBothMembersOfAPair)
{
    // Per pane 0..6: standard, filmstrip, dual.
    const double shares[3][7] = {{0.35, 0.65, 0.525, 0.475, 1.0, 0.0, 0.0},
                                 {1.0, 0.0, 0.6, 0.4, 1.0, 0.0, 0.0},
                                 {1.0 / 3.0, 2.0 / 3.0, 0.525, 0.475, 0.5, 0.5, 0.0}};
    // Visibility does not follow from the share. Pane 6 is visible in the first two pairs with a
    // share of 0.0, and pane 3 of the dual pair is hidden although its share is 0.475.
    const bool visible[3][7] = {{true, true, true, true, true, false, true},
                                {true, true, true, true, true, false, true},
                                {true, true, true, false, true, true, false}};
    COverviewLayoutSet set;
    for (int pair = 0; pair < 3; ++pair)
        for (int orientation : {1, 2})
            for (int pane = 0; pane < 7; ++pane)
            {
                const IOverviewLayout& layout = set.GetLayout(pair, orientation);
                SCOPED_TRACE(testing::Message() << layout.GetId() << " pane " << pane);
                EXPECT_DOUBLE_EQ(layout.GetProportion(pane), shares[pair][pane]);
                EXPECT_EQ(layout.IsPaneVisible(pane), visible[pair][pane]);
            }
    // Numbers outside the tables are neither stacked nor given a share.
    EXPECT_FALSE(set.GetLayout(1, 1).IsStacked(3));
    EXPECT_FALSE(set.GetLayout(1, 1).IsStacked(-1));
    // Pane numbers run from 0 to 6, so 7 and -1 are the nearest numbers outside on either side.
    EXPECT_EQ(set.GetLayout(0, 1).GetProportion(7), 0.0);
    EXPECT_EQ(set.GetLayout(0, 1).GetProportion(-1), 0.0);
}

TEST(OverviewLayouts, StoredPairIndexAndDefaultSizes)
{
    COverviewLayoutSet set;
    // A stored index outside 0 to 2 becomes 2 whichever side it lies on: -1 gives 2 and not the
    // nearer 0.
    for (auto [stored, pair] : {std::pair{0, 0}, {1, 1}, {2, 2}, {7, 2}, {-1, 2}, {INT_MIN, 2}})
        EXPECT_EQ(set.ClampPairIndex(stored), pair) << stored;
    // GetLayout applies the same rule itself, so pair 7 with orientation 1 ends at the horizontal
    // member of pair 2.
    EXPECT_EQ(set.GetLayout(7, 1).GetId(), "connection_h");

    const IOverviewLayout& standard = set.GetLayout(0, 2);
    // The share of the total length in whole pixels: 0.35 * 1000 = 350, and 0.65 * 1000 = 650 for
    // the pane beside it.
    EXPECT_EQ(ProportionalPaneSize(standard, kPaneInfoView, 1000), 350);
    EXPECT_EQ(ProportionalPaneSize(standard, kPaneFileArea, 1000), 650);
    // 0.525 * 10 = 5.25 and 0.475 * 10 = 4.75: halves and quarters round to the nearest.
    EXPECT_EQ(ProportionalPaneSize(standard, kPanePreview, 10), 5);
    // 5.25 goes down to 5 and 4.75 up to 5, so the two sizes fill the length of 10 exactly.
    EXPECT_EQ(ProportionalPaneSize(standard, kPaneInformation, 10), 5);
    EXPECT_EQ(ProportionalPaneSize(set.GetLayout(2, 1), kPaneFirstFiles, 5), 3) << "2.5 rounds away from zero";
    EXPECT_EQ(ProportionalPaneSize(set.GetLayout(2, 1), kPaneInfoView, 900), 300);
}

TEST(OverviewLayouts, FiltersSplitAFolderBetweenTheTwoFilePanes)
{
    // The image types must be known before the shell looks at the files, as the filters tell
    // images from the rest.
    RegisterBuiltinTypes();
    test::TempDir dir;
    std::ofstream(fs::path(dir.Path()) / "IR_0001.irsu") << "x";
    std::ofstream(fs::path(dir.Path()) / "notes.txt") << "x";
    fs::create_directories(fs::path(dir.Path()) / "sub");
    // Both files hold the same single letter, so what sets the image apart from the text here is
    // its name and not its content.
    COvShell shell;
    const COvShellItemRef image = shell.GetItem((dir.Path() + "/IR_0001.irsu").c_str());
    const COvShellItemRef text = shell.GetItem((dir.Path() + "/notes.txt").c_str());
    const COvShellItemRef folder = shell.GetItem((dir.Path() + "/sub").c_str());
    // The filters take the items by reference, so a null item has to end the test here.
    ASSERT_TRUE(image && text && folder);

    COverviewLayoutSet set;
    for (int orientation : {1, 2})
    {
        const IOverviewLayout& dual = set.GetLayout(2, orientation);
        IOvFolderViewFilter* first = dual.GetFilter(0);
        IOvFolderViewFilter* second = dual.GetFilter(1);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->GetDisplayName(), "infrared images");
        EXPECT_EQ(second->GetDisplayName(), "other files");
        // The two filters answer in opposite ways for each of the three items, so an item shows up
        // in exactly one pane. The subfolder goes with the other files.
        EXPECT_FALSE(first->IsItemHidden(*image));
        EXPECT_TRUE(first->IsItemHidden(*text));
        EXPECT_TRUE(first->IsItemHidden(*folder));
        EXPECT_TRUE(second->IsItemHidden(*image));
        EXPECT_FALSE(second->IsItemHidden(*text));
        EXPECT_FALSE(second->IsItemHidden(*folder));
        EXPECT_FALSE(first->IsReplaceBaseHidden());
        EXPECT_FALSE(second->IsReplaceBaseHidden());
        for (e_hidden_item kind : {e_hidden_folders, e_hidden_other_files, e_hidden_system_files})
        {
            EXPECT_TRUE(first->IsHidden(kind));
            EXPECT_FALSE(second->IsHidden(kind));
        }
        // Both filters react to 10109 and not to its neighbour 10108; the filter of the
        // single-pane layouts below ignores 10109 as well.
        for (IOvFolderViewFilter* filter : {first, second})
        {
            EXPECT_TRUE(filter->IsHiddenChangeEvent(10109));
            EXPECT_FALSE(filter->IsHiddenChangeEvent(10108));
        }
        // There are two file panes, so index 2 has no filter and callers must expect null.
        EXPECT_EQ(dual.GetFilter(2), nullptr);
    }

    for (int pair : {0, 1})
        for (int orientation : {1, 2})
        {
            const IOverviewLayout& single = set.GetLayout(pair, orientation);
            SCOPED_TRACE(single.GetId());
            EXPECT_EQ(single.GetFilter(0), nullptr) << "the first pane shows everything and has no caption";
            // The second pane is not used in these layouts, so its filter hides images and texts
            // alike and has no display name to show.
            IOvFolderViewFilter* hideAll = single.GetFilter(1);
            ASSERT_TRUE(hideAll);
            // The dual filters answer false here; this one answers true.
            EXPECT_TRUE(hideAll->IsReplaceBaseHidden());
            EXPECT_TRUE(hideAll->IsItemHidden(*image));
            EXPECT_TRUE(hideAll->IsItemHidden(*text));
            EXPECT_TRUE(hideAll->GetDisplayName().IsEmpty());
            EXPECT_FALSE(hideAll->IsHiddenChangeEvent(10109));
        }
}
