// The names and open-dialog entry of trend files.

#include "korvalis/probes/TrendFiles.h"

#include <gtest/gtest.h>

using namespace quarnet;

TEST(TrendFiles, ExtensionsNamesAndOpenEntry)
{
    EXPECT_EQ(GetTrendFileExtension(0), "irtrend");
    EXPECT_EQ(GetTrendFileExtension(1), "irtrend.csv");
    EXPECT_EQ(GetTrendFileExtension(7), "irtrend");
    EXPECT_EQ(GetTrendFormatName(1), "Excel Files");
    EXPECT_EQ(GetTrendFormatName(0), "Binary Files");
    EXPECT_EQ(BuildTrendFileFilter(), "*.irtrend;*.irtrend.csv");
    EXPECT_EQ(BuildTrendOpenFilter(), "Trends (*.irtrend;*.irtrend.csv)|*.irtrend;*.irtrend.csv");
}
