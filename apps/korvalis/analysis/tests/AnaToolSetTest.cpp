/*
 * Exercises tool selection through the commands a toolbar would send. Choosing a tool activates
 * its group and becomes that group's remembered choice; group commands and the profile switch
 * later bring that choice back, with tool 42 as the resting selection. Each test starts from a
 * fresh set, but the steps inside a test build on one another.
 */
#include "korvalis/analysis/AnaToolSet.h"

#include <gtest/gtest.h>

using namespace quarnet;

TEST(AnaToolSet, GroupButtonTogglesBetweenSelectionAndTheGroupsLastTool)
{
    AnaToolSet tools;
    std::vector<std::pair<UINT, UINT>> changes;
    // Registered before the first selection, so the list records each change in order, while the
    // starting tool 42 is not reported.
    tools.SetOnToolChanged([&](UINT tool, UINT group) { changes.emplace_back(tool, group); });
    EXPECT_EQ(42u, tools.GetActiveTool());
    EXPECT_EQ(UINT(AnaToolSet::GroupSelect), tools.GetActiveGroup());

    ASSERT_TRUE(tools.SelectTool(32)); // vertical line
    EXPECT_EQ(UINT(AnaToolSet::GroupLines), tools.GetActiveGroup());
    EXPECT_TRUE(tools.OnGroupCommand(AnaToolSet::GroupLines));
    EXPECT_EQ(42u, tools.GetActiveTool()) << "second click on the active group returns to selection";
    EXPECT_TRUE(tools.OnGroupCommand(AnaToolSet::GroupLines));
    EXPECT_EQ(32u, tools.GetActiveTool()) << "the line tool last chosen comes back";
    EXPECT_TRUE(tools.OnGroupCommand(AnaToolSet::GroupAreas));
    EXPECT_EQ(38u, tools.GetActiveTool()) << "a group never used starts with its first tool";

    const std::vector<std::pair<UINT, UINT>> expected{
        {32, AnaToolSet::GroupLines}, {42, AnaToolSet::GroupSelect}, {32, AnaToolSet::GroupLines},
        {38, AnaToolSet::GroupAreas}};
    EXPECT_EQ(expected, changes);
}

TEST(AnaToolSet, UnknownIdsChangeNothing)
{
    AnaToolSet tools;
    tools.SelectTool(39);
    EXPECT_FALSE(tools.SelectTool(33509)) << "a group id is no tool";
    EXPECT_FALSE(tools.SelectTool(35));
    EXPECT_FALSE(tools.OnGroupCommand(33468));
    EXPECT_FALSE(tools.OnGroupCommand(42));
    // None of the refused calls may disturb the tool chosen at the start, not even 42, which is a
    // tool but no group.
    EXPECT_EQ(39u, tools.GetActiveTool());
    EXPECT_TRUE(tools.FindTool(228));
    EXPECT_FALSE(tools.FindTool(227));
}

TEST(AnaToolSet, CommandStatesOfToolsAndGroups)
{
    AnaToolSet tools;
    tools.SelectTool(31);
    using S = AnaToolSet::CommandState;
    const struct
    {
        UINT id;
        S state;
    } cases[] = {
        {31, {true, true}},                         // the active tool
        {30, {true, false}},                        // another tool of the group
        {42, {true, false}},                        // a tool of another group
        {AnaToolSet::GroupLines, {true, true}},     // the active group, its chosen tool active
        {AnaToolSet::GroupAreas, {true, false}},    // another group
        {33468, {true, false}},                     // an id the set does not know
    };
    // An id the set does not know is still reported as enabled, although OnGroupCommand refuses
    // it.
    for (const auto& c : cases)
        EXPECT_EQ(c.state, tools.GetCommandState(c.id)) << c.id;
}

TEST(AnaToolSet, ProfilesOnSelectTheLineGroup)
{
    AnaToolSet tools;
    tools.SelectTool(33); // polyline becomes the group's choice
    tools.SelectTool(40);
    // Switching on follows the line group's memory, so 33 comes back and not the group's first
    // tool.
    EXPECT_TRUE(tools.ToggleProfileState());
    EXPECT_EQ(33u, tools.GetActiveTool());
    tools.SelectTool(40);
    // Profiles are still on after 40 was chosen by hand, so this second toggle switches them off.
    EXPECT_FALSE(tools.ToggleProfileState());
    EXPECT_EQ(40u, tools.GetActiveTool()) << "turning profiles off keeps the tool";
}
